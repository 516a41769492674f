// Linked into every program of the sanitizer build (KORV_SANITIZE): every report ends the program
// with a stack trace, unless ASAN_OPTIONS/UBSAN_OPTIONS say otherwise.
extern "C" const char* __asan_default_options() {
    return "abort_on_error=1:detect_leaks=1";
}
extern "C" const char* __ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}
// Fontconfig keeps its caches until the process ends; Qt's printing loads it. D-Bus keeps its
// connection data until then too; Qt's X11 platform (the screenshots under Xvfb) opens it. Qt PDF
// keeps its render thread until then, and its view the gesture recognizer its scroller registers.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libQt6Pdf\n"
           "leak:QScroller::grabGesture\n";
}
