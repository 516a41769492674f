/*
 * Turns a stored event into notices and carries them out. An event's contact gives a plan of
 * pages, e-mails, SMS records or actions; Carry writes the plan to the outbox as one group, and
 * only then acts on it. Pages go to detached sender processes that WatchPages looks after, e-mails
 * to a worker, and actions and SMS records to a queue that RecordPending writes to the station's
 * files. Start opens the outbox and sends again what an earlier run left, and Stop drains the
 * queue. The worker's callbacks share the queue, the mails under way and their count with the
 * owner's thread, under mutex_; pages and timers are handled from the owner's loop.
 */
#include "receiver/notices/ReceiverNotices.h"

#include "admin/mail/MailConfig.h"
#include "platform/Clock.h"
#include "platform/KillPoints.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Services.h"
#include "receiver/core/BoundedWaits.h"
#include "receiver/notices/EventEmail.h"
#include "store/accounts/Clients.h"
#include "store/accounts/NoticeContacts.h"
#include "store/config/Config.h"
#include "store/config/Session.h"
#include "store/config/StationSettings.h"
#include "store/events/EventDatabase.h"
#include "store/events/OperatorActions.h"

#include <algorithm>
#include <map>
#include <thread>
#include <tuple>

namespace korv {

namespace {

// How long Stop keeps trying a busy file before it reports what it could not write.
constexpr int kStopAttempts = 10;
// With 10 attempts this adds up to 2 seconds of sleep at most, around 11 tries: one before the
// first pause and one after each.
constexpr std::chrono::milliseconds kStopAttemptPause{200};

// How many actions of `text` the event holds (0 when they cannot be read).
int ActionsOfText(const TNoticeEvent& event, std::string_view text) {
    // Lets RecordPending tell whether a resent action already reached the event before the program
    // was killed. An event that cannot be read counts as 0, so the action is written once more
    // rather than lost.
    std::vector<TActionRecord> actions;
    int count = 0;
    if (!FindEventActions(actions, event.period, event.eventNumber, count))
        return 0;
    // As AddAction stores it: cut to its field, then indented (and cut again).
    TActionRecord given, probe;
    ClearAction(given);
    given.text = text;
    probe.text = std::string(kActionTextIndent, ' ') + std::string(given.text.view());
    // Compared in the stored form: the bare text would not match its indented copy, and a resent
    // action would be written a second time.
    return static_cast<int>(std::count_if(actions.begin(), actions.end(), [&](const TActionRecord& a) {
        return a.text == probe.text && a.eventNumber == event.eventNumber;
    }));
}

// The part of an event e-mail's Message-ID before "@": its outbox entry's time, event and number.
std::string MessageIdOf(const TOutboxNotice& entry) {
    // Built from the outbox entry alone, so an entry sent again after a restart carries the same
    // Message-ID. Entry 12, written at 1700000000000 for event 57 of 202401, gives
    // "korv.1700000000000.202401.57.12". The same string is the key in mails_.
    return "korv." + std::to_string(entry.writtenMillis) + "." + entry.period + "." +
           std::to_string(entry.eventNumber) + "." + std::to_string(entry.id);
}

// An outbox notice of `what` for the event.
TOutboxNotice OutboxNotice(char what, const TNoticeEvent& event) {
    // The time is the event's own; the time of writing is filled in by Carry.
    TOutboxNotice n;
    n.what = what;
    n.period = event.period;
    n.eventNumber = event.eventNumber;
    n.time = event.time;
    return n;
}

// An event number is used with its period throughout, so the period is derived here from the
// event's date, once for each target.
TNoticeEvent NoticeEventOf(const TEventRecord& event) {
    return {MakePeriodName(event.date), event.eventNumber, event.time};
}

std::string Describe(const TNoticeEvent& e) {
    return "event " + std::to_string(e.eventNumber) + " of " + e.period;
}

// Character k of the configuration's priority flags says whether events of priority k (1..9) go to
// the account's contact; priority 0 has no flag.
bool PriorityNoticeSet(const TCompanyConfig& config, uint8_t priority) {
    // Priority k reads character k - 1. With flags "0100", priority 2 gives true, priority 1
    // false, and priority 5 false because it lies past the end. The test for 0 comes first, as 0 -
    // 1u would wrap to a huge index.
    const std::string_view flags = config.NoticePriorities.view();
    return priority >= 1 && static_cast<size_t>(priority) <= flags.size() && flags[priority - 1u] == '1';
}

} // namespace

// Writes straight to the event's period and touches no outbox entry: settling is left to
// RecordPending, which also decides from the returned status whether to try again.
Status LogNoticeResult(const TNoticeEvent& event, std::string_view text) {
    TActionRecord action;
    ClearAction(action);
    action.eventNumber = event.eventNumber;
    action.time = event.time;
    action.text = text;
    return AddAction(action, event.period);
}

// Drops control bytes, so "A\r\nB" becomes "AB"; bytes from 0x80 up are kept. Used for texts that
// go into a command line, an SMS or a report line.
std::string NoticeText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        // Compared unsigned: where char is signed, bytes from 0x80 up would be negative and
        // dropped with the control bytes.
        const auto b = static_cast<uint8_t>(c);
        if (b >= 0x20 && b != 0x7F)
            out.push_back(c);
    }
    return out;
}

ReceiverNotices::ReceiverNotices(ReceiverNoticesOptions options)
    : options_(std::move(options)),
      worker_(options_.sender
                  ? options_.sender
                  : [this](const mail::SmtpSettings& s, const mail::MailMessage& m, const std::atomic<bool>& cancel) {
                        // The callback settles the e-mail as soon as the server has taken it,
                        // before SendMail returns, which narrows the time in which a kill would
                        // lead to a second sending. A sender given in the options has no such
                        // callback; its e-mails are settled when PostEmail's handler gets the
                        // result.
                        return mail::SendMail(s, m, &cancel, [this, &m] { SettleAccepted(m.messageIdLocal); });
                    }) {
    retry_.setSingleShot(true);
    // A record that still cannot be written starts the timer again.
    QObject::connect(&retry_, &QTimer::timeout, &context_, [this] { (void)RecordPending(); });
    // A repeating timer, unlike retry_: SendPage starts it with the first page to watch, and
    // WatchPages stops it when none is left.
    pageWatch_.setInterval(options_.retryPauseMs);
    QObject::connect(&pageWatch_, &QTimer::timeout, &context_, [this] { WatchPages(); });
}

// The worker's callbacks use members of this object, so the worker is stopped before they are
// destroyed. After an explicit Stop this call returns at once.
ReceiverNotices::~ReceiverNotices() {
    Stop();
}

// Can run on the worker's thread, through SettleOrTell, so the report function has to bear calls
// from there. It is called without mutex_ held.
void ReceiverNotices::Report(const std::string& text) const {
    if (options_.report)
        options_.report(text);
}

// Queues at the back and writes nothing; RecordPending does the writing. The caller must not hold
// mutex_, which is taken here.
void ReceiverNotices::Push(PendingRecord r) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back(std::move(r));
}

// Includes the record being written at the moment: RecordPending takes it off the queue after its
// write, not before.
size_t ReceiverNotices::pendingRecords() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_.size();
}

size_t ReceiverNotices::pagesWatched() const {
    return pages_.size();
}

// An e-mail counts from PostEmail until its outcome is queued as a record, or until it is left to
// the next start.
int ReceiverNotices::mailsInFlight() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return inFlight_;
}

// The event's own contact is the default, and the account's contact replaces it when the event's
// priority is flagged. With event contact 40 and account contact 900, a flagged priority goes to
// 900, any other to 40; an account contact of -1 leaves 40. A negative result, or a contact that
// cannot be read, means no notice.
void ReceiverNotices::DispatchEventNotice(const TIntakeContext& intake, const TClientRecord& client,
                                          int32_t /*clientRecordNumber*/, const TEventRecord& event) {
    int32_t link = event.noticeOffset;
    if (PriorityNoticeSet(intake.config, event.priority) && client.NoticeContact != -1)
        link = client.NoticeContact;
    if (link < 0)
        return;
    TPagerRecord contact;
    if (!ReadPagerContact(contact, link))
        return;
    std::vector<Planned> plan;
    switch (contact.Kind) {
    case kNoticeAlphaPager:
    case kNoticeNumericPager: {
        Planned page;
        page.notice = OutboxNotice('P', NoticeEventOf(event));
        page.notice.link = link;
        page.notice.text = NoticeText(event.text.view());
        plan.push_back(std::move(page));
        break;
    }
    case kNoticeEmail: {
        const TCompanyConfig config = EventMailConfig(intake.config);
        // Number and Identifier are two addresses, each with its own message flag. An empty Number
        // is planned only when Identifier is empty too, so a contact with no address at all still
        // leaves one action on the event, and a contact with only the second address leaves none
        // about the first.
        if (!contact.Number.empty() || contact.Identifier.empty())
            PlanEmail(config, event, contact.Number.view(), contact.MessageFlag1 != 0, &plan);
        if (!contact.Identifier.empty())
            PlanEmail(config, event, contact.Identifier.view(), contact.MessageFlag2 != 0, &plan);
        break;
    }
    case kNoticeSms:
        PlanSms(intake, contact, event, &plan);
        break;
    default:
        break;
    }
    Carry(std::move(plan), client, event);
}

// Adds exactly one entry to the plan: the e-mail, or an action saying it could not go. Making the
// failure a notice too puts it in the event's group, so after a kill it is still written to the
// event.
void ReceiverNotices::PlanEmail(const TCompanyConfig& config, const TEventRecord& event, std::string_view address,
                                bool withMessage, std::vector<Planned>* plan) const {
    const TNoticeEvent target = NoticeEventOf(event);
    Planned p;
    if (address.empty() || config.SmtpServer.empty()) {
        p.notice = OutboxNotice('A', target);
        p.notice.text = std::string(kEmailMissingText);
        if (!address.empty())
            p.detail =
                "E-mail of " + Describe(target) + " to " + NoticeText(address) + ": no outgoing server (SMTP) is set";
    } else {
        p.notice = OutboxNotice('E', target);
        p.notice.withMessage = withMessage;
        p.notice.text = std::string(address);
        // Kept beside the notice because the outbox record holds no mail settings; Carry posts
        // with these, while a resend reads the configuration anew.
        p.mailConfig = config;
    }
    plan->push_back(std::move(p));
}

void ReceiverNotices::PlanSms(const TIntakeContext& intake, const TPagerRecord& contact, const TEventRecord& event,
                              std::vector<Planned>* plan) const {
    const std::string text = NoticeText(event.account.str() + " " + event.text.str());
    // Without a modem port or a telephone number nothing is planned, and no action is left on the
    // event either. Otherwise account "1234" and text "Fire" give "1234 Fire".
    if (text.empty() || intake.printing.settings.SmsModemPort.empty() || contact.Number.empty())
        return;
    Planned p;
    p.notice = OutboxNotice('S', NoticeEventOf(event));
    p.notice.sms.EventNumber = event.eventNumber;
    p.notice.sms.Telephone = SmsTelephone(contact.Number.view(), intake.config);
    p.notice.sms.Text = text;
    p.notice.sms.Period = p.notice.period;
    plan->push_back(std::move(p));
}

// Writes first, acts second: if a page or e-mail went before its record existed, a kill in between
// would have the event dispatched again and the notice sent twice.
void ReceiverNotices::Carry(std::vector<Planned> plan, const TClientRecord& client, const TEventRecord& event) {
    if (plan.empty())
        return;
    // All of the event's notices in one append: a program killed in it leaves all or none, and the
    // event is dispatched again when none.
    const TNoticeEvent target = NoticeEventOf(event);
    std::vector<uint64_t> ids;
    if (outbox_.isOpen()) {
        // One time for the whole group. For an e-mail it becomes the Date and a part of the
        // Message-ID, so it has to be in the record before the record is written.
        const int64_t now = platform::CurrentServices().clock->NowMillis();
        std::vector<TOutboxNotice> notices;
        for (Planned& p : plan) {
            p.notice.writtenMillis = now;
            notices.push_back(p.notice);
        }
        // Appended here but not synced; NoticesDurable does that before the event may leave the
        // receive journal. The numbers come back in the order of the plan.
        ids = outbox_.AddGroup(std::move(notices));
        if (ids.empty())
            Report("The notices of " + Describe(target) + " could not be written to the outbox: they go without it");
        platform::KillPoint("notices.recorded");
    }
    for (size_t i = 0; i < plan.size(); ++i) {
        TOutboxNotice& n = plan[i].notice;
        // Number 0 means the notice has no outbox entry. It still goes out, but the later steps
        // have nothing to settle, and a kill loses it.
        n.id = ids.empty() ? 0 : ids[i];
        switch (n.what) {
        case 'P':
            SendPage(target, n.link, n.text, n.id);
            break;
        case 'E':
            PostEmail(plan[i].mailConfig, client, event, n);
            break;
        case 'A':
            Push(PendingRecord{target, n.text, {}, std::move(plan[i].detail), n.id});
            break;
        case 'S': {
            PendingRecord r;
            r.event = target;
            r.sms = n.sms;
            r.outboxId = n.id;
            Push(std::move(r));
            break;
        }
        default:
            break;
        }
    }
    (void)RecordPending(); // what cannot be written now waits, for the retry timer
}

// To be called before events are dispatched, so that their notices find the outbox open. When it
// cannot be opened the object still works, with number 0 for each notice.
Status ReceiverNotices::Start() {
    const std::string path =
        options_.outboxPath.empty() ? platform::StationPath(kNoticeOutboxFileName) : options_.outboxPath;
    Status s = outbox_.Open(path, options_.outboxCompactBytes);
    if (!s.ok()) {
        Report("Notices without their outbox (" + s.message() +
               "): a notice not sent when the program stops is "
               "recorded as not sent");
        return s;
    }
    // A copy of the list: Resend settles entries and adds new ones while the loop below runs.
    const std::vector<TOutboxNotice> left = outbox_.Unsettled();
    // Numbers the unsettled actions that share event and text: of two alike, the older gets place
    // 0 and the next place 1. RecordPending needs the place to tell them apart, as their stored
    // forms are equal.
    std::map<std::tuple<std::string, int32_t, std::string>, int> sameText;
    for (const TOutboxNotice& n : left)
        Resend(n, n.what == 'A' ? sameText[{n.period, n.eventNumber, n.text}]++ : 0);
    (void)RecordPending();
    return Status::OK();
}

// Runs on the worker's thread while the e-mail is still being finished. The entry is copied under
// the lock and settled outside it, so a slow sync does not block the owner's thread.
void ReceiverNotices::SettleAccepted(const std::string& messageId) {
    MailEntry mail;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = mails_.find(messageId);
        if (messageId.empty() || it == mails_.end())
            return;
        mail = it->second;
    }
    platform::KillPoint("notice.email-accepted");
    TOutboxNotice action = OutboxNotice('A', mail.event);
    // The outcome is not there yet, so the text is built as for an e-mail that was sent.
    action.text = EmailOutcomeText({mail::MailOutcome::kSent, {}}, mail.address);
    uint64_t added = 0;
    SettleOrTell(mail.outboxId, std::move(action), &added);
    std::lock_guard<std::mutex> lock(mutex_);
    // Looked up again because the lock was let go meanwhile. The mark and the action's number tell
    // PostEmail's handler not to settle the e-mail a second time.
    if (const auto it = mails_.find(messageId); it != mails_.end()) {
        it->second.settled = true;
        it->second.actionId = added;
    }
}

// A failed settle is reported and the work goes on. An entry that stays unsettled in the file is
// taken up again at the next start.
void ReceiverNotices::SettleOrTell(uint64_t id, TOutboxNotice then, uint64_t* added) {
    if (Status s = outbox_.Settle(id, std::move(then), added); !s.ok())
        Report("Notices: " + s.message());
}

void ReceiverNotices::Resend(const TOutboxNotice& n, int sameTextPlace) {
    const TNoticeEvent target{n.period, n.eventNumber, n.time};
    switch (n.what) {
    case 'P':
        SendPage(target, n.link, n.text, n.id);
        break;
    case 'S':
    case 'A': {
        PendingRecord r;
        r.event = target;
        if (n.what == 'S') {
            r.sms = n.sms;
        } else {
            r.actionText = n.text;
            r.sameTextPlace = sameTextPlace;
            r.sameTextSettled = outbox_.SettledActions(n.period, n.eventNumber, n.text);
        }
        r.outboxId = n.id;
        // Makes RecordPending look first whether the record was written already: the earlier run
        // may have been killed between writing it and settling it.
        r.resent = true;
        Push(std::move(r));
        break;
    }
    case 'E': {
        // Built again from the event, its account and the configuration of now.
        TEventRecord event;
        auto client = std::make_unique<TClientRecord>();
        TCompanyConfig config;
        // The order matters: the account is found through the event just read, so ReadEvent has to
        // succeed first.
        if (!ReadEvent(n.period, event, n.eventNumber) ||
            !ReadClientRecord(event.clientRecord, *client, Session::Station()) ||
            !ReadCompanyConfig(kCompanyFile, &config).ok()) {
            Report("The e-mail of " + Describe(target) + " to " + NoticeText(n.text) +
                   " cannot be sent again: its event, account or configuration cannot be read");
            // Replaced by an action rather than left, since an unsettled entry would be tried
            // again at every start.
            SettleWithAction(n.id, target, std::string(kEmailNotSentText));
            break;
        }
        const TCompanyConfig mailConfig = EventMailConfig(config);
        if (mailConfig.SmtpServer.empty()) {
            SettleWithAction(n.id, target, std::string(kEmailMissingText));
            break;
        }
        TOutboxNotice entry = n;
        if (entry.writtenMillis == 0) {
            // Written without its time: written again with it, so that each sending from now on
            // carries one Date.
            TOutboxNotice timed = n;
            timed.writtenMillis = platform::CurrentServices().clock->NowMillis();
            uint64_t added = 0;
            SettleOrTell(n.id, timed, &added);
            // The new number is used only once the new record is written. Otherwise the old entry
            // goes as it is and is the one settled by its outcome.
            if (added != 0) {
                entry = timed;
                entry.id = added;
            }
        }
        PostEmail(mailConfig, *client, event, entry);
        break;
    }
    default:
        break;
    }
}

// Swaps a notice for an action in one write, so a kill leaves either the notice or the action
// waiting, not both and not neither. The action's own number goes into the queued record, which
// RecordPending settles after writing it. Without an entry the action is simply added.
void ReceiverNotices::SettleWithAction(uint64_t id, const TNoticeEvent& event, std::string text) {
    if (id == 0) {
        PushAction(event, std::move(text));
        return;
    }
    PendingRecord r{event, std::move(text), {}, {}, 0};
    // The text is taken from r, because the parameter was moved into it just above.
    TOutboxNotice action = OutboxNotice('A', event);
    action.text = r.actionText;
    SettleOrTell(id, std::move(action), &r.outboxId);
    Push(std::move(r));
}

// Adds the action unsynced. If the outbox is closed or the write fails, the number is 0 and the
// record is queued all the same.
void ReceiverNotices::PushAction(const TNoticeEvent& event, std::string text, std::string detail) {
    PendingRecord r{event, std::move(text), {}, std::move(detail), 0};
    if (outbox_.isOpen()) {
        TOutboxNotice n = OutboxNotice('A', event);
        n.text = r.actionText;
        r.outboxId = outbox_.Add(std::move(n));
    }
    Push(std::move(r));
}

// For an event found stored already, whose notices may or may not have been written. With the
// outbox closed nothing can tell, so nothing is sent, rather than perhaps sent twice.
void ReceiverNotices::EventStoredBefore(const TIntakeContext& intake, const TEventRecord& event) {
    if (!outbox_.isOpen() || outbox_.Recorded(MakePeriodName(event.date), event.eventNumber))
        return;
    auto client = std::make_unique<TClientRecord>();
    if (!ReadClientRecord(event.clientRecord, *client, Session::Station()))
        return;
    DispatchEventNotice(intake, *client, event.clientRecord, event);
}

// The caller must keep the events' lines in the receive journal until this returns OK: they are
// what brings the notices back if the outbox loses them.
Status ReceiverNotices::NoticesDurable() {
    Status s = outbox_.Sync();
    if (!s.ok())
        Report("Notices not durable, their alarms stay in the receive journal: " + s.message());
    return s;
}

void ReceiverNotices::SendPage(const TNoticeEvent& target, int32_t link, const std::string& text, uint64_t id,
                               int starts) {
    // The pager sender settles its page in the outbox once it went: a program killed before or
    // after the start leaves the page to be started again at the next start, a sender killed
    // before its page went leaves it to be started again now, and a sender started twice for one
    // page pages once.
    if (link < 0) {
        // A page without a contact can reach nobody; left unsettled it would come back at each
        // start.
        if (id != 0)
            SettleOrTell(id);
        return;
    }
    TSenderCommand cmd = PagerCommandLine(link, text);
    if (!options_.pagerProgram.empty())
        cmd.program = options_.pagerProgram;
    std::vector<std::pair<std::string, std::string>> env;
    // The sender finds its record by this variable and locks it before paging. Without an entry it
    // gets no variable, and the page is not watched below.
    if (id != 0)
        env.emplace_back(kNoticeEntryVariable, outbox_.EntryName(id));
    int pid = 0;
    const Status s = platform::StartDetached(cmd.program, cmd.args, cmd.workdir, env, &pid);
    if (s.ok()) {
        if (id != 0) {
            // Started is not settled: the entry stays open until the sender settles it. The
            // process number lets WatchPages notice a sender that ended early, and the count
            // limits how often it is replaced.
            pages_[id] = PageRun{target, link, text, pid, starts + 1};
            if (!stopped_ && !pageWatch_.isActive())
                pageWatch_.start();
        }
        return;
    }
    Report("The page of " + Describe(target) + " was not started: " + s.message());
    // Settled with its action in one write: no sender took it.
    SettleWithAction(id, target, std::string(kPageNotSentText));
}

// Sorts the watched pages into settled (forgotten), still running (kept) and ended without
// settling (started again). The last are gathered first and started after the loop, because
// SendPage puts entries into pages_.
void ReceiverNotices::WatchPages() {
    std::vector<std::pair<uint64_t, PageRun>> again;
    for (auto it = pages_.begin(); it != pages_.end();) {
        // Looked at once its sender is seen gone: a sender settles its page before it ends.
        const bool gone = !platform::ProcessExists(it->second.pid);
        // Asked after the process check on purpose. The other way round, a sender could settle and
        // end between the two looks and be taken for one that failed.
        if (outbox_.PageSettled(it->first)) {
            it = pages_.erase(it);
        } else if (!gone) {
            ++it;
        } else {
            again.emplace_back(*it);
            it = pages_.erase(it);
        }
    }
    for (const auto& [id, run] : again) {
        // Past the limit the page is no longer watched in this run, but its outbox entry stays
        // unsettled, which is what brings it back at the next start.
        if (run.starts >= kPageSenderStarts) {
            Report("The pager sender of " + Describe(run.event) + " ended " + std::to_string(run.starts) +
                   " times without settling its page: it is started again at the next start");
            continue;
        }
        Report("The pager sender of " + Describe(run.event) + " ended without settling its page: started again");
        SendPage(run.event, run.link, run.text, id, run.starts);
    }
    if (pages_.empty())
        pageWatch_.stop();
}

// Sends one e-mail by the same path as a dispatched event, so a missing server or address ends as
// an action here too.
void ReceiverNotices::SendEventEmail(const TCompanyConfig& inMemory, const TClientRecord& client,
                                     const TEventRecord& event, std::string_view address, bool withMessage) {
    std::vector<Planned> plan;
    PlanEmail(EventMailConfig(inMemory), event, address, withMessage, &plan);
    Carry(std::move(plan), client, event);
}

void ReceiverNotices::PostEmail(const TCompanyConfig& config, const TClientRecord& client, const TEventRecord& event,
                                const TOutboxNotice& entry) {
    const TNoticeEvent target = NoticeEventOf(event);
    const uint64_t id = entry.id;
    mail::SmtpSettings settings = mail::SmtpSettingsFromConfig(config);
    settings.connectTimeout = options_.connectTimeout;
    settings.idleTimeout = options_.idleTimeout;
    mail::MailMessage message = BuildEventEmail(config, client, event, entry.text, entry.withMessage);
    // Date and Message-ID come from the entry, not from this attempt, so an e-mail sent again
    // after a kill is recognisably the same one.
    if (id != 0) {
        message.dateMillis = entry.writtenMillis;
        message.messageIdLocal = MessageIdOf(entry);
    }
    const std::string messageId = message.messageIdLocal;
    {
        // Registered before Post, since the worker may have the e-mail accepted before Post
        // returns, and SettleAccepted would then find no entry.
        std::lock_guard<std::mutex> lock(mutex_);
        ++inFlight_;
        if (id != 0)
            mails_[messageId] = MailEntry{id, target, entry.text};
    }
    // The outcome arrives on the worker's thread (or on this one, after Stop): it is queued, and
    // written from the owner's event loop.
    worker_.Post(std::move(settings), std::move(message),
                 [this, target, id, messageId, to = entry.text](const mail::MailResult& result) {
                     PendingRecord r{target, EmailOutcomeText(result, to), {}, {}, 0};
                     if (!result.ok())
                         r.detail = "E-mail of " + Describe(target) + " to " + NoticeText(to) + ": " + result.message;
                     MailEntry mail;
                     {
                         std::lock_guard<std::mutex> lock(mutex_);
                         // Taken out whatever the outcome, so mails_ holds only e-mails still
                         // under way.
                         if (const auto it = mails_.find(messageId); id != 0 && it != mails_.end()) {
                             mail = it->second;
                             mails_.erase(it);
                         }
                     }
                     // No action is written either, as the e-mail may yet go. Without an entry no
                     // later start would send it, so its failure is recorded below like any other.
                     if (id != 0 && stopping_ && !result.ok()) {
                         // Given up as the program stops: it stays in the outbox for the next start.
                         std::lock_guard<std::mutex> lock(mutex_);
                         --inFlight_;
                         return;
                     }
                     if (mail.settled) {
                         // Settled as the server took it.
                         r.outboxId = mail.actionId;
                     } else if (id != 0) {
                         if (result.ok())
                             platform::KillPoint("notice.email-accepted");
                         // Settled, synced, the moment its outcome is known, its action to write in
                         // the same write: a kill after this sends it no more.
                         TOutboxNotice action = OutboxNotice('A', target);
                         action.text = r.actionText;
                         SettleOrTell(id, std::move(action), &r.outboxId);
                     }
                     {
                         // Queued and counted off under one lock, so nobody sees the e-mail as
                         // neither in flight nor pending.
                         std::lock_guard<std::mutex> lock(mutex_);
                         pending_.push_back(std::move(r));
                         --inFlight_;
                     }
                     // What cannot be written now waits, for the retry timer.
                     QMetaObject::invokeMethod(
                         &context_, [this] { (void)RecordPending(); }, Qt::QueuedConnection);
                 });
}

// Writes the queue from the front; true once it is empty, false when a record has to wait. To be
// run from the owner's thread alone: other threads only add at the back, so the front stays the
// same record while the lock is let go for the write.
bool ReceiverNotices::RecordPending() {
    BoundedStoreWaits waits(kIntakeBusyWaitMs);
    while (true) {
        PendingRecord r;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (pending_.empty())
                break;
            r = pending_.front();
            // Cleared in the queue but kept in the copy, so a record that is tried many times
            // reports its detail once.
            pending_.front().detail.clear();
        }
        if (!r.detail.empty())
            Report(r.detail);
        // Example for a resent action: the outbox settled 1 of this text, and two more wait at
        // places 0 and 1. If the event holds 2, then 2 - 1 = 1 is more than 0 but not more than 1:
        // the first counts as written, the second is written now. If it holds 3, both count as
        // written.
        Status s;
        if (!r.actionText.empty())
            // A resent action counts as written when the event holds more of its text than the
            // outbox settled, beyond those of the same text before it.
            s = r.resent && ActionsOfText(r.event, r.actionText) - r.sameTextSettled > r.sameTextPlace
                    ? Status::OK()
                    : LogNoticeResult(r.event, r.actionText);
        else
            s = r.resent ? AppendSmsQueueRecordOnce(r.sms, r.event.period)
                         : AppendSmsQueueRecord(r.sms, r.event.period);
        // The record stays at the front and those behind it wait too, which keeps their order. The
        // warning is given once until the queue has been emptied.
        if (!s.ok() && WorthRetrying(s)) {
            if (!warned_) {
                warned_ = true;
                Report("Notice records kept, trying again: " + s.message());
            }
            if (!stopped_ && !retry_.isActive())
                retry_.start(options_.retryPauseMs);
            return false;
        }
        if (!s.ok())
            Report("Notice record of " + Describe(r.event) + " not written: " + s.message());
        // Only a failed SMS turns into an action. A failed action is reported and settled instead;
        // turning it into another action could go on without end. The new action joins the back of
        // the queue and is written by this same loop.
        if (!s.ok() && r.actionText.empty()) {
            // The SMS is not queued: its event says so, in the write that settles it.
            SettleWithAction(r.outboxId, r.event, std::string(kSmsNotQueuedText));
        } else if (r.outboxId != 0) {
            // Settled after the write, not before: a kill in between leaves an entry whose record
            // is found at the next start, whereas the other order would lose the record.
            platform::KillPoint("notice.record-written");
            SettleOrTell(r.outboxId);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.pop_front();
    }
    if (warned_) {
        warned_ = false;
        Report("Kept notice records written");
    }
    return true;
}

// The order counts. The flags come first, so that e-mails cut short stay in the outbox and no
// timer is started again; then the worker is stopped, so that its last outcomes are in the queue;
// then the queue is written from here, without waiting for the event loop.
void ReceiverNotices::Stop() {
    if (stopped_)
        return;
    stopped_ = true;
    stopping_ = true;
    retry_.stop();
    pageWatch_.stop(); // the pages not settled are started again at the next start
    worker_.Stop();
    for (int attempt = 0; !RecordPending() && attempt < kStopAttempts; ++attempt)
        std::this_thread::sleep_for(kStopAttemptPause);
    std::deque<PendingRecord> left;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        left.swap(pending_);
    }
    // These were not settled, so those with an outbox entry are taken up at the next start; for
    // those without one this report is the last trace.
    for (const PendingRecord& r : left)
        Report("Notice record of " + Describe(r.event) +
               " not written: " + (!r.actionText.empty() ? r.actionText : "SMS to " + r.sms.Telephone.str()));
}

} // namespace korv
