#!/usr/bin/env python3
"""Writes an input record file from the record frame's layout, independently
of the runner: make_record.py OUT [good|truncated|badflag|badkey]."""
import struct
import sys


def frame(last_char=0, text="", last_key=0, current_key=0, down=(), released=(), pressed=(),
          mouse_last=(0,) * 5, mouse_button=(0,) * 5, mdown=(), mreleased=(), mpressed=(),
          wheel_up=(), wheel_down=(), cursor=(0, 0), mouse=(0, 0), junk_after_text=False):
    units = [ord(c) for c in text] + [0]
    # The units after the terminator are whatever the recorder's buffer held.
    filler = 0x4141 if junk_after_text else 0
    units += [filler] * (1025 - len(units))
    out = struct.pack("<H", last_char)
    out += struct.pack("<1025H", *units)
    out += struct.pack("<ii", last_key, current_key)
    for keys in (down, released, pressed):
        out += bytes(1 if k in keys else 0 for k in range(256))
    out += struct.pack("<5i", *mouse_last)
    out += struct.pack("<5i", *mouse_button)
    for flags in (mdown, mreleased, mpressed):
        out += bytes(1 if i in flags else 0 for i in range(15))
    for flags in (wheel_up, wheel_down):
        out += bytes(1 if i in flags else 0 for i in range(5))
    out += struct.pack("<ii", *cursor)
    out += struct.pack("<ii", *mouse)
    assert len(out) == 2939, len(out)
    return out


def main():
    path, kind = sys.argv[1], sys.argv[2]
    frames = [
        frame(last_char=ord("i"), text="hi", last_key=65, current_key=65, down=(65,), pressed=(65,),
              mouse_last=(1, 0, 0, 0, 0), mouse_button=(1, 0, 0, 0, 0), mdown=(0,), mpressed=(0,),
              wheel_up=(0,), cursor=(7, 8), mouse=(100, 50), junk_after_text=True),
        frame(last_char=ord("!"), text="hi!", last_key=65, current_key=65, down=(65,),
              mouse_last=(1, 0, 0, 0, 0), mreleased=(0,), wheel_down=(0,), cursor=(9, 10), mouse=(101, 51)),
        frame(last_char=ord("!"), text="hi!", last_key=65, current_key=0, released=(65,),
              mouse_last=(1, 0, 0, 0, 0), cursor=(9, 10), mouse=(101, 51)),
    ]
    data = b"".join(frames)
    if kind == "truncated":
        data = data[: 2 * 2939 + 1000]
    elif kind == "badflag":
        bad = bytearray(data)
        bad[2939 + 2060 + 10] = 7  # frame 1, key down flag of key 10
        data = bytes(bad)
    elif kind == "badkey":
        bad = bytearray(data)
        bad[2939 + 2052:2939 + 2056] = struct.pack("<i", 4096)  # frame 1's last key
        data = bytes(bad)
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
