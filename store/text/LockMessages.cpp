/*
 * Takes a key of a lock table and turns the outcome into a Status an operator can be shown:
 * TakeLockTold passes the entry found by TakeLock to LockHolderMessage, which picks its wording by
 * the table's file.
 */
#include "store/text/LockMessages.h"

#include "platform/Paths.h"

namespace korv {

namespace {

// Compares resolved data paths rather than the names as given, so two spellings that DataPath maps
// to one path count as the same table.
bool SameDataFile(std::string_view a, std::string_view b) {
    return platform::DataPath(a) == platform::DataPath(b);
}

} // namespace

std::string LockHolderMessage(const TLangueTable& texts, std::string_view lockFile, const TLockEntry& holder) {
    TLangueField tail;
    if (SameDataFile(lockFile, kUserLockFile))
        tail = TLangueField::TxtHasLoggedInOn;
    else if (SameDataFile(lockFile, kClientLockFile))
        tail = TLangueField::TxtHasLockedThisAccount;
    else if (SameDataFile(lockFile, kNoteLockFile))
        tail = TLangueField::TxtHasLockedThisNote;
    else if (SameDataFile(lockFile, kGeneralLockFile))
        tail = TLangueField::TxtHasExitFromKorvane;
    else
        return std::string();
    std::string msg(GetLangueText(texts, TLangueField::TxtOperatorNumber));
    msg += ": " + std::to_string(holder.operatorNumber);
    msg += GetLangueText(texts, tail);
    msg += "\n";
    msg += GetLangueText(texts, TLangueField::TxtTheComputerNameIs);
    msg += holder.computerName;
    return msg;
}

Status TakeLockTold(std::string_view lockFile, std::string_view key, const TLockOwner& owner, TLockEntry* holder) {
    TLockEntry found;
    Status failure;
    const LockTake t = TakeLock(lockFile, key, owner, &found, &failure);
    if (holder)
        *holder = found;
    switch (t) {
    case LockTake::Taken:
        return Status::OK();
    case LockTake::Held:
        return Status::Refused(LockHolderMessage(*CurrentLangue(), lockFile, found));
    case LockTake::TableFull:
        return Status::Refused(LockTableFullMessage(lockFile, LockKey(key)));
    case LockTake::Failed:
        break;
    }
    // Only Failed gets here. A failure whose Status still reads ok is replaced by an IOError,
    // since returning it unchanged would tell the caller that the key was taken.
    return failure.ok() ? Status::IOError(std::string(lockFile) + ": the key cannot be taken") : failure;
}

} // namespace korv
