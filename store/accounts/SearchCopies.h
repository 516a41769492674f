// The account search copies, one entry per record number of CLIENT.MDC (entry n = record n):
//   \KORV\NOM.INX  41 bytes: short string of capacity 40, the normalised name
//   \KORV\ADD.INX  31 bytes: capacity 30, the normalised address line 1
//   \KORV\TEL.INX  21 bytes: capacity 20, the normalised telephone 1 (on a save: of the first
//                  partition that has one; on a reindex: of partition 0)
// A stored copy is the text with accents folded and letters upper-cased, then every blank, ".",
// "-", "(" and ")" removed, cut to the entry's capacity. A deleted account's entries hold the
// deletion mark: the one-byte text 0xFE.
#pragma once

#include "platform/Status.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
// past the end extends it). The status names the file when it could not be written.
Status WriteIndexEntry(std::string_view indexFile, int32_t recno, std::string_view text, int entrySize);
// WriteIndexEntry for many records under one open of the file: the entries of consecutive records
// in one write. `texts` as the records' texts, in the order of `recnos`.
Status WriteIndexEntries(std::string_view indexFile, const std::vector<int32_t>& recnos,
                         const std::vector<std::string>& texts, int entrySize);
// Writes the deletion mark as entry `recno`.
Status WriteIndexDeletionMark(std::string_view indexFile, int32_t recno, int entrySize);

// One entry's image: the normalised text as a short string of capacity entrySize - 1.
void EncodeIndexEntry(std::string_view normalised, int entrySize, uint8_t* out);

} // namespace korv
