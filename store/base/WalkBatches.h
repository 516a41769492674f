// The file batches of a long walk that only reads (a report over the accounts).
#pragma once

#include "store/base/FileAccess.h"

#include <optional>

namespace korv {

// One file batch (TFileBatch) for every `steps` steps of the walk, so that each file is opened once
// a batch instead of once a step, while what other stations change meanwhile (an index replaced
// whole by a reindex, a reindex begun) is met at the next batch. Never around updates: an update
// open would keep its file from the others to the batch's end. Lives on the stack of the thread
// that walks.
class TWalkBatches {
public:
    explicit TWalkBatches(int steps) : steps_(steps) { batch_.emplace(); }
    // One step walked; the batch is ended and another begun after `steps` of them (then true).
    bool Step() {
        if (++done_ < steps_)
            return false;
        done_ = 0;
        batch_.reset();
        batch_.emplace();
        return true;
    }

private:
    int steps_;
    int done_ = 0;
    std::optional<TFileBatch> batch_;
};

} // namespace korv
