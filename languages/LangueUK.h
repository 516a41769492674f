// British English pack (language code 31).
#pragma once

#include "languages/LanguePack.h"

namespace korv {

extern const TLanguePack kLangueUK;
// Assigns the British English texts in `table`.
void FillLangueUK(TLangueTable& table);

} // namespace korv
