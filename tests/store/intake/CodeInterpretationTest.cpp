// The interpretation of a received code: the search through the tables, redirects, the fallback to
// account "0", deactivations, the event it fills, and the special codes of the intake's own events.
#include "store/intake/CodeInterpretation.h"

#include "platform/Clock.h"
#include "store/accounts/AlarmCodes.h"
#include "store/accounts/Clients.h"
#include "store/accounts/CodeNotes.h"
#include "store/accounts/Users.h"
#include "store/base/FreeLists.h"
#include "store/config/Config.h"
#include "store/text/LangueTable.h"
#include "tests/util/Accounts.h"
#include "tests/util/CodeTables.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

namespace korv {
namespace {

using test::Code;
using test::CodeTableTest;

// --- Interpretation ---

// Records what the interpretation asks of the schedule, test-signal, guard-tour and armed-state
// records; the closing-delay marker is erased as by default.
struct RecordingHooks : TCodeInterpretHooks {
    // The record number is kept in the text, so a test can check that the hook was handed the
    // account the event moved to, as in "moved 1234 7" for record 7.
    void ClientMoved(const TClientRecord& client, int32_t recno) override {
        calls.push_back("moved " + client.Account.str() + " " + std::to_string(recno));
    }
    // The question itself is not recorded. A test can therefore tell from `calls` whether the
    // schedule was evaluated, not merely asked about.
    bool IsScheduleActive(const TClientRecord&) override { return scheduleActive; }
    // Both outputs arrive holding the caller's values and change only when a test has set an
    // answer. With the defaults the evaluation is recorded but decides nothing.
    void EvaluateScheduleEvent(const TClientRecord&, bool opening, uint8_t& type, int& weekday) override {
        calls.push_back(opening ? "schedule opening" : "schedule closing");
        if (scheduleType)
            type = scheduleType;
        // The test is for zero or above because weekday 0 is a day that can be answered; -1
        // therefore means "leave it alone".
        if (scheduleWeekday >= 0)
            weekday = scheduleWeekday;
    }
    void RestampAutoTest(int32_t link) override { calls.push_back("autotest " + std::to_string(link)); }
    // The call is recorded before any answer is given, so a link of -1 shows up too, as "guard
    // -1".
    void CheckGuardRoundEvent(int32_t link, uint8_t& type) override {
        calls.push_back("guard " + std::to_string(link));
        if (guardType)
            type = guardType;
    }
    // Day and hour stand for the whole time stamp. At the fixture's 2006-12-13 12:00, account 1234
    // and partition 0 give "disarmed 1234 0 13 12".
    void SetAreaDisarmed(std::string_view account, int partition, const TDateRec& d, const TTimeRec& t) override {
        calls.push_back("disarmed " + std::string(account) + " " + std::to_string(partition) + " " +
                        std::to_string(d.day) + " " + std::to_string(t.hour));
    }
    void SetAreaArmed(std::string_view account, int partition, const TDateRec& d, const TTimeRec& t) override {
        calls.push_back("armed " + std::string(account) + " " + std::to_string(partition) + " " +
                        std::to_string(d.day) + " " + std::to_string(t.hour));
    }

    // The defaults describe a schedule that is inactive and hooks that change nothing, so a test
    // sets just the answers it is about.
    bool scheduleActive = false;
    uint8_t scheduleType = 0;
    int scheduleWeekday = -1;
    uint8_t guardType = 0;
    // The order of the entries is the order of the calls, and tests compare the whole list. An
    // extra call or a swapped pair therefore fails them.
    std::vector<std::string> calls;
};

// What the intake would make of one line.
struct Interpretation {
    // False also for codes that got an event of their own, such as a reset, an unknown code, test
    // mode or an inactive account.
    bool matched = false;
    TEventRecord event;
    // The interpretation works on this record in place: a "*" redirect replaces it by the target
    // account and an inactive account leaves it empty. Tests read it afterwards to see whose event
    // it became.
    std::unique_ptr<TClientRecord> client = std::make_unique<TClientRecord>();
    // Passed along with the record and changed with it, so after a "*" redirect it is the target's
    // record number.
    int32_t recno = -1;
    std::string code; // as the interpretation left it
    TCodeSearchResult search;
};

// Each test saves its accounts with Account(), then calls Interpret(), which reads them back from
// the data files. What counts is thus the stored form, and a table changed between two calls is
// seen by the second.
class InterpretTest : public test::TempDataRoot {
protected:
    // The tests compare whole event texts, so the language table has to be loaded first. The
    // weekday of the fixed date matters as well: authorised days and the weekend rule for the
    // second procedure depend on it.
    void SetUp() override {
        TempDataRoot::SetUp();
        LoadLangueAng();
        // Wednesday 2006-12-13, 12:00.
        clock_.Set(platform::LocalDateTime{2006, 12, 13, 12, 0, 0});
    }

    // Saves an account whose partitions hold the given codes (and users); its record number.
    int32_t Account(std::string_view account, const test::CodeTables& tables, const test::UserTables& users = {}) {
        // 4242 is what an event's notice offset must become when a notice applies; otherwise it
        // stays -1. The tables are saved before the client because the client record carries the
        // numbers of their first blocks, and Interpret() reads them from there.
        auto client = std::make_unique<TClientRecord>();
        client->Account = account;
        client->NoticeContact = 4242;
        test::SaveTables(*client, tables, users);
        return test::SaveClientNumber(*client);
    }

    // As the intake: the received partition is worked in when it has codes, else partition 0.
    Interpretation Interpret(std::string_view account, std::string_view code, int partition = 0,
                             TCodeInterpretHooks* hooks = nullptr) {
        Interpretation r;
        // LoadClient fills both the record number and the record. The check below is an EXPECT
        // because gtest's ASSERT macros cannot be used in a function that returns a value.
        LoadClient(account, r.recno, *r.client, Session::Station());
        EXPECT_GE(r.recno, 0) << account;
        ClearEvent(r.event);
        // Date and time come from the test clock, so a test that moves `clock_` before calling
        // moves the event too.
        ReadLocalDate(r.event.date);
        ReadLocalTime(r.event.time);
        // The event keeps the partition as received even when the table of partition 0 is used.
        // For partition 5 without codes, `event.partition` is 5 and `CurrentPartition` is 0. The
        // number indexes `Partitions`, so it has to be a valid one.
        r.event.partition = static_cast<uint8_t>(partition);
        r.client->CurrentPartition =
            r.client->Partitions[partition].FirstCodeBlock < 0 ? 0 : static_cast<uint8_t>(partition);
        // A copy is handed over because the interpretation rewrites the code: leading zeros go,
        // and it is emptied when the event is already settled.
        r.code = code;
        TCodeInterpretHooks none;
        // Without hooks from the test, the plain base class answers. The search result is asked
        // for as well, since redirects, fallback and damage can be seen there and not in the
        // event.
        r.matched = InterpretAlarmCode(*r.client, r.recno, r.code, r.event, hooks ? *hooks : none, config_, &r.search);
        return r;
    }

    // Handed to each interpretation as it stands at that moment, so a test may change it between
    // two calls.
    TCompanyConfig config_;
};

TEST_F(InterpretTest, AFoundCodeFillsTheEvent) {
    // Each field gets a different value, so that one copied into the wrong place of the event
    // would show.
    TCodeEntry e = Code("E130", "Burglary", kCodeTypeNone);
    e.Procedure1 = "016";
    e.Priority = 3;
    e.Delay = 5;
    e.TicketKind = 2;
    e.NoteLink = 17;
    Account("1234", {{0, {Code("E120", "Fire"), e}}, {3, {Code("E130", "Burglary in the shed")}}});

    // "0E130" is stripped to "E130" and passes over E120 at index 0 to match at index 1. The text
    // sets the code right-aligned in seven columns before " > ".
    Interpretation r = Interpret("1234", "0E130");
    EXPECT_TRUE(r.matched);
    EXPECT_EQ(r.event.text, "   E130 > Burglary");
    EXPECT_EQ(r.event.procedure, "016");
    EXPECT_EQ(r.event.priority, 3);
    EXPECT_EQ(r.event.delay, 5);
    EXPECT_EQ(r.event.ticketKind, 2);
    EXPECT_EQ(r.event.codeNoteRecord, 17);
    EXPECT_EQ(r.event.type, kCodeTypeNone);
    EXPECT_EQ(r.event.noticeOffset, -1) << "no notice flag and no notice priority";
    EXPECT_EQ(r.code, "E130") << "the code loses its leading zeros";
    EXPECT_EQ(r.client->Account, "1234");
    EXPECT_EQ(r.search.index, 1);

    // Partition 3 has its own table; partition 5 has none and the intake works in partition 0.
    EXPECT_EQ(Interpret("1234", "E130", 3).event.text, "   E130 > Burglary in the shed");
    EXPECT_EQ(Interpret("1234", "E130", 5).event.text, "   E130 > Burglary");
}

// A code found nowhere is a reset if it is an R followed by six digits, as R123456. With five
// digits it is an unknown code like any other and gets all the procedure steps, while a reset gets
// none.
TEST_F(InterpretTest, UnknownCodesAreKeptAsUnknownOrReset) {
    Account("1234", {{0, {Code("E130", "Burglary")}}});
    struct Case {
        const char* code;
        uint8_t type;
        const char* text;
        const char* procedure;
    } cases[] = {
        {"E999", kEventUnknownCode, "   E999 > This Alarm code is unknown", "016789ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {"R123456", kEventNoProcedure, "R123456 > Reset", ""},
        {"R12345", kEventUnknownCode, " R12345 > This Alarm code is unknown", "016789ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {"12345678", kEventUnknownCode, "12345678 > This Alarm code is unknown", "016789ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    };
    for (const auto& c : cases) {
        Interpretation r = Interpret("1234", c.code);
        EXPECT_FALSE(r.matched) << c.code;
        EXPECT_EQ(r.event.type, c.type) << c.code;
        EXPECT_EQ(r.event.text, c.text) << c.code;
        EXPECT_EQ(r.event.procedure, c.procedure) << c.code;
        // The code is emptied for resets and unknown codes alike; a matched code is kept, as the
        // test above shows.
        EXPECT_TRUE(r.code.empty()) << c.code;
    }
}

// The order of rows decides, not how closely a pattern fits. E130 passes over "E13", which does
// not match it, and stops at the range in the second row although the third names it exactly.
TEST_F(InterpretTest, TheFirstMatchingEntryWins) {
    Account("1234",
            {{0, {Code("E13", "seven"), Code("E130..E139", "range"), Code("E130", "exact"), Code("5,", "empty")}}});
    // The seven-character E130001 is matched by its beginning, "E13". The comma in "5," leaves an
    // empty alternative, which the empty code matches, while "0005" loses its zeros and matches
    // the 5.
    struct Case {
        const char* code;
        const char* text;
    } cases[] = {
        {"E130", "   E130 > range"},
        {"E130001", "E130001 > seven"},
        {"", "        > empty"},
        {"0005", "      5 > empty"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Interpret("1234", c.code).event.text, c.text) << c.code;
}

TEST_F(InterpretTest, Redirects) {
    // "A..Z" matches every one-letter code.
    const int32_t target = Account(
        "1234",
        {{0, {Code("A..Z", "target zero")}}, {1, {Code("A..Z", "target one")}}, {2, {Code("A..Z", "target two")}}});
    // The descriptions are the redirects: "#" borrows the other account's table, "*" moves the
    // event there, and a number after the comma picks the partition. "002" is read as 2.
    const int32_t source =
        Account("100", {{0,
                         {Code("A", "#1234,2"), Code("B", "*1234"), Code("C", "#999"), Code("D", "#1234,12"),
                          Code("E", "#1234,x"), Code("F", "##1234,2"), Code("G", "#200"), Code("H", "*1234,002")}},
                        {1, {Code("A", "#1234")}}});
    Account("200", {{0, {Code("G", "#100")}}});

    // Where a redirect is not followed, the entry holding it is the match and its text is shown
    // without the leading mark. For G the last entry reached is account 200's "#100", hence "100"
    // after one redirect.
    struct Case {
        const char* code;
        int partition;
        const char* text;
        const char* account; // whose event it is afterwards
        int redirects;
        bool problem;
    } cases[] = {
        {"A", 0, "      A > target two", "100", 1, false},   // "#": 1234's partition 2, the event stays
        {"A", 1, "      A > target one", "100", 1, false},   // no partition: the client's current one
        {"B", 0, "      B > target zero", "1234", 1, false}, // "*": the event moves to 1234
        {"H", 0, "      H > target two", "1234", 1, false},
        {"C", 0, "      C > 999", "100", 0, false},    // no such account: the entry is the match
        {"D", 0, "      D > 1234,12", "100", 0, true}, // partition above 10: not followed
        {"E", 0, "      E > 1234,x", "100", 0, true},
        {"F", 0, "      F > target two", "100", 1, false}, // "#1234,2" is no account: examined again
        {"G", 0, "      G > 100", "100", 1, true},         // 100 -> 200 -> 100: the loop is cut
    };
    for (const auto& c : cases) {
        // New hooks for each case, since the calls are compared as a complete list.
        RecordingHooks hooks;
        Interpretation r = Interpret("100", c.code, c.partition, &hooks);
        EXPECT_TRUE(r.matched) << c.code;
        EXPECT_EQ(r.event.text, c.text) << c.code;
        EXPECT_EQ(r.client->Account, c.account) << c.code;
        // Record and record number must change together: both are the target's after "*" and both
        // the source's after "#".
        EXPECT_EQ(r.recno, std::string(c.account) == "1234" ? target : source) << c.code;
        EXPECT_EQ(r.search.redirects, c.redirects) << c.code;
        EXPECT_EQ(!r.search.problem.ok(), c.problem) << c.code << " " << r.search.problem.ToString();
        // The move is reported once, and just for "*". A borrowed table must not be reported,
        // because the event still belongs to account 100.
        if (std::string(c.account) == "1234")
            EXPECT_EQ(hooks.calls, std::vector<std::string>{"moved 1234 " + std::to_string(target)}) << c.code;
        else
            EXPECT_TRUE(hooks.calls.empty()) << c.code;
    }
    // "*1234,2" makes partition 2 the moved event's partition.
    Interpretation moved = Interpret("100", "H");
    EXPECT_EQ(moved.client->CurrentPartition, 2);

    // A ring of more redirects than are followed ends too.
    for (int k = 0; k < 12; ++k)
        Account("7" + std::to_string(k), {{0, {Code("R", "#7" + std::to_string((k + 1) % 12))}}});
    // The ring runs 70, 71 and so on to 79, 710, 711 and back to 70. The search stops at the limit
    // with the entry it has reached, so the code still counts as matched and the refusal is
    // reported beside it.
    Interpretation ring = Interpret("70", "R");
    EXPECT_TRUE(ring.matched);
    EXPECT_EQ(ring.search.redirects, kMaxCodeRedirects);
    EXPECT_TRUE(ring.search.problem.IsRefused());
}

TEST_F(InterpretTest, FallbackToAccountZero) {
    // Neither partition holds any of the fallback codes, so those can be found in account "0" or
    // not at all. E130 is there to show that the account's own entry goes first.
    Account("1234", {{0, {Code("E130", "own")}}, {3, {Code("E131", "own three")}}});
    struct Case {
        const char* code;
        int partition;
        bool found; // in account "0"
    } cases[] = {
        {"AB12", 0, true}, // three to six characters beginning with two capitals
        {"ABC", 0, true},       {"ABCDEF", 0, true}, {"1234567", 0, true}, // seven characters
        {"ABCDEFGH", 0, false}, {"AB", 0, false},    {"Ab12", 0, false},
        {"A123", 0, false},     {"12345", 0, false}, {"E130", 0, false}, // the account's own code is found first
        {"AB12", 3, true}, // account "0" has no partition 3: its partition 0 is used
    };
    // Without account "0" only the account's own code is found.
    for (const auto& c : cases)
        EXPECT_EQ(Interpret("1234", c.code, c.partition).matched, std::string(c.code) == "E130") << c.code;

    // Account "0" is given an entry for each code of the table, so a code not found there was
    // turned away for its form and not for want of an entry. AB12 and E130 stand there too, and
    // AB12 twice, which does no harm as the first match wins.
    std::vector<TCodeEntry> general;
    for (const auto& c : cases)
        general.push_back(Code(c.code, "general"));
    Account("0", {{0, general}});
    for (const auto& c : cases) {
        Interpretation r = Interpret("1234", c.code, c.partition);
        // Told by the description, because `matched` is also true for E130, which the account's
        // own table answers with "own".
        const bool fromGeneral = r.event.text.view().ends_with("> general");
        EXPECT_EQ(fromGeneral, c.found) << c.code;
        EXPECT_EQ(r.matched, c.found || std::string(c.code) == "E130") << c.code;
        EXPECT_EQ(r.client->Account, "1234") << "the event stays with its account: " << c.code;
        if (c.found) {
            EXPECT_EQ(r.search.tableAccount, "0");
        }
    }
    // Account 1234 has codes in partition 3, so the search starts with that as the current
    // partition. It is the fallback that sets it to 0, while the event keeps the partition it was
    // received with.
    Interpretation three = Interpret("1234", "AB12", 3);
    EXPECT_EQ(three.client->CurrentPartition, 0) << "account 0 has no partition 3 table";
    EXPECT_EQ(three.event.partition, 3);
}

TEST_F(InterpretTest, DamagedChainsEndTheSearch) {
    Account("1234", {{0, {Code("E130", "own")}}});
    int32_t recno = FindClientRecord("1234");
    TClientRecord client;
    ASSERT_TRUE(ReadClientRecord(recno, client, Session::Station()));
    // The account's block links back to itself; account "0" has a chain longer than forty blocks.
    TCodeBlock b;
    ASSERT_TRUE(ReadCodeBlock(client.Partitions[0].FirstCodeBlock, b));
    // The block now names itself as its successor, so a search that finds no match in it would go
    // round for ever without a check.
    b.NextBlock = client.Partitions[0].FirstCodeBlock;
    int32_t at = client.Partitions[0].FirstCodeBlock;
    // The number passed in says where to write: the block's own number overwrites it in place. The
    // loop below passes -1 instead and gets the number of a new block back.
    ASSERT_TRUE(WriteCodeBlock(b, at).ok());
    Account("0", {{0, {Code("ZZ1", "general")}}});
    TClientRecord general;
    ASSERT_TRUE(ReadClientRecord(FindClientRecord("0"), general, Session::Station()));
    int32_t first = -1;
    // Built from the tail: the first block written ends the chain with -1, and each later one
    // points at the block before it. After 45 rounds `first` is the head.
    for (int k = 0; k < 45; ++k) {
        TCodeBlock link;
        link.NextBlock = first;
        int32_t n = -1;
        ASSERT_TRUE(WriteCodeBlock(link, n).ok());
        first = n;
    }
    // The long chain takes the place of the table saved just above, and the account must be saved
    // again for the search to see it.
    general.Partitions[0].FirstCodeBlock = first;
    ASSERT_GE(test::SaveClientNumber(general), 0);

    // AB99 has the form that allows the fallback, so after the circular chain of 1234 the search
    // goes on to the long one of account "0". Both must end, leaving an ordinary unknown code with
    // the damage reported.
    Interpretation r = Interpret("1234", "AB99");
    EXPECT_FALSE(r.matched);
    EXPECT_EQ(r.event.type, kEventUnknownCode);
    EXPECT_TRUE(r.search.fallbackUsed);
    EXPECT_TRUE(r.search.problem.IsCorruption()) << r.search.problem.ToString();
    // E130 stands in the block itself, so it is found before the bad link is followed.
    EXPECT_TRUE(Interpret("1234", "E130").matched);
}

TEST_F(InterpretTest, DeactivationsAndInactiveAccounts) {
    const int32_t recno =
        Account("1234", {{0, {Code("E130", "Burglary"), Code("E131", "Fire")}}, {1, {Code("E130", "Shed")}}});
    // A marker is 21 bytes: the pattern's length, then up to 20 characters padded with zeros.
    // "E130,E131" gives a first byte of 9. The `size` argument cuts or extends the finished bytes
    // to make a marker of the wrong length.
    auto marker = [&](const std::string& name, std::string_view pattern, size_t size = 21) {
        std::string bytes(21, '\0');
        bytes[0] = static_cast<char>(pattern.size());
        bytes.replace(1, pattern.size(), pattern);
        bytes.resize(size, '\0');
        WriteDataFile(name, bytes);
    };

    // A partition-1 marker with an empty pattern: every code of partition 1 is in test mode.
    marker("1234.Z1", "");
    // The usual description is kept inside "Test (...)", for unknown codes as well. Partition 0
    // has no marker yet and shows that the partition-1 marker does not reach it.
    struct Case {
        const char* code;
        int partition;
        uint8_t type;
        const char* text;
    } testMode[] = {
        {"E130", 1, kEventTestMode, "   E130 > Test (Shed)"},
        {"E999", 1, kEventTestMode, "   E999 > Test (This Alarm code is unknown)"},
        {"E130", 0, kCodeTypeNone, "   E130 > Burglary"},
    };
    for (const auto& c : testMode) {
        Interpretation r = Interpret("1234", c.code, c.partition);
        EXPECT_EQ(r.event.type, c.type) << c.code << " " << c.partition;
        EXPECT_EQ(r.event.text, c.text) << c.code << " " << c.partition;
        // A code in test mode counts as not matched even when its entry was found, as with "Shed".
        EXPECT_EQ(r.matched, c.type != kEventTestMode);
    }

    // A code pattern deactivates the codes it matches.
    marker("1234.Z1", "E130,E131");
    // Partition 1 has no entry for E131, yet the event is a deactivated code and not an unknown
    // one: the marker's pattern is enough. E132 lies outside the pattern and stays unknown.
    EXPECT_EQ(Interpret("1234", "E131", 1).event.type, kEventDeactivatedCode);
    EXPECT_EQ(Interpret("1234", "E131", 1).event.text, "   E131 > Inactive account/code");
    EXPECT_EQ(Interpret("1234", "E132", 1).event.type, kEventUnknownCode);

    // The account's ".Z0" marker counts only when the partition has no marker of its own.
    marker("1234.Z0", "E132");
    EXPECT_EQ(Interpret("1234", "E132", 1).event.type, kEventUnknownCode);
    // Partition 2 has neither marker nor codes, so ".Z0" decides and the table of partition 0 is
    // used. E132 fits that marker's pattern; E130 does not and is found as usual.
    EXPECT_EQ(Interpret("1234", "E132", 2).event.type, kEventDeactivatedCode);
    EXPECT_EQ(Interpret("1234", "E130", 2).event.type, kCodeTypeNone);

    // A marker of the wrong size is erased and counts as absent; then ".Z0" applies.
    marker("1234.Z1", "E131", 20);
    // Had the 20-byte marker still counted, its pattern E131 would have left E132 an unknown code.
    EXPECT_EQ(Interpret("1234", "E132", 1).event.type, kEventDeactivatedCode);
    EXPECT_FALSE(std::filesystem::exists(root_ + "/KORV/1234.Z1"));

    // An inactive account's event goes to account "0".
    ASSERT_TRUE(SetClientInactive(recno).ok());
    // The client is emptied, so the text itself names the account and code that were received:
    // "[1234  E130]".
    Interpretation r = Interpret("1234", "E130");
    EXPECT_FALSE(r.matched);
    EXPECT_EQ(r.event.type, kEventInactiveAccount);
    EXPECT_EQ(r.event.text, "          [1234  E130] Inactive account/code");
    EXPECT_TRUE(r.client->Account.empty());
    EXPECT_TRUE(r.code.empty());
}

TEST_F(InterpretTest, ProcedureTwoInsideItsWindowAndAtWeekends) {
    // Window times are numbers of the form hours times 100 plus minutes, so 2200 to 600 runs from
    // 22:00 over midnight to 06:00.
    TCodeEntry night = Code("N", "Night");
    night.Procedure1 = "DAY";
    night.Procedure2 = "NIGHT";
    night.WindowStart = 2200;
    night.WindowEnd = 600;
    // The other entries are copies, so that pattern and window are all that differ and the same
    // two procedures tell which was chosen.
    TCodeEntry office = night;
    office.CodePattern = "O";
    office.WindowStart = 900;
    office.WindowEnd = 1700;
    TCodeEntry none = night;
    none.CodePattern = "S";
    // Equal start and end mean no window at all, not one of a single minute. The S case tries this
    // at exactly 08:00 on a Sunday, and even the weekend does not bring the second procedure.
    none.WindowStart = 800;
    none.WindowEnd = 800;
    Account("1234", {{0, {night, office, none}}});
    // Both ends belong to the window: 22:00 and 06:00 give NIGHT, 06:01 gives DAY. The 16th and
    // 17th are a Saturday and a Sunday, when N takes the second procedure at noon, outside its
    // window.
    struct Case {
        platform::LocalDateTime when;
        const char* code;
        const char* procedure;
    } cases[] = {
        {{2006, 12, 13, 23, 30, 0}, "N", "NIGHT"}, {{2006, 12, 13, 5, 0, 0}, "N", "NIGHT"},
        {{2006, 12, 13, 22, 0, 0}, "N", "NIGHT"},  {{2006, 12, 13, 6, 0, 0}, "N", "NIGHT"},
        {{2006, 12, 13, 6, 1, 0}, "N", "DAY"},     {{2006, 12, 13, 12, 0, 0}, "N", "DAY"},
        {{2006, 12, 17, 12, 0, 0}, "N", "NIGHT"},  {{2006, 12, 16, 12, 0, 0}, "N", "NIGHT"},
        {{2006, 12, 13, 12, 0, 0}, "O", "NIGHT"},  {{2006, 12, 13, 17, 1, 0}, "O", "DAY"},
        {{2006, 12, 13, 8, 59, 0}, "O", "DAY"},    {{2006, 12, 17, 8, 0, 0}, "S", "DAY"},
    };
    for (const auto& c : cases) {
        clock_.Set(c.when);
        EXPECT_EQ(Interpret("1234", c.code).event.procedure, c.procedure)
            << c.code << " day " << c.when.day << " " << c.when.hour << ":" << c.when.minute;
    }
}

TEST_F(InterpretTest, NoticeFromTheCodeOrFromTheConfiguredPriorities) {
    TCodeEntry flagged = Code("F", "flagged");
    flagged.NoticeFlag = 1;
    TCodeEntry p0 = Code("P0", "p0");
    TCodeEntry p3 = Code("P3", "p3");
    p3.Priority = 3;
    TCodeEntry p9 = Code("P9", "p9");
    p9.Priority = 9;
    Account("1234", {{0, {flagged, p0, p3, p9}}});
    // Positions count from one: in "1010" the third character is a 1, so priority 3 brings the
    // notice, and priority 9 lies past the end and does not. The longer string below has its 1 in
    // ninth place.
    config_.NoticePriorities = "1010";
    struct Case {
        const char* code;
        int32_t notice;
    } cases[] = {{"F", 4242}, {"P0", -1}, {"P3", 4242}, {"P9", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(Interpret("1234", c.code).event.noticeOffset, c.notice) << c.code;
    config_.NoticePriorities = "000000001";
    EXPECT_EQ(Interpret("1234", "P9").event.noticeOffset, 4242);
}

TEST_F(InterpretTest, OpeningsAndClosingsNameTheUserAndMarkTheArmedState) {
    // The entry is cleared before name and code are set, so that the remaining fields hold the
    // values of an empty entry. The user code is a pattern list: "12,22" gives one person an
    // opening and a closing code.
    auto user = [](std::string_view name, std::string_view code) {
        TUserEntry u;
        ClearUserEntry(u);
        u.UserName = name;
        u.UserCode = code;
        return u;
    };
    TUserEntry hot = user("Bob", "13,23");
    hot.HotUser = 1;
    TUserEntry weekdays = user("Cy", "14");
    // The days count from Sunday as 0, so the zero at index 3 is Wednesday, the day of the
    // fixture's clock.
    weekdays.AuthorisedDays = {1, 1, 1, 0, 1, 1, 1}; // not on Wednesday
    TUserEntry away = user("Di", "15");
    // The 13th falls between the 10th and the 20th, so Di's opening counts as unauthorized
    // although her days are not restricted here.
    away.AbsenceBegin = {2006, 12, 10, 0};
    away.AbsenceEnd = {2006, 12, 20, 3};
    Account("1234", {{0, {Code("10..19", "Opening", kCodeTypeOpening), Code("20..29", "Closing", kCodeTypeClosing)}}},
            {{0, {user("Ann", "12,22"), hot, weekdays, away}}});

    // Code 16 fits the opening range but no user, so the text has no "By" and the opening stays an
    // ordinary one. An unauthorized or hot user's opening still marks the area disarmed.
    struct Case {
        const char* code;
        uint8_t type;
        const char* text;
        const char* armed;
    } cases[] = {
        {"12", kEventOpening, "     12 > Opening By Ann", "disarmed 1234 0 13 12"},
        {"13", kEventHotUserOpening, "     13 > Opening By Bob (Hot User)", "disarmed 1234 0 13 12"},
        {"14", kEventUnauthorizedOpening, "     14 > Opening By Cy (Unauthorized)", "disarmed 1234 0 13 12"},
        {"15", kEventUnauthorizedOpening, "     15 > Opening By Di (Unauthorized)", "disarmed 1234 0 13 12"},
        {"16", kEventOpening, "     16 > Opening", "disarmed 1234 0 13 12"},
        {"22", kEventClosing, "     22 > Closing By Ann", "armed 1234 0 13 12"},
        {"23", kEventHotUserClosing, "     23 > Closing By Bob (Hot User)", "armed 1234 0 13 12"},
    };
    for (const auto& c : cases) {
        // Written anew for each case, because a closing erases it and the next case must start
        // with the delay pending.
        WriteDataFile("1234.R0", std::string(14, '\0'));
        RecordingHooks hooks;
        Interpretation r = Interpret("1234", c.code, 0, &hooks);
        EXPECT_TRUE(r.matched);
        EXPECT_EQ(r.event.type, c.type) << c.code;
        EXPECT_EQ(r.event.text, c.text) << c.code;
        // Exactly one call: with the schedule inactive there is no evaluation, just the change of
        // the armed state.
        EXPECT_EQ(hooks.calls, std::vector<std::string>{c.armed}) << c.code;
        // A closing ends the partition's closing delay.
        EXPECT_EQ(std::filesystem::exists(root_ + "/KORV/1234.R0"), r.event.type == kEventOpening ||
                                                                        r.event.type == kEventHotUserOpening ||
                                                                        r.event.type == kEventUnauthorizedOpening)
            << c.code;
    }

    // With an active schedule the evaluation decides: out of schedule, or the day that decided.
    RecordingHooks outside;
    outside.scheduleActive = true;
    outside.scheduleType = kEventOpeningOutside;
    Interpretation r = Interpret("1234", "12", 0, &outside);
    EXPECT_EQ(r.event.type, kEventOpeningOutside);
    EXPECT_EQ(r.event.text, "     12 > Opening By Ann (Unscheduled)");
    // The schedule is evaluated before the armed state is set, and an opening outside it still
    // disarms the area.
    EXPECT_EQ(outside.calls, (std::vector<std::string>{"schedule opening", "disarmed 1234 0 13 12"}));

    RecordingHooks tuesday;
    tuesday.scheduleActive = true;
    tuesday.scheduleWeekday = 2; // yesterday's block decided: Cy may open on Tuesdays
    // Index 2 of Cy's days is allowed, so the same code 14 that was unauthorized on Wednesday is
    // now an ordinary opening.
    EXPECT_EQ(Interpret("1234", "14", 0, &tuesday).event.type, kEventOpening);
    RecordingHooks inactive;
    inactive.scheduleWeekday = 2; // an inactive schedule is not evaluated
    EXPECT_EQ(Interpret("1234", "14", 0, &inactive).event.type, kEventUnauthorizedOpening);
    EXPECT_EQ(inactive.calls, std::vector<std::string>{"disarmed 1234 0 13 12"});

    RecordingHooks closingOutside;
    closingOutside.scheduleActive = true;
    closingOutside.scheduleType = kEventClosingOutside;
    // Code 29 fits the closing range and no user, so the remark follows the description directly.
    r = Interpret("1234", "29", 0, &closingOutside);
    EXPECT_EQ(r.event.text, "     29 > Closing (Unscheduled)");
    EXPECT_EQ(closingOutside.calls, (std::vector<std::string>{"schedule closing", "armed 1234 0 13 12"}));
}

TEST_F(InterpretTest, TestSignalsAndGuardRounds) {
    Account("1234", {{0, {Code("T", "Auto test", kCodeTypeTestSignal), Code("G", "Round", kCodeTypeGuardRound)}}});
    Account("55", {{0, {Code("T", "Auto test", kCodeTypeTestSignal)}}});
    TClientRecord linked;
    ASSERT_TRUE(ReadClientRecord(FindClientRecord("55"), linked, Session::Station()));
    // Account 1234 above keeps its links at -1, while 55 is saved again with real ones. The two
    // accounts show the same test signal without and with a record to restamp.
    linked.TestSignalLink = 3;
    linked.GuardTourLink = 8;
    ASSERT_GE(test::SaveClientNumber(linked), 0);

    RecordingHooks hooks;
    // Without a link there is nothing to restamp: the hook is not called and the text says so
    // instead.
    EXPECT_EQ(Interpret("1234", "T", 0, &hooks).event.text, "      T > Auto test *** AUTO TEST POINTER = -1");
    EXPECT_TRUE(hooks.calls.empty());
    EXPECT_EQ(Interpret("55", "T", 0, &hooks).event.text, "      T > Auto test");
    EXPECT_EQ(hooks.calls, std::vector<std::string>{"autotest 3"});

    RecordingHooks guard;
    guard.guardType = kEventGuardRoundMissing;
    Interpretation r = Interpret("1234", "G", 0, &guard);
    // Unlike the test signal, a guard round is passed to the hook even with a link of -1, and the
    // hook's answer becomes the event's type.
    EXPECT_EQ(guard.calls, std::vector<std::string>{"guard -1"});
    EXPECT_EQ(r.event.type, kEventGuardRoundMissing);
    EXPECT_EQ(r.event.text, "      G > Round (Unscheduled)");
}

TEST_F(CodeTableTest, SpecialCodesTakeTheFirstCodeOfTheirTypeWithAProcedure) {
    // A procedure of nothing but spaces counts as none, so this entry is passed over although it
    // comes first. The third opening entry would show by its "9" if the search ran on past the
    // second.
    TCodeEntry blank = Code("O1", "", kCodeTypeOpening);
    blank.Procedure1 = "   ";
    TCodeEntry opening = Code("O2", "", kCodeTypeOpening);
    opening.Procedure1 = "01 6";
    opening.Priority = 4;
    opening.NoteLink = 9;
    TCodeEntry later = opening;
    later.Procedure1 = "9";
    for (int i = 0; i < 12; ++i)
        (*table_)[i] = Code("C" + std::to_string(i));
    (*table_)[12] = blank;
    (*table_)[13] = opening;
    (*table_)[14] = later;
    // The number of the table's first block is all the lookup needs; no account is involved.
    const int32_t first = Save();

    TEventRecord event;
    ClearEvent(event);
    // The spaces inside "01 6" are copied as they are; priority and note come from the same entry.
    ApplySpecialCode(first, kCodeTypeOpening, event);
    EXPECT_EQ(event.procedure, "01 6");
    EXPECT_EQ(event.priority, 4);
    EXPECT_EQ(event.codeNoteRecord, 9);

    ClearEvent(event);
    // The table has no closing code, so the event gets all the procedure steps, priority 0 and no
    // note.
    ApplySpecialCode(first, kCodeTypeClosing, event);
    EXPECT_EQ(event.procedure, kAllProcedureSteps);
    EXPECT_EQ(event.priority, 0);
    EXPECT_EQ(event.codeNoteRecord, -1);
}

// --- The store driver ---

class CodesVerbTest : public test::TempDataRoot {
protected:
    // Each run gets a fixed time, because windows and note periods depend on it. The base class
    // must be named in the call, since this method hides the one it calls.
    test::RunResult Korvstore(std::vector<std::string> args, std::string_view now = "2006-12-13T12:00:00") {
        return TempDataRoot::Korvstore(args, test::KorvstoreRun::As("A", std::string(now)));
    }
};

TEST_F(CodesVerbTest, SetListInterpretAndDelete) {
    // The account has to exist first; the commands refuse an unknown one, as the last checks show
    // for 999.
    ASSERT_EQ(Korvstore({"account", "add", "1234", "Smith"}).exitCode, 0);
    // Pattern and second procedure are typed in small letters and come back as "E130" and "9A".
    // Rows count from 1 here, unlike the index in the search result.
    auto r = Korvstore({"code",          "set",
                        "1234",          "0",
                        "--pattern",     "e130",
                        "--description", "Burglary",
                        "--priority",    "3",
                        "--proc1",       "016",
                        "--proc2",       "9a",
                        "--window",      "22:00-06:00",
                        "--ticket",      "service",
                        "--note-line",   "Call the owner",
                        "--note-line",   "Dog in the yard",
                        "--note-begin",  "2006-12-01",
                        "--note-end",    "2006-12-31"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "code E130 written at row 1 of account 1234 partition 0\n");
    r = Korvstore(
        {"code", "set", "1234", "0", "--pattern", "R1..R9", "--description", "Restore", "--type", "auto-log"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "code R1..R9 written at row 2 of account 1234 partition 0\n");

    r = Korvstore({"codes", "1234", "0", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A note link of 0 is a real link, to the first note record; no note would be -1.
    EXPECT_NE(r.out.find("\"row\":1,\"pattern\":\"E130\",\"description\":\"Burglary\",\"type\":\"none\",\"priority\":3,"
                         "\"delay\":0,\"ticket\":\"service\",\"notice\":false,\"procedure1\":\"016\",\"procedure2\":"
                         "\"9A\",\"window\":\"22:00-06:00\",\"note_link\":0,\"note\":{\"lines\":[\"Call the owner\","
                         "\"Dog in the yard\""),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"begin\":\"2006/12/01\",\"end\":\"2006/12/31\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"row\":2,\"pattern\":\"R1..R9\",\"description\":\"Restore\",\"type\":\"auto-log\""),
              std::string::npos)
        << r.out;

    // What the intake would make of it, with the note inside its period and after it.
    r = Korvstore({"interpret", "1234", "0E130", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"matched\":true,\"account\":\"1234\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"type\":255,\"priority\":3,\"delay\":0,\"ticket\":1,\"note_link\":0,\"notice_offset\":-1,"
                         "\"procedure\":\"016\",\"text\":\"   E130 > Burglary\""),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"note\":{\"lines\":[\"Call the owner\""), std::string::npos) << r.out;
    // Monday 23:30 is inside the window and a day after the note's end, so the second procedure
    // appears and the note does not.
    r = Korvstore({"interpret", "1234", "E130", "--json"}, "2007-01-01T23:30:00");
    EXPECT_NE(r.out.find("\"procedure\":\"9A\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"note\":null"), std::string::npos) << r.out;
    r = Korvstore({"interpret", "1234", "R5"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("type: 1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("text:      R5 > Restore\n"), std::string::npos) << r.out;
    // Partition 3 has no codes, so the answer names both the partition asked for and the one whose
    // table was used.
    r = Korvstore({"interpret", "1234", "X77", "--partition", "3"});
    EXPECT_NE(r.out.find("partition: 3 (codes of partition 0)\ntype: 11\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("text:     X77 > This Alarm code is unknown\n"), std::string::npos) << r.out;

    // Deleting the first row moves the second up and releases the first one's note.
    r = Korvstore({"code", "delete", "1234", "0", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Korvstore({"codes", "1234", "0"});
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // restore code is now the first row.
    EXPECT_EQ(r.out.rfind("1\tR1..R9\tRestore\tauto-log", 0), 0u) << r.out;
    std::vector<int32_t> freeNotes;
    // The deleted row's note was record 0, which must now be the one free record.
    ASSERT_TRUE(ReadFreeList(kCodeNoteFreeListFile, &freeNotes));
    EXPECT_EQ(freeNotes, std::vector<int32_t>{0});

    // Refusals and usage errors.
    EXPECT_EQ(Korvstore({"codes", "999", "0"}).exitCode, 1);
    EXPECT_EQ(Korvstore({"codes", "1234", "11"}).exitCode, 2);
    EXPECT_EQ(Korvstore({"code", "set", "1234", "0", "--pattern", "123456789012345678901"}).exitCode, 1);
    EXPECT_EQ(Korvstore({"code", "set", "1234", "0", "--priority", "10"}).exitCode, 2);
    EXPECT_EQ(Korvstore({"interpret", "999", "E130"}).exitCode, 1);
}

} // namespace
} // namespace korv
