#!/usr/bin/env python3
"""A network peer of the runner's servers, independent of the runner's code.

tcp PORT OUT: connects to 127.0.0.1:PORT, checks the greeting, sends the hello,
checks the acknowledgement, sends two framed packets and a raw tail, then reads
one framed packet from the runner and writes its header words and payload (hex)
to OUT; closes.
udp PORT: sends datagrams to 127.0.0.1:PORT: framed "abc", raw "xyz", an empty
one, framed "after".
bad PORT OUT: connects, reads the greeting and sends a wrong hello; writes
"closed" to OUT when the runner closes the connection.
listen-udp OUT: binds a UDP socket on 127.0.0.1, writes its port to OUT.port,
then writes each datagram it receives (hex) as one line to OUT.
"""
import socket
import struct
import sys

GREETING = b"TD:Velmor-Connect\x00"
HELLO = struct.pack("<4I", 0x7444C1E0, 0x4F4C4548, 16, 0)
ACK = struct.pack("<3I", 0x7444C1E0, 0x214B4341, 12)


def frame(payload):
    return struct.pack("<3I", 0xDEADC0DE, 12, len(payload)) + payload


def read_exactly(sock, n):
    data = b""
    while len(data) < n:
        more = sock.recv(n - len(data))
        if not more:
            raise SystemExit("connection closed after %d of %d bytes" % (len(data), n))
        data += more
    return data


def tcp(port, out):
    sock = socket.create_connection(("127.0.0.1", port), timeout=5)
    if read_exactly(sock, 18) != GREETING:
        raise SystemExit("wrong greeting")
    sock.sendall(HELLO)
    if read_exactly(sock, 12) != ACK:
        raise SystemExit("wrong acknowledgement")
    sock.sendall(frame(b"first packet") + frame(b"se\x00cond"))
    sock.sendall(b"raw tail")
    header = read_exactly(sock, 12)
    magic, size, length = struct.unpack("<3I", header)
    payload = read_exactly(sock, length)
    with open(out, "w") as f:
        f.write("%08x %d %d %s\n" % (magic, size, length, payload.hex()))
    sock.close()


def udp(port):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    for datagram in (frame(b"abc"), b"xyz", b"", frame(b"after")):
        sock.sendto(datagram, ("127.0.0.1", port))
    sock.close()


def bad(port, out):
    sock = socket.create_connection(("127.0.0.1", port), timeout=5)
    read_exactly(sock, 18)
    sock.sendall(struct.pack("<4I", 0x12345678, 0x4F4C4548, 16, 0))
    try:
        closed = sock.recv(100) == b""
    except ConnectionResetError:
        closed = True
    with open(out, "w") as f:
        f.write("closed\n" if closed else "open\n")


def listen_udp(out):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    sock.settimeout(10)
    with open(out + ".port", "w") as f:
        f.write(str(sock.getsockname()[1]))
    while True:
        try:
            data, _ = sock.recvfrom(65536)
        except socket.timeout:
            return
        with open(out, "a") as f:
            f.write(data.hex() + "\n")


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "tcp":
        tcp(int(sys.argv[2]), sys.argv[3])
    elif mode == "udp":
        udp(int(sys.argv[2]))
    elif mode == "bad":
        bad(int(sys.argv[2]), sys.argv[3])
    elif mode == "listen-udp":
        listen_udp(sys.argv[2])
