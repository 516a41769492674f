// The month lists of the event database and one account's events of a month.
//
// The month event database lists its months in the sorted index PERIOD.INX (yyyymm, ascending); a
// month's position is its 1-based record number there. The history page (delete and reindex tabs)
// and the account dossier's event tab offer the months in lists, newest first, behind a placeholder
// item at index 0; in every list an item's position is the item count minus the item's index.
#pragma once

#include "platform/Status.h"
#include "store/events/EventRecord.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

struct TLangueTable;

// A period name read as a number; -1 for a text that is no period name.
int64_t PeriodNumber(std::string_view period);

// "January 2006": the month's name in the current language (the second month names), a blank and
// the year; the first four characters are the year, the rest is the month. A month outside 01..12
// (a numeric folder the event database did not make) shows the name as it stands.
std::string FormatPeriodName(std::string_view period, const TLangueTable& texts);

// One month list: items[0] the placeholder, then the months newest first.
struct TMonthList {
    std::vector<std::string> items;

    int count() const { return static_cast<int>(items.size()); }
    // The position of the month at `index` (0 for the placeholder or outside the list).
    int32_t PositionOf(int index) const;
    // The index of the month at `position` (0 when the list does not hold it).
    int IndexOf(int32_t position) const;
};

struct TPeriodLists {
    TMonthList deleteList;  // history page, delete tab: every month but the three newest
    TMonthList reindexList; // history page, reindex tab: every month
    TMonthList accountList; // account dossier, event tab: every month
    // The names as PERIOD.INX holds them (position p is periods[p - 1]).
    std::vector<std::string> periods;
};

// Rebuilds PERIOD.INX from the month folders when no other station holds it (else reads it as it
// stands, without waiting) and fills the three lists. Returns the position of the
// current month (the clock's), else the newest month's position, else 0 (an empty or unreadable
// index: the lists are then empty, without placeholder).
int32_t FillPeriodLists(TPeriodLists* lists, const TLangueTable& texts);

// The period name at a position of PERIOD.INX; empty past the end or when it cannot be read.
std::string PeriodAtPosition(int32_t position);

// --- An account's events of a month (the dossier's summary grid) ---

struct TAccountEventRow {
    std::string date; // yyyy/mm/dd
    std::string time; // hh:mm:ss
    std::string text; // "?????[<account>]" in front when the event carries another account
    int32_t eventNumber = -1;
};

struct TAccountEvents {
    std::vector<TAccountEventRow> rows; // newest first
    int selected = 0;                   // the row of the event to show, else 0
};

// The account's events (account cut to 10 bytes) of the month at `position`, newest first. The row
// whose event number is `shownEventNumber` is selected. Events that cannot be read are left out;
// nothing is listed for a position below 1 or a month that cannot be read.
void ListAccountEvents(int32_t position, std::string_view account, int32_t shownEventNumber, TAccountEvents* out);

// --- One event's comment and actions ---

struct TActionRow {
    std::string time;      // hh:mm:ss
    std::string text;      // the action's text, or ten blanks and its comment (at most 50 characters)
    std::string operator_; // the operator's number in decimal
};

struct TEventDetail {
    std::array<std::string, kCommentLineCount> comments;
    // Empty when the event has no action; else the event's own row (time and text), then two rows per
    // action: its time, text and operator; then its comment.
    std::vector<TActionRow> actions;
    std::string eventText;
};

// False (detail cleared) when the month at `position` or the event cannot be read.
bool ReadEventDetail(int32_t position, int32_t eventNumber, TEventDetail* out);

// --- Deleting a month ---

// Erases the month `period` (a name of PERIOD.INX, as the lists were filled): while PERIOD.INX is
// held for update it must still be listed there with its folder present, older than the three newest months, a
// six-digit period whose folder (through the data folder's path builder) is a folder, not a link; its regular files are
// erased and the folder removed when nothing else is left in it. What cannot be erased is left without a message (*left
// counts it). Refused, with nothing erased, for a month that is no such month now (another station may have deleted it,
// or months before it, meanwhile). `begin`, when given, is asked once PERIOD.INX is held and the month checked, before
// anything is erased: false (the deletion was cancelled while it waited) erases nothing (Busy).
Status DeletePeriod(std::string_view period, int* left = nullptr, const std::function<bool()>& begin = {});

// Checks, while PERIOD.INX is held for update, that it still lists `period` and its folder is there;
// refused when not.
Status CheckPeriodListed(std::string_view period);

// True when the data folder holds the month folder of `date`.
bool PeriodFolderExists(const TDateRec& date);

} // namespace korv
