// The language packs this library holds.
#pragma once

#include "languages/LanguePack.h"

#include <span>

namespace korv {

// Every pack but the English texts (LangueAngPack).
std::span<const TLanguePack* const> LanguePacks();

// Every pack's filler, for SelectLangue (store/text/LangueTable.h).
std::span<const TLangueFillerEntry> LangueFillers();

} // namespace korv
