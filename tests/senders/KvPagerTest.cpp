// kvpager as a process on a fixture data folder, with the paging library's recording back end:
// the page each contact kind gives, the result event of the account, the page lock.
#include "platform/Paths.h"
#include "platform/Presence.h"
#include "platform/RangeLock.h"
#include "receiver/notices/NoticeOutbox.h"
#include "senders/PagerUnit.h"
#include "senders/powerpage/PowerPage.h"
#include "store/accounts/NoticeContacts.h"
#include "store/base/LockFiles.h"
#include "store/config/Config.h"
#include "store/events/EventDatabase.h"
#include "tests/util/ChildProgram.h"
#include "tests/util/FileUseWatch.h"
#include "tests/util/LockWaiters.h"
#include "tests/util/PtyPeer.h"
#include "tests/util/StationChild.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace korv::senders {
namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

constexpr char kPeriod[] = "200612";

class KvPagerTest : public test::TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        station_ = test::MakeTempDir("kvpager-station");
        pages_ = station_ + "/pages.txt";
        setenv("KORV_DATA_ROOT", root_.c_str(), 1);
        setenv("KORV_STATION_DIR", station_.c_str(), 1);
        setenv("KORV_COMPUTER_NAME", "PC1", 1);
        setenv("KORV_NOW", "2006-12-31T23:59:00", 1);
        setenv(kPagerBackendSetting, ("record:" + pages_).c_str(), 1);
        unsetenv(kPagerLockWaitSetting);
        // The fixture: an alphanumeric pager at 0, a numeric pager at 158, an SMS contact at 316.
        for (TPagerRecord c : {Contact("1234", kNoticeAlphaPager, "5550100", "5551000", "1200", ""),
                               Contact("1234", kNoticeNumericPager, "5550199", "", "", "5"),
                               Contact("77", kNoticeSms, "5551234", "", "", "")}) {
            int32_t offset = -1;
            ASSERT_TRUE(WritePagerContact(c, offset, true /*keep*/).ok());
        }
    }
    void TearDown() override {
        for (const char* name : {"KORV_DATA_ROOT", "KORV_STATION_DIR", "KORV_COMPUTER_NAME", "KORV_NOW",
                                 kPagerBackendSetting, kPagerLockWaitSetting})
            unsetenv(name);
        test::RemoveTree(station_);
        TempDataRoot::TearDown();
    }

    static TPagerRecord Contact(const char* account, uint8_t kind, const char* number, const char* id, const char* baud,
                                const char* delay) {
        TPagerRecord c;
        c.Account = account;
        c.Kind = kind;
        c.Number = number;
        c.Identifier = id;
        c.Baud = baud;
        c.Delay = delay;
        return c;
    }

    struct Run {
        int exit = -1;
        std::string err;
    };
    Run Pager(const std::vector<std::string>& args, int deadlineMs = 10000) {
        test::ChildProgram p;
        EXPECT_TRUE(p.Start(std::string(KORV_SENDERS_DIR) + "/kvpager", args));
        Run r;
        r.exit = p.Finish(deadlineMs);
        r.err = p.err();
        return r;
    }

    std::vector<TEventRecord> Events() {
        std::vector<TEventRecord> events;
        TEventRecord e;
        for (int32_t n = 0; ReadEvent(kPeriod, e, n); ++n)
            events.push_back(e);
        return events;
    }

    // The arguments of each recorded call, "n=value" lines.
    std::vector<std::vector<std::string>> Pages() {
        std::ifstream in(pages_, std::ios::binary);
        std::vector<std::vector<std::string>> calls;
        for (std::string line; std::getline(in, line);) {
            if (line == "PowerPage")
                calls.emplace_back();
            else if (!line.empty() && !calls.empty())
                calls.back().push_back(line);
        }
        return calls;
    }

    // Entries of GENERAL.LCK that carry the page lock, by computer.
    std::vector<std::string> PagerLockHolders() {
        std::vector<TLockEntry> entries;
        (void)ReadLockTable(kGeneralLockFile, &entries);
        std::vector<std::string> holders;
        for (const TLockEntry& e : entries)
            if (e.key == kLockKeyPager)
                holders.push_back(e.computerName);
        return holders;
    }

    std::string station_, pages_;
};

// Each contact kind: the page asked of the library, the exit status, the event, no lock left.
TEST_F(KvPagerTest, PagesAndTheirEvents) {
    const std::vector<std::string> alpha = {
        "1=TAPI", "2=1200", "3=",  "4=",  "5=5550100", "6=5551000", "7=500", "8=1234 Fire zone 2",
        "9=",     "10=",    "11=", "12=", "13=",       "14=Y"};
    const std::vector<std::string> numeric = {"1=TAPI",      "2=B2400", "3=",  "4=",   "5=#",  "6=5550199", "7=5",
                                              "8=1234*2143", "9=",      "10=", "11=#", "12=#", "13=#",      "14=Y#"};
    // The alphanumeric page with another message.
    const auto alphaWith = [&alpha](const std::string& message) {
        auto page = alpha;
        page[7] = "8=" + message;
        return page;
    };
    const struct {
        std::vector<std::string> args;
        int exit;
        std::vector<std::string> page; // empty: no page asked
        std::string account;
        uint8_t type;
        std::string text;
        std::string said = {}; // on standard error; else the page sent, or the event's text
    } cases[] = {
        {{"0", "Fire_zone_2"}, 0, alpha, "1234", kEventNoProcedure, "          Pager message sent Successfull"},
        {{"158", "Call_21-43_now"}, 0, numeric, "1234", kEventNoProcedure, "          Pager message sent Successfull"},
        // A contact that is no pager: "Pager: " alone; why is said on standard error.
        {{"316", "Fire"}, 1, {}, "77", kEventPageNotSent, "Pager: ", "kvpager: the contact at offset 316 is no pager"},
        // The text's first 255 characters, and the message cut to 255 as well.
        {{"0", std::string(300, 'a')},
         0,
         alphaWith("1234 " + std::string(250, 'a')),
         "1234",
         kEventNoProcedure,
         "          Pager message sent Successfull"},
        // A text that looks like an option is a text: the station passes the event's text as it is.
        {{"0", "--help"},
         0,
         alphaWith("1234 --help"),
         "1234",
         kEventNoProcedure,
         "          Pager message sent Successfull"},
        {{"0", "---_Fire_---"},
         0,
         alphaWith("1234 --- Fire ---"),
         "1234",
         kEventNoProcedure,
         "          Pager message sent Successfull"},
        // Past the end of PAGER.DAT: nothing read, the event has no account (stored as "0", as every
        // event without one) and says "Pager: " alone.
        {{"1580", "Fire"}, 1, {}, "0", kEventPageNotSent, "Pager: ", "kvpager: no contact at offset 1580 of PAGER.DAT"},
    };
    size_t pages = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const size_t eventsBefore = Events().size();
        const Run r = Pager(c.args);
        EXPECT_EQ(r.exit, c.exit) << r.err;
        const auto calls = Pages();
        if (!c.page.empty()) {
            ASSERT_EQ(calls.size(), ++pages);
            EXPECT_EQ(calls.back(), c.page);
        }
        EXPECT_EQ(calls.size(), pages);
        const auto events = Events();
        ASSERT_EQ(events.size(), eventsBefore + 1);
        const TEventRecord& e = events.back();
        EXPECT_EQ(e.account.view(), c.account);
        EXPECT_EQ(e.type, c.type);
        EXPECT_EQ(e.text.view(), c.text);
        EXPECT_EQ(e.priority, 0);
        EXPECT_EQ(e.clientRecord, -1);
        EXPECT_EQ(e.eventNumber, static_cast<int32_t>(eventsBefore));
        EXPECT_EQ(e.date, (TDateRec{2006, 12, 31, 0}));
        EXPECT_EQ(e.time.hour, 23);
        const std::string said = !c.said.empty() ? c.said
                                 : c.exit == 0   ? "kvpager: page sent for account 1234"
                                                 : "kvpager: " + c.text;
        EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
        if (!c.said.empty()) {
            EXPECT_EQ(r.err.find("kvpager: Pager:"), std::string::npos) << "said once: " << r.err;
        }
        EXPECT_EQ(PagerLockHolders(), std::vector<std::string>()) << "no lock left behind";
    }
}

// The text reaches the library in the code page of the station's language.
TEST_F(KvPagerTest, TextInTheStationsCodePage) {
    TCompanyConfig config;
    config.LanguageCode = 12; // Russian: Windows-1251
    ASSERT_TRUE(WriteCompanyConfig(config, kCompanyFile, true /*companyFileOnly*/).ok());
    const Run r = Pager({"0", "\xD0\x9F\xD0\xBE\xD0\xB6\xD0\xB0\xD1\x80_2"});
    EXPECT_EQ(r.exit, 0) << r.err;
    ASSERT_EQ(Pages().size(), 1u);
    EXPECT_EQ(Pages()[0][7], "8=1234 \\xCF\\xEE\\xE6\\xE0\\xF0 2");
    EXPECT_FALSE(fs::exists(platform::DataPath(kWorkingConfigFile))) << "the configuration is only read";
}

// A library that cannot page: the failed event carries its reason.
TEST_F(KvPagerTest, LibraryFailureIsLogged) {
    unsetenv(kPagerBackendSetting);
    const Run r = Pager({"0", "Fire_zone_2"});
    EXPECT_EQ(r.exit, 1);
    const auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, kEventPageNotSent);
    EXPECT_EQ(events[0].text.view(), "Pager: no paging back end is set up (KORV_PAGER_BACKEND)");
    EXPECT_EQ(events[0].account.view(), "1234");
    EXPECT_EQ(PagerLockHolders(), std::vector<std::string>());
}

// A command line that is no page is a usage error before the lock, the contact or the event.
TEST_F(KvPagerTest, BadArgumentsAreRefusedFirst) {
    const struct {
        std::vector<std::string> args;
        std::string why;
    } cases[] = {
        {{}, "usage: kvpager OFFSET TEXT"},
        {{"0", "a", "b"}, "usage: kvpager OFFSET TEXT"},
        {{"abc", "Fire"}, "the contact offset 'abc' is not a whole number"},
        {{"-158", "Fire"}, "the contact offset '-158' is not a whole number"},
        {{"99999999999", "Fire"}, "is not a whole number"},
        // Digits past what any number holds: refused, not multiplied on (an overflow the sanitizers stop).
        {{"999999999999999999999", "hi"}, "is not a whole number"},
        {{"100", "Fire"}, "the contact offset 100 is not a multiple of 158"},
    };
    for (const auto& c : cases) {
        const Run r = Pager(c.args);
        EXPECT_EQ(r.exit, 2) << c.why;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    }
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(Pages().empty());
    EXPECT_FALSE(fs::exists(platform::DataPath(kGeneralLockFile)));
}

// The wait setting of the page lock: a text that is no count of seconds (however long) gives the
// default, with a warning.
TEST(KvPagerSetting, LockWaitOutsideItsRangeGivesTheDefault) {
    const struct {
        const char* setting;
        int millis;
        bool warned;
    } cases[] = {
        {nullptr, 300000, false},
        {"", 300000, false},
        {"12", 12000, false},
        {"0", 300000, true},
        {"86401", 300000, true},
        {"x5", 300000, true},
        {"99999999999999999999999999", 300000, true},
    };
    for (const auto& c : cases) {
        std::string warning;
        EXPECT_EQ(senders::PagerLockWaitMillis(c.setting, &warning), c.millis) << (c.setting ? c.setting : "(none)");
        EXPECT_EQ(!warning.empty(), c.warned) << (c.setting ? c.setting : "(none)");
    }
}

// Another computer holds the page lock: the sender waits its bound, pausing, then gives up with a
// failed event; the other computer's entry stays, none of its own is left.
TEST_F(KvPagerTest, ForeignLockIsWaitedForThenGivenUp) {
    platform::SetComputerName("OTHERPC");
    ASSERT_TRUE(AcquireLock(kGeneralLockFile, kLockKeyPager, TLockOwner::Station()));
    platform::SetComputerName(std::nullopt);
    setenv(kPagerLockWaitSetting, "1", 1);

    const Run r = Pager({"0", "Fire_zone_2"});
    EXPECT_EQ(r.exit, 1) << r.err;
    EXPECT_TRUE(Pages().empty());
    const auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, kEventPageNotSent);
    EXPECT_EQ(events[0].text.view(), "Pager: PagerLock held by OTHERPC for 1 s");
    EXPECT_EQ(PagerLockHolders(), std::vector<std::string>{"OTHERPC"});

    // Freed while a sender waits: it goes on and pages.
    setenv(kPagerLockWaitSetting, "20", 1);
    test::FileUseWatch table;
    ASSERT_TRUE(table.Watch(platform::DataPath(kGeneralLockFile)));
    test::ChildProgram waiting;
    ASSERT_TRUE(waiting.Start(std::string(KORV_SENDERS_DIR) + "/kvpager", {"158", "Call_21-43_now"}));
    // Two of its tries at the lock table done: it has found the key held and waits.
    ASSERT_TRUE(table.WaitForCloses(2, 20000)) << waiting.err();
    EXPECT_TRUE(Pages().empty());
    platform::SetComputerName("OTHERPC");
    ReleaseLock(kGeneralLockFile, kLockKeyPager);
    platform::SetComputerName(std::nullopt);
    EXPECT_EQ(waiting.Finish(10000), 0) << waiting.err();
    ASSERT_EQ(Pages().size(), 1u);
    EXPECT_EQ(Pages()[0][7], "8=1234*2143");
    EXPECT_EQ(PagerLockHolders(), std::vector<std::string>());
}

// A station killed while it sends a page (power cut, crash) holds the page lock no more: a sender
// that waits for it goes on within seconds; while that station runs, the sender waits.
TEST_F(KvPagerTest, AKilledHolderOfThePageLockStopsNobody) {
    test::StationChild other;
    ASSERT_TRUE(
        other.Start("OTHERPC", [] { return AcquireLock(kGeneralLockFile, kLockKeyPager, TLockOwner::Station()); }));
    setenv(kPagerLockWaitSetting, "20", 1);
    test::FileUseWatch presence;
    ASSERT_TRUE(presence.Watch(platform::PresencePath("OTHERPC")));
    test::ChildProgram waiting;
    ASSERT_TRUE(waiting.Start(std::string(KORV_SENDERS_DIR) + "/kvpager", {"158", "Call_21-43_now"}));
    // Twice it has found the key held and looked whether OTHERPC still runs: it waits.
    ASSERT_TRUE(presence.WaitForCloses(2, 20000)) << waiting.err();
    EXPECT_TRUE(Pages().empty()) << "the page waits while OTHERPC runs";
    EXPECT_EQ(PagerLockHolders(), std::vector<std::string>{"OTHERPC"});

    // Were OTHERPC taken to run, the sender would give up after its 20 s, with no page.
    other.Kill();
    EXPECT_EQ(waiting.Finish(60000), 0) << waiting.err();
    ASSERT_EQ(Pages().size(), 1u);
    EXPECT_EQ(PagerLockHolders(), std::vector<std::string>());
    EXPECT_NE(waiting.err().find(
                  "Key \"PagerLock\" of \\KORV\\GENERAL.LCK was held by computer OTHERPC, which no longer runs"),
              std::string::npos)
        << waiting.err();
}

// The outbox's page of the contact at offset 158, as the receiver records it.
TOutboxNotice OutboxPage() {
    TOutboxNotice page;
    page.what = 'P';
    page.period = kPeriod;
    page.eventNumber = 0;
    page.link = 158;
    page.text = "Call 21-43 now";
    return page;
}

// Senders started for one page of the receiver's outbox (a page started again after a kill, two
// senders at once): the one that settles the page pages, the others end without paging; the outbox
// says the page is settled. The receiver holds the outbox meanwhile, as it does.
TEST_F(KvPagerTest, SendersOfOneOutboxPagePageOnce) {
    const std::string path = station_ + "/" + kNoticeOutboxFileName;
    NoticeOutbox outbox;
    ASSERT_TRUE(outbox.Open(path).ok());
    const TOutboxNotice page = OutboxPage();
    ASSERT_NE(outbox.Add(page), 0u); // an earlier notice: the page is not at the file's start
    const uint64_t id = outbox.Add(page);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(outbox.Sync().ok());
    const std::string entry = outbox.EntryName(id);
    ASSERT_FALSE(entry.empty());

    // Both wait for the page's record while it is held, then one pages.
    platform::FileHandle held;
    ASSERT_EQ(platform::TryOpenShared(path, platform::Access::ReadWrite, platform::Share::DenyNone, false, &held), 0);
    platform::RangeLock record;
    ASSERT_TRUE(record.Lock(held.fd(), kNoticeOutboxRecordSize, kNoticeOutboxRecordSize, false).ok());
    setenv(kNoticeEntryVariable, entry.c_str(), 1);
    test::ChildProgram first, second;
    ASSERT_TRUE(first.Start(std::string(KORV_SENDERS_DIR) + "/kvpager", {"158", "Call_21-43_now"}));
    ASSERT_TRUE(second.Start(std::string(KORV_SENDERS_DIR) + "/kvpager", {"158", "Call_21-43_now"}));
    const auto deadline = SteadyClock::now() + std::chrono::seconds(20);
    while (test::LockWaiters(path) < 2 && SteadyClock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(test::LockWaiters(path), 2) << "both senders wait for the page's record";
    EXPECT_TRUE(Pages().empty()) << "no page while the record is held";
    record.Unlock();
    EXPECT_EQ(first.Finish(10000), 0) << first.err();
    EXPECT_EQ(second.Finish(10000), 0) << second.err();
    ASSERT_EQ(Pages().size(), 1u) << first.err() << second.err();
    EXPECT_EQ(Pages()[0][7], "8=1234*2143");
    EXPECT_EQ(Events().size(), 1u) << "one outcome event";

    // Started again later (the receiver's next start found the page before it was settled).
    const Run again = Pager({"158", "Call_21-43_now"});
    EXPECT_EQ(again.exit, 0) << again.err;
    EXPECT_EQ(Pages().size(), 1u) << again.err;
    unsetenv(kNoticeEntryVariable);

    // The receiver finds it settled at its next start; the other notice waits as before.
    outbox.Close();
    ASSERT_TRUE(outbox.Open(path).ok());
    const std::vector<TOutboxNotice> left = outbox.Unsettled();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(left[0].id, id);

    // A name that points at no page of the outbox pages nothing.
    for (const std::string& wrong :
         {path + "#" + std::to_string(left[0].id) + "@0x", path + "#" + std::to_string(id)}) {
        setenv(kNoticeEntryVariable, wrong.c_str(), 1);
        const Run r = Pager({"158", "Call_21-43_now"});
        EXPECT_NE(r.exit, 0) << wrong;
    }
    unsetenv(kNoticeEntryVariable);
    EXPECT_EQ(Pages().size(), 1u);
}

// An outbox past the size at which it is written anew keeps a page as long as the file does not
// say it is settled, whatever the receiver settled meanwhile; once its sender settled it, the
// outbox is written anew.
TEST_F(KvPagerTest, OutboxKeepsAPageUntilItsSenderSettledIt) {
    const std::string path = station_ + "/" + kNoticeOutboxFileName;
    NoticeOutbox outbox;
    ASSERT_TRUE(outbox.Open(path).ok());
    const TOutboxNotice page = OutboxPage();
    const uint64_t id = outbox.Add(page);
    ASSERT_NE(id, 0u);
    TOutboxNotice action = page;
    action.what = 'A';
    // Synced once at the end: the 2100 notices only make the file large.
    NoticeOutbox::SetSyncHookForTests([](int) { return 0; });
    for (int i = 1; i <= 2100; ++i) { // past 1 MiB
        action.eventNumber = i;
        ASSERT_TRUE(outbox.Settle(outbox.Add(action)).ok());
    }
    NoticeOutbox::SetSyncHookForTests({});
    ASSERT_TRUE(outbox.Sync().ok());
    const auto full = fs::file_size(path);
    EXPECT_GT(full, 1u << 20);

    OutboxPageClaim claim;
    bool mine = false;
    ASSERT_TRUE(claim.Take(outbox.EntryName(id), &mine).ok());
    EXPECT_TRUE(mine);
    // Taken, its page not gone yet: the sender may die still, and the page is kept.
    action.eventNumber = 2101;
    ASSERT_TRUE(outbox.Settle(outbox.Add(action)).ok());
    EXPECT_GT(fs::file_size(path), full) << "kept while its sender holds it unsettled";
    EXPECT_FALSE(outbox.PageSettled(id));
    ASSERT_TRUE(claim.Settle().ok());
    EXPECT_TRUE(outbox.PageSettled(id));
    action.eventNumber = 2102;
    ASSERT_TRUE(outbox.Settle(outbox.Add(action)).ok());
    EXPECT_LT(fs::file_size(path), full) << "written anew";
    outbox.Close();
    ASSERT_TRUE(outbox.Open(path).ok());
    EXPECT_TRUE(outbox.Unsettled().empty());
    // Notice numbers go on after the rewrite: an older sender's name never meets a new page.
    EXPECT_GT(outbox.Add(page), id);
}

// The whole way from the store: the store driver starts the pager sender beside it for an
// account's contact, which pages and stores the event with the account's record number.
TEST_F(KvPagerTest, StartedByTheStoreForAnAccount) {
    const std::string bin = test::MakeTempDir("kvpager-bin");
    fs::copy_file(test::ToolPath("korvstore"), bin + "/korvstore");
    fs::copy_file(std::string(KORV_SENDERS_DIR) + "/kvpager", bin + "/kvpager");
    auto korv = [&](std::vector<std::string> args) {
        test::ChildProgram p;
        EXPECT_TRUE(p.Start(bin + "/korvstore", args));
        const int exit = p.Finish(10000);
        EXPECT_EQ(exit, 0) << p.err();
    };
    korv({"account", "add", "4321", "Dupont"});
    korv({"contact", "4321", "set", "alpha", "--number", "5550111", "--id", "777", "--baud", "2400"});
    korv({"contact", "4321", "send", "Door 3  open"});
    for (int i = 0; i < 500 && Events().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].account.view(), "4321");
    EXPECT_EQ(events[0].text.view(), "          Pager message sent Successfull");
    EXPECT_GE(events[0].clientRecord, 0);
    const auto pages = Pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0][1], "2=2400");
    EXPECT_EQ(pages[0][4], "5=5550111");
    EXPECT_EQ(pages[0][5], "6=777");
    EXPECT_EQ(pages[0][7], "8=4321 Door 3  open");
    for (int i = 0; i < 100 && !PagerLockHolders().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(PagerLockHolders(), std::vector<std::string>());
    test::RemoveTree(bin);
}

// Stopped (SIGTERM) while it waits for the modem's answer, with the key taken: the sender ends, the
// key is released and the page's event says it was not sent.
TEST_F(KvPagerTest, StoppedWhileItWaitsForTheModemReleasesTheKeyAndTellsNotSent) {
    test::PtyPeer modem;
    ASSERT_TRUE(modem.Open());
    setenv(kPagerBackendSetting, ("modem:" + modem.slavePath()).c_str(), 1);
    test::ChildProgram pager;
    ASSERT_TRUE(pager.Start(std::string(KORV_SENDERS_DIR) + "/kvpager", {"0", "Fire_zone_2"}));
    ASSERT_EQ(modem.Read(9, 10000), "ATE0Q0V1\r") << "the modem's first command";
    EXPECT_EQ(PagerLockHolders(), std::vector<std::string>{"PC1"});
    ASSERT_TRUE(pager.Signal(SIGTERM));
    EXPECT_EQ(pager.Finish(10000), 1) << pager.err();
    EXPECT_EQ(PagerLockHolders(), std::vector<std::string>()) << "the key released";
    const auto events = Events();
    ASSERT_EQ(events.size(), 1u) << pager.err();
    EXPECT_EQ(events[0].account.view(), "1234");
    EXPECT_EQ(events[0].type, kEventPageNotSent);
    EXPECT_EQ(events[0].text.view(), "Pager: not sent");
}

} // namespace
} // namespace korv::senders
