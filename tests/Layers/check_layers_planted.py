#!/usr/bin/env python3
"""The layering check catches what it is for: in small trees written to a temporary
folder, an include that runs up a floor or a sub-floor, one into another
module's private header, a module on no floor, a cycle between modules of one
sub-floor, an allowed line no longer needed and a header of a host library
outside src/Host/ each fail, naming file, line and floors (or the cycle, or
the library), and so do two headers of one name in two folders; a tree that
keeps to its floors (with other libraries' headers anywhere and the host
libraries' in src/Host/), and an upward include listed as allowed for now,
pass.

Usage: python3 check_layers_planted.py [build dir]   (exits non-zero on failure)
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

FLOORS = """\
floor 0  Base
floor 1  Host
floor 2.0  Code
floor 2.1  Run Script
top      Main.cpp
private  Code/Hidden.h
hostlib  SDL2/ SDL_*.h curl/ ffi.h
hostlib  spawn.h sys/wait.h signal.h sys/socket.h netinet/
"""

CLEAN = {
    "Base/Text.h": "#pragma once\n",
    "Host/Window.h": '#pragma once\n#include "Base/Text.h"\n#include <vector>\n',
    "Host/SDL/Events.cpp": '#include <SDL2/SDL_events.h>\n#include <SDL_keycode.h>\n#include <curl/urlapi.h>\n',
    "Host/Posix/Process.cpp": '#include <signal.h>\n#include <spawn.h>\n#include <sys/socket.h>\n#include <sys/wait.h>\n',
    "Code/VM.cpp": '#include "Code/VM.h"\n#include "Code/VMInternal.h"\n#include "Host/Window.h"\n',
    "Code/VM.h": "#pragma once\n",
    "Code/VMInternal.h": "#pragma once\n",
    "Code/Hidden.h": "#pragma once\n",
    "Run/Frame.h": '#pragma once\n#include "Code/VM.h"\n#include "json-c/json.h"\n#include <box2d/box2d.h>\n',
    "Main.cpp": '#include "Code/VMInternal.h"\n#include "Run/Frame.h"\n',
}

# (name, extra files, floors text added, expected words in the one problem)
CASES = [
    ("upward include", {"Base/Text.cpp": '#include "Base/Text.h"\n\n#include "Code/VM.h"\n'}, "",
     ["src/Base/Text.cpp:3", "Code/VM.h", "Base (floor 0)", "Code (floor 2)"]),
    ("upward include in a header of a backend folder", {"Host/SDL/Events.h": '#pragma once\n #  include "Run/Frame.h"\n'},
     "", ["src/Host/SDL/Events.h:2", "Host (floor 1)", "Run (floor 2.1)"]),
    ("another module's Internal header", {"Run/Step.cpp": '#include "Code/VMInternal.h"\n'}, "",
     ["src/Run/Step.cpp:1", "private to Code"]),
    ("a header listed as private", {"Run/Step.cpp": '#include "Code/Hidden.h"\n'}, "",
     ["src/Run/Step.cpp:1", "Code/Hidden.h", "private to Code"]),
    ("a module on no floor", {"Sound/Mix.cpp": '#include "Base/Text.h"\n'}, "", ["module Sound is on no floor"]),
    ("an include of a module on no floor", {"Run/Step.cpp": '#include "Sound/Mix.h"\n', "Sound/Mix.h": ""},
     "", ["src/Run/Step.cpp:1", "module Sound is on no floor"]),
    ("a file outside any module", {"Extra.cpp": "\n"}, "", ["src/Extra.cpp", "not listed as top"]),
    ("an include up a sub-floor", {"Code/VM.cpp": '#include "Run/Frame.h"\n'}, "",
     ["src/Code/VM.cpp:1", "Code (floor 2)", "Run (floor 2.1)"]),
    ("a cycle between modules of one sub-floor",
     {"Script/Script.h": '#pragma once\n#include "Run/Frame.h"\n', "Run/Step.cpp": '#include "Script/Script.h"\n'},
     "", ["closes a cycle between modules", "Run -> Script -> Run"]),
    ("a cycle through three modules of one sub-floor",
     {"Script/Script.h": '#pragma once\n#include "Run/Frame.h"\n', "Run/Step.cpp": '#include "Tool/Tool.h"\n',
      "Tool/Tool.h": '#pragma once\n#include "Script/Script.h"\n'},
     "floor 2.1 Tool\n", ["closes a cycle between modules", "Run -> Tool -> Script -> Run"]),
    ("an allowed line no longer needed", {}, "allow Run/Frame.h > Code/VM.h\n",
     ["allow Run/Frame.h > Code/VM.h", "no longer needed"]),
    # The libraries of the host layer, by any header of theirs, outside src/Host/.
    ("a header of a host library's folder", {"Run/Step.cpp": '#include <vector>\n#include <SDL2/SDL_events.h>\n'},
     "", ["src/Run/Step.cpp:2", "SDL2/SDL_events.h", "SDL2/ belongs to the host layer", "not to Run"]),
    ("another folder's header", {"Code/Net.cpp": '#  include <curl/urlapi.h>\n'}, "",
     ["src/Code/Net.cpp:1", "curl/ belongs to the host layer"]),
    ("a header matching a pattern", {"Base/Keys.h": '#pragma once\n#include <SDL_keycode.h>\n'}, "",
     ["src/Base/Keys.h:2", "SDL_*.h belongs to the host layer"]),
    ("a host library named in quotes", {"Run/Step.cpp": '#include "ffi.h"\n'}, "",
     ["src/Run/Step.cpp:1", "ffi.h belongs to the host layer"]),
    # One file name, one meaning: in two modules, or in a backend folder of one.
    ("two headers of one name", {"Run/VM.h": "#pragma once\n"}, "",
     ["src/Code/VM.h", "src/Run/VM.h", "two headers named VM.h"]),
    ("a backend's header named as its module's", {"Host/SDL/Window.h": "#pragma once\n"}, "",
     ["src/Host/SDL/Window.h", "src/Host/Window.h", "two headers named Window.h"]),
]


def write_tree(root, files):
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def run(files, floors_text):
    """The problems of the tree, with the allowed lines it no longer needs, as
    the check's main reports them."""
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, files)
        floors_path = os.path.join(root, "floors.txt")
        with open(floors_path, "w", encoding="utf-8") as f:
            f.write(floors_text)
        floors = check_layers.read_floors(floors_path)
        problems, seen = check_layers.check_tree(root, floors)
        return problems + check_layers.stale_allowed(floors, seen), seen


def main():
    failures = []
    problems, _ = run(CLEAN, FLOORS)
    if problems:
        failures.append(f"clean tree: expected no problem, got {problems}")
    for name, extra, more_floors, words in CASES:
        problems, _ = run({**CLEAN, **extra}, FLOORS + more_floors)
        if not any(all(w in p for w in words) for p in problems):
            failures.append(f"{name}: expected a problem naming {words}, got {problems}")
    # Allowed for now: the same upward include passes while listed, and only that one.
    upward = {"Base/Text.cpp": '#include "Code/VM.h"\n#include "Run/Frame.h"\n'}
    problems, seen = run({**CLEAN, **upward}, FLOORS + "allow Base/Text.cpp > Code/VM.h\n")
    if len(problems) != 1 or "Run/Frame.h" not in problems[0]:
        failures.append(f"allowed for now: expected only Run/Frame.h to fail, got {problems}")
    if seen != {("Base/Text.cpp", "Code/VM.h")}:
        failures.append(f"allowed for now: expected the listed edge to be seen, got {seen}")
    # A floors file that cannot be read is an error, not a pass.
    for bad in ["floor x Base\n", "floor 2. Base\n", "floor 0 Base\nfloor 1 Base\n", "allow Base/Text.cpp Code/VM.h\n",
                "nonsense\n"]:
        try:
            run(CLEAN, bad)
            failures.append(f"floors file {bad!r}: expected an error")
        except ValueError:
            pass
    for f in failures:
        print("FAIL:", f)
    if failures:
        return 1
    print(f"ok: {len(CASES)} planted includes fail, the clean tree and an allowed edge pass")
    return 0


if __name__ == "__main__":
    sys.exit(main())
