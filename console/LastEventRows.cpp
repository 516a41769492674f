#include "console/LastEventRows.h"

#include "store/base/DateTime.h"

#include <algorithm>

namespace korv {

void SplitEventText(std::string_view text, std::string* code, std::string* description) {
    const size_t first = text.find_first_not_of(' ');
    text = first == std::string_view::npos ? std::string_view() : text.substr(first);
    code->clear();
    const size_t mark = text.find('>');
    if (mark == std::string_view::npos) {
        description->assign(text);
        return;
    }
    code->assign(text.substr(0, mark));
    // The ">" and the character after it; a ">" at the very end leaves nothing.
    const size_t rest = mark + 2;
    description->assign(rest < text.size() ? text.substr(rest) : std::string_view());
}

PriorityCell PriorityCellOf(uint8_t priority) {
    switch (priority) {
    case 1:
        return PriorityCell::Red;
    case 2:
        return PriorityCell::Yellow;
    case 3:
        return PriorityCell::Green;
    default:
        return PriorityCell::White;
    }
}

bool IsEventOnStack(const TEventRecord& e, const TEventStack& stack) {
    // Every slot: a taken entry frees its slot without moving the later ones up.
    if (e.eventNumber < 0)
        return false;
    auto same = [&](const TEventStackEntry& s) { return s.eventNumber == e.eventNumber; };
    // Kept aside, it waits all the same.
    return std::any_of(stack.entries.begin(), stack.entries.end(), same) ||
           std::any_of(stack.kept.begin(), stack.kept.end(), same);
}

TLastEventRows MakeLastEventRows(const TLastEvents& events, const TEventStack& stack) {
    TLastEventRows rows;
    for (int r = 0; r < kLastEventRows; ++r) {
        const TEventRecord& e = events[static_cast<size_t>(r)];
        TLastEventRow& row = rows[static_cast<size_t>(r)];
        // The list is made of cleared events until a hundred have been stored.
        if (e.eventNumber < 0 && e.account.empty())
            continue;
        row.empty = false;
        row.account = std::string(e.account.view());
        row.time = FormatTimeHMS(e.time);
        SplitEventText(e.text.view(), &row.code, &row.description);
        row.priority = PriorityCellOf(e.priority);
        if (e.notQueued != 0)
            row.style = RowStyle::NotQueued;
        else if (IsEventOnStack(e, stack))
            row.style = RowStyle::Waiting;
    }
    return rows;
}

} // namespace korv
