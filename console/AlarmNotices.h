// The notices the alarm screen sends itself, for an event created from a typed alarm code whose
// code asks for one: a page through the pager sender, an SMS through the SMS sender, or one or two
// e-mails.
//
// The senders are programs started with an argument list and not waited for. E-mails go to the
// station's mail worker (admin/mail), which sends them one by one on its own thread: the screen
// never waits for a mail server. Each outcome comes back to the owner's thread when it is known;
// it is recorded as an action of its event, and a failure is shown with the screen's two e-mail
// messages. Mails not sent when the notices stop are recorded as not sent.
//
// Owner's thread only (the one that constructs it), which must run a Qt event loop for outcomes to
// be recorded.
#pragma once

#include "admin/mail/MailWorker.h"
#include "platform/Status.h"
#include "store/accounts/NoticeContacts.h"
#include "store/base/DateTime.h"
#include "store/config/Config.h"

#include <QObject>

#include <functional>
#include <string>
#include <string_view>

namespace korv {

struct TClientRecord;
struct TEventRecord;

// The event a notice belongs to: where its outcome is recorded.
struct TAlarmNoticeEvent {
    std::string period;
    int32_t eventNumber = -1;
    TTimeRec time;
    std::string account;
    int16_t operatorNumber = -1;
};

// What an e-mail's outcome leaves on its event, and the message a failure shows (empty when sent).
std::string AlarmEmailOutcomeText(const mail::MailResult& result, std::string_view address);
std::string AlarmEmailFailureMessage(const mail::MailResult& result);

class AlarmNotices {
public:
    struct Options {
        // Sends one e-mail; SendMail unless a test gives another.
        mail::MailWorker::Sender sender;
        // Starts a sender program; the platform's detached start unless a test gives another.
        std::function<Status(const TSenderCommand&)> start;
        // Shows a message (an e-mail that failed, a sender that could not start); none: the
        // program's prompter.
        std::function<void(const std::string&)> show;
    };

    explicit AlarmNotices(Options options = {});
    ~AlarmNotices(); // Stop()
    AlarmNotices(const AlarmNotices&) = delete;
    AlarmNotices& operator=(const AlarmNotices&) = delete;

    // SendMessage: nothing when the event's notice offset is -1 or its contact cannot be read;
    // else by the contact's kind a page (the offset and the event's text), the e-mails (the first
    // address with message flag 1, then the second with flag 2; an empty address sends nothing) or
    // an SMS (account, the event's text, the contact, `smsPort`). `stored` is the stored event.
    void SendMessage(const TCompanyConfig& config, const TClientRecord& client, const TEventRecord& event,
                     const TAlarmNoticeEvent& stored, std::string_view smsPort);

    // SendEmailEvent: hands one e-mail to the worker and returns at once; nothing when the address
    // or the SMTP server is empty.
    void SendEmailEvent(const TCompanyConfig& config, const TClientRecord& client, const TEventRecord& event,
                        const TAlarmNoticeEvent& stored, bool withMessage, std::string_view address);

    // E-mails handed over whose outcome has not been recorded yet.
    int mailsInFlight() const { return inFlight_; }

    // Stops the worker (the program ends): the mail being sent is given up and every mail not sent
    // is recorded as such on its event and told on the program's notices, without a message box.
    // Later e-mails are recorded as not sent at once.
    void Stop();

private:
    void Record(const TAlarmNoticeEvent& stored, const std::string& address, const mail::MailResult& result);
    void Show(const std::string& text) const;
    void Start(const TSenderCommand& cmd, bool wanted);

    Options options_;
    int inFlight_ = 0;
    bool stopping_ = false;
    QObject context_;
    mail::MailWorker worker_;
};

} // namespace korv
