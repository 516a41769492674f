// The pending-event stack: its entry codec, the pick order, the file with its kept entries, and
// several stations storing and taking on one data folder.
#include "store/events/EventStack.h"

#include "platform/Clock.h"
#include "platform/KillPoints.h"
#include "platform/Paths.h"
#include "platform/SharedFile.h"
#include "store/accounts/Clients.h"
#include "store/base/Codec.h"
#include "store/base/FileAccess.h"
#include "store/base/LockFiles.h"
#include "store/config/Config.h"
#include "store/events/EventDatabase.h"
#include "store/events/StackJournal.h"
#include "tests/util/FileUseWatch.h"
#include "tests/util/Processes.h"
#include "tests/util/TempDataRoot.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

namespace korv {
namespace {

namespace fs = std::filesystem;

TPackedDateTime At(int year, int month, int day, int hour, int minute) {
    return PackDateTime({static_cast<uint16_t>(year), static_cast<uint16_t>(month), static_cast<uint16_t>(day), 0},
                        {static_cast<uint16_t>(hour), static_cast<uint16_t>(minute), 0, 0});
}

TEventStackEntry Entry(int32_t event, int32_t client, char priority, TPackedDateTime when, int8_t delay = 0) {
    TEventStackEntry e;
    e.eventNumber = event;
    e.clientRecord = client;
    e.dateTime = when;
    e.delay = delay;
    e.StackPriority = priority;
    return e;
}

std::string EntryBytes(const TEventStackEntry& e) {
    uint8_t b[kStackEntrySize];
    codec::EncodeStackEntry(e, b);
    return std::string(reinterpret_cast<char*>(b), kStackEntrySize);
}

TEST(StackEntryCodec, GoldenBytes) {
    const TEventStackEntry e = Entry(0x01020304, -2, '7', 0x34635000u, -3);
    const uint8_t expected[kStackEntrySize] = {0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF,
                                               0xFF, 0x00, 0x50, 0x63, 0x34, 0xFD, '7'};
    EXPECT_EQ(EntryBytes(e), std::string(reinterpret_cast<const char*>(expected), kStackEntrySize));

    TEventStackEntry cleared = e;
    ClearStackEntry(cleared);
    EXPECT_EQ(EntryBytes(cleared), std::string(13, '\xFF') + " ");
    EXPECT_TRUE(cleared.IsFree());
}

TEST(StackEntryCodec, RoundTripsLimits) {
    const TEventStackEntry cases[] = {
        Entry(0, 0, '0', 0, 0),
        Entry(INT32_MAX, INT32_MIN, '9', 0xFFFFFFFFu, 127),
        Entry(-1, -1, ' ', 0xFFFFFFFFu, -1),
        Entry(17, 4, '1', At(2098, 12, 31, 23, 59), -128),
    };
    for (const TEventStackEntry& e : cases) {
        uint8_t b[kStackEntrySize];
        codec::EncodeStackEntry(e, b);
        EXPECT_EQ(codec::DecodeStackEntry(b), e) << e.eventNumber;
    }
}

class EventStackTest : public test::TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        platform::SetComputerName("STATION1");
        clock_.Set(platform::LocalDateTime{2006, 3, 3, 10, 0, 0});
        config_.AutoSaveSamePriority = 0;
    }
    void TearDown() override {
        platform::SetComputerName(std::nullopt);
        TempDataRoot::TearDown();
    }

    void SetNow(int hour, int minute) { clock_.Set({2006, 3, 3, hour, minute, 0}); }

    TCompanyConfig config_;

    std::string StackFile() { return ReadDataFile("EVT.STK"); }
    bool Exists(const std::string& name) { return fs::exists(platform::DataPath("\\KORV\\" + name)); }

    void WriteStack(const std::vector<TEventStackEntry>& slots) {
        std::string bytes;
        for (const auto& e : slots)
            bytes += EntryBytes(e);
        while (bytes.size() < size_t(kEventStackFileSize))
            bytes += EntryBytes(TEventStackEntry());
        WriteDataFile("EVT.STK", bytes);
    }

    // A lock entry of another computer carrying `key`.
    void HoldKeyElsewhere(const std::string& key, const std::string& computer = "STATION2") {
        TLockEntry e;
        e.computerName = computer;
        e.key = key;
        uint8_t b[kLockEntrySize];
        EncodeLockEntry(e, b);
        std::string bytes = ReadDataFile("EVT.LCK");
        bytes.append(reinterpret_cast<char*>(b), kLockEntrySize);
        WriteDataFile("EVT.LCK", bytes);
    }

    // Keys carried in EVT.LCK, with the computer that carries each.
    std::multimap<std::string, std::string> EventKeys() {
        std::vector<TLockEntry> entries;
        std::multimap<std::string, std::string> keys;
        if (ReadLockTable(kEventLockFile, &entries, -1) != 0)
            return keys;
        for (const auto& e : entries)
            if (!e.IsFree())
                keys.emplace(e.key, e.computerName);
        return keys;
    }

    // Stores an event dated now and stacks it as the intake does; returns the event number.
    int32_t StoreAndStack(int32_t client, char priority, StackAdd* how = nullptr) {
        TEventRecord e;
        ReadLocalDate(e.date);
        ReadLocalTime(e.time);
        e.text = "Burglary";
        e.clientRecord = client;
        e.priority = static_cast<uint8_t>(priority - '0');
        int32_t n = -1;
        Status s = AddEvent(e, n, std::to_string(1000 + client));
        EXPECT_TRUE(s.ok()) << s.ToString();
        TRecordFile f;
        TEventStack stack;
        s = OpenEventStack(f, stack);
        EXPECT_TRUE(s.ok()) << s.ToString();
        StackAdd added = AddStackEntry(Entry(n, client, priority, PackDateTime(e.date, e.time)), stack, false, config_);
        if (how)
            *how = added;
        s = WriteEventStack(f, stack);
        EXPECT_TRUE(s.ok()) << s.ToString();
        return n;
    }

    // Stores an event of 3 March 2006 at hour:minute of `priority` for `client`; its stack entry.
    TEventStackEntry StoreAt(int hour, int minute, char priority, int32_t client) {
        TEventRecord e;
        e.date = {2006, 3, 3, 5};
        e.time = {static_cast<uint16_t>(hour), static_cast<uint16_t>(minute), 0, 0};
        e.text = "Alarm";
        e.priority = static_cast<uint8_t>(priority - '0');
        e.clientRecord = client;
        int32_t n = -1;
        EXPECT_TRUE(AddEvent(e, n, std::to_string(1000 + client)).ok());
        TEventStackEntry entry = StackEntryOf(e);
        entry.eventNumber = n;
        return entry;
    }

    static int InUse(const TEventStack& stack) {
        return static_cast<int>(std::count_if(stack.entries.begin(), stack.entries.end(),
                                              [](const TEventStackEntry& e) { return !e.IsFree(); }));
    }
};

// The pick on a buffer: priority, then age, delayed entries once their delay has run out.
TEST_F(EventStackTest, PickOrder) {
    const TPackedDateTime t1000 = At(2006, 3, 3, 10, 0), t0930 = At(2006, 3, 3, 9, 30), feb = At(2006, 2, 27, 8, 0),
                          lastYear = At(2005, 3, 1, 8, 0), later = At(2006, 3, 3, 10, 30);
    struct Case {
        const char* name;
        std::vector<TEventStackEntry> slots;
        int hour, minute;
        int32_t expected; // event number taken; -1 none
        std::vector<TEventStackEntry> kept = {};
    };
    const Case cases[] = {
        {"priority 5 before 0", {Entry(1, 1, '0', t0930), Entry(2, 2, '5', t1000)}, 10, 0, 2},
        {"priority 1 before 9", {Entry(1, 1, '9', t0930), Entry(2, 2, '1', t1000)}, 10, 0, 2},
        {"0 when nothing else", {Entry(1, 1, '0', t1000), Entry(-1, 2, '1', t1000)}, 10, 0, 1},
        {"1 delayed, 2 takeable", {Entry(1, 1, '1', t1000, 3), Entry(2, 2, '2', t1000)}, 10, 2, 2},
        {"delay 3 not run out at 10:02", {Entry(1, 1, '1', t1000, 3)}, 10, 2, -1},
        {"delay 3 run out at 10:03", {Entry(1, 1, '1', t1000, 3)}, 10, 3, 1},
        {"negative delay at once", {Entry(1, 1, '1', later, -5)}, 10, 0, 1},
        {"delayed entry dated later", {Entry(1, 1, '1', later, 1)}, 10, 0, -1},
        {"same month: lower number, whatever the slot", {Entry(9, 1, '3', t0930), Entry(4, 2, '3', t1000)}, 10, 0, 4},
        {"other month: older date", {Entry(3, 1, '3', t1000), Entry(50, 2, '3', feb)}, 10, 0, 50},
        {"same month of another year counts as same month",
         {Entry(8, 1, '3', t0930), Entry(2, 2, '3', lastYear)},
         10,
         0,
         2},
        {"three of one priority",
         {Entry(7, 1, '4', t1000), Entry(5, 2, '4', t1000), Entry(6, 3, '4', t1000)},
         10,
         0,
         5},
        // A byte that is no priority is taken as the lowest: never left waiting for good.
        {"no priority character", {Entry(1, 1, 'A', t0930)}, 10, 0, 1},
        {"no priority character after every other priority",
         {Entry(1, 1, '\x18', t0930), Entry(2, 2, '9', t1000)},
         10,
         0,
         2},
        {"no priority character, older than a 0", {Entry(1, 1, '0', t1000), Entry(2, 2, '/', t0930)}, 10, 0, 2},
        {"empty stack", {}, 10, 0, -1},
        {"kept aside 1 before the slots' 0",
         {Entry(1, 1, '0', t0930), Entry(2, 2, '0', feb)},
         10,
         0,
         4,
         {Entry(3, 3, '0', t1000), Entry(4, 4, '1', t1000)}},
        {"kept aside older 3 before a slot's 3", {Entry(9, 1, '3', t1000)}, 10, 0, 4, {Entry(4, 2, '3', t0930)}},
        // An entry queued again after a kill is appended behind later ones: its age still counts.
        {"queued again behind later ones",
         {Entry(9, 1, '0', t0930)},
         10,
         0,
         3,
         {Entry(8, 2, '2', t1000), Entry(3, 3, '2', t0930)}},
        {"kept aside delayed 1, slot's 2", {Entry(2, 2, '2', t1000)}, 10, 2, 2, {Entry(1, 1, '1', t1000, 3)}},
    };
    for (const Case& c : cases) {
        fs::remove(platform::DataPath("\\KORV\\EVT.LCK"));
        SetNow(c.hour, c.minute);
        TEventStack stack;
        for (size_t i = 0; i < c.slots.size(); ++i)
            stack.entries[i] = c.slots[i];
        for (const TEventStackEntry& e : c.kept)
            stack.kept.push_back(e);
        auto waiting = [&] { return InUse(stack) + static_cast<int>(stack.kept.size()); };
        const int before = waiting();
        TEventStackEntry chosen;
        const bool picked = PickNextStackEntry(stack, chosen, TLockOwner::Station());
        EXPECT_EQ(picked, c.expected >= 0) << c.name;
        if (!picked) {
            EXPECT_EQ(waiting(), before) << c.name;
            EXPECT_TRUE(EventKeys().empty()) << c.name;
            continue;
        }
        EXPECT_EQ(chosen.eventNumber, c.expected) << c.name;
        EXPECT_EQ(waiting(), before - 1) << c.name;
        for (const TEventStackEntry& e : stack.entries)
            EXPECT_NE(e.eventNumber, c.expected) << c.name;
        for (const TEventStackEntry& e : stack.kept)
            EXPECT_NE(e.eventNumber, c.expected) << c.name;
        const auto keys = EventKeys();
        ASSERT_EQ(keys.size(), 1u) << c.name;
        EXPECT_EQ(keys.begin()->first, EventStackKey(chosen.clientRecord)) << c.name;
        EXPECT_EQ(keys.begin()->second, "STATION1") << c.name;
    }
}

TEST_F(EventStackTest, AccountHeldByAnotherComputerIsSkipped) {
    HoldKeyElsewhere("5");
    // Our own entry for 6 is stale (we are looking for a new event): it never blocks us and is freed.
    TLockEntry own;
    own.computerName = "STATION1";
    own.key = "6";
    uint8_t b[kLockEntrySize];
    EncodeLockEntry(own, b);
    WriteDataFile("EVT.LCK", ReadDataFile("EVT.LCK") + std::string(reinterpret_cast<char*>(b), kLockEntrySize));

    TEventStack stack;
    stack.entries[0] = Entry(1, 5, '2', At(2006, 3, 3, 9, 0));
    stack.entries[1] = Entry(2, 6, '2', At(2006, 3, 3, 9, 30));
    stack.entries[2] = Entry(3, 5, '1', At(2006, 3, 3, 9, 0));
    TEventStackEntry chosen;
    ASSERT_TRUE(PickNextStackEntry(stack, chosen, TLockOwner::Station()));
    EXPECT_EQ(chosen.eventNumber, 2);
    const auto keys = EventKeys();
    EXPECT_EQ(keys.count("5"), 1u);
    EXPECT_EQ(keys.count("6"), 1u);
    EXPECT_EQ(keys.find("6")->second, "STATION1");

    // With every account held elsewhere nothing is taken and nothing leaves the buffer.
    fs::remove(platform::DataPath("\\KORV\\EVT.LCK"));
    HoldKeyElsewhere("5");
    HoldKeyElsewhere("6", "STATION3");
    const TEventStack before = stack;
    EXPECT_FALSE(PickNextStackEntry(stack, chosen, TLockOwner::Station()));
    EXPECT_EQ(stack.entries, before.entries);
}

TEST_F(EventStackTest, KeyThatCannotBeTakenPutsTheEntryBack) {
    // A lock table whose 100 entries are all in use refuses every new key.
    for (int i = 0; i < kLockTableEntries; ++i)
        HoldKeyElsewhere("x" + std::to_string(i));
    TEventStack stack;
    stack.entries[3] = Entry(1, 5, '2', At(2006, 3, 3, 9, 0));
    stack.entries[7] = Entry(2, 6, '2', At(2006, 3, 3, 8, 0));
    TEventStackEntry chosen;
    EXPECT_FALSE(PickNextStackEntry(stack, chosen, TLockOwner::Station()));
    EXPECT_EQ(InUse(stack), 2);
    std::set<int32_t> numbers;
    for (const auto& e : stack.entries)
        if (!e.IsFree())
            numbers.insert(e.eventNumber);
    EXPECT_EQ(numbers, (std::set<int32_t>{1, 2}));
}

TEST_F(EventStackTest, CountDueByPriority) {
    SetNow(10, 2);
    TEventStack stack;
    stack.entries[0] = Entry(1, 1, '3', At(2006, 3, 3, 10, 0));
    stack.entries[1] = Entry(2, 1, '3', At(2006, 3, 3, 10, 0), 3); // delay running
    stack.entries[2] = Entry(3, 2, '3', At(2006, 3, 3, 9, 0), 3);
    stack.entries[3] = Entry(4, 2, '0', At(2006, 3, 3, 9, 0));
    stack.entries[4] = Entry(-1, 2, '3', At(2006, 3, 3, 9, 0));
    stack.entries[5] = Entry(5, 3, '/', At(2006, 3, 3, 9, 0)); // no priority: counted as the lowest
    // Kept aside, they wait all the same.
    stack.kept.push_back(Entry(6, 4, '1', At(2006, 3, 3, 9, 0)));
    stack.kept.push_back(Entry(7, 4, '3', At(2006, 3, 3, 10, 0), 3)); // delay running
    stack.kept.push_back(Entry(8, 5, '\x18', At(2006, 3, 3, 9, 0)));
    // The count ignores the account lock.
    HoldKeyElsewhere("1");
    struct Case {
        std::string_view priority;
        int count;
    };
    for (const Case& c : {Case{"3", 2}, Case{"0", 3}, Case{"1", 1}, Case{"2", 0}, Case{"", 0}}) {
        uint8_t waiting = 0;
        EXPECT_EQ(CountDueStackEntries(stack, c.priority, waiting), c.count) << c.priority;
        EXPECT_EQ(waiting, c.count ? 1 : 0) << c.priority;
        waiting = 1;
        CountDueStackEntries(stack, c.priority, waiting);
        EXPECT_EQ(waiting, 1) << "never cleared: " << c.priority;
    }
}

TEST_F(EventStackTest, DuplicateOfAWaitingAccount) {
    const TPackedDateTime t = At(2006, 3, 3, 9, 0);
    struct Case {
        bool duplicateCheck;
        uint8_t autoSave;
        StackAdd result;
        char stackedPriority;
    };
    const Case cases[] = {
        {true, 0, StackAdd::Stacked, '0'},
        {true, 1, StackAdd::Dropped, 0},
        {false, 1, StackAdd::Stacked, '4'},
    };
    for (const Case& c : cases) {
        config_.AutoSaveSamePriority = c.autoSave;
        TEventStack stack;
        stack.entries[0] = Entry(1, 5, '4', t);
        stack.entries[1] = Entry(2, 6, '4', t);
        EXPECT_EQ(AddStackEntry(Entry(3, 5, '4', t), stack, c.duplicateCheck, config_), c.result)
            << c.duplicateCheck << int(c.autoSave);
        if (c.result == StackAdd::Dropped) {
            EXPECT_TRUE(stack.entries[2].IsFree());
        } else {
            EXPECT_EQ(stack.entries[2].eventNumber, 3);
            EXPECT_EQ(stack.entries[2].StackPriority, c.stackedPriority);
        }
    }
    // Another priority of the same account is no duplicate.
    TEventStack stack;
    stack.entries[0] = Entry(1, 5, '4', t);
    EXPECT_EQ(AddStackEntry(Entry(3, 5, '2', t), stack, true, config_), StackAdd::Stacked);
    EXPECT_EQ(stack.entries[1].StackPriority, '2');
}

TEST_F(EventStackTest, FullStackKeepsTheEntryAsideUntilASlotFrees) {
    std::vector<TEventStackEntry> slots;
    for (int i = 0; i < kEventStackSlots; ++i)
        slots.push_back(Entry(i, i, '5', At(2006, 3, 3, 9, 0)));
    WriteStack(slots);

    TRecordFile f;
    TEventStack stack;
    ASSERT_TRUE(OpenEventStack(f, stack).ok());
    EXPECT_EQ(AddStackEntry(Entry(500, 7, '1', At(2006, 3, 3, 9, 59)), stack, false, config_), StackAdd::Kept);
    ASSERT_TRUE(WriteEventStack(f, stack).ok());
    EXPECT_EQ(StackFile().size(), size_t(kEventStackFileSize));
    EXPECT_EQ(ReadDataFile("EVTOVER.STK"), EntryBytes(Entry(500, 7, '1', At(2006, 3, 3, 9, 59))));
    ASSERT_EQ(notices_.Count(), 1u);
    EXPECT_NE(notices_.Texts()[0].find("event 500 of 200603"), std::string::npos) << notices_.Texts()[0];

    TEventStack read;
    ASSERT_TRUE(ReadEventStack(read));
    EXPECT_EQ(InUse(read), kEventStackSlots);
    ASSERT_EQ(read.kept.size(), 1u);

    // The next update that finds a free slot stacks the kept entry, and the companion goes.
    ASSERT_TRUE(OpenEventStack(f, stack).ok());
    ClearStackEntry(stack.entries[10]);
    ASSERT_TRUE(WriteEventStack(f, stack).ok());
    ASSERT_TRUE(OpenEventStack(f, stack).ok());
    EXPECT_EQ(stack.entries[10].eventNumber, 500);
    EXPECT_TRUE(stack.kept.empty());
    ASSERT_TRUE(WriteEventStack(f, stack).ok());
    EXPECT_FALSE(Exists("EVTOVER.STK"));
}

// A slot that frees takes the most urgent entry kept aside, wherever it lies in EVTOVER.STK.
TEST_F(EventStackTest, AFreedSlotTakesTheMostUrgentKeptEntry) {
    const TPackedDateTime t0900 = At(2006, 3, 3, 9, 0), t0930 = At(2006, 3, 3, 9, 30), t1000 = At(2006, 3, 3, 10, 0);
    struct Case {
        const char* name;
        std::vector<TEventStackEntry> kept;
        int32_t moved; // event in the freed slot
    };
    const Case cases[] = {
        {"priority before age", {Entry(300, 1, '0', t0900), Entry(301, 2, '5', t1000), Entry(302, 3, '2', t1000)}, 302},
        {"a delay running waits behind takeable ones",
         {Entry(300, 1, '1', t1000, 30), Entry(301, 2, '4', t1000), Entry(302, 3, '0', t0900)},
         301},
        {"the oldest of a priority, though queued last", {Entry(300, 1, '3', t1000), Entry(301, 2, '3', t0930)}, 301},
    };
    for (const Case& c : cases) {
        std::vector<TEventStackEntry> slots;
        for (int i = 0; i < kEventStackSlots; ++i)
            slots.push_back(Entry(i, 100 + i, '0', t0900));
        WriteStack(slots);
        std::string kept;
        for (const TEventStackEntry& e : c.kept)
            kept += EntryBytes(e);
        WriteDataFile("EVTOVER.STK", kept);

        TRecordFile f;
        TEventStack stack;
        ASSERT_TRUE(OpenEventStack(f, stack).ok()) << c.name;
        ClearStackEntry(stack.entries[10]);
        ASSERT_TRUE(WriteEventStack(f, stack).ok()) << c.name;
        ASSERT_TRUE(OpenEventStack(f, stack).ok()) << c.name;
        EXPECT_EQ(stack.entries[10].eventNumber, c.moved) << c.name;
        ASSERT_EQ(stack.kept.size(), c.kept.size() - 1) << c.name;
        ASSERT_TRUE(WriteEventStack(f, stack).ok()) << c.name;
        // The others stay aside in their order.
        std::string rest;
        for (const TEventStackEntry& e : c.kept)
            if (e.eventNumber != c.moved)
                rest += EntryBytes(e);
        EXPECT_EQ(ReadDataFile("EVTOVER.STK"), rest) << c.name;
    }
}

// A full stack of priority-0 alarms with hundreds more kept aside, and a fire alarm (1) and a 3
// kept aside behind them: two stations taking through the driver get the 1, then the 3, then the
// oldest 0; the chart counts every alarm that waits.
TEST_F(EventStackTest, AlarmsKeptAsideAreTakenInPriorityOrder) {
    constexpr int kZeros = 500;
    std::vector<TEventStackEntry> entries;
    auto store = [&](int minute, char priority) {
        entries.push_back(StoreAt(8 + minute / 60, minute % 60, priority, static_cast<int32_t>(entries.size())));
    };
    for (int i = 0; i < kZeros; ++i)
        store(i / 10, '0');
    store(100, '1');
    store(101, '3');
    WriteStack({entries.begin(), entries.begin() + kEventStackSlots});
    std::string kept;
    for (auto it = entries.begin() + kEventStackSlots; it != entries.end(); ++it)
        kept += EntryBytes(*it);
    WriteDataFile("EVTOVER.STK", kept);

    auto chart = [&] {
        TEventStack stack;
        EXPECT_TRUE(ReadEventStack(stack));
        std::map<char, int> counts;
        uint8_t waiting = 0;
        for (char p : kStackPriorityOrder)
            counts[p] = CountDueStackEntries(stack, std::string_view(&p, 1), waiting);
        return counts;
    };
    EXPECT_EQ(
        chart(),
        (std::map<char, int>{
            {'1', 1}, {'2', 0}, {'3', 1}, {'4', 0}, {'5', 0}, {'6', 0}, {'7', 0}, {'8', 0}, {'9', 0}, {'0', kZeros}}));

    auto take = [&](const std::string& computer) {
        auto r = Korvstore({"take", "--json"}, test::KorvstoreRun::As(computer, "2006-03-03T10:00:00"));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    };
    const std::string first = take("A"), second = take("B"), third = take("A");
    EXPECT_NE(first.find("\"event\":" + std::to_string(entries[kZeros].eventNumber) + ","), std::string::npos) << first;
    EXPECT_NE(first.find("\"priority\":1,"), std::string::npos) << first;
    EXPECT_NE(second.find("\"priority\":3,"), std::string::npos) << second;
    EXPECT_NE(third.find("\"event\":" + std::to_string(entries[0].eventNumber) + ","), std::string::npos) << third;
    EXPECT_NE(third.find("\"priority\":0,"), std::string::npos) << third;

    // The slot the 0 left took the oldest 0 kept aside; nothing lost, nothing twice.
    TEventStack stack;
    ASSERT_TRUE(ReadEventStack(stack));
    EXPECT_EQ(InUse(stack), kEventStackSlots);
    EXPECT_EQ(stack.kept.size(), size_t(kZeros - 1 - kEventStackSlots));
    std::set<int32_t> waiting;
    for (const TEventStackEntry& e : stack.entries)
        waiting.insert(e.eventNumber);
    for (const TEventStackEntry& e : stack.kept)
        waiting.insert(e.eventNumber);
    EXPECT_EQ(waiting.size(), size_t(kZeros - 1));
    EXPECT_EQ(waiting.count(entries[kEventStackSlots].eventNumber), 1u);
    EXPECT_EQ(std::count_if(stack.entries.begin(), stack.entries.end(),
                            [&](const TEventStackEntry& e) { return e == entries[kEventStackSlots]; }),
              1);
    EXPECT_EQ(chart()['0'], kZeros - 1);
    EXPECT_EQ(chart()['1'], 0);
}

// A station killed while it holds an alarm taken from among those kept aside: the journal queues it
// again behind the later ones in EVTOVER.STK, and it is still taken before them.
TEST_F(EventStackTest, AnAlarmQueuedAgainAfterAKillKeepsItsDueOrder) {
    int32_t clients = 0;
    auto store = [&](int hour, int minute, char priority) { return StoreAt(hour, minute, priority, clients++); };
    std::vector<TEventStackEntry> inSlots;
    for (int i = 0; i < kEventStackSlots; ++i)
        inSlots.push_back(store(8, 0, '0'));
    WriteStack(inSlots);
    const TEventStackEntry first = store(9, 0, '2'), second = store(9, 30, '2');
    WriteDataFile("EVTOVER.STK", EntryBytes(first) + EntryBytes(second));

    auto take = [&](TStackJournal* journal) {
        TEventRecord event;
        TClientRecord client;
        int32_t number = -1, record = -1;
        EXPECT_TRUE(TakeNextEvent(event, client, number, record, Session::Station(), journal));
        ReleaseLock(kEventLockFile, EventStackKey(record));
        return number;
    };
    {
        // Taken, then the station dies with it on its screen: its journal is let go, unsettled.
        TStackJournal journal;
        EXPECT_EQ(take(&journal), first.eventNumber);
    }
    // A later 2 comes in meanwhile, kept aside behind the second.
    const TEventStackEntry third = store(9, 45, '2');
    TRecordFile f;
    TEventStack stack;
    ASSERT_TRUE(OpenEventStack(f, stack).ok());
    // The update took the journal over: the first is queued again, at the back of the kept ones.
    ASSERT_EQ(stack.kept.size(), 2u);
    EXPECT_EQ(stack.kept.back(), first);
    EXPECT_EQ(AddStackEntry(third, stack, false, config_), StackAdd::Kept);
    ASSERT_TRUE(WriteEventStack(f, stack).ok());
    EXPECT_EQ(ReadDataFile("EVTOVER.STK"), EntryBytes(second) + EntryBytes(first) + EntryBytes(third));

    EXPECT_EQ(take(nullptr), first.eventNumber);
    EXPECT_EQ(take(nullptr), second.eventNumber);
    EXPECT_EQ(take(nullptr), third.eventNumber);
}

// A priority byte that no pick takes (a damaged entry, or one stacked before priorities were
// checked) is shown escaped, then taken as the lowest by the next update, which tells it.
TEST_F(EventStackTest, AnUnreadablePriorityIsShownEscapedAndMendedToTheLowest) {
    const TPackedDateTime t = At(2006, 3, 3, 9, 0);
    std::vector<TEventStackEntry> slots;
    for (int i = 0; i < kEventStackSlots; ++i)
        slots.push_back(Entry(i, i, i == 3 ? '/' : '5', t));
    WriteStack(slots);
    WriteDataFile("EVTOVER.STK", EntryBytes(Entry(500, 7, '\x18', t)));

    auto list = Korvstore({"stack"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find("\t\\x2F\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("kept\t500\t7\t"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\t\\x18\n"), std::string::npos) << list.out;
    auto json = Korvstore({"stack", "--json"});
    EXPECT_NE(json.out.find("\"priority\":\"\\\\x2F\""), std::string::npos) << json.out;

    notices_.Clear();
    TRecordFile f;
    TEventStack stack;
    ASSERT_TRUE(OpenEventStack(f, stack).ok());
    EXPECT_EQ(stack.entries[3].StackPriority, '0');
    ASSERT_EQ(stack.kept.size(), 1u);
    EXPECT_EQ(stack.kept[0].StackPriority, '0');
    ASSERT_TRUE(WriteEventStack(f, stack).ok());
    ASSERT_EQ(notices_.Count(), 2u) << ::testing::PrintToString(notices_.Texts());
    EXPECT_NE(notices_.Texts()[0].find("unreadable priority \\x2F"), std::string::npos) << notices_.Texts()[0];
    EXPECT_NE(notices_.Texts()[1].find("unreadable priority \\x18"), std::string::npos) << notices_.Texts()[1];
    EXPECT_EQ(StackFile().substr(3 * kStackEntrySize, kStackEntrySize), EntryBytes(Entry(3, 3, '0', t)));
    EXPECT_EQ(ReadDataFile("EVTOVER.STK"), EntryBytes(Entry(500, 7, '0', t)));
    // Told once: the files hold the mended bytes now.
    ASSERT_TRUE(OpenEventStack(f, stack).ok());
    ASSERT_TRUE(WriteEventStack(f, stack).ok());
    EXPECT_EQ(notices_.Count(), 2u);

    // A push of an event whose priority is out of range stacks it as the lowest too.
    TEventStackEntry bad = Entry(600, 8, static_cast<char>('0' + 12), t);
    ASSERT_TRUE(OpenEventStack(f, stack).ok());
    EXPECT_EQ(AddStackEntry(bad, stack, false, config_), StackAdd::Kept);
    EXPECT_EQ(stack.kept.back().StackPriority, '0');
    ASSERT_TRUE(WriteEventStack(f, stack).ok());
}

// A push onto a full stack appends its entry to the kept ones: what it reads and writes does not
// grow with the entries waiting aside, the file is never written anew, and every entry is kept in
// order.
TEST_F(EventStackTest, APushOntoAFullStackCostsTheSameHoweverManyWaitAside) {
    const TPackedDateTime t = At(2006, 3, 3, 9, 0);
    std::vector<TEventStackEntry> slots;
    for (int i = 0; i < kEventStackSlots; ++i)
        slots.push_back(Entry(i, i, '5', t));
    WriteStack(slots);
    int next = 10000; // five digits for every entry: each one's notice is as long
    auto push = [&] {
        TRecordFile f;
        TEventStack stack;
        ASSERT_TRUE(OpenEventStack(f, stack).ok());
        ASSERT_EQ(AddStackEntry(Entry(next, next, '3', t), stack, true, config_), StackAdd::Kept);
        ++next;
        ASSERT_TRUE(WriteEventStack(f, stack).ok());
    };
    struct Cost {
        uint64_t read, written;
        bool operator==(const Cost&) const = default;
    };
    auto cost = [&] {
        const platform::FileCounters before = platform::ReadFileCounters();
        push();
        const platform::FileCounters after = platform::ReadFileCounters();
        return Cost{after.bytesRead - before.bytesRead, after.bytesWritten - before.bytesWritten};
    };
    notices_.Clear();
    for (int i = 0; i < 50; ++i)
        push();
    struct stat first {};
    ASSERT_EQ(::stat(platform::DataPath("\\KORV\\EVTOVER.STK").c_str(), &first), 0);
    const Cost few = cost();
    for (int i = 0; i < 2000; ++i)
        push();
    const Cost many = cost();
    EXPECT_EQ(many.read, few.read) << "bytes read by one push, 51 and 2051 kept aside";
    EXPECT_EQ(many.written, few.written) << "bytes written by one push";
    struct stat last {};
    ASSERT_EQ(::stat(platform::DataPath("\\KORV\\EVTOVER.STK").c_str(), &last), 0);
    EXPECT_EQ(last.st_ino, first.st_ino) << "appended to, never written anew";
    // Told when it fills and once a thousand: not a log line a push.
    ASSERT_EQ(notices_.Count(), 3u) << ::testing::PrintToString(notices_.Texts());
    EXPECT_NE(notices_.Texts()[0].find("event 10000 of"), std::string::npos) << notices_.Texts()[0];
    EXPECT_NE(notices_.Texts()[1].find("1000 events wait aside"), std::string::npos) << notices_.Texts()[1];
    EXPECT_NE(notices_.Texts()[2].find("2000 events wait aside"), std::string::npos) << notices_.Texts()[2];

    // Read whole by another program: every entry, in order; the repeat check still sees them all.
    const std::string kept = ReadDataFile("EVTOVER.STK");
    ASSERT_EQ(kept.size(), size_t(2052 * kStackEntrySize));
    for (int i = 0; i < 2052; ++i)
        ASSERT_EQ(kept.substr(size_t(i) * kStackEntrySize, kStackEntrySize),
                  EntryBytes(Entry(10000 + i, 10000 + i, '3', t)))
            << i;
    TRecordFile f;
    TEventStack stack;
    ASSERT_TRUE(OpenEventStack(f, stack).ok());
    EXPECT_EQ(AddStackEntry(Entry(90000, 10007, '3', t), stack, true, config_), StackAdd::Kept);
    EXPECT_EQ(stack.kept.back().StackPriority, '0') << "a repeat of an account waiting aside";
    EXPECT_EQ(AddStackEntry(Entry(10009, 10009, '3', t), stack, false, config_), StackAdd::AlreadyWaiting);
    ASSERT_TRUE(WriteEventStack(f, stack).ok());
}

// The plain rules of a push, looked through entry by entry: what the stack's indexes must answer.
struct LinearStack {
    std::vector<TEventStackEntry> slots;
    std::vector<TEventStackEntry> kept;

    explicit LinearStack(const TEventStack& stack)
        : slots(stack.entries.begin(), stack.entries.end()), kept(stack.kept.begin(), stack.kept.end()) {}

    template <typename Test> bool Any(const Test& test) const {
        return std::any_of(slots.begin(), slots.end(), test) || std::any_of(kept.begin(), kept.end(), test);
    }
    StackAdd Push(TEventStackEntry e, StackDuplicates rule) {
        if (Any([&](const TEventStackEntry& s) { return !s.IsFree() && SameStackEvent(s, e); }))
            return StackAdd::AlreadyWaiting;
        if (rule != StackDuplicates::Push && Any([&](const TEventStackEntry& s) {
                return s.eventNumber >= 0 && s.clientRecord == e.clientRecord && s.StackPriority == e.StackPriority;
            })) {
            if (rule == StackDuplicates::DropRepeat)
                return StackAdd::Dropped;
            e.StackPriority = '0';
        }
        for (TEventStackEntry& s : slots)
            if (s.IsFree())
                return s = e, StackAdd::Stacked;
        kept.push_back(e);
        return StackAdd::Kept;
    }
    void Remove(const TEventStackEntry& e) {
        if (auto it = std::find(slots.begin(), slots.end(), e); it != slots.end()) {
            std::move(it + 1, slots.end(), it);
            slots.back() = TEventStackEntry();
        } else {
            kept.erase(std::find(kept.begin(), kept.end(), e));
        }
    }
    std::vector<TEventStackEntry> Waiting() const {
        std::vector<TEventStackEntry> all;
        std::copy_if(slots.begin(), slots.end(), std::back_inserter(all), [](auto& s) { return !s.IsFree(); });
        all.insert(all.end(), kept.begin(), kept.end());
        return all;
    }
};

// Thousands of pushes onto a full stack, some of them of entries kept early or late, some repeating
// an account waiting with the same priority, with entries taken off, the buffer copied and the files
// written and read again meanwhile: each push and the stack come out as the plain rules give them.
TEST_F(EventStackTest, PushesOntoAFullStackFindEveryEntryKeptAside) {
    const TPackedDateTime t = At(2006, 3, 3, 9, 0);
    struct Case {
        StackDuplicates rule;
        int keptInFile; // kept aside before the first push, read with their index
    };
    const Case cases[] = {
        {StackDuplicates::Push, 0},    {StackDuplicates::LowerRepeat, 0},    {StackDuplicates::DropRepeat, 0},
        {StackDuplicates::Push, 2000}, {StackDuplicates::LowerRepeat, 2000}, {StackDuplicates::DropRepeat, 2000},
    };
    constexpr int kPushes = 3000;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "rule " << int(c.rule) << ", " << c.keptInFile << " kept in the file");
        std::vector<TEventStackEntry> slots;
        for (int i = 0; i < kEventStackSlots; ++i)
            slots.push_back(Entry(i, i, '5', t));
        WriteStack(slots);
        std::string keptBytes;
        for (int i = 0; i < c.keptInFile; ++i)
            keptBytes += EntryBytes(Entry(100000 + i, 2000 + i % 300, char('1' + i % 9), t));
        WriteDataFile("EVTOVER.STK", keptBytes);

        TRecordFile f;
        TEventStack stack;
        ASSERT_TRUE(OpenEventStack(f, stack).ok());
        LinearStack model(stack);
        int32_t next = 200000;
        // The push's outcome and the entries waiting after it, as the plain rules give them.
        auto push = [&](TEventStack& s, LinearStack& m, const TEventStackEntry& e,
                        int step) -> ::testing::AssertionResult {
            const StackAdd expected = m.Push(e, c.rule), got = AddStackEntry(e, s, c.rule);
            const std::vector<TEventStackEntry> waiting = WaitingStackEntries(s), wanted = m.Waiting();
            if (got == expected && waiting == wanted)
                return ::testing::AssertionSuccess();
            const size_t at = size_t(std::mismatch(waiting.begin(), waiting.end(), wanted.begin(), wanted.end()).first -
                                     waiting.begin());
            return ::testing::AssertionFailure()
                   << "step " << step << ": event " << e.eventNumber << " of client " << e.clientRecord << " priority "
                   << e.StackPriority << " came out " << int(got) << " for " << int(expected) << "; " << waiting.size()
                   << " entries waiting for " << wanted.size() << ", the first unlike at " << at;
        };
        for (int step = 0; step < kPushes; ++step) {
            const std::vector<TEventStackEntry>& kept = model.kept;
            TEventStackEntry e = Entry(next++, 3000 + step % 500, char('1' + step % 9), t);
            if (!kept.empty()) {
                const size_t early = size_t(step) % std::min<size_t>(kept.size(), 40);
                const size_t late = kept.size() - 1 - size_t(step) % std::min<size_t>(kept.size(), 4);
                switch (step % 8) {
                case 0: // the same entry again, kept early
                    e = kept[early];
                    break;
                case 1: // the same event, kept late, at another priority
                    e = kept[late];
                    e.StackPriority = e.StackPriority == '1' ? '2' : '1';
                    break;
                case 2: // another event of an account waiting early with that priority
                    e.clientRecord = kept[early].clientRecord;
                    e.StackPriority = kept[early].StackPriority;
                    break;
                case 3: // another event of the account kept last
                    e.clientRecord = kept.back().clientRecord;
                    e.StackPriority = kept.back().StackPriority;
                    break;
                case 4: // another event of an account in a slot
                    e.clientRecord = model.slots[size_t(step) % kEventStackSlots].clientRecord;
                    e.StackPriority = model.slots[size_t(step) % kEventStackSlots].StackPriority;
                    break;
                default:
                    break;
                }
            }
            ASSERT_TRUE(push(stack, model, e, step));
            // Taken off meanwhile: kept early, kept last, from a slot (the next push takes its place).
            if (step % 97 == 0 && model.kept.size() > 10) {
                const TEventStackEntry gone = step % 3 == 0   ? model.kept[size_t(step) % 10]
                                              : step % 3 == 1 ? model.kept.back()
                                                              : model.slots[size_t(step) % kEventStackSlots];
                ASSERT_FALSE(gone.IsFree());
                ASSERT_TRUE(RemoveStackEntry(stack, gone)) << "step " << step;
                model.Remove(gone);
            }
            // A copy of the buffer pushes an entry of its own: the stack it was copied from does not see it.
            if (step == kPushes / 3) {
                TEventStack copy = stack;
                LinearStack copyModel = model;
                const TEventStackEntry own = Entry(next++, 4000, '7', t);
                ASSERT_TRUE(push(copy, copyModel, own, step));
                ASSERT_TRUE(push(stack, model, own, step));
                ASSERT_TRUE(push(copy, copyModel, Entry(next++, 4001, '7', t), step));
            }
            // Written and read again: the entries kept since come back with the file's index.
            if (step % 1000 == 999) {
                ASSERT_TRUE(WriteEventStack(f, stack).ok());
                ASSERT_TRUE(OpenEventStack(f, stack).ok());
                std::vector<TEventStackEntry> read = WaitingStackEntries(stack), written = model.Waiting();
                ASSERT_EQ(read.size(), written.size()) << "step " << step;
                ASSERT_TRUE(std::is_permutation(read.begin(), read.end(), written.begin())) << "step " << step;
                model = LinearStack(stack);
            }
        }
        ASSERT_TRUE(WriteEventStack(f, stack).ok());
        TEventStack read;
        ASSERT_TRUE(ReadEventStack(read));
        EXPECT_EQ(WaitingStackEntries(read), model.Waiting());
    }
}

TEST_F(EventStackTest, WrongSizedStackFileKeepsWhatItCanRead) {
    const TPackedDateTime t = At(2006, 3, 3, 9, 0);
    struct Case {
        const char* name;
        int entries;    // whole entries in the file
        int extraBytes; // a cut entry at its end
        int onStack, kept;
    };
    const Case cases[] = {
        {"short", 3, 5, 3, 0},
        {"empty", 0, 0, 0, 0},
        {"long", kEventStackSlots + 5, 0, kEventStackSlots, 5},
    };
    for (const Case& c : cases) {
        fs::remove(platform::DataPath("\\KORV\\EVTOVER.STK"));
        notices_.Clear();
        std::string bytes;
        for (int i = 0; i < c.entries; ++i)
            bytes += EntryBytes(Entry(i, i, '2', t));
        bytes += std::string(size_t(c.extraBytes), '\x07');
        WriteDataFile("EVT.STK", bytes);

        TEventStack stack;
        ASSERT_TRUE(ReadEventStack(stack)) << c.name;
        EXPECT_EQ(InUse(stack), c.onStack) << c.name;
        EXPECT_EQ(stack.kept.size(), size_t(c.kept)) << c.name;

        TRecordFile f;
        ASSERT_TRUE(OpenEventStack(f, stack).ok()) << c.name;
        ASSERT_TRUE(WriteEventStack(f, stack).ok()) << c.name;
        EXPECT_EQ(StackFile().size(), size_t(kEventStackFileSize)) << c.name;
        EXPECT_EQ(ReadDataFile("EVTOVER.STK").size(), size_t(c.kept * kStackEntrySize)) << c.name;
        EXPECT_EQ(notices_.Count(), c.entries || c.extraBytes ? 1u : 0u) << c.name;
        ASSERT_TRUE(ReadEventStack(stack)) << c.name;
        EXPECT_EQ(InUse(stack) + int(stack.kept.size()), c.onStack + c.kept) << c.name;
    }
}

TEST_F(EventStackTest, NothingIsWrittenBackAfterAFailedRead) {
    WriteStack({Entry(1, 5, '2', At(2006, 3, 3, 9, 0))});
    const std::string before = StackFile();
    // Kept entries that cannot be read: a directory stands where the companion file should be.
    fs::create_directories(platform::DataPath("\\KORV\\EVTOVER.STK"));
    fs::create_directories(platform::DataPath("\\KORV\\200603.EVT")); // where the month's log goes

    TRecordFile f;
    TEventStack stack;
    EXPECT_FALSE(OpenEventStack(f, stack).ok());
    EXPECT_FALSE(f.IsOpen());
    EXPECT_FALSE(WriteEventStack(f, stack).ok());
    // Said where the intake's problems go, never in a box that would stop the receiver.
    EXPECT_TRUE(prompter_.texts.empty());
    ASSERT_FALSE(notices_.Texts().empty());
    EXPECT_NE(notices_.Texts()[0].find("EVTOVER.STK"), std::string::npos) << notices_.Texts()[0];
    EXPECT_NE(ReadDataFile("200603.EVT/EVENTLOG.TXT").find("EVTOVER.STK"), std::string::npos);

    TEventRecord event;
    TClientRecord client;
    int32_t number = -1, record = -1;
    EXPECT_FALSE(TakeNextEvent(event, client, number, record, Session::Station()));
    EXPECT_EQ(StackFile(), before);
    EXPECT_TRUE(EventKeys().empty());
}

TEST_F(EventStackTest, TakeReadsTheEventAndKeepsTheKey) {
    const int32_t first = StoreAndStack(4, '3');
    const int32_t second = StoreAndStack(5, '1');
    TEventRecord event;
    TClientRecord client;
    int32_t number = -1, record = -1;
    ASSERT_TRUE(TakeNextEvent(event, client, number, record, Session::Station()));
    EXPECT_EQ(number, second);
    EXPECT_EQ(record, 5);
    EXPECT_EQ(event.account, "1005");
    EXPECT_EQ(client.Account, "1005");
    EXPECT_EQ(EventKeys().count("5"), 1u);
    TEventStack stack;
    ASSERT_TRUE(ReadEventStack(stack));
    EXPECT_EQ(InUse(stack), 1);
    ASSERT_TRUE(TakeNextEvent(event, client, number, record, Session::Station()));
    EXPECT_EQ(number, first);
    EXPECT_FALSE(TakeNextEvent(event, client, number, record, Session::Station()));
}

TEST_F(EventStackTest, UnreadableEventStaysAndDoesNotBlockTheOthers) {
    const int32_t good = StoreAndStack(4, '5');
    TRecordFile f;
    TEventStack stack;
    ASSERT_TRUE(OpenEventStack(f, stack).ok());
    // An entry of the highest priority whose event is not in its month.
    AddStackEntry(Entry(99, 8, '1', At(2006, 3, 3, 9, 0)), stack, false, config_);
    ASSERT_TRUE(WriteEventStack(f, stack).ok());

    TEventRecord event;
    TClientRecord client;
    int32_t number = -1, record = -1;
    ASSERT_TRUE(TakeNextEvent(event, client, number, record, Session::Station()));
    EXPECT_EQ(number, good);
    const auto keys = EventKeys();
    EXPECT_EQ(keys.count("4"), 1u);
    EXPECT_EQ(keys.count("8"), 0u) << "the unreadable entry's key is released";
    ASSERT_TRUE(ReadEventStack(stack));
    ASSERT_EQ(InUse(stack), 1);

    // Alone on the stack it is put back and the file is left as it was.
    const std::string before = StackFile();
    EXPECT_FALSE(TakeNextEvent(event, client, number, record, Session::Station()));
    EXPECT_EQ(StackFile(), before);
    EXPECT_EQ(EventKeys().count("8"), 0u);
}

TEST_F(EventStackTest, TakeGivesUpAtOnceWhileAnotherStationHoldsTheFile) {
    StoreAndStack(4, '3');
    TRecordFile other;
    ASSERT_EQ(TryOpenRecordFileWrite(other, kEventStackFile, kStackEntrySize, false), 0);
    TEventRecord event;
    TClientRecord client;
    int32_t number = -1, record = -1;
    test::FileUseWatch tries;
    ASSERT_TRUE(tries.Watch(platform::DataPath(kEventStackFile)));
    EXPECT_FALSE(TakeNextEvent(event, client, number, record, Session::Station()));
    EXPECT_EQ(tries.Closes(), 1) << "the held stack was tried again";
    CloseRecordFile(other);
    EXPECT_TRUE(TakeNextEvent(event, client, number, record, Session::Station()));

    fs::remove(platform::DataPath("\\KORV\\EVT.STK"));
    EXPECT_FALSE(TakeNextEvent(event, client, number, record, Session::Station()));
    EXPECT_FALSE(Exists("EVT.STK"));
}

TEST_F(EventStackTest, TwoHundredEventsWithoutATaker) {
    std::set<int32_t> stored;
    int kept = 0;
    for (int i = 0; i < 200; ++i) {
        StackAdd how;
        stored.insert(StoreAndStack(i % 13, static_cast<char>('0' + i % 10), &how));
        kept += how == StackAdd::Kept;
    }
    EXPECT_EQ(kept, 25);
    EXPECT_EQ(notices_.Count(), 1u) << "told once, when the stack filled";
    TEventStack stack;
    ASSERT_TRUE(ReadEventStack(stack));
    EXPECT_EQ(InUse(stack), kEventStackSlots);
    EXPECT_EQ(stack.kept.size(), 25u);
    EXPECT_EQ(StackFile().size(), size_t(kEventStackFileSize));

    std::multiset<int32_t> taken;
    TEventRecord event;
    TClientRecord client;
    int32_t number = -1, record = -1;
    while (TakeNextEvent(event, client, number, record, Session::Station())) {
        taken.insert(number);
        ReleaseLock(kEventLockFile, EventStackKey(record));
        ASSERT_LE(taken.size(), 200u);
    }
    EXPECT_EQ(taken, std::multiset<int32_t>(stored.begin(), stored.end()));
    ASSERT_TRUE(ReadEventStack(stack));
    EXPECT_EQ(InUse(stack), 0);
    EXPECT_FALSE(Exists("EVTOVER.STK"));
}

// Two stations store and stack 500 events while three others take them, each with its own computer
// name, on one data folder.
TEST_F(EventStackTest, StoringAndTakingStationsLoseNothing) {
    constexpr int kStorers = 2, kTakers = 3, kPerStorer = 250, kAccounts = 7;
    const std::string work = root_ + "/work";
    fs::create_directories(work);
    const std::string doneFile = work + "/stored";

    std::vector<pid_t> storers, takers;
    for (int s = 0; s < kStorers; ++s) {
        storers.push_back(test::ForkChild([&, s] {
            platform::SetComputerName("RECEIVER" + std::to_string(s));
            for (int i = 0; i < kPerStorer; ++i) {
                const int32_t client = (s * kPerStorer + i) % kAccounts;
                TEventRecord e;
                ReadLocalDate(e.date);
                ReadLocalTime(e.time);
                e.clientRecord = client;
                int32_t n = -1;
                if (!AddEvent(e, n, std::to_string(2000 + client)).ok())
                    return 2;
                TRecordFile f;
                TEventStack stack;
                if (!OpenEventStack(f, stack).ok())
                    return 3;
                AddStackEntry(Entry(n, client, static_cast<char>('0' + i % 10), PackDateTime(e.date, e.time)), stack,
                              false, config_);
                if (!WriteEventStack(f, stack).ok())
                    return 4;
            }
            return 0;
        }));
    }
    for (int t = 0; t < kTakers; ++t) {
        takers.push_back(test::ForkChild([&, t] {
            platform::SetComputerName("SCREEN" + std::to_string(t));
            std::ofstream log(work + "/taken" + std::to_string(t));
            // Start once the stack has overflowed, so that kept entries come back while storing goes on.
            for (TEventStack stack; !fs::exists(doneFile) && !(ReadEventStack(stack) && !stack.kept.empty());)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            for (;;) {
                TEventRecord event;
                TClientRecord client;
                int32_t number = -1, record = -1;
                if (TakeNextEvent(event, client, number, record, Session::Station())) {
                    // While we hold the account nobody else may: the marker exists once at most.
                    const std::string marker = work + "/holds" + std::to_string(record);
                    int fd = ::open(marker.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
                    if (fd < 0)
                        return 5;
                    ::close(fd);
                    log << number << '\n';
                    std::this_thread::sleep_for(std::chrono::microseconds(300));
                    ::unlink(marker.c_str());
                    ReleaseLock(kEventLockFile, EventStackKey(record));
                    continue;
                }
                TEventStack stack;
                if (fs::exists(doneFile) && ReadEventStack(stack) && InUse(stack) == 0 && stack.kept.empty())
                    return 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }));
    }
    for (int code : test::WaitChildren(storers, std::chrono::seconds(60)))
        EXPECT_EQ(code, 0) << "storer";
    std::ofstream(doneFile) << "done";
    for (int code : test::WaitChildren(takers, std::chrono::seconds(60)))
        EXPECT_EQ(code, 0) << "taker (5: an account held by two takers)";

    std::multiset<int32_t> taken;
    for (int t = 0; t < kTakers; ++t) {
        std::ifstream in(work + "/taken" + std::to_string(t));
        int32_t n;
        while (in >> n)
            taken.insert(n);
    }
    std::multiset<int32_t> all;
    for (int32_t n = 0; n < kStorers * kPerStorer; ++n)
        all.insert(n);
    EXPECT_EQ(taken, all) << "every event taken exactly once";
    EXPECT_TRUE(EventKeys().empty());
    EXPECT_FALSE(Exists("EVTOVER.STK"));
    EXPECT_NE(ReadDataFile("200603.EVT/EVENTLOG.TXT").find("The event stack is full"), std::string::npos);
}

// A program killed between any two writes of a stack update leaves every entry waiting once, or
// taken (gone), never both and never twice: a take from a full stack (a kept entry moves into the
// freed slot), a push onto a full stack (the entry is kept aside), and a take from a stack file of
// the wrong size (its entries past the slots are kept aside, one moves into the freed slot).
TEST_F(EventStackTest, AnUpdateKilledBetweenItsWritesLosesNothingAndDoublesNothing) {
    const TPackedDateTime t = At(2006, 3, 3, 9, 0);
    for (int n = 0; n < kEventStackSlots + 3; ++n) {
        TEventRecord e;
        e.date = {2006, 3, 3, 5};
        e.time = {9, 0, 0, 0};
        int32_t number = -1;
        ASSERT_TRUE(AddEvent(e, number, std::to_string(n % 7)).ok());
    }
    enum class Op { Take, Push, TakeFromALongFile, TakeKeptAside };
    struct Case {
        const char* name;
        Op op;
        int32_t taken; // the entry the take gives, or -1
    } cases[] = {{"take", Op::Take, 0},
                 {"push", Op::Push, -1},
                 {"take from a long file", Op::TakeFromALongFile, 0},
                 {"take of a 1 kept aside", Op::TakeKeptAside, kEventStackSlots + 1}};
    const int32_t pushed = kEventStackSlots + 2;
    for (const Case& c : cases) {
        // The second entry kept aside is a 1 for the take of a kept one.
        auto entry = [&](int32_t n) {
            const bool urgent = c.op == Op::TakeKeptAside && n == kEventStackSlots + 1;
            return Entry(n, n % 7, urgent ? '1' : '5', t);
        };
        for (const char* point : {"stack.kept-grown", "stack.slots-written", "stack.written"}) {
            SCOPED_TRACE(std::string(c.name) + " killed at " + point);
            // 175 waiting entries (0..174) and two more (175, 176) kept aside, or past the slots.
            std::string slots;
            for (int32_t n = 0; n < kEventStackSlots; ++n)
                slots += EntryBytes(entry(n));
            const std::string rest = EntryBytes(entry(kEventStackSlots)) + EntryBytes(entry(kEventStackSlots + 1));
            fs::remove(platform::DataPath("\\KORV\\EVTOVER.STK"));
            fs::remove(platform::DataPath("\\KORV\\EVT.LCK"));
            if (c.op == Op::TakeFromALongFile) {
                WriteDataFile("EVT.STK", slots + rest);
            } else {
                WriteDataFile("EVT.STK", slots);
                WriteDataFile("EVTOVER.STK", rest);
            }

            const pid_t child = test::ForkChild([&] {
                platform::SetComputerName("SCREEN");
                platform::ArmKillPoint(point);
                if (c.op == Op::Push) {
                    TRecordFile f;
                    TEventStack stack;
                    if (!OpenEventStack(f, stack).ok())
                        return 2;
                    AddStackEntry(entry(pushed), stack, false, config_);
                    (void)WriteEventStack(f, stack);
                } else {
                    TEventRecord event;
                    TClientRecord client;
                    int32_t number = -1, record = -1;
                    (void)TakeNextEvent(event, client, number, record, Session::Station());
                }
                return 0; // not killed
            });
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child reached its kill point";

            auto counts = [&] {
                TEventStack stack;
                EXPECT_TRUE(ReadEventStack(stack));
                std::map<int32_t, int> waiting;
                for (const TEventStackEntry& e : stack.entries)
                    if (!e.IsFree())
                        ++waiting[e.eventNumber];
                for (const TEventStackEntry& e : stack.kept)
                    ++waiting[e.eventNumber];
                return waiting;
            };
            std::map<int32_t, int> want;
            for (int32_t n = 0; n < kEventStackSlots + 2; ++n)
                want[n] = 1;
            // A take is done once the slots are written, or the kept ones without it for one kept
            // aside (the first write); a push once it is kept aside (the first write).
            if (c.taken >= 0 && (std::string(point) != "stack.kept-grown" || c.op == Op::TakeKeptAside))
                want.erase(c.taken);
            if (c.op == Op::Push)
                want[pushed] = 1;
            EXPECT_EQ(counts(), want);

            // The next update puts the files right and keeps each entry once.
            TRecordFile f;
            TEventStack stack;
            ASSERT_TRUE(OpenEventStack(f, stack).ok());
            ASSERT_TRUE(WriteEventStack(f, stack).ok());
            EXPECT_EQ(counts(), want);
            EXPECT_EQ(StackFile().size(), size_t(kEventStackFileSize));
            std::set<std::string> inSlots;
            for (int i = 0; i < kEventStackSlots; ++i)
                inSlots.insert(StackFile().substr(i * kStackEntrySize, kStackEntrySize));
            const std::string kept = ReadDataFile("EVTOVER.STK");
            for (size_t i = 0; i + kStackEntrySize <= kept.size(); i += kStackEntrySize)
                EXPECT_EQ(inSlots.count(kept.substr(i, kStackEntrySize)), 0u) << "kept entry " << i / kStackEntrySize;
        }
    }
}

// The driver as an operator would use it: two computers taking, the account key between them.
TEST_F(EventStackTest, KorvstoreTakeAndReleaseBetweenComputers) {
    auto korv = [&](const std::string& computer, std::vector<std::string> args) {
        return Korvstore(args, test::KorvstoreRun::As(computer, "2006-03-03T10:00:00"));
    };
    for (const char* record : {"5", "5", "6"}) {
        auto r = korv("A", {"stack", "push", "1234", "--record", record, "--priority", "2"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    auto list = korv("A", {"stack", "--json"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find("\"slot\":2,\"event\":2,\"clientRecord\":6"), std::string::npos) << list.out;

    auto a = korv("A", {"take", "--json"});
    ASSERT_EQ(a.exitCode, 0) << a.err;
    EXPECT_NE(a.out.find("\"event\":0,\"clientRecord\":5"), std::string::npos) << a.out;
    // Account 5 is on A's screen: B gets the event of account 6, then nothing.
    auto b = korv("B", {"take"});
    ASSERT_EQ(b.exitCode, 0) << b.err;
    EXPECT_EQ(b.out, "200603\t2\t6\t1234\t2\tAlarm\n");
    EXPECT_EQ(korv("B", {"take"}).exitCode, 1);
    ASSERT_EQ(korv("A", {"release", "--record", "5"}).exitCode, 0);
    auto again = korv("B", {"take"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out.substr(0, 11), "200603\t1\t5\t");
}

} // namespace
} // namespace korv
