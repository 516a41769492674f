/*
 * Builds the rows of the groups grid from an account's slots, finds a row by a typed character and
 * flips one membership. The rows are a snapshot: a toggle changes the slots in the dossier's
 * working record but not the rows, which have to be built again to show it.
 */
#include "accounts/GroupsTab.h"

#include "accounts/DossierSession.h"
#include "store/accounts/Groups.h"
#include "store/base/DateTime.h"
#include "store/base/TextHelpers.h"

#include <set>

namespace korv {

namespace {

std::string Upper(std::string text) {
    // Accents have to be folded first: the loop raises only a to z and would pass over an accented
    // letter.
    FoldAccents(text);
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

} // namespace

std::vector<TGroupRow> GroupRows(const TGroupSlots& slots, std::string_view groupFilter) {
    std::vector<TGroupRow> rows;
    for (const std::string& name : ListGroups(groupFilter)) {
        TGroupRow row;
        row.name = name;
        // The name is cut just as ToggleGroup cuts it, so a longer group name still matches its
        // slot.
        row.member = HasGroupSlot(name.substr(0, kGroupSlotCapacity), slots);
        row.description = ReadGroupDescription(name);
        TGroupPeriod period;
        if (ReadGroupPeriod(name, &period)) {
            row.from = FormatDate(period.begin, 'I');
            row.till = FormatDate(period.end, 'I');
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

int FindGroupRow(const std::vector<TGroupRow>& rows, char key) {
    const bool letter = (key >= 'a' && key <= 'z') || (key >= 'A' && key <= 'Z');
    if (!letter && !(key >= '0' && key <= '9'))
        return -1;
    const char want = (key >= 'a' && key <= 'z') ? static_cast<char>(key - 'a' + 'A') : key;
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string name = Upper(rows[i].name);
        if (!name.empty() && name[0] == want)
            return static_cast<int>(i);
    }
    return -1;
}

TGroupToggle ToggleGroup(TDossierSession& dossier, std::string_view group) {
    if (dossier.readOnly() || !dossier.isOpen())
        return TGroupToggle::ReadOnly;
    const std::string name(group.substr(0, kGroupSlotCapacity));
    TGroupSlots& slots = dossier.client().GroupSlots;
    bool left = false;
    // The loop goes on after a match, because one group can sit in two slots spelt in different
    // case; with one of them left, the account would still be a member.
    for (int i = 0; i < kGroupSlotCount; ++i) {
        if (!slots.IsEmpty(i) && SameGroupName(slots.Slot(i), name)) {
            slots.ClearSlot(i);
            left = true;
        }
    }
    if (left)
        return TGroupToggle::Left;
    // The first free slot is taken, which fills a gap left by an earlier leave.
    for (int i = 0; i < kGroupSlotCount; ++i) {
        if (slots.IsEmpty(i)) {
            slots.SetSlot(i, name);
            return TGroupToggle::Joined;
        }
    }
    return TGroupToggle::Full;
}

} // namespace korv
