#!/usr/bin/env python3
"""Test web server on 127.0.0.1: worlds, errors, redirects, limits and a stall, over http and
optionally https. Prints "PORTS <http> <https or 0> <closed>" and serves until stdin closes.
--root DIR also serves the files of DIR; --log FILE writes the path of every request asked,
one a line, as it comes; /never/... is never answered until the client goes. Files of DIR
also come cut short: /half/NAME sends the first half of NAME under its whole length and goes
silent, /cut/NAME sends that half and closes; /trickle/NAME sends one byte a second.
/drip/GAP/COUNT sends the first COUNT bytes of the world one every GAP seconds."""
import argparse
import gzip
import http.server
import os
import socket
import ssl
import sys
import threading
import time

WORLD = b"#VRML V2.0 utf8\nShape { geometry Box { size 1 2 3 } }\n"
BIG = bytes((i * 7) % 251 for i in range(600000))
STALL_LIMIT = 10.0
# A client that never goes is left after this.
NEVER_LIMIT = 600.0
TYPES = {".wrl": "model/vrml", ".png": "image/png", ".js": "application/x-javascript", ".gif": "image/gif",
         ".jpg": "image/jpeg", ".html": "text/html"}
ROOT = None
LOG = None
LOG_LOCK = threading.Lock()


def wait_for_client_to_go(connection, limit):
    end = time.monotonic() + limit
    connection.settimeout(0.2)
    while time.monotonic() < end:
        try:
            if connection.recv(1) == b"":
                break
        except socket.timeout:
            continue
        except OSError:
            break


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, status, body, content_type="model/vrml", length=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def send_chunked(self, pieces, content_type="model/vrml"):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        for piece in pieces:
            self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
        self.wfile.write(b"0\r\n\r\n")

    def root_file(self, path):
        """The body and type of the file of --root that path names, or None."""
        if ROOT is None:
            return None
        relative = path.split("?", 1)[0].lstrip("/")
        full = os.path.realpath(os.path.join(ROOT, relative))
        if not full.startswith(ROOT + os.sep) or not os.path.isfile(full):
            return None
        with open(full, "rb") as f:
            return f.read(), TYPES.get(os.path.splitext(full)[1], "application/octet-stream")

    def serve_file(self, path):
        """The file of --root that path names, if any; True when it was sent."""
        found = self.root_file(path)
        if found is None:
            return False
        self.send_body(200, found[0], found[1])
        return True

    def send_slowly(self, body, content_type, gap):
        """The whole body, under its length, one byte every gap seconds."""
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        for i in range(len(body)):
            self.wfile.write(body[i:i + 1])
            self.wfile.flush()
            if i + 1 < len(body):
                time.sleep(gap)

    def serve_cut(self, path):
        """/half/NAME and /cut/NAME: half of a file under its whole length, then silence or a
        closed connection; /trickle/NAME: the file a byte a second. True when path was one."""
        kind, _, name = path.lstrip("/").partition("/")
        if kind not in ("half", "cut", "trickle"):
            return False
        found = self.root_file("/" + name)
        if found is None:
            self.send_body(404, b"unknown", "text/html")
            return True
        body, content_type = found
        if kind == "trickle":
            self.send_slowly(body, content_type, 1.0)
            return True
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body[:len(body) // 2])
        self.wfile.flush()
        if kind == "half":
            wait_for_client_to_go(self.connection, NEVER_LIMIT)
        self.close_connection = True
        return True

    def do_GET(self):
        path = self.path
        if LOG is not None:
            with LOG_LOCK:
                LOG.write(path + "\n")
                LOG.flush()
        if path.startswith("/never/"):
            wait_for_client_to_go(self.connection, NEVER_LIMIT)
            self.close_connection = True
        elif self.serve_cut(path) or self.serve_file(path):
            pass
        elif path.startswith("/drip/"):
            gap, count = path.split("/")[2:4]
            self.send_slowly(WORLD[:int(count)], "model/vrml", float(gap))
        elif path == "/world.wrl":
            self.send_body(200, WORLD, "model/vrml; charset=utf-8")
        elif path == "/chunked.wrl":
            third = len(WORLD) // 3
            self.send_chunked([WORLD[:third], WORLD[third:2 * third], WORLD[2 * third:]])
        elif path == "/world.wrz":
            self.send_body(200, gzip.compress(WORLD, mtime=0), "application/x-gzip")
        elif path == "/big.wrl":
            self.send_body(200, BIG, "application/octet-stream")
        elif path == "/missing.wrl":
            self.send_body(404, b"not here", "text/html")
        elif path == "/error.wrl":
            self.send_body(500, b"broken", "text/html")
        elif path.startswith("/redirect/"):
            left = int(path.rsplit("/", 1)[1])
            if left > 0:
                self.redirect("/redirect/%d" % (left - 1))
            else:
                self.send_body(200, WORLD)
        elif path == "/to-file":
            self.redirect("file:///etc/hostname")
        elif path == "/to-ftp":
            self.redirect("ftp://127.0.0.1/world.wrl")
        elif path == "/length-over.wrl":
            self.send_body(200, BIG, "application/octet-stream")
        elif path == "/body-over.wrl":
            self.send_chunked([BIG[i:i + 50000] for i in range(0, len(BIG), 50000)], "application/octet-stream")
        elif path == "/stall.wrl":
            self.send_response(200)
            self.send_header("Content-Type", "model/vrml")
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(WORLD[:10])
            self.wfile.flush()
            # Silent until the client gives up, bounded.
            wait_for_client_to_go(self.connection, STALL_LIMIT)
            self.close_connection = True
        else:
            self.send_body(404, b"unknown", "text/html")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that goes early (a refused size, an abort) is part of the tests.
        pass


def serve(server):
    server.serve_forever(poll_interval=0.1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--root")
    parser.add_argument("--log")
    args = parser.parse_args()
    global ROOT, LOG
    if args.root:
        ROOT = os.path.realpath(args.root)
    if args.log:
        LOG = open(args.log, "a", encoding="utf-8")

    servers = [Server(("127.0.0.1", 0), Handler)]
    https_port = 0
    if args.cert:
        secure = Server(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        secure.socket = context.wrap_socket(secure.socket, server_side=True)
        servers.append(secure)
        https_port = secure.server_address[1]
    for server in servers:
        server.daemon_threads = True
        threading.Thread(target=serve, args=(server,), daemon=True).start()

    # A port that was free a moment ago and has nobody listening.
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    closed_port = probe.getsockname()[1]
    probe.close()

    print("PORTS %d %d %d" % (servers[0].server_address[1], https_port, closed_port), flush=True)
    sys.stdin.read()
    for server in servers:
        server.shutdown()


if __name__ == "__main__":
    main()
