#include "receiver/notices/ReceiverNotices.h"

#include "admin/mail/MailConfig.h"
#include "receiver/core/BoundedWaits.h"
#include "receiver/notices/EventEmail.h"
#include "store/accounts/Clients.h"
#include "store/accounts/NoticeContacts.h"
#include "store/config/Config.h"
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

void ReceiverNotices::StartPage(int32_t link, const TEventRecord& event) {
    bool started = false;
    if (Status s = StartPagerSender(link, NoticeText(event.text.view()), &started); !s.ok())
        Report("The page of " + Describe(NoticeEventOf(event)) + " was not started: " + s.message());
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
    Push(std::move(r));
}

void ReceiverNotices::SendEventEmail(const TCompanyConfig& inMemory, const TClientRecord& client,
                                     const TEventRecord& event, std::string_view address, bool withMessage) {
    const TNoticeEvent target = NoticeEventOf(event);
    const TCompanyConfig config = EventMailConfig(inMemory);
    if (address.empty() || config.SmtpServer.empty()) {
        Push({target, std::string(address.empty() ? kEmailMissingText : kSmtpServerMissingText), {}, {}});
        return;
    }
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
                 [this, target, to = std::string(address)](const mail::MailResult& result) {
                     PendingRecord r{target, EmailOutcomeText(result, to), {}, {}};
                     if (!result.ok())
                         r.detail = "E-mail of " + Describe(target) + " to " + NoticeText(to) + ": " + result.message;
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
        const Status s = !r.actionText.empty() ? LogNoticeResult(r.event, r.actionText)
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
