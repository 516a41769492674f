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
