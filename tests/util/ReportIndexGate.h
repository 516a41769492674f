// Lets a report's index read its first part's lines and holds it before every other part until
// opened: a test sees the report while its index is still being read.
#pragma once

#include "reports/viewer/ReportPages.h"

#include <condition_variable>
#include <mutex>

namespace korv::test {

class IndexGate {
public:
    ~IndexGate() { Open(); }

    reports::TPagedReport::IndexStep Step() {
        return [this](size_t part) {
            if (part == 0)
                return;
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return open_; });
        };
    }
    void Open() {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

} // namespace korv::test
