// Accounts that must be new, stored together (the import): each claimed under one hold of the index.
#pragma once

#include "platform/Status.h"
#include "store/accounts/Clients.h"
#include "store/config/Session.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace korv {

// An account that must be new (the import): the record to store, and what became of it.
struct TNewClient {
    TClientRecord record;
    int32_t recno = -1;  // the record it was stored in
    bool exists = false; // it existed already, or a dossier adding it holds its key: nothing was taken
};

// The accounts of CLIENT.MDX as last read, for a caller that reads it again and again (the import,
// once a batch): each read is compared with the last and only the entries that changed are looked
// at, so that a batch costs the read of the index, not a look-up of every entry.
class TClientIndexCache {
public:
    // Brings the accounts up to date with `count` entries of `image`.
    void Update(const std::vector<uint8_t>& image, int32_t count);
    // Whether an entry holds `key` (an account as the index stores it).
    bool Holds(const std::string& key) const { return accounts_.contains(key); }

private:
    void Count(const uint8_t* entry, int delta);
    std::vector<uint8_t> image_;
    std::unordered_map<std::string, int> accounts_; // the entries that hold each account
};

// Which of `accounts` are in CLIENT.MDX now (one read of it, as FindClientRecord matches).
// False for all when it cannot be read. `cache`, when given, serves the look-ups and is kept.
std::vector<bool> ClientsInIndex(const std::vector<std::string>& accounts, TClientIndexCache* cache = nullptr);

// Stores each account of `clients` that does not exist yet. Its index entry and its record are both
// written under one update open of CLIENT.MDX, read once for all of them, so two stations adding one
// account never both take it: the second finds it and gets `exists`. An account whose key another
// station holds in CLIENT.LCK (a dossier adding it) is given up the same way. Each stored account is
// signed and stamped as SaveClient does, its search copies written after the hold; CLIENT.MDP gets
// every new key in one write. Fails with the first index, record or list write that did not go
// through (accounts stored before it keep their `recno`).
[[nodiscard]] Status SaveNewClients(std::vector<TNewClient>& clients, const Session& session,
                                    TClientIndexCache* cache = nullptr);

} // namespace korv
