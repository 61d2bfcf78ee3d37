"""Checks the string built-ins against python's own string operations on UTF-8
text (characters of one to four bytes), and against a model of the runtime's
lead-byte rule on text that is not well-formed. Usage: python3 check_string.py <build dir>
"""
import os
import random
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from builtin_runner import Checker, call_line, parse, run  # noqa: E402

build = sys.argv[1]
check = Checker()

INT32_MIN = -2147483648

TEXTS = ["hello", "héllo wörld", "€uro € sign", "日本語のテキスト", "aaaa", "abcabc", "a",
         "Mixed ÄÖÜ äöü ß 123 xyz", "tab\tand spaces  ", "ĀāĂă ЖжЯя Ωω", "",
         "a😀b", "😀😀😀", "𝄞 clef 𝄞𝄞 é", "日😀本🐈語a", "🐈x🐈xx🐈 aa", "aaabaabab ababac"]
NEEDLES = ["l", "é", "aa", "abc", "€", "テキスト", "ö", "zz", "a", " ", "😀", "😀😀", "🐈x", "𝄞𝄞", "aab", "abac"]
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
    if u <= 0x7FF or 0x10000 <= u <= 0x10FFFF:
        return chr(u)
    c = u & 0xFFFF  # three bytes even when the low bits would fit in fewer
    return bytes([0xE0 | c >> 12, 0x80 | (c >> 6) & 0x3F, 0x80 | c & 0x3F]).decode(
        "utf-8", "surrogateescape")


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
for u in [65, 0, 127, 128, 233, 0x7FF, 0x800, 0x20AC, 0xFFFF, 0x1F600, -1, -128, 65.9,
          0x10000, 0x10FFFF, 0x110000, 0x11F600, 0x2A6D6, 0x7FFFFFFF]:
    add("chr", [u], chr_of(u))
    if 0x10000 <= u <= 0x10FFFF:
        add("ord", [chr_of(u)], float(u))


# Searching: texts and needles over a small alphabet repeat themselves, which is
# where a search that skips ahead after a partial match can miss one.
rng = random.Random(12)
for _ in range(400):
    text = "".join(rng.choice("a😀") for _ in range(rng.randint(0, 16)))
    sub = "".join(rng.choice("a😀") for _ in range(rng.randint(1, 5)))
    add("string_pos", [sub, text], float(text.find(sub) + 1) if text else 0.0)
    add("string_count", [sub, text], string_count(sub, text))
    add("string_replace", [text, sub, "-"], text.replace(sub, "-", 1))
    add("string_replace_all", [text, sub, "<" + sub + ">"], text.replace(sub, "<" + sub + ">"))


# ---- Text that is not well-formed UTF-8 ----------------------------------------------
# A whole 4-byte form (python's strict decoder accepts it) is one code point; any
# other byte is read by its lead byte: below 0x80 one byte, bits 7 and 5 set three,
# else two; continuation bytes are not checked, the value keeps 16 bits, and a form
# cut short by the end reads its missing bytes as 0.

def decode(b):
    """The (code point, bytes read) of each character of the bytes b."""
    out, i = [], 0
    while i < len(b):
        try:
            ch = b[i:i + 4].decode("utf-8")
            if len(ch) == 1 and ord(ch) >= 0x10000:
                out.append((ord(ch), b[i:i + 4]))
                i += 4
                continue
        except UnicodeDecodeError:
            pass
        lead = b[i]
        width = 1 if lead < 0x80 else 3 if lead & 0x20 else 2
        part = b[i:i + width]
        code = lead & 0x1F if width == 2 else lead
        for c in part[1:]:
            code = code * 64 + (c & 0x3F)
        code = (code << 6 * (width - len(part))) & 0xFFFF
        out.append((code, part))
        i += len(part)
    return out


def encode(codes):
    return b"".join(chr(c).encode("utf-8", "surrogatepass") for c in codes)


def cut(b):
    """A result text ends at its first zero byte (a decoded code point 0)."""
    return b.split(b"\0")[0].decode("utf-8", "surrogateescape")


def codes(b):
    return [c for c, _ in decode(b)]


def find(needle, text):
    n, t = codes(needle), codes(text)
    if not n or not t:
        return -1
    for i in range(len(t) - len(n) + 1):
        if t[i:i + len(n)] == n:
            return i
    return -1


def replace(s, sub, new, all_):
    out, rest = b"", s
    while rest:
        at = find(sub, rest)
        if at < 0:
            break
        t = codes(rest)
        out += encode(t[:at]) + new
        rest = encode(t[at + len(codes(sub)):])
        if not all_:
            break
    return out + (rest if rest is s else encode(codes(rest)))


def count_bytes(sub, s):
    return float(sum(1 for i in range(len(s)) if sub and s.startswith(sub, i)))


HOSTILE = [b"\xF0\x9F\x98", b"\xF0\x9F\x98A\xF0\x9F\x98\x80", b"a\xF0\x9F", b"\xF4\x90\x80\x80x",
           b"\xF0\x8F\xBF\xBFz", b"\xF5\x80\x80\x80", b"\xF8\x88\x80\x80\x80", b"\x80\x80\xC3",
           b"\xE2\x82\xAC\xF0\x9F\x98\x80\xE2\x82", b"\xC3\x29\xC3\xA9", b"\xED\xA0\xBD\xED\xB8\x80",
           b"\xFF\xFEab", b"x\xF0\x90\x80\x80\xF0\x90\x80", b"ab\xC0\x80cd", b"\xF0\x9F\x98\x80\x80"]
HOSTILE_NEEDLES = [b"\xF0\x9F\x98", b"\x80", b"\xC3\xA9", b"\xF0\x9F\x98\x80", b"a", b"\xE2\x82\xAC",
                   b"\xF0\x90\x80"]
for s in HOSTILE:
    d = decode(s)
    add("string_length", [s], float(len(d)))
    add("ord", [s], float(d[0][0]))
    add("string_upper", [s], cut(encode(c - 32 if 97 <= c <= 122 else c for c, _ in d)))
    for i in [0, 1, 2, 3, 4, 6]:
        p = max(i - 1, 0)
        add("string_char_at", [s, i], cut(encode([d[p][0]])) if p < len(d) else "")
        add("string_insert", ["é", s, i],
            cut(encode(codes(s)[:p]) + "é".encode() + encode(codes(s)[p:])))
        for n in [1, 2, 9]:
            if p + n > len(d):
                n = len(d) - p
            if n >= 0:
                add("string_copy", [s, i, n], cut(encode(codes(s)[p:p + n])))
            if i >= 1 and i - 1 < len(d):
                kept = b"".join(raw for _, raw in d[:i - 1])
                add("string_delete", [s, i, n], cut(kept + encode(codes(s)[i - 1 + n:])))
    for sub in HOSTILE_NEEDLES:
        add("string_pos", [sub, s], float(find(sub, s) + 1))
        add("string_count", [sub, s], count_bytes(sub, s))
        add("string_replace", [s, sub, "-"], cut(replace(s, sub, b"-", False)))
        add("string_replace_all", [s, sub, "--"], cut(replace(s, sub, b"--", True)))

status, out = run(build, [c[1] for c in cases])
check.same("exit status (string_copy reports errors)", status, 1)
check.same("line count", len(out), len(cases))
for (name, _, want), line in zip(cases, out):
    check.same(name, parse(line), want)

check.finish("check_string")
