// Accounts that must be new, stored together (the import): each claimed under one hold of the index.
#pragma once

#include "platform/Status.h"
#include "store/accounts/Clients.h"
#include "store/config/Session.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korv {

// An account that must be new (the import): the record to store, and what became of it.
struct TNewClient {
    TClientRecord record;
    int32_t recno = -1;  // the record it was stored in
    bool exists = false; // it existed already, or a dossier adding it holds its key: nothing was taken
};

// Which of `accounts` are in CLIENT.MDX now (one read of it, as FindClientRecord matches).
// False for all when it cannot be read.
std::vector<bool> ClientsInIndex(const std::vector<std::string>& accounts);

// Stores each account of `clients` that does not exist yet. Its index entry and its record are both
// written under one update open of CLIENT.MDX, read once for all of them, so two stations adding one
// account never both take it: the second finds it and gets `exists`. An account whose key another
// station holds in CLIENT.LCK (a dossier adding it) is given up the same way. Each stored account is
// signed and stamped as SaveClient does, its search copies written after the hold; CLIENT.MDP gets
// every new key in one write. Fails with the first index, record or list write that did not go
// through (accounts stored before it keep their `recno`).
[[nodiscard]] Status SaveNewClients(std::vector<TNewClient>& clients, const Session& session);

} // namespace korv
