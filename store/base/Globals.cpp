#include "store/base/Globals.h"

namespace korv {

std::atomic<bool> PrintCancelled{false};

} // namespace korv
