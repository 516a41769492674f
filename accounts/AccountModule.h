// The accounts module as a whole: which management tabs and items the logged-in operator gets, the
// account count, and the reindex of the account indexes.
#pragma once

#include "platform/Status.h"
#include "store/config/Session.h"

#include <optional>
#include <string>
#include <string_view>

namespace korv {

// The management panel's tabs, in their order.
enum class TManagementTab { Add, Modify, Delete, ChangeNumber, ChangePartition, Import, Lists };
inline constexpr int kManagementTabCount = 7;

// The rights of accounts management (rights of the security page).
inline constexpr int kRightAccountAdd = 5;
inline constexpr int kRightAccountModify = 6;
inline constexpr int kRightAccountDelete = 7;
inline constexpr int kRightAccountChangeNumber = 8;
inline constexpr int kRightAccountLists = 9;

struct TManagementAccess {
    bool tab[kManagementTabCount] = {};
    // The tab in front after the module is prepared: the first granted of Add, Modify, Delete and
    // Change account number, else Change partition number, else Lists; Add when none is granted.
    TManagementTab active = TManagementTab::Add;
    bool billingTab = false;  // the dossier's billing tab: levels A, B and C
    bool reindexItem = false; // level A
};

// What `session` may use, asked of the security file now.
TManagementAccess ManagementAccessFor(const Session& session);

// "<count> Accounts": the number of accounts in CLIENT.MDP and the text table's word.
std::string AccountCountText();

// The add tab's number (typed text, station bytes): its stored form, or nullopt once the operator was
// told why not: "Invalid number" (beep) for an empty text or one with another character than 0-9,
// A-F, a-f; the conversion error for a number that fits neither reading of the typed rule.
std::optional<std::string> AddTabNumber(std::string_view typed);
// A number typed on the find, delete or renumber tab: its stored form, or nullopt once the
// conversion error was shown.
std::optional<std::string> TypedNumberShown(std::string_view typed);

enum class TRenumberFields { Ready, OldMissing, NewMissing };
// The renumber tab's check: the first empty field (a beep), else Ready.
TRenumberFields CheckRenumberFields(std::string_view oldTyped, std::string_view newTyped);

// The reindex item: takes key "16" of GENERAL.LCK (the holder is shown when another station has it),
// asks "Reindex clients data files?", and on Yes rebuilds the account indexes; the key is freed in
// every case once taken. Declined or refused: OK. A reindex that failed: its reason, told to the
// operator as well.
[[nodiscard]] Status ReindexAccounts(const Session& session);

} // namespace korv
