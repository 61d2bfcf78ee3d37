#!/usr/bin/env python3
"""A model of the story levels' scenes and effects, written from their rules and
the frame's order of phases, checking the frames the game world recorded (one
JSON object per line: "case", the inputs, and "trace", one list per traced value,
entry k being the value after frame k + 1). Prints "checked N" when every record
agrees, else one line per difference.

The frame's order: animation (animation-end events), alarms (for alarm 0 to 11,
every instance: a set alarm is lowered by 1 and fires at 0, so an alarm with a
higher number set by an alarm event counts down in the same phase), step, path
motion (end of path), draw. Each phase walks the objects by index, each
object's instances in the room's order."""
import configparser
import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from script_model import EPSILON, f32, tween_ease_in  # noqa: E402

GONE = -99999.0


def lt(a, b):
    return a - b < -EPSILON


def gt(a, b):
    return a - b > EPSILON


def le(a, b):
    return not gt(a, b)


def clamp(v, lo, hi):
    return lo if v < lo else (hi if v > hi else v)


class Alarms:
    """One instance's twelve alarms, counted down as the alarm phase does."""

    def __init__(self):
        self.a = [-1] * 12

    def tick(self, index):
        if self.a[index] < 0:
            return False
        self.a[index] -= 1
        return self.a[index] == 0


def alarm_phase(instances):
    """instances: list of (Alarms, handler) in the room's order; handler(a)."""
    for a in range(12):
        for alarms, handler in instances:
            if alarms.tick(a):
                handler(a)


class Anim:
    """An animated sprite: the index moves by the speed (single precision) at the
    frame's start; past the last frame it wraps and the end event is due."""

    def __init__(self, frames, speed):
        self.frames, self.speed, self.index = frames, f32(speed), 0.0

    def set(self, frames, speed):
        self.frames, self.speed, self.index = frames, f32(speed), 0.0

    def advance(self):
        self.index = f32(self.index + self.speed)
        if int(self.index) >= self.frames:
            self.index = f32(self.index - self.frames)
            return True
        return False


class Checker:
    def __init__(self, name):
        self.name, self.bad = name, []

    def eq(self, what, frame, got, want, tol=1e-9):
        if abs(got - want) > tol:
            self.bad.append("%s: %s after frame %d: got %r, model %r" % (self.name, what, frame, got, want))
            return False
        return True


def first_frame(values, want):
    for k, v in enumerate(values):
        if v == want:
            return k + 1
    return None


# ---- The first level's opening ----------------------------------------------------

# pathLevel1Intro: smooth, open, precision 4; (x, y, speed in percent).
INTRO_PATH = [(528, 880, 100), (608, 912, 100), (672, 960, 200), (717, 1011, 300), (744, 1062, 300)]


class SmoothPath:
    """An open smooth path as the runner computes it: quadratic segments between
    the sides' midpoints, subdivided to the precision's depth (points stored as
    floats), lengths summed in single precision."""

    def __init__(self, points, precision):
        pts = [tuple(f32(v) for v in p) for p in points]
        self.pts = [pts[0]]
        for i in range(1, len(pts) - 1):
            a, b, c = pts[i - 1], pts[i], pts[i + 1]
            start = tuple(f32((a[k] + b[k]) / 2) for k in range(3))
            end = tuple(f32((b[k] + c[k]) / 2) for k in range(3))
            self.subdivide(precision, start, b, end)
        self.pts.append(pts[-1])
        self.lengths = [0.0]
        for i in range(1, len(self.pts)):
            dx = f32(self.pts[i][0] - self.pts[i - 1][0])
            dy = f32(self.pts[i][1] - self.pts[i - 1][1])
            d = f32(math.sqrt(f32(f32(dx * dx) + f32(dy * dy))))
            self.lengths.append(f32(self.lengths[-1] + d))
        self.length = self.lengths[-1]

    def subdivide(self, depth, s, c, e):
        if depth == 0:
            return
        m = tuple(f32((s[k] + 2 * c[k] + e[k]) / 4) for k in range(3))
        if (s[0] - c[0]) ** 2 + (s[1] - c[1]) ** 2 > 16:
            self.subdivide(depth - 1, s, tuple(f32((s[k] + c[k]) / 2) for k in range(3)), m)
        self.pts.append(m)
        if (c[0] - e[0]) ** 2 + (c[1] - e[1]) ** 2 > 16:
            self.subdivide(depth - 1, m, tuple(f32((c[k] + e[k]) / 2) for k in range(3)), e)

    def speed_at(self, pos):
        if pos <= 0:
            return self.pts[0][2]
        if pos >= 1:
            return self.pts[-1][2]
        d = f32(self.length * pos)
        i = next((j for j in range(len(self.pts) - 1) if self.lengths[j + 1] > d), len(self.pts) - 2)
        l0, l1 = self.lengths[i], self.lengths[i + 1]
        if l0 == l1:
            return self.pts[i][2]
        t = (d - l0) / (l1 - l0)
        return self.pts[i][2] + (self.pts[i + 1][2] - self.pts[i][2]) * t

def opening(rec, c):
    tr, spr = rec["trace"], rec["sprites"]
    n = len(tr["speed"])
    seen, skip, first = rec["seen"], rec["skip"], rec["first"]
    path = SmoothPath(INTRO_PATH, 4)
    landing = None
    al = Alarms()
    al.a[0], al.a[1] = 140, 260
    st = {"speed": 1.0, "fade_in": False, "broke": False, "skipped": False, "sprite": "jump",
          "burst": None, "rise": None, "gone": None, "cut": 0, "hud": 0, "pos": None, "path_speed": 0.0}
    anim = Anim(6, 0)

    vario = rec.get("vario", 0)

    def fire(a):
        if a == 0:
            st["broke"], st["burst"], st["cut"] = True, frame, 1
            st["pos"], st["path_speed"] = 0.0, 18.0
            if not st["fade_in"]:
                st["speed"] = 0.025
        elif a == 1:
            st["fade_in"] = True
        elif a == 2:
            st["sprite"], st["rise"], st["cut"], st["hud"] = "rise", frame, 0, 1
            anim.set(5, 0.2)
        elif a == 4:
            st["sprite"] = "equip"
            anim.set(5, 0.2)
            al.a[5] = 60
        elif a == 5 and vario:
            st["sprite"] = "after"
            anim.set(5, 0.2)

    for frame in range(1, n + 1):
        if st["gone"] is None:
            if st["sprite"] in ("land", "rise", "equip", "after") and anim.advance():
                if st["sprite"] == "land":
                    if vario:
                        al.a[4] = 30
                    elif st["skipped"]:
                        if al.a[2] <= 0:
                            al.a[2] = 1
                    elif al.a[2] <= 0:
                        al.a[2] = 120
                    anim.speed, anim.index = 0.0, 1.0
                elif st["sprite"] == "rise":
                    st["gone"] = frame
                elif st["sprite"] == "equip":
                    anim.speed, anim.index = 0.0, 4.0
                elif al.a[2] <= 0:
                    al.a[2] = 1
            if st["gone"] is None:
                alarm_phase([(al, fire)])
                if st["sprite"] == "jump":
                    st["path_speed"] = f32(st["speed"] * 18)
                if st["fade_in"] and lt(st["speed"], 1):
                    st["speed"] = clamp(st["speed"] + 0.01, 0, 1)
                if seen and not vario and not st["skipped"] and frame == skip:
                    st["skipped"] = True
                    if st["broke"]:
                        st["fade_in"], st["speed"] = True, 1.0
                    elif al.a[0] > 0:
                        al.a[0], st["fade_in"] = 1, True
                    # The controller (object 1) has stepped before the character: the clock
                    # stands one tick before the first spawn and reaches it in the next step.
                    c.eq("clock at the skip", frame, tr["ticksDecimal"][frame - 1], first - 1)
                    if frame < n:
                        c.eq("clock after the skip", frame + 1, tr["ticksDecimal"][frame], first - 1 + 1.0)
                # The motion phase: one step along the path, the landing at its end.
                if st["pos"] is not None and landing is None:
                    step = st["path_speed"] * path.speed_at(st["pos"]) / 100
                    st["pos"] = f32(st["pos"] + step / path.length)
                    if st["pos"] >= 1:
                        landing = frame
                        st["sprite"], st["speed"], st["fade_in"] = "land", 1.0, False
                        anim.set(2, 0.2)
        k = frame - 1
        burst = st["burst"]
        c.eq("window sprite", frame, tr["window"][k], spr["broken"] if burst else spr["window"])
        c.eq("game speed", frame, tr["speed"][k], st["speed"])
        if burst:
            c.eq("flash fall per step", frame, tr["flashPer"][k], 0.01)
            if st["rise"] is None:
                c.eq("cut-scene flag", frame, tr["cutscene"][k], 1)
        c.eq("HUD shown", frame, tr["showHud"][k], st["hud"])
        shown = 1 if st["gone"] else 0
        c.eq("player visible", frame, tr["visible"][k], shown)
        c.eq("player can move", frame, tr["canMove"][k], shown)
        if st["gone"]:
            c.eq("character gone", frame, tr["char"][k], GONE)
        elif st["rise"]:
            c.eq("rising sprite", frame, tr["char"][k], spr["rise"])
        elif st["sprite"] in ("equip", "after"):
            c.eq("mask sprite", frame, tr["char"][k], spr[st["sprite"]])
        elif landing == frame or (st["sprite"] == "land" and landing):
            c.eq("landing sprite", frame, tr["char"][k], spr["land"])
        elif burst:
            c.eq("leaping sprite", frame, tr["char"][k], spr["jump"])
    if landing is None or st["gone"] is None:
        c.bad.append("opening: the character never landed or handed over within %d frames" % n)
    if skip and seen and not vario and st["burst"] is not None and skip < 140:
        c.eq("burst frame after an early skip", 0, st["burst"], skip + 1)
    if rec.get("ini"):
        cfg = configparser.ConfigParser()
        cfg.read(rec["ini"])
        got = float(cfg.get("cutscenes", "firstCutscene", fallback="0"))
        c.eq("settings file's firstCutscene", n, got, 1)
    if vario and st["rise"] is None:
        c.bad.append("opening: the mask scene never ended")
    rec["_events"] = {"burst": st["burst"], "landing": landing, "rise": st["rise"], "gone": st["gone"]}


# ---- The first level's closing and lift ride ----------------------------------------

def closing(rec, c):
    tr = rec["trace"]
    n = len(tr["speed"])
    mgr, lift = Alarms(), Alarms()
    mgr.a[0] = 60  # set by the user event, before frame 1
    st = {"cog": 12.0, "per": 0.5, "flash": 0.05, "gs": 1.0, "vis": False, "y": 0.0, "v": 0.0,
          "fade": False, "room": None, "burst": None, "strikes": [0]}

    def fire_mgr(a):
        if a in (0, 1):
            st["cog"] = 12.0
            mgr.a[a + 1] = 45 if a == 0 else 70
        elif a == 2:
            st["cog"], st["per"], st["flash"] = 8.0, 0.0, 0.025
            mgr.a[3] = 120
        elif a == 3:
            st.update(vis=True, y=f32(1200), v=-24.0, gs=0.025, flash=0.1, burst=frame)
            lift.a[0], lift.a[1] = 120, 130
            mgr.a[4] = 600
            return
        elif a == 4:
            st["room"] = st["room"] or frame
            return
        st["strikes"].append(frame)

    def fire_lift(a):
        if a == 0:
            st["fade"] = True

    for frame in range(1, n + 1):
        alarm_phase([(mgr, fire_mgr), (lift, fire_lift)])
        if gt(st["cog"], 0):
            st["cog"] -= st["per"]
            if lt(st["cog"], 0):
                st["cog"] = 0.0
        if st["vis"] and st["room"] is None:
            gs = st["gs"]
            st["y"] = f32(st["y"] + st["v"] * gs)
            if st["fade"] and lt(gs, 1):
                st["gs"] = gs = clamp(gs + 0.01, 0, 1)
            st["v"] -= gs * 0.5
            if lt(st["v"], -32):
                st["v"] = -32.0
            if lt(st["y"], -2500):
                st["room"] = frame
        k = frame - 1
        changed = st["room"] is not None
        c.eq("room", frame, tr["room"][k], rec["rooms"]["elevator"] if changed else rec["rooms"]["start"])
        if changed:
            break
        c.eq("cog's angle speed", frame, tr["cogSpeed"][k], st["cog"])
        c.eq("flash fall per step", frame, tr["flashPer"][k], st["flash"])
        c.eq("lift shown", frame, tr["liftVisible"][k], 1 if st["vis"] else 0)
        c.eq("game speed", frame, tr["speed"][k], st["gs"])
        if st["vis"]:
            c.eq("lift's y", frame, tr["liftY"][k], st["y"], 1e-3)
        want_debris = 75 if st["burst"] == frame else (0 if st["burst"] is None else None)
        if want_debris is not None:
            c.eq("lift debris", frame, tr["debris"][k], want_debris)
    if st["room"] is None:
        c.bad.append("closing: no room change within %d frames" % n)
    c.eq("carried score", 0, rec["scoreAfter"], rec["scoreSet"])
    rec["_events"] = {"strikes": st["strikes"], "burst": st["burst"], "room": st["room"]}


# ---- The lift level's end -----------------------------------------------------------

def lift_end(rec, c):
    tr = rec["trace"]
    n = len(tr["y"])
    al = Alarms()
    st = {"y": f32(rec["y0"]), "v": 0.0, "off": False, "hand": None, "room": None}

    def fire(a):
        if a == 0:
            al.a[1] = 90
        elif a == 1:
            st["room"] = frame

    for frame in range(1, n + 1):
        alarm_phase([(al, fire)])
        if st["room"] is None:
            st["v"] -= 0.025
            if lt(st["y"], -256) and not st["off"]:
                st["off"], st["hand"] = True, frame
                al.a[0] = 90
            st["y"] = f32(st["y"] + st["v"])
        k = frame - 1
        changed = st["room"] is not None
        c.eq("room", frame, tr["room"][k], rec["rooms"]["boss"] if changed else rec["rooms"]["elevator"])
        if changed:
            break
        c.eq("lift's y", frame, tr["y"][k], st["y"], 1e-3)
        c.eq("hand-over begun", frame, tr["offscreen"][k], 1 if st["off"] else 0)
        c.eq("black fades", frame, tr["fades"][k], 1 if st["off"] else 0)
    if st["room"] is None:
        c.bad.append("lift end: no room change within %d frames" % n)
    c.eq("carried score", 0, rec["scoreAfter"], rec["scoreSet"])
    c.eq("carried multiplier", 0, rec["multAfter"], rec["multSet"])
    rec["_events"] = {"hand": st["hand"], "room": st["room"]}


# ---- The boss room's opening -------------------------------------------------------

def boss(rec, c):
    tr = rec["trace"]
    n = len(tr["camPer"])
    ta = rec["timeAttack"]
    al = Alarms()
    al.a[0], al.a[3] = (240 if ta else 120), 1
    st = {"per": rec["camPer0"], "target": rec["target0"], "shown": 0, "move": 0, "active": 0, "gone": None,
          "rising": False, "cut": 1, "hud": 0}
    anim = Anim(10, 0.08)

    def fire(a):
        if a == 3:
            st["per"], st["target"] = 0.006, 100062
        elif a == 0:
            st["rising"] = True
            anim.set(5, 0.12)
        elif a == 1:
            st["target"] = rec["objPhil"]
            al.a[2] = 120 if ta else 240
            st["per"] = 0.02 if ta else 0.01
        elif a == 2:
            st["target"] = rec["objFocusPoint"]
            st["per"] = 0.04 if ta else 0.02
            st.update(move=1, active=1, cut=0, hud=1, gone=frame)

    for frame in range(1, n + 1):
        if st["gone"] is None:
            if anim.advance() and st["rising"]:
                st["shown"] = 1
                al.a[1] = 60 if ta else 120
                anim.speed = 0.0
            alarm_phase([(al, fire)])
        k = frame - 1
        c.eq("camera's factor per step", frame, tr["camPer"][k], st["per"])
        c.eq("camera's target", frame, tr["camTarget"][k], st["target"])
        c.eq("boss active", frame, tr["active"][k], st["active"])
        c.eq("player visible", frame, tr["visible"][k], st["shown"])
        c.eq("player can move", frame, tr["canMove"][k], st["move"])
        c.eq("level started", frame, tr["levelStarted"][k], st["move"])
        c.eq("cut-scene flag", frame, tr["cutscene"][k], st["cut"])
        c.eq("HUD shown", frame, tr["showHud"][k], st["hud"])
        if st["gone"]:
            c.eq("character gone", frame, tr["char"][k], 0)
    if st["gone"] is None:
        c.bad.append("boss: the fight never started within %d frames" % n)
    rec["_events"] = {"fight": st["gone"]}


# ---- The clock cog ------------------------------------------------------------------

def cog(rec, c):
    tr = rec["trace"]
    s, per = rec["speed"], 0.5
    angle, img = rec["angle"], rec["imageAngle"]
    x = y = None
    for frame in range(1, min(len(tr["angle"]), rec.get("frames", 1 << 30)) + 1):
        if gt(s, 0):
            s -= per
            if lt(s, 0):
                s = 0.0
            img = f32(img + s * 4)
            angle += s
            rad = angle * math.pi / 180.0
            x = f32(877 + f32(math.sin(f32(rad))) * 60)
            y = f32(1268 + f32(math.cos(f32(rad))) * 60)
        k = frame - 1
        c.eq("cog's angle", frame, tr["angle"][k], angle, 1e-9)
        c.eq("cog's image angle", frame, tr["imageAngle"][k], img, 1e-3)
        if x is not None:
            c.eq("cog's x", frame, tr["x"][k], x, 1e-3)
            c.eq("cog's y", frame, tr["y"][k], y, 1e-3)


# ---- Effects ------------------------------------------------------------------------

def gone_from(c, name, exists, frame_gone):
    for k, e in enumerate(exists):
        want = 0 if frame_gone is not None and k + 1 >= frame_gone else 1
        if not c.eq(name + " alive", k + 1, e, want):
            return


def circle(rec, c):
    tr = rec["trace"]
    r, a, gone = 1.0, 1.0, None
    for frame in range(1, len(tr["exists"]) + 1):
        if gone is None:
            if lt(r, 4000):
                r += r * 1.5
            else:
                a -= 0.05
                if le(a, 0):
                    gone = frame
        if gone is None:
            c.eq("circle radius", frame, tr["radius"][frame - 1], r, 1e-6 * r)
            c.eq("circle alpha", frame, tr["alpha"][frame - 1], a, 1e-9)
    gone_from(c, "circle flash", tr["exists"], gone)
    c.eq("circle flash lifetime", 0, gone or 0, 30)


def small(rec, c):
    tr = rec["trace"]
    f, gone = 0.0, None
    for frame in range(1, len(tr["exists"]) + 1):
        if gone is None:
            if lt(f, 1):
                f += 0.1
                c.eq("small flash radius", frame, tr["radius"][frame - 1], 128 - 128 * tween_ease_in(f), 1e-6)
            else:
                gone = frame
    gone_from(c, "small flash", tr["exists"], gone)
    c.eq("small flash lifetime", 0, gone or 0, 11)


def screen_flash(rec, c):
    tr = rec["trace"]
    a, gone, fade_at = 0.0, None, rec["fadeAfter"]
    for frame in range(1, len(tr["exists"]) + 1):
        if gone is None:
            if frame > fade_at:
                if gt(a, 0):
                    a = f32(a - 0.05)
                    if le(a, 0):
                        gone = frame
            elif lt(a, 0.75):
                a = f32(a + 0.05)
        if gone is None:
            c.eq("screen flash alpha", frame, tr["alpha"][frame - 1], a, 1e-6)
    gone_from(c, "screen flash", tr["exists"], gone)
    c.eq("screen flash hold", 0, tr["alpha"][fade_at - 1], 0.75, 1e-6)


def screen_fade(rec, c):
    tr = rec["trace"]
    t, m, gone = rec["max"], rec["max"], None
    for frame in range(1, len(tr["exists"]) + 1):
        if gone is None:
            t -= 1
            if le(t, 0) and int(rec["destroyOnEnd"]) != 0:
                gone = frame
        if gone is None:
            want = 1 - t / m if rec["kind"] == "fade" else t / m
            c.eq("fade timer", frame, tr["timer"][frame - 1], t)
            c.eq("fade alpha drawn", frame, tr["alpha"][frame - 1], want, 1e-12)
    gone_from(c, rec["kind"], tr["exists"], gone)
    c.eq(rec["kind"] + " lifetime", 0, gone or 0, rec["lifetime"])


def explode(rec, c):
    tr = rec["trace"]
    anim = Anim(rec["frames1"], rec["speed1"])
    stage, switch, gone = 1, None, None
    for frame in range(1, len(tr["exists"]) + 1):
        if gone is None and anim.advance():
            if stage == 1:
                stage, switch = 2, frame
                anim.set(rec["frames2"], tr["speed"][frame - 1])
                c.eq("second stage sprite", frame, tr["sprite"][frame - 1], rec["sprite2"])
                c.eq("second stage angle", frame, tr["angle"][frame - 1], 0)
                if abs(tr["xscale"][frame - 1]) != 2 or tr["yscale"][frame - 1] != 2:
                    c.bad.append("explode: second stage scale %r, %r" % (tr["xscale"][frame - 1], tr["yscale"][frame - 1]))
                if not 0.2 <= tr["speed"][frame - 1] < 0.3:
                    c.bad.append("explode: second stage speed %r" % tr["speed"][frame - 1])
            else:
                gone = frame
    if switch is None or gone is None:
        c.bad.append("explode: stages did not end (switch %r, gone %r)" % (switch, gone))
    gone_from(c, "explosion", tr["exists"], gone)


def anim_once(rec, c):
    tr = rec["trace"]
    anim = Anim(rec["frames"], rec["speed"])
    a, fading, gone = 1.0, False, None
    for frame in range(1, len(tr["exists"]) + 1):
        if gone is not None:
            break
        if anim.advance() and not fading:
            if rec["kind"] == "anim":
                gone = frame
                break
            fading, anim.speed = True, 0.0
        if fading:
            a = f32(a - 0.1)
            if le(a, 0):
                gone = frame
    gone_from(c, rec["kind"], tr["exists"], gone)
    if rec.get("lifetime"):
        c.eq(rec["kind"] + " lifetime", 0, gone or 0, rec["lifetime"])


def smoke(rec, c):
    tr = rec["trace"]
    d, amt, a, h, gone = rec["fadeDelay"], rec["fadeAmount"], 1.0, f32(rec["hspeed"]), None
    for frame in range(1, len(tr["exists"]) + 1):
        if gone is None:
            d -= 1
            if le(d, 0):
                a = f32(a - amt)
                if le(a, 0):
                    gone = frame
        if gone is None:
            if gt(h, 0):
                h = f32(h - 0.1)
                if lt(h, 0):
                    h = 0.0
            if lt(h, 0):
                h = f32(h + 0.1)
                if gt(h, 0):
                    h = 0.0
            c.eq("smoke alpha", frame, tr["alpha"][frame - 1], a, 1e-6)
            c.eq("smoke sideways speed", frame, tr["hspeed"][frame - 1], h, 1e-6)
    gone_from(c, "smoke", tr["exists"], gone)


def debris(rec, c):
    tr = rec["trace"]
    x, y, vx, vy, g, og = (rec[k] for k in ("x", "y", "vx", "vy", "grav", "origGrav"))
    td, old, gs = rec["ticksDecimal"], rec["ticksOld"], rec["gameSpeed"]
    sw, sh = rec["spriteWidth"], rec["spriteHeight"]
    gone, moves = None, 0
    for frame in range(1, len(tr["exists"]) + 1):
        k = frame - 1
        td += gs
        tick = math.floor(td) > old
        if tick:
            old = math.floor(td)
        if gone is None and (tick or not rec["gated"]):
            moves += 1
            vy += g
            if gt(vy, 0):
                g = og * 2
            x, y = f32(x + vx), f32(y + vy)
            vx0, vy0, vw, vh = tr["viewX"][k], tr["viewY"][k], tr["viewW"][k], tr["viewH"][k]
            if x + sw < vx0 or x - sw > vx0 + vw or y + sh < vy0 or y - sh > vy0 + vh:
                gone = frame
        if gone is None:
            c.eq("debris x", frame, tr["x"][k], x, 1e-3)
            c.eq("debris y", frame, tr["y"][k], y, 1e-3)
    if gone is None:
        c.bad.append("debris: never left the view")
    gone_from(c, "debris", tr["exists"], gone)
    if rec["gated"] and gone and moves * 2 > gone + 1:
        c.bad.append("debris: moved %d times in %d frames at half speed" % (moves, gone))


def slowdown(rec, c):
    tr = rec["trace"]
    al = Alarms()
    al.a[0] = 1
    st = {"gs": rec["gameSpeed"], "delay": 60.0}

    def fire(a):
        st["gs"] = 0.25

    for frame in range(1, len(tr["speed"]) + 1):
        alarm_phase([(al, fire)])
        if gt(st["delay"], 0):
            st["delay"] -= 1
        elif lt(st["gs"], 1):
            st["gs"] += 0.05
            if not lt(st["gs"], 1):
                st["gs"] = 1.0
        c.eq("game speed", frame, tr["speed"][frame - 1], st["gs"], 1e-12)
    rising = [k + 1 for k, v in enumerate(tr["speed"]) if 0.25 < v < 1]
    c.eq("first rising step", 0, rising[0] if rising else 0, 61)
    c.eq("back at full speed", 0, first_frame(tr["speed"], 1.0) or 0, 75)


CASES = {"opening": opening, "closing": closing, "liftEnd": lift_end, "boss": boss, "cog": cog,
         "circle": circle, "small": small, "screenFlash": screen_flash, "fade": screen_fade,
         "fadeIn": screen_fade, "explode": explode, "anim": anim_once, "animFade": anim_once,
         "smoke": smoke, "debris": debris, "slowdown": slowdown}


def main():
    bad, count, events = [], 0, []
    for line in open(sys.argv[1]):
        if not line.strip():
            continue
        rec = json.loads(line)
        kind = rec["case"]
        c = Checker(rec.get("name", kind))
        if kind not in CASES:
            bad.append("no model for " + kind)
            continue
        CASES[kind](rec, c)
        count += 1
        bad.extend(c.bad[:8])
        if "_events" in rec:
            events.append("%s %s" % (rec.get("name", kind), json.dumps(rec["_events"], sort_keys=True)))
    for e in events:
        print(e)
    for b in bad:
        print(b)
    if not bad:
        print("checked %d" % count)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
