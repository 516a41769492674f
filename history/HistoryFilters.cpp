/*
 * Turns the history page's code, type and partition texts into filter values and tests events
 * against them. The parsers run first and never report an error: a character without a meaning
 * simply selects nothing. PassesEventTest then joins the single tests, each of which can refuse
 * the event, and needs the partition filter to have been parsed for the same report kind that the
 * filters carry. An empty text means no restriction in all three parsers.
 */
#include "history/HistoryFilters.h"

#include "store/base/TextHelpers.h"
#include "store/text/LangueTable.h"

#include <algorithm>
#include <initializer_list>

namespace korv {

namespace {

// Leaves room for the longest event code, nine characters, since EventCode accepts the mark at
// index 9 at the latest.
constexpr size_t kCodeCapacity = 10;

std::string WithoutBlanks(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ')
            out.push_back(c);
    return out;
}

// Zeros are stripped before the cut, so they don't use up the capacity: "0012345678901" becomes
// "12345678901" and then "1234567890".
std::string FilterCode(std::string_view part) {
    std::string code(part);
    StripLeadingZeros(code);
    if (code.size() > kCodeCapacity)
        code.resize(kCodeCapacity);
    return code;
}

// CompareLengthFirst answers 2 for equal codes; the range test below relies on 1 for before and 3
// for after.
bool SameCode(std::string_view a, std::string_view b) {
    return CompareLengthFirst(a, b) == 2;
}

} // namespace

// Takes the raw number, so it can be checked before it is cast to THistoryKind.
bool IsHistoryKind(int kind) {
    return kind >= 1 && kind <= 6;
}
// Relies on the numbering of the enum and is true for the two partition kinds as well;
// IsByPartition tells those apart.
bool IsByAccount(THistoryKind kind) {
    return static_cast<int>(kind) <= 4;
}
bool IsByPartition(THistoryKind kind) {
    return kind == THistoryKind::DetailedByPartition || kind == THistoryKind::SummaryByPartition;
}
bool IsDetailed(THistoryKind kind) {
    return kind == THistoryKind::DetailedByAccount || kind == THistoryKind::DetailedByPartition ||
           kind == THistoryKind::ChronologicalDetailed;
}

// In "  130> text" the mark is at index 5 and the code is "130"; in "130> text" it is at index 3,
// too early, and the code is a single blank.
std::string EventCode(std::string_view eventText) {
    const size_t mark = eventText.find('>');
    if (mark == std::string_view::npos || mark < 5 || mark > 9)
        return " ";
    return WithoutBlanks(eventText.substr(0, mark));
}

TCodeFilter ParseCodeFilter(std::string_view text) {
    TCodeFilter f;
    const std::string t = WithoutBlanks(text);
    if (t.empty())
        return f;
    // The comma is looked for before the dots, so "10..20,30" is a list whose first code is the
    // literal "10..20", not a range.
    if (const size_t comma = t.find(','); comma != std::string::npos) {
        f.kind = TCodeFilter::Kind::List;
        f.codes.push_back(FilterCode(std::string_view(t).substr(0, comma)));
        const std::string_view rest = std::string_view(t).substr(comma + 1);
        const size_t second = rest.find(',');
        // Without a second comma the count is npos and substr takes all that is left: "5,7" gives
        // "5" and "7".
        f.codes.push_back(FilterCode(rest.substr(0, second)));
        if (second != std::string_view::npos)
            f.codes.push_back(FilterCode(rest.substr(second + 1)));
    } else if (const size_t dots = t.find(".."); dots != std::string::npos) {
        // A range always gets exactly two codes, which PassesCodeFilter indexes without checking
        // the size.
        f.kind = TCodeFilter::Kind::Range;
        f.codes.push_back(FilterCode(std::string_view(t).substr(0, dots)));
        f.codes.push_back(FilterCode(std::string_view(t).substr(dots + 2)));
    } else {
        f.kind = TCodeFilter::Kind::List;
        f.codes.push_back(FilterCode(t));
    }
    return f;
}

bool PassesCodeFilter(const TCodeFilter& filter, std::string_view eventCode) {
    switch (filter.kind) {
    case TCodeFilter::Kind::None:
        return true;
    case TCodeFilter::Kind::List:
        return std::any_of(filter.codes.begin(), filter.codes.end(),
                           [&](const std::string& c) { return SameCode(eventCode, c); });
    case TCodeFilter::Kind::Range:
        // At or after the first (not before it), at or before the last (not after it).
        return CompareLengthFirst(eventCode, filter.codes[0]) != 1 &&
               CompareLengthFirst(eventCode, filter.codes[1]) != 3;
    }
    return false;
}

// Each character only adds flags, so order and repeats don't matter. A text such as "Z" is not
// empty and sets no flag, so it passes no event at all, unlike the empty text.
TTypeFilter ParseEventTypes(std::string_view text) {
    TTypeFilter f;
    if (text.empty()) {
        f.everything = true;
        return f;
    }
    auto types = [&f](std::initializer_list<int> list) {
        for (int t : list)
            f.types[static_cast<size_t>(t)] = true;
    };
    for (char c : text) {
        switch (c) {
        case 'A':
            for (int p = 1; p <= 9; ++p)
                f.priorities[static_cast<size_t>(p)] = true;
            break;
        case 'B':
            f.priorities[0] = true;
            break;
        case 'C':
            types({kEventTestSignal});
            break;
        case 'D':
            types({kEventTestSignalMissing});
            break;
        // Takes the five types of F plus the plain openings and closings.
        case 'E':
            types({kEventOpening, kEventClosing, kEventOpeningOutside, kEventClosingOutside, kEventHotUserOpening,
                   kEventHotUserClosing, kEventUnauthorizedOpening});
            break;
        case 'F':
            types({kEventOpeningOutside, kEventClosingOutside, kEventHotUserOpening, kEventHotUserClosing,
                   kEventUnauthorizedOpening});
            break;
        case 'G':
            types({kEventNoProcedure});
            break;
        case 'H':
            f.tickets = true;
            break;
        case 'I':
            types({kEventLateOpening, kEventLateClosing});
            break;
        case 'J':
            types({kEventSpecial});
            break;
        case 'K':
            types({kEventAccountDisabledUntil, kEventCodesDisabled, kEventAccountActiveAgain, kEventCodesActiveAgain});
            break;
        case 'L':
            types({kEventUnknownCode, kEventUnknownAccount, kEventAccountDisabled});
            break;
        case 'M':
            types({kEventGuardRound});
            break;
        case 'N':
            types({kEventGuardRoundMissing, 31});
            break;
        default:
            if (c >= '1' && c <= '9')
                f.priorities[static_cast<size_t>(c - '0')] = true;
            break;
        }
    }
    return f;
}

// The flags are alternatives: one match is enough. With the type text "3" an untyped event of
// priority 3 passes, while a typed event of the same priority does not.
bool PassesTypeFilter(const TTypeFilter& filter, const TEventRecord& event) {
    if (filter.everything)
        return true;
    // An untyped event counts as type 10 for the type flags; types past 40 have no flag.
    const int type = event.type == kEventNone ? int{kEventPageNotSent} : int{event.type};
    // The bound is tested first because the array ends at index kHistoryTypeCount.
    if (type <= kHistoryTypeCount && filter.types[static_cast<size_t>(type)])
        return true;
    if (event.type == kEventNone && event.priority <= 9 && filter.priorities[event.priority])
        return true;
    // A ticket lets the event in whatever its type or priority.
    return filter.tickets && event.ticketKind >= 0;
}

// "03A" lets in partitions 0, 3 and 10. The kind decides only byPartition, not which partitions
// are in.
TPartitionFilter ParsePartitions(std::string_view text, THistoryKind kind) {
    TPartitionFilter f;
    for (int p = 0; p <= 10; ++p) {
        const char c = p < 10 ? static_cast<char>('0' + p) : 'A';
        f.partitions[static_cast<size_t>(p)] = text.empty() || text.find(c) != std::string_view::npos;
    }
    f.byPartition = IsByPartition(kind);
    return f;
}

std::string DefaultReportTitle(std::string_view title, std::string_view codeText, std::string_view typeText,
                               THistoryKind kind, const TLangueTable& texts) {
    // Past this test the title is known to be empty, so the chronological kinds below return an
    // empty one. The type text must be "E" alone: "EF" keeps the title as given.
    if (!title.empty() || !codeText.empty() || typeText != "E")
        return std::string(title);
    switch (kind) {
    case THistoryKind::DetailedByAccount:
    case THistoryKind::SummaryByAccount:
        return texts.TxtOpeningClosingReport.str();
    case THistoryKind::DetailedByPartition:
    case THistoryKind::SummaryByPartition:
        return texts.TxtChronologicalOpeningClosingReport.str();
    default:
        return std::string();
    }
}

bool PassesTimeWindow(const TTimeWindow& w, const TEventRecord& event) {
    const int time = TimeToHHMM(event.time);
    const int afterBegin = CompareDates(event.date, w.begin); // -1, 0, 1
    // The arguments are swapped against the line above, so that a negative result means outside
    // the window in both.
    const int beforeEnd = CompareDates(w.end, event.date);
    if (afterBegin < 0 || beforeEnd < 0)
        return false;
    if (w.daily) {
        // For 22:00 to 06:00 the begin time is the larger: 2330 passes as at least 2200, 530 as at
        // most 600, and 1200 fails both. The dates were tested by calendar day, so 05:30 on the
        // begin date is in.
        if (w.beginTime <= w.endTime)
            return time >= w.beginTime && time <= w.endTime;
        // The night: from the begin time to midnight and from midnight to the end time.
        return time >= w.beginTime || time <= w.endTime;
    }
    // In a single span the times matter only on the two edge days; a day between them counts
    // whole. When both dates are the same day, both tests apply.
    if (afterBegin == 0 && time < w.beginTime)
        return false;
    if (beforeEnd == 0 && time > w.endTime)
        return false;
    return true;
}

bool PassesEventTest(const THistoryFilters& f, const TEventRecord& event, int partitionPass) {
    if (!PassesTimeWindow(f.window, event))
        return false;
    if (f.code.kind != TCodeFilter::Kind::None && !PassesCodeFilter(f.code, EventCode(event.text.view())))
        return false;
    if (f.emergencyOnly && (event.dialled == 0 || event.text.view().find('>') == std::string_view::npos))
        return false;
    if (IsByAccount(f.kind)) {
        // The bound protects the array index, so a partition number above 10 is refused in the
        // account and partition kinds.
        if (event.partition > 10 || !f.partitions.partitions[event.partition])
            return false;
        // In one pass per partition each event is taken only in the pass of its own partition, so
        // it isn't reported twice.
        if (f.partitions.byPartition && event.partition != partitionPass)
            return false;
    }
    return PassesTypeFilter(f.types, event);
}

} // namespace korv
