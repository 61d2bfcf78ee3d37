#!/usr/bin/env python3
"""Random programs through `scriptrun --tree`, `--plain` and `--vm`.

    check_vm_random.py BUILD [--seed N] [--count N] [--batch N] [--keep DIR]

Writes `count` small programs from `seed` and runs them in batches of `batch`
(one process per batch and executor), comparing the three outputs. Each program
comes with two scripts of its own: a function (arguments, `argument[k]`,
`argument_count`, `return` inside loops, `switch` and `with`, always a result)
and a procedure (the same, and `exit`; called only as a statement, since a
script left without `return` gives its caller different results on purpose).

The programs use locals, instance variables (`self.`, and `other.` inside
`with`), globals, the built-in `x` and `y`, local, instance and global arrays
of one and two dimensions, reals, strings, ds_lists and ds_maps with string
keys; every assignment and compound assignment (`+= -= *= /= |= &= ^=`) on each
holder; if, while, for, repeat, do, switch, break and continue, `with`; calls of
0 to 16 arguments, nested, their results used or dropped; arrays passed to
scripts, changed there (a copy) and returned.

They stay inside what the executors agree on (vm_corpus/differ/DIFFERENCES.md):
whole numbers kept in bounds in the integer holders (bitwise operators, indices
and comparisons see only those; a constant past 32 bits only beside a variable, cut back at once), indices in range, reals only in arithmetic and
printed as `floor(r * 1000)`, a call's index side effects only where the order
is defined (a compound assignment evaluates its target once). Any difference is
a fault, or a new difference to pin in vm_corpus/differ. On a difference the
program and its scripts are printed. CTest runs the fixed seed and count below.
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile

import scriptbatch

LOCALS = ["l0", "l1", "l2", "l3"]
SELF = ["iv0", "iv1", "self.iv2"]
GLOBALS = ["global.g0", "global.g1"]
# Held in single precision: whole numbers below 2^24 stay exact.
BUILTINS = ["x", "self.y", "depth"]
SCALARS = LOCALS + SELF + GLOBALS + BUILTINS
OTHERS = ["other.iv0", "other.iv1", "other.x"]  # inside `with`
REALS = ["r0", "rv", "global.rg", "image_xscale", "self.image_angle"]
STRINGS = ["s0", "sv", "global.gs"]
REAL_CONSTANTS = ["0.5", "1.25", "-0.75", "2.5", "0.125", "-3.5", "1.5"]
# Multipliers and divisors that keep a real finite over a program's statements.
REAL_SCALES = ["0.5", "1.5", "-0.75", "2", "-1", "0.25", "1.25"]
# One operation (argument0) on the instance's ds_map mm (keys "k0" to "k7") and
# ds_list ml, mirrored in the instance's arrays (me, mv: the keys held and
# their values; lv, ln: the list), or a check of the structure against its
# mirror that counts each mismatch in global.dsbad. A mismatch is a fault
# whichever executor runs it, so the program prints "DSBAD" for it.
DS_HELPER = """var k, i, j, n;
i = argument1 & 7;
k = "k" + string(i);
switch (argument0 mod 10) {
  case 0: if (me[i]) ds_map_replace(mm, k, argument2); else ds_map_add(mm, k, argument2); me[i] = 1; mv[i] = argument2; break;
  case 1: ds_map_delete(mm, k); me[i] = 0; break;
  case 2: if (ds_map_exists(mm, k) != me[i]) global.dsbad += 1; if (me[i]) { if (ds_map_find_value(mm, k) != mv[i]) global.dsbad += 1; } break;
  case 3: n = 0; for (j = 0; j < 8; j += 1) n += me[j]; if (ds_map_size(mm) != n) global.dsbad += 1; break;
  case 4: if (ln < 100) { ds_list_add(ml, argument2); lv[ln] = argument2; ln += 1; } break;
  case 5: if (ln > 0) { i = i mod ln; ds_list_delete(ml, i); for (j = i; j < ln - 1; j += 1) lv[j] = lv[j + 1]; ln -= 1; } break;
  case 6: if (ln < 100) { i = i mod (ln + 1); ds_list_insert(ml, i, argument2); for (j = ln; j > i; j -= 1) lv[j] = lv[j - 1]; lv[i] = argument2; ln += 1; } break;
  case 7: if (ds_list_size(ml) != ln) global.dsbad += 1; for (j = 0; j < ln; j += 1) { if (ds_list_find_value(ml, j) != lv[j]) global.dsbad += 1; } break;
  case 8:
    if (i == 0) { ds_map_clear(mm); for (j = 0; j < 8; j += 1) me[j] = 0; }
    else if (i == 1) { ds_list_clear(ml); ln = 0; }
    else if (i == 2) { ds_list_destroy(ml); ml = ds_list_create(); ln = 0; }
    else if (i == 3) { ds_map_destroy(mm); mm = ds_map_create(); for (j = 0; j < 8; j += 1) me[j] = 0; }
    break;
  default: if (me[i]) { ds_map_replace(mm, k, ds_map_find_value(mm, k) + argument2); mv[i] += argument2; } break;
}
return global.dsbad;"""
# Identities of the string routines on two texts; each one that fails counts
# in global.strbad, and the program prints "STRBAD".
STR_HELPER = """var a, b, c, na, nb, bad;
a = argument0; b = argument1; c = a + b; na = string_length(a); nb = string_length(b); bad = 0;
if (string_length(c) != na + nb) bad += 1;
if (string_copy(c, 1, na) != a) bad += 2;
if (string_copy(c, na + 1, nb) != b) bad += 4;
if (string_delete(c, 1, na) != b) bad += 8;
if (string_insert(a, b, 1) != c) bad += 16;
if (string_insert(b, a, na + 1) != c) bad += 32;
if (string_length(string_replace_all(c, "-", "")) != string_length(c) - string_count("-", c)) bad += 64;
if (string_upper(string_lower(c)) != string_upper(c)) bad += 128;
if (na > 0) { if (string_char_at(c, 1) != string_copy(c, 1, 1)) bad += 256; }
if (nb > 0) { if (string_pos(b, c) < 1 || string_pos(b, c) > na + 1) bad += 512; }
if (3 * a != a + a + a || string_repeat(b, 2) != b + b) bad += 1024;
if (bad != 0) global.strbad += 1;
return bad;"""
HELPERS = {
    "rnd_h0": "return (argument0 * 2 + argument1) mod 997;",
    "rnd_h1": "global.g1 = (global.g1 + argument0) mod 991;\nreturn global.g1;",
    "rnd_h2": "var t, i;\nt = 0;\nfor (i = 0; i < argument0 mod 5; i += 1) t += i * argument1;\nreturn t mod 983;",
    "rnd_h3": "iv0 = (iv0 + 3) mod 977;\nreturn argument_count;",
    # Moves a global array's cell: a compound assignment read it before.
    "rnd_h4": "global.ga[argument0 & 3] += 7;\nreturn argument0 mod 13;",
    "rnd_rec": "if (argument0 <= 0) return argument1;\nreturn (rnd_rec(argument0 - 1, (argument1 * 3 + argument0) mod 1009) + 1) mod 1013;",
    "rnd_sum": "var t, k;\nt = argument_count * 7;\n"
               "for (k = 0; k < argument_count; k += 1) t = (t * 3 + argument[k]) mod 1009;\nreturn t;",
    "rnd_argn": "return (" + " + ".join(f"argument{k} * {k + 1}" for k in range(16)) + ") mod 1013;",
    # Arrays passed in, changed (each holder's own copy) and handed back.
    "rnd_arr": "var a;\na = argument0;\na[argument1 & 7] += argument2;\nreturn a;",
    "rnd_arg_write": "argument0[argument1 & 7] = argument2;\nreturn argument0;",
    "rnd_grid": "var b;\nb = argument0;\nb[argument1 & 3, argument2 & 3] -= argument3;\nreturn b;",
    "rnd_ds": DS_HELPER,
    "rnd_str": STR_HELPER,
}
PRELUDE = [
    "var l0, l1, l2, l3, la, lb, lc, ld, r0, lr, lq, s0, lt, dl, dm, k;",
    "r0 = 0.25; for (k = 0; k < 8; k += 1) { la[k] = k * 3; ia[k] = 20 - k; }",
    "for (k = 0; k < 16; k += 1) { lb[k div 4, k mod 4] = k; ib[k mod 4, k div 4] = k * 2; global.gb[k mod 4, k div 4] = k + 1; }",
    "for (k = 0; k < 4; k += 1) { global.ga[k] = k; lr[k] = k / 4; ir[k] = 1 - k * 0.5;"
    " global.gr[k] = k * 0.75; lq[k div 2, k mod 2] = 0.5 + k; lt[k] = \"t\" + string(k); }",
    "lc = rnd_arr(la, 0, 0); ld = rnd_grid(lb, 0, 0, 0); s0 = \"s\"; dl = ds_list_create(); dm = ds_map_create();",
    "for (k = 0; k < 8; k += 1) { ds_list_add(dl, k * 5); ds_map_add(dm, \"k\" + string(k), k - 4); }",
]


class Gen:
    def __init__(self, rng, mode="program", calls=(), nargs=0):
        self.r = rng
        self.loops = 0
        self.counter = 0
        self.active = []  # the counters of the loops around the statement
        self.within = 0  # `with` blocks around the statement
        self.mode = mode  # "program", "function" (returns) or "procedure" (exits too)
        self.calls = calls  # (name, number of arguments) of the program's scripts
        self.nargs = nargs
        self.pure = 0  # inside an index that must not call
        self.nest = 0  # calls and indices around the expression

    def call(self):
        r = self.r.random()
        if self.calls and r < 0.25:
            name, n = self.calls[0]
            return f"{name}({', '.join(self.expr(1) for _ in range(n))})"
        if r < 0.45:
            return f"rnd_h0({self.expr(1)}, {self.expr(1)})"
        if r < 0.5:
            return f"rnd_rec({self.r.randint(0, 6)}, {self.expr(1)})"
        if r < 0.7:
            name = self.r.choice(["rnd_sum", "rnd_argn"])
            n = self.r.randint(0, 16)
            return f"{name}({', '.join(self.expr(0) for _ in range(n))})"
        return self.r.choice([f"rnd_h1({self.expr(1)})", f"rnd_h2({self.expr(1)}, 3)", "rnd_h3(1, 2)",
                              f"rnd_h4({self.expr(0)})"])

    def atom(self):
        if self.nest > 2:
            return self.r.choice(SCALARS + [str(self.r.randint(-20, 40))])
        self.nest += 1
        text = self.atom_nested()
        self.nest -= 1
        return text

    def atom_nested(self):
        r = self.r.random()
        if r < 0.3:
            return self.r.choice(SCALARS + (OTHERS if self.within else []))
        if r < 0.45:
            return str(self.r.randint(-20, 40))
        if r < 0.52 and self.nargs:
            k = self.r.randrange(self.nargs)
            return self.r.choice([f"argument{k}", f"argument[{k}]",
                                  f"argument[abs({self.r.choice(SCALARS)}) mod {self.nargs}]"])
        if r < 0.58:
            return f"la[{self.index(8)}]"
        if r < 0.63:
            return f"{self.r.choice(['ia', 'lc'])}[{self.index(8)}]"
        if r < 0.68:
            return f"{self.r.choice(['lb', 'ib', 'ld'])}[{self.index(4)}, {self.index(4)}]"
        if r < 0.73:
            return self.r.choice([f"global.ga[{self.index(4)}]", f"global.gb[{self.index(4)}, 3]"])
        if r < 0.78:
            return self.r.choice([f"ds_list_find_value(dl, {self.index(8)})",
                                  f"ds_map_find_value(dm, \"k\" + string({self.index(8)}))", "ds_list_size(dl)"])
        if r < 0.81:
            return self.r.choice([f"string_length({self.r.choice(STRINGS)})",
                                  f"string_pos(\"-\", {self.r.choice(STRINGS)})"])
        if r < 0.83:
            f = self.r.choice(["max", "min"])
            return f"{f}({', '.join(self.expr(0) for _ in range(self.r.randint(1, 5)))})"
        if r < 0.85:
            return self.r.choice(["argument_count", f"abs({self.expr(0)})", f"sign({self.expr(0)})"])
        if r < 0.88:
            return f"alarm[{self.index(8)}]"
        if self.pure:
            return self.r.choice(SCALARS)
        return self.call()

    def index(self, n):
        # A whole number in 0..n-1 whatever the operand's sign; or, inside a
        # loop, its counter (a whole number from 0) taken mod n, a real index.
        if self.active and self.r.random() < 0.3:
            return f"({self.r.choice(self.active)} mod {n})"
        if self.r.random() < 0.15:
            return str(self.r.randrange(n))
        return f"(({self.atom() if self.r.random() < 0.5 else self.r.choice(SCALARS)}) & {n - 1})"

    def expr(self, depth=2):
        if depth <= 0 or self.r.random() < 0.3:
            return self.atom()
        if self.r.random() < 0.08:
            return f"{self.r.choice(['-', '~'])}({self.expr(depth - 1)})"
        op = self.r.choice(["+", "-", "*", "mod", "div", "&", "|", "^", "+", "-", "<<", ">>", "%"])
        a, b = self.expr(depth - 1), self.expr(depth - 1)
        if op in ("<<", ">>"):
            b = str(self.r.randint(0, 5))
        if op in ("+", "-") and self.r.random() < 0.1:
            # Past 32 bits only beside a variable and cut back at once: such a
            # constant in a bitwise operator, or a bitwise result near the
            # 32-bit limits met by a constant, differs on purpose
            # (bitwise_wide_constant, bitwise_int_wrap).
            big = self.r.choice(["2147483647", "-2147483648", "4294967296", "-4294967297", "65536"])
            return f"(({self.r.choice(SCALARS)} {op} {big}) {self.r.choice(['mod 1000', 'div 65536'])})"
        if op in ("mod", "div", "%"):
            b = str(self.r.randint(1, 9))
        if op == "*":
            b = str(self.r.randint(-3, 5))
            if self.r.random() < 0.3:
                a, b = b, a
        return f"({a} {op} {b})"

    def real_target(self):
        r = self.r.random()
        if r < 0.4:
            return self.r.choice(REALS)
        if r < 0.6:
            return f"lr[{self.index(4)}]"
        if r < 0.75:
            return f"ir[{self.index(4)}]"
        if r < 0.9:
            return f"lq[{self.index(2)}, {self.index(2)}]"
        return f"global.gr[{self.index(4)}]"

    def real_expr(self, depth=1):
        if depth <= 0 or self.r.random() < 0.3:
            r = self.r.random()
            if r < 0.4:
                return self.real_target()
            if r < 0.6:
                return self.r.choice(REAL_CONSTANTS)
            return self.atom()
        a, b = self.real_expr(depth - 1), self.real_expr(depth - 1)
        op = self.r.choice(["+", "-", "*", "/"])
        if op in ("*", "/"):
            b = self.r.choice(REAL_SCALES)
            if op == "*" and self.r.random() < 0.5:
                a, b = b, a
        return f"({a} {op} {b})"

    def cond(self, depth=2):
        # Both operands of && || ^^ are always evaluated: calls on either side.
        c = f"{self.expr(1)} {self.r.choice(['<', '<=', '==', '!=', '>=', '>'])} {self.expr(1)}"
        r = self.r.random()
        if r < 0.1:
            c = f"{self.r.choice(STRINGS)} {self.r.choice(['==', '!='])} \"{self.r.choice(['s', 'sa', 'ab', ''])}\""
        elif r < 0.15:
            c = self.atom()  # a whole number's truth
        if depth > 0 and self.r.random() < 0.35:
            op = self.r.choice(["&&", "||", "&&", "||", "and", "or", "^^", "xor"])
            c = f"({c}) {op} ({self.cond(depth - 1)})"
        if self.r.random() < 0.1:
            c = f"!({c})"
        return c

    def target(self):
        r = self.r.random()
        if r < 0.5:
            return self.r.choice(SCALARS + (OTHERS if self.within else []))
        if r < 0.53 and self.nargs:
            k = self.r.randrange(self.nargs)
            return self.r.choice([f"argument{k}", f"argument[{k}]"])
        if r < 0.65:
            return f"la[{self.index(8)}]"
        if r < 0.72:
            return f"{self.r.choice(['ia', 'lc'])}[{self.index(8)}]"
        if r < 0.8:
            return f"lb[{self.index(4)}, {self.index(4)}]"
        if r < 0.86:
            return f"{self.r.choice(['ib', 'ld'])}[{self.index(4)}, {self.index(4)}]"
        if r < 0.9:
            return f"alarm[{self.index(8)}]"
        if r < 0.95:
            return f"global.ga[{self.index(4)}]"
        return f"global.gb[{self.index(4)}, {self.index(4)}]"

    def simple(self, out, pad):
        k = self.r.random()
        if k < 0.5:
            t = self.target()
            v = self.r.random()
            if v < 0.3:
                out.append(f"{pad}{t} = ({self.expr()}) mod 1000;")
            elif v < 0.55:
                out.append(f"{pad}{t} {self.r.choice(['+=', '-='])} ({self.expr(1)}) mod 100;")
            elif v < 0.7:
                out.append(f"{pad}{t} {self.r.choice(['+=', '-='])} {self.r.randint(-9, 30)};")
            elif v < 0.85:
                c = str(self.r.randint(0, 15)) if self.r.random() < 0.7 else self.r.choice(SCALARS)
                out.append(f"{pad}{t} {self.r.choice(['|=', '&=', '^='])} {c};")
            else:
                # A product stays bounded only if the same cell is cut back:
                # an index without calls names the same cell twice.
                self.pure += 1
                t = self.target()
                self.pure -= 1
                op = self.r.choice([f"*= {self.r.randint(-2, 3)}", f"/= {self.r.choice(['1', '-1'])}"])
                out.append(f"{pad}{t} {op}; {t} = {t} mod 1000;")
        elif k < 0.7:
            t = self.real_target()
            v = self.r.random()
            if v < 0.25:
                out.append(f"{pad}{t} = {self.real_expr()};")
            elif v < 0.6:
                out.append(f"{pad}{t} {self.r.choice(['+=', '-='])} {self.real_expr()};")
            else:
                out.append(f"{pad}{t} {self.r.choice(['*=', '/='])} {self.r.choice(REAL_SCALES)};")
            # Keeps reals in a range where a thousandth is still exact.
            self.pure += 1
            t = self.real_target()
            self.pure -= 1
            out.append(f"{pad}if ({t} > 100000 || {t} < -100000) {t} = 1.5;")
        elif k < 0.78:
            t = self.r.choice(STRINGS + [f"lt[{self.index(4)}]"])
            v = self.r.random()
            if v < 0.6:
                v = self.r.choice(["string(" + self.expr(1) + ")", '"ab"', '"-"'])
                out.append(f"{pad}{t} += {v};")
            else:
                out.append(f"{pad}{t} = \"{self.r.choice(['', 's', 'q'])}\" + string({self.expr(1)});")
            out.append(f"{pad}if (string_length({t}) > 40) {t} = string_copy({t}, 1, 5);")
        elif k < 0.86:
            v = self.r.random()
            if v < 0.3:
                out.append(f"{pad}ds_list_add(dl, {self.expr(1)});")
            elif v < 0.55:
                out.append(f"{pad}ds_list_replace(dl, {self.index(8)}, ({self.expr(1)}) mod 1000);")
            else:
                key = f"\"k\" + string({self.index(8)})"
                out.append(f"{pad}k = {key}; ds_map_replace(dm, k, (ds_map_find_value(dm, k) + {self.expr(1)}) mod 1000);")
        elif k < 0.92:
            r = self.r.random()
            if r < 0.4:
                out.append(f"{pad}lc = rnd_arr({self.r.choice(['la', 'lc'])}, {self.expr(1)}, ({self.expr(1)}) mod 50);")
            elif r < 0.7:
                out.append(f"{pad}{self.r.choice(['la', 'lc', 'ia'])} = rnd_arg_write({self.r.choice(['la', 'lc', 'ia'])}, "
                           f"{self.expr(0)}, ({self.expr(1)}) mod 50);")
            elif r < 0.85:
                # Holders sharing one array: the owner writes in place, the
                # others copy at their first write.
                group = self.r.choice([["la", "lc", "ia"], ["lb", "ld", "ib", "global.gb"]])
                dst, src = self.r.sample(group, 2)
                out.append(f"{pad}{dst} = {src};")
            else:
                out.append(f"{pad}ld = rnd_grid({self.r.choice(['lb', 'ld'])}, {self.expr(0)}, {self.expr(0)}, "
                           f"({self.expr(1)}) mod 50);")
        elif k < 0.95:
            texts = STRINGS + ["lt[0]", "\"\"", "\"a-B\"", f"string({self.expr(0)})"]
            out.append(f"{pad}rnd_str({self.r.choice(texts)}, {self.r.choice(texts)});")
        elif k < 0.97:
            out.append(f"{pad}rnd_ds({self.r.randrange(10)}, {self.expr(0)}, ({self.expr(1)}) mod 1000);")
        else:
            # A call for its effects, its result dropped.
            if self.mode == "program" and len(self.calls) > 1 and self.r.random() < 0.5:
                name, n = self.calls[1]
                out.append(f"{pad}{name}({', '.join(self.expr(1) for _ in range(n))});")
            else:
                out.append(f"{pad}{self.call()};")

    def statement(self, depth, out, pad):
        r = self.r.random()
        if self.mode != "program" and r < 0.06:
            if self.mode == "procedure" and self.r.random() < 0.5:
                out.append(f"{pad}if ({self.cond()}) exit;")
            elif self.r.random() < 0.2:
                out.append(f"{pad}if ({self.cond()}) return {self.call()};")
            else:
                out.append(f"{pad}if ({self.cond()}) return ({self.expr()}) mod 1000;")
            return
        if depth <= 0 or r < 0.45:
            self.simple(out, pad)
            return
        if r < 0.58:
            out.append(f"{pad}if ({self.cond()}) {{")
            self.block(depth - 1, out, pad + "  ")
            if self.r.random() < 0.5:
                out.append(f"{pad}}} else {{")
                self.block(depth - 1, out, pad + "  ")
            out.append(f"{pad}}}")
            return
        if r < 0.86 and self.loops < 3:
            self.loops += 1
            self.counter += 1
            c = f"c{self.counter}"
            kind = self.r.choice(["while", "for", "repeat", "do", "down"])
            n = self.r.randint(0, 5)
            if kind == "while":
                out.append(f"{pad}var {c}; {c} = 0;")
                more = f" && ({self.cond(0)})" if self.r.random() < 0.3 else ""
                out.append(f"{pad}while ({c} < {n}{more}) {{")
                out.append(f"{pad}  {c} += 1;")
            elif kind == "for":
                out.append(f"{pad}var {c};")
                out.append(f"{pad}for ({c} = 0; {c} < {n}; {c} += 1) {{")
            elif kind == "down":
                out.append(f"{pad}var {c};")
                out.append(f"{pad}for ({c} = {n}; 0 < {c}; {c} -= 1) {{")
            elif kind == "do":
                out.append(f"{pad}var {c}; {c} = 0;")
                out.append(f"{pad}do {{")
                out.append(f"{pad}  {c} += 1;")
            else:
                out.append(f"{pad}repeat ({n if self.r.random() < 0.7 else f'({self.expr(1)}) & 3'}) {{")
            if kind != "repeat":
                self.active.append(c)
            self.block(depth - 1, out, pad + "  ")
            if self.r.random() < 0.3:
                out.append(f"{pad}  if ({self.cond()}) {self.r.choice(['break', 'continue'])};")
            out.append(f"{pad}}}" + (f" until ({c} >= {n});" if kind == "do" else ""))
            if kind != "repeat":
                self.active.pop()
            self.loops -= 1
            return
        if r < 0.88:
            # A switch on a text, every case a text.
            out.append(f"{pad}switch ({self.r.choice(STRINGS)}) {{")
            for case in self.r.sample(["s", "v", "", "ab", "s-", "vab"], self.r.randint(1, 3)):
                out.append(f"{pad}  case \"{case}\":")
                self.block(depth - 1, out, pad + "    ")
                if self.r.random() < 0.7:
                    out.append(f"{pad}    break;")
            out.append(f"{pad}}}")
            return
        if r < 0.94:
            out.append(f"{pad}switch (({self.expr(1)}) & 3) {{")
            for case in self.r.sample([0, 1, 2, 3], self.r.randint(1, 3)):
                out.append(f"{pad}  case {case}:")
                self.block(depth - 1, out, pad + "    ")
                if self.r.random() < 0.7:
                    out.append(f"{pad}    break;")
            if self.r.random() < 0.5:
                out.append(f"{pad}  default:")
                self.block(depth - 1, out, pad + "    ")
            out.append(f"{pad}}}")
            return
        out.append(f"{pad}with ({self.r.choice(['self', 'all', 'other'])}) {{")
        out.append(f"{pad}  iv1 = (iv1 + {self.expr(1)}) mod 500;")
        self.within += 1
        self.block(depth - 1, out, pad + "  ")
        self.within -= 1
        out.append(f"{pad}}}")

    def block(self, depth, out, pad):
        for _ in range(self.r.randint(1, 3)):
            self.statement(depth, out, pad)

    def body(self, out, count):
        out.extend(PRELUDE)
        out.append("; ".join(f"{v} = {self.r.randint(-9, 30)}" for v in LOCALS) + ";")
        for _ in range(self.r.randint(*count)):
            self.statement(3, out, "")

    def script(self):
        out = []
        self.body(out, (1, 4))
        if self.mode == "function":
            out.append(f"k = ({self.expr()}) mod 1000;")
        out.append("ds_list_destroy(dl); ds_map_destroy(dm);")
        if self.mode == "function":
            out.append("return k;")
        return "\n".join(out) + "\n"

    def setup(self, out):
        """The instance's and the globals' first values."""
        out.append("; ".join(f"{v} = {self.r.randint(-9, 30)}" for v in SELF + GLOBALS + BUILTINS) + ";")
        out.append("mm = ds_map_create(); ml = ds_list_create(); ln = 0; global.dsbad = 0; global.strbad = 0; lv[0] = 0; "
                   + " ".join(f"me[{k}] = 0; mv[{k}] = 0;" for k in range(8)))
        out.append(" ".join(f"alarm[{k}] = {self.r.randint(-3, 9)};" for k in range(8)))
        out.append("rv = 0.5; global.rg = -1.25; image_xscale = 0.1; image_angle = -2.75; sv = \"v\"; global.gs = \"\";")

    def program(self, name):
        out = []
        self.setup(out)
        self.body(out, (3, 8))
        reals = " + \" \" + ".join(f"string(floor({v} * 1000))" for v in REALS)
        out.append("var s, q; s = 0; for (k = 0; k < 8; k += 1) s += la[k] * (k + 1) + ia[k] * (k + 3) + lc[k] * (k + 7);")
        out.append("for (k = 0; k < 16; k += 1) s += (lb[k div 4, k mod 4] * 3 + ld[k div 4, k mod 4] * 5 "
                   "+ ib[k div 4, k mod 4]) * (k + 5);")
        out.append("for (k = 0; k < 8; k += 1) s += alarm[k] * (k + 17);")
        out.append("for (k = 0; k < 4; k += 1) { s += global.ga[k] * 11; for (q = 0; q < 4; q += 1) s += global.gb[k, q] * (13 + q); }")
        out.append("q = 0; for (k = 0; k < 4; k += 1) q += floor(lr[k] * 1000) + floor(ir[k] * 100) * 3 "
                   "+ floor(global.gr[k] * 1000) * 7 + floor(lq[k div 2, k mod 2] * 1000) * 11;")
        out.append("var d; d = string(ds_list_size(dl)); for (k = 0; k < ds_list_size(dl); k += 1) "
                   "d += \",\" + string(ds_list_find_value(dl, k));")
        out.append("for (k = 0; k < 8; k += 1) d += \";\" + string(ds_map_find_value(dm, \"k\" + string(k)));")
        out.append("ds_list_destroy(dl); ds_map_destroy(dm);")
        out.append("rnd_ds(3, 0, 0); rnd_ds(7, 0, 0); for (k = 0; k < 8; k += 1) rnd_ds(2, k, 0);")
        out.append("ds_list_destroy(ml); ds_map_destroy(mm); if (global.dsbad != 0) d += \" DSBAD\";")
        out.append("if (global.strbad != 0) d += \" STRBAD\";")
        scalars = " + \" \" + ".join(f"string({v})" for v in SCALARS)
        strings = " + \"|\" + ".join(STRINGS + [f"lt[{k}]" for k in range(4)])
        out.append(f"show_debug_message(\"{name}: \" + {scalars} + \" \" + string(s) + \" \" + {reals} + \" \" "
                   f"+ string(q) + \" \" + d + \" \" + {strings});")
        return "\n".join(out) + "\n"


def sources_of(rng, name):
    """The program and its two scripts: {script name: text}."""
    fn, fa = f"{name}_f", rng.randint(0, 4)
    pn, pa = f"{name}_e", rng.randint(0, 4)
    texts = {fn: Gen(rng, "function", nargs=fa).script(),
             pn: Gen(rng, "procedure", calls=[(fn, fa)], nargs=pa).script()}
    texts[name] = Gen(rng, "program", calls=[(fn, fa), (pn, pa)]).program(name)
    return texts


# Run-time errors every executor reports (each in its own words): the program
# stops there, with exit status 255, after the same output.
FAULTS = ["l0 = l1 / (l2 - l2);", "l0 = l1 mod (l3 - l3);", "l0 = l1 div (l0 - l0);",
          "la[(l0 & 7) - 9] = 1;", "l0 = s0 + 1;", "l0 = la[(l1 & 7) + 40000];", "rnd_fail(l1);"]


def error_program(rng, name):
    """A program that prints numbered steps between its statements and meets one
    fault among them, at the top or inside with, repeat, switch or a call."""
    gen = Gen(rng, "program")
    out = []
    gen.setup(out)
    gen.body(out, (0, 0))
    count = rng.randint(1, 6)
    at = rng.randrange(count)
    fault = rng.choice(FAULTS)
    wrap = rng.choice(["{}", "with (self) {{ {} }}", "repeat (2) {{ {} }}", "switch (l2 & 1) {{ case 0: case 1: {} }}",
                       "var c0; for (c0 = 0; c0 < 3; c0 += 1) {{ if (c0 == 1) {{ {} }} }}"])
    for step in range(count):
        gen.statement(2, out, "")
        out.append(f"show_debug_message(\"step {step} \" + string(l0) + \" \" + string(la[l1 & 7]) + \" \" + string(iv1));")
        if step == at:
            out.append(wrap.format(fault))
    return "\n".join(out) + "\n"


def check_errors(build, folder, rng, count, helpers):
    """Runs `count` error programs one process each; returns the failures."""
    with open(os.path.join(folder, "rnd_fail.gml"), "w") as f:
        f.write("var z; z = argument0 - argument0;\nreturn argument0 / z;\n")
    texts = {}
    for i in range(count):
        name = f"rnd_err{i}"
        programs = sources_of(rng, name)
        programs[name] = error_program(rng, name)
        texts[name] = programs
        for script, text in programs.items():
            with open(os.path.join(folder, script + ".gml"), "w") as f:
                f.write(text)
    libs = helpers + [os.path.join(folder, "rnd_fail.gml")]
    jobs = [["--" + mode, os.path.join(folder, name + ".gml"), os.path.join(folder, name + "_f.gml"),
             os.path.join(folder, name + "_e.gml")] + libs for name in texts for mode in ("tree", "plain", "vm")]
    results = scriptbatch.run_all(build, jobs)
    failures = 0
    for i, name in enumerate(texts):
        runs = results[3 * i:3 * i + 3]
        steps = [(status, [l for l in out.splitlines() if l.startswith("step ")]) for status, out in runs]
        if runs[0][0] != 255 or any(s != steps[0] for s in steps[1:]):
            failures += 1
            print(f"ERROR RUN {name}: tree, plain, vm give\n" + "\n".join(f"{s}" for s in steps) + "\n"
                  + "".join(f"--- {script}\n{text}" for script, text in texts[name].items()))
    return failures


def run(build, mode, files):
    out = subprocess.run([os.path.join(build, "scriptrun"), "--" + mode] + files,
                         capture_output=True, text=True, timeout=600)
    return out.returncode, out.stdout


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--seed", type=int, default=48)
    ap.add_argument("--count", type=int, default=200)
    ap.add_argument("--batch", type=int, default=500)
    ap.add_argument("--errors", type=int, default=6, help="programs that end in a run-time error")
    ap.add_argument("--keep", help="write the programs into this folder and keep them")
    args = ap.parse_args()
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
        return check(args, args.keep)
    # A difference prints its program: the folder goes with the run.
    with tempfile.TemporaryDirectory(prefix="vm_random_") as folder:
        return check(args, folder)


def check(args, folder):
    rng = random.Random(args.seed)
    for name, text in HELPERS.items():
        with open(os.path.join(folder, name + ".gml"), "w") as f:
            f.write(text + "\n")
    helpers = [os.path.join(folder, n + ".gml") for n in HELPERS]
    failures = 0
    done = 0
    while done < args.count:
        n = min(args.batch, args.count - done)
        names = [f"rnd_p{done + i}" for i in range(n)]
        sources = {}
        files = []
        for name in names:
            sources[name] = sources_of(rng, name)
            for script, text in sources[name].items():
                files.append(os.path.join(folder, script + ".gml"))
                with open(files[-1], "w") as f:
                    f.write(text)
        main_path = os.path.join(folder, f"rnd_main{done}.gml")
        with open(main_path, "w") as f:
            f.write("\n".join(f"{name}();" for name in names) + "\n")
        files = [main_path] + files + helpers
        results = {mode: run(args.build, mode, files) for mode in ("tree", "plain", "vm")}
        tree = results["tree"]
        for mark in ("DSBAD", "STRBAD"):
            if mark not in tree[1]:
                continue
            failures += 1
            name = next(l.split(":")[0] for l in tree[1].splitlines() if mark in l)
            print(f"{mark}: a data structure differs from its mirror or a string identity fails in {name}:\n"
                  + "".join(f"--- {script}\n{text}" for script, text in sources[name].items()))
        if tree[0] != 0 or tree[1].count("\n") != n:
            failures += 1
            print(f"batch at {done}: the tree run failed (exit {tree[0]}):\n{tree[1][-2000:]}")
        for mode in ("plain", "vm"):
            if results[mode] == tree:
                continue
            failures += 1
            lines = {m: results[m][1].splitlines() for m in ("tree", mode)}
            at = next((i for i, (a, b) in enumerate(zip(lines["tree"], lines[mode])) if a != b),
                      min(len(lines["tree"]), len(lines[mode])))
            name = names[min(at, n - 1)]
            texts = "".join(f"--- {script}\n{text}" for script, text in sources[name].items())
            print(f"DIFFER {mode} (exit {results[mode][0]}, tree exit {tree[0]}) at {name}:\n"
                  f"--- tree\n{chr(10).join(lines['tree'][at:at + 3])}\n--- {mode}\n"
                  f"{chr(10).join(lines[mode][at:at + 3])}\n{texts}")
        done += n
    failures += check_errors(args.build, folder, rng, args.errors, helpers)
    print(f"{done} random programs and {args.errors} that end in an error (seed {args.seed}) "
          f"through tree, plain VM and VM, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
