/*
 * Works out what the logged-in operator may use in account management, checks the numbers typed
 * there and runs the index rebuild under a lock. Access is computed from the session on each call
 * and returned by value, so nothing is cached here. The typed-number functions and the rebuild
 * tell the operator about refusals themselves through the prompter, so a caller need not show them
 * again.
 */
#include "accounts/AccountModule.h"

#include "accounts/AccountNumbers.h"
#include "platform/Services.h"
#include "store/accounts/AccountIndexes.h"
#include "store/accounts/Clients.h"
#include "store/base/LockFiles.h"
#include "store/text/LangueTable.h"
#include "store/text/LockMessages.h"

namespace korv {

TManagementAccess ManagementAccessFor(const Session& session) {
    TManagementAccess a;
    // The enum value is the index into `tab`, so kManagementTabCount must grow with
    // TManagementTab.
    auto set = [&a](TManagementTab t, bool on) { a.tab[static_cast<int>(t)] = on; };
    const bool add = CheckOperatorRight(session, kRightAccountAdd);
    const bool modify = CheckOperatorRight(session, kRightAccountModify);
    const bool remove = CheckOperatorRight(session, kRightAccountDelete);
    const bool change = CheckOperatorRight(session, kRightAccountChangeNumber);
    const bool lists = CheckOperatorRight(session, kRightAccountLists);
    // Without a login the level matches no letter, which leaves import, billing and reindex off.
    const char level = session.IsLoggedIn() ? session.op.Level : '\0';
    set(TManagementTab::Add, add);
    set(TManagementTab::Modify, modify);
    set(TManagementTab::Delete, remove);
    set(TManagementTab::ChangeNumber, change);
    set(TManagementTab::ChangePartition, change);
    set(TManagementTab::Import, level == 'A');
    set(TManagementTab::Lists, lists);
    // Each granted tab was made active in turn, Add last: the first granted of this order wins.
    if (add)
        a.active = TManagementTab::Add;
    else if (modify)
        a.active = TManagementTab::Modify;
    else if (remove)
        a.active = TManagementTab::Delete;
    else if (change)
        a.active = TManagementTab::ChangeNumber;
    else if (lists)
        a.active = TManagementTab::Lists;
    a.billingTab = level == 'A' || level == 'B' || level == 'C';
    a.reindexItem = level == 'A';
    return a;
}

std::string AccountCountText() {
    return std::to_string(CountClients()) + " " + CurrentLangue()->TxtAccounts.str();
}

// The character test comes first because the typed rule is looser: it would read " 12" as 12,
// which is refused here. A text that passes can still fail the rule, as "FFFFFFFFF" does by
// exceeding 32 bits.
std::optional<std::string> AddTabNumber(std::string_view typed) {
    platform::Prompter& prompter = *platform::CurrentServices().prompter;
    if (!IsNewAccountText(typed)) {
        prompter.Beep();
        prompter.Show(CurrentLangue()->TxtInvalidNumber.view());
        return std::nullopt;
    }
    return TypedNumberShown(typed);
}

std::optional<std::string> TypedNumberShown(std::string_view typed) {
    std::optional<std::string> number = ApplyTypedAccountRule(typed);
    if (!number)
        platform::CurrentServices().prompter->Show(TypedAccountError(typed));
    return number;
}

TRenumberFields CheckRenumberFields(std::string_view oldTyped, std::string_view newTyped) {
    // Only emptiness is tested, the old number first, so two empty fields give OldMissing.
    const TRenumberFields check = oldTyped.empty()   ? TRenumberFields::OldMissing
                                  : newTyped.empty() ? TRenumberFields::NewMissing
                                                     : TRenumberFields::Ready;
    if (check != TRenumberFields::Ready)
        platform::CurrentServices().prompter->Beep();
    return check;
}

Status ReindexAccounts(const Session& session) {
    // Taken before the question, so the key stays held while the operator decides. A refusal
    // returns OK because it has already been told.
    if (Status held = TakeLockTold(kGeneralLockFile, kLockKeyIndexReaders, session.LockOwner()); !held.ok()) {
        platform::TellRefusal(*platform::CurrentServices().prompter, held);
        return Status::OK();
    }
    Status s;
    platform::Prompter& prompter = *platform::CurrentServices().prompter;
    if (prompter.Ask(CurrentLangue()->TxtReindexClientsDataFiles, platform::Prompter::Buttons::YesNo,
                     platform::Prompter::Answer::No) == platform::Prompter::Answer::Yes)
        s = ReindexClients();
    // Every path after the lock is taken must reach this line; an early return above would keep
    // the key.
    ReleaseLock(kGeneralLockFile, kLockKeyIndexReaders);
    if (!s.ok())
        prompter.Show("The accounts could not be reindexed: " + s.message());
    return s;
}

} // namespace korv
