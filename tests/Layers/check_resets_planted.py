#!/usr/bin/env python3
"""The reset check catches what it is for: a program linked here from a static
library holds a state object whose reset sits in another object file that
nothing calls into; the linker drops that file with its registration, and the
check names the program, the object and the reset. Linked so that the reset's
file comes in, the same program passes. In listings, a state object without
all its resets fails, with them (or without the object) it passes; a state line
naming no reset, or a reset nothing under src/ registers, fails.

Usage: python3 check_resets_planted.py [build dir]   (exits non-zero on failure)
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_globals  # noqa: E402
import check_resets  # noqa: E402

SRC = check_resets.SRC

# The state and its reset in two files, as a module keeps them; main reaches only the state.
STATE = r"""
int& Thing_State() { static int state; return state; }
"""
RESET = r"""
#include "Base/ProcessReset.h"
int& Thing_State();
void Thing_Reset() { Thing_State() = 0; }
TDL_PROCESS_RESET(Tables, 10, Thing_Reset);
void Thing_Touch() {}
"""
MAIN = r"""
#include "Base/ProcessReset.h"
int& Thing_State();
void Thing_Touch();
bool ProcessReset_Register(ResetStage, int32_t, const char*, void (*)()) { return true; }
int main(int argc, char**) {
#ifdef TOUCH
  Thing_Touch();
#endif
  return Thing_State() = argc;
}
"""
STATES = [("Thing_State()::state", ["Thing_Reset"])]


def listing_line(name):
    return f"{name:<40}|0000000000000000|   b  |OBJECT            |0000000000000004|     |.bss"


def link(compiler, tmp, touch):
    """Builds the planted program; returns the writable globals of it."""
    objects = []
    for name, text in (("state", STATE), ("reset", RESET), ("main", MAIN)):
        src, obj = os.path.join(tmp, name + ".cpp"), os.path.join(tmp, name + ".o")
        with open(src, "w") as f:
            f.write(text)
        flags = ["-DTOUCH"] if touch else []
        subprocess.run([compiler, "-std=c++20", "-O0", "-I", SRC, *flags, "-c", src, "-o", obj], check=True)
        objects.append(obj)
    archive, program = os.path.join(tmp, "libthing.a"), os.path.join(tmp, "planted")
    if os.path.exists(archive):
        os.remove(archive)
    subprocess.run(["ar", "rcs", archive, objects[0], objects[1]], check=True)
    subprocess.run([compiler, objects[2], archive, "-o", program], check=True)
    return check_resets.read_program(program)


def main():
    failures = []
    compiler = shutil.which("c++") or shutil.which("g++")
    if not compiler:
        failures.append("no C++ compiler to plant a program with")
    else:
        with tempfile.TemporaryDirectory() as tmp:
            dropped = check_resets.program_problems("planted", link(compiler, tmp, False), STATES)
            if len(dropped) != 1 or not all(w in dropped[0] for w in ("planted", "Thing_State()::state",
                                                                         "Thing_Reset")):
                failures.append(f"a reset whose file is not linked: problems {dropped}")
            linked = check_resets.program_problems("planted", link(compiler, tmp, True), STATES)
            if linked:
                failures.append(f"a reset whose file is linked: problems {linked}")

    two = [("Run_State()::state", ["Run_ResetLoader", "Run_Init"])]
    held = listing_line("Run_State()::state")
    cases = [
        ("every reset linked", [held, listing_line("kResetRegistered_Run_ResetLoader_3"),
                                listing_line("(anonymous namespace)::kResetRegistered_Run_Init_12")], []),
        ("one of two resets missing", [held, listing_line("kResetRegistered_Run_ResetLoader_3")], ["Run_Init"]),
        ("no reset linked", [held], ["Run_ResetLoader, Run_Init"]),
        ("a reset of another name only", [held, listing_line("kResetRegistered_Run_ResetLoaderX_3"),
                                          listing_line("kResetRegistered_Run_Init_4")], ["Run_ResetLoader"]),
        ("the state not held", [listing_line("g_other")], []),
    ]
    for name, lines, expect in cases:
        problems = check_resets.program_problems("p", check_globals.writable_globals("\n".join(lines)), two)
        if len(problems) != len(expect) or any(w not in p for w, p in zip(expect, problems)):
            failures.append(f"{name}: problems {problems}, want {expect}")

    registered = {"Run_Init", "Run_ResetLoader"}
    for name, states, expect in [
        ("a state line naming its resets", two, []),
        ("a state line naming no reset", [("g_runState", [])], ["names no reset"]),
        ("a reset nothing registers", [("g_runState", ["Run_Gone"])], ["registers Run_Gone"]),
    ]:
        problems = check_resets.entry_problems(states, registered)
        if len(problems) != len(expect) or any(w not in p for w, p in zip(expect, problems)):
            failures.append(f"{name}: problems {problems}, want {expect}")
    # The sources' registrations are read as the macro is written.
    found = check_resets.registered_in_sources()
    for reset in ("Graphics_ResetState", "MemoryManager_Reset"):
        if reset not in found:
            failures.append(f"the registration of {reset} was not read from src/")

    for f in failures:
        print("FAIL:", f)
    print("check_resets_planted:", "failed" if failures else "ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
