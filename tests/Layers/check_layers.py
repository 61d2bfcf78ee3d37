#!/usr/bin/env python3
"""The layering check: every #include "..." under src/ runs to a module on the
including module's floor or below (on its own floor, to its sub-floor or
below), never into another module's private header, and never closes a cycle
between modules: an include into a module that reaches back to the including
one, by any chain of includes, fails wherever the two stand. A library of the
host layer (its folder or header named on a "hostlib" line) is included only
under src/Host/, whatever header of it is named. No two headers under src/
share a file name: an include names one meaning, wherever it is read. The
floors are listed once, in src/floors.txt.

Usage: python3 check_layers.py [build dir]   (the build dir is not used; exits
non-zero on failure, naming file, line and floors of each bad include)
"""
import fnmatch
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>')
HOST_MODULE = "Host"
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")
HEADER_SUFFIXES = (".h", ".hpp")


class Floors:
    def __init__(self):
        self.floor_of = {}      # module -> (floor, sub-floor)
        self.top = set()        # files of src/ outside any module
        self.private = set()    # headers listed as private, as "Module/Name.h"
        self.allowed = set()    # (file, header) upward includes allowed for now
        self.host_libraries = []  # "SDL2/" (a folder) or "SDL*.h" (a header pattern)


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
            if kind == "floor" and len(words) >= 3 and parse_level(words[1]) is not None:
                for module in words[2:]:
                    if module in floors.floor_of:
                        raise ValueError(f"{path}:{number}: module {module} listed twice")
                    floors.floor_of[module] = parse_level(words[1])
            elif kind == "top" and len(words) >= 2:
                floors.top.update(words[1:])
            elif kind == "private" and len(words) >= 2:
                floors.private.update(words[1:])
            elif kind == "hostlib" and len(words) >= 2:
                floors.host_libraries.extend(words[1:])
            elif kind == "allow" and len(words) == 4 and words[2] == ">":
                floors.allowed.add((words[1], words[3]))
            else:
                raise ValueError(f"{path}:{number}: cannot read {line!r}")
    return floors


def parse_level(word):
    """"2" is floor 2 (sub-floor 0), "2.3" sub-floor 3 of floor 2; None when neither."""
    floor, dot, sub = word.partition(".")
    if not floor.isdigit() or (dot and not sub.isdigit()):
        return None
    return (int(floor), int(sub) if dot else 0)


def level_name(level):
    return f"{level[0]}.{level[1]}" if level[1] else f"{level[0]}"


def module_of(relative):
    """The module of a path relative to src/: its first folder (None at the top)."""
    parts = relative.split("/")
    return parts[0] if len(parts) > 1 else None


def host_library_of(header, floors):
    """The hostlib entry a system include names (a header in a listed folder, or
    a header matching a listed name), or None."""
    for entry in floors.host_libraries:
        if entry.endswith("/"):
            if header.startswith(entry):
                return entry
        elif fnmatch.fnmatchcase(header, entry):
            return entry
    return None


def is_private(header, floors):
    return os.path.basename(header).endswith("Internal.h") or header in floors.private


def cycles_of(edges):
    """The strongly connected parts of the module graph: module -> index of its
    part, for every module in a cycle (two or more modules reaching each other)."""
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
        graph.setdefault(b, set())
    index, low, stack, on_stack, part_of = {}, {}, [], set(), {}
    counter = [0]
    parts = [0]

    def visit(root):
        # Tarjan's walk without recursion: (module, its successors left).
        work = [(root, iter(sorted(graph[root])))]
        index[root] = low[root] = counter[0]
        counter[0] += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, successors = work[-1]
            advanced = False
            for nxt in successors:
                if nxt not in index:
                    index[nxt] = low[nxt] = counter[0]
                    counter[0] += 1
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(sorted(graph[nxt]))))
                    advanced = True
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                members = []
                while True:
                    m = stack.pop()
                    on_stack.discard(m)
                    members.append(m)
                    if m == node:
                        break
                if len(members) > 1:
                    parts[0] += 1
                    for m in members:
                        part_of[m] = parts[0]

    for module in sorted(graph):
        if module not in index:
            visit(module)
    return part_of


def path_back(edges, start, goal):
    """The shortest chain of modules from start to goal, for the message."""
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
    previous = {start: None}
    queue = [start]
    while queue:
        node = queue.pop(0)
        if node == goal:
            chain = []
            while node is not None:
                chain.append(node)
                node = previous[node]
            return list(reversed(chain))
        for nxt in sorted(graph.get(node, ())):
            if nxt not in previous:
                previous[nxt] = node
                queue.append(nxt)
    return [start, goal]


def reaches(edges, start, goal):
    """Whether a chain of includes runs from module start to module goal."""
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
    seen, queue = {start}, [start]
    while queue:
        node = queue.pop()
        if node == goal:
            return True
        for nxt in graph.get(node, ()):
            if nxt not in seen:
                seen.add(nxt)
                queue.append(nxt)
    return False


def check_tree(src, floors):
    """Returns (problems, allowed edges seen): each problem a line naming file,
    line number, the include and the floors, or the cycle it closes."""
    problems = []
    seen_allowed = set()
    includes = []  # (where, module, target): the includes between modules not yet failed
    allowed_lines = []  # (file, header, module, target, upward) listed as allowed
    headers_named = {}  # a header's file name -> the headers under src/ bearing it
    for folder, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, src).replace(os.sep, "/")
            if name.endswith(HEADER_SUFFIXES):
                headers_named.setdefault(name, []).append(relative)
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
                    named = (m or SYSTEM_INCLUDE.match(line) or [None, None])[1]
                    if named and module != HOST_MODULE and not (m and os.path.exists(os.path.join(src, named))):
                        library = host_library_of(named, floors)
                        if library:
                            problems.append(f"src/{relative}:{number}: #include {named}: {library} belongs to "
                                            f"the host layer (src/{HOST_MODULE}/), not to {module}")
                            continue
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
                    if (relative, header) in floors.allowed:
                        allowed_lines.append((relative, header, module, target, theirs > own))
                        continue
                    if theirs > own:
                        problems.append(f"{where}: runs up from {module} (floor {level_name(own)}) "
                                        f"to {target} (floor {level_name(theirs)})")
                        continue
                    includes.append((where, module, target))
    for name, headers in sorted(headers_named.items()):
        if len(headers) > 1:
            problems.append(f"{', '.join('src/' + h for h in sorted(headers))}: two headers named {name}; "
                            f"name each after what it holds")
    # A cycle between modules fails at each include in it, whatever floors the
    # modules stand on; an allowed line is the one that closes a known cycle,
    # so the rest must not make one.
    edges = {(m, t) for _, m, t in includes}
    part_of = cycles_of(edges)
    for where, module, target in includes:
        if module in part_of and part_of.get(target) == part_of[module]:
            chain = " -> ".join(path_back(edges, target, module))
            problems.append(f"{where}: closes a cycle between modules: {module} -> {chain}")
    # An allowed line is still needed while it runs up or closes a cycle.
    for relative, header, module, target, upward in allowed_lines:
        if upward or reaches(edges, target, module):
            seen_allowed.add((relative, header))
    return problems, seen_allowed


def stale_allowed(floors, seen):
    """The allowed lines only shrink: one whose include no longer runs up or
    closes a cycle (or is gone) is a problem until it leaves the list."""
    return [f"src/floors.txt: allow {file} > {header}: no longer needed, remove the line"
            for file, header in sorted(floors.allowed - seen)]


def main():
    src = os.path.join(ROOT, "src")
    floors_path = os.path.join(src, "floors.txt")
    try:
        floors = read_floors(floors_path)
    except (OSError, ValueError) as e:
        print(f"FAIL: {e}")
        return 1
    problems, seen = check_tree(src, floors)
    problems += stale_allowed(floors, seen)
    if floors.allowed & seen:
        print(f"{len(floors.allowed & seen)} include(s) still allowed for now in src/floors.txt")
    for p in problems:
        print(p)
    if problems:
        print(f"FAIL: {len(problems)} problem(s) with the floors of src/floors.txt or the names of headers")
        return 1
    print("ok: every include keeps to the floors, and no module reaches back")
    return 0


if __name__ == "__main__":
    sys.exit(main())
