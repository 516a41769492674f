// The event record and its comment block: the codecs of the month event database's records.
//
// TEventRecord (200 bytes, little-endian):
//
//   offset size type                 field            ClearEvent
//   0      11   short string cap 10  account          empty ("0": no account)
//   11     101  short string cap 100 text             empty
//   112    41   short string cap 40  procedure steps  empty (one step code per row to call)
//   153    2    int16                reserved153      -1 (read by nothing)
//   155    1    u8                   notQueued        0 (1 = stored without a stack entry)
//   156    1    u8                   followUpMark     255 = none
//   157    1    u8                   dialled          0
//   158    4    int32                commentRecord    -1 (record in COMMENT.MDC)
//   162    1    int8                 ticketKind       -1 (1 service, 2 medical, 3 follow-up)
//   163    4    int32                codeNoteRecord   -1 (record in CO_NOTE.DAC)
//   167    1    u8                   priority         0 (0..9)
//   168    1    u8                   delay            0 (minutes before it may be taken)
//   169    1    u8                   type             255 (EventTypeCode)
//   170    1    u8                   reserved170      ' ' (read by nothing)
//   171    1    u8                   partition        0 (0..10)
//   172    8    TTimeRec             time             all 0
//   180    8    TDateRec             date             1980-01-01, day of week 2
//   188    4    int32                clientRecord     -1 (record in CLIENT.MDC)
//   192    4    int32                noticeOffset     -1 (byte offset in PAGER.DAT)
//   196    4    int32                eventNumber      -1 until stored
//
// TCommentBlock (730 bytes): ten lines, each a short string of capacity 72 (73 bytes).
// TLastEvents (20,000 bytes): 100 TEventRecord.
#pragma once

#include "store/base/DateTime.h"
#include "store/base/ShortString.h"
#include "store/base/TextHelpers.h"

#include <array>
#include <cstdint>

namespace korv {

inline constexpr int kEventRecordSize = 200;
inline constexpr int kEventIndexRecordSize = 11;
inline constexpr int kEventTextCapacity = 100;
inline constexpr int kEventProcedureCapacity = 40;
inline constexpr int kCommentLineCount = 10;
inline constexpr int kCommentLineCapacity = 72;
inline constexpr int kCommentBlockSize = 730;
inline constexpr int kLastEventCount = 100;
inline constexpr int kLastEventsSize = kLastEventCount * kEventRecordSize;
static_assert(kCommentBlockSize == kCommentLineCount * (kCommentLineCapacity + 1));
static_assert(kLastEventsSize == 20000);

// The event type byte (offset 169).
enum EventTypeCode : uint8_t {
    kEventNoProcedure = 1, // code of that type, caller number, unknown "R" code, page sent
    kEventTestSignal = 2,  // test signal received
    kEventGuardRound = 3,
    kEventOpening = 4, // within the schedule
    kEventClosing = 5, // within the schedule
    kEventPageNotSent = 10,
    kEventUnknownCode = 11,
    kEventOpeningOutside = 12, // opening outside the schedule
    kEventClosingOutside = 13, // closing outside the schedule
    kEventLateOpening = 14,
    kEventLateClosing = 15,
    kEventSpecial = 16,  // special event entered by hand
    kEventTestMode = 17, // account or partition in test mode
    kEventInactiveAccount = 18,
    kEventDeactivatedCode = 19,
    kEventClosedForDay = 20,
    kEventAccountDisabledUntil = 21, // disabled with an ending time, or active again, by hand
    kEventCodesDisabled = 22,        // codes disabled or active again by hand
    kEventUnknownAccount = 23,
    kEventMessageLine = 24,
    kEventTestSignalMissing = 25,
    kEventAccountActiveAgain = 26,
    kEventCodesActiveAgain = 27,
    kEventHotUserOpening = 28,
    kEventHotUserClosing = 29,
    kEventGuardRoundMissing = 30,
    kEventUnauthorizedOpening = 32,
    kEventAccountDisabled = 33, // disabled by hand without an ending time
    kEventNone = 255,           // program events: login, logout, exit, backup, renumbering
};

struct TEventRecord {
    TAccountNumber account;
    ShortString<kEventTextCapacity> text;
    ShortString<kEventProcedureCapacity> procedure;
    int16_t reserved153 = -1;
    uint8_t notQueued = 0;
    uint8_t followUpMark = 255;
    uint8_t dialled = 0;
    int32_t commentRecord = -1;
    int8_t ticketKind = -1;
    int32_t codeNoteRecord = -1;
    uint8_t priority = 0;
    uint8_t delay = 0;
    uint8_t type = kEventNone;
    uint8_t reserved170 = ' ';
    uint8_t partition = 0;
    TTimeRec time;
    TDateRec date{1980, 1, 1, 2};
    int32_t clientRecord = -1;
    int32_t noticeOffset = -1;
    int32_t eventNumber = -1;

    bool operator==(const TEventRecord&) const = default;
};

struct TCommentBlock {
    std::array<ShortString<kCommentLineCapacity>, kCommentLineCount> lines;

    // True when all ten lines are empty (such a block is never stored).
    bool IsEmpty() const;
    bool operator==(const TCommentBlock&) const = default;
};

using TLastEvents = std::array<TEventRecord, kLastEventCount>;

namespace codec {

// Field offsets of TEventRecord.
inline constexpr int kEvtAccount = 0, kEvtText = 11, kEvtProcedure = 112, kEvtReserved153 = 153, kEvtNotQueued = 155,
                     kEvtFollowUpMark = 156, kEvtDialled = 157, kEvtCommentRecord = 158, kEvtTicketKind = 162,
                     kEvtCodeNoteRecord = 163, kEvtPriority = 167, kEvtDelay = 168, kEvtType = 169,
                     kEvtReserved170 = 170, kEvtPartition = 171, kEvtTime = 172, kEvtDate = 180, kEvtClientRecord = 188,
                     kEvtNoticeOffset = 192, kEvtEventNumber = 196;
static_assert(kEvtEventNumber + 4 == kEventRecordSize);

void EncodeEvent(const TEventRecord& e, uint8_t* p);
TEventRecord DecodeEvent(const uint8_t* p);
void EncodeComment(const TCommentBlock& c, uint8_t* p);
TCommentBlock DecodeComment(const uint8_t* p);

} // namespace codec

// --- Records ---

void ClearEvent(TEventRecord& event);
void ClearComment(TCommentBlock& comment);

} // namespace korv
