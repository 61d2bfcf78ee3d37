#!/usr/bin/env python3
"""The same scripts through `scriptrun --tree`, `--plain` and `--vm`.

vm_corpus/*.gml must print the same and exit the same way under all three (the
scripts of vm_corpus/lib are loaded beside each): the tree interpreter, the VM
on its plain words alone and the VM with its fused forms. vm_corpus/differ/*.gml
pin the places where the tree and the VM differ on purpose (DIFFERENCES.md lists
each with its reason): each must print exactly its .tree file under --tree and
its .vm file under both VM modes, and the two differ. vm_corpus/stops/*.gml end
in an error: the VM's two modes must stop alike (the same report: message,
line and the variables' state), the plain words being the reference.
"""
import glob
import os
import subprocess
import sys
import tempfile

import scriptbatch

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "vm_corpus")


def check_isolation(build):
    """A run of the batch sees nothing an earlier one left: it prints what it
    prints alone, in a process of its own; a run after one that ends the
    process still runs."""
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        leaves = os.path.join(folder, "leaves.gml")
        reads = os.path.join(folder, "reads.gml")
        with open(leaves, "w") as f:
            f.write("global.leak = 7;\nleak_script_var = 3;\nshow_debug_message(variable_global_exists(\"leak\"));\n")
        # A fatal error ends the process in the middle of the batch.
        ends = os.path.join(folder, "ends.gml")
        with open(ends, "w") as f:
            f.write("a[0] = 1;\na[32000] = 1;\n")
        with open(reads, "w") as f:
            f.write("show_debug_message(variable_global_exists(\"leak\"));\n"
                    "show_debug_message(variable_local_exists(\"leak_script_var\"));\n")
        for mode in ("--tree", "--vm"):
            alone = subprocess.run([os.path.join(build, "scriptrun"), mode, reads], capture_output=True,
                                   text=True, timeout=120)
            batch = scriptbatch.run_all(build, [[mode, leaves], [mode, reads], [mode, ends], [mode, reads]])
            if (batch[0][1] == batch[1][1] or batch[1] != (alone.returncode, alone.stdout)
                    or batch[2][0] != 255 or batch[3] != batch[1]):
                failures += 1
                print(f"batch {mode}: {batch}, alone: {alone.returncode} {alone.stdout!r}")
    return failures


def main():
    build = sys.argv[1]
    lib = sorted(glob.glob(os.path.join(HERE, "lib", "*.gml")))
    same = sorted(glob.glob(os.path.join(HERE, "*.gml")))
    differ = sorted(glob.glob(os.path.join(HERE, "differ", "*.gml")))
    stops = sorted(glob.glob(os.path.join(HERE, "stops", "*.gml")))
    # One start for every run (and one after each run that ends the process).
    jobs = [(mode, path) for path in same + differ for mode in ("tree", "plain", "vm")]
    jobs += [(mode, path) for path in stops for mode in ("plain", "vm")]
    results = dict(zip(jobs, scriptbatch.run_all(build, [["--" + mode, path] + lib for mode, path in jobs])))
    failures = 0
    for path in same:
        tree = results[("tree", path)]
        for mode in ("plain", "vm"):
            vm = results[(mode, path)]
            if tree[0] != 0 or tree != vm:
                failures += 1
                print(f"DIFFER {os.path.basename(path)}: tree exit {tree[0]}, {mode} exit {vm[0]}\n"
                      f"--- tree\n{tree[1][:1500]}--- {mode}\n{vm[1][:1500]}")
    for path in differ:
        outputs = {}
        for mode in ("tree", "plain", "vm"):
            with open(path[:-4] + "." + ("tree" if mode == "tree" else "vm")) as f:
                expected = f.read()
            outputs[mode] = results[(mode, path)][1]
            if outputs[mode] != expected:
                failures += 1
                print(f"{os.path.basename(path)} under --{mode}:\n{outputs[mode][:1500]}wanted:\n{expected[:1500]}")
        if outputs["tree"] == outputs["vm"]:
            failures += 1
            print(f"{os.path.basename(path)}: no longer differs")
    for path in stops:
        plain, vm = results[("plain", path)], results[("vm", path)]
        if plain[0] != 255 or "FATAL ERROR" not in plain[1] or vm != plain:
            failures += 1
            print(f"STOPS {os.path.basename(path)}: plain exit {plain[0]}, vm exit {vm[0]}\n"
                  f"--- plain\n{plain[1][:1500]}--- vm\n{vm[1][:1500]}")
    failures += check_isolation(build)
    print(f"{len(same)} scripts agree, {len(differ)} differences pinned, {len(stops)} stops alike, "
          f"{failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
