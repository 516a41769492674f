#include "languages/LanguePacks.h"

#include "languages/LangueUK.h"

namespace korv {

namespace {

const TLanguePack* const kPacks[] = {
    &kLangueUK,
};

} // namespace

std::span<const TLanguePack* const> LanguePacks() { return kPacks; }

void InstallLanguePacks() {
    for (const TLanguePack* pack : kPacks) SetLangueFiller(pack->code, pack->filler);
}

} // namespace korv
