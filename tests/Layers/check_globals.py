#!/usr/bin/env python3
"""The module-state check: no mutable global under src/ outside a module's state
object. It reads the symbol tables of the built core and host libraries (nm,
System V format, so that each symbol's section shows): every object symbol in a
writable data section (.data, .bss, their thread-local forms) is a namespace-scope
or file-static variable or a function-local static. Each must be named in
src/globals-allowed.txt, either as a module's state object ("state NAME") or as an
exception with its reason ("allow NAME  reason"). Constant tables (.rodata,
.data.rel.ro), compiler and sanitizer records are not state.

A state object has one spelling: the static of its accessor, Name_State()::state,
or a global g_nameState (read directly within its module, through Name_State()
beyond it); never Name_ModuleState(), NameState() or another form.

Usage: python3 check_globals.py BUILD_DIR [--nm-listing FILE]
  (exits non-zero naming each global not listed, and each entry that names none)
"""
import fnmatch
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
ALLOWED = os.path.join(ROOT, "src", "globals-allowed.txt")
LIBRARIES = ("librunnercore.a", "librunnerhost.a")

WRITABLE = re.compile(r"^\.(data|bss|tdata|tbss)(\..*)?$")
READ_ONLY = re.compile(r"^\.data\.rel\.ro(\..*)?$")
# Records the compiler and the sanitizers emit beside the program's own data.
NOT_STATE = (
    "vtable for ", "construction vtable for ", "VTT for ", "typeinfo for ", "typeinfo name for ",
    "guard variable for ",  # the once-flag of a function-local static: the static itself is listed
    "__asan", "___asan", "__odr_asan", "__ubsan", "__sancov", "__llvm", "__gcov", ".L",
    "_GLOBAL__", "__dso_handle", "DW.ref.", "__tls_guard",
    "__unnamed_",  # clang's unnamed records (the undefined-behaviour checks' source places)
)
# A part of a global clang split in parts ("_ZN...E.0"), which nm leaves mangled.
SPLIT_PART = re.compile(r"^(_Z\S+?)\.\d+$")
# clang tags variables of types with an ABI tag ("name[abi:cxx11]"); g++ does not.
ABI_TAG = re.compile(r"\[abi:\w+\]")


# The two spellings of a state object (see above).
STATE_SPELLING = re.compile(r"^(?:[A-Z][A-Za-z0-9]*(?<!Module)_State\(\)::state|g_[a-z][A-Za-z0-9]*State)$")


def spelling_problems(entries):
    """The state entries not spelled as a state object is."""
    return [f"src/globals-allowed.txt: 'state {pattern}': spell a state object Name_State()::state "
            f"or g_nameState" for kind, pattern, _rest in entries
            if kind == "state" and not STATE_SPELLING.match(pattern)]


def demangle(names):
    if not names:
        return []
    out = subprocess.run(["c++filt"], input="\n".join(names) + "\n", check=True, capture_output=True, text=True)
    return out.stdout.splitlines()


def read_allowed(path):
    """Returns [(kind, pattern, reason)]; raises ValueError naming a bad line."""
    entries = []
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            words = line.split(None, 2)
            if len(words) < 2 or words[0] not in ("state", "allow", "pending"):
                raise ValueError(f"{path}:{number}: cannot read {line!r}")
            if words[0] != "state" and (len(words) < 3 or not words[2].strip()):
                raise ValueError(f"{path}:{number}: an exception needs its reason")
            entries.append((words[0], words[1], words[2].strip() if len(words) > 2 else ""))
    return entries


def writable_globals(listing):
    """The mutable globals in an `nm -C --defined-only -f sysv` listing of one or more
    archives: a sorted list of demangled names."""
    found, parts = set(), set()
    for line in listing.splitlines():
        fields = [f.strip() for f in line.split("|")]
        if len(fields) < 7:
            continue
        name, _value, _class, kind, _size, _line, section = fields[:7]
        if kind not in ("OBJECT", "TLS") or not WRITABLE.match(section) or READ_ONLY.match(section):
            continue
        if name.startswith(NOT_STATE):
            continue
        part = SPLIT_PART.match(name)
        if part:
            parts.add(part.group(1))
            continue
        found.add(ABI_TAG.sub("", name))
    found.update(ABI_TAG.sub("", name) for name in demangle(sorted(parts)))
    return sorted(found)


def bare(name):
    """The symbol's name without its namespaces or enclosing function, for the
    patterns: "(anonymous namespace)::g_slots" and "Foo()::cache" match "g_slots"
    and "Foo()::cache" as well as their full forms."""
    return re.sub(r"^\(anonymous namespace\)::", "", name)


def matches(pattern, name):
    return fnmatch.fnmatchcase(name, pattern) or fnmatch.fnmatchcase(bare(name), pattern)


def check(names, entries, stale_is_problem=True):
    """Returns the problems: globals no entry names, and entries that name none
    (only noted when `stale_is_problem` is false)."""
    problems = []
    used = [False] * len(entries)
    for name in names:
        hit = False
        for i, (_kind, pattern, _reason) in enumerate(entries):
            if matches(pattern, name):
                used[i] = hit = True
        if not hit:
            problems.append(f"mutable global outside a state object: {name}{where(name)}")
    for i, (kind, pattern, _reason) in enumerate(entries):
        if not used[i]:
            text = f"src/globals-allowed.txt: '{kind} {pattern}' names no global (remove it)"
            if stale_is_problem:
                problems.append(text)
            else:
                print("note:", text)
    return problems


def where(name):
    """The sources under src/ that mention the global's last name, as a hint (the
    unity build's objects do not say which source a symbol came from)."""
    # A function-local static: look for its function.
    inner = re.match(r"^(?:\(anonymous namespace\)::)?(?:[\w:]+::)?(\w+)\(.*\)::\w+$", name)
    last = inner.group(1) if inner else re.split(r"::", name)[-1].split("[")[0].strip()
    if not re.match(r"^[A-Za-z_]\w*$", last):
        return ""
    files = []
    src = os.path.join(ROOT, "src")
    word = re.compile((r"^[^\s/#].*\b" + re.escape(last) + r"\(.*\)[^;]*$") if inner else (r"\b" + re.escape(last) + r"\s*[=;{\[]"), re.M)
    for folder, _dirs, names in os.walk(src):
        for n in sorted(names):
            if n.endswith(".cpp"):
                path = os.path.join(folder, n)
                with open(path, encoding="utf-8", errors="replace") as f:
                    if word.search(f.read()):
                        files.append(os.path.relpath(path, src))
    return f"  (in {', '.join(files[:3])}{', ...' if len(files) > 3 else ''})" if files else ""


def unoptimised(build):
    """Whether the build keeps every global the sources define: an optimised one
    may drop a constant it folded, so an entry naming nothing is only noted there."""
    try:
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
            cache = f.read()
    except OSError:
        return True
    kind = re.search(r"^CMAKE_BUILD_TYPE:\w+=(.*)$", cache, re.M)
    flags = re.search(r"^CMAKE_CXX_FLAGS_DEBUG:\w+=(.*)$", cache, re.M)
    return bool(kind and kind.group(1) == "Debug" and (not flags or "-O" not in flags.group(1)
                                                       or "-O0" in flags.group(1)))


def nm_listing(build):
    paths = [os.path.join(build, lib) for lib in LIBRARIES]
    missing = [p for p in paths if not os.path.exists(p)]
    if missing:
        raise FileNotFoundError("not built: " + ", ".join(missing))
    out = subprocess.run(["nm", "-C", "--defined-only", "-f", "sysv"] + paths,
                         check=True, capture_output=True, text=True)
    return out.stdout


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    if "--nm-listing" in argv:
        with open(argv[argv.index("--nm-listing") + 1], encoding="utf-8") as f:
            listing = f.read()
    else:
        listing = nm_listing(argv[1])
    names = writable_globals(listing)
    if not names:
        print("check_globals: no data symbols read (is the listing empty?)")
        return 1
    entries = read_allowed(ALLOWED)
    problems = spelling_problems(entries) + check(names, entries, stale_is_problem=unoptimised(argv[1]))
    pending = [e for e in entries if e[0] == "pending"]
    if pending:
        print(f"check_globals: {len(pending)} global(s) still to gather: " + ", ".join(e[1] for e in pending))
    for p in problems:
        print(p)
    if problems:
        print(f"check_globals: {len(problems)} problem(s); gather the global into its module's "
              "state object, or list it in src/globals-allowed.txt with its reason")
        return 1
    print(f"check_globals: {len(names)} writable data symbols, all state objects or listed exceptions")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
