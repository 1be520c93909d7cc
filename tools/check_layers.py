#!/usr/bin/env python3
"""Checks the include lines of src/ against the layers of the program.

util < host < core < the steps (STEP_FOLDERS) < driver: a file may include from its own folder
and from the folders below it, and a step knows no other step.
main.cpp stands above the driver. Unit tests (*_test.cpp) follow the rule of their folder and
may also use the test support of tests/ (common, fixtures). Only host/ and the tests touch
the operating system: elsewhere a system header (<unistd.h>, <sys/...>, <windows.h>, ...) or
an errno name (ENOENT, EACCES, ...) breaks the rule too. Prints each line that breaks a rule and
exits 1 when there is one.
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
# The headers of the operating system, as against those of the C and C++ libraries.
SYSTEM_HEADER = re.compile(
    r'^\s*#\s*include\s+<((sys|linux|asm|bits|arpa|netinet|net)/[^>]+|unistd\.h|fcntl\.h|'
    r'dirent\.h|termios\.h|signal\.h|csignal|poll\.h|pwd\.h|grp\.h|errno\.h|cerrno|'
    r'windows\.h|winbase\.h|io\.h|direct\.h|process\.h|conio\.h|[a-z]+api\.h|shlobj\.h)>',
    re.IGNORECASE)
# An errno name (ENOENT, EACCES, ...) or errno itself; a comment or a text may name one.
ERRNO_NAME = re.compile(r'\b(errno|E(NOENT|ACCES|PERM|ROFS|ISDIR|NOTDIR|MFILE|NFILE|NOSPC|DQUOT|'
                        r'FBIG|IO|INTR|EXIST|XDEV|TXTBSY|AGAIN|WOULDBLOCK|BADF|INVAL|NOTEMPTY|'
                        r'BUSY|LOOP|NAMETOOLONG|NOMEM|NOSYS|NOTSUP|OPNOTSUPP|SRCH|CHILD|PIPE|'
                        r'NOLCK|STALE|NXIO|NODEV|MLINK|OVERFLOW))\b')
COMMENT_OR_TEXT = re.compile(r'//.*$|"(\\.|[^"\\])*"')


def allowed(folder: str, target: str, is_test: bool) -> bool:
    if is_test and target in TEST_SUPPORT:
        return True
    if target not in RANK:
        return False
    if folder == target:
        return True
    return RANK[target] < RANK[folder]


def system_problems(relative: pathlib.PurePath, text: str) -> list:
    """The lines of a file outside host/ and the tests that touch the operating system."""
    if relative.parts[0] == "host" or relative.name.endswith("_test.cpp"):
        return []
    problems = []
    for number, line in enumerate(text.splitlines(), 1):
        if SYSTEM_HEADER.match(line):
            problems.append(f"src/{relative}:{number}: only host/ includes system headers: "
                            f"{line.strip()}")
        elif ERRNO_NAME.search(COMMENT_OR_TEXT.sub("", line)):
            problems.append(f"src/{relative}:{number}: only host/ names host errors: "
                            f"{line.strip()}")
    return problems


def main() -> int:
    src = pathlib.Path(__file__).resolve().parent.parent / "src"
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        relative = path.relative_to(src)
        folder = relative.parts[0] if len(relative.parts) > 1 else None
        text = path.read_text(encoding="utf-8")
        problems += system_problems(relative, text)
        for number, line in enumerate(text.splitlines(), 1):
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
        print("the layers are " + " < ".join(", ".join(layer) for layer in LAYERS) +
              "; only host/ touches the operating system")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
