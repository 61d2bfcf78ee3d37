#!/usr/bin/env python3
"""A model of the game's shared scripts, written from their rules, checking the
records the game world produced (one JSON object per line: script, args, result).
Prints "checked N" when every record agrees, else one line per difference."""
import json
import math
import struct
import sys

EPSILON = 1e-5
PI_F = 3.1415927410125732
HALF_TURN = 3.14159265358979
QUARTER_TURN = 1.5707963267949
THREE_QUARTERS = 4.71238898038469
FULL_TURN = 6.28318530717959
INITIAL_BEST = 12.5663706143592


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def ulp32(x):
    x = abs(f32(x))
    if x == 0:
        return 2.0 ** -149
    bits = struct.unpack("<I", struct.pack("<f", x))[0]
    return struct.unpack("<f", struct.pack("<I", bits + 1))[0] - x


def sin_single(x):
    r = f32(math.sin(f32(x)))
    return 0.0 if abs(r) < f32(0.00001) else r


def eq(a, b):
    return abs(a - b) < EPSILON


def lt(a, b):
    return a - b < -EPSILON


def gt(a, b):
    return a - b > EPSILON


def clamp(v, lo, hi):
    return lo if v < lo else (hi if v > hi else v)


def degtorad(d):
    return d * PI_F / 180.0


def radtodeg(r):
    return r * 180.0 / PI_F


def sign(x):
    return 1.0 if x > 0 else (0.0 if x == 0 else -1.0)


def round_even(x):
    return float(round(x))


# ---- Tweens (single-precision sine) ----------------------------------------

def tween_ease_out(t):
    return sin_single(t * QUARTER_TURN)


def tween_ease_in(t):
    return sin_single(THREE_QUARTERS + t * QUARTER_TURN) + 1


def tween_ease_out_in(t):
    return (sin_single(t * HALF_TURN + THREE_QUARTERS) + 1) * 0.5


def tween_pop_out(t):
    return sin_single(t * 2.14) * 1.2


def tween_linear_bounce(t):
    p, h = 0.75, 0.75
    line = t * (1 / p)
    m = (1 - p) * 0.5 + p
    k = 1 - m
    a = (1 - h) / (k * k)
    u = t - m
    bounce = a * (u * u) + h
    return clamp(min(line, bounce), 0, 1)


def lerp(a, b, t):
    return (b - a) * t + a


def tween_bezier(t, p0, p1, p2, p3):
    q0, q1, q2 = lerp(p0, p1, t), lerp(p1, p2, t), lerp(p2, p3, t)
    return lerp(lerp(q0, q1, t), lerp(q1, q2, t), t)


# ---- Angles ----------------------------------------------------------------

def nearest_turn(diff):
    best, best_i = INITIAL_BEST, 0
    for i in (-1, 0, 1):
        e = abs(i * FULL_TURN + diff)
        if lt(e, best):
            best, best_i = e, i
    return radtodeg(best_i * FULL_TURN + diff)


def remainder(x, y):
    d = math.fmod(x, y)
    if eq(d, 0) and lt(x, 0):
        return 0.0
    num = d - abs(y) * sign(x)
    if eq(abs(num), abs(d)):
        a = x / y
        return num if gt(abs(round_even(a)), abs(a)) else d
    return num if lt(abs(num), abs(d)) else d


def wrap_angle(r):
    ret = remainder(r, FULL_TURN)
    if not gt(ret, -HALF_TURN):
        ret += FULL_TURN
    elif gt(ret, HALF_TURN):
        ret -= FULL_TURN
    return ret


def find_angle_distance(a, b):
    return nearest_turn(degtorad(b) - degtorad(a))


def direction_distance(a, b):
    return nearest_turn(wrap_angle(degtorad(b)) - wrap_angle(degtorad(a)))


# ---- Score, charge, shake, parallax, speed, dodges -------------------------

def score_text(s):
    text = str(int(s)) if s == int(s) and abs(s) < 2 ** 31 else "%.2f" % s
    n = len(text)
    for cut in (2, 5, 8, 11):
        if n > cut + 1:
            pos = n - cut  # 1-based position of the insertion
            text = text[:pos - 1] + ":" + text[pos - 1:]
    return text


def charge_run(unlocked, upgrade, charge, nxt, *amounts):
    out = []
    for amount in amounts:
        if unlocked > 0.5:
            charge = clamp(charge + amount, 0, 100)
            if not lt(charge, nxt):
                nxt += 20 if upgrade > 0.5 else 33
        out += [charge, nxt]
    return out


def shake_run(sx, sy, ox, oy, t0):
    out = []
    for step in range(40):
        t = t0 + step
        if eq(math.fmod(t, 3), 0):
            if gt(sx, 0):
                sx -= 0.5
                sx = 0 if lt(sx, 0) else sx
            if gt(sy, 0):
                sy -= 0.5
                sy = 0 if lt(sy, 0) else sy
            ox = -sx if gt(ox, 0) else sx
            oy = -sy if gt(oy, 0) else sy
        out += [sx, ox, sy, oy]
    return out


def parallax(view, f):
    return view - view * f


def game_speed(s):
    return [f32(s * 48), f32(s * 32), f32(32 * s), f32(s * 64), f32(64 * s)]


def dodge_charge(jump, factor):
    out = []
    for _ in range(4):
        added = math.ceil(factor * 2 if jump > 0.5 else factor)
        if lt(factor, 2):
            factor += 0.2 if jump > 0.5 else 0.1
        out += [added, factor, factor * 0.05]
    return out


def clock(speed, decimal, old, frames):
    """The level clock: the tick of every step (-1 when no new whole tick), then
    the fraction and the last whole tick."""
    out = []
    ticks = -1
    for _ in range(int(frames)):
        decimal += speed
        whole = math.floor(decimal)
        if gt(whole, old):
            ticks = old = whole
            if not lt(ticks, 216000):
                ticks = old = 0
                decimal -= 216000
        else:
            ticks = -1
        out.append(ticks)
    return out + [decimal, old]


def time_text(start):
    """The time-attack text after one step of 16.666 ms from `start`."""
    t = start + 16.666

    def field(v):
        text = str(int(math.floor(v)))
        return "0" + text if len(text) < 2 else text

    millis = field(math.fmod(t, 1000))
    if len(millis) > 2:
        millis = millis[1:]
    return ";".join([field(math.fmod(t / 60000, 60)), field(math.fmod(t / 1000, 60)), millis])


SINGLE = {
    "TweenEaseOut": tween_ease_out, "TweenEaseIn": tween_ease_in, "TweenEaseOutIn": tween_ease_out_in,
    "TweenPopOut": tween_pop_out,
}
EXACT = {
    "TweenLinearBounce": tween_linear_bounce, "TweenBezier": tween_bezier,
    "FindAngleDistance": find_angle_distance, "DirectionDistance": direction_distance,
    "WrapAngle": wrap_angle, "Remainder": remainder, "Rad": degtorad, "Deg": radtodeg,
    "Charge": charge_run, "Shake": shake_run, "ParallaxX": parallax, "ParallaxY": parallax,
    "GameSpeed": game_speed, "Clock": clock, "TimeText": time_text, "DodgeCharge": dodge_charge, "ScoreText": score_text,
}


def main():
    bad = []
    count = 0
    for line in open(sys.argv[1]):
        if not line.strip():
            continue
        rec = json.loads(line)
        name, args, got = rec["script"], rec["args"], rec["result"]
        count += 1
        if name in SINGLE:
            want = SINGLE[name](*args)
            if abs(got[0] - want) > ulp32(want):
                bad.append("%s%s: got %r, model %r" % (name, tuple(args), got[0], want))
            continue
        if name not in EXACT:
            bad.append("no model for " + name)
            continue
        want = EXACT[name](*args)
        if not isinstance(want, (list, str)):
            want = [want]
        if got != want:
            bad.append("%s%s: got %r, model %r" % (name, tuple(args), got, want))
    for b in bad:
        print(b)
    if not bad:
        print("checked %d" % count)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
