#!/usr/bin/env python3
"""The resets a linked program registers cover the state objects it holds. A
module's reset registers itself as the program starts (TDL_PROCESS_RESET, which
leaves a symbol kResetRegistered_<reset>_<n> in the program), but a static
library only links an object file something calls into: a reset whose file
nothing links is dropped without a word, while the state it puts back is linked
through another file and lives on from one run (or test) to the next.

Each "state" line of src/globals-allowed.txt names the resets that put its
object back. This check reads the symbol tables of the runner, the game and the
test programs of a build, and fails when a program holds a state object without
every reset named for it; it also fails on a state line naming no reset, or a
reset no TDL_PROCESS_RESET under src/ registers.

Usage: python3 check_resets.py BUILD_DIR [--nm-listing FILE]
  (a listing stands for one program, for trying the check on a listing of nm's)
"""
import concurrent.futures
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_globals  # noqa: E402

SRC = os.path.join(check_globals.ROOT, "src")
# The programs every build makes; the test programs are found by name.
PROGRAMS = ("runner", "tindral")
REGISTERED = re.compile(r"^(?:.*::)?kResetRegistered_(\w+?)_\d+$")
REGISTRATION = re.compile(r"TDL_PROCESS_RESET\(\s*\w+\s*,\s*-?\d+\s*,\s*([\w:]+)\s*\)")


def state_entries(entries):
    """The state lines as (pattern, [reset, ...])."""
    return [(pattern, rest.split()) for kind, pattern, rest in entries if kind == "state"]


def registered_in_sources(src=SRC):
    """Every reset a TDL_PROCESS_RESET under src/ registers (its last name)."""
    found = set()
    for folder, _dirs, names in os.walk(src):
        for name in names:
            if name.endswith((".cpp", ".h")):
                with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                    for m in REGISTRATION.finditer(f.read()):
                        found.add(m.group(1).split("::")[-1])
    return found


def entry_problems(states, registered):
    """A state line must name its resets, each one registered somewhere."""
    problems = []
    for pattern, resets in states:
        if not resets:
            problems.append(f"src/globals-allowed.txt: 'state {pattern}' names no reset that puts it back")
        for reset in resets:
            if reset not in registered:
                problems.append(f"src/globals-allowed.txt: 'state {pattern}': no TDL_PROCESS_RESET under src/ "
                                f"registers {reset}")
    return problems


def program_problems(program, names, states):
    """The state objects among a program's writable symbols whose resets it lacks."""
    linked = set()
    for name in names:
        m = REGISTERED.match(check_globals.bare(name))
        if m:
            linked.add(m.group(1))
    problems = []
    for pattern, resets in states:
        held = [n for n in names if check_globals.matches(pattern, n)]
        missing = [r for r in resets if r not in linked]
        if held and missing:
            problems.append(f"{program}: holds {held[0]} but no registration of {', '.join(missing)} is linked "
                            f"(its file is not linked in: call into it from the state's own file, or register "
                            f"the reset there)")
    return problems


def programs_of(build):
    """The linked programs of the build: the runner, the game, the test programs."""
    found = [os.path.join(build, p) for p in PROGRAMS if os.path.isfile(os.path.join(build, p))]
    for name in sorted(os.listdir(build)):
        path = os.path.join(build, name)
        if name.startswith("test_") and os.path.isfile(path) and os.access(path, os.X_OK):
            found.append(path)
    return found


def read_program(path):
    out = subprocess.run(["nm", "-C", "--defined-only", "-f", "sysv", path],
                         check=True, capture_output=True, text=True)
    return check_globals.writable_globals(out.stdout)


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    states = state_entries(check_globals.read_allowed(check_globals.ALLOWED))
    problems = entry_problems(states, registered_in_sources())
    if "--nm-listing" in argv:
        path = argv[argv.index("--nm-listing") + 1]
        with open(path, encoding="utf-8") as f:
            programs = {path: check_globals.writable_globals(f.read())}
    else:
        paths = programs_of(argv[1])
        missing = [p for p in PROGRAMS if os.path.join(argv[1], p) not in paths]
        if missing:
            print(f"check_resets: not built: {', '.join(missing)}")
            return 1
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            programs = dict(zip(paths, pool.map(read_program, paths)))
    for path, names in programs.items():
        problems += program_problems(os.path.basename(path), names, states)
    for p in problems:
        print(p)
    if problems:
        print(f"check_resets: {len(problems)} problem(s)")
        return 1
    print(f"check_resets: {len(programs)} program(s), each holding only state objects whose resets it registers")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
