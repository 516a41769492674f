// One entry of the pending-event stack (EventStack.h): the 14 bytes that point at a stored event
// and carry what the pick needs without reading it. The same bytes are the content of an account's
// follow-up and closing-delay files, and the records of the stack's journal (StackJournal.h).
//
// TEventStackEntry (14 bytes, little-endian):
//
//   offset size type    field          ClearStackEntry
//   0      4    int32   eventNumber    -1 = free slot (record in the period of the entry's date)
//   4      4    int32   clientRecord   -1 (record in CLIENT.MDC)
//   8      4    u32     dateTime       0xFFFFFFFF (-1): TPackedDateTime of the event; its date names the period
//   12     1    int8    delay          -1: 0 or less = takeable at once; n > 0 = once n minutes have passed
//   13     1    char    StackPriority  ' ': "0".."9"
#pragma once

#include "store/base/DateTime.h"

#include <cstdint>
#include <string>

namespace korv {

struct TEventRecord;

inline constexpr int kStackEntrySize = 14;

struct TEventStackEntry {
    int32_t eventNumber = -1;
    int32_t clientRecord = -1;
    TPackedDateTime dateTime = 0xFFFFFFFFu;
    int8_t delay = -1;
    char StackPriority = ' ';

    bool IsFree() const { return eventNumber == -1; }
    bool operator==(const TEventStackEntry&) const = default;
};

// What a push does with an entry whose account already waits with the same priority.
enum class StackDuplicates : uint8_t {
    Push = 0,        // nothing: no duplicate check
    LowerRepeat = 1, // the new entry is stacked with priority "0"
    DropRepeat = 2,  // the new entry is dropped ("Automatic save event if account has same priority")
};

namespace codec {

inline constexpr int kStkEventNumber = 0, kStkClientRecord = 4, kStkDateTime = 8, kStkDelay = 12, kStkPriority = 13;
static_assert(kStkPriority + 1 == kStackEntrySize);

void EncodeStackEntry(const TEventStackEntry& e, uint8_t* p);
TEventStackEntry DecodeStackEntry(const uint8_t* p);

} // namespace codec

void ClearStackEntry(TEventStackEntry& entry);

// The entry of a stored event: its number, client record and date-time, its priority as a
// character, and its delay plus one minute (kept within the field: 127 at most), 0 for none.
TEventStackEntry StackEntryOf(const TEventRecord& event);

// The period an entry's event is stored in (from its date).
std::string StackEntryPeriod(const TEventStackEntry& entry);

// A priority byte as shown: the digit itself, any other byte (a damaged entry) as \xNN.
std::string ShownStackPriority(char priority);

// True when two entries point at the same event (number, client record and date-time), whatever
// their priority.
bool SameStackEvent(const TEventStackEntry& a, const TEventStackEntry& b);

} // namespace korv
