// What the account database's units share among themselves (Clients.cpp, NewClients.cpp,
// AccountIndexes.cpp); not for other callers.
#pragma once

#include "platform/FileStamp.h"
#include "platform/Status.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

struct TClientRecord;

// Lookups wait while another station reindexes or holds the reindex key around its reindex, and put
// back a batch of new accounts a stopped program left half-stored (FinishNewClients); within a file
// batch once a batch.
void WaitForIndexReaders();

// NewClients.h: a batch of new accounts a stopped program left half-stored put back.
[[nodiscard]] Status FinishNewClients();
// The stamp of the mark of a batch of new accounts (size -1 when there is none): a batch begun or
// ended since changes it.
platform::FileStamp NewClientsMarkStamp();

// The account as the index and the record both hold it, whatever blanks or leading zeros a reindex or
// an older save left in one of them.
std::string SameAccountKey(std::string_view account);

// The telephone a save puts into TEL.INX: telephone 1 of the first partition that has one.
std::string FirstPartitionPhone(const TClientRecord& r);

// SetClientActive for many records, a run of consecutive numbers in one write; the first failure.
[[nodiscard]] Status SetClientsActive(const std::vector<int32_t>& recnos);

} // namespace korv
