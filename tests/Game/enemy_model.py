#!/usr/bin/env python3
"""An independent model of the game's enemy waves, for the enemy tests.

Written from the game's own description of its spawn schedules, its spawner and
the runner's random generator (WELL512 seeded by the 214013/2531011 recurrence),
without looking at the C++ code. Each query prints lines of words:

  schedule ROOM MODE [WAVES]  rows "row TIME TYPE" of the sorted schedule; ROOM is
                              start or lift, MODE story, timeattack or endless;
                              WAVES endless restarts after the first schedule
  release FILE                FILE holds "row TIME" lines, then "tick T" lines, one
                              per frame (-1 when the clock did not advance);
                              prints "released N" after every frame
  place KIND SEED key=value.. the instances one wave of KIND creates after
                              random_set_seed(SEED), "inst OBJECT field value ..."
                              and "state field value ..." for the spawner after it
"""
import math
import struct
import sys

M32 = 0xFFFFFFFF


class Well512:
    """The runner's generator: 16 words of state and an index."""

    def __init__(self, seed):
        self.state = []
        x = seed
        for _ in range(16):
            x = ((to_i32(x * 214013 + 2531011)) >> 16) & 0x7FFF
            self.state.append(x)
        self.index = 0

    def next(self):
        s, i = self.state, self.index
        a = s[i]
        c = s[(i + 13) % 16]
        b = (a ^ c ^ ((a << 16) & M32) ^ ((c << 15) & M32)) & M32
        c = s[(i + 9) % 16]
        c = (c ^ (c >> 11)) & M32
        a = s[i] = (b ^ c) & M32
        d = (a ^ ((a & 0xFED22169) << 5)) & M32
        i = (i + 15) % 16
        a = s[i]
        s[i] = (a ^ b ^ d ^ ((a << 2) & M32) ^ ((b << 18) & M32) ^ ((c << 28) & M32)) & M32
        self.index = i
        return s[i]

    def random(self, x):
        r = self.next() / 4294967296.0
        return r * x

    def coin_zero(self):
        # round() halves to even, as the built-in does
        return round(self.random(1)) == 0


def to_i32(v):
    v &= M32
    return v - (1 << 32) if v & 0x80000000 else v


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


PI_F = f32(math.pi)


def degtorad(d):
    return d * PI_F / 180.0


def snap(v):
    return 0.0 if abs(v) < 1e-5 else v


def fsin(r):
    return snap(f32(math.sin(f32(r))))


def fcos(r):
    return snap(f32(math.cos(f32(r))))


EPS = 0.00001


def lt(a, b):
    return a - b < -EPS


def le(a, b):
    return not (a - b > EPS)


# ---- schedules --------------------------------------------------------------------

class Schedule:
    def __init__(self):
        self.rows = []
        self.goldens = []

    def add(self, time, kind):
        self.rows.append((time, kind))

    def golden(self, cd, piece, time, kind):
        self.goldens.append((cd, piece, kind))
        self.add(time + 1, "golden")

    def every(self, first, step, end, shift, kind):
        i = first
        while lt(i, end):
            self.add(i + shift, kind)
            i += step

    def sorted_rows(self):
        return sorted(self.rows, key=lambda r: r[0])


def start_schedule():
    s = Schedule()
    s.add(450, "fodderStart")
    i = 600
    while le(i, 5400):
        s.add(i, "fodder")
        i += 120
    for cd, piece, time, kind in [(0, 0, 900, "guarded"), (0, 1, 1200, "guarded"), (0, 2, 1600, "guarded"),
                                  (0, 3, 2400, "guarded"), (1, 0, 2000, "weak"), (1, 1, 3000, "weak"),
                                  (1, 2, 3500, "weak"), (1, 3, 4000, "weak")]:
        s.golden(cd, piece, time, kind)
    return s


def lift_schedule(mode):
    s = Schedule()
    f, sw, me, w, length = 180, 2700, 1800, 5204, 7200
    if mode == "endless":
        f, sw, me, w, length = 140, 800, 1000, 2404, 3600
        s.golden(4, 0, 3200, "normal")
    if mode == "timeattack":
        s.every(30, 180, length, 0, "fodder")
    else:
        s.every(f, f, length, 0, "fodder")
    s.every(sw, sw, length, 3, "swooper")
    s.every(me, me, length, 2, "medusa")
    s.add(w, "wyrm")
    if mode != "endless":
        for cd, piece, time in [(2, 0, 1200), (2, 1, 2400), (2, 2, 3600), (2, 3, 4800), (3, 0, 2000), (3, 1, 3000),
                                (3, 2, 4000), (3, 3, 5000)]:
            s.golden(cd, piece, time, "normal")
    return s


def endless_wave(n):
    """The rows the endless restart writes for wave n (n = 1, 2, ...)."""
    s = Schedule()
    s.every(140, 140, 3600, 0, "fodder")
    s.every(800, 800, 3600, 3, "swooper")
    s.every(1000, 1000, 3600, 2, "medusa")
    for k in range(n + 1):  # one more wyrm per wave
        s.add(2404 + k, "wyrm")
    if n < 4:
        s.golden(4, n, 3200, "normal")
    return s


def print_rows(rows):
    for t, kind in rows:
        print("row %.17g %s" % (t, kind))


def query_schedule(args):
    room, mode = args[0], args[1]
    if room == "start":
        s = start_schedule()
    elif len(args) > 2:
        s = endless_wave(int(args[2]))
    else:
        s = lift_schedule(mode)
    print_rows(s.sorted_rows())
    for cd, piece, kind in s.goldens:
        print("golden %d %d %s" % (cd, piece, kind))


def query_release(args):
    rows, ticks = [], []
    for line in open(args[0]):
        w = line.split()
        if w and w[0] == "row":
            rows.append(float(w[1]))
        elif w and w[0] == "tick":
            ticks.append(float(w[1]))
    current = 0
    for t in ticks:
        # one row at most per advancing tick, never before its time
        if abs(t + 1) >= EPS and current < len(rows) and t - rows[current] >= -EPS:
            current += 1
        print("released %d" % current)


# ---- placement ----------------------------------------------------------------------

MEDUSA_START = {True: (-16, 608), False: (1904, 608)}  # first path point, by medusaReverse


def out_inst(obj, **fields):
    print("inst " + obj + "".join(" %s %.17g" % (k, v) for k, v in fields.items()))


def out_state(**fields):
    print("state" + "".join(" %s %.17g" % (k, v) for k, v in fields.items()))


def place_fodder(rng, p):
    angle = rng.random(360)
    length = p["spawnLength"]
    step = (65 / (length * 6.28318530717959)) * 360
    beat = p["enemyBeatReverse"]
    pitch = 0
    for i in range(int(p["enemiesToSpawn"])):
        angle = angle + step if p["addAngle"] > 0.5 else angle - step
        x = p["baseSpawnX"] + fsin(degtorad(angle)) * length
        y = p["baseSpawnY"] + fcos(degtorad(angle)) * length
        if i == 0:
            pitch = 1
        pitch += 0.1
        per = -p["enemyAngleSpeed"] if p["addAngle"] > 0.5 else p["enemyAngleSpeed"]
        out_inst("fodder", x=f32(x), y=f32(y), posAngle=angle, spawnPitch=pitch, appearTimer=i * 10 + 1,
                 posAnglePerStep=per, beatReverse=beat, master=1 if i == 0 else 0)
        beat = 0 if beat > 0.5 else 1
    add_angle = 1 if rng.coin_zero() else 0
    spawn_length = p["minSpawnLength"] + rng.random(p["maxSpawnLength"] - p["minSpawnLength"])
    old = p["oldEnemiesToSpawn"]
    limit = 10 if p.get("endless", 0) > 0.5 else 5
    if lt(old, limit):
        old += p["foddersPerSpawn"]
    out_state(addAngle=add_angle, spawnLength=spawn_length, oldEnemiesToSpawn=old, enemiesToSpawn=math.floor(old),
              enemyBeatReverse=beat)


def place_medusa(rng, p):
    n = math.floor(p["medusaCount"])
    reverse = p["medusaReverse"] > 0.5
    for i in range(n):
        x, y = MEDUSA_START[reverse]
        out_inst("medusa", x=x, y=y, appearTimer=(i + 1) * 86, xscale=1 if reverse else -1)
    count = p["medusaCount"] + (0.25 if p.get("endless", 0) > 0.5 else 0)
    out_state(medusaCount=count, medusaReverse=0 if reverse else 1)


def place_swooper(rng, p):
    reverse = p["swoopReverse"] > 0.5
    sx, sy = (p["spot0X"], p["spot0Y"]) if reverse else (p["spot1X"], p["spot1Y"])
    for i in range(5):
        a = degtorad(360 / 5 * i)
        x0 = f32(sx + fsin(a) * 24)
        y0 = f32(sy + fcos(a) * 24)
        # its create moves it to the side of its swing circle, 320 up and out
        rev = x0 - 0.5 * p["roomWidth"] < -EPS
        side = degtorad(-90 if rev else 90)
        cx, cy = x0, y0 - 320
        length = math.hypot(x0 - cx, y0 - cy)
        out_inst("swooper", x=f32(cx + fsin(side) * length), y=f32(cy + fcos(side) * length),
                 startSawTimer=i * 3 + 120, master=1 if i == 0 else 0, reversed=1 if rev else 0)
    out_state(swoopReverse=0 if reverse else 1)


def place_wyrm(rng, p):
    if p.get("endless", 0) > 0.5:
        a = degtorad(p["wyrmAngle"] + 360 * p["currentWyrm"] / p["numberOfWyrms"])
    else:
        a = degtorad(rng.random(60) - 30)
        if rng.coin_zero():
            a = degtorad(rng.random(60) + 150)
    x = f32(p["gameBaseX"] + fsin(a) * 1200)
    y = f32(p["gameBaseY"] + fcos(a) * 1200)
    # the head pulls itself 128 pixels inside the camera's border box
    if lt(x, p["borderMinX"] + 128):
        x = p["borderMinX"] + 128
    if x - (p["borderMaxX"] - 128) > EPS:
        x = p["borderMaxX"] - 128
    if lt(y, p["borderMinY"] + 128):
        y = p["borderMinY"] + 128
    if y - (p["borderMaxY"] - 128) > EPS:
        y = p["borderMaxY"] - 128
    out_inst("wyrm", x=x, y=y)
    out_state(currentWyrm=p["currentWyrm"] + 1)


def place_golden(rng, p):
    guarded = p["guarded"] > 0.5
    a = degtorad(rng.random(360))
    d = 600
    if guarded:
        d = 300
        a = degtorad(rng.random(90) + 135)
    sx, sy = p["spot0X"], p["spot0Y"]
    if rng.coin_zero():
        sx, sy = p["spot1X"], p["spot1Y"]
        if guarded:
            a = degtorad(rng.random(90) + 315)
    x = f32(sx + fsin(a) * d)
    y = f32(sy + fcos(a) * d)
    out_inst("golden", x=x, y=y, angle=a, spotX=sx, spotY=sy)
    if guarded:
        for k in range(4):
            r = degtorad(k * 90 + 45)
            out_inst("guard", x=f32(x + fsin(r) * 96), y=f32(y + fcos(r) * 96), posAngle=k * 90 + 45,
                     beatReverse=1 - k % 2)
    out_state(currentGolden=p["currentGolden"] + 1)


def query_place(args):
    kind, seed = args[0], int(args[1])
    p = {}
    for kv in args[2:]:
        k, v = kv.split("=")
        p[k] = float(v)
    rng = Well512(seed)
    {"fodder": place_fodder, "medusa": place_medusa, "swooper": place_swooper, "wyrm": place_wyrm,
     "golden": place_golden}[kind](rng, p)


def main():
    q, args = sys.argv[1], sys.argv[2:]
    {"schedule": query_schedule, "release": query_release, "place": query_place}[q](args)


if __name__ == "__main__":
    main()
