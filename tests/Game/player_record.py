#!/usr/bin/env python3
"""Writes input record files for the player's tests from the record frame's
layout (tests/IO/make_record.py), independently of the runner:
player_record.py OUT dodge|fire|play FRAMES [AT [HOLD]]."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "IO"))
from make_record import frame  # noqa: E402

RIGHT, LEFT, UP = 39, 37, 38
AIM = (900, 300)  # window position of the pointer


def key_frames(frames, presses):
    """presses: {frame: (key, held frames)}; a key is down from its press on."""
    down_until = {}
    out = []
    for f in range(frames):
        if f in presses:
            key, hold = presses[f]
            down_until[key] = f + hold
        down = tuple(k for k, end in down_until.items() if f < end)
        pressed = (presses[f][0],) if f in presses else ()
        released = tuple(k for k, end in down_until.items() if f == end)
        out.append((down, pressed, released))
    return out


def write(path, frames, presses=None, fire=None):
    """fire: list of (first frame, frames held) of the left button."""
    presses = presses or {}
    fire = fire or []
    keys = key_frames(frames, presses)
    # Joined once at the end: adding to one bytes object copies it each frame.
    data = []
    for f in range(frames):
        down, pressed, released = keys[f]
        held = any(a <= f < a + n for a, n in fire)
        started = any(f == a for a, n in fire)
        ended = any(f == a + n for a, n in fire)
        data.append(frame(last_key=down[-1] if down else 0, current_key=down[-1] if down else 0,
                             down=down, pressed=pressed, released=released,
                             mouse_last=(1, 0, 0, 0, 0), mouse_button=(1 if held else 0, 0, 0, 0, 0),
                             mdown=(0,) if held else (), mpressed=(0,) if started else (),
                             mreleased=(0,) if ended else (), cursor=AIM, mouse=AIM))
    with open(path, "wb") as f:
        f.write(b"".join(data))


def main():
    path, kind, frames = sys.argv[1], sys.argv[2], int(sys.argv[3])
    at = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    hold = int(sys.argv[5]) if len(sys.argv) > 5 else 1
    if kind == "dodge":
        write(path, frames, presses={at: (RIGHT, hold)})
    elif kind == "fire":
        write(path, frames, fire=[(at, hold)])
    elif kind == "play":
        # Dodges, jumps and held fire through the whole run, in a fixed pattern.
        presses, fire = {}, []
        for n, start in enumerate(range(10, frames - 160, 160)):
            presses[start] = (RIGHT, 2)
            fire.append((start + 25, 32 + n % 12))
            presses[start + 80] = (UP, 3)
            presses[start + 120] = (LEFT, 1)
        write(path, frames, presses=presses, fire=fire)
    else:
        sys.exit("unknown kind " + kind)


if __name__ == "__main__":
    main()
