#!/usr/bin/env python3
"""A saved game read by a reader written from the stream's layout alone, and
checked against the world the test program built (SaveGame.SampleForTheLayoutCheck).

Layout (little-endian, alignment 1): the run state (s32 version 851, game id,
room, pending room change, transition kind, score, show_score, caption-set
flag, string caption_score, s32 lives, show_lives, string caption_lives, f64
health, s32 show_health, string caption_health, s32 cursor_sprite, cursor
image, draw enabled); the globals (a variable list, then s32 flag count and
that many s32 flags); the rooms (s32 slot count, last instance id, last tile
id, then per slot an s32 flag and, after a 1, a room record); the virtual keys
(s32 851, s32 128, then per key s16 flags, s16 number and ten s32).

A string is its bytes and a zero; the one-byte text 0x04 is a null string. A
variable list is an s32 count of (name string, value). A value is an s32 kind
word (negative: nothing more); kinds 0 and 1: f64 and string; kind 2: s32 rows,
per row an s32 length and that many values.

Room record: caption string; s32 width, height, speed, persistent; u32 colour;
s32 show_colour; string code text; eight backgrounds (s32 visible, foreground,
index, f32 x, y, s32 htiled, vtiled, f32 hspeed, vspeed, xscale, yscale, s32
blend, f32 alpha); s32 views_enabled; eight views (s32 visible, xview, yview,
wview, hview, xport, yport, wport, hport, f32 angle, s32 hborder, vborder,
hspeed, vspeed, object, surface_id); s32 tile count and per tile (f32 x, y, s32
background, left, top, width, height, f32 depth, s32 id, f32 xscale, yscale,
s32 blend, f32 alpha, s32 visible); s32 active count and instance records; s32
deactivated count and instance records.

Instance record: s32 id, deactivated, object_index, sprite_index; f32
image_index, image_speed, image_xscale, image_yscale, image_angle, image_alpha;
u32 image_blend; s32 mask_index; f32 depth; s32 precise; f32 x, y, xstart,
ystart, xprevious, yprevious, direction, speed, friction, gravity_direction,
gravity, hspeed, vspeed; s32 bbox left, right, top, bottom; s32 visible, solid,
persistent; twelve s32 alarms; s32 marked; s32 path_index; f32 path_position,
path_positionprevious, path_speed, path_scale, path_orientation; s32
path_endaction; f32 path_xstart, path_ystart; s32 timeline_index; f32
timeline_position, timeline_speed; s32 timeline_running, timeline_loop,
was_outside; then its variable list.

Usage: python3 check_savegame.py <build dir>
"""
import os
import struct
import subprocess
import sys
import tempfile

NULL = object()


class Stream:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.pos + size > len(self.data):
            raise ValueError(f"the stream ends at {self.pos} inside a field")
        values = struct.unpack_from(fmt, self.data, self.pos)
        self.pos += size
        return values

    def s32(self):
        return self.take("<i")[0]

    def u32(self):
        return self.take("<I")[0]

    def f32(self):
        return self.take("<f")[0]

    def f64(self):
        return self.take("<d")[0]

    def s16(self):
        return self.take("<h")[0]

    def text(self):
        end = self.data.find(b"\0", self.pos)
        if end < 0:
            raise ValueError("a string without its zero byte")
        raw = self.data[self.pos:end]
        self.pos = end + 1
        return NULL if raw == b"\x04" else raw.decode("utf-8")

    def value(self):
        kind = self.s32()
        if kind < 0:
            return ("word", kind)
        if kind & 0xFFFFFF in (0, 1):
            real = self.f64()
            text = self.text()
            return real if kind & 0xFFFFFF == 0 else text
        if kind & 0xFFFFFF == 2:
            return [[self.value() for _ in range(self.s32())] for _ in range(self.s32())]
        return ("kind", kind)

    def variables(self):
        return dict((self.text(), self.value()) for _ in range(self.s32()))


def run_state(s):
    names = ["version", "game_id", "room", "new_room", "transition", "score", "show_score", "captions_set"]
    r = {n: s.s32() for n in names}
    r["caption_score"] = s.text()
    r["lives"], r["show_lives"] = s.s32(), s.s32()
    r["caption_lives"] = s.text()
    r["health"], r["show_health"] = s.f64(), s.s32()
    r["caption_health"] = s.text()
    r["cursor_sprite"], r["cursor_image"], r["draw"] = s.s32(), s.s32(), s.s32()
    return r


def instance(s):
    i = {}
    for n in ["id", "deactivated", "object", "sprite"]:
        i[n] = s.s32()
    for n in ["image_index", "image_speed", "image_xscale", "image_yscale", "image_angle", "image_alpha"]:
        i[n] = s.f32()
    i["blend"], i["mask"], i["depth"], i["precise"] = s.u32(), s.s32(), s.f32(), s.s32()
    for n in ["x", "y", "xstart", "ystart", "xprevious", "yprevious", "direction", "speed", "friction",
              "gravity_direction", "gravity", "hspeed", "vspeed"]:
        i[n] = s.f32()
    i["bbox"] = [s.s32() for _ in range(4)]
    i["visible"], i["solid"], i["persistent"] = s.s32(), s.s32(), s.s32()
    i["alarms"] = [s.s32() for _ in range(12)]
    i["marked"], i["path"] = s.s32(), s.s32()
    i["path_fields"] = [s.f32() for _ in range(5)]
    i["path_end"], i["path_start"] = s.s32(), (s.f32(), s.f32())
    i["timeline"], i["timeline_position"], i["timeline_speed"] = s.s32(), s.f32(), s.f32()
    i["timeline_flags"] = [s.s32() for _ in range(3)]
    i["vars"] = s.variables()
    return i


def room(s):
    r = {"caption": s.text()}
    for n in ["width", "height", "speed", "persistent"]:
        r[n] = s.s32()
    r["colour"], r["show_colour"], r["code"] = s.u32(), s.s32(), s.text()
    r["backgrounds"] = []
    for _ in range(8):
        b = (s.s32(), s.s32(), s.s32(), s.f32(), s.f32(), s.s32(), s.s32(), s.f32(), s.f32(), s.f32(), s.f32(),
             s.s32(), s.f32())
        r["backgrounds"].append(b)
    r["views_enabled"] = s.s32()
    r["views"] = [tuple(s.s32() for _ in range(9)) + (s.f32(),) + tuple(s.s32() for _ in range(6))
                  for _ in range(8)]
    r["tiles"] = [(s.f32(), s.f32(), s.s32(), s.s32(), s.s32(), s.s32(), s.s32(), s.f32(), s.s32(), s.f32(),
                   s.f32(), s.s32(), s.f32(), s.s32()) for _ in range(s.s32())]
    r["active"] = [instance(s) for _ in range(s.s32())]
    r["deactivated"] = [instance(s) for _ in range(s.s32())]
    return r


def read(data):
    s = Stream(data)
    game = {"run": run_state(s), "globals": s.variables()}
    game["flags"] = [s.s32() for _ in range(s.s32())]
    count, game["last_id"], game["last_tile"] = s.s32(), s.s32(), s.s32()
    game["rooms"] = [room(s) if s.s32() else None for _ in range(count)]
    version, keys = s.s32(), s.s32()
    game["keys"] = (version, [(s.s16(), s.s16()) + tuple(s.s32() for _ in range(10)) for _ in range(keys)])
    if s.pos != len(data):
        raise ValueError(f"{len(data) - s.pos} bytes left after the virtual keys")
    return game


failures = []


def expect(what, got, want):
    if got != want:
        failures.append(f"{what}: {got!r}, expected {want!r}")


def main():
    build = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        sample = os.path.join(tmp, "sample.sav")
        env = dict(os.environ, SAVEGAME_SAMPLE=sample, SDL_VIDEODRIVER="offscreen", ALSOFT_DRIVERS="null")
        out = subprocess.run([os.path.join(build, "test_Run"), "--gtest_filter=SaveGame.SampleForTheLayoutCheck"],
                             env=env, capture_output=True, text=True)
        if out.returncode != 0 or not os.path.exists(sample):
            sys.exit("the test program did not write the sample:\n" + out.stdout[-3000:] + out.stderr[-3000:])
        with open(sample, "rb") as f:
            game = read(f.read())

    run = game["run"]
    for key, want in [("version", 851), ("game_id", 4242), ("room", 1), ("new_room", -1), ("transition", 0),
                      ("score", 1234), ("show_score", 1), ("captions_set", 0), ("caption_score", "Pts: "),
                      ("lives", 2), ("show_lives", 1), ("caption_lives", "Lives: "), ("health", 12.25),
                      ("show_health", 0), ("caption_health", "Health: "), ("cursor_sprite", 0), ("draw", 1)]:
        expect("run " + key, run[key], want)
    g = game["globals"]
    expect("globals", sorted(g), ["arr2", "g", "gv", "gv2", "s"])
    expect("global g", g.get("g"), 7.0)
    expect("global s", g.get("s"), "saved")
    expect("global arr2", g.get("arr2"), [[0.0, 0.0, 0.0, 7.0]])
    expect("declared flags", [i for i, f in enumerate(game["flags"]) if f], [11])
    expect("flag count", len(game["flags"]), 10000)
    expect("live slots", len(game["rooms"]), 2)
    expect("last ids", (game["last_id"], game["last_tile"]), (100012, 10000007))

    a, b = game["rooms"]
    expect("roomA", (a["caption"], a["width"], a["height"], a["speed"], a["persistent"], a["colour"]),
           ("Room A", 800, 600, 30, 1, 1193046))
    expect("roomA background 0", a["backgrounds"][0][:9], (1, 0, 0, 4.0, 5.0, 1, 0, 1.0, 0.0))
    expect("roomA view 0", (a["views_enabled"],) + a["views"][0],
           (1, 1, 10, 20, 320, 240, 0, 0, 640, 480, 0.0, 32, 32, -1, -1, 0, -1))
    expect("roomA tiles", [(t[8], t[0], t[1], t[7]) for t in a["tiles"]],
           [(10000001, 8.0, 9.0, 1000.0), (10000006, 40.0, 50.0, 1000.0)])
    expect("roomA tile 2 fields", a["tiles"][1][2:7] + a["tiles"][1][9:], (3, 1, 2, 16, 8, 0.5, 1.0, 0xFF00, 0.75, 1))
    expect("roomA active", [(i["id"], i["depth"]) for i in a["active"]], [(100011, -5.0), (100001, 0.0)])
    made, first = a["active"]
    expect("created instance", (made["image_speed"], made["alarms"][2], made["x"], made["y"]), (0.25, 9, 70.0, 80.0))
    expect("roomA instance", (first["x"], first["speed"], first["direction"]), (11.0, 2.0, 45.0))
    expect("roomA instance arrays", (first["vars"].get("arr"), first["vars"].get("grid")),
           ([[1.0, "two", 3.5]], [[], [0.0, 0.0, "cell"]]))
    expect("roomA deactivated", a["deactivated"], [])

    expect("roomB", (b["caption"], b["speed"], b["persistent"]), (NULL, 60, 0))
    expect("roomB tiles", [t[8] for t in b["tiles"]], [10000002, 10000007])
    expect("roomB active", [(i["id"], i["object"], i["persistent"]) for i in b["active"]],
           [(100003, 0, 0), (100002, 1, 1)])
    expect("roomB active alarm", b["active"][0]["alarms"][3], 17)
    expect("roomB deactivated", [(i["id"], i["deactivated"], i["vars"]) for i in b["deactivated"]],
           [(100012, 1, {"tag": "off"})])

    version, keys = game["keys"]
    expect("keys", (version, len(keys)), (851, 128))
    expect("key 1", keys[0], (3, 0, 10, 20, 40, 60, 30, 40, 0, 0, 65, 0))
    expect("free keys", [k for k in keys[1:] if k[0] != 0 or k[2:] != (0,) * 10], [])
    expect("key numbers", [k[1] for k in keys], list(range(128)))

    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print("check_savegame: the saved game follows its layout")


main()
