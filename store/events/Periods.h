// Periods: the month folders "\KORV\<yyyymm>.EVT" of the event database, the names built in them,
// the update open of their files and their text logs.
#pragma once

#include "store/base/DateTime.h"

#include <string>
#include <string_view>

namespace korv {

class TRecordFile;

inline constexpr std::string_view kPeriodIndexFile = "\\KORV\\PERIOD.INX";
inline constexpr std::string_view kLastEventsFile = "\\KORV\\100EVT.DAT";
inline constexpr std::string_view kEventLogName = "EventLog";
inline constexpr std::string_view kActionLogName = "ActionLog";

// The files of a period folder (EventDatabase.h, OperatorActions.h, ActivityMap.h tell their records).
inline constexpr std::string_view kEventFile = "EVENT.MDC";
inline constexpr std::string_view kEventIndexFile = "EVENT.MDX";
inline constexpr std::string_view kCommentFile = "COMMENT.MDC";
inline constexpr std::string_view kActionFile = "DEMA.MDC";
inline constexpr std::string_view kActionIndexFile = "DEMA.MDX";

// The year in decimal without leading zeros, then the month in two digits (January 2006: 200601).
std::string MakePeriodName(const TDateRec& date);
// True for a name a period folder may carry: 1..10 decimal digits. Every routine that builds a
// path from a period checks it; a name that fails opens nothing.
bool IsPeriodName(std::string_view period);
// "\KORV\<period>.EVT" and "\KORV\<period>.EVT\<file>"; empty when the period name is not one.
std::string PeriodFolderName(std::string_view period);
std::string PeriodFileName(std::string_view period, std::string_view file);

// True when the period's EVENT.MDC exists: the month is made (its key is taken only to make it).
bool PeriodEventFileExists(std::string_view period);

// Opens a file of the event database for update without showing anything (these files are written
// on the intake path): waits while another station holds it; when it is missing and `create` is set
// it is created, never truncating one that another station made meanwhile (*created says whether
// this call made it). Result as the open routines: 0, 2, 3 or another number.
// Creates a missing file (a full path) without opening it for update: no lock, never truncating
// one that exists. Returns 0 or the result number.
int CreateEmptyEventFile(const std::string& path);

int OpenEventFileWrite(TRecordFile& f, std::string_view name, int recordSize, bool create, bool* created);

// --- Text logs ---

// Appends "yyyy/mm/dd hh:mm:ss text" (bytes below 32 become "*") to <logName>.TXT in the period
// folder of today's date, in one write. Nothing is written, and nothing more reported than what the
// file layer tells of a damaged log, when the file cannot be opened.
void AppendEventLog(std::string_view text, std::string_view logName);
// The same in the folder of `period` (the month a message is about).
void AppendPeriodLog(std::string_view period, std::string_view text, std::string_view logName);

} // namespace korv
