#!/usr/bin/env python3
"""The runner's debugger link against a python client written from the wire format
(debugclient.py), on 127.0.0.1: a debug container of script text, run with -debug.
Usage: check_debuglink.py BUILD_DIR"""
import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import debugclient as dc  # noqa: E402

CREATE = """global.ticks = 0;
global.g1 = 7;
global.arr[2] = 30;
global.arr[1] = 20;
global.arr[0] = 10;
hp = 42;
title = "knight";
global.lst = ds_list_create();
ds_list_add(global.lst, 1);
ds_list_add(global.lst, "two");
ds_list_add(global.lst, 3);
global.stk = ds_stack_create();
ds_stack_push(global.stk, 1);
ds_stack_push(global.stk, 2);
ds_stack_push(global.stk, 3);
global.mp = ds_map_create();
ds_map_add(global.mp, "a", 1);
ds_map_add(global.mp, "b", "bee");
ds_map_add(global.mp, 3, 4);
global.q = ds_queue_create();
ds_queue_enqueue(global.q, 5);
ds_queue_enqueue(global.q, 6);
global.pq = ds_priority_create();
ds_priority_add(global.pq, "low", 1);
ds_priority_add(global.pq, "high", 9);
global.grd = ds_grid_create(2, 3);
ds_grid_set(global.grd, 1, 2, 99);
show_debug_message("created");
"""
# Line 1 makes no code: the script's first word is line 2's.
SCRIPT = "var a;\na = argument0 * 2;\nglobal.ticks += a;\nreturn a;\n"

GAME = {
    "GEN8": {"debug_flags": 0, "room_order": [0], "window_width": 64, "window_height": 48},
    "SCPT": [{"name": "scrTick", "text": SCRIPT}],
    "OBJT": [{"name": "objMain", "events": {"create": [{"sub": 0, "text": CREATE}],
                                            "step": [{"sub": 0, "text": "scrTick(1);\n"}]}}],
    "ROOM": [{"name": "roomOnly", "speed": 60, "instances": [{"x": 12, "y": 34, "object": 0, "id": 100001}]}],
}

failures = []
KEY = None  # the run's key, read from the file the log names


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what, flush=True)


def main(build):
    tmp = tempfile.mkdtemp(prefix="debuglink.")
    try:
        return run(build, tmp)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def run(build, tmp):
    desc, game, log = (os.path.join(tmp, n) for n in ("game.json", "game.win", "out.txt"))
    with open(desc, "w") as f:
        json.dump(GAME, f)
    subprocess.run([os.path.join(build, "formwrite"), desc, game], check=True)
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", ALSOFT_DRIVERS="null", TINDRAL_DEBUGGER_PORT="0",
               XDG_DATA_HOME=tmp, XDG_CONFIG_HOME=tmp)
    out = open(log, "w")
    key_file = None
    runner = subprocess.Popen([os.path.join(build, "runner"), "-debug", "-game", game], stdout=out,
                              stderr=subprocess.STDOUT, env=env)
    try:
        port = int(dc.wait_until(lambda: (re.findall(r"Debugger link on 127\.0\.0\.1:(\d+)", open(log).read())
                                          or [None])[0], 60, "the link's port"))
        dc.wait_until(lambda: "Entering main loop." in open(log).read(), 60, "the main loop")
        key_file = re.findall(r"Debugger key in (\S+)", open(log).read())[0]
        check(os.stat(key_file).st_mode & 0o777 == 0o600, "the key file is the user's alone")
        global KEY
        KEY = dc.read_key(key_file)
        check(all(c in b"0123456789abcdef" for c in KEY), "the key is hex")
        run_session(port)
        hostile(port, log)
        check(runner.poll() is None, "the game is still running after the hostile peers")
    finally:
        if runner.poll() is None:
            runner.send_signal(signal.SIGTERM)
            try:
                runner.wait(60)
            except subprocess.TimeoutExpired:
                runner.kill()
                runner.wait()
        out.close()
    check(runner.returncode == 0, "the runner ends with 0 on SIGTERM (got %s)" % runner.returncode)
    check(key_file is not None and not os.path.exists(key_file), "the key file goes with the run")
    # The orderly end closed the debug window, which saved its settings.
    ini = os.path.join(tmp, "game", "Debug.ini")
    check(os.path.exists(ini) and "FPSVisible" in open(ini).read(), "the debug window's settings saved at SIGTERM")
    if failures:
        print(open(log).read()[-4000:])
    return 1 if failures else 0


def ticks(link):
    kind, value = link.evaluate(["global.ticks"])[0]
    assert kind == 0, (kind, value)
    return value


def run_session(port):
    link = dc.Link(port, KEY)
    link.handshake()
    paused, output = link.status()
    check(paused == 0, "status right after the hello is not paused")
    check("created" in output, "status carries the console text kept since the link began: %r" % output[-200:])
    check(link.status() == (0, ""), "a second status has the empty output")

    d = link.description()
    check([o["name"] for o in d["objects"]] == ["objMain"], "OBJ_ lists the object")
    events = d["objects"][0]["events"]
    check(sorted(e[0] for e in events) == [0, 3], "OBJ_ lists the create and step events: %r" % events)
    check(all(e[3] != 0 for e in events), "every event's code has a handle")
    scripts = {s[2]: s for s in d["scripts"]}
    check("scrTick" in scripts, "SCRT lists the text script")
    handle = scripts["scrTick"][1]
    check(handle != 0, "the script's code has a handle")
    check("ds_list_create" in d["functions"] and "x" in d["builtins"], "FUNC names built-ins")
    var_ids = d["variables"]
    check("hp" in var_ids and "a" in var_ids, "FUNC names the user variables")

    # Pause and resume.
    link.send(dc.command(3))
    check(link.status()[0] == 1, "paused by command 3")
    t1 = ticks(link)
    time.sleep(0.3)
    check(ticks(link) == t1, "no frames run while paused")
    snap = link.snapshot()
    check(snap is not None and snap["frame"] is None, "a snapshot outside code starts with 0xffffffff")
    g = snap["globals"]
    check(g.get(var_ids["g1"]) == (0, 7.0), "the snapshot's globals hold g1 = 7")
    check(snap["lists"][0] == [(0, 1.0), (1, "two"), (0, 3.0)], "ds_list as the game holds it: %r" % snap["lists"])
    check(snap["stacks"][0] == [(0, 3.0), (0, 2.0), (0, 1.0)], "ds_stack from the top down")
    check(sorted(map(repr, snap["maps"][0])) == sorted(map(repr, [((1, "a"), (0, 1.0)), ((1, "b"), (1, "bee")),
                                                                 ((0, 3.0), (0, 4.0))])), "ds_map's 3 entries")
    check(snap["queues"][0] == [(0, 5.0), (0, 6.0)], "ds_queue from head to tail")
    check(sorted(snap["priorities"][0]) == [((1, "high"), 9.0), ((1, "low"), 1.0)], "ds_priority")
    grid = snap["grids"][0]
    check(len(grid) == 2 and all(len(c) == 3 for c in grid) and grid[1][2] == (0, 99.0) and grid[0][0] == (0, 0.0),
          "ds_grid column by column")
    arr = g.get(var_ids["arr"])
    check(arr is not None and arr[0] == 2, "global.arr is an array value with a handle")
    rows = link.arrays([arr[1], 0x7777])
    check(rows[0] == [[(0, 10.0), (0, 20.0), (0, 30.0)]], "command 11 gives the array's row: %r" % rows)
    check(rows[1] == [], "a handle never given out has no rows")
    link.send(dc.command(4))
    check(link.status()[0] == 0, "resumed by command 4")
    dc.wait_until(lambda: ticks(link) > t1, 10, "frames after the resume")

    # Instances.
    found = link.instances([100001, 12345])
    inst = found[0]
    check(found[1] is None, "an id that names no instance gets 0xffffffff")
    check(inst["id"] == 100001 and inst["x"] == 12.0 and inst["y"] == 34.0, "the instance's place")
    check(inst["physics"] == [0] * 18, "no body: eighteen zero words")
    check(inst["variables"].get(var_ids["hp"]) == (0, 42.0) and inst["variables"].get(var_ids["title"]) == (1, "knight"),
          "the instance's variables: %r" % inst["variables"])
    check(link.instances([]) == [], "an empty instance list")

    # Evaluation.
    res = link.evaluate(["1+2", "1+", "global.g1 * 3", "undefined_function_xyz(1)"])
    check(res[0] == (0, 3.0), "1+2 evaluates to 3")
    check(res[1] == (1, "Unable to evaluate"), "a text that does not parse: %r" % (res[1],))
    check(res[2] == (0, 21.0), "an expression over a global")
    check(res[3] == (1, "Unable to evaluate"), "an unknown function")

    # A breakpoint on the script's first word: hit, then single steps line by line.
    link.send(dc.command(8, handle, b"\x01"))
    dc.wait_until(lambda: link.status()[0] == 1, 20, "the breakpoint to stop the game")
    snap = link.snapshot()
    f = snap["frame"]
    check(f is not None and f["code"] == handle and f["pc"] == 0, "stopped at the breakpoint's word: %r" % (f and (f["code"], f["pc"]),))
    check(f["self"] == 100001 and f["instance"]["id"] == 100001, "self is the instance whose step called the script")
    check(var_ids["a"] not in f["locals"], "the stopped word has not run: no local yet")
    t_at_break = ticks(link)
    link.send(dc.command(6))
    dc.wait_until(lambda: link.status()[0] == 1, 20, "the step to stop again")
    f2 = link.snapshot()["frame"]
    check(f2["code"] == handle and f2["pc"] > 0, "the step stopped later in the script: %r" % (f2["pc"],))
    check(f2["locals"].get(var_ids["a"]) == (0, 2.0), "the stepped line ran: a = 2 (%r)" % (f2["locals"],))
    check(ticks(link) == t_at_break, "the step stopped before the next line ran")
    link.send(dc.command(6))
    dc.wait_until(lambda: link.status()[0] == 1, 20, "the second step to stop")
    f3 = link.snapshot()["frame"]
    check(f3["pc"] > f2["pc"], "the second step went on to the next line")
    check(ticks(link) == t_at_break + 2, "the stepped line added a to the ticks")
    # Clear it and go on.
    link.send(dc.command(8, handle, b"\x00"))
    link.send(dc.command(4))
    check(link.status()[0] == 0, "resumed")
    t = ticks(link)
    dc.wait_until(lambda: ticks(link) > t + 4, 10, "frames after the breakpoint was cleared")

    # A break request stops in the next code run; closing the link resumes.
    link.send(dc.command(5))
    dc.wait_until(lambda: link.status()[0] == 1, 20, "the break request to stop")
    check(link.snapshot()["frame"] is not None, "the break stopped inside code")
    link.send(dc.command(8, handle, b"\x01"))
    link.close()
    link = dc.wait_until(lambda: reconnect(port), 20, "a new connection")
    check(link.status()[0] == 0, "a debugger that went away leaves the game running")
    t = ticks(link)
    dc.wait_until(lambda: ticks(link) > t + 4, 10, "frames without the old breakpoint")
    link.close()


def reconnect(port):
    try:
        link = dc.Link(port, KEY, timeout=5)
        link.handshake()
        return link
    except (OSError, AssertionError, EOFError):
        return None


def greeted(port):
    """A connection that got the greeting (not the refusal) and says nothing; None when refused."""
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    data = b""
    while len(data) < 18:
        chunk = s.recv(18 - len(data))
        if not chunk:
            break
        data += chunk
    if data == dc.GREETING:
        return s
    s.close()
    return None


def hostile(port, log):
    # Bound to 127.0.0.1 alone: another loopback address of this machine finds nothing.
    try:
        socket.create_connection(("127.0.1.1", port), timeout=5).close()
        check(False, "the link answers on 127.0.1.1: it is not bound to 127.0.0.1 only")
    except OSError:
        pass
    link = dc.wait_until(lambda: reconnect(port), 20, "the debugger's connection")
    # A flood of connections while one is attached: each refused.
    refused = 0
    for _ in range(40):
        s = socket.create_connection(("127.0.0.1", port), timeout=10)
        data = b""
        try:
            while True:
                chunk = s.recv(64)
                if not chunk:
                    break
                data += chunk
        except OSError:
            pass
        refused += data == b"TD:BYE"
        s.close()
    check(refused == 40, "every connection while the debugger is attached gets TD:BYE (%d)" % refused)
    # A command split across sends, and one with its bytes trickling in.
    packet = dc.command(1)
    link.send(packet[:10])
    time.sleep(0.2)
    link.send(packet[10:30])
    time.sleep(0.2)
    link.send(packet[30:])
    link.reply_head()
    check(struct.unpack("<I", link.recv_exact(4))[0] in (0, 1), "a split status is answered")
    link.read_string()
    # Unknown commands, an oversized list length, bytes that start nothing: no reply.
    link.send(dc.command(0) + dc.command(12) + dc.command(0xFFFFFFFF))
    link.send(struct.pack("<IIIII", dc.TAG, 44, 7, 0xFFFFFFF0, 0).ljust(44, b"\x00"))
    link.send(struct.pack("<IIIII", dc.TAG, 44, 9, 3, 0).ljust(44, b"\x00"))
    link.send(struct.pack("<III", 0xDEADC0DE, 12, 4) + b"data")
    check(link.status()[0] == 0, "after unknown and oversized commands the next reply is the status's")
    link.send(b"garbage that starts no packet" * 10)
    time.sleep(0.2)
    check(link.status()[0] == 0, "bytes that start no packet are dropped")
    # Lists shorter than their counts, strings longer than the packet.
    link.send(dc.list_command(7, struct.pack("<II", 0xFFFFFFFF, 100001)))
    r = link.sized_reply(7)
    check(r.u32() == 1 and r.u32() == 100001, "a count past the list reads only the ids that came")
    link.send(dc.list_command(9, struct.pack("<III", 1, 5, 0x7FFFFFFF) + b"1+2\x00"))
    r = link.sized_reply(9)
    check(r.u32() == 0, "a string longer than its packet is not read")
    link.send(dc.list_command(11, struct.pack("<III", 2, 0, 0xFFFFFFFF)))
    r = link.sized_reply(11)
    check(r.u32() == 2 and (r.u32(), r.u32()) == (0, 0) and (r.u32(), r.u32()) == (0xFFFFFFFF, 0),
          "array handles never given out have no rows")
    # Breakpoints at addresses never given out: nothing stops.
    d = link.description()
    handle = {s[2]: s for s in d["scripts"]}["scrTick"][1]
    for address in (0, 0x41414141, 0xFFFFFFFF, handle + 2, handle - 4, handle + 4):
        link.send(dc.command(8, address, b"\x01"))
    t = ticks(link)
    time.sleep(0.3)
    check(link.status()[0] == 0 and ticks(link) > t, "breakpoints outside given code words never stop the game")
    for address in (0x41414141, handle + 4):
        link.send(dc.command(8, address, b"\x00"))
    # A truncated command, then the peer goes: the game runs on.
    link.send(dc.command(1)[:30])
    link.close()
    link = dc.wait_until(lambda: reconnect(port), 20, "a connection after the truncated one")
    t = ticks(link)
    dc.wait_until(lambda: ticks(link) > t, 10, "frames after a truncated command")
    # A hello that is wrong closes the connection; the next one is served.
    link.close()
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    s.recv(18)
    s.sendall(KEY + b"\x00" * 16)
    s.settimeout(10)
    check(s.recv(16) == b"", "a wrong hello is closed")
    s.close()
    link = dc.wait_until(lambda: reconnect(port), 20, "a connection after the wrong hello")
    check(link.status()[0] == 0, "served after a wrong hello")
    link.close()

    # Without this run's key a connection is closed at once, its hello unanswered.
    hello = struct.pack("<IIII", *dc.HELLO_WORDS, 0)
    flipped = KEY[:-1] + (b"0" if KEY[-1:] != b"0" else b"1")
    wrong_before = open(log).read().count("Wrong key")
    for what, prefix in (("no key", b""), ("a key of zeros", b"0" * 64), ("the key's last character changed", flipped)):
        s = dc.wait_until(lambda: greeted(port), 20, "a greeting for " + what)
        s.sendall(prefix + hello + dc.command(1) + dc.command(1))
        s.settimeout(10)
        try:
            answer = s.recv(64)
        except OSError:
            answer = b""
        check(answer == b"", "%s: closed without an answer (%r)" % (what, answer))
        s.close()
    dc.wait_until(lambda: open(log).read().count("Wrong key") - wrong_before == 3, 20, "the wrong keys on the log")

    # Connections that never say hello do not keep the debugger out: it is
    # served while the last of them still waits, greeted and open.
    idle = [dc.wait_until(lambda: greeted(port), 20, "a greeting once the debugger has gone")]
    for _ in range(9):
        idle.append(greeted(port))
    check(all(s is not None for s in idle), "every silent connection is greeted, none refused")
    link = dc.Link(port, KEY, timeout=10)
    try:
        link.handshake()
        check(link.status()[0] == 0, "the debugger is served beside silent connections")
    except (OSError, AssertionError, EOFError) as e:
        check(False, "the debugger is refused while silent connections wait: %r" % (e,))
    newest = idle[-1]
    if newest is not None:
        newest.setblocking(False)
        try:
            still_open = newest.recv(1) != b""
        except BlockingIOError:
            still_open = True
        except OSError:
            still_open = False
        check(still_open, "the newest silent connection still waits for its hello")
    for s in idle:
        if s is not None:
            s.close()
    link.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
