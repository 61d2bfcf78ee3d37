#!/usr/bin/env python3
"""The host libraries stay in the host layer: with the core library's own
compile command (from the build's compile_commands.json), a source including
SDL2, libepoxy, OpenAL, freealut, libcurl, libffi or the dynamic loader fails with the host layer's
message, while the host library's command compiles the same includes and the
core's command compiles a core header. Usage: check_host_layer.py BUILD_DIR"""
import json
import os
import shlex
import subprocess
import sys
import tempfile

HOST_HEADERS = ["SDL2/SDL.h", "SDL.h", "epoxy/gl.h", "AL/al.h", "AL/alc.h", "AL/alut.h", "curl/curl.h", "ffi.h", "dlfcn.h"]
# The host library's own include folders let it write <SDL.h>; the others it names by folder.
HOST_ONLY_PATH = {"SDL.h"}
MESSAGE = "belongs to the host layer"


def command_of(entries, target):
    for entry in entries:
        if f"/{target}.dir/" in entry.get("output", "") or f"/{target}.dir/" in entry.get("command", ""):
            return entry
    sys.exit(f"no compile command of {target} in compile_commands.json")


def syntax_only(entry, text, tmp):
    """The entry's command on a one-line source instead of its own, without output."""
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    out = []
    skip = False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-c", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if arg in ("-MD", "-MMD") or arg == entry["file"] or arg.endswith(".cxx") or arg.endswith(".cpp"):
            continue
        if arg.startswith("-fsanitize") or arg == "-include" or arg.endswith(".hxx") or arg.endswith(".gch"):
            continue
        out.append(arg)
    if out and os.path.basename(out[0]) == "ccache":
        out = out[1:]
    source = os.path.join(tmp, "probe.cpp")
    with open(source, "w") as f:
        f.write(text)
    run = subprocess.run(out + ["-fsyntax-only", source], cwd=entry["directory"], capture_output=True, text=True)
    return run.returncode, run.stdout + run.stderr


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build-test"
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    core = command_of(entries, "runnercore")
    host = command_of(entries, "runnerhost")
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        code, log = syntax_only(core, '#include "Base/ProcessReset.h"\n#include "Host/HostWindow.h"\n', tmp)
        if code != 0:
            failures.append(f"the core's command does not compile a core header:\n{log}")
        for header in HOST_HEADERS:
            code, log = syntax_only(core, f"#include <{header}>\n", tmp)
            if code == 0 or MESSAGE not in log:
                failures.append(f"a core source including <{header}> did not fail with the host layer's message:\n{log}")
            if header in HOST_ONLY_PATH:
                continue
            code, log = syntax_only(host, f"#include <{header}>\n", tmp)
            if code != 0:
                failures.append(f"the host library cannot include <{header}>:\n{log}")
    for lib in ("/SDL2", "/AL", "epoxy", "curl"):
        if "command" in core and f"-isystem /usr/include{lib}" in core["command"]:
            failures.append(f"the core library's command still names {lib}'s include folder")
    for failure in failures:
        print(failure)
    print("host layer:", "FAILED" if failures else "ok", f"({len(HOST_HEADERS)} headers)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
