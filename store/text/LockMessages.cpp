#include "store/text/LockMessages.h"

#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "platform/Services.h"

namespace korv {

namespace {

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

LockTake TakeLockShown(std::string_view lockFile, std::string_view key, const TLockOwner& owner, TLockEntry* holder) {
    TLockEntry found;
    const LockTake t = TakeLock(lockFile, key, owner, &found);
    if (holder)
        *holder = found;
    if (t != LockTake::Held && t != LockTake::TableFull)
        return t;
    platform::Prompter& prompter = *platform::CurrentServices().prompter;
    prompter.Beep();
    const std::string msg = t == LockTake::Held ? LockHolderMessage(*CurrentLangue(), lockFile, found)
                                                : LockTableFullMessage(lockFile, LockKey(key));
    if (!msg.empty())
        prompter.Show(msg);
    return t;
}

bool AcquireLockShown(std::string_view lockFile, std::string_view key, const TLockOwner& owner) {
    return TakeLockShown(lockFile, key, owner) == LockTake::Taken;
}

} // namespace korv
