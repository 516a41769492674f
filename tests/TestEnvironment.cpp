// Compiled into every test program: Qt runs headless in tests, whatever the shell says.
// (CTest's per-test environment carries one variable only through test discovery.)
#include <cstdlib>

namespace {
const bool kHeadless = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return true;
}();
} // namespace

// In the sanitizer build every report ends the test program with a stack trace, unless the
// shell says in ASAN_OPTIONS/UBSAN_OPTIONS, which still override these.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "abort_on_error=1:detect_leaks=1"; }
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }
// Fontconfig keeps its caches until the process ends; Qt's printing loads it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
