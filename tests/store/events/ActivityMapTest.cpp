// The activity map, the account event list and the month reindex.
#include "store/events/ActivityMap.h"

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "store/base/LockFiles.h"
#include "store/events/EventDatabase.h"
#include "store/events/OperatorActions.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

namespace korv {
namespace {

namespace fs = std::filesystem;

constexpr TDateRec kDec3{2006, 12, 3, 0};

class ActivityMapTest : public test::TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        platform::SetComputerName("STATION1");
        clock_.Set(platform::LocalDateTime{2006, 12, 15, 10, 30, 0});
    }
    void TearDown() override {
        platform::SetComputerName(std::nullopt);
        TempDataRoot::TearDown();
    }
    int32_t Store(std::string_view account, TDateRec date = kDec3, uint8_t followUpMark = 255) {
        TEventRecord e;
        e.date = date;
        e.text = "event";
        e.followUpMark = followUpMark;
        int32_t n = -1;
        EXPECT_TRUE(AddEvent(e, n, account).ok());
        return n;
    }
    // CLIENT.MDX with these accounts at record numbers 0, 1, ...
    void WriteClientIndex(std::initializer_list<const char*> accounts) {
        std::string bytes;
        for (const char* a : accounts) {
            uint8_t entry[11];
            TAccountNumber(a).Store(entry);
            bytes.append(reinterpret_cast<const char*>(entry), 11);
        }
        WriteDataFile("CLIENT.MDX", bytes);
    }
};

TEST_F(ActivityMapTest, TheMapIsMadeSparseByItsFirstByte) {
    Store("1");
    EXPECT_EQ(GetAccountActivity(5, "200612"), 0); // no map yet
    ASSERT_TRUE(SetAccountActivity(5, "200612", 1).ok());
    const std::string path = platform::DataPath("200612.EVT/EVENT.MOV");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, kActivityMapSize);
    EXPECT_LT(st.st_blocks * 512, 1 << 20); // not written with zeros
    ASSERT_TRUE(SetAccountActivity(999999, "200612", 1).ok());
    ASSERT_TRUE(SetAccountActivity(7, "200612", 1).ok());
    ASSERT_TRUE(SetAccountActivity(7, "200612", 0).ok());

    struct Case {
        int32_t record;
        uint8_t value;
    } cases[] = {{5, 1}, {999999, 1}, {7, 0}, {6, 0}, {-1, 0}, {1000000, 1} /* beyond the map: not known */};
    for (const auto& c : cases)
        EXPECT_EQ(GetAccountActivity(c.record, "200612"), c.value) << c.record;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, kActivityMapSize);

    ASSERT_TRUE(CreateActivityMap("200612").ok());
    EXPECT_EQ(GetAccountActivity(5, "200612"), 0);

    // No month folder: nothing is made.
    EXPECT_EQ(SetAccountActivity(1, "200611", 1).code(), Status::Code::kNotFound);
    EXPECT_FALSE(fs::exists(platform::DataPath("200611.EVT")));
}

TEST_F(ActivityMapTest, FindAccountEventsMatchesExactly) {
    for (const char* a : {"1", "10", "01", "1", "1234567890"})
        Store(a);
    struct Case {
        const char* account;
        std::vector<int32_t> events;
    } cases[] = {{"1", {0, 3}}, {"01", {2}}, {"10", {1}}, {"12345678901", {4}} /* cut to 10 */, {"2", {}}};
    for (const auto& c : cases) {
        std::vector<int32_t> list{99};
        int count = 42;
        FindAccountEvents("200612", c.account, list, count);
        EXPECT_EQ(list, c.events) << c.account;
        EXPECT_EQ(count, c.events.empty() ? 42 : int(c.events.size())) << c.account;
    }
    std::vector<int32_t> list;
    int count = 42;
    FindAccountEvents("200611", "1", list, count);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(count, 42);
}

// The reindex gives back the very bytes the stores wrote.
TEST_F(ActivityMapTest, ReindexRebuildsTheIndexesAsTheyWereWritten) {
    WriteClientIndex({"100", "", "200", "100", "7"});
    struct Stored {
        const char* account;
        int32_t clientRecord;
    } stored[] = {{"100", 0}, {"7", 4}, {"100", 0}, {"555", -1}, {"200", 2}, {"7", 4}};
    for (int round = 0; round < 5; ++round) {
        for (const auto& s : stored) {
            int32_t n = Store(s.account);
            ASSERT_TRUE(SetAccountActivity(s.clientRecord, "200612", 1).ok()); // as the intake does
            TActionRecord a;
            a.eventNumber = n;
            a.text = "called";
            if (n % 3 == 0) {
                ASSERT_TRUE(AddAction(a, "200612").ok());
            }
        }
    }
    const std::string mdx = ReadDataFile("200612.EVT/EVENT.MDX");
    const std::string mov = ReadDataFile("200612.EVT/EVENT.MOV");
    const std::string demaIndex = ReadDataFile("200612.EVT/DEMA.MDX");
    ASSERT_EQ(mdx.size(), 30u * 11);
    ASSERT_EQ(demaIndex.size(), 10u * 4);

    // Damage all three: a short index, a lost map byte, a wrong action index.
    fs::resize_file(platform::DataPath("200612.EVT/EVENT.MDX"), 5 * 11);
    ASSERT_TRUE(SetAccountActivity(4, "200612", 0).ok());
    fs::remove(platform::DataPath("200612.EVT/DEMA.MDX"));

    // Cancelled while it waited: once it holds the month and the key it lets both go, rebuilding
    // nothing.
    int asked = 0;
    EXPECT_TRUE(ReindexPeriod("200612", [&] { return ++asked, false; }).IsBusy());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(fs::file_size(platform::DataPath("200612.EVT/EVENT.MDX")), 5u * 11);
    std::vector<TLockEntry> held;
    ReadLockTable(kGeneralLockFile, &held);
    for (const auto& e : held)
        EXPECT_NE(e.key, "15");

    ASSERT_TRUE(ReindexPeriod("200612").ok());
    EXPECT_EQ(ReadDataFile("200612.EVT/EVENT.MDX"), mdx);
    EXPECT_TRUE(ReadDataFile("200612.EVT/EVENT.MOV") == mov); // a megabyte: not printed
    EXPECT_EQ(ReadDataFile("200612.EVT/DEMA.MDX"), demaIndex);
    EXPECT_EQ(GetAccountActivity(4, "200612"), 1);
    EXPECT_EQ(GetAccountActivity(3, "200612"), 0); // a later duplicate of "100" is not the account's record

    // The run leaves no trace in the lock table or the progress file.
    EXPECT_FALSE(fs::exists(platform::DataPath(kProgressLockFile)));
    std::vector<TLockEntry> entries;
    ReadLockTable(kGeneralLockFile, &entries);
    for (const auto& e : entries)
        EXPECT_NE(e.key, "15");
    EXPECT_FALSE(OwnReindexRunning());
}

TEST_F(ActivityMapTest, ReindexOfAMonthWithoutEventsChangesNothing) {
    Store("1");
    fs::create_directories(root_ + "/KORV/200611.EVT");
    WriteDataFile("200611.EVT/OLD.EVT", "x");
    EXPECT_TRUE(ReindexPeriod("200611").IsNotFound());
    EXPECT_TRUE(ReindexPeriod("200610").IsNotFound());
    EXPECT_TRUE(fs::exists(platform::DataPath("200611.EVT/OLD.EVT")));
    EXPECT_FALSE(fs::exists(platform::DataPath("200611.EVT/EVENT.MDX")));
    EXPECT_FALSE(fs::exists(platform::DataPath("200610.EVT")));
    EXPECT_FALSE(fs::exists(platform::DataPath(kProgressLockFile)));
    EXPECT_FALSE(ReindexPeriod("../x").ok());
}

// A month of the older layout chained each event's actions from its follow-up byte.
TEST_F(ActivityMapTest, ReindexConvertsChainedActions) {
    Store("1", kDec3, 0);   // actions 0 -> 2
    Store("1", kDec3, 1);   // action 1
    Store("1", kDec3, 255); // none
    Store("1", kDec3, 3);   // action 3 chained to itself: the walk still ends
    std::string dema;
    for (int32_t chained : {2, -1, -1, 3}) {
        TActionRecord a;
        a.chainedAction = chained;
        uint8_t rec[kActionRecordSize];
        codec::EncodeAction(a, rec);
        dema.append(reinterpret_cast<const char*>(rec), kActionRecordSize);
    }
    WriteDataFile("200612.EVT/DEMA.MDC", dema);
    WriteDataFile("200612.EVT/200612.EVT", "old layout");

    ASSERT_TRUE(ReindexPeriod("200612").ok());
    EXPECT_FALSE(fs::exists(platform::DataPath("200612.EVT/200612.EVT")));
    EXPECT_EQ(ReadDataFile("200612.EVT/DEMA.MDX"), std::string("\0\0\0\0\x01\0\0\0\0\0\0\0\x03\0\0\0", 16));
    std::vector<TActionRecord> actions;
    int count;
    ASSERT_TRUE(FindEventActions(actions, "200612", 0, count));
    EXPECT_EQ(count, 3);

    // Without an older file the links are left alone.
    WriteDataFile("200612.EVT/DEMA.MDC", dema);
    ASSERT_TRUE(ReindexPeriod("200612").ok());
    EXPECT_EQ(ReadDataFile("200612.EVT/DEMA.MDX"), std::string(16, '\xFF'));
}

} // namespace
} // namespace korv
