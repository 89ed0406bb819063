#!/usr/bin/python3
"""The other side of the transport's broadcast-discovery tests, in its own network namespace.

  broadcast_peer.py peer listen 0 KEY VERSION SUBVERSION PAYLOAD_HEX ENGINE_PORT COUNT
      binds a broadcast-capable socket on an ephemeral port (printed first as "port N"), takes
      COUNT datagrams and prints "packet <sender ip> <match|mismatch> <hex>" for each, the
      expected bytes being transport_wire.broadcast(ENGINE_PORT, KEY, VERSION, SUBVERSION,
      PAYLOAD); then "end".
  broadcast_peer.py peer send ENGINE_PORT BROADCAST_IP KEY VERSION SUBVERSION
      prints "port 0", then sends each row of ROWS below to BROADCAST_IP:ENGINE_PORT, printing
      "sent <name>"; then "end".
"""
import os
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import transport_wire  # noqa: E402


def rows(key, version, subversion):
    right = transport_wire.broadcast(4444, key, version, subversion, b"right payload")
    padding = bytearray(transport_wire.broadcast(4446, key, version, subversion, b"padding"))
    padding[9 + 17] = 0x01  # one byte of the zero block
    return [
        ("right", right),
        ("padding", bytes(padding)),
        ("version", transport_wire.broadcast(4447, key, version + 1, subversion, b"version")),
        ("key", transport_wire.broadcast(4448, key ^ 1, version, subversion, b"key")),
        ("short48", transport_wire.broadcast(4449, key, version, subversion, b"")[:48]),
        ("empty49", transport_wire.broadcast(4445, key, version, subversion, b"")),
    ]


def main(argv):
    mode = argv[2]
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    if mode == "listen":
        key, version, subversion = int(argv[4]), int(argv[5]), int(argv[6])
        payload, engine_port, count = bytes.fromhex(argv[7]), int(argv[8]), int(argv[9])
        sock.bind(("", 0))
        sock.settimeout(20)
        print("port %d" % sock.getsockname()[1], flush=True)
        expected = transport_wire.broadcast(engine_port, key, version, subversion, payload)
        for _ in range(count):
            try:
                data, source = sock.recvfrom(65536)
            except socket.timeout:
                break
            print("packet %s %s %s" % (source[0], "match" if data == expected else "mismatch", data.hex()), flush=True)
    else:
        engine_port, address = int(argv[3]), argv[4]
        key, version, subversion = int(argv[5]), int(argv[6]), int(argv[7])
        print("port 0", flush=True)
        for name, data in rows(key, version, subversion):
            sock.sendto(data, (address, engine_port))
            print("sent %s" % name, flush=True)
            time.sleep(0.02)
    print("end", flush=True)


if __name__ == "__main__":
    main(sys.argv)
