#include "languages/LanguePacks.h"

#include "languages/LangueUK.h"

#include <vector>

namespace korv {

namespace {

const TLanguePack* const kPacks[] = {
    &kLangueUK,
};

} // namespace

std::span<const TLanguePack* const> LanguePacks() {
    return kPacks;
}

std::span<const TLangueFillerEntry> LangueFillers() {
    static const std::vector<TLangueFillerEntry> fillers = [] {
        std::vector<TLangueFillerEntry> v;
        for (const TLanguePack* pack : kPacks)
            v.push_back({pack->code, pack->filler});
        return v;
    }();
    return fillers;
}

} // namespace korv
