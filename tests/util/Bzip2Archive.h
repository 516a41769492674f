// A zip archive with an entry of another method than deflate, as other zip tools write them, for the
// tests of what reads the station's archives. Python's zipfile writes it (scripts/install-deps).
#pragma once

#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <string>

namespace korv::test {

// Writes `archive` with `packed` (5000 bytes "x", bzip2) and then `plain` (the bytes "plain", deflate).
inline void WriteBzip2Archive(const std::string& archive, const std::string& packed, const std::string& plain) {
    const std::string python = FindOnPath("python3");
    ASSERT_FALSE(python.empty()) << "python3 is needed (scripts/install-deps)";
    const RunResult made = RunProgram(python, {"-c",
                                               "import sys, zipfile\n"
                                               "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                               "    z.writestr(sys.argv[2], 'x' * 5000, zipfile.ZIP_BZIP2)\n"
                                               "    z.writestr(sys.argv[3], 'plain', zipfile.ZIP_DEFLATED)\n",
                                               archive, packed, plain});
    ASSERT_EQ(made.exitCode, 0) << made.err;
}

} // namespace korv::test
