#include "accounts/GroupsTab.h"

#include "store/accounts/Groups.h"
#include "store/base/DateTime.h"
#include "store/base/SortedLists.h"
#include "store/base/TextHelpers.h"

#include <set>

namespace korv {

namespace {

std::string Upper(std::string text) {
    FoldAccents(text);
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The slots' groups, one name per group (two slots may spell one group in two cases).
std::vector<std::string> SlotGroups(const TGroupSlots& slots) {
    std::vector<std::string> names;
    for (int i = 0; i < kGroupSlotCount; ++i) {
        if (slots.IsEmpty(i))
            continue;
        const std::string name = slots.Slot(i);
        bool seen = false;
        for (const std::string& n : names)
            seen = seen || SameGroupName(n, name);
        if (!seen)
            names.push_back(name);
    }
    return names;
}

bool Holds(const std::vector<std::string>& names, std::string_view name) {
    for (const std::string& n : names)
        if (SameGroupName(n, name))
            return true;
    return false;
}

} // namespace

std::vector<TGroupRow> GroupRows(const TGroupSlots& slots, std::string_view groupFilter) {
    std::vector<TGroupRow> rows;
    for (const std::string& name : ListGroups(groupFilter)) {
        TGroupRow row;
        row.name = name;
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
    for (int i = 0; i < kGroupSlotCount; ++i) {
        if (!slots.IsEmpty(i) && SameGroupName(slots.Slot(i), name)) {
            slots.ClearSlot(i);
            left = true;
        }
    }
    if (left)
        return TGroupToggle::Left;
    for (int i = 0; i < kGroupSlotCount; ++i) {
        if (slots.IsEmpty(i)) {
            slots.SetSlot(i, name);
            return TGroupToggle::Joined;
        }
    }
    return TGroupToggle::Full;
}

Status SaveGroupMembers(std::string_view account, const TGroupSlots& saved, const TGroupSlots& current) {
    if (saved == current)
        return Status::OK();
    const std::vector<std::string> before = SlotGroups(saved), after = SlotGroups(current);
    Status first;
    auto apply = [&](const std::string& group, bool join) {
        const std::string file = GroupFileName(group, ".GRP");
        if (file.empty())
            return; // a name that cannot be a file has no member list
        Status s = join ? SortedListInsert(file, account) : SortedListDelete(file, account);
        if (!s.ok() && first.ok())
            first = s;
    };
    for (const std::string& g : after)
        if (!Holds(before, g))
            apply(g, true);
    for (const std::string& g : before)
        if (!Holds(after, g))
            apply(g, false);
    return first;
}

} // namespace korv
