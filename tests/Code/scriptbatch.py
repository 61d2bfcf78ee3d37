"""Runs many scripts through `scriptrun --batch`: starting the sanitizer build's
executable costs more than most scripts do. The tool resets the process state
between runs, as between test cases; a run that ends the process (a fatal error)
gets the process's exit status and output, and a new batch runs the rest."""
import os
import subprocess

END = "\x1escriptrun exit "


def run_all(build, jobs, timeout=600):
    """jobs: lists of words (a mode such as "--vm", then files). Returns one
    (exit status, standard output) per job, in order."""
    for words in jobs:
        if any("\t" in w or "\n" in w for w in words):
            raise ValueError("a tab or a line break in %r" % (words,))
    results = []
    while len(results) < len(jobs):
        left = jobs[len(results):]
        out = subprocess.run([os.path.join(build, "scriptrun"), "--batch"],
                             input="".join("\t".join(words) + "\n" for words in left),
                             capture_output=True, text=True, timeout=timeout)
        rest = out.stdout
        while True:
            at = rest.find(END)
            if at < 0:
                break
            line_end = rest.index("\n", at)
            results.append((int(rest[at + len(END):line_end]), rest[:at]))
            rest = rest[line_end + 1:]
        if out.returncode == 0:
            if rest or len(results) != len(jobs):
                raise RuntimeError("scriptrun --batch ended after %d of %d runs: %r%s"
                                   % (len(results), len(jobs), rest[:500], out.stderr[-2000:]))
        else:
            # The run under way ended the process: its status is the process's.
            results.append((out.returncode, rest))
    return results
