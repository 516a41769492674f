// Data that is read while it may be replaced (the configuration, this computer's settings, the text
// table): readers share one immutable copy, a reload makes a new copy and replaces it whole.
//
// A reader takes the current snapshot (Get) and keeps it for as long as it works with it: it never
// sees half of an old value and half of a new one, and the copy stays alive while it holds it even
// when a newer one has replaced it meanwhile. Replacing never waits for readers.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace korv {

template <class T> class TSnapshot {
public:
    explicit TSnapshot(std::shared_ptr<const T> first = std::make_shared<const T>()) : current_(std::move(first)) {}
    TSnapshot(const TSnapshot&) = delete;
    TSnapshot& operator=(const TSnapshot&) = delete;

    // The current value. Callable from any thread.
    std::shared_ptr<const T> Get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return current_;
    }
    // Makes `next` the current value. REQUIRES: `next` is not null.
    void Replace(std::shared_ptr<const T> next) {
        std::shared_ptr<const T> old;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            old = std::exchange(current_, std::move(next));
        }
        // The old value is released outside the lock: its last reader may be the one to free it.
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const T> current_;
};

} // namespace korv
