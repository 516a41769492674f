// The language packs this library holds.
#pragma once

#include "languages/LanguePack.h"

#include <cstdint>
#include <span>

namespace korv {

// Every pack but the English texts (which store/text holds), by language code.
std::span<const TLanguePack> LanguePacks();

// The pack of a language code; nullptr when this library holds none.
const TLanguePack* FindLanguePack(uint8_t code);

// Every pack's filler, for SelectLangue (store/text/LangueTable.h).
std::span<const TLangueFillerEntry> LangueFillers();

} // namespace korv
