// Steps the receiver decoders share: frame extraction with the raw frame log, the account fitting
// by port setup, the two Contact ID finishing steps, the eight-channel status expansion and the
// partition tag.
//
// Contact ID canonical layout (1-based), to which decoders bring a Contact ID message before
// finishing it: 1 receiver digit, 2 line digit, 3-6 account, 7 qualifier, 8-10 event code,
// 11-12 group (partition), 13-15 zone or user, then the partition tag and CR once added.
#pragma once

#include "receiver/ReceiverPort.h"
#include "receiver/ShortText.h"
#include "store/base/DateTime.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace korv {

// Empties `text`, then takes characters from ReadPos on (advancing it, 1024 wraps to 1), appending
// each to `text` (cut at its capacity; extraction goes on) and to the raw frame log, and stops after
// the character equal to `stop`, or when no received character is left (RingUnread is 0; a full
// ring is read whole, one turn at most).
// The raw frame log is EVENT.TXT in the month folder of today's date: the frame's bytes exactly as
// received, then CR LF. A log that cannot be opened (month folder missing, ...) is skipped.
void ExtractFrame(ShortText& text, TReceiverPortState& state, uint8_t stop);

// Path of the raw frame log for today's date: <data folder>/<yyyymm>.EVT/EVENT.TXT.
std::string RawFrameLogPath();

// While one lives on this thread, the frames ExtractFrame takes go to `sink` (the frame's bytes,
// without the line end) instead of the raw frame log: the receiver gathers the frames of a pass and
// appends them in one write. Scopes nest; the innermost holds.
class RawFrameSink {
public:
    explicit RawFrameSink(std::function<void(std::string_view frame)> sink);
    ~RawFrameSink();
    RawFrameSink(const RawFrameSink&) = delete;
    RawFrameSink& operator=(const RawFrameSink&) = delete;

private:
    std::function<void(std::string_view)> sink_;
    RawFrameSink* outer_;
};

// The line starts with R receiver digits and L line digits before the account. Drops the line
// digits unless the setup keeps them, then the receiver digits unless kept, then puts the setup's
// prefix character in front.
void FitAccount(ShortText& line, const TReceiverPortSetup& setup, int lineDigits, int receiverDigits);

// Deletes the group digits (11-12) of a canonical Contact ID line, once copied into the tag.
void DropGroupDigits(ShortText& line);

// Turns a canonical Contact ID line into the short code: a letter by qualifier and event class,
// followed by the zone or user (or the event code when the zone is 000).
void CompressContactId(ShortText& line);

// Turns an eight-channel status message (account text up to 20 characters, status digits d1..d8
// and the status digit d9, up to 10 read) into event lines added to `output`.
void ExpandZoneStatus(std::string_view account, std::string_view statusDigits, ShortText& output);

// "  [ri" + digits + "]" when `digits` is 1 to 5 decimal digits worth 0..10; otherwise empty (the
// line then carries no partition tag rather than one the intake would misread).
std::string PartitionTag(std::string_view digits);

// Plain decimal value of a field read from a frame: 0 when empty or not all digits.
int FrameNumber(std::string_view field);

// Completes a year read as two digits (85..99 -> 1985..1999, below 85 -> 2000 + year) and sets the
// day of week (left as it is for a date that names no calendar day).
void CompleteEventDate(TDateRec& date);

} // namespace korv
