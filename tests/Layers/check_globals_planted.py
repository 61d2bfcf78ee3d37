#!/usr/bin/env python3
"""The module-state check catches what it is for: a global planted in a real
object file (compiled here, read with nm as the check reads the libraries) is
reported, while its constants are not; in a listing, an unlisted writable symbol
fails, a state object, an exception and compiler records pass, and an entry that
names nothing fails; a state object spelled otherwise than Name_State()::state
or g_nameState fails.

Usage: python3 check_globals_planted.py [build dir]   (exits non-zero on failure)
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_globals  # noqa: E402

PLANTED = r"""
namespace { int g_planted = 3; }
int* Planted() { static int counter; ++counter; return &g_planted + counter; }
const char* const kText = "constant";
constexpr int kTable[4] = {1, 2, 3, 4};
struct Base { virtual ~Base(); }; Base::~Base() {}
const int* Table() { return kTable; }
"""

ENTRIES = [("state", "g_moduleState", ""), ("allow", "Once()::flag", "a once-flag")]


def listing_line(name, kind, section):
    return f"{name:<30}|0000000000000000|   b  |{kind:<18}|0000000000000004|     |{section}"


def main():
    failures = []
    compiler = shutil.which("c++") or shutil.which("g++")
    if compiler:
        with tempfile.TemporaryDirectory() as tmp:
            src, obj = os.path.join(tmp, "planted.cpp"), os.path.join(tmp, "planted.o")
            with open(src, "w") as f:
                f.write(PLANTED)
            subprocess.run([compiler, "-std=c++17", "-O0", "-c", src, "-o", obj], check=True)
            listing = subprocess.run(["nm", "-C", "--defined-only", "-f", "sysv", obj],
                                     check=True, capture_output=True, text=True).stdout
        names = check_globals.writable_globals(listing)
        want = ["(anonymous namespace)::g_planted", "Planted()::counter"]
        if names != want:
            failures.append(f"planted object file: read {names}, want {want}")
        problems = check_globals.check(names, [])
        if len(problems) != 2 or "g_planted" not in problems[0]:
            failures.append(f"planted object file: problems {problems}")
    else:
        failures.append("no C++ compiler to plant an object file with")

    base = [listing_line("(anonymous namespace)::g_moduleState", "OBJECT", ".bss"),
            listing_line("Once()::flag", "OBJECT", ".data"),
            listing_line("vtable for Thing", "OBJECT", ".data.rel.ro"),
            listing_line("kTable", "OBJECT", ".data.rel.ro.local"),
            listing_line("kText", "OBJECT", ".rodata"),
            listing_line("guard variable for Once()::flag", "OBJECT", ".bss"),
            listing_line("__odr_asan_gen_g_moduleState", "OBJECT", ".bss"),
            listing_line("Run()", "FUNC", ".text")]
    cases = [
        ("clean", base, ENTRIES, []),
        ("a global outside the state object", base + [listing_line("g_stray", "OBJECT", ".data.rel.local")],
         ENTRIES, ["g_stray"]),
        ("a thread-local global", base + [listing_line("t_stray", "TLS", ".tbss")], ENTRIES, ["t_stray"]),
        ("an entry naming nothing", base, ENTRIES + [("allow", "g_gone", "was here")], ["g_gone"]),
        # clang's forms: unnamed records, ABI-tagged names, a global split in parts (one report).
        ("clang's records and tags", base + [listing_line("__unnamed_12", "OBJECT", ".data"),
                                             listing_line("Once()::flag[abi:cxx11]", "OBJECT", ".bss")],
         ENTRIES, []),
        ("a global clang split in parts", base + [listing_line("_ZN12_GLOBAL__N_17g_strayE.0", "OBJECT", ".bss"),
                                                  listing_line("_ZN12_GLOBAL__N_17g_strayE.1", "OBJECT", ".data")],
         ENTRIES, ["(anonymous namespace)::g_stray"]),
    ]
    for name, lines, entries, expect in cases:
        problems = check_globals.check(check_globals.writable_globals("\n".join(lines)), entries)
        if len(problems) != len(expect) or any(w not in p for w, p in zip(expect, problems)):
            failures.append(f"{name}: problems {problems}, want {expect}")

    # One spelling of a state object.
    spellings = [("Sound_State()::state", True), ("g_soundState", True), ("DebugLink_State()::state", True),
                 ("Sound_ModuleState()::state", False), ("SoundModule_State()::state", False),
                 ("SoundState()::state", False), ("g_sound", False), ("g_soundModule", False),
                 ("sound::state", False), ("Sound_State()::cache", False)]
    for pattern, good in spellings:
        problems = check_globals.spelling_problems([("state", pattern, "Sound_Reset"), ("allow", pattern, "why")])
        if good != (not problems) or (problems and pattern not in problems[0]):
            failures.append(f"spelling {pattern}: problems {problems}, want {'none' if good else 'one'}")

    with tempfile.TemporaryDirectory() as tmp:
        bad = os.path.join(tmp, "allowed.txt")
        with open(bad, "w") as f:
            f.write("allow g_thing\n")
        try:
            check_globals.read_allowed(bad)
            failures.append("an exception without its reason was read")
        except ValueError as e:
            if "reason" not in str(e):
                failures.append(f"wrong complaint: {e}")

    for f in failures:
        print("FAIL:", f)
    print("check_globals_planted:", "failed" if failures else "ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
