#!/usr/bin/env python3
"""Every install happens in src/Runner/Wiring.cpp: a seam set from anywhere
else is set only on the paths that happen to pass there, in an order nobody
chose, and the wiring no longer tells a reader what is connected to what.

An installer is a function the wiring's install routines call whose name
reads Module_Install..., Module_Set... or Module_Register... (Chunk_RegisterReader,
PrepareGame_SetStep, StartUp_SetFamily, Error_SetHost, ...), or any function
named Module_...Install..., Module_Set...Hook or Services_Set... (a new one the
wiring does not call yet). Under src/, outside Wiring.cpp, this fails on a call
to an installer unless:
  - the installer is defined in Wiring.cpp (a program's entry runs the wiring);
  - the call is inside an installer's own definition (Path_InstallLoader
    registering the path chunk's reader);
  - it is listed in ALLOWED below with its reason: a module putting its own
    default back at its reset, and the few process facilities that are not
    seams between modules. An entry that no longer matches a call fails too,
    so the list only shrinks.

Usage: python3 check_install_place.py [build dir]   (the build dir is not used;
exits non-zero on failure, naming file, line, the installer and the function
the call is in)
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_static_installs  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WIRING = "Runner/Wiring.cpp"
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")

CALL = re.compile(r"\b([A-Za-z_]\w*)\s*\(")
# What the wiring's calls must look like to count as installers.
WIRED_INSTALLER = re.compile(r"^[A-Z]\w*_(Install|Set|Register|Add)\w*$")
# Installers by name alone, called from the wiring or not.
NAMED_INSTALLER = re.compile(r"^[A-Z]\w*_\w*Install(?!ed\b)\w*$|^[A-Z]\w*_Set\w*Hooks?$|^Services_Set\w+$")
# A function definition's head: a name, its parameters, its qualifiers, its body.
DEFINITION = re.compile(r"\b([A-Za-z_][\w:~]*)\s*\(([^;{}()]|\([^;{}()]*\))*\)\s*"
                        r"(const|noexcept|override|final|&|&&|\s|->\s*[\w:<>,\s*&]+)*"
                        r"(:\s*[^;{}]*)?\{")
NOT_FUNCTIONS = {"if", "for", "while", "switch", "catch", "return", "sizeof", "decltype", "alignof"}

# (file under src/, the function the call is in, installer): why it stays there.
ALLOWED = {
    ("Core/Code.cpp", "CodeContainer_Reset", "Code_SetContainer"):
        "the process reset puts the module's own default (no container) back",
    ("Core/Code.cpp", "CodeEngine_Reset", "Code_SetEngine"):
        "the process reset puts the module's own default (no engine) back",
    ("Motion/MotionGrid.cpp", "Motion_ResetWorld", "MotionGrid_SetRectangleDrawer"):
        "the process reset puts the module's own default (no drawer) back",
    ("Runner/Runner.cpp", "Runner_Main", "StartUp_InstallStages"):
        "the runner's own start-up stages, taken unless a test put stages of its own first",
    ("Runner/StartUp.cpp", "Runner_Init", "StartUp_InstallSignalHandlers"):
        "the process's SIGTERM and SIGINT handlers, set only once the services and seams checked out",
    ("Support/OutOfMemory.cpp", "Memory_Init", "OutOfMemory_Install"):
        "the process's allocation-failure handler, set with the heap it reports on",
    ("Graphics/ShaderCompile.cpp", "ShaderCompile_WarmUp", "Leaving_AddStep"):
        "the warm-up thread's join, registered when the thread starts and only then",
}


def function_spans(text):
    """(start, end, name) of every function body in the stripped text."""
    spans = []
    for m in DEFINITION.finditer(text):
        name = m.group(1).split("::")[-1]
        if name in NOT_FUNCTIONS:
            continue
        open_at = m.end() - 1
        spans.append((open_at, check_static_installs.matching_brace(text, open_at), name))
    return spans


def enclosing(spans, offset):
    """The name of the innermost function whose body holds offset, or None."""
    best = None
    for start, end, name in spans:
        if start < offset <= end and (best is None or start > best[0]):
            best = (start, name)
    return best[1] if best else None


def is_call(text, at):
    """Whether the name at offset is called (not declared or defined): what
    stands before it is no type."""
    before = text[:at].rstrip()
    word = re.search(r"([\w:]+)[\s*&]*$", before)
    if word is None:
        return True
    token = word.group(1)
    if token.endswith("::"):
        return is_call(text, word.start())
    return token in ("return", "else", "do", "case", "co_return")


def wiring_installers(text):
    """The installers Wiring.cpp's install and reset routines call, and the
    functions Wiring.cpp defines."""
    called, defined = set(), set()
    for start, end, name in function_spans(text):
        defined.add(name)
        if "Install" in name or "Reset" in name:
            called.update(n for n in CALL.findall(text[start:end + 1]) if WIRED_INSTALLER.match(n))
    return called, defined


def is_installer(name, wired):
    return name in wired or bool(NAMED_INSTALLER.match(name))


def check_tree(src, allowed=None):
    allowed = ALLOWED if allowed is None else allowed
    problems = []
    wiring_path = os.path.join(src, WIRING)
    if not os.path.exists(wiring_path):
        return [f"src/{WIRING} is missing"]
    with open(wiring_path, encoding="utf-8", errors="replace") as f:
        wired, defined_in_wiring = wiring_installers(check_static_installs.strip(f.read()))
    used = set()
    for folder, dirs, files in os.walk(src):
        dirs.sort()
        for file in sorted(files):
            if not file.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, file)
            relative = os.path.relpath(path, src).replace(os.sep, "/")
            if relative == WIRING:
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                text = check_static_installs.strip(f.read())
            spans = None
            for m in CALL.finditer(text):
                name = m.group(1)
                if not is_installer(name, wired) or name in defined_in_wiring or not is_call(text, m.start()):
                    continue
                spans = function_spans(text) if spans is None else spans
                inside = enclosing(spans, m.start())
                if inside is not None and ("Install" in inside and not inside.endswith("Installed")
                                           or is_installer(inside, wired)):
                    continue  # the installer's own definition
                key = (relative, inside, name)
                if key in allowed:
                    used.add(key)
                    continue
                line = text.count("\n", 0, m.start()) + 1
                problems.append(f"src/{relative}:{line}: {name} called in {inside or 'namespace scope'}; "
                                "install in src/Runner/Wiring.cpp instead")
    for key in sorted(set(allowed) - used):
        problems.append(f"allowed install src/{key[0]} {key[1]} -> {key[2]} is gone: remove it from ALLOWED")
    return problems


def main():
    problems = check_tree(os.path.join(ROOT, "src"))
    for p in problems:
        print(p)
    if problems:
        print(f"FAIL: {len(problems)} install(s) outside src/{WIRING}")
        return 1
    print(f"ok: every install happens in src/{WIRING} ({len(ALLOWED)} listed exceptions)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
