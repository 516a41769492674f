// The sending worker: order, callers never held up, and no e-mail without an outcome.
#include "admin/mail/MailWorker.h"
#include "tests/util/smtp/SmtpTestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace korv::mail {
namespace {

using namespace std::chrono_literals;

// Outcomes as they are reported, with a bounded wait for them.
class Outcomes {
public:
    MailWorker::Done Recorder(int id) {
        return [this, id](const MailResult& r) {
            std::lock_guard<std::mutex> lock(mutex_);
            list_.push_back({id, r, std::this_thread::get_id()});
            changed_.notify_all();
        };
    }
    bool WaitFor(size_t n, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return list_.size() >= n; });
    }
    struct Entry {
        int id;
        MailResult result;
        std::thread::id thread;
    };
    std::vector<Entry> Get() {
        std::lock_guard<std::mutex> lock(mutex_);
        return list_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Entry> list_;
};

SmtpSettings Local(int port, std::chrono::milliseconds total) {
    SmtpSettings s;
    s.server = "127.0.0.1";
    s.port = port;
    s.connectTimeout = 5s;
    s.idleTimeout = total;
    return s;
}

MailMessage Numbered(int i) {
    MailMessage m;
    m.from = {"station@example.com", "Station"};
    m.to = {{"ops@example.com", ""}};
    m.subject = "Mail " + std::to_string(i);
    m.bodyLines = {"Event " + std::to_string(i)};
    return m;
}

TEST(MailWorker, SendsInTheOrderPosted) {
    test::SmtpTestServer server;
    ASSERT_TRUE(server.started());
    Outcomes outcomes;
    MailWorker worker;
    for (int i = 1; i <= 5; ++i)
        worker.Post(Local(server.port(), 10s), Numbered(i), outcomes.Recorder(i));
    ASSERT_TRUE(outcomes.WaitFor(5, 30s));
    const auto got = outcomes.Get();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(got[i].id, i + 1);
        EXPECT_TRUE(got[i].result.ok()) << got[i].result.message;
        EXPECT_NE(got[i].thread, std::this_thread::get_id()) << "outcomes come from the worker thread";
    }
    const auto msgs = server.Messages();
    ASSERT_EQ(msgs.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(test::Header(msgs[i], "Subject"), "Mail " + std::to_string(i + 1));
}

TEST(MailWorker, StopGivesEveryUnsentMailAFailure) {
    test::SilentServer silent;
    Outcomes outcomes;
    MailWorker worker;
    // The worker hangs on a silent server; posting still returns at once: every post is back while
    // the first mail is still at the server, none with an outcome yet.
    for (int i = 1; i <= 3; ++i)
        worker.Post(Local(silent.port(), 30s), Numbered(i), outcomes.Recorder(i));
    ASSERT_TRUE(silent.WaitForConnection(20000)) << "the worker never connected";
    EXPECT_TRUE(outcomes.Get().empty());

    worker.Stop();
    const auto got = outcomes.Get();
    ASSERT_EQ(got.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].id, i + 1);
        EXPECT_EQ(got[i].result.outcome, MailOutcome::kNotSent) << got[i].result.message;
        EXPECT_FALSE(got[i].result.message.empty());
    }
    // The mail being sent is cancelled, not left to its 30 s time-out.
    EXPECT_NE(got[0].result.message.find("cancelled"), std::string::npos) << got[0].result.message;

    // After the stop a mail still gets its outcome, at once.
    worker.Post(Local(silent.port(), 30s), Numbered(4), outcomes.Recorder(4));
    ASSERT_EQ(outcomes.Get().size(), 4u);
    EXPECT_EQ(outcomes.Get()[3].result.outcome, MailOutcome::kNotSent);
}

TEST(MailWorker, CallbacksMayPostAndTheDestructorAccountsForEverything) {
    std::vector<std::string> sent;
    std::mutex sentMutex;
    Outcomes outcomes;
    {
        MailWorker worker([&](const SmtpSettings&, const MailMessage& m, const std::atomic<bool>&) {
            std::lock_guard<std::mutex> lock(sentMutex);
            sent.push_back(m.subject);
            return MailResult{MailOutcome::kSent, "sent"};
        });
        auto record = outcomes.Recorder(1);
        worker.Post({}, Numbered(1), [&](const MailResult& r) {
            record(r);
            // A second e-mail queued from an outcome, as a caller that sends in chains would.
            worker.Post({}, Numbered(2), outcomes.Recorder(2));
        });
        ASSERT_TRUE(outcomes.WaitFor(2, 10s));
        for (int i = 3; i <= 20; ++i)
            worker.Post({}, Numbered(i), outcomes.Recorder(i));
    }
    // Whatever the destructor found queued was sent or reported, once each.
    const auto got = outcomes.Get();
    ASSERT_EQ(got.size(), 20u);
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].id, static_cast<int>(i) + 1);
    std::lock_guard<std::mutex> lock(sentMutex);
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(sent[i], "Mail " + std::to_string(i + 1));
}

} // namespace
} // namespace korv::mail
