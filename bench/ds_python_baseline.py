"""The work of bench/DataStructures.cpp done by python's list and dict, timed
in one run. Prints one line per task: its name and the best seconds of a few
rounds.

Usage: python3 ds_python_baseline.py <n keys> <finds> <grid side>
"""
import sys
import time

n, finds, side = (int(a) for a in sys.argv[1:4])
keys = ["key_%d" % i for i in range(n)]


def best(f, rounds=3):
    times = []
    for _ in range(rounds):
        t = time.perf_counter()
        f()
        times.append(time.perf_counter() - t)
    return min(times)


def list_add_find():
    lst = []
    for i in range(n):
        lst.append(float(i))
    step = n // finds
    for j in range(finds):
        lst.index(float(j * step))


def map_set_get():
    d = {}
    for i, k in enumerate(keys):
        d[k] = float(i)
    total = 0.0
    for k in keys:
        total += d[k]


def grid_regions():
    g = [[0.0] * side for _ in range(side)]
    for col in g:
        for y in range(side):
            col[y] += 1.0
    h = side // 2
    for x in range(h):
        col = g[x]
        for y in range(h):
            col[y] = 5.0
    s = 0.0
    for col in g:
        for v in col:
            s += v


for name, f in (("list_add_find", list_add_find), ("map_set_get", map_set_get), ("grid_regions", grid_regions)):
    print(name, best(f))
