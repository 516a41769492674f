/*
 * Drives the manual creation of events: an operator finds an account, picks one of its partitions
 * and an option, and an event is stored and opened as if it had been received. Prepare resets the
 * state, a search copies an account into client_ and lists its partitions, OpenOptions works out
 * what may be chosen, and Create builds the event that StoreAndOpen writes. Reactivate enters the
 * same storing path from a row of the inactive list. Searches and storing are split in two: a slow
 * part that runWrite may take off the window's thread, and a returned function that touches the
 * model and the screen.
 */
#include "console/ManualAlarms.h"

#include "console/ProcedureRows.h"
#include "console/TakenEvent.h"
#include "platform/KillPoints.h"
#include "platform/Services.h"
#include "store/accounts/AccountIndexes.h"
#include "store/accounts/AlarmCodes.h"
#include "store/accounts/ArmedState.h"
#include "store/accounts/Groups.h"
#include "store/base/SortedLists.h"
#include "store/base/TextHelpers.h"
#include "store/events/ActivityMap.h"
#include "store/events/EventDatabase.h"
#include "store/events/EventSideFiles.h"
#include "store/events/OperatorActions.h"
#include "store/events/Periods.h"
#include "store/intake/CodeInterpretation.h"
#include "store/intake/GuardTours.h"
#include "store/intake/TestSignals.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>

namespace korv {

namespace {

// Create and Reactivate start the event's text with these blanks, so what they append to it begins
// at the eleventh character.
const std::string kManualTenBlanks(10, ' ');

platform::Prompter& ManualPrompter() {
    return *platform::CurrentServices().prompter;
}

// For failures that must not stop the work: the text goes to the notices and the caller carries
// on. Refuse, by contrast, interrupts the operator with a beep and a message box, so the writing
// half of a search or a store never calls it directly.
void Notice(const std::string& text) {
    platform::CurrentServices().notices->Notice(text);
}

void Refuse(std::string_view text) {
    ManualPrompter().Beep();
    ManualPrompter().Show(text);
}

std::string Cut(std::string_view text, int capacity) {
    std::string s(text);
    CutText(s, capacity);
    return s;
}

// Changes only a to z and leaves every other byte as it is, whatever the locale, so accented
// station characters pass through untouched.
std::string UpperAscii(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Joins in a std::string and cuts before assigning back, so a long addition loses its end and the
// text already there is kept.
void AppendText(ShortString<kEventTextCapacity>& text, std::string_view more) {
    std::string s = text.str() + std::string(more);
    CutText(s, kEventTextCapacity);
    text = s;
}

// A typed code interpreted as the intake does for a received one: openings and closings judged
// against the partition's schedule and marking the armed state, test signals and guard rounds
// stamped. What fails is told on the program's notices.
class ManualCodeHooks final : public TCodeInterpretHooks {
public:
    // Keeps a reference to the configuration, not a snapshot, so the caller must hold its snapshot
    // for as long as the hooks live, as Create does with its local one.
    ManualCodeHooks(const TClientRecord& client, const TCompanyConfig& config) : config_(config) { ReadFor(client); }

    // The schedule is cached for one account and partition; when the interpretation moves to
    // another client, it has to be read again or openings and closings would be judged by the
    // previous one's hours.
    void ClientMoved(const TClientRecord& client, int32_t) override { ReadFor(client); }
    // The korv:: prefix in these overrides is needed: the member function of the same name hides
    // the free one.
    bool IsScheduleActive(const TClientRecord&) override { return korv::IsScheduleActive(schedule_); }
    void EvaluateScheduleEvent(const TClientRecord&, bool opening, uint8_t& eventType, int& weekday) override {
        // The event type is a byte while the schedule code works on an int, so it goes through a
        // local and is written back even when the evaluation reports a failure.
        int result = eventType;
        if (Status s = korv::EvaluateScheduleEvent(scheduleNumber_, schedule_, opening, result, weekday); !s.ok())
            Notice("the schedule of the event's partition: " + s.message());
        eventType = static_cast<uint8_t>(result);
    }
    void RestampAutoTest(int32_t link) override {
        if (Status s = korv::RestampAutoTest(link); !s.ok())
            Notice("the last test of the account: " + s.message());
    }
    void CheckGuardRoundEvent(int32_t link, uint8_t& eventType) override {
        korv::CheckGuardRoundEvent(link, eventType);
    }
    void SetAreaDisarmed(std::string_view account, int partition, const TDateRec& date, const TTimeRec& time) override {
        if (Status s = korv::SetAreaDisarmed(account, partition, date, time); !s.ok())
            Notice("the armed state of " + std::string(account) + ": " + s.message());
    }
    void SetAreaArmed(std::string_view account, int partition, const TDateRec& date, const TTimeRec& time) override {
        if (Status s = korv::SetAreaArmed(account, partition, date, time); !s.ok())
            Notice("the armed state of " + std::string(account) + ": " + s.message());
    }

private:
    void ReadFor(const TClientRecord& client) {
        // A current partition above 10 falls back to partition 0, which keeps the index inside the
        // partition table.
        const int p = client.CurrentPartition <= 10 ? client.CurrentPartition : 0;
        scheduleNumber_ = client.Partitions[static_cast<size_t>(p)].ScheduleLink;
        // With no readable schedule the record is cleared, so the values of a previously read one
        // never linger.
        if (!ReadSchedule(scheduleNumber_, schedule_, config_))
            ClearSchedule(schedule_, config_);
    }

    const TCompanyConfig& config_;
    int32_t scheduleNumber_ = -1;
    TScheduleRecord schedule_;
};

// Fills what the event's page needs beside the client: schedule, city and installer. Create also
// depends on the schedule here, since ClosesAtOnce reads its display settings.
void ReadPartitionContext(const TClientRecord& client, int partition, const TCompanyConfig& config,
                          TCreatedEvent& created) {
    // An out-of-range partition is brought to the nearest valid one, so a number past the end
    // reads the last partition's schedule.
    const int p = std::clamp(partition, 0, kPartitionCount - 1);
    if (!ReadSchedule(client.Partitions[static_cast<size_t>(p)].ScheduleLink, created.schedule, config))
        ClearSchedule(created.schedule, config);
    ReadCity(created.city, client.CityNumber);
    // The number has to be set first: ReadInstaller receives nothing but this record, so it is the
    // only thing that tells it which installer to read.
    created.installer.InstallerNumber = client.ClientInstaller;
    ReadInstaller(created.installer);
}

} // namespace

// --- The options ---

std::array<TManualOptionRow, kManualOptionCount> ManualOptionTable(const TLangueTable& t) {
    // The two flags of a row say whether the option needs a code and whether it needs an expiry.
    // They must agree with codePanelShown and expirationPanelShown, which test the option numbers
    // themselves: the alarm code needs only the code, disabling an account only the expiry,
    // disabling a code both.
    return {{
        {kManualSpecialEvent, "RadioEvtSpecial", t.TxtSpecialEvent.str(), false, false},
        {kManualWorkOrder, "RadioBilletService", t.TxtWorkOrder.str(), false, false},
        {kManualLateClosing, "RadioRetard", t.TxtLateClosing2.str(), false, false},
        {kManualAlarmCode, "RadioCode", t.TxtAlarmCode.str(), true, false},
        {kManualDisableAccount, "RadioDesactiveDossier", t.TxtDisableAccount.str(), false, true},
        {kManualDisableCode, "RadioDesactiverCode", t.TxtDisableAlarmCode.str(), true, true},
    }};
}

// ChooseOption indexes this array with the option number, so the entries must stay in the order of
// the kManual option numbers. A special event can be created whatever the facts are; an already
// deactivated partition blocks both disabling options even with the right.
std::array<bool, kManualOptionCount> EnabledManualOptions(const TManualOptionFacts& f) {
    return {true,
            f.serviceTicketPrinter,
            f.partitionHasSchedule,
            f.rightCodeEntry,
            f.rightDisableAccount && !f.partitionDeactivated,
            f.rightDisableCode && !f.partitionDeactivated};
}

// True for types that need no operator handling. Openings and closings depend on the partition's
// schedule: with DisplayNormalOpening at 0 a normal opening closes at once, with any other value
// it waits to be handled. StoreAndOpen turns the answer into notQueued.
bool ClosesAtOnce(uint8_t type, const TScheduleRecord& schedule) {
    switch (type) {
    case kEventNoProcedure:
    case kEventTestSignal:
    case kEventGuardRound:
    case kEventTestMode:
    case kEventInactiveAccount:
    case kEventDeactivatedCode:
    case kEventClosedForDay:
    case kEventHotUserClosing:
        return true;
    case kEventOpening:
        return schedule.DisplayNormalOpening == 0;
    case kEventClosing:
    case kEventClosingOutside:
        return schedule.DisplayNormalClosing == 0;
    default:
        return false;
    }
}

// --- ManualAlarm ---

ManualAlarm::ManualAlarm(const Session& session, std::function<std::shared_ptr<const TCompanyConfig>()> config,
                         const TPrinting& printing, AlarmNotices& notices, Hooks hooks)
    : session_(session), config_(std::move(config)), printing_(printing), notices_(notices), hooks_(std::move(hooks)),
      client_(std::make_shared<TClientRecord>()), inactive_(std::make_unique<TSideFileGrid>()) {
    // A search copies client_ as its starting record, so it must hold cleared values even before
    // the first Prepare.
    ClearClient(*client_);
}

void ManualAlarm::Prepare() {
    // Searches still under way carry the old serial; raising it makes their second half return
    // without touching the fields reset here.
    ++searchSerial_;
    option_ = kManualOptionNone;
    accountDisplay_ = false;
    memoRight_ = CheckOperatorRight(session_, kRightMemo);
    fields_ = TManualSearchFields();
    ++fieldsVersion_;
    previousEnabled_ = false;
    partitionListShown_ = false;
    partitionLines_.clear();
    partitionLine_ = 0;
    ResetOptions();
    accountFound_ = false;
    searchMode_ = kSearchNew;
    searchPosition_ = -1;
    searchText_.clear();
    searchGroupFile_.clear();
    clientRecordNumber_ = -1;
    ClearClient(*client_);
    chosenPartition_ = kNoChosenPartition;
    ReadLocalDate(expiryDate_);
    expiryDateText_ = FormatDate(expiryDate_, 'I');
    TTimeRec now;
    ReadLocalTime(now);
    expiryTime_ = TimeToHHMM(now);
    // The expiry time starts at the present time but its text stays empty. Create takes the empty
    // text to mean that no end was chosen, so the two must not be filled together here.
    expiryTimeText_.clear();
    codeEntry_.clear();
    codeText_.clear();
    followUpWaiting_ = false;
}

void ManualAlarm::ResetOptions() {
    optionsOpen_ = false;
    optionsEnabled_.fill(false);
    option_ = kManualOptionNone;
}

// Only the account number is put in capitals; the other fields are just cut to their lengths.
// Unlike Prepare and ShowFound this leaves fieldsVersion_ alone, as the text comes from the caller
// and not from the model.
void ManualAlarm::SetSearchFields(const TManualSearchFields& f) {
    fields_.number = Cut(UpperAscii(f.number), kManualAccountChars);
    fields_.name = Cut(f.name, kManualNameChars);
    fields_.address = Cut(f.address, kManualAddressChars);
    fields_.phone = Cut(f.phone, kManualPhoneChars);
    fields_.group = Cut(f.group, kManualGroupChars);
}

// Walks the group's sorted list from step.position in the asked direction, passing over keys whose
// account cannot be loaded, until one loads or an empty key marks the end of the list. The
// position moves with each read, so the next step goes on from there.
bool ManualAlarm::LoadGroupMember(SearchStep& step, bool forward, const Session& session) {
    if (step.groupFile.empty())
        return false;
    for (;;) {
        std::string key;
        if (forward)
            SortedListReadNext(step.groupFile, &step.position, &key);
        else
            SortedListReadPrevious(step.groupFile, &step.position, &key);
        if (key.empty())
            return false;
        int32_t recno = -1;
        LoadClient(key, recno, *step.client, session);
        if (recno >= 0 && step.client->LoadedFlag != 0)
            return true;
    }
}

// Works only on the step, never on the model's members except through the session passed in,
// because it may run off the window's thread. RunSearch copies the outcome back afterwards.
void ManualAlarm::RunSearchStep(SearchStep& step, bool forward, const Session& session) {
    if (step.mode == kSearchNew && !step.number.empty()) {
        int32_t recno = -1;
        LoadClient(step.number, recno, *step.client, session);
        // When the typed number does not load, the mode stays kSearchNew: the switch then finds
        // nothing and the next forward search reads the typed fields again.
        if (recno >= 0 && step.client->LoadedFlag != 0)
            step.mode = kSearchLoaded;
    }
    bool found = false;
    switch (step.mode) {
    case kSearchAccountOrder:
        if (forward) {
            int32_t recno = -1;
            found = ReadNextClient(*step.client, step.position, recno, session);
        } else {
            found = ReadPreviousClient(*step.client, step.position, session);
        }
        break;
    case kSearchName:
    case kSearchAddress:
    case kSearchPhone:
        found = forward
                    ? SearchClientForward(step.mode - kSearchName, step.text, step.position, *step.client, session)
                    : SearchClientBackward(step.mode - kSearchName, step.text, step.position, *step.client, session);
        break;
    case kSearchGroup:
        found = LoadGroupMember(step, forward, session);
        break;
    case kSearchLoaded:
        // The account is already in step.client, so this step only reports it. Switching to
        // account order makes the next forward search read the account after it: typing a number
        // shows that account first, then its successors.
        if (forward) {
            found = true;
            step.mode = kSearchAccountOrder;
        }
        break;
    default:
        break;
    }
    step.found = found;
    if (found)
        step.recno = FindClientRecord(step.client->Account.view());
}

// Runs one search step. With runWrite set it answers false even when the search was accepted, and
// the outcome reaches the caller only through `done`; without it the step runs at once and the
// return value is the outcome.
bool ManualAlarm::RunSearch(std::string number, bool forward, std::function<void(bool found)> done) {
    SearchStep step;
    step.mode = searchMode_;
    step.position = searchPosition_;
    step.text = searchText_;
    step.groupFile = searchGroupFile_;
    step.number = std::move(number);
    // A copy, so that a failed or dropped search leaves the account shown as it was, while reading
    // next or previous can still start from it.
    step.client = std::make_shared<TClientRecord>(*client_);
    auto result = std::make_shared<bool>(false);
    auto write = [this, step, forward, done, result, serial = searchSerial_]() mutable -> std::function<void()> {
        RunSearchStep(step, forward, session_);
        // This inner function copies the step after RunSearchStep has changed it, which is how the
        // new mode, position and record get back to the window's thread.
        return [this, step, forward, done, result, serial] {
            if (serial != searchSerial_)
                return; // prepared again meanwhile
            searchMode_ = step.mode;
            searchPosition_ = step.position;
            if (!step.found) {
                ManualPrompter().Beep();
            } else {
                *client_ = *step.client;
                if (forward)
                    previousEnabled_ = true;
                ShowFound(step.recno);
            }
            *result = step.found;
            if (done)
                done(step.found);
        };
    };
    if (!hooks_.runWrite) {
        write()();
        return *result;
    }
    if (!hooks_.runWrite(CurrentLangue()->TxtSearch.str(), std::move(write)))
        ManualPrompter().Beep(); // another write of the screen runs
    return false;
}

// The typed fields are read only while the mode is kSearchNew. The first filled one wins, in the
// order number, name, address, phone, group; with a number and a name both typed, the name is
// ignored. Later calls carry on in the mode already set.
bool ManualAlarm::SearchForward(std::function<void(bool found)> done) {
    std::string number;
    if (searchMode_ == kSearchNew) {
        const auto texts = CurrentLangue();
        if (!fields_.number.empty()) {
            number = fields_.number;
        } else if (!fields_.name.empty()) {
            searchMode_ = kSearchName;
            searchText_ = fields_.name;
        } else if (!fields_.address.empty()) {
            searchMode_ = kSearchAddress;
            searchText_ = fields_.address;
        } else if (!fields_.phone.empty()) {
            searchMode_ = kSearchPhone;
            searchText_ = fields_.phone;
        } else if (!fields_.group.empty()) {
            // A typed group becomes a file name only when it keeps to the group-name rule.
            if (!IsValidGroupName(fields_.group)) {
                Refuse(InvalidGroupNameMessage(fields_.group));
                return false;
            }
            // A group starts before its first entry. The list position is set explicitly because
            // it would otherwise keep the value of an earlier search.
            searchMode_ = kSearchGroup;
            searchGroupFile_ = GroupFileName(fields_.group, ".GRP");
            searchPosition_ = -1;
        } else {
            Refuse(texts->TxtInvalidNumber.view());
            return false;
        }
    }
    return RunSearch(std::move(number), true, std::move(done));
}

// Passes no number, so before any forward search has set a mode there is nothing to step back
// through and the operator only hears a beep.
bool ManualAlarm::SearchBackward(std::function<void(bool found)> done) {
    return RunSearch({}, false, std::move(done));
}

// Overwrites the search fields with the found account's data and raises fieldsVersion_ so the form
// knows to show them again. The phone shown is the first one of partition 1.
void ManualAlarm::ShowFound(int32_t recno) {
    accountFound_ = true;
    clientRecordNumber_ = recno;
    fields_.number = client_->Account.str();
    fields_.name = client_->ClientName.str();
    fields_.address = client_->ClientAddress1.str();
    fields_.phone = client_->Partitions[1].PartitionPhone1.str();
    ++fieldsVersion_;
    ListPartitions();
}

// Lists the partitions that have a code block, under a heading line, and remembers the first of
// them as the choice. ChoosePartition reads the number back from the first two characters of a
// line, so the format here is part of that contract: "3  - " gives 3, "10 - " gives 10.
void ManualAlarm::ListPartitions() {
    const auto texts = CurrentLangue();
    chosenPartition_ = kNoChosenPartition;
    partitionLines_ = {"(" + texts->TxtPartition.str() + ")"};
    partitionLine_ = 0;
    for (int p = 0; p < kPartitionCount; ++p) {
        const TPartitionBlock& block = client_->Partitions[static_cast<size_t>(p)];
        if (block.FirstCodeBlock < 0)
            continue;
        if (chosenPartition_ == kNoChosenPartition)
            chosenPartition_ = static_cast<uint8_t>(p);
        partitionLines_.push_back(std::to_string(p) + (p < 10 ? "  - " : " - ") + block.PartitionName.str());
    }
    // The heading counts as a line, so fewer than three means at most one partition: no list is
    // shown and the options open directly. With none at all, OpenOptions falls back to partition
    // 0. From two on, the options stay closed until a line is chosen.
    if (partitionLines_.size() < 3) {
        partitionListShown_ = false;
        partitionText_ = std::to_string(chosenPartition_);
        OpenOptions();
        accountDisplay_ = true;
        return;
    }
    ResetOptions();
    accountDisplay_ = false;
    partitionListShown_ = true;
}

void ManualAlarm::ChoosePartition(int line) {
    if (!partitionListShown_ || line < 0 || line >= static_cast<int>(partitionLines_.size()))
        return;
    partitionLine_ = line;
    if (line == 0) {
        ResetOptions();
        accountDisplay_ = false;
        return;
    }
    accountDisplay_ = true;
    std::string digits = partitionLines_[static_cast<size_t>(line)].substr(0, 2);
    std::erase(digits, ' ');
    chosenPartition_ = static_cast<uint8_t>(std::clamp(std::atoi(digits.c_str()), 0, kPartitionCount - 1));
    partitionText_ = std::to_string(chosenPartition_);
    OpenOptions();
}

// Gathers the facts for the chosen partition of the account and opens the options with the special
// event preselected, the one option that is always enabled.
void ManualAlarm::OpenOptions() {
    if (chosenPartition_ == kNoChosenPartition) {
        chosenPartition_ = 0;
        partitionText_ = "0";
    }
    // Create copies this client, and ManualCodeHooks picks its schedule by CurrentPartition, so a
    // typed code is judged by the hours of the partition chosen here.
    client_->CurrentPartition = chosenPartition_;
    const std::string account = client_->Account.str();
    TTimeRec t;
    TDateRec d;
    TEventStackEntry entry;
    // A follow-up file counts as waiting only when its entry names an event; the number -1 stands
    // for none.
    followUpWaiting_ = ReadFollowUpFile(account, t, d, kFollowUpExtension, entry) && entry.eventNumber != -1;
    codeEntry_ = codeText_;
    const auto config = config_();
    TScheduleRecord schedule;
    TManualOptionFacts facts;
    facts.serviceTicketPrinter = printing_.settings.WorkOrderPrinter != 0;
    facts.partitionHasSchedule = ReadSchedule(client_->Partitions[chosenPartition_].ScheduleLink, schedule, *config);
    facts.rightCodeEntry = CheckOperatorRight(session_, kRightAlarmCodeEntry);
    facts.rightDisableAccount = CheckOperatorRight(session_, kRightDisableAccount);
    facts.rightDisableCode = CheckOperatorRight(session_, kRightDisableCode);
    facts.partitionDeactivated = ReadDeactivationFile(account, codeText_, DeactivationExtension(chosenPartition_));
    optionsEnabled_ = EnabledManualOptions(facts);
    optionsOpen_ = true;
    option_ = kManualSpecialEvent;
}

// A disabled or out-of-range option is ignored and the earlier choice stays, so Create can rely on
// option_ being one that was enabled.
void ManualAlarm::ChooseOption(int option) {
    if (!optionsOpen_ || option < 0 || option >= kManualOptionCount || !optionsEnabled_[static_cast<size_t>(option)])
        return;
    option_ = option;
}

bool ManualAlarm::codePanelShown() const {
    return optionsOpen_ && (option_ == kManualAlarmCode || option_ == kManualDisableCode);
}

bool ManualAlarm::expirationPanelShown() const {
    return optionsOpen_ && (option_ == kManualDisableAccount || option_ == kManualDisableCode);
}

void ManualAlarm::SetCodeEntry(std::string_view text) {
    codeEntry_ = Cut(UpperAscii(text), kManualCodeChars);
}

void ManualAlarm::StepExpiryDate(int direction, int unit) {
    if (!StepDateField(direction, expiryDate_, unit, expiryDateText_, false /*notInPast*/))
        platform::Beep();
}

void ManualAlarm::StepExpiryTime(int direction, int unit) {
    if (!StepTimeField(direction, expiryTime_, unit, expiryTimeText_, kManualMinuteStep))
        platform::Beep();
}

// Partition 0 gets no tag. For partition 3 named SHOP the text gains " [ri3:SHOP]", and without a
// name " [ri3]". On a nearly full text the tag is cut, its closing bracket first.
void ManualAlarm::AddPartitionTag(const TClientRecord& client, TEventRecord& event) {
    if (event.partition == 0)
        return;
    const int p = std::min<int>(event.partition, kPartitionCount - 1);
    std::string tag = " [ri" + std::to_string(event.partition);
    const std::string name = client.Partitions[static_cast<size_t>(p)].PartitionName.str();
    if (!name.empty())
        tag += ":" + name;
    AppendText(event.text, tag + "]");
}

// Builds the event for the chosen option and hands it to StoreAndOpen. A false return before that
// call means no event was stored: no account, missing information, a declined question or a marker
// that could not be written.
bool ManualAlarm::Create() {
    const auto texts = CurrentLangue();
    const auto config = config_();
    if (!accountFound_)
        return false;
    // Disabling a code demands an expiry time, while disabling an account without one is accepted
    // here and treated further down as having no end.
    if (option_ == kManualOptionNone || (option_ == kManualAlarmCode && codeEntry_.empty()) ||
        (option_ == kManualDisableCode && (expiryTimeText_.empty() || codeEntry_.empty()))) {
        Refuse(texts->TxtInvalidInformation.view());
        return false;
    }

    TCreatedEvent created;
    // The event gets its own client record, so the next search on this screen cannot change the
    // account under an event being stored or opened.
    created.client = std::make_shared<TClientRecord>(*client_);
    created.clientRecordNumber = clientRecordNumber_;
    created.followUpWaiting = followUpWaiting_;
    TClientRecord& client = *created.client;
    TEventRecord& event = created.event;
    ClearEvent(event);
    ReadPartitionContext(client, chosenPartition_, *config, created);
    codeText_.clear();
    ReadLocalDate(event.date);
    ReadLocalTime(event.time);
    event.partition = chosenPartition_;
    event.text = kManualTenBlanks;
    std::string actionText;
    bool notice = false;
    const std::string account = client.Account.str();
    TTimeRec expiryTime;
    HHMMToTime(expiryTime_, expiryTime);

    switch (option_) {
    case kManualSpecialEvent:
        AppendText(event.text, texts->TxtSpecialEvent.view());
        event.type = kEventSpecial;
        created.steps = std::string(kSpecialEventSteps);
        break;
    case kManualWorkOrder:
        AppendText(event.text, texts->TxtWorkOrderOnClient.view());
        // StoreAndOpen prints only events whose ticket kind is -1, so this value also keeps a work
        // order off the event printer.
        event.ticketKind = 1;
        break;
    case kManualLateClosing:
        AppendText(event.text, texts->TxtLateClosing2.view());
        event.type = kEventLateClosing;
        ApplySpecialCode(client.Partitions[chosenPartition_].FirstCodeBlock, kEventClosing, event);
        // The procedure found for the code travels in created.steps and is blanked in the event,
        // so it is not stored in the event's record. The alarm code option does the same.
        created.steps = event.procedure.str();
        event.procedure = "";
        break;
    case kManualAlarmCode: {
        codeText_ = codeEntry_;
        // The interpretation works on its own string, so codeText_ keeps the code as typed.
        std::string code = codeText_;
        ManualCodeHooks hooks(client, *config);
        (void)InterpretAlarmCode(client, created.clientRecordNumber, code, event, hooks, *config);
        notice = true;
        created.steps = event.procedure.str();
        event.procedure = "";
        break;
    }
    case kManualDisableAccount: {
        AppendText(event.text, texts->TxtInactiveAccount.view());
        TDateRec until = expiryDate_;
        // No expiry time means the account is disabled without end. That has to be confirmed, with
        // No as the default, and is marked by the year kNoEndYear; declining leaves before
        // anything is written. With a time, the end goes into the operator's action text as well.
        const bool noEnd = expiryTimeText_.empty();
        if (noEnd) {
            ManualPrompter().Beep();
            if (ManualPrompter().Ask(texts->TxtDisableAccount.str() + " ?", platform::Prompter::Buttons::YesNo,
                                     platform::Prompter::Answer::No) != platform::Prompter::Answer::Yes)
                return false;
            until.year = kNoEndYear;
            event.type = kEventAccountDisabled;
        } else {
            event.type = kEventAccountDisabledUntil;
            actionText = Cut(" " + texts->TxtUntil.str() + " " + expiryDateText_ + " " + texts->TxtAt.str() + " " +
                                 expiryTimeText_,
                             kActionTextCapacity);
        }
        // The marker first: an account is never left inactive without the file that ends it.
        if (Status s = WriteDeactivationFile(account, expiryTime, until, DeactivationExtension(chosenPartition_), "");
            !s.ok()) {
            Refuse(s.message());
            return false;
        }
        // Only a deactivation without end changes the client's record. One with an end rests on
        // the marker file alone.
        if (noEnd)
            if (Status s = SetClientInactive(clientRecordNumber_); !s.ok())
                Refuse(s.message());
        break;
    }
    case kManualDisableCode:
        codeText_ = codeEntry_;
        if (Status s = WriteDeactivationFile(account, expiryTime, expiryDate_, DeactivationExtension(chosenPartition_),
                                             codeText_);
            !s.ok()) {
            Refuse(s.message());
            return false;
        }
        event.type = kEventCodesDisabled;
        AppendText(event.text, texts->TxtInactiveCodeS.str() + "(" + codeText_ + ")");
        // Only the account and partition are passed, not the code or expiry, so this has to come
        // after the marker is written.
        actionText = DescribeDeactivation(account, event.partition);
        break;
    default:
        return false;
    }
    // Done after the switch, because the tag belongs behind the option's text and the
    // interpretation of a typed code may have changed the event's type, on which ClosesAtOnce
    // decides.
    AddPartitionTag(client, event);
    created.closeAtOnce = ClosesAtOnce(event.type, created.schedule);
    return StoreAndOpen(created, actionText, true /*spool*/, notice);
}

// Stores the event with its activity, action and last-events entry, then prints, sends notices and
// opens it. Once AddEvent has succeeded, a later failure is only reported: the event exists and is
// still opened. With runWrite the answer tells whether the work was accepted, not whether the
// event was stored.
bool ManualAlarm::StoreAndOpen(TCreatedEvent& created, const std::string& actionText, bool spool, bool notice) {
    const std::string account = created.client->Account.empty() ? std::string("0") : created.client->Account.str();
    if (created.closeAtOnce)
        created.event.notQueued = 1;
    // The event, its activity and its action are stored off the window's thread (they may wait for
    // the month's files or another station's reindex); the rest follows on the window's thread.
    auto added = std::make_shared<bool>(false);
    auto write = [this, created, account, actionText, spool, notice, added]() mutable -> std::function<void()> {
        TBeforeEventWrite record;
        // An event that closes at once is not recorded as taken. For the others the journal is
        // filled during AddEvent, in this function's own copy of `created`, and so reaches
        // hooks_.open with the event number.
        if (!created.closeAtOnce)
            record = [&created](const TEventRecord& e) {
                created.journal = RecordTakenEvent(e, e.eventNumber, created.clientRecordNumber);
                return Status::OK();
            };
        const Status stored = AddEvent(created.event, created.eventNumber, account, record);
        // Without a stored event nothing else may follow, so the returned function only shows the
        // error and the remaining steps are skipped.
        if (!stored.ok())
            return [stored] { Refuse(stored.message()); };
        *added = true;
        platform::KillPoint("alarm.manual-stored");
        const std::string period = MakePeriodName(created.event.date);
        const Status activity = SetAccountActivity(created.clientRecordNumber, period, 1);
        TTimeRec now;
        ReadLocalTime(now);
        Status logged;
        if (!actionText.empty()) {
            TActionRecord action;
            ClearAction(action);
            action.operatorNumber = session_.op.Number;
            action.account = account;
            action.time = now;
            action.eventNumber = created.eventNumber;
            action.text = actionText;
            logged = AddAction(action, period);
        }
        const Status listed = AddLastEvent(created.event);
        return [this, created, account, period, now, activity, logged, listed, spool, notice] {
            const TEventRecord& event = created.event;
            if (!activity.ok())
                Notice("the activity of account " + account + " in " + period + ": " + activity.message());
            if (!logged.ok())
                ManualPrompter().Show(logged.message());
            if (!listed.ok())
                Notice("the last events: " + listed.message());
            // Reactivations pass false here and are never printed.
            if (spool && event.ticketKind == -1)
                if (Status s = SpoolEventLine(printing_, event); !s.ok())
                    Notice("the event printer: " + s.message());
            // After the event is stored, so that the e-mails' outcomes are recorded on it.
            if (notice) {
                TAlarmNoticeEvent noticed{period, created.eventNumber, now, account, session_.op.Number};
                notices_.SendMessage(*config_(), *created.client, event, noticed,
                                     hooks_.smsPort ? hooks_.smsPort() : std::string());
            }
            if (hooks_.open)
                hooks_.open(created);
        };
    };
    if (hooks_.runWrite)
        return hooks_.runWrite(CurrentLangue()->TxtCreate.str(), std::move(write));
    // Driven on its own: at once, and the outcome known.
    if (std::function<void()> then = write())
        then();
    return *added;
}

// Replaces the grid's contents in place, so the reference stays valid while the rows behind it
// change. Reactivate's row numbers refer to the latest filling.
const TSideFileGrid& ManualAlarm::FillInactiveList() {
    *inactive_ = ShowDeactivations(session_);
    return *inactive_;
}

// Rows count from 1. The list may be older than the files, so the account and its marker are both
// read again; if either is gone, the operator hears a beep and the list is refreshed.
bool ManualAlarm::Reactivate(int row) {
    const auto texts = CurrentLangue();
    const auto config = config_();
    if (!inactive_->enabled || row < 1 || row > static_cast<int>(inactive_->rows.size()))
        return false;
    const std::vector<std::string> cells = inactive_->rows[static_cast<size_t>(row - 1)];
    if (cells.size() < 3)
        return false;
    TCreatedEvent created;
    created.client = std::make_shared<TClientRecord>();
    TClientRecord& client = *created.client;
    LoadClient(cells[0], created.clientRecordNumber, client, session_);
    if (created.clientRecordNumber < 0 || client.LoadedFlag == 0) {
        ManualPrompter().Beep();
        FillInactiveList();
        return false;
    }
    // The state cell carries the partition after six leading characters. "Code P3" marks disabled
    // codes and leaves "3", hence partition 3. No digits, more than two, or a number beyond the
    // last partition gives partition 0.
    std::string state = cells[2];
    const bool codes = state.rfind("Code P", 0) == 0;
    state.erase(0, std::min<size_t>(6, state.size()));
    size_t digits = 0;
    while (digits < state.size() && std::isdigit(static_cast<unsigned char>(state[digits])))
        ++digits;
    int partition = digits > 0 && digits <= 2 ? std::atoi(state.substr(0, digits).c_str()) : 0;
    if (partition >= kPartitionCount)
        partition = 0;
    const std::string account = client.Account.str();
    const std::string extension = DeactivationExtension(partition);
    std::string codeText;
    // Read before the file is erased below, since the event's text must still name the codes it
    // held.
    if (!ReadDeactivationFile(account, codeText, extension)) {
        ManualPrompter().Beep();
        FillInactiveList();
        return false;
    }
    TEventRecord& event = created.event;
    ClearEvent(event);
    event.partition = static_cast<uint8_t>(partition);
    // The types are those used for disabling; only the text tells a reactivation apart.
    event.type = codes ? kEventCodesDisabled : kEventAccountDisabledUntil;
    event.text = kManualTenBlanks;
    AppendText(event.text, codes ? texts->TxtActiveCodeS.str() + "(" + codeText + ")" : texts->TxtActiveAccount.str());
    ReadPartitionContext(client, partition, *config, created);
    // If the marker cannot be erased, the reactivation stops before the client's record is changed
    // or an event stored.
    if (Status s = EraseAccountFile(account, extension); !s.ok()) {
        Refuse(s.message());
        FillInactiveList();
        return false;
    }
    if (!codes)
        if (Status s = SetClientActive(created.clientRecordNumber); !s.ok())
            Refuse(s.message());
    AddPartitionTag(client, event);
    // StoreAndOpen derives the month's period from this date, so it must be set before the call.
    ReadLocalDate(event.date);
    ReadLocalTime(event.time);
    client.CurrentPartition = static_cast<uint8_t>(partition);
    const bool stored = StoreAndOpen(created, std::string(), false /*spool*/, false /*notice*/);
    FillInactiveList();
    return stored;
}

} // namespace korv
