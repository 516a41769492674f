// Account groups: named sets of accounts (a dealer, a region, a kind of customer).
//
// Membership is kept twice: in the account's record (16 group slots) and in the group's member
// list. Files of group G in the data folder (a group exists while its member list exists):
//   G.GRP  member list, a sorted list of account numbers (SortedLists.h)
//   G.GRG  text file; its first line is the description (read up to 40 bytes)
//   G.GRE  text file; its one line is the e-mail address (read up to 40 bytes); absent when none
//   G.GRC  TGroupPeriod, 16 bytes (below)
// The path builder upper-cases every name, so two names that differ only in case are one group,
// and the slot comparisons here ignore ASCII case as well.
//
// A new group's name must pass the group-name rule (IsValidGroupName). Groups that older data made
// with other names ("NORD EST", "ÉTÉ" in the station's code page) are listed and used as they are:
// a name becomes a file name when it stays one file name inside the data folder (IsUsableGroupName);
// every routine treats another name as a group that does not exist and writes nothing for it.
//
// Group slots (144 bytes inside the client record), 16 short strings of capacity 8:
//   offset 9*i      u8      length of slot i (0 = free slot), clamped to 8 on read
//   offset 9*i + 1  8 x u8  group name bytes; zero past the length when written here
//
// TGroupPeriod (16 bytes):
//   offset 0  TDateRec  first day
//   offset 8  TDateRec  last day
#pragma once

#include "platform/Status.h"
#include "store/base/Codec.h"
#include "store/base/DateTime.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

inline constexpr int kGroupNameCapacity = 28;
inline constexpr int kGroupSlotCount = 16;
inline constexpr int kGroupSlotCapacity = 8;
inline constexpr int kGroupSlotsSize = kGroupSlotCount * (kGroupSlotCapacity + 1);
static_assert(kGroupSlotsSize == 144, "16 slots of string[8]");
inline constexpr int kGroupTextCapacity = 40;     // description and e-mail address
inline constexpr int kGroupListNameCapacity = 12; // names returned by ListGroups
inline constexpr int kMaxListedGroups = 1000;

// The 16 group slots of an account, kept as the record's bytes so that untouched slots are
// written back exactly as they were read.
class TGroupSlots {
public:
    static TGroupSlots FromBytes(const uint8_t* p);
    void ToBytes(uint8_t* p) const;

    std::string Slot(int i) const;
    bool IsEmpty(int i) const { return bytes_[static_cast<size_t>(i) * (kGroupSlotCapacity + 1)] == 0; }
    // Puts `name` cut to 8 bytes into slot i (tail zeroed); an empty name frees it.
    void SetSlot(int i, std::string_view name);
    void ClearSlot(int i) { SetSlot(i, {}); }

    const std::array<uint8_t, kGroupSlotsSize>& bytes() const { return bytes_; }
    bool operator==(const TGroupSlots&) const = default;

private:
    std::array<uint8_t, kGroupSlotsSize> bytes_{};
};

struct TGroupPeriod {
    TDateRec begin;
    TDateRec end;
    bool operator==(const TGroupPeriod&) const = default;
};
inline constexpr int kGroupPeriodSize = 16;
static_assert(kGroupPeriodSize == 2 * kDateRecSize, "two TDateRec");

namespace codec {

inline TGroupPeriod GetGroupPeriod(const uint8_t* p) {
    return {GetDateRec(p), GetDateRec(p + kDateRecSize)};
}
inline void PutGroupPeriod(uint8_t* p, const TGroupPeriod& g) {
    PutDateRec(p, g.begin);
    PutDateRec(p + kDateRecSize, g.end);
}

} // namespace codec

// The group-name rule of new groups: 1 to 28 bytes, each an ASCII letter, a digit, "_" or "-".
bool IsValidGroupName(std::string_view name);
// The rule of an existing group's name: 1 to 28 bytes that stay one file name inside the data
// folder (no "/", "\", NUL, nor "." or ".." alone).
bool IsUsableGroupName(std::string_view name);
// What an operator is told when a name breaks the rule.
std::string InvalidGroupNameMessage(std::string_view name);
// The data-folder name of a group file, e.g. GroupFileName("north", ".GRP") = "\KORV\north.GRP";
// empty when the name is not usable (IsUsableGroupName).
std::string GroupFileName(std::string_view group, std::string_view extension);
// True when the two names are one group (equal ignoring ASCII case).
bool SameGroupName(std::string_view a, std::string_view b);

// Empties every slot.
void ClearGroupSlots(TGroupSlots* slots);

// True when the group's member list opens for reading (within a file batch, one found missing stays
// missing for the batch: OpenOptionalRecordFileRead).
bool GroupExists(std::string_view group);

// A "*" at the second byte or later is removed with the (up to) 7 bytes after it; then true when
// a slot holds the rest. An empty name gives false.
bool IsClientInGroup(const TGroupSlots& slots, std::string_view name);

// True when a slot holds the name (a free slot holds none).
bool HasGroupSlot(std::string_view name, const TGroupSlots& slots);

// Creates an empty description file and an empty member list. Refused when the group exists; an
// InvalidArgument with the message for the operator when the name may not be used (a name
// breaking the rule, or longer than a slot); the file's error when one cannot be written.
[[nodiscard]] Status CreateGroup(std::string_view group);

// Rewrites the description file with `text` as its one line.
[[nodiscard]] Status WriteGroupDescription(std::string_view group, std::string_view text);
// First line of the description file, cut to 40 bytes; empty when it cannot be read. `group` may
// also be a member-list name ending ".GRP" as a directory scan gives it ("\KORV\NORTH.GRP").
std::string ReadGroupDescription(std::string_view group);

// Erases the e-mail file; when `address` is not empty, writes it as the file's one line.
[[nodiscard]] Status WriteGroupEmail(std::string_view group, std::string_view address);
// The address cut to 40 bytes; empty when the file is missing. `group` may also be a name ending
// ".GRE" ("\KORV\NORTH.GRE").
std::string ReadGroupEmail(std::string_view group);

// Changes the group's description and e-mail address together: both files are held for update
// (another station's write of either waits) while they are read again, `change` edits the two texts
// and what it changed is written (an empty address removes its file). NotFound, with nothing
// written, when the group does not exist; `change`'s refusal writes nothing either.
[[nodiscard]] Status
UpdateGroupTexts(std::string_view group,
                 const std::function<Status(std::string* description, std::string* email)>& change);

// Erases the description, member list and e-mail files, not the period file. Missing files are
// no error.
[[nodiscard]] Status DeleteGroup(std::string_view group);

// Empties every slot whose group does not exist. A slot whose name is not usable is left alone: it
// cannot be looked up, so nothing says its group is gone.
void DropMissingGroups(TGroupSlots* slots);

// True when `groupFilter` (a login's, Session::groupFilter) is empty or a slot holds it.
bool PassesGroupFilter(std::string_view groupFilter, const TGroupSlots& slots);

// The station's groups: member-list names without their extension, cut to 12 bytes, in plain byte
// order, at most 1000. Names beginning with "_" are left out while `groupFilter` is set; groups of
// older names are listed (files whose name is not usable cannot be, and are left out). A group's
// files named in another case (copied in from another installation) are renamed to upper case on
// the way, so that the group listed is the group opened; a twin already in upper case stays the
// group's.
std::vector<std::string> ListGroups(std::string_view groupFilter);

// Creates or rewrites the period file with the 16 bytes.
[[nodiscard]] Status WriteGroupPeriod(std::string_view group, const TGroupPeriod& period);
// False when the period file cannot be opened or is short.
bool ReadGroupPeriod(std::string_view group, TGroupPeriod* period);
// Erases the period file; a missing file is no error.
[[nodiscard]] Status DeleteGroupPeriod(std::string_view group);

// Puts the group (cut to 8 bytes) into the first free slot and inserts `account` into its member
// list. False, with the slots unchanged, when all 16 slots are used, the name breaks the rule or
// the member list cannot be written. The caller saves the client record.
bool AddClientToGroup(std::string_view group, TGroupSlots* slots, std::string_view account);

// Empties every slot that holds the group and deletes `account` from its member list.
[[nodiscard]] Status RemoveClientFromGroup(std::string_view group, TGroupSlots* slots, std::string_view account);

// Writes the accounts that belong to every named group (up to five, packed from the first) to this
// operator's result list "\KORV\<n>TMPGRP.TMP" (n: the operator number, cut to 3 characters) and
// sets *resultFile to its name. With an empty first name: *resultFile is empty and the result true.
// Otherwise true when at least one account was written. A group whose list is missing, or whose
// name breaks the rule, has no members.
bool GroupListsIntersect(const std::array<std::string, 5>& groups, std::string* resultFile, int operatorNumber);

} // namespace korv
