#!/usr/bin/env python3
"""Fails when a test source waits with a QTRY_ macro (QTRY_VERIFY, QTRY_COMPARE...): its failure is
QtTest's, which returns from the function and passes unseen under GoogleTest. A test waits with
test::WaitUntil (tests/util/WaitUntil.h) and asserts its result.

usage: check_no_qtry.py SOURCE_ROOT
       check_no_qtry.py --probe   (the check itself, on a small tree of its own)
"""
import os
import re
import sys

sys.dont_write_bytecode = True  # no bytecode left in the source tree
from source_files import check_main, code_lines, sources

CHECKED = ("tests", "bench")
MACRO = re.compile(r'\bQTRY_[A-Z_]+\b')


def faults_under(root):
    faults = []
    files = 0
    for top in CHECKED:
        if not os.path.isdir(os.path.join(root, top)):
            continue
        for rel, text in sources(os.path.join(root, top)):
            files += 1
            for number, line in code_lines(text):
                found = MACRO.search(line)
                if found:
                    faults.append("%s/%s:%d: %s (wait with test::WaitUntil and assert it)" %
                                  (top, rel, number, found.group(0)))
    return files, faults


def probe_cases():
    """The check finds a QTRY_ wait in a test, and leaves comments, literals and other folders alone."""
    cases = [
        ("tests/ui/PageTest.cpp", "    QTRY_VERIFY(!work->Running());\n", True),
        ("tests/ui/PageTest.cpp", "    QTRY_COMPARE_WITH_TIMEOUT(n, 2, 5000);\n", True),
        ("tests/util/Wait.h", "#define WAIT(c) QTRY_VERIFY(c)\n", True),
        ("bench/Run.cpp", "QTRY_VERIFY(done);\n", True),
        ("tests/util/WaitUntil.h", "// Unlike QTRY_VERIFY, the result is for an ASSERT.\n", False),
        ("tests/ui/PageTest.cpp", 'const char* why = "no QTRY_VERIFY here";\n', False),
        ("ui/Page.cpp", "QTRY_VERIFY(x);\n", False),
        ("tests/ui/PageTest.cpp", "ASSERT_TRUE(test::WaitUntil([&] { return done; }, 20000));\n", False),
    ]
    return cases


def main():
    return check_main(sys.argv, faults_under, probe_cases(), "test sources")


if __name__ == "__main__":
    sys.exit(main())
