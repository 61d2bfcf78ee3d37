"""Where a body falling from rest lies after some frames, by semi-implicit Euler.

Arguments: start y (pixels), pixels-to-metres scale, gravity (m/s^2), update
speed, room speed, frames. Each frame takes the step lengths the world takes,
computed in single precision; each step is v += g*h, then y += v*h. With equal
steps that is y0 + g*h^2*n(n+1)/2, which is checked too.
"""
import struct
import sys


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def steps(update_speed, room_speed):
    out = []
    if room_speed <= 0:
        return out
    s = f32(update_speed)
    dt = f32(1.0 / s) if s != 0 else float("inf")
    n = f32(s / room_speed)
    while n > 0:
        out.append(dt if n > 1 else f32(n * dt))
        n = f32(n - 1)
    return out


def main():
    y0, scale, g, update_speed, room_speed, frames = map(float, sys.argv[1:7])
    y = y0 * scale
    v = 0.0
    hs = steps(int(update_speed), int(room_speed)) * int(frames)
    for h in hs:
        v += g * h
        y += v * h
    if len(set(hs)) == 1:
        h, n = hs[0], len(hs)
        closed = y0 * scale + g * h * h * n * (n + 1) / 2
        assert abs(closed - y) < 1e-9, (closed, y)
    print("%.9f" % (y / scale))


main()
