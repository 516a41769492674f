// Account maintenance: deleting an account with everything attached to it, moving an account to a
// new number, moving one partition of an account to another partition number.
//
// Each operation refuses before it changes anything when the account is unknown (or hidden from the
// operator), a number is taken, a partition number is wrong or another station holds an account in
// \KORV\CLIENT.LCK (the holder is named); the operator confirms through the prompter. Every account
// number it touches stays locked for the session while it works.
//
// All or nothing where it matters:
//   - delete: every file of the account (AccountFiles.h) is held first, so that a file another station
//     keeps makes the delete give up with nothing changed; then the account leaves the indexes, and
//     only then are its records released (notice contact, schedules and temporary markers, test
//     signal, guard tour, user lists, code tables, armed states), which can no longer be reached.
//   - renumber: the account is saved under its new number first; its files move (note included);
//     then the old number is removed. A failure before that point moves the files back and removes
//     the new number: the account stays as it was. The records that name the account (code notes,
//     notice contact, guard tour, test signal, schedules, code and user blocks), the events of every
//     month, the group lists and the armed states follow; a failure there is reported, the renumbering
//     stands.
//   - move partition: the partition's own files (closing delay, deactivation, temporary-schedule
//     marker) move with it and its armed state follows; the account record is the commit.
#pragma once

#include "platform/Status.h"
#include "store/config/Config.h"
#include "store/config/Session.h"

#include <functional>
#include <string>
#include <string_view>

namespace korv {

struct TMaintenanceContext {
    const Session& session;
    const TCompanyConfig& config;
    // The confirmation (Yes/No) of an operation; none: the prompter asks.
    std::function<bool(std::string_view question)> confirm;
    // Shown while the work goes on: the wait panel of a delete, "Changing Accounts" of a renumbering
    // (with the month being renumbered), hidden with an empty text.
    std::function<void(std::string_view text)> progress;
    // How long a file or the lock table held by another station is waited for.
    int waitMs = 5000;
};

enum class TMaintenanceResult {
    Done,
    Unknown,  // the account does not exist (or the operator may not see it)
    Exists,   // the new number (account or partition) is taken
    Invalid,  // a partition number that is not 0..10
    Locked,   // another station holds an account: its holder was shown
    Declined, // the operator answered No
    Failed,   // nothing changed, or (renumber) the records could not follow: `problem` says why
};

struct TMaintenanceOutcome {
    TMaintenanceResult result = TMaintenanceResult::Failed;
    // Why it failed, or what could not follow a change that stands (Done with a problem).
    Status problem;
};

// Deletes `account` (the stored form). Shows "The account is deleted" when done.
TMaintenanceOutcome DeleteAccount(std::string_view account, const TMaintenanceContext& ctx);

// Moves `oldAccount` to `newAccount` (stored forms), with its files, records, events and groups.
TMaintenanceOutcome ChangeAccountNumber(std::string_view oldAccount, std::string_view newAccount,
                                        const TMaintenanceContext& ctx);

// Moves partition `oldPartition` of `account` to `newPartition`. The three texts are taken as typed:
// the account is not put through the typed rule ("0123" is account 0123), the partitions must read
// as integers 0..10, and the new partition must have no schedule, users or codes.
TMaintenanceOutcome ChangePartitionNumber(std::string_view account, std::string_view oldPartition,
                                          std::string_view newPartition, const TMaintenanceContext& ctx);

} // namespace korv
