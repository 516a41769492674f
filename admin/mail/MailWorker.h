// Sends e-mails one by one on a thread of its own, in the order they were posted, so that a slow
// or silent server never holds up the caller.
#pragma once

#include "admin/mail/SendMail.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace korv::mail {

class MailWorker {
public:
    // Called once per posted e-mail with its outcome, on the worker thread (on the caller's thread
    // for a mail posted after Stop). A caller that must record it on another thread hands it over.
    using Done = std::function<void(const MailResult&)>;
    // What sends one e-mail; SendMail unless a test gives another. It must give up soon after
    // `cancel` becomes true.
    using Sender = std::function<MailResult(const SmtpSettings&, const MailMessage&, const std::atomic<bool>& cancel)>;

    MailWorker();
    explicit MailWorker(Sender sender);
    // Stops (see Stop).
    ~MailWorker();
    MailWorker(const MailWorker&) = delete;
    MailWorker& operator=(const MailWorker&) = delete;

    // Queues one e-mail and returns at once. `done` may be empty.
    void Post(SmtpSettings settings, MailMessage message, Done done);

    // Ends the worker: the e-mail being sent is cancelled (about a second at most), and every
    // e-mail not yet sent completes with kNotSent, so none goes without an outcome. Returns when
    // all their `done` calls have returned. Later Posts complete with kNotSent at once.
    // REQUIRES: not called from a `done` callback.
    void Stop();

private:
    struct Job {
        SmtpSettings settings;
        MailMessage message;
        Done done;
    };
    void Run();

    Sender sender_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    std::atomic<bool> cancel_{false};
    std::thread thread_;
};

} // namespace korv::mail
