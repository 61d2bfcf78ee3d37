#!/usr/bin/env python3
"""The layering check: every #include "..." under src/ runs to a module on the
including module's floor or below, and never into another module's private
header. The floors are listed once, in src/floors.txt.

Usage: python3 check_layers.py [build dir]   (the build dir is not used; exits
non-zero on failure, naming file, line and floors of each bad include)
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")


class Floors:
    def __init__(self):
        self.floor_of = {}      # module -> floor number
        self.top = set()        # files of src/ outside any module
        self.private = set()    # headers listed as private, as "Module/Name.h"
        self.allowed = set()    # (file, header) upward includes allowed for now


def read_floors(path):
    """Parses the floors file; raises ValueError naming the line of a bad entry."""
    floors = Floors()
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            words = line.split()
            kind = words[0]
            if kind == "floor" and len(words) >= 3 and words[1].isdigit():
                for module in words[2:]:
                    if module in floors.floor_of:
                        raise ValueError(f"{path}:{number}: module {module} listed twice")
                    floors.floor_of[module] = int(words[1])
            elif kind == "top" and len(words) >= 2:
                floors.top.update(words[1:])
            elif kind == "private" and len(words) >= 2:
                floors.private.update(words[1:])
            elif kind == "allow" and len(words) == 4 and words[2] == ">":
                floors.allowed.add((words[1], words[3]))
            else:
                raise ValueError(f"{path}:{number}: cannot read {line!r}")
    return floors


def module_of(relative):
    """The module of a path relative to src/: its first folder (None at the top)."""
    parts = relative.split("/")
    return parts[0] if len(parts) > 1 else None


def is_private(header, floors):
    return os.path.basename(header).endswith("Internal.h") or header in floors.private


def check_tree(src, floors):
    """Returns (problems, allowed edges seen): each problem a line naming file,
    line number, the include and the floors."""
    problems = []
    seen_allowed = set()
    for folder, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, src).replace(os.sep, "/")
            module = module_of(relative)
            if module is None:
                if relative not in floors.top:
                    problems.append(f"src/{relative}: a file outside any module is not listed as top")
                continue
            if module not in floors.floor_of:
                problems.append(f"src/{relative}: module {module} is on no floor")
                continue
            own = floors.floor_of[module]
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    header = m.group(1)
                    target = module_of(header)
                    if target is None or target == module:
                        continue
                    where = f"src/{relative}:{number}: #include \"{header}\""
                    if target not in floors.floor_of:
                        if os.path.exists(os.path.join(src, header)):
                            problems.append(f"{where}: module {target} is on no floor")
                        continue  # not one of ours (a library's header)
                    if is_private(header, floors):
                        problems.append(f"{where}: {header} is private to {target}")
                        continue
                    theirs = floors.floor_of[target]
                    if theirs > own:
                        if (relative, header) in floors.allowed:
                            seen_allowed.add((relative, header))
                            continue
                        problems.append(f"{where}: runs up from {module} (floor {own}) "
                                        f"to {target} (floor {theirs})")
    return problems, seen_allowed


def main():
    src = os.path.join(ROOT, "src")
    floors_path = os.path.join(src, "floors.txt")
    try:
        floors = read_floors(floors_path)
    except (OSError, ValueError) as e:
        print(f"FAIL: {e}")
        return 1
    problems, seen = check_tree(src, floors)
    for file, header in sorted(floors.allowed - seen):
        print(f"note: allowed for now but no longer included: {file} > {header}")
    if floors.allowed & seen:
        print(f"{len(floors.allowed & seen)} upward include(s) still allowed for now in src/floors.txt")
    for p in problems:
        print(p)
    if problems:
        print(f"FAIL: {len(problems)} include(s) break the floors of src/floors.txt")
        return 1
    print("ok: every include keeps to the floors")
    return 0


if __name__ == "__main__":
    sys.exit(main())
