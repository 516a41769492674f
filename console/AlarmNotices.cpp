/*
 * Sends pages, SMS and e-mails for an alarm event and records how each e-mail ended. SendMessage
 * reads the event's contact and picks the way by its kind; pager and SMS senders are only started,
 * while e-mails go to the mail worker. The worker's result is queued back to the owner's thread,
 * where Record stores it as an action of the event and shows a failure. The destructor goes
 * through Stop, so results still queued are recorded before the members go.
 */
#include "console/AlarmNotices.h"

#include "admin/eventmail/EventMail.h"
#include "admin/mail/MailConfig.h"
#include "platform/Process.h"
#include "platform/Services.h"
#include "store/accounts/Clients.h"
#include "store/events/EventRecord.h"
#include "store/events/OperatorActions.h"
#include "store/text/LangueTable.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

namespace korv {

namespace {

// Text that goes to a sender as an argument: control bytes have no place on a command line.
std::string ArgumentText(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        // Control bytes are dropped, not replaced: "Hall", a line feed and "Fire" become
        // "HallFire". The unsigned cast matters for bytes from 0x80 up, which would be negative in
        // a signed char and fail the first test.
        const auto b = static_cast<uint8_t>(c);
        if (b >= 0x20 && b != 0x7F)
            out.push_back(c);
    }
    return out;
}

} // namespace

// A sent mail gives an empty text, which Show ignores, so Record can pass its result on without
// testing it.
std::string AlarmEmailFailureMessage(const mail::MailResult& result) {
    const auto texts = CurrentLangue();
    switch (result.outcome) {
    case mail::MailOutcome::kSent:
        return std::string();
    case mail::MailOutcome::kCannotConnect:
        return texts->TxtCannotConnectToE;
    default:
        return texts->TxtCannotSendEMail;
    }
}

std::string AlarmEmailOutcomeText(const mail::MailResult& result, std::string_view address) {
    if (result.ok())
        return "E-mail has been sent to: " + std::string(address);
    return AlarmEmailFailureMessage(result);
}

// `worker_` is built from `options_`, so `options_` must stay declared before it in the class:
// members are initialised in that order.
AlarmNotices::AlarmNotices(Options options)
    : options_(std::move(options)),
      worker_(options_.sender ? options_.sender
                              : mail::MailWorker::Sender(
                                    [](const mail::SmtpSettings& s, const mail::MailMessage& m,
                                       const std::atomic<bool>& cancel) { return mail::SendMail(s, m, &cancel); })) {}

AlarmNotices::~AlarmNotices() {
    Stop();
}

// The order matters: `stopping_` is set first so that Record opens no box, the worker is stopped
// next, and last the results queued for `context_` are delivered here, since Qt drops events still
// pending for a destroyed object.
void AlarmNotices::Stop() {
    stopping_ = true;
    worker_.Stop();
    // The outcomes handed over by the worker, recorded before anything is dropped.
    QCoreApplication::sendPostedEvents(&context_, QEvent::MetaCall);
}

void AlarmNotices::Show(const std::string& text) const {
    if (text.empty())
        return;
    if (options_.show) {
        options_.show(text);
        return;
    }
    platform::Prompter& prompter = *platform::CurrentServices().prompter;
    prompter.Beep();
    prompter.Show(text);
}

// Callers build the command even when it will not be used; `wanted` alone decides whether it is
// started.
void AlarmNotices::Start(const TSenderCommand& cmd, bool wanted) {
    if (!wanted)
        return;
    const Status s = options_.start ? options_.start(cmd) : platform::StartDetached(cmd.program, cmd.args, cmd.workdir);
    // A missing sender failed silently once; here the operator learns that the notice did not go.
    if (!s.ok())
        Show(s.message());
}

void AlarmNotices::SendMessage(const TCompanyConfig& config, const TClientRecord& client, const TEventRecord& event,
                               const TAlarmNoticeEvent& stored, std::string_view smsPort) {
    int32_t offset = event.noticeOffset;
    if (offset == -1)
        return;
    TPagerRecord contact;
    if (!ReadPagerContact(contact, offset))
        return;
    switch (contact.Kind) {
    case kNoticeAlphaPager:
    case kNoticeNumericPager:
        Start(PagerCommandLine(offset, ArgumentText(event.text.view())), offset >= 0);
        break;
    case kNoticeEmail:
        // Each address has its own flag and is posted as its own mail, so one can fail while the
        // other is recorded as sent.
        SendEmailEvent(config, client, event, stored, contact.MessageFlag1 != 0, contact.Number.view());
        SendEmailEvent(config, client, event, stored, contact.MessageFlag2 != 0, contact.Identifier.view());
        break;
    case kNoticeSms: {
        const std::string text = ArgumentText(event.text.view());
        Start(SmsCommandLine(client.Account.view(), text, contact, smsPort, config),
              !smsPort.empty() && !contact.Number.empty());
        break;
    }
    default:
        break;
    }
}

void AlarmNotices::SendEmailEvent(const TCompanyConfig& config, const TClientRecord& client, const TEventRecord& event,
                                  const TAlarmNoticeEvent& stored, bool withMessage, std::string_view address) {
    if (address.empty() || config.SmtpServer.empty())
        return;
    // Counted after the early return and before the post, so that the decrease in Record has its
    // matching increase.
    ++inFlight_;
    // Copied because the caller's view may no longer be valid when the result arrives.
    const std::string to(address);
    worker_.Post(mail::SmtpSettingsFromConfig(config), BuildEventEmail(config, client, event, address, withMessage),
                 [this, stored, to](const mail::MailResult& result) {
                     // Nothing is recorded in the worker's callback itself: the queued call runs
                     // Record on the thread of `context_`, which is why `inFlight_` needs no lock.
                     QMetaObject::invokeMethod(
                         &context_, [this, stored, to, result] { Record(stored, to, result); }, Qt::QueuedConnection);
                 });
}

void AlarmNotices::Record(const TAlarmNoticeEvent& stored, const std::string& address, const mail::MailResult& result) {
    --inFlight_;
    // With a negative number there is no stored event to attach the outcome to; a failure is still
    // shown or noticed below.
    if (stored.eventNumber >= 0) {
        TActionRecord action;
        ClearAction(action);
        action.account = stored.account;
        action.operatorNumber = stored.operatorNumber;
        action.eventNumber = stored.eventNumber;
        action.time = stored.time;
        action.text = AlarmEmailOutcomeText(result, address);
        if (const Status s = AddAction(action, stored.period); !s.ok())
            platform::CurrentServices().notices->Notice("the outcome of an e-mail to " + address +
                                                        " could not be recorded: " + s.message());
    }
    // A mail given up as the program ends is recorded on its event; no box is opened then.
    if (stopping_) {
        if (!result.ok())
            platform::CurrentServices().notices->Notice("e-mail to " + address + " not sent: " + result.message);
        return;
    }
    Show(AlarmEmailFailureMessage(result));
}

} // namespace korv
