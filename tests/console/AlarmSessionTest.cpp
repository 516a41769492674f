// The alarm screen's logic on the fixture station at a fixed clock: the take by priority, age and
// delay, accounts held elsewhere, the event shown, the procedure rows worked, closing, parking,
// the acknowledgement and the guards against a second take, a failed write, the shutdown.
#include "console/AlarmSession.h"

#include "platform/NestedLoop.h"
#include "store/base/LockFiles.h"
#include "store/events/EventBoxes.h"
#include "store/events/EventDatabase.h"
#include "store/events/OperatorActions.h"
#include "tests/util/ChildProgram.h"
#include "tests/util/FileUseWatch.h"
#include "tests/util/station/AlarmStation.h"
#include "tests/util/station/ConsoleFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

namespace korv {
namespace {

namespace fs = std::filesystem;

// Stands in for the printer. Every page is accepted with an OK status and kept in arrival order,
// so a test can count the pages and read the text that reached paper.
class RecordingPrinter final : public PrinterOutput {
public:
    Status PrintPage(TPrintPage page) override {
        pages.push_back(std::move(page));
        return Status::OK();
    }
    std::vector<TPrintPage> pages;
};

// Records what the session asks of the account viewer. The question about quote pages and the
// request to show something go to separate lists, so a test can tell that the session asked about
// an account without opening anything.
class RecordingViewer final : public console::AccountViewer {
public:
    void ShowAccount(const TClientRecord& client, int32_t eventNumber) override {
        shown.push_back(client.Account.str() + "/" + std::to_string(eventNumber));
    }
    bool ShowAccount(std::string_view, int) override { return false; }
    void CloseViewer() override {}
    void SetClosedHandler(std::function<void()>) override {}
    bool HasQuotePages(std::string_view account) override {
        asked.emplace_back(account);
        return quotePages;
    }
    void ShowQuotePages() override { shown.push_back("quote pages"); }
    // The answer HasQuotePages gives. Set it before the poll that takes the event, because the
    // session asks while it puts the event on screen.
    bool quotePages = false;
    std::vector<std::string> asked;
    std::vector<std::string> shown;
};

class RecordingLinks final : public LinkOpener {
public:
    void Open(const TLink& link) override { opened.push_back(link.target); }
    std::vector<std::string> opened;
};

// Runs a real AlarmSession over the fixture's files, with the printer, viewer and link opener
// replaced by recorders. The poll, the acknowledgement and the clock are driven by hand, so each
// test decides exactly when an event is taken.
class AlarmSessionTest : public test::ConsoleFixture {
protected:
    // The order matters: the base fixture comes first, then the printer settings, the station's
    // records and the login, and the session last, since MakeSession copies config_ as it stands
    // at that moment.
    void SetUp() override {
        ConsoleFixture::SetUp();
        station_.settings.WorkOrderPrinter = 1;
        station_.printing.output = &printer_;
        records_ = test::WriteAlarmStation(config_);
        login_.op.InUse = 1;
        login_.op.Number = 7;
        login_.op.Name = "Chief";
        login_.op.Level = 'A';
        MakeSession();
    }
    void TearDown() override {
        // The session holds pointers to this fixture's recorders and works on the base fixture's
        // station, so it has to go before the base class tears that down.
        alarm_.reset();
        ConsoleFixture::TearDown();
    }

    // Builds a session and brings it to the polling event page through Create, PrepareScreen and
    // ShowAutoPage, in that order. Tests call it again after changing the configuration, the port
    // map or the computer name. The assignment to alarm_ destroys the previous session after the
    // new one is constructed but before Create runs on it.
    void MakeSession() {
        AlarmSession::Hooks hooks;
        hooks.priorityChart = [this] { ++charts_; };
        // Runs inside the session's own call that shows an event. By default it acknowledges at
        // once, so when PollTick returns the event is already acknowledged. onAcknowledge_ comes
        // first and therefore still sees the event unacknowledged.
        hooks.acknowledge = [this] {
            ++acks_;
            if (onAcknowledge_)
                onAcknowledge_();
            if (autoAcknowledge_)
                alarm_->Acknowledged();
        };
        hooks.soundEnabled = [] { return true; };
        // The session reads this copy through the lambda below, so a later change to config_ does
        // not reach it until MakeSession runs again.
        snapshot_ = std::make_shared<const TCompanyConfig>(config_);
        alarm_ = std::make_unique<AlarmSession>(
            login_, [this] { return snapshot_; }, station_.printing, hooks);
        alarm_->SetAccountViewer(&viewer_);
        alarm_->SetLinkOpener(&links_);
        alarm_->Create();
        alarm_->PrepareScreen();
        alarm_->ShowAutoPage();
    }

    // Feeds one received line to the intake at the given time of the fixture's day. The line is an
    // account, a code and optionally a partition, as in "1234 E130 [ri3]". Exactly one event must
    // be stored, and a failed check names the line.
    void Inject(std::string_view line, int hour, int minute, int second = 0) {
        const TIntakeReport r = test::InjectAt(station_.context, line, hour, minute, second);
        ASSERT_EQ(r.stored, 1) << line;
    }

    // Takes and closes every waiting event; the texts and accounts in the order they were shown.
    std::vector<std::string> TakeAll() {
        std::vector<std::string> shown;
        // One poll is enough for the whole loop, because SaveAlarme itself puts the next waiting
        // event on screen after closing the current one.
        alarm_->PollTick();
        while (alarm_->state().eventOnScreen) {
            // The intake's text: the account, the code, "> " and the code's description.
            const std::string text = alarm_->state().event.text.str();
            const size_t mark = text.find("> ");
            // Skipping the two characters of the mark leaves the description, so a burglary of
            // account 42 gives "42 Burglary". An event stored by hand has no mark and is listed
            // with its whole text, as in "42 Delayed".
            shown.push_back(alarm_->state().event.account.str() + " " +
                            (mark == std::string::npos ? text : text.substr(mark + 2)));
            // A refused save leaves the event on screen, so without this exit the loop would go
            // round the same event forever.
            if (!alarm_->SaveAlarme())
                break;
        }
        return shown;
    }

    // The entries in use of the event lock table, in the table's own order. Tests index into the
    // result, so a key taken earlier by another station is found in front of the session's.
    std::vector<TLockEntry> EventLocks() {
        std::vector<TLockEntry> entries, used;
        ReadLockTable(kEventLockFile, &entries);
        for (const TLockEntry& e : entries)
            if (!e.IsFree())
                used.push_back(e);
        return used;
    }

    // Takes `key` of `table` as workstation WS2.
    void LockAsOther(std::string_view table, std::string_view key) {
        // Lock entries carry the computer's name, so the name is switched just for the take. It
        // has to be WS1 again before the session works, or the session's own keys would be entered
        // under WS2.
        platform::SetComputerName("WS2");
        ASSERT_EQ(TakeLock(table, key, TLockOwner::Station()), LockTake::Taken);
        platform::SetComputerName("WS1");
    }
    // Counts the entries in use of the general lock file, which is separate from the event keys.
    // The parking test uses it to show that no such key is left behind.
    int GeneralKeysHeld() {
        std::vector<TLockEntry> entries;
        ReadLockTable(kGeneralLockFile, &entries);
        return static_cast<int>(
            std::count_if(entries.begin(), entries.end(), [](const TLockEntry& e) { return !e.IsFree(); }));
    }

    std::vector<TActionRecord> Actions(int32_t eventNumber) {
        // FindEventActions is handed a list that already has one element, and what it finds
        // follows that element. Erasing the first one afterwards makes actions[0] the first action
        // logged for the event.
        std::vector<TActionRecord> actions(1);
        int count = 0;
        FindEventActions(actions, "202605", eventNumber, count);
        actions.erase(actions.begin());
        return actions;
    }

    test::AlarmStation records_;
    Session login_;
    // Replaced as a whole by MakeSession and handed out as a pointer to const, so the session
    // cannot change the configuration it reads.
    std::shared_ptr<const TCompanyConfig> snapshot_;
    RecordingPrinter printer_;
    RecordingViewer viewer_;
    RecordingLinks links_;
    std::unique_ptr<AlarmSession> alarm_;
    int charts_ = 0;
    int acks_ = 0;
    // Set to false when a test has to look at the session while it waits for the acknowledgement;
    // the test must then call Acknowledged itself for every event shown.
    bool autoAcknowledge_ = true;
    // Optional extra work run inside the acknowledge hook, used to call back into the session
    // while it is still busy taking an event.
    std::function<void()> onAcknowledge_;
};

// The events are injected in an order that differs from the expected one, so neither arrival order
// nor age alone would pass: the 08:50 fire alarm comes out first and the 08:10 burglary of account
// 42 fourth.
TEST_F(AlarmSessionTest, TakesByPriorityThenAgeAndWaitsForDelays) {
    // Priority 1 first, then 2 .. 9, then 0; within a priority the older; a delay holds an entry back.
    Inject("42 E130", 8, 10);   // priority 5
    Inject("1234 E130", 8, 30); // priority 2, the younger of two
    Inject("5678 E130", 8, 20); // priority 2, the older
    Inject("1234 E110", 8, 50); // priority 1
    // With this setting at 0 the second burglary is stacked as an entry of its own, which is why
    // the expected list has five items and 1234 appears in it three times.
    config_.AutoSaveSamePriority = 0;
    // A second burglary of 1234 while one waits goes to priority 0.
    Inject("1234 E130", 8, 55);
    EXPECT_EQ(TakeAll(), (std::vector<std::string>{"1234 Fire alarm zone 3", "5678 Burglary", "1234 Burglary",
                                                   "42 Burglary", "1234 Burglary"}));
    EXPECT_TRUE(Stacked().empty());
    EXPECT_TRUE(EventLocks().empty()) << "every key released";

    // An entry whose delay runs until 09:03 waits; one without delay goes first.
    TEventRecord delayed;
    delayed.date = Day(6);
    delayed.time = Time(9, 0);
    delayed.text = "Delayed";
    delayed.priority = 1;
    int32_t number = -1;
    // The event is stored first because the stack entry refers to it by the number AddEvent hands
    // back.
    ASSERT_TRUE(AddEvent(delayed, number, "42").ok());
    TEventStackEntry entry;
    entry.eventNumber = number;
    entry.clientRecord = records_.corner;
    entry.dateTime = PackDateTime(delayed.date, delayed.time);
    // The delay counts in minutes from the entry's 09:00, so it ends at 09:03. At 09:02 the entry
    // is passed over despite its priority 1 and 5678 is taken; at 09:03 exactly it is due.
    entry.delay = 3;
    entry.StackPriority = '1';
    TIntakeReport r;
    InjectStackEntry(station_.context, entry, &r);
    Inject("5678 E130", 8, 59);
    At(9, 2);
    EXPECT_EQ(TakeAll(), std::vector<std::string>{"5678 Burglary"});
    At(9, 3);
    EXPECT_EQ(TakeAll(), std::vector<std::string>{"42 Delayed"});
}

// The fire alarm of 1234 would win on priority, but its key belongs to WS2. The session must go on
// to the next account rather than wait, and come back to 1234 once the key is free.
TEST_F(AlarmSessionTest, AnAccountOnAnotherScreenIsSkippedUntilReleased) {
    Inject("1234 E110", 8, 10);
    Inject("5678 E130", 8, 20);
    LockAsOther(kEventLockFile, EventStackKey(records_.hardware));
    alarm_->PollTick();
    ASSERT_TRUE(alarm_->state().eventOnScreen);
    EXPECT_EQ(alarm_->state().event.account.str(), "5678") << "1234 is on WS2's screen";
    const auto locks = EventLocks();
    // Entry 0 is the key WS2 took before the poll, and entry 1 is the one the session took for the
    // account it shows, with the operator's number from the login.
    ASSERT_EQ(locks.size(), 2u);
    EXPECT_EQ(locks[1].computerName, "WS1");
    EXPECT_EQ(locks[1].key, EventStackKey(records_.bakery));
    EXPECT_EQ(locks[1].operatorNumber, 7);

    alarm_->PollTick();
    EXPECT_EQ(alarm_->state().event.account.str(), "5678") << "the poll only redraws while an event is shown";
    // Closing 5678 makes the session look for the next event straight away. The one left is still
    // locked, so the save succeeds and the screen stays empty.
    ASSERT_TRUE(alarm_->SaveAlarme());
    EXPECT_FALSE(alarm_->state().eventOnScreen) << "1234 still held elsewhere";

    // The key is given back under the same computer name that took it.
    platform::SetComputerName("WS2");
    ReleaseLock(kEventLockFile, EventStackKey(records_.hardware));
    platform::SetComputerName("WS1");
    alarm_->PollTick();
    ASSERT_TRUE(alarm_->state().eventOnScreen);
    EXPECT_EQ(alarm_->state().event.account.str(), "1234");
}

// Follows one fire alarm through everything the take fills in: the text boxes, the partition
// strip, the schedule, the procedure rows and the commands allowed. The expected values depend on
// the fixture's records and on its date, 2026/05/06.
TEST_F(AlarmSessionTest, ShowsTheFireAlarmWithItsAccountNotesStripScheduleAndRows) {
    Inject("1234 E110", 8, 45, 12);
    alarm_->PollTick();
    ASSERT_TRUE(alarm_->state().eventOnScreen);
    EXPECT_EQ(charts_, 1);
    EXPECT_EQ(acks_, 1);
    const TEventRecord& e = alarm_->state().event;
    // The procedure steps leave the event record when it is shown and live in state().steps, so
    // code that needs them while the event is on screen must read them there.
    EXPECT_EQ(e.procedure.str(), "") << "the steps moved into the screen";
    EXPECT_EQ(alarm_->state().steps, "0236");
    EXPECT_EQ(alarm_->state().period, "202605");

    EXPECT_EQ(alarm_->state().clientLines,
              (std::vector<std::string>{"1234                               " + std::to_string(e.eventNumber),
                                        "Dupuis Hardware", "1200 Sainte-Catherine West", "Suite 4", "Montreal", " ",
                                        " ", " 08:45:12                      2026/05/06"}));
    // Each line has a fixed place in the box, so fields without a value stay as empty strings
    // instead of letting the telephone in the last line move up.
    EXPECT_EQ(alarm_->state().installerLines,
              (std::vector<std::string>{"Alarmes Nord Inc", "450-555-0199 / 450-555-0198", "2019/03/14",
                                        "Panel in the back store", "", "", "", "", "514-555-0177"}));
    EXPECT_EQ(alarm_->state().eventLine, e.text.str());
    EXPECT_EQ(alarm_->state().eventColour(), TEventColour::Red);
    EXPECT_TRUE(alarm_->state().notes.shown);
    EXPECT_EQ(alarm_->state().notes.lines,
              (std::vector<std::string>{"Call the fire department first", "Gas valve in the basement",
                                        "Keys: neighbour at no. 1202"}));

    const TPartitionStrip& strip = alarm_->state().strip;
    EXPECT_TRUE(strip.shown);
    EXPECT_EQ(strip.colours[0], TStripColour::Red);
    EXPECT_EQ(strip.colours[3], TStripColour::Green);
    EXPECT_EQ(strip.colours[1], TStripColour::White);
    EXPECT_EQ(strip.label, TStripLabel::Open);

    const TScheduleGrid& grid = alarm_->state().scheduleGrid;
    ASSERT_TRUE(grid.active);
    // The grid starts at the event's own day, a Wednesday, and column 0 holds the row titles.
    // Friday has two opening periods and so takes two columns: 08:00 in column 3, and 19:00 with
    // closing at 21:00 in column 4.
    EXPECT_EQ(grid.cells[0],
              (std::array<std::string, 7>{"", "Wednesday", "Thursday", "Friday", "Friday", "Saturday", "Sunday"}));
    EXPECT_EQ(grid.cells[1],
              (std::array<std::string, 7>{"Opening", "08:00", "08:00", "08:00", "19:00", "08:00", "08:00"}));
    EXPECT_EQ(grid.cells[2][4], "21:00");
    EXPECT_EQ(alarm_->state().panel, TEventPanel::Comment) << "a fire alarm shows the comment, not the schedule";

    std::vector<std::string> rows;
    for (const TProcedureRow& r : alarm_->state().procedure.rows)
        rows.push_back(r.label + "|" + r.title + "|" + r.number);
    // The service rows carry a title of 20 blanks, which must be matched exactly; it is not an
    // empty string.
    const std::string service(20, ' ');
    // The four steps "0236" open out into more than four rows, since one step can yield several
    // telephones, such as the three police numbers. The closing row comes last and has neither
    // title nor number.
    EXPECT_EQ(rows,
              (std::vector<std::string>{"Account phone number||514-555-0100", "Police|" + service + "|911",
                                        "Police|" + service + "|514-280-2222", "Police|" + service + "|514-280-3333",
                                        "Fire Dept.|" + service + "|514-872-3800", "Marie Dupuis|Home|514-555-0111",
                                        "***** Save Event *****||"}));
    // Gives the row index of each of the partition's two telephones. The first is in row 0, and -1
    // marks that the second has no row.
    EXPECT_EQ(alarm_->state().procedure.partitionPhoneRows, (std::array<int, 2>{0, -1}));

    const TAutoCommands& c = alarm_->state().commands;
    EXPECT_TRUE(c.save && c.pending && c.accountDisplay && c.events && c.comments && c.procedure && c.schedules);
    EXPECT_TRUE(c.workOrder) << "no ticket yet and this computer has a service printer";
    EXPECT_TRUE(c.memo) << "the memo note exists and the event was acknowledged";
    EXPECT_FALSE(c.pictures);
    EXPECT_EQ(viewer_.asked, std::vector<std::string>{"1234"});
    EXPECT_TRUE(viewer_.shown.empty()) << "shown only when asked";
    EXPECT_FALSE(alarm_->state().manualTabShown());

    // The acknowledgement showed the memo note, with a beep.
    ASSERT_FALSE(prompter_.texts.empty());
    // The note's text has 37 characters, and the three blanks after it show that the line is
    // padded before the message box displays it.
    EXPECT_EQ(prompter_.texts.back().substr(0, 40), "Owner away until the end of the month   ");
    EXPECT_NE(prompter_.texts.back().find("Ending date 2026/06/06 By Chief"), std::string::npos)
        << prompter_.texts.back();
    EXPECT_GE(prompter_.beeps, 1);
}

// Three events of one account show how the partition decides the telephones, the schedule and the
// panel.
TEST_F(AlarmSessionTest, PartitionsScheduleEventsAndTheFallbackToPartitionZero) {
    Inject("1234 E130 [ri3]", 8, 40);
    alarm_->PollTick();
    ASSERT_TRUE(alarm_->state().eventOnScreen);
    EXPECT_EQ(alarm_->state().client->CurrentPartition, 3);
    EXPECT_EQ(alarm_->state().eventColour(), TEventColour::Green);
    ASSERT_EQ(alarm_->state().procedure.rows.size(), 2u);
    EXPECT_EQ(alarm_->state().procedure.rows[0].number, "514-555-0333");
    EXPECT_FALSE(alarm_->state().scheduleGrid.active) << "partition 3 has no schedule";
    // The event has to be closed before the next one is injected and polled, since a poll with an
    // event on screen takes nothing.
    ASSERT_TRUE(alarm_->SaveAlarme());

    Inject("1234 O1", 8, 41);
    alarm_->PollTick();
    ASSERT_TRUE(alarm_->state().eventOnScreen);
    EXPECT_TRUE(ShowsSchedule(alarm_->state().event.type)) << int(alarm_->state().event.type);
    EXPECT_EQ(alarm_->state().panel, TEventPanel::Schedule) << "an opening shows the schedule panel";
    EXPECT_EQ(alarm_->state().eventColour(), TEventColour::White);
    ASSERT_TRUE(alarm_->SaveAlarme());

    // Partition 5 has no code table: the event is shown with partition 0's telephones and schedule.
    Inject("1234 E110 [ri5]", 8, 42);
    alarm_->PollTick();
    ASSERT_TRUE(alarm_->state().eventOnScreen);
    // The event keeps the partition that was received, while the client record falls back to 0.
    // The two may differ, so neither can be read in place of the other.
    EXPECT_EQ(alarm_->state().event.partition, 5);
    EXPECT_EQ(alarm_->state().client->CurrentPartition, 0);
    EXPECT_TRUE(alarm_->state().scheduleGrid.active);
    ASSERT_FALSE(alarm_->state().procedure.rows.empty());
    EXPECT_EQ(alarm_->state().procedure.rows[0].number, "514-555-0100");
}

TEST_F(AlarmSessionTest, WorkingTheRowsLogsActionsChecksPassWordsAndTheLastRowCloses) {
    Inject("1234 E110", 8, 45);
    // A second event is left waiting so that the save at the end of the test has something to
    // bring on screen.
    Inject("42 E130", 8, 46);
    alarm_->PollTick();
    ASSERT_TRUE(alarm_->state().eventOnScreen);
    // Kept now because the state moves on to the next event as soon as this one is saved, and the
    // checks on the files need the old number.
    const int32_t number = alarm_->state().eventNumber;

    // Row 0: the partition's telephone asks for the answerer's pass word first.
    At(9, 1, 30);
    alarm_->rows().SelectRow(0);
    // SelectRow just moves to the row; HandleRow opens its panel and switches the grid off until
    // the row is logged.
    alarm_->rows().HandleRow();
    EXPECT_EQ(alarm_->state().panel, TEventPanel::Row);
    EXPECT_FALSE(alarm_->state().gridEnabled);
    EXPECT_TRUE(alarm_->state().rowPanel.askPassWord);
    EXPECT_FALSE(alarm_->state().rowPanel.okEnabled);
    EXPECT_EQ(alarm_->state().focus, TAlarmFocus::RowPassWord);
    alarm_->rows().LogRow();
    EXPECT_EQ(alarm_->state().panel, TEventPanel::Row) << "OK stays disabled until the comment changes";

    const int beeps = prompter_.beeps;
    alarm_->rows().SetRowPassWord("wrong");
    alarm_->rows().CheckRowPassWord();
    EXPECT_EQ(prompter_.beeps, beeps + 1);
    EXPECT_EQ(alarm_->state().rowPanel.comment, "");
    // The comment is typed before the pass word is checked, which shows that the name found is put
    // in front of the text already there instead of replacing it.
    alarm_->rows().SetRowComment("answered");
    alarm_->rows().SetRowPassWord("ROSE 12"); // pass words compare without blanks, "-" and case
    alarm_->rows().CheckRowPassWord();
    EXPECT_EQ(alarm_->state().rowPanel.comment, "Marie Dupuis answered");
    EXPECT_TRUE(alarm_->state().rowPanel.okEnabled);
    alarm_->rows().LogRow();
    EXPECT_EQ(alarm_->state().panel, TEventPanel::Comment);
    // Logging a row advances the current row, so the test can go on with HandleRow without
    // selecting row 1.
    EXPECT_EQ(alarm_->state().currentRow, 1);
    EXPECT_EQ(alarm_->state().nextRow, 1);
    EXPECT_EQ(alarm_->state().event.dialled, 0);

    // Row 1: the police; no pass word asked, the dialled flag set.
    alarm_->rows().HandleRow();
    EXPECT_FALSE(alarm_->state().rowPanel.askPassWord);
    EXPECT_EQ(alarm_->state().focus, TAlarmFocus::RowComment);
    // The flag is set as soon as the police row is opened, before anything is logged. Row 0, the
    // account's own telephone, left it at 0.
    EXPECT_EQ(alarm_->state().event.dialled, 1);
    alarm_->rows().SetRowComment("patrol sent");
    alarm_->rows().LogRow();

    // F1 moves to the closing row; logged with nothing typed, it saves the event.
    alarm_->rows().SetCommentText("Fire confirmed by the owner\nFirst line two");
    // SaveCommand does not save yet. It selects the closing row, whose OK is enabled with an empty
    // comment, and logging that row is what closes the event.
    alarm_->rows().SaveCommand();
    EXPECT_EQ(alarm_->state().currentRow, alarm_->state().procedure.lastRow);
    alarm_->rows().HandleRow();
    EXPECT_TRUE(alarm_->state().rowPanel.okEnabled);
    alarm_->rows().LogRow();

    const auto actions = Actions(number);
    // One action for each row logged. The wrong pass word, the LogRow call with OK disabled and
    // the jump to the closing row leave no trace.
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[0].text.str(), "         2026/05/06:Account phone number/514-555-0100");
    EXPECT_EQ(actions[0].comment.str(), "Marie Dupuis answered");
    EXPECT_EQ(actions[0].operatorNumber, 7);
    EXPECT_EQ(actions[0].account.str(), "1234");
    EXPECT_EQ(actions[0].time, Time(9, 1, 30));
    EXPECT_EQ(actions[1].text.str(), "         2026/05/06:Police/911");
    EXPECT_EQ(actions[2].text.str(), "         2026/05/06:***** Save Event *****");
    EXPECT_EQ(actions[2].comment.str(), "");

    // Saved: the event with its comment and dialled flag, the key freed, the next event shown.
    TEventRecord stored;
    ASSERT_TRUE(ReadEvent("202605", stored, number));
    EXPECT_EQ(stored.dialled, 1);
    EXPECT_EQ(stored.procedure.str(), "");
    TCommentBlock comment;
    ReadComment(comment, "202605", stored.commentRecord);
    EXPECT_EQ(comment.lines[0].str(), "Fire confirmed by the owner");
    EXPECT_EQ(comment.lines[1].str(), "First line two");
    ASSERT_TRUE(alarm_->state().eventOnScreen);
    EXPECT_EQ(alarm_->state().event.account.str(), "42");
    EXPECT_EQ(acks_, 2) << "the next event is acknowledged too";
    // The single key in use belongs to the account now on screen, so the key of 1234 was released
    // in the course of the save.
    const auto locks = EventLocks();
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(locks[0].key, EventStackKey(records_.corner));
}

TEST_F(AlarmSessionTest, ACommentKeepsTenLinesOf72) {
    // The columns are the number of lines, the length of the current line, the caret's column
    // counted from 1, and whether the key is Enter. A 71-character line still takes its 72nd
    // character. A full line with the caret at its end asks for a new line first, or refuses if
    // there are ten already; with the caret inside it the key is refused.
    struct Case {
        int lines, lineLength, column;
        bool newLine;
        TCommentKey expected;
    } cases[] = {
        {1, 0, 1, false, TCommentKey::Accept},         {1, 71, 72, false, TCommentKey::Accept},
        {1, 72, 73, false, TCommentKey::NewLineFirst}, {10, 72, 73, false, TCommentKey::Refuse},
        {3, 72, 10, false, TCommentKey::Refuse},       {9, 5, 6, true, TCommentKey::Accept},
        {10, 5, 6, true, TCommentKey::Refuse},         {10, 71, 72, false, TCommentKey::Accept},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommentKeyAction(c.lines, c.lineLength, c.column, c.newLine), c.expected)
            << c.lines << " lines, " << c.lineLength << " long, column " << c.column << " newline " << c.newLine;

    std::string text;
    // Twelve lines of 80 equal letters, from "a" to "l". Each is cut to 72, line ten is the "j"
    // line, and the second ends in CR LF to show that the carriage return does not shift the lines
    // after it.
    for (int i = 0; i < 12; ++i)
        text += std::string(80, static_cast<char>('a' + i)) + (i == 1 ? "\r\n" : "\n");
    const TCommentBlock block = CommentBlockFromText(text);
    EXPECT_EQ(block.lines[0].str(), std::string(72, 'a'));
    EXPECT_EQ(block.lines[1].str(), std::string(72, 'b'));
    EXPECT_EQ(block.lines[9].str(), std::string(72, 'j')) << "lines past the tenth are not kept";
    // Going through the block and back is not exact: the blank line between the two texts is lost.
    EXPECT_EQ(CommentTextFromBlock(CommentBlockFromText("one\n\nthree")), "one\nthree");
}

// Covers both ways of leaving an event: saving, which prints a ticket if one was asked for, and
// Esc, which goes to the manual page.
TEST_F(AlarmSessionTest, ClosingPrintsAskedTicketsAndReturnsToTheManualPageForManualEvents) {
    Inject("1234 E130", 8, 30);
    Inject("5678 E130", 8, 31);
    Inject("42 E130", 8, 32);
    alarm_->PollTick();
    ASSERT_EQ(alarm_->state().event.account.str(), "1234");
    alarm_->rows().RequestServiceTicket();
    EXPECT_FALSE(alarm_->state().commands.workOrder) << "once";
    alarm_->rows().SetCommentText("Technician needed");
    // The ticket is printed during the save, not when it is requested, so it carries the comment
    // typed after the request.
    ASSERT_TRUE(alarm_->SaveAlarme());
    ASSERT_EQ(printer_.pages.size(), 1u);
    EXPECT_EQ(printer_.pages[0].kind, TPrintKind::ServiceTicket);
    const auto lines = printer_.pages[0].Texts();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("Technician needed") != std::string::npos; }));
    TEventRecord stored;
    // Event numbers start at 0 within the month's files, so this is the first event injected
    // above, that of account 1234.
    ASSERT_TRUE(ReadEvent("202605", stored, 0));
    EXPECT_EQ(stored.ticketKind, 1);

    // Esc with an event parks it and shows the manual page, though events wait.
    ASSERT_EQ(alarm_->state().event.account.str(), "5678");
    ASSERT_TRUE(alarm_->SaveAlarme());
    EXPECT_EQ(printer_.pages.size(), 1u) << "no ticket asked";
    ASSERT_EQ(alarm_->state().event.account.str(), "42");
    // Gives the session something it could take, so the empty screen after Esc is the effect of
    // leaving the page and not of an empty stack.
    Inject("5678 E130", 8, 50);
    alarm_->ExitAutoPage();
    EXPECT_EQ(alarm_->state().page, TAlarmPage::Manual);
    EXPECT_FALSE(alarm_->state().pollRunning);
    EXPECT_FALSE(alarm_->state().eventOnScreen);
    EXPECT_EQ(alarm_->state().manualOption, -1);
    // The one entry is the 5678 event just injected. The parked event of 42 went to a box and not
    // back to the stack.
    EXPECT_EQ(Stacked().size(), 1u);
    alarm_->ExitAutoPage();
    EXPECT_EQ(alarm_->state().page, TAlarmPage::Manual) << "without an event Esc only shows the manual page";
}

TEST_F(AlarmSessionTest, ParkingKeepsTheCommentAndTheRowReachedAndFreesTheAccount) {
    Inject("1234 E110", 8, 30);
    Inject("42 E130", 8, 31);
    alarm_->PollTick();
    const int32_t number = alarm_->state().eventNumber;
    alarm_->rows().SelectRow(1);
    alarm_->rows().HandleRow();
    alarm_->rows().SetRowComment("busy line");
    alarm_->rows().LogRow();
    alarm_->rows().SetCommentText("Waiting for the owner");
    ASSERT_TRUE(alarm_->boxes().Park(kPendingBoxKind));

    TPendingBox box;
    ASSERT_TRUE(ReadPendingBox(box, kPendingBoxKind).ok());
    ASSERT_EQ(box.Count(), 1);
    EXPECT_EQ(box.items[0].eventNumber, number);
    // Row 1 was logged, so the session stood at row 2. That position is kept as a byte of value 3
    // in front of the steps, and the procedure field thus holds both while the event is parked.
    EXPECT_EQ(box.items[0].event.procedure.str(), std::string(1, '\x03') + "0236") << "row 2 reached, then the steps";
    TCommentBlock comment;
    ReadComment(comment, "202605", box.items[0].event.commentRecord);
    EXPECT_EQ(comment.lines[0].str(), "Waiting for the owner");
    ASSERT_TRUE(alarm_->state().eventOnScreen) << "the next event is taken";
    EXPECT_EQ(alarm_->state().event.account.str(), "42");
    const auto locks = EventLocks();
    ASSERT_EQ(locks.size(), 1u) << "1234 is free for anybody";
    EXPECT_EQ(locks[0].key, EventStackKey(records_.corner));
    EXPECT_EQ(GeneralKeysHeld(), 0);

    // A full box refuses the event: it stays on screen with its key.
    for (int i = 1; i < kPendingBoxItems; ++i)
        box.items[static_cast<size_t>(i)] = box.items[0];
    // The number of items is kept in the first item, so it is set after the loop has copied that
    // item into all the others.
    box.items[0].count = kPendingBoxItems;
    ASSERT_TRUE(WritePendingBox(box, kPendingBoxKind).ok());
    // The event on screen is now that of account 42, and the refused park must leave it and its
    // key as they were.
    EXPECT_FALSE(alarm_->boxes().Park(kPendingBoxKind));
    EXPECT_EQ(prompter_.texts.back(), "Pending box is full");
    EXPECT_TRUE(alarm_->state().eventOnScreen);
    EXPECT_EQ(EventLocks().size(), 1u);
}

// A save that cannot reach the event's record must lose nothing: it returns false, tells the
// operator, and keeps the event, its typed comment and its key so that the work can go on.
TEST_F(AlarmSessionTest, AnEventThatCannotBeWrittenStaysOnScreenWithItsKey) {
    Inject("1234 E130", 8, 30);
    alarm_->PollTick();
    ASSERT_TRUE(alarm_->state().eventOnScreen);
    // The month's file loses the event's record (cut by a damaged disk).
    fs::resize_file(platform::DataPath("202605.EVT\\EVENT.MDC"), 0);
    alarm_->rows().SetCommentText("kept");
    EXPECT_FALSE(alarm_->SaveAlarme());
    EXPECT_FALSE(prompter_.texts.empty());
    EXPECT_TRUE(alarm_->state().eventOnScreen);
    EXPECT_EQ(alarm_->state().commentText, "kept");
    EXPECT_EQ(EventLocks().size(), 1u);
}

// Goes through the states in which a poll must not take another event: one waiting for its
// acknowledgement, a message box that is open, and a call into the session that has not returned.
TEST_F(AlarmSessionTest, NoSecondTakeUnderTheAcknowledgementAMessageBoxOrAnotherCall) {
    Inject("1234 E110", 8, 30);
    Inject("42 E130", 8, 31);
    autoAcknowledge_ = false;
    alarm_->PollTick();
    ASSERT_TRUE(alarm_->state().awaitingAcknowledgement);
    EXPECT_TRUE(alarm_->sounds().soundRepeat());
    // Compared with soundsOpen instead of with true, so the check holds on a machine whether or
    // not its sound output opened.
    EXPECT_TRUE(alarm_->sounds().ShouldPlaySound() == alarm_->sounds().soundsOpen());
    EXPECT_FALSE(alarm_->state().commands.memo) << "the memo note waits for the acknowledgement";
    const uint64_t shown = alarm_->state().generation;
    alarm_->PollTick();
    // An unchanged generation shows that the poll left the screen's state alone while the
    // acknowledgement was pending, and the stack count below shows that 42 was not taken.
    EXPECT_EQ(alarm_->state().generation, shown);
    EXPECT_EQ(Stacked().size(), 1u);

    alarm_->Acknowledged();
    EXPECT_FALSE(alarm_->sounds().soundRepeat());
    EXPECT_TRUE(alarm_->state().commands.memo);
    // The save brings up 42, which starts a wait of its own. That is why each save here is
    // followed by another call to Acknowledged.
    ASSERT_TRUE(alarm_->SaveAlarme());
    alarm_->Acknowledged();
    ASSERT_TRUE(alarm_->state().eventOnScreen);
    ASSERT_TRUE(alarm_->SaveAlarme());
    alarm_->Acknowledged();

    Inject("5678 E130", 8, 40);
    // A box of the whole program, or of the screen's own page, holds the poll; one of another page
    // does not (it comes last: it takes the event).
    const int screen = 0, otherPage = 0;
    alarm_->SetScreen(&screen);
    const struct {
        const void* page;
        bool takes;
    } boxes[] = {{nullptr, false}, {&screen, false}, {&otherPage, true}};
    for (const auto& b : boxes) {
        // The scope lasts for one pass of the loop and so stands for a box that is open during
        // this poll and closed before the next pass.
        platform::NestedLoopScope box(b.page);
        alarm_->PollTick();
        EXPECT_EQ(alarm_->state().eventOnScreen, b.takes)
            << (b.page == &otherPage ? "another page's box" : "a held box");
    }
    ASSERT_TRUE(alarm_->state().eventOnScreen);
    alarm_->Acknowledged();
    EXPECT_EQ(alarm_->state().event.account.str(), "5678");
    ASSERT_TRUE(alarm_->SaveAlarme());
    alarm_->Acknowledged();
    Inject("5678 E130", 8, 40);
    // A tick that arrives while the session works (the acknowledgement's own handler) is ignored.
    Inject("42 E130", 8, 41);
    int nested = 0;
    // The tick is sent from inside the acknowledge hook, while the outer PollTick is still at
    // work. The count of 1 shows that the hook ran once, so the inner tick did not start another
    // take.
    onAcknowledge_ = [&] {
        alarm_->PollTick();
        ++nested;
    };
    autoAcknowledge_ = true;
    alarm_->PollTick();
    EXPECT_EQ(nested, 1);
    EXPECT_TRUE(alarm_->state().eventOnScreen);
    EXPECT_EQ(alarm_->state().event.account.str(), "5678");
    EXPECT_EQ(Stacked().size(), 1u) << "the tick underneath took nothing";
}

// The working state has to survive the way through the files: the event returns to the stack with
// its old priority, its key is freed, and a session on another computer finds the same steps and
// comment.
TEST_F(AlarmSessionTest, AtShutdownTheEventGoesBackToTheStackWithItsRowsAndComment) {
    Inject("1234 E110", 8, 30);
    alarm_->PollTick();
    const int32_t number = alarm_->state().eventNumber;
    alarm_->rows().SetCommentText("Half done");
    alarm_->ReturnEventToStack();
    EXPECT_FALSE(alarm_->state().eventOnScreen);
    EXPECT_TRUE(EventLocks().empty());
    const auto stacked = Stacked();
    ASSERT_EQ(stacked.size(), 1u);
    EXPECT_EQ(stacked[0].eventNumber, number);
    EXPECT_EQ(stacked[0].StackPriority, '1');

    // Another workstation takes it as it was.
    platform::SetComputerName("WS2");
    // The new session starts with nothing in memory from the first one, so the comment and the
    // seven rows checked below can come from the files alone.
    MakeSession();
    alarm_->PollTick();
    ASSERT_TRUE(alarm_->state().eventOnScreen);
    EXPECT_EQ(alarm_->state().eventNumber, number);
    EXPECT_EQ(alarm_->state().steps, "0236");
    EXPECT_EQ(alarm_->state().commentText, "Half done");
    EXPECT_EQ(alarm_->state().procedure.rows.size(), 7u);
}

TEST_F(AlarmSessionTest, ViewerCommandsWriteTheCommentAndLinksOpenOnlyWhatIsSafe) {
    // Must be set before the poll: the answer given during the take is what enables the pictures
    // command and makes the client box blink.
    viewer_.quotePages = true;
    Inject("1234 E110", 8, 30);
    alarm_->PollTick();
    EXPECT_TRUE(alarm_->state().commands.pictures);
    EXPECT_TRUE(alarm_->state().clientBoxBlinks());
    alarm_->rows().SetCommentText("Seen on camera");
    // Opening the viewer writes the typed comment to the month's files first, though the event
    // stays on screen and is not closed. The record is read back below without any save.
    alarm_->ShowAccount(console::AccountViewer::Page::Events);
    EXPECT_EQ(viewer_.shown, std::vector<std::string>{"1234/" + std::to_string(alarm_->state().eventNumber)});
    TEventRecord stored;
    ASSERT_TRUE(ReadEvent("202605", stored, alarm_->state().eventNumber));
    TCommentBlock comment;
    ReadComment(comment, "202605", stored.commentRecord);
    EXPECT_EQ(comment.lines[0].str(), "Seen on camera");

    // Clicking note lines: none of the fixture's lines is a link to open.
    alarm_->rows().OpenNoteLine(2);
    EXPECT_TRUE(links_.opened.empty());
}

TEST_F(AlarmSessionTest, AnInstallerLoginSeesNoEventPage) {
    // Changed after the session was built, yet the session sees it at the next PrepareScreen. It
    // therefore reads this login object itself and not a copy, and login_ has to outlive it.
    login_.groupFilter = "NORTH";
    alarm_->PrepareScreen();
    EXPECT_FALSE(alarm_->state().autoTabAllowed);
    // The request for the event page has no effect for such a login, and the manual page stays.
    alarm_->ShowAutoPage();
    EXPECT_EQ(alarm_->state().page, TAlarmPage::Manual);
}

// The dial modem against kvpeer on a pseudo-terminal mapped as COM3: the opening command, then the
// dial command of each row worked, byte for byte; the prefix's refused characters never reach it.
class AlarmDialTest : public AlarmSessionTest {
protected:
    // The base class has already built a session before the station directory is set, so the dial
    // tests map their port and then call MakeSession again to have it opened.
    void SetUp() override {
        AlarmSessionTest::SetUp();
        stationDir_ = root_ + "/station";
        fs::create_directories(stationDir_);
        setenv("KORV_STATION_DIR", stationDir_.c_str(), 1);
    }
    void TearDown() override {
        // The session goes away with the base class, while the station directory is still set; the
        // variable is then removed so that later tests do not inherit it.
        AlarmSessionTest::TearDown();
        unsetenv("KORV_STATION_DIR");
    }
    // Writes the port map anew each time, so it holds one port. The session knows the port by its
    // COM name, and the map leads to the real device.
    void MapPort(const std::string& name, const std::string& device) {
        std::ofstream(stationDir_ + "/portmap.txt") << name << "=" << device << "\n";
    }
    std::string stationDir_;
};

TEST_F(AlarmDialTest, DialsTheRowsNumbersWithThePrefix) {
    const std::string script = root_ + "/modem.txt";
    const std::string transcript = root_ + "/transcript.txt";
    // The peer waits for each command in turn. The last dial command is given no reply, which is
    // why two replies complete the exchange further down.
    std::ofstream(script) << "expect ATX1\nreply 10 \\r\\nOK\\r\\n\n"
                             "expect ATS7=5DT9,911\nreply 10 \\r\\nOK\\r\\n\n"
                             "expect ATS7=5DT9,5145550100\n";
    test::ChildProgram modem;
    ASSERT_TRUE(modem.Start(test::ToolPath("kvpeer"),
                            {"modem", script, "--transcript", transcript, "--linger", "20000", "--deadline", "30"}));
    // The peer prints the path of its pseudo-terminal as its first line. It differs from run to
    // run, so the port map can be written only after reading it.
    const auto device = modem.ReadLine(5000);
    ASSERT_TRUE(device) << modem.err();
    MapPort("COM3", *device);
    station_.settings.DialModemPort = "COM3";
    // Just "9," may survive from this prefix. A carriage return passed on to the modem would end
    // the command line before the telephone number.
    config_.DialPrefix = "9,;\r\n";
    // The port map, the port setting and the prefix must all be in place by now, since the new
    // session copies the configuration and opens the port while it is prepared.
    MakeSession();
    ASSERT_TRUE(alarm_->sounds().modem().isOpen()) << (prompter_.texts.empty() ? "" : prompter_.texts.back());

    Inject("1234 E110", 8, 45);
    alarm_->PollTick();
    ASSERT_TRUE(alarm_->state().eventOnScreen);
    alarm_->rows().SelectRow(1); // the police
    alarm_->rows().HandleRow();
    alarm_->rows().SetRowComment("patrol");
    alarm_->rows().LogRow();
    alarm_->rows().SelectRow(0); // the partition's telephone
    // Opening the row is enough to dial; it is not logged afterwards. The number 514-555-0100 goes
    // out as 5145550100, without its hyphens.
    alarm_->rows().HandleRow();
    alarm_->rows().SelectRow(alarm_->state().procedure.lastRow); // a closing row dials nothing
    // Both numbers dialled and both of the modem's replies out: only then is the line let go.
    auto transcribed = [&] {
        std::ifstream in(transcript, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    auto dialledAndAnswered = [&] {
        const std::string text = transcribed();
        size_t replies = 0;
        // Counts the transcript lines that begin with "< ", the modem's replies. The search
        // includes the line break before the mark, so the same characters inside a line do not
        // count.
        for (size_t at = text.find("\n< "); at != std::string::npos; at = text.find("\n< ", at + 1))
            ++replies;
        return text.find("5145550100") != std::string::npos && replies == 2;
    };
    test::FileUseWatch written;
    ASSERT_TRUE(written.Watch(transcript));
    // Waits on changes to the transcript file instead of a fixed pause, and on a timeout prints
    // what had been written so far.
    ASSERT_TRUE(written.WaitUntil(dialledAndAnswered, 20000)) << transcribed();
    alarm_->LeaveScreen();
    EXPECT_FALSE(alarm_->sounds().modem().isOpen());
    // An exit code of 0 is the peer's own word that its script was met, in addition to the
    // comparison of the bytes below.
    EXPECT_EQ(modem.Finish(10000), 0) << modem.err();
    // The station's side of the transcript (the modem's replies come when they come): every byte it sent.
    std::ifstream in(transcript, std::ios::binary);
    // Just the lines marked "> " are joined. Where the replies fall between them depends on
    // timing, so comparing the whole transcript would fail at random.
    std::string sent;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("> ", 0) == 0)
            sent += line + "\n";
    EXPECT_EQ(sent, "> ATX1\\r\n> ATS7=5DT9,911\\r\n> ATS7=5DT9,5145550100\\r\n");
}

TEST_F(AlarmDialTest, APortThatDoesNotOpenIsSaidOncePerPreparationAndRowsStillWork) {
    // The name is mapped, but to a path that does not exist, so the failure comes from opening the
    // device and not from a missing entry.
    MapPort("COM9", root_ + "/no-such-device");
    station_.settings.DialModemPort = "COM9";
    MakeSession();
    EXPECT_FALSE(alarm_->sounds().modem().isOpen());
    const std::string message =
        "Automatic dial modem port setting error, please check the setting from \"General Information\"";
    // MakeSession prepares the screen once and gives one message; the explicit PrepareScreen below
    // tries the port again and gives the second.
    EXPECT_EQ(std::count(prompter_.texts.begin(), prompter_.texts.end(), message), 1);
    alarm_->PrepareScreen();
    EXPECT_EQ(std::count(prompter_.texts.begin(), prompter_.texts.end(), message), 2);
    alarm_->ShowAutoPage();

    Inject("1234 E110", 8, 45);
    alarm_->PollTick();
    alarm_->rows().SelectRow(1);
    alarm_->rows().HandleRow();
    alarm_->rows().SetRowComment("called by hand");
    alarm_->rows().LogRow();
    // The row is logged as usual without a modem, so an operator who dials by hand leaves the same
    // record.
    EXPECT_EQ(Actions(alarm_->state().eventNumber).size(), 1u);
    EXPECT_EQ(alarm_->state().event.dialled, 1) << "chosen, whether or not a modem dials";
}

} // namespace
} // namespace korv
