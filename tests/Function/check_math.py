"""Checks the math built-ins against python's math module over a table of inputs.

Single-precision steps are modelled with ctypes' float conversion. Usage:
python3 check_math.py <build dir>
"""
import ctypes
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from builtin_runner import Checker, call_line, parse, run  # noqa: E402

build = sys.argv[1]
check = Checker()

PI_F = 3.1415927410125732
NAN = float("nan")
INF = float("inf")
INT32_MIN = -2147483648.0


def f32(x):
    return ctypes.c_float(x).value


TRIG_SNAP = f32(0.00001)
LENGTHDIR_SNAP = f32(0.0001)


def to_i32(x):
    if x != x or x >= 2147483648.0 or x < -2147483648.0:
        return INT32_MIN
    return float(int(x))


def nan_on_error(fn):
    """fn with the C library's NaN where python raises a domain error."""
    def wrapped(*a):
        try:
            return fn(*a)
        except ValueError:
            return NAN
    wrapped.__name__ = fn.__name__
    return wrapped


for _name in ("sin", "cos", "tan", "atan", "asin", "acos", "atan2"):
    globals()["m_" + _name] = nan_on_error(getattr(math, _name))


def snap(r):
    r = f32(r)
    return 0.0 if abs(r) < TRIG_SNAP else r


def ieee(fn, *a):
    """fn's IEEE result where python raises for a pole or a domain error."""
    try:
        return fn(*a)
    except (ValueError, ZeroDivisionError, OverflowError):
        return None


def c_log(x):
    if x == 0:
        return -INF
    if x < 0 or x != x:
        return NAN
    return math.log(x) if x != INF else INF


def c_log10(x):
    if x == 0:
        return -INF
    if x < 0 or x != x:
        return NAN
    return math.log10(x) if x != INF else INF


def c_exp(x):
    try:
        return math.exp(x)
    except OverflowError:
        return INF


def div(a, b):
    if b == 0:
        if a == 0 or a != a:
            return NAN
        return math.copysign(INF, a) * math.copysign(1.0, b)
    return a / b


def point_direction(x1, y1, x2, y2):
    x1, y1, x2, y2 = f32(x1), f32(y1), f32(x2), f32(y2)
    dx, dy = f32(x2 - x1), f32(y2 - y1)
    if dx == 0:
        return 270.0 if dy > 0 else (90.0 if dy < 0 else 0.0)
    a = f32(math.atan2(dy, dx))
    a = f32(a * 180.0 / PI_F)
    return -a if a <= 0 else f32(360.0 - a)


def lengthdir(length, direction, use_sin):
    angle = f32(f32(direction) * PI_F / 180.0)
    if use_sin:
        v = f32(-(f32(math.sin(angle)) * f32(length)))
    else:
        v = f32(f32(math.cos(angle)) * f32(length))
    frac, whole = math.modf(v)
    return whole if abs(frac) < LENGTHDIR_SNAP else v


def distance(p, q):
    s = 0.0
    for a, b in zip(p, q):
        d = f32(b) - f32(a)
        s += d * d
    return f32(math.sqrt(f32(s)))


def length_f(v):
    return f32(math.sqrt(f32(sum(f32(c) * f32(c) for c in v))))


def dot_normalised(p, q, second_first):
    dot = sum(f32(a) * f32(b) for a, b in zip(p, q))
    lp, lq = length_f(p), length_f(q)
    return div(dot, lq * lp if second_first else lp * lq)


def arc(fn, x):
    f = f32(x)
    if not (-1.0 <= f <= 1.0):
        return ("error", "Error in function %s()." % fn.__name__.replace("a", "arc", 1))
    return snap(fn(f))


def median(*v):
    taken = [False] * len(v)
    pick = 0.0
    for _ in range(len(v) // 2 + 1):
        best = -1
        for i, x in enumerate(v):
            if not taken[i] and (best < 0 or x < v[best]):
                best = i
        taken[best] = True
        pick = v[best]
    return pick


def sqrt_model(x):
    if x < 0:
        return ("error", "Cannot apply sqrt to negative number.")
    return math.sqrt(x) if x == x else NAN


def clamp(v, lo, hi):
    if v < lo:
        v = lo
    if v > hi:
        v = hi
    return v


VALUES = [0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 3.5, 0.49999999999999994, 1.0, -1.0, 0.1, -0.1,
          2.75, -1.25, 7.0, 1e-7, 123.456, -987.654, 1e9, 3e9, -3e9, 2147483647.4,
          2147483647.5, -2147483648.5, 1e300, 0.25, PI_F, PI_F / 2, -PI_F, 1e-300,
          0.7853981633974483, 100.0, 1e6 + 0.5]
UNIT = [-1.0, -0.5, 0.0, 0.3, 0.5, 0.9999999, 1.0, 1.0000001, 1.5, -2.0]

cases = []  # (case name, line, expected)


def add(name, args, want):
    cases.append(("%s%r" % (name, tuple(args)), call_line(name, *args), want))


for x in VALUES:
    add("abs", [x], f32(abs(f32(x))))
    add("round", [x], to_i32(round(x)) if math.isfinite(x) else INT32_MIN)
    add("floor", [x], to_i32(math.floor(x)) if math.isfinite(x) else INT32_MIN)
    add("ceil", [x], to_i32(math.ceil(x)) if math.isfinite(x) else INT32_MIN)
    add("sign", [x], 1.0 if x > 0 else (0.0 if x == 0 else -1.0))
    add("frac", [x], x - math.trunc(x))
    add("sqrt", [x], sqrt_model(x))
    add("sqr", [x], x * x)
    add("exp", [x], c_exp(x))
    add("ln", [x], c_log(x))
    add("log10", [x], c_log10(x))
    add("log2", [x], div(c_log(x), math.log(2.0)))
    add("sin", [x], snap(m_sin(f32(x))))
    add("cos", [x], snap(m_cos(f32(x))))
    add("tan", [x], snap(m_tan(f32(x))))
    add("arctan", [x], snap(m_atan(f32(x))))
    add("degtorad", [x], x * PI_F / 180.0)
    add("radtodeg", [x], x * 180.0 / PI_F)
for x in UNIT:
    add("arcsin", [x], arc(math.asin, x))
    add("arccos", [x], arc(math.acos, x))
for x in (NAN,):
    add("arcsin", [x], ("error", "Error in function arcsin()."))
    add("round", [x], INT32_MIN)
    add("sign", [x], -1.0)

PAIRS = [(1.0, 0.0), (0.0, 1.0), (-1.0, -1.0), (3.0, 4.0), (2.0, 10.0), (10.0, 2.0),
         (0.5, -3.0), (-8.0, 1.0 / 3.0), (1e-3, 7.5), (123.25, -0.75)]
for a, b in PAIRS:
    add("arctan2", [a, b], snap(m_atan2(f32(a), f32(b))))
    p = ieee(math.pow, a, b)
    add("power", [a, b], NAN if p is None else p)
    add("logn", [a, b], div(c_log(b), c_log(a)))
    add("lengthdir_x", [a * 10, b * 45], lengthdir(a * 10, b * 45, False))
    add("lengthdir_y", [a * 10, b * 45], lengthdir(a * 10, b * 45, True))

for length in (10.0, 1.0, 100.5, -7.0):
    for direction in (0, 30, 45, 60, 90, 135, 180, 225, 270, 315, 360, -90, 720.5, 0.001):
        add("lengthdir_x", [length, direction], lengthdir(length, direction, False))
        add("lengthdir_y", [length, direction], lengthdir(length, direction, True))

POINTS = [(0, 0, 10, 0), (0, 0, 0, 10), (0, 0, -10, 0), (0, 0, 0, -10), (0, 0, 0, 0),
          (1, 1, 4, 5), (-3.5, 2.25, 7.75, -9.5), (100, 100, 101, 99), (0.1, 0.2, 0.3, 0.4),
          (1e6, -1e6, -1e6, 1e6), (5, 5, 5, 5.0000001)]
for x1, y1, x2, y2 in POINTS:
    add("point_distance", [x1, y1, x2, y2], distance((x1, y1), (x2, y2)))
    add("point_direction", [x1, y1, x2, y2], point_direction(x1, y1, x2, y2))
    add("dot_product", [x1, y1, x2, y2], x1 * x2 + y1 * y2)
    add("dot_product_normalised", [x1, y1, x2, y2], dot_normalised((x1, y1), (x2, y2), False))
    add("point_distance_3d", [x1, y1, x2, y2, x1 - y2, 3.5],
        distance((x1, y1, x2), (y2, x1 - y2, 3.5)))
    add("dot_product_3d", [x1, y1, x2, y2, x1 - y2, 3.5], x1 * y2 + y1 * (x1 - y2) + x2 * 3.5)
    add("dot_product_3d_normalised", [x1, y1, x2, y2, x1 - y2, 3.5],
        dot_normalised((x1, y1, x2), (y2, x1 - y2, 3.5), True))

LISTS = [(3, 1, 1), (5, 1, 3), (1, 2, 3, 4), (3000000000, 1), (-1, -5, 2, 8, 0), (2.5,),
         (1, 1, 1, 1), (9, 8, 7, 6, 5, 4, 3, 2, 1, 0)]
for values in LISTS:
    add("min", list(values), float(min(values)))
    add("max", list(values), float(max(values)))
    add("mean", list(values), sum(float(v) for v in values) / len(values))
    add("median", list(values), float(median(*values)))
add("min", [], 0.0)
add("mean", [], 0.0)
add("median", [], 0.0)
add("mean", [1, 2, "x"], 1.0)
add("min", [1, "a"], ("error", "Error min(): illegal argument; strings not permitted"))
add("max", ["a"], ("error", "Error max(): illegal argument; strings not permitted"))
add("max3", [1, 2, "z"], ("error", "Error max(): illegal argument; strings not permitted"))
add("min3", [4, 2, 3], 2.0)
add("max3", [4, 2, 9], 9.0)

for v, lo, hi in ((5, 0, 10), (-5, 0, 10), (15, 0, 10), (5, 10, 0), (0.5, 0.25, 0.75)):
    add("clamp", [v, lo, hi], float(clamp(v, lo, hi)))
for a, b, t in ((0, 10, 1.5), (1, 2, 0.5), (-4, 4, 0.25), (3, 3, 100)):
    add("lerp", [a, b, t], (b - a) * t + a)

status, out = run(build, [c[1] for c in cases])
check.same("exit status (some calls report errors)", status, 1)
check.same("line count", len(out), len(cases))
for (name, _, want), line in zip(cases, out):
    check.same(name, parse(line), want)

check.finish("check_math")
