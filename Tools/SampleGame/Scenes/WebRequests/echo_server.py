#!/usr/bin/python3
"""The web-request scene's echo server: Python's http.server on 127.0.0.1, which answers every
POST with a JSON object of the body's SHA-256, its length and the request headers it saw, and
appends the same object (with the method and path) as one line to its log.

    echo_server.py <port file> <log file>

It listens on a free port, written to <port file> once it listens.
"""

import hashlib
import http.server
import json
import os
import sys


class Echo(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        seen = {
            "method": self.command,
            "path": self.path,
            "sha256": hashlib.sha256(body).hexdigest(),
            "length": len(body),
            "headers": {name: value for name, value in self.headers.items()},
        }
        with open(self.server.log_file, "a") as log:
            log.write(json.dumps(seen) + "\n")
        answer = json.dumps(seen).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    def log_message(self, format, *arguments):
        pass


def main(arguments):
    port_file, log_file = arguments
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Echo)
    server.log_file = log_file
    open(log_file, "a").close()
    written = port_file + ".part"
    with open(written, "w") as handle:
        handle.write(str(server.server_address[1]))
    os.replace(written, port_file)
    server.serve_forever()


if __name__ == "__main__":
    main(sys.argv[1:])
