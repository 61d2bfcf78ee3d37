#!/usr/bin/env python3
"""The tools show nothing and play nothing: they link the headless host, so
none of them needs SDL2, libepoxy, OpenAL or freealut (nor any library those
bring), while the runner and the game still link the real host. No program
loads the decoders linked from their static archives, and the tools, which
start once per file they are given, are position-dependent (no relocating at
start). Read from each program's ELF header and dynamic section.
Usage: check_headless_tools.py BUILD_DIR"""
import os
import subprocess
import sys

DEVICE_LIBRARIES = ("libSDL2", "libepoxy", "libopenal", "libalut", "libGL", "libX11", "libcurl")
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WITH_HOST = ("runner", "tindral")
ARCHIVED = ("libpng", "libjpeg", "libgif", "libvorbisidec", "libogg", "libjson-c", "libfreetype", "libffi",
            "libbrotli")


def is_position_independent(path):
    out = subprocess.run(["readelf", "-h", path], capture_output=True, text=True, check=True).stdout
    return any(line.split(":", 1)[1].strip().startswith("DYN") for line in out.splitlines()
               if line.strip().startswith("Type:"))


def needed(path):
    out = subprocess.run(["readelf", "-d", path], capture_output=True, text=True, check=True).stdout
    return [line.split("[", 1)[1].rstrip("]") for line in out.splitlines() if "(NEEDED)" in line]


def tools():
    """Every program of tools/: a folder with C++ sources whose name does not start with "lib"."""
    folder = os.path.join(ROOT, "tools")
    return sorted(name for name in os.listdir(folder)
                  if not name.startswith("lib") and os.path.isdir(os.path.join(folder, name))
                  and any(f.endswith(".cpp") for _, _, files in os.walk(os.path.join(folder, name)) for f in files))


def main():
    build = sys.argv[1]
    failures = []
    for tool in tools():
        path = os.path.join(build, tool)
        if not os.path.exists(path):
            failures.append(f"{tool} was not built")
            continue
        device = [lib for lib in needed(path) if lib.startswith(DEVICE_LIBRARIES)]
        if device:
            failures.append(f"{tool} needs {', '.join(device)}")
        if is_position_independent(path):
            failures.append(f"{tool} is position-independent")
    for program in WITH_HOST:
        path = os.path.join(build, program)
        if os.path.exists(path) and not any(lib.startswith("libSDL2") for lib in needed(path)):
            failures.append(f"{program} does not link SDL2: the real host is missing")
    for program in tools() + list(WITH_HOST):
        path = os.path.join(build, program)
        archived = [lib for lib in needed(path) if lib.startswith(ARCHIVED)] if os.path.exists(path) else []
        if archived:
            failures.append(f"{program} loads {', '.join(archived)}, which it should link from the archive")
    for failure in failures:
        print(failure)
    print("headless tools:", "FAILED" if failures else "ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
