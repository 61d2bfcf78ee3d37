#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets under fuzz/corpus/.

    python3 fuzz/make_corpus.py BUILD_DIR

BUILD_DIR holds the formwrite tool (any build of the tree). Containers come
from small descriptions through formwrite, then hostile variants of them:
truncations at every chunk boundary and inside chunks, list entries and
chunk sizes pointing past the end, sizes and counts that wrap 32 bits, and
objects whose parents form loops. The other targets get hand-made records;
the audio seeds are made with sox, oggenc and lame (whose output is not the
same from run to run: keep the committed ones unless they must change).
The output is deterministic; the files are committed, CI only reads them.
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus")

# A game that loads and prepares: compiled code (no byte code), every chunk the
# readers know, rooms with instances, tiles and views, a time line and objects
# with parents and events.
BASE = {
    "GEN8": {"debug_flags": 1, "room_order": [0, 1], "last_instance_id": 100010, "window_width": 320,
             "window_height": 240},
    "OPTN": {"new_audio": 1, "constants": [{"name": "VersionMajor", "value": "1"}]},
    "SOND": [{"name": "snd", "file_name": "snd.wav", "extension": ".wav"}],
    "SPRT": [{"name": "spr", "width": 4, "height": 2, "xorigin": 2, "yorigin": 1, "precise": 1, "frames": [0],
              "masks": [["#..#", ".##."]]}],
    "BGND": [{"name": "bg", "tpag": 0}],
    "PATH": [{"name": "path", "kind": 1, "closed": 0, "precision": 4, "points": [[0, 0, 100], [64, 32, 100]]}],
    "SCPT": [{"name": "scr", "code": 0}],
    "FONT": [{"name": "fnt", "face": "Sans", "size": 8, "first": 32, "last": 34, "tpag": 0,
              "glyphs": [[32, 0, 0, 2, 4, 3, 0], [33, 2, 0, 1, 4, 2, 0]]}],
    "TMLN": [{"name": "tl", "moments": [{"time": 0, "code": 1}, {"time": 5, "code": 2}]}],
    "OBJT": [
        {"name": "objBase", "sprite": 0, "events": {"create": [{"sub": 0, "code": 3}],
                                                   "step": [{"sub": 0, "code": 4}],
                                                   "collision": [{"sub": 1, "code": 5}],
                                                   "alarm": [{"sub": 3, "code": 6}]}},
        {"name": "objChild", "sprite": 0, "parent": 0, "solid": 1, "depth": -5,
         "events": {"other": [{"sub": 4, "code": 7}], "draw": [{"sub": 0, "code": 8}]}},
        {"name": "objGrandchild", "parent": 1, "persistent": 1},
    ],
    "ROOM": [
        {"name": "roomA", "width": 320, "height": 240, "code": 9,
         "backgrounds": [{"visible": 1, "index": 0}],
         "views": [{"visible": 1, "wview": 320, "hview": 240, "wport": 320, "hport": 240, "object": 1}],
         "instances": [{"x": 10, "y": 20, "object": 0, "id": 100001, "code": 10},
                       {"x": 30, "y": 40, "object": 1, "id": 100002},
                       {"x": 50, "y": 60, "object": 2, "id": 100003}],
         "tiles": [{"x": 0, "y": 0, "background": 0, "width": 4, "height": 2, "depth": 100, "id": 10000001}]},
        {"name": "roomB", "speed": 60, "instances": [{"x": 1, "y": 2, "object": 1, "id": 100004}]},
    ],
    "TPAG": [[0, 0, 4, 2, 0, 0, 4, 2, 4, 2, 0]],
    "CODE": None, "VARI": None, "FUNC": None,
}

# The same game with its scripts, events and creation codes as source texts.
TEXTS = {
    "code_texts": True,
    "GEN8": {"debug_flags": 0, "room_order": [0]},
    "SCPT": [{"name": "scr", "text": "return argument0 + 1;"}],
    "TMLN": [{"name": "tl", "moments": [{"time": 0, "text": "x += 1;"}]}],
    "OBJT": [{"name": "obj", "events": {"create": [{"sub": 0, "text": "a = scr(2); b = \"t\";"}]}},
             {"name": "objKid", "parent": 0}],
    "ROOM": [{"name": "room", "code": -1,
              "instances": [{"x": 0, "y": 0, "object": 1, "id": 100001}]}],
}


def formwrite(build, description, path):
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "game.json")
        with open(src, "w") as f:
            json.dump(description, f)
        subprocess.run([os.path.join(build, "formwrite"), src, path], check=True)
    with open(path, "rb") as f:
        return f.read()


def chunks(data):
    """(tag, offset of the chunk header, size) of each chunk of a container."""
    out, at = [], 8
    while at + 8 <= len(data):
        tag = data[at:at + 4].decode("latin-1")
        size = struct.unpack_from("<I", data, at + 4)[0]
        out.append((tag, at, size))
        at += 8 + size
    return out


def put_word(data, at, word):
    b = bytearray(data)
    if at + 4 <= len(b):
        struct.pack_into("<I", b, at, word & 0xFFFFFFFF)
    return bytes(b)


def hostile(name, data):
    """The variants of one container."""
    out = {}
    # Truncations: at every chunk header, inside it, and a byte short of the end.
    # The FORM size follows the cut, so the reader gets as far as the cut chunk.
    cut = lambda n: put_word(data[:n], 4, n - 8)
    for tag, at, size in chunks(data):
        out[f"{name}_cut_at_{tag}"] = cut(at)
        out[f"{name}_cut_in_{tag}"] = cut(at + 8 + size // 2)
    out[f"{name}_cut_last_byte"] = cut(len(data) - 1)
    # The whole-file size word and each chunk's size word: past the end, wrapping.
    out[f"{name}_form_size_wraps"] = put_word(data, 4, 0xFFFFFFF8)
    for tag, at, size in chunks(data):
        out[f"{name}_{tag}_size_past_end"] = put_word(data, at + 4, size + 64)
        out[f"{name}_{tag}_size_wraps"] = put_word(data, at + 4, 0xFFFFFFFC)
        if size >= 8:
            # Most chunks start with a count and a list of record offsets.
            out[f"{name}_{tag}_count_huge"] = put_word(data, at + 8, 0x3FFFFFFF)
            out[f"{name}_{tag}_entry_past_end"] = put_word(data, at + 12, len(data) + 16)
            if size >= 16:
                # The first record's own first words: string offsets, inner counts.
                first = struct.unpack_from("<I", data, at + 12)[0]
                if 0 < first < len(data) - 8:
                    out[f"{name}_{tag}_record_word0_past_end"] = put_word(data, first, len(data) + 4)
                    out[f"{name}_{tag}_record_word1_wraps"] = put_word(data, first + 4, 0xFFFFFFF0)
    return out


def parent_loops(build, tmp):
    out = {}
    cases = {
        "parent_self": [{"name": "a", "parent": 0}],
        "parent_pair": [{"name": "a", "parent": 1}, {"name": "b", "parent": 0}],
        "parent_ring": [{"name": "a", "parent": 2}, {"name": "b", "parent": 0}, {"name": "c", "parent": 1}],
        "parent_out_of_range": [{"name": "a", "parent": 7}, {"name": "b", "parent": -2}],
    }
    for name, objects in cases.items():
        description = {"GEN8": {"debug_flags": 1, "room_order": [0]}, "OBJT": objects,
                       "ROOM": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}],
                       "CODE": None, "VARI": None, "FUNC": None}
        out[name] = formwrite(build, description, os.path.join(tmp, name))
    return out


def s32(*words):
    return b"".join(struct.pack("<i", w) for w in words)


def real_value(d):
    return s32(0) + struct.pack("<d", d) + b"\x04\x00"


def string_value(text):
    return s32(1) + struct.pack("<d", 0.0) + text + b"\x00"


def values():
    nested = real_value(1.5)
    for _ in range(4):
        nested = s32(2, 1, 1) + nested
    return {
        "real": real_value(-2.25),
        "string": string_value(b"caf\xc3\xa9 \xf0\x9f\x98\x80"),
        "array": s32(2, 2, 2) + real_value(1) + string_value(b"x") + s32(0),
        "nested": nested,
        "rows_claim_more": s32(2, 0x7FFFFFFF),
        "row_claims_more": s32(2, 1, 0x10000000) + real_value(1),
        "negative_count": s32(2, -1),
        "unknown_kind": s32(5) + s32(0x01000002, 0),
        "text_unterminated": s32(1) + struct.pack("<d", 0.0) + b"abc",
    }


def variable_lists():
    entry_a = b"a\x00" + real_value(3)
    entry_b = b"score_total\x00" + string_value(b"ok")
    unknown = b"nobody\x00" + s32(2, 1, 1) + real_value(4)
    flags = s32(2, 1, 0)
    return {
        "list": b"\x00" + s32(2) + entry_a + entry_b,
        "list_unknown_name": b"\x00" + s32(2) + unknown + entry_a,
        "list_count_huge": b"\x00" + s32(0x7FFFFFFF) + entry_a,
        "list_cut": b"\x00" + (s32(2) + entry_a + entry_b)[:-3],
        "globals": b"\x01" + s32(1) + entry_a + flags,
        "globals_flags_huge": b"\x01" + s32(1) + entry_a + s32(0x40000000),
    }


def instance_records():
    # Words before the variables: id, deactivated, object, sprite, 6 image floats,
    # blend, mask, depth, precise, 13 motion floats, 4 box words, visible, solid,
    # persistent, 12 alarms, marked, path index, 5 path floats, end action, path
    # start x and y, time line index, position, speed, running, loop, outside.
    f = lambda x: struct.pack("<f", x)
    head = s32(100007, 0, 2, 0) + f(1.5) + f(1) + f(2) + f(-1) + f(90) + f(0.5) + s32(0xFFFFFF, -1) + f(3) + s32(0)
    motion = b"".join(f(v) for v in (10, 20, 1, 2, 3, 4, 45, 2, 0.1, 270, 0.5, 1.4, -1.4))
    tail = s32(0, 16, 0, 8, 1, 1, 0) + s32(*range(-1, 11)) + s32(0, -1) + b"".join(f(v) for v in (0, 0, 1, 1, 0))
    tail += s32(0) + f(0) + f(0) + s32(-1) + f(0) + f(1) + s32(0, 0, 0)
    record = head + motion + tail
    huge = b"".join(f(v) for v in (3e38, -3e38, float("inf"), float("nan"), 1e30, 1e-30, 0, 0, 0, 0, 0, 0, 0))
    return {
        "slots": b"\x02" + record + s32(2) + real_value(1) + string_value(b"s"),
        "slots_mismatch": b"\x03" + record + s32(5) + real_value(1) * 5,
        "list": b"\x00" + record + s32(1) + b"a\x00" + real_value(2),
        "far_floats": b"\x00" + head + huge + tail + s32(0),
        "cut": b"\x00" + record[:-5],
        "deactivated_unknown_object": b"\x00" + s32(100008, 1, 99) + record[12:] + s32(0),
    }


def saved_games():
    # Run state, globals, the live rooms, the virtual keys (SaveGameFuzz).
    f = lambda *xs: b"".join(struct.pack("<f", x) for x in xs)
    text = lambda t: t + b"\x00"
    run = s32(851, 7, 1, -1, 0, 120, 1, 0) + text(b"Score: ") + s32(3, 0) + text(b"Lives: ")
    run += struct.pack("<d", 100.0) + s32(0) + text(b"Health: ") + s32(-1, 0, 1)
    globals_ = s32(1) + text(b"a") + real_value(2) + s32(3, 0, 1, 0)
    background = s32(0, 0, -1) + f(0, 0) + s32(1, 1) + f(0, 0, 1, 1) + s32(0xFFFFFF) + f(1)
    view = s32(0, 0, 0, 640, 480, 0, 0, 640, 480) + f(0) + s32(32, 32, -1, -1, -1, -1)
    # The target's world has no backgrounds: the tile names none.
    tile = f(8, 9) + s32(-1, 0, 0, 16, 16) + f(1000) + s32(10000001) + f(1, 1) + s32(0xFFFFFF) + f(1) + s32(1)
    head = s32(100001, 0, 1, -1) + f(0, 1, 1, 1, 0, 1) + s32(0xFFFFFF, -1) + f(0) + s32(0)
    motion = f(10, 20, 10, 20, 10, 20, 0, 0, 0, 270, 0, 0, 0)
    tail = s32(0, 0, 0, 0, 1, 0, 0) + s32(*([-1] * 12)) + s32(0, -1) + f(0, 0, 0, 1, 0)
    tail += s32(0) + f(0, 0) + s32(-1) + f(0, 1) + s32(0, 0, 0)
    active = head + motion + tail + s32(1) + text(b"tag") + string_value(b"on")
    parked = s32(100002, 1, 2, -1) + head[16:] + motion + tail + s32(0)
    room = text(b"Room") + s32(640, 480, 30, 1, 0xC0C0C0, 1) + text(b"")
    room += background * 8 + s32(1) + view * 8 + s32(1) + tile + s32(1) + active + s32(1) + parked
    rooms = s32(2, 100002, 10000001) + s32(0) + s32(1) + room
    keys = s32(851, 128) + struct.pack("<hh", 3, 0) + s32(1, 2, 4, 6, 3, 4, 0, 0, 65, 0)
    keys += b"".join(struct.pack("<hh", 0, i) + bytes(40) for i in range(1, 128))
    whole = run + globals_ + rooms + keys
    at_rooms = len(run + globals_)
    at_tiles = at_rooms + 20 + len(room) - len(tile + s32(1) + active + s32(1) + parked) - 4
    return {
        "game": whole,
        "no_room_kept": run + globals_ + s32(2, 100002, 10000001, 0, 0) + keys,
        "cut_in_rooms": whole[:at_rooms + 200],
        "cut_in_keys": whole[:-30],
        "other_version": s32(850) + whole[4:],
        "rooms_count_huge": whole[:at_rooms] + s32(0x7FFFFFFF) + whole[at_rooms + 4:],
        "tile_count_negative": whole[:at_tiles] + s32(-1) + whole[at_tiles + 4:],
        "current_room_missing": whole[:8] + s32(0) + whole[12:],
        "pending_room_unknown": whole[:12] + s32(0x7FFFFFFF) + whole[16:],
        "tile_background_unknown": whole[:at_tiles + 12] + s32(0) + whole[at_tiles + 16:],
    }


def ini_texts():
    return {
        "plain": b"[s]\r\nk=v\r\nn=12\r\n[t]\r\nq=\"a b \"\r\n",
        "comments": b"\xef\xbb\xbf; top\n[s] ; c\nk = v # c\nx='a\"b '\ny=\n[]\n=1\n",
        "odd": b"[a\nb]\nk\nj=1\n[c=d]\n'k=v\n[open\n",
    }


def buffer_runs():
    # Op bytes as the target reads them (op, slot, arguments...); mostly to seed
    # every kind of buffer being made and used.
    return {"kind_%d" % kind: bytes([0, i, 0, 16, 0, kind, 0, 4] + [2, i, 0, 5, 1, 0, 3] * 4 + [10, i, 2, 2, 0, 3])
            for i, kind in enumerate(range(0, 4))}


def input_files():
    # Byte 0 even: record frames follow; odd: a saved virtual-key table.
    frame = bytearray(2939)
    frame[2:2 + 6] = "hi!".encode("utf-16-le")
    frame[2052:2060] = s32(65, 65)
    frame[2060 + 65] = frame[2572 + 65] = 1
    frame[2828:2848] = s32(1, 0, 0, 0, 0)
    frame[2868] = frame[2898] = frame[2913] = 1
    frame[2923:2939] = s32(7, 8, 100, 50)
    slot = struct.pack("<hh", 3, 0) + s32(1, 2, 4, 6, 3, 4, 0, 0, 65, 0)
    table = s32(851, 128) + slot + b"".join(struct.pack("<hh", 0, i) + bytes(40) for i in range(1, 128))
    return {"frames": b"\x00" + bytes(frame) * 2 + bytes(frame[:100]), "empty_frame": b"\x00" + bytes(2939),
            "virtual_keys": b"\x01" + table, "virtual_keys_old": b"\x01" + s32(850, 128)}
def ds_texts():
    # The kind byte (0 stack, 1 queue, 2 list, 3 priority queue, 4 grid, 5 map),
    # then the text as the write built-ins make it.
    def h(data):
        return data.hex().upper().encode()
    real = lambda d: s32(0) + struct.pack("<d", d)  # noqa: E731
    text = lambda t: s32(1, len(t)) + t  # noqa: E731
    array = s32(2, 2, 2) + real(1) + text(b"x") + s32(1) + s32(2, 1, 1) + real(3)
    return {
        "stack": b"\x00" + h(s32(101, 2) + real(5) + text(b"ab")),
        "queue": b"\x01" + h(s32(201, 3, 1, 4) + real(1) + real(2) + text(b"q") + real(0)),
        "list": b"\x02" + h(s32(301, 3) + real(1) + text(b"A") + s32(0x40000000)),
        "list_arrays": b"\x02" + h(s32(301, 1) + array),
        "priority": b"\x03" + h(s32(501, 2) + real(1) + text(b"p") + text(b"v") + real(2)),
        "grid": b"\x04" + h(s32(601, 2, 2) + real(1) + real(2) + text(b"g") + real(4)),
        "map": b"\x05" + b"3:62:6364,1:61:3FF0,0::,2:C0:41,1:6B:3FB999999999999A",
    }


def byte_code():
    # First byte: the number of texts; then little-endian words.
    def code(texts, *words):
        return bytes([texts]) + b"".join(struct.pack("<I", w) for w in words)
    return {"loop": code(0, 0xC00F0003, 0xC00F0001, 0x09220000, 0x82020000, 0xB9000002, 0xB7FFFFFC, 0x9E000000),
            "consts": code(1, 0xC0000000, 0, 0x3FF80000, 0xC0030000, 1, 2, 0xC0060000, 0, 0x9F060000),
            "with": code(0, 0xC00FFFFF, 0xBB000002, 0xBC000000, 0xBCF00000, 0xFFFF0000),
            "vars": code(0, 0xC00F0007, 0x41550000 | 0xFFFF, 0x80000000 | 100001, 0xDA020001, 3),
            "bad_jump": code(0, 0xC0000000, 0, 0, 0xB7FFFFFE)}


def image_files():
    """The image fixtures of the reader tests, whole and cut inside their pixels."""
    folder = os.path.join(HERE, "..", "tests", "Graphics", "fixtures")
    out = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith((".png", ".jpg", ".gif", ".bmp", ".tga", ".dds")):
            with open(os.path.join(folder, name), "rb") as f:
                data = f.read()
            out[name] = data
            out[name + ".cut"] = data[:len(data) * 2 // 3]
    return out


def audio_files(tmp):
    """Short Ogg Vorbis and MP3 files (sox, oggenc, lame), whole and cut."""
    wav = os.path.join(tmp, "tone.wav")
    subprocess.run(["sox", "-n", "-r", "22050", "-c", "2", "-b", "16", wav, "synth", "0.15", "sine", "440"], check=True)
    ogg = os.path.join(tmp, "tone.ogg")
    subprocess.run(["oggenc", "--quiet", "--serial", "1", "-q", "-1", "-o", ogg, wav], check=True)
    mono = os.path.join(tmp, "mono.wav")
    subprocess.run(["sox", "-n", "-r", "8000", "-c", "1", "-b", "16", mono, "synth", "0.2", "square", "300"], check=True)
    mp3 = os.path.join(tmp, "tone.mp3")
    subprocess.run(["lame", "--quiet", "-b", "8", mono, mp3], check=True)
    out = {}
    for name, path in (("tone.ogg", ogg), ("tone.mp3", mp3)):
        with open(path, "rb") as f:
            data = f.read()
        out[name] = data
        out[name + ".cut"] = data[:len(data) // 2]
    return out


SHADER_VERTEX = b"""float4x4 td_Matrices[5];
struct VS_IN { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
VS_OUT main(VS_IN i) { VS_OUT o; o.pos = mul(i.pos, td_Matrices[4]); o.col = i.col; o.uv = i.uv; return o; }
"""


def shader_texts():
    # A vertex text, a zero byte, a pixel text.
    pixel = {
        "pass": b"sampler2D td_BaseTexture;\nfloat4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 "
                b"{ return tex2D(td_BaseTexture, uv) * col; }\n",
        "flash": b"sampler2D td_BaseTexture;\nfloat4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 {\n"
                 b"  float4 t = tex2D(td_BaseTexture, uv) * col;\n  return float4(1.0, 1.0, 1.0, t.a);\n}\n",
        "lookup": b"sampler2D td_BaseTexture;\nsampler2D extra;\nfloat2 offset;\nint mode;\nbool flag;\n"
                  b"float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 {\n"
                  b"  float4 t = tex2D(td_BaseTexture, uv + offset);\n  if (flag) t = tex2D(extra, uv);\n"
                  b"  return t * col * (mode + 1);\n}\n",
        "loops": b"float4 tint[4];\nfloat4 main(float4 col : COLOR0) : COLOR0 {\n  float4 s = 0;\n"
                 b"  for (int i = 0; i < 4; i++) s += tint[i] * col;\n  return saturate(s);\n}\n",
    }
    out = {k: SHADER_VERTEX + b"\0" + v for k, v in pixel.items()}
    out["bad_pixel"] = SHADER_VERTEX + b"\0float4 main() : COLOR0 { return undefined; }"
    out["one_text"] = SHADER_VERTEX
    out["mul_one_vector"] = (b"float4x4 m;\nfloat4 main(float1 p : POSITION) : POSITION { return mul(p, m); }\0"
                             b"float4 main() : COLOR0 { return 1; }")
    return out


def json_texts():
    return {
        "object": b'{"a": 1, "b": [1, 2.5, "x", true, null, {"c": {}}], "s": "q\\"\\u00e9\\n"}',
        "array": b'[1, [2, [3, [4]]], {"k": "v"}]',
        "numbers": b'{"big": 123456789012345678901234567890, "neg": -1e308, "i": 9007199254740993, "f": 0.1}',
        "not_json": b'a", "x": {"y":1}, "z": "',
        "deep": b"[" * 40 + b"]" * 40,
        "trailing": b'{"a": 1} x',
    }


def net_frames():
    # The first byte: the top bit for datagrams, the rest the read size / 37.
    def frame(payload):
        return struct.pack("<III", 0xDEADC0DE, 12, len(payload)) + payload
    stream = frame(b"hello") + frame(b"") + b"raw bytes" + frame(b"x" * 300) + frame(b"tail")[:10]
    return {
        "stream_whole": bytes([0x7F]) + stream,
        "stream_bytewise": bytes([0x00]) + stream,
        "stream_pieces": bytes([0x01]) + stream,
        "datagrams": bytes([0x81]) + stream,
        "huge_length": bytes([0x02]) + struct.pack("<III", 0xDEADC0DE, 12, 0xFFFFFFF0) + b"abc",
        "bad_header": bytes([0x03]) + struct.pack("<III", 0xDEADC0DE, 11, 4) + b"abcd",
    }


def debug_link():
    # The first byte: the read size / 37 (0: byte by byte); then the link's stream.
    tag = 0xBE11C0DE

    def cmd(number, word3=0, flag=0):
        return struct.pack("<IIIIB", tag, 44, number, word3, flag).ljust(44, b"\x00")

    def listed(number, payload):
        return struct.pack("<IIIII", tag, 44, number, 20 + len(payload), 0) + payload

    def text(t):
        return struct.pack("<I", len(t) + 1) + t + b"\x00"

    session = (cmd(1) + cmd(10) + listed(7, struct.pack("<III", 2, 100001, 7)) + cmd(8, 0x10000, 1) +
               listed(11, struct.pack("<II", 1, 1)) + cmd(3) + cmd(10) + cmd(4))
    return {
        "session_whole": bytes([0x7F]) + session,
        "session_bytewise": bytes([0x00]) + session,
        "session_pieces": bytes([0x01]) + session,
        "oversized": bytes([0x02]) + struct.pack("<IIIII", tag, 44, 7, 0xFFFFFFF0, 0).ljust(44, b"\x00") + cmd(1),
        "short_list": bytes([0x03]) + listed(7, struct.pack("<II", 0xFFFFFFFF, 5)) + cmd(12),
        "long_string": bytes([0x04]) + listed(9, struct.pack("<III", 1, 5, 0x7FFFFFFF) + b"1+2\x00"),
        "evaluation": bytes([0x05]) + listed(9, struct.pack("<II", 1, 3) + text(b"1+2")),
        "framed_and_raw": bytes([0x06]) + struct.pack("<III", 0xDEADC0DE, 12, 3) + b"abc" + b"garbage" + cmd(1),
        "truncated": bytes([0x07]) + cmd(1)[:30],
    }


def http_answers():
    # The first byte: bit 0 POST, bit 1 a 64-byte body cap; then the answer.
    return {
        "length": b"\x00HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
        "chunked": b"\x01HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n3;x=1\r\nabc\r\n"
                   b"0\r\nTrailer: t\r\n\r\n",
        "close": b"\x00HTTP/1.0 404 Not Found\r\nServer: x\r\n\r\nnot here",
        "over_cap": b"\x02HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + b"b" * 100,
        "huge_length": b"\x00HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nabc",
        "redirect": b"\x00HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n",
        "gzip": b"\x00HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 4\r\n\r\nabcd",
        "continue": b"\x01HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok",
        "folded": b"\x00HTTP/1.1 200 OK\r\nX-A: a\r\n  b\r\nContent-Length: 1\r\n\r\nz",
        "short": b"\x00HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab",
    }


def script_texts():
    """The VM's test scripts (the first byte picks the engine), and a few broken ones."""
    folder = os.path.join(HERE, "..", "tests", "Code", "vm_corpus")
    out = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith(".gml"):
            with open(os.path.join(folder, name), "rb") as f:
                data = f.read()[:8000]
            out[name] = b"\x01" + data
            out[name + ".tree"] = b"\x00" + data
    out["two_scripts"] = b"\x01var a = script1(2); return a + 1;\0return argument0 * 2;"
    out["unclosed"] = b"\x00if (a { while (1) { x = \"abc"
    out["deep"] = b"\x01x = " + b"(" * 300 + b"1" + b")" * 300 + b";"
    return out


# The particle family's table, in its registration order (fuzz/ParticleProgram.h
# calls row byte % 82).
PARTICLE_BUILTINS = [
    "part_type_create", "part_type_destroy", "part_type_exists", "part_type_clear", "part_type_shape",
    "part_type_sprite", "part_type_size", "part_type_scale", "part_type_life", "part_type_step", "part_type_death",
    "part_type_speed", "part_type_direction", "part_type_orientation", "part_type_gravity", "part_type_color_mix",
    "part_type_color_rgb", "part_type_color_hsv", "part_type_color1", "part_type_color2", "part_type_color3",
    "part_type_color", "part_type_alpha1", "part_type_alpha2", "part_type_alpha3", "part_type_alpha",
    "part_type_blend", "part_system_create", "part_system_destroy", "part_system_exists", "part_system_clear",
    "part_system_draw_order", "part_system_depth", "part_system_position", "part_system_automatic_update",
    "part_system_automatic_draw", "part_system_update", "part_system_drawit", "part_particles_create",
    "part_particles_create_color", "part_particles_clear", "part_particles_count", "part_emitter_create",
    "part_emitter_destroy", "part_emitter_destroy_all", "part_emitter_exists", "part_emitter_clear",
    "part_emitter_region", "part_emitter_burst", "part_emitter_stream", "part_attractor_create",
    "part_attractor_destroy", "part_attractor_destroy_all", "part_attractor_exists", "part_attractor_clear",
    "part_attractor_position", "part_attractor_force", "part_destroyer_create", "part_destroyer_destroy",
    "part_destroyer_destroy_all", "part_destroyer_exists", "part_destroyer_clear", "part_destroyer_region",
    "part_deflector_create", "part_deflector_destroy", "part_deflector_destroy_all", "part_deflector_exists",
    "part_deflector_clear", "part_deflector_region", "part_deflector_kind", "part_deflector_friction",
    "part_changer_create", "part_changer_destroy", "part_changer_destroy_all", "part_changer_exists",
    "part_changer_clear", "part_changer_region", "part_changer_kind", "part_changer_types",
    "effect_create_below", "effect_create_above", "effect_clear"]
PARTICLE_PALETTE = [0, 1, -1, 2, 3, 0.5, 1.5, -0.5, 13, 14, 11, 12, 35, 100, -100, 1e9, -1e9, 2147483647.0,
                    2147483648.0, -2147483649.0, 1e300, -1e300, 100000, 270, 360, 0.49]


def particle_programs():
    """Programs of particle built-in calls: self-spawning types, huge and
    negative counts, NaN and infinite arguments, ids out of range, effects."""
    nan, inf = float("nan"), float("inf")

    def arg(v):
        if isinstance(v, str):
            return bytes([203])
        if v != v:
            return bytes([200])
        if v in (inf, -inf):
            return bytes([201 if v > 0 else 202])
        if float(v).is_integer() and -38 <= v <= 63:
            return bytes([int(v) + 64])
        if v in PARTICLE_PALETTE:
            return bytes([PARTICLE_PALETTE.index(v)])
        return bytes([204]) + struct.pack("<d", v)

    def call(name, *args):
        return bytes([PARTICLE_BUILTINS.index(name)]) + b"".join(arg(a) for a in args)

    def program(*calls):
        return b"".join(calls)

    base = [call("part_type_create"), call("part_system_create")]
    return {
        "self_spawn": program(*base, call("part_type_life", 0, 100, 100), call("part_type_step", 0, 1e9, 0),
                              call("part_particles_create", 0, 10, 10, 0, 5), call("part_system_update", 0),
                              call("part_system_update", 0), call("part_system_update", 0),
                              call("part_particles_count", 0)),
        "death_chain": program(*base, call("part_type_create"), call("part_type_life", 0, 1, 1),
                               call("part_type_life", 1, 1, 2), call("part_type_death", 0, 2147483647.0, 1),
                               call("part_type_death", 1, -3, 0), call("part_particles_create", 0, 0, 0, 0, 50),
                               call("part_system_update", 0), call("part_system_update", 0),
                               call("part_system_update", 0), call("part_system_drawit", 0)),
        "huge_counts": program(*base, call("part_particles_create", 0, 0, 0, 0, 1e9),
                               call("part_particles_create_color", 0, 5, 5, 0, 255, -1e9),
                               call("part_emitter_create", 0),
                               call("part_emitter_region", 0, 0, 0, 100, 0, 100, 1, 2),
                               call("part_emitter_burst", 0, 0, 0, 2147483647.0),
                               call("part_emitter_stream", 0, 0, 0, -2147483649.0),
                               call("part_system_update", 0), call("part_particles_clear", 0)),
        "nan_arguments": program(*base, call("part_type_size", 0, nan, inf, nan, -inf),
                                 call("part_type_speed", 0, nan, nan, inf, nan),
                                 call("part_type_direction", 0, inf, -inf, nan, 1e300),
                                 call("part_type_orientation", 0, nan, nan, nan, nan, nan),
                                 call("part_type_gravity", 0, inf, nan), call("part_type_alpha3", 0, nan, inf, -inf),
                                 call("part_type_life", 0, nan, inf), call("part_type_shape", 0, nan),
                                 call("part_system_position", 0, nan, inf),
                                 call("part_particles_create", 0, nan, inf, 0, 20), call("part_system_update", 0),
                                 call("part_system_drawit", 0)),
        "effects": program(*[call("effect_create_above" if k % 2 else "effect_create_below", k, 100, 100, k % 3,
                                  0x00FFFF) for k in range(12)],
                           call("effect_create_above", -1, 0, 0, 0, 0), call("effect_create_above", 12, 0, 0, 5, 0),
                           call("effect_create_below", 3, nan, inf, 1e9, -1), call("part_system_update", 0),
                           call("part_system_update", 1), call("part_system_destroy", 1),
                           call("effect_create_above", 0, 0, 0, 2, 255), call("effect_clear")),
        "regions": program(call("part_system_create"), call("part_type_create"),
                           call("part_attractor_create", 0), call("part_attractor_position", 0, 0, 50, 50),
                           call("part_attractor_force", 0, 0, inf, 100, 1e9, 0.5),
                           call("part_destroyer_create", 0), call("part_destroyer_region", 0, 0, nan, 5, 0, 5, 1),
                           call("part_deflector_create", 0), call("part_deflector_region", 0, 0, 0, 100, 0, 100),
                           call("part_deflector_friction", 0, 0, nan), call("part_changer_create", 0),
                           call("part_changer_region", 0, 0, 0, 100, 0, 100, 2),
                           call("part_changer_types", 0, 0, 0, 1e9), call("part_changer_kind", 0, 0, -100),
                           call("part_particles_create", 0, 50, 50, 0, 30), call("part_system_update", 0),
                           call("part_emitter_destroy", 1e9, -1), call("part_changer_exists", -1, 2147483648.0),
                           call("part_deflector_destroy_all", 100000), call("part_system_clear", 0),
                           call("part_system_update", 0)),
    }


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    build = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        containers = {}
        for name, description in (("base", BASE), ("texts", TEXTS)):
            containers[name] = formwrite(build, description, os.path.join(tmp, name))
        variants = dict(containers)
        variants.update(hostile("base", containers["base"]))
        # The source-text game shares its layout with the base: its cuts suffice.
        variants.update({k: v for k, v in hostile("texts", containers["texts"]).items() if "_cut_" in k})
        variants.update(parent_loops(build, tmp))
        audio = audio_files(tmp)
    sets = {"container": {k + ".win": v for k, v in variants.items()}, "value": values(),
            "variables": variable_lists(), "instance": instance_records(), "savegame": saved_games(), "ini": ini_texts(),
            "buffer": buffer_runs(), "input": input_files(),
            "dstext": ds_texts(),
             "bytecode": byte_code(), "image": image_files(), "audio": audio, "shader": shader_texts(),
             "json": json_texts(), "netframe": net_frames(), "debuglink": debug_link(), "http": http_answers(), "script": script_texts(),
             "particles": particle_programs()}
    for folder, files in sets.items():
        path = os.path.join(OUT, folder)
        # The container folder also keeps hand-made seeds that are not generated here.
        if folder != "container" and os.path.isdir(path):
            shutil.rmtree(path)
        os.makedirs(path, exist_ok=True)
        for name, data in sorted(files.items()):
            with open(os.path.join(path, name), "wb") as f:
                f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
