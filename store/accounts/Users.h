// Users of an account area: each partition of an account lists up to 290 users, the first ten of
// whom are the responsibles the alarm procedures call. A partition's list is a chain of blocks of
// ten users in \KORV\USERID.DAC; the partition block of the client record holds the first block's
// number (FirstUserBlock). Released block numbers go to the free-record list \KORV\USER.FL.
//
// TUserEntry (220 bytes, little-endian; str[n] = short string, length byte + n bytes):
//   off  size  type      field
//   0    41    str[40]   UserName
//   41   16    str[15]   Passcard        pass word typed on the alarm screen (stored as typed)
//   57   21    str[20]   UserCode        the user number(s) the panel reports; two may be given as "a,b"
//   78   7     7 x u8    AuthorisedDays  one per weekday, Sunday first; 1 = yes
//   85   8     TDateRec  AbsenceBegin    all zero = open
//   93   8     TDateRec  AbsenceEnd      all zero = open
//   101  1     u8        HotUser         surveillance flag, 0 or 1
//   102  7     str[6]    KeypadCode
//   109  3x16  str[15]   PhoneTitle1..3  (109, 125, 141)
//   157  3x21  str[20]   UserPhone1..3   (157, 178, 199)
//
// TUserBlock (2221 bytes), the records of USERID.DAC:
//   0    11    str[10]   Account
//   11   1     u8        Partition       0..10
//   12   1     u8        Place           place of the block in its chain, 1..29
//   13   4     i32       Reserved13      -1 (never read)
//   17   4     i32       NextBlock       record number of the next block; -1 = last block
//   21   2200  10 x TUserEntry
//
// TUserCallRow (168 bytes), the form in which the ten responsibles reach the alarm screen:
//   0 Name str[40]; 41 Phone1 str[20]; 62 Title1 str[15]; 78 Phone2; 99 Title2; 115 Phone3;
//   136 Title3; 152 AbsenceBegin TDateRec; 160 AbsenceEnd TDateRec.
//
// In memory a partition's users are a table of 290 entries (users 1..290 at indexes 0..289) and a
// block list of 30 record numbers: the chain's blocks in order, then -1.
//
// Every walk along a chain stops after 29 blocks, and at a block met twice, so that a damaged
// chain (a link that loops back) cannot hang the caller; the routines that return a Status report
// such a chain as Corruption.
//
// No lock of its own: the dossier that saves a list holds the account's edit lock; readers (alarm
// screen, event intake) read whole blocks.
#pragma once

#include "platform/Status.h"
#include "store/accounts/Clients.h"
#include "store/base/DateTime.h"
#include "store/base/ShortString.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korv {

inline constexpr int kUserEntrySize = 220;
inline constexpr int kUsersPerBlock = 10;
inline constexpr int kUserBlockHeaderSize = 21;
inline constexpr int kUserBlockSize = kUserBlockHeaderSize + kUsersPerBlock * kUserEntrySize;
static_assert(kUserBlockSize == 2221, "a user block is 2221 bytes");
inline constexpr int kUserChainMaxBlocks = 29;
inline constexpr int kUserTableSize = kUserChainMaxBlocks * kUsersPerBlock; // 290
inline constexpr int kUserBlockListSize = kUserChainMaxBlocks + 1;          // 30: the blocks, then -1
inline constexpr int kUserCallRows = 10;
inline constexpr int kUserCallRowSize = 168;

inline constexpr char kUserBlockFile[] = "\\KORV\\USERID.DAC";
inline constexpr char kUserFreeListFile[] = "\\KORV\\USER.FL";

struct TUserEntry {
    ShortString<40> UserName;
    ShortString<15> Passcard;
    ShortString<20> UserCode;
    std::array<uint8_t, 7> AuthorisedDays{}; // Sunday first
    TDateRec AbsenceBegin{};
    TDateRec AbsenceEnd{};
    uint8_t HotUser = 0;
    ShortString<6> KeypadCode;
    ShortString<15> PhoneTitle1, PhoneTitle2, PhoneTitle3;
    ShortString<20> UserPhone1, UserPhone2, UserPhone3;

    bool operator==(const TUserEntry&) const = default;
};

struct TUserBlock {
    ShortString<10> Account;
    uint8_t Partition = 0;
    uint8_t Place = 0;
    int32_t Reserved13 = -1;
    int32_t NextBlock = -1;
    std::array<TUserEntry, kUsersPerBlock> Users{};

    bool operator==(const TUserBlock&) const = default;
};

struct TUserCallRow {
    ShortString<40> Name;
    ShortString<20> Phone1;
    ShortString<15> Title1;
    ShortString<20> Phone2;
    ShortString<15> Title2;
    ShortString<20> Phone3;
    ShortString<15> Title3;
    TDateRec AbsenceBegin{};
    TDateRec AbsenceEnd{};

    bool operator==(const TUserCallRow&) const = default;
};

using TUserTable = std::array<TUserEntry, kUserTableSize>;
using TUserBlockList = std::array<int32_t, kUserBlockListSize>;
using TUserCallList = std::array<TUserCallRow, kUserCallRows>;

namespace codec {

void EncodeUserEntry(const TUserEntry& u, uint8_t* out);
TUserEntry DecodeUserEntry(const uint8_t* in);
void EncodeUserBlock(const TUserBlock& b, uint8_t* out);
TUserBlock DecodeUserBlock(const uint8_t* in);
void EncodeUserCallRow(const TUserCallRow& row, uint8_t* out);
TUserCallRow DecodeUserCallRow(const uint8_t* in);

} // namespace codec

// --- Clearing ---

// Texts empty, both dates empty, surveillance flag 0, the seven day flags 1.
void ClearUserEntry(TUserEntry& user);
// Clears all 290 users.
void ClearUserEntries(TUserTable& users);
// Empty account, partition 0, place 0, both int32 fields -1, ten cleared users.
void ClearUserBlock(TUserBlock& block);
// All 30 numbers -1.
void ClearUserBlockList(TUserBlockList& list);
// A user is empty when its user code and its name are both empty.
bool IsUserEmpty(const TUserEntry& user);

// --- Blocks ---

// Clears the block, then reads block `recno` when it is not negative, USERID.DAC opens and the
// number is below its record count. True when the block was read from the file.
bool ReadUserBlock(int32_t recno, TUserBlock& block);

// Opens USERID.DAC for update (created when missing, and the number then becomes 0). A negative
// number is replaced by one taken from USER.FL, or by the record count when that list is empty;
// a number past the end also becomes the record count. Writes the block there; `recno` says where.
[[nodiscard]] Status WriteUserBlock(const TUserBlock& block, int32_t& recno);

// --- Whole lists ---

// Clears the table and the block list, then follows the chain from `firstBlock` for at most 29
// blocks: each block's number goes into the list and its ten users into the next ten places; the
// entry after the last used one is -1. A chain longer than 29 blocks is cut there, and one that
// comes back to a block already met is cut before it; both give Corruption (the users read so far
// stay in the table, so that the next SaveUserList writes a sound chain).
[[nodiscard]] Status LoadUserList(TUserTable& users, TUserBlockList& list, int32_t firstBlock);

// How a save places the users in the chain.
enum class TUserPlaces {
    // The non-empty users close up (the import and the store driver).
    CloseUp,
    // Users 1 to 10 keep their places, empty ones included, whenever any user remains: they are
    // the responsibles whose telephones the procedure keys "6" to "Z" name, so a responsible emptied
    // in the dossier must not hand his keys to the next one. The non-empty users from 11 on close up
    // behind them.
    KeepResponsibles,
};

// Saves the table as the chain of the client's current partition: the users placed as `places`
// says, ten per block, in as few blocks as they need; blocks of the list are reused in place, new
// ones come from USER.FL or are appended, and the list's surplus blocks are released into USER.FL.
// Then the partition's FirstUserBlock is the first block (-1 when no user remains) and its reserved
// int16 at 209 is 0; the caller saves the client record. On a write failure the client record is
// left as it was and no block is released.
[[nodiscard]] Status SaveUserList(TClientRecord& client, const TUserTable& users, TUserBlockList& list,
                                  TUserPlaces places = TUserPlaces::CloseUp);

// For each of the 11 partitions: releases every block of its chain into USER.FL and sets its
// FirstUserBlock to -1 (the caller saves the client record).
[[nodiscard]] Status DeleteUserLists(TClientRecord& client);
// Writes the client's account into every block of all 11 chains.
[[nodiscard]] Status RenameUserListsAccount(const TClientRecord& client);
// Writes the client's current partition number into every block of that partition's chain.
[[nodiscard]] Status RenumberUserListArea(const TClientRecord& client);

// --- The responsibles ---

// Clears the rows, reads block `firstBlock` and fills one row per user of it: name, the three
// telephones with their titles, the absence dates.
void LoadUserCallList(int32_t firstBlock, TUserCallList& rows);
// Blanks the three telephones of each row whose user is absent today (names and titles stay).
void FilterUserCallList(TUserCallList& rows);
// The absence test of FilterUserCallList for one row: begin B, end E, today T (empty = all zero).
bool IsUserAbsent(const TDateRec& begin, const TDateRec& end, const TDateRec& today);

// --- Lookups ---

// Searches the chain of the client's current partition for the user whose user code holds
// `userNumber` (a 7-character number is cut to its last 3 characters; each of the code's two
// numbers is compared with CompareUserNumbers). `user` is cleared first and receives the user found.
bool FindUserByCode(const TClientRecord& client, std::string_view userNumber, TUserEntry& user);

// Searches the chain from `firstBlock` for the user whose pass word is `password` (both compared
// without ".", "-", "/", "\", "," and blanks, accents folded, upper case). Found: `name` is the
// user's name and `password` becomes the pass word as stored. An empty typed text matches nothing.
bool FindUserByPassword(int32_t firstBlock, std::string& password, std::string& name);

} // namespace korv
