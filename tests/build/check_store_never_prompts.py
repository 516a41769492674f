#!/usr/bin/env python3
"""Fails when a library of the store asks or tells a person anything: a prompter (or its header), a
message or input box, a beep. The store returns a Status with the message; the layers that serve an
operator show it, background work logs it.

usage: check_store_never_prompts.py SOURCE_ROOT
"""
import os
import re
import sys

sys.dont_write_bytecode = True  # no bytecode left in the source tree
from source_files import code_lines, sources

FORBIDDEN = [
    (re.compile(r'#\s*include\s*[<"]platform/Prompter\.h[">]'), "the prompter's header"),
    (re.compile(r'\b[Pp]rompter\b'), "a prompter"),
    (re.compile(r'\bTellRefusal\b'), "a refusal told to a person"),
    (re.compile(r'\bQ(MessageBox|InputDialog|ErrorMessage|Dialog)\b'), "a box"),
    (re.compile(r'\bBeep\s*\('), "a beep"),
]
def main():
    root = os.path.realpath(sys.argv[1])
    store = os.path.join(root, "store")
    faults = []
    files = 0
    for rel, text in sources(store):
        path = os.path.join("store", rel)
        files += 1
        # The include line keeps its quotes: it is checked before literals are emptied.
        for number, line in enumerate(text.splitlines(), 1):
            if FORBIDDEN[0][0].search(line):
                faults.append("%s:%d: %s" % (path, number, FORBIDDEN[0][1]))
        for number, line in code_lines(text):
            for pattern, what in FORBIDDEN[1:]:
                if pattern.search(line):
                    faults.append("%s:%d: %s" % (path, number, what))
    if files == 0:
        faults.append("no source file under %s" % store)
    for f in faults:
        print("FAIL " + f)
    print("%d store files, %d faults" % (files, len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
