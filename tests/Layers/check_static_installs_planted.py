#!/usr/bin/env python3
"""The static-install check catches what it is for: in small trees written to
a temporary folder, each way a static initialiser can install something (a
constant whose initialiser calls an installer, a lambda called in place, an
object whose constructor installs, a function run before main) fails, naming
file, line and installer; the forms that run nothing at start (installs in
function bodies, lambdas only stored in a table, a function's static local,
the process resets' registration, comments and strings) pass.

Usage: python3 check_static_installs_planted.py [build dir]   (exits non-zero on failure)
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_static_installs  # noqa: E402

CLEAN = {
    "Runner/Wiring.cpp": """\
#include "Runner/Wiring.h"
// const bool kInstalled = (MessagePump_Install(), true);  (no longer)
namespace {
const char* const kNote = "const bool k = (MessagePump_Install(), true);";
void Pump() {}
}  // namespace
void Wiring_Install() {
  MessagePump_Install();
  HostWindow_SetInput(&Input_Service());
  static const bool once = (Sound_InstallService(), true);
  (void)once;
}
TDL_PROCESS_RESET(Runner, 160, Wiring_Reset);
""",
    "Runner/Options.cpp": """\
namespace {
struct Option {
  const char* name;
  void (*apply)();
};
const Option kOptions[] = {
    {"-game", [] { Runner_SetGameFile("a"); }},
    {"-x", [] {
       Flags_Process().x = 1;
     }},
};
template <int kSame = -1>
inline bool Enter(int a = 3) {
  return Code_SetArguments(a) == kSame;
}
class Keeper {
 public:
  Keeper() : count_(0) {}
  void Install() { Foo_InstallHook(); }
 private:
  int count_;
};
Keeper g_keeper;
const int kLimit = Limit_Of(3) + 1;
}  // namespace
""",
}

# (name, file, text, expected words in the one problem)
CASES = [
    ("a constant whose initialiser installs", "Runner/MessagePump.cpp",
     "namespace {\nvoid Pump() {}\n\n[[maybe_unused, gnu::used]] const bool kPumpInstalled = (MessagePump_Install(), true);\n"
     "}  // namespace\n",
     ["src/Runner/MessagePump.cpp:4", "MessagePump_Install"]),
    ("a setter of a hook", "Graphics/Window.cpp",
     "WindowInput g_windowInput;\nconst bool kWindowInputInstalled =\n    (HostWindow_SetInput(&g_windowInput), true);\n",
     ["src/Graphics/Window.cpp:2", "HostWindow_SetInput"]),
    ("a lambda called in place", "Sound/Mix.cpp",
     "namespace tdl {\nbool g_done = [] {\n  Services_SetSound(&g_sound);\n  return true;\n}();\n}\n",
     ["src/Sound/Mix.cpp:2", "Services_SetSound"]),
    ("a registration", "Run/Readers.cpp",
     "static const int kRegistered = Chunk_RegisterReader(\"SCPT\", ScptReader);\n",
     ["src/Run/Readers.cpp:1", "Chunk_RegisterReader"]),
    ("an object whose constructor installs", "Code/Engine.cpp",
     "namespace {\nclass Installer {\n public:\n  Installer() { Code_SetEngine(&g_engine); }\n};\n"
     "Installer g_installer;\n}\n",
     ["src/Code/Engine.cpp:6", "Installer", "Code_SetEngine"]),
    ("a class and its object in one", "Code/Engine2.cpp",
     "static struct AutoInstall {\n  AutoInstall() {\n    Error_SetHost(host);\n  }\n} g_auto;\n",
     ["src/Code/Engine2.cpp:1", "AutoInstall", "Error_SetHost"]),
    ("a function run before main", "Base/Early.cpp",
     "\n__attribute__((constructor)) static void Early() { MessagePump_Install(); }\n",
     ["src/Base/Early.cpp:2", "before main"]),
    ("a function run before main, the other spelling", "Base/Early2.cpp",
     "[[gnu::constructor]] void Early() {}\n", ["src/Base/Early2.cpp:1", "before main"]),
]


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        return check_static_installs.check_tree(root)


def main():
    failures = []
    problems = run(CLEAN)
    if problems:
        failures.append(f"clean tree: expected no problem, got {problems}")
    for name, file, text, words in CASES:
        problems = run({**CLEAN, file: text})
        if len(problems) != 1 or not all(w in problems[0] for w in words):
            failures.append(f"{name}: expected one problem naming {words}, got {problems}")
    for f in failures:
        print("FAIL:", f)
    if failures:
        return 1
    print(f"ok: {len(CASES)} planted static installs fail, the clean tree passes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
