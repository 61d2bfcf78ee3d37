"""An independent model of the runner's random generator, for the checks.

Written from the generator's description: the state is 16 unsigned 32-bit
words filled by a 15-bit linear congruential step from the seed; each draw is
one WELL512 step over the words, all arithmetic on 32 bits with logical shifts.
"""

MASK = 0xFFFFFFFF

PUBLISHED_SEED0_STATE = [38, 162, 567, 1890, 6210, 20317, 849, 2811, 9218,
                         30140, 159, 557, 1857, 6102, 19965, 32467]


def _to_i32(x):
    x &= MASK
    return x - (1 << 32) if x & 0x80000000 else x


class Well512:
    def __init__(self, seed=0):
        self.set_seed(seed)

    def set_seed(self, seed):
        # Each word from the previous 15-bit value, 32-bit signed arithmetic.
        self.seed = _to_i32(seed)
        x = self.seed
        self.state = []
        for _ in range(16):
            x = _to_i32(x * 214013 + 2531011)
            x = (x >> 16) & 0x7FFF          # arithmetic shift, then 15 bits
            self.state.append(x)
        self.index = 0

    def next(self):
        # The step in its "previous words" form: S[i-3], S[i-7], then S[i-1].
        s, i = self.state, self.index
        a = s[i]
        c = s[(i - 3) & 15]
        b = (a ^ c ^ (((2 * a) ^ c) << 15)) & MASK
        d = s[(i - 7) & 15]
        d = (d ^ (d >> 11)) & MASK
        e = (b ^ d) & MASK
        s[i] = e
        f = (e ^ ((e & 0xFED22169) << 5)) & MASK
        i = (i - 1) & 15
        g = s[i]
        r = ((((((d << 10) ^ b) << 16) ^ g) << 2) ^ f ^ b ^ g) & MASK
        s[i] = r
        self.index = i
        return r

    def real(self, x=1.0):
        r = self.next() / 4294967296.0
        return r if x == 1.0 else r * x

    def int_mod(self, n):
        w = self.next()
        m = abs(n)
        return w % m if m else 0

    def int64(self, n):
        lo = self.next()
        hi = self.next() & 0x7FFFFFFF
        r = (hi << 32) | lo
        m = abs(n)
        if m == 0:
            return 0
        v = r % m
        return -v if n < 0 else v


INT64_MIN = -(1 << 63)


def trunc_i64(x):
    """A real truncated toward zero to 64 bits; NaN or out of range is INT64_MIN."""
    if x != x or x >= 2.0 ** 63 or x < -(2.0 ** 63):
        return INT64_MIN
    return int(x)


# The random built-ins, modelled.
def irandom(g, x):
    n = trunc_i64(x + 1.0 if x >= 0 else x - 1.0)
    return float(g.int64(n))


def irandom_range(g, a, b):
    lo, hi = (a, b) if a < b else (b, a)
    base = trunc_i64(lo)
    v = (base + g.int64(trunc_i64(hi - lo + 1.0))) & ((1 << 64) - 1)
    if v >= 1 << 63:
        v -= 1 << 64
    return float(v)


def random(g, x):
    return g.real(1.0) * x


def random_range(g, a, b):
    lo, hi = (a, b) if a < b else (b, a)
    return g.real(1.0) * (hi - lo) + lo


def set_seed_from_real(g, s):
    g.set_seed(trunc_i64(s) & MASK)
