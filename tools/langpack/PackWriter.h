// Writes the checked packs as C++ source for the languages library: each pack's texts already in its
// code page, as byte strings.
#pragma once

#include "tools/langpack/PackCheck.h"

#include <string>
#include <vector>

namespace korv::langpack {

// The source file of `packs`, in the order given.
std::string WritePacksSource(const std::vector<EncodedPack>& packs);

} // namespace korv::langpack
