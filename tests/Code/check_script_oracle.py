#!/usr/bin/env python3
"""Script expressions against an independent model of the operator rules.

Generates a few hundred expressions (literals that fold at compile time and
variables that the tree interpreter reads at run time), computes each value in
python from the language's rules (integer division and remainder through 32-bit
truncation, halves-to-even rounding for the bitwise operators, exact comparisons,
string repetition and concatenation, single-character spellings and words), runs
them all through `scriptrun --tree` and compares. Then a set of expressions that
must fail: with literals the compile fails (exit 1), with variables the run does
(exit 255), each with its message.
"""
import os
import random
import subprocess
import sys
import tempfile

INT32_MIN = -2147483648


class ScriptError(Exception):
    pass


def trunc32(d):
    if not (-2147483649.0 < d < 2147483648.0):
        return INT32_MIN
    return int(d)


def round32(d):
    r = round(d)  # python rounds halves to even
    return r if INT32_MIN <= r <= 2147483647 else INT32_MIN


def signed32(n):
    n &= 0xFFFFFFFF
    return n - (1 << 32) if n & 0x80000000 else n


def number_value(text):
    """The lexer's digit-by-digit reading of a number literal."""
    value, scale, hexadecimal, fraction = 0.0, 1.0, False, False
    for c in text:
        if c == "$":
            hexadecimal = True
        elif c == ".":
            fraction = True
        elif hexadecimal:
            value = value * 16 + int(c, 16)
        elif fraction:
            scale = scale / 10
            value = value + (ord(c) - 48) * scale
        else:
            value = value * 10 + (ord(c) - 48)
    return value


def truth(d):
    return d >= 0.5


# Levels, loosest first: 1 logical, 2 comparison, 3 bitwise, 4 shift, 5 additive, 6 multiplicative.
SPELLINGS = {
    "and": ["&&", "and"], "or": ["||", "or"], "xor": ["^^", "xor"],
    "eq": ["==", "="], "ne": ["!=", "<>"], "lt": ["<"], "le": ["<="], "gt": [">"], "ge": [">="],
    "bor": ["|"], "band": ["&"], "bxor": ["^"], "shl": ["<<"], "shr": [">>"],
    "add": ["+"], "sub": ["-"], "mul": ["*"], "div": ["/"], "idiv": ["div"], "mod": ["mod", "%"],
}
LEVEL = {"and": 1, "or": 1, "xor": 1, "eq": 2, "ne": 2, "lt": 2, "le": 2, "gt": 2, "ge": 2,
         "bor": 3, "band": 3, "bxor": 3, "shl": 4, "shr": 4, "add": 5, "sub": 5,
         "mul": 6, "div": 6, "idiv": 6, "mod": 6}
MESSAGES = {"and": "Wrong type of arguments for &&.", "or": "Wrong type of arguments for ||.",
            "xor": "Wrong type of arguments for ^^.", "bor": "Wrong type of arguments for |.",
            "band": "Wrong type of arguments for &.", "bxor": "Wrong type of arguments for ^.",
            "shl": "Wrong type of arguments for <<.", "shr": "Wrong type of arguments for >>.",
            "add": "Wrong type of arguments to +.", "sub": "Wrong type of arguments to -.",
            "mul": "Wrong type of arguments to *.", "div": "Wrong type of arguments to /.",
            "idiv": "Wrong type of arguments to div.", "mod": "Wrong type of arguments to mod."}


def binary(op, a, b):
    if LEVEL[op] == 2:
        if type(a) is not type(b):
            raise ScriptError("Cannot compare arguments.")
        if isinstance(a, str):
            x, y = a.encode(), b.encode()
            c = (x > y) - (x < y)
        else:
            c = (a > b) - (a < b)
        return 1.0 if {"eq": c == 0, "ne": c != 0, "lt": c < 0, "le": c <= 0, "gt": c > 0, "ge": c >= 0}[op] else 0.0
    if op == "add":
        if isinstance(a, str) and isinstance(b, str):
            return a + b
        if isinstance(a, float) and isinstance(b, float):
            return a + b
        raise ScriptError(MESSAGES[op])
    if op == "mul" and isinstance(a, float) and isinstance(b, str):
        return b * max(round32(a), 0)
    if not (isinstance(a, float) and isinstance(b, float)):
        raise ScriptError(MESSAGES[op])
    if op == "and":
        return 1.0 if truth(a) and truth(b) else 0.0
    if op == "or":
        return 1.0 if truth(a) or truth(b) else 0.0
    if op == "xor":
        return 1.0 if truth(a) != truth(b) else 0.0
    if op == "sub":
        return a - b
    if op == "mul":
        return a * b
    if op == "div":
        if b == 0:
            raise ScriptError("Division by 0.")
        return a / b
    if op == "idiv":
        d = trunc32(b)
        if b == 0 or d == 0:
            raise ScriptError("Division by 0.")
        n = trunc32(a)
        q = abs(n) // abs(d)
        return float(q if (n < 0) == (d < 0) else -q)
    if op == "mod":
        if b == 0:
            raise ScriptError("Modulo by 0.")
        return a - b * trunc32(a / b)
    x, y = round32(a), round32(b)
    if op == "bor":
        return float(x | y)
    if op == "band":
        return float(x & y)
    if op == "bxor":
        return float(signed32(x ^ y))
    s = y & 31
    if op == "shl":
        return float(signed32(x << s))
    return float(x >> s)


def unary(op, a):
    if not isinstance(a, float):
        raise ScriptError("Wrong type of arguments to unary operator.")
    if op == "!":
        return 0.0 if truth(a) else 1.0
    if op == "-":
        return -0.0 - a
    if op == "~":
        return float(signed32(~round32(a)))
    return a


class Gen:
    """Random expression trees: (text, level, value); level 9 is a primary."""

    def __init__(self, rng, variables):
        self.rng = rng
        self.variables = variables  # name -> value, for the run-time half
        self.use_variables = False

    def real_literal(self):
        r = self.rng.random()
        if r < 0.4:
            text = str(self.rng.randrange(0, 40))
        elif r < 0.8:
            text = f"{self.rng.randrange(0, 30)}.{self.rng.choice(['5', '25', '1', '3', '75', '9'])}"
        elif r < 0.9:
            text = "." + str(self.rng.randrange(1, 99))
        else:
            text = "$" + format(self.rng.randrange(0, 4096), self.rng.choice(["x", "X"]))
        return text, number_value(text)

    def leaf(self, want_string):
        if self.use_variables and self.rng.random() < 0.6:
            names = [n for n, v in self.variables.items() if isinstance(v, str) == want_string]
            name = self.rng.choice(names)
            return name, 9, self.variables[name]
        if want_string:
            s = self.rng.choice(["", "a", "ab", "B", "xyz", "ba", "a b"])
            return '"' + s + '"' if self.rng.random() < 0.5 else "'" + s + "'", 9, s
        text, value = self.real_literal()
        return text, 9, value

    def expr(self, depth, want_string=False):
        if depth <= 0 or self.rng.random() < 0.25:
            return self.leaf(want_string)
        if want_string:
            if self.rng.random() < 0.5:
                return self.combine("add", self.expr(depth - 1, True), self.expr(depth - 1, True))
            text = str(self.rng.randrange(0, 4))
            count = (text, 9, number_value(text))
            return self.combine("mul", count, self.expr(depth - 1, True))
        r = self.rng.random()
        if r < 0.12:
            op = self.rng.choice(["-", "!", "~", "+"])
            inner = self.expr(depth - 1)
            text = inner[0] if inner[1] >= 7 else "(" + inner[0] + ")"
            word = "not " if op == "!" and self.rng.random() < 0.3 else op
            return word + text, 7, unary(op, inner[2])
        if r < 0.22:
            op = self.rng.choice(["eq", "ne", "lt", "le", "gt", "ge"])
            return self.combine(op, self.expr(depth - 1, True), self.expr(depth - 1, True))
        op = self.rng.choice([k for k in LEVEL if k not in ("div",)] + ["div"])
        return self.combine(op, self.expr(depth - 1), self.expr(depth - 1))

    def combine(self, op, left, right):
        level = LEVEL[op]
        lt = left[0] if left[1] >= level else "(" + left[0] + ")"
        rt = right[0] if right[1] > level else "(" + right[0] + ")"
        word = self.rng.choice(SPELLINGS[op])
        return f"{lt} {word} {rt}", level, binary(op, left[2], right[2])


def shown(value):
    if isinstance(value, str):
        return "s:" + value
    return "r:" + ("%.17f" % value)


def scriptrun(build, folder, name, text):
    path = os.path.join(folder, name + ".gml")
    with open(path, "w") as f:
        f.write(text)
    return subprocess.run([os.path.join(build, "scriptrun"), "--tree", path], capture_output=True, text=True)


def main():
    build = sys.argv[1]
    rng = random.Random(1143)
    variables = {"r0": 7.5, "r1": -3.0, "r2": 0.5, "r3": 2147483647.0, "r4": 0.25, "r5": 12.0,
                 "s0": "ab", "s1": "", "s2": "xyz"}
    gen = Gen(rng, variables)
    cases = []
    while len(cases) < 400:
        gen.use_variables = len(cases) % 2 == 1
        try:
            text, _, value = gen.expr(rng.randrange(1, 5), want_string=rng.random() < 0.15)
        except ScriptError:
            continue
        if isinstance(value, float) and (value != value or abs(value) == float("inf")):
            continue
        cases.append((text, value))

    setup = "".join(f"{n} = {repr(v) if isinstance(v, float) else chr(34) + v + chr(34)};\n"
                    for n, v in variables.items())
    body = "".join(f"v = {text};\nif is_string(v) show_debug_message(\"s:\" + v) "
                   f"else show_debug_message(\"r:\" + string_format(v, 0, 17));\n" for text, _ in cases)
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        out = scriptrun(build, folder, "oracle", setup + body)
        lines = out.stdout.splitlines()
        if out.returncode != 0 or len(lines) != len(cases):
            print(f"scriptrun exit {out.returncode}, {len(lines)} lines for {len(cases)} cases:\n"
                  f"{out.stdout[:2000]}{out.stderr[:2000]}")
            return 1
        for (text, value), line in zip(cases, lines):
            if line != shown(value):
                failures += 1
                print(f"MISMATCH {text}\n  scriptrun: {line}\n  expected:  {shown(value)}")

        # Failing operations: folded at compile time with literals (exit 1), at
        # run time when the operands are read from variables (exit 255).
        bad = [('"a"', "-", "1", "Wrong type of arguments to -."), ("5", "div", "0.5", "Division by 0."),
               ("5", "div", "0.99", "Division by 0."), ("1", "mod", "0", "Modulo by 0."),
               ("2", "/", "0", "Division by 0."), ('"a"', "==", "1", "Cannot compare arguments."),
               ('"a"', "<", "1", "Cannot compare arguments."), ('"ab"', "*", "3", "Wrong type of arguments to *."),
               (None, "!", '"a"', "Wrong type of arguments to unary operator."),
               (None, "-", '"a"', "Wrong type of arguments to unary operator."),
               (None, "~", '"a"', "Wrong type of arguments to unary operator."),
               ('"a"', "&&", "1", "Wrong type of arguments for &&."), ("1", "or", '"a"', "Wrong type of arguments for ||."),
               ('"a"', "xor", "1", "Wrong type of arguments for ^^."), ("1", "|", '"a"', "Wrong type of arguments for |."),
               ("1", "&", '"a"', "Wrong type of arguments for &."), ("1", "^", '"a"', "Wrong type of arguments for ^."),
               ('"a"', "<<", "1", "Wrong type of arguments for <<."), ('"a"', ">>", "1", "Wrong type of arguments for >>."),
               ("1", "+", '"a"', "Wrong type of arguments to +."), ('"a"', "div", "2", "Wrong type of arguments to div."),
               ('"a"', "mod", "2", "Wrong type of arguments to mod."), ("1", "/", '"a"', "Wrong type of arguments to /.")]
        for i, (left, op, right, message) in enumerate(bad):
            literal = f"{op} {right}" if left is None else f"{left} {op} {right}"
            folded = scriptrun(build, folder, f"fold{i}", f"x = {literal};\n")
            if folded.returncode != 1 or f": {message}" not in folded.stdout:
                failures += 1
                print(f"FOLD {literal}: exit {folded.returncode}, wanted 1 and {message}\n{folded.stdout[:500]}")
            if left is None:
                program = f"r = {right};\nx = {op} r;\n"
            else:
                program = f"l = {left}; r = {right};\nx = l {op} r;\n"
            ran = scriptrun(build, folder, f"run{i}", program)
            if ran.returncode != 255 or f": {message}" not in ran.stdout:
                failures += 1
                print(f"RUN {program!r}: exit {ran.returncode}, wanted 255 and {message}\n{ran.stdout[:800]}")
    print(f"{len(cases)} expressions and {len(bad)} failing operations checked, {failures} mismatches")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
