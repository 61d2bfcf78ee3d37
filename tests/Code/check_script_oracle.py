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

The same expressions run as byte code (`scriptrun --vm`) against a second model:
operations on literals alone fold as above, every other operation follows the
VM's typed operators (integer and real operands, truth above 0.5, comparisons
within the epsilon, truncating conversions, the integer-division rule).
"""
import math
import os
import random
import subprocess
import sys
import tempfile

import scriptbatch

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
        d = trunc64(b)
        if b == 0 or d == 0:
            raise ScriptError("Division by 0.")
        return float(wrap64(quotient(trunc64(a), d)))
    if op == "mod":
        if b == 0:
            raise ScriptError("Modulo by 0.")
        return math.fmod(a, b)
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


class VMError(Exception):
    pass


EPSILON = 1e-05


def wrap32(n):
    return signed32(n)


def wrap64(n):
    n &= (1 << 64) - 1
    return n - (1 << 64) if n & (1 << 63) else n


def trunc64(d):
    if not (-9223372036854775808.0 <= d < 9223372036854775808.0):
        return -(1 << 63)
    return int(d)


def round64(d):
    if d != d or d in (math.inf, -math.inf):
        return -(1 << 63)
    return trunc64(float(round(d)))  # python rounds halves to even


def quotient(a, b):
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


def constant_type(value):
    """The type the generator pushes a folded constant with."""
    if isinstance(value, str):
        return ("s", value)
    n = trunc64(value)
    if value != float(n) or n == -(1 << 63):
        return ("d", value)
    if -2147483648 <= n <= 2147483647:
        return ("i", n)
    return ("l", n)


def vm_typed(node):
    kind, x, const = node
    return constant_type(x) if const else (kind, x)


def normalise(t):
    kind, x = t
    if kind == "v":
        return ("s", x) if isinstance(x, str) else ("d", x)
    return t


def vm_to(t, dest):
    source = t[0]
    kind, x = normalise(t)
    if source == dest:
        return t
    if dest == "b":
        if kind == "d":
            return ("b", 1 if x > 0.5 else 0)
        if kind in ("i", "l"):
            return ("b", 1 if x > 0 else 0)
        if kind == "s":
            return ("b", 1 if x == "true" else 0)
    if dest == "i":
        if kind == "d":
            return ("i", trunc32(x))
        if kind == "l":
            return ("i", wrap32(x))
        if kind == "b":
            return ("i", 1 if x != 0 else 0)
        if kind == "i":
            return ("i", x)
    if dest == "v":
        if kind == "s":
            return ("v", x)
        if kind == "b":
            return ("v", 1.0 if x != 0 else 0.0)
        return ("v", float(x))
    raise VMError("conversion")


def vm_value(t):
    """What a store of the typed value writes into a variable."""
    kind, x = t
    if kind == "b":
        return 1.0 if x != 0 else 0.0
    if kind == "s" or isinstance(x, str):
        return x
    return float(x)


def vm_compare(op, a, b):
    if a[0] == "s" and b[0] == "s":
        x, y = a[1].encode(), b[1].encode()
        c = (x > y) - (x < y)
        return {"eq": c == 0, "ne": c != 0, "lt": c < 0, "le": c < 1, "gt": c > 0, "ge": c >= 0}[op]
    if a[0] == "s" or b[0] == "s" or {a[0], b[0]} == {"l", "b"}:
        raise VMError("DoSet")
    if a[0] != "d" and b[0] != "d":
        d = a[1] - b[1]
        d = float(wrap64(d) if "l" in (a[0], b[0]) else wrap32(d))
    else:
        d = float(a[1]) - float(b[1])
        if "b" in (a[0], b[0]):
            d = float(math.trunc(d))
    e = EPSILON
    return {"lt": d < -e, "le": d <= e, "eq": -e < d < e, "ne": d < -e or d > e, "ge": d >= -e, "gt": d > e}[op]


def vm_arith(op, a, b):
    if a[0] == "b" and b[0] == "b" and op in ("and", "or", "xor", "band", "bor", "bxor"):
        x, y = a[1] != 0, b[1] != 0
        return ("b", int({"and": x and y, "or": x or y, "xor": x != y, "band": x and y,
                          "bor": x or y, "bxor": x != y}[op]))
    if op == "add" and a[0] == "s" and b[0] == "s":
        return ("s", a[1] + b[1])
    if op == "mul" and a[0] in ("d", "i") and b[0] == "s":
        return ("s", b[1] * max(round64(float(a[1])), 0))
    if a[0] not in ("d", "i", "l") or b[0] not in ("d", "i", "l"):
        raise VMError(op)
    kind = "d" if "d" in (a[0], b[0]) else ("l" if "l" in (a[0], b[0]) else "i")
    wrap = wrap32 if kind == "i" else wrap64
    if kind == "d" and op in ("add", "sub", "mul", "div", "mod", "idiv"):
        x, y = float(a[1]), float(b[1])
        if op == "add":
            return ("d", x + y)
        if op == "sub":
            return ("d", x - y)
        if op == "mul":
            return ("d", x * y)
        if op == "div":
            if y == 0:
                raise VMError("DoDiv")
            return ("d", x / y)
        if op == "mod":
            if y == 0:
                raise VMError("DoMod")
            return ("d", math.fmod(x, y))
        left = trunc64(x)
        right = trunc32(y) if a[0] == "i" else trunc64(y)
        if right == 0:
            raise VMError("DoRem")
        return ("d", float(wrap64(quotient(left, right))))
    if op in ("add", "sub", "mul", "div", "idiv", "mod"):
        x, y = a[1], b[1]
        if op in ("div", "idiv", "mod") and y == 0:
            raise VMError("divide")
        r = {"add": lambda: x + y, "sub": lambda: x - y, "mul": lambda: x * y,
             "div": lambda: quotient(x, y), "idiv": lambda: quotient(x, y),
             "mod": lambda: x - y * quotient(x, y)}[op]()
        return (kind, wrap(r))
    x = trunc64(a[1]) if a[0] == "d" else a[1]
    y = trunc64(b[1]) if b[0] == "d" else b[1]
    if op in ("band", "and"):
        r = x & y
    elif op in ("bor", "or"):
        r = x | y
    elif op in ("bxor", "xor"):
        r = x ^ y
    elif kind == "i":
        r = (x << (y & 31)) if op == "shl" else (wrap32(x) >> (y & 31))
    else:
        c = y & 0xFF
        if op == "shl":
            r = 0 if c >= 64 else x << c
        else:
            r = (-1 if x < 0 else 0) if c >= 64 else x >> c
    return (kind, float(wrap64(r))) if kind == "d" else (kind, wrap(r))


def vm_binary(op, left, right, tree_value):
    if left[0] == "e" or right[0] == "e":
        raise VMError("operand")
    if left[2] and right[2]:
        return ("c", tree_value, True)
    a, b = vm_typed(left), vm_typed(right)
    if op in ("and", "or", "xor"):
        a, b = vm_to(a, "b"), vm_to(b, "b")
    elif op in ("add", "sub", "mul", "div", "idiv", "mod"):
        a = vm_to(a, "i") if a[0] == "b" else a
        b = vm_to(b, "i") if b[0] == "b" else b
    elif op in ("bor", "band", "bxor", "shl", "shr"):
        a, b = vm_to(a, "i"), vm_to(b, "i")
    declared_v = a[0] == "v" or b[0] == "v"
    na, nb = normalise(a), normalise(b)
    if LEVEL[op] == 2:
        return ("b", int(vm_compare(op, na, nb)), False)
    if na[0] == "s" and nb[0] == "s" and op != "add":
        raise VMError(op)
    if (na[0] == "s" or nb[0] == "s") and op not in ("add", "mul"):
        raise VMError(op)
    kind, x = vm_arith(op, na, nb)
    if declared_v:
        return ("v", x if kind == "s" else float(x), False)
    return (kind, x, False)


def vm_unary(op, inner, tree_value):
    if inner[0] == "e":
        raise VMError("operand")
    if inner[2]:
        return ("c", tree_value, True)
    t = vm_typed(inner)
    if op == "!":
        if t[0] in ("d", "i", "l", "v"):
            t = vm_to(t, "b")
        if t[0] != "b":
            raise VMError("DoNot")
        return ("b", int(t[1] == 0), False)
    if op == "-":
        kind, x = t
        if kind == "v":
            if isinstance(x, str):
                raise VMError("DoNeg")
            return ("v", -0.0 - x, False)
        if kind == "d":
            return ("d", -0.0 - x, False)
        if kind == "s":
            raise VMError("DoNeg")
        return (kind, wrap32(-x) if kind in ("i", "b") else wrap64(-x), False)
    if op == "~":
        if t[0] in ("d", "v"):
            t = vm_to(t, "i")
        kind, x = t
        if kind == "b":
            return ("b", int(x == 0), False)
        if kind == "s":
            raise VMError("DoNot")
        return (kind, wrap32(~x) if kind == "i" else wrap64(~x), False)
    return (t[0], t[1], False)


def vm_node(compute):
    """The VM's value of a node, or None when the VM stops on it."""
    try:
        return compute()
    except (VMError, TypeError):
        return ("e", None, False)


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
            return name, 9, self.variables[name], ("v", self.variables[name], False)
        if want_string:
            s = self.rng.choice(["", "a", "ab", "B", "xyz", "ba", "a b"])
            text = '"' + s + '"' if self.rng.random() < 0.5 else "'" + s + "'"
            return text, 9, s, ("c", s, True)
        text, value = self.real_literal()
        return text, 9, value, ("c", value, True)

    def expr(self, depth, want_string=False):
        if depth <= 0 or self.rng.random() < 0.25:
            return self.leaf(want_string)
        if want_string:
            if self.rng.random() < 0.5:
                return self.combine("add", self.expr(depth - 1, True), self.expr(depth - 1, True))
            text = str(self.rng.randrange(0, 4))
            count = (text, 9, number_value(text), ("c", number_value(text), True))
            return self.combine("mul", count, self.expr(depth - 1, True))
        r = self.rng.random()
        if r < 0.12:
            op = self.rng.choice(["-", "!", "~", "+"])
            inner = self.expr(depth - 1)
            text = inner[0] if inner[1] >= 7 else "(" + inner[0] + ")"
            word = "not " if op == "!" and self.rng.random() < 0.3 else op
            value = unary(op, inner[2])
            return word + text, 7, value, vm_node(lambda: vm_unary(op, inner[3], value))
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
        value = binary(op, left[2], right[2])
        return f"{lt} {word} {rt}", level, value, vm_node(lambda: vm_binary(op, left[3], right[3], value))


def shown(value):
    if isinstance(value, str):
        return "s:" + value
    return "r:" + ("%.17f" % value)


def write_script(folder, name, text):
    path = os.path.join(folder, name + ".gml")
    with open(path, "w") as f:
        f.write(text)
    return path


def scriptrun(build, folder, name, text, mode="--tree"):
    path = write_script(folder, name, text)
    return subprocess.run([os.path.join(build, "scriptrun"), mode, path], capture_output=True, text=True)


def main():
    build = sys.argv[1]
    rng = random.Random(1143)
    variables = {"r0": 7.5, "r1": -3.0, "r2": 0.5, "r3": 2147483647.0, "r4": 0.25, "r5": 12.0,
                 "s0": "ab", "s1": "", "s2": "xyz"}
    gen = Gen(rng, variables)
    cases = []
    vm_cases = []
    while len(cases) < 400:
        gen.use_variables = len(cases) % 2 == 1
        try:
            text, _, value, vm = gen.expr(rng.randrange(1, 5), want_string=rng.random() < 0.15)
        except ScriptError:
            continue
        if isinstance(value, float) and (value != value or abs(value) == float("inf")):
            continue
        cases.append((text, value))
        if vm[0] != "e":
            vm_value_ = vm_value(vm_typed(vm) if vm[2] else (vm[0], vm[1]))
            if not (isinstance(vm_value_, float) and (vm_value_ != vm_value_ or abs(vm_value_) == float("inf"))):
                vm_cases.append((text, vm_value_))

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

        vm_body = "".join(f"v = {text};\nif is_string(v) show_debug_message(\"s:\" + v) "
                          f"else show_debug_message(\"r:\" + string_format(v, 0, 17));\n" for text, _ in vm_cases)
        out = scriptrun(build, folder, "vmoracle", setup + vm_body, "--vm")
        lines = out.stdout.splitlines()
        if out.returncode != 0 or len(lines) != len(vm_cases):
            print(f"scriptrun --vm exit {out.returncode}, {len(lines)} lines for {len(vm_cases)} cases:\n"
                  f"{out.stdout[-2000:]}{out.stderr[:2000]}")
            return 1
        for (text, value), line in zip(vm_cases, lines):
            if line != shown(value):
                failures += 1
                print(f"VM MISMATCH {text}\n  scriptrun --vm: {line}\n  expected:       {shown(value)}")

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
        jobs, checks = [], []
        for i, (left, op, right, message) in enumerate(bad):
            literal = f"{op} {right}" if left is None else f"{left} {op} {right}"
            jobs.append(["--tree", write_script(folder, f"fold{i}", f"x = {literal};\n")])
            checks.append((1, message, f"FOLD {literal}"))
            if left is None:
                program = f"r = {right};\nx = {op} r;\n"
            else:
                program = f"l = {left}; r = {right};\nx = l {op} r;\n"
            jobs.append(["--tree", write_script(folder, f"run{i}", program)])
            checks.append((255, message, f"RUN {program!r}"))
        # One start for them all (and one after each run that ends the process).
        for (status, stdout), (wanted, message, what) in zip(scriptbatch.run_all(build, jobs), checks):
            if status != wanted or f": {message}" not in stdout:
                failures += 1
                print(f"{what}: exit {status}, wanted {wanted} and {message}\n{stdout[:800]}")
    print(f"{len(cases)} expressions ({len(vm_cases)} on the VM) and {len(bad)} failing operations checked, "
          f"{failures} mismatches")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
