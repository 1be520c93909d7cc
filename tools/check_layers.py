#!/usr/bin/env python3
"""Checks the include lines of src/ against the layers of the program.

util < host < core < the steps (STEP_FOLDERS) < driver: a file may include from its own folder
and from the folders below it, and a step knows no other step.
main.cpp stands above the driver. Unit tests (*_test.cpp) follow the rule of their folder and
may also use the test support of tests/ (common, fixtures). Prints each line that breaks the
rule and exits 1 when there is one.
"""
import pathlib
import re
import sys

# The folders of the import's steps, each its own layer between core and the driver; a new step's
# folder is added here and nowhere else.
STEP_FOLDERS = ("echolist", "msgbase", "usertables", "menus")
LAYERS = [("util",), ("host",), ("core",), STEP_FOLDERS, ("driver",)]
RANK = {folder: rank for rank, layer in enumerate(LAYERS) for folder in layer}
TEST_SUPPORT = {"common", "fixtures"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')


def allowed(folder: str, target: str, is_test: bool) -> bool:
    if is_test and target in TEST_SUPPORT:
        return True
    if target not in RANK:
        return False
    if folder == target:
        return True
    return RANK[target] < RANK[folder]


def main() -> int:
    src = pathlib.Path(__file__).resolve().parent.parent / "src"
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        relative = path.relative_to(src)
        folder = relative.parts[0] if len(relative.parts) > 1 else None
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            if folder is None:  # main.cpp
                ok = target == "driver"
            elif folder not in RANK:
                ok = False
            else:
                ok = allowed(folder, target, path.name.endswith("_test.cpp"))
            if not ok:
                problems.append(f"src/{relative}:{number}: {folder or 'main'} may not include "
                                f"{target}/: {line.strip()}")
    for problem in problems:
        print(problem)
    if problems:
        print("the layers are " + " < ".join(", ".join(layer) for layer in LAYERS))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
