// The QApplication of a test program with windows: made by the first test that needs one and kept
// until the program ends (Qt wants the same one for the whole run). For GUI test programs only.
#pragma once

#include <QApplication>

#include <string>

namespace korv::test {

// `program` is the application's name (argv[0]) when this call makes it.
inline void EnsureGuiApplication(const char* program) {
    if (QCoreApplication::instance())
        return;
    static std::string name = program;
    static int argc = 1;
    static char* argv[] = {name.data(), nullptr};
    new QApplication(argc, argv);
}

} // namespace korv::test
