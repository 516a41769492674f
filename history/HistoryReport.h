// The history report writer: turns the month event database into a report file for the report viewer.
//
// Six kinds (THistoryKind): kinds 1 to 4 walk the accounts in number order (3 and 4 once per partition,
// each partition starting on a new page numbered 1), kinds 5 and 6 walk every event in time order from
// the first one at or after the begin date. Each event is tested against the filters (HistoryFilters.h);
// the detailed kinds add each event's operator actions and comment.
//
// The file is plain fixed-pitch text, 115 columns, one paragraph per line, pages of 40 (detailed) or
// 50 (summary) lines ended by a page mark, written through the report file (ReportFile.h). Layout of
// the lines (dates yy/mm/dd, times hh:mm, "padded to n": blanks up to n, one blank when the text
// already has n characters or more; "centred": blanks in front up to the middle of 115 columns):
//
//   cover (by account, several accounts, a title): 20 empty lines; the installation name, the title,
//     "(From <start> To <end>)", " (From <date> <time>)", "(Till <date> <time>)", an empty line,
//     today's date, all centred; a page mark. Written before the first account that has events in
//     the first month; at most once.
//   account page: an empty line; the accounting number padded to 105, "Page " and the page number;
//     centred: the installer's name, the title, the account's name, today's date; an empty line;
//     "Date" padded to 14, "Time" padded to 10, "   Code > Description"; the rule.
//   chronological page: an empty line; 105 blanks, "Page " and the number; centred: the installation
//     name, the title, "(From <first event's date> <time>", "Till <date> <time>)", today's date; two
//     empty lines; "Date" padded to 14, "Client" padded to 10, "Time" padded to 7, "   Code > Description";
//     the rule.
//   event line (by account): the day's short name, the date and two blanks (14 blanks when the date
//     is the last one printed on the page), the time, two blanks, the text up to its first "{".
//   event line (chronological): day and date padded to 13, a blank, the account padded to 10, the
//     time, two blanks, the text up to its first "{", " (<account name>)".
//   action line: 13 blanks, 1 blank (11 in chronological reports), the time, two blanks, the action's
//     text, " \ ", its comment, " (<operator>)".
//   comment: an empty line, "Comment" after 30 blanks (40), each non-empty line after 34 blanks (46).
//   separator: 54 "-", after an event's actions and comment, and before a detailed event that has a
//     delay mark or a comment when the event before it printed none.
// The captions are the text table's; the installation name is the configuration's.
#pragma once

#include "history/HistoryFilters.h"
#include "history/ReportContext.h"
#include "platform/Status.h"
#include "store/base/DateTime.h"

#include <cstdint>
#include <string>

namespace korv {

struct Session;
struct TCompanyConfig;
struct TLangueTable;

// What the history page collected for one report.
struct THistoryRequest {
    THistoryKind kind = THistoryKind::DetailedByAccount;
    TDateRec beginDate, endDate;
    int beginTime = 0;  // hhmm
    int endTime = 2359; // hhmm
    bool daily = false;
    std::string startAccount; // "0": from the first account
    std::string endAccount;
    std::string partitions; // "0".."9" and "A" for 10; empty: every partition
    std::string types;      // the type letters and priority digits (HistoryFilters.h)
    std::string codeText;
    bool emergencyOnly = false;
    std::string title;        // empty: the kind's own title
    std::string excludeGroup; // a group whose accounts are left out (with a group file only)
    std::string groupFile;    // the data-folder list of the accounts of the chosen groups; empty: none
};

// Who the report is written for and with what.
struct THistoryEnvironment {
    const Session* session = nullptr;       // whose accounts are visible; whose report file
    const TCompanyConfig* config = nullptr; // the installation name
    const TLangueTable* texts = nullptr;    // captions, day names
    // The file to write; empty: the session operator's report file.
    std::string outputPath;
    // A cancelled report leaves the file as it was before the run (WriteReportFileAt).
    bool dropCancelled = false;
};

// Figures of one run.
struct THistoryStats {
    int64_t eventsRead = 0;
    int64_t eventsPrinted = 0;
    int64_t accounts = 0;
    int64_t pages = 0;
    int64_t bytesRead = 0;
    bool cancelled = false;
};

// Writes the report. *path receives the file's path as soon as it is known. The file is always closed
// into a well-formed report, cancelled or not (a cancelled one holds what was written before), unless
// env.dropCancelled. Fails only when the file cannot be opened or written. The context's progress
// counts the places of the account list walked (kinds 1 to 4) or the events of the months in range
// read (kinds 5 and 6).
Status PrintEventHistory(const THistoryRequest& request, const THistoryEnvironment& env, ReportContext& context,
                         std::string* path, THistoryStats* stats = nullptr);

} // namespace korv
