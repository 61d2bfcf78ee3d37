#!/usr/bin/env python3
"""Builds the game's container again into a temporary folder and compares it,
byte for byte, with what the build made: the same sources must give the same
bytes (Ogg stream serials, image files, the description and the container).

  check_reproducible.py BUILD_DIR
"""
import glob
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))


def python_with_pil():
    # The build uses Debian's python, which has python3-pil; another python on
    # PATH may not have it.
    for candidate in ("/usr/bin/python3", sys.executable):
        if os.path.exists(candidate) and subprocess.run([candidate, "-c", "import PIL"],
                                                        capture_output=True).returncode == 0:
            return candidate
    sys.exit("no python with PIL to build the game with")


def main():
    build = os.path.abspath(sys.argv[1])
    manifest_path = os.path.join(SOURCE, "game", "manifest.json")
    manifest = json.load(open(manifest_path))
    base = manifest["game"]["executable"]
    made = os.path.join(build, "game")
    if not os.path.exists(os.path.join(made, base + ".win")):
        sys.exit("the build made no container in " + made)
    codes = sorted(glob.glob(os.path.join(SOURCE, "game", "code", "**", "*.cpp"), recursive=True))
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        out, music = os.path.join(tmp, "game"), os.path.join(tmp, "music")
        command = [python_with_pil(), os.path.join(SOURCE, "game", "build_game.py"), "--manifest", manifest_path,
                   "--out", out, "--formwrite", os.path.join(build, "formwrite"), "--music-dir", music]
        for c in codes:
            command += ["--code-source", c]
        r = subprocess.run(command, capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit("build_game.py failed:\n" + r.stdout + r.stderr)
        pairs = [(os.path.join(out, base + ".win"), os.path.join(made, base + ".win")),
                 (os.path.join(out, base + "-complete.win"), os.path.join(made, base + "-complete.win"))]
        for name in sorted(os.listdir(os.path.join(out, "audio"))):
            if name.endswith(".ogg"):
                pairs.append((os.path.join(out, "audio", name), os.path.join(made, "audio", name)))
        for name in sorted(os.listdir(music)):
            pairs.append((os.path.join(music, name), os.path.join(build, name)))
        oggs = 0
        for again, first in pairs:
            oggs += again.endswith(".ogg")
            if not os.path.exists(first):
                failures.append("the build has no " + first)
            elif open(again, "rb").read() != open(first, "rb").read():
                failures.append("%s differs from the build's %s" % (os.path.relpath(again, tmp), first))
        if oggs == 0:
            failures.append("no Ogg file was compared")
    for f in failures:
        print("FAIL:", f)
    print("%d passed, %d failed" % (len(pairs) - len(failures), len(failures)))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
