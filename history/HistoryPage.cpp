/*
 * Holds what the operator sets on the history page and turns it into a report request. The setters
 * keep values and their displayed texts together, TypeText and PartitionText encode the boxes in
 * the characters that the report filters parse, and PrepareReport checks the account range and
 * groups before it fills the request. The free functions decide which tabs an operator gets and
 * guard the reindexing of a period.
 */
#include "history/HistoryPage.h"

#include "history/PeriodLists.h"
#include "store/accounts/Clients.h"
#include "store/accounts/Groups.h"
#include "store/base/TextHelpers.h"
#include "store/config/Security.h"
#include "store/config/Session.h"
#include "store/events/ActivityMap.h"
#include "store/events/EventDatabase.h"
#include "store/text/LangueTable.h"

namespace korv {

namespace {

constexpr size_t kAccountBoxLength = 10;

// Longer input is cut to ten characters, not refused.
std::string AccountBox(std::string_view text) {
    return std::string(text.substr(0, std::min(text.size(), kAccountBoxLength)));
}

} // namespace

THistoryTabs HistoryTabsFor(const Session& session) {
    THistoryTabs tabs;
    tabs.erase = CheckOperatorRight(session, kRightDeleteMonths);
    tabs.list = CheckOperatorRight(session, kRightHistoryLists);
    tabs.listActive = tabs.list;
    // Reindexing hangs on level A itself, not on a right that the security page can grant.
    tabs.reindex = session.IsLoggedIn() && session.op.Level == 'A';
    return tabs;
}

// The range starts as that of today's period. The date texts are formatted from the same values,
// because the fields show the texts while the report uses the dates.
void THistoryPageModel::ResetFilters() {
    f_ = THistoryFilterState();
    TDateRec today;
    ReadLocalDate(today);
    int32_t last = -1;
    GetPeriodDateRange(MakePeriodName(today), f_.beginDate, f_.endDate, last);
    f_.beginDateText = FormatDate(f_.beginDate, 'I');
    f_.endDateText = FormatDate(f_.endDate, 'I');
}

bool THistoryPageModel::StepDate(bool end, int direction, int unit) {
    if (end)
        return StepDateField(direction, f_.endDate, unit, f_.endDateText, false /*notInPast*/);
    return StepDateField(direction, f_.beginDate, unit, f_.beginDateText, false /*notInPast*/);
}

bool THistoryPageModel::StepTime(bool end, int direction, int unit) {
    if (end)
        return StepTimeField(direction, f_.endTime, unit, f_.endTimeText, 1);
    return StepTimeField(direction, f_.beginTime, unit, f_.beginTimeText, 1);
}

namespace {

// "h:mm" or "hh:mm", blanks around it allowed; -1 when it is no time of day.
int ParseTypedTime(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    const size_t colon = text.find(':');
    // The size test demands exactly two characters after the colon: "7:05" gives 705, while "7:5"
    // is refused.
    if (colon == std::string_view::npos || colon < 1 || colon > 2 || text.size() != colon + 3)
        return -1;
    int hour = 0, minute = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i == colon)
            continue;
        // A second colon ends here too, since only the first one is skipped.
        if (text[i] < '0' || text[i] > '9')
            return -1;
        int& field = i < colon ? hour : minute;
        field = field * 10 + (text[i] - '0');
    }
    return hour <= 23 && minute <= 59 ? hour * 100 + minute : -1;
}

} // namespace

// The text is kept as typed even when it is no time, and the last valid time stays in force. After
// 8:00, typing "8:" shows "8:" but still reports from 800, until ShowTimesInUse writes the time
// back. Parsing must come before the move, which empties the text.
void THistoryPageModel::TypeTime(bool end, std::string text) {
    const int hhmm = ParseTypedTime(text);
    if (hhmm >= 0)
        (end ? f_.endTime : f_.beginTime) = hhmm;
    (end ? f_.endTimeText : f_.beginTimeText) = std::move(text);
}

void THistoryPageModel::ShowTimesInUse() {
    f_.beginTimeText = FormatHHMM(f_.beginTime);
    f_.endTimeText = FormatHHMM(f_.endTime);
}

void THistoryPageModel::SetAllPriorities(bool checked) {
    f_.types[static_cast<size_t>(THistoryTypeBox::AllPriorities)] = checked;
    f_.priorities.fill(checked);
}

// Keeps the all-priorities box in step: clearing one priority clears it, and checking the last one
// missing sets it. Left on after a clear, the box would still put its letter into TypeText.
void THistoryPageModel::SetPriority(int priority, bool checked) {
    if (priority < 1 || priority > kHistoryPriorityCount)
        return;
    f_.priorities[static_cast<size_t>(priority - 1)] = checked;
    bool all = true;
    for (bool p : f_.priorities)
        all = all && p;
    if (!checked)
        f_.types[static_cast<size_t>(THistoryTypeBox::AllPriorities)] = false;
    else if (all)
        f_.types[static_cast<size_t>(THistoryTypeBox::AllPriorities)] = true;
}

// The letter comes from the box's position, so the order of THistoryTypeBox must match the letters
// in ParseEventTypes. With nothing checked the text is empty, which that parser reads as every
// event.
std::string THistoryPageModel::TypeText() const {
    std::string text;
    for (int i = 0; i < kHistoryTypeBoxCount; ++i)
        if (f_.types[static_cast<size_t>(i)])
            text.push_back(static_cast<char>('A' + i));
    for (int p = 1; p <= kHistoryPriorityCount; ++p)
        if (f_.priorities[static_cast<size_t>(p - 1)])
            text.push_back(static_cast<char>('0' + p));
    return text;
}

std::string THistoryPageModel::PartitionText() const {
    std::string text;
    for (int p = 0; p < kHistoryPartitionCount; ++p)
        if (f_.partitions[static_cast<size_t>(p)])
            text.push_back(p < 10 ? static_cast<char>('0' + p) : 'A');
    return text;
}

// Both boxes empty mean "0" up to the highest account, and a start alone means that one account.
// An end alone is an error. Both outputs are written even when the range is refused.
Status ResolveAccountRange(std::string_view startText, std::string_view endText, const TLangueTable& texts,
                           std::string* start, std::string* end) {
    *start = AccountBox(startText);
    *end = AccountBox(endText);
    if (start->empty() && end->empty()) {
        start->assign(1, '0');
        ReadHighestAccount(*end);
        return Status::OK();
    }
    if (end->empty()) {
        *end = *start;
        return Status::OK();
    }
    // Order is length first, so "99" to "130" is valid and "130" to "99" is not.
    if (start->empty() || CompareLengthFirst(*start, *end) == 3)
        return Status::InvalidArgument(texts.TxtInvalidIntervalAccount.str());
    return Status::OK();
}

// The request is built in a local and handed over only on success, so a failure leaves the
// caller's request as it was. Warnings and the address are cleared first and may be filled even
// when an error follows.
Status THistoryPageModel::PrepareReport(const Session& session, const TLangueTable& texts, THistoryRequest* request,
                                        std::string* composerAddress, std::vector<std::string>* warnings) const {
    warnings->clear();
    composerAddress->clear();
    if (!CanPrint())
        return Status::InvalidArgument("no report kind chosen");
    // A missing period folder only warns; the report can still go ahead.
    if (!PeriodFolderExists(f_.beginDate))
        warnings->push_back(texts.TxtStartDateIsNot);
    if (!PeriodFolderExists(f_.endDate))
        warnings->push_back(texts.TxtEndDateIsNot);

    THistoryRequest r;
    if (Status s = ResolveAccountRange(f_.startAccount, f_.endAccount, texts, &r.startAccount, &r.endAccount); !s.ok())
        return s;
    if (r.startAccount == r.endAccount) {
        TClientRecord client;
        int32_t recno = -1;
        LoadClient(r.startAccount, recno, client, session);
        *composerAddress = client.ClientEmail.str();
    }
    std::array<std::string, kHistoryGroupCount> groups;
    // Packs the chosen groups to the front: an empty first box and "7" in the second give "7" in
    // slot 0.
    size_t used = 0;
    for (const std::string& g : f_.groups)
        if (!g.empty())
            groups[used++] = g;
    // Only the first box counts here, and its group's address replaces that of a single account.
    if (!f_.groups[0].empty())
        *composerAddress = ReadGroupEmail(f_.groups[0]);
    // A negative operator number is passed as 0. Without a common account the report stops here.
    if (!GroupListsIntersect(groups, &r.groupFile, session.op.Number < 0 ? 0 : session.op.Number))
        return Status::NotFound(texts.TxtNoEventForThis.str());

    r.kind = static_cast<THistoryKind>(f_.kind);
    r.beginDate = f_.beginDate;
    r.endDate = f_.endDate;
    r.beginTime = f_.beginTime;
    r.endTime = f_.endTime;
    r.daily = f_.daily;
    r.partitions = PartitionText();
    r.types = TypeText();
    r.codeText = f_.code;
    r.emergencyOnly = f_.emergency;
    r.title = f_.title;
    r.excludeGroup = f_.excludeGroup;
    *request = std::move(r);
    return Status::OK();
}

// A period that fails the check returns that status without `begin` being called.
Status ReindexListedPeriod(std::string_view period, const std::function<bool()>& begin) {
    // Not held through the run: a month deleted after the check has no events to reindex (NotFound).
    if (Status s = CheckPeriodListed(period); !s.ok())
        return s;
    return ReindexPeriod(period, begin);
}

} // namespace korv
