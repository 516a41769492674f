// Compiled into every test program: Qt runs headless in tests, whatever the shell says.
// (CTest's per-test environment carries one variable only through test discovery.)
#include <cstdlib>

namespace {
const bool kHeadless = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return true;
}();
} // namespace
