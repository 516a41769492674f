// The month event database on a fresh data folder, and several stations storing at once.
#include "store/events/EventDatabase.h"

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Presence.h"
#include "store/base/FileAccess.h"
#include "store/base/LockFiles.h"
#include "store/base/SortedLists.h"
#include "store/events/ActivityMap.h"
#include "store/events/OperatorActions.h"
#include "store/text/LangueTable.h"
#include "tests/util/Processes.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>

namespace korv {
namespace {

namespace fs = std::filesystem;

class EventDatabaseTest : public test::TempDataRoot {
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

    static TEventRecord Event(std::string_view text, TDateRec date) {
        TEventRecord e;
        e.text = text;
        e.date = date;
        e.time = {10, 0, 0, 0};
        return e;
    }
    // Stores a new event of `account` and returns its number.
    int32_t Store(std::string_view account, std::string_view text, TDateRec date) {
        TEventRecord e = Event(text, date);
        int32_t n = -1;
        Status s = AddEvent(e, n, account);
        EXPECT_TRUE(s.ok()) << s.ToString();
        return n;
    }
    bool Exists(const std::string& name) { return fs::exists(platform::DataPath(name)); }
    int64_t Size(const std::string& name) {
        std::error_code ec;
        auto n = fs::file_size(platform::DataPath(name), ec);
        return ec ? -1 : static_cast<int64_t>(n);
    }
    std::vector<std::string> Periods() {
        std::vector<std::string> keys;
        ReadSortedList(kPeriodIndexFile, &keys);
        return keys;
    }

    // Four processes each store one event in each of 120 new months.
    void OpenManyMonthsAtOnce(bool oneComputer);
};

constexpr TDateRec kDatabaseDec3{2006, 12, 3, 0};

TEST_F(EventDatabaseTest, FirstEventCreatesThePeriod) {
    TEventRecord e = Event("Fire", kDatabaseDec3);
    int32_t n = 77;
    ASSERT_TRUE(AddEvent(e, n, "").ok());
    EXPECT_EQ(n, 0);
    EXPECT_EQ(e.eventNumber, 0);
    EXPECT_EQ(e.account.view(), "0"); // an empty account is stored as "0"

    EXPECT_EQ(Size("200612.EVT/EVENT.MDC"), 200);
    EXPECT_EQ(ReadDataFile("200612.EVT/EVENT.MDX"), std::string("\x01"
                                                                "0",
                                                                2) +
                                                        std::string(9, '\0'));
    EXPECT_EQ(Size("200612.EVT/DEMA.MDC"), 0);
    EXPECT_EQ(Size("200612.EVT/DEMA.MDX"), 0);
    EXPECT_EQ(Periods(), std::vector<std::string>{"200612"});
    EXPECT_TRUE(notices_.Texts().empty());
    // Nothing but the period, its list entry and the lock table was made.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_ + "/KORV"))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"200612.EVT", "GENERAL.LCK", "PERIOD.INX"}));

    EXPECT_EQ(Store("12", "Burglary", kDatabaseDec3), 1);
    TEventRecord back;
    ASSERT_TRUE(ReadEvent("200612", back, 1));
    EXPECT_EQ(back.text.view(), "Burglary");
    EXPECT_EQ(back.account.view(), "12");
    EXPECT_EQ(back.eventNumber, 1);

    for (int32_t bad : {-1, 2}) {
        Status why;
        back.text = "x";
        EXPECT_FALSE(ReadEvent("200612", back, bad, &why)) << bad;
        EXPECT_EQ(back, TEventRecord());
        EXPECT_EQ(why.code(), Status::Code::kNotFound) << why.ToString();
    }
    EXPECT_FALSE(ReadEvent("200701", back, 0));
}

TEST_F(EventDatabaseTest, RewriteLeavesTheIndexAndNeedsAStoredEvent) {
    Store("5", "one", kDatabaseDec3);
    Store("6", "two", kDatabaseDec3);
    const std::string index = ReadDataFile("200612.EVT/EVENT.MDX");

    TEventRecord e;
    ASSERT_TRUE(ReadEvent("200612", e, 0));
    e.text = "one, handled";
    e.account = "99";
    int32_t n = 0;
    ASSERT_TRUE(WriteEvent(e, TCommentBlock(), "", n).ok());
    EXPECT_EQ(ReadDataFile("200612.EVT/EVENT.MDX"), index);
    ASSERT_TRUE(ReadEvent("200612", e, 0));
    EXPECT_EQ(e.text.view(), "one, handled");

    // A number past the stored events would leave a hole of zeroed events.
    n = 5;
    EXPECT_FALSE(WriteEvent(e, TCommentBlock(), "", n).ok());
    n = 2;
    EXPECT_FALSE(WriteEvent(e, TCommentBlock(), "", n).ok());
    EXPECT_EQ(Size("200612.EVT/EVENT.MDC"), 400);
}

TEST_F(EventDatabaseTest, CommentBlocks) {
    // An empty block is not stored and leaves the link as it was.
    TEventRecord e = Event("a", kDatabaseDec3);
    e.commentRecord = 7;
    int32_t n;
    ASSERT_TRUE(AddEvent(e, n, "1").ok());
    EXPECT_FALSE(Exists("200612.EVT/COMMENT.MDC"));
    ASSERT_TRUE(ReadEvent("200612", e, n));
    EXPECT_EQ(e.commentRecord, 7);

    TCommentBlock c;
    c.lines[0] = "Called police";
    c.lines[3] = "Owner on site";
    std::array<int32_t, 2> numbers{};
    for (int i = 0; i < 2; ++i) {
        TEventRecord f = Event("b", kDatabaseDec3);
        numbers[i] = -1;
        ASSERT_TRUE(WriteEvent(f, c, "", numbers[i]).ok());
        EXPECT_EQ(f.commentRecord, i);
    }
    // Rewriting an event keeps its block in place.
    ASSERT_TRUE(ReadEvent("200612", e, numbers[0]));
    c.lines[1] = "Cancelled";
    ASSERT_TRUE(WriteEvent(e, c, "", numbers[0]).ok());
    EXPECT_EQ(Size("200612.EVT/COMMENT.MDC"), 2 * kCommentBlockSize);

    TCommentBlock back;
    ReadComment(back, "200612", 0);
    EXPECT_EQ(back, c);
    for (int32_t none : {-1, 2, 99}) {
        ReadComment(back, "200612", none);
        EXPECT_TRUE(back.IsEmpty()) << none;
    }
}

TEST_F(EventDatabaseTest, ReadEventBlockReadsTenAtATime) {
    for (int i = 0; i < 23; ++i)
        Store("1", "e" + std::to_string(i), kDatabaseDec3);
    std::array<TEventRecord, 10> block;
    struct Case {
        int16_t block;
        int count;
        const char* firstText;
    } cases[] = {{0, 10, "e0"}, {1, 10, "e10"}, {2, 3, "e20"}, {3, 0, nullptr}, {-1, 0, nullptr}};
    for (const auto& c : cases) {
        int count = -5;
        ReadEventBlock("200612", block, c.block, count);
        EXPECT_EQ(count, c.count) << c.block;
        if (c.firstText) {
            EXPECT_EQ(block[0].text.view(), c.firstText);
        }
    }
    int count = -5;
    ReadEventBlock("200611", block, 0, count);
    EXPECT_EQ(count, 0);
}

TEST_F(EventDatabaseTest, FindEventByDate) {
    for (int day : {5, 5, 10, 20})
        Store("1", "jan", {2006, 1, uint16_t(day), 0});
    for (int day : {2, 15})
        Store("1", "mar", {2006, 3, uint16_t(day), 0});
    Store("1", "one", {2006, 5, 9, 0});
    // A listed month whose folder is gone.
    ASSERT_TRUE(SortedListInsert(kPeriodIndexFile, "200604").ok());

    struct Case {
        TDateRec date;
        int32_t number;
        const char* period;
    } cases[] = {
        {{2005, 12, 25, 0}, 0, "200601"}, // month not listed: the next listed one
        {{2006, 1, 1, 0}, 0, "200601"},   // before the first event of its month
        {{2006, 1, 5, 0}, 0, "200601"},   {{2006, 1, 7, 0}, 2, "200601"},
        {{2006, 1, 10, 0}, 2, "200601"},  {{2006, 1, 11, 0}, 3, "200601"},
        {{2006, 1, 20, 0}, 3, "200601"},  {{2006, 1, 25, 0}, 0, "200603"}, // after the month's last event
        {{2006, 2, 10, 0}, 0, "200603"},                                   // month without a folder
        {{2006, 3, 15, 0}, 1, "200603"},  {{2006, 3, 16, 0}, 0, "200605"}, // passes the listed month without a folder
        {{2006, 5, 9, 0}, 0, "200605"},                                    // a month of one event
        {{2006, 5, 10, 0}, -1, ""},                                        // after the last event of the last month
    };
    for (const auto& c : cases) {
        std::string period = "x";
        EXPECT_EQ(FindEventByDate(c.date, period), c.number) << FormatDate(c.date, 'I');
        EXPECT_EQ(period, c.period) << FormatDate(c.date, 'I');
    }

    TDateRec first, last;
    int32_t lastNumber;
    GetPeriodDateRange("200601", first, last, lastNumber);
    EXPECT_EQ(first, (TDateRec{2006, 1, 5, 0}));
    EXPECT_EQ(last, (TDateRec{2006, 1, 20, 0}));
    EXPECT_EQ(lastNumber, 3);
    GetPeriodDateRange("200604", first, last, lastNumber);
    EXPECT_TRUE(IsDateEmpty(first) && IsDateEmpty(last));
    EXPECT_EQ(lastNumber, -1);
}

TEST_F(EventDatabaseTest, PeriodIndexIsRebuiltFromTheFolders) {
    for (const char* dir : {"200601.EVT", "200512.EVT", "199912.EVT", "ABC.EVT", "200603.evt", "2006X1.EVT"})
        fs::create_directories(root_ + "/KORV/" + dir);
    WriteDataFile("200604.EVT", "not a folder");
    ASSERT_TRUE(SortedListInsert(kPeriodIndexFile, "200001").ok()); // stale entry

    ASSERT_TRUE(RebuildPeriodIndex(true).ok());
    std::vector<std::string> walked;
    std::string period;
    int32_t position = -1;
    while (NextPeriod(period, position))
        walked.push_back(period);
    EXPECT_EQ(walked, (std::vector<std::string>{"199912", "200512", "200601", "200603"}));
    EXPECT_FALSE(NextPeriod(period, position));
}

// Another station's open of the list (a month delete holding it) keeps its file: the rebuild
// neither replaces the list under it nor, when asked not to wait, writes anything; once free, the
// list is rewritten in place and a longer stale list is cut.
TEST_F(EventDatabaseTest, PeriodIndexHeldElsewhereIsNotReplaced) {
    for (const char* dir : {"200601.EVT", "200602.EVT"})
        fs::create_directories(root_ + "/KORV/" + dir);
    for (const char* stale : {"199001", "199002", "199003", "200601"})
        ASSERT_TRUE(SortedListInsert(kPeriodIndexFile, stale).ok());
    const std::string path = platform::DataPath(kPeriodIndexFile);
    auto bytes = [&path] {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    auto inode = [&path] {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
    };
    const std::string before = bytes();
    const ino_t file = inode();
    ASSERT_NE(file, ino_t{0});

    TRecordFile other;
    ASSERT_EQ(OpenRecordFileWrite(other, kPeriodIndexFile, kListRecordSize), 0);
    EXPECT_TRUE(RebuildPeriodIndex(false).IsBusy());
    EXPECT_EQ(inode(), file);
    EXPECT_EQ(bytes(), before);
    std::vector<std::string> listed;
    ASSERT_TRUE(ReadSortedList(kPeriodIndexFile, &listed));
    EXPECT_EQ(listed, (std::vector<std::string>{"199001", "199002", "199003", "200601"}));
    ASSERT_EQ(CloseRecordFile(other), 0);

    ASSERT_TRUE(RebuildPeriodIndex(false).ok());
    EXPECT_EQ(inode(), file) << "rewritten in place, not replaced";
    ASSERT_TRUE(ReadSortedList(kPeriodIndexFile, &listed));
    EXPECT_EQ(listed, (std::vector<std::string>{"200601", "200602"}));
    EXPECT_EQ(bytes().size(), 2u * kListRecordSize);
}

TEST_F(EventDatabaseTest, LastEventsNewestFirst) {
    TLastEvents events;
    EXPECT_FALSE(ReadLastEvents(events));
    TEventRecord first = Event("e0", kDatabaseDec3);
    ASSERT_TRUE(AddLastEvent(first).ok());
    EXPECT_EQ(Size("100EVT.DAT"), kLastEventsSize);
    ASSERT_TRUE(ReadLastEvents(events));
    EXPECT_EQ(events[0], first);
    for (int i = 1; i < kLastEventCount; ++i)
        EXPECT_EQ(events[i], TEventRecord()) << i;

    for (int i = 1; i <= 100; ++i)
        ASSERT_TRUE(AddLastEvent(Event("e" + std::to_string(i), kDatabaseDec3)).ok());
    ASSERT_TRUE(ReadLastEvents(events));
    for (int i = 0; i < kLastEventCount; ++i)
        EXPECT_EQ(events[i].text.str(), "e" + std::to_string(100 - i));
    EXPECT_EQ(Size("100EVT.DAT"), kLastEventsSize);
}

// A list cut short (a drive that filled, a copy stopped half-way) keeps every whole event it holds:
// read as they are, and the next event goes in front of them, the file whole again.
TEST_F(EventDatabaseTest, LastEventsOfACutListAreKept) {
    const struct {
        const char* what;
        int64_t size;
        int whole;
    } cases[] = {{"inside the fourth event", 3 * kEventRecordSize + 37, 3},
                 {"after the third event", 3 * kEventRecordSize, 3},
                 {"inside the last event", kLastEventsSize - 1, 3},
                 {"inside the first event", 50, 0},
                 {"empty", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(root_ + "/KORV/100EVT.DAT");
        for (int i = 1; i <= 3; ++i)
            ASSERT_TRUE(AddLastEvent(Event("e" + std::to_string(i), kDatabaseDec3)).ok());
        fs::resize_file(root_ + "/KORV/100EVT.DAT", static_cast<uintmax_t>(c.size));
        TLastEvents events;
        ASSERT_TRUE(ReadLastEvents(events));
        for (int i = 0; i < kLastEventCount; ++i)
            EXPECT_EQ(events[i].text.str(), i < c.whole ? "e" + std::to_string(3 - i) : "") << i;

        ASSERT_TRUE(AddLastEvent(Event("alarm", kDatabaseDec3)).ok());
        EXPECT_EQ(Size("100EVT.DAT"), kLastEventsSize);
        ASSERT_TRUE(ReadLastEvents(events));
        EXPECT_EQ(events[0].text.str(), "alarm");
        for (int i = 1; i < kLastEventCount; ++i)
            EXPECT_EQ(events[i], i <= c.whole ? Event("e" + std::to_string(4 - i), kDatabaseDec3) : TEventRecord())
                << i;
    }
}

TEST_F(EventDatabaseTest, TextLogsGoToTodaysMonth) {
    Store("1", "a", kDatabaseDec3);
    AppendEventLog("A\x01"
                   "B\tC",
                   kEventLogName);
    clock_.AdvanceSeconds(61);
    AppendEventLog("second", kEventLogName);
    EXPECT_EQ(ReadDataFile("200612.EVT/EVENTLOG.TXT"), "2006/12/15 10:30:00 A*B*C\r\n2006/12/15 10:31:01 second\r\n");

    // Today's month has no folder: nothing is written and nothing is made.
    clock_.Set({2007, 1, 2, 8, 0, 0});
    AppendEventLog("lost", kActionLogName);
    EXPECT_FALSE(Exists("200701.EVT"));
}

TEST_F(EventDatabaseTest, AnOpenErrorIsReportedNotTakenForAMissingMonth) {
    fs::create_directories(root_ + "/KORV/200612.EVT/EVENT.MDC"); // not a file
    TEventRecord e = Event("x", kDatabaseDec3);
    int32_t n;
    Status s = AddEvent(e, n, "1");
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.message().find("EVENT.MDC"), std::string::npos) << s.ToString();
    // The file layer tells the folder it met; the month is not taken for a damaged one.
    ASSERT_EQ(notices_.Count(), 1u);
    EXPECT_NE(notices_.Texts()[0].find("200612.EVT/EVENT.MDC"), std::string::npos) << notices_.Texts()[0];
    EXPECT_EQ(notices_.Texts()[0].find("copy Event directory"), std::string::npos);
    EXPECT_TRUE(Periods().empty());
    EXPECT_TRUE(prompter_.texts.empty()); // never a modal box on the intake path
}

// Only the making of a month waits for its key: a month that exists is written, and its actions and
// index read, at once whoever holds its key (a station that died making it, or one that holds it
// too long), so that one station never stops the intake of a whole month.
TEST_F(EventDatabaseTest, OnlyTheMakingOfAMonthWaitsForItsKey) {
    test::GiveUpWaits giveUp;
    services_.services.waits = &giveUp;
    auto holdKeyAsStation2 = [](const char* period) {
        platform::SetComputerName("STATION2");
        EXPECT_TRUE(AcquireLock(kGeneralLockFile, period, TLockOwner::Station()));
        platform::SetComputerName("STATION1");
    };
    platform::PresenceHold station2; // it runs: its keys are never freed
    ASSERT_TRUE(platform::HoldPresence("STATION2", &station2).ok());

    ASSERT_EQ(Store("1", "first", kDatabaseDec3), 0);
    holdKeyAsStation2("200612");
    EXPECT_EQ(Store("1", "second", kDatabaseDec3), 1);
    TActionRecord action;
    action.account = "1";
    action.eventNumber = 1;
    EXPECT_TRUE(AddAction(action, "200612").ok());
    std::vector<int32_t> found;
    int count = 0;
    FindAccountEvents("200612", "1", found, count);
    EXPECT_EQ(found, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(giveUp.reports(), 0);

    // Making January waits for its key, held by a station that runs: the writer gives up.
    holdKeyAsStation2("200701");
    TEventRecord e = Event("x", {2007, 1, 3, 0});
    int32_t n = -1;
    const Status s = AddEvent(e, n, "1");
    EXPECT_TRUE(s.IsBusy()) << s.ToString();
    EXPECT_EQ(giveUp.reports(), 1);
    EXPECT_FALSE(Exists("\\KORV\\200701.EVT"));
}

TEST_F(EventDatabaseTest, ADamagedMonthIsSavedAsideThenStartsEmpty) {
    // EVENT.MDC is gone; the old actions and index entries are still there.
    const std::string actions(2 * 147, 'a'), actionIndex(2 * 4, '\0'), index(3 * 11, 'i');
    WriteDataFile("200612.EVT/DEMA.MDC", actions);
    WriteDataFile("200612.EVT/DEMA.MDX", actionIndex);
    WriteDataFile("200612.EVT/EVENT.MDX", index);

    EXPECT_EQ(Store("1", "after", kDatabaseDec3), 0);
    const std::string message = "copy Event directory to:\\KORV\\200612.EVT\\15103000. Event folder will be "
                                "recreated.  Please report to VELT.";
    ASSERT_EQ(notices_.Count(), 1u);
    EXPECT_EQ(notices_.Texts()[0], message);
    // The month's event log says it too, in the month it is about.
    EXPECT_EQ(ReadDataFile("200612.EVT/EVENTLOG.TXT"), "2006/12/15 10:30:00 " + message + "\r\n");
    // The copy keeps what was there; the month holds nothing of it, so no old action or index entry
    // shows on the new event 0.
    EXPECT_EQ(ReadDataFile("200612.EVT/15103000/DEMA.MDC"), actions);
    EXPECT_EQ(ReadDataFile("200612.EVT/15103000/DEMA.MDX"), actionIndex);
    EXPECT_EQ(ReadDataFile("200612.EVT/15103000/EVENT.MDX"), index);
    EXPECT_EQ(Size("200612.EVT/DEMA.MDC"), 0);
    EXPECT_EQ(Size("200612.EVT/DEMA.MDX"), 0);
    EXPECT_EQ(Size("200612.EVT/EVENT.MDX"), 11);
    EXPECT_EQ(Size("200612.EVT/EVENT.MDC"), 200);
    std::vector<TActionRecord> found;
    int count = 0;
    EXPECT_FALSE(FindEventActions(found, "200612", 0, count));
    EXPECT_EQ(Periods(), std::vector<std::string>{"200612"});
    EXPECT_TRUE(prompter_.texts.empty());
}

TEST_F(EventDatabaseTest, AMonthFolderLeftUnlistedIsListedByItsNextWriter) {
    // A writer put the folder in place and stopped before listing it.
    for (const char* file : {"EVENT.MDC", "EVENT.MDX", "DEMA.MDC", "DEMA.MDX"})
        WriteDataFile(std::string("200612.EVT/") + file, "");
    ASSERT_TRUE(Periods().empty());
    EXPECT_EQ(Store("1", "first", kDatabaseDec3), 0);
    EXPECT_EQ(Periods(), std::vector<std::string>{"200612"});
    EXPECT_EQ(Store("1", "second", kDatabaseDec3), 1);
    EXPECT_EQ(Periods(), std::vector<std::string>{"200612"});
    EXPECT_EQ(notices_.Count(), 0u);
}

TEST_F(EventDatabaseTest, RenumberMovesTheAccountsEventsOfEveryMonth) {
    LoadLangueAng();
    const TDateRec nov{2006, 11, 20, 1};
    Store("100", "nov 100", nov);
    Store("200", "nov 200", nov);
    Store("100", "dec 100", kDatabaseDec3);
    Store("100", "dec 100 moved", kDatabaseDec3);
    Store("1000", "dec 1000", kDatabaseDec3);
    // Event 1 of December no longer carries the account its index entry names: left as it is.
    TEventRecord moved;
    ASSERT_TRUE(ReadEvent("200612", moved, 1));
    moved.account = "999";
    int32_t n = 1;
    ASSERT_TRUE(WriteEvent(moved, TCommentBlock(), "", n).ok());
    ASSERT_TRUE(SetAccountActivity(4, "200611", 1).ok());
    ASSERT_TRUE(SetAccountActivity(4, "200612", 1).ok());
    fs::create_directories(root_ + "/KORV/200610.EVT"); // a listed month without events
    ASSERT_TRUE(SortedListInsert(kPeriodIndexFile, "200610").ok());

    std::vector<std::string> told;
    ASSERT_TRUE(RenumberAccountEvents("100", "300", 4, 9, [&](std::string_view p) { told.emplace_back(p); }).ok());
    EXPECT_EQ(told, (std::vector<std::string>{"200611", "200612"}));

    struct Want {
        const char* period;
        int32_t number;
        const char* account;
        const char* indexAccount;
    } wants[] = {{"200611", 0, "300", "300"},
                 {"200611", 1, "200", "200"},
                 {"200612", 0, "300", "300"},
                 {"200612", 1, "999", "100"},
                 {"200612", 2, "1000", "1000"}};
    for (const auto& w : wants) {
        TEventRecord e;
        ASSERT_TRUE(ReadEvent(w.period, e, w.number));
        EXPECT_EQ(e.account.view(), w.account) << w.period << " " << w.number;
        std::string index = ReadDataFile(std::string(w.period) + ".EVT/EVENT.MDX");
        EXPECT_EQ(TAccountNumber::FromImage(reinterpret_cast<const uint8_t*>(index.data()) + 11 * w.number).view(),
                  w.indexAccount);
    }
    for (const char* p : {"200611", "200612"}) {
        EXPECT_EQ(GetAccountActivity(4, p), 0) << p;
        EXPECT_EQ(GetAccountActivity(9, p), 1) << p;
    }
    TEventRecord note;
    ASSERT_TRUE(ReadEvent("200612", note, 3));
    EXPECT_EQ(note.account.view(), "300");
    EXPECT_EQ(note.type, kEventNone);
    EXPECT_EQ(note.date, (TDateRec{2006, 12, 15, 5}));
    EXPECT_EQ(note.text.view(), "          Change account number  100 To number  300");
}

// Runs `body(i)` in `n` processes released at the same moment (as stations of their own, or as
// programs of one computer, whose keys never exclude each other); each exits with what `body` returns
// (notices counted there). Waits at most `seconds`, killing any station still running, so a fault
// that leaves a key held fails the test instead of hanging it.
std::vector<int> RunStations(int n, const std::function<int(int)>& body, bool oneComputer = false, int seconds = 60) {
    int go[2];
    if (pipe(go) != 0)
        return {};
    std::vector<pid_t> pids;
    for (int s = 0; s < n; ++s) {
        pids.push_back(test::ForkChild([&, s] {
            close(go[1]);
            char c;
            (void)!read(go[0], &c, 1);
            platform::SetComputerName(oneComputer ? "DESK" : "ST" + std::to_string(s));
            return body(s);
        }));
    }
    close(go[0]);
    close(go[1]);
    return test::WaitChildren(pids, std::chrono::seconds(seconds));
}

// Accounts of a month's EVENT.MDX, read directly (no wait for a key).
std::vector<std::string> IndexAccounts(const std::string& mdx) {
    std::vector<std::string> accounts;
    for (size_t r = 0; r + kEventIndexRecordSize <= mdx.size(); r += kEventIndexRecordSize)
        accounts.push_back(TAccountNumber::FromImage(reinterpret_cast<const uint8_t*>(mdx.data()) + r).str());
    return accounts;
}

// Four stations store the first events of a new month at the same moment.
TEST_F(EventDatabaseTest, FourStationsStoringTheFirstEventsOfAMonthLoseNothing) {
    constexpr int kStations = 4, kEach = 250;
    auto codes = RunStations(kStations, [&](int s) {
        const size_t noticesBefore = notices_.Count();
        for (int i = 0; i < kEach; ++i) {
            TEventRecord e = Event("event " + std::to_string(i), {2007, 2, 1, 4});
            int32_t n = -1;
            if (!AddEvent(e, n, std::to_string(s + 1) + "-" + std::to_string(i)).ok() || n < 0)
                return 1;
        }
        return notices_.Count() == noticesBefore ? 0 : 2;
    });
    EXPECT_EQ(codes, std::vector<int>(kStations, 0));

    const std::string mdc = ReadDataFile("200702.EVT/EVENT.MDC");
    const std::vector<std::string> index = IndexAccounts(ReadDataFile("200702.EVT/EVENT.MDX"));
    ASSERT_EQ(mdc.size(), size_t{kStations * kEach * kEventRecordSize});
    ASSERT_EQ(index.size(), size_t{kStations * kEach});
    std::set<std::string> accounts;
    for (int r = 0; r < kStations * kEach; ++r) {
        TEventRecord e = codec::DecodeEvent(reinterpret_cast<const uint8_t*>(mdc.data()) + r * kEventRecordSize);
        EXPECT_EQ(e.eventNumber, r);
        EXPECT_EQ(index[r], e.account.str()) << r;
        accounts.insert(e.account.str());
    }
    EXPECT_EQ(accounts.size(), size_t{kStations * kEach});
    EXPECT_EQ(Periods(), std::vector<std::string>{"200702"});
    // No half-made month folder and no saved copy were left behind.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_ + "/KORV"))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"200702.EVT", "GENERAL.LCK", "PERIOD.INX"}));
    for (const auto& entry : fs::directory_iterator(root_ + "/KORV/200702.EVT"))
        EXPECT_TRUE(entry.is_regular_file()) << entry.path();
}

// The same race many times over: four stations (or four programs of one computer, which the month
// key does not keep apart) each store one event in each of 120 new months.
void EventDatabaseTest::OpenManyMonthsAtOnce(bool oneComputer) {
    constexpr int kStations = 4, kMonths = 120;
    auto codes = RunStations(
        kStations,
        [&](int s) {
            const size_t noticesBefore = notices_.Count();
            for (int m = 0; m < kMonths; ++m) {
                TEventRecord e = Event("e", {uint16_t(2010 + m / 12), uint16_t(1 + m % 12), 1, 0});
                int32_t n = -1;
                if (!AddEvent(e, n, std::to_string(s)).ok())
                    return 1;
            }
            return notices_.Count() == noticesBefore ? 0 : 2;
        },
        oneComputer);
    EXPECT_EQ(codes, std::vector<int>(kStations, 0));
    ASSERT_EQ(Periods().size(), size_t{kMonths});
    for (const std::string& period : Periods()) {
        EXPECT_EQ(Size(period + ".EVT/EVENT.MDC"), kStations * kEventRecordSize) << period;
        std::vector<std::string> index = IndexAccounts(ReadDataFile(period + ".EVT/EVENT.MDX"));
        std::sort(index.begin(), index.end());
        EXPECT_EQ(index, (std::vector<std::string>{"0", "1", "2", "3"})) << period;
    }
}

TEST_F(EventDatabaseTest, FourStationsOpeningManyMonthsAtOnceLoseNothing) {
    OpenManyMonthsAtOnce(false);
}

TEST_F(EventDatabaseTest, FourProgramsOfOneComputerOpeningManyMonthsAtOnceLoseNothing) {
    OpenManyMonthsAtOnce(true);
}

} // namespace
} // namespace korv
