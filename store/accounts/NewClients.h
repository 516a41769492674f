// Accounts that must be new, stored together (the import): each claimed under one hold of the index.
#pragma once

#include "platform/Status.h"
#include "store/accounts/Clients.h"
#include "store/base/FileAccess.h"
#include "store/config/Session.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

// The mark of a batch of new accounts being stored (SaveNewClients), written and read under the
// hold of CLIENT.MDX: empty or missing while no batch is at work. While it holds a batch's journal
// (what each file held where the batch writes, and their ends, and the code and user blocks saved
// for its accounts), the batch may be part written: the next program to hold CLIENT.MDX (an import,
// a lookup, a search, a reindex) puts the database back as it was before that batch and frees the
// blocks. The free lists of those blocks are held before CLIENT.MDX, as an import holds them.
inline constexpr char kNewClientsMark[] = "\\KORV\\CLIENTS.CMT";

// An account that must be new (the import): the record to store, and what became of it.
struct TNewClient {
    TClientRecord record;
    int32_t recno = -1;  // the record it was stored in
    bool exists = false; // it existed already, or a dossier adding it holds its key: nothing was taken
    // The code and user blocks saved for it: freed again when a stopped program left its batch to
    // be put back.
    std::vector<int32_t> codeBlocks, userBlocks;
};

// CLIENT.MDX as last read, for a caller that reads it again and again (the import, once a batch):
// each read is compared with the last a block at a time and only the entries that changed are looked
// at, so that a batch costs the read of the index, not a look-up of every entry. Its accounts are
// kept in one table of entry numbers (no allocation an account).
class TClientIndexCache {
public:
    // Reads the whole index through `f` (open) and brings the accounts up to date; false when it
    // cannot be read (the entries read so far are taken).
    bool Read(TRecordFile& f);
    // Whether an entry holds `key` (an account as the index stores it).
    bool Holds(std::string_view key) const;
    // The entries as last read, and the first of them that is free (their count when none is).
    const std::vector<uint8_t>& image() const { return image_; }
    int32_t count() const;
    int32_t firstFree() const { return firstFree_; }

private:
    void Change(size_t entry, const uint8_t* bytes);
    void Insert(size_t entry);
    void Place(size_t entry);
    void Erase(size_t entry);
    void Grow();
    size_t Home(size_t entry) const;
    std::vector<uint8_t> image_;
    std::vector<int32_t> slots_; // entry numbers of image_ that hold an account, by their key; -1 empty
    size_t held_ = 0;            // the slots in use
    int32_t firstFree_ = 0;
};

// Which of `accounts` are in CLIENT.MDX now (one read of it into `cache`, as FindClientRecord
// matches). False for all when it cannot be read.
std::vector<bool> ClientsInIndex(const std::vector<std::string>& accounts, TClientIndexCache& cache);

// Within a file batch, holds the code and user block files and their free lists that are there to
// its end, in the order of every save's holds (code blocks first, CLIENT.MDX after), before the
// blocks of a batch's accounts are saved, whichever account needs them first.
void HoldNewClientBlocks();

// Stores each account of `clients` that does not exist yet, the batch all or none. Its index entry and its record are
// both written under one update open of CLIENT.MDX, read once into `cache` for all of them, so two stations adding one
// account never both take it: the second finds it and gets `exists`. An account whose key another
// station holds in CLIENT.LCK (a dossier adding it) is given up the same way. Each stored account is
// signed and stamped as SaveClient does, its search copies written after the hold; CLIENT.MDP gets
// every new key in one write; each file is written under the hold, and all are on the disk before
// the hold ends. A batch another program left half-stored goes back first. Fails with the first
// write that did not go through, and then nothing of the batch is stored (no `recno`).
[[nodiscard]] Status SaveNewClients(const std::vector<TNewClient*>& clients, const Session& session,
                                    TClientIndexCache& cache);

// Puts back, under the hold of CLIENT.MDX, a batch of new accounts that a stopped program left
// half-stored (its mark holds a journal); a batch at work, which holds the index, is waited for.
// Nothing when the mark is empty or missing (one look at its size). Within a file batch
// (TFileBatch), whose holds last to its end, the batch is set aside meanwhile: held there, the
// index would come before the other files that an import takes first.
[[nodiscard]] Status FinishNewClients();

// The end of an import's batches: the mark they left empty is removed, under the hold of CLIENT.MDX
// (a batch left half-stored is put back first).
[[nodiscard]] Status EndNewClients();

} // namespace korv
