// The history page's logic without its window: the account range, the composer's address, the groups,
// the warnings, the boxes' texts and the tabs an operator gets.
#include "history/HistoryPage.h"
#include "store/accounts/Clients.h"
#include "store/accounts/Groups.h"
#include "store/text/LangueTable.h"
#include "tests/history/HistoryFixture.h"
#include "tests/util/Accounts.h"

#include <gtest/gtest.h>

namespace korv::test {
namespace {

class HistoryPageTest : public HistoryFixture {
protected:
    void SetUp() override {
        HistoryFixture::SetUp();
        texts_ = CurrentLangue(); // the English texts, once the fixture has loaded them
        BuildThreeMonths();
    }
    const TLangueTable& Texts() { return *texts_; }
    // Held here because Texts() hands out a reference into the table.
    std::shared_ptr<const TLangueTable> texts_;
};

// Two empty boxes mean 0 to the highest account, a start alone means that one account, and an end
// alone is refused, as is a start that sorts after the end. The accounts need not exist: the
// eleven-character text is cut to 1234567890 and accepted.
TEST_F(HistoryPageTest, AccountRange) {
    const struct {
        const char* start;
        const char* end;
        bool ok;
        const char* wantStart;
        const char* wantEnd;
    } cases[] = {
        {"", "", true, "0", "102"},       // every account, to the highest
        {"101", "", true, "101", "101"},  // one account
        {"99", "102", true, "99", "102"}, // length first: 99 before 102
        {"", "102", false, "", ""},
        {"1000", "102", false, "", ""},
        {"A0", "99", false, "", ""},                           // "A" after "9"
        {"12345678901", "", true, "1234567890", "1234567890"}, // the boxes hold 10 characters
    };
    for (const auto& c : cases) {
        std::string start, end;
        const Status s = ResolveAccountRange(c.start, c.end, Texts(), &start, &end);
        EXPECT_EQ(s.ok(), c.ok) << c.start << ".." << c.end;
        if (!c.ok) {
            EXPECT_EQ(s.message(), "Invalid interval account");
            continue;
        }
        EXPECT_EQ(start, c.wantStart);
        EXPECT_EQ(end, c.wantEnd);
    }
}

TEST_F(HistoryPageTest, PrepareReportTakesTheBoxesAndTellsTheComposerAddress) {
    TClientRecord r;
    int32_t recno = -1;
    // The client is loaded, changed in memory and saved once. AddClientToGroup writes the group
    // into r.GroupSlots, so the save has to come after it.
    LoadClient("101", recno, r, Session::Station());
    r.ClientEmail = "bakery@example.org";
    ASSERT_TRUE(CreateGroup("NORTH").ok());
    ASSERT_TRUE(AddClientToGroup("NORTH", &r.GroupSlots, "101"));
    ASSERT_GE(SaveClientNumber(r), 0);
    ASSERT_TRUE(WriteGroupEmail("NORTH", "north@example.org").ok());

    THistoryPageModel page;
    page.ResetFilters();
    THistoryRequest request;
    std::string address;
    std::vector<std::string> warnings;
    EXPECT_FALSE(page.PrepareReport(session_, Texts(), &request, &address, &warnings).ok()) << "no kind";

    THistoryFilterState& f = page.filters();
    // Kind 3 becomes DetailedByPartition. With only the start account given, the range is 101
    // alone, and the address is that account's.
    f.kind = 3;
    f.startAccount = "101";
    f.beginDate = TDateRec{2006, 1, 1, 0};
    f.endDate = TDateRec{2006, 3, 31, 5};
    f.types[static_cast<size_t>(THistoryTypeBox::OpeningsClosings)] = true;
    f.types[static_cast<size_t>(THistoryTypeBox::WorkOrders)] = true;
    // Priority index n gives the digit n + 1, so 1 and 8 make the 29 in EH29; partition index 10
    // is written as A.
    f.priorities[1] = f.priorities[8] = true;
    f.partitions[0] = f.partitions[10] = true;
    f.code = "130..150";
    ASSERT_TRUE(page.PrepareReport(session_, Texts(), &request, &address, &warnings).ok());
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(address, "bakery@example.org");
    EXPECT_EQ(request.kind, THistoryKind::DetailedByPartition);
    EXPECT_EQ(request.startAccount, "101");
    EXPECT_EQ(request.endAccount, "101");
    EXPECT_EQ(request.types, "EH29");
    EXPECT_EQ(request.partitions, "0A");
    EXPECT_EQ(request.codeText, "130..150");
    EXPECT_EQ(request.groupFile, "");

    // Group 1 named: its address wins, and the report takes its members only.
    f.groups[0] = "NORTH";
    ASSERT_TRUE(page.PrepareReport(session_, Texts(), &request, &address, &warnings).ok());
    EXPECT_EQ(address, "north@example.org");
    EXPECT_FALSE(request.groupFile.empty());
    // A second group with no common account: refused.
    ASSERT_TRUE(CreateGroup("SOUTH").ok());
    // NORTH holds 101 and SOUTH nobody, so nothing is common to both. The empty slot between them
    // is passed over.
    f.groups[2] = "SOUTH";
    const Status none = page.PrepareReport(session_, Texts(), &request, &address, &warnings);
    EXPECT_FALSE(none.ok());
    EXPECT_EQ(none.message(), "No event for this account");

    // Dates of months without folders are warned of, and the report may run.
    f.groups = {};
    // The stored months run from January to March 2006, so December 2005 and April 2006 have no
    // folder. Both warnings come, begin first, with a status that is still ok.
    f.beginDate = TDateRec{2005, 12, 1, 4};
    f.endDate = TDateRec{2006, 4, 30, 0};
    ASSERT_TRUE(page.PrepareReport(session_, Texts(), &request, &address, &warnings).ok());
    EXPECT_EQ(warnings, (std::vector<std::string>{"Start date is not valid, please re-select the start date.",
                                                  "End date is not valid, please re-select the end date."}));
}

TEST_F(HistoryPageTest, ResetTakesTheClocksMonthAndThePriorityBoxesFollowEachOther) {
    // Two events in April, the month the clock shows. The reset takes its dates from them, the 3rd
    // and the 9th, not the 1st and the 30th or the clock's 10th.
    StoreEvent({"101", 2006, 4, 3, 8, 0, "    401 > Opening", kEventOpening});
    StoreEvent({"101", 2006, 4, 9, 18, 0, "    402 > Closing", kEventClosing});
    THistoryPageModel page;
    page.filters().title = "kept?";
    page.ResetFilters();
    const THistoryFilterState& f = page.filters();
    EXPECT_EQ(f.title, "");
    EXPECT_EQ(f.beginDateText, "2006/04/03");
    EXPECT_EQ(f.endDateText, "2006/04/09");
    EXPECT_EQ(f.beginTime, 0);
    EXPECT_EQ(f.endTime, 2359);
    EXPECT_FALSE(page.CanPrint());

    // The letter A is written only while all nine priorities are on: taking 5 away drops both, and
    // giving it back brings A again. SetPriority takes the priority itself, not an index from 0.
    page.SetAllPriorities(true);
    EXPECT_EQ(page.TypeText(), "A123456789");
    page.SetPriority(5, false);
    EXPECT_EQ(page.TypeText(), "12346789");
    page.SetPriority(5, true);
    EXPECT_EQ(page.TypeText(), "A123456789");
    page.SetAllPriorities(false);
    EXPECT_EQ(page.TypeText(), "");

    // The arrows set the time and its text.
    page.filters().beginTimeText = "12:00";
    // The step starts from the time in use, 0 after the reset, and not from the 12:00 put into the
    // text, so one hour up gives 100. The first argument picks the box: false is the begin, true
    // the end.
    EXPECT_TRUE(page.StepTime(false, kStepUp, kStepHour));
    EXPECT_EQ(page.filters().beginTime, 100);
    EXPECT_EQ(page.filters().beginTimeText, "01:00");
    // One month back keeps the day: 2006/04/09 becomes 2006/03/09.
    EXPECT_TRUE(page.StepDate(true, kStepDown, kStepMonth));
    EXPECT_EQ(page.filters().endDateText, "2006/03/09");
}

// What a time box shows is what the report uses: a valid typed time is taken, anything else goes
// back to the time in use when the box is left or the report starts.
TEST_F(HistoryPageTest, TypedTimesAreTheReportsTimes) {
    WriteOperators({{1, "Chief", 'A', "a"}}, {{'A', {14}}});
    Session session;
    LogInDirectly(1, session);
    const auto texts = CurrentLangue();
    const struct {
        const char* typed;
        int used;          // the begin time the report takes
        const char* shown; // the box once left
    } cases[] = {
        {"08:00", 800, "08:00"}, {"8:05", 805, "08:05"}, {" 23:59 ", 2359, "23:59"}, {"24:00", 600, "06:00"},
        {"12:60", 600, "06:00"}, {"0800", 600, "06:00"}, {"", 600, "06:00"},         {"ab:cd", 600, "06:00"},
    };
    for (const auto& c : cases) {
        THistoryPageModel page;
        page.ResetFilters();
        page.filters().kind = 1;
        // Six hours up bring the time in use to 600. A refused text then falls back to a value
        // that differs from the 0 of a fresh page, so the two cannot be confused.
        for (int i = 0; i < 6; ++i)
            ASSERT_TRUE(page.StepTime(false, kStepUp, kStepHour));
        page.TypeTime(false, c.typed);
        THistoryRequest request;
        std::string address;
        std::vector<std::string> warnings;
        // The report is prepared before the box is tidied, which shows that a typed time counts
        // without leaving the box. ShowTimesInUse then rewrites the text, 8:05 as 08:05 and 24:00
        // as 06:00.
        ASSERT_TRUE(page.PrepareReport(session, *texts, &request, &address, &warnings).ok()) << c.typed;
        EXPECT_EQ(request.beginTime, c.used) << c.typed;
        page.ShowTimesInUse();
        EXPECT_EQ(page.filters().beginTimeText, c.shown) << c.typed;
        EXPECT_EQ(page.filters().beginTime, c.used) << c.typed;
    }
}

TEST_F(HistoryPageTest, TabsByRightsAndLevel) {
    // The second list ties levels to rights. Right 13 brings the erase tab and right 14 the list
    // tab; operator 3 has both through level C, and operator 1's right 15 brings neither.
    WriteOperators({{1, "Chief", 'A', "a"}, {2, "Lister", 'B', "b"}, {3, "Purger", 'C', "c"}, {4, "Boss", 'D', "d"}},
                   {{'A', {15}}, {'B', {14}}, {'C', {13, 14}}, {'D', {13}}});
    const struct {
        int op;
        bool list, erase, reindex;
    } cases[] = {
        {1, false, false, true}, // level A: the reindex tab alone
        {2, true, false, false},
        {3, true, true, false},
        {4, false, true, false},
    };
    for (const auto& c : cases) {
        Session s;
        LogInDirectly(c.op, s);
        const THistoryTabs tabs = HistoryTabsFor(s);
        EXPECT_EQ(tabs.list, c.list) << c.op;
        EXPECT_EQ(tabs.erase, c.erase) << c.op;
        EXPECT_EQ(tabs.reindex, c.reindex) << c.op;
    }
    EXPECT_FALSE(HistoryTabsFor(Session::Station()).reindex) << "nobody logged in";
}

} // namespace
} // namespace korv::test
