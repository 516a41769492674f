// The language packs this library holds.
#pragma once

#include "languages/LanguePack.h"

#include <span>

namespace korv {

// Every pack but the English texts (LangueAngPack).
std::span<const TLanguePack* const> LanguePacks();

// Installs every pack's filler for SelectLangue. Programs call it once at start.
void InstallLanguePacks();

} // namespace korv
