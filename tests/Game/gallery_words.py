#!/usr/bin/env python3
"""Checks the gallery's pictures of the screens a player reads: on the title's
menu each button shows its word where the game places the button, and on the
game-over screen a caption stands above each of the two numbers.

  gallery_words.py PICTURE...   (pictures it has no checks for are skipped)
"""
import os
import sys

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_placeholder_art import white_box, word_aspect  # noqa: E402

# picture: [(word, box of the screen where the game draws it)]
# The title's buttons on a fresh save: story at (512, 576), quit at (512, 656)
# (sprites 321x54 and 313x68 about their centres), options at (88, 712) (99x99).
# The game-over screen's numbers stand at (304, 102) and (720, 102) once moved;
# their captions are looked for in the band above them.
WORDS = {
    "roomIntroMenu.png": [("STORY", (352, 549, 672, 603)), ("QUIT", (356, 622, 669, 690)),
                          ("OPTIONS", (39, 663, 138, 762))],
    "roomGameOver.png": [("SCORE", (154, 25, 454, 78)), ("BEST", (570, 25, 870, 78))],
}
# Numbers that must be drawn under the captions: (x, band of rows).
NUMBERS = {"roomGameOver.png": [(304, (80, 125)), (720, (80, 125))]}


def main():
    failures = []
    for path in sys.argv[1:]:
        name = os.path.basename(path)
        if name not in WORDS:
            continue
        img = Image.open(path).convert("RGB")
        for word, box in WORDS[name]:
            found = white_box(img, box)
            if found is None:
                failures.append("%s: no words in %s where \"%s\" belongs" % (name, box, word))
                continue
            w, h = found[2] - found[0], found[3] - found[1]
            want = word_aspect(word)
            if abs(w / max(1, h) - want) > 0.15 * want:
                failures.append("%s: the words in %s are %dx%d pixels, not the shape of \"%s\"" % (name, box, w, h, word))
        for x, (top, bottom) in NUMBERS.get(name, []):
            if white_box(img, (x - 60, top, x + 60, bottom)) is None:
                failures.append("%s: no number at x %d under its caption" % (name, x))
    for f in failures:
        print("FAIL:", f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
