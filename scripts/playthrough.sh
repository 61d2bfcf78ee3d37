#!/usr/bin/env bash
# Lets the bot play the game and plays its record back through the executable:
#
#   scripts/playthrough.sh MODE [FRAMES]     MODE: story, endless or timeattack
#
# The bot (test_Game's GamePlaythrough.DISABLED_Record) plays MODE from the title
# through the input layer for FRAMES frames (30000 by default for the story, whose
# bot reaches its game-over room at about 24,000; 20000 for the others; a story or
# time attack run stops earlier at its game-over room), then leaves with Escape,
# recording every frame's input. The same input is fed again through the
# window's handlers while the runner records it, which must give the same file
# byte for byte (the executable cannot record while it plays back). The record is
# then played back by `tindral -noaudio -playback FILE` (offscreen) twice, each
# in a fresh save area holding the settings file the mode starts from. Prints
# the rooms reached, the score, the frame-time figures of the bot's run, the
# run-time errors of the playbacks and whether both playbacks gave identical
# logs and settings files; a story must reach the game-over room after the
# outro with the beaten story in the settings file. Exit code 0 only when
# every check holds. KEEP=1 keeps the work folder (its run.rec is what
# bench_playthrough times).
#
# BUILD_DIR (default build-test): the test build, which this script brings
# up to date (test_Game and tindral) before it starts.
set -euo pipefail

mode=${1:?usage: scripts/playthrough.sh story|endless|timeattack [FRAMES]}
default_frames=20000
[[ "$mode" == story ]] && default_frames=30000
frames=${2:-$default_frames}
case "$mode" in story | endless | timeattack) ;; *) echo "unknown mode: $mode" >&2; exit 2 ;; esac
[[ "$frames" =~ ^[0-9]+$ ]] || { echo "FRAMES must be a number: $frames" >&2; exit 2; }

src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$src/build-test}
# The same build as the tests' (scripts/test.sh): built once, shared.
BUILD_DIR=$build bash "$src/scripts/build-test.sh" test_Game tindral

work=$(mktemp -d "${TMPDIR:-/tmp}/playthrough.XXXXXX")
[[ "${KEEP:-0}" == 1 ]] || trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null

python3 "$src/tests/Game/playthrough_save.py" "$work/score.ini" "$mode"
settings=""
[[ -f "$work/score.ini" ]] && settings="$work/score.ini"

echo "== recording $mode, $frames frames"
PLAYTHROUGH_MODE=$mode PLAYTHROUGH_FRAMES=$frames PLAYTHROUGH_OUT=$work/run.rec \
  PLAYTHROUGH_REPORT=$work/bot.txt PLAYTHROUGH_SETTINGS=$settings \
  "$build/test_Game" --gtest_filter=GamePlaythrough.DISABLED_Record --gtest_also_run_disabled_tests \
  >"$work/record.txt" 2>&1 || { tail -50 "$work/record.txt"; echo "the bot's run failed" >&2; exit 1; }

recorded=$(($(stat -c %s "$work/run.rec") / 2939))

# The executable cannot record while it plays back: the same input is fed
# again through the window's handlers in process while the runner records it.
echo "== recording the record's input again"
PLAYTHROUGH_IN=$work/run.rec PLAYTHROUGH_OUT=$work/again.rec PLAYTHROUGH_SETTINGS=$settings \
  "$build/test_Game" --gtest_filter=GamePlaythrough.DISABLED_Rerecord --gtest_also_run_disabled_tests \
  >"$work/rerecord.txt" 2>&1 || { tail -50 "$work/rerecord.txt"; echo "the re-recording failed" >&2; exit 1; }
same_record=no
cmp -s "$work/run.rec" "$work/again.rec" && same_record=yes
# A hang guard well past the playback's length: a sanitizer build on a busy
# machine plays back at well under the room's speed (17 frames a second seen).
guard=$((recorded / 4 + 300))

play() {
  local dir=$work/play$1
  mkdir -p "$dir/Tindral"
  [[ -n "$settings" ]] && cp "$settings" "$dir/Tindral/score.ini"
  local start=$(date +%s.%N) code=0
  XDG_DATA_HOME=$dir XDG_CONFIG_HOME=$dir timeout -k 10 "$guard" \
    "$build/tindral" -noaudio -playback "$work/run.rec" >"$dir/out.txt" 2>&1 || code=$?
  echo "$code $(awk -v a="$start" -v b="$(date +%s.%N)" "BEGIN { print b - a }")" >"$dir/status"
}

echo "== playing back $recorded record frames twice"
play 1 &
play 2 &
wait

python3 - "$work" "$build/game/GameResources.h" "$recorded" "$same_record" "$mode" <<'EOF'
import configparser, os, re, sys
work, resources, recorded, same_record, mode = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
names = {}
for m in re.finditer(r"inline constexpr int32_t (room\w+) = (\d+);", open(resources).read()):
    names[int(m.group(2))] = m.group(1)
bot = open(os.path.join(work, "bot.txt")).read().splitlines()[1]
rooms = re.search(r"rooms (.*?),", bot).group(1).split()
print("rooms reached (first frame):", ", ".join("%s@%s" % (names.get(int(r.split("@")[0]), r), r.split("@")[1]) for r in rooms))
print("bot run:", bot.split(", rooms")[0])
ok = True
plays = []
for k in (1, 2):
    d = os.path.join(work, "play%d" % k)
    code, secs = open(os.path.join(d, "status")).read().split()
    log = open(os.path.join(d, "out.txt"), errors="replace").read()
    ini = open(os.path.join(d, "Tindral", "score.ini"), "rb").read() if os.path.exists(os.path.join(d, "Tindral", "score.ini")) else b""
    errors = log.count("ERROR")
    ended_itself = "Playback ended" not in log
    print("playback %d: exit %s, %.1f s (%.1f frames/s), run-time errors %d, game ended within its record: %s"
          % (k, code, float(secs), recorded / max(float(secs), 1e-9), errors, "yes" if ended_itself else "no"))
    ok = ok and code == "0" and errors == 0 and ended_itself
    # The exit's frame-rate figures are real time: the rest must match.
    plays.append((re.sub(r"(minFPS, maxFPS, avgFPS\n)[^\n]*", r"\1(frame rates)", log), ini))
c = configparser.ConfigParser()
c.read_string(plays[0][1].decode("utf-8", "replace"))
print("settings file afterwards:", {s: dict(c[s]) for s in c.sections()})
same = plays[0] == plays[1]
print("identical logs and settings files:", "yes" if same else "NO")
print("the replay's record identical to the bot's:", same_record)
ok = ok and same_record == "yes"
if mode == "story":
    # The story's end is the game-over room after the outro, with its records kept.
    reached = [names.get(int(r.split("@")[0]), r) for r in rooms]
    for want in ("roomLevelStart", "roomLevelElevator", "roomBoss", "roomOutro1", "roomGameOver"):
        if want not in reached:
            print("the story did not reach", want)
            ok = False
    cut = c["cutscenes"] if c.has_section("cutscenes") else {}
    if float(cut.get("varioDefeat", "0")) < 1:
        print("the settings file does not record the beaten story")
        ok = False
    save = c["save1"] if c.has_section("save1") else {}
    if float(save.get("score", "0")) <= 0:
        print("the settings file does not record the story's score")
        ok = False
sys.exit(0 if ok and same else 1)
EOF
