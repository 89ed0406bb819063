#!/usr/bin/env python3
"""An independent lightweight-database service for the session layer, over pyenet, written from
PeerNetwork.h: it accepts one connection on 127.0.0.1:PORT (the layer's handshake as an
acceptor), keeps tables in memory and answers queries, row updates and removals. After every
row update it sends the row's id as 200 and the id (32 bits), as a master server does. The
table "Locked" exists from the start with the query password "key". It ends when its peer
closes. Errors go to standard error and end it with status 1.

  python_database.py PORT
"""
import socket
import struct
import sys
import time

import enet

VERSION = 1
CONTROL = 32
CHANNELS = 33
CONNECT_DATA = 0x504E4C31
HELLO, ACCEPT, CLOCK_REQUEST, CLOCK_REPLY = 100, 101, 103, 104
QUERY, UPDATE, REMOVE = 81, 82, 83
REPLY, UNKNOWN_TABLE, WRONG_PASSWORD, ROW_ID = 78, 79, 80, 200
NUMERIC, STRING, BINARY = 0, 1, 2
PROTOCOL = bytes([2, 0, 0])

START = time.monotonic()


def clock():
    return int((time.monotonic() - START) * 1000) + 7_000_000


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def bits(self, count):
        value = 0
        for _ in range(count):
            if self.at >= len(self.data) * 8:
                raise ValueError("read past the end")
            value = (value << 1) | ((self.data[self.at // 8] >> (7 - self.at % 8)) & 1)
            self.at += 1
        return value

    def raw(self, count):
        return bytes(self.bits(8) for _ in range(count))

    def text(self):
        return self.raw(self.bits(16)).decode()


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

    def bytes(self):
        padded = self.out + [0] * (-len(self.out) % 8)
        return bytes(int("".join(map(str, padded[i:i + 8])), 2) for i in range(0, len(padded), 8))


def read_value(reader, kind):
    if kind == NUMERIC:
        return struct.unpack(">d", reader.raw(8))[0]
    if kind == STRING:
        return reader.text()
    return reader.raw(reader.bits(32))


# name -> {"password": text, "columns": [(name, kind)], "rows": {id: {column: value}}}
tables = {"Locked": {"password": "key", "columns": [], "rows": {}}}
next_row = [1]


def fail(text):
    sys.stderr.write(text + "\n")
    sys.exit(1)


def answer(peer, data):
    reader = Reader(data)
    kind = reader.bits(8)
    if kind in (QUERY, UPDATE) and reader.raw(3) != PROTOCOL:
        fail("protocol version missing")
    name = reader.text()
    password = reader.text()
    out = Writer()
    if kind == QUERY:
        subset = [reader.text() for _ in range(reader.bits(8))]
        if reader.bits(8) != 0:
            fail("filters sent")
        ids = [reader.bits(32) for _ in range(reader.bits(8))]
        table = tables.get(name)
        if table is None:
            out.bits(UNKNOWN_TABLE, 8)
            out.text(name)
        elif table["password"] != password:
            out.bits(WRONG_PASSWORD, 8)
            out.text(name)
        else:
            columns = [c for c in table["columns"] if not subset or c[0] in subset]
            out.bits(REPLY, 8)
            out.bits(len(columns), 16)
            for column, ctype in columns:
                out.text(column)
                out.bits(ctype, 8)
            rows = [(i, r) for i, r in sorted(table["rows"].items()) if not ids or i in ids]
            out.bits(len(rows), 32)
            for row_id, row in rows:
                out.bits(row_id, 32)
                for column, ctype in columns:
                    out.bits(0 if column in row else 1, 1)
                    if column in row:
                        out.value(ctype, row[column])
    elif kind == UPDATE:
        mode = reader.bits(8)
        row_id = reader.bits(32) if reader.bits(1) else None
        table = tables.setdefault(name, {"password": password, "columns": [], "rows": {}})
        if row_id is None:
            row_id = next_row[0]
            next_row[0] += 1
        row = table["rows"].setdefault(row_id, {})
        for _ in range(reader.bits(8)):
            column = reader.text()
            ctype = reader.bits(8)
            if (column, ctype) not in table["columns"]:
                table["columns"].append((column, ctype))
            row[column] = read_value(reader, ctype)
        if mode > 2:
            fail("update mode %d" % mode)
        out.bits(ROW_ID, 8)
        out.bits(row_id, 32)
    elif kind == REMOVE:
        row_id = reader.bits(32)
        tables.get(name, {"rows": {}})["rows"].pop(row_id, None)
        return
    else:
        fail("unknown request %d" % kind)
    if reader.at + 8 <= len(data) * 8:
        fail("bytes after the request %d" % kind)
    peer.send(0, enet.Packet(out.bytes(), enet.PACKET_FLAG_RELIABLE))


host = enet.Host(enet.Address(b"127.0.0.1", int(sys.argv[1])), 4, CHANNELS, 0, 0)
deadline = time.monotonic() + 60
served = False
while time.monotonic() < deadline:
    event = host.service(5)
    while event is not None and event.type != enet.EVENT_TYPE_NONE:
        if event.type == enet.EVENT_TYPE_CONNECT and event.data != CONNECT_DATA:
            fail("a connection that is not of the layer")
        elif event.type == enet.EVENT_TYPE_DISCONNECT:
            sys.exit(0 if served else 1)
        elif event.type == enet.EVENT_TYPE_RECEIVE and event.channelID == CONTROL:
            data = event.packet.data
            if data[0] == HELLO:
                guid, sent = struct.unpack(">QQ", data[2:18])
                length, = struct.unpack(">H", data[24:26])
                if len(data) != 26 + length + 32:
                    fail("hello of %d bytes" % len(data))
                number = int.from_bytes(socket.inet_aton(event.peer.address.host), "big")
                seen = struct.pack(">IH", ~number & 0xFFFFFFFF, event.peer.address.port)
                frame = struct.pack(">BBQ", ACCEPT, VERSION, 99) + seen + struct.pack(">QQB", sent, clock(), 0)
                event.peer.send(CONTROL, enet.Packet(frame, enet.PACKET_FLAG_RELIABLE))
            elif data[0] == CLOCK_REQUEST:
                event.peer.send(CONTROL, enet.Packet(struct.pack(">BB", CLOCK_REPLY, VERSION) + data[2:10] + struct.pack(">Q", clock()),
                                                     enet.PACKET_FLAG_RELIABLE))
        elif event.type == enet.EVENT_TYPE_RECEIVE:
            answer(event.peer, event.packet.data)
            served = True
        event = host.check_events()
    host.flush()
fail("no close within a minute")
