// Lets a report's index read its first part's lines and holds it before every other part until
// opened: a test sees the report while its index is still being read. Its end opens it, so that a
// report destroyed after it is not held; the index's threads may go on calling its step after it.
#pragma once

#include "reports/viewer/ReportPages.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace korv::test {

class IndexGate {
public:
    ~IndexGate() { Open(); }

    reports::TPagedReport::IndexStep Step() {
        return [state = state_](size_t part) {
            if (part == 0)
                return;
            std::unique_lock lock(state->mutex);
            state->changed.wait(lock, [&] { return state->open; });
        };
    }
    void Open() {
        {
            const std::lock_guard lock(state_->mutex);
            state_->open = true;
        }
        state_->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace korv::test
