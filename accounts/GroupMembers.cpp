/*
 * Turns the difference between two sets of group slots into edits of the sorted member lists. Both
 * sets are first reduced to distinct names. A newly joined group that does not exist stops the
 * save before a list is touched; otherwise the joins are written first, then the leaves. A failed
 * edit does not stop the ones after it, and edits already made are not undone.
 */
#include "accounts/GroupMembers.h"

#include "store/accounts/Groups.h"
#include "store/base/SortedLists.h"
#include "store/text/LangueTable.h"

#include <string>
#include <vector>

namespace korv {

namespace {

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

Status SaveGroupMembers(std::string_view account, const TGroupSlots& saved, TGroupSlots* current) {
    if (saved == *current)
        return Status::OK();
    const std::vector<std::string> before = SlotGroups(saved);
    std::vector<std::string> after = SlotGroups(*current);
    // An insert would make a deleted group's member list again.
    std::string gone;
    // Only new names are checked: a group already in the saved slots passes even when it no longer
    // exists, and so does an unusable name.
    for (const std::string& g : after) {
        if (Holds(before, g) || !IsUsableGroupName(g) || GroupExists(g))
            continue;
        for (int i = 0; i < kGroupSlotCount; ++i)
            if (!current->IsEmpty(i) && SameGroupName(current->Slot(i), g))
                current->ClearSlot(i);
        gone += (gone.empty() ? "" : ", ") + g;
    }
    if (!gone.empty())
        return Status::Refused(CurrentLangue()->TxtGroupWord + gone + CurrentLangue()->TxtNotPutInDeletedGroup);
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
    // Saved slots A and B against current slots B and C insert the account into C above and delete
    // it from A here; B's list is not touched.
    for (const std::string& g : before)
        if (!Holds(after, g))
            apply(g, false);
    return first;
}

} // namespace korv
