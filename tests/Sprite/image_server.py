#!/usr/bin/env python3
"""A loopback HTTP server for the sprite URL tests. Writes its port to argv[1]
and serves the files of the folder argv[2] (404 with no body when absent).

/missing-png?f=NAME answers 404 with the file's bytes as the body;
/as-text?f=NAME answers 200 with the file's bytes and Content-Type text/plain.
"""
import os
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlparse

FOLDER = sys.argv[2]


def read(name):
    path = os.path.join(FOLDER, os.path.basename(name))
    if not os.path.isfile(path):
        return None
    with open(path, "rb") as f:
        return f.read()


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, code, body, kind="application/octet-stream"):
        self.send_response(code)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urlparse(self.path)
        name = parse_qs(url.query).get("f", [""])[0]
        if url.path == "/missing-png":
            self.reply(404, read(name) or b"")
        elif url.path == "/as-text":
            self.reply(200, read(name) or b"", "text/plain")
        else:
            body = read(url.path)
            if body is None:
                self.reply(404, b"")
            else:
                self.reply(200, body, "image/png")


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    with open(sys.argv[1] + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(sys.argv[1] + ".tmp", sys.argv[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
