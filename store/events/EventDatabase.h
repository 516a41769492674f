// Events and the month event database.
//
// Every alarm, supervision result, operator-made event and program event is one 200-byte
// TEventRecord, stored by calendar month in a period folder "\KORV\<yyyymm>.EVT":
//
//   EVENT.MDC    200  TEventRecord; the record number is the event number
//   EVENT.MDX     11  the account of the event with the same record number
//   COMMENT.MDC  730  TCommentBlock, addressed by the event's comment record
//   DEMA.MDC     147  operator actions (OperatorActions.h)
//   DEMA.MDX       4  event number of each action
//   EVENT.MOV      1  account activity map (ActivityMap.h)
//   EVENTLOG.TXT, ACTIONLOG.TXT  text logs
//
// "\KORV\PERIOD.INX" is a sorted list of the period names that have a folder; "\KORV\100EVT.DAT"
// holds the 100 most recent events, newest first.
//
// The record layouts are in EventRecord.h, the period folders in Periods.h.
#pragma once

#include "platform/Status.h"
#include "store/base/DateTime.h"
#include "store/events/EventRecord.h"
#include "store/events/Periods.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korv {
// --- Storing and reading events ---

// What must be recorded of an event before it is written (the journal of stack entries to push:
// the intake's of a new event, the alarm screen's of the event it holds): called with the event as
// it is about to be written, its number and comment link final, while its month's event file is
// held for update. A failure keeps the event from being written and is returned.
using TBeforeEventWrite = std::function<Status(const TEventRecord& event)>;

// Stores a new event: sets its account, sets the event number to -1 and stores it with an empty
// comment block (the event's comment link is left as it is). `eventNumber` receives the record number.
// `before`, when given, is called just before the event is written.
[[nodiscard]] Status AddEvent(TEventRecord& event, int32_t& eventNumber, std::string_view account,
                              const TBeforeEventWrite& before = {});

// Stores the event in its date's period, creating the period when needed (after waiting while
// another station reindexes or creates it; an open error other than "missing" is returned, never
// taken for a missing period, and an existing file is never emptied). A negative event number
// appends (an empty account becomes "0", the event's own number and `eventNumber` become the record
// number, and the account goes into EVENT.MDX); otherwise that record is rewritten (it must exist).
// The comment block is stored through WriteComment. `account` is not used. `before`, when given, is
// called just before the event is written.
[[nodiscard]] Status WriteEvent(TEventRecord& event, const TCommentBlock& comment, std::string_view account,
                                int32_t& eventNumber, const TBeforeEventWrite& before = {});

// True and the record when the number lies in 0..count-1; otherwise false, the event cleared and
// the reason in `why` when given (NotFound for a number outside the file, else the file error).
bool ReadEvent(std::string_view period, TEventRecord& event, int32_t eventNumber, Status* why = nullptr);

// Up to ten events from record 10 x block; `count` = records read (0 past the end or when the file
// cannot be opened).
void ReadEventBlock(std::string_view period, std::array<TEventRecord, 10>& events, int16_t block, int& count);

// A cleared block, then the stored block when the record number is not -1 and lies within the file.
void ReadComment(TCommentBlock& comment, std::string_view period, int32_t recordNumber);

// Nothing when all ten lines are empty. Otherwise writes the block at `recordNumber`, appending when
// it is negative (record 0 when COMMENT.MDC is new); `recordNumber` receives the number used.
[[nodiscard]] Status WriteComment(const TCommentBlock& comment, std::string_view period, int32_t& recordNumber);

// Dates of the first and last event of the period and the last record number; both dates all zero
// and the number -1 when EVENT.MDC cannot be opened or holds no event.
void GetPeriodDateRange(std::string_view period, TDateRec& first, TDateRec& last, int32_t& lastNumber);

// The first event on or after `date`: its record number and, in `period`, its period. The search
// starts in the date's own period and goes on through the later listed periods; -1 (and an empty
// period) when none holds the date or a later one.
int32_t FindEventByDate(const TDateRec& date, std::string& period);

// Lists in PERIOD.INX every "*.EVT" folder of the data folder whose name reads as a decimal number.
// The list is rewritten in place while it is held for update, the folders read under that hold:
// another station's open keeps its file, and a month deleted under the hold is not listed again.
// While another station holds the list, waits when `waitIfHeld`, else writes nothing (Busy).
[[nodiscard]] Status RebuildPeriodIndex(bool waitIfHeld);

// The period after `position` in PERIOD.INX (start with -1); false at the end.
bool NextPeriod(std::string& period, int32_t& position);

// --- Last 100 events ---

// Puts the event first in 100EVT.DAT (created with 100 cleared events when missing); the 100th drops off.
[[nodiscard]] Status AddLastEvent(const TEventRecord& event);
// The same for each event in turn (the last one ends first), the file read and written once. With
// `skipListed`, an event whose image the list holds already is not put again (an event put by a
// program that stopped before it could note it).
[[nodiscard]] Status AddLastEvents(std::span<const TEventRecord> events, bool skipListed = false);
// False when 100EVT.DAT cannot be opened or read.
bool ReadLastEvents(TLastEvents& events);

// Messages of the event writer (a damaged period saved aside, a file that could not be copied, a
// period that could not be listed) arise on the intake path: they go to the program's notice sink
// (platform/Services.h), never to a box that would stop the receiver.

// --- Renumbering ---

// Moves the old account's events of every period to the new account number (event and EVENT.MDX
// entry, where both carry the old account), moves the activity map byte from the old client record
// to the new one, and stores a renumbering event. `onPeriod`, when given, is told each period
// before it is worked on (the account form shows "Changing" and the month there).
[[nodiscard]] Status RenumberAccountEvents(std::string_view oldAccount, std::string_view newAccount,
                                           int32_t oldClientRecord, int32_t newClientRecord,
                                           const std::function<void(std::string_view period)>& onPeriod = {});

} // namespace korv
