"""Runs callbuiltin for the checks: one call per line, exact output."""
import os
import subprocess
import sys


def tool(build_dir):
    path = os.path.join(build_dir, "callbuiltin")
    if not os.path.exists(path):
        sys.exit("callbuiltin not built in %s" % build_dir)
    return path


def quote(text):
    """A string argument in callbuiltin's syntax (text is str or bytes)."""
    if isinstance(text, str):
        text = text.encode("utf-8")
    out = bytearray(b'"')
    for b in text:
        if b in b'"\\':
            out += b"\\" + bytes([b])
        elif b < 32:
            out += b"\\x%02x" % b
        else:
            out.append(b)
    out += b'"'
    return bytes(out)


def arg(v):
    if isinstance(v, (str, bytes)):
        return quote(v)
    if isinstance(v, float) and v != v:
        return b"nan"
    return repr(float(v)).encode()


def call_line(name, *args):
    return name.encode() + b"".join(b" " + arg(a) for a in args)


def run(build_dir, lines, options=("--exact",)):
    """Runs the lines (bytes); returns (exit status, list of output lines as bytes)."""
    data = b"\n".join(lines) + b"\n"
    proc = subprocess.run([tool(build_dir)] + list(options), input=data,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    out = proc.stdout.split(b"\n")
    if out and out[-1] == b"":
        out.pop()
    if proc.stderr:
        sys.stderr.write(proc.stderr.decode("utf-8", "replace"))
    return proc.returncode, out


def parse(line):
    """An exact-mode result: float, str (bytes decoded) or ('error', message)."""
    if line.startswith(b"ERROR: "):
        return ("error", line[7:].decode("utf-8", "surrogateescape"))
    if line.startswith(b'"') and line.endswith(b'"') and len(line) >= 2:
        return line[1:-1].decode("utf-8", "surrogateescape")
    text = line.decode()
    return float("nan") if text == "NaN" else float(text)


class Checker:
    def __init__(self):
        self.failures = 0
        self.checked = 0

    def same(self, case, got, want):
        self.checked += 1
        ok = got == want or (isinstance(got, float) and isinstance(want, float)
                             and got != got and want != want)
        if not ok:
            self.failures += 1
            if self.failures <= 40:
                print("FAIL %s: got %r, want %r" % (case, got, want))

    def finish(self, name):
        print("%s: %d checks, %d failures" % (name, self.checked, self.failures))
        sys.exit(1 if self.failures or self.checked == 0 else 0)
