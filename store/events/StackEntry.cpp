/*
 * Converts pending-event entries between memory and their 14-byte stored form, and derives them
 * from event records. An entry made by StackEntryOf is encoded for storage, and after decoding its
 * packed date leads back to the period folder that holds the event. Encoder and decoder share the
 * kStk offsets, so a layout change must reach both.
 */
#include "store/events/StackEntry.h"

#include "platform/ControlBytes.h"
#include "store/base/Codec.h"
#include "store/events/EventRecord.h"
#include "store/events/Periods.h"

#include <algorithm>

namespace korv {

namespace codec {

// The caller provides at least 14 writable bytes at p; nothing here checks it.
void EncodeStackEntry(const TEventStackEntry& e, uint8_t* p) {
    PutI32(p + kStkEventNumber, e.eventNumber);
    PutI32(p + kStkClientRecord, e.clientRecord);
    PutPackedDateTime(p + kStkDateTime, e.dateTime);
    PutU8(p + kStkDelay, static_cast<uint8_t>(e.delay));
    PutU8(p + kStkPriority, static_cast<uint8_t>(e.StackPriority));
}

TEventStackEntry DecodeStackEntry(const uint8_t* p) {
    TEventStackEntry e;
    e.eventNumber = GetI32(p + kStkEventNumber);
    e.clientRecord = GetI32(p + kStkClientRecord);
    e.dateTime = GetPackedDateTime(p + kStkDateTime);
    // Restores the sign: a delay of -1 is stored as 0xFF and comes back as -1, not 255.
    e.delay = static_cast<int8_t>(GetU8(p + kStkDelay));
    e.StackPriority = static_cast<char>(GetU8(p + kStkPriority));
    return e;
}

} // namespace codec

void ClearStackEntry(TEventStackEntry& entry) {
    entry = TEventStackEntry();
}

TEventStackEntry StackEntryOf(const TEventRecord& event) {
    TEventStackEntry entry;
    entry.eventNumber = event.eventNumber;
    entry.clientRecord = event.clientRecord;
    entry.dateTime = PackDateTime(event.date, event.time);
    // The field is a signed byte: a longer delay would wrap negative and be takeable at once.
    entry.delay = static_cast<int8_t>(event.delay > 0 ? std::min(event.delay + 1, 127) : 0);
    // Priority 3 becomes '3'; only 0 to 9 give a digit.
    entry.StackPriority = static_cast<char>('0' + event.priority);
    return entry;
}

std::string StackEntryPeriod(const TEventStackEntry& e) {
    TDateRec date;
    TTimeRec time;
    UnpackDateTime(date, time, e.dateTime);
    return MakePeriodName(date);
}

std::string ShownStackPriority(char priority) {
    if (priority >= '0' && priority <= '9')
        return std::string(1, priority);
    return platform::EscapedByte(static_cast<unsigned char>(priority));
}

bool SameStackEvent(const TEventStackEntry& a, const TEventStackEntry& b) {
    // The delay is left out as well, so an entry restacked with a lowered priority or another
    // delay still matches.
    return a.eventNumber == b.eventNumber && a.clientRecord == b.clientRecord && a.dateTime == b.dateTime;
}

} // namespace korv
