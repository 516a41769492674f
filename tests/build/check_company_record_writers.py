#!/usr/bin/env python3
"""Fails when code outside store/config writes the whole company record (KVCIE.DTA or its working
copy): such a write puts back this station's copy of every field and undoes what other stations
saved meanwhile. Writers go through the waiting update of store/config (ConfigUpdate.h), which
reads the record again under the file's hold and puts only the caller's fields.

Tests and benchmarks are left out: they make the data folders the programs then share.

Before the tree is searched, the search is proved on a scratch tree: a writer planted outside
store/config must be found, the same code inside store/config must not.

usage: check_company_record_writers.py SOURCE_ROOT
"""
import os
import re
import sys
import tempfile

sys.dont_write_bytecode = True  # no bytecode left in the source tree
from source_files import code_lines, sources

WRITES = [
    (re.compile(r'\bWriteCompanyConfig\s*\('), "writes the whole company record"),
    (re.compile(r'\bEncodeCompanyConfig\s*\('), "encodes the whole company record"),
    (re.compile(r'\bWrite\w*\s*\(\s*(\w+::)*k(Company|WorkingConfig)File\b'), "writes the company file"),
]
# The owner, and what only prepares data folders.
LEFT_OUT = ("store/config", "tests", "bench")


def faults_in(root):
    faults = []
    files = 0
    for rel, text in sources(root, LEFT_OUT):
        files += 1
        for number, line in code_lines(text):
            for pattern, what in WRITES:
                if pattern.search(line):
                    faults.append("%s:%d: %s" % (rel, number, what))
    return files, faults


def search_finds_a_planted_writer():
    planted = "    (void)WriteCompanyConfig(config, kCompanyFile, false);\n"
    with tempfile.TemporaryDirectory() as scratch:
        for folder in ("admin/backup", "store/config", "tests/admin"):
            os.makedirs(os.path.join(scratch, folder))
            with open(os.path.join(scratch, folder, "Save.cpp"), "w") as f:
                f.write("// WriteCompanyConfig(c) in a comment is no write\n" + planted)
        with open(os.path.join(scratch, "admin/backup/Raw.cpp"), "w") as f:
            f.write("Status s = WriteWhole(kCompanyFile, rec);\n")
        # A build folder's copy of a header is no writer of its own.
        os.makedirs(os.path.join(scratch, "out-asan/include/store/config"))
        open(os.path.join(scratch, "out-asan/CMakeCache.txt"), "w").close()
        with open(os.path.join(scratch, "out-asan/include/store/config/Config.h"), "w") as f:
            f.write(planted)
        _, faults = faults_in(scratch)
    expected = ["admin/backup/Raw.cpp:1: writes the company file",
                "admin/backup/Save.cpp:2: writes the whole company record"]
    if faults != expected:
        print("FAIL the search on a scratch tree found %s, not %s" % (faults, expected))
        return False
    return True


def main():
    if not search_finds_a_planted_writer():
        return 1
    root = os.path.realpath(sys.argv[1])
    files, faults = faults_in(root)
    if files == 0:
        faults.append("no source file under %s" % root)
    for f in faults:
        print("FAIL " + f)
    print("%d files outside store/config, %d writers of the whole company record" % (files, len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
