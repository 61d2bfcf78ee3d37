#!/usr/bin/env python3
"""Writes the settings file a bot's run starts from: playthrough_save.py OUT MODE.

Story starts from a fresh save holding all four pieces of each of the five
albums: an album unlocks the charge meter, whose big shots are the only thing
that hurts the first boss's second stage, and a fresh save has none.
Time attack and endless are offered on the title only once the story has been
beaten, which the file records as the Vario defeat; the tutorial counts as
offered already."""
import configparser
import sys


def main():
    path, mode = sys.argv[1], sys.argv[2]
    if mode not in ("story", "timeattack", "endless"):
        sys.exit("unknown mode " + mode)
    c = configparser.ConfigParser()
    c.optionxform = str
    if mode == "story":
        for album in range(5):
            c["cd%d" % album] = {"piece%d" % k: "1.000000" for k in range(4)}
    else:
        c["cutscenes"] = {"tutorial": "1.000000", "varioDefeat": "1.000000"}
    with open(path, "w") as f:
        c.write(f, space_around_delimiters=False)


if __name__ == "__main__":
    main()
