#!/usr/bin/env python3
"""Reads the game's containers with a reader of its own (not the writer's code)
and checks counts, layouts and a sample of the game's known facts.

  check_container.py BUILD_DIR
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import game_facts  # noqa: E402

ORDER = ["GEN8", "OPTN", "EXTN", "SOND", "SPRT", "BGND", "PATH", "SCPT", "SHDR", "FONT", "TMLN", "OBJT", "ROOM",
         "DAFL", "TPAG", "CODE", "VARI", "FUNC", "STRG", "TXTR", "AUDO"]

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
    return cond


class Form:
    def __init__(self, path):
        self.b = open(path, "rb").read()
        self.path = path
        check(self.b[:4] == b"FORM", "%s: starts with FORM" % path)
        check(self.u32(4) == len(self.b) - 8, "%s: FORM size %d is the file size less 8 (%d)" % (path, self.u32(4), len(self.b) - 8))
        self.chunks = {}
        self.tags = []
        at = 8
        while at + 8 <= len(self.b):
            tag = self.b[at:at + 4].decode("ascii")
            size = self.u32(at + 4)
            check(at + 8 + size <= len(self.b), "%s: chunk %s fits the file" % (path, tag))
            self.chunks[tag] = (at + 8, size)
            self.tags.append(tag)
            at += 8 + size
        check(at == len(self.b), "%s: chunks end at the file's end" % path)

    def u32(self, at):
        return struct.unpack_from("<I", self.b, at)[0]

    def i32(self, at):
        return struct.unpack_from("<i", self.b, at)[0]

    def f32(self, at):
        return struct.unpack_from("<f", self.b, at)[0]

    def words(self, at, n):
        return list(struct.unpack_from("<%di" % n, self.b, at))

    def string(self, off):
        if off == 0:
            return None
        n = self.u32(off - 4)
        check(self.b[off + n] == 0, "string at %d ends with a zero byte" % off)
        return self.b[off:off + n].decode("utf-8")

    def plist(self, at):
        n = self.u32(at)
        return [self.u32(at + 4 + 4 * k) for k in range(n)]

    def chunk_list(self, tag):
        return self.plist(self.chunks[tag][0])


def read_game(path):
    f = Form(path)
    g = {"form": f}
    check(f.tags == ORDER, "%s: chunk order %s" % (path, f.tags))
    for tag in ("CODE", "VARI", "FUNC", "DAFL"):
        check(f.chunks[tag][1] == 0, "%s: %s is empty" % (path, tag))
    for tag in ("EXTN", "TMLN"):
        check(f.chunk_list(tag) == [], "%s: %s holds no entries" % (path, tag))
    # general
    at, size = f.chunks["GEN8"]
    check(size == 56 * 4, "GEN8 is 56 words (%d bytes)" % size)
    check(f.b[at] == 1 and f.b[at + 1] == 13, "GEN8 debug byte 1, version 13")
    w = f.words(at, 56)
    g["gen8"] = {"last_instance_id": w[3], "game_name": f.string(w[10] & 0xFFFFFFFF), "window": (w[15], w[16]),
                 "display_name": f.string(w[25] & 0xFFFFFFFF), "room_order": w[32:32 + w[31]]}
    # options: 35 words, the constant count, then {name, value} string pairs
    at, size = f.chunks["OPTN"]
    w = f.words(at, 36)
    g["optn"] = {"words": w[:35], "constants": [(f.string(f.u32(at + 144 + 8 * k)), f.string(f.u32(at + 148 + 8 * k)))
                                                for k in range(w[35])]}
    check(size == 4 * (36 + 2 * w[35]), "OPTN is 36 words and the constant pairs (%d bytes)" % size)
    # sounds
    g["sounds"] = []
    for off in f.chunk_list("SOND"):
        w = f.words(off, 9)
        g["sounds"].append({"name": f.string(w[0]), "kind": w[1], "ext": f.string(w[2]), "file": f.string(w[3]),
                            "audio": w[8]})
    # sprites
    g["sprites"] = []
    tpag = f.chunk_list("TPAG")
    for off in f.chunk_list("SPRT"):
        w = f.words(off, 15)
        n = w[14]
        frames = [f.u32(off + 60 + 4 * k) for k in range(n)]
        masks = f.u32(off + 60 + 4 * n)
        g["sprites"].append({"name": f.string(w[0]), "size": (w[1], w[2]), "bbox": (w[3], w[6], w[4], w[5]),
                             "origin": (w[12], w[13]), "frames": frames, "masks": masks, "precise": w[11]})
        for fr in frames:
            check(fr in tpag, "%s: frame offset %d is a texture-page item" % (f.string(w[0]), fr))
    g["tpag"] = [struct.unpack_from("<11h", f.b, o) for o in tpag]
    g["txtr"] = [(f.u32(o), f.u32(o + 4)) for o in f.chunk_list("TXTR")]
    for flags, img in g["txtr"]:
        check(f.b[img:img + 8] == b"\x89PNG\r\n\x1a\n", "texture page at %d is a PNG" % img)
    for it in g["tpag"]:
        check(0 <= it[10] < len(g["txtr"]), "texture-page item page %d is a page" % it[10])
    g["backgrounds"] = [f.string(f.u32(o)) for o in f.chunk_list("BGND")]
    g["paths"] = []
    for o in f.chunk_list("PATH"):
        w = f.words(o, 5)
        pts = [struct.unpack_from("<3f", f.b, o + 20 + 12 * k) for k in range(w[4])]
        g["paths"].append({"name": f.string(w[0]), "kind": w[1], "closed": w[2], "precision": w[3], "points": pts})
    g["scripts"] = [(f.string(f.u32(o)), f.i32(o + 4)) for o in f.chunk_list("SCPT")]
    g["shaders"] = [f.string(f.u32(o)) for o in f.chunk_list("SHDR")]
    # fonts, then the code-page table at the chunk's end
    at, size = f.chunks["FONT"]
    fonts = f.plist(at)
    g["fonts"] = []
    for o in fonts:
        w = f.words(o, 11)
        g["fonts"].append({"name": f.string(w[0]), "face": f.string(w[1]), "size": w[2], "bold": w[3],
                           "first": w[5] & 0xFFFF, "last": w[6], "glyphs": w[10]})
    table = struct.unpack_from("<256H", f.b, at + size - 512)
    g["code_page"] = table
    # objects
    g["objects"] = []
    for o in f.chunk_list("OBJT"):
        w = f.words(o, 20)
        p = w[16]
        ev_at = o + 80 + 8 * p
        kinds = f.u32(ev_at)
        events = []
        for k in range(kinds):
            for e in f.plist(f.u32(ev_at + 4 + 4 * k)):
                sub = f.i32(e)
                acts = f.plist(e + 4)
                code = f.i32(acts[0] + 32) if acts else None
                check(len(acts) == 1 and f.words(acts[0], 3) == [1, 603, 7], "event action is one code action")
                events.append((k, sub, code))
        g["objects"].append({"name": f.string(w[0]), "sprite": w[1], "visible": w[2], "solid": w[3], "depth": w[4],
                             "persistent": w[5], "parent": w[6], "mask": w[7], "physics": w[8], "events": events})
    # rooms
    g["rooms"] = []
    for o in f.chunk_list("ROOM"):
        w = f.words(o, 15)
        views = [f.words(v, 14) for v in f.plist(w[11])] if w[11] else []
        bgs = [f.words(v, 10) for v in f.plist(w[10])] if w[10] else []
        insts = []
        for io in (f.plist(w[12]) if w[12] else []):
            x, y, obj, iid, cc = f.words(io, 5)
            insts.append({"x": x, "y": y, "object": obj, "id": iid, "code": cc, "xscale": f.f32(io + 20)})
        tiles = [f.words(t, 9) for t in f.plist(w[13])] if w[13] else []
        g["rooms"].append({"name": f.string(w[0]), "size": (w[2], w[3]), "speed": w[4], "persistent": w[5],
                           "colour": w[6] & 0xFFFFFFFF, "code": w[8], "views_enabled": w[9], "views": views, "physics": w[14],
                           "backgrounds": bgs, "instances": insts, "tiles": tiles})
    g["audo"] = [f.b[o + 4:o + 8] for o in f.chunk_list("AUDO")]
    return g


KNOWN_ROOMS = [  # index, name, size, speed
    (0, "roomLogo", (1024, 768), 60), (1, "roomIntro", (1024, 3000), 60), (6, "roomIntro6", (1114, 768), 60),
    (11, "roomIntro11", (1024, 850), 60), (12, "roomLevelStart", (2058, 2000), 60),
    (13, "roomLevelElevator", (2058, 1700), 60), (14, "roomBoss", (3000, 1536), 60), (17, "roomOutro3", (1024, 848), 60),
    (19, "roomOptions", (1024, 768), 60), (20, "roomLevelOptions", None, 60), (21, "roomGameOver", (1024, 768), 60),
    (22, "roomMalvosLogo", (1024, 768), 30), (23, "roomOSTScreen", (1280, 768), 60),
    (None, "roomIntro2", (1024, 768), 60), (None, "roomIntro3", (1024, 768), 60), (None, "roomIntro4", (1024, 768), 60),
    (None, "roomIntro5", (1024, 768), 60), (None, "roomIntro7", (1024, 768), 60), (None, "roomIntro8", (1024, 768), 60),
    (None, "roomIntro9", (1024, 768), 60), (None, "roomIntro10", (1024, 768), 60), (None, "roomOutro1", (1024, 768), 60),
    (None, "roomOutro2", (1024, 768), 60), (None, "roomOutro3Vario", (1024, 848), 60)]

CREATION_CODES = [  # code index, room, object, id, position
    (597, "roomLevelStart", "objClockCog", 100037, (768, 1408)), (598, "roomLevelStart", "objP1", 100045, (748, 1064)),
    (599, "roomLevelStart", "game", 100046, (16, 384)), (600, "roomLevelStart", "objCamPoint", 100047, (880, 912)),
    (601, "roomLevelElevator", "objElevator", 100048, (784, 1050)),
    (602, "roomLevelElevator", "objElevator", 100049, (1120, 752)),
    (603, "roomLevelElevator", "objP1", 100051, (786, 851)), (604, "roomBoss", "objDodgeLocation", 100057, (810, 830)),
    (605, "roomBoss", "objDodgeLocation", 100058, (1088, 830)), (606, "roomBoss", "objP1", 100059, (816, 736)),
    (607, "roomBoss", "game", 100060, (528, 384)), (608, "roomBoss", "effectScreenFadeIn", 100061, (512, 416)),
    (609, "roomLevelOptions", "objClockCog", 100076, (768, 1408)),
    (610, "roomLevelOptions", "objCamPoint", 100085, (880, 1048))]

PLACED = {  # room: placed instances (object, x, y) that the room must hold
    "roomLogo": [("objVrelLogo", 512, 384)],
    "roomIntro2": [("objOrbGlow", 509, 612), ("objAlchFront", 524, 527), ("objIntroOrb", 527, 607), ("introManager", 0, 0)],
    "roomIntro3": [("objHandFront", 64, 704), ("objHandBack", 958, 71), ("objOrbGlowScreen2", 541, 496),
                   ("introManager", 0, 0)],
    "roomIntro4": [("introManager", 0, 0)], "roomIntro5": [("introManager", 0, 0)],
    "roomIntro6": [("objAlchKnocked", 353, 385), ("introManager", 0, 0)],
    "roomIntro7": [("objAlchFalling", 384, 256), ("objTowerGlow", 643, 100), ("introManager", 0, 0)],
    "roomIntro8": [("objPhillyGlow", 491, 411), ("introManager", 0, 0)],
    "roomIntro9": [("introManager", 0, 0)], "roomIntro10": [("introManager", 0, 0)],
    "roomIntro11": [("objMalvosLogo", 512, 16), ("objTowerGlowUp", 510, 130), ("introManager", 0, 0)],
    "roomLevelStart": [("levelManager1", 32, 384), ("objClockChain", 881, 1249), ("objClockCog", 877, 1268),
                       ("objWindow", 341, 663), ("objWindow", 1421, 663), ("objP1CharIntro", 128, 736),
                       ("objElevatorStart", 1008, 1280), ("objDodgeLocation", 744, 1142)],
    "roomLevelElevator": [("objArcEnter", 1019, -31)],
    "roomBoss": [("objPhil", 946, 204), ("objP1CharLevel3", 816, 750), ("objCamPoint", 946, 1136)],
    "roomOutro1": [("objAlchemistShadow", 90, 76), ("introManager", 0, 0)], "roomOutro2": [("introManager", 0, 0)],
    "roomOutro3": [("objSun", 421, 265), ("introManager", 0, 0)],
    "roomOutro3Vario": [("objSun", 421, 265), ("introManager", 0, 0)],
    "roomLevelOptions": [("objClockChain", 881, 1249), ("objClockCog", 877, 1268), ("objElevatorStart", 1008, 1280),
                         ("objDodgeLocation", 744, 1142), ("objDodgeLocation", 1016, 1142), ("objP1", 748, 1064)],
    "roomMalvosLogo": [("objMalvosLogoAnimated", 516, 195), ("objBlendManager", 320, 544)],
    "roomOSTScreen": [("managerOST", 0, 0)]}

# every level room holds one game controller and one camera
LEVEL_ROOMS = ["roomLevelStart", "roomLevelElevator", "roomBoss", "roomLevelOptions"]

OBJECTS = {0: "objVrelLogo", 1: "game", 2: "camera", 4: "objP1", 5: "objBolt", 12: "objEnemyArrow", 14: "objEnemyWarning",
           15: "objEnemyWarningBig", 17: "objFocusPoint", 19: "objBoltBig", 20: "objVarioBigBolt", 21: "objVarioBigShield",
           27: "objScoreText", 28: "objMultiplyerText", 32: "effectScreenFadeIn", 35: "objEnemy", 45: "objEnemyCluster",
           99: "objP1CharIntro", 121: "objOptionFlash", 126: "objOptionResolution", 132: "objBtnDone", 144: "objPlate",
           146: "effectScreenFlash", 149: "objPowerOrb", 154: "objTutorial", 155: "objBlinkyText", 161: "objTouchBtnCD",
           162: "objTouchBtnBolt", 163: "objTouchBtnDodge"}

PARENTS = [("objVarioBigBolt", "objBoltBig"), ("objVarioBigShield", "objBoltBig"), ("objVarioBolt", "objBolt"),
           ("objEnemyFodder", "objEnemy"), ("objEnemyFodderStart", "objEnemyFodder"), ("objSurpriseBlock", "objEnemy"),
           ("objOptionFlash", "objOptionBtn"), ("objBtnDone", "objOptionBtn"), ("objTouchBtnCD", "objTouchBtn"),
           ("levelManager1", "levelManager"), ("objPhillyGlow", "objTowerGlow"), ("objMenuBtnQuit", "objMenuBtn"),
           ("objVrelLogo", None), ("objP1", None)]

SPRITES = [  # index or None, name, size, origin, frames
    (33, "sprP1Idle", None, None, None), (44, "sprPwrFragLitYellow", (1, 17), (0, 0), None),
    (45, "sprPwrFragDarkYellow", (1, 17), (0, 0), None), (46, "sprPwrBarGlowYellow", (1, 40), (0, 0), None),
    (60, "sprBtnBackGlow", (135, 135), None, 1), (238, "sprWebRepeat", (32, 32), None, 1), (241, "sprAimPC", None, None, None),
    (242, "sprAimPad", None, None, None), (None, "sprP1Jump", (256, 256), (128, 145), 6),
    (None, "sprArrowMini", (64, 64), (96, 32), None), (None, "sprMalvosCape", (280, 738), (0, 0), 8),
    (None, "sprPhilStage1_1", (96, 90), (48, 45), 11), (None, "sprWindowBitsSmall", (54, 52), (27, 26), 17),
    (None, "sprFont", (66, 67), None, 26), (None, "sprFontSmall", (33, 34), None, 43), (None, "sprP1DeathPart2", None, None, 6),
    (None, "sprVrelLogoPart4", (335, 320), (167, 160), 11), (None, "sprMenuGradient", (1, 585), (0, 585), None)]

SOUNDS = {2: "sndExplosion", 10: "sndRobotCharge", 11: "sndRobotSpawn", 16: "sndHit", 17: "sndVrelLogo",
          18: "sndGlassBreak", 20: "sndAlbumSelect", 21: "musicVortanReel", 22: "ostTesvar", 23: "ostMorwing",
          24: "ostQuint", 25: "ostQir", 26: "ostTamberRevel", 34: "sndAlarm", 35: "sndCrush"}

# frames the game's code indexes or waits for (animation ends, fixed frames, random pieces)
MIN_FRAMES = {"sprP1DeathPart2": 6, "sprP1VarioDeathPart2": 6, "sprFodderBurstFront": 6, "sprFodderBurstBack": 6,
              "sprWyrmHeadOpen": 8, "sprWindowBits": 7, "sprP1Dodge": 2, "sprVarioShot": 3, "sprBolt": 4, "sprBoltBlue": 4,
              "sprBoltPurple": 4, "sprBoltRed": 4, "sprBoltSilver": 4, "sprBoltYellow": 4, "sprElevatorDebris": 2}

# The player's shots and their fastest step: bolts accelerate to 42 from at most
# 36 by 1 a step (43), Vario bolts fly at most 16 + 8, big bolts 0.97 x 64.
BOLT_STEPS = [(n, 2, 43) for n in ("sprBolt", "sprBoltYellow", "sprBoltBlue", "sprBoltPurple", "sprBoltRed",
                                   "sprBoltSilver")]
BOLT_STEPS += [("sprVarioShot", 1, 24)]
BOLT_STEPS += [(n, 2, 62.08) for n in ("sprBoltBig", "sprBoltBigYellow", "sprBoltBigBlue", "sprBoltBigPurple",
                                       "sprBoltBigRed", "sprBoltBigSilver")]

EVENT_KINDS = ["Create", "Destroy", "Alarm", "Step", "Collision", "Keyboard", "Mouse", "Other", "Draw", "KeyPress",
               "KeyRelease", "Trigger"]

SCRIPTS = ["InstantiateEnemy", "UpdateBaseEnemy", "CheckEnemyDefeat", "UpdateTargeting", "AddEnemySpawn", "AddGoldenSpawn",
           "SpawnEnemy", "CheckSpawnFodder", "CheckSpawnFodderTimeAttack", "CheckSpawnGoldenFodder", "CheckSpawnWyrm",
           "CheckSpawnMedusa", "CheckSpawnSwoop"]


def check_facts(g, complete):
    name = g["form"].path
    check(len(g["rooms"]) == 24, "%s: 24 rooms" % name)
    check(len(g["objects"]) == 165, "%s: 165 objects" % name)
    check(len(g["sounds"]) == 53, "%s: 53 sounds" % name)
    check(len(g["scripts"]) == 72, "%s: 72 scripts" % name)
    check(len(g["sprites"]) >= 243, "%s: at least 243 sprites" % name)
    check(len(g["fonts"]) == 5, "%s: 5 fonts" % name)
    check(g["shaders"] == ["shaderFlash"], "%s: one shader, shaderFlash" % name)
    check(len(g["audo"]) == 43, "%s: 43 audio entries" % name)
    gen = g["gen8"]
    check(gen["window"] == (1024, 768), "window 1024 x 768")
    check(gen["room_order"] == list(range(24)), "room order 0..23")
    check(gen["game_name"] and gen["display_name"], "game and display names are set")
    optn = g["optn"]
    set_words = [k for k, v in enumerate(optn["words"]) if v]
    check(set_words == [2, 4, 15, 17, 18, 19, 20, 28, 29, 30, 33, 34] and optn["words"][28] == 255,
          "options words 2, 4, 15, 17-20, 29, 30, 33, 34 set and 255 in word 28: %s" % set_words)
    ids = [i["id"] for r in g["rooms"] for i in r["instances"]]
    check(len(optn["constants"]) == 4 and all(v.isdigit() and int(v) in ids for n, v in optn["constants"]),
          "4 options constants naming placed instances by id: %s" % optn["constants"])
    check(len(ids) == len(set(ids)), "placed instance ids are unique")
    check(gen["last_instance_id"] > max(ids) >= 100085, "last instance id above every placed id")
    # rooms
    rooms = {r["name"]: (k, r) for k, r in enumerate(g["rooms"])}
    for idx, rname, size, speed in KNOWN_ROOMS:
        ok = check(rname in rooms and idx in (None, rooms[rname][0]), "%s is room %s" % (rname, idx))
        if not ok:
            continue
        r = rooms[rname][1]
        if size:
            check(r["size"] == size, "%s size %s (found %s)" % (rname, size, r["size"]))
        check(r["speed"] == speed, "%s runs at %d steps (found %d)" % (rname, speed, r["speed"]))
        check(r["persistent"] == 0 and r["code"] == -1, "%s: not persistent, no room creation code" % rname)
        check(len(r["views"]) == 8 and len(r["backgrounds"]) == 8, "%s: 8 views and 8 background layers" % rname)
    check(rooms["roomOptions"][1]["colour"] == 0xC0C0C0, "roomOptions colour 0xC0C0C0")
    check(rooms["roomIntro"][1]["views"][0][1:5] == [0, 320, 1024, 768], "roomIntro view 0 at (0,320) 1024x768")
    check(rooms["roomOSTScreen"][1]["views"][0][1:3] == [128, 0], "roomOSTScreen view 0 at (128,0)")
    check(rooms["roomMalvosLogo"][1]["views_enabled"] == 0, "roomMalvosLogo has views off")
    objnames = [o["name"] for o in g["objects"]]
    intro = [objnames[i["object"]] for i in rooms["roomIntro"][1]["instances"]]
    check(intro == ["objIntroLight", "objMenuGradient", "objMalvosLogo", "objMalvosCape", "objPressAny", "objButtonManager",
                    "objVarioButton", "objOptionsButton", "objMenuBtnStory", "objMenuBtnQuit", "introManager"],
          "roomIntro instances in order: %s" % intro)
    gameover = [(objnames[i["object"]], i["x"], i["y"]) for i in rooms["roomGameOver"][1]["instances"]]
    check(gameover == [("gameover", 0, 0), ("objPressAnyGameOver", 512, 746), ("objBlackborderDrawer", 16, 0)],
          "roomGameOver instances %s" % gameover)
    options = [(objnames[i["object"]], i["x"], i["y"]) for i in rooms["roomOptions"][1]["instances"]]
    check(options == [("managerOption", 0, 0), ("optionTime", 1008, 64), ("optionHighscore", 0, 64)],
          "roomOptions instances in creation order %s" % options)
    for rname, want in PLACED.items():
        have = [(objnames[i["object"]], i["x"], i["y"]) for i in rooms[rname][1]["instances"]]
        missing = [p for p in want if want.count(p) > have.count(p)]
        check(not missing, "%s places %s" % (rname, missing))
    for rname in LEVEL_ROOMS:
        have = [objnames[i["object"]] for i in rooms[rname][1]["instances"]]
        check(have.count("game") == 1 and have.count("camera") == 1 and have.count("objP1") == 1,
              "%s holds one game, one camera and one objP1" % rname)
    story = ["roomIntro"] + ["roomIntro%d" % k for k in range(2, 12)] + ["roomOutro1", "roomOutro2", "roomOutro3",
                                                                          "roomOutro3Vario"]
    for rname in rooms:
        n = sum(1 for i in rooms[rname][1]["instances"] if objnames[i["object"]] == "introManager")
        check(n == (1 if rname in story else 0), "%s holds %d introManager" % (rname, n))
    for rname in ("roomLevelStart", "roomLevelOptions"):
        # the camera's create event clears its target, so it must run before the camera point's creation code sets it
        order = [objnames[i["object"]] for i in rooms[rname][1]["instances"]]
        check("camera" in order and "objCamPoint" in order and order.index("camera") < order.index("objCamPoint"),
              "%s places the camera before the camera point" % rname)
    level_opts = [i for i in rooms["roomLevelOptions"][1]["instances"] if objnames[i["object"]] in ("objP1", "game")]
    check(all(i["code"] == -1 for i in level_opts), "roomLevelOptions' player and controller have no creation code")
    check(all(i["id"] != 100044 for i in rooms["roomLevelOptions"][1]["instances"]), "roomLevelOptions has no 100044")
    for code, rname, obj, iid, pos in CREATION_CODES:
        found = [i for i in rooms[rname][1]["instances"] if i["id"] == iid]
        if check(len(found) == 1, "%s holds instance %d" % (rname, iid)):
            i = found[0]
            check(objnames[i["object"]] == obj and (i["x"], i["y"]) == pos, "instance %d is %s at %s" % (iid, obj, pos))
            if complete:
                check(i["code"] == code, "instance %d has creation code %d (found %d)" % (iid, code, i["code"]))
            else:
                check(i["code"] in (code, -1), "instance %d has creation code %d or none" % (iid, code))
    for rname, iid, obj in [("roomLevelStart", 100038, "objWindow"), ("roomLevelStart", 100044, "objDodgeLocation"),
                            ("roomBoss", 100062, "objCamPoint")]:
        found = [i for i in rooms[rname][1]["instances"] if i["id"] == iid]
        check(len(found) == 1 and objnames[found[0]["object"]] == obj, "%s holds %s %d" % (rname, obj, iid))
    mirrored = [i for i in rooms["roomLevelStart"][1]["instances"] if objnames[i["object"]] == "objWindow" and i["x"] == 1421]
    check(len(mirrored) == 1 and mirrored[0]["xscale"] == -1.0, "the second window is mirrored")
    bgnames = g["backgrounds"]

    def layer(rname, k):  # (visible, foreground, background name, htiled, vtiled, vspeed) of layer k
        v, fg, idx, x, y, ht, vt, hs, vs, st = rooms[rname][1]["backgrounds"][k]
        return (v, fg, bgnames[idx] if idx >= 0 else None, ht, vt, vs)
    for rname in ("roomLevelStart", "roomLevelOptions"):
        got = [layer(rname, k)[:3] for k in (1, 2, 3)]
        check(got == [(0, 0, "backGorgoylesUp"), (0, 0, "backInnerTileUp"), (0, 0, "backInnerTileUpR")],
              "%s layers 1-3 hold the closing art, invisible: %s" % (rname, got))
    got = [layer("roomLevelElevator", k)[2] for k in range(1, 8)]
    check(got == ["backCastle", "castleLights", "backGorgoyles", "chainLoop", "chainLoop", "backSide", "backSideF"],
          "roomLevelElevator layers 1-7: %s" % got)
    check(all(layer("roomLevelElevator", k)[4:] == (1, 32) for k in (4, 5)), "the chain layers tile vertically at 32")
    check(layer("roomBoss", 7) == (0, 1, "frontFuzz", 1, 1, layer("roomBoss", 7)[5]), "roomBoss layer 7: frontFuzz")
    v, fg, idx, x, y = rooms["roomOptions"][1]["backgrounds"][0][:5]
    check((v, bgnames[idx], x, y) == (1, "backTutorial", 0, 0), "roomOptions layer 0: backTutorial at (0,0)")
    for rname, want in (("roomIntro11", {1000000}), ("roomOutro3", {1000009, 1000000}),
                        ("roomOutro3Vario", {1000009, 1000000})):
        check({t[7] for t in rooms[rname][1]["tiles"]} == want, "%s tile depths %s" % (rname, sorted(want)))
    check(all(r["physics"] == 0 for r in g["rooms"]) and all(o["physics"] == 0 for o in g["objects"]),
          "no room has a physics world and no object uses physics")
    depths = sorted({t[7] for t in rooms["roomLevelStart"][1]["tiles"]})
    check(depths == [-1000, 999998, 999999, 7000000], "roomLevelStart tile depths %s" % depths)
    check({t[7] for t in rooms["roomBoss"][1]["tiles"]} == {12000, 11001, 11000, -11000}, "roomBoss tile depths")
    # objects
    for idx, oname in OBJECTS.items():
        check(objnames[idx] == oname, "object %d is %s (found %s)" % (idx, oname, objnames[idx]))
    check(objnames.index("objVarioMask") == objnames.index("objPhilGlow") + 1, "objVarioMask follows objPhilGlow")
    for child, parent in PARENTS:
        o = g["objects"][objnames.index(child)]
        want = -100 if parent is None else objnames.index(parent)
        check(o["parent"] == want, "%s's parent is %s" % (child, parent))
    for oname, (sprite, depth, visible, parent, events) in game_facts.OBJECTS.items():
        if not check(oname in objnames, "object %s exists" % oname):
            continue
        o = g["objects"][objnames.index(oname)]
        osprite = g["sprites"][o["sprite"]]["name"] if o["sprite"] >= 0 else ""
        oparent = objnames[o["parent"]] if o["parent"] >= 0 else ""
        got = (osprite, o["depth"], o["visible"], oparent)
        want = (sprite, depth, visible, parent)
        check(all(w is None or w == h for w, h in zip(want, got)), "%s: sprite, depth, visible, parent %s (found %s)" %
              (oname, want, got))
        if complete:
            have = set()
            for k, s, c in o["events"]:
                have.add("%s_%s" % (EVENT_KINDS[k], objnames[s] if k == 4 else s))
            want_ev = set(events.split()) | ({game_facts.ADDED_EVENTS[oname]} if oname in game_facts.ADDED_EVENTS else set())
            ok = want_ev <= have if oname in game_facts.EXTRA_EVENT else want_ev == have
            check(ok and len(have) == len(o["events"]), "%s events %s (found %s)" % (oname, sorted(want_ev), sorted(have)))
    p1 = g["objects"][4]
    sprnames = [s["name"] for s in g["sprites"]]
    check(p1["depth"] == -2000 and sprnames[p1["sprite"]] == "sprP1Idle" and sprnames[p1["mask"]] == "sprP1Mask",
          "objP1: depth -2000, sprite sprP1Idle, mask sprP1Mask")
    check(all(o["solid"] == 0 and o["persistent"] == 0 for o in g["objects"]), "no object is solid or persistent")
    enemy = g["objects"][35]
    if complete:
        check(sorted(s for k, s, c in enemy["events"] if k == 4) == [4, 5, 19], "objEnemy collides with 4, 5 and 19")
        check(sum(len(o["events"]) for o in g["objects"]) == game_facts.EVENTS,
              "%d object events" % game_facts.EVENTS)
        check(sum(1 for o in g["objects"] if o["events"]) == 154, "154 objects have events")
        game_keys = sorted(s for k, s, c in g["objects"][1]["events"] if k == 9)
        check(game_keys == [8, 16, 27, 67, 72, 78, 120], "game's key presses %s" % game_keys)
    # code indices: scripts, events and creation codes share 0..610 without overlap
    codes = [c for n, c in g["scripts"]] + [c for o in g["objects"] for k, s, c in o["events"]] + \
            [i["code"] for r in g["rooms"] for i in r["instances"] if i["code"] != -1]
    check(len(codes) == len(set(codes)) and all(0 <= c < game_facts.CODE for c in codes),
          "code indices are distinct and in 0..%d" % (game_facts.CODE - 1))
    if complete:
        check(sorted(codes) == list(range(game_facts.CODE)), "all %d code indices are used" % game_facts.CODE)
    check([n for n, c in g["scripts"][:13]] == SCRIPTS, "scripts 0..12")
    check([c for n, c in g["scripts"]] == list(range(72)), "the 72 scripts carry code indices 0..71 in order")
    # sprites
    for idx, sname, size, origin, frames in SPRITES:
        if idx is not None:
            check(sprnames[idx] == sname, "sprite %d is %s (found %s)" % (idx, sname, sprnames[idx]))
        s = g["sprites"][sprnames.index(sname)]
        if size:
            check(s["size"] == size, "%s size %s (found %s)" % (sname, size, s["size"]))
        if origin:
            check(s["origin"] == origin, "%s origin %s (found %s)" % (sname, origin, s["origin"]))
        if frames:
            check(len(s["frames"]) == frames, "%s has %d frames (found %d)" % (sname, frames, len(s["frames"])))
    for s in g["sprites"]:
        w, h = s["size"]
        l, t, r, b = s["bbox"]
        check(len(s["frames"]) >= 1 and s["masks"] in (1, len(s["frames"])), "%s: frames and masks" % s["name"])
        check(0 <= l <= r < w and 0 <= t <= b < h, "%s: box %s inside %dx%d" % (s["name"], s["bbox"], w, h))
    for sname, facts in game_facts.SPRITES.items():
        if not check(sname in sprnames, "sprite %s exists" % sname):
            continue
        s = g["sprites"][sprnames.index(sname)]
        got = s["size"] + s["origin"] + (len(s["frames"]),)
        check(all(w is None or w == h for w, h in zip(facts, got)), "%s: size, origin, frames %s (found %s)" %
              (sname, facts, got))
    for sname, least in MIN_FRAMES.items():
        n = len(g["sprites"][sprnames.index(sname)]["frames"])
        check(n >= least, "%s has at least %d frames (found %d)" % (sname, least, n))
    # A bolt's box along its flight must not be shorter than its step, or it
    # could pass an enemy between two steps: (sprite, drawn scale, fastest step).
    for sname, scale, step in BOLT_STEPS:
        l, t, r, b = g["sprites"][sprnames.index(sname)]["bbox"]
        check((r - l + 1) * scale >= step, "%s: %g pixels long at scale %g, a step of %g" % (sname, (r - l + 1) * scale, scale, step))
    mask = g["sprites"][sprnames.index("sprP1Mask")]
    l, t, r, b = mask["bbox"]
    check(r - l + 1 <= 60 and b - t + 1 <= 120 and l <= 128 <= r and t <= 145 <= b, "sprP1Mask is a body box around the origin")
    for it in g["tpag"]:
        x, y, w, h, xo, yo, cw, ch, fw, fh, page = it
        check(xo + w <= fw and yo + h <= fh, "texture-page item %s lies in its frame" % (it,))
    # sounds
    for idx, sname in SOUNDS.items():
        check(g["sounds"][idx]["name"] == sname, "sound %d is %s" % (idx, sname))
    kinds = sorted(s["kind"] for s in g["sounds"])
    check([kinds.count(k) for k in (100, 101, 102, 103)] == [10, 32, 4, 7], "sound kinds 10/32/4/7")
    for s in g["sounds"]:
        if s["kind"] == 100:
            check(s["ext"] == ".mp3" and s["file"] == s["name"] + ".ogg", "%s: music record" % s["name"])
            path = os.path.join(os.path.dirname(os.path.dirname(name)), s["file"])
            check(os.path.exists(path) and open(path, "rb").read(4) == b"OggS", "%s lies beside the program" % s["file"])
        else:
            magic = g["audo"][s["audio"]]
            check(magic == (b"RIFF" if s["kind"] == 101 else b"OggS"), "%s: audio entry holds %s" % (s["name"], magic))
    # fonts
    fnames = [f["name"] for f in g["fonts"]]
    check(fnames[:4] == ["fontScore", "fontTitle", "fontPower", "fontDesc"], "fonts 0..3: %s" % fnames)
    faces = sorted((f["face"], f["size"], 1 if f["bold"] else 0) for f in g["fonts"])
    check(faces == [("Arial", 8, 0), ("Arial", 16, 0), ("Arial", 18, 0), ("Arial", 24, 0), ("Gulim", 8, 1)],
          "the five fonts are Gulim 8 bold and Arial 24, 18, 16, 8: %s" % faces)
    for f in g["fonts"]:
        check(f["first"] == 32 and f["last"] == 127 and f["glyphs"] == 96, "%s: the 96 characters 32..127" % f["name"])
    check(g["code_page"][0x80] == 0x20AC and g["code_page"][0x41] == 0x41 and g["code_page"][0xE9] == 0xE9,
          "code page is Windows-1252")
    # paths
    pmap = {p["name"]: p for p in g["paths"]}
    p = pmap.get("pathLevel1Intro")
    if check(p is not None, "pathLevel1Intro exists"):
        check(p["kind"] == 1 and p["closed"] == 0 and p["precision"] == 4 and
              [tuple(int(v) for v in q) for q in p["points"]] ==
              [(528, 880, 100), (608, 912, 100), (672, 960, 200), (717, 1011, 300), (744, 1062, 300)], "pathLevel1Intro points")
    for pn in ("pathMedusa", "pathMedusaReversed"):
        check(pn in pmap and len(pmap[pn]["points"]) == 11, "%s has 11 points" % pn)


def check_code_names(g, names):
    """The code table's names in code-index order follow the forms the code units carry."""
    check(len(names) == game_facts.CODE, "%d code-entry names (found %d)" % (game_facts.CODE, len(names)))
    want = {}
    for n, c in g["scripts"]:
        want[c] = "tdl_Script_" + n
    for o in g["objects"]:
        for k, s, c in o["events"]:
            want[c] = "tdl_Object_%s_%s_%d" % (o["name"], EVENT_KINDS[k], s)
    for r in g["rooms"]:
        for i in r["instances"]:
            if i["code"] != -1:
                want[i["code"]] = "tdl_RoomCC_%s_%d_Create" % (r["name"], i["code"])
    bad = [(c, want[c], names[c] if c < len(names) else None) for c in sorted(want)
           if c >= len(names) or names[c] != want[c]]
    check(not bad, "code-entry names match their records: %s" % bad[:5])
    check(sorted(want) == list(range(game_facts.CODE)), "every code index names a script, event or creation code")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    complete = read_game(build + "/game/tindral-complete.win")
    check_facts(complete, True)
    check_code_names(complete, open(build + "/game/code-names.txt").read().split())
    embedded = read_game(build + "/game/tindral.win")
    check_facts(embedded, False)
    for f in failures:
        print("FAIL:", f)
    print("%d checks failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
