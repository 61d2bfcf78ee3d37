"""Checks the random built-ins against an independent model of the generator.

Usage: python3 check_random.py <build dir>
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from builtin_runner import Checker, call_line, parse, run, tool  # noqa: E402
from well512_model import (PUBLISHED_SEED0_STATE, Well512, irandom, irandom_range,  # noqa: E402
                           random, random_range, set_seed_from_real)

build = sys.argv[1]
check = Checker()

# The model itself reproduces the published seed-0 state.
check.same("model seed 0 state", Well512(0).state, PUBLISHED_SEED0_STATE)

# The generator starts seeded with 0.
out = subprocess.run([tool(build), "--random-state"], stdout=subprocess.PIPE, check=True).stdout
words = [int(w) for w in out.split()]
check.same("state at process start", words, PUBLISHED_SEED0_STATE + [0])

# A script of calls; each call's expected result comes from the model, which
# draws exactly as many words per call as the built-in must.
SEEDS = [0, 1, 5, 2.9, -1, 123456789, 2147483648 + 5, -2147483648, 4294967296 + 7, 1e15]
IRANDOM_X = [0, 0.5, 1, 2.7, -2.7, 6, 100, 1e6, 4294967295, 1e12, 2.0 ** 40 + 3, -1e9, 9e18,
             1e19, float("nan")]
RANGES = [(1.5, 3.5), (3, 1), (-1.5, 1), (0, 0), (-100, 100), (1e10, -1e10), (5, 5.9)]

lines, expect = [], []
g = Well512(0)


def add(case, line, want):
    lines.append(line)
    expect.append((case, want))


# Before any seed: the seed-0 sequence.
for x in (10, 1000, 2.5):
    add("start irandom(%r)" % x, call_line("irandom", x), irandom(g, x))
add("start random_get_seed", call_line("random_get_seed"), 0.0)

for seed in SEEDS:
    add("random_set_seed(%r)" % seed, call_line("random_set_seed", seed), 0.0)
    set_seed_from_real(g, seed)
    add("random_get_seed after %r" % seed, call_line("random_get_seed"),
        float(g.seed & 0xFFFFFFFF))
    for x in IRANDOM_X:
        add("seed %r irandom(%r)" % (seed, x), call_line("irandom", x), irandom(g, x))
    for a, b in RANGES:
        add("seed %r irandom_range(%r, %r)" % (seed, a, b), call_line("irandom_range", a, b),
            irandom_range(g, a, b))
    for x in (1, 10, -3.5, 0, 1e300):
        add("seed %r random(%r)" % (seed, x), call_line("random", x), random(g, x))
    for a, b in ((0, 1), (5, -5), (2, 2), (-1e6, 3.25)):
        add("seed %r random_range(%r, %r)" % (seed, a, b), call_line("random_range", a, b),
            random_range(g, a, b))
    # choose draws one word and picks index word mod count.
    for options in (("a", "b", "c"), (1, 2), (7,)):
        want = options[g.int_mod(len(options))]
        add("seed %r choose%r" % (seed, options), call_line("choose", *options),
            want if isinstance(want, str) else float(want))
    # Interleave: a long irandom run shows any drift in the words drawn.
    for k in range(50):
        add("seed %r run %d" % (seed, k), call_line("irandom", 1000), irandom(g, 1000))

status, out = run(build, lines)
check.same("exit status", status, 0)
check.same("line count", len(out), len(expect))
for (case, want), line in zip(expect, out):
    check.same(case, parse(line), want)

check.finish("check_random")
