/*
 * Turns the month index of the event database into selectable lists and acts on the month picked.
 * Filling the lists rebuilds PERIOD.INX if it can, reads it once and walks it from the newest
 * month back. Listing an account's events and reading one event's detail take a position and look
 * its month name up in the index again, so a position holds only as long as the index keeps its
 * order. Deleting and checking take the name instead and run as callbacks while the index file is
 * open for update, which ties their checks and their work to one state of the list.
 */
#include "history/PeriodLists.h"

#include "platform/FileError.h"
#include "platform/FolderRemoval.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "store/base/FileAccess.h"
#include "store/base/SortedLists.h"
#include "store/events/ActivityMap.h"
#include "store/events/EventDatabase.h"
#include "store/events/OperatorActions.h"
#include "store/events/Periods.h"
#include "store/text/LangueTable.h"

#include <algorithm>
#include <filesystem>
#include <functional>

namespace korv {

namespace {

// The three newest months are never offered for deletion.
constexpr int kKeptMonths = 3;
// Counts the ten leading blanks too, so at most 40 characters of the comment itself are shown.
constexpr size_t kActionCommentWidth = 50;

std::string Placeholder(std::string_view caption) {
    return "(" + std::string(caption) + ")";
}

} // namespace

int64_t PeriodNumber(std::string_view period) {
    if (!IsPeriodName(period))
        return -1;
    int64_t v = 0;
    for (char c : period)
        v = v * 10 + (c - '0');
    return v;
}

// The digits after the year are summed up and checked against 1..12 before they index the month
// names: "200601" gives month 1 and so monthNames2[0], while "200613" and "200600" come back
// unchanged.
std::string FormatPeriodName(std::string_view period, const TLangueTable& texts) {
    const std::string_view name = period.substr(0, std::min<size_t>(period.size(), 10));
    if (name.size() < 5)
        return std::string(name);
    int month = 0;
    for (char c : name.substr(4)) {
        if (c < '0' || c > '9')
            return std::string(name);
        month = month * 10 + (c - '0');
        // Leaving as soon as 12 is passed also keeps a long run of digits from overflowing the
        // int.
        if (month > 12)
            return std::string(name);
    }
    if (month < 1)
        return std::string(name);
    return texts.monthNames2[static_cast<size_t>(month - 1)] + " " + std::string(name.substr(0, 4));
}

// With five months, a full list has six items, so index 1 is position 5. The delete list has three
// items, so its index 1 is position 2: the formula still fits because the months left out are
// those with the highest positions.
int32_t TMonthList::PositionOf(int index) const {
    if (index < 1 || index >= count())
        return 0;
    return count() - index;
}

// Inverse of PositionOf. A position above the list's months, such as position 5 in a delete list
// of three items, comes out at zero or below and gives 0, the placeholder.
int TMonthList::IndexOf(int32_t position) const {
    const int index = count() - position;
    return index >= 1 && index < count() ? index : 0;
}

int32_t FillPeriodLists(TPeriodLists* lists, const TLangueTable& texts) {
    *lists = TPeriodLists();
    // While another station holds the list (a month being deleted), the list is shown as it stands:
    // neither replaced under it nor waited for.
    if (const Status s = RebuildPeriodIndex(false /*waitIfHeld*/); !s.ok() && !s.IsBusy())
        platform::CurrentServices().notices->FileProblem(s);
    if (!ReadSortedList(kPeriodIndexFile, &lists->periods) || lists->periods.empty()) {
        // A failed read may have left some names behind; clearing them keeps `periods` in step
        // with the empty lists.
        lists->periods.clear();
        return 0;
    }
    lists->deleteList.items.push_back(Placeholder(texts.TxtSelectTheMonth));
    lists->reindexList.items.push_back(Placeholder(texts.TxtSelectTheMonth));
    lists->accountList.items.push_back(Placeholder(texts.TxtEvents.view()));

    TDateRec today;
    ReadLocalDate(today);
    const int64_t current = PeriodNumber(MakePeriodName(today));
    const auto count = static_cast<int32_t>(lists->periods.size());
    // Stands when no listed month matches the clock: the newest month is the last record.
    int32_t result = count;
    for (int32_t walked = 0; walked < count; ++walked) {
        const int32_t position = count - walked;
        // The items must be added newest first without gaps, since PositionOf and IndexOf work
        // from the item count alone.
        const std::string& period = lists->periods[static_cast<size_t>(position - 1)];
        const std::string text = FormatPeriodName(period, texts);
        lists->accountList.items.push_back(text);
        lists->reindexList.items.push_back(text);
        // With five months, positions 5, 4 and 3 are passed over and 2 and 1 are offered.
        if (walked >= kKeptMonths)
            lists->deleteList.items.push_back(text);
        if (PeriodNumber(period) == current)
            result = position;
    }
    return result;
}

std::string PeriodAtPosition(int32_t position) {
    std::string period;
    if (position < 1)
        return period;
    // The read returns the record after `before`, counted from 0: position 1 gives -1 and thus the
    // first record.
    int32_t before = position - 2;
    SortedListReadNext(kPeriodIndexFile, &before, &period);
    return period;
}

void ListAccountEvents(int32_t position, std::string_view account, int32_t shownEventNumber, TAccountEvents* out) {
    *out = TAccountEvents();
    if (position < 1)
        return;
    const std::string period = PeriodAtPosition(position);
    if (period.empty())
        return;
    const TAccountNumber asked(account);
    std::vector<int32_t> list;
    int count = 0;
    FindAccountEvents(period, asked.view(), list, count);
    // The list is in record order, oldest first, so it is walked backwards.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        TEventRecord e;
        if (!ReadEvent(period, e, *it))
            continue;
        TAccountEventRow row;
        row.date = FormatDate(e.date, 'I');
        row.time = FormatTimeHMS(e.time);
        row.text = e.text.str();
        // The index entry led to a record that carries another account. The mark goes in front, so
        // when the text is cut to its capacity the end of the event's text is lost and not the
        // mark.
        if (e.account.view() != asked.view()) {
            row.text = "?????[" + e.account.str() + "]" + row.text;
            if (row.text.size() > kEventTextCapacity)
                row.text.resize(kEventTextCapacity);
        }
        row.eventNumber = e.eventNumber;
        // Taken before the row is added, so the size is this row's index even when unreadable
        // events were skipped. A negative `shownEventNumber` selects nothing and leaves row 0.
        if (row.eventNumber == shownEventNumber && shownEventNumber >= 0)
            out->selected = static_cast<int>(out->rows.size());
        out->rows.push_back(std::move(row));
    }
}

bool ReadEventDetail(int32_t position, int32_t eventNumber, TEventDetail* out) {
    *out = TEventDetail();
    const std::string period = PeriodAtPosition(position);
    TEventRecord e;
    if (period.empty() || !ReadEvent(period, e, eventNumber))
        return false;
    out->eventText = e.text.str();
    TCommentBlock comment;
    // The result is not looked at: an event whose comment cannot be read still counts as read.
    ReadComment(comment, period, e.commentRecord);
    for (size_t i = 0; i < out->comments.size(); ++i)
        out->comments[i] = comment.lines[i].str();
    std::vector<TActionRecord> actions;
    int count = 0;
    // The event text and comments are already filled in, so an event without actions is still a
    // success.
    if (!FindEventActions(actions, period, e.eventNumber, count))
        return true;
    out->actions.push_back({FormatTimeHMS(e.time), e.text.str(), std::string()});
    // Starts at 1 because actions[0] is a cleared action. Two actions thus give five rows with the
    // event's own.
    for (size_t i = 1; i < actions.size(); ++i) {
        const TActionRecord& a = actions[i];
        out->actions.push_back({FormatTimeHMS(a.time), a.text.str(), std::to_string(a.operatorNumber)});
        std::string comment10 = std::string(10, ' ') + a.comment.str();
        if (comment10.size() > kActionCommentWidth)
            comment10.resize(kActionCommentWidth);
        out->actions.push_back({std::string(), std::move(comment10), std::string()});
    }
    return true;
}

namespace {

// Runs `run` with the months of PERIOD.INX as they stand while the index is held for update, so that
// no station rebuilds it meanwhile.
Status WithPeriodsHeld(const std::function<Status(const std::vector<std::string>& periods)>& run) {
    TRecordFile held;
    if (const int r = OpenRecordFileWrite(held, kPeriodIndexFile, kListRecordSize); r != 0)
        return platform::FileStatus(r, platform::DataPath(kPeriodIndexFile), "update open");
    std::vector<std::string> periods;
    // `run` finishes before the file is closed, so whatever it does happens under the hold. It is
    // not called when the open or the read fails.
    Status s = ReadSortedList(kPeriodIndexFile, &periods) ? run(periods)
                                                          : Status::NotFound("the list of months cannot be read");
    (void)CloseRecordFile(held);
    return s;
}

// Listed in the index and its folder there: the index is rebuilt only when a station fills its lists,
// so a month deleted elsewhere may still be listed.
bool StillThere(const std::vector<std::string>& periods, std::string_view period) {
    if (std::find(periods.begin(), periods.end(), period) == periods.end())
        return false;
    const std::string folder = PeriodFolderName(period);
    std::error_code ec;
    // symlink_status looks at the entry itself, so a link counts as present even if its target is
    // gone.
    return !folder.empty() && std::filesystem::exists(std::filesystem::symlink_status(platform::DataPath(folder), ec));
}

Status NoLongerListed(std::string_view period) {
    return Status::Refused("The month " + FormatPeriodName(period, *CurrentLangue()) +
                           " is no longer in the list of months (another station may have deleted it): nothing is "
                           "done. The list shows the months as they are now.");
}

} // namespace

Status DeletePeriod(std::string_view period, int* left, const std::function<bool()>& begin) {
    if (left)
        *left = 0;
    return WithPeriodsHeld([&](const std::vector<std::string>& periods) {
        if (!StillThere(periods, period))
            return NoLongerListed(period);
        // Always found, since StillThere has just searched the same list.
        const auto at = std::find(periods.begin(), periods.end(), period);
        // The size is made signed before the subtraction: with two months the limit is -1 and both
        // are refused, where an unsigned difference would wrap to a huge number and let them
        // through.
        if (at - periods.begin() >= static_cast<std::ptrdiff_t>(periods.size()) - kKeptMonths)
            return Status::Refused("\"" + std::string(period) + "\" is one of the three newest months");
        if (period.size() != 6 || !IsPeriodName(period))
            return Status::Refused("\"" + std::string(period) + "\" is not the name of a month");
        // Asked last, so a month that is refused never reaches `begin`.
        if (begin && !begin())
            return Status::Busy("the deletion of " + std::string(period) + " was cancelled before it began");
        return platform::RemoveFolderFiles(platform::DataPath(PeriodFolderName(period)), left);
    });
}

Status CheckPeriodListed(std::string_view period) {
    // The hold ends before the answer is returned, so it may be outdated by the time the caller
    // acts; DeletePeriod therefore checks again under its own hold.
    return WithPeriodsHeld([&](const std::vector<std::string>& periods) {
        return StillThere(periods, period) ? Status::OK() : NoLongerListed(period);
    });
}

bool PeriodFolderExists(const TDateRec& date) {
    const std::string name = PeriodFolderName(MakePeriodName(date));
    std::error_code ec;
    // Unlike StillThere, is_directory follows links, and a failed lookup gives false instead of
    // throwing.
    return !name.empty() && std::filesystem::is_directory(platform::DataPath(name), ec);
}

} // namespace korv
