#include "receiver/notices/ReceiverNotices.h"

#include "admin/mail/MailConfig.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "receiver/core/BoundedWaits.h"
#include "receiver/notices/EventEmail.h"
#include "store/accounts/Clients.h"
#include "store/accounts/NoticeContacts.h"
#include "store/config/Config.h"
#include "store/config/Session.h"
#include "store/config/StationSettings.h"
#include "store/events/EventDatabase.h"
#include "store/events/OperatorActions.h"

#include <thread>

namespace korv {

namespace {

// How long Stop keeps trying a busy file before it reports what it could not write.
constexpr int kStopAttempts = 10;
constexpr std::chrono::milliseconds kStopAttemptPause{200};

mail::MailWorker::Sender SenderOrDefault(mail::MailWorker::Sender sender) {
    if (sender)
        return sender;
    return [](const mail::SmtpSettings& s, const mail::MailMessage& m, const std::atomic<bool>& cancel) {
        return mail::SendMail(s, m, &cancel);
    };
}

// True when the event holds an action of `text` (written by a program killed before it noted so).
bool ActionWritten(const TNoticeEvent& event, std::string_view text) {
    std::vector<TActionRecord> actions;
    int count = 0;
    if (!FindEventActions(actions, event.period, event.eventNumber, count))
        return false;
    TActionRecord probe;
    ClearAction(probe);
    probe.text = text;
    for (const TActionRecord& a : actions)
        if (a.text == probe.text && a.eventNumber == event.eventNumber)
            return true;
    return false;
}

// An outbox notice of `what` for the event.
TOutboxNotice OutboxNotice(char what, const TNoticeEvent& event) {
    TOutboxNotice n;
    n.what = what;
    n.period = event.period;
    n.eventNumber = event.eventNumber;
    n.time = event.time;
    return n;
}

TNoticeEvent NoticeEventOf(const TEventRecord& event) {
    return {MakePeriodName(event.date), event.eventNumber, event.time};
}

std::string Describe(const TNoticeEvent& e) {
    return "event " + std::to_string(e.eventNumber) + " of " + e.period;
}

// Character k of the configuration's priority flags says whether events of priority k (1..9) go to
// the account's contact; priority 0 has no flag.
bool PriorityNoticeSet(const TCompanyConfig& config, uint8_t priority) {
    const std::string_view flags = config.NoticePriorities.view();
    return priority >= 1 && static_cast<size_t>(priority) <= flags.size() && flags[priority - 1u] == '1';
}

} // namespace

Status LogNoticeResult(const TNoticeEvent& event, std::string_view text) {
    TActionRecord action;
    ClearAction(action);
    action.eventNumber = event.eventNumber;
    action.time = event.time;
    action.text = text;
    return AddAction(action, event.period);
}

std::string NoticeText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        if (b >= 0x20 && b != 0x7F)
            out.push_back(c);
    }
    return out;
}

ReceiverNotices::ReceiverNotices(ReceiverNoticesOptions options)
    : options_(std::move(options)), worker_(SenderOrDefault(options_.sender)) {
    retry_.setSingleShot(true);
    // A record that still cannot be written starts the timer again.
    QObject::connect(&retry_, &QTimer::timeout, &context_, [this] { (void)RecordPending(); });
}

ReceiverNotices::~ReceiverNotices() {
    Stop();
}

void ReceiverNotices::Report(const std::string& text) const {
    if (options_.report)
        options_.report(text);
}

void ReceiverNotices::Push(PendingRecord r) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back(std::move(r));
}

size_t ReceiverNotices::pendingRecords() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_.size();
}

int ReceiverNotices::mailsInFlight() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return inFlight_;
}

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
    switch (contact.Kind) {
    case kNoticeAlphaPager:
    case kNoticeNumericPager:
        StartPage(link, event);
        break;
    case kNoticeEmail:
        if (!contact.Number.empty() || contact.Identifier.empty())
            SendEventEmail(intake.config, client, event, contact.Number.view(), contact.MessageFlag1 != 0);
        if (!contact.Identifier.empty())
            SendEventEmail(intake.config, client, event, contact.Identifier.view(), contact.MessageFlag2 != 0);
        break;
    case kNoticeSms:
        QueueSms(intake, contact, event);
        break;
    default:
        break;
    }
    (void)RecordPending(); // what cannot be written now waits, for the retry timer
}

Status ReceiverNotices::Start() {
    const std::string path =
        options_.outboxPath.empty() ? platform::StationPath(kNoticeOutboxFileName) : options_.outboxPath;
    Status s = outbox_.Open(path);
    if (!s.ok()) {
        Report("Notices without their outbox (" + s.message() +
               "): a notice not sent when the program stops is "
               "recorded as not sent");
        return s;
    }
    const std::vector<TOutboxNotice> left = outbox_.Unsettled();
    for (const TOutboxNotice& n : left)
        Resend(n);
    (void)RecordPending();
    return Status::OK();
}

void ReceiverNotices::Resend(const TOutboxNotice& n) {
    const TNoticeEvent target{n.period, n.eventNumber, n.time};
    switch (n.what) {
    case 'P':
        SendPage(target, n.link, n.text, n.id);
        break;
    case 'S':
    case 'A': {
        PendingRecord r;
        r.event = target;
        if (n.what == 'S')
            r.sms = n.sms;
        else
            r.actionText = n.text;
        r.outboxId = n.id;
        r.resent = true;
        Push(std::move(r));
        break;
    }
    case 'E': {
        // Built again from the event, its account and the configuration of now.
        TEventRecord event;
        auto client = std::make_unique<TClientRecord>();
        TCompanyConfig config;
        if (!ReadEvent(n.period, event, n.eventNumber) ||
            !ReadClientRecord(event.clientRecord, *client, Session::Station()) ||
            !ReadCompanyConfig(kCompanyFile, &config).ok()) {
            outbox_.Settle(n.id);
            Report("The e-mail of " + Describe(target) + " to " + NoticeText(n.text) +
                   " cannot be sent again: its event, account or configuration cannot be read");
            PushAction(target, std::string(kEmailNotSentText));
            break;
        }
        const TCompanyConfig mailConfig = EventMailConfig(config);
        if (mailConfig.SmtpServer.empty()) {
            outbox_.Settle(n.id);
            PushAction(target, std::string(kEmailMissingText));
            break;
        }
        PostEmail(mailConfig, *client, event, n.text, n.withMessage, n.id);
        break;
    }
    default:
        break;
    }
}

void ReceiverNotices::PushAction(const TNoticeEvent& event, std::string text, std::string detail) {
    PendingRecord r{event, std::move(text), {}, std::move(detail), 0};
    if (outbox_.isOpen()) {
        TOutboxNotice n = OutboxNotice('A', event);
        n.text = r.actionText;
        r.outboxId = outbox_.Add(std::move(n));
    }
    Push(std::move(r));
}

void ReceiverNotices::EventStoredBefore(const TIntakeContext& intake, const TEventRecord& event) {
    if (!outbox_.isOpen() || outbox_.Recorded(MakePeriodName(event.date), event.eventNumber))
        return;
    auto client = std::make_unique<TClientRecord>();
    if (!ReadClientRecord(event.clientRecord, *client, Session::Station()))
        return;
    DispatchEventNotice(intake, *client, event.clientRecord, event);
}

void ReceiverNotices::NoticesDurable() {
    if (Status s = outbox_.Sync(); !s.ok())
        Report("Notices: " + s.message());
}

void ReceiverNotices::StartPage(int32_t link, const TEventRecord& event) {
    const TNoticeEvent target = NoticeEventOf(event);
    const std::string text = NoticeText(event.text.view());
    uint64_t id = 0;
    if (outbox_.isOpen()) {
        TOutboxNotice n = OutboxNotice('P', target);
        n.link = link;
        n.text = text;
        id = outbox_.Add(std::move(n));
    }
    SendPage(target, link, text, id);
}

void ReceiverNotices::SendPage(const TNoticeEvent& target, int32_t link, const std::string& text, uint64_t id) {
    // The pager sender settles its page in the outbox as it decides to page: a program killed
    // before or after the start leaves the page to be started again at the next start, and a
    // sender started twice for one page pages once.
    if (link < 0) {
        if (id != 0)
            outbox_.Settle(id);
        return;
    }
    const TSenderCommand cmd = PagerCommandLine(link, text);
    std::vector<std::pair<std::string, std::string>> env;
    if (id != 0)
        env.emplace_back(kNoticeEntryVariable, outbox_.EntryName(id));
    const Status s = platform::StartDetached(cmd.program, cmd.args, cmd.workdir, env);
    if (s.ok())
        return;
    Report("The page of " + Describe(target) + " was not started: " + s.message());
    PendingRecord r{target, std::string(kPageNotSentText), {}, {}, 0};
    if (id != 0) {
        // Settled with its action in one write: no sender took it.
        TOutboxNotice action = OutboxNotice('A', target);
        action.text = r.actionText;
        r.outboxId = outbox_.Settle(id, std::move(action));
    }
    Push(std::move(r));
}

void ReceiverNotices::QueueSms(const TIntakeContext& intake, const TPagerRecord& contact, const TEventRecord& event) {
    const std::string text = NoticeText(event.account.str() + " " + event.text.str());
    if (text.empty() || intake.printing.settings.SmsModemPort.empty() || contact.Number.empty())
        return;
    PendingRecord r;
    r.event = NoticeEventOf(event);
    r.sms.EventNumber = event.eventNumber;
    r.sms.Telephone = SmsTelephone(contact.Number.view(), intake.config);
    r.sms.Text = text;
    r.sms.Period = r.event.period;
    if (outbox_.isOpen()) {
        TOutboxNotice n = OutboxNotice('S', r.event);
        n.sms = r.sms;
        r.outboxId = outbox_.Add(std::move(n));
    }
    Push(std::move(r));
}

void ReceiverNotices::SendEventEmail(const TCompanyConfig& inMemory, const TClientRecord& client,
                                     const TEventRecord& event, std::string_view address, bool withMessage) {
    const TNoticeEvent target = NoticeEventOf(event);
    const TCompanyConfig config = EventMailConfig(inMemory);
    if (address.empty() || config.SmtpServer.empty()) {
        PushAction(target, std::string(kEmailMissingText),
                   address.empty() ? std::string()
                                   : "E-mail of " + Describe(target) + " to " + NoticeText(address) +
                                         ": no outgoing server (SMTP) is set");
        return;
    }
    uint64_t id = 0;
    if (outbox_.isOpen()) {
        TOutboxNotice n = OutboxNotice('E', target);
        n.withMessage = withMessage;
        n.text = std::string(address);
        id = outbox_.Add(std::move(n));
    }
    PostEmail(config, client, event, address, withMessage, id);
}

void ReceiverNotices::PostEmail(const TCompanyConfig& config, const TClientRecord& client, const TEventRecord& event,
                                std::string_view address, bool withMessage, uint64_t id) {
    const TNoticeEvent target = NoticeEventOf(event);
    mail::SmtpSettings settings = mail::SmtpSettingsFromConfig(config);
    settings.connectTimeout = options_.connectTimeout;
    settings.idleTimeout = options_.idleTimeout;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++inFlight_;
    }
    // The outcome arrives on the worker's thread (or on this one, after Stop): it is queued, and
    // written from the owner's event loop.
    worker_.Post(std::move(settings), BuildEventEmail(config, client, event, address, withMessage),
                 [this, target, id, to = std::string(address)](const mail::MailResult& result) {
                     PendingRecord r{target, EmailOutcomeText(result, to), {}, {}, 0};
                     if (!result.ok())
                         r.detail = "E-mail of " + Describe(target) + " to " + NoticeText(to) + ": " + result.message;
                     if (id != 0 && stopping_ && !result.ok()) {
                         // Given up as the program stops: it stays in the outbox for the next start.
                         std::lock_guard<std::mutex> lock(mutex_);
                         --inFlight_;
                         return;
                     }
                     if (id != 0) {
                         // Settled the moment its outcome is known, its action to write in the same
                         // write: a kill after this sends it no more.
                         TOutboxNotice action = OutboxNotice('A', target);
                         action.text = r.actionText;
                         r.outboxId = outbox_.Settle(id, std::move(action));
                     }
                     {
                         std::lock_guard<std::mutex> lock(mutex_);
                         pending_.push_back(std::move(r));
                         --inFlight_;
                     }
                     // What cannot be written now waits, for the retry timer.
                     QMetaObject::invokeMethod(
                         &context_, [this] { (void)RecordPending(); }, Qt::QueuedConnection);
                 });
}

bool ReceiverNotices::RecordPending() {
    BoundedStoreWaits waits(kIntakeBusyWaitMs);
    while (true) {
        PendingRecord r;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (pending_.empty())
                break;
            r = pending_.front();
            pending_.front().detail.clear();
        }
        if (!r.detail.empty())
            Report(r.detail);
        Status s;
        if (!r.actionText.empty())
            s = r.resent && ActionWritten(r.event, r.actionText) ? Status::OK()
                                                                 : LogNoticeResult(r.event, r.actionText);
        else
            s = r.resent ? AppendSmsQueueRecordOnce(r.sms, r.event.period)
                         : AppendSmsQueueRecord(r.sms, r.event.period);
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
        if (!s.ok() && r.actionText.empty())
            // The SMS is not queued: its event says so.
            PushAction(r.event, std::string(kSmsNotQueuedText));
        if (r.outboxId != 0)
            outbox_.Settle(r.outboxId);
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.pop_front();
    }
    if (warned_) {
        warned_ = false;
        Report("Kept notice records written");
    }
    return true;
}

void ReceiverNotices::Stop() {
    if (stopped_)
        return;
    stopped_ = true;
    stopping_ = true;
    retry_.stop();
    worker_.Stop();
    for (int attempt = 0; !RecordPending() && attempt < kStopAttempts; ++attempt)
        std::this_thread::sleep_for(kStopAttemptPause);
    std::deque<PendingRecord> left;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        left.swap(pending_);
    }
    for (const PendingRecord& r : left)
        Report("Notice record of " + Describe(r.event) +
               " not written: " + (!r.actionText.empty() ? r.actionText : "SMS to " + r.sms.Telephone.str()));
}

} // namespace korv
