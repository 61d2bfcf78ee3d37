#!/usr/bin/env python3
"""Checks the game's placeholder art as a player sees it, on the built
container's texture pages (Pillow reads them; DejaVu Sans Bold, the face the
art is drawn in, gives the expected shapes of the words):

- each menu button, prompt and panel shows its role as a word whose drawn
  width matches that word at the drawn height (initials or another button's
  word do not);
- every capital of the small sprite font stands as tall as the others;
- a backdrop's name is small and in a corner, never over the middle;
- the game-over room's backdrop captions the score and the best score above
  the places where the game draws them.

  check_placeholder_art.py BUILD_DIR
"""
import json
import os
import sys

from PIL import Image, ImageDraw, ImageFont

BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

# sprite, frame, the word a player must read on it
WORDS = [
    ("sprBtnStory", 0, "STORY"),
    ("sprBtnQuit", 0, "QUIT"),
    ("sprBtnEndless", 0, "ENDLESS"),
    ("sprBtnTimeAttack", 0, "TIME ATTACK"),
    ("sprButtonOptions", 0, "OPTIONS"),
    ("sprVarioModeText", 0, "VARIO MODE ON"),
    ("sprVarioModeText", 1, "VARIO MODE OFF"),
    ("sprPressSpace", 0, "PRESS SPACE"),
    ("sprTouch", 0, "TOUCH HERE TO PLAY"),
    ("sprNewHighscore", 0, "NEW BEST!"),
    ("sprDead", 0, "GAME OVER"),
    ("sprCDComplete", 0, "ALBUM COMPLETE"),
    ("sprVBtnDodge", 0, "DODGE"),
    ("sprVBtnBolt", 0, "SPECIAL"),
]

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


class Art:
    def __init__(self, game_dir):
        self.dir = game_dir
        self.d = json.load(open(os.path.join(game_dir, "tindral.json")))
        self.pages = {}
        self.sprites = {s["name"]: s for s in self.d["SPRT"]}
        self.backgrounds = {b["name"]: b for b in self.d["BGND"]}

    def page(self, p):
        if p not in self.pages:
            self.pages[p] = Image.open(os.path.join(self.dir, self.d["TXTR"][p]["image"]["file"])).convert("RGBA")
        return self.pages[p]

    def item(self, index):
        x, y, w, h, xo, yo, _, _, fw, fh, p = self.d["TPAG"][index]
        img = Image.new("RGBA", (fw, fh), (0, 0, 0, 0))
        img.paste(self.page(p).crop((x, y, x + w, y + h)), (xo, yo))
        return img

    def frame(self, name, k):
        return self.item(self.sprites[name]["frames"][k])

    def background(self, name):
        return self.item(self.backgrounds[name]["tpag"])


def white_box(img, box=None):
    """Bounding box of the pure white (text) pixels."""
    if box is not None:
        img = img.crop(box)
    rgb = img.convert("RGB")
    r, g, b = rgb.split()
    white = Image.eval(r, lambda v: 255 if v >= 250 else 0)
    for ch in (g, b):
        white = Image.composite(white, Image.new("L", img.size, 0), Image.eval(ch, lambda v: 255 if v >= 250 else 0))
    return white.getbbox()


def word_aspect(word):
    """Width over height of the word's ink in the art's face."""
    d = ImageDraw.Draw(Image.new("L", (1, 1)))
    f = ImageFont.truetype(BOLD, 100)
    l, t, r, b = d.textbbox((0, 0), word, font=f)
    return (r - l) / (b - t)


def check_words(art):
    for name, k, word in WORDS:
        box = white_box(art.frame(name, k))
        check(box is not None, "%s frame %d shows no words" % (name, k))
        if box is None:
            continue
        w, h = box[2] - box[0], box[3] - box[1]
        want = word_aspect(word)
        got = w / max(1, h)
        check(abs(got - want) <= 0.15 * want,
              "%s frame %d: its words are %dx%d pixels, not the shape of \"%s\" (%.2f, want %.2f)"
              % (name, k, w, h, word, got, want))
        check(h >= 9, "%s frame %d: words %d pixels tall are too small to read" % (name, k, h))


def check_font(art):
    s = art.sprites["sprFontSmall"]
    heights = {}
    for c in "ABCDEFGHIKLMNOPRSTUVWXYZ":  # not J and Q, whose tails reach lower
        box = art.frame("sprFontSmall", ord(c) - 48).getchannel("A").getbbox()
        heights[c] = box[3] - box[1]
    ref = heights["H"]
    for c, h in heights.items():
        check(abs(h - ref) <= 1, "sprFontSmall: %s is %d pixels tall, H %d" % (c, h, ref))
    check(len(s["frames"]) == 43, "sprFontSmall has 43 glyphs")


def check_backdrops(art):
    for name, b in art.backgrounds.items():
        img = art.background(name)
        w, h = img.size
        if (w, h) != (1024, 768) or name == "backGameOver":
            continue
        # nothing of the name in the middle, where rooms draw their menus and texts
        check(white_box(img, (40, 40, w - 40, h - 40)) is None, "%s: its name lies over the middle" % name)
        box = white_box(img)
        check(box is not None, "%s: its name is missing" % name)
        if box is not None:
            check(box[3] - box[1] <= 16 and box[2] - box[0] <= 240, "%s: its name is not small: %s" % (name, box))


def check_game_over(art):
    check("backGameOver" in art.backgrounds, "the game-over room has no backdrop of its own")
    if "backGameOver" not in art.backgrounds:
        return
    img = art.background("backGameOver")
    # The score stands at (304, 102) and the best score at (720, 102), 1.5 times
    # the digit sprites' 29 pixels tall: each caption sits just above its number.
    for word, cx in (("SCORE", 304), ("BEST", 720)):
        box = white_box(img, (cx - 150, 25, cx + 150, 80))
        check(box is not None, "backGameOver: no caption above the number at x %d" % cx)
        if box is None:
            continue
        mid = cx - 150 + (box[0] + box[2]) / 2
        w, h = box[2] - box[0], box[3] - box[1]
        check(abs(mid - cx) <= 4, "backGameOver: the caption at x %d is centred at %.1f" % (cx, mid))
        check(abs(w / h - word_aspect(word)) <= 0.15 * word_aspect(word),
              "backGameOver: the caption at x %d is not \"%s\"" % (cx, word))
    # the rest of the room stays black
    check(white_box(img, (0, 90, 1024, 768)) is None, "backGameOver: more than the captions")
    dead = art.frame("sprBackDead", 0)
    box = white_box(dead, (312, 390, 712, 440))
    check(box is not None and abs(box[2] - box[0] - (box[3] - box[1]) * word_aspect("YOUR SCORE")) <= 0.15 * (box[2] - box[0]),
          "sprBackDead: no \"YOUR SCORE\" under the counted score at (512, 354)")


def main():
    art = Art(os.path.join(os.path.abspath(sys.argv[1]), "game"))
    check_words(art)
    check_font(art)
    check_backdrops(art)
    check_game_over(art)
    for f in failures:
        print("FAIL:", f)
    if failures:
        sys.exit(1)
    print("placeholder art: the words, the font and the captions are as a player needs them")


if __name__ == "__main__":
    main()
