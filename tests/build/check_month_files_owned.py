#!/usr/bin/env python3
"""Fails when code outside store/ names a file of a month folder (EVENT.MDC, EVENT.MDX, COMMENT.MDC,
DEMA.MDC, DEMA.MDX), by its constant or by a literal name: store/events reads and writes the month
files, every other folder asks it. Tests and benchmarks build months of their own and are not checked.

usage: check_month_files_owned.py SOURCE_ROOT
       check_month_files_owned.py --probe   (the check itself, on a small tree of its own)
"""
import re
import sys

sys.dont_write_bytecode = True  # no bytecode left in the source tree
from source_files import check_main, code_lines, sources

OWNER = "store"
NOT_CHECKED = ("tests", "bench", OWNER)
CONSTANTS = re.compile(r'\bk(EventFile|EventIndexFile|CommentFile|ActionFile|ActionIndexFile)\b')
# A literal that is a month file's name, alone or at the end of a path (a help text that names one
# among other words is not a file opened).
LITERAL = re.compile(r'"(?:[^"\s]*[\\/])?(?:EVENT|COMMENT|DEMA)\.MD[CX]"', re.IGNORECASE)


def faults_under(root):
    faults = []
    files = 0
    for rel, text in sources(root, NOT_CHECKED):
        files += 1
        # A literal name is a fault: the literals are kept.
        for number, line in code_lines(text, keep_literals=True):
            for pattern, what in ((CONSTANTS, "a month file's name"), (LITERAL, "a month file's literal name")):
                if pattern.search(line):
                    faults.append("%s:%d: %s outside %s/" % (rel, number, what, OWNER))
    return files, faults


def probe_cases():
    """The check finds a month file named outside the store, and leaves the store and comments alone."""
    cases = [
        ("store/events/Reader.cpp", 'f.Open(PeriodFileName(p, kEventIndexFile));\n', False),
        ("history/Reader.cpp", '// reads EVENT.MDX through the store\nint x;\n', False),
        ("tools/Help.cpp", 'const char* help = "rebuild EVENT.MDX and DEMA.MDX";\n', False),
        ("tests/history/Fixture.cpp", 'Write(kActionIndexFile);\n', False),
        ("history/Reader.cpp", 'f.Open(PeriodFileName(p, kEventIndexFile));\n', True),
        ("history/Reader.cpp", 'auto n = PeriodFileName(p, "DEMA.MDX");\n', True),
        ("reports/Reader.cpp", 'auto n = DataPath("\\\\KORV\\\\200601.EVT\\\\event.mdc");\n', True),
        ("ui/Reader.h", 'inline auto name = kCommentFile; // the comments\n', True),
    ]
    return cases


def main():
    return check_main(sys.argv, faults_under, probe_cases(), "files outside %s/" % OWNER)


if __name__ == "__main__":
    sys.exit(main())
