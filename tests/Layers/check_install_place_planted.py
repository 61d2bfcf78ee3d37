#!/usr/bin/env python3
"""The install-place check catches what it is for: in small trees written to
a temporary folder, an install outside the wiring (an installer the wiring
calls, one it does not call yet, a qualified call, a returned one) fails,
naming file, line, installer and the function it is in, and so does a listed
exception whose call is gone; what the rule keeps (the wiring itself, an
installer's own definition, a program's entry running the wiring, a listed
reset, declarations, queries, comments and strings) passes.

Usage: python3 check_install_place_planted.py [build dir]   (exits non-zero on failure)
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_install_place  # noqa: E402

CLEAN = {
    "Runner/Wiring.cpp": """\
#include "Runner/Wiring.h"
namespace {
void InstallHost() { Error_SetHost(MakeHost()); }
void Colour() { Graphics_SetColour(0); }
}  // namespace
void Wiring_Install() {
  InstallHost();
  Chunk_RegisterReader("SCPT", ScptReader);
  Path_InstallLoader();
  Code_SetEngine(&Code_VMEngine());
  StartUp_SetFamily(BuiltinFamily::Jexo, [] { Platform_Init(); });
}
void Runner_InstallModules() { Wiring_Install(); }
void Wiring_Reset() { HostWindow_SetInput(&Input_Service()); }
""",
    "Run/Chunks.h": """\
#pragma once
bool Chunk_RegisterReader(const char* name, ChunkReader reader);
void Error_SetHost(const ErrorHost& host);
inline bool Chunk_ReaderInstalled() { return true; }
""",
    "Path/Path.cpp": """\
// Chunk_RegisterReader("PATH", ...) is run by Path_InstallLoader.
void Path_InstallLoader() {
  Chunk_RegisterReader("PATH", PathReader);
  Path_InstallFinder();
}
void Path_InstallFinder() {}
const char* const kText = "Error_SetHost(host);";
""",
    "Runner/StartUp.cpp": """\
bool Runner_Init() {
  Runner_InstallModules();
  if (!Services_Installed(Service::World)) return false;
  Graphics_SetColour(3);
  return true;
}
""",
    "Core/Code.cpp": """\
namespace {
void CodeEngine_Reset() { Code_SetEngine(nullptr); }
}
""",
}
CLEAN_ALLOWED = {("Core/Code.cpp", "CodeEngine_Reset", "Code_SetEngine"): "its own default back"}

# (name, file, text, allowed, expected words in the one problem)
CASES = [
    ("an installer the wiring calls", "Graphics/Window.cpp",
     "void Window_Open() {\n  Open();\n  Error_SetHost(host);\n}\n", None,
     ["src/Graphics/Window.cpp:3", "Error_SetHost", "Window_Open"]),
    ("a chunk reader registered by an ordinary function", "Sound/Sound.cpp",
     "namespace {\nbool Start() {\n  return Chunk_RegisterReader(\"SOND\", SoundReader);\n}\n}\n", None,
     ["src/Sound/Sound.cpp:3", "Chunk_RegisterReader", "Start"]),
    ("a hook the wiring does not set yet", "Room/Room.cpp",
     "void Room_Go(int r) {\n  if (r) Room_SetDrawHook(DrawRoom);\n}\n", None,
     ["src/Room/Room.cpp:2", "Room_SetDrawHook", "Room_Go"]),
    ("a service set by a module", "Sound/Mixer.cpp",
     "void Mixer::Open() const {\n  ::Services_SetSound(this);\n}\n", None,
     ["src/Sound/Mixer.cpp:2", "Services_SetSound", "Open"]),
    ("a qualified installer from a header", "Code/Inline.h",
     "inline void Code_Start() { tdl::Code_SetEngine(&g_engine); }\n", None,
     ["src/Code/Inline.h:1", "Code_SetEngine", "Code_Start"]),
    ("an install in a listed function, but another installer", "Core/Code.cpp",
     "namespace {\nvoid CodeEngine_Reset() {\n  Code_SetEngine(nullptr);\n  Error_SetHost(ErrorHost());\n}\n}\n",
     None, ["src/Core/Code.cpp:4", "Error_SetHost", "CodeEngine_Reset"]),
    ("a listed exception whose call is gone", "Core/Code.cpp",
     "namespace {\nvoid CodeEngine_Reset() {}\n}\n", None,
     ["Core/Code.cpp", "CodeEngine_Reset", "Code_SetEngine", "gone"]),
    ("the wiring missing", "Runner/Wiring.cpp", None, None, ["Wiring.cpp is missing"]),
]


def run(files, allowed):
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            if text is None:
                continue
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        return check_install_place.check_tree(root, allowed)


def main():
    failures = []
    problems = run(CLEAN, CLEAN_ALLOWED)
    if problems:
        failures.append(f"clean tree: expected no problem, got {problems}")
    for name, file, text, allowed, words in CASES:
        problems = run({**CLEAN, file: text}, CLEAN_ALLOWED if allowed is None else allowed)
        if len(problems) != 1 or not all(w in problems[0] for w in words):
            failures.append(f"{name}: expected one problem naming {words}, got {problems}")
    for f in failures:
        print("FAIL:", f)
    if failures:
        return 1
    print(f"ok: {len(CASES)} planted installs outside the wiring fail, the clean tree passes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
