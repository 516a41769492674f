// The text logs of the current month, "\KORV\<yyyymm>.EVT\<log>.TXT": the station's log, read by
// its staff, into which every program of every workstation appends lines (the intake's EventLog,
// the operators' ActionLog, and what the store did on its own, such as freeing the keys of a
// computer that stopped).
#pragma once

#include <string_view>

namespace korv {

inline constexpr std::string_view kStationLogName = "EventLog";

// Appends "yyyy/mm/dd hh:mm:ss text" (bytes below 32 become "*") to <logName>.TXT in the month
// folder of today's date, in one write, so that lines of several stations never interleave. Nothing
// is written, and nothing reported, when the file cannot be opened (no folder for this month yet).
void AppendMonthLog(std::string_view logName, std::string_view text);

// A line of the store's own doing: into the month's EventLog and to the program's notice sink
// (platform/Services.h), so that it is seen even before the month has a folder.
void AppendStationLog(std::string_view text);

} // namespace korv
