#!/usr/bin/env python3
"""A loopback HTTP server for the transport tests. Writes its port to argv[1];
listens on argv[2] (a loopback address, 127.0.0.1 when not given).

/hello 200 "hello"; /missing 404 "not here"; /empty 204; /echo answers with the
method, the request headers and the body; /slow?tag=T waits 300 ms and notes
the tag's arrival; /stats gives the most requests open at once and the tags in
arrival order; /big?n=N sends N bytes; /to-file redirects to a file: URL;
/to-hello redirects to /hello. Hostile ones: /drip sends its answer two bytes
a second; /endless-headers sends header lines without end; /huge-length
announces a body of 10^12 bytes and sends none; /endless-chunks sends a
chunked body of 100 KB a second without end. /hold counts as open (for /stats)
and answers "held" only once a file "release" is beside the port file.
"""
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlparse

lock = threading.Lock()
open_now = 0
open_most = 0
arrivals = []


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, code, body, extra=()):
        self.send_response(code)
        for name, value in extra:
            self.send_header(name, value)
        if code != 204:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if code != 204:
            self.wfile.write(body)

    def echo(self, body):
        lines = [self.command]
        lines += ["%s: %s" % (k, v) for k, v in self.headers.items()]
        self.reply(200, ("\n".join(lines) + "\n\n").encode() + body)

    def do_POST(self):
        n = int(self.headers.get("Content-Length", "0"))
        self.echo(self.rfile.read(n))

    def do_GET(self):
        global open_now, open_most
        url = urlparse(self.path)
        query = parse_qs(url.query)
        if url.path == "/hello":
            self.reply(200, b"hello")
        elif url.path == "/missing":
            self.reply(404, b"not here")
        elif url.path == "/empty":
            self.reply(204, b"")
        elif url.path == "/echo":
            self.echo(b"")
        elif url.path == "/slow":
            with lock:
                open_now += 1
                open_most = max(open_most, open_now)
                arrivals.append(query.get("tag", ["?"])[0])
            time.sleep(0.3)
            with lock:
                open_now -= 1
            self.reply(200, b"slow")
        elif url.path == "/hold":
            with lock:
                open_now += 1
                open_most = max(open_most, open_now)
            release = os.path.join(os.path.dirname(os.path.abspath(sys.argv[1])), "release")
            while not os.path.exists(release):
                time.sleep(0.02)
            with lock:
                open_now -= 1
            self.reply(200, b"held")
        elif url.path == "/stats":
            with lock:
                text = "%d %s" % (open_most, ",".join(arrivals))
            self.reply(200, text.encode())
        elif url.path == "/big":
            self.reply(200, b"x" * int(query["n"][0]))
        elif url.path == "/to-file":
            self.reply(302, b"", [("Location", "file:///etc/hostname")])
        elif url.path == "/drip":
            answer = b"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + b"d" * 1000
            for i in range(0, len(answer), 2):
                self.wfile.write(answer[i:i + 2])
                self.wfile.flush()
                time.sleep(1)
        elif url.path == "/endless-headers":
            self.wfile.write(b"HTTP/1.1 200 OK\r\n")
            while True:
                self.wfile.write(b"X-More: " + b"m" * 60 + b"\r\n")
                self.wfile.flush()
                time.sleep(0.002)
        elif url.path == "/endless-chunks":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
            while True:
                self.wfile.write(b"400\r\n" + b"c" * 1024 + b"\r\n")
                self.wfile.flush()
                time.sleep(0.01)
        elif url.path == "/huge-length":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\n\r\n")
            self.wfile.flush()
            time.sleep(600)
        elif url.path == "/to-hello":
            self.reply(302, b"", [("Location", "/hello")])
        else:
            self.reply(404, b"")


def main():
    address = sys.argv[2] if len(sys.argv) > 2 else "127.0.0.1"
    assert address.startswith("127."), "loopback addresses only"
    server = ThreadingHTTPServer((address, 0), Handler)
    server.daemon_threads = True
    with open(sys.argv[1] + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(sys.argv[1] + ".tmp", sys.argv[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
