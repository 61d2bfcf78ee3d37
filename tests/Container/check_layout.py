#!/usr/bin/env python3
"""Independent check of the container layout: builds the all-chunks fixture with
formwrite and parses it with python's struct, from the byte layouts alone.

Usage: python3 check_layout.py <build dir>   (exits non-zero on failure)
"""
import json
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "fixtures", "all_chunks.json")
ORDER = ["GEN8", "OPTN", "EXTN", "SOND", "SPRT", "BGND", "PATH", "SCPT", "SHDR", "FONT", "TMLN",
         "OBJT", "ROOM", "DAFL", "TPAG", "CODE", "VARI", "FUNC", "STRG", "TXTR", "AUDO"]

failures = []


def check(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, want {want!r}")


class Container:
    def __init__(self, data):
        self.d = data

    def u32(self, off):
        return struct.unpack_from("<I", self.d, off)[0]

    def i32(self, off):
        return struct.unpack_from("<i", self.d, off)[0]

    def f32(self, off):
        return struct.unpack_from("<f", self.d, off)[0]

    def h16(self, off):
        return struct.unpack_from("<h", self.d, off)[0]

    def string(self, off):
        """A string reference: offset of the text, u32 length before it, NUL after it."""
        if off == 0:
            return None
        n = self.u32(off - 4)
        assert self.d[off + n] == 0, f"string at {off} lacks its NUL"
        return self.d[off:off + n].decode("utf-8")

    def plist(self, off):
        n = self.u32(off)
        return list(struct.unpack_from(f"<{n}I", self.d, off + 4))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    desc = json.load(open(FIXTURE))
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "fixture.win")
        subprocess.run([os.path.join(build, "formwrite"), FIXTURE, out], check=True)
        data = open(out, "rb").read()
    c = Container(data)

    # Outer format.
    check("FORM tag", data[0:4], b"FORM")
    check("FORM size", c.u32(4), len(data) - 8)
    chunks = {}
    tags = []
    pos = 8
    while pos < len(data):
        tag = data[pos:pos + 4].decode("ascii")
        size = c.u32(pos + 4)
        chunks[tag] = (pos + 8, size)
        tags.append(tag)
        pos += 8 + size
    check("chunk walk ends at the file end", pos, len(data))
    check("chunk order", tags, ORDER + ["HELP"])
    for tag in ORDER:
        if tag != "DAFL":
            check(f"{tag} data is 4-byte aligned", chunks[tag][0] % 4, 0)
    check("DAFL size", chunks["DAFL"][1], 0)

    # GEN8, version 13: the room order at word 31.
    g, gsize = chunks["GEN8"]
    gd = desc["GEN8"]
    check("GEN8 debug byte", data[g], 1)
    check("GEN8 version byte", data[g + 1], 13)
    check("GEN8 file name", c.string(c.u32(g + 4)), gd["file_name"])
    check("GEN8 last instance id", c.u32(g + 12), gd["last_instance_id"])
    check("GEN8 game name (word 10)", c.string(c.u32(g + 40)), gd["game_name"])
    check("GEN8 width (word 15)", c.u32(g + 60), 1024)
    check("GEN8 flags (word 17)", c.u32(g + 68), 0x08 | 0x10)
    check("GEN8 display name (word 25)", c.string(c.u32(g + 100)), gd["display_name"])
    check("GEN8 64-bit value (words 26-27)", struct.unpack_from("<Q", data, g + 104)[0], gd["value26"])
    check("GEN8 room order", c.plist(g + 124), gd["room_order"])
    check("GEN8 size", gsize, (32 + len(gd["room_order"])) * 4)

    # OPTN: one record, constants from word 35.
    o = chunks["OPTN"][0]
    check("OPTN new audio", c.u32(o + 8), 1)
    check("OPTN word 28", c.u32(o + 112), 255)
    check("OPTN constant count", c.u32(o + 140), 3)
    check("OPTN first constant", (c.string(c.u32(o + 144)), c.string(c.u32(o + 148))), ("VersionMajor", "1"))
    check("OPTN null value", c.u32(o + 164), 0)

    # STRG: entries point at the length word; each distinct string once.
    s = chunks["STRG"][0]
    strings = [c.string(e + 4) for e in c.plist(s)]
    check("STRG distinct", len(strings), len(set(strings)))
    check("STRG explicit string first", strings[0], "first-string")

    # TPAG items (11 signed 16-bit fields).
    tpag = c.plist(chunks["TPAG"][0])
    items = [list(struct.unpack_from("<11h", data, t)) for t in tpag]
    want = []
    for e in desc["TPAG"]:
        if isinstance(e, list):
            want.append(e)
        else:
            want.append([e[k] for k in ("x", "y", "w", "h", "xoffset", "yoffset", "crop_w", "crop_h", "width", "height", "page")])
    check("TPAG items", items, want)

    # SPRT: box stored left, right, bottom, top; frames are TPAG offsets; masks packed MSB first.
    spr = c.plist(chunks["SPRT"][0])
    check("SPRT empty slot", spr[1], 0)
    r = spr[0]
    check("SPRT name", c.string(c.u32(r)), "sprBlock")
    check("SPRT box", [c.i32(r + 12 + 4 * k) for k in range(4)], [1, 8, 2, 0])
    check("SPRT origin", (c.i32(r + 48), c.i32(r + 52)), (5, 1))
    n = c.u32(r + 56)
    check("SPRT frames", [tpag.index(c.u32(r + 60 + 4 * k)) for k in range(n)], [0, 1])
    m = c.u32(r + 60 + 4 * n)
    check("SPRT mask count", m, 2)
    mask0 = data[r + 64 + 4 * n: r + 64 + 4 * n + 6]
    rows = []
    for y in range(3):
        bits = int.from_bytes(mask0[2 * y:2 * y + 2], "big")
        rows.append("".join("#" if bits & (0x8000 >> x) else "." for x in range(10)))
    check("SPRT mask 0 rows", rows, desc["SPRT"][0]["masks"][0])

    # SPRT flag words 28-52 and the record of an empty sprite (no frames, no masks).
    check("SPRT size and flags", [c.i32(r + 4 + 4 * k) for k in range(2)] + [c.u32(r + 28 + 4 * k) for k in range(5)],
          [10, 3, 1, 0, 0, 2, 1])
    e = spr[2]
    check("SPRT empty sprite counts", (c.u32(e + 56), c.u32(e + 60)), (0, 0))

    # BGND page item.
    b = c.plist(chunks["BGND"][0])
    check("BGND tpag", tpag.index(c.u32(b[0] + 16)), 2)
    check("BGND no item", c.u32(b[1] + 16), 0)

    # PATH points as floats.
    p = c.plist(chunks["PATH"][0])[0]
    check("PATH point 1", [c.f32(p + 32 + 4 * k) for k in range(3)], [10.5, -3.25, 150.0])

    # FONT: range word, glyphs of 14 bytes, the 512-byte code page at the end.
    f, fsize = chunks["FONT"]
    fr = c.plist(f)[0]
    check("FONT range word", c.u32(fr + 20), 32 | (1 << 16) | (4 << 24))
    glyphs = c.plist(fr + 40)
    check("FONT glyph A", list(struct.unpack_from("<5H2h", data, glyphs[1])), [65, 8, 0, 12, 20, 13, -1])
    check("FONT words 4-16", (c.string(c.u32(fr + 4)), c.u32(fr + 8), c.u32(fr + 12), c.u32(fr + 16)), ("Arial", 24, 1, 0))
    check("FONT last, page item, scales", (c.u32(fr + 24), tpag.index(c.u32(fr + 28)), c.f32(fr + 32), c.f32(fr + 36)),
          (127, 3, 1.0, 1.0))
    check("FONT glyph count", c.u32(fr + 40), 2)
    check("FONT glyph space", list(struct.unpack_from("<5H2h", data, glyphs[0])), [32, 0, 0, 8, 20, 8, 0])
    table = struct.unpack_from("<256H", data, f + fsize - 512)
    check("FONT code page 'A'", table[65], 65)
    check("FONT code page 0x80 (euro)", table[0x80], 0x20AC)
    check("FONT code page 0x9F", table[0x9F], 0x0178)

    # OBJT, format 13: 20 words, then 12 event-kind lists; event {sub, count, actions}; action word 8 the code.
    ob = c.plist(chunks["OBJT"][0])
    o0 = ob[0]
    check("OBJT depth", c.i32(o0 + 16), -10)
    check("OBJT parent", c.i32(o0 + 24), -100)
    kinds = c.plist(o0 + 80)
    check("OBJT kind count", len(kinds), 12)
    step = c.plist(kinds[3])
    check("OBJT step events", [c.u32(e) for e in step], [0, 2])
    act = c.u32(step[1] + 8)
    check("OBJT step 2 action", [c.u32(act), c.u32(act + 4), c.u32(act + 8), c.u32(act + 32), c.i32(act + 40)], [1, 603, 7, 6, -1])
    o1 = ob[1]
    check("OBJT physics", (c.u32(o1 + 32), c.u32(o1 + 40), round(c.f32(o1 + 44), 6), c.u32(o1 + 64)), (1, 1, 0.8, 3))
    check("OBJT shape points", [c.f32(o1 + 80 + 4 * k) for k in range(6)], [0, 0, 4, 0, 4, 4])

    # ROOM: lists at bytes 40-52; instance entries of 9 words.
    rm = c.plist(chunks["ROOM"][0])[0]
    check("ROOM caption", c.string(c.u32(rm + 4)), "Logo")
    check("ROOM code", c.i32(rm + 32), 8)
    inst = c.plist(c.u32(rm + 48))
    i0 = inst[0]
    check("ROOM instance", (c.i32(i0), c.i32(i0 + 4), c.i32(i0 + 12), c.i32(i0 + 16), c.f32(i0 + 20), c.f32(i0 + 24), c.u32(i0 + 28), c.f32(i0 + 32)),
          (512, 384, 100001, 9, 2.0, 0.5, 0xFFFFFFFF, 45.0))
    tile = c.plist(c.u32(rm + 52))[0]
    check("ROOM tile depth and id", (c.i32(tile + 28), c.i32(tile + 32)), (1000000, 10000001))
    check("ROOM empty lists", c.u32(c.plist(chunks["ROOM"][0])[1] + 40), 0)

    # CODE entries {name, length, bytes}; VARI/FUNC 12-byte records linking occurrences.
    code = c.plist(chunks["CODE"][0])
    starts = [e + 8 for e in code]
    check("CODE name", c.string(c.u32(code[0])), "gml_Script_scrInit")
    v = chunks["VARI"][0]
    check("VARI records", chunks["VARI"][1], 24)
    first = c.u32(v + 8)
    check("VARI first occurrence", first, starts[0])
    link = c.u32(first + 4)
    dist = (link & 0x1FFFFFFF) - ((link & 0x10000000) << 1)
    check("VARI link to the next occurrence", first + dist, starts[1])
    check("VARI keeps the operand's top bits", link >> 29, 0x11111111 >> 29)
    fn = chunks["FUNC"][0]
    ffirst = c.u32(fn + 8)
    check("FUNC first", ffirst, starts[0] + 8)
    check("FUNC link", ffirst + c.i32(ffirst + 4), starts[1] + 8)

    # TXTR: entries {flags, image offset}; images on 128-byte boundaries.
    png = open(os.path.join(HERE, "fixtures", "page0.png"), "rb").read()
    for k, e in enumerate(c.plist(chunks["TXTR"][0])):
        img = c.u32(e + 4)
        check(f"TXTR {k} flags", c.u32(e), k)
        check(f"TXTR {k} alignment", img % 128, 0)
        check(f"TXTR {k} image", data[img:img + len(png)], png)

    # AUDO entries {length, bytes}.
    au = c.plist(chunks["AUDO"][0])
    check("AUDO 0", data[au[0] + 4: au[0] + 4 + c.u32(au[0])], bytes.fromhex("5249464604000000574156 45".replace(" ", "")))
    check("AUDO 1", data[au[1] + 4: au[1] + 4 + c.u32(au[1])], b"OggS")

    # EXTN: package {folder, name, files}; file {name, final, init, kind, functions}.
    pk = c.plist(chunks["EXTN"][0])
    files = c.plist(pk[0] + 8)
    check("EXTN null file", files[1], 0)
    fns = c.plist(files[0] + 16)
    f1 = fns[1]
    check("EXTN function", (c.string(c.u32(f1)), c.u32(f1 + 4), c.u32(f1 + 8), c.u32(f1 + 12), c.string(c.u32(f1 + 16)), c.plist(f1 + 20)),
          ("shout", 1, 11, 1, "Shout", [1]))

    # SOND 9 words.
    sl = c.plist(chunks["SOND"][0])
    check("SOND empty slot", sl[1], 0)
    s2 = sl[2]
    check("SOND record 2", (c.string(c.u32(s2)), c.u32(s2 + 4), c.string(c.u32(s2 + 8)), c.string(c.u32(s2 + 12)),
                            c.u32(s2 + 16), c.f32(s2 + 20), c.f32(s2 + 24), c.u32(s2 + 28), c.i32(s2 + 32)),
          ("musTitle", 100, ".mp3", "musTitle.ogg", 0, 1.0, 0.0, 0, -1))
    check("SOND records are 36 bytes", sl[2] - sl[0], 36)
    so = sl[0]
    check("SOND", (c.string(c.u32(so)), c.u32(so + 4), c.string(c.u32(so + 12)), c.f32(so + 20), c.u32(so + 28)),
          ("sndBolt", 101, "sndBolt.wav", 0.75, 1))

    # SHDR sources at words 2-9, attributes after.
    sh = c.plist(chunks["SHDR"][0])[0]
    check("SHDR HLSL9 pixel", c.string(c.u32(sh + 28)), desc["SHDR"][0]["sources"][5])
    check("SHDR attributes", [c.string(a) for a in c.plist(sh + 40)], ["in_Position", "in_Colour", "in_TextureCoord"])

    # TMLN moments {time, action list}.
    tl = c.plist(chunks["TMLN"][0])[0]
    check("TMLN moments", (c.u32(tl + 4), c.u32(tl + 8), c.u32(tl + 16)), (2, 0, 30))
    check("TMLN second moment actions", len(c.plist(c.u32(tl + 20))), 2)
    a2 = c.plist(c.u32(tl + 20))[1]
    check("TMLN action words", [c.i32(a2 + 4 * k) for k in (0, 1, 2, 4, 8, 10)], [1, 101, 0, 7, -1, -2])

    # EXTN file words.
    check("EXTN file", (c.string(c.u32(files[0])), c.string(c.u32(files[0] + 4)), c.string(c.u32(files[0] + 8)), c.u32(files[0] + 12)),
          ("helpers.dll", "helpers_end", "helpers_init", 1))
    check("EXTN empty package slot", c.plist(chunks["EXTN"][0])[1], 0)

    # BGND flags (words 1-3).
    check("BGND flags", [c.u32(b[1] + 4 * k) for k in (1, 2, 3)], [1, 1, 1])

    # OBJT event record {sub, count, offsets}; the collision event's sub-kind names object 1.
    coll = c.plist(kinds[4])
    check("OBJT collision event", (c.u32(coll[0]), c.u32(coll[0] + 4)), (1, 1))
    check("OBJT empty slot", ob[2], 0)

    if failures:
        for f in failures:
            print("FAIL:", f)
        return 1
    print("container layout: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
