#!/usr/bin/env python3
"""The frames dearest in every run: each tick's minimum over several runs'
TINDRAL_PLAYTHROUGH_TIMES files ("tick ms faults" a line), the ten highest.

A frame the machine's load delayed once is cheap in another run; a frame whose
own work is dear is dear in all of them.

    tick_minimum.py run1.logic run2.logic run3.logic [COUNT]
"""
import sys


def main(argv):
    paths = [a for a in argv[1:] if not a.isdigit()]
    count = next((int(a) for a in argv[1:] if a.isdigit()), 10)
    if not paths:
        print(__doc__.strip())
        return 2
    best = {}
    for path in paths:
        with open(path) as f:
            for line in f:
                tick, ms, faults = line.split()
                tick, ms, faults = int(tick), float(ms), int(faults)
                if tick not in best or ms < best[tick][0]:
                    best[tick] = (ms, faults)
    ms = sorted(v[0] for v in best.values())
    print("%d ticks over %d runs, minimum per tick: median %.3f ms, 99th %.3f ms, 99.9th %.3f ms, worst %.3f ms"
          % (len(ms), len(paths), ms[len(ms) // 2], ms[len(ms) * 99 // 100], ms[len(ms) * 999 // 1000], ms[-1]))
    worst = sorted(best.items(), key=lambda kv: -kv[1][0])[:count]
    print("  worst (tick ms faults):", "; ".join("%d %.3f %df" % (t, v[0], v[1]) for t, v in worst))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
