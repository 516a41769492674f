/*
 * Reads a run of list keys in one go and passes the accounts they name to a second joint read,
 * returning nothing itself.
 */
#include "store/accounts/ListedClients.h"

#include "store/accounts/Clients.h"
#include "store/base/FileAccess.h"
#include "store/base/SortedLists.h"

#include <string>
#include <vector>

namespace korv {

void ReadListedClientsAhead(std::string_view listFile, int32_t position, int count) {
    // A negative count must stop here, since the cast for reserve would turn it into a huge size.
    if (!TFileBatch::Active() || count <= 0)
        return;
    std::vector<TFileBatch::Record> places;
    places.reserve(static_cast<size_t>(count));
    // Position 10 with count 3 asks for records 11 to 13; the sum is 64-bit, so it cannot
    // overflow.
    for (int k = 1; k <= count; ++k)
        places.push_back({listFile, kListRecordSize, int64_t{position} + k});
    TFileBatch::ReadAhead(places);
    std::vector<std::string> accounts;
    for (const TFileBatch::Record& place : places)
        if (place.bytes)
            if (std::string key = codec::GetListKey(place.bytes); !key.empty())
                accounts.push_back(std::move(key));
    ReadClientsAhead(accounts);
}

} // namespace korv
