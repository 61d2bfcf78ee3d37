#!/usr/bin/env python3
"""Serialised values checked by a decoder written from the byte layout alone.

Layout: s32 kind word; a negative word ends the value. Kinds 0 and 1 (low 24
bits): f64 real (0 for a string), then a zero-terminated text, a null text being
the single byte 4. Kind 2: s32 row count, then per row an s32 length and that
many values. Any other kind: nothing more. Little-endian throughout.

Values here: ("r", float), ("s", bytes), ("n",) a string without text,
("a", [[value, ...], ...]), ("k", word, value or None) a value with a whole kind
word of its own.
"""
import math
import os
import random
import struct
import subprocess
import sys


class Refused(Exception):
    pass


def decode(data, pos=0):
    """One value from data at pos: (value, next position)."""
    def take(n):
        nonlocal pos
        if pos + n > len(data):
            raise Refused(f"needs {n} bytes at {pos}")
        part = data[pos:pos + n]
        pos += n
        return part

    (word,) = struct.unpack("<i", take(4))
    uword = word & 0xFFFFFFFF
    if word < 0:
        return ("k", uword, None), pos
    kind = uword & 0xFFFFFF
    if kind in (0, 1):
        (real,) = struct.unpack("<d", take(8))
        end = data.find(b"\x00", pos)
        if end < 0:
            raise Refused("text without its zero byte")
        text = take(end - pos)
        take(1)
        if kind == 0:
            assert text == b"\x04", f"a real carries the null text, not {text!r}"
            value = ("r", real)
        else:
            assert real == 0.0, "a string's real is written as 0"
            value = ("n",) if text == b"\x04" else ("s", text)
    elif kind == 2:
        (rows,) = struct.unpack("<i", take(4))
        table = []
        for _ in range(rows):
            (length,) = struct.unpack("<i", take(4))
            row = []
            for _ in range(length):
                cell, pos = decode(data, pos)
                row.append(cell)
            table.append(row)
        value = ("a", table)
    else:
        return ("k", uword, None), pos
    if uword != kind:
        value = ("k", uword, value)
    return value, pos


def encode(value):
    """The bytes of a value, written from the layout (the reverse of decode)."""
    tag = value[0]
    if tag == "k":
        word, inner = value[1], value[2]
        if inner is None:
            return struct.pack("<I", word)
        return struct.pack("<I", word) + encode(inner)[4:]
    if tag == "r":
        return struct.pack("<id", 0, value[1]) + b"\x04\x00"
    if tag == "n":
        return struct.pack("<id", 1, 0.0) + b"\x04\x00"
    if tag == "s":
        return struct.pack("<id", 1, 0.0) + value[1] + b"\x00"
    out = struct.pack("<ii", 2, len(value[1]))
    for row in value[1]:
        out += struct.pack("<i", len(row)) + b"".join(encode(c) for c in row)
    return out


def render(value):
    """The value in valuetool's notation."""
    tag = value[0]
    if tag == "r":
        return repr(value[1])
    if tag == "n":
        return "~"
    if tag == "s":
        return "s" + value[1].hex()
    if tag == "a":
        return "[" + "".join("(" + ",".join(render(c) for c in row) + ")" for row in value[1]) + "]"
    word, inner = value[1], value[2]
    return f"x{word:08x}" + ("" if inner is None else "/" + render(inner))


def parse(text):
    """valuetool's notation back into a value: (value, rest)."""
    if text.startswith("x"):
        word = int(text[1:9], 16)
        if text[9:10] == "/":
            inner, rest = parse(text[10:])
            return ("k", word, inner), rest
        return ("k", word, None), text[9:]
    if text.startswith("~"):
        return ("n",), text[1:]
    if text.startswith("s"):
        n = 1
        while n < len(text) and text[n] in "0123456789abcdef":
            n += 1
        return ("s", bytes.fromhex(text[1:n])), text[n:]
    if text.startswith("["):
        rest, rows = text[1:], []
        while rest.startswith("("):
            rest, row = rest[1:], []
            while not rest.startswith(")"):
                if row:
                    assert rest.startswith(",")
                    rest = rest[1:]
                cell, rest = parse(rest)
                row.append(cell)
            rows.append(row)
            rest = rest[1:]
        assert rest.startswith("]")
        return ("a", rows), rest[1:]
    n = 0
    while n < len(text) and text[n] not in ",)]":
        n += 1
    return ("r", float(text[:n])), text[n:]


def same(a, b):
    if a[0] != b[0]:
        return False
    if a[0] == "r":
        return (math.isnan(a[1]) and math.isnan(b[1])) or (a[1] == b[1] and math.copysign(1, a[1]) == math.copysign(1, b[1]))
    if a[0] == "a":
        return len(a[1]) == len(b[1]) and all(
            len(x) == len(y) and all(same(p, q) for p, q in zip(x, y)) for x, y in zip(a[1], b[1]))
    if a[0] == "k":
        return a[1] == b[1] and ((a[2] is None and b[2] is None) or
                                 (a[2] is not None and b[2] is not None and same(a[2], b[2])))
    return a == b


def random_value(rng, depth=0):
    roll = rng.random()
    if depth < 3 and roll < 0.25:
        return ("a", [[random_value(rng, depth + 1) for _ in range(rng.randrange(4))]
                      for _ in range(rng.randrange(4))])
    if roll < 0.55:
        return ("r", rng.choice([0.0, -0.0, 1.5, -3.0, 1e300, 5e-324, math.inf, math.nan,
                                 rng.uniform(-1e6, 1e6)]))
    if roll < 0.65:
        return ("n",)
    if roll < 0.7:
        return rng.choice([("k", 0x40000000, ("r", 2.0)), ("k", 0x80000000, None)])
    text = bytes(rng.randrange(1, 256) for _ in range(rng.randrange(8)))
    return ("s", text if text != b"\x04" else b"\x05")


FIXED = [
    ("real", ("r", 2.5)),
    ("string", ("s", "h\u00e9llo".encode())),
    ("empty string", ("s", b"")),
    ("null string", ("n",)),
    ("list flag", ("k", 0x40000000, ("r", 4.0))),
    ("map flag on a string", ("k", 0x80000001, None)),
    ("unknown kind", ("k", 0x00000005, None)),
    ("rows 0 and 1", ("a", [[], [("r", 7.0)]])),
    ("no rows", ("a", [])),
    ("nested", ("a", [[("s", b"x"), ("a", [[("n",)]])], [], [("r", 1.0)] * 3])),
]


class Tool:
    def __init__(self, build):
        self.path = os.path.join(build, "valuetool")

    def __call__(self, command, *args):
        return self.many(command, list(args))[0]

    def many(self, command, args):
        """One line per argument, from a single run of the tool."""
        out = subprocess.run([self.path, command, *args], capture_output=True, text=True)
        if out.returncode != 0:
            raise RuntimeError(f"valuetool {command} failed: {out.stderr}")
        lines = out.stdout.splitlines()
        if len(lines) != len(args):
            raise RuntimeError(f"valuetool {command} gave {len(lines)} lines for {len(args)} arguments")
        return [line.strip() for line in lines]


def main():
    tool = Tool(sys.argv[1])
    rng = random.Random(1102)
    table = FIXED + [(f"random {i}", random_value(rng)) for i in range(30)]
    failures = []
    written = tool.many("serialise", [render(value) for _, value in table])
    replies = tool.many("deserialise", [encode(value).hex() for _, value in table])
    for (name, value), hex_data, reply in zip(table, written, replies):
        reply = reply.split()
        # Our writer, read by the independent decoder.
        data = bytes.fromhex(hex_data)
        try:
            back, end = decode(data)
        except (Refused, AssertionError) as e:
            failures.append(f"{name}: the decoder refused our bytes ({e})")
            continue
        if end != len(data) or not same(back, value):
            failures.append(f"{name}: wrote {data.hex()}, decoded {back!r}")
        if data != encode(value):
            failures.append(f"{name}: bytes differ from the layout's: {data.hex()} vs {encode(value).hex()}")
        # The layout's bytes, read by our reader.
        if reply[0] != "ok" or int(reply[2]) != len(data) or not same(parse(reply[1])[0], value):
            failures.append(f"{name}: our reader gave {' '.join(reply)}")
    # The single byte 4 is the null text, whatever wrote it.
    reply = tool("deserialise", encode(("s", b"\x04")).hex())
    if reply.split()[:2] != ["ok", "~"]:
        failures.append(f"the text made of the byte 4 reads as {reply}")
    # Streams cut short, and counts that lie, are refused.
    data = encode(FIXED[-1][1])
    cuts = list(range(0, len(data), 3))
    for cut, reply in zip(cuts, tool.many("deserialise", [data[:cut].hex() for cut in cuts])):
        if reply != "fail":
            failures.append(f"nested cut to {cut} bytes was accepted")
    lies = [(-1, 0), (1, -1), (1000, 0), (1, 1000), (0x7FFFFFFF, 0)]
    lie_bytes = [struct.pack("<iii", 2, rows, length) + encode(("r", 1.0)) for rows, length in lies]
    for (rows, length), reply in zip(lies, tool.many("deserialise", [b.hex() for b in lie_bytes])):
        if reply != "fail":
            failures.append(f"row count {rows} with length {length} was accepted")
    for f in failures:
        print(f)
    print(f"{len(table)} values, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
