/*
 * Writes a pack's texts into a table in list order, and works out which fields such a run assigns.
 */
#include "languages/LanguePack.h"

#include <bitset>

namespace korv {

void ApplyLanguePack(const TLanguePack& pack, TLangueTable& table) {
    for (const TLanguePackText& t : pack.texts)
        PutLangueText(table, t.field, t.bytes, pack.codePage);
    // Runs after the loop, since the hint quotes the TxtSet text that the loop may have just
    // replaced.
    ComposeLangueHint(table, pack.hintBefore, pack.hintAfter, pack.codePage);
}

std::vector<TLangueField> LanguePackFields(const TLanguePack& pack) {
    std::bitset<kLangueFieldCount> set;
    for (const TLanguePackText& t : pack.texts)
        set.set(static_cast<size_t>(t.field));
    set.set(static_cast<size_t>(TLangueField::TxtBlank3));
    std::vector<TLangueField> out;
    for (size_t i = 0; i < kLangueFieldCount; ++i)
        if (set.test(i))
            out.push_back(static_cast<TLangueField>(i));
    return out;
}

} // namespace korv
