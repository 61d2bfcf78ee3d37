#!/usr/bin/env python3
"""Random programs through `scriptrun --tree`, `--plain` and `--vm`.

    check_vm_random.py BUILD [--seed N] [--count N] [--batch N] [--keep DIR]

Writes `count` small programs from `seed` (locals, instance variables, globals,
local, instance and 2D arrays, if, while, for, repeat, switch, break and
continue, script calls and `with`), runs them in batches of `batch` scripts
(one process per batch and executor) and compares the three outputs. The
programs stay inside what the executors agree on (whole numbers in bounds,
indices in range, comparisons of whole numbers, reals only in arithmetic): any
difference is a fault, or a new difference to pin in vm_corpus/differ. On a
difference the program is printed. CTest runs the fixed seed and count below.
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile

LOCALS = ["l0", "l1", "l2", "l3"]
SELF = ["iv0", "iv1", "self.iv2"]
GLOBALS = ["global.g0", "global.g1"]
SCALARS = LOCALS + SELF + GLOBALS
HELPERS = {
    "rnd_h0": "return (argument0 * 2 + argument1) mod 997;",
    "rnd_h1": "global.g1 = (global.g1 + argument0) mod 991;\nreturn global.g1;",
    "rnd_h2": "var t, i;\nt = 0;\nfor (i = 0; i < argument0 mod 5; i += 1) t += i * argument1;\nreturn t mod 983;",
    "rnd_h3": "iv0 = (iv0 + 3) mod 977;\nreturn argument_count;",
}


class Gen:
    def __init__(self, rng):
        self.r = rng
        self.loops = 0
        self.counter = 0
        self.active = []  # the counters of the loops around the statement

    def atom(self):
        r = self.r.random()
        if r < 0.35:
            return self.r.choice(SCALARS)
        if r < 0.55:
            return str(self.r.randint(-20, 40))
        if r < 0.65:
            return f"la[{self.index(8)}]"
        if r < 0.72:
            return f"ia[{self.index(8)}]"
        if r < 0.79:
            return f"lb[{self.index(4)}, {self.index(4)}]"
        if r < 0.86:
            return f"global.ga[{self.index(4)}]"
        if r < 0.93:
            return f"rnd_h0({self.expr(1)}, {self.expr(1)})"
        return self.r.choice([f"rnd_h1({self.expr(1)})", f"rnd_h2({self.expr(1)}, 3)", "rnd_h3(1, 2)"])

    def index(self, n):
        # A whole number in 0..n-1 whatever the operand's sign; or, inside a
        # loop, its counter (a whole number from 0) taken mod n, a real index.
        if self.active and self.r.random() < 0.3:
            return f"({self.r.choice(self.active)} mod {n})"
        return f"(({self.atom() if self.r.random() < 0.5 else self.r.choice(SCALARS)}) & {n - 1})"

    def expr(self, depth=2):
        if depth <= 0 or self.r.random() < 0.3:
            return self.atom()
        op = self.r.choice(["+", "-", "*", "mod", "div", "&", "|", "^", "+", "-"])
        a, b = self.expr(depth - 1), self.expr(depth - 1)
        if op in ("mod", "div"):
            b = str(self.r.randint(1, 9))
        if op == "*":
            b = str(self.r.randint(-3, 5))
        return f"({a} {op} {b})"

    def cond(self):
        c = f"{self.expr(1)} {self.r.choice(['<', '<=', '==', '!=', '>=', '>'])} {self.expr(1)}"
        if self.r.random() < 0.2:
            c = f"({c}) {self.r.choice(['&&', '||'])} ({self.expr(1)} > {self.r.randint(-5, 20)})"
        return c

    def target(self):
        r = self.r.random()
        if r < 0.55:
            return self.r.choice(SCALARS)
        if r < 0.7:
            return f"la[{self.index(8)}]"
        if r < 0.8:
            return f"ia[{self.index(8)}]"
        if r < 0.9:
            return f"lb[{self.index(4)}, {self.index(4)}]"
        return f"global.ga[{self.index(4)}]"

    def statement(self, depth, out, pad):
        r = self.r.random()
        if depth <= 0 or r < 0.45:
            t = self.target()
            k = self.r.random()
            if k < 0.5:
                out.append(f"{pad}{t} = ({self.expr()}) mod 1000;")
            elif k < 0.75:
                out.append(f"{pad}{t} {self.r.choice(['+=', '-='])} ({self.expr(1)}) mod 100;")
            elif k < 0.85:
                out.append(f"{pad}{t} {self.r.choice(['|=', '&=', '^='])} {self.r.randint(0, 15)};")
            else:
                out.append(f"{pad}r0 = r0 * 0.5 + {self.expr(1)} / 8;")
            return
        if r < 0.58:
            out.append(f"{pad}if ({self.cond()}) {{")
            self.block(depth - 1, out, pad + "  ")
            if self.r.random() < 0.5:
                out.append(f"{pad}}} else {{")
                self.block(depth - 1, out, pad + "  ")
            out.append(f"{pad}}}")
            return
        if r < 0.88 and self.loops < 3:
            self.loops += 1
            self.counter += 1
            c = f"c{self.counter}"
            kind = self.r.choice(["while", "for", "repeat", "do"])
            n = self.r.randint(0, 5)
            if kind == "while":
                out.append(f"{pad}var {c}; {c} = 0;")
                out.append(f"{pad}while ({c} < {n}) {{")
                out.append(f"{pad}  {c} += 1;")
            elif kind == "for":
                out.append(f"{pad}var {c};")
                out.append(f"{pad}for ({c} = 0; {c} < {n}; {c} += 1) {{")
            elif kind == "do":
                out.append(f"{pad}var {c}; {c} = 0;")
                out.append(f"{pad}do {{")
                out.append(f"{pad}  {c} += 1;")
            else:
                out.append(f"{pad}repeat ({n}) {{")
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
        if r < 0.95:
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
        self.block(depth - 1, out, pad + "  ")
        out.append(f"{pad}}}")

    def block(self, depth, out, pad):
        for _ in range(self.r.randint(1, 3)):
            self.statement(depth, out, pad)

    def program(self, name):
        out = ["var l0, l1, l2, l3, la, lb, r0, k;"]
        out.append("; ".join(f"{v} = {self.r.randint(-9, 30)}" for v in SCALARS) + ";")
        out.append("r0 = 0.25; for (k = 0; k < 8; k += 1) { la[k] = k * 3; ia[k] = 20 - k; }")
        out.append("for (k = 0; k < 16; k += 1) lb[k div 4, k mod 4] = k; for (k = 0; k < 4; k += 1) global.ga[k] = k;")
        for _ in range(self.r.randint(3, 8)):
            self.statement(3, out, "")
        sums = " + \" \" + ".join(f"string({v})" for v in SCALARS + ["r0"])
        out.append("var s; s = 0; for (k = 0; k < 8; k += 1) s += la[k] * (k + 1) + ia[k] * (k + 3);")
        out.append("for (k = 0; k < 16; k += 1) s += lb[k div 4, k mod 4] * (k + 5); for (k = 0; k < 4; k += 1) s += global.ga[k];")
        out.append(f"show_debug_message(\"{name}: \" + {sums} + \" \" + string(s));")
        return "\n".join(out) + "\n"


def run(build, mode, files):
    out = subprocess.run([os.path.join(build, "scriptrun"), "--" + mode] + files,
                         capture_output=True, text=True, timeout=600)
    return out.returncode, out.stdout


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--seed", type=int, default=48)
    ap.add_argument("--count", type=int, default=1000)
    ap.add_argument("--batch", type=int, default=500)
    ap.add_argument("--keep", help="write the programs into this folder and keep them")
    args = ap.parse_args()
    rng = random.Random(args.seed)
    folder = args.keep or tempfile.mkdtemp(prefix="vm_random_")
    os.makedirs(folder, exist_ok=True)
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
        for name in names:
            sources[name] = Gen(rng).program(name)
            with open(os.path.join(folder, name + ".gml"), "w") as f:
                f.write(sources[name])
        main_path = os.path.join(folder, f"rnd_main{done}.gml")
        with open(main_path, "w") as f:
            f.write("\n".join(f"{name}();" for name in names) + "\n")
        files = [main_path] + [os.path.join(folder, name + ".gml") for name in names] + helpers
        results = {mode: run(args.build, mode, files) for mode in ("tree", "plain", "vm")}
        tree = results["tree"]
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
            print(f"DIFFER {mode} (exit {results[mode][0]}, tree exit {tree[0]}) at {name}:\n"
                  f"--- tree\n{chr(10).join(lines['tree'][at:at + 3])}\n--- {mode}\n"
                  f"{chr(10).join(lines[mode][at:at + 3])}\n--- program\n{sources[name]}")
        done += n
    print(f"{done} random programs (seed {args.seed}) through tree, plain VM and VM, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
