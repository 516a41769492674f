// The searches through the account search copies (SearchCopies.h) and the reindex that rebuilds
// every account index from CLIENT.MDC.
//
// \KORV\PROGRESS.LCK: one byte, the progress 0..70 of a running reindex, read by the other
// stations' WaitForReindex.
#pragma once

#include "platform/Status.h"
#include "store/accounts/Clients.h"
#include "store/accounts/SearchCopies.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace korv {

// The next record after `position` (-1: from the start) whose entry of the kind's index contains
// the normalised text and that ReadClientRecord reads for `session` (hidden accounts are passed
// over). Found: the record holds it and `position` is its number. Not found (also for an empty
// text, an unknown kind or an index that cannot be read): false, the record and the position as
// they were.
bool SearchClientForward(int kind, std::string_view text, int32_t& position, TClientRecord& r, const Session& session);
// The same towards record 0; a position of 0 or -1 finds nothing.
bool SearchClientBackward(int kind, std::string_view text, int32_t& position, TClientRecord& r, const Session& session);

// Rebuilds CLIENT.MDX, CLIENT.MDP and the three search copies from CLIENT.MDC, after blanking the
// records CLIENT.FL lists. Holds GENERAL.LCK key "15" and publishes PROGRESS.LCK meanwhile. The
// new files are built aside and take the old ones' place only when complete, so a failure or a
// crash leaves the previous indexes in place. A missing CLIENT.MDC becomes one empty record.
// The caller holds key "16" around it (the dossier's reindex button) so that lookups wait.
[[nodiscard]] Status ReindexClients();

} // namespace korv
