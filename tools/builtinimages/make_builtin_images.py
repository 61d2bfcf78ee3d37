#!/usr/bin/env python3
"""Writes the runner's built-in image table as a C++ source.

The table is u32 count, then count entries {u32 size, u32 offset from the
table's start}, then the images. Images 1 to 14 are the particle shapes (pixel,
disk, square, line, star, circle, ring, sphere, flare, spark, explosion, cloud,
smoke, snow), 64 x 64, white with the shape's coverage as alpha, so that a
particle's colour tints them. Image 15 is the built-in font: 256 x 128, white
with the glyph coverage as alpha, each glyph drawn with FreeType (through
Pillow) from DejaVu Sans inside its rectangle of the built-in font's table (the
same table as src/Font/Font_Main.cpp). The other entries stay empty (size 0)
until their images are made.

usage: make_builtin_images.py OUTPUT.cpp [--png FONT.png] [--shapes FOLDER]
  --shapes writes the shapes as FOLDER/shape0.png to shape13.png.
"""
import io
import math
import os
import random
import struct
import sys

from PIL import Image, ImageDraw, ImageFont

FACE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
COUNT = 17
FONT_IMAGE = 15

# y, h, then code: x/w for each row of the built-in font's table.
ROWS = [
    (2, 13, "32:255/7 33:7/7 34:16/7 35:24/12 36:37/10 37:48/15 38:64/11 39:76/9 40:86/7 41:94/7 42:102/10 "
            "43:113/10 44:124/7 45:132/5 46:138/6 47:145/9"),
    (17, 13, "48:0/11 49:12/10 50:23/10 51:34/9 52:45/11 53:57/10 54:68/10 55:79/10 56:90/11 57:102/10 58:113/6 "
             "59:120/6 60:127/9 61:137/10 62:148/10 63:159/9"),
    (32, 13, "64:0/13 65:14/11 66:26/11 67:38/10 68:49/11 69:61/10 70:72/10 71:83/10 72:94/11 73:106/5 74:112/9 "
             "75:122/10 76:133/10 77:144/12 78:157/12 79:170/11"),
    (48, 15, "80:1/11 81:13/11 82:25/10 83:36/10 84:47/10 85:58/11 86:70/10 87:81/15 88:97/11 89:109/10 90:120/10 "
             "91:131/6 92:138/11 93:150/6 94:157/9 95:167/10"),
    (65, 14, "96:1/9 97:11/9 98:21/11 99:33/9 100:43/10 101:54/11 102:66/8 103:75/10 104:86/11 105:98/5 106:104/7 "
             "107:112/9 108:123/5 109:129/15 110:145/10 111:156/10"),
    (81, 15, "112:1/10 113:12/10 114:23/8 115:33/8 116:42/8 117:52/8 118:62/11 119:74/13 120:88/10 121:99/10 "
             "122:110/9 123:120/8 124:129/4 125:134/8 126:143/8 127:152/14"),
    (104, 13, "128:13/11 129:26/13 130:39/12 131:51/11 132:66/18 133:86/12 134:100/16 135:118/14"),
    (103, 13, "136:134/13"),
]


def rectangles():
    for y, h, row in ROWS:
        for item in row.split():
            code, rest = item.split(":")
            x, w = rest.split("/")
            yield int(code), int(x), y, int(w), h


def character(code):
    if code == 127:
        return "\u2302"  # a house for the delete code
    if code >= 128:
        return bytes([code]).decode("cp1252", errors="ignore")
    return chr(code)


def font_image():
    image = Image.new("L", (256, 128), 0)
    face = ImageFont.truetype(FACE, 13)
    for code, x, y, w, h in rectangles():
        if code == 32:
            continue
        # Each glyph is drawn alone and cut to its rectangle, so nothing
        # spills into a neighbour's.
        cell = Image.new("L", (w, h), 0)
        ImageDraw.Draw(cell).text((w / 2, h - 3), character(code), font=face, fill=255, anchor="ms")
        image.paste(cell, (x, y))
    white = Image.new("RGBA", image.size, (255, 255, 255, 0))
    white.putalpha(image)
    out = io.BytesIO()
    white.save(out, "PNG", optimize=True)
    return out.getvalue()


SHAPE_SIZE = 64
SHAPE_NAMES = ["pixel", "disk", "square", "line", "star", "circle", "ring", "sphere", "flare", "spark",
               "explosion", "cloud", "smoke", "snow"]


def clamp01(v):
    return 0.0 if v < 0 else 1.0 if v > 1 else v


def edge(d):
    """Coverage of a point d pixels inside an edge (negative: outside), one pixel soft."""
    return clamp01(d + 0.5)


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = clamp01(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def star_points(n, outer, inner, turn):
    points = []
    for i in range(2 * n):
        r = outer if i % 2 == 0 else inner
        a = turn + math.pi * i / n
        points.append((r * math.cos(a), -r * math.sin(a)))
    return points


def inside_polygon(x, y, points):
    inside = False
    j = len(points) - 1
    for i in range(len(points)):
        xi, yi = points[i]
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def blobs(seed, count, spread, rmin, rmax):
    """A fixed set of soft round puffs for the cloudy shapes."""
    rnd = random.Random(seed)
    out = []
    for _ in range(count):
        a = rnd.uniform(0, 2 * math.pi)
        d = spread * math.sqrt(rnd.random())
        out.append((d * math.cos(a), d * math.sin(a), rnd.uniform(rmin, rmax), rnd.uniform(0.5, 1.0)))
    return out


def puffs(x, y, parts):
    total = 0.0
    for bx, by, r, w in parts:
        total += w * math.exp(-((x - bx) ** 2 + (y - by) ** 2) / (r * r))
    return total


STAR = star_points(5, 30, 12, math.pi / 2)
SNOW_ARMS = []
for k in range(6):
    a = math.pi / 2 + k * math.pi / 3
    ca, sa = math.cos(a), -math.sin(a)
    SNOW_ARMS.append((0, 0, 29 * ca, 29 * sa))
    for at, length in ((14, 8), (21, 6)):
        bx, by = at * ca, at * sa
        for side in (1, -1):
            b = a + side * math.pi / 4
            SNOW_ARMS.append((bx, by, bx + length * math.cos(b), by - length * math.sin(b)))
EXPLOSION_RIM = [random.Random(10 + i).uniform(-5, 5) for i in range(12)]
EXPLOSION_PUFFS = blobs(11, 14, 16, 5, 10)
CLOUD_PUFFS = blobs(12, 9, 14, 8, 13)
SMOKE_PUFFS = blobs(13, 16, 18, 4, 9)


def explosion_radius(a):
    # The rim wobbles by a smooth interpolation of twelve fixed offsets.
    f = a / (2 * math.pi) * len(EXPLOSION_RIM)
    i = int(math.floor(f))
    t = f - i
    t = t * t * (3 - 2 * t)
    r0 = EXPLOSION_RIM[i % len(EXPLOSION_RIM)]
    r1 = EXPLOSION_RIM[(i + 1) % len(EXPLOSION_RIM)]
    return 24 + r0 + (r1 - r0) * t


def shape_alpha(shape, x, y):
    """Coverage 0 to 1 of the point (x, y), in pixels from the image's centre (y down)."""
    r = math.hypot(x, y)
    if shape == 0:  # pixel: the 2 x 2 pixels at the centre
        return 1.0 if abs(x) < 1 and abs(y) < 1 else 0.0
    if shape == 1:  # disk
        return edge(30 - r)
    if shape == 2:  # square
        return edge(30 - max(abs(x), abs(y)))
    if shape == 3:  # line: horizontal, fading towards its ends
        return edge(2 - abs(y)) * clamp01(1 - (abs(x) / 31) ** 4)
    if shape == 4:  # star: five points, one up
        return 1.0 if inside_polygon(x, y, STAR) else 0.0
    if shape == 5:  # circle: a thin outline
        return edge(1.5 - abs(r - 28))
    if shape == 6:  # ring: a soft glowing band
        return clamp01(math.exp(-((r - 22) / 6) ** 2) * edge(31 - r))
    if shape == 7:  # sphere: dense in the middle, thinning towards the rim
        return clamp01(math.sqrt(clamp01(1 - (r / 30) ** 2)))
    if shape == 8:  # flare: a glow with four long rays
        glow = math.exp(-(r / 9) ** 2)
        rays = max(math.exp(-abs(y) / 1.2) * clamp01(1 - abs(x) / 31), math.exp(-abs(x) / 1.2) * clamp01(1 - abs(y) / 31))
        return clamp01((glow + 0.8 * rays + 0.25 * math.exp(-(r / 20) ** 2)) * edge(31 - r))
    if shape == 9:  # spark: a thin four-pointed star
        d = min(abs(x) * (1 + abs(y) / 6), abs(y) * (1 + abs(x) / 6))
        return clamp01((edge(1.2 - d) * clamp01(1 - r / 31) * 1.4) + math.exp(-(r / 3) ** 2))
    if shape == 10:  # explosion: a ragged fiery blob
        a = math.atan2(-y, x) % (2 * math.pi)
        body = edge((explosion_radius(a) - r) / 2)
        return clamp01(body * (0.55 + 0.45 * clamp01(puffs(x, y, EXPLOSION_PUFFS))))
    if shape == 11:  # cloud: soft overlapping puffs
        return clamp01(0.8 * puffs(x, y, CLOUD_PUFFS)) * edge(31 - r)
    if shape == 12:  # smoke: thinner, wispier puffs
        return clamp01(0.5 * puffs(x, y, SMOKE_PUFFS)) * edge(31 - r)
    if shape == 13:  # snow: six branched arms
        d = min(segment_distance(x, y, *arm) for arm in SNOW_ARMS)
        return edge(1.3 - d)
    raise ValueError(shape)


def shape_image(shape):
    image = Image.new("L", (SHAPE_SIZE, SHAPE_SIZE), 0)
    pixels = image.load()
    half = SHAPE_SIZE / 2
    # Four samples a pixel smooth the hard-edged shapes; the pixel shape is exact.
    offsets = ((0.5, 0.5),) if shape == 0 else ((0.25, 0.25), (0.75, 0.25), (0.25, 0.75), (0.75, 0.75))
    for py in range(SHAPE_SIZE):
        for px in range(SHAPE_SIZE):
            total = sum(shape_alpha(shape, px + ox - half, py + oy - half) for ox, oy in offsets)
            pixels[px, py] = int(round(255 * total / len(offsets)))
    white = Image.new("RGBA", image.size, (255, 255, 255, 0))
    white.putalpha(image)
    return white


def png_bytes(image):
    out = io.BytesIO()
    image.save(out, "PNG", optimize=True)
    return out.getvalue()


def table(images):
    header = struct.pack("<I", COUNT)
    offset = 4 + COUNT * 8
    entries = b""
    blobs = b""
    for i in range(COUNT):
        data = images.get(i, b"")
        entries += struct.pack("<II", len(data), offset if data else 0)
        blobs += data
        offset += len(data)
    return header + entries + blobs


def main():
    out = sys.argv[1]
    png = font_image()
    if "--png" in sys.argv:
        with open(sys.argv[sys.argv.index("--png") + 1], "wb") as f:
            f.write(png)
    images = {FONT_IMAGE: png}
    folder = sys.argv[sys.argv.index("--shapes") + 1] if "--shapes" in sys.argv else None
    for shape in range(len(SHAPE_NAMES)):
        image = shape_image(shape)
        images[1 + shape] = png_bytes(image)
        if folder:
            os.makedirs(folder, exist_ok=True)
            image.save(os.path.join(folder, "shape%d.png" % shape))
    data = table(images)
    lines = ["// Generated by tools/builtinimages/make_builtin_images.py: the built-in image table.",
             "#include \"Graphics/BuiltinImages.h\"", "", "namespace {", "", "const uint8_t kBuiltinImageTable[] = {"]
    for i in range(0, len(data), 24):
        lines.append("  " + ", ".join(str(b) for b in data[i:i + 24]) + ",")
    lines += ["};", "", "}  // namespace", "",
              "const uint8_t* BuiltinImages_Data() { return kBuiltinImageTable; }",
              "size_t BuiltinImages_Size() { return sizeof kBuiltinImageTable; }", ""]
    with open(out, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
