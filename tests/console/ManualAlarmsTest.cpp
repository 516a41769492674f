// The create tab and the inactive list on the fixture station: which options open for which
// account, partition and login, the events each option creates (texts, types, procedure, files,
// actions), which of them close at once, the refusals, and reactivating a deactivation.
#include "console/ManualAlarms.h"

#include "console/AlarmSession.h"
#include "store/accounts/ArmedState.h"
#include "store/accounts/SideFiles.h"
#include "store/base/SortedLists.h"
#include "store/config/Security.h"
#include "store/events/ActivityMap.h"
#include "store/events/EventSideFiles.h"
#include "store/events/OperatorActions.h"
#include "tests/util/CodeTables.h"
#include "tests/util/station/AlarmStation.h"
#include "tests/util/station/ConsoleFixture.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

// Exercises the manual creation page against station files on disk. The first three tests call
// plain functions on tables of cases; the others use a fixture that ties a ManualAlarm to an
// AlarmSession through two callbacks. Creating an event hands it to the alarm session, which shows
// it or leaves it closed, and the session's return to the manual page calls Prepare on the
// ManualAlarm. Both objects share one login, one configuration snapshot and one printing setup. A
// test therefore first changes the login, settings or files, then searches for an account, chooses
// partition and option, and creates. Results are read from the stored events and side files as
// well as from the objects.
class RecordingPrinterOutput final : public PrinterOutput {
public:
    // Takes over the page and reports success, so a page stays readable after the printing code
    // has returned and no test here meets a failing output.
    Status PrintPage(TPrintPage page) override {
        pages.push_back(std::move(page));
        return Status::OK();
    }
    std::vector<TPrintPage> pages;
};

TEST(ManualOptions, TableNamesCaptionsAndPanels) {
    LoadLangueAng();
    // The captions come from the language loaded just before, so the table has to be built after
    // LoadLangueAng. The radio names are compared as fixed strings beside them.
    const auto table = ManualOptionTable(*CurrentLangue());
    struct Row {
        std::string_view name, caption;
        bool code, expiration;
    };
    const Row expected[] = {
        {"RadioEvtSpecial", "Special event", false, false},
        {"RadioBilletService", "Work order", false, false},
        {"RadioRetard", "Late closing", false, false},
        {"RadioCode", "Alarm code", true, false},
        {"RadioDesactiveDossier", "Disable account", false, true},
        {"RadioDesactiverCode", "Disable alarm code", true, true},
    };
    for (int o = 0; o < kManualOptionCount; ++o) {
        const TManualOptionRow& row = table[static_cast<size_t>(o)];
        const Row& e = expected[o];
        // Ties the row's place in the table to the option's number. A reordered table would fail
        // here even if all the captions were still present.
        EXPECT_EQ(row.value, o);
        EXPECT_EQ(row.radioName, e.name) << o;
        EXPECT_EQ(row.caption, e.caption) << o;
        EXPECT_EQ(row.codeEntry, e.code) << o;
        EXPECT_EQ(row.expiration, e.expiration) << o;
    }
}

// Each of the first facts is tried alone and must open one option beside the special event, which
// is open even with no facts at all. The last two cases are written by position, so they depend on
// the order of the fields in TManualOptionFacts. They differ in the sixth fact only: it turns off
// the last two options although both rights are held.
TEST(ManualOptions, EachOptionOpensOnItsOwnCondition) {
    struct Case {
        const char* what;
        TManualOptionFacts facts;
        std::array<bool, kManualOptionCount> enabled;
    };
    const Case cases[] = {
        {"nothing", {}, {true, false, false, false, false, false}},
        {"ticket printer", {.serviceTicketPrinter = true}, {true, true, false, false, false, false}},
        {"schedule", {.partitionHasSchedule = true}, {true, false, true, false, false, false}},
        {"right 2", {.rightCodeEntry = true}, {true, false, false, true, false, false}},
        {"right 3", {.rightDisableAccount = true}, {true, false, false, false, true, false}},
        {"right 4", {.rightDisableCode = true}, {true, false, false, false, false, true}},
        {"all", {true, true, true, true, true, false}, {true, true, true, true, true, true}},
        {"all, partition deactivated", {true, true, true, true, true, true}, {true, true, true, true, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EnabledManualOptions(c.facts), c.enabled) << c.what;
}

// Each type is tried against both schedule records. True in both columns means the type closes
// whatever the schedule shows, false in both that it stays open. True then false means that the
// schedule decides: kEventOpening closes at once under quiet but stays open under showing, whereas
// kEventOpeningOutside stays open under both.
TEST(ManualOptions, WhichEventsCloseAtOnce) {
    TScheduleRecord quiet;   // normal openings and closings not shown
    TScheduleRecord showing; // both shown
    // Both flags are set together, so a false in the last column means that at least one of them
    // keeps the event open, not which one.
    showing.DisplayNormalOpening = showing.DisplayNormalClosing = 1;
    struct Case {
        uint8_t type;
        bool quiet, showing;
    };
    const Case cases[] = {
        {kEventNoProcedure, true, true},       {kEventTestSignal, true, true},
        {kEventGuardRound, true, true},        {kEventTestMode, true, true},
        {kEventInactiveAccount, true, true},   {kEventDeactivatedCode, true, true},
        {kEventClosedForDay, true, true},      {kEventHotUserClosing, true, true},
        {kEventOpening, true, false},          {kEventClosing, true, false},
        {kEventClosingOutside, true, false},   {kEventOpeningOutside, false, false},
        {kEventSpecial, false, false},         {kEventLateClosing, false, false},
        {kEventAccountDisabled, false, false}, {kEventAccountDisabledUntil, false, false},
        {kEventCodesDisabled, false, false},   {kEventNone, false, false},
    };
    for (const Case& c : cases) {
        // The cast makes the failure message print the type as a number; a uint8_t would be
        // streamed as a character.
        EXPECT_EQ(ClosesAtOnce(c.type, quiet), c.quiet) << int(c.type);
        EXPECT_EQ(ClosesAtOnce(c.type, showing), c.showing) << int(c.type);
    }
}

// Holds the whole station for one test. The lambdas passed to the sessions capture this and read
// the members when called, so replacing a member such as snapshot_ takes effect at the next call.
// Account "1234" is records_.hardware and "42" is records_.corner.
class ManualAlarmTest : public test::ConsoleFixture {
protected:
    void SetUp() override {
        ConsoleFixture::SetUp();
        station_.settings.WorkOrderPrinter = 1;
        station_.printing.output = &printer_;
        records_ = test::WriteAlarmStation(config_);
        login_.op.InUse = 1;
        login_.op.Number = 7;
        login_.op.Name = "Chief";
        // Level A starts with the rights for code entry and both deactivations, which is why the
        // tests can use those options without writing a security file. The rights test lowers the
        // level.
        login_.op.Level = 'A';
        // A copy, taken after the station has been written. Later changes to config_ do not reach
        // the sessions unless snapshot_ is replaced too.
        snapshot_ = std::make_shared<const TCompanyConfig>(config_);
        AlarmSession::Hooks hooks;
        hooks.soundEnabled = [] { return false; };
        // The session is built before manual_ and destroyed after it, so the callback has to check
        // the pointer. This is also the path by which a saved event leaves the manual page cleared
        // for the next search.
        hooks.manualPagePrepared = [this] {
            if (manual_)
                manual_->Prepare();
        };
        alarm_ = std::make_unique<AlarmSession>(
            login_, [this] { return snapshot_; }, station_.printing, hooks);
        // The three callbacks stand in for the outside world: mail is reported as sent without a
        // server, and the sender commands and shown texts are merely collected in started_ and
        // shown_.
        notices_ = std::make_unique<AlarmNotices>(
            AlarmNotices::Options{[](const mail::SmtpSettings&, const mail::MailMessage&, const std::atomic<bool>&) {
                                      return mail::MailResult{mail::MailOutcome::kSent, "sent"};
                                  },
                                  [this](const TSenderCommand& cmd) {
                                      started_.push_back(cmd);
                                      return Status::OK();
                                  },
                                  [this](const std::string& text) { shown_.push_back(text); }});
        ManualAlarm::Hooks manualHooks;
        // Uses alarm_ without a check. That holds because alarm_ is built before manual_ and
        // released after it.
        manualHooks.open = [this](const TCreatedEvent& created) { alarm_->OpenCreatedEvent(created); };
        manual_ = std::make_unique<ManualAlarm>(
            login_, [this] { return snapshot_; }, station_.printing, *notices_, manualHooks);
        // Runs only once manual_ exists, so that a manual page prepared during these calls reaches
        // it rather than the null branch of the callback.
        alarm_->Create();
        alarm_->PrepareScreen();
    }
    void TearDown() override {
        // Reverse order of construction: manual_ was given notices_ and its open callback uses
        // alarm_, so it has to go first. The base fixture is torn down last because the sessions
        // were built on its station.
        manual_.reset();
        notices_.reset();
        alarm_.reset();
        ConsoleFixture::TearDown();
    }

    // A failed ASSERT in this helper returns from the helper alone. The test records the failure
    // but goes on with its next line.
    void Find(const std::string& account) {
        manual_->SetSearchFields({account, {}, {}, {}, {}});
        ASSERT_TRUE(manual_->SearchForward()) << account;
    }

    std::vector<TActionRecord> Actions(int32_t eventNumber) {
        // The search is given a list that already has an element 0, and the actions are expected
        // behind it. The placeholder is erased below so that callers count from 0. The month is
        // fixed, so an event outside 202605 would not be found.
        std::vector<TActionRecord> actions(1);
        int count = 0;
        FindEventActions(actions, "202605", eventNumber, count);
        actions.erase(actions.begin());
        return actions;
    }

    test::AlarmStation records_;
    Session login_;
    std::shared_ptr<const TCompanyConfig> snapshot_;
    RecordingPrinterOutput printer_;
    std::unique_ptr<AlarmSession> alarm_;
    std::unique_ptr<AlarmNotices> notices_;
    std::unique_ptr<ManualAlarm> manual_;
    std::vector<TSenderCommand> started_;
    std::vector<std::string> shown_;
};

TEST_F(ManualAlarmTest, SearchListsCodedPartitionsAndOpensTheOptions) {
    // 1234 has codes on partitions 0 and 3: the list, and no option until one is chosen.
    Find("1234");
    EXPECT_EQ(manual_->fields().name, "Dupuis Hardware");
    EXPECT_TRUE(manual_->partitionListShown());
    ASSERT_EQ(manual_->partitionLines().size(), 3u);
    EXPECT_EQ(manual_->partitionLines()[0], "(Partition )");
    EXPECT_EQ(manual_->partitionLines()[1].substr(0, 4), "0  -");
    EXPECT_EQ(manual_->partitionLines()[2].substr(0, 4), "3  -");
    EXPECT_FALSE(manual_->optionsOpen());
    EXPECT_FALSE(manual_->accountDisplayEnabled());

    // Partition 0 has office hours; partition 3 none, so no late closing there.
    manual_->ChoosePartition(1);
    EXPECT_EQ(manual_->chosenPartition(), 0);
    EXPECT_EQ(manual_->optionsEnabled(), (std::array<bool, 6>{true, true, true, true, true, true}));
    // Choosing a partition selects the special event, the one option that is open under every set
    // of facts. It is also what remains chosen when a closed option is refused below.
    EXPECT_EQ(manual_->option(), kManualSpecialEvent);
    manual_->ChoosePartition(2);
    EXPECT_EQ(manual_->chosenPartition(), 3);
    EXPECT_EQ(manual_->optionsEnabled(), (std::array<bool, 6>{true, true, false, true, true, true}));
    manual_->ChooseOption(kManualLateClosing); // disabled: refused
    EXPECT_EQ(manual_->option(), kManualSpecialEvent);
    manual_->ChooseOption(kManualDisableCode);
    EXPECT_TRUE(manual_->codePanelShown());
    EXPECT_TRUE(manual_->expirationPanelShown());
    manual_->ChoosePartition(0);
    EXPECT_FALSE(manual_->optionsOpen());

    // A deactivated partition closes both deactivation options; no printer closes the work order.
    ASSERT_TRUE(WriteDeactivationFile("42", Time(18, 0), Day(9), ".Z0", "E130").ok());
    station_.settings.WorkOrderPrinter = 0;
    manual_->Prepare();
    Find("42");
    // With no list to choose from, the search itself settles on partition 0 and the options open
    // without a call to ChoosePartition. The other tests on account 42 rely on this.
    EXPECT_FALSE(manual_->partitionListShown());
    EXPECT_EQ(manual_->chosenPartition(), 0);
    // Late closing is also closed for 42 in the rights test, where nothing is deactivated, so that
    // entry does not come from the deactivation file.
    EXPECT_EQ(manual_->optionsEnabled(), (std::array<bool, 6>{true, false, false, true, false, false}));
}

TEST_F(ManualAlarmTest, RightsOfTheLoginDecideTheCodeAndDeactivationOptions) {
    TSecurityRecord security;
    ASSERT_TRUE(ReadSecurityFile(security));
    // Rights are numbered from 1, hence the - 1, and levels count from A, so column 1 is level B.
    security.Rights[kRightAlarmCodeEntry - 1][1] = 1; // level B may enter codes only
    ASSERT_TRUE(WriteSecurityFile(security).ok());
    // manual_ was given this same login, so the new level reaches it without building it again.
    // The security file is written first so that Prepare and the search find the new rights.
    login_.op.Level = 'B';
    manual_->Prepare();
    Find("42");
    EXPECT_EQ(manual_->optionsEnabled(), (std::array<bool, 6>{true, true, false, true, false, false}));
}

TEST_F(ManualAlarmTest, RefusalsSayWhyAndCreateNothing) {
    // Nothing typed.
    EXPECT_FALSE(manual_->SearchForward());
    // Has to be an ASSERT: back() on an empty list is undefined, so the test must stop here if
    // nothing was said.
    ASSERT_FALSE(prompter_.texts.empty());
    EXPECT_EQ(prompter_.texts.back(), "Invalid number");
    // A group name is a file name only when it keeps to the rule.
    for (const char* group : {"../X", "A/B", "a b"}) {
        // Puts the page back to a new search, so that each name is judged on its own and not as
        // the next step of an earlier walk.
        manual_->Prepare();
        manual_->SetSearchFields({{}, {}, {}, {}, group});
        const int beeps = prompter_.beeps;
        EXPECT_FALSE(manual_->SearchForward()) << group;
        EXPECT_EQ(prompter_.beeps, beeps + 1) << group;
        EXPECT_NE(prompter_.texts.back().find("group"), std::string::npos) << prompter_.texts.back();
        // A refused name must not start a walk. If the mode changed, the next SearchForward would
        // try to go on from a place that was not reached.
        EXPECT_EQ(manual_->searchMode(), kSearchNew) << group;
    }
    // Missing information for the option.
    Find("42");
    manual_->ChooseOption(kManualAlarmCode);
    EXPECT_FALSE(manual_->Create());
    EXPECT_EQ(prompter_.texts.back(), "Invalid information");
    manual_->ChooseOption(kManualDisableCode);
    // A code alone is not enough, because disabling a code needs an end. Disabling the whole
    // account differs: without an end it asks, and goes on after a yes.
    manual_->SetCodeEntry("E130");
    EXPECT_FALSE(manual_->Create()); // no ending time
    EXPECT_EQ(prompter_.texts.back(), "Invalid information");
    EXPECT_TRUE(Events().empty());
    // The side file is named after the account, with .Z and the partition number as its extension,
    // so 42.Z0 is partition 0 of account 42.
    EXPECT_FALSE(DataFileExists("42.Z0"));
}

// The account exists, as the other tests find it by the same number. It is not put into the group
// NORTH here, so the filter hides it, and the refusal must leave no trace of its name on the page.
TEST_F(ManualAlarmTest, AnAccountTheGroupFilterHidesIsNotFound) {
    login_.groupFilter = "NORTH";
    manual_->SetSearchFields({"42", {}, {}, {}, {}});
    const int beeps = prompter_.beeps;
    EXPECT_FALSE(manual_->SearchForward());
    EXPECT_EQ(prompter_.beeps, beeps + 1);
    EXPECT_FALSE(manual_->accountFound());
    EXPECT_EQ(manual_->fields().name, "");
}

// The first SearchForward lands on the first member and each further one moves on by one, all
// without setting the search fields again. The group is typed in lower case but created as NORTH,
// so the typed name is matched regardless of case.
TEST_F(ManualAlarmTest, GroupSearchWalksTheMembersBothWays) {
    ASSERT_TRUE(CreateGroup("NORTH").ok());
    ASSERT_TRUE(SortedListInsert(GroupFileName("NORTH", ".GRP"), "42").ok());
    ASSERT_TRUE(SortedListInsert(GroupFileName("NORTH", ".GRP"), "5678").ok());
    manual_->SetSearchFields({{}, {}, {}, {}, "north"});
    ASSERT_TRUE(manual_->SearchForward());
    EXPECT_EQ(manual_->fields().number, "42");
    ASSERT_TRUE(manual_->SearchForward());
    EXPECT_EQ(manual_->fields().number, "5678");
    // Running off the end is refused but keeps the place: the step back then lands on 42, the
    // member before 5678, and not on 5678 again.
    EXPECT_FALSE(manual_->SearchForward());
    ASSERT_TRUE(manual_->SearchBackward());
    EXPECT_EQ(manual_->fields().number, "42");
}

// Follows one event through all it touches: the month's record, the account's activity, the list
// of last events, the event page, and the way back to the manual page once it is saved.
TEST_F(ManualAlarmTest, ASpecialEventIsStoredAndShownWithEveryStep) {
    Find("1234");
    manual_->ChoosePartition(2); // partition 3
    At(9, 30);
    ASSERT_TRUE(manual_->Create());
    const auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    const TEventRecord& e = events[0];
    // Ten blanks and the 13 characters of the caption make the 23 compared here. The partition's
    // tag comes later in the text, so it is searched for and not expected at a fixed place.
    EXPECT_EQ(e.text.str().substr(0, 23), "          Special event");
    EXPECT_NE(e.text.str().find(" [ri3"), std::string::npos) << e.text.str();
    EXPECT_EQ(e.type, kEventSpecial);
    EXPECT_EQ(e.partition, 3);
    // The event still has to be handled, so it is not marked as kept out of the queue. Compare the
    // test signal, which is stored with 1.
    EXPECT_EQ(e.notQueued, 0);
    EXPECT_EQ(GetAccountActivity(records_.hardware, "202605"), 1);
    TLastEvents last;
    ASSERT_TRUE(ReadLastEvents(last));
    EXPECT_EQ(last[0].text, e.text);

    // On the event page with the whole call list; closing it returns to the manual page.
    EXPECT_TRUE(alarm_->state().eventOnScreen);
    // The page changes although the event was made by hand: a created event is worked on the same
    // page as a received one.
    EXPECT_EQ(alarm_->state().page, TAlarmPage::Auto);
    EXPECT_EQ(alarm_->state().steps, kSpecialEventSteps);
    // The partition's own telephone, and none of the city's numbers.
    std::vector<std::string> numbers;
    for (const TProcedureRow& row : alarm_->state().procedure.rows)
        numbers.push_back(row.number);
    EXPECT_NE(std::find(numbers.begin(), numbers.end(), "514-555-0333"), numbers.end());
    EXPECT_EQ(std::find(numbers.begin(), numbers.end(), "911"), numbers.end());
    // Saving must not fetch the next waiting event. It goes back to the manual page, from where
    // the operator came.
    EXPECT_FALSE(alarm_->state().takeNextAfterSave);
    ASSERT_TRUE(alarm_->SaveAlarme());
    EXPECT_EQ(alarm_->state().page, TAlarmPage::Manual);
    EXPECT_FALSE(manual_->accountFound()); // the tab was prepared again
}

// Opening an event of an account with a follow-up hides the comment memo. That state has to end
// with the event: if it were kept, the panel of account 5678 would come out as None as well.
TEST_F(ManualAlarmTest, TheFollowUpFlagOfAManualEventIsNotKeptForLaterEvents) {
    // 1234 has a follow-up waiting: its manual event shows no comment memo.
    TEventStackEntry parked;
    parked.eventNumber = 0;
    parked.clientRecord = records_.hardware;
    ASSERT_TRUE(WriteFollowUpFile("1234", Time(23, 0), Day(6), ".FUP", parked).ok());
    Find("1234");
    manual_->ChoosePartition(2); // partition 3
    ASSERT_TRUE(manual_->Create());
    EXPECT_EQ(alarm_->state().panel, TEventPanel::None);
    ASSERT_TRUE(alarm_->SaveAlarme());

    // The next event, of an account without follow-up, shows its comment memo.
    const TIntakeReport r = test::InjectAt(station_.context, "5678 E130", 9, 10, 0);
    ASSERT_EQ(r.failed, 0);
    // Saving left the session on the manual page, so the automatic page is shown before the poll
    // looks for the injected event.
    alarm_->ShowAutoPage();
    alarm_->PollTick();
    ASSERT_TRUE(alarm_->state().eventOnScreen);
    EXPECT_EQ(alarm_->state().event.account.str(), "5678");
    EXPECT_EQ(alarm_->state().panel, TEventPanel::Comment);
}

TEST_F(ManualAlarmTest, DisablingTheAccountWithoutEndAsksFirst) {
    Find("42");
    manual_->ChooseOption(kManualDisableAccount);
    prompter_.QueueAnswer(platform::Prompter::Answer::No);
    EXPECT_FALSE(manual_->Create());
    EXPECT_NE(prompter_.texts.back().find("Disable account ?"), std::string::npos);
    EXPECT_TRUE(Events().empty());
    EXPECT_FALSE(DataFileExists("42.Z0"));
    EXPECT_EQ(IsClientInactive(records_.corner), 0);

    // No new search and no new choice of option: a refused question leaves the account and the
    // option as they were, so Create can simply be called again.
    prompter_.QueueAnswer(platform::Prompter::Answer::Yes);
    ASSERT_TRUE(manual_->Create());
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0].type, kEventAccountDisabled);
    EXPECT_EQ(Events()[0].text.str(), "          Inactive account");
    EXPECT_NE(IsClientInactive(records_.corner), 0);
    // Filled beforehand, so that the empty string below proves that the read replaced it. An empty
    // code list stands for the whole account.
    std::string codes = "x";
    ASSERT_TRUE(ReadDeactivationFile("42", codes, ".Z0"));
    EXPECT_EQ(codes, "");
    // The end of a deactivation is kept as the time of the file itself, and the year kNoEndYear
    // marks one without an end.
    EXPECT_EQ(FileTime("42.Z0").year, kNoEndYear);
}

TEST_F(ManualAlarmTest, DisablingTheAccountUntilATimeLogsTheEnd) {
    Find("42");
    manual_->ChooseOption(kManualDisableAccount);
    // One step takes the date from the 6th to the 7th, which the file's time must show below
    // together with 09:15.
    manual_->StepExpiryDate(kStepUp, kStepDay);
    manual_->StepExpiryTime(kStepUp, kStepMinute); // 09:00 -> 09:15
    EXPECT_EQ(manual_->expiryTimeText(), "09:15");
    ASSERT_TRUE(manual_->Create());
    const auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, kEventAccountDisabledUntil);
    // With an end, the client is not marked inactive as it is in the endless case; the
    // deactivation rests on the file 42.Z0 and its time. The event type differs for the same
    // reason.
    EXPECT_EQ(IsClientInactive(records_.corner), 0);
    EXPECT_EQ(FileTime("42.Z0").day, 7);
    EXPECT_EQ(FileTime("42.Z0").hour, 9);
    EXPECT_EQ(FileTime("42.Z0").minute, 15);
    const auto actions = Actions(0);
    ASSERT_EQ(actions.size(), 1u);
    // Stored behind the actions' indent.
    EXPECT_TRUE(actions[0].text.str().ends_with(" Until " + manual_->expiryDateText() + " At 09:15"))
        << actions[0].text.str();
    EXPECT_EQ(actions[0].operatorNumber, 7);
    EXPECT_TRUE(alarm_->state().eventOnScreen); // type 21 needs handling
}

TEST_F(ManualAlarmTest, DisablingCodesWritesThemAndDescribesTheEnd) {
    Find("42");
    manual_->ChooseOption(kManualDisableCode);
    manual_->SetCodeEntry("e130");
    // Stepping the time alone counts as giving an end, so the code is now accepted where the
    // refusal test was turned away.
    manual_->StepExpiryTime(kStepUp, kStepHour);
    ASSERT_TRUE(manual_->Create());
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0].type, kEventCodesDisabled);
    EXPECT_EQ(Events()[0].text.str(), "          Inactive code(s) (E130)");
    std::string codes;
    ASSERT_TRUE(ReadDeactivationFile("42", codes, ".Z0"));
    EXPECT_EQ(codes, "E130");
    const auto actions = Actions(0);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_TRUE(actions[0].text.str().ends_with(DescribeDeactivation("42", 0))) << actions[0].text.str();
    // Guards the check above: every string ends with an empty one, so an empty description would
    // pass there unnoticed.
    EXPECT_NE(DescribeDeactivation("42", 0).find(" Until "), std::string::npos);
}

TEST_F(ManualAlarmTest, TypedCodesAreInterpretedAndTestSignalsCloseAtOnce) {
    auto client = std::make_unique<TClientRecord>();
    int32_t recno = -1;
    LoadClient("42", recno, *client, Session::Station());
    // The code's type decides the type of the event. A test signal is among those that close at
    // once whatever the schedule says.
    TCodeEntry test = test::Code("T1", "Test signal", kCodeTypeTestSignal);
    test.Priority = 4;
    // Comes before SaveClient, so that anything the tables change in the client record is written
    // with it.
    test::SaveTables(*client, {{0, {test::Code("E130", "Burglary"), test}}});
    ASSERT_TRUE(SaveClient(*client, Session::Station()).ok());

    Find("42");
    manual_->ChooseOption(kManualAlarmCode);
    manual_->SetCodeEntry("T1");
    ASSERT_TRUE(manual_->Create());
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0].type, kEventTestSignal);
    // The event is stored all the same, but it goes neither to the queue nor to the screen, and
    // the operator stays on the manual page.
    EXPECT_EQ(Events()[0].notQueued, 1);
    EXPECT_NE(Events()[0].text.str().find("Test signal"), std::string::npos);
    EXPECT_FALSE(alarm_->state().eventOnScreen);
    EXPECT_EQ(alarm_->state().page, TAlarmPage::Manual);
}

// Partition ten has a two-digit extension. The row text, the erased file, the event's partition
// and its tag must all carry the full 10; reading one digit would give partition 1.
TEST_F(ManualAlarmTest, ReactivatingACodeDeactivationOfPartitionTen) {
    ASSERT_TRUE(WriteDeactivationFile("1234", Time(18, 0), Day(9), ".Z10", "E130").ok());
    const TSideFileGrid& list = manual_->FillInactiveList();
    ASSERT_TRUE(list.enabled);
    ASSERT_EQ(list.rows.size(), 1u);
    EXPECT_EQ(list.rows[0][2], "Code P10 (E130)");
    // Rows are counted from 1 here, so row 1 is rows[0] of the list.
    ASSERT_TRUE(manual_->Reactivate(1));
    EXPECT_FALSE(DataFileExists("1234.Z10"));
    const auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    // Reactivating codes uses the same type as disabling them. Only the text tells the two apart.
    EXPECT_EQ(events[0].type, kEventCodesDisabled);
    EXPECT_EQ(events[0].partition, 10);
    // Ten blanks and the 21 characters of "Active code(s) (E130)" make 31.
    EXPECT_EQ(events[0].text.str().substr(0, 31), "          Active code(s) (E130)");
    EXPECT_NE(events[0].text.str().find(" [ri10"), std::string::npos);
    EXPECT_TRUE(alarm_->state().eventOnScreen);
    EXPECT_FALSE(manual_->inactiveList().enabled); // refilled: none left
}

TEST_F(ManualAlarmTest, AWholeAccountReactivatedIsActiveAgainAndAVanishedRowIsRefilled) {
    ASSERT_TRUE(SetClientInactive(records_.corner).ok());
    ASSERT_TRUE(WriteDeactivationFile("42", Time(18, 0), Day(9), ".Z0", "").ok());
    manual_->FillInactiveList();
    ASSERT_EQ(manual_->inactiveList().rows.size(), 1u);
    EXPECT_EQ(manual_->inactiveList().rows[0][2], "Test P0");
    // Gone meanwhile: a beep and the list again.
    ASSERT_TRUE(EraseAccountFile("42", ".Z0").ok());
    const int beeps = prompter_.beeps;
    // The list shows the files as they were when it was filled. Reactivate has to notice that the
    // file of this row is gone, and refuse without creating an event.
    EXPECT_FALSE(manual_->Reactivate(1));
    EXPECT_EQ(prompter_.beeps, beeps + 1);
    EXPECT_FALSE(manual_->inactiveList().enabled);

    ASSERT_TRUE(WriteDeactivationFile("42", Time(18, 0), Day(9), ".Z0", "").ok());
    // The refused call left the list empty, so it has to be filled again before row 1 exists.
    manual_->FillInactiveList();
    ASSERT_TRUE(manual_->Reactivate(1));
    EXPECT_EQ(IsClientInactive(records_.corner), 0);
    // A single event for two calls of Reactivate: the refused one stored nothing.
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0].text.str(), "          Active account");
    EXPECT_EQ(Events()[0].type, kEventAccountDisabledUntil);
}

} // namespace
} // namespace korv
