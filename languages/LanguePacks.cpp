/*
 * Looks up the built packs by language code and derives the filler list from them.
 */
#include "languages/LanguePacks.h"

#include <vector>

namespace korv {

std::span<const TLanguePack> LanguePacks() {
    return BuiltLanguePacks();
}

const TLanguePack* FindLanguePack(uint8_t code) {
    for (const TLanguePack& pack : BuiltLanguePacks())
        if (pack.code == code)
            return &pack;
    return nullptr;
}

std::span<const TLangueFillerEntry> LangueFillers() {
    // Built on the first call and kept for the program's life, because the returned span only
    // points into it.
    static const std::vector<TLangueFillerEntry> fillers = [] {
        std::vector<TLangueFillerEntry> v;
        for (const TLanguePack& pack : BuiltLanguePacks())
            v.push_back({pack.code, pack.filler});
        return v;
    }();
    return fillers;
}

} // namespace korv
