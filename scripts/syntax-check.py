#!/usr/bin/env python3
"""Compiles every source of a unity build alone, front end only (-fsyntax-only),
with the flags its target gives it, so that a source that builds only thanks to
an include of its neighbour in a batch fails here as it would in a build without
batches (scripts/run.sh's). Sources the build compiles alone, and the first
source of each batch, which sees nothing of its neighbours, are checked by the
build itself. Only the sources that a build without batches compiles are
checked (src/, game/, tools/: scripts/run.sh's); the tests are only ever built
in batches, where a missing include is a compile error like any other (--all
checks them too). Reads the build's compile_commands.json; runs in parallel.

    scripts/syntax-check.py BUILD_DIR [-j JOBS] [--all]

Exit code 0 when every source compiles; 1 with the compiler's errors otherwise."""
import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import time


def members(unity_file):
    with open(unity_file) as f:
        return re.findall(r'^#include "([^"]+)"', f.read(), re.M)


def syntax_command(command, unity_file, source):
    out, skip = [], False
    for word in shlex.split(command):
        if skip:
            skip = False
        elif word in ("-o", "-MT", "-MF"):
            skip = True
        elif word in ("-c", "-MD"):
            pass
        elif word == unity_file:
            out.append(source)
        else:
            out.append(word)
    return out + ["-fsyntax-only"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("-j", "--jobs", type=int, default=len(os.sched_getaffinity(0)))
    parser.add_argument("--all", action="store_true", help="check the tests' sources too")
    args = parser.parse_args()
    source_dir = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with open(os.path.join(args.build, "compile_commands.json")) as f:
        entries = json.load(f)
    checks, built_alone = {}, set()
    for e in entries:
        unity = e["file"]
        if not re.search(r"/Unity/unity_\w+\.cxx$", unity):
            continue
        sources = members(unity)
        built_alone.update(sources[:1])
        for source in sources[1:]:
            checked = ("src/", "game/", "tools/") if not args.all else ("",)
            inside = os.path.relpath(source, source_dir)
            if (source.startswith(source_dir + "/") and inside.startswith(checked)
                    and source not in checks):
                checks[source] = (e["directory"], syntax_command(e["command"], unity, source))
    for source in built_alone:
        checks.pop(source, None)
    if not checks:
        print("syntax-check: no unity batches in %s (configure with -DTINDRAL_UNITY=ON)" % args.build,
              file=sys.stderr)
        return 1

    def run(item):
        source, (directory, cmd) = item
        r = subprocess.run(cmd, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return source, r.returncode, r.stdout

    start = time.monotonic()
    failed = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for source, code, output in pool.map(run, sorted(checks.items())):
            if code != 0:
                failed.append(source)
                sys.stdout.write(output)
    rel = lambda p: os.path.relpath(p, source_dir)
    if failed:
        print("syntax-check: %d of %d sources do not compile alone: %s"
              % (len(failed), len(checks), " ".join(rel(s) for s in failed)), file=sys.stderr)
        return 1
    print("syntax-check: %d sources compile alone (%.0f s)" % (len(checks), time.monotonic() - start))
    return 0


if __name__ == "__main__":
    sys.exit(main())
