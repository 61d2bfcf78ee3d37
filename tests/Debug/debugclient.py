"""A debugger client of the runner's debugger link, written from its wire format:
little-endian words, strings as u32 length (with the zero) + bytes + zero,
44-byte command packets tagged 0xbe11c0de, replies tagged the same.

Before its hello the client sends the run's key: the 64 hex characters of the
file the runner names on its log ("Debugger key in PATH"), readable only by the
user who runs the game."""
import socket
import struct
import time

TAG = 0xBE11C0DE
GREETING = b"TD:Velmor-Connect\x00"
HELLO_WORDS = (0x7444C1E0, 0x4F4C4548, 0x00000010)
ACK_WORDS = (0x7444C1E0, 0x214B4341, 0x0000000C)
NONE = 0xFFFFFFFF


def command(number, word3=0, word4=b"\x00" * 4, rest=b""):
    """A 44-byte command packet (commands other than 7, 9 and 11)."""
    body = struct.pack("<IIII", TAG, 44, number, word3) + word4
    return (body + rest).ljust(44, b"\x00")[:44]


def list_command(number, payload):
    """Commands 7, 9 and 11: the list from byte 20, word 3 the whole length."""
    length = 20 + len(payload)
    return struct.pack("<IIIII", TAG, 44, number, length, 0) + payload


def string(text):
    data = text.encode() + b"\x00"
    return struct.pack("<I", len(data)) + data


class Reader:
    def __init__(self, data, at=0):
        self.data, self.at = data, at

    def u32(self):
        v = struct.unpack_from("<I", self.data, self.at)[0]
        self.at += 4
        return v

    def i32(self):
        v = struct.unpack_from("<i", self.data, self.at)[0]
        self.at += 4
        return v

    def f32(self):
        v = struct.unpack_from("<f", self.data, self.at)[0]
        self.at += 4
        return v

    def f64(self):
        v = struct.unpack_from("<d", self.data, self.at)[0]
        self.at += 8
        return v

    def string(self):
        n = self.u32()
        raw = self.data[self.at:self.at + n]
        assert n >= 1 and raw[-1:] == b"\x00", ("bad string", n, raw[:20])
        self.at += n
        return raw[:-1].decode("utf-8", "replace")

    def block(self):
        n = self.u32()
        raw = self.data[self.at:self.at + n]
        self.at += (n + 3) // 4 * 4
        return raw

    def value(self):
        kind = self.u32()
        if kind == 0:
            return (0, self.f64())
        if kind == 1:
            return (1, self.string())
        return (kind, self.u32())

    def variables(self):
        out = {}
        for _ in range(self.u32()):
            vid = self.u32()
            out[vid] = self.value()
        return out

    def instance(self):
        r = {}
        r["id"], r["object_index"] = self.u32(), self.u32()
        for k in ("x", "y", "direction", "friction", "gravity", "gravity_direction", "hspeed", "vspeed", "speed",
                  "xprevious", "yprevious"):
            r[k] = self.f32()
        r["sprite_index"] = self.i32()
        r["image_alpha"], r["image_angle"] = self.f32(), self.f32()
        r["image_blend"], r["image_index"], r["image_number"] = self.u32(), self.f32(), self.u32()
        r["image_speed"], r["image_xscale"], r["image_yscale"] = self.f32(), self.f32(), self.f32()
        r["alarm"] = [self.i32() for _ in range(12)]
        r["path_index"] = self.i32()
        r["path_position"], r["path_positionprevious"] = self.f32(), self.f32()
        r["path_endaction"] = self.u32()
        r["path_scale"], r["path_speed"], r["path_orientation"] = self.f32(), self.f32(), self.f32()
        r["physics"] = [self.u32() for _ in range(18)]
        r["timeline_index"], r["timeline_running"] = self.i32(), self.u32()
        r["timeline_speed"], r["timeline_position"], r["timeline_loop"] = self.f32(), self.f32(), self.u32()
        r["variables"] = self.variables()
        return r


def read_key(path):
    """The run's key from its file: 64 hex characters (the line's end dropped)."""
    with open(path, "rb") as f:
        key = f.read().strip()
    assert len(key) == 64, ("a key of 64 characters", len(key))
    return key


class Link:
    def __init__(self, port, key, timeout=20.0):
        self.key = key
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.sock.settimeout(timeout)

    def recv_exact(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise EOFError("link closed after %d of %d bytes" % (len(data), n))
            data += chunk
        return data

    def handshake(self):
        assert self.recv_exact(18) == GREETING
        self.sock.sendall(self.key + struct.pack("<IIII", *HELLO_WORDS, 0))
        assert struct.unpack("<III", self.recv_exact(12)) == ACK_WORDS

    def send(self, data):
        self.sock.sendall(data)

    def reply_head(self):
        tag, size = struct.unpack("<II", self.recv_exact(8))
        assert (tag, size) == (TAG, 44), hex(tag)

    def read_string(self):
        n = struct.unpack("<I", self.recv_exact(4))[0]
        return self.recv_exact(n)[:-1].decode()

    def status(self):
        self.send(command(1))
        self.reply_head()
        paused = struct.unpack("<I", self.recv_exact(4))[0]
        return paused, self.read_string()

    def sized_reply(self, number):
        """Commands 7, 9, 11: tag, 44, number, total length, then the payload."""
        self.reply_head()
        got, length = struct.unpack("<II", self.recv_exact(8))
        assert got == number, (got, number)
        return Reader(self.recv_exact(length - 16))

    def instances(self, ids):
        self.send(list_command(7, struct.pack("<I", len(ids)) + b"".join(struct.pack("<I", i) for i in ids)))
        r = self.sized_reply(7)
        out = []
        for _ in range(r.u32()):
            iid = r.u32()
            out.append(None if iid == NONE else r.instance())
        return out

    def evaluate(self, texts):
        payload = struct.pack("<I", len(texts))
        for i, t in enumerate(texts):
            payload += struct.pack("<I", 1000 + i) + string(t)
        self.send(list_command(9, payload))
        r = self.sized_reply(9)
        out = []
        for i in range(r.u32()):
            assert r.u32() == 1000 + i
            out.append(r.value())
        return out

    def arrays(self, handles):
        self.send(list_command(11, struct.pack("<I", len(handles)) + b"".join(struct.pack("<I", h) for h in handles)))
        r = self.sized_reply(11)
        out = []
        for _ in range(r.u32()):
            r.u32()
            rows = [[r.value() for _ in range(r.u32())] for _ in range(r.u32())]
            out.append(rows)
        return out

    def read_until_quiet(self):
        """A reply without a length word: everything that arrives until half a second passes quietly."""
        data = b""
        self.sock.settimeout(0.5)
        try:
            while True:
                chunk = self.sock.recv(65536)
                if not chunk:
                    break
                data += chunk
        except socket.timeout:
            pass
        self.sock.settimeout(20.0)
        return data

    def description(self):
        self.send(command(2))
        self.reply_head()
        # No length word: read until the FUNC section's end, which the parse finds.
        return parse_description(self.read_until_quiet())

    def snapshot(self):
        """Command 10 while paused; the reply has no length, so it is read until quiet."""
        self.send(command(10))
        self.reply_head()
        return parse_snapshot(self.read_until_quiet())

    def close(self):
        self.sock.close()


def parse_description(data):
    r = Reader(data)
    assert r.u32() == 2
    d = {}
    assert r.u32() == 0x5645525F and r.u32() == 1
    assert r.u32() == 0x434F4445
    d["code"] = [(r.u32(), r.string(), r.block()) for _ in range(r.u32())]
    assert r.u32() == 0x4F424A5F
    objects = []
    for _ in range(r.u32()):
        o = {"index": r.u32(), "flags": r.u32(), "sprite": r.i32(), "mask": r.i32(), "depth": r.i32(),
             "parent": r.i32(), "name": r.string(), "events": []}
        for kind in range(11):
            for _ in range(r.u32()):
                o["events"].append((kind, r.u32(), r.i32(), r.u32(), r.string()))
        objects.append(o)
    d["objects"] = objects
    assert r.u32() == 0x53435254
    d["scripts"] = [(r.i32(), r.u32(), r.string()) for _ in range(r.u32())]
    assert r.u32() == 0x46554E43
    d["functions"] = [r.string() for _ in range(r.u32())]
    d["builtins"] = [r.string() for _ in range(r.u32())]
    d["variables"] = {}
    for _ in range(r.u32()):
        vid = r.u32()
        d["variables"][r.string()] = vid
    r.u32()
    d["strings"] = [(r.u32(), r.string()) for _ in range(r.u32())]
    assert r.at == len(data), (r.at, len(data))
    return d


def parse_snapshot(data):
    if not data:
        return None
    r = Reader(data)
    s = {"frame": None}
    first = r.u32()
    if first != NONE:
        f = {"code": first, "pc": r.u32(), "self": r.u32(), "other": r.u32(), "locals": r.variables()}
        f["instance"] = r.instance()
        s["frame"] = f
    s["globals"] = r.variables()
    s["output"] = r.string()

    def table(read):
        out = []
        for _ in range(r.u32()):
            if struct.unpack_from("<I", r.data, r.at)[0] == NONE:
                r.u32()
                out.append(None)
            else:
                out.append(read())
        return out

    s["lists"] = table(lambda: [r.value() for _ in range(r.u32())])
    s["stacks"] = table(lambda: [r.value() for _ in range(r.u32())])
    s["maps"] = table(lambda: [(r.value(), r.value()) for _ in range(r.u32())])
    s["queues"] = table(lambda: [r.value() for _ in range(r.u32())])
    s["priorities"] = table(lambda: [(r.value(), r.f64()) for _ in range(r.u32())])

    def grid():
        w, h = r.u32(), r.u32()
        return [[r.value() for _ in range(h)] for _ in range(w)]

    s["grids"] = table(grid)
    assert r.at == len(data), (r.at, len(data))
    return s


def wait_until(predicate, seconds=20.0, what="condition"):
    end = time.time() + seconds
    while time.time() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.02)
    raise AssertionError("timed out waiting for " + what)
