// The import's copy of CLIENT.MDX, read again after other stations changed it: whatever entries were
// taken, freed, rewritten, added or cut off in between, it holds exactly the accounts a scan of the
// file finds, and its first free entry is the file's.
#include "store/accounts/Clients.h"
#include "store/accounts/NewClients.h"
#include "store/base/Codec.h"
#include "store/base/FileAccess.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace korv {
namespace {

class ClientIndexCacheTest : public test::TempDataRoot {};

TEST_F(ClientIndexCacheTest, EachReadHoldsWhatAScanOfTheFileFinds) {
    // Few keys over many entries: an account held by several entries, freed in one, kept by another.
    std::vector<std::string> keys;
    for (int k = 0; k < 300; ++k)
        keys.push_back(std::to_string(7 * k + 1));
    std::vector<std::string> entries; // what the file holds, "" free, "!" a length past the field
    std::mt19937 random(98);
    TClientIndexCache cache;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int changes = round % 10 == 0 ? 3000 : static_cast<int>(random() % 40);
        for (int c = 0; c < changes; ++c) {
            const auto what = random() % 10;
            if (what < 3 || entries.empty())
                entries.push_back(keys[random() % keys.size()]);
            else if (what < 6)
                entries[random() % entries.size()] = keys[random() % keys.size()];
            else if (what < 9)
                entries[random() % entries.size()].clear();
            else
                entries[random() % entries.size()] = "!";
        }
        if (round % 7 == 6)
            entries.resize(entries.size() / 2);
        TRecordFile f;
        ASSERT_EQ(OpenOrCreateRecordFileWrite(f, kClientIndexFile, kAccountEntrySize), 0);
        std::vector<uint8_t> image(entries.size() * kAccountEntrySize);
        for (size_t e = 0; e < entries.size(); ++e) {
            uint8_t* at = image.data() + e * kAccountEntrySize;
            if (entries[e] == "!") {
                at[0] = kAccountNumberCapacity + 1;
                std::fill(at + 1, at + kAccountEntrySize, uint8_t{'9'});
            } else {
                codec::PutShortString(at, kAccountNumberCapacity, entries[e]);
            }
        }
        ASSERT_TRUE(image.empty() || f.WriteAt(0, image.data(), static_cast<int>(entries.size())));
        f.Seek(static_cast<int64_t>(entries.size()));
        ASSERT_TRUE(f.Truncate());
        ASSERT_TRUE(cache.Read(f));
        CloseRecordFile(f);

        ASSERT_EQ(cache.count(), static_cast<int32_t>(entries.size()));
        for (const std::string& key : keys)
            ASSERT_EQ(cache.Holds(key), std::find(entries.begin(), entries.end(), key) != entries.end()) << key;
        EXPECT_FALSE(cache.Holds("9999999999"));
        const auto free = std::find(entries.begin(), entries.end(), std::string());
        EXPECT_EQ(cache.firstFree(), static_cast<int32_t>(free - entries.begin()));
    }
}

} // namespace
} // namespace korv
