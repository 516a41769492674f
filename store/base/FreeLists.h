// Free-record lists: record numbers that deletions released, so that the next new record reuses
// a hole instead of growing its data file. CEDCTR.FL (schedules), GUARDIAN.FL (guard tours),
// AUTOTEST.FL (test signals), PAGER.FL (notice contacts), CODE.FL (alarm-code blocks), USER.FL
// (user blocks) and CONOT_FL.DAT (code notes) are such lists.
//
// Free-list record (4 bytes):
//   offset 0  i32  a released record number, or -1 for an empty slot
//
// Both routines hold the list open for update (others may read, not write) for their whole run,
// so a number is never handed out twice to two processes.
#pragma once

#include "platform/Status.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace korv {

inline constexpr int kFreeListRecordSize = 4;
static_assert(kFreeListRecordSize == 4, "a free-list record is one 32-bit record number");
inline constexpr int32_t kFreeListEmptySlot = -1;

// Lists `recordNumber` as free: nothing when it is listed already; else it goes into the first
// empty slot, or is appended. A missing list is created.
[[nodiscard]] Status FreeListRelease(std::string_view listFile, int32_t recordNumber);

// FreeListRelease for each of `recordNumbers`, under one open of the list and in one write: the
// empty slots fill first, in order, then the rest is appended.
[[nodiscard]] Status FreeListReleaseMany(std::string_view listFile, const std::vector<int32_t>& recordNumbers);

// The first listed number (the slot becomes -1), or -1 when none is listed or the list is missing
// or cannot be updated. The caller appends a new record on -1.
int32_t FreeListTake(std::string_view listFile);

// Every slot of the list, in file order (for the driver and tests). False when it cannot be opened.
bool ReadFreeList(std::string_view listFile, std::vector<int32_t>* slots);

} // namespace korv
