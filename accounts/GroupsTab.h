// The groups tab of the dossier: every group of the station with the account's membership, its
// description and the period of its automatic schedule. A toggle changes the working copy of the
// account record only (its group slots); the member files follow when the dossier is saved
// (SaveGroupMembers, GroupMembers.h), so that answering No at the save leaves them as they were.
#pragma once

#include "platform/Status.h"
#include "store/accounts/Clients.h"

#include <string>
#include <string_view>
#include <vector>

namespace korv {

class TDossierSession;

struct TGroupRow {
    bool member = false;
    std::string name;        // as ListGroups gives it
    std::string description; // first line of the description file
    std::string from, till;  // the period as yyyy/mm/dd; empty without a readable period file
};

// The grid's rows for the account's slots: the groups the operator's filter lets him see.
std::vector<TGroupRow> GroupRows(const TGroupSlots& slots, std::string_view groupFilter);

// The row of the first group whose name, upper-cased with accents folded, begins with `key` (a
// letter or digit) in upper case; -1 when none does or `key` is neither.
int FindGroupRow(const std::vector<TGroupRow>& rows, char key);

enum class TGroupToggle { Joined, Left, Full, ReadOnly };

// Joins or leaves `group` (its first 8 bytes) in the dossier's working copy. Full: all 16 slots are
// used and nothing changed. ReadOnly: the viewer, nothing changed.
TGroupToggle ToggleGroup(TDossierSession& dossier, std::string_view group);

} // namespace korv
