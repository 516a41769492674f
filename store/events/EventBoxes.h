// The pending and work-order boxes: events an operator parked instead of closing them.
//
// Each box is one fixed-size file of the data folder, read and rewritten whole:
//
//   kind 2             "\KORV\WORDER.DAT"   work-order box
//   any other (1)      "\KORV\PENDING.DAT"  pending box
//
// TPendingItem (205 bytes, little-endian):
//
//   offset size type          field
//   0      200  TEventRecord  event        the parked event (EventDatabase.h)
//   200    4    int32         eventNumber  its record number in its month's EVENT.MDC
//   204    1    u8            count        item 1 only: number of items in use; 0 in the others
//
// TPendingBox (10250 bytes) = 50 TPendingItem. The items in use are 1..count, in the order they were
// added. The callers hold key "3" of GENERAL.LCK around every read-change-write of a box.
#pragma once

#include "platform/Status.h"
#include "store/config/Session.h"
#include "store/events/EventDatabase.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korv {

inline constexpr int kPendingItemSize = 205;
inline constexpr int kPendingBoxItems = 50;
inline constexpr int kPendingBoxSize = kPendingItemSize * kPendingBoxItems;
static_assert(kPendingBoxSize == 10250);

inline constexpr int kPendingBoxKind = 1;
inline constexpr int kWorkOrderBoxKind = 2;
inline constexpr std::string_view kPendingBoxFile = "\\KORV\\PENDING.DAT";
inline constexpr std::string_view kWorkOrderBoxFile = "\\KORV\\WORDER.DAT";

struct TPendingItem {
    TEventRecord event;
    int32_t eventNumber = 0;
    uint8_t count = 0; // used in item 1 only

    bool operator==(const TPendingItem&) const = default;
};

struct TPendingBox {
    std::array<TPendingItem, kPendingBoxItems> items;

    // Items in use: the count byte of item 1, read as at most 50 (a larger byte is a damaged box).
    int Count() const { return items[0].count > kPendingBoxItems ? kPendingBoxItems : items[0].count; }
    bool operator==(const TPendingBox&) const = default;
};

namespace codec {

inline constexpr int kPendEvent = 0, kPendEventNumber = 200, kPendCount = 204;
static_assert(kPendCount + 1 == kPendingItemSize);

void EncodePendingItem(const TPendingItem& item, uint8_t* p);
TPendingItem DecodePendingItem(const uint8_t* p);
// REQUIRES: 10250 bytes.
void EncodePendingBox(const TPendingBox& box, uint8_t* p);

} // namespace codec

// The box file of a kind.
std::string_view PendingBoxFile(int kind);

// Fifty items with cleared events and count 0; the event numbers are left as they are.
void ClearPendingBox(TPendingBox& box);

// Reads the whole box. When the file is missing the box is cleared and the result is OK; when it cannot
// be opened or read the box is cleared and the result says why. Items past the end of a short file stay
// cleared.
Status ReadPendingBox(TPendingBox& box, int kind);

// Writes the whole box at the start of its file, creating the file when it is missing.
[[nodiscard]] Status WritePendingBox(const TPendingBox& box, int kind);

// The count as decimal text ("0" when the file cannot be opened); sets `waiting` to 1 when it is not 0
// and leaves it unchanged otherwise.
void GetPendingCountText(uint8_t& waiting, int kind, std::string& text);

// True when the count is 0 or the file cannot be opened.
bool IsPendingBoxEmpty(int kind);
// True when the box holds 50 events; false when the file cannot be opened.
bool IsPendingBoxFull(int kind);

// Appends the event and its record number to the box and logs an operator action in the event's month:
// "yyyy/mm/dd: Pending" (today's date) by the session's operator at the current time. A full box is
// Refused with "Pending box is full" (for the operator's layer to beep and show) and stays as it
// was; so does a box file that exists but cannot be read, which is never overwritten.
[[nodiscard]] Status AddToPendingBox(const TEventRecord& event, int32_t eventNumber, int kind, const Session& session);

} // namespace korv
