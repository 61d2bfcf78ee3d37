"""Checks the string built-ins against python's own string operations on UTF-8
text (characters of up to three bytes). Usage: python3 check_string.py <build dir>
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from builtin_runner import Checker, call_line, parse, run  # noqa: E402

build = sys.argv[1]
check = Checker()

INT32_MIN = -2147483648

TEXTS = ["hello", "héllo wörld", "€uro € sign", "日本語のテキスト", "aaaa", "abcabc", "a",
         "Mixed ÄÖÜ äöü ß 123 xyz", "tab\tand spaces  ", "ĀāĂă ЖжЯя Ωω", ""]
NEEDLES = ["l", "é", "aa", "abc", "€", "テキスト", "ö", "zz", "a", " "]
INDEXES = [-3, 0, 1, 2, 2.5, 3.5, 5, 8, 9, 10, 11, 12, 40]
COUNTS = [-1, 0, 1, 2, 3, 2.5, 100]


def rnd(x):
    """Whole number, halves to even, 32-bit (NaN and out of range: INT32_MIN)."""
    if x != x or abs(x) >= 2 ** 31:
        return INT32_MIN
    r = round(x)
    return r if -2 ** 31 <= r < 2 ** 31 else INT32_MIN


def string_copy(s, index, count):
    i, c = rnd(index), rnd(count)
    start, n = max(i, 1) - 1, max(c, 0)
    if start + n > len(s):
        n = len(s) - start
    if n < 0:
        return ("error", "string_copy(%s, %d, %d): Index is out of bounds" % (s, i, c))
    return s[start:start + n]


def string_char_at(s, index):
    p = max(rnd(index) - 1, 0)
    return s[p] if p < len(s) else ""


def string_delete(s, index, count):
    b, c = rnd(index) - 1, rnd(count)
    if b < 0 or b >= len(s) or c <= 0:
        return s
    return s[:b] + s[b + min(c, len(s) - b):]


def string_insert(sub, s, index):
    if sub == "":
        return s
    p = min(max(rnd(index) - 1, 0), len(s))
    return s[:p] + sub + s[p:]


def string_byte_at(s, index):
    b = s.encode()
    if not b:
        return 0.0
    p = min(max(rnd(index) - 1, 0), len(b) - 1)
    v = b[p]
    return float(v - 256 if v >= 128 else v)


def string_count(sub, s):
    hay, needle = s.encode(), sub.encode()
    if not hay or not needle:
        return 0.0
    n, at = 0, hay.find(needle)
    while at >= 0:
        n += 1
        at = hay.find(needle, at + 1)
    return float(n)


def ascii_case(s, upper):
    return "".join((c.upper() if upper else c.lower()) if c.isascii() else c for c in s)


def keep(s, pattern):
    return "".join(re.findall(pattern, s))


def real_of(text):
    t = "".join(c for c in text if ord(c) < 128).strip("".join(chr(i) for i in range(33)))
    m = re.match(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?", t)
    return float(m.group(0)) if m else 0.0


def string_of(x):
    if x != x:
        return "NaN"
    r = rnd(x)
    return "%d" % r if float(r) == x else "%.2f" % x


def string_format(x, total, dec):
    p = int(dec)
    w = int(total) - p
    return "%*.*f" % (w, p, x)


def chr_of(u):
    u = int(u)
    if u <= 0x7F:
        b = u & 0x7F
        return chr(b) if b else ""
    return chr(u & 0xFFFF)


cases = []


def add(name, args, want):
    cases.append(("%s%r" % (name, tuple(args)), call_line(name, *args), want))


for s in TEXTS:
    add("string_length", [s], float(len(s)))
    add("string_byte_length", [s], float(len(s.encode())))
    add("string_upper", [s], ascii_case(s, True))
    add("string_lower", [s], ascii_case(s, False))
    add("string_letters", [s], keep(s, "[A-Za-z]"))
    add("string_digits", [s], keep(s, "[0-9]"))
    add("string_lettersdigits", [s], keep(s, "[A-Za-z0-9]"))
    add("ord", [s], float(ord(s[0])) if s else 0.0)
    add("real", [s], real_of(s))
    for n in (-1, 0, 1, 3, 2.5):
        add("string_repeat", [s, n], s * rnd(n) if s and rnd(n) >= 1 else "")
    for i in INDEXES:
        add("string_char_at", [s, i], string_char_at(s, i))
        add("string_byte_at", [s, i], string_byte_at(s, i))
        add("string_insert", ["XÉ", s, i], string_insert("XÉ", s, i))
        for c in COUNTS:
            add("string_copy", [s, i, c], string_copy(s, i, c))
            add("string_delete", [s, i, c], string_delete(s, i, c))
    for sub in NEEDLES:
        add("string_pos", [sub, s], float(s.find(sub) + 1) if s and sub else 0.0)
        add("string_count", [sub, s], string_count(sub, s))
        for new in ("", "-", "ŽŽ", sub + sub):
            add("string_replace", [s, sub, new], s.replace(sub, new, 1))
            add("string_replace_all", [s, sub, new], s.replace(sub, new))

for text in ["  12.5abc", "é5", "", "abc", "-.5e2x", "+7", "1e", "0x1A", "inf", "nan", "  -0 ",
             "3.", ".", "-", "1e400", "12e-2", "\t\n 42 \r"]:
    add("real", [text], real_of(text))
for x in [3, 0.5, -0.0, 1e10, -2147483648, 2.5, 1.999, -1.0000000001, 0.004999, 123456.789,
          float("nan"), 2147483648.0, -7]:
    add("string", [x], string_of(x))
for x, total, dec in [(3.14159, 6, 2), (5, 10, 2), (123.456, 2, 5), (-2.5, 8, 3), (0, 0, 0),
                      (1e20, 30, 1), (2.675, 4.9, 2.9), (-1.5, -3.7, 1), (7, 3, 0)]:
    add("string_format", [x, total, dec], string_format(x, total, dec))
add("string_format", ["text", 10, 2], "text")
for u in [65, 0, 127, 128, 233, 0x7FF, 0x800, 0x20AC, 0xFFFF, 0x1F600, -1, -128, 65.9]:
    add("chr", [u], chr_of(u))

status, out = run(build, [c[1] for c in cases])
check.same("exit status (string_copy reports errors)", status, 1)
check.same("line count", len(out), len(cases))
for (name, _, want), line in zip(cases, out):
    check.same(name, parse(line), want)

check.finish("check_string")
