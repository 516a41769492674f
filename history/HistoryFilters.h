// The filters of the history report: which events of the month database a report takes.
//
// The history page hands the writer texts (a code text, a type text of letters and priority digits, a
// partition text) and a date and time range; they are read once, at the start of a report, into the
// values below, and every event is then tested against them (PassesEventTest).
//
// Event code: when the first ">" of the event text is its 6th to 10th character, the code is the
// text before it with every blank removed; otherwise it is a single blank. Codes compare in
// length-first order (CompareLengthFirst): "99" comes before "130".
#pragma once

#include "store/base/DateTime.h"
#include "store/events/EventRecord.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

struct TLangueTable;

// The six report kinds, as the page's buttons number them.
enum class THistoryKind : int {
    DetailedByAccount = 1,
    SummaryByAccount = 2,
    DetailedByPartition = 3,
    SummaryByPartition = 4,
    ChronologicalDetailed = 5,
    ChronologicalSummary = 6,
};
bool IsHistoryKind(int kind);
bool IsByAccount(THistoryKind kind);
bool IsByPartition(THistoryKind kind);
bool IsDetailed(THistoryKind kind);

// --- Codes ---

std::string EventCode(std::string_view eventText);

struct TCodeFilter {
    enum class Kind { None, List, Range };
    Kind kind = Kind::None;
    // List: one to three codes. Range: the first and the last code.
    std::vector<std::string> codes;

    bool operator==(const TCodeFilter&) const = default;
};

// Blanks removed; "a,b,c" a list of up to three codes (the third part keeps any further commas);
// "a..b" a range; anything else a list of one code. Each code loses its leading zeros and keeps at
// most 10 characters. An empty text: no filter.
TCodeFilter ParseCodeFilter(std::string_view text);
bool PassesCodeFilter(const TCodeFilter& filter, std::string_view eventCode);

// --- Types, priorities, work orders ---

inline constexpr int kHistoryTypeCount = 40; // event types 1..40 have a flag; 255 counts as 10

struct TTypeFilter {
    std::array<bool, kHistoryTypeCount + 1> types{}; // index = event type
    std::array<bool, 10> priorities{};               // index = priority, for untyped events only
    bool tickets = false;                            // events that carry a service ticket
    bool everything = false;                         // an empty type text

    bool operator==(const TTypeFilter&) const = default;
};

// The page's letters "A".."N" and the priority digits "1".."9" (table in HistoryFilters.cpp); an
// empty text passes every event. Other characters set nothing.
TTypeFilter ParseEventTypes(std::string_view text);
bool PassesTypeFilter(const TTypeFilter& filter, const TEventRecord& event);

// --- Partitions ---

struct TPartitionFilter {
    std::array<bool, 11> partitions{}; // 0..10
    bool byPartition = false;          // kinds 3 and 4: one pass per partition

    bool operator==(const TPartitionFilter&) const = default;
};

// Partition p is in when the text is empty or holds its character ("0".."9", "A" for 10).
TPartitionFilter ParsePartitions(std::string_view text, THistoryKind kind);

// --- Title ---

// With an empty title and code text and the type text exactly "E": the opening and closing title of
// the kind (kinds 1 and 2, and 3 and 4); otherwise the title as given.
std::string DefaultReportTitle(std::string_view title, std::string_view codeText, std::string_view typeText,
                               THistoryKind kind, const TLangueTable& texts);

// --- Time window ---

struct TTimeWindow {
    TDateRec begin, end;
    int beginTime = 0;  // hhmm
    int endTime = 2359; // hhmm
    // Every day from begin to end, between the two times (a window that crosses midnight, 22:00 to
    // 06:00, takes the night); otherwise one span from the begin moment to the end moment.
    bool daily = false;
};
bool PassesTimeWindow(const TTimeWindow& window, const TEventRecord& event);

// --- The whole test ---

struct THistoryFilters {
    THistoryKind kind = THistoryKind::DetailedByAccount;
    TTimeWindow window;
    TCodeFilter code;
    TTypeFilter types;
    TPartitionFilter partitions;
    bool emergencyOnly = false;
};

// Every condition: the time window, the code, the emergency flag (an emergency call dialled and a
// ">" in the text), the partition (none in the chronological kinds: pass -1; in kinds 3 and 4 the
// event's partition must be `partitionPass`), the types and priorities.
bool PassesEventTest(const THistoryFilters& filters, const TEventRecord& event, int partitionPass);

} // namespace korv
