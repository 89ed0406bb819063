#!/usr/bin/env python3
"""A local HTTP server for the tests, on Python's http.server: it answers every request with
200 and records it.

Usage: recording_http_server.py <port file> <record file> [<delay seconds>]

It listens on 127.0.0.1 at a port the system picks, writes that port to the port file (through
a temporary file and a rename, so a reader never sees half of it), and appends one JSON line
per request to the record file: method, path, headers, the body as hex, and whether the body
is strict UTF-8 and a JSON document. With a delay it waits that long before it answers.
"""
import http.server
import json
import os
import sys
import threading
import time

PORT_FILE, RECORD_FILE = sys.argv[1], sys.argv[2]
DELAY = float(sys.argv[3]) if len(sys.argv) > 3 else 0.0
LOCK = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def read_body(self):
        # A chunked body (how web requests send theirs by default) is decoded.
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            body = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip(), 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return body
                body += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length", "0"))
        return self.rfile.read(length) if length > 0 else b""

    def handle_any(self):
        body = self.read_body()
        try:
            text = body.decode("utf-8")
            utf8 = True
        except UnicodeDecodeError:
            text = None
            utf8 = False
        try:
            json.loads(text) if text is not None else None
            valid_json = text is not None
        except ValueError:
            valid_json = False
        record = {"method": self.command, "path": self.path, "headers": dict(self.headers.items()), "body_hex": body.hex(),
                  "utf8": utf8, "json": valid_json}
        with LOCK:
            with open(RECORD_FILE, "a") as records:
                records.write(json.dumps(record) + "\n")
        if DELAY > 0:
            time.sleep(DELAY)
        self.send_response(200)
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"ok")

    do_GET = do_POST = do_PUT = handle_any

    def do_HEAD(self):
        self.handle_any()

    def log_message(self, *arguments):
        pass


# Requests may arrive many at once (web requests share one transfer loop): a short backlog
# would drop their connections.
http.server.ThreadingHTTPServer.request_queue_size = 1024
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
temporary = PORT_FILE + ".partial"
with open(temporary, "w") as port:
    port.write(str(server.server_address[1]))
os.rename(temporary, PORT_FILE)
server.serve_forever()
