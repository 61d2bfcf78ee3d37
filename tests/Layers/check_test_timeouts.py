#!/usr/bin/env python3
"""No test waits without limit: every CTest entry of the build carries a
TIMEOUT, and every `timeout` a test source puts before a command also kills
(-k) what ignores its SIGTERM.

Usage: python3 check_test_timeouts.py BUILD_DIR   (exits non-zero naming each
entry or source line at fault)
"""
import json
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
# A shell `timeout` in a C++ string: "timeout 60 ..." or "... timeout 60 ...".
SHELL_TIMEOUT = re.compile(r'["\s]timeout\s+(?!-)(\d+)')


def entries_without_timeout(build):
    out = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], capture_output=True, text=True,
                         timeout=300, check=True).stdout
    missing = []
    tests = json.loads(out).get("tests", [])
    for test in tests:
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        if float(properties.get("TIMEOUT", 0) or 0) <= 0:
            missing.append(test["name"])
    return tests, missing


def timeouts_without_kill(root):
    found = []
    for folder in ("tests", "game"):
        for base, _, files in os.walk(os.path.join(root, folder)):
            for name in files:
                if not name.endswith((".cpp", ".h", ".sh")):
                    continue
                path = os.path.join(base, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        if SHELL_TIMEOUT.search(line) and "-k" not in line:
                            found.append(f"{os.path.relpath(path, root)}:{number}: {line.strip()}")
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    tests, missing = entries_without_timeout(sys.argv[1])
    failed = False
    if not tests:
        print("ctest lists no tests in", sys.argv[1])
        failed = True
    for name in missing:
        print("no TIMEOUT:", name)
        failed = True
    for line in timeouts_without_kill(ROOT):
        print("a timeout without -k (a program that ignores SIGTERM would go on):", line)
        failed = True
    if not failed:
        print("every CTest entry has a TIMEOUT; every shell timeout in the tests kills")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
