// The account lookups' map: account number -> CLIENT.MDX entry number, kept per process and built
// from the file, so that a lookup costs one entry read instead of a scan of the whole index.
//
// Other stations add, delete and renumber accounts at any moment, so nothing the map says is taken
// on trust:
//   - a hit is confirmed by reading that one CLIENT.MDX entry under the open of the lookup: the
//     number returned is one whose entry holds the account at that moment;
//   - a miss is taken as it is only while the file's stamp (platform/FileStamp.h) equals the one read
//     around the map's whole read, and only when that read could prove that any later change alters
//     the stamp; otherwise it is a miss of the file, read whole again;
//   - a changed stamp (an entry added or freed anywhere, a reindex that replaced the file) makes the
//     next lookup read the file whole again and rebuild the map from it.
// The map lives in memory only; a new process, or a changed data folder, starts from the file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

class TRecordFile;

struct TClientIndexAnswer {
    int32_t recno = -1;   // the entry that holds the account, -1 when none does
    int32_t freeSlot = 0; // the first empty entry before it (or before the end), else the entry count
};

// Looks `account` (cut to the account field) up in CLIENT.MDX, open for reading in `f`. An empty
// account matches nothing. With `wantFreeSlot` the free slot is exact too; without it, it is left 0
// when the answer comes from a confirmed hit. False when the file could not be read, or holds more
// than `maxEntries` entries (damaged, and told as WithinRecordLimit tells it).
bool LookUpClientIndex(TRecordFile& f, std::string_view account, bool wantFreeSlot, int64_t maxEntries,
                       TClientIndexAnswer* out);

// The entries the map gives `accounts` (each cut to the account field; -1 for none), after the look
// at the file a lookup makes (the map read again when the file changed): where their lookups will
// read, to be read ahead. Nothing is confirmed here; each lookup confirms its entry as always. False
// when the file could not be read.
bool ClientIndexEntries(TRecordFile& f, std::span<const std::string> accounts, int64_t maxEntries,
                        std::vector<int32_t>* entries);
// Whether the bytes of a CLIENT.MDX entry hold `account`, as a lookup matches them.
bool ClientIndexEntryHolds(const uint8_t* entry, std::string_view account);

// What the lookups of this process did since it started.
struct TClientIndexCounters {
    uint64_t wholeReads = 0;    // CLIENT.MDX read whole (map built or rebuilt)
    uint64_t confirmedHits = 0; // answered from the map, the entry read and found holding the account
    uint64_t trustedMisses = 0; // "not found" answered from the map
};
TClientIndexCounters ReadClientIndexCounters();

} // namespace korv
