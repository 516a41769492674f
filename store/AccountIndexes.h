// The account search copies and the reindex that rebuilds every account index from CLIENT.MDC.
//
// Search copies, one entry per record number of CLIENT.MDC (entry n = record n):
//   \KORV\NOM.INX  41 bytes: short string of capacity 40, the normalised name
//   \KORV\ADD.INX  31 bytes: capacity 30, the normalised address line 1
//   \KORV\TEL.INX  21 bytes: capacity 20, the normalised telephone 1 (on a save: of the first
//                  partition that has one; on a reindex: of partition 0)
// A stored copy is the text with accents folded and letters upper-cased, then every blank, ".",
// "-", "(" and ")" removed, cut to the entry's capacity. A deleted account's entries hold the
// deletion mark: the one-byte text 0xFE.
//
// \KORV\PROGRESS.LCK: one byte, the progress 0..70 of a running reindex, read by the other
// stations' WaitForReindex.
#pragma once

#include "platform/Status.h"
#include "store/Clients.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace korv {

inline constexpr char kNameIndexFile[] = "\\KORV\\NOM.INX";
inline constexpr char kAddressIndexFile[] = "\\KORV\\ADD.INX";
inline constexpr char kPhoneIndexFile[] = "\\KORV\\TEL.INX";
inline constexpr int kNameIndexEntrySize = 41;
inline constexpr int kAddressIndexEntrySize = 31;
inline constexpr int kPhoneIndexEntrySize = 21;
inline constexpr char kIndexDeletionMark[] = "\xFE";

// Search kinds.
inline constexpr int kSearchByName = 0;
inline constexpr int kSearchByAddress = 1;
inline constexpr int kSearchByPhone = 2;

// The stored form of a text: accents folded, upper case, no blank, ".", "-", "(" or ")".
std::string NormaliseIndexText(std::string_view text);
// The form of a typed search text: accents folded, upper case, no blank or "."; for the telephone
// kind also no "-", "(" or ")".
std::string NormaliseSearchText(int kind, std::string_view text);

// Writes the normalised text as entry `recno` of the index file (created when missing; an entry
// past the end extends it). False when the file could not be written.
bool WriteIndexEntry(std::string_view indexFile, int32_t recno, std::string_view text, int entrySize);
// Writes the deletion mark as entry `recno`.
bool WriteIndexDeletionMark(std::string_view indexFile, int32_t recno, int entrySize);

// The next record after `position` (-1: from the start) whose entry of the kind's index contains
// the normalised text and that ReadClientRecord reads (hidden accounts are passed over). Found:
// the record holds it and `position` is its number. Not found (also for an empty text, an unknown
// kind or an index that cannot be read): false, the record and the position as they were.
bool SearchClientForward(int kind, std::string_view text, int32_t& position, TClientRecord& r);
// The same towards record 0; a position of 0 or -1 finds nothing.
bool SearchClientBackward(int kind, std::string_view text, int32_t& position, TClientRecord& r);

// Rebuilds CLIENT.MDX, CLIENT.MDP and the three search copies from CLIENT.MDC, after blanking the
// records CLIENT.FL lists. Holds GENERAL.LCK key "15" and publishes PROGRESS.LCK meanwhile. The
// new files are built aside and take the old ones' place only when complete, so a failure or a
// crash leaves the previous indexes in place. A missing CLIENT.MDC becomes one empty record.
// The caller holds key "16" around it (the dossier's reindex button) so that lookups wait.
[[nodiscard]] Status ReindexClients();

} // namespace korv
