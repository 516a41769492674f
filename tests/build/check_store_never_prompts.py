#!/usr/bin/env python3
"""Fails when a library of the store asks or tells a person anything: a prompter (or its header), a
message or input box, a beep. The store returns a Status with the message; the layers that serve an
operator show it, background work logs it.

usage: check_store_never_prompts.py SOURCE_ROOT
"""
import os
import re
import sys

FORBIDDEN = [
    (re.compile(r'#\s*include\s*[<"]platform/Prompter\.h[">]'), "the prompter's header"),
    (re.compile(r'\b[Pp]rompter\b'), "a prompter"),
    (re.compile(r'\bTellRefusal\b'), "a refusal told to a person"),
    (re.compile(r'\bQ(MessageBox|InputDialog|ErrorMessage|Dialog)\b'), "a box"),
    (re.compile(r'\bBeep\s*\('), "a beep"),
]
SUFFIXES = (".h", ".cpp", ".inc")


def code_lines(text):
    """The lines with their // comments and the insides of string literals removed."""
    for number, line in enumerate(text.splitlines(), 1):
        line = re.sub(r'"(\\.|[^"\\])*"', '""', line)
        yield number, line.split("//", 1)[0]


def main():
    root = os.path.realpath(sys.argv[1])
    store = os.path.join(root, "store")
    faults = []
    files = 0
    for folder, subfolders, names in os.walk(store):
        subfolders.sort()
        for name in sorted(names):
            if not name.endswith(SUFFIXES):
                continue
            path = os.path.join(folder, name)
            files += 1
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            # The include line keeps its quotes: it is checked before literals are emptied.
            for number, line in enumerate(text.splitlines(), 1):
                if FORBIDDEN[0][0].search(line):
                    faults.append("%s:%d: %s" % (os.path.relpath(path, root), number, FORBIDDEN[0][1]))
            for number, line in code_lines(text):
                for pattern, what in FORBIDDEN[1:]:
                    if pattern.search(line):
                        faults.append("%s:%d: %s" % (os.path.relpath(path, root), number, what))
    if files == 0:
        faults.append("no source file under %s" % store)
    for f in faults:
        print("FAIL " + f)
    print("%d store files, %d faults" % (files, len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
