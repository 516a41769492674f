#!/usr/bin/env python3
"""Fails when code outside store/ names a file of a month folder (EVENT.MDC, EVENT.MDX, COMMENT.MDC,
DEMA.MDC, DEMA.MDX), by its constant or by a literal name: store/events reads and writes the month
files, every other folder asks it. Tests and benchmarks build months of their own and are not checked.

usage: check_month_files_owned.py SOURCE_ROOT
       check_month_files_owned.py --probe   (the check itself, on a small tree of its own)
"""
import os
import re
import sys
import tempfile

OWNER = "store"
NOT_CHECKED = {"tests", "bench", "build", ".git"}
SUFFIXES = (".h", ".cpp", ".inc")
CONSTANTS = re.compile(r'\bk(EventFile|EventIndexFile|CommentFile|ActionFile|ActionIndexFile)\b')
# A literal that is a month file's name, alone or at the end of a path (a help text that names one
# among other words is not a file opened).
LITERAL = re.compile(r'"(?:[^"\s]*[\\/])?(?:EVENT|COMMENT|DEMA)\.MD[CX]"', re.IGNORECASE)


def code_lines(text):
    """The lines with their // comments removed (literals kept: a literal name is a fault)."""
    for number, line in enumerate(text.splitlines(), 1):
        code = re.sub(r'"(\\.|[^"\\])*"', lambda m: m.group(0).replace("//", "\x00"), line)
        yield number, code.split("//", 1)[0].replace("\x00", "//")


def faults_under(root):
    faults = []
    files = 0
    for folder, subfolders, names in os.walk(root):
        rel = os.path.relpath(folder, root)
        top = rel.split(os.sep, 1)[0]
        if top in NOT_CHECKED or top == OWNER or top.startswith("build"):
            subfolders[:] = []
            continue
        subfolders.sort()
        for name in sorted(names):
            if not name.endswith(SUFFIXES):
                continue
            path = os.path.join(folder, name)
            files += 1
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for number, line in code_lines(text):
                for pattern, what in ((CONSTANTS, "a month file's name"), (LITERAL, "a month file's literal name")):
                    if pattern.search(line):
                        faults.append("%s:%d: %s outside %s/" % (os.path.relpath(path, root), number, what, OWNER))
    return files, faults


def probe():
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
    wrong = []
    for path, text, fault in cases:
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, os.path.dirname(path)))
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
            files, faults = faults_under(root)
            if bool(faults) != fault:
                wrong.append("%s %r: %s" % (path, text, faults or "no fault found"))
    for w in wrong:
        print("FAIL probe " + w)
    print("probe: %s" % ("wrong" if wrong else "every verdict right"))
    return 1 if wrong else 0


def main():
    if sys.argv[1:] == ["--probe"]:
        return probe()
    root = os.path.realpath(sys.argv[1])
    files, faults = faults_under(root)
    if files == 0:
        faults.append("no source file under %s" % root)
    for f in faults:
        print("FAIL " + f)
    print("%d files outside %s/, %d faults" % (files, OWNER, len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
