// New events of a batch written together.
//
// While a TEventAppends lives on this thread, inside a file batch (TFileBatch, which holds each
// month's event files from their first use to its end), a new event that AddEvent or WriteEvent
// appends with an empty comment is numbered and its `before` called as without it, but its index
// entry and its record are kept: Write puts each month's kept index entries in one write, then its
// records in one write, in the order the events were numbered (the entries first, as for one event
// at a time: an entry without its event is taken by the next event, never an event without its
// entry). Nobody else appends to a month the batch holds, and no reader sees a kept event before
// Write. What Write cannot put stays unstored: the first record a write refused and every one after
// it (their numbers go to the next events). The destructor writes what is still kept.
#pragma once

#include "platform/Status.h"
#include "store/events/EventRecord.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

class TEventAppends {
public:
    TEventAppends();
    ~TEventAppends();
    TEventAppends(const TEventAppends&) = delete;
    TEventAppends& operator=(const TEventAppends&) = delete;

    // Writes what is kept; what is appended after it is written at once. Then Written tells what
    // became of each event kept before.
    void Write();
    // OK when event `number` of `period` was kept and written, or was never kept; else why it is
    // not stored.
    Status Written(std::string_view period, int32_t number) const;

    // What one month keeps (WriteEvent's).
    struct Month {
        std::string period;
        int64_t first = 0;            // the number of its first kept event
        std::vector<uint8_t> index;   // the kept entries
        std::vector<uint8_t> records; // the kept events
        int64_t written = -1;         // after Write: how many of them are stored
        Status why;                   // after Write: why the others are not
        int64_t kept() const { return static_cast<int64_t>(records.size()) / kEventRecordSize; }
    };
    // The running one of this thread, or none.
    static TEventAppends* Current();
    // The month's keeping, begun at `count` (its event file's record count) when new.
    Month& MonthFor(const std::string& period, int64_t count);

private:
    TEventAppends* outer_;
    std::vector<Month> months_;
};

// While one lives on this thread, inside a file batch, the activity marks (value 1) that
// SetAccountActivity makes are kept, each map opened (and made when missing) as they come: Write
// puts each month's marks in a few writes, neighbouring marks in one write of the bytes between them
// as they are (the batch holds the map from its first open to its end: nobody else changes them).
// The destructor writes what is still kept.
class TActivityMarks {
public:
    TActivityMarks();
    ~TActivityMarks();
    TActivityMarks(const TActivityMarks&) = delete;
    TActivityMarks& operator=(const TActivityMarks&) = delete;

    // Writes the kept marks; what is marked from now on is written at once. The first failure.
    [[nodiscard]] Status Write();

    static TActivityMarks* Current();
    void Keep(std::string_view period, int32_t clientRecord);
    void Forget(std::string_view period, int32_t clientRecord);

private:
    TActivityMarks* outer_;
    std::vector<std::pair<std::string, std::vector<int32_t>>> months_;
};

} // namespace korv
