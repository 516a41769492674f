#include "store/config/Session.h"

namespace korv {

bool CheckOperatorRight(const Session& session, int right) {
    // Rights belong to a logged-in operator only: the level stays in the session after a logout.
    const TOperatorEntry& op = session.op;
    if (op.InUse == 0 || op.Level < 'A' || op.Level > 'M')
        return false;
    TSecurityRecord r;
    if (!ReadSecurityFile(r))
        return false;
    return LevelHasRight(r, op.Level, right);
}

} // namespace korv
