"""Checks the data-structure texts and shuffles against a model written from
the text format: little-endian tags, counts and values as upper-case
hexadecimal for stacks, queues, lists, priority queues and grids; records in
bucket order (CRC-32 of the key, no final inversion, & 4095) for maps. Every
text is also read back into a fresh structure and written again.

Usage: python3 check_ds_text.py <build dir>
"""
import os
import random as pyrandom
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from builtin_runner import Checker, call_line, parse, run  # noqa: E402
from well512_model import Well512, set_seed_from_real  # noqa: E402

build = sys.argv[1]
check = Checker()
rng = pyrandom.Random(20261214)

# ---- The model -----------------------------------------------------------------


def enc_value(v):
    if isinstance(v, float):
        return struct.pack("<id", 0, v)
    if isinstance(v, bytes):
        return struct.pack("<iI", 1, len(v)) + v
    # an array: a list of rows
    out = struct.pack("<ii", 2, len(v))
    for row in v:
        out += struct.pack("<i", len(row)) + b"".join(enc_value(c) for c in row)
    return out


def hexof(data):
    return data.hex().upper()


def real_hex(d):
    b = struct.pack(">d", d)
    return hexof(b.rstrip(b"\0"))


def key_hash(k):
    data = k if isinstance(k, bytes) else struct.pack("<d", k)
    return zlib.crc32(data) ^ 0xFFFFFFFF


def map_text(entries):
    order = sorted(range(len(entries)), key=lambda i: (key_hash(entries[i][0]) & 4095, i))
    out = []
    for i in order:
        k, v = entries[i]
        flag = (1 if isinstance(k, bytes) else 0) + (2 if isinstance(v, bytes) else 0)
        field = lambda x: hexof(x) if isinstance(x, bytes) else real_hex(x)  # noqa: E731
        out.append("%d:%s:%s" % (flag, field(k), field(v)))
    return ",".join(out)


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


# ---- Random values ---------------------------------------------------------------


def rand_real():
    return rng.choice([0.0, 1.0, -2.0, 0.5, 0.1, 100.0, 3.0, 1e300, -1e-300,
                       float(rng.randint(-10 ** 6, 10 ** 6)), rng.uniform(-1e9, 1e9)])


def rand_text():
    # No line feed: a dequeued text prints as one output line.
    return bytes(rng.choice([b for b in range(1, 256) if b != 10]) for _ in range(rng.randint(0, 12)))


def rand_array(depth=0):
    rows = []
    for _ in range(rng.randint(1, 3)):
        row = []
        for _ in range(rng.randint(1, 3)):
            r = rng.random()
            row.append(rand_array(depth + 1) if r < 0.2 and depth < 2 else
                       (rand_text() if r < 0.5 else rand_real()))
        rows.append(row)
    return rows


def rand_value(arrays=True):
    r = rng.random()
    if r < 0.45:
        return rand_real()
    if r < 0.85 or not arrays:
        return rand_text()
    return rand_array()


def value_arg(v):
    """The value in callbuiltin's syntax."""
    if isinstance(v, float):
        return repr(v).encode()
    if isinstance(v, bytes):
        out = bytearray(b'"')
        for b in v:
            out += (b"\\x%02x" % b) if (b < 32 or b in b'"\\' or b > 126) else bytes([b])
        return bytes(out + b'"')
    return b"[" + b";".join(b",".join(value_arg(c) for c in row) for row in v) + b"]"


def line(name, *args):
    return name.encode() + b"".join(b" " + (a if isinstance(a, bytes) else repr(float(a)).encode())
                                    for a in args)


# ---- A script of calls with the expected results ------------------------------------

lines, expect = [], []


def add(case, text, want=None):
    lines.append(text)
    expect.append((case, want))


def text_result(t):
    return t


def round_trip(kind, case, src_id, dst_id, model):
    """Writes src, checks the model's text, reads it into dst, writes again."""
    add(case + " write", line("ds_%s_write" % kind, src_id), model)
    add(case + " read", line("ds_%s_read" % kind, dst_id, value_arg(model.encode())), None)
    add(case + " write again", line("ds_%s_write" % kind, dst_id), model)


ids = {k: 0 for k in ("stack", "queue", "list", "priority", "grid", "map")}


def create(kind, *args):
    add("create " + kind, line("ds_%s_create" % kind, *args), float(ids[kind]))
    ids[kind] += 1
    return ids[kind] - 1


for n in range(12):
    # Stack.
    s, s2 = create("stack"), create("stack")
    vals = [rand_value() for _ in range(rng.randint(0, 20))]
    for v in vals:
        add("push", line("ds_stack_push", s, value_arg(v)))
    round_trip("stack", "stack %d" % n, s, s2,
               hexof(struct.pack("<ii", 101, len(vals)) + b"".join(enc_value(v) for v in vals)))

    # Queue: the model keeps every slot up to the capacity, as the queue does.
    q, q2 = create("queue"), create("queue")
    slots, head, tail, cap = [], 0, 0, 0
    for _ in range(rng.randint(0, 60)):
        if rng.random() < 0.6:
            v = rand_value()
            if tail >= cap:
                cap = tail + 16
                slots += [0.0] * (cap - len(slots))
            slots[tail] = v
            tail += 1
            add("enqueue", line("ds_queue_enqueue", q, value_arg(v)))
        else:
            want = slots[head] if head < tail else 0.0
            if head < tail:
                head += 1
                if head > 16 and head > tail // 2:
                    for i in range(tail - head):
                        slots[i] = slots[head + i]
                    tail, head = tail - head, 0
            add("dequeue", line("ds_queue_dequeue", q), None)
    body = struct.pack("<iiii", 201, tail, head, cap) + b"".join(enc_value(v) for v in slots[:cap])
    round_trip("queue", "queue %d" % n, q, q2, hexof(body))

    # List.
    li, li2 = create("list"), create("list")
    vals = [rand_value() for _ in range(rng.randint(0, 40))]
    for v in vals:
        add("add", line("ds_list_add", li, value_arg(v)))
    round_trip("list", "list %d" % n, li, li2,
               hexof(struct.pack("<ii", 301, len(vals)) + b"".join(enc_value(v) for v in vals)))

    # Priority queue: priorities first, then values.
    p, p2 = create("priority"), create("priority")
    pairs = [(rand_value(), rand_value()) for _ in range(rng.randint(0, 15))]
    for v, pr in pairs:
        add("priority add", line("ds_priority_add", p, value_arg(v), value_arg(pr)))
    round_trip("priority", "priority %d" % n, p, p2,
               hexof(struct.pack("<ii", 501, len(pairs)) + b"".join(enc_value(pr) for _, pr in pairs)
                     + b"".join(enc_value(v) for v, _ in pairs)))

    # Grid: column by column.
    w, h = rng.randint(1, 6), rng.randint(1, 6)
    g = create("grid", w, h)
    g2 = create("grid", 1, 1)
    cells = [[0.0] * h for _ in range(w)]
    for _ in range(rng.randint(0, 20)):
        x, y, v = rng.randrange(w), rng.randrange(h), rand_value()
        cells[x][y] = v
        add("grid set", line("ds_grid_set", g, x, y, value_arg(v)))
    round_trip("grid", "grid %d" % n, g, g2,
               hexof(struct.pack("<iii", 601, w, h) + b"".join(enc_value(c) for col in cells for c in col)))

    # Map: keys in bucket order, then insertion order.
    m, m2 = create("map"), create("map")
    entries, seen = [], set()
    for _ in range(rng.randint(0, 30)):
        k = rand_text() if rng.random() < 0.6 else rand_real()
        v = rand_value(arrays=False)
        if isinstance(k, bytes):
            k = k.split(b"\0")[0]
        ident = (type(k), k if isinstance(k, bytes) else struct.pack("<d", k))
        added = ident not in seen
        if added:
            seen.add(ident)
            entries.append((k, v))
        add("map add", line("ds_map_add", m, value_arg(k), value_arg(v)), 1.0 if added else 0.0)
    round_trip("map", "map %d" % n, m, m2, map_text(entries))

# Texts with line feeds and every other byte but zero survive the list form.
li, li2 = create("list"), create("list")
vals = [b"a\nb", bytes(range(1, 256)), b""]
for v in vals:
    add("add", line("ds_list_add", li, value_arg(v)))
round_trip("list", "list of every byte", li, li2,
           hexof(struct.pack("<ii", 301, len(vals)) + b"".join(enc_value(v) for v in vals)))

# Shuffles draw from the generator in the stated order.
for seed in (0, 1, 77, 123456789):
    li = create("list")
    n = 1 + seed % 23
    vals = [float(i) for i in range(n)]
    for v in vals:
        add("add", line("ds_list_add", li, v))
    add("seed", line("random_set_seed", seed), None)
    add("shuffle", line("ds_list_shuffle", li), None)
    gen = Well512(0)
    set_seed_from_real(gen, seed)
    for _ in range(8 * n):
        a, b = gen.int_mod(n), gen.int_mod(n)
        vals[a], vals[b] = vals[b], vals[a]
    add("shuffled list %d" % seed, line("ds_list_write", li),
        hexof(struct.pack("<ii", 301, n) + b"".join(enc_value(v) for v in vals)))

    w, h = 1 + seed % 5, 1 + seed % 4
    g = create("grid", w, h)
    cells = [[float(x * 10 + y) for y in range(h)] for x in range(w)]
    for x in range(w):
        for y in range(h):
            add("grid set", line("ds_grid_set", g, x, y, cells[x][y]))
    add("seed", line("random_set_seed", seed), None)
    add("grid shuffle", line("ds_grid_shuffle", g), None)
    gen = Well512(0)
    set_seed_from_real(gen, seed)
    for _ in range(8 * w * h):
        x1, x2, y1, y2 = gen.int_mod(w), gen.int_mod(w), gen.int_mod(h), gen.int_mod(h)
        cells[x1][y1], cells[x2][y2] = cells[x2][y2], cells[x1][y1]
    add("shuffled grid %d" % seed, line("ds_grid_write", g),
        hexof(struct.pack("<iii", 601, w, h) + b"".join(enc_value(c) for col in cells for c in col)))

status, out = run(build, lines)
check.same("line count", len(out), len(lines))
for (case, want), got in zip(expect, out):
    if got.startswith(b"ERROR: "):
        check.same(case, got.decode("utf-8", "replace"), "no error")
        continue
    if want is None:
        continue
    result = parse(got)
    check.same(case, result, want)
check.same("exit status", status, 0)
check.finish("check_ds_text")
sys.exit(1 if check.failures else 0)
