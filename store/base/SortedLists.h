// Sorted list files: account numbers (or other short keys) kept in ascending length-first order
// (CompareLengthFirst), no duplicates, so that a list can be searched by halving and walked both
// ways. CLIENT.MDP, every group's member list (<group>.GRP), ARMED.INX and PERIOD.INX are such lists.
//
// List record (11 bytes), record numbers 0-based:
//   offset 0  u8      key length 0..10 (read clamped to 10)
//   offset 1  10 x u8 key bytes in the station's code page; zero past the length when written here
//
// Positions and counts are 32-bit (a list may hold more than 32,767 keys). A position of -1 means
// "before the first key".
//
// An edit (insert, delete) opens the list for update once (others may read, not write), finds the
// place under that same open (an insert by halving, reading one key a step, then only the keys from
// its place on; a delete reads the list whole), and writes the changed tail back in place, cutting
// the file when it shrinks. Edits of one list from several processes are therefore serialised; a
// reader that runs meanwhile may see the tail half rewritten, as it always could. No scratch file
// is used. Reads never wait for an edit.
#pragma once

#include "platform/Status.h"
#include "store/base/Codec.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

inline constexpr int kListKeyCapacity = 10;
inline constexpr int kListRecordSize = kListKeyCapacity + 1;
static_assert(kListRecordSize == 11, "a sorted-list record is a short string of capacity 10");
// Keys per block of SortedListReadBlock.
inline constexpr int kListBlockKeys = 50;
inline constexpr int32_t kListNoPosition = -1;
// More keys than any station's list holds (lists are read whole for an edit): a list file beyond
// this is damaged (a runaway or sparse file) and refused before it is read, as one that cannot be opened.
inline constexpr int64_t kMaxListKeys = int64_t{1} << 24;

namespace codec {

inline std::string GetListKey(const uint8_t* p) {
    return GetShortString(p, kListKeyCapacity);
}
inline void PutListKey(uint8_t* p, std::string_view key) {
    PutShortString(p, kListKeyCapacity, key);
}

} // namespace codec

// The key as a list stores it: cut to 10 bytes (whole characters).
std::string ListKey(std::string_view key);

// Inserts `key` at its place; a missing list is created; an equal key is not inserted again.
// Fails only when the list cannot be opened, read or written (the status names the file).
[[nodiscard]] Status SortedListInsert(std::string_view listFile, std::string_view key);

// Removes `key`; nothing happens (and OK) when it is absent or the list is missing. *removed (when
// given) says whether the list lost the key (a list out of order may not find it).
[[nodiscard]] Status SortedListDelete(std::string_view listFile, std::string_view key, bool* removed = nullptr);

// Searches by halving. Found: true and *position is the key's. Not found: false and *position is
// the last key below `key` (-1 when `key` sorts before every key or the list is empty), so reading
// on from it gives the first key above. *count is the list's record count. When the list cannot be
// opened: false and both are left unchanged.
bool SortedListFind(std::string_view listFile, std::string_view key, int32_t* position, int32_t* count);

// SortedListFind on *key. Found: *position is the key's. Otherwise *position is the first key above
// it and *key stays, except that *key becomes empty when there is no such key (empty or missing
// list, or `key` above every key).
void SortedListFindNext(std::string_view listFile, int32_t* position, std::string* key);

// *key becomes the key after *position (position -1 reads the first) and *position advances;
// *key is empty (position unchanged) at the end or when the list cannot be opened.
void SortedListReadNext(std::string_view listFile, int32_t* position, std::string* key);

// When *position is above 0 and the list opens: *position steps back and *key becomes the key
// there. Otherwise *key is empty and *position unchanged.
void SortedListReadPrevious(std::string_view listFile, int32_t* position, std::string* key);

// The last key and its position. False when the list cannot be opened or is empty (then *key is
// empty and *position is -1).
bool SortedListReadLast(std::string_view listFile, std::string* key, int32_t* position);

// Block `block` of 50 keys (the last block may be shorter) into *keys. False for a negative block,
// a block past the end, or a list that cannot be opened (then *keys is empty).
bool SortedListReadBlock(std::string_view listFile, std::vector<std::string>* keys, int32_t block);

// Every key of the list, in file order. False when the list cannot be opened.
bool ReadSortedList(std::string_view listFile, std::vector<std::string>* keys);

// Splits an account for the armed-state files: leading zeros stripped; with more than two
// characters left, *index is the hexadecimal value of the last two (0..255) and *prefix the rest;
// otherwise *prefix is "0" and *index the hexadecimal value of the whole account.
void SplitArmedAccount(std::string_view account, std::string* prefix, int* index);

} // namespace korv
