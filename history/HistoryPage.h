// The history page's logic: the report filters an operator sets on its list tab, the checks made
// before a report runs, and the month deletion and reindex of its other tabs. The form (forms/historic)
// binds its widgets to this and runs the writer (HistoryReport.h) with what PrepareReport gives.
#pragma once

#include "history/HistoryReport.h"
#include "platform/Status.h"
#include "store/base/DateTime.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace korv {

struct Session;
struct TLangueTable;

// The fourteen type boxes in screen order; each adds its letter ("A" + index) to the type text.
enum class THistoryTypeBox {
    AllPriorities,
    WithoutPriority,
    AutoTest,
    AutoTestNotReceived,
    OpeningsClosings,
    UnscheduledOpeningsClosings,
    AutoLog,
    WorkOrders,
    LateInOut,
    SpecialEvent,
    ActiveInactive,
    UnknownCode,
    GuardRound,
    RoundNotReceived,
};
inline constexpr int kHistoryTypeBoxCount = 14;
inline constexpr int kHistoryPriorityCount = 9;   // boxes "1".."9"
inline constexpr int kHistoryPartitionCount = 11; // boxes "0".."10"
inline constexpr int kHistoryGroupCount = 5;

// The rights the page's tabs depend on.
inline constexpr int kRightDeleteMonths = 13;
inline constexpr int kRightHistoryLists = 14;

struct THistoryTabs {
    bool list = false;    // right 14; the active tab when shown
    bool erase = false;   // right 13
    bool reindex = false; // level "A"
    bool listActive = false;
};
THistoryTabs HistoryTabsFor(const Session& session);

// What the list tab holds. A time is changed by its arrows and by a valid time typed in its box.
struct THistoryFilterState {
    std::string startAccount, endAccount; // the boxes' texts (10 characters)
    std::array<std::string, kHistoryGroupCount> groups;
    std::string excludeGroup;
    TDateRec beginDate, endDate;
    std::string beginDateText, endDateText; // yyyy/mm/dd, empty for an empty date
    int beginTime = 0, endTime = 2359;
    std::string beginTimeText = "00:00", endTimeText = "23:59";
    bool daily = false;
    int kind = 0; // 1..6; 0 until a kind is chosen (printing stays disabled)
    std::array<bool, kHistoryTypeBoxCount> types{};
    std::array<bool, kHistoryPriorityCount> priorities{}; // index 0 is priority 1
    std::array<bool, kHistoryPartitionCount> partitions{};
    bool emergency = false;
    std::string code;  // upper case, 20 characters
    std::string title; // 60 characters
};

class THistoryPageModel {
public:
    // Every filter emptied, times 00:00 to 23:59, no kind; the dates those of the first and last event
    // of the clock's month (empty when it has none).
    void ResetFilters();

    THistoryFilterState& filters() { return f_; }
    const THistoryFilterState& filters() const { return f_; }
    bool CanPrint() const { return f_.kind >= 1 && f_.kind <= 6; }

    // One arrow step (kStepUp/kStepDown) of a date (kStepYear, kStepMonth, kStepDay) or a time
    // (kStepHour, kStepMinute), begin or end. False: the step was refused (the box beeps).
    [[nodiscard]] bool StepDate(bool end, int direction, int unit);
    [[nodiscard]] bool StepTime(bool end, int direction, int unit);
    // A time box's typed text; a valid time ("8:05", "08:05") becomes the time the report uses.
    void TypeTime(bool end, std::string text);
    // Both time boxes' texts set to the times in use, so that a box never shows a time the report
    // does not use (a text that is not a valid time goes back to the time last set).
    void ShowTimesInUse();

    // "All priorities" gives the nine boxes its state; unchecking one unchecks it; checking the last
    // unchecked of the nine checks it.
    void SetAllPriorities(bool checked);
    void SetPriority(int priority, bool checked); // 1..9

    // The type letters of the checked boxes in screen order, then the checked priorities' digits.
    std::string TypeText() const;
    // "0".."9" and "A" of the checked partition boxes, in order.
    std::string PartitionText() const;

    // The checks before a report and its request: the account range (both empty: "0" to the highest
    // account; only the start: that account; only the end, or a start after the end: refused with
    // TxtInvalidIntervalAccount), the composer's address (the account's e-mail for one account, the
    // first group's address when a group is named), the intersected group list (refused with
    // TxtNoEventForThis when the groups share no account). `warnings` receives TxtStartDateIsNot and
    // TxtEndDateIsNot for a date whose month has no folder; the report runs anyway.
    Status PrepareReport(const Session& session, const TLangueTable& texts, THistoryRequest* request,
                         std::string* composerAddress, std::vector<std::string>* warnings) const;

private:
    THistoryFilterState f_;
};

// The account range as the page reads it (TxtInvalidIntervalAccount when refused).
Status ResolveAccountRange(std::string_view startText, std::string_view endText, const TLangueTable& texts,
                           std::string* start, std::string* end);

// Reindexes the month `period` (ReindexPeriod, with its `begin`) once PERIOD.INX is seen to list it still.
Status ReindexListedPeriod(std::string_view period, const std::function<bool()>& begin = {});

} // namespace korv
