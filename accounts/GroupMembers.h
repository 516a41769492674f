// The member files of an account's groups, brought in line with its group slots when the dossier
// is saved.
#pragma once

#include "platform/Status.h"
#include "store/accounts/Clients.h"

#include <string_view>

namespace korv {

// Brings the member files of the groups whose slots differ between `saved` and `*current` to the
// current slots: `account` inserted into the lists of the groups joined, deleted from those left.
// The first failure (every change is tried). A group joined here that another station deleted
// meanwhile is not made again: before anything is written, its slot is cleared in *current and the
// save is refused naming it, so that the operator sees the list as it is and saves again.
[[nodiscard]] Status SaveGroupMembers(std::string_view account, const TGroupSlots& saved, TGroupSlots* current);

} // namespace korv
