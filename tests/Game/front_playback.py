#!/usr/bin/env python3
"""Writes an input playback file for the game: one record frame per frame.

    front_playback.py OUT FRAMES EVENT...

EVENT is KEY@FRAME (a virtual key pressed in that frame and held for it),
click@FRAME (the left mouse button of device 0 pressed in that frame and
released in the next) or tap@FRAME (pressed and released inside that frame: a
touchpad tap or a quick click, never seen held).

A record frame (little-endian) holds: last character (u16), the keyboard
string (1025 UTF-16 units), last key, current key (i32), key down, released,
pressed (256 bytes each), each device's last mouse button and mouse button
(5 x i32 each), mouse down, released, pressed (15 bytes each, device * 3 +
button - 1), wheel up and down (5 bytes each), the screen cursor x, y and
device 0's mouse x, y (i32 each).
"""
import struct
import sys

KEYBOARD_STRING = 2 + 1025 * 2
LAST_KEY = KEYBOARD_STRING
CURRENT_KEY = LAST_KEY + 4
KEY_DOWN = CURRENT_KEY + 4
KEY_RELEASED = KEY_DOWN + 256
KEY_PRESSED = KEY_RELEASED + 256
MOUSE_LAST_BUTTON = KEY_PRESSED + 256
MOUSE_BUTTON = MOUSE_LAST_BUTTON + 20
MOUSE_DOWN = MOUSE_BUTTON + 20
MOUSE_RELEASED = MOUSE_DOWN + 15
MOUSE_PRESSED = MOUSE_RELEASED + 15
WHEEL_UP = MOUSE_PRESSED + 15
WHEEL_DOWN = WHEEL_UP + 5
CURSOR = WHEEL_DOWN + 5
MOUSE_XY = CURSOR + 8
FRAME_BYTES = MOUSE_XY + 8
assert FRAME_BYTES == 2939


def frames(count, events):
    keys, clicks, taps = {}, set(), set()
    for event in events:
        what, at = event.split("@")
        if what == "click":
            clicks.add(int(at))
        elif what == "tap":
            taps.add(int(at))
        else:
            keys.setdefault(int(at), []).append(int(what))
    out = bytearray()
    last_key = 0
    for f in range(count):
        frame = bytearray(FRAME_BYTES)
        pressed = keys.get(f, [])
        for key in pressed:
            frame[KEY_DOWN + key] = 1
            frame[KEY_PRESSED + key] = 1
            last_key = key
        struct.pack_into("<ii", frame, LAST_KEY, last_key, pressed[-1] if pressed else 0)
        if f in clicks:
            struct.pack_into("<i", frame, MOUSE_LAST_BUTTON, 1)
            struct.pack_into("<i", frame, MOUSE_BUTTON, 1)
            frame[MOUSE_DOWN] = 1
            frame[MOUSE_PRESSED] = 1
        elif f - 1 in clicks:
            frame[MOUSE_RELEASED] = 1
        if f in taps:
            struct.pack_into("<i", frame, MOUSE_LAST_BUTTON, 1)
            frame[MOUSE_PRESSED] = 1
            frame[MOUSE_RELEASED] = 1
        out += frame
    return bytes(out)


def main():
    path, count = sys.argv[1], int(sys.argv[2])
    with open(path, "wb") as fh:
        fh.write(frames(count, sys.argv[3:]))


if __name__ == "__main__":
    main()
