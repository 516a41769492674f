// Account activity map of a month and the month reindex.
//
// "EVENT.MOV" in a period folder: 1,000,000 bytes, byte n for the account whose record number in
// CLIENT.MDC is n: 1 = the account has events in the month, 0 = none (or not known). The history
// skips a month on one byte. The file is made sparse (its size set, not written), and written one
// byte at a time under an update open.
//
// ReindexPeriod rebuilds a month's EVENT.MDX, EVENT.MOV and DEMA.MDX from EVENT.MDC and DEMA.MDC,
// under key "15" of GENERAL.LCK with the progress byte in PROGRESS.LCK, as the account reindex does.
#pragma once

#include "platform/Status.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace korv {

inline constexpr int32_t kActivityMapSize = 1000000;
inline constexpr std::string_view kActivityMapFile = "EVENT.MOV";

// Creates (or empties) the period's EVENT.MOV as 1,000,000 zero bytes.
[[nodiscard]] Status CreateActivityMap(std::string_view period);

// Writes `value` at the record number's byte; creates the map when it is missing (never emptying one
// another station just made). Nothing (OK) for a negative number or one beyond the map. A mark that
// cannot be written hides the month from the account's history until the month is reindexed.
[[nodiscard]] Status SetAccountActivity(int32_t clientRecord, std::string_view period, uint8_t value);

// The byte at the record number: 0 for a negative number or when the map cannot be read. An account
// whose record number lies beyond the map is not mapped, so it answers 1 ("look in this month").
uint8_t GetAccountActivity(int32_t clientRecord, std::string_view period);

// Lists in order the event numbers whose EVENT.MDX entry equals the account exactly (length and
// bytes; the account is cut to 10 bytes), after waiting while a station creates the period. `list`
// holds every match (there is no cap); `count` becomes the number listed, and is left unchanged when
// the index does not open or holds none.
void FindAccountEvents(std::string_view period, std::string_view account, std::vector<int32_t>& list, int& count);

// Rebuilds the period's EVENT.MDX, EVENT.MOV and, when DEMA.MDC opens, DEMA.MDX; converts the action
// chains of the older layout when the period folder held "*.EVT" files. Nothing is done (OK) when
// the period has no EVENT.MDC. `begin`, when given, is asked once the month and the reindex key are
// held, before anything is changed: false (the run was cancelled while it waited) lets them go with
// nothing done (Busy).
[[nodiscard]] Status ReindexPeriod(std::string_view period, const std::function<bool()>& begin = {});

} // namespace korv
