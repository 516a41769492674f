// Operators, their access levels and the rights of each level: the security file "\KORV\SECURITE.Mda".
//
// TOperatorEntry, 36 bytes (the same layout holds the logged-in operator, Session.h), little-endian:
//   off  size type        field     meaning
//     0    1  byte        InUse     1 in use, 0 free slot; in a Session: logged in
//     1   21  string[20]  Name      operator name
//    22    2  int16       Number    operator number 0..99; -1 = free slot
//    24   11  string[10]  Password  stored form of the password (below); empty = none chosen yet
//    35    1  byte        Level     access level "A".."M"; a blank in a free slot
//
// TSecurityRecord, the whole file, 3860 bytes, read and written in one piece:
//   off   size  content
//     0   3600  100 TOperatorEntry slots, index 0..99 (slot k at 36 * k)
//  3600    260  rights: 20 rows (right 1 first) of 13 bytes, one per level "A".."M"; non-zero grants
//
// In the file the characters of each slot's name and password (within their length) are scrambled:
// slot k adds (kScrambleBase + k) mod 256 to each of them; in memory they are plain.
//
// Passwords: the password field holds a salted PBKDF2-HMAC-SHA256 hash of the folded password (upper
// case, accents folded, blanks removed, cut to 10 characters before the blanks go, as passwords always
// were): length 10, a mark byte (kPasswordHashMark), 4 bytes of salt, then the first 5 bytes of the
// derived key. A field without the mark is a password stored plain by an earlier installation: it is
// still accepted once, and the login that accepts it replaces it by a hash (CheckOperatorPassword).
// The password itself is never stored, logged or shown.
#pragma once

#include "platform/Status.h"
#include "store/base/ShortString.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace korv {

inline constexpr int kOperatorEntrySize = 36;
inline constexpr int kOperatorSlots = 100;
inline constexpr int kRightCount = 20;
inline constexpr int kLevelCount = 13;
inline constexpr int kRightsOffset = kOperatorSlots * kOperatorEntrySize;
inline constexpr int kSecurityRecordSize = kRightsOffset + kRightCount * kLevelCount;
static_assert(kSecurityRecordSize == 3860);

inline constexpr std::string_view kSecurityFile = "\\KORV\\SECURITE.Mda";
// Shared by every installation that reads the same files.
inline constexpr uint8_t kScrambleBase = 0x5D;
inline constexpr uint8_t kPasswordHashMark = 0x01;
inline constexpr int kPasswordHashIterations = 100000;

// The setting that holds the default operator's password, and its value when it is not set.
inline constexpr const char* kDefaultOperatorPasswordSetting = "KORV_DEFAULT_OPERATOR_PASSWORD";
inline constexpr std::string_view kShippedDefaultOperatorPassword = "DORPLEX";

struct TOperatorEntry {
    uint8_t InUse = 0;
    ShortString<20> Name;
    int16_t Number = -1;
    ShortString<10> Password;
    char Level = ' ';
};

struct TSecurityRecord {
    std::array<TOperatorEntry, kOperatorSlots> Operators;
    // Rights[right - 1][level - 'A']
    std::array<std::array<uint8_t, kLevelCount>, kRightCount> Rights{};
};

// Plain entry image, as a Session holds it. REQUIRES: 36 bytes.
void EncodeOperatorEntry(const TOperatorEntry& e, uint8_t* out);
void DecodeOperatorEntry(const uint8_t* in, TOperatorEntry* e);
// The file image, names and passwords scrambled. REQUIRES: 3860 bytes.
void EncodeSecurityRecord(const TSecurityRecord& r, uint8_t* out);
void DecodeSecurityRecord(const uint8_t* in, TSecurityRecord* r);

// Free slot: not in use, name and password empty, number -1, level blank.
void ClearOperatorEntry(TOperatorEntry& e);
// All slots free; level "A" holds every right, "B".."M" none.
void SetDefaultSecurityRecord(TSecurityRecord& r);
// Slot 0 as the default operator: in use, "Korvane", number 1, level "A", the default password.
void SetDefaultOperator(TOperatorEntry& e);

// Index 0..99 of the first slot holding `number`, -1 when none (a search for -1 finds a free slot).
void FindOperatorEntry(int number, const TSecurityRecord& r, int& index);

// Reads the security file into `r` (defaults first). A missing file is created with the default
// operator, all at once, and `r` holds that record. True when `r` holds the file's record. An existing
// file that cannot be read whole leaves `r` at the defaults with no operator (nobody can log in) and
// is not replaced; *why (when given) then says why.
bool ReadSecurityFile(TSecurityRecord& r, Status* why = nullptr);
// Reads the security file into `r` (defaults first) and never creates it: NotFound when it is missing,
// the reason when it cannot be read whole; `r` then holds the defaults with no operator. For callers
// that only check a password and must not make the default operator appear.
[[nodiscard]] Status ReadExistingSecurityFile(TSecurityRecord& r);
// Writes the whole record, scrambled, creating the file when missing; `r` stays plain. Fails with
// the reason (busy, permission, disk full...).
[[nodiscard]] Status WriteSecurityFile(const TSecurityRecord& r);

// Whether two records hold the same operators and rights (bytes past a text's length do not count).
bool SameSecurityRecord(const TSecurityRecord& a, const TSecurityRecord& b);

// The message of a save refused because the security file changed since it was read.
inline constexpr std::string_view kSecurityChangedMessage =
    "The operators or rights were changed on another station since this page was filled: nothing was "
    "saved. Show the tab again to reload it, then make your changes again.";

// Writes `r` only when the file still holds `base` (the record the caller read and edited): the file is
// read again under the update open, which keeps other stations from writing until it is closed, so a
// change saved meanwhile elsewhere is never overwritten. Refused (kSecurityChangedMessage) when it
// changed or has gone; otherwise as WriteSecurityFile. `r` stays plain.
[[nodiscard]] Status WriteSecurityFileIfUnchanged(const TSecurityRecord& base, const TSecurityRecord& r);

// A save of some operators or rights that never undoes another station's: the file is read again
// under the update open (other stations wait to write until it is closed), `change` is applied to
// the record as it stands and the result written. Nothing is written when the file is missing or
// cannot be read whole, or when `change` is not ok (its Status comes back). *saved (when given)
// receives the record as written.
[[nodiscard]] Status UpdateSecurityFile(const std::function<Status(TSecurityRecord*)>& change,
                                        TSecurityRecord* saved = nullptr);

// Whether `level` holds right `right` (1..20) in `r`; false for a level outside "A".."M" or a right
// outside 1..20.
bool LevelHasRight(const TSecurityRecord& r, char level, int right);
// (Whether the logged-in operator may use a right: CheckOperatorRight of Session.h.)

// The default operator's password: the setting KORV_DEFAULT_OPERATOR_PASSWORD (an environment variable)
// when it is set and not empty, else "DORPLEX". Like every password it counts by its first 10 characters.
// Used only when a missing security file is made.
std::string DefaultOperatorPassword();

// The form a password is compared in: folded in the station's code page (or `codePage`), blanks removed.
std::string FoldPassword(std::string_view typed);
std::string FoldPassword(std::string_view typed, int codePage);
// Stores a new password: folded and cut to 10 characters as ever, then hashed with a fresh salt.
void SetOperatorPassword(TOperatorEntry& e, std::string_view newPassword);
bool IsHashedPassword(const ShortString<10>& stored);
// Whether `typed` is the entry's password (either stored form). An entry without a password matches
// nothing: its operator chooses one first. A hash made before passwords were folded in the station's
// code page (with the DOS table of the older data) still matches.
bool MatchOperatorPassword(const TOperatorEntry& e, std::string_view typed);
// The login's check of slot `index` of `r`: as MatchOperatorPassword, and when an older plain entry
// matched, its password becomes a hash in `r` and in the security file (re-read first, so that changes
// saved meanwhile by another station are kept).
bool CheckOperatorPassword(TSecurityRecord& r, int index, std::string_view typed);

} // namespace korv
