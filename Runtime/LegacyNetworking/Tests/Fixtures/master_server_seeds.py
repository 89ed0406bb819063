#!/usr/bin/env python3
"""Writes the seed set of MasterServerPacketsFuzz (packets as the master server sends them) into
the folder named by its first argument: the connection notices, a row identifier, redirects,
message texts of several lengths, and host-list tables, whole, with malformed rows, with numbers
past the 32-bit range and cut short.

  master_server_seeds.py FOLDER
"""
import os
import socket
import struct
import sys

NUMERIC, STRING, BINARY = 0, 1, 2


class Writer:
    def __init__(self):
        self.out = []

    def bits(self, value, count):
        self.out += [(value >> i) & 1 for i in range(count - 1, -1, -1)]

    def raw(self, data):
        for byte in data:
            self.bits(byte, 8)

    def text(self, text):
        data = text.encode()
        self.bits(len(data), 16)
        self.raw(data)

    def value(self, kind, value):
        if kind == NUMERIC:
            self.raw(struct.pack(">d", value))
        elif kind == STRING:
            self.text(value)
        else:
            self.bits(len(value), 32)
            self.raw(value)

    def address(self, dotted, port):
        self.bits(~int.from_bytes(socket.inet_aton(dotted), "big") & 0xFFFFFFFF, 32)
        self.bits(port, 16)

    def bytes(self):
        padded = self.out + [0] * (-len(self.out) % 8)
        return bytes(int("".join(map(str, padded[i:i + 8])), 2) for i in range(0, len(padded), 8))


COLUMNS = [("__ADDR", STRING), ("__PORT", NUMERIC), ("__CREATED", NUMERIC), ("__UPDATED", NUMERIC), ("NAT", NUMERIC),
           ("Game name", STRING), ("Connected players", NUMERIC), ("Player limit", NUMERIC), ("Password protected", NUMERIC),
           ("IP address", BINARY), ("Port", NUMERIC), ("Comment", STRING), ("GUID", STRING)]


def field(dotted):
    return dotted.encode().ljust(16, b"\0")


def table(rows, cut=0):
    out = Writer()
    out.bits(78, 8)
    out.bits(len(COLUMNS), 16)
    for name, kind in COLUMNS:
        out.text(name)
        out.bits(kind, 8)
    out.bits(len(rows), 32)
    for number, row in enumerate(rows):
        out.bits(number + 1, 32)
        for name, kind in COLUMNS:
            out.bits(0 if name in row else 1, 1)
            if name in row:
                out.value(kind, row[name])
    data = out.bytes()
    return data[:len(data) - cut]


def host(name, ip, guid="12345678901234567890"):
    row = {"__ADDR": "127.0.0.1", "__PORT": 25000.0, "__CREATED": 1.0, "__UPDATED": 2.0, "NAT": 1.0, "Game name": name,
           "Connected players": 3.0, "Player limit": 8.0, "Password protected": 1.0, "IP address": ip, "Port": 25000.0,
           "Comment": "a comment"}
    if guid is not None:
        row["GUID"] = guid
    return row


def packet(identifier, *fields):
    out = Writer()
    out.bits(identifier, 8)
    for kind, value in fields:
        if kind == "u32":
            out.bits(value & 0xFFFFFFFF, 32)
        elif kind == "raw":
            out.raw(value)
        else:
            out.address(*value)
    return out.bytes()


seeds = {
    "accepted": bytes([14]), "failed": bytes([15]), "already": bytes([16]), "disconnected": bytes([19]), "lost": bytes([20]),
    "banned": bytes([22]), "unknown-table": bytes([79]) + b"\0\x04Game", "password": bytes([80]) + b"\0\x04Game",
    "unknown-id": bytes([99, 1, 2, 3]),
    "row-id": packet(200, ("u32", 4711)),
    "redirect": packet(201, ("addr", ("127.0.0.1", 23467)), ("addr", ("127.0.0.1", 50006))),
    "message": packet(202, ("u32", 5), ("raw", b"hello")),
    "message-empty": packet(202, ("u32", 0)),
    "message-long": packet(202, ("u32", 4000), ("raw", b"short")),
    "message-negative": packet(202, ("u32", -7), ("raw", b"x")),
    "hosts": table([host("first", field("10.0.0.1") + field("192.168.1.2")), host("second", field("10.0.0.3"))]),
    "hosts-malformed": table([host("forty", field("10.0.0.1") + field("10.0.0.2") + b"12345678"),
                              host("zero", field("10.0.0.1") + b"\0" * 16), host("noguid", field("10.0.0.4"), None)]),
    "hosts-cut": table([host("cut", field("10.0.0.5"))], cut=5),
    "hosts-empty": table([]),
    "hosts-hostile-numbers": table([dict(host("numbers", field("10.0.0.6")), **{"Connected players": float("nan"),
                                                                               "Player limit": 1e300, "Port": -1e300,
                                                                               "NAT": -2.75})]),
}
os.makedirs(sys.argv[1], exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(sys.argv[1], name), "wb") as out:
        out.write(data)
