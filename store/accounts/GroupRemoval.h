// Removing a group from the accounts that name it. A group's files go only once no account's group
// slots name it: a slot naming a group that is gone would drop the account from that group's
// operators' and installers' view without anyone having decided so.
#pragma once

#include "platform/Status.h"
#include "store/config/Session.h"

#include <string>
#include <string_view>
#include <vector>

namespace korv {

// The accounts (in record order) whose group slots name the group. *readable (when given) is false
// when the account file could not be read through: the list may then be short.
std::vector<std::string> AccountsNamingGroup(std::string_view group, bool* readable = nullptr);

// Empties every slot naming the group in every account, takes the account out of the group's
// member list and saves the account as the session's change. All accounts are tried; the first
// failure comes back (the accounts not saved still name the group).
[[nodiscard]] Status ClearGroupFromAccounts(std::string_view group, const Session& session);

} // namespace korv
