#!/usr/bin/env python3
"""Reference for matrix_build, computed independently of the runner.

The matrix is built as the product RotY(b) x RotX(a) x RotZ(c) of the three
rotation matrices (row vectors, Direct3D convention), each column scaled,
translation in the fourth row, with every step rounded to single precision.
Writes tests/Graphics3D/reference/matrix_build.txt with --write; otherwise
checks that the committed table is what this reference gives.
"""
import math
import os
import random
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "reference", "matrix_build.txt")
DEG = 0.01745329238474369


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def mul(a, b):
    return [[f32(sum(f32(a[i][k] * b[k][j]) for k in range(3))) for j in range(3)] for i in range(3)]


def build(x, y, z, rx, ry, rz, xs, ys, zs):
    a, b, c = (f32(-r * DEG) for r in (rx, ry, rz))
    sa, ca, sb, cb, sc, cc = (f32(math.sin(a)), f32(math.cos(a)), f32(math.sin(b)), f32(math.cos(b)),
                              f32(math.sin(c)), f32(math.cos(c)))
    rot_x = [[1, 0, 0], [0, ca, sa], [0, -sa, ca]]
    rot_y = [[cb, 0, -sb], [0, 1, 0], [sb, 0, cb]]
    rot_z = [[cc, sc, 0], [-sc, cc, 0], [0, 0, 1]]
    r = mul(mul(rot_y, rot_x), rot_z)
    scale = [f32(xs), f32(ys), f32(zs)]
    m = []
    for i in range(3):
        m += [f32(r[i][j] * scale[j]) for j in range(3)] + [0.0]
    m += [f32(x), f32(y), f32(z), 1.0]
    return m


def cases():
    fixed = [
        (0, 0, 0, 0, 0, 0, 1, 1, 1),
        (10, 20, 30, 0, 0, 0, 2, 3, 4),
        (0, 0, 0, 0, 0, 90, 1, 1, 1),
        (0, 0, 0, 90, 0, 0, 1, 1, 1),
        (0, 0, 0, 0, 90, 0, 1, 1, 1),
        (1.5, -2.25, 3, 30, 45, 60, 1, 2, 0.5),
        (-100, 50, 7, -33, 127, 271, -1, 1, 3),
    ]
    rng = random.Random(20261214)
    for _ in range(40):
        fixed.append(tuple(round(rng.uniform(-500, 500), 3) for _ in range(3)) +
                     tuple(round(rng.uniform(-720, 720), 3) for _ in range(3)) +
                     tuple(round(rng.uniform(-4, 4), 3) for _ in range(3)))
    return fixed


def table():
    lines = []
    for c in cases():
        m = build(*c)
        lines.append(" ".join(repr(float(v)) for v in c) + " | " + " ".join(repr(v) for v in m))
    return "\n".join(lines) + "\n"


def main():
    text = table()
    if "--write" in sys.argv:
        with open(TABLE, "w") as f:
            f.write(text)
        return 0
    with open(TABLE) as f:
        if f.read() != text:
            print("reference/matrix_build.txt differs from the reference; run with --write")
            return 1
    print("matrix_build reference: %d cases agree" % len(cases()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
