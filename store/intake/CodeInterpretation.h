// Interpreting a received alarm code: what the code found in the account's tables (AlarmCodes.h)
// means for the event the intake is building (text, type, priority, procedure, notice contact), the
// inactive account and the deactivations, and the user who opened or closed.
#pragma once

#include "store/accounts/AlarmCodes.h"
#include "store/accounts/Clients.h"
#include "store/config/Config.h"
#include "store/events/EventDatabase.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace korv {

// The inactive account and the deactivations. True when one applies; the event's text and type
// then say which (18 inactive account, with the client's account emptied so that the event goes
// to account "0"; 17 test mode; 19 deactivated code). The event's partition names the marker; when
// <account>.Z<partition> does not exist <account>.Z0 is read instead.
bool CheckInactiveOrDeactivated(TClientRecord& client, int32_t clientRecordNumber, std::string_view code,
                                const TCodeSearchResult& search, TEventRecord& event);

// Text, type, priority, ticket kind, code-note link and delay from the entry; the account's notice
// contact when the entry's notice flag is set or the configuration sends notices for the event's
// priority; procedure 2 when now (hhmm) lies in the entry's window (across midnight when the start
// is later than the end) or today is Saturday or Sunday, else procedure 1 (always 1 when start and
// end are equal).
void FillEventFromCode(const TClientRecord& client, const TCodeEntry& entry, TEventRecord& event,
                       const TCompanyConfig& config);

// For types 3, 4, 5, 12, 13 and 30: the user whose user number is the code, in the current
// partition, is named in the text ("By"); a hot user turns an opening into 28 and any other into
// 29; an opening by a user not allowed on `weekday` (0 = Sunday) or absent today is 32,
// "(Unauthorized)". Types 12, 13 and 30 then get "(Unscheduled)".
void AnnotateEventUser(const TClientRecord& client, std::string_view code, int weekday, TEventRecord& event);

// text := the code padded with leading blanks to seven characters, " > " and the text.
void PrefixCodeToText(std::string_view code, ShortString<kEventTextCapacity>& text);

// The one entry point of the event intake: what the received `code` means for the client's current
// partition (the working partition the intake chose; the event's partition is the one received).
// Fills the event's text, type, priority, procedure, delay, ticket kind, code-note link and notice
// offset; may move the event to a redirect's account (client and `clientRecordNumber` change) or to
// account "0" (the client's account is emptied for an inactive account). True when a code entry
// matched and applies; false for an unknown code (type 11 with every step, or 1 "Reset"), an
// inactive account or a deactivation, and `code` is then emptied. Openings and closings are judged
// against the schedule and mark the armed state through `hooks`; `search` (when given) receives
// where the code was found.
// The notice contact follows the configuration's notice priorities (`config`).
bool InterpretAlarmCode(TClientRecord& client, int32_t& clientRecordNumber, std::string& code, TEventRecord& event,
                        TCodeInterpretHooks& hooks, const TCompanyConfig& config, TCodeSearchResult* search = nullptr);

// For the intake's own events (late opening 4, late closing 5, missing test signal 2, missing guard
// round 3): the first entry of the chain from `firstBlock` of that type whose procedure 1 is not
// blank gives the event its procedure 1, priority and code-note link; none gives every step.
void ApplySpecialCode(int32_t firstBlock, uint8_t type, TEventRecord& event);

} // namespace korv
