// The account side files that carry an event (store/accounts/SideFiles.h has the names, due times
// and the other kinds):
//
//   file            size  content                                          modification time
//   <ACCOUNT>.FUP     14  TEventStackEntry (StackEntry.h) of the event     when the follow-up falls due
//                         that comes back
//   <ACCOUNT>.R<p>    14  TEventStackEntry, event number -1 (closing       end of the closing delay
//                         delay of partition p); the alarm screen puts
//                         the client record and date-time of the event
//                         it closes with it (StackJournal.h)
//
// and the alarm screen's follow-up list, and the account note as a report.
#pragma once

#include "platform/Status.h"
#include "store/accounts/SideFiles.h"
#include "store/config/Config.h"
#include "store/config/Session.h"
#include "store/events/StackEntry.h"

#include <atomic>
#include <string>
#include <string_view>

namespace korv {

struct TClientRecord;

inline constexpr int kFollowUpFileSize = kStackEntrySize;
static_assert(kFollowUpFileSize == 14);

// Creates or rewrites <account><extension> (".FUP" or ".R0".. ".R10") with the 14-byte entry and
// sets its modification time to `date` and `time`. Invalid arguments are refused before any file is
// touched; a file that cannot be written is an IOError naming it.
[[nodiscard]] Status WriteFollowUpFile(std::string_view account, const TTimeRec& time, const TDateRec& date,
                                       std::string_view extension, const TEventStackEntry& entry);

// False when the file cannot be opened. Otherwise `date` and `time` (hour, minute, second; the day
// of week set) are its due time and `entry` its content; a file that does not hold exactly 14 bytes
// gives a cleared entry (event number -1).
bool ReadFollowUpFile(std::string_view account, TTimeRec& time, TDateRec& date, std::string_view extension,
                      TEventStackEntry& entry);

// Every follow-up file (names sorted shorter first, then by byte) whose entry's client record the
// session's operator may see: the event's time (hh:mm:ss), the account, the client's name, the
// event's text. Headings are the caller's. Empty: "(None)" in column 2.
TSideFileGrid ShowFollowUps(const Session& session);

// Writes the note as a report into the session operator's report file (ReportFile.h), headed by the
// configuration's installation name, and gives its path; `cancelled` is the report's cancel flag.
// Returns 0 or the report file's result number.
int PrintClientNote(const Session& session, const TCompanyConfig& config, const std::atomic<bool>& cancelled,
                    const TClientRecord& client, const TClientNote& note, const TDateRec& endDate,
                    std::string& reportPath);

} // namespace korv
