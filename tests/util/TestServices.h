// The services of one test (platform/Services.h), installed for its run: a clock that is the system
// clock until the test sets it, a scripted prompter, the standard-error wait reporter and a notice
// sink that records. A test points a member of `services` at its own object (a recording wait
// reporter) when it needs to.
#pragma once

#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "platform/Services.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace korv::test {

// The system clock until Set; then it stands still until it is set again or moved. Read from any
// thread (the programs' workers read it while a test moves it).
class TestClock final : public platform::Clock {
public:
    int64_t NowMillis() const override { return fixed_ ? millis_.load() : system_.NowMillis(); }
    void Set(const platform::LocalDateTime& t) {
        millis_ = platform::FromLocal(t);
        fixed_ = true;
    }
    // REQUIRES: Set was called.
    void AdvanceMillis(int64_t ms) { millis_ += ms; }
    void AdvanceSeconds(int64_t s) { millis_ += s * 1000; }

private:
    platform::SystemClock system_;
    std::atomic<bool> fixed_{false};
    std::atomic<int64_t> millis_{0};
};

// Keeps every notice; callable from any thread.
class RecordingNoticeSink final : public platform::NoticeSink {
public:
    void Notice(std::string_view text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        texts_.emplace_back(text);
    }
    std::vector<std::string> Texts() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }
    size_t Count() const { return Texts().size(); }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        texts_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

// A wait reporter that is told of every busy wait at its start and gives it up there: a test shows
// that a call did not wait (reports() stays 0) without timing it.
class GiveUpWaits final : public platform::WaitReporter {
public:
    bool KeepWaiting(const platform::WaitInfo&) override {
        ++reports_;
        return false;
    }
    int64_t FirstReportMillis(platform::WaitInfo::Reason) const override { return 0; }
    void ShowReindexPanel(int, int) override {}
    void StepReindexPanel(int) override {}
    void CloseReindexPanel() override {}
    int reports() const { return reports_; }

private:
    std::atomic<int> reports_{0};
};

// Installs its services from construction to destruction.
class TestServices {
public:
    TestServices() { scope_.emplace(services); }
    ~TestServices() { scope_.reset(); }
    TestServices(const TestServices&) = delete;
    TestServices& operator=(const TestServices&) = delete;

    TestClock clock;
    platform::ScriptedPrompter prompter;
    platform::StderrWaitReporter waits;
    RecordingNoticeSink notices;
    platform::Services services{&clock, &prompter, &waits, &notices};

private:
    std::optional<platform::ServicesScope> scope_;
};

} // namespace korv::test
