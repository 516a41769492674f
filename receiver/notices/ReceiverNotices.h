// The notices of the events the receiver stores: plugged into the intake as its EventNoticeHook,
// each stored event is examined at once and its account's notice contact gets a page, e-mails or an
// SMS.
//
// - Pages: the pager sender is started with the contact's offset and the event text (control bytes
//   removed) as its arguments, and not waited for.
// - E-mails: built on the intake's thread and handed to a mail worker that sends them one by one in
//   order, so that a slow or silent mail server never holds up the ports. Each outcome comes back to
//   the owner's thread and is recorded as an action of its event.
// - SMS: a TSmsQueueRecord appended to the queue of the event's month (SmsQueue.h), when this
//   computer has an SMS modem port and the contact a number.
//
// Everything that writes files (actions, the SMS queue) runs on the owner's thread with bounded
// waits; a write that meets a busy file is kept, in order, and tried again from the owner's event
// loop.
//
// Once started (Start), the notices of an event are first written to the outbox (NoticeOutbox.h),
// all in one append, synced before the event's line leaves the receive journal (NoticesDurable), and
// each is settled once it went: what a killed or stopped program did not send goes at its next
// start, once. A page's sender that dies before its page went is started again while the program
// runs, at a round of retries. An e-mail is settled, synced, as soon as the server took it; one sent
// again after a kill goes with the Date and Message-ID of its outbox entry, so it is known as the
// same message. A page that cannot be started or an SMS that cannot be queued says so on its event.
// Without the outbox (another program of this computer holds it, or Start was not called) mails not
// yet sent when the notices stop are recorded as not sent, so none goes without a trace.
#pragma once

#include "admin/mail/MailWorker.h"
#include "receiver/core/ReceiverIntake.h"
#include "receiver/notices/NoticeOutbox.h"
#include "receiver/notices/SmsQueue.h"
#include "store/base/DateTime.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

struct TClientRecord;
struct TEventRecord;
struct TPagerRecord;

// The event a notice outcome is recorded on.
struct TNoticeEvent {
    std::string period;
    int32_t eventNumber = -1;
    TTimeRec time;
};

// Appends an action to the event's period: the event's number and time, `text` (cut to its
// capacity), account empty, operator -1.
[[nodiscard]] Status LogNoticeResult(const TNoticeEvent& event, std::string_view text);

// A text from receiver bytes as it may go to a sender: control bytes (below 32, and 127) removed.
std::string NoticeText(std::string_view bytes);

struct ReceiverNoticesOptions {
    // Sends one e-mail; SendMail unless a test gives another.
    mail::MailWorker::Sender sender;
    std::chrono::milliseconds connectTimeout = mail::kDefaultConnectTimeout;
    std::chrono::milliseconds idleTimeout = mail::kDefaultIdleTimeout;
    // What no event shows (why an e-mail failed, a page not started, a write kept or given up);
    // called on the owner's thread. Never carries a password.
    std::function<void(const std::string&)> report;
    // The pause between rounds of retries, and of looks at the pager senders started.
    int retryPauseMs = 1000;
    // The outbox; empty: Kvnotice.jnl in the station folder.
    std::string outboxPath;
    // The outbox is written anew past this size once nothing waits.
    int64_t outboxCompactBytes = NoticeOutbox::kDefaultCompactBytes;
    // The pager sender; empty: the one beside the program.
    std::string pagerProgram;
};

// How often one page's sender is started while the program runs: a sender that keeps ending
// without settling its page (no data folder, say) is not started over and over.
inline constexpr int kPageSenderStarts = 3;

// Action texts of notices that could not go.
inline constexpr std::string_view kPageNotSentText = "Page could not be sent.";
inline constexpr std::string_view kSmsNotQueuedText = "SMS could not be queued.";

class ReceiverNotices final : public EventNoticeHook {
public:
    // The owner's thread is the one that constructs it: it must run a Qt event loop for the
    // outcomes of e-mails to be recorded before Stop.
    explicit ReceiverNotices(ReceiverNoticesOptions options = {});
    ~ReceiverNotices() override; // Stop()
    ReceiverNotices(const ReceiverNotices&) = delete;
    ReceiverNotices& operator=(const ReceiverNotices&) = delete;

    // The event's link: its own notice offset, or the account's link when the configuration sends
    // notices for the event's priority and the account has one. Then by the contact's kind: a page,
    // the e-mails (the first address when it is set or both are empty, then the second when set),
    // or an SMS in the queue.
    // The configuration and this computer's settings (its SMS modem port) are the intake's.
    void DispatchEventNotice(const TIntakeContext& intake, const TClientRecord& client, int32_t clientRecordNumber,
                             const TEventRecord& event) override;
    // An event a stopped program stored: its notices go now unless the outbox has them.
    void EventStoredBefore(const TIntakeContext& intake, const TEventRecord& event) override;
    // Syncs the outbox: the notices of the batch's events are durable before their lines leave. A
    // failed sync is told and returned.
    Status NoticesDurable() override;

    // Opens the outbox and sends what a program that stopped left in it. What keeps it from opening
    // is returned (the notices then go without it).
    Status Start();
    bool hasOutbox() const { return outbox_.isOpen(); }

    // Hands one e-mail of the event to the worker, with the mail settings of EventMailConfig of
    // `config`; with no address or no server, records "E-mail address is missing." instead (which of
    // the two is said on the report).
    void SendEventEmail(const TCompanyConfig& config, const TClientRecord& client, const TEventRecord& event,
                        std::string_view address, bool withMessage);

    // Writes what waits (outcomes, SMS records) in order; true when nothing waits any more.
    bool RecordPending();
    size_t pendingRecords() const;
    // E-mails handed to the worker whose outcome has not come back yet.
    int mailsInFlight() const;
    // Outbox pages whose senders were started and that are not settled yet; owner's thread.
    size_t pagesWatched() const;

    // Stops the worker (the mail being sent is given up), records every mail not sent as such and
    // writes what waits, trying a busy file again for a short while; what still cannot be written is
    // reported. Later events get no e-mails.
    void Stop();

private:
    struct PendingRecord {
        TNoticeEvent event;
        std::string actionText; // empty: `sms` is appended
        TSmsQueueRecord sms;
        std::string detail;    // reported once, before the record is written
        uint64_t outboxId = 0; // settled once written
        bool resent = false;   // from the outbox: a killed program may have written it
        // A resent action: its place among the event's unsettled actions of the same text, and how
        // many of that text the outbox had settled; the event's actions beyond those were written by
        // the killed program, for the first of them.
        int sameTextPlace = 0;
        int sameTextSettled = 0;
    };
    // One notice of an event, as decided before it is written to the outbox.
    struct Planned {
        TOutboxNotice notice;
        std::string detail; // an action's report
        TCompanyConfig mailConfig;
    };
    void Push(PendingRecord r);
    void Report(const std::string& text) const;
    // An action on the event, through the outbox when it is open.
    void PushAction(const TNoticeEvent& event, std::string text, std::string detail = {});
    // The notices of one address's e-mail.
    void PlanEmail(const TCompanyConfig& config, const TEventRecord& event, std::string_view address, bool withMessage,
                   std::vector<Planned>* plan) const;
    void PlanSms(const TIntakeContext& intake, const TPagerRecord& contact, const TEventRecord& event,
                 std::vector<Planned>* plan) const;
    // Writes the event's notices to the outbox in one append, then sends them.
    void Carry(std::vector<Planned> plan, const TClientRecord& client, const TEventRecord& event);
    // `starts`: how often its sender was started before while the program runs.
    void SendPage(const TNoticeEvent& event, int32_t link, const std::string& text, uint64_t outboxId, int starts = 0);
    // A round of looks at the pages whose senders were started: a settled one is done with, one
    // whose sender ended without settling it (killed before its page went) is started again.
    void WatchPages();
    // `entry`: its outbox record (id 0 when none), whose number and time give the e-mail's
    // Message-ID and Date.
    void PostEmail(const TCompanyConfig& config, const TClientRecord& client, const TEventRecord& event,
                   const TOutboxNotice& entry);
    // Sends a notice the outbox kept from a program that stopped; for an action, its place among
    // the unsettled actions of its event and text.
    void Resend(const TOutboxNotice& n, int sameTextPlace);
    void SettleOrTell(uint64_t id, TOutboxNotice then = {}, uint64_t* added = nullptr);
    // On the worker's thread, the moment the server took the e-mail of `messageId`: its outbox entry
    // is settled, synced, with its action to write.
    void SettleAccepted(const std::string& messageId);
    // Settles `id` (none: 0) and records `text` on its event, in one write of the outbox.
    void SettleWithAction(uint64_t id, const TNoticeEvent& event, std::string text);

    ReceiverNoticesOptions options_;
    mutable std::mutex mutex_;
    std::deque<PendingRecord> pending_;
    int inFlight_ = 0;
    bool stopped_ = false;
    std::atomic<bool> stopping_{false}; // mails given up now stay in the outbox
    // E-mails in the worker with an outbox entry, by Message-ID: settled as the server takes them.
    struct MailEntry {
        uint64_t outboxId = 0;
        TNoticeEvent event;
        std::string address;
        bool settled = false;
        uint64_t actionId = 0; // the action written with the settle
    };
    std::map<std::string, MailEntry> mails_;
    // Outbox pages whose senders were started, by their outbox number: owner's thread only.
    struct PageRun {
        TNoticeEvent event;
        int32_t link = -1;
        std::string text;
        int pid = 0;
        int starts = 0;
    };
    std::map<uint64_t, PageRun> pages_;
    QTimer pageWatch_;
    bool warned_ = false;
    NoticeOutbox outbox_;
    QObject context_; // the owner's thread; queued calls go with it
    QTimer retry_;
    mail::MailWorker worker_;
};

} // namespace korv
