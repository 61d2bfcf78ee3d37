#!/usr/bin/env python3
"""CRC32_Bytes and CRC32_String against python's zlib: ours is the complement."""
import os
import random
import subprocess
import sys
import zlib


def tool(build, command, arguments):
    """One line of valuetool's answer per argument, from a single run."""
    out = subprocess.run([os.path.join(build, "valuetool"), command, *arguments], capture_output=True, text=True)
    if out.returncode != 0:
        raise RuntimeError(f"valuetool {command} failed: {out.stderr}")
    lines = out.stdout.splitlines()
    if len(lines) != len(arguments):
        raise RuntimeError(f"valuetool {command} gave {len(lines)} lines for {len(arguments)} arguments")
    return lines


def main():
    build = sys.argv[1]
    rng = random.Random(1102)
    cases = [b"", b"abc", b"\x00", b"\xff" * 7, bytes(range(256)), (1.0).hex().encode()]
    cases += [bytes(rng.randrange(256) for _ in range(rng.randrange(1, 300))) for _ in range(20)]
    failures = 0
    crcs = tool(build, "crc32", [data.hex() for data in cases])
    texts = iter(tool(build, "crc32s", [data.hex() for data in cases if data]))
    for i, data in enumerate(cases):
        want = zlib.crc32(data) ^ 0xFFFFFFFF
        got = int(crcs[i] or "0", 16)
        if got != want:
            print(f"case {i} bytes {data[:16].hex()}...: CRC32_Bytes {got:08x}, expected {want:08x}")
            failures += 1
        # As a text the bytes end at the first zero byte.
        if data:
            text = data.split(b"\x00")[0]
            want = zlib.crc32(text) ^ 0xFFFFFFFF
            got = int(next(texts), 16)
            if got != want:
                print(f"case {i} text {text[:16].hex()}...: CRC32_String {got:08x}, expected {want:08x}")
                failures += 1
    print(f"{len(cases)} cases, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
