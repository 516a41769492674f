"""The C++ sources of a tree as the source checks read them: .h, .cpp and .inc files in a stable
order, without dot folders and build folders (whatever their name: they hold CMakeCache.txt, and the
headers copied into them are no code of their own), and without the top folders a check leaves out.
"""
import os
import re

SUFFIXES = (".h", ".cpp", ".inc")


def sources(root, left_out=()):
    """(path relative to root, text) of each source file; `left_out`: top folders or paths below root."""
    for folder, subfolders, names in os.walk(root):
        rel = os.path.relpath(folder, root).replace(os.sep, "/")
        if (
            rel != "."
            and (rel.startswith(".") or any(rel == o or rel.startswith(o + "/") for o in left_out))
            or "CMakeCache.txt" in names
        ):
            subfolders[:] = []
            continue
        subfolders.sort()
        for name in sorted(names):
            if name.endswith(SUFFIXES):
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    yield os.path.relpath(path, root), f.read()


def code_lines(text, keep_literals=False):
    """The lines with their // comments removed, and the insides of string literals unless kept."""
    for number, line in enumerate(text.splitlines(), 1):
        if keep_literals:
            code = re.sub(r'"(\\.|[^"\\])*"', lambda m: m.group(0).replace("//", "\x00"), line)
            yield number, code.split("//", 1)[0].replace("\x00", "//")
        else:
            line = re.sub(r'"(\\.|[^"\\])*"', '""', line)
            yield number, line.split("//", 1)[0]


def run_probe(cases, faults_under):
    """Runs a check on a scratch tree per case (path, text, whether a fault is to be found) and prints
    each wrong verdict; 0 when every verdict is right."""
    import tempfile

    wrong = []
    for path, text, fault in cases:
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, os.path.dirname(path)))
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
            _, faults = faults_under(root)
            if bool(faults) != fault:
                wrong.append("%s %r: %s" % (path, text, faults or "no fault found"))
    for w in wrong:
        print("FAIL probe " + w)
    print("probe: %s" % ("wrong" if wrong else "every verdict right"))
    return 1 if wrong else 0


def check_main(argv, faults_under, probe_cases, counted):
    """A check's command line: SOURCE_ROOT, or --probe (the check on scratch trees of its own).
    `counted` names the files read in the summary line."""
    if argv[1:] == ["--probe"]:
        return run_probe(probe_cases, faults_under)
    root = os.path.realpath(argv[1])
    files, faults = faults_under(root)
    if files == 0:
        faults.append("no source file under %s" % root)
    for f in faults:
        print("FAIL " + f)
    print("%d %s, %d faults" % (files, counted, len(faults)))
    return 1 if faults else 0
