// The rows of the last-events grids (the main window's and the last-events window's): the newest 99
// events of the last-100 list, each as account, time, a priority colour cell, code and description,
// with the row's style.
#pragma once

#include "store/events/EventDatabase.h"
#include "store/events/EventStack.h"

#include <array>
#include <string>

namespace korv {

inline constexpr int kLastEventRows = 99;

// The colour of the cell in column 2, by the event's priority.
enum class PriorityCell { White, Red, Yellow, Green };

enum class RowStyle {
    Regular,   // black
    Waiting,   // bold: the event still waits on the stack
    NotQueued, // stored without a stack entry: RGB(64, 128, 128)
};

struct TLastEventRow {
    std::string account; // station bytes
    std::string time;    // hh:mm:ss
    std::string code;    // the part of the text before its first ">"
    std::string description;
    PriorityCell priority = PriorityCell::White;
    RowStyle style = RowStyle::Regular;
    bool empty = true; // a slot of the list that holds no event yet: shown blank

    bool operator==(const TLastEventRow&) const = default;
};

using TLastEventRows = std::array<TLastEventRow, kLastEventRows>;

// Splits an event text into its code and description: leading blanks go; with a ">" the code is what
// stands before the first one, and the description loses everything up to and including the character
// after it (the ">" and, normally, a blank).
void SplitEventText(std::string_view text, std::string* code, std::string* description);

PriorityCell PriorityCellOf(uint8_t priority);

// True when the event's record number is that of a stack entry, in any slot (free slots lie between
// the waiting ones once some are taken).
bool IsEventOnStack(const TEventRecord& e, const TEventStack& stack);

// Rows 1..99 from the list (newest first; the hundredth event is not shown).
TLastEventRows MakeLastEventRows(const TLastEvents& events, const TEventStack& stack);

} // namespace korv
