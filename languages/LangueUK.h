// British English pack (language code 31).
#pragma once

#include "languages/LanguePack.h"

namespace korv {

extern const TLanguePack kLangueUK;
// Fills *LangueTable with the British English texts.
void LoadLangueUK();

} // namespace korv
