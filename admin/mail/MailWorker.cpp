/*
 * Runs a queue of e-mails on one thread. Post adds a job under the mutex and Run takes jobs from
 * the front, sending each with the lock released. After Stop, Run still empties the queue but
 * reports the jobs as not sent, so each callback is called.
 */
#include "admin/mail/MailWorker.h"

namespace korv::mail {

namespace {

MailResult NotSentAtStop() {
    return {MailOutcome::kNotSent, "The e-mail was not sent: the mail sender stopped before its turn."};
}

} // namespace

MailWorker::MailWorker()
    : MailWorker([](const SmtpSettings& s, const MailMessage& m, const std::atomic<bool>& cancel) {
          return SendMail(s, m, &cancel);
      }) {}

// The thread is the last member declared, so the queue, mutex and flags exist before Run touches
// them.
MailWorker::MailWorker(Sender sender) : sender_(std::move(sender)), thread_([this] { Run(); }) {}

MailWorker::~MailWorker() {
    Stop();
}

void MailWorker::Post(SmtpSettings settings, MailMessage message, Done done) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Checked under the lock that guards the push: a job is either queued while Run will still
        // see it, or reported below.
        if (!stopping_) {
            queue_.push_back({std::move(settings), std::move(message), std::move(done)});
            wake_.notify_one();
            return;
        }
    }
    if (done)
        done(NotSentAtStop());
}

void MailWorker::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        cancel_ = true;
        wake_.notify_one();
    }
    if (thread_.joinable())
        thread_.join();
}

void MailWorker::Run() {
    while (true) {
        Job job;
        bool send = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // An empty queue ends the wait only when stopping.
            if (queue_.empty())
                return;
            job = std::move(queue_.front());
            queue_.pop_front();
            // A Stop after this point reaches the sender through `cancel_`.
            send = !stopping_;
        }
        // Outcomes are reported outside the lock: a callback may post the next e-mail.
        const MailResult result = send ? sender_(job.settings, job.message, cancel_) : NotSentAtStop();
        if (job.done)
            job.done(result);
    }
}

} // namespace korv::mail
