#include "store/Globals.h"

namespace korv {

std::atomic<bool> PrintCancelled{false};

} // namespace korv
