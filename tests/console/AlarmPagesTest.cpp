// The alarm screen's side pages on the fixture station at a fixed clock: the account note, the
// pending and work-order boxes (taken back, also by two workstations at once), the delay panel's
// closing delays and follow-ups (brought back by the supervision pass), the selective and
// follow-up lists and the armed lists.
#include "console/AlarmLists.h"
#include "console/AlarmSession.h"
#include "console/BoxPage.h"
#include "console/DelayPanel.h"
#include "console/NotePage.h"
#include "console/SupervisionPass.h"

#include "store/base/LockFiles.h"
#include "store/events/EventBoxes.h"
#include "store/events/EventDatabase.h"
#include "store/events/OperatorActions.h"
#include "tests/util/Processes.h"
#include "tests/util/station/AlarmStation.h"
#include "tests/util/station/ConsoleFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace korv {
namespace {

namespace fs = std::filesystem;

// Runs one alarm session as workstation WS1 over the station's data files. Other workstations are
// imitated by changing the computer name for a moment, and the tests judge the outcome from the
// files (boxes, lock tables, actions) as well as from the session's state.
class AlarmPagesTest : public test::ConsoleFixture {
protected:
    void SetUp() override {
        ConsoleFixture::SetUp();
        // The station data is written and config_ handed over before the snapshot is taken: the
        // snapshot is a copy, so a later change to config_ does not reach the session.
        records_ = test::WriteAlarmStation(config_);
        login_.op.InUse = 1;
        login_.op.Number = 7;
        login_.op.Name = "Chief";
        login_.op.Level = 'A';
        snapshot_ = std::make_shared<const TCompanyConfig>(config_);
        MakeSession();
    }
    void TearDown() override {
        // The session goes first because it was built on the fixture's own objects, such as
        // station_.printing, which must still be there while it is destroyed.
        alarm_.reset();
        ConsoleFixture::TearDown();
    }

    void MakeSession() {
        AlarmSession::Hooks hooks;
        // The hook looks alarm_ up when it is called, since the session does not exist yet at this
        // point. It therefore must not be called before the assignment below has finished.
        hooks.acknowledge = [this] { alarm_->Acknowledged(); };
        alarm_ = std::make_unique<AlarmSession>(
            login_, [this] { return snapshot_; }, station_.printing, hooks);
        alarm_->Create();
        alarm_->PrepareScreen();
        alarm_->ShowAutoPage();
    }

    // Feeds one received line at the given time and insists that exactly one event was stored. A
    // failed ASSERT leaves this helper but not the calling test, which goes on without the event.
    void Inject(std::string_view line, int hour, int minute, int second = 0) {
        ASSERT_EQ(test::InjectAt(station_.context, line, hour, minute, second).stored, 1) << line;
    }

    // Lock tables keep their free entries, so these are filtered out; an empty result means that
    // nobody, on this or another workstation, holds a key in the table.
    std::vector<TLockEntry> HeldKeys(std::string_view table) {
        std::vector<TLockEntry> entries, used;
        ReadLockTable(table, &entries);
        for (const TLockEntry& e : entries)
            if (!e.IsFree())
                used.push_back(e);
        return used;
    }
    // Takes a key under the name WS2 and then restores WS1, the name the session works under. The
    // tests release such a key under WS2 too, so that it is given back by its holder.
    void LockAsOther(std::string_view table, std::string_view key) {
        platform::SetComputerName("WS2");
        ASSERT_EQ(TakeLock(table, key, TLockOwner::Station()), LockTake::Taken);
        platform::SetComputerName("WS1");
    }
    // Looks in the period 202605, the month of the fixture's clock. Element 0 is a placeholder, so
    // the first action found is at index 1.
    std::vector<std::string> ActionTexts(int32_t eventNumber) {
        std::vector<TActionRecord> actions(1);
        int count = 0;
        FindEventActions(actions, "202605", eventNumber, count);
        std::vector<std::string> texts;
        // Stored behind nine blanks.
        for (size_t i = 1; i < actions.size(); ++i)
            texts.push_back(actions[i].text.str().substr(actions[i].text.str().find_first_not_of(' ')));
        return texts;
    }
    int BoxCount(int kind) {
        TPendingBox box;
        EXPECT_TRUE(ReadPendingBox(box, kind).ok());
        return box.Count();
    }

    // Parks the waiting event of `line` in box `kind` after working row 1, with a comment.
    int32_t ParkOne(std::string_view line, int minute, int kind) {
        // The event is brought in, shown by the poll and worked at row 1 before it is parked, so
        // the item in the box carries a row position, a row comment and a general comment that a
        // take-back can be checked against.
        Inject(line, 8, minute);
        alarm_->ShowAutoPage();
        alarm_->PollTick();
        EXPECT_TRUE(alarm_->state().eventOnScreen);
        const int32_t number = alarm_->state().eventNumber;
        alarm_->rows().SelectRow(1);
        alarm_->rows().HandleRow();
        alarm_->rows().SetRowComment("no answer");
        alarm_->rows().LogRow();
        // The minute is not padded, so 30 gives "Parked at 8:30", the text the take-back test
        // expects to find again.
        alarm_->rows().SetCommentText("Parked at 8:" + std::to_string(minute));
        alarm_->ExitAutoPage(); // Esc parks in the box of the manual tab shown last (pending)
        if (kind == kWorkOrderBoxKind) {
            EXPECT_FALSE(alarm_->state().eventOnScreen);
            // Move it: take it back and park it in the work-order box.
            TTakenEvent taken;
            std::string message;
            // The item parked last is the last row, so back() picks the event from this call even
            // when the pending box already holds others.
            const auto rows = ListBox(kPendingBoxKind, login_).rows;
            // The last argument bounds the wait for the box key; a small value keeps the tests
            // quick where the key is held by someone else.
            EXPECT_EQ(TakeFromBox(kPendingBoxKind, rows.back(), login_, taken, message, 50), TTakeOutcome::Taken);
            EXPECT_TRUE(alarm_->takes().ShowTakenEvent(std::move(taken)));
            EXPECT_TRUE(alarm_->boxes().Park(kWorkOrderBoxKind));
        }
        EXPECT_FALSE(alarm_->state().eventOnScreen);
        return number;
    }

    test::AlarmStation records_;
    Session login_;
    std::shared_ptr<const TCompanyConfig> snapshot_;
    std::unique_ptr<AlarmSession> alarm_;
};

// --- Notes ---

TEST(NoteRules, TheMemoWrapsAt70AndHoldsTenLines) {
    // The line length is counted before the key and the column from 1, so a column one past the
    // length means typing at the end of the line. Thus {1, 70, 71} needs a wrap, while {1, 70, 12}
    // would push a full line over its limit and is refused.
    struct Case {
        int lines, lineLength, column;
        bool newLine;
        TNoteKey want;
    } cases[] = {
        {1, 69, 70, false, TNoteKey::Accept},                                             // the 70th character
        {1, 70, 71, false, TNoteKey::NewLineFirst},                                       // the 71st wraps
        {3, 70, 71, false, TNoteKey::NewLineFirst}, {1, 70, 12, false, TNoteKey::Refuse}, // inside a full line
        {10, 70, 71, false, TNoteKey::Refuse}, // the wrap would make an eleventh line
        {10, 12, 13, false, TNoteKey::Accept},      {9, 12, 13, true, TNoteKey::Accept},
        {10, 12, 13, true, TNoteKey::Accept},                                           // an eleventh line, never saved
        {11, 0, 1, false, TNoteKey::Refuse},        {11, 0, 1, true, TNoteKey::Refuse}, // every key after it
        {11, 6, 3, false, TNoteKey::Refuse},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NoteKeyAction(c.lines, c.lineLength, c.column, c.newLine), c.want)
            << c.lines << " lines, line of " << c.lineLength << ", column " << c.column << ", newLine " << c.newLine;
}

TEST(NoteRules, TheDefaultEndIsOneMonthLater) {
    // The fourth field is the day of the week with Sunday as 0: 6 May 2026 is a Wednesday, 3. It
    // has to be worked out anew for the end date, as 31 January (6) becoming 28 February (6) and
    // 30 January 2028 (0) becoming 29 February (2) show.
    struct Case {
        TDateRec today, want;
    } cases[] = {
        {{2026, 5, 6, 3}, {2026, 6, 6, 6}},   {{2026, 12, 15, 2}, {2027, 1, 15, 5}},
        {{2026, 1, 31, 6}, {2026, 2, 28, 6}}, // the month's last day
        {{2028, 1, 30, 0}, {2028, 2, 29, 2}}, {{2026, 3, 31, 2}, {2026, 4, 30, 4}},
    };
    for (const Case& c : cases) {
        const TDateRec got = DefaultNoteEndDate(c.today);
        EXPECT_EQ(FormatDate(got, 'I'), FormatDate(c.want, 'I')) << FormatDate(c.today, 'I');
        // Compared on its own because the formatted date does not contain the weekday, so a stale
        // one would otherwise pass unseen.
        EXPECT_EQ(got.dayOfWeek, c.want.dayOfWeek) << FormatDate(c.today, 'I');
    }
}

TEST_F(AlarmPagesTest, ANoteIsWrittenCutToTenLinesOf70ShownAndDeleted) {
    NotePage page;
    page.Load("42", true);
    EXPECT_FALSE(page.exists());
    EXPECT_FALSE(page.deleteEnabled());
    EXPECT_EQ(page.endDateText(), "2026/06/06") << "one month from today";
    EXPECT_TRUE(page.memoText().empty());

    std::string memo = std::string(75, 'x') + "\n\nline three after an empty line\n";
    for (int i = 4; i <= 12; ++i)
        memo += "line " + std::to_string(i) + "\n";
    ASSERT_TRUE(page.Save("42", memo, "Chief").ok());
    ASSERT_TRUE(page.exists());
    EXPECT_TRUE(page.deleteEnabled());
    EXPECT_EQ(page.info(), "Ending date 2026/06/06 By Chief");
    EXPECT_EQ(page.note().Lines[0].str(), std::string(70, 'x'));
    EXPECT_EQ(page.note().Lines[1].str(), "");
    EXPECT_EQ(page.note().Lines[9].str(), "line 10") << "only the first ten lines are kept";
    // Reopened, the empty line is closed up.
    page.Load("42", true);
    // The 72 characters are the 70 of the first line, one line feed and the first letter of "line
    // three", which shows that the empty line between them is gone.
    EXPECT_EQ(page.memoText().substr(0, 72), std::string(70, 'x') + "\nl");
    EXPECT_EQ(page.memoText().find("\n\n"), std::string::npos);

    // The report prints the note as saved.
    std::string path;
    auto client = std::make_unique<TClientRecord>();
    int32_t recno = -1;
    LoadClient("42", recno, *client, login_);
    std::atomic<bool> cancelled{false};
    // The report is made from the page after reopening and has to contain both a line of the memo
    // and the ending date.
    ASSERT_EQ(page.Print(login_, config_, cancelled, *client, path), 0);
    std::ifstream report(path);
    const std::string text((std::istreambuf_iterator<char>(report)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("line three after an empty line"), std::string::npos) << path;
    EXPECT_NE(text.find("2026/06/06"), std::string::npos);

    ASSERT_TRUE(page.Delete("42").ok());
    EXPECT_FALSE(page.exists());
    EXPECT_FALSE(DataFileExists("\\KORV\\42.BNC"));
    EXPECT_EQ(page.endDateText(), "2026/06/06") << "a new note starts";

    // Ending today: gone at the next reading.
    page.StepDate(kStepDown, kStepMonth);
    EXPECT_EQ(page.endDateText(), "2026/05/06");
    // Today is still accepted as an ending date and Save reports success, but a note ending today
    // already counts as over, so the page finds none and its file is gone.
    ASSERT_TRUE(page.Save("42", "until today", "Chief").ok());
    EXPECT_FALSE(page.exists());
    EXPECT_FALSE(DataFileExists("\\KORV\\42.BNC"));
}

TEST_F(AlarmPagesTest, NoteDatesStepWithinTheMonthAndAcrossTheYearNeverIntoThePast) {
    // The 31st is chosen because the following month is shorter, which forces the default date
    // back to the 30th.
    At(9, 0, 0, 31); // 31 May
    NotePage page;
    page.Load("42", true);
    EXPECT_EQ(page.endDateText(), "2026/06/30") << "June has no 31st";
    // Seven steps run from 30 June to 30 January, passing 30 December on the sixth. The day stays
    // at 30 and does not return to the original 31.
    for (int i = 0; i < 7; ++i)
        page.StepDate(kStepUp, kStepMonth);
    EXPECT_EQ(page.endDateText(), "2027/01/30") << "December steps into January of the next year";
    page.StepDate(kStepDown, kStepMonth);
    EXPECT_EQ(page.endDateText(), "2026/12/30");
    // From 30 December the first step gives the 31st and the second has to carry into both the
    // month and the year.
    page.StepDate(kStepUp, kStepDay);
    page.StepDate(kStepUp, kStepDay);
    EXPECT_EQ(page.endDateText(), "2027/01/01");
    // A year back from 2027/01/01 is 2026/01/01, which lies before the fixture's today of 31 May
    // 2026.
    page.StepDate(kStepDown, kStepYear);
    EXPECT_TRUE(page.endDateText().empty()) << "before today: cleared, with a beep";
    EXPECT_GE(prompter_.beeps, 1);
    EXPECT_FALSE(page.Save("42", "no date", "Chief").ok()) << "nothing is written without a date";
    EXPECT_FALSE(DataFileExists("\\KORV\\42.BNC"));
}

// --- Boxes ---

TEST_F(AlarmPagesTest, APendingEventIsTakenBackWithItsCommentAndRowAndItsAccountKey) {
    const int32_t number = ParkOne("1234 E110", 30, kPendingBoxKind);
    const TBoxList list = ListBox(kPendingBoxKind, login_);
    ASSERT_EQ(list.rows.size(), 1u);
    EXPECT_EQ(list.rows[0].time, "08:30:00");
    EXPECT_EQ(list.rows[0].account, "1234");
    EXPECT_EQ(list.rows[0].name, "Dupuis Hardware");
    EXPECT_TRUE(ListBox(kWorkOrderBoxKind, login_).rows.empty()) << "(None)";

    // The manual page is shown before the take so that the session has it to return to when the
    // event is closed at the end of the test.
    alarm_->ShowManualPage();
    TTakenEvent taken;
    std::string message;
    ASSERT_EQ(TakeFromBox(kPendingBoxKind, list.rows[0], login_, taken, message, 50), TTakeOutcome::Taken) << message;
    // A successful take swaps one hold for another: the item leaves the box and the box key is
    // freed, but the account key stays taken until the event is closed.
    EXPECT_EQ(BoxCount(kPendingBoxKind), 0);
    EXPECT_TRUE(HeldKeys(kGeneralLockFile).empty()) << "the box key is free again";
    ASSERT_EQ(HeldKeys(kEventLockFile).size(), 1u) << "the account is held as by any take";
    EXPECT_EQ(HeldKeys(kEventLockFile)[0].key, EventStackKey(records_.hardware));

    ASSERT_TRUE(alarm_->takes().ShowTakenEvent(std::move(taken)));
    EXPECT_EQ(alarm_->state().page, TAlarmPage::Auto);
    EXPECT_EQ(alarm_->state().eventNumber, number);
    EXPECT_EQ(alarm_->state().currentRow, 2) << "it resumes after the row worked";
    EXPECT_EQ(alarm_->state().commentText, "Parked at 8:30");
    EXPECT_EQ(alarm_->state().steps, "0236");
    // Closed, it leads back to the manual page; the next waiting event stays.
    Inject("42 E130", 8, 40);
    // The newly injected event is waiting when this one is closed. Because the event came from a
    // box, closing must go back to the manual page and not bring in the next event.
    ASSERT_TRUE(alarm_->SaveAlarme());
    EXPECT_FALSE(alarm_->state().eventOnScreen);
    EXPECT_EQ(alarm_->state().page, TAlarmPage::Manual);
    EXPECT_TRUE(HeldKeys(kEventLockFile).empty());
}

TEST_F(AlarmPagesTest, ATakeBackIsRefusedClearlyAndLeavesTheBoxAsItWas) {
    ParkOne("1234 E110", 30, kPendingBoxKind);
    // Parking in the work-order box goes through the pending box, where this event stands behind
    // the first one; the first must be the one left there.
    ParkOne("5678 E130", 31, kWorkOrderBoxKind);
    EXPECT_EQ(BoxCount(kWorkOrderBoxKind), 1);
    const TBoxRow pending = ListBox(kPendingBoxKind, login_).rows.at(0);
    TTakenEvent taken;
    std::string message;

    // The row of another box, or of an item past the used ones (a stale copy behind the count).
    const TBoxRow order = ListBox(kWorkOrderBoxKind, login_).rows.at(0);
    // Beeps are counted from here so that the refusal is shown to make exactly one, whatever
    // parking made before.
    const int beepsBefore = prompter_.beeps;
    EXPECT_EQ(TakeFromBox(kPendingBoxKind, order, login_, taken, message, 50), TTakeOutcome::Gone);
    EXPECT_TRUE(message.empty()) << "a beep and the box shown again, no box: " << message;
    EXPECT_EQ(prompter_.beeps, beepsBefore + 1);
    TPendingBox box;
    ASSERT_TRUE(ReadPendingBox(box, kWorkOrderBoxKind).ok());
    // The item's contents stay in place and its count alone is cleared, imitating old data behind
    // the used part of the box. A take that matched on contents without the count would wrongly
    // find it.
    box.items[0].count = 0;
    ASSERT_TRUE(WritePendingBox(box, kWorkOrderBoxKind).ok());
    EXPECT_EQ(TakeFromBox(kWorkOrderBoxKind, order, login_, taken, message, 50), TTakeOutcome::Gone)
        << "an item behind the count is not taken";
    box.items[0].count = 1;
    ASSERT_TRUE(WritePendingBox(box, kWorkOrderBoxKind).ok());

    // The box key held by another workstation: a bounded wait, then who holds it.
    LockAsOther(kGeneralLockFile, kLockKeyBoxes);
    EXPECT_EQ(TakeFromBox(kPendingBoxKind, pending, login_, taken, message, 50), TTakeOutcome::Busy);
    EXPECT_EQ(message, "Pending: busy on WS2");
    // The key is released under the name that took it, then the name goes back to WS1 for the
    // calls that follow.
    platform::SetComputerName("WS2");
    ReleaseLock(kGeneralLockFile, kLockKeyBoxes);
    platform::SetComputerName("WS1");

    // The account on another screen.
    LockAsOther(kEventLockFile, EventStackKey(records_.hardware));
    // Here the box key can be had but the account key cannot. The take has to give up the first
    // again and leave the item where it is, or an event would vanish from the box without being on
    // a screen.
    EXPECT_EQ(TakeFromBox(kPendingBoxKind, pending, login_, taken, message, 50), TTakeOutcome::Busy);
    EXPECT_EQ(message, "1234: busy on WS2");
    EXPECT_EQ(BoxCount(kPendingBoxKind), 1);
    platform::SetComputerName("WS2");
    ReleaseLock(kEventLockFile, EventStackKey(records_.hardware));
    platform::SetComputerName("WS1");

    // An event its month no longer holds stays in its box, with a beep.
    ASSERT_TRUE(ReadPendingBox(box, kPendingBoxKind).ok());
    // The number is changed in the box and, below, in the row as well. They still match each
    // other, so the take gets past the search for the item and fails at reading the event.
    box.items[0].eventNumber = 900;
    ASSERT_TRUE(WritePendingBox(box, kPendingBoxKind).ok());
    TBoxRow lost = pending;
    lost.eventNumber = 900;
    const int beeps = prompter_.beeps;
    EXPECT_EQ(TakeFromBox(kPendingBoxKind, lost, login_, taken, message, 50), TTakeOutcome::Unreadable);
    EXPECT_GT(prompter_.beeps, beeps);
    EXPECT_EQ(BoxCount(kPendingBoxKind), 1);
    // A failed take must hand back both keys it needed, or the account and the boxes would stay
    // blocked for the other workstations.
    EXPECT_TRUE(HeldKeys(kEventLockFile).empty());
    EXPECT_TRUE(HeldKeys(kGeneralLockFile).empty());
}

// The box key held elsewhere: nothing waits inside a call. The session waits, says who holds the key,
// takes nothing from the stack meanwhile, and either parks once the key is free or is given up with
// nothing changed.
TEST_F(AlarmPagesTest, ParkingWaitsForTheBoxKeyWithoutHoldingUpAndCanBeGivenUp) {
    Inject("1234 E130", 8, 30);
    alarm_->PollTick();
    ASSERT_TRUE(alarm_->state().eventOnScreen);
    const int32_t number = alarm_->state().eventNumber;
    LockAsOther(kGeneralLockFile, kLockKeyBoxes);
    // A second event is left waiting so that the poll below has something it could take; the event
    // on the screen must stay the same while the wait lasts.
    Inject("5678 E130", 8, 31);

    const size_t said = prompter_.texts.size();
    EXPECT_FALSE(alarm_->boxes().Park(kWorkOrderBoxKind));
    ASSERT_TRUE(alarm_->boxes().boxKeyWait().waiting);
    EXPECT_EQ(alarm_->boxes().boxKeyWait().text, "Work order: busy on WS2");
    EXPECT_EQ(prompter_.texts.size(), said) << "a wait, not a message box";
    // WS2 still holds the key, so a retry changes nothing and the wait goes on; the poll after it
    // must not end the wait either.
    alarm_->boxes().RetryBoxKey();
    alarm_->PollTick();
    EXPECT_TRUE(alarm_->boxes().boxKeyWait().waiting);
    EXPECT_EQ(alarm_->state().eventNumber, number);
    EXPECT_FALSE(alarm_->boxes().Park(kPendingBoxKind)) << "one wait at a time";

    alarm_->boxes().CancelBoxKeyWait();
    EXPECT_FALSE(alarm_->boxes().boxKeyWait().waiting);
    EXPECT_TRUE(alarm_->state().eventOnScreen);
    EXPECT_EQ(alarm_->state().eventNumber, number);
    EXPECT_EQ(BoxCount(kWorkOrderBoxKind), 0);
    // The one key left belongs to WS2: giving up must not release a key that this workstation
    // never obtained.
    ASSERT_EQ(HeldKeys(kGeneralLockFile).size(), 1u);
    EXPECT_EQ(HeldKeys(kGeneralLockFile)[0].computerName, "WS2") << "the key was never ours";
    ASSERT_EQ(HeldKeys(kEventLockFile).size(), 1u) << "the account stays held with its event";
    alarm_->boxes().RetryBoxKey();
    EXPECT_EQ(BoxCount(kWorkOrderBoxKind), 0) << "given up: a later retry does nothing";

    // Esc waits the same way, then parks and leaves once WS2 lets go.
    alarm_->ExitAutoPage();
    ASSERT_TRUE(alarm_->boxes().boxKeyWait().waiting);
    EXPECT_EQ(alarm_->boxes().boxKeyWait().text, "Pending: busy on WS2");
    platform::SetComputerName("WS2");
    ReleaseLock(kGeneralLockFile, kLockKeyBoxes);
    platform::SetComputerName("WS1");
    // This one retry finishes all that Esc began: the event is parked, the account key is freed
    // and the manual page is shown. The session has to remember the pending exit as well as the
    // chosen box.
    alarm_->boxes().RetryBoxKey();
    EXPECT_FALSE(alarm_->boxes().boxKeyWait().waiting);
    EXPECT_FALSE(alarm_->state().eventOnScreen);
    EXPECT_EQ(alarm_->state().page, TAlarmPage::Manual);
    EXPECT_EQ(BoxCount(kPendingBoxKind), 1);
    EXPECT_TRUE(HeldKeys(kGeneralLockFile).empty());
    EXPECT_TRUE(HeldKeys(kEventLockFile).empty());

    // Given up on the way back (Esc left the event page): the operator stays with the event.
    const TBoxRow row = ListBox(kPendingBoxKind, login_).rows.at(0);
    TTakenEvent taken;
    std::string message;
    // A limit of 0 is enough here because the box key is free.
    ASSERT_EQ(TakeFromBox(kPendingBoxKind, row, login_, taken, message, 0), TTakeOutcome::Taken) << message;
    ASSERT_TRUE(alarm_->takes().ShowTakenEvent(std::move(taken)));
    LockAsOther(kGeneralLockFile, kLockKeyBoxes);
    alarm_->ExitAutoPage();
    alarm_->boxes().CancelBoxKeyWait();
    EXPECT_TRUE(alarm_->state().eventOnScreen);
    EXPECT_EQ(alarm_->state().page, TAlarmPage::Auto);
    // The intention to leave must be dropped together with the wait; if it stayed set, a later
    // save could leave the page without the operator having asked for it.
    EXPECT_FALSE(alarm_->state().leaveAfterSave);
}

// An item whose event its month no longer gives back can be removed, freeing its place, with the
// operator's action logged; an item whose event reads is never removed that way.
TEST_F(AlarmPagesTest, AnUnreadableParkedEventIsRemovedWithItsActionLogged) {
    ParkOne("1234 E110", 30, kPendingBoxKind);
    ParkOne("5678 E130", 31, kPendingBoxKind);
    TPendingBox box;
    ASSERT_TRUE(ReadPendingBox(box, kPendingBoxKind).ok());
    // The first item now points at an event the month does not hold, while the second stays
    // readable, so one box offers both the case that may be removed and the one that may not.
    box.items[0].eventNumber = 900;
    ASSERT_TRUE(WritePendingBox(box, kPendingBoxKind).ok());
    const std::vector<TBoxRow> rows = ListBox(kPendingBoxKind, login_).rows;
    ASSERT_EQ(rows.size(), 2u);
    At(9, 15);

    // Starts as an error of another kind, so that if the action never ran it could pass neither
    // for a refusal nor for a success. The outcomes expected below then alternate, which shows up
    // a value left over from the call before.
    Status removed = Status::IOError("not run");
    // The removal runs inside RunWithBoxKey, so the box is read and rewritten while its key is
    // held; the helper also checks that the key was obtained.
    const auto remove = [&](const TBoxRow& row) {
        EXPECT_TRUE(alarm_->boxes().RunWithBoxKey(
            kPendingBoxKind, [&] { removed = RemoveUnreadableFromBox(kPendingBoxKind, row, login_); }));
    };
    remove(rows[1]);
    EXPECT_TRUE(removed.IsRefused());
    EXPECT_EQ(removed.message(), "5678: the event can be read; it stays in the box");
    EXPECT_EQ(BoxCount(kPendingBoxKind), 2);

    remove(rows[0]);
    ASSERT_TRUE(removed.ok()) << removed.ToString();
    const std::vector<TBoxRow> left = ListBox(kPendingBoxKind, login_).rows;
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].account, "5678");
    EXPECT_TRUE(HeldKeys(kGeneralLockFile).empty());
    std::vector<TActionRecord> actions(1);
    int count = 0;
    // The action is filed under number 900 although no such event can be read, so the trace of the
    // removal does not depend on the event record.
    ASSERT_TRUE(FindEventActions(actions, "202605", 900, count));
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[1].operatorNumber, 7);
    EXPECT_EQ(actions[1].account.str(), "1234");
    EXPECT_EQ(ActionTexts(900), std::vector<std::string>{"2026/05/06: Removed from Pending, unreadable"});

    // The same row again, now no longer in the box: it is refused with no message, unlike the
    // readable event, and the other account's item must not be removed in its place.
    remove(rows[0]);
    EXPECT_TRUE(removed.IsRefused()) << "gone already";
    EXPECT_TRUE(removed.message().empty()) << removed.message();
    EXPECT_EQ(BoxCount(kPendingBoxKind), 1);

    // An item of a month that has no folder: the month takes no action, the day's action log keeps it.
    ASSERT_TRUE(ReadPendingBox(box, kPendingBoxKind).ok());
    // The period of a row follows from the date in the parked event, so changing the year to 2001
    // turns 202605 into 200105, a month with no folder.
    box.items[0].event.date.year = 2001;
    ASSERT_TRUE(WritePendingBox(box, kPendingBoxKind).ok());
    const TBoxRow old = ListBox(kPendingBoxKind, login_).rows.at(0);
    ASSERT_EQ(old.period, "200105");
    remove(old);
    ASSERT_TRUE(removed.ok()) << removed.ToString();
    EXPECT_EQ(BoxCount(kPendingBoxKind), 0);
    EXPECT_FALSE(fs::exists(platform::DataPath("200105.EVT"))) << "no month is made for the log";
    // The log is the one in the folder of the current month. As it is not tied to an event record,
    // its line has to name the event, the period, the account and the operator itself.
    const std::string log = test::ReadFileBytes(platform::DataPath("202605.EVT\\ActionLog.txt"));
    EXPECT_NE(log.find("2026/05/06: Removed from Pending, unreadable (event " + std::to_string(old.eventNumber) +
                       " of 200105, account 5678, operator 7)"),
              std::string::npos)
        << log;
}

TEST_F(AlarmPagesTest, TwoWorkstationsTakingBackOneEventRaceCleanly) {
    ParkOne("1234 E110", 30, kPendingBoxKind);
    const TBoxRow row = ListBox(kPendingBoxKind, login_).rows.at(0);
    const std::string work = root_ + "/race";
    fs::create_directories(work);
    // The appearance of this file is the starting signal: both processes are created first and
    // wait for it, so that they reach the box at nearly the same moment.
    const std::string go = work + "/go";
    std::vector<pid_t> screens;
    for (int s = 0; s < 2; ++s)
        screens.push_back(test::ForkChild([&, s] {
            // The name is set inside the child process, so each screen takes its locks under its
            // own name and the parent remains WS1.
            platform::SetComputerName("SCREEN" + std::to_string(s));
            Session login = login_;
            login.op.Number = static_cast<int16_t>(20 + s);
            while (!fs::exists(go))
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            TTakenEvent taken;
            std::string message;
            // The wait is long so that the slower screen gets the box key after the faster one has
            // finished. It then finds the item missing and reports Gone, where a short wait could
            // end as Busy.
            const TTakeOutcome outcome = TakeFromBox(kPendingBoxKind, row, login, taken, message, 5000);
            // A child's variables are not seen by the parent, so the outcome, the event number and
            // the message come back through a file, one on each line.
            std::ofstream(work + "/screen" + std::to_string(s)) << static_cast<int>(outcome) << '\n'
                                                                << taken.eventNumber << '\n'
                                                                << message << '\n';
            return 0;
        }));
    std::ofstream(go) << "go";
    for (int code : test::WaitChildren(screens, std::chrono::seconds(20)))
        ASSERT_EQ(code, 0);

    int taken = 0, refused = 0;
    for (int s = 0; s < 2; ++s) {
        std::ifstream in(work + "/screen" + std::to_string(s));
        // The -1 stays if a result file is missing, so such a screen is counted as refused and
        // then fails the comparison with Gone.
        int outcome = -1;
        int32_t number = -1;
        std::string message;
        in >> outcome >> number;
        // Skips the line feed left after the number; without it getline would read the empty rest
        // of that line and a message would go unnoticed.
        in.ignore();
        std::getline(in, message);
        if (outcome == static_cast<int>(TTakeOutcome::Taken)) {
            ++taken;
            EXPECT_EQ(number, row.eventNumber);
        } else {
            ++refused;
            EXPECT_EQ(outcome, static_cast<int>(TTakeOutcome::Gone)) << message;
            EXPECT_TRUE(message.empty()) << message;
        }
    }
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(BoxCount(kPendingBoxKind), 0);
    EXPECT_TRUE(HeldKeys(kGeneralLockFile).empty());
    // The lock is kept in a file and outlasts the process that took it, so the parent can still
    // see the winner's hold after both children have ended.
    const auto held = HeldKeys(kEventLockFile);
    ASSERT_EQ(held.size(), 1u) << "the winner holds the account";
    EXPECT_EQ(held[0].key, EventStackKey(records_.hardware));
}

// --- Delay panel ---

TEST_F(AlarmPagesTest, AFollowUpFallsDueUnderTheSupervisionPassAndComesBackAtPriorityZeroWithItsBanner) {
    Inject("1234 E130", 8, 30); // a burglary: not about the schedule
    alarm_->PollTick();
    ASSERT_TRUE(alarm_->state().eventOnScreen);
    const int32_t number = alarm_->state().eventNumber;
    EXPECT_FALSE(alarm_->delays().FollowUpWaiting());
    alarm_->delays().ShowDelayPanel();
    EXPECT_EQ(alarm_->state().panel, TEventPanel::Delay);

    // The clock is moved before the panel is opened, because a panel with no delay to show starts
    // from the present date and time.
    At(9, 7);
    DelayPanel panel;
    panel.Open("1234", alarm_->state().currentPartition());
    EXPECT_FALSE(panel.deleteEnabled());
    EXPECT_EQ(panel.dateText(), "2026/05/06");
    EXPECT_EQ(panel.timeText(), "09:07");
    // A step goes to the next quarter hour and not 15 minutes on: 09:07 becomes 09:15, and from
    // the grid the next step gives 09:30.
    panel.StepTime(kStepUp, kStepMinute);
    EXPECT_EQ(panel.timeText(), "09:15") << "first onto the 15-minute grid";
    panel.StepTime(kStepUp, kStepMinute);
    EXPECT_EQ(panel.timeText(), "09:30");
    ASSERT_TRUE(alarm_->delays().SaveWithDelay(panel));
    EXPECT_FALSE(alarm_->state().eventOnScreen);
    // Saving with a delay closes the event and frees its account; until the delay falls due the
    // event lives on in the follow-up file alone.
    EXPECT_TRUE(HeldKeys(kEventLockFile).empty());
    EXPECT_EQ(ActionTexts(number).back(), "2026/05/06: Follow up at 09:30 2026/05/06");
    TEventRecord stored;
    ASSERT_TRUE(ReadEvent("202605", stored, number));
    EXPECT_EQ(stored.followUpMark, 0);
    EXPECT_EQ(stored.procedure.str(), "016789") << "it comes back with its rows";
    const TSideFileGrid list = ShowFollowUps(login_);
    ASSERT_TRUE(list.enabled);
    EXPECT_EQ(list.rows[0], (std::vector<std::string>{"08:30:00", "1234", "Dupuis Hardware", stored.text.str()}));

    At(9, 29);
    // One minute before 09:30 the pass must leave the follow-up alone; the run at 09:31 brings it
    // back.
    EXPECT_EQ(RunSupervisionPass(station_.context).followUps, 0) << "not due yet";
    At(9, 31);
    EXPECT_EQ(RunSupervisionPass(station_.context).followUps, 1);
    // The follow-up file goes when the event returns to the stack; if it stayed, the next pass
    // could bring the same event back again.
    EXPECT_FALSE(DataFileExists("\\KORV\\1234.FUP"));
    const auto waiting = Stacked();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].StackPriority, '0');

    alarm_->ShowAutoPage();
    alarm_->PollTick();
    ASSERT_TRUE(alarm_->state().eventOnScreen);
    EXPECT_EQ(alarm_->state().eventNumber, number);
    // The banner is put before the text on the screen, while the stored text read earlier does not
    // contain it.
    EXPECT_EQ(alarm_->state().eventLine, "********** Follow Up **********" + stored.text.str());
    EXPECT_EQ(alarm_->state().steps, "016789") << "its rows to work";
}

TEST_F(AlarmPagesTest, AnEventAboutTheScheduleGetsAClosingDelayThatTheDelayPanelShowsAndDeletes) {
    Inject("1234 O1", 8, 30); // an opening: the schedule panel
    alarm_->PollTick();
    ASSERT_TRUE(alarm_->state().eventOnScreen);
    EXPECT_EQ(alarm_->state().panel, TEventPanel::Schedule);
    const int32_t number = alarm_->state().eventNumber;
    DelayPanel panel;
    panel.Open("1234", 0);
    // One day and one hour up from the fixture's present lead to 10:00 on 2026/05/07, the moment
    // named in the action and read back from the file below.
    panel.StepDate(kStepUp, kStepDay);
    panel.StepTime(kStepUp, kStepHour);
    ASSERT_TRUE(alarm_->delays().SaveWithDelay(panel));
    EXPECT_EQ(ActionTexts(number).back(), "2026/05/06: Closing delay up to 10:00 2026/05/07");
    // The kind of event decides what the same call saves: an opening writes a closing delay under
    // .R0, where the burglary in the test above wrote a follow-up under .FUP.
    EXPECT_FALSE(DataFileExists("\\KORV\\1234.FUP"));
    TTimeRec time;
    TDateRec date;
    TEventStackEntry entry;
    ASSERT_TRUE(ReadFollowUpFile("1234", time, date, ".R0", entry));
    // The -1 shows that a closing delay belongs to the partition and not to a particular event, so
    // nothing has to come back to the screen when it ends.
    EXPECT_EQ(entry.eventNumber, -1);
    EXPECT_EQ(FormatDate(date, 'I') + " " + FormatHHMM(TimeToHHMM(time)), "2026/05/07 10:00");

    // Another event of the partition shows the closing delay; Delete removes it.
    DelayPanel again;
    again.Open("1234", 0);
    EXPECT_TRUE(again.deleteEnabled());
    EXPECT_EQ(again.dateText(), "2026/05/07");
    EXPECT_EQ(again.timeText(), "10:00");
    ASSERT_TRUE(again.Delete("1234", 0).ok());
    EXPECT_FALSE(again.deleteEnabled());
    EXPECT_EQ(again.dateText(), "2026/05/06") << "today and now";
    // The panel falling back to today is not proof enough; reading the file must fail too, or the
    // delay would still be in force.
    EXPECT_FALSE(ReadFollowUpFile("1234", time, date, ".R0", entry));
}

TEST_F(AlarmPagesTest, TheDelayKeyIsOffWhileAFollowUpWaitsAndAPanelWithoutDateSavesNothing) {
    Inject("1234 E130", 8, 30);
    alarm_->PollTick();
    DelayPanel panel;
    panel.Open("1234", 0);
    panel.StepDate(kStepDown, kStepDay); // yesterday: refused, the date emptied
    EXPECT_TRUE(panel.dateText().empty());
    EXPECT_FALSE(alarm_->delays().SaveWithDelay(panel));
    // The refused save must leave the event on the screen, since closing it with no delay written
    // would lose the follow-up the operator asked for.
    EXPECT_TRUE(alarm_->state().eventOnScreen);
    EXPECT_FALSE(DataFileExists("\\KORV\\1234.FUP"));

    TEventStackEntry entry;
    // The follow-up is written straight to its file, so the delay panel has to notice it there and
    // not from anything the session remembers.
    entry.eventNumber = 0;
    ASSERT_TRUE(WriteFollowUpFile("1234", Time(12, 0), Day(6), ".FUP", entry).ok());
    EXPECT_TRUE(alarm_->delays().FollowUpWaiting());
    alarm_->delays().ShowDelayPanel();
    EXPECT_NE(alarm_->state().panel, TEventPanel::Delay);
}

// --- Lists ---

TEST_F(AlarmPagesTest, TheSelectiveListTakesAChosenEvent) {
    EXPECT_TRUE(ListSelective(login_).none);
    Inject("1234 E110", 8, 10); // priority 1
    Inject("5678 E130", 8, 20); // priority 2
    Inject("42 E130", 8, 30);   // priority 5
    // The manual page is shown without a poll, so the three events remain on the stack for the
    // list to show.
    alarm_->ShowManualPage();
    const TSelectiveList list = ListSelective(login_);
    EXPECT_FALSE(list.none);
    ASSERT_EQ(list.rows.size(), 3u);
    // Rows come in order of priority, and the colour follows from it: 1 is red, 2 yellow and 5
    // white.
    EXPECT_EQ(list.rows[0].priority, "1");
    EXPECT_EQ(list.rows[0].colour, TPriorityCell::Red);
    EXPECT_EQ(list.rows[1].colour, TPriorityCell::Yellow);
    EXPECT_EQ(list.rows[2].colour, TPriorityCell::White);
    EXPECT_EQ(list.rows[1].time, "08:20:00");
    EXPECT_EQ(list.rows[1].account, "5678");
    EXPECT_EQ(list.rows[1].name, "Boulangerie Roy");

    TTakenEvent taken;
    std::string message;
    // The middle row is chosen to show that the take follows the operator's choice and not the
    // order of the stack; two of the three events must remain.
    ASSERT_EQ(TakeSelective(list.rows[1].entry, login_, taken, message), TTakeOutcome::Taken) << message;
    EXPECT_EQ(Stacked().size(), 2u);
    ASSERT_EQ(HeldKeys(kEventLockFile).size(), 1u);
    EXPECT_EQ(HeldKeys(kEventLockFile)[0].key, EventStackKey(records_.bakery));
    ASSERT_TRUE(alarm_->takes().ShowTakenEvent(std::move(taken)));
    EXPECT_EQ(alarm_->state().event.account.str(), "5678");
    EXPECT_EQ(alarm_->state().clientLines.at(0).find("5678"), 0u);

    // Taken already: a beep, no message; the list is to be refreshed.
    const int beeps = prompter_.beeps;
    // The row still holds the entry as it was when listed, so the take has to check it against the
    // stack as it is now.
    EXPECT_EQ(TakeSelective(list.rows[1].entry, login_, taken, message), TTakeOutcome::Gone);
    EXPECT_TRUE(message.empty()) << message;
    EXPECT_EQ(prompter_.beeps, beeps + 1);
    ASSERT_TRUE(alarm_->SaveAlarme());
    EXPECT_EQ(alarm_->state().page, TAlarmPage::Manual) << "the fire alarm still waits for its turn";
    EXPECT_EQ(Stacked().size(), 2u);

    // An account on another screen stays on the stack.
    LockAsOther(kEventLockFile, EventStackKey(records_.hardware));
    EXPECT_EQ(TakeSelective(list.rows[0].entry, login_, taken, message), TTakeOutcome::Busy);
    EXPECT_EQ(message, "1234: busy on WS2");
    EXPECT_EQ(Stacked().size(), 2u);
}

TEST_F(AlarmPagesTest, ASelectiveEventThatCannotBeReadStaysOnTheStack) {
    Inject("42 E130", 8, 30);
    TSelectiveList list = ListSelective(login_);
    ASSERT_EQ(list.rows.size(), 1u);
    // A copy is kept because the record is destroyed after listing, which leaves a row that looks
    // valid but leads to an event that cannot be read.
    TEventStackEntry entry = list.rows[0].entry;
    // The month loses the record: the stack still points at it.
    fs::resize_file(platform::DataPath("202605.EVT\\EVENT.MDC"), 0);
    TTakenEvent taken;
    std::string message;
    EXPECT_EQ(TakeSelective(entry, login_, taken, message), TTakeOutcome::Unreadable);
    EXPECT_EQ(Stacked().size(), 1u);
    // The account key taken for the attempt must be given back on failure, otherwise the account
    // would be blocked while no screen shows its event.
    EXPECT_TRUE(HeldKeys(kEventLockFile).empty());
}

TEST_F(AlarmPagesTest, AFollowUpIsTakenBackOnceBeforeItFallsDue) {
    Inject("42 E130", 8, 30);
    alarm_->PollTick();
    const int32_t number = alarm_->state().eventNumber;
    DelayPanel panel;
    panel.Open("42", 0);
    panel.StepTime(kStepUp, kStepHour);
    ASSERT_TRUE(alarm_->delays().SaveWithDelay(panel));
    alarm_->ShowManualPage();

    TTakenEvent taken;
    std::string message;
    ASSERT_EQ(TakeFollowUp("42", login_, taken, message), TTakeOutcome::Taken) << message;
    // The follow-up file is removed by the take, so the supervision pass cannot bring the event
    // back a second time when the hour comes.
    EXPECT_FALSE(DataFileExists("\\KORV\\42.FUP"));
    ASSERT_TRUE(alarm_->takes().ShowTakenEvent(std::move(taken)));
    EXPECT_EQ(alarm_->state().eventNumber, number);
    // rfind with position 0 looks at the very beginning alone, so 0 means the line starts with the
    // banner.
    EXPECT_EQ(alarm_->state().eventLine.rfind("********** Follow Up **********", 0), 0u);
    EXPECT_EQ(HeldKeys(kEventLockFile).size(), 1u);

    TTakenEvent second;
    const int beeps = prompter_.beeps;
    // With the file gone, a second take of the same account finds nothing and ends with one beep
    // and no message.
    EXPECT_EQ(TakeFollowUp("42", login_, second, message), TTakeOutcome::Gone);
    EXPECT_TRUE(message.empty()) << message;
    EXPECT_EQ(prompter_.beeps, beeps + 1);
    const TSideFileGrid list = ShowFollowUps(login_);
    EXPECT_FALSE(list.enabled) << "(None)";
}

TEST_F(AlarmPagesTest, TheArmedListsShowEachPartitionOnce) {
    const TArmedLists lists = ListArmedAndDisarmed(login_);
    // Both sizes are checked with ASSERT because the lines below read row 1 directly, which would
    // be out of bounds in a shorter list.
    ASSERT_GE(lists.armed.rows.size(), 2u);
    ASSERT_GE(lists.disarmed.rows.size(), 2u);
    EXPECT_EQ(lists.armed.rows[1][0], "1234");
    EXPECT_EQ(lists.armed.rows[1][1], "Dupuis Hardware");
    EXPECT_EQ(lists.armed.rows[1][2], "Partition 0");
    // The same account stands in both lists, since the state belongs to the partition: partition 0
    // is armed while the one named Shop is not.
    EXPECT_EQ(lists.disarmed.rows[1][0], "1234");
    EXPECT_EQ(lists.disarmed.rows[1][2], "Shop");
    EXPECT_EQ(ArmedHeadings()[2], "Partition ");
}

} // namespace
} // namespace korv
