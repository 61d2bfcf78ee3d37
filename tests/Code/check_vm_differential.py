#!/usr/bin/env python3
"""The same scripts through `scriptrun --tree`, `--plain` and `--vm`.

vm_corpus/*.gml must print the same and exit the same way under all three (the
scripts of vm_corpus/lib are loaded beside each): the tree interpreter, the VM
on its plain words alone and the VM with its fused forms. vm_corpus/differ/*.gml
pin the places where the tree and the VM differ on purpose (DIFFERENCES.md lists
each with its reason): each must print exactly its .tree file under --tree and
its .vm file under both VM modes, and the two differ.
"""
import glob
import os
import subprocess
import sys

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "vm_corpus")


def run(build, mode, path, lib):
    out = subprocess.run([os.path.join(build, "scriptrun"), "--" + mode, path] + lib,
                         capture_output=True, text=True, timeout=120)
    return out.returncode, out.stdout


def main():
    build = sys.argv[1]
    lib = sorted(glob.glob(os.path.join(HERE, "lib", "*.gml")))
    failures = 0
    same = sorted(glob.glob(os.path.join(HERE, "*.gml")))
    for path in same:
        tree = run(build, "tree", path, lib)
        for mode in ("plain", "vm"):
            vm = run(build, mode, path, lib)
            if tree[0] != 0 or tree != vm:
                failures += 1
                print(f"DIFFER {os.path.basename(path)}: tree exit {tree[0]}, {mode} exit {vm[0]}\n"
                      f"--- tree\n{tree[1][:1500]}--- {mode}\n{vm[1][:1500]}")
    differ = sorted(glob.glob(os.path.join(HERE, "differ", "*.gml")))
    for path in differ:
        outputs = {}
        for mode in ("tree", "plain", "vm"):
            with open(path[:-4] + "." + ("tree" if mode == "tree" else "vm")) as f:
                expected = f.read()
            outputs[mode] = run(build, mode, path, lib)[1]
            if outputs[mode] != expected:
                failures += 1
                print(f"{os.path.basename(path)} under --{mode}:\n{outputs[mode][:1500]}wanted:\n{expected[:1500]}")
        if outputs["tree"] == outputs["vm"]:
            failures += 1
            print(f"{os.path.basename(path)}: no longer differs")
    print(f"{len(same)} scripts agree, {len(differ)} differences pinned, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
