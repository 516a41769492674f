// Armed state: for every partition of every account, whether it was last armed (closed) or
// disarmed (opened), and when.
//
// Value of one partition (int32): 0 never set; above 0 armed, the TPackedDateTime of the closing;
// below 0 disarmed, the negated TPackedDateTime of the opening.
//
// Accounts that share all but their last two characters share one file. Leading zeros removed,
// an account of more than two characters has the prefix "all but the last two" and the slot "the
// last two read as hexadecimal"; a shorter one has the prefix "0" and the slot "the whole account
// read as hexadecimal". A slot text that is not hexadecimal gives slot 255. A prefix that is not
// hexadecimal (or is longer than 8 characters) names no file: such an account has no armed state.
//
// TArmedStateBlock: the file \KORV\<prefix>.OCC, 11264 bytes, little-endian:
//   offset 44*s + 4*p  i32  value of partition p (0..10) of slot s (0..255)
//
// \KORV\ARMED.INX: sorted list (SortedLists.h) of the prefixes whose .OCC file exists.
// \KORV\RARMED.TMP: text written by ListArmedStates.
//
// Every change of a .OCC file or of ARMED.INX happens under key "11" of GENERAL.LCK, and each
// change of a block is one read-modify-write under an update open; reads take no lock.
#pragma once

#include "platform/Status.h"
#include "store/base/DateTime.h"
#include "store/config/Session.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

inline constexpr int kArmedSlotCount = 256;
inline constexpr int kArmedPartitionCount = 11;
inline constexpr int kArmedSlotSize = kArmedPartitionCount * 4;
inline constexpr int kArmedStateBlockSize = kArmedSlotCount * kArmedSlotSize;
static_assert(kArmedSlotSize == 44, "11 int32 values per slot");
static_assert(kArmedStateBlockSize == 11264, "256 slots of 44 bytes");
// Prefixes have at most 10 - 2 characters (an account has at most 10).
inline constexpr int kArmedPrefixCapacity = 8;

inline constexpr std::string_view kArmedIndexFile = "\\KORV\\ARMED.INX";
inline constexpr std::string_view kArmedListTextFile = "\\KORV\\RARMED.TMP";

// The 11 values of one account, partition 0 first.
using TArmedValues = std::array<int32_t, kArmedPartitionCount>;

// One .OCC file.
class TArmedStateBlock {
public:
    int32_t Value(int slot, int partition) const { return values_[Index(slot, partition)]; }
    void SetValue(int slot, int partition, int32_t v) { values_[Index(slot, partition)] = v; }
    TArmedValues Slot(int slot) const;
    bool AllZero() const;

private:
    static size_t Index(int slot, int partition) {
        return static_cast<size_t>(slot) * kArmedPartitionCount + static_cast<size_t>(partition);
    }
    std::array<int32_t, kArmedSlotCount * kArmedPartitionCount> values_{};
};

namespace codec {

// Where the value of partition `partition` of slot `slot` lies in a block.
constexpr int ArmedValueOffset(int slot, int partition) {
    return slot * kArmedSlotSize + partition * 4;
}

// REQUIRES: `p` holds 11264 bytes.
TArmedStateBlock GetArmedStateBlock(const uint8_t* p);
void PutArmedStateBlock(uint8_t* p, const TArmedStateBlock& block);
// One slot (44 bytes).
TArmedValues GetArmedSlot(const uint8_t* p);

} // namespace codec

// What ReadAreaState answers.
inline constexpr uint8_t kAreaNeverSet = 0;
inline constexpr uint8_t kAreaDisarmed = 1; // the supervision pass suppresses a late opening on it
inline constexpr uint8_t kAreaArmed = 2;

// True for a text that may name an armed-state file: 1 to 8 hexadecimal digits.
bool IsArmedPrefix(std::string_view prefix);
// The file prefix (upper case) and slot of an account; false when the prefix is not one
// (IsArmedPrefix), and then the account has no armed state.
bool ArmedStateLocation(std::string_view account, std::string* prefix, int* slot);
// "\KORV\<prefix>.OCC". REQUIRES: IsArmedPrefix(prefix).
std::string ArmedStateFileName(std::string_view prefix);

// All 11 values 0.
void ClearArmedValues(TArmedValues& values);
// The account's slot of its .OCC file; all 0 when the file cannot be opened or read.
void ReadArmedStates(TArmedValues& values, std::string_view account);
// Stores values[partition] for the account (the other values are not used, except that nothing
// is written when the account's file is missing and all 11 are 0). A file is created with its
// first non-zero value and erased, with its ARMED.INX entry, when its last value becomes 0.
// Refused for a partition outside 0..10 or an account without an armed-state file name.
[[nodiscard]] Status WriteArmedState(const TArmedValues& values, std::string_view account, int partition);

// The value of a partition armed (closed) or, `armed` false, disarmed (opened) at `date` and `time`.
int32_t ArmedStateValue(bool armed, const TDateRec& date, const TTimeRec& time);

// Reads the account's values, sets the partition's value and stores it.
[[nodiscard]] Status SetAreaArmed(std::string_view account, int partition, const TDateRec& date, const TTimeRec& time);
[[nodiscard]] Status SetAreaDisarmed(std::string_view account, int partition, const TDateRec& date,
                                     const TTimeRec& time);
[[nodiscard]] Status ClearAreaState(std::string_view account, int partition);
// ClearAreaState for partitions 0 to 10.
[[nodiscard]] Status ClearArmedStates(std::string_view account);

// The values a file batch gives partitions (the event intake's batch of lines), kept until Store
// stores each once with its last value: a partition that several lines open and close is written
// once. Key "11" is taken with the first value and kept to the batch's end, as the values stored one
// by one would keep it; until Store, other programs read the values as they were before the batch.
class TArmedStateChanges {
public:
    // Keeps `value` for the partition, refused as WriteArmedState refuses it, Busy when key "11"
    // cannot be taken. Outside a file batch it is stored at once, as ClearAreaState and the like do.
    [[nodiscard]] Status Set(std::string_view account, int partition, int32_t value);
    // ReadArmedStates, with the values kept here.
    void Read(TArmedValues& values, std::string_view account) const;
    // Stores the kept values, one update open a file, leaving each file and ARMED.INX as the same
    // values stored one by one in their order would; `failed` is told each account whose values a
    // file could not take. Nothing is kept afterwards.
    void Store(const std::function<void(std::string_view account, const Status& why)>& failed);
    bool empty() const { return slots_.empty(); }

private:
    struct Slot {
        std::string prefix;
        int slot = 0;
        TArmedValues values{};
        std::array<bool, kArmedPartitionCount> set{};
        std::vector<std::string> accounts; // that gave it values
    };
    std::vector<Slot> slots_; // in the order of their first value
};

// True when none of the account's values is negative (every partition armed or never set).
bool NoAreaDisarmed(std::string_view account);
// kAreaNeverSet, kAreaDisarmed or kAreaArmed for one partition (kAreaNeverSet out of 0..10).
uint8_t ReadAreaState(std::string_view account, int partition);

// Erases ARMED.INX and lists in it the prefix of every .OCC file of the data folder (files whose
// name is no prefix are left out).
[[nodiscard]] Status RebuildArmedIndex();

inline constexpr int kArmedGridColumns = 5;
// The five-column grid of an armed or disarmed list: account, name, partition, date (yyyy/mm/dd),
// time (hh:mm:ss). Row 0 holds the headings and is left as the caller set it.
struct TArmedListGrid {
    std::vector<std::array<std::string, kArmedGridColumns>> rows;
};

// Lists every armed (`armed`) or disarmed partition of every account in ARMED.INX into the grid
// (rows from 1; the grid keeps one empty row after the last) and into RARMED.TMP (errors of that
// file are ignored). A prefix whose file is missing or not 11264 bytes long, or that is no prefix,
// is removed from ARMED.INX on the way; one whose file is there but cannot be read stays listed. With nothing listed,
// row 1 shows "(None)" in column 1. Account names are read as `session` sees them (a hidden account's name stays
// empty).
void ListArmedStates(TArmedListGrid& grid, bool armed, const Session& session);

} // namespace korv
