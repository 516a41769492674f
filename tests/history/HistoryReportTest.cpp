// The history report writer on the three-month station: whole files against the expected reports laid
// out by hand, then the edge cases of the filters and the walks.
#include "history/HistoryReport.h"
#include "platform/SharedFile.h"
#include "store/accounts/Clients.h"
#include "store/accounts/Groups.h"
#include "store/accounts/NewClients.h"
#include "store/events/ActivityMap.h"
#include "store/text/LangueTable.h"
#include "tests/history/HistoryFixture.h"
#include "tests/util/Accounts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <thread>

namespace korv::test {
namespace {

using K = THistoryKind;

// The brackets make empty lines, and blanks at either end of a line, visible in a failure message.
std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines)
        out += "[" + l + "]\n";
    return out;
}

size_t CountContaining(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(),
                                             [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

class HistoryReportTest : public HistoryFixture {};

// Compared byte for byte, so a change in spacing or RTF marks fails too; the message shows both
// files as plain lines to make the difference readable.
TEST_F(HistoryReportTest, ReportsMatchTheExpectedFiles) {
    BuildThreeMonths();
    const struct {
        K kind;
        const char* golden;
    } cases[] = {
        {K::DetailedByAccount, "history_kind1.txt"},
        {K::DetailedByPartition, "history_kind3.txt"},
        {K::ChronologicalDetailed, "history_kind5.txt"},
    };
    for (const auto& c : cases) {
        const std::string got = RunReport(ThreeMonths(c.kind));
        const std::string want = ExpectedReport(c.golden);
        EXPECT_EQ(got, want) << c.golden << "\n--- written:\n"
                             << Joined(ReportLines(got)) << "--- expected:\n"
                             << Joined(ReportLines(want));
    }
}

// A month of events that the filters tell apart, on top of the three months.
class HistoryEdgeTest : public HistoryFixture {
protected:
    void SetUp() override {
        HistoryFixture::SetUp();
        BuildThreeMonths();
        // The events are chosen so that each filter splits them. 99 is a shorter code than 130,
        // 1000 a longer one, and 0130 differs from 130 by its zero. Opening has priority 1 like
        // Burglary but is typed, so digits must pass it over. Panic carries the only ticket in
        // May. The late closing and the early opening sit on either side of midnight, and the noon
        // opening falls outside the night window.
        StoreEvent({"101", 2006, 5, 2, 8, 0, "    130 > Burglary", kEventNone, 1});
        StoreEvent({"101", 2006, 5, 2, 9, 0, "     99 > Low battery", kEventNone, 2});
        FixtureEvent panic{"101", 2006, 5, 2, 10, 0, "    140 > Panic", kEventNone, 3};
        panic.ticket = 1;
        StoreEvent(panic);
        StoreEvent({"101", 2006, 5, 2, 11, 0, "    401 > Opening", kEventOpening, 1});
        StoreEvent({"101", 2006, 5, 2, 12, 0, "   1000 > Trouble", kEventNone, 1});
        StoreEvent({"101", 2006, 5, 2, 13, 0, "   0130 > Zone 130", kEventNone, 1});
        StoreEvent({"102", 2006, 5, 3, 23, 30, "    402 > Closing late", kEventClosing});
        StoreEvent({"102", 2006, 5, 4, 5, 30, "    401 > Opening early", kEventOpening});
        StoreEvent({"102", 2006, 5, 4, 12, 0, "    401 > Opening noon", kEventOpening});
    }
    // Puts the account into each of `groups` (made already).
    static void JoinGroups(const std::string& account, std::initializer_list<const char*> groups) {
        TClientRecord client;
        int32_t recno = -1;
        LoadClient(account, recno, client, Session::Station());
        for (const char* group : groups)
            ASSERT_TRUE(AddClientToGroup(group, &client.GroupSlots, account));
        ASSERT_GE(SaveClientNumber(client), 0);
    }
    static THistoryRequest May(K kind) {
        THistoryRequest r = ThreeMonths(kind);
        r.beginDate = TDateRec{2006, 5, 1, 1};
        r.endDate = TDateRec{2006, 5, 31, 3};
        return r;
    }
};

TEST_F(HistoryEdgeTest, FiltersTable) {
    struct Case {
        const char* what;
        std::function<void(THistoryRequest&)> set;
        // Texts are looked for in the whole report, headings included, so a row can check a title
        // as well as its events. The partition row expects no text at all to be present: May's
        // events are all in partition 0, and it asks for 1.
        std::vector<std::string> present, absent;
    } cases[] = {
        {"digits alone: untyped events of those priorities, no typed event",
         [](THistoryRequest& r) { r.types = "1"; },
         {"Burglary", "Trouble", "Zone 130"},
         {"Low battery", "Panic", "Opening", "Closing"}},
        {"H alone: every event with a service ticket",
         [](THistoryRequest& r) { r.types = "H"; },
         {"Panic"},
         {"Burglary", "Opening", "Trouble"}},
        {"code range 130..150, length first",
         [](THistoryRequest& r) { r.codeText = "130..150"; },
         {"Burglary", "Panic"},
         {"Low battery", "Trouble", "Zone 130", "Opening"}},
        {"0130 typed is 130; the event coded 0130 is not",
         [](THistoryRequest& r) { r.codeText = "0130"; },
         {"Burglary"},
         {"Zone 130", "Panic"}},
        {"a daily window across midnight takes the nights",
         [](THistoryRequest& r) {
             // From 22:00 to 06:00: 23:30 on the 3rd and 05:30 on the 4th pass, 08:00 and 12:00 do
             // not.
             r.daily = true;
             r.beginTime = 2200;
             r.endTime = 600;
         },
         {"Closing late", "Opening early"},
         {"Opening noon", "Burglary"}},
        {"E alone titles kinds 1 and 2 as openings and closings",
         [](THistoryRequest& r) { r.types = "E"; },
         {"Opening/Closing report", "Opening early"},
         {"Summary events", "Events Of Accounts", "Burglary"}},
        {"E alone titles kinds 3 and 4 as chronological openings and closings",
         [](THistoryRequest& r) {
             r.types = "E";
             r.kind = K::SummaryByPartition;
         },
         {"Chronological opening/closing report"},
         {"Summary events"}},
        {"E alone leaves the chronological kinds their own title",
         [](THistoryRequest& r) {
             r.types = "E";
             r.kind = K::ChronologicalSummary;
         },
         {"Chronological report (summary)", "Opening early"},
         {"Opening/Closing report"}},
        {"a code text keeps the default title away",
         [](THistoryRequest& r) {
             // Both filters apply: code 401 leaves out the closing, coded 402, although E takes
             // it. With a code text the report keeps its usual heading.
             r.types = "E";
             r.codeText = "401";
         },
         {"Summary events", "Opening early"},
         {"Opening/Closing report", "Closing late"}},
        {"partitions: only those checked",
         [](THistoryRequest& r) { r.partitions = "1"; },
         {},
         {"Burglary", "Opening early"}},
    };
    for (const Case& c : cases) {
        THistoryRequest r = May(K::SummaryByAccount);
        c.set(r);
        const std::vector<std::string> lines = ReportLines(RunReport(r));
        for (const auto& text : c.present)
            EXPECT_GE(CountContaining(lines, text), 1u) << c.what << ": " << text << "\n" << Joined(lines);
        for (const auto& text : c.absent)
            EXPECT_EQ(CountContaining(lines, text), 0u) << c.what << ": " << text << "\n" << Joined(lines);
    }
}

TEST_F(HistoryEdgeTest, CoverOnlyForSeveralAccountsActiveInTheFirstMonth) {
    // Several accounts with events in the first month: the cover comes first, 20 empty lines.
    std::vector<std::string> lines = ReportLines(RunReport(May(K::SummaryByAccount)));
    // Stops the test before lines[20] is read from a shorter report. Indexes 0 to 19 are the empty
    // lines, and 20 holds the installation's name.
    ASSERT_GT(lines.size(), 21u);
    EXPECT_EQ(lines[20], std::string(49, ' ') + "Northwind Central");
    EXPECT_EQ(CountContaining(lines, "Events Of Accounts (Summary)"), 1u);

    // One account: no cover.
    THistoryRequest one = May(K::SummaryByAccount);
    one.startAccount = one.endAccount = "101";
    lines = ReportLines(RunReport(one));
    ASSERT_GT(lines.size(), 2u);
    EXPECT_EQ(lines[1].substr(0, 6), "AC101 ");
    EXPECT_EQ(CountContaining(lines, "Events Of Accounts"), 0u);

    // No account with events in the first month (April has no folder): no cover, the events still.
    THistoryRequest fromApril = May(K::SummaryByAccount);
    // The range now opens with a month that holds nothing. The cover depends on that first month,
    // so it is missing although both accounts have events in May.
    fromApril.beginDate = TDateRec{2006, 4, 1, 6};
    lines = ReportLines(RunReport(fromApril));
    EXPECT_EQ(CountContaining(lines, "Events Of Accounts"), 0u);
    EXPECT_EQ(CountContaining(lines, "Burglary"), 1u);
}

TEST_F(HistoryEdgeTest, EveryReportThatPrintedEndsWithAPageMark) {
    for (int kind = 1; kind <= 6; ++kind) {
        const std::vector<std::string> lines = ReportLines(RunReport(May(static_cast<K>(kind))));
        // Guards lines.back(), which is undefined on an empty vector.
        ASSERT_FALSE(lines.empty()) << kind;
        EXPECT_EQ(lines.back(), "\\page") << kind;
        // No page mark follows another: nothing prints an empty page.
        for (size_t i = 1; i < lines.size(); ++i)
            EXPECT_FALSE(lines[i] == "\\page" && lines[i - 1] == "\\page") << kind << " at line " << i;
    }
    // A report that found nothing is the file's frame alone.
    THistoryRequest none = May(K::ChronologicalSummary);
    none.beginDate = TDateRec{2007, 1, 1, 1};
    none.endDate = TDateRec{2007, 1, 31, 3};
    // Not even a page mark: the braces, the RTF opening and one line end are the whole file.
    EXPECT_EQ(RunReport(none), "{\\rtf1\r\n}");
}

// Ten events a day from 1 to 12 June. At 51 to a page, 120 events fill two pages and leave 18 for
// a third, so there is no page 4. Page 2 starts with event 51, on 6 June; event 50 of the same day
// closed page 1, so the date is there only because a new page repeats it.
TEST_F(HistoryEdgeTest, PagesHoldFortyOrFiftyLinesAndRestartPerAccount) {
    // 120 events of one account in June: summary pages of 51 lines (the counter starts a page past 50).
    for (int i = 0; i < 120; ++i)
        StoreEvent({"102", 2006, 6, 1 + i / 10, 8, i % 10, "    500 > Event " + std::to_string(i), kEventNone, 1});
    THistoryRequest r = May(K::SummaryByAccount);
    r.beginDate = TDateRec{2006, 6, 1, 4};
    r.endDate = TDateRec{2006, 6, 30, 5};
    const std::vector<std::string> lines = ReportLines(RunReport(r));
    EXPECT_EQ(CountContaining(lines, "Page 1"), 1u);
    EXPECT_EQ(CountContaining(lines, "Page 2"), 1u);
    EXPECT_EQ(CountContaining(lines, "Page 3"), 1u);
    EXPECT_EQ(CountContaining(lines, "Page 4"), 0u);
    EXPECT_EQ(CountContaining(lines, "> Event "), 120u);
    // A new page shows the date again on its first line.
    const auto page2 = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string& l) { return l.find("Page 2") != std::string::npos; });
    ASSERT_NE(page2, lines.end());
    EXPECT_EQ((page2 + 8)->substr(0, 13), "Tue 06/06/06 ") << *(page2 + 8);
}

// A walk over the accounts reads their files through one batch for many accounts: forty accounts
// more cost their month reads, not an open of each account file for each of them.
TEST_F(HistoryEdgeTest, AWalkOpensTheAccountFilesOnceForManyAccounts) {
    const K kinds[] = {K::DetailedByAccount, K::ChronologicalDetailed};
    // The counter runs on from report to report, so the cost of one is the difference between two
    // readings. The second value tells how many of the added accounts' events were printed.
    auto opens = [&](K kind) {
        const uint64_t before = platform::ReadFileCounters().opens;
        const std::vector<std::string> lines = ReportLines(RunReport(May(kind)));
        return std::pair(platform::ReadFileCounters().opens - before, CountContaining(lines, "Intruder"));
    };
    // The baseline, taken with the station's three accounts before the forty are added.
    std::vector<uint64_t> few;
    for (K kind : kinds)
        few.push_back(opens(kind).first);
    constexpr int kMore = 40;
    for (int i = 0; i < kMore; ++i) {
        // Accounts 20 to 59: two characters, so length-first order puts them inside 0 to 102.
        const std::string account = std::to_string(20 + i);
        AddAccount(account, "Shop " + account);
        StoreEvent({account, 2006, 5, 5, 8, i, "    130 > Intruder", kEventNone, 1});
    }
    for (size_t k = 0; k < std::size(kinds); ++k) {
        SCOPED_TRACE(static_cast<int>(kinds[k]));
        const auto [many, printed] = opens(kinds[k]);
        // A report that skipped the new accounts would open few files as well, so the printed
        // events are counted too. Fewer than forty extra opens means less than one per added
        // account.
        EXPECT_EQ(printed, static_cast<size_t>(kMore));
        EXPECT_LT(many - few[k], static_cast<uint64_t>(kMore)) << few[k] << " opens, then " << many;
    }
}

TEST_F(HistoryEdgeTest, AnEventWithMoreThan255ActionsListsThemAll) {
    // 300 is past 255, the most a single byte can count. The actions run one a minute from 08:00,
    // so action 299 falls at 12:59.
    const int32_t n = StoreEvent({"99", 2006, 7, 3, 8, 0, "    130 > Burglary", kEventNone, 1});
    for (int i = 0; i < 300; ++i)
        AddActionTo("200607", n, "99", 8 + i / 60, i % 60, 1, "Step " + std::to_string(i), "");
    THistoryRequest r = May(K::DetailedByAccount);
    r.beginDate = TDateRec{2006, 7, 1, 6};
    r.endDate = TDateRec{2006, 7, 31, 1};
    const std::vector<std::string> lines = ReportLines(RunReport(r));
    EXPECT_EQ(CountContaining(lines, "Step "), 300u);
    // Text, backslash, comment, then the operator number in brackets; the comment is empty here,
    // which leaves the two blanks.
    EXPECT_EQ(CountContaining(lines, "Step 299 \\  (1)"), 1u);
}

TEST_F(HistoryEdgeTest, AccountsHiddenFromTheOperatorArePassedOverNotEndTheReport) {
    ASSERT_TRUE(CreateGroup("NORTH").ok());
    JoinGroups("101", {"NORTH"});
    Session restricted = session_;
    restricted.groupFilter = "NORTH";

    // Account 99, hidden, comes first: the walk goes on to 101 and leaves 102 out.
    for (K kind : {K::SummaryByAccount, K::ChronologicalSummary}) {
        const std::vector<std::string> lines = ReportLines(RunReport(May(kind), nullptr, &restricted));
        EXPECT_EQ(CountContaining(lines, "Burglary"), 1u) << static_cast<int>(kind) << "\n" << Joined(lines);
        EXPECT_EQ(CountContaining(lines, "Opening early"), 0u) << static_cast<int>(kind);
        // The name is looked for as well, so that a hidden account does not leave a heading
        // behind.
        EXPECT_EQ(CountContaining(lines, "Lemieux"), 0u) << static_cast<int>(kind);
    }
}

TEST_F(HistoryEdgeTest, GroupsAndTheExclusionGroup) {
    ASSERT_TRUE(CreateGroup("NORTH").ok());
    ASSERT_TRUE(CreateGroup("SOUTH").ok());
    JoinGroups("101", {"NORTH"});
    JoinGroups("102", {"NORTH", "SOUTH"});
    std::string groupFile;
    // Four of the five places are empty and put no limit on the result, so the file lists NORTH's
    // members, 101 and 102.
    ASSERT_TRUE(GroupListsIntersect({"NORTH", "", "", "", ""}, &groupFile, 1));
    for (K kind : {K::SummaryByAccount, K::ChronologicalSummary}) {
        THistoryRequest r = May(kind);
        r.groupFile = groupFile;
        std::vector<std::string> lines = ReportLines(RunReport(r));
        EXPECT_EQ(CountContaining(lines, "Burglary"), 1u) << static_cast<int>(kind);
        EXPECT_EQ(CountContaining(lines, "Opening early"), 1u) << static_cast<int>(kind);
        // Exclusion wins over membership: 102 is in NORTH and in SOUTH, and goes.
        r.excludeGroup = "SOUTH";
        lines = ReportLines(RunReport(r));
        EXPECT_EQ(CountContaining(lines, "Burglary"), 1u) << static_cast<int>(kind);
        EXPECT_EQ(CountContaining(lines, "Opening early"), 0u) << static_cast<int>(kind);
    }
}

TEST_F(HistoryEdgeTest, CancelStopsAtTheNextCheckAndClosesTheFile) {
    for (K kind : {K::DetailedByAccount, K::ChronologicalDetailed}) {
        int calls = 0;
        // The hook has to reach the context it belongs to, which does not exist yet when the hook
        // is passed to its constructor. The pointer is filled in right after, before the report
        // can call the hook.
        ReportContext* self = nullptr;
        ReportContext context(
            [&] {
                if (++calls == 3)
                    self->Cancel();
            },
            std::chrono::milliseconds(0));
        self = &context;
        THistoryEnvironment env;
        env.session = &session_;
        TCompanyConfig config;
        env.config = &config;
        const auto texts = CurrentLangue();
        env.texts = texts.get();
        std::string path;
        THistoryStats stats;
        // A cancelled run still returns ok; stats.cancelled is what tells it from a complete one.
        ASSERT_TRUE(PrintEventHistory(ThreeMonths(kind), env, context, &path, &stats).ok());
        EXPECT_TRUE(stats.cancelled);
        EXPECT_EQ(calls, 3) << "the walk goes on after the cancel";
        // The three months hold 5 + 2 + 2 = 9 events, so fewer than 9 read shows that the walk
        // stopped early. The third call cancels, and a count of 3 means that no further call
        // followed.
        EXPECT_LT(stats.eventsRead, 9);
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::vector<std::string> lines = ReportLines(bytes); // a closed, well-formed file
        EXPECT_LT(CountContaining(lines, " > "), 9u);
    }
}

// A report run from a page counts what it read (the account list's places, or the events of the
// months in range) and, cancelled, leaves the operator's last report as it was.
TEST_F(HistoryEdgeTest, ADroppedCancelKeepsTheLastReportAndTheRunCountsWhatItRead) {
    THistoryEnvironment env;
    env.session = &session_;
    TCompanyConfig config;
    env.config = &config;
    const auto texts = CurrentLangue();
    env.texts = texts.get();
    auto bytesOf = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    for (K kind : {K::DetailedByAccount, K::ChronologicalDetailed}) {
        SCOPED_TRACE(static_cast<int>(kind));
        ReportContext whole;
        std::string path;
        THistoryStats stats;
        // Set again in each round, because the cancelled run below turns it on in the same
        // environment.
        env.dropCancelled = false;
        ASSERT_TRUE(PrintEventHistory(ThreeMonths(kind), env, whole, &path, &stats).ok());
        EXPECT_GT(whole.done(), 0);
        // By account the progress counts places in the account list, and the test asks only that
        // it does not pass the total. In time order it counts events, so it must reach the total
        // and match eventsRead.
        EXPECT_LE(whole.done(), whole.total());
        if (kind == K::ChronologicalDetailed) {
            EXPECT_EQ(whole.done(), whole.total()) << "every event of the months in range read";
            EXPECT_EQ(whole.done(), stats.eventsRead);
        }
        const std::string last = bytesOf(path);
        ASSERT_GT(CountContaining(ReportLines(last), " > "), 0u);

        int calls = 0;
        int64_t seen = -1;
        // This form of hook receives the context, so it can read the progress and cancel without a
        // pointer of its own, as the test above needs.
        ReportContext context(
            [&](ReportContext& c) {
                EXPECT_GE(c.done(), seen) << "progress never goes back";
                seen = c.done();
                if (++calls == 3)
                    c.Cancel();
            },
            std::chrono::milliseconds(0));
        env.dropCancelled = true;
        ASSERT_TRUE(PrintEventHistory(ThreeMonths(kind), env, context, &path, &stats).ok());
        EXPECT_TRUE(stats.cancelled);
        EXPECT_EQ(bytesOf(path), last) << "the report before the run, whole";
    }
}

// The chronological walk reads its events a block at a time; the records of the accounts a block
// meets first are read while the block before is written.
class ChronologicalBlocksTest : public HistoryEdgeTest {
protected:
    // Has to equal the walk's own block size: the tests place events and time their hooks by it,
    // and with another value they would miss the moments they aim at.
    static constexpr int kBlock = 4096; // events of a block of the walk

    static THistoryRequest August() {
        THistoryRequest r = ThreeMonths(K::ChronologicalSummary);
        r.beginDate = TDateRec{2006, 8, 1, 2};
        r.endDate = TDateRec{2006, 8, 31, 4};
        // The accounts of these tests have up to four digits, which the 102 of ThreeMonths would
        // shut out.
        r.endAccount = "9999";
        return r;
    }

    // By event number, what its line shows after the event's text (the account's name).
    static std::map<int, std::string> PrintedEvents(const std::vector<std::string>& lines) {
        std::map<int, std::string> printed;
        const std::string text = "> Burglary ";
        for (const std::string& l : lines) {
            const size_t at = l.find(text);
            if (at == std::string::npos)
                continue;
            size_t end = at + text.size();
            int n = 0;
            // isdigit is undefined for a negative char, hence the cast.
            while (end < l.size() && std::isdigit(static_cast<unsigned char>(l[end])))
                n = n * 10 + (l[end++] - '0');
            EXPECT_FALSE(printed.contains(n)) << "event " << n << " twice";
            printed[n] = l.substr(end);
        }
        return printed;
    }
};

// Accounts missing, damaged, hidden from the session or stored by an import while the block before
// is written show as their records say when their block is written.
TEST_F(ChronologicalBlocksTest, AccountsMetFirstInALaterBlockShowAsTheirRecordsSay) {
    ASSERT_TRUE(CreateGroup("NORTH").ok());
    JoinGroups("99", {"NORTH"});
    JoinGroups("101", {"NORTH"});
    const int32_t damaged = AddAccount("103", "Damaged Shop");
    std::string records = ReadDataFile("CLIENT.MDC");
    // The account stands at offset 1 of a record as a length byte and its characters, so these
    // four bytes make the record of 103 say 113, while CLIENT.MDX is left as it was. The literal
    // is in two parts because a hex escape would swallow the digits after it.
    records.replace(static_cast<size_t>(damaged) * kClientRecordSize + 1, 4,
                    "\x03"
                    "113");
    WriteDataFile("CLIENT.MDC", records);

    struct Case {
        const char* account;
        const char* name; // nullptr: shown without a name
        // Whether the session restricted to NORTH gets the event; 555 and 103 stay hidden from it,
        // having no record of their own that puts them in the group.
        bool shownToNorth;
    };
    const Case cases[] = {
        {"101", "Dupont Bakery", true}, {"102", "Lemieux Garage", false}, {"555", nullptr, false}, // no record
        {"103", nullptr, false}, // its record holds another account
        {"104", "Late Comer", true},
    };
    // Each case met first in the second block, again later in it and in the third; account 99 else.
    const int firsts[] = {kBlock + 900, kBlock + 1900, 2 * kBlock + 800};
    auto caseOf = [&](int n) {
        for (int first : firsts)
            if (n >= first && n < first + static_cast<int>(std::size(cases)))
                return n - first;
        return -1;
    };
    // And a crowd of accounts, outside NORTH, each met once in the second block: more than are read
    // at once.
    constexpr int kCrowd = 600, kCrowdAt = kBlock + 2000;
    for (int i = 0; i < kCrowd; ++i)
        AddAccount(std::to_string(2000 + i), "Shop " + std::to_string(i));
    auto accountOf = [&](int n) {
        if (n >= kCrowdAt && n < kCrowdAt + kCrowd)
            return std::to_string(2000 + n - kCrowdAt);
        return caseOf(n) < 0 ? std::string("99") : std::string(cases[caseOf(n)].account);
    };
    // Two whole blocks and 1000 events of a third, 9192 in all. The first block is account 99
    // alone, so the other accounts are met from the second on.
    const int count = 2 * kBlock + 1000;
    WriteBulkMonth(2006, 8, accountOf, count);

    // Another program's import stores account 104 late in the writing of the first block.
    int late = 0;
    bool imported = false;
    auto import = [&](ReportContext& c) {
        if (imported || c.done() != kBlock || ++late < kBlock - 100)
            return;
        imported = true;
        std::thread other([] {
            {
                TFileBatch files;
                TClientIndexCache index;
                ASSERT_EQ(ClientsInIndex({"104"}, index), std::vector<bool>{false});
                HoldNewClientBlocks();
                TNewClient client;
                ClearClient(client.record);
                client.record.Account = "104";
                client.record.ClientName = "Late Comer";
                ASSERT_TRUE(AddClientToGroup("NORTH", &client.record.GroupSlots, "104"));
                ASSERT_TRUE(SaveNewClients({&client}, Session::Station(), index).ok());
                ASSERT_GE(client.recno, 0);
            }
            ASSERT_TRUE(EndNewClients().ok());
        });
        // Holds the walk still until account 104 is stored, so the second block cannot be written
        // before the import is over.
        other.join();
    };

    Session north = session_;
    north.groupFilter = "NORTH";
    // The import happens in the first round; in the second, account 104 is there from the start.
    // Events read are 9192 in both, as hidden ones are read too. Under NORTH the crowd of 600 and
    // three accounts at three places are left out: 9192 - 600 - 9 = 8583 lines.
    for (const Session* session : {&session_, &north}) {
        const bool all = session == &session_;
        SCOPED_TRACE(all ? "every account" : "NORTH");
        ReportContext context(import, std::chrono::milliseconds(0));
        THistoryStats stats;
        const std::string report = RunReport(August(), context, &stats, session);
        EXPECT_TRUE(imported);
        EXPECT_EQ(stats.eventsRead, count);
        const std::map<int, std::string> printed = PrintedEvents(ReportLines(report));
        size_t shown = 0;
        for (int n = 0; n < count; ++n) {
            const int k = caseOf(n);
            if (n >= kCrowdAt && n < kCrowdAt + kCrowd) {
                EXPECT_EQ(printed.count(n), all ? 1u : 0u) << n;
                if (all && printed.count(n)) {
                    EXPECT_EQ(printed.at(n), " (Shop " + std::to_string(n - kCrowdAt) + ")") << n;
                }
                shown += all ? 1 : 0;
                continue;
            }
            if (k < 0) {
                EXPECT_EQ(printed.count(n), 1u) << n;
                // at() throws for a missing event, so the count is asked first and a gap becomes a
                // plain failure.
                EXPECT_EQ(printed.count(n) ? printed.at(n) : "", " (Corner Pharmacy)") << n;
                ++shown;
                continue;
            }
            const Case& c = cases[k];
            SCOPED_TRACE(std::string(c.account) + " at " + std::to_string(n));
            if (!all && !c.shownToNorth) {
                EXPECT_EQ(printed.count(n), 0u);
                continue;
            }
            ++shown;
            ASSERT_EQ(printed.count(n), 1u);
            // Without a usable record nothing follows the text, not even brackets.
            EXPECT_EQ(printed.at(n), c.name ? " (" + std::string(c.name) + ")" : std::string());
        }
        // The loop checks the events by number; equal sizes show that nothing else was printed.
        EXPECT_EQ(printed.size(), shown);
        EXPECT_EQ(stats.eventsPrinted, static_cast<int64_t>(shown));
    }
}

// A walk cancelled while the next block's accounts are read ends with no thread of its own left
// and none of the account files open.
TEST_F(ChronologicalBlocksTest, ACancelLeavesNoThreadAndNoFileOpen) {
    constexpr int kAccounts = 200;
    for (int i = 0; i < kAccounts; ++i)
        AddAccount(std::to_string(1000 + i), "Shop " + std::to_string(i));
    // The first block needs account 99 alone; from event 4096 on the events go round 200 accounts,
    // 1000 to 1199, starting at 1096. A cancel during the first block's writing thus falls while
    // many records are being read.
    WriteBulkMonth(
        2006, 8, [](int n) { return n < kBlock ? std::string("99") : std::to_string(1000 + n % kAccounts); },
        3 * kBlock);
    // On Linux each thread of the process has one entry in this directory, so the number of
    // entries is the number of threads.
    auto tasks = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                             std::filesystem::directory_iterator());
    };
    auto openAccountFiles = [] {
        std::vector<std::string> open;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            // A descriptor can close between the listing and this call; with the error code that
            // gives an empty path instead of an exception.
            std::error_code ec;
            const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
            for (const char* name : {"CLIENT.MDC", "CLIENT.MDX"})
                if (target.find(name) != std::string::npos)
                    open.push_back(target);
        }
        return open;
    };
    const auto before = tasks();
    ASSERT_EQ(openAccountFiles(), std::vector<std::string>());
    int calls = 0;
    bool readingAhead = false;
    ReportContext context(
        [&](ReportContext& c) {
            // Late in the first block's writing, the second block's accounts read beside it.
            if (c.done() != kBlock || ++calls < kBlock / 2)
                return;
            // More threads than before the run means the reader is at work. It is noted here and
            // tested later, because after the cancel the thread is expected to be gone.
            readingAhead = tasks() > before;
            c.Cancel();
        },
        std::chrono::milliseconds(0));
    THistoryStats stats;
    const std::string report = RunReport(August(), context, &stats);
    EXPECT_TRUE(stats.cancelled);
    EXPECT_TRUE(readingAhead) << "the next block's accounts are read beside the writing";
    EXPECT_LT(stats.eventsPrinted, kBlock);
    EXPECT_EQ(openAccountFiles(), std::vector<std::string>());
    // A finished thread can linger in /proc for a moment, so the count gets up to 30 seconds to
    // fall before it is tested.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (tasks() > before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_LE(tasks(), before);
    (void)ReportLines(report); // a closed, well-formed file
}

} // namespace
} // namespace korv::test
