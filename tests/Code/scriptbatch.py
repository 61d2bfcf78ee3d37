"""Runs many scripts through one `scriptrun --batch` process: a start of the
sanitizer build costs more than most scripts do. Each run gets a world of its
own (the tool resets the process state between runs)."""
import os
import subprocess

END = "\x1escriptrun exit "


def run_all(build, jobs, timeout=600):
    """jobs: lists of words (a mode such as "--vm", then files). Returns one
    (exit status, standard output) per job, in order."""
    text = "".join("\t".join(words) + "\n" for words in jobs)
    for words in jobs:
        if any("\t" in w or "\n" in w for w in words):
            raise ValueError("a tab or a line break in %r" % (words,))
    out = subprocess.run([os.path.join(build, "scriptrun"), "--batch"], input=text,
                         capture_output=True, text=True, timeout=timeout)
    if out.returncode != 0:
        raise RuntimeError("scriptrun --batch exit %d\n%s%s" % (out.returncode, out.stdout[-2000:],
                                                               out.stderr[-2000:]))
    results, rest = [], out.stdout
    for _ in jobs:
        at = rest.find(END)
        if at < 0:
            raise RuntimeError("scriptrun --batch ended after %d of %d runs\n%s%s"
                               % (len(results), len(jobs), rest[-2000:], out.stderr[-2000:]))
        line_end = rest.index("\n", at)
        results.append((int(rest[at + len(END):line_end]), rest[:at]))
        rest = rest[line_end + 1:]
    if rest:
        raise RuntimeError("scriptrun --batch printed after its last run: %r" % rest[:500])
    return results
