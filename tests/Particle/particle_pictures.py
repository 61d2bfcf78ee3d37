#!/usr/bin/env python3
"""The CPU side of the particle picture tests (Pillow).

  particle_pictures.py compose SHAPES LIST SCREEN.png
      Composes the particles of LIST (first line: the background "r g b"; then
      one particle a line: "shape x y colour alpha size additive xscale
      yscale", colour as 0xBBGGRR in decimal, x and y the truncated centre,
      half sizes whole numbers of pixels) over the background
      from the shape images SHAPES/shapeN.png, as the device blends them
      (normal: source alpha, inverse source alpha; additive: source alpha, one),
      and prints "max D over2 N pixels P": the largest difference of a channel
      from SCREEN.png, and how many pixels differ by more than 2.
  particle_pictures.py cells SHAPES SCREEN.png COLUMNS "r g b"
      For each 64 x 64 cell of SCREEN.png (shape i in cell i, row by row, drawn
      white at size 1 over the background), prints "cell i differing D stray S":
      the pixels that differ from the background, and those among them that
      differ by more than 16 where the shape image has no alpha.
"""
import sys

from PIL import Image


def load_shapes(folder):
    return [Image.open("%s/shape%d.png" % (folder, i)).convert("RGBA") for i in range(14)]


def compose(shapes, listing, screen_path):
    with open(listing) as f:
        lines = [line.split() for line in f if line.strip()]
    bg = [float(v) for v in lines[0]]
    screen = Image.open(screen_path).convert("RGB")
    w, h = screen.size
    out = [[list(bg) for _ in range(w)] for _ in range(h)]
    for fields in lines[1:]:
        shape, x, y, colour = (int(v) for v in fields[:4])
        alpha, size, additive = float(fields[4]), float(fields[5]), fields[6] == "1"
        xscale, yscale = float(fields[7]), float(fields[8])
        tint = (colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF)
        vertex_alpha = max(0, min(255, int(alpha * 255))) / 255.0
        hx, hy = int(32 * xscale * size), int(32 * yscale * size)
        image = shapes[shape].resize((2 * hx, 2 * hy), Image.NEAREST)
        texels = image.load()
        for j in range(2 * hy):
            py = y - hy + j
            if py < 0 or py >= h:
                continue
            row = out[py]
            for i in range(2 * hx):
                px = x - hx + i
                if px < 0 or px >= w:
                    continue
                r, g, b, a = texels[i, j]
                sa = a / 255.0 * vertex_alpha
                if sa == 0:
                    continue
                pixel = row[px]
                for c, (t, s) in enumerate(zip((r, g, b), tint)):
                    src = t * s / 255.0
                    pixel[c] = min(255.0, src * sa + pixel[c] * (1.0 if additive else 1.0 - sa))
    got = screen.load()
    worst = 0
    over = 0
    for j in range(h):
        for i in range(w):
            d = max(abs(round(out[j][i][c]) - got[i, j][c]) for c in range(3))
            worst = max(worst, d)
            over += d > 2
    print("max %d over2 %d pixels %d" % (worst, over, w * h))


def cells(shapes, screen_path, columns, background):
    bg = [int(v) for v in background.split()]
    screen = Image.open(screen_path).convert("RGB")
    got = screen.load()
    for n, shape in enumerate(shapes):
        ox, oy = (n % columns) * 64, (n // columns) * 64
        alpha = shape.load()
        differing = stray = 0
        for j in range(64):
            for i in range(64):
                d = max(abs(got[ox + i, oy + j][c] - bg[c]) for c in range(3))
                if d > 0:
                    differing += 1
                    if d > 16 and alpha[i, j][3] == 0:
                        stray += 1
        print("cell %d differing %d stray %d" % (n, differing, stray))


def main():
    if sys.argv[1] == "compose":
        compose(load_shapes(sys.argv[2]), sys.argv[3], sys.argv[4])
    elif sys.argv[1] == "cells":
        cells(load_shapes(sys.argv[2]), sys.argv[3], int(sys.argv[4]), sys.argv[5])
    else:
        sys.exit("unknown mode " + sys.argv[1])


if __name__ == "__main__":
    main()
