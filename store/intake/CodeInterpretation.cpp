/*
 * Turns a received alarm code into the content of an event: its text, type, priority, procedure
 * and notice contact. InterpretAlarmCode drives the other steps. It looks the code up, lets an
 * inactive account or a deactivation end the work early, copies the found entry into the event,
 * has the schedule or guard round adjust the type, then names the user and finally marks the area
 * armed or disarmed. Each step reads the type the previous one left, so their order matters.
 * ApplySpecialCode stands apart and serves events the intake raises itself, for which no code was
 * received.
 */
#include "store/intake/CodeInterpretation.h"

#include "store/accounts/Users.h"
#include "store/base/TextHelpers.h"
#include "store/config/Config.h"
#include "store/text/LangueTable.h"

#include <string>

namespace korv {

namespace {

// Fixed texts: they have no field in the text table.
constexpr std::string_view kUnauthorizedText = "(Unauthorized)";
constexpr std::string_view kAutoTestPointerText = " *** AUTO TEST POINTER = ";

void AppendText(ShortString<kEventTextCapacity>& text, std::string_view more) {
    std::string t = text.str();
    t += more;
    text = t;
}

} // namespace

bool CheckInactiveOrDeactivated(TClientRecord& client, int32_t clientRecordNumber, std::string_view code,
                                const TCodeSearchResult& search, TEventRecord& event) {
    // A negative record number means there is no client record to ask, so only the deactivation
    // markers are consulted. An inactive account wins over any marker.
    if (clientRecordNumber >= 0 && IsClientInactive(clientRecordNumber) != 0) {
        // The text takes the account number here, before the account is emptied below; afterwards
        // it would show blank brackets.
        event.text = std::string(10, ' ') + "[" + client.Account.str() + "  " + std::string(code) + "] " +
                     std::string(CurrentLangue()->TxtInactiveAccountCode.view());
        event.type = kEventInactiveAccount;
        client.Account.Clear();
        return true;
    }
    std::string pattern;
    const std::string partition = std::to_string(event.partition);
    bool marked = ReadCodeDeactivation(client.Account.view(), partition, pattern);
    // Only a missing partition marker sends the test on to the whole account's marker.
    if (!marked && partition != "0" && !CodeDeactivationExists(client.Account.view(), partition))
        marked = ReadCodeDeactivation(client.Account.view(), "0", pattern);
    if (!marked)
        return false;
    // A marker with an empty pattern covers every code of the partition and means test mode; one
    // with a pattern stops just the codes that match it.
    if (pattern.empty()) {
        const auto texts = CurrentLangue(); // the text viewed below stays alive with it
        const std::string_view what =
            search.found ? search.entry.CodeDescription.view() : texts->TxtThisAlarmCodeIs.view();
        event.text = std::string(CurrentLangue()->TxtTest.view()) + " (" + std::string(what) + ")";
        PrefixCodeToText(code, event.text);
        event.type = kEventTestMode;
        return true;
    }
    if (!MatchCodePattern(pattern, code))
        return false;
    event.text = CurrentLangue()->TxtInactiveAccountCode.view();
    PrefixCodeToText(code, event.text);
    event.type = kEventDeactivatedCode;
    return true;
}

// The notice offset is written only when a notice is due, so the event must arrive cleared or an
// old contact would stay in it.
void FillEventFromCode(const TClientRecord& client, const TCodeEntry& entry, TEventRecord& event,
                       const TCompanyConfig& config) {
    event.text = entry.CodeDescription.view();
    event.type = entry.CodeType;
    event.priority = entry.Priority;
    event.ticketKind = static_cast<int8_t>(entry.TicketKind);
    event.codeNoteRecord = entry.NoteLink;
    event.delay = entry.Delay;
    // Character k of the configuration's notice priorities stands for priority k (0 has none).
    const std::string_view priorities = config.NoticePriorities.view();
    const int p = entry.Priority;
    // With priorities "0100", priority 2 reads index 1, finds '1' and gets the contact. Priority
    // 0, or one past the end of the text, fails the range test before the index is used.
    if (entry.NoticeFlag != 0 || (p >= 1 && p <= static_cast<int>(priorities.size()) && priorities[p - 1] == '1'))
        event.noticeOffset = client.NoticeContact;

    bool second = false;
    // Equal bounds switch off the weekend rule as well as the window.
    if (entry.WindowStart != entry.WindowEnd) {
        TTimeRec time;
        ReadLocalTime(time);
        TDateRec today;
        ReadLocalDate(today);
        const int now = TimeToHHMM(time), start = entry.WindowStart, end = entry.WindowEnd;
        // Both bounds count as inside. For 2200 to 600, 2330 passes by the start and 530 by the
        // end, while 1200 fails both.
        const bool inside = start < end ? (start <= now && now <= end) : (now >= start || now <= end);
        second = inside || today.dayOfWeek == 0 || today.dayOfWeek == 6;
    }
    event.procedure = second ? entry.Procedure2.view() : entry.Procedure1.view();
}

void AnnotateEventUser(const TClientRecord& client, std::string_view code, int weekday, TEventRecord& event) {
    const uint8_t type = event.type;
    if (type != kEventGuardRound && type != kEventOpening && type != kEventClosing && type != kEventOpeningOutside &&
        type != kEventClosingOutside && type != kEventGuardRoundMissing)
        return;
    TUserEntry user;
    if (FindUserByCode(client, code, user)) {
        AppendText(event.text, " " + std::string(CurrentLangue()->TxtBy.view()) + " " + user.UserName.str());
        // A hot user is settled first, so allowed days and absence are not checked for one. For
        // others they are checked only on an opening that is still kEventOpening, not on one
        // outside the schedule.
        if (user.HotUser != 0) {
            AppendText(event.text, " " + std::string(CurrentLangue()->TxtHotUser3.view()));
            event.type =
                (type == kEventOpening || type == kEventOpeningOutside) ? kEventHotUserOpening : kEventHotUserClosing;
        } else if (type == kEventOpening) {
            TDateRec today;
            ReadLocalDate(today);
            // A weekday outside 0 to 6 counts as not allowed and never reaches the array. This
            // weekday may come from the schedule, whereas absence is judged by today's date.
            const bool dayAllowed = weekday >= 0 && weekday < 7 && user.AuthorisedDays[weekday] != 0;
            if (!dayAllowed || IsUserAbsent(user.AbsenceBegin, user.AbsenceEnd, today)) {
                AppendText(event.text, " " + std::string(kUnauthorizedText));
                event.type = kEventUnauthorizedOpening;
            }
        }
    }
    // Tests the type as changed above: an outside opening by a hot user is now
    // kEventHotUserOpening and gets no unscheduled note.
    if (event.type == kEventOpeningOutside || event.type == kEventClosingOutside ||
        event.type == kEventGuardRoundMissing)
        AppendText(event.text, " " + std::string(CurrentLangue()->TxtUnscheduled.view()));
}

void PrefixCodeToText(std::string_view code, ShortString<kEventTextCapacity>& text) {
    // Code "123" gets four blanks. The size test keeps the unsigned subtraction from wrapping for
    // codes longer than seven.
    std::string t(code.size() < 7 ? 7 - code.size() : 0, ' ');
    t += code;
    t += " > ";
    t += text.view();
    text = t;
}

bool InterpretAlarmCode(TClientRecord& client, int32_t& clientRecordNumber, std::string& code, TEventRecord& event,
                        TCodeInterpretHooks& hooks, const TCompanyConfig& config, TCodeSearchResult* search) {
    StripLeadingZeros(code);
    TCodeSearchResult local;
    TCodeSearchResult& found = search ? *search : local;
    // The search may move client and record number to a redirect's account, so the checks below
    // apply to the account it ends on.
    SearchCodeTable(client, clientRecordNumber, code, found, hooks);

    // Comes before the test for an unknown code, so an unknown code on an inactive account is
    // reported as inactive.
    if (CheckInactiveOrDeactivated(client, clientRecordNumber, code, found, event)) {
        code.clear();
        return false;
    }
    if (!found.found) {
        // The length is counted after leading zeros are stripped. This reset case leaves the
        // procedure as it was.
        if (code.size() == 7 && code[0] == 'R') {
            event.type = kEventNoProcedure;
            event.text = CurrentLangue()->TxtReset.view();
        } else {
            event.type = kEventUnknownCode;
            event.text = CurrentLangue()->TxtThisAlarmCodeIs.view();
            event.procedure = kAllProcedureSteps;
        }
        PrefixCodeToText(code, event.text);
        code.clear();
        return false;
    }

    FillEventFromCode(client, found.entry, event, config);
    TDateRec today;
    ReadLocalDate(today);
    // Today's weekday stands unless the schedule's evaluation replaces it with the day it judged
    // by.
    int weekday = today.dayOfWeek;
    switch (event.type) {
    case kEventOpening:
    case kEventClosing:
        if (hooks.IsScheduleActive(client))
            hooks.EvaluateScheduleEvent(client, event.type == kEventOpening, event.type, weekday);
        break;
    case kEventTestSignal:
        // A negative link has no record to restamp, so its value is shown in the event's text
        // instead.
        if (client.TestSignalLink >= 0)
            hooks.RestampAutoTest(client.TestSignalLink);
        else
            AppendText(event.text, std::string(kAutoTestPointerText) + std::to_string(client.TestSignalLink));
        break;
    case kEventGuardRound:
        hooks.CheckGuardRoundEvent(client.GuardTourLink, event.type);
        break;
    default:
        break;
    }

    AnnotateEventUser(client, code, weekday, event);
    PrefixCodeToText(code, event.text);

    // Runs on the final type, so an unauthorized or hot user's opening still disarms the area. The
    // event's date and time must already be set, as they are stored with the state.
    switch (event.type) {
    case kEventOpening:
    case kEventOpeningOutside:
    case kEventHotUserOpening:
    case kEventUnauthorizedOpening:
        hooks.SetAreaDisarmed(client.Account.view(), client.CurrentPartition, event.date, event.time);
        break;
    case kEventClosing:
    case kEventClosingOutside:
    case kEventHotUserClosing:
        hooks.SetAreaArmed(client.Account.view(), client.CurrentPartition, event.date, event.time);
        hooks.EraseClosingDelay(client.Account.view(), client.CurrentPartition);
        break;
    default:
        break;
    }
    return true;
}

// `type` selects the code entry and is not written to the event, whose own type and text the
// caller sets. When no entry is found, priority and note link stay as they were.
void ApplySpecialCode(int32_t firstBlock, uint8_t type, TEventRecord& event) {
    TCodeEntry e;
    if (!FindFirstCodeOfType(firstBlock, type, e)) {
        event.procedure = kAllProcedureSteps;
        return;
    }
    event.procedure = e.Procedure1;
    event.priority = e.Priority;
    event.codeNoteRecord = e.NoteLink;
}

} // namespace korv
