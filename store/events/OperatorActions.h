// Operator actions: what an operator did with an event (rows called, follow-ups, closing delays,
// deactivations, parking in a box), filed in the period of the event they belong to.
//
//   DEMA.MDC  147  TActionRecord
//   DEMA.MDX    4  int32: event number of the action with the same record number (copy of offset 17)
//
// TActionRecord (147 bytes, little-endian):
//
//   offset size type                 field          ClearAction
//   0      11   short string cap 10  account        empty (the event's account)
//   11     2    int16                operatorNumber -1
//   13     4    int32                chainedAction  -1 (older layout: next action of the event)
//   17     4    int32                eventNumber    -1 (record in the period's EVENT.MDC)
//   21     4    int32                reserved21     -1
//   25     73   short string cap 72  text           one blank (what was done)
//   98     41   short string cap 40  comment        empty
//   139    8    TTimeRec             time           all 0
#pragma once

#include "platform/Status.h"
#include "store/base/DateTime.h"
#include "store/base/ShortString.h"
#include "store/base/TextHelpers.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace korv {

class TRecordFile;

inline constexpr int kActionRecordSize = 147;
inline constexpr int kActionIndexRecordSize = 4;
inline constexpr int kActionTextCapacity = 72;
inline constexpr int kActionCommentCapacity = 40;
// Blanks put in front of every stored action text.
inline constexpr int kActionTextIndent = 9;

struct TActionRecord {
    TAccountNumber account;
    int16_t operatorNumber = -1;
    int32_t chainedAction = -1;
    int32_t eventNumber = -1;
    int32_t reserved21 = -1;
    ShortString<kActionTextCapacity> text{" "};
    ShortString<kActionCommentCapacity> comment;
    TTimeRec time;

    bool operator==(const TActionRecord&) const = default;
};

namespace codec {

inline constexpr int kActAccount = 0, kActOperator = 11, kActChained = 13, kActEventNumber = 17, kActReserved21 = 21,
                     kActText = 25, kActComment = 98, kActTime = 139;
static_assert(kActTime + kTimeRecSize == kActionRecordSize);

void EncodeAction(const TActionRecord& a, uint8_t* p);
TActionRecord DecodeAction(const uint8_t* p);

} // namespace codec

void ClearAction(TActionRecord& action);

// Appends the action (its text behind nine blanks, cut to 72) to the period's DEMA.MDC and its event
// number to DEMA.MDX, creating both when missing. Waits first while a station reindexes or creates
// the period. Every append to an existing DEMA.MDC logs "Dema.Mdx IoResult = " and the index open's
// result in the period's ActionLog.
[[nodiscard]] Status AddAction(const TActionRecord& action, std::string_view period);

// The actions of the event in the order they were appended. actions[0] is left to the caller (a
// cleared action: the place of the event's own row); actions[1..] are the event's actions, their
// comments without leading blanks; count = actions.size(). False (count 1) when none was found or
// DEMA.MDC cannot be opened.
bool FindEventActions(std::vector<TActionRecord>& actions, std::string_view period, int32_t eventNumber, int& count);

// Rewrites the period's DEMA.MDX from offset 17 of every action of `actionFile` (DEMA.MDC, open),
// stepping the reindex progress panel every tenth action.
[[nodiscard]] Status RebuildActionIndex(TRecordFile& actionFile, std::string_view period);

} // namespace korv
