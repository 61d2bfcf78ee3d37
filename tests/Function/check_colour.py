"""Checks the colour built-ins against an independent model of their arithmetic.

The single-precision steps are modelled with ctypes' float: every product,
quotient and difference is formed in double from the stored floats and rounded
to single when stored. Usage: python3 check_colour.py <build dir>
"""
import ctypes
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from builtin_runner import Checker, call_line, parse, run  # noqa: E402

build = sys.argv[1]
check = Checker()


def f32(x):
    return ctypes.c_float(x).value



def d(x):
    return float(x)


def trunc_byte(scaled):
    b = math.trunc(scaled + 0.5)
    return 255 if b >= 255 else 0 if b < 0 else b


def hsv_to_colour(H, S, V):
    h = f32(H * 360 / 255)
    if h == 360:
        h = 0.0
    s = f32(S / 255)
    v = f32(V / 255)
    if s == 0:
        r = g = b = v
    else:
        hs = f32(d(h) / 60)
        i = int(hs)
        f = f32(d(hs) - i)
        p = f32((1 - d(s)) * d(v))
        q = f32((1 - d(f) * d(s)) * d(v))
        t = f32((1 - (1 - d(f)) * d(s)) * d(v))
        r, g, b = {0: (v, t, p), 1: (q, v, p), 2: (p, v, t), 3: (p, q, v), 4: (t, p, v)}.get(i, (v, p, q))
    return trunc_byte(d(r) * 255) + trunc_byte(d(g) * 255) * 256 + trunc_byte(d(b) * 255) * 65536


def colour_to_hsv(c):
    r = f32((c & 255) / 255)
    g = f32(((c >> 8) & 255) / 255)
    b = f32(((c >> 16) & 255) / 255)
    mx, mn = max(r, g, b), min(r, g, b)
    dd = f32(d(mx) - d(mn))
    s = hue = f32(0)
    if mx != 0:
        s = f32(d(dd) / d(mx))
        if s != 0:
            if r == mx:
                hue = f32((d(g) - d(b)) * 60 / d(dd))
            elif g == mx:
                hue = f32((d(b) - d(r)) * 60 / d(dd) + 120)
            else:
                hue = f32((d(r) - d(g)) * 60 / d(dd) + 240)
            if hue < 0:
                hue = f32(d(hue) + 360)
    return trunc_byte(d(hue) * 255 / 360), trunc_byte(d(s) * 255), trunc_byte(d(mx) * 255)


def round_even_i32(x):
    if x != x:
        return -2147483648
    n = round(x)  # python rounds halves to even
    return n if -2147483648 <= n <= 2147483647 else -2147483648


def merge(c1, c2, amount):
    a = f32(amount)
    w = f32(1 - d(a))
    c1 = round_even_i32(d(f32(c1))) & 0xFFFFFFFF
    c2 = round_even_i32(d(f32(c2))) & 0xFFFFFFFF
    out = 0
    for shift in (0, 8, 16):
        v = ((c1 >> shift) & 255) * d(w) + ((c2 >> shift) & 255) * d(a)
        out |= (round_even_i32(v) & 255) << shift
    return out


lines, expect = [], []


def add(case, line, want):
    lines.append(line)
    expect.append((case, want))


# Every hue at a grid of saturations and values, and every saturation and value at a grid of hues.
grid = [0, 1, 2, 37, 64, 100, 127, 128, 129, 200, 254, 255]
for H in range(256):
    for S in grid:
        for V in grid:
            add(("hsv", H, S, V), call_line("make_colour_hsv", H, S, V), float(hsv_to_colour(H, S, V)))
for S in range(256):
    for V in range(0, 256, 3):
        H = (S * 7 + V) % 256
        add(("hsv", H, S, V), call_line("make_color_hsv", H, S, V), float(hsv_to_colour(H, S, V)))

rng = random.Random(19)
colours = [0, 0xFFFFFF, 4235519, 0x0000FF, 0x00FF00, 0xFF0000, 0x808080, 0x010203]
colours += [rng.randrange(1 << 24) for _ in range(20000)]
colours += [(r + g * 256 + b * 65536) for r in (0, 1, 128, 254, 255) for g in (0, 127, 255) for b in (0, 2, 255)]
for c in colours:
    h, s, v = colour_to_hsv(c)
    add(("hue", c), call_line("colour_get_hue", c), float(h))
    add(("saturation", c), call_line("color_get_saturation", c), float(s))
    add(("value", c), call_line("colour_get_value", c), float(v))

amounts = [0, 0.5, 1, 0.25, 0.1, 1 / 3, 1.5, -0.5, 2, 0.999, 1e-7]
for _ in range(4000):
    c1, c2 = rng.randrange(1 << 24), rng.randrange(1 << 24)
    a = rng.choice(amounts) if rng.random() < 0.5 else rng.uniform(-1, 2)
    add(("merge", c1, c2, a), call_line("merge_colour", c1, c2, a), float(merge(c1, c2, a)))
for c1, c2, a in [(0, 0xFFFFFF, 0.5), (0, 0xFFFFFF, 1.5), (0xFFFFFF, 0, 1.5), (0x7F123456, 5, 0.5)]:
    add(("merge", c1, c2, a), call_line("merge_color", c1, c2, a), float(merge(c1, c2, a)))

status, out = run(build, lines)
check.same("exit status", status, 0)
check.same("line count", len(out), len(expect))
for (case, want), line in zip(expect, out):
    check.same(case, parse(line), want)
check.finish("check_colour")
