#!/usr/bin/env python3
"""The dump program reads the game's container: counts, known indices and the
FORM size.

  check_formdump.py BUILD_DIR
"""
import json
import os
import re
import struct
import subprocess
import sys


def main():
    build = sys.argv[1]
    game = os.path.join(build, "game", "tindral-complete.win")
    tool = os.path.join(build, "formdump")
    failures = []

    def check(cond, what):
        if not cond:
            failures.append(what)

    text = subprocess.run([tool, game], capture_output=True, text=True, check=True).stdout
    m = re.match(r"FORM: (\d+) bytes, (\d+) chunks", text)
    check(m is not None, "the dump starts with the FORM line")
    if m:
        # the dump counts the whole file; the FORM word counts what follows it
        check(int(m.group(1)) == os.path.getsize(game), "the dump sees the whole file (%s bytes)" % m.group(1))
        with open(game, "rb") as f:
            head = f.read(8)
        check(head[:4] == b"FORM" and struct.unpack("<I", head[4:])[0] == int(m.group(1)) - 8,
              "FORM size is the file size less 8")
        check(int(m.group(2)) == 21, "21 chunks")
    for tag, n in (("ROOM", 24), ("OBJT", 165), ("SOND", 53), ("SCPT", 72), ("AUDO", 43)):
        sect = re.search(r"^%s \(\d+ bytes\)\n  (\d+) entries" % tag, text, re.M)
        check(sect is not None and int(sect.group(1)) == n, "%s shows %d entries" % (tag, n))

    desc = json.loads(subprocess.run([tool, "--json", game], capture_output=True, text=True, check=True).stdout)
    rooms = [r["name"] for r in desc["ROOM"]]
    objects = [o["name"] for o in desc["OBJT"]]
    sounds = [s["name"] for s in desc["SOND"]]
    sprites = [s["name"] for s in desc["SPRT"]]
    scripts = [s["name"] for s in desc["SCPT"]]
    cases = [
        (rooms, 0, "roomLogo"), (rooms, 1, "roomIntro"), (rooms, 12, "roomLevelStart"), (rooms, 13, "roomLevelElevator"),
        (rooms, 14, "roomBoss"), (rooms, 19, "roomOptions"), (rooms, 20, "roomLevelOptions"), (rooms, 21, "roomGameOver"),
        (rooms, 23, "roomOSTScreen"),
        (objects, 0, "objVrelLogo"), (objects, 1, "game"), (objects, 2, "camera"), (objects, 4, "objP1"),
        (objects, 19, "objBoltBig"), (objects, 35, "objEnemy"), (objects, 99, "objP1CharIntro"), (objects, 144, "objPlate"),
        (objects, 163, "objTouchBtnDodge"),
        (sprites, 33, "sprP1Idle"), (sprites, 44, "sprPwrFragLitYellow"), (sprites, 60, "sprBtnBackGlow"),
        (sprites, 238, "sprWebRepeat"), (sprites, 241, "sprAimPC"), (sprites, 242, "sprAimPad"),
        (sounds, 2, "sndExplosion"), (sounds, 20, "sndAlbumSelect"), (sounds, 21, "musicVortanReel"), (sounds, 35, "sndCrush"),
        (scripts, 0, "InstantiateEnemy"), (scripts, 6, "SpawnEnemy"), (scripts, 12, "CheckSpawnSwoop"),
    ]
    for table, idx, name in cases:
        check(idx < len(table) and table[idx] == name, "index %d is %s" % (idx, name))
    ccs = {i["id"]: i["code"] for r in desc["ROOM"] for i in (r.get("instances") or [])}
    for iid, code in ((100037, 597), (100045, 598), (100057, 604), (100061, 608), (100085, 610)):
        check(ccs.get(iid) == code, "instance %d carries creation code %d" % (iid, code))
    for f in failures:
        print("FAIL:", f)
    print("%d checks failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
