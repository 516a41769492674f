// Lock tables: the entry codec, takes and releases between computers (in this process and in real
// korvstore processes with their own computer names), the start clean-up and the waits.
#include "store/base/LockFiles.h"
#include "store/config/Session.h"
#include "store/text/LockMessages.h"

#include "platform/Paths.h"
#include "platform/Presence.h"
#include "store/base/FileAccess.h"
#include "store/text/LangueTable.h"
#include "tests/util/BusyLockTable.h"
#include "tests/util/ChildProgram.h"
#include "tests/util/Processes.h"
#include "tests/util/TempDataRoot.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

namespace korv {
namespace {

std::string EntryBytes(const TLockEntry& e) {
    uint8_t b[kLockEntrySize];
    EncodeLockEntry(e, b);
    return std::string(reinterpret_cast<char*>(b), kLockEntrySize);
}

TLockEntry Entry(std::string computer, std::string key, int16_t op = 0) {
    TLockEntry e;
    e.computerName = std::move(computer);
    e.key = std::move(key);
    e.operatorNumber = op;
    return e;
}

TEST(LockEntryCodec, GoldenBytes) {
    TLockEntry e = Entry("A", "3", 5);
    std::string want(52, '\0');
    want[8] = 1;
    want[9] = 'A';
    want[39] = 1;
    want[40] = '3';
    want[50] = 5;
    EXPECT_EQ(EntryBytes(e), want);

    e.operatorNumber = -1;
    std::string b = EntryBytes(e);
    EXPECT_EQ(b.substr(50), "\xFF\xFF");
}

TEST(LockEntryCodec, RoundTripsLimitsAndCuts) {
    struct Case {
        std::string computer, key;
        int16_t op;
        std::string wantComputer, wantKey;
    } cases[] = {
        {"", "", 0, "", ""},
        {std::string(30, 'C'), std::string(10, 'K'), INT16_MAX, std::string(30, 'C'), std::string(10, 'K')},
        {"STATION-1", "PagerLock", INT16_MIN, "STATION-1", "PagerLock"},
        {std::string(31, 'C'), "ABCDEFGHIJKL", -1, std::string(30, 'C'), "ABCDEFGHIJ"},
        {"\xE9t\xE9", "200612", 7, "\xE9t\xE9", "200612"},
    };
    for (const auto& c : cases) {
        std::string bytes = EntryBytes(Entry(c.computer, c.key, c.op));
        TLockEntry d = DecodeLockEntry(reinterpret_cast<const uint8_t*>(bytes.data()));
        EXPECT_EQ(d.computerName, c.wantComputer) << c.computer;
        EXPECT_EQ(d.key, c.wantKey) << c.key;
        EXPECT_EQ(d.operatorNumber, c.op) << c.key;
    }
}

TEST(LockEntryCodec, CorruptLengthBytesAreClamped) {
    std::string b = EntryBytes(Entry("AB", "3"));
    b[8] = static_cast<char>(200);
    b[39] = static_cast<char>(255);
    b[0] = 0x55; // reserved bytes are kept, never interpreted
    TLockEntry d = DecodeLockEntry(reinterpret_cast<const uint8_t*>(b.data()));
    EXPECT_EQ(d.computerName.size(), 30u);
    EXPECT_EQ(d.computerName.substr(0, 2), "AB");
    EXPECT_EQ(d.key.size(), 10u);
    EXPECT_EQ(d.reserved[0], 0x55);
}

TEST(LockComputerName, RefusesEmptyAndTooLongNames) {
    struct Case {
        std::string name;
        bool ok;
    } cases[] = {{"", false}, {"A", true}, {std::string(30, 'n'), true}, {std::string(31, 'n'), false}};
    for (const auto& c : cases) {
        platform::SetComputerName(c.name);
        std::string got;
        Status s = ReadComputerName(&got);
        EXPECT_EQ(s.ok(), c.ok) << "'" << c.name << "' " << s.ToString();
        if (c.ok) {
            EXPECT_EQ(got, c.name);
        }
    }
    platform::SetComputerName(std::nullopt);
}

// Records what the waits show and lets a test act as the other station at each report.
class ScriptedWaitReporter final : public platform::WaitReporter {
public:
    void ShowReindexPanel(int maximum, int position) override { shown.emplace_back(maximum, position); }
    void StepReindexPanel(int delta) override {
        steps.push_back(delta);
        if (onStep)
            onStep(static_cast<int>(steps.size()));
    }
    void CloseReindexPanel() override { ++closed; }
    bool KeepWaiting(const platform::WaitInfo& w) override {
        waits.push_back(w);
        return onWait ? onWait(w) : false;
    }
    int64_t FirstReportMillis(platform::WaitInfo::Reason) const override { return 20; }

    std::vector<std::pair<int, int>> shown;
    std::vector<int> steps;
    int closed = 0;
    std::vector<platform::WaitInfo> waits;
    std::function<void(int)> onStep;
    std::function<bool(const platform::WaitInfo&)> onWait;
};

class LockFilesTest : public test::TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        LoadLangueAng(); // the messages are read from the text table
        platform::SetComputerName("B");
        services_.services.waits = &reporter_;
    }
    void TearDown() override {
        platform::SetComputerName(std::nullopt);
        TempDataRoot::TearDown();
    }

    // korvstore on this data folder as computer `computer`.
    test::RunResult Korv(const std::string& computer, std::vector<std::string> args) {
        return Korvstore(args, test::KorvstoreRun::As(computer));
    }

    void WriteTable(const std::string& name, const std::vector<TLockEntry>& entries) {
        std::string bytes;
        for (const auto& e : entries)
            bytes += EntryBytes(e);
        WriteDataFile(name, bytes);
    }
    std::vector<TLockEntry> Table(const std::string& name) {
        std::vector<TLockEntry> entries;
        EXPECT_EQ(ReadLockTable("\\KORV\\" + name, &entries, -1), 0) << name;
        return entries;
    }
    int CountKey(const std::string& name, const std::string& key) {
        int n = 0;
        for (const auto& e : Table(name))
            n += e.key == key;
        return n;
    }

    ScriptedWaitReporter reporter_;
};

// Two stations through real processes: A takes, B is refused and told who holds it, A is never
// blocked by itself, and B gets the key once A has let go of every entry.
TEST_F(LockFilesTest, TwoComputersInRealProcesses) {
    auto r = Korv("A", {"lock", "take", "GENERAL.LCK", "3"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadDataFile("GENERAL.LCK").size() % kLockEntrySize, 0u);

    r = Korv("B", {"lock", "test", "GENERAL.LCK", "3"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("held by computer A (operator 0)"), std::string::npos) << r.err;
    r = Korv("B", {"lock", "take", "GENERAL.LCK", "3"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("computer A"), std::string::npos) << r.err;
    EXPECT_FALSE(AcquireLock(kGeneralLockFile, "3", TLockOwner::Station())); // this process is computer B too

    // A's own entry never blocks A: a second take adds a second entry.
    r = Korv("A", {"lock", "take", "GENERAL.LCK", "3"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(CountKey("GENERAL.LCK", "3"), 2);
    // A's test is not blocked by itself; it frees one of its entries as stale, the other still holds.
    r = Korv("A", {"lock", "test", "GENERAL.LCK", "3"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "free\n");
    EXPECT_EQ(Korv("B", {"lock", "take", "GENERAL.LCK", "3"}).exitCode, 1);

    EXPECT_EQ(Korv("A", {"lock", "release", "GENERAL.LCK", "3"}).exitCode, 0);
    r = Korv("B", {"lock", "take", "GENERAL.LCK", "3"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Korv("A", {"lock", "test", "GENERAL.LCK", "3"}).exitCode, 1);
    EXPECT_EQ(ReadDataFile("GENERAL.LCK").size() % kLockEntrySize, 0u);
}

// The main and receiver programs of one computer share its name: neither blocks the other.
TEST_F(LockFilesTest, SameComputerNameNeverBlocks) {
    ASSERT_EQ(Korv("B", {"lock", "take", "GENERAL.LCK", "11"}).exitCode, 0);
    EXPECT_EQ(Korv("B", {"lock", "take", "GENERAL.LCK", "11"}).exitCode, 0);
    EXPECT_TRUE(TakeLockTold(kGeneralLockFile, "11", TLockOwner::Station()).ok());
    EXPECT_TRUE(prompter_.texts.empty());
    EXPECT_EQ(CountKey("GENERAL.LCK", "11"), 3);
    EXPECT_EQ(Korv("A", {"lock", "test", "GENERAL.LCK", "11"}).exitCode, 1);
}

// Stations racing for one key: the read-modify-write under the update open lets exactly one win.
TEST_F(LockFilesTest, RacingStationsHaveOneWinner) {
    constexpr int kStations = 8;
    std::vector<test::RunResult> results(kStations);
    std::vector<std::thread> threads;
    for (int i = 0; i < kStations; ++i)
        threads.emplace_back([&, i] { results[i] = Korv("S" + std::to_string(i), {"lock", "take", "EVT.LCK", "42"}); });
    for (auto& t : threads)
        t.join();
    int winners = 0;
    std::string winner;
    for (int i = 0; i < kStations; ++i) {
        EXPECT_TRUE(results[i].exitCode == 0 || results[i].exitCode == 1) << results[i].err;
        if (results[i].exitCode == 0) {
            ++winners;
            winner = "S" + std::to_string(i);
        }
    }
    EXPECT_EQ(winners, 1);
    auto table = Table("EVT.LCK");
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].computerName, winner);
    EXPECT_EQ(table[0].key, "42");
}

// A start frees this computer's stale entries and leaves every other byte of the table alone.
TEST_F(LockFilesTest, StartClearsOwnStaleEntriesOnly) {
    struct Case {
        std::string file;
        int16_t freedOperator;
    } cases[] = {{"GENERAL.LCK", 0}, {"CLIENT.LCK", 0}, {"USER.LCK", -1}, {"BNOTE.LCK", 0}};
    for (const auto& c : cases) {
        // Other computers' entries carry odd reserved bytes and bytes past their lengths.
        std::string a1 = EntryBytes(Entry("A", "3", 4));
        std::memset(a1.data(), 0x5A, 8);
        a1[10] = 'z';
        a1[45] = 'q';
        std::string a2 = EntryBytes(Entry("b", "7", 9)); // names differ by case: another computer
        a2[3] = 1;
        std::string table = a1 + EntryBytes(Entry("B", "5", 2)) + a2 + EntryBytes(Entry("B", "5", 2)) +
                            EntryBytes(TLockEntry()) + EntryBytes(Entry("B", "X", 2));
        WriteDataFile(c.file, table);

        ReleaseStationLocks("\\KORV\\" + c.file);

        std::string after = ReadDataFile(c.file);
        ASSERT_EQ(after.size(), table.size()) << c.file;
        EXPECT_EQ(after.substr(0, 52), a1) << c.file;
        EXPECT_EQ(after.substr(104, 52), a2) << c.file;
        EXPECT_EQ(after.substr(208, 52), table.substr(208, 52)) << c.file;
        for (int slot : {1, 3, 5}) {
            TLockEntry e = DecodeLockEntry(reinterpret_cast<const uint8_t*>(after.data()) + slot * 52);
            EXPECT_TRUE(e.IsFree()) << c.file << " slot " << slot;
            EXPECT_EQ(e.computerName, "") << c.file << " slot " << slot;
            EXPECT_EQ(e.operatorNumber, c.freedOperator) << c.file << " slot " << slot;
        }
    }
}

// A station that stopped without releasing blocks the others until it starts again.
TEST_F(LockFilesTest, StoppedStationBlocksUntilItsNextStart) {
    ASSERT_EQ(Korv("A", {"lock", "take", "CLIENT.LCK", "1234"}).exitCode, 0); // and A stops
    EXPECT_FALSE(AcquireLock(kClientLockFile, "1234", TLockOwner::Station()));
    platform::SetComputerName("A"); // A starts again
    ReleaseStationLocks(kClientLockFile);
    platform::SetComputerName("B");
    EXPECT_TRUE(AcquireLock(kClientLockFile, "1234", TLockOwner::Station()));
}

// Releasing never frees another computer's claim, even when that entry comes first.
TEST_F(LockFilesTest, ReleaseFreesOnlyOwnEntry) {
    WriteTable("CLIENT.LCK", {Entry("A", "1234", 3), Entry("B", "1234", 1)});
    std::string before = ReadDataFile("CLIENT.LCK");
    ReleaseLock(kClientLockFile, "1234");
    std::string after = ReadDataFile("CLIENT.LCK");
    EXPECT_EQ(after.substr(0, 52), before.substr(0, 52));
    EXPECT_TRUE(DecodeLockEntry(reinterpret_cast<const uint8_t*>(after.data()) + 52).IsFree());

    ReleaseLock(kClientLockFile, "1234"); // B carries it no more: nothing changes
    EXPECT_EQ(ReadDataFile("CLIENT.LCK"), after);
    EXPECT_EQ(Korv("B", {"lock", "take", "CLIENT.LCK", "1234"}).exitCode, 1);
}

// A release that finds the table busy past the program's bound is owed, not forgotten: another
// computer would otherwise wait for the key as long as this program runs. It is made at the
// program's next take or release in that table, or when owed releases are settled.
TEST_F(LockFilesTest, AReleaseThatFindsTheTableBusyIsMadeLater) {
    const std::vector<std::pair<const char*, std::function<void()>>> laterUses = {
        {"take of another key", [] { ASSERT_TRUE(AcquireLock(kGeneralLockFile, "14", TLockOwner::Station())); }},
        {"release of another key", [] { ReleaseLock(kGeneralLockFile, "14"); }},
        {"settling", [] { SettleOwedLockReleases(); }},
    };
    for (const auto& [use, later] : laterUses) {
        SCOPED_TRACE(use);
        ASSERT_TRUE(AcquireLock(kGeneralLockFile, "11", TLockOwner::Station()));
        test::ReleaseWhileTheTableIsBusy(kGeneralLockFile, "11");
        EXPECT_EQ(CountKey("GENERAL.LCK", "11"), 1);
        EXPECT_EQ(Korv("A", {"lock", "take", "GENERAL.LCK", "11"}).exitCode, 1);
        later();
        EXPECT_EQ(CountKey("GENERAL.LCK", "11"), 0);
        ASSERT_EQ(Korv("A", {"lock", "take", "GENERAL.LCK", "11"}).exitCode, 0);
        ASSERT_EQ(Korv("A", {"lock", "release", "GENERAL.LCK", "11"}).exitCode, 0);
    }
    // Taken again while owed: the take stands, one entry, freed by its own release.
    ASSERT_TRUE(AcquireLock(kGeneralLockFile, "11", TLockOwner::Station()));
    test::ReleaseWhileTheTableIsBusy(kGeneralLockFile, "11");
    ASSERT_TRUE(AcquireLock(kGeneralLockFile, "11", TLockOwner::Station()));
    EXPECT_EQ(CountKey("GENERAL.LCK", "11"), 1);
    ReleaseLock(kGeneralLockFile, "11");
    EXPECT_EQ(CountKey("GENERAL.LCK", "11"), 0);
}

TEST_F(LockFilesTest, FreeSlotReusedBeforeTheTableGrows) {
    WriteTable("GENERAL.LCK", {Entry("A", "3"), TLockEntry(), Entry("A", "11")});
    ASSERT_TRUE(AcquireLock(kGeneralLockFile, "14", TLockOwner::Station()));
    ASSERT_TRUE(AcquireLock(kGeneralLockFile, "16", TLockOwner::Station()));
    auto t = Table("GENERAL.LCK");
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[1].key, "14");
    EXPECT_EQ(t[1].computerName, "B");
    EXPECT_EQ(t[3].key, "16");
}

// The login's USER.LCK entry carries its operator's number whatever owner takes it, and the
// operator logged in signs every entry taken on its behalf after it.
TEST_F(LockFilesTest, LoginOperatorSignsLaterEntries) {
    Session login;
    login.op.InUse = 1;
    login.op.Number = 7;
    ASSERT_TRUE(TakeLockTold(kUserLockFile, "7", TLockOwner::Station()).ok());
    ASSERT_EQ(Table("USER.LCK").size(), 1u);
    EXPECT_EQ(Table("USER.LCK")[0].operatorNumber, 7);
    ASSERT_TRUE(TakeLockTold(kClientLockFile, "5001", login.LockOwner()).ok());
    auto r = Korv("A", {"lock", "test", "CLIENT.LCK", "5001"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("held by computer B (operator 7)"), std::string::npos) << r.err;

    ReleaseLock(kUserLockFile, "7");
    auto user = Table("USER.LCK");
    ASSERT_EQ(user.size(), 1u);
    EXPECT_TRUE(user[0].IsFree());
    EXPECT_EQ(user[0].operatorNumber, -1);
}

// Refusal messages of the four tables that have one; EVT.LCK refuses without one; the plain take tells nothing.
TEST_F(LockFilesTest, RefusalMessagesNameTheHolder) {
    struct Case {
        std::string file;
        std::string message;
    } cases[] = {
        {"USER.LCK", "Operator number: 12 has logged in on another computer.\nThe computer name is: A"},
        {"CLIENT.LCK", "Operator number: 12 has locked this account on another computer.\nThe computer name is: A"},
        {"BNOTE.LCK", "Operator number: 12 has locked this note on another computer.\nThe computer name is: A"},
        {"GENERAL.LCK",
         "Operator number: 12 has exit from Korvane abnormally on another computer.\nThe computer name is: A"},
        {"EVT.LCK", ""},
    };
    for (const auto& c : cases) {
        WriteTable(c.file, {Entry("A", "9", 12)});
        prompter_.texts.clear();
        prompter_.beeps = 0;
        EXPECT_FALSE(AcquireLock("\\KORV\\" + c.file, "9", TLockOwner::Station())) << c.file;
        EXPECT_TRUE(prompter_.texts.empty()) << c.file;
        EXPECT_EQ(prompter_.beeps, 0) << c.file;

        TLockEntry holder;
        const Status told = TakeLockTold("\\KORV\\" + c.file, "9", TLockOwner::Station(), &holder);
        EXPECT_TRUE(told.IsRefused()) << c.file;
        EXPECT_EQ(told.message(), c.message);
        EXPECT_EQ(holder.computerName, "A");
        EXPECT_EQ(holder.operatorNumber, 12);
        EXPECT_TRUE(prompter_.texts.empty()) << "the store asks nobody";
        // The operator's layer beeps, then shows the message when the table has one.
        platform::TellRefusal(prompter_, told);
        EXPECT_EQ(prompter_.beeps, 1) << c.file;
        if (c.message.empty())
            EXPECT_TRUE(prompter_.texts.empty()) << c.file;
        else
            EXPECT_EQ(prompter_.texts, std::vector<std::string>{c.message});
        EXPECT_EQ(Table(c.file).size(), 1u) << c.file;
    }
}

// Only the first 100 entries are read, so a take never writes beyond them.
TEST_F(LockFilesTest, FullTableRefusesTheTake) {
    std::vector<TLockEntry> entries;
    for (int i = 0; i < kLockTableEntries - 1; ++i)
        entries.push_back(Entry("A", "k" + std::to_string(i)));
    WriteTable("GENERAL.LCK", entries);
    ASSERT_TRUE(AcquireLock(kGeneralLockFile, "3", TLockOwner::Station())); // the 100th entry
    EXPECT_EQ(ReadDataFile("GENERAL.LCK").size(), 100u * kLockEntrySize);

    EXPECT_EQ(TakeLock(kGeneralLockFile, "11", TLockOwner::Station()), LockTake::TableFull);
    EXPECT_TRUE(prompter_.texts.empty());
    const Status told = TakeLockTold(kGeneralLockFile, "11", TLockOwner::Station());
    EXPECT_TRUE(told.IsRefused());
    EXPECT_NE(told.message().find("is full"), std::string::npos) << told.message();
    EXPECT_TRUE(prompter_.texts.empty());
    EXPECT_EQ(ReadDataFile("GENERAL.LCK").size(), 100u * kLockEntrySize);
    auto r = Korv("A", {"lock", "take", "GENERAL.LCK", "11"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("full"), std::string::npos) << r.err;

    // Entries past the first 100 are read by nobody.
    std::string bytes = ReadDataFile("GENERAL.LCK") + EntryBytes(Entry("A", "x"));
    WriteDataFile("GENERAL.LCK", bytes);
    EXPECT_FALSE(IsLockHeld(kGeneralLockFile, "x"));

    ReleaseLock(kGeneralLockFile, "3");
    EXPECT_TRUE(AcquireLock(kGeneralLockFile, "11", TLockOwner::Station()));
}

// IsLockHeld frees this computer's stale entry (the event lock is cleaned this way), except key
// "17", which our own entry alone makes held.
TEST_F(LockFilesTest, TestFreesOwnStaleEntryExceptKey17) {
    WriteTable("EVT.LCK", {Entry("B", "55"), Entry("A", "56")});
    EXPECT_FALSE(IsLockHeld(kEventLockFile, "55"));
    EXPECT_TRUE(Table("EVT.LCK")[0].IsFree());
    TLockEntry holder;
    EXPECT_TRUE(IsLockHeld(kEventLockFile, "56", &holder));
    EXPECT_EQ(holder.computerName, "A");

    WriteTable("GENERAL.LCK", {Entry("B", "17")});
    EXPECT_TRUE(IsLockHeld(kGeneralLockFile, "17"));
    EXPECT_EQ(Table("GENERAL.LCK")[0].key, "17");

    // In EVT.LCK "17" is the key of client record 17, freed like any stale entry of ours.
    WriteTable("EVT.LCK", {Entry("B", "17")});
    EXPECT_FALSE(IsLockHeld(kEventLockFile, "17"));
    EXPECT_TRUE(Table("EVT.LCK")[0].IsFree());
}

// A computer that stopped (it showed a presence and holds it no more) blocks nobody: the first take
// or test that meets one of its keys frees all its entries in that table and says so in the
// station's log. A computer that runs, or never showed a presence, keeps its entries.
TEST_F(LockFilesTest, AStoppedComputersEntriesAreFreedARunningOnesNever) {
    struct Case {
        std::string file;
        int16_t freedOperator;
    } cases[] = {{"GENERAL.LCK", 0}, {"CLIENT.LCK", 0}, {"USER.LCK", -1}, {"EVT.LCK", 0}, {"BNOTE.LCK", 0}};
    std::filesystem::create_directories(root_ + "/KORV/200612.EVT");
    clock_.Set({2006, 12, 15, 10, 30, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = "\\KORV\\" + c.file;
        auto plant = [&] {
            WriteTable(c.file, {Entry("A", "3", 4), Entry("C", "5", 6), Entry("A", "9", 4), Entry("B", "7")});
        };
        platform::PresenceHold a;
        ASSERT_TRUE(platform::HoldPresence("A", &a).ok());

        // A runs: refused, and its entries stay, however long it holds them.
        plant();
        const std::string before = ReadDataFile(c.file);
        TLockEntry holder;
        EXPECT_EQ(TakeLock(file, "3", TLockOwner::Station(), &holder), LockTake::Held);
        EXPECT_EQ(holder.computerName, "A");
        EXPECT_TRUE(IsLockHeld(file, "9"));
        // C never showed a presence: nobody may tell whether it runs.
        EXPECT_EQ(TakeLock(file, "5", TLockOwner::Station()), LockTake::Held);
        EXPECT_EQ(ReadDataFile(c.file), before);

        // A stops: a take frees all of A's entries, and only them.
        a.Release();
        EXPECT_EQ(TakeLock(file, "3", TLockOwner::Station()), LockTake::Taken);
        auto t = Table(c.file);
        ASSERT_EQ(t.size(), 4u);
        EXPECT_EQ(t[0].computerName, "B");
        EXPECT_EQ(t[0].key, "3");
        EXPECT_EQ(t[1].computerName, "C");
        EXPECT_TRUE(t[2].IsFree());
        EXPECT_EQ(t[2].operatorNumber, c.freedOperator);
        EXPECT_EQ(t[3].key, "7");
        // A test does the same.
        plant();
        EXPECT_FALSE(IsLockHeld(file, "9"));
        t = Table(c.file);
        EXPECT_TRUE(t[0].IsFree() && t[2].IsFree());
        EXPECT_EQ(t[1].computerName, "C");
    }
    const std::string log = ReadDataFile("200612.EVT/EVENTLOG.TXT");
    EXPECT_NE(log.find("Key \"3\" of \\KORV\\GENERAL.LCK was held by computer A, which no longer runs: its "
                       "entries there freed (keys 3, 9)"),
              std::string::npos)
        << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 10) << "one line for each freeing";
    EXPECT_EQ(notices_.Count(), 10u);
}

TEST_F(LockFilesTest, MissingTablesAndFolders) {
    EXPECT_FALSE(IsLockHeld(kGeneralLockFile, "3"));
    EXPECT_FALSE(std::filesystem::exists(platform::DataPath(kGeneralLockFile)));
    ReleaseLock(kGeneralLockFile, "3");
    ReleaseStationLocks(kGeneralLockFile);
    EXPECT_FALSE(std::filesystem::exists(platform::DataPath(kGeneralLockFile)));
    EXPECT_TRUE(AcquireLock(kGeneralLockFile, "3", TLockOwner::Station())); // the first take creates the table
    EXPECT_EQ(ReadDataFile("GENERAL.LCK").size(), 52u);
    EXPECT_TRUE(prompter_.texts.empty());

    // A failure goes to the caller and to the log, never to a person.
    std::filesystem::remove_all(root_ + "/KORV");
    notices_.Clear();
    Status failure;
    EXPECT_EQ(TakeLock(kGeneralLockFile, "3", TLockOwner::Station(), nullptr, &failure), LockTake::Failed);
    EXPECT_NE(failure.message().find("GENERAL.LCK"), std::string::npos) << failure.message();
    EXPECT_TRUE(prompter_.texts.empty());
    ASSERT_EQ(notices_.Count(), 1u);
    EXPECT_NE(notices_.Texts()[0].find("GENERAL.LCK"), std::string::npos) << notices_.Texts()[0];
    const Status told = TakeLockTold(kGeneralLockFile, "3", TLockOwner::Station());
    EXPECT_FALSE(told.ok());
    EXPECT_FALSE(told.IsRefused()) << "a failure is no refusal: no beep";
    EXPECT_NE(told.message().find("GENERAL.LCK"), std::string::npos) << told.message();
}

TEST_F(LockFilesTest, LongKeysAreCutToTen) {
    ASSERT_EQ(Korv("A", {"lock", "take", "GENERAL.LCK", "ABCDEFGHIJKL"}).exitCode, 0);
    EXPECT_EQ(Table("GENERAL.LCK")[0].key, "ABCDEFGHIJ");
    EXPECT_TRUE(IsLockHeld(kGeneralLockFile, "ABCDEFGHIJXY"));
    EXPECT_FALSE(AcquireLock(kGeneralLockFile, "ABCDEFGHIJ", TLockOwner::Station()));
}

// Without a usable name this process cannot tell its entries from others': it takes nothing.
TEST_F(LockFilesTest, NoComputerNameTakesNothing) {
    for (std::string name : {std::string(), std::string(31, 'n')}) {
        platform::SetComputerName(name);
        notices_.Clear();
        Status failure;
        EXPECT_EQ(TakeLock(kGeneralLockFile, "3", TLockOwner::Station(), nullptr, &failure), LockTake::Failed);
        EXPECT_NE(failure.message().find("computer name"), std::string::npos) << failure.message();
        EXPECT_EQ(notices_.Count(), 1u);
        EXPECT_TRUE(prompter_.texts.empty());
        EXPECT_FALSE(std::filesystem::exists(platform::DataPath(kGeneralLockFile)));
    }
    auto r = Korv("", {"lock", "take", "GENERAL.LCK", "3"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("computer name"), std::string::npos) << r.err;
}

// True when an open of the table holds it for update now (looked at without the file layer, whose
// opens the test counts).
bool TableHeld(std::string_view lockFile) {
    const int fd = ::open(platform::DataPath(lockFile).c_str(), O_RDONLY | O_CLOEXEC);
    const bool held = fd >= 0 && platform::IsHeldForUpdateElsewhere(fd);
    if (fd >= 0)
        ::close(fd);
    return held;
}

// A batch opens a lock table once for its reads, takes and releases, the last one after its other
// files are closed; each update holds the table for itself alone, and another station sees every
// key's bytes as soon as it changes.
TEST_F(LockFilesTest, ABatchOpensATableOnceAndHoldsItForEachUpdateAlone) {
    const std::string taken = EntryBytes(Entry("B", "11"));
    const std::string freed(kLockEntrySize, '\0');
    const uint64_t opensBefore = platform::ReadFileCounters().opens;
    {
        TFileBatch batch;
        EXPECT_FALSE(IsLockHeld(kGeneralLockFile, "11"));                        // no table yet
        ASSERT_TRUE(AcquireLock(kGeneralLockFile, "11", TLockOwner::Station())); // makes it
        EXPECT_EQ(ReadDataFile("GENERAL.LCK"), taken);
        EXPECT_FALSE(TableHeld(kGeneralLockFile)) << "held past its update";
        auto r = Korv("A", {"lock", "test", "GENERAL.LCK", "11"});
        EXPECT_EQ(r.exitCode, 1) << "another station sees the key at once";
        EXPECT_EQ(Korv("A", {"lock", "take", "GENERAL.LCK", "3"}).exitCode, 0);

        ASSERT_TRUE(AcquireLock(kGeneralLockFile, "5", TLockOwner::Station()));
        ReleaseLock(kGeneralLockFile, "5");
        EXPECT_EQ(ReadDataFile("GENERAL.LCK"), taken + EntryBytes(Entry("A", "3")) + freed);
        EXPECT_FALSE(TableHeld(kGeneralLockFile));
        ASSERT_TRUE(TFileBatch::KeepUntilEnd("key 11", [] { ReleaseLock(kGeneralLockFile, "11"); }));
        std::vector<TLockEntry> entries;
        EXPECT_EQ(ReadLockTable(kGeneralLockFile, &entries), 0);
        EXPECT_EQ(entries.size(), 3u);
    }
    EXPECT_EQ(platform::ReadFileCounters().opens - opensBefore, 1u) << "one open of the table a batch";
    EXPECT_EQ(ReadDataFile("GENERAL.LCK"), freed + EntryBytes(Entry("A", "3")) + freed);
    EXPECT_FALSE(TableHeld(kGeneralLockFile));
    EXPECT_EQ(Korv("A", {"lock", "take", "GENERAL.LCK", "11"}).exitCode, 0) << "the kept key freed at the end";
    EXPECT_TRUE(prompter_.texts.empty());
    EXPECT_EQ(notices_.Count(), 0u);
}

// A table erased and made anew while a batch has it open: the take goes to the table now there.
TEST_F(LockFilesTest, ABatchTakesAKeyInATableMadeAnewMeanwhile) {
    WriteTable("EVT.LCK", {Entry("A", "7")});
    TFileBatch batch;
    EXPECT_TRUE(IsLockHeld(kEventLockFile, "7"));
    std::filesystem::remove(platform::DataPath(kEventLockFile));
    WriteTable("EVT.LCK", {TLockEntry()});
    ASSERT_TRUE(AcquireLock(kEventLockFile, "7", TLockOwner::Station()));
    EXPECT_EQ(ReadDataFile("EVT.LCK"), EntryBytes(Entry("B", "7")));
    EXPECT_FALSE(TableHeld(kEventLockFile));
}

// A process forked inside a batch shares the batch's opens, whose holds would be the parent's own:
// it opens the table for itself, so that its hold keeps the parent out.
TEST_F(LockFilesTest, AProcessForkedInsideABatchHoldsTheTableAgainstItsParent) {
    WriteTable("GENERAL.LCK", {TLockEntry()});
    TFileBatch batch;
    EXPECT_FALSE(IsLockHeld(kGeneralLockFile, "3")); // the batch has the table open
    int up[2], down[2];
    ASSERT_EQ(pipe(up), 0);
    ASSERT_EQ(pipe(down), 0);
    const pid_t child = test::ForkChild([&] {
        TRecordFile f;
        const char held = OpenLockTable(f, kGeneralLockFile, kLockEntrySize, LockTableUse::Update) == 0 ? 'y' : 'n';
        (void)!write(up[1], &held, 1);
        char c;
        (void)!read(down[0], &c, 1);
        CloseRecordFile(f);
        return 0;
    });
    ASSERT_GT(child, 0);
    char held = 0;
    ASSERT_EQ(read(up[0], &held, 1), 1);
    ASSERT_EQ(held, 'y');
    {
        platform::ScopedBusyWaitLimit limit(50);
        EXPECT_EQ(TakeLock(kGeneralLockFile, "3", TLockOwner::Station()), LockTake::Failed)
            << "the child holds the table";
    }
    (void)!write(down[1], "x", 1);
    EXPECT_EQ(test::WaitChildren({child}, std::chrono::seconds(20)), std::vector<int>{0});
    for (int fd : {up[0], up[1], down[0], down[1]})
        close(fd);
    EXPECT_TRUE(AcquireLock(kGeneralLockFile, "3", TLockOwner::Station()));
    notices_.Clear();
}

// A test of a key another computer carries reads the table and answers while a third station holds
// the table for update: it waits for nobody's hold and takes none. Only a stopped computer's entries
// are freed, under the table's hold, so a test that meets them waits its turn for that.
TEST_F(LockFilesTest, ATestAnswersWhileAThirdStationHoldsTheTable) {
    platform::PresenceHold a;
    ASSERT_TRUE(platform::HoldPresence("A", &a).ok());
    WriteTable("GENERAL.LCK", {Entry("A", "3", 4), Entry("C", "5", 6)});
    const std::string before = ReadDataFile("GENERAL.LCK");
    {
        platform::FileHandle hold; // the third station
        ASSERT_EQ(platform::TryOpenShared(platform::DataPath(kGeneralLockFile), platform::Access::ReadWrite,
                                          platform::Share::DenyWrite, false, &hold),
                  0);
        const struct {
            const char* key;
            const char* holder;
        } cases[] = {{"3", "held by computer A (operator 4)"}, {"5", "held by computer C (operator 6)"}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.key);
            test::ChildProgram test;
            ASSERT_TRUE(test.Start(test::ToolPath("korvstore"),
                                   {"--data-root", root_, "--computer", "D", "lock", "test", "GENERAL.LCK", c.key}));
            // The hold stands until the answer is in: an answer that waited for it never comes.
            EXPECT_EQ(test.Finish(60000), 1) << test.err();
            EXPECT_NE(test.err().find(c.holder), std::string::npos) << test.err();
        }
        EXPECT_TRUE(IsLockHeld(kGeneralLockFile, "3"));
        // A stops: its entries go only under the table's hold, which the third station keeps meanwhile.
        a.Release();
        platform::ScopedBusyWaitLimit limit(50);
        TLockEntry holder;
        EXPECT_TRUE(IsLockHeld(kGeneralLockFile, "3", &holder));
        EXPECT_EQ(holder.computerName, "A");
        EXPECT_EQ(ReadDataFile("GENERAL.LCK"), before);
    }
    EXPECT_FALSE(IsLockHeld(kGeneralLockFile, "3"));
    const auto t = Table("GENERAL.LCK");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_TRUE(t[0].IsFree());
    EXPECT_EQ(t[1].computerName, "C");
    notices_.Clear();
}

// A waiting take reports who holds the key and gets it once the holder lets go.
TEST_F(LockFilesTest, WaitingTakeReportsHolderThenTakes) {
    ASSERT_EQ(Korv("A", {"lock", "take", "GENERAL.LCK", "3"}).exitCode, 0);
    reporter_.onWait = [&](const platform::WaitInfo&) {
        if (reporter_.waits.size() == 2) {
            EXPECT_EQ(Korv("A", {"lock", "release", "GENERAL.LCK", "3"}).exitCode, 0);
        }
        return true;
    };
    EXPECT_TRUE(AcquireLockWaiting(kGeneralLockFile, "3", TLockOwner::Station()));
    ASSERT_EQ(reporter_.waits.size(), 2u);
    EXPECT_EQ(reporter_.waits[0].reason, platform::WaitInfo::Reason::KeyHeld);
    EXPECT_EQ(reporter_.waits[0].holder.computerName, "A");
    EXPECT_EQ(reporter_.waits[0].key, "3");
    EXPECT_GE(reporter_.waits[1].waitedMillis, 40); // reports come at doubling intervals
    EXPECT_EQ(Table("GENERAL.LCK")[0].computerName, "B");

    // Giving up ends the wait without a take.
    reporter_.waits.clear();
    reporter_.onWait = nullptr;
    ASSERT_EQ(Korv("A", {"lock", "take", "GENERAL.LCK", "11"}).exitCode, 0);
    EXPECT_FALSE(AcquireLockWaiting(kGeneralLockFile, "11", TLockOwner::Station()));
    EXPECT_EQ(reporter_.waits.size(), 1u);
    EXPECT_EQ(CountKey("GENERAL.LCK", "11"), 1);

    // Waiting while held (the period key of a month being created).
    reporter_.waits.clear();
    reporter_.onWait = [&](const platform::WaitInfo& w) {
        EXPECT_EQ(w.holder.computerName, "A");
        return Korv("A", {"lock", "release", "GENERAL.LCK", "11"}).exitCode == 0;
    };
    EXPECT_TRUE(WaitWhileLockHeld(kGeneralLockFile, "11"));
    EXPECT_EQ(reporter_.waits.size(), 1u);
}

class ReindexWaitTest : public LockFilesTest {
protected:
    void SetProgress(uint8_t v) { WriteDataFile("PROGRESS.LCK", std::string(1, static_cast<char>(v))); }
    // The progress file held open for update, as a running reindex holds it.
    void HoldProgress() {
        ASSERT_EQ(platform::TryOpenShared(platform::DataPath(kProgressLockFile), platform::Access::ReadWrite,
                                          platform::Share::DenyWrite, false, &progressHold_),
                  0);
    }
    platform::FileHandle progressHold_;
};

TEST_F(ReindexWaitTest, NoProgressFileOrOwnReindexDoesNotWait) {
    WaitForReindex();
    EXPECT_TRUE(reporter_.shown.empty());
    WriteTable("GENERAL.LCK", {Entry("A", "15")});
    SetProgress(10);
    TOwnReindexScope ownReindex;
    WaitForReindex();
    EXPECT_TRUE(reporter_.shown.empty());
}

// Another station reindexes: the panel follows its progress byte while it holds key "15", then the
// wait lasts until that station erases the progress file.
TEST_F(ReindexWaitTest, FollowsAnotherStationsReindex) {
    WriteTable("GENERAL.LCK", {Entry("A", "15")});
    SetProgress(10);
    HoldProgress();
    reporter_.onStep = [&](int n) {
        if (n == 1)
            SetProgress(40);
        if (n == 2)
            WriteTable("GENERAL.LCK", {TLockEntry()}); // A ends its reindex
    };
    reporter_.onWait = [&](const platform::WaitInfo& w) {
        EXPECT_EQ(w.reason, platform::WaitInfo::Reason::ProgressFileLeft);
        std::filesystem::remove(platform::DataPath(kProgressLockFile));
        progressHold_.Close();
        return true;
    };
    WaitForReindex();
    EXPECT_EQ(reporter_.shown, (std::vector<std::pair<int, int>>{{70, 1}}));
    EXPECT_EQ(reporter_.steps, (std::vector<int>{10, 30}));
    EXPECT_EQ(reporter_.closed, 1);
    EXPECT_FALSE(std::filesystem::exists(platform::DataPath(kProgressLockFile)));
}

// A batch of the intake, whose files stay open from line to line, looks once: a reindex running at
// its first look is waited for, one met later in the batch by the next batch.
TEST_F(ReindexWaitTest, ABatchLooksForAReindexOnce) {
    WriteTable("GENERAL.LCK", {Entry("A", "15", 3)});
    SetProgress(20);
    HoldProgress();
    reporter_.onWait = [&](const platform::WaitInfo&) { return false; };
    {
        TFileBatch batch;
        WaitForReindex();
        EXPECT_EQ(reporter_.closed, 1) << "waited at the batch's first look";
        WaitForReindex();
        EXPECT_EQ(reporter_.closed, 1) << "not again in the same batch";
        WaitForRunningReindex();
        EXPECT_EQ(reporter_.closed, 2) << "unless asked to look now";
    }
    TFileBatch next;
    WaitForReindex();
    EXPECT_EQ(reporter_.closed, 3) << "the next batch looks again";
}

// A progress file still held once key "15" is free is reported, not waited for forever.
TEST_F(ReindexWaitTest, LeftBehindProgressFileIsReported) {
    SetProgress(70);
    HoldProgress();
    WaitForReindex(); // the scripted reporter gives up at the first report
    ASSERT_EQ(reporter_.waits.size(), 1u);
    EXPECT_EQ(reporter_.waits[0].reason, platform::WaitInfo::Reason::ProgressFileLeft);
    EXPECT_EQ(reporter_.closed, 1);

    // A reindex whose station never comes back is reported with its holder.
    progressHold_.Close();
    reporter_.waits.clear();
    WriteTable("GENERAL.LCK", {Entry("A", "15", 3)});
    WaitForReindex();
    ASSERT_EQ(reporter_.waits.size(), 1u);
    EXPECT_EQ(reporter_.waits[0].reason, platform::WaitInfo::Reason::KeyHeld);
    EXPECT_EQ(reporter_.waits[0].holder.computerName, "A");
    EXPECT_EQ(reporter_.closed, 2);

    // Command-line programs wait a while for a left-behind file, then go on without it.
    platform::StderrWaitReporter cli;
    platform::WaitInfo w;
    w.reason = platform::WaitInfo::Reason::ProgressFileLeft;
    w.resource = std::string(kProgressLockFile);
    w.waitedMillis = 3000;
    EXPECT_TRUE(cli.KeepWaiting(w));
    w.waitedMillis = 48000;
    EXPECT_FALSE(cli.KeepWaiting(w));
    w.reason = platform::WaitInfo::Reason::KeyHeld;
    EXPECT_TRUE(cli.KeepWaiting(w));
}

TEST_F(LockFilesTest, DriverListsEntriesAndRefusesBadNames) {
    WriteTable("USER.LCK", {Entry("A", "7", 7), TLockEntry(), Entry("B", "3", 3)});
    auto r = Korv("B", {"lock", "list", "\\KORV\\user.lck"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "0\tA\t7\t7\n1\t\t\t0\n2\tB\t3\t3\n");
    r = Korv("B", {"lock", "list", "USER.LCK", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "[{\"slot\":0,\"computer\":\"A\",\"key\":\"7\",\"operator\":7},"
                     "{\"slot\":1,\"computer\":\"\",\"key\":\"\",\"operator\":0},"
                     "{\"slot\":2,\"computer\":\"B\",\"key\":\"3\",\"operator\":3}]\n");
    EXPECT_EQ(Korv("B", {"lock", "list", "BNOTE.LCK"}).exitCode, 1);

    const std::vector<std::vector<std::string>> usage = {
        {"lock"},
        {"lock", "take", "GENERAL.LCK"},
        {"lock", "take", "../GENERAL.LCK", "3"},
        {"lock", "take", "\\KORV\\..\\X.LCK", "3"},
        {"lock", "take", "CLIENT.MDC", "3"},
        {"lock", "take", "GENERAL.LCK", ""},
        {"lock", "list", "GENERAL.LCK", "3"},
        {"lock", "test", "GENERAL.LCK", "3", "--json"},
        {"lock", "grab", "GENERAL.LCK", "3"},
    };
    for (const auto& args : usage) {
        auto u = Korv("B", args);
        EXPECT_EQ(u.exitCode, 2) << ::testing::PrintToString(args) << u.err;
    }
    EXPECT_FALSE(std::filesystem::exists(root_ + "/GENERAL.LCK"));
}

} // namespace
} // namespace korv
