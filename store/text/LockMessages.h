// What an operator is told when a key of a lock table is refused: the holder's operator and
// computer, in the texts of the station's language.
#pragma once

#include "platform/Status.h"
#include "store/base/LockFiles.h"
#include "store/text/LangueTable.h"

#include <string>
#include <string_view>

namespace korv {

// The holder message of USER.LCK, CLIENT.LCK, BNOTE.LCK and GENERAL.LCK ("Operator number: N" and
// the table's own tail, then the holder's computer); empty for the other tables (EVT.LCK).
std::string LockHolderMessage(const TLangueTable& texts, std::string_view lockFile, const TLockEntry& holder);

// TakeLock, with what an operator is to be told when the key is not taken: Refused carrying the
// holder message (empty for a table that has none) or the full-table message, or the failure's
// Status. The operator's layer beeps for a refusal and shows the message (platform::TellRefusal).
// *holder (when given) receives the holder.
[[nodiscard]] Status TakeLockTold(std::string_view lockFile, std::string_view key, const TLockOwner& owner,
                                  TLockEntry* holder = nullptr);

} // namespace korv
