// The month lists of the history page and the account dossier, an account's events of a month, one
// event's comment and actions, and the deletion of a month.
#include "history/PeriodLists.h"
#include "platform/Paths.h"
#include "store/base/SortedLists.h"
#include "store/events/EventDatabase.h"
#include "store/text/LangueTable.h"
#include "tests/history/HistoryFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace korv::test {
namespace {

namespace fs = std::filesystem;

class PeriodListsTest : public HistoryFixture {
protected:
    // A month folder with one event of account 101.
    void MakeMonth(int year, int month) {
        StoreEvent({"101", year, month, 10, 12, 0, "    130 > Burglary", kEventNone});
    }
    std::string Folder(const std::string& period) { return platform::DataPath(PeriodFolderName(period)); }
};

TEST(PeriodNames, MonthNameAndYear) {
    LoadLangueAng();
    const TLangueTable& t = *CurrentLangue();
    const struct {
        const char* period;
        const char* text;
    } cases[] = {
        {"200601", "January 2006"},
        {"200612", "December 2006"},
        {"199907", "July 1999"},
        {"200613", "200613"}, // a numeric folder the event database did not make: its name
        {"200600", "200600"},
        {"2006", "2006"},
        {"2006011", "November 2006"}, // the rest read as a number
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatPeriodName(c.period, t), c.text) << c.period;
}

TEST_F(PeriodListsTest, ListsNewestFirstBehindPlaceholders) {
    for (int m = 11; m <= 12; ++m)
        MakeMonth(2005, m);
    for (int m = 1; m <= 4; ++m)
        MakeMonth(2006, m); // April 2006 is the clock's month
    TPeriodLists lists;
    const int32_t current = FillPeriodLists(&lists, *CurrentLangue());
    EXPECT_EQ(current, 6);
    const std::vector<std::string> all = {"(Events)",     "April 2006",    "March 2006",   "February 2006",
                                          "January 2006", "December 2005", "November 2005"};
    EXPECT_EQ(lists.accountList.items, all);
    std::vector<std::string> reindex = all;
    reindex[0] = "(Select the month)";
    EXPECT_EQ(lists.reindexList.items, reindex);
    // The three newest are never offered for deletion.
    EXPECT_EQ(lists.deleteList.items,
              (std::vector<std::string>{"(Select the month)", "January 2006", "December 2005", "November 2005"}));
    // A position is the count minus the index, in every list.
    EXPECT_EQ(lists.deleteList.PositionOf(1), 3);
    EXPECT_EQ(PeriodAtPosition(lists.deleteList.PositionOf(1)), "200601");
    EXPECT_EQ(PeriodAtPosition(lists.accountList.PositionOf(1)), "200604");
    EXPECT_EQ(lists.accountList.IndexOf(current), 1);
    EXPECT_EQ(lists.accountList.PositionOf(0), 0) << "the placeholder is no month";
}

TEST_F(PeriodListsTest, WithoutTheCurrentMonthTheNewestAndWithoutMonthsNothing) {
    TPeriodLists lists;
    EXPECT_EQ(FillPeriodLists(&lists, *CurrentLangue()), 0);
    EXPECT_TRUE(lists.accountList.items.empty());
    EXPECT_TRUE(lists.deleteList.items.empty());

    MakeMonth(2005, 12);
    MakeMonth(2006, 2);
    EXPECT_EQ(FillPeriodLists(&lists, *CurrentLangue()), 2);
    EXPECT_EQ(lists.deleteList.items.size(), 1u) << "three months or fewer: only the placeholder";

    // The index is rebuilt from the folders: a month made by another station shows, a stale entry goes.
    fs::create_directories(Folder("200603"));
    ASSERT_TRUE(SortedListInsert(kPeriodIndexFile, "199001").ok());
    FillPeriodLists(&lists, *CurrentLangue());
    EXPECT_EQ(lists.periods, (std::vector<std::string>{"200512", "200602", "200603"}));
}

TEST_F(PeriodListsTest, AccountEventsNewestFirstWithTheShownEventSelected) {
    AddAccount("101", "Dupont Bakery");
    const int32_t a = StoreEvent({"101", 2006, 4, 2, 8, 0, "    130 > Burglary", kEventNone, 1});
    StoreEvent({"102", 2006, 4, 2, 8, 30, "    401 > Opening", kEventOpening});
    const int32_t b = StoreEvent({"101", 2006, 4, 3, 9, 5, "    402 > Closing", kEventClosing});
    TPeriodLists lists;
    const int32_t position = FillPeriodLists(&lists, *CurrentLangue());

    TAccountEvents events;
    ListAccountEvents(position, "101", -1, &events);
    ASSERT_EQ(events.rows.size(), 2u);
    EXPECT_EQ(events.rows[0].date, "2006/04/03");
    EXPECT_EQ(events.rows[0].time, "09:05:00");
    EXPECT_EQ(events.rows[0].text, "    402 > Closing");
    EXPECT_EQ(events.rows[0].eventNumber, b);
    EXPECT_EQ(events.rows[1].eventNumber, a);
    EXPECT_EQ(events.selected, 0);

    ListAccountEvents(position, "101", a, &events);
    EXPECT_EQ(events.selected, 1) << "the event the alarm screen handled";

    ListAccountEvents(position, "103", -1, &events);
    EXPECT_TRUE(events.rows.empty());
    ListAccountEvents(0, "101", -1, &events);
    EXPECT_TRUE(events.rows.empty());
    ListAccountEvents(position + 1, "101", -1, &events);
    EXPECT_TRUE(events.rows.empty());
}

TEST_F(PeriodListsTest, AnEventCarryingAnotherAccountIsMarked) {
    const int32_t n = StoreEvent({"101", 2006, 4, 2, 8, 0, "    130 > Burglary", kEventNone, 1});
    // The record now carries another account while the month's index still lists it for 101.
    TEventRecord e;
    ASSERT_TRUE(ReadEvent("200604", e, n));
    e.account = "7777";
    std::string bytes = ReadDataFile("200604.EVT/EVENT.MDC");
    codec::EncodeEvent(e, reinterpret_cast<uint8_t*>(bytes.data()) + n * kEventRecordSize);
    WriteDataFile("200604.EVT/EVENT.MDC", bytes);

    TAccountEvents events;
    ListAccountEvents(1, "101", -1, &events);
    ASSERT_EQ(events.rows.size(), 1u);
    EXPECT_EQ(events.rows[0].text, "?????[7777]    130 > Burglary");
}

TEST_F(PeriodListsTest, EventDetailCommentAndEveryAction) {
    FixtureEvent stored{
        "101", 2006, 4, 2, 8, 0, "    130 > Burglary", kEventNone, 1, 0, {"Police sent", "Owner on site"}};
    const int32_t n = StoreEvent(stored);
    const int32_t quiet = StoreEvent({"101", 2006, 4, 2, 9, 0, "    402 > Closing", kEventClosing});
    for (int i = 0; i < 120; ++i)
        AddActionTo("200604", n, "101", 8, i % 60, 3, "Called " + std::to_string(i),
                    i == 0 ? "a comment long enough to pass the width of the grid column" : "");

    TEventDetail detail;
    ASSERT_TRUE(ReadEventDetail(1, n, &detail));
    EXPECT_EQ(detail.comments[0], "Police sent");
    EXPECT_EQ(detail.comments[1], "Owner on site");
    EXPECT_EQ(detail.comments[9], "");
    EXPECT_EQ(detail.eventText, "    130 > Burglary");
    // The event's own row, then two rows for each of the 120 actions: none is cut off.
    ASSERT_EQ(detail.actions.size(), 1u + 2u * 120u);
    EXPECT_EQ(detail.actions[0].time, "08:00:00");
    EXPECT_EQ(detail.actions[0].text, "    130 > Burglary");
    EXPECT_EQ(detail.actions[1].text, "         Called 0");
    EXPECT_EQ(detail.actions[1].operator_, "3");
    // Ten blanks and the comment (40 characters at most in the record).
    EXPECT_EQ(detail.actions[2].text, "          a comment long enough to pass the width ");
    EXPECT_EQ(detail.actions[2].text.size(), 50u);
    EXPECT_EQ(detail.actions[239].text, "         Called 119");

    ASSERT_TRUE(ReadEventDetail(1, quiet, &detail));
    EXPECT_TRUE(detail.actions.empty()) << "no action: the grid stays empty";
    EXPECT_FALSE(ReadEventDetail(1, 99, &detail));
    EXPECT_FALSE(ReadEventDetail(2, n, &detail));
}

TEST_F(PeriodListsTest, DeletingAMonthErasesItsFilesOnly) {
    for (int m = 1; m <= 4; ++m)
        MakeMonth(2006, m);
    TPeriodLists lists;
    FillPeriodLists(&lists, *CurrentLangue());
    ASSERT_EQ(lists.deleteList.items.size(), 2u);

    // A file outside the month that a link in it points at, a link, and a folder of a saved copy.
    const std::string outside = root_ + "/outside.txt";
    std::ofstream(outside) << "keep me";
    const std::string folder = Folder("200601");
    fs::create_symlink(outside, folder + "/LINK.TXT");
    fs::create_directories(folder + "/10120000");
    std::ofstream(folder + "/10120000/EVENT.MDC") << "saved";

    int left = 0;
    ASSERT_EQ(lists.deleteList.items[1], "January 2006");
    // Cancelled while it waited for the list of months: asked once, it erases nothing.
    int asked = 0;
    EXPECT_TRUE(DeletePeriod("200601", &left, [&] { return ++asked, false; }).IsBusy());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(fs::exists(folder + "/EVENT.MDC"));
    ASSERT_TRUE(DeletePeriod("200601", &left).ok());
    EXPECT_EQ(left, 2);
    EXPECT_FALSE(fs::exists(folder + "/EVENT.MDC"));
    EXPECT_TRUE(fs::is_symlink(folder + "/LINK.TXT"));
    EXPECT_TRUE(fs::exists(folder + "/10120000/EVENT.MDC"));
    EXPECT_TRUE(fs::exists(outside));

    // With nothing else in it the folder goes too, and the next lists no longer hold it.
    fs::remove(folder + "/LINK.TXT");
    fs::remove_all(folder + "/10120000");
    ASSERT_TRUE(DeletePeriod("200601", &left).ok());
    EXPECT_EQ(left, 0);
    EXPECT_FALSE(fs::exists(folder));
    FillPeriodLists(&lists, *CurrentLangue());
    EXPECT_EQ(lists.periods, (std::vector<std::string>{"200602", "200603", "200604"}));
}

// The delete tab was filled; another station deleted January meanwhile (and its lists rebuilt the
// index). Picking March deletes March, not the month now at March's old place.
TEST_F(PeriodListsTest, DeletingAMonthAfterAnotherStationDeletedOneRemovesTheMonthPicked) {
    for (int m = 1; m <= 7; ++m)
        MakeMonth(2005, m);
    TPeriodLists shown;
    FillPeriodLists(&shown, *CurrentLangue());
    const int march = shown.deleteList.count() - 3; // newest first behind the placeholder
    ASSERT_EQ(shown.deleteList.items[static_cast<size_t>(march)], "March 2005");
    const std::string picked = shown.periods[static_cast<size_t>(shown.deleteList.PositionOf(march)) - 1];
    ASSERT_EQ(picked, "200503");

    ASSERT_TRUE(DeletePeriod("200501").ok()); // the other station
    TPeriodLists elsewhere;
    FillPeriodLists(&elsewhere, *CurrentLangue());
    ASSERT_EQ(PeriodAtPosition(shown.deleteList.PositionOf(march)), "200504") << "the old place now names April";

    ASSERT_TRUE(DeletePeriod(picked).ok());
    EXPECT_FALSE(fs::exists(Folder("200503")));
    for (const char* kept : {"200502", "200504", "200505"})
        EXPECT_TRUE(fs::exists(Folder(kept))) << kept;
    // Picked again from the stale list: it is gone, nothing else is erased, the reindex says so too.
    const Status again = DeletePeriod(picked);
    EXPECT_TRUE(again.IsRefused()) << again.ToString();
    EXPECT_NE(again.message().find("March 2005"), std::string::npos) << again.message();
    EXPECT_TRUE(CheckPeriodListed("200501").IsRefused());
    EXPECT_TRUE(CheckPeriodListed("200504").ok());
    EXPECT_TRUE(fs::exists(Folder("200504")));
}

TEST_F(PeriodListsTest, DeletionRefusesWhatIsNoOldMonthFolder) {
    for (int m = 1; m <= 5; ++m)
        MakeMonth(2006, m);
    TPeriodLists lists;
    FillPeriodLists(&lists, *CurrentLangue());

    // The three newest months, and months the list does not hold.
    for (const char* period : {"", "200503", "200603", "200604", "200605", "200606", "2006"})
        EXPECT_FALSE(DeletePeriod(period).ok()) << period;
    EXPECT_TRUE(fs::exists(Folder("200603")));

    // A month folder replaced by a link: refused, the target untouched.
    const std::string elsewhere = root_ + "/elsewhere";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere + "/EVENT.MDC") << "not mine";
    fs::remove_all(Folder("200601"));
    fs::create_directory_symlink(elsewhere, Folder("200601"));
    FillPeriodLists(&lists, *CurrentLangue());
    EXPECT_FALSE(DeletePeriod("200601").ok());
    EXPECT_TRUE(fs::exists(elsewhere + "/EVENT.MDC"));

    // A numeric folder of another length is listed but is no month to delete.
    fs::create_directories(platform::DataPath("20051.EVT"));
    FillPeriodLists(&lists, *CurrentLangue());
    ASSERT_EQ(PeriodAtPosition(1), "20051");
    EXPECT_FALSE(DeletePeriod("20051").ok());
    EXPECT_TRUE(fs::exists(platform::DataPath("20051.EVT")));
}

} // namespace
} // namespace korv::test
