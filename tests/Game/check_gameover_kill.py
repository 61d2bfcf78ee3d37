"""Kills the game-over screen of a run with new album pieces at random steps
(20 runs, SIGKILL) and checks the settings file each time: it reads whole with
configparser, keeps every seeded value, and holds every piece the screen had
handed out before the kill.

Usage: check_gameover_kill.py BUILD_DIR
"""
import configparser
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile

SEED = """[options]\r\nresW=1280.000000\r\nparticles=0.660000\r\n[save1]\r\nscore=9000.000000\r\n\
[cd0]\r\npiece0=1.000000\r\n[cutscenes]\r\ntutorial=1.000000\r\n"""
SEEDED = {("options", "resW"): 1280.0, ("options", "particles"): 0.66, ("save1", "score"): 9000.0,
          ("cd0", "piece0"): 1.0, ("cutscenes", "tutorial"): 1.0}
NEW = "0.1 0.2"  # album 0 quarters 1 and 2 fly in (the album stays incomplete)
RUNS = 20
LAST_LANDING = 640  # the new pieces land around step 575 and 590


def run_once(exe, seed_file, root, kill_at, rng):
    # The killed program never removes its own temporary home or folder: it
    # gets both inside this check's folder instead, removed with it.
    env = dict(os.environ, TINDRAL_TEST_ROOT=root, TMPDIR=root, TINDRAL_KILL_SEED=seed_file, TINDRAL_KILL_NEW=NEW, SDL_VIDEODRIVER="offscreen",
               ALSOFT_DRIVERS="null", ASAN_OPTIONS="detect_leaks=0", TINDRAL_BUILD_DIR=os.path.dirname(exe))
    proc = subprocess.Popen([exe, "--gtest_filter=GameOverKillTarget.*"], stdout=subprocess.PIPE, env=env,
                            text=True)
    save = None
    handed = set()
    killed = False
    for line in proc.stdout:
        line = line.strip()
        if line.startswith("save "):
            save = line[5:]
        elif line.startswith("handed "):
            handed.add(line[7:])
        elif (line == "room" and kill_at < 0) or line == "frame %d" % kill_at:
            # Mid-step: the process runs on while the signal is on its way.
            if kill_at < 0:
                for _ in range(rng.randrange(2000)):
                    pass
            proc.send_signal(signal.SIGKILL)
            killed = True
            break
    proc.stdout.close()
    proc.wait()
    return save, handed, killed, proc.returncode


def check_file(path, handed, what):
    cp = configparser.ConfigParser(strict=True)
    cp.optionxform = str
    with open(path, encoding="ascii") as f:
        cp.read_file(f)  # a torn file fails here (or loses a seeded key below)
    for (section, key), value in SEEDED.items():
        if abs(float(cp[section][key]) - value) > 1e-9:
            raise AssertionError("%s: %s.%s is %s" % (what, section, key, cp[section][key]))
    for piece in handed:
        album, quarter = piece.split(".")
        got = cp.get("cd" + album, "piece" + quarter, fallback=None)
        if got is None or float(got) != 1.0:
            raise AssertionError("%s: piece %s handed out but not saved" % (what, piece))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build-test"
    exe = os.path.join(build, "test_Game")
    if not os.path.exists(exe):
        print("no test_Game in", build)
        return 1
    rng = random.Random(int(os.environ.get("TINDRAL_KILL_RANDOM", "4545")))
    work = tempfile.mkdtemp()
    failures = 0
    try:
        seed_file = os.path.join(work, "seed.ini")
        with open(seed_file, "w", newline="") as f:
            f.write(SEED)
        # A few kills while the screen starts and writes; the rest anywhere up
        # to the last landing, and a few after it.
        points = [-1] * 3 + [0, 1] + [rng.randrange(2, LAST_LANDING) for _ in range(RUNS - 8)] + \
                 [rng.randrange(560, LAST_LANDING + 40) for _ in range(3)]
        all_handed = set()
        for n, kill_at in enumerate(points):
            root = os.path.join(work, "run%d" % n)
            os.mkdir(root)
            save, handed, killed, code = run_once(exe, seed_file, root, kill_at, rng)
            what = "run %d (kill at %s)" % (n, "the room's start" if kill_at < 0 else "step %d" % kill_at)
            if not killed or save is None:
                print("FAIL", what, "did not reach its kill point, exit", code)
                failures += 1
                continue
            try:
                check_file(save, handed, what)
                all_handed |= handed
            except Exception as e:  # noqa: BLE001 - any failure to read is a finding
                print("FAIL", what, e)
                failures += 1
            shutil.rmtree(os.path.dirname(os.path.dirname(save)), ignore_errors=True)
        if not {"0.1", "0.2"} <= all_handed:
            print("FAIL: no run saw the new pieces handed out:", sorted(all_handed))
            failures += 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d runs, %d failures" % (RUNS, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
