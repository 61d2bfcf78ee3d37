#!/usr/bin/env python3
"""An independent model of the path polyline: straight and smooth (quadratic
subdivision) points, cumulative lengths and position lookups, with every value
that the runner stores in single precision rounded to float32.

Reads a JSON list of paths {points: [[x, y, speed]...], kind, closed, precision,
positions: [...]} from the file named by argv[1]; writes a JSON list of
{computed: [[x, y, speed, length]...], length, positions: [[x, y, speed]...]}."""
import json
import math
import struct
import sys


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def mid(a, b):
    return tuple(f32((a[i] + b[i]) / 2.0) for i in range(3))


def dist2(a, b):
    return (a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2


def subdivide(out, depth, s, c, e):
    if depth <= 0:
        return
    m = tuple(f32((s[i] + 2.0 * c[i] + e[i]) / 4.0) for i in range(3))
    if dist2(s, c) > 16.0:
        subdivide(out, depth - 1, s, mid(s, c), m)
    out.append(m)
    if dist2(c, e) > 16.0:
        subdivide(out, depth - 1, m, mid(c, e), e)


def computed_points(points, kind, closed, precision):
    n = len(points)
    if kind != 1:
        out = list(points)
        if closed and n:
            out.append(points[0])
        return out
    out = []
    if n == 0:
        return out
    if not closed:
        out.append(points[0])
    depth = max(0, min(8, precision))
    last = n if closed else n - 2
    for i in range(1, last + 1):
        p = lambda k: points[k % n]
        subdivide(out, depth, mid(p(i - 1), p(i)), p(i), mid(p(i), p(i + 1)))
    if not closed:
        out.append(points[-1])
    elif out:
        out.append(out[0])
    return out


def lengths(pts):
    ls = [0.0] * len(pts)
    for i in range(1, len(pts)):
        dx = f32(pts[i][0] - pts[i - 1][0])
        dy = f32(pts[i][1] - pts[i - 1][1])
        seg = f32(math.sqrt(f32(f32(dx * dx) + f32(dy * dy))))
        ls[i] = f32(ls[i - 1] + seg)
    return ls


def position(pts, ls, length, pos):
    if not pts:
        return (0.0, 0.0, 100.0)
    if len(pts) == 1 or length == 0 or pos <= 0:
        return pts[0]
    if pos >= 1:
        return pts[-1]
    d = f32(length * pos)
    i = 0
    while i < len(pts) - 2 and not ls[i + 1] > d:
        i += 1
    a, b = pts[i], pts[i + 1]
    if ls[i + 1] == ls[i]:
        return a
    t = (d - ls[i]) / (ls[i + 1] - ls[i])
    return tuple(f32(a[k] + (b[k] - a[k]) * t) for k in range(3))


def main():
    with open(sys.argv[1]) as f:
        paths = json.load(f)
    results = []
    for p in paths:
        points = [tuple(f32(v) for v in pt) for pt in p["points"]]
        pts = computed_points(points, p["kind"], p["closed"], p["precision"])
        ls = lengths(pts)
        length = ls[-1] if len(pts) >= 2 else 0.0
        results.append({
            "computed": [[q[0], q[1], q[2], l] for q, l in zip(pts, ls)],
            "length": length,
            "positions": [list(position(pts, ls, length, f32(x))) for x in p["positions"]],
        })
    json.dump(results, sys.stdout)


main()
