#!/usr/bin/env python3
"""A local HTTP server for the web-request tests, on Python's http.server.

Usage: web_test_server.py <port file> <record file>

It listens on 127.0.0.1 at ports the system picks and writes them as JSON to the port file
(through a rename): "http" for the HTTP server, "silent" for a socket that accepts and never
answers, "closer" for one that reads the request and closes without an answer. Each HTTP request is appended to
the record file as one JSON line (method, path, headers, body as hex; a chunked body decoded). Paths:
  /redirect/<n>/<code>  answers <code> with Location /redirect/<n-1>/<code>; at 0 answers 200
  /nolocation           answers 302 without Location
  /status/<code>        answers <code> with the body "status" (none for 1xx, 204 and 304)
  /slowbody/<seconds>   sends the headers, waits, then the body "ab"
  /headers              answers 200 with a few response headers and the body "headers"
  /tofile               answers 302 with Location file:///etc/hostname
  /setcookie            answers 302 setting the cookie morix=1, with Location /checkcookie
  /cut/<length>/<sent>  announces <length> bytes, sends the first <sent> of them, then closes
  /unsized/<n>/<seconds> sends <n> bytes without a length, waits, sends <n> more and closes
  /empty                answers 200 with an empty body
The bodies of /cut and /unsized are the bytes i % 251 for i = 0, 1, ...
  anything else         answers 200 with the body "ok"
"""
import http.server
import json
import os
import socket
import sys
import threading
import time

PORT_FILE, RECORD_FILE = sys.argv[1], sys.argv[2]
LOCK = threading.Lock()


def pattern(start, end):
    return bytes(i % 251 for i in range(start, end))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def answer(self, status, body, headers=()):
        # 1xx, 204 and 304 answers end at their headers: bytes after them would be read as the
        # start of the next answer on the same connection.
        bodiless = status < 200 or status in (204, 304)
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if not bodiless:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD" and not bodiless:
            self.wfile.write(body)

    def read_body(self):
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
        record = {"method": self.command, "path": self.path, "headers": dict(self.headers.items()), "body_hex": body.hex()}
        with LOCK:
            with open(RECORD_FILE, "a") as records:
                records.write(json.dumps(record) + "\n")
        parts = self.path.strip("/").split("/")
        if parts[0] == "redirect" and len(parts) == 3:
            remaining, code = int(parts[1]), int(parts[2])
            if remaining > 0:
                self.answer(code, b"moved", [("Location", "/redirect/%d/%d" % (remaining - 1, code))])
            else:
                self.answer(200, b"done", [("X-Final", "yes")])
        elif parts[0] == "nolocation":
            self.answer(302, b"moved")
        elif parts[0] == "status" and len(parts) == 2:
            self.answer(int(parts[1]), b"status")
        elif parts[0] == "slowbody" and len(parts) == 2:
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("X-Slow", "1")
            self.send_header("Content-Length", "2")
            self.end_headers()
            self.wfile.flush()
            time.sleep(float(parts[1]))
            self.wfile.write(b"ab")
        elif parts[0] == "cut" and len(parts) == 3:
            length, sent = int(parts[1]), int(parts[2])
            self.send_response(200)
            self.send_header("Content-Length", str(length))
            self.end_headers()
            self.wfile.write(pattern(0, sent))
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
        elif parts[0] == "unsized" and len(parts) == 3:
            count = int(parts[1])
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(pattern(0, count))
            self.wfile.flush()
            time.sleep(float(parts[2]))
            self.wfile.write(pattern(count, 2 * count))
            self.wfile.flush()
            self.close_connection = True
        elif parts[0] == "empty":
            self.answer(200, b"")
        elif parts[0] == "tofile":
            self.answer(302, b"moved", [("Location", "file:///etc/hostname")])
        elif parts[0] == "setcookie":
            self.answer(302, b"moved", [("Set-Cookie", "morix=1; Path=/"), ("Location", "/checkcookie")])
        elif parts[0] == "headers":
            self.answer(200, b"headers", [("Content-Type", "text/plain"), ("X-One", "1"), ("X-Two", "2")])
        else:
            self.answer(200, b"ok")

    do_GET = do_POST = do_PUT = do_HEAD = do_PATCH = do_DELETE = handle_any

    def log_message(self, *arguments):
        pass


def hold_connections(listener, close_at_once):
    held = []
    while True:
        connection, _ = listener.accept()
        if close_at_once:
            # The request is read first: closing with unread bytes would reset the connection
            # instead of ending it.
            connection.recv(65536)
            connection.close()
        else:
            held.append(connection)


def raw_listener(close_at_once):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    threading.Thread(target=hold_connections, args=(listener, close_at_once), daemon=True).start()
    return listener.getsockname()[1]


http.server.ThreadingHTTPServer.daemon_threads = True


def quiet_when_the_client_left(self, request, address):
    # Clients that abort close their connections mid-answer; anything else is still reported.
    if not isinstance(sys.exc_info()[1], ConnectionError):
        http.server.HTTPServer.handle_error(self, request, address)


http.server.ThreadingHTTPServer.handle_error = quiet_when_the_client_left
# Many transfers run at once: a short backlog would drop their connections.
http.server.ThreadingHTTPServer.request_queue_size = 1024
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
ports = {"http": server.server_address[1], "silent": raw_listener(False), "closer": raw_listener(True)}
temporary = PORT_FILE + ".partial"
with open(temporary, "w") as port:
    json.dump(ports, port)
os.rename(temporary, PORT_FILE)
server.serve_forever()
