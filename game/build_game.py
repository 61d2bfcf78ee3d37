#!/usr/bin/env python3
"""Builds the game's container from game/manifest.json.

Draws the placeholder sprites, backgrounds and glyph pages, packs them into
texture pages, makes the sound effects (WAV, Ogg) and the music files, writes
the container description and runs formwrite on it; also writes the header of
resource indices and the compiled-code table for the game executable.

  build_game.py --manifest game/manifest.json --out build/game --formwrite build/formwrite
                --music-dir build [--code-source FILE ...]

Two containers come out: <name>.win, where events and creation codes whose
function is not written yet are left out (the one the executable embeds), and
<name>-complete.win with every event and creation code of the manifest.
"""
import argparse
import base64
import colorsys
import io
import json
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import wave
import zlib

from PIL import Image, ImageDraw, ImageFont

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
PAGE = 2048
PAD = 2

_fonts = {}


def font(size, bold=True):
    key = (size, bold)
    if key not in _fonts:
        _fonts[key] = ImageFont.truetype(os.path.join(FONT_DIR, "DejaVuSans-Bold.ttf" if bold else "DejaVuSans.ttf"), size)
    return _fonts[key]


# ---------------------------------------------------------------------------
# Looks by role: a colour and a shape each, so a frame says what it is at a glance.
ROLE_COLOUR = {
    "player": (60, 120, 230), "mask": (230, 40, 200), "enemy": (220, 60, 50), "boss": (150, 60, 200),
    "bolt": (250, 215, 40), "debris": (170, 120, 70), "effect": (250, 150, 40), "ui": (40, 170, 170),
    "scenery": (90, 160, 80), "font": (245, 245, 245), "spare": (150, 150, 150),
    "backdrop": (40, 60, 110), "parallax": (70, 90, 60), "tiles": (110, 100, 80), "overlay": (200, 200, 120),
}


# What a player reads on the buttons, prompts and panels: the role in words,
# one text or one per frame. The focus band and ring, the disc overlay, the
# tutorial cards and the description panel carry none: they are drawn behind or
# under other art, or the game writes its own text over them.
PLAYER_TEXT = {
    "sprBtnStory": "STORY",
    "sprBtnQuit": "QUIT",
    "sprBtnEndless": "ENDLESS",
    "sprBtnTimeAttack": "TIME ATTACK",
    "sprButtonOptions": "OPTIONS",
    "sprButtonVarioIcon": "VARIO\nMODE",
    "sprVarioModeText": ["VARIO MODE ON", "VARIO MODE OFF"],
    "sprPressSpace": "PRESS SPACE",
    "sprTouch": "TOUCH HERE TO PLAY",
    "sprPressToQuit": ["SPACE: PLAY AGAIN     ESCAPE: TITLE", "SPACE: BACK TO THE TITLE"],
    "sprNewHighscore": "NEW BEST!",
    "sprDead": "GAME OVER",
    "sprCDComplete": "ALBUM COMPLETE",
    "sprCDWhole": "ALBUM",
    "sprBtnBackBack": "BACK",
    "sprVBtnBolt": "SPECIAL",
    "sprVBtnCD": "ALBUM",
    "sprVBtnDodge": "DODGE",
    "sprVPad": "AIM",
    "sprHeart": "LIFE",
    "sprPowerBarBack": "POWER",
    "sprPowerBarFront": "POWER",
    "sprBossBar": "BOSS",
    "sprAlbumSlot": "ALBUM",
    # the title's soundtrack corner button (its only use on the PC)
    "sprBtnBackArrow": "MUSIC",
    "sprMalvosLogo": "TINDRAL",
}
NO_TEXT = {"sprBtnBack", "sprButtonVarioBack", "sprCDOverlay", "sprDescScreen", "sprDescShadow",
           "sprTutorialShoot", "sprTutorialDodge", "sprTutorialDodgeTouch", "sprTutorialShadow", "sprBackDead"}

# The game-over screen's dark picture (over the whole screen at (0, 0)) names
# the number the score display counts up under it at (512, 354).
BACK_DEAD_TEXT = [("YOUR SCORE", 512, 414, 30)]
# The game-over room's own backdrop, seen once the dark picture has faded: the
# captions of the score and the best score that stand at (304, 102) and
# (720, 102) from then on.
GAME_OVER_TEXT = [("SCORE", 304, 52, 26), ("BEST", 720, 52, 26)]


def player_text(s, frame):
    t = PLAYER_TEXT.get(s["name"])
    if isinstance(t, list):
        return t[min(frame, len(t) - 1)]
    return t


def initials(name):
    base = re.sub(r"^(spr|back|obj|snd)", "", name)
    caps = re.findall(r"[A-Z][a-z]*|\d+", base[0].upper() + base[1:]) if base else []
    s = "".join(c[0] for c in caps)
    return s[:4] or name[:3]


def shade(rgb, f):
    return tuple(max(0, min(255, int(c * f))) for c in rgb)


def fit_text(draw, text, maxw, maxh, bold=True):
    size = max(6, min(int(maxh), 96))
    while size > 6:
        f = font(size, bold)
        l, t, r, b = draw.textbbox((0, 0), text, font=f)
        if r - l <= maxw and b - t <= maxh:
            return f
        size = int(size * 0.85)
    f = font(6, bold)
    l, t, r, b = draw.textbbox((0, 0), text, font=f)
    return f if r - l <= maxw and b - t <= maxh else None


def centred_text(draw, cx, cy, text, f, fill, outline=None):
    if outline is not None:
        draw.text((cx, cy), text, font=f, fill=fill, anchor="mm", align="center",
                  stroke_width=max(1, f.size // 12), stroke_fill=outline)
    else:
        draw.text((cx, cy), text, font=f, fill=fill, anchor="mm", align="center")


def shape_box(s):
    """The part of the frame the shape covers (x0, y0, x1, y1), inclusive."""
    w, h = s["width"], s["height"]
    if s["role"] == "mask":  # the player's body box around the origin
        ox, oy = s["xorigin"], s["yorigin"]
        return (ox - 20, oy - 75, ox + 19, oy + 14)
    if s["role"] == "player" and w >= 128 and h >= 128:
        ox, oy = s["xorigin"], s["yorigin"]
        return (max(0, ox - 44), max(0, oy - 120), min(w - 1, ox + 43), min(h - 1, oy + 60))
    if w >= 8 and h >= 8 and s["role"] in ("enemy", "boss", "effect", "debris"):
        m = max(1, min(w, h) // 16)
        return (m, m, w - 1 - m, h - 1 - m)
    return (0, 0, w - 1, h - 1)


def draw_shape(d, s, box, colour):
    x0, y0, x1, y1 = box
    role = s["role"]
    edge = shade(colour, 0.45)
    bw, bh = x1 - x0 + 1, y1 - y0 + 1
    lw = max(1, min(bw, bh) // 24)
    if bw < 4 or bh < 4:
        d.rectangle(box, fill=colour)
        return
    if role == "player":
        head = min(bw, bh // 3) // 2
        cx = (x0 + x1) // 2
        d.ellipse((cx - head, y0, cx + head, y0 + 2 * head), fill=colour, outline=edge, width=lw)
        d.rounded_rectangle((x0, y0 + 2 * head - lw, x1, y1), radius=max(2, bw // 5), fill=colour, outline=edge, width=lw)
    elif role in ("enemy",):
        d.ellipse(box, fill=colour, outline=edge, width=lw)
    elif role == "boss":
        cx, cy, rx, ry = (x0 + x1) / 2, (y0 + y1) / 2, bw / 2, bh / 2
        pts = [(cx + rx * math.cos(math.pi / 3 * k), cy + ry * math.sin(math.pi / 3 * k)) for k in range(6)]
        d.polygon(pts, fill=colour, outline=edge, width=lw)
    elif role == "bolt":
        d.rounded_rectangle(box, radius=min(bw, bh) // 2, fill=colour, outline=edge, width=max(1, lw))
    elif role == "debris":
        d.polygon([(x0, y1), ((x0 + x1) / 2, y0), (x1, y1)], fill=colour, outline=edge, width=lw)
    elif role == "effect":
        cx, cy, rx, ry = (x0 + x1) / 2, (y0 + y1) / 2, bw / 2, bh / 2
        pts = []
        for k in range(16):
            f = 1.0 if k % 2 == 0 else 0.55
            a = math.pi / 8 * k - math.pi / 2
            pts.append((cx + rx * f * math.cos(a), cy + ry * f * math.sin(a)))
        d.polygon(pts, fill=colour, outline=edge, width=lw)
    elif role == "ui":
        d.rounded_rectangle(box, radius=max(1, min(bw, bh) // 6), fill=colour, outline=edge, width=max(1, lw))
    elif role == "mask":
        d.rectangle(box, fill=colour)
    elif role == "spare":
        c = max(4, min(bw, bh) // 4)
        for yy in range(y0, y1 + 1, c):
            for xx in range(x0, x1 + 1, c):
                d.rectangle((xx, yy, min(x1, xx + c - 1), min(y1, yy + c - 1)),
                            fill=colour if ((xx - x0) // c + (yy - y0) // c) % 2 == 0 else shade(colour, 0.7))
    else:  # scenery and the rest: a panel with stripes
        d.rectangle(box, fill=colour, outline=edge, width=lw)
        step = max(8, min(bw, bh) // 4)
        for k in range(-bh, bw, step):
            d.line((x0 + k, y1, x0 + k + bh, y0), fill=shade(colour, 0.85), width=max(1, lw))
        d.rectangle(box, outline=edge, width=lw)


def draw_sprite_frame(s, frame):
    w, h = s["width"], s["height"]
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    colour = ROLE_COLOUR.get(s["role"], (128, 128, 128))
    if s["name"] == "sprBackDead":  # the game-over screen's dark picture
        colour = (22, 26, 40)
    if s["role"] == "font":
        return font_glyph(s["glyphs"][frame], w, h, s["glyph_size"])
    box = shape_box(s)
    draw_shape(d, s, box, colour)
    x0, y0, x1, y1 = box
    bw, bh = x1 - x0 + 1, y1 - y0 + 1
    text_colour = (255, 255, 255, 255) if sum(colour) < 450 else (20, 20, 20, 255)
    if s["name"] == "sprBackDead":
        for text, cx, cy, size in BACK_DEAD_TEXT:
            centred_text(d, cx, cy, text, font(size), (255, 255, 255, 255), outline=(0, 0, 0, 255))
        return img
    if s["name"] in PLAYER_TEXT or s["name"] in NO_TEXT:
        words = player_text(s, frame)
        if words:
            f = fit_text(d, words, bw * 0.9, bh * 0.62)
            if f:
                centred_text(d, (x0 + x1) / 2, (y0 + y1) / 2, words, f, (255, 255, 255, 255), outline=(0, 0, 0, 255))
        if s["name"] == "sprDead" and frame == 1:  # the broken sign: a crack across it
            pts = [(x0 + bw * k / 8, y0 + bh * (0.3 if k % 2 else 0.7)) for k in range(9)]
            d.line(pts, fill=(10, 10, 10, 255), width=max(2, bh // 40))
        return img
    label = initials(s["name"])
    if s["frames"] > 1:
        label_h = bh * 0.42
    else:
        label_h = bh * 0.55
    if bw >= 12 and bh >= 10:
        # Big frames (overlays, logos) keep their marks modest, so they do not
        # read as words over the screens they cover.
        label_h = min(label_h, 72)
        f = fit_text(d, label, bw * 0.8, label_h)
        cy = y0 + bh * (0.36 if s["frames"] > 1 else 0.45)
        if s["role"] == "player":
            cy = y0 + bh * 0.6
        if f:
            centred_text(d, (x0 + x1) / 2, cy, label, f, text_colour)
        if bh >= 40:
            fn = fit_text(d, s["name"], bw * 0.92, min(bh * 0.12, 20), bold=False)
            if fn:
                centred_text(d, (x0 + x1) / 2, y1 - bh * 0.1, s["name"], fn, text_colour)
        if s["frames"] > 1:
            f2 = fit_text(d, "%d/%d" % (frame, s["frames"]), bw * 0.7, bh * 0.26)
            if f2:
                centred_text(d, (x0 + x1) / 2, y0 + bh * (0.86 if s["role"] == "player" else 0.7),
                             "%d/%d" % (frame, s["frames"]), f2, text_colour)
    elif s["frames"] > 1 and bw >= 4:
        # too small for text: a tick that walks along the frame
        t = int(frame * (bw - 1) / max(1, s["frames"] - 1))
        d.line((x0 + t, y0, x0 + t, y1), fill=shade(colour, 0.4))
    # mark the origin when it lies inside the frame
    ox, oy = s["xorigin"], s["yorigin"]
    if 0 <= ox < w and 0 <= oy < h and bw >= 24 and bh >= 24:
        px = img.getpixel((ox, oy))
        if px[3]:
            r = max(2, min(bw, bh) // 40)
            d.line((ox - r, oy, ox + r, oy), fill=(0, 0, 0, 255))
            d.line((ox, oy - r, ox, oy + r), fill=(0, 0, 0, 255))
    return img


def glyph_size(glyphs, h):
    """One type size for every glyph of a sprite font: the largest at which each fits the frame's height."""
    d = ImageDraw.Draw(Image.new("RGBA", (1, 1)))
    size = max(6, int(h * 0.8))
    while size > 6 and any(d.textbbox((0, 0), ch, font=font(size))[3] - d.textbbox((0, 0), ch, font=font(size))[1] > h * 0.8
                           for ch in glyphs):
        size -= 1
    return size


def font_glyph(ch, w, h, size):
    """A glyph at its font's one size; one wider than the frame (W, M) is squeezed, not shrunk, so
    that every capital stands as tall as the others."""
    f = font(size)
    stroke = max(1, size // 12)
    probe = ImageDraw.Draw(Image.new("RGBA", (1, 1)))
    l, t, r, b = probe.textbbox((0, 0), ch, font=f, stroke_width=stroke)
    gw = max(1, int(math.ceil(r - l)))
    wide = Image.new("RGBA", (gw + 2, h), (0, 0, 0, 0))
    ImageDraw.Draw(wide).text(((gw + 2) / 2, h / 2), ch, font=f, fill=(255, 255, 255, 255), anchor="mm",
                              stroke_width=stroke, stroke_fill=(30, 30, 30, 255))
    if wide.size[0] > w:
        wide = wide.resize((w, h), Image.LANCZOS)
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    img.alpha_composite(wide, ((w - wide.size[0]) // 2, 0))
    return img


def background_label_corner(b):
    """Where a background's name goes: a corner the game draws nothing over."""
    return BACKGROUND_LABEL_CORNER.get(b["name"], "bottom-right")


# The level backdrops have the score box in the bottom right corner; the
# top right is free there.
BACKGROUND_LABEL_CORNER = {"backLevelStart": "top-right", "backLevelElevator": "top-right", "backBoss": "top-right",
                           "backCastle": "top-right", "backGameOver": "top-left"}


def draw_background(b):
    w, h = b["width"], b["height"]
    colour = ROLE_COLOUR.get(b["role"], (80, 80, 80))
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    hue = (zlib.crc32(b["name"].encode()) % 360) / 360.0
    r, g, bb = colorsys.hsv_to_rgb(hue, 0.45, 0.55)
    tint = (int(r * 255), int(g * 255), int(bb * 255))
    alpha = 110 if b["role"] == "overlay" else 255
    if b["name"] == "backGameOver":  # the room stays black: only its captions show
        tint = (0, 0, 0)
    for y in range(h):  # vertical gradient
        f = 0.55 + 0.45 * y / max(1, h - 1)
        d.line((0, y, w - 1, y), fill=shade(tint, f) + (alpha,))
    grid = 64 if min(w, h) >= 128 else max(8, min(w, h) // 4)
    for x in range(0, w, grid):
        d.line((x, 0, x, h - 1), fill=shade(tint, 1.3) + (alpha,))
    for y in range(0, h, grid):
        d.line((0, y, w - 1, y), fill=shade(tint, 1.3) + (alpha,))
    if tint != (0, 0, 0):
        d.rectangle((0, 0, w - 1, h - 1), outline=shade(colour, 1.4) + (255,), width=max(1, min(w, h) // 64))
    # The name small in a corner, out of the way of what the game draws.
    label = "%s %dx%d" % (b["name"], w, h)
    f = fit_text(d, label, min(w * 0.45, 220), min(h * 0.1, 13), bold=False)
    if f:
        l, t, r, bt = d.textbbox((0, 0), label, font=f)
        edge = max(1, min(w, h) // 64) + 3
        # A backdrop wider than the screen is seen through a view on its middle.
        inset = (w - 1024) // 2 if w > 1024 and h == 768 else 0
        x = w - inset - edge - (r - l) if background_label_corner(b).endswith("right") else inset + edge
        y = edge if background_label_corner(b).startswith("top") else h - edge - (bt - t)
        d.text((x - l, y - t), label, font=f, fill=(255, 255, 255, alpha))
    for text, cx, cy, size in (GAME_OVER_TEXT if b["name"] == "backGameOver" else []):
        centred_text(d, cx, cy, text, font(size), (255, 255, 255, 255), outline=(0, 0, 0, 255))
    return img


# ---------------------------------------------------------------------------
class Packer:
    """Shelf packing onto square pages; items placed tallest first."""

    def __init__(self):
        self.items = []

    def add(self, img):
        self.items.append(img)
        return len(self.items) - 1

    def pack(self):
        order = sorted(range(len(self.items)), key=lambda i: (-self.items[i].size[1], -self.items[i].size[0]))
        pages = []  # [shelves], shelf = [y, height, x]
        places = [None] * len(self.items)
        for i in order:
            w, h = self.items[i].size
            if w + PAD > PAGE or h + PAD > PAGE:
                raise SystemExit("image %dx%d does not fit a page" % (w, h))
            done = False
            for p, shelves in enumerate(pages):
                for sh in shelves:
                    if h <= sh[1] and sh[2] + w + PAD <= PAGE:
                        places[i] = (p, sh[2], sh[0]); sh[2] += w + PAD; done = True
                        break
                if done:
                    break
                top = shelves[-1][0] + shelves[-1][1] + PAD if shelves else 0
                if top + h <= PAGE:
                    shelves.append([top, h, w + PAD]); places[i] = (p, 0, top); done = True
                    break
            if not done:
                pages.append([[0, h, w + PAD]]); places[i] = (len(pages) - 1, 0, 0)
        images = []
        for p, shelves in enumerate(pages):
            used_h = max(sh[0] + sh[1] for sh in shelves)
            used_w = max(sh[2] for sh in shelves)
            images.append(Image.new("RGBA", (min(PAGE, pot(used_w)), min(PAGE, pot(used_h))), (0, 0, 0, 0)))
        for i, (p, x, y) in enumerate(places):
            images[p].paste(self.items[i], (x, y))
        return places, images


def pot(n):
    k = 1
    while k < n:
        k *= 2
    return k


# ---------------------------------------------------------------------------
def build_graphics(m, out):
    packer = Packer()
    tpag = []  # [item index in packer, xoffset, yoffset, width, height]
    sprites = []
    samples = {}
    first_char = {"sprFont": 97, "sprFontSmall": 48, "sprMultiFont": 43, "sprNumbers": 48}
    for s in m["sprites"]:
        s = dict(s)
        if s["role"] == "font":
            s["glyphs"] = [chr(first_char[s["name"]] + k) for k in range(s["frames"])]
            s["glyph_size"] = glyph_size(s["glyphs"], s["height"])
        frames, masks = [], []
        union = None
        for k in range(s["frames"]):
            img = draw_sprite_frame(s, k)
            alpha = img.getchannel("A")
            mask = alpha.point(lambda a: 255 if a else 0).convert("1")
            masks.append(mask.tobytes())
            bb = alpha.getbbox()
            if bb is None:
                bb = (0, 0, 1, 1)
            union = bb if union is None else (min(union[0], bb[0]), min(union[1], bb[1]), max(union[2], bb[2]), max(union[3], bb[3]))
            crop = img.crop(bb)
            tpag.append([packer.add(crop), bb[0], bb[1], s["width"], s["height"]])
            frames.append(len(tpag) - 1)
            if s["name"] in SAMPLE_SPRITES and k < 3:
                samples.setdefault(s["name"], []).append(img)
        if all(x == masks[0] for x in masks):
            masks = masks[:1]
        rec = {"name": s["name"], "width": s["width"], "height": s["height"],
               "bbox_left": union[0], "bbox_right": union[2] - 1, "bbox_bottom": union[3] - 1, "bbox_top": union[1],
               "transparent": 1, "smooth": 0, "preload": 1, "bbox_mode": 0, "precise": 0,
               "xorigin": s["xorigin"], "yorigin": s["yorigin"], "frames": frames,
               "masks": [{"base64": base64.b64encode(x).decode()} for x in masks]}
        sprites.append(rec)
    backgrounds = []
    for b in m["backgrounds"]:
        img = draw_background(b)
        tpag.append([packer.add(img), 0, 0, b["width"], b["height"]])
        backgrounds.append({"name": b["name"], "transparent": 0, "smooth": 0, "preload": 1, "tpag": len(tpag) - 1})
        if b["name"] in SAMPLE_SPRITES:
            samples[b["name"]] = [img]
    fonts = []
    for f in m["fonts"]:
        img, glyphs = glyph_page(f)
        tpag.append([packer.add(img), 0, 0, img.size[0], img.size[1]])
        fonts.append({"name": f["name"], "face": f["face"], "size": f["size"], "bold": f["bold"], "italic": f["italic"],
                      "first": f["first"], "charset": 0, "antialias": 3, "last": f["last"], "tpag": len(tpag) - 1,
                      "xscale": 1, "yscale": 1, "glyphs": glyphs})
    places, pages = packer.pack()
    items = []
    for idx, xo, yo, fw, fh in tpag:
        p, x, y = places[idx]
        w, h = packer.items[idx].size
        items.append([x, y, w, h, xo, yo, w, h, fw, fh, p])
    os.makedirs(os.path.join(out, "pages"), exist_ok=True)
    txtr = []
    for p, img in enumerate(pages):
        path = os.path.join("pages", "page%d.png" % p)
        img.save(os.path.join(out, path), compress_level=1)
        txtr.append({"flags": 0, "image": {"file": path}})
    montage(out, samples, pages[0])
    return sprites, backgrounds, fonts, items, txtr


SAMPLE_SPRITES = ["sprP1Idle", "sprP1Mask", "sprFodderIdle", "sprPhilStage1_1", "sprBolt", "sprExplode1", "sprBtnStory",
                  "sprClockCog", "sprFont", "sprNumbers", "sprWindowBitsSmall", "sprVarioIdle", "backCastle"]


def montage(out, samples, page):
    """A sheet of a few sprites (first frames) and the first texture page, for people to look at."""
    cells = [(n, k, img) for n in SAMPLE_SPRITES if n in samples for k, img in enumerate(samples[n])]
    cell = 200
    cols = 6
    rows = (len(cells) + cols - 1) // cols
    pw = cols * cell
    page_small = page.copy()
    page_small.thumbnail((pw, pw))
    sheet = Image.new("RGBA", (pw, rows * (cell + 20) + page_small.size[1] + 30), (48, 48, 56, 255))
    d = ImageDraw.Draw(sheet)
    for i, (n, k, img) in enumerate(cells):
        x, y = (i % cols) * cell, (i // cols) * (cell + 20)
        t = img.copy()
        t.thumbnail((cell - 10, cell - 10))
        for yy in range(0, cell - 10, 10):  # checker shows transparency
            for xx in range(0, cell - 10, 10):
                if (xx // 10 + yy // 10) % 2 == 0:
                    d.rectangle((x + 5 + xx, y + 5 + yy, x + 14 + xx, y + 14 + yy), fill=(60, 60, 70, 255))
        sheet.alpha_composite(t, (x + 5 + (cell - 10 - t.size[0]) // 2, y + 5 + (cell - 10 - t.size[1]) // 2))
        label = "%s %d (%dx%d)" % (n, k, img.size[0], img.size[1])
        d.text((x + 4, y + cell + 2), label, font=font(11, False), fill=(230, 230, 230, 255))
    y = rows * (cell + 20) + 4
    d.text((4, y), "texture page 0 (%dx%d)" % page.size, font=font(14), fill=(255, 255, 255, 255))
    sheet.alpha_composite(page_small, (0, y + 22))
    sheet.convert("RGB").save(os.path.join(out, "montage.png"))


def glyph_page(f):
    px = max(8, round(f["size"] * 96 / 72))
    face = ImageFont.truetype(os.path.join(FONT_DIR, f["render_face"]), px)
    ascent, descent = face.getmetrics()
    line_h = ascent + descent
    chars = list(range(f["first"], f["last"] + 1))
    cells = []
    for c in chars:
        adv = face.getlength(chr(c))
        l, t, r, b = face.getbbox(chr(c))
        w = max(1, int(math.ceil(max(adv, r))) - min(0, l))
        cells.append((c, w, int(round(adv)), min(0, l)))
    width = 256 if px < 20 else 512
    x = y = 0
    placed = []
    for c, w, adv, off in cells:
        if x + w + 1 > width:
            x, y = 0, y + line_h + 1
        placed.append((c, x, y, w, adv, off))
        x += w + 1
    img = Image.new("RGBA", (width, y + line_h), (255, 255, 255, 0))
    d = ImageDraw.Draw(img)
    glyphs = []
    for c, gx, gy, w, adv, off in placed:
        d.text((gx - off, gy), chr(c), font=face, fill=(255, 255, 255, 255))
        glyphs.append([c, gx, gy, w, line_h, adv, off])
    return img, glyphs


# ---------------------------------------------------------------------------
RATE = 22050


def tone(name, seconds, voice=False):
    h = zlib.crc32(name.encode())
    f0 = 180 + h % 700
    f1 = f0 * (0.5 + ((h >> 10) % 100) / 100.0)
    n = int(RATE * seconds)
    data = bytearray()
    phase = 0.0
    for i in range(n):
        t = i / n
        f = f0 + (f1 - f0) * t
        if voice:
            f *= 1 + 0.08 * math.sin(2 * math.pi * 6 * i / RATE)
        phase += 2 * math.pi * f / RATE
        env = min(1.0, i / (0.01 * RATE)) * (1 - t) ** 1.5
        v = 0.6 * math.sin(phase) + 0.2 * math.sin(2 * phase)
        data += struct.pack("<h", int(12000 * env * v))
    return bytes(data)


def melody(name, seconds):
    h = zlib.crc32(name.encode())
    scale = [0, 2, 4, 7, 9, 12, 14, 16]
    base = 110 * 2 ** ((h % 12) / 12)
    beat = int(RATE * 0.25)
    n = int(RATE * seconds)
    data = bytearray()
    phase = 0.0
    for i in range(n):
        k = i // beat
        note = scale[(h >> (k % 24)) % len(scale)]
        f = base * 2 ** (note / 12) * (2 if k % 4 == 0 else 1)
        phase += 2 * math.pi * f / RATE
        env = max(0.0, 1 - (i % beat) / beat) ** 2
        v = 0.5 * math.sin(phase) + 0.15 * math.sin(3 * phase) + 0.1 * math.sin(phase * 0.5)
        data += struct.pack("<h", int(10000 * env * v))
    return bytes(data)


def wav_bytes(pcm):
    b = io.BytesIO()
    with wave.open(b, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm)
    return b.getvalue()


def oggenc_command(oggenc, wav_path, ogg_path):
    """oggenc picks a random stream serial unless given one: the serial comes from
    the file's name, so that the same sources give the same bytes."""
    serial = zlib.crc32(os.path.basename(ogg_path).encode("utf-8")) & 0x7FFFFFFF
    return [oggenc, "-Q", "-q", "0", "--serial", str(serial), "-o", ogg_path, wav_path]


def build_audio(m, out, music_dir):
    adir = os.path.join(out, "audio")
    os.makedirs(adir, exist_ok=True)
    oggenc = shutil.which("oggenc")
    if not oggenc:
        raise SystemExit("oggenc (vorbis-tools) is needed to make the Ogg sounds")
    sond, audo, jobs = [], {}, []
    for s in m["sounds"]:
        sond.append({"name": s["name"], "kind": s["kind"], "extension": s["extension"], "file_name": s["file_name"],
                     "effects": 0, "volume": s["volume"], "pan": 0.0, "preload": 1, "audio_index": s["audio_index"]})
        if s["kind"] == 100:
            wavp = os.path.join(adir, s["name"] + ".music.wav")
            open(wavp, "wb").write(wav_bytes(melody(s["name"], s["seconds"])))
            jobs.append(subprocess.Popen(oggenc_command(oggenc, wavp, os.path.join(music_dir, s["file_name"]))))
            continue
        pcm = tone(s["name"], s["seconds"], voice=s["name"].startswith("vario"))
        path = os.path.join("audio", s["file_name"])
        if s["kind"] == 101:
            open(os.path.join(out, path), "wb").write(wav_bytes(pcm))
        else:
            wavp = os.path.join(adir, s["name"] + ".src.wav")
            open(wavp, "wb").write(wav_bytes(pcm))
            jobs.append(subprocess.Popen(oggenc_command(oggenc, wavp, os.path.join(out, path))))
        audo[s["audio_index"]] = {"file": path}
    for j in jobs:
        if j.wait() != 0:
            raise SystemExit("oggenc failed")
    return sond, [audo[k] for k in range(len(audo))]


# ---------------------------------------------------------------------------
# The runner feeds every shader the matrices as td_Matrices (view, projection,
# world, world x view, world x view x projection; row vectors, as the original
# platform multiplies) and the batch texture as td_BaseTexture.
SHADER_GLSL_VS = """attribute vec3 in_Position;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
uniform mat4 td_Matrices[5];
void main() {
    gl_Position = td_Matrices[4] * vec4(in_Position, 1.0);
    v_vColour = in_Colour;
    v_vTexcoord = in_TextureCoord;
}
"""
SHADER_GLSL_FS = """varying vec2 v_vTexcoord;
varying vec4 v_vColour;
uniform sampler2D td_BaseTexture;
void main() {
    vec4 c = v_vColour * texture2D(td_BaseTexture, v_vTexcoord);
    gl_FragColor = vec4(1.0, 1.0, 1.0, c.a);
}
"""
SHADER_HLSL_VS = """struct VS_IN { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
float4x4 td_Matrices[5];
VS_OUT main(VS_IN i) { VS_OUT o; o.pos = mul(float4(i.pos.xyz, 1.0), td_Matrices[4]); o.col = i.col; o.uv = i.uv; return o; }
"""
SHADER_HLSL_PS = """sampler2D td_BaseTexture : register(s0);
float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 {
    float4 c = col * tex2D(td_BaseTexture, uv);
    return float4(1.0, 1.0, 1.0, c.a);
}
"""

KIND_ORDER = ["create", "destroy", "alarm", "step", "collision", "keyboard", "mouse", "other", "draw", "keypress",
              "keyrelease", "trigger"]


def describe(m, code_index, written, gfx, audio):
    """The container description; `written` is None for the complete container."""
    sprites, backgrounds, fonts, items, txtr = gfx
    sond, audo = audio
    ok = (lambda name: True) if written is None else (lambda name: name in written)
    sidx = {s["name"]: s["index"] for s in m["sprites"]}
    oidx = {o["name"]: o["index"] for o in m["objects"]}
    bidx = {b["name"]: b["index"] for b in m["backgrounds"]}
    g = m["GEN8"]
    tiles = [t["id"] for r in m["rooms"] for t in r["tiles"]]
    desc = {
        "GEN8": {"tag": "GEN8", "debug_flags": g["debug_flags"], "version": g["version"], "file_name": g["file_name"],
                 "config": g["config"], "last_instance_id": g["last_instance_id"],
                 "last_tile_id": max([g["last_tile_id"]] + [t + 1 for t in tiles]), "game_id": g["game_id"],
                 "game_name": m["game"]["name"], "window_width": g["window_width"], "window_height": g["window_height"],
                 "flags": g["flags"], "display_name": m["game"]["display_name"], "options": g.get("options", 0),
                 "room_order": g["room_order"]},
        "OPTN": {"words": m["OPTN"]["words"], "constants": m["OPTN"]["constants"]},
        "EXTN": [],
        "SOND": sond,
        "SPRT": sprites,
        "BGND": backgrounds,
        "PATH": [{k: p[k] for k in ("name", "kind", "closed", "precision", "points")} for p in m["paths"]],
        "SCPT": [{"name": s["name"], "code": code_index[s["code"]]} for s in m["scripts"]],
        "SHDR": [{"name": s["name"], "type": s["type"], "attributes": s["attributes"],
                  "sources": [SHADER_GLSL_VS, SHADER_GLSL_FS, SHADER_GLSL_VS, SHADER_GLSL_FS, SHADER_HLSL_VS, SHADER_HLSL_PS, None, None]}
                 for s in m["shaders"]],
        "FONT": {"fonts": fonts, "code_page": "windows-1252"},
        "TMLN": [],
        "OBJT": [],
        "ROOM": [],
        "DAFL": None,
        "TPAG": items,
        "CODE": None, "VARI": None, "FUNC": None,
        "TXTR": txtr,
        "AUDO": audo,
    }
    for o in m["objects"]:
        ev = {k: [] for k in KIND_ORDER}
        for e in o["events"]:
            if ok(e["code"]):
                ev[e["kind"]].append({"sub": e["sub"], "code": code_index[e["code"]]})
        desc["OBJT"].append({"name": o["name"], "sprite": sidx[o["sprite"]] if "sprite" in o else -1,
                             "visible": o["visible"], "solid": o["solid"], "depth": o["depth"], "persistent": o["persistent"],
                             "parent": oidx[o["parent"]] if "parent" in o else -100,
                             "mask": sidx[o["mask"]] if "mask" in o else -1, "events": ev})
    for r in m["rooms"]:
        layers = [{"visible": l["visible"], "foreground": l["foreground"],
                   "index": bidx[l["background"]] if l["background"] else -1, "x": l["x"], "y": l["y"],
                   "htiled": l["htiled"], "vtiled": l["vtiled"], "hspeed": l["hspeed"], "vspeed": l["vspeed"],
                   "stretch": l["stretch"]} for l in r["backgrounds"]]
        layers += [{"visible": 0, "foreground": 0, "index": -1, "x": 0, "y": 0, "htiled": 1, "vtiled": 1, "hspeed": 0,
                    "vspeed": 0, "stretch": 0}] * (8 - len(layers))
        views = [dict(v, object=oidx[v["object"]] if "object" in v else -1) for v in r["views"]]
        views += [{"visible": 0, "xview": 0, "yview": 0, "wview": 1024, "hview": 768, "xport": 0, "yport": 0,
                   "wport": 1024, "hport": 768, "hborder": 32, "vborder": 32, "hspeed": -1, "vspeed": -1,
                   "object": -1}] * (8 - len(views))
        insts = [{"x": i["x"], "y": i["y"], "object": oidx[i["object"]], "id": i["id"],
                  "code": code_index[i["code"]] if "code" in i and ok(i["code"]) else -1,
                  "xscale": i.get("xscale", 1), "yscale": 1, "colour": 0xFFFFFFFF, "rotation": 0} for i in r["instances"]]
        tl = [{"x": t["x"], "y": t["y"], "background": bidx[t["background"]], "left": t["left"], "top": t["top"],
               "width": t["width"], "height": t["height"], "depth": t["depth"], "id": t["id"], "xscale": 1, "yscale": 1,
               "colour": 0xFFFFFFFF} for t in r["tiles"]]
        desc["ROOM"].append({"name": r["name"], "caption": r["caption"], "width": r["width"], "height": r["height"],
                             "speed": r["speed"], "persistent": r["persistent"], "colour": r["colour"],
                             "show_colour": r["show_colour"], "code": -1, "views_enabled": r["views_enabled"],
                             "backgrounds": layers, "views": views, "instances": insts, "tiles": tl})
    return desc


# ---------------------------------------------------------------------------
def check_manifest(m):
    """The counts and orders the container and the code table rely on."""
    errs = []
    def dense(kind, recs):
        for k, r in enumerate(recs):
            if r["index"] != k:
                errs.append("%s[%d] says index %d" % (kind, k, r["index"]))
    for kind in ("sounds", "sprites", "backgrounds", "paths", "scripts", "shaders", "fonts", "objects", "rooms"):
        dense(kind, m[kind])
    names = m["code"]
    if len(set(names)) != len(names):
        errs.append("code entry names repeat")
    used = [s["code"] for s in m["scripts"]] + [e["code"] for o in m["objects"] for e in o["events"]] + \
           [i["code"] for r in m["rooms"] for i in r["instances"] if "code" in i]
    if sorted(used) != sorted(names):
        errs.append("the code list and the code the resources name differ")
    for s in m["sprites"]:
        if s["frames"] < 1:
            errs.append("%s has no frames" % s["name"])
    mins = {"sprP1DeathPart2": 6, "sprP1VarioDeathPart2": 6, "sprFodderBurstFront": 6, "sprFodderBurstBack": 6,
            "sprWyrmHeadOpen": 8, "sprWindowBits": 7, "sprP1Dodge": 2, "sprVarioShot": 2, "sprElevatorDebris": 2,
            "sprFodderGoldPieces": 2, "sprFodderSilverPiece": 2}
    for colour in ("", "Blue", "Purple", "Red", "Silver", "Yellow"):
        mins["sprBolt" + colour] = 4
    for s in m["sprites"]:
        if s["name"] in mins and s["frames"] < mins[s["name"]]:
            errs.append("%s needs %d frames" % (s["name"], mins[s["name"]]))
    ids = [i["id"] for r in m["rooms"] for i in r["instances"]]
    if len(set(ids)) != len(ids) or max(ids) >= m["GEN8"]["last_instance_id"]:
        errs.append("instance ids repeat or reach the last instance id")
    if errs:
        raise SystemExit("manifest: " + "; ".join(errs))


def written_functions(paths):
    pat = re.compile(r"^\s*(?:void|GameValue\s*\*)\s*(tdl_(?:Script|Object|RoomCC)_\w+)\s*\(", re.M)
    found = set()
    for p in paths:
        found.update(pat.findall(open(p, encoding="utf-8").read()))
    return found


def write_if_changed(path, text):
    if os.path.exists(path) and open(path).read() == text:
        return
    open(path, "w").write(text)


def write_header(m, out):
    lines = ["// Generated from game/manifest.json by game/build_game.py: do not edit.",
             "// The game's resource indices, as the container holds them.", "#pragma once", "", "#include <cstdint>", "",
             "namespace gameres {"]
    groups = [("room", "rooms"), ("object", "objects"), ("sprite", "sprites"), ("background", "backgrounds"),
              ("font", "fonts"), ("sound", "sounds"), ("path", "paths"), ("shader", "shaders"), ("script", "scripts")]
    for ns, key in groups:
        lines.append("namespace %s {" % ns)
        lines.append("inline constexpr int32_t kCount = %d;" % len(m[key]))
        for r in m[key]:
            lines.append("inline constexpr int32_t %s = %d;" % (r["name"], r["index"]))
        lines.append("}  // namespace %s" % ns)
    lines.append("namespace code {")
    lines.append("inline constexpr int32_t kCount = %d;" % len(m["code"]))
    for k, n in enumerate(m["code"]):
        lines.append("inline constexpr int32_t %s = %d;" % (n, k))
    lines.append("}  // namespace code")
    lines.append("}  // namespace gameres")
    write_if_changed(os.path.join(out, "GameResources.h"), "\n".join(lines) + "\n")


def write_code_table(m, out, written):
    lines = ["// Generated from game/manifest.json by game/build_game.py: do not edit.",
             "// The compiled-code table in code-entry order; a slot whose function is not written is empty.",
             '#include "Code/NativeCode.h"', '#include "GameCode.h"', ""]
    for n in m["code"]:
        if n in written:
            if n.startswith("tdl_Script_"):
                lines.append("GameValue* %s(Instance* self, Instance* other, GameValue* result, int32_t argc, GameValue** args);" % n)
            else:
                lines.append("void %s(Instance* self, Instance* other);" % n)
    lines += ["", "namespace {", "const NativeCodeEntry kEntries[%d] = {" % len(m["code"])]
    for n in m["code"]:
        if n not in written:
            lines.append('    {"%s", nullptr, nullptr},' % n)
        elif n.startswith("tdl_Script_"):
            lines.append('    {"%s", nullptr, &%s},' % (n, n))
        else:
            lines.append('    {"%s", &%s, nullptr},' % (n, n))
    lines += ["};", "const NativeCodeTable kTable{kEntries, %d, true};" % len(m["code"]), "}  // namespace", "",
              "const NativeCodeTable& GameCode_Table() { return kTable; }",
              "int32_t GameCode_WrittenCount() { return %d; }" % len(written)]
    write_if_changed(os.path.join(out, "GameCode.cpp"), "\n".join(lines) + "\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--manifest", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--formwrite", required=True)
    ap.add_argument("--music-dir", required=True)
    ap.add_argument("--code-source", action="append", default=[])
    a = ap.parse_args()
    m = json.load(open(a.manifest))
    check_manifest(m)
    os.makedirs(a.out, exist_ok=True)
    os.makedirs(a.music_dir, exist_ok=True)
    code_index = {n: k for k, n in enumerate(m["code"])}
    written = written_functions(a.code_source) & set(m["code"])
    gfx = build_graphics(m, a.out)
    audio = build_audio(m, a.out, a.music_dir)
    base = m["game"]["executable"]
    for suffix, w in (("", written), ("-complete", None)):
        dpath = os.path.join(a.out, base + suffix + ".json")
        with open(dpath, "w") as f:
            json.dump(describe(m, code_index, w, gfx, audio), f)
        r = subprocess.run([a.formwrite, dpath, os.path.join(a.out, base + suffix + ".win")])
        if r.returncode != 0:
            sys.exit("formwrite failed on " + dpath)
    write_header(m, a.out)
    write_code_table(m, a.out, written)
    with open(os.path.join(a.out, "code-names.txt"), "w") as f:
        f.write("\n".join(m["code"]) + "\n")


if __name__ == "__main__":
    main()
