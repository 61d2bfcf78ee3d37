"""Checks the particle random ranges (linear, gaussian, inverse gaussian)
against a model written from their definition, with the particlerange tool.

1. Exactly: the first draws of each distribution from a fixed seed, replayed
   with an independent model of the generator in single precision.
2. By distribution: 100,000 draws of each against the model's exact density
   (a 20-bin histogram by chi-square, and the mean and variance).

Usage: python3 check_ranges.py <build dir>
"""
import math
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Function"))
from well512_model import Well512  # noqa: E402

build = sys.argv[1]
TOOL = os.path.join(build, "particlerange")
if not os.path.exists(TOOL):
    sys.exit("particlerange not built in %s" % build)

failures = []


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


SIXTH = f32(1.0 / 6.0)
assert SIXTH == 0.1666666716337204


def draws(distribution, lo, hi, count, seed):
    out = subprocess.run([TOOL, str(distribution), repr(lo), repr(hi), str(count), str(seed)],
                         stdout=subprocess.PIPE, check=True, timeout=600).stdout
    return [float(v) for v in out.split()]


# ---- The model ---------------------------------------------------------------

def model_draw(g, distribution, lo, hi):
    lo, hi = f32(lo), f32(hi)
    d = f32(hi - lo)
    if not d > 0:
        return lo
    if distribution in (1, 2):
        while True:
            x = f32((g.real() - 0.5) * 6.0)
            e = math.exp(-0.5 * x * x)
            if e > g.real():
                break
        if distribution == 1:
            return f32(lo + f32(f32(f32(x + 3.0) * SIXTH) * d))
        if x < 0:
            x = f32(x + 6.0)
        return f32(lo + f32(f32(x * SIXTH) * d))
    return f32(lo + f32(f32(g.real()) * d))


def phi(x):
    return 0.5 * (1.0 + math.erf(x / math.sqrt(2.0)))


def unit_cdf(distribution, u):
    """P(value <= lo + u (hi - lo)) for u in [0, 1]."""
    u = min(max(u, 0.0), 1.0)
    if distribution == 0:
        return u
    total = phi(3) - phi(-3)
    if distribution == 1:  # x = 6u - 3, x normal truncated to [-3, 3]
        return (phi(6 * u - 3) - phi(-3)) / total
    # inverse: u in [0, 0.5] holds x in [0, 3]; u in [0.5, 1] holds x in [-3, 0]
    if u <= 0.5:
        return (phi(6 * u) - phi(0)) / total
    return (phi(3) - phi(0) + phi(6 * u - 6) - phi(-3)) / total


def unit_moments(distribution, steps=200000):
    """Mean and variance of u by the density (midpoint sums of the cdf's differences)."""
    m1 = m2 = 0.0
    prev = 0.0
    for i in range(1, steps + 1):
        u = i / steps
        c = unit_cdf(distribution, u)
        p = c - prev
        prev = c
        mid = (i - 0.5) / steps
        m1 += p * mid
        m2 += p * mid * mid
    return m1, m2 - m1 * m1


# ---- 1. Exact replay ----------------------------------------------------------

for distribution in (0, 1, 2):
    for lo, hi, seed in ((0.0, 10.0, 3), (-2.5, 7.25, 11), (5.0, 5.0, 1), (4.0, -1.0, 2)):
        got = [f32(v) for v in draws(distribution, lo, hi, 2000, seed)]  # 9 digits round-trip a float
        g = Well512(seed)
        want = [model_draw(g, distribution, lo, hi) for _ in range(2000)]
        bad = [i for i in range(len(want)) if got[i] != want[i]]
        if len(got) != len(want) or bad:
            failures.append("exact: distribution %d range %r..%r seed %d: first difference at %r (%r != %r)"
                            % (distribution, lo, hi, seed, bad[:1], got[bad[0]] if bad else None,
                               want[bad[0]] if bad else None))

# ---- 2. Distributions over 100,000 draws ---------------------------------------

N = 100000
BINS = 20
LO, HI = 2.0, 12.0
# chi-square with 19 degrees of freedom: P(X > 43.8) = 0.001
CHI_LIMIT = 43.8
for distribution, name in ((0, "linear"), (1, "gaussian"), (2, "inverse gaussian")):
    values = draws(distribution, LO, HI, N, 7)
    if len(values) != N:
        failures.append("%s: %d values" % (name, len(values)))
        continue
    outside = [v for v in values if not LO <= v <= HI]
    if outside:
        failures.append("%s: %d values outside the range, e.g. %r" % (name, len(outside), outside[0]))
    counts = [0] * BINS
    for v in values:
        counts[min(BINS - 1, int((v - LO) / (HI - LO) * BINS))] += 1
    chi = 0.0
    for b in range(BINS):
        p = unit_cdf(distribution, (b + 1) / BINS) - unit_cdf(distribution, b / BINS)
        expected = p * N
        chi += (counts[b] - expected) ** 2 / expected
    if chi > CHI_LIMIT:
        failures.append("%s: chi-square %.1f over %d bins (limit %.1f); counts %r" % (name, chi, BINS, CHI_LIMIT,
                                                                                      counts))
    mean_u, var_u = unit_moments(distribution)
    mean = LO + (HI - LO) * mean_u
    var = (HI - LO) ** 2 * var_u
    got_mean = sum(values) / N
    got_var = sum((v - got_mean) ** 2 for v in values) / (N - 1)
    # Five standard errors of the mean; 3% of the variance (its standard error is under 0.5% here).
    if abs(got_mean - mean) > 5 * math.sqrt(var / N):
        failures.append("%s: mean %.4f, model %.4f" % (name, got_mean, mean))
    if abs(got_var - var) > 0.03 * var:
        failures.append("%s: variance %.4f, model %.4f" % (name, got_var, var))
    print("%-16s mean %.4f (model %.4f)  variance %.4f (model %.4f)  chi-square %.1f"
          % (name, got_mean, mean, got_var, var, chi))

# The shapes differ as the definitions say: the gaussian gathers in the middle,
# the inverse one at both ends.
mid = unit_cdf(1, 0.55) - unit_cdf(1, 0.45)
ends = unit_cdf(2, 0.05) + 1 - unit_cdf(2, 0.95)
if not (mid > 0.2 and ends > 0.2):
    failures.append("model: middle %.3f, ends %.3f" % (mid, ends))

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
