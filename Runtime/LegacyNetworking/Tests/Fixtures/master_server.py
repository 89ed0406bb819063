#!/usr/bin/env python3
"""An independent master server for legacy networking, over pyenet, written from PeerNetwork.h's
wire description: it accepts layer connections on ADDRESS:PORT (the handshake as an acceptor),
keeps one lightweight-database table per game type and answers queries, row updates and
removals, plus the master server's own messages: 200 (the row id of a new row), 201 (redirect)
and 202 (message text).

A table made by a row update has four columns of the server's own first ("__ADDR", "__PORT",
"__CREATED", "__UPDATED"), then the update's columns in order, then "GUID" (the registering
peer's GUID as decimal text), so a registered host's cells are 4 to 11 and its GUID cell 12.
An update without a row id makes a row and answers 200 and its id; one with a row id writes the
row of that id in the named table (made when the table has none) and answers nothing.

The test drives it through DIR/commands (lines appended, read as they come):
  redirect MASTER_IP MASTER_PORT FACILITATOR_IP FACILITATOR_PORT   send 201 to every peer
  message LENGTH [TEXT]     send 202 with the given length field and the text's bytes
  ban / unban               refuse new connections as banned (22) / accept them again
  vanish                    end at once without a word to the peers (they lose the connection)
  close                     disconnect every peer with a notice, then end
  lock TABLE PASSWORD       a table with a query password (queries without it get 80)
  addrow TABLE NAME PORT IPHEX GUID   a host row as a registration makes it; GUID "-" leaves the
                            GUID cell empty, IPHEX "-" an empty address cell
  truncate TABLE            cut the last 3 bytes off every later reply for the table
  stop                      end
and reads its state from DIR/state, rewritten whole after every change, one tab-separated
record a line: "peers N"; "commands N" (the commands carried out so far); "log register TABLE ID", "log update TABLE ID", "log remove TABLE ID"
and "log query TABLE" in the order they came; "cell TABLE ID COLUMN VALUE" for every cell
(numbers as %.17g, texts as they are, bytes as hex).
It ends after SECONDS (status 0). Errors go to standard error and end it with status 1.

  master_server.py ADDRESS PORT DIR SECONDS
"""
import os
import socket
import struct
import sys
import time

import enet

VERSION = 1
CONTROL = 32
CHANNELS = 33
CONNECT_DATA = 0x504E4C31
DISCONNECT_NOTIFY, DISCONNECT_REFUSED = 1, 2
HELLO, ACCEPT, REFUSE, CLOCK_REQUEST, CLOCK_REPLY = 100, 101, 102, 103, 104
BANNED = 22
QUERY, UPDATE, REMOVE = 81, 82, 83
REPLY, UNKNOWN_TABLE, WRONG_PASSWORD = 78, 79, 80
ROW_ID, REDIRECT, MESSAGE = 200, 201, 202
NUMERIC, STRING, BINARY = 0, 1, 2
PROTOCOL = bytes([2, 0, 0])
OWN_COLUMNS = [("__ADDR", STRING), ("__PORT", NUMERIC), ("__CREATED", NUMERIC), ("__UPDATED", NUMERIC)]
HOST_COLUMNS = [("NAT", NUMERIC), ("Game name", STRING), ("Connected players", NUMERIC), ("Player limit", NUMERIC),
                ("Password protected", NUMERIC), ("IP address", BINARY), ("Port", NUMERIC), ("Comment", STRING)]

ADDRESS, PORT, DIR, SECONDS = sys.argv[1], int(sys.argv[2]), sys.argv[3], float(sys.argv[4])
START = time.monotonic()


def clock():
    return int((time.monotonic() - START) * 1000) + 5_000_000


def fail(text):
    sys.stderr.write(text + "\n")
    sys.exit(1)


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

    def address(self, dotted, port):
        number = int.from_bytes(socket.inet_aton(dotted), "big")
        self.bits(~number & 0xFFFFFFFF, 32)
        self.bits(port, 16)

    def bytes(self):
        padded = self.out + [0] * (-len(self.out) % 8)
        return bytes(int("".join(map(str, padded[i:i + 8])), 2) for i in range(0, len(padded), 8))


def read_value(reader, kind):
    if kind == NUMERIC:
        return struct.unpack(">d", reader.raw(8))[0]
    if kind == STRING:
        return reader.text()
    return reader.raw(reader.bits(32))


tables = {}  # name -> {"password", "columns": [(name, kind)], "rows": {id: {column: value}}, "truncate"}
log = []
peers = {}  # peer id -> {"peer", "guid", "host", "port"}
next_row = [1]
banned = [False]
done = [0]  # commands carried out


def new_table(password="", columns=None):
    return {"password": password, "columns": list(columns or []), "rows": {}, "truncate": False}


def save_state():
    def show(value):
        if isinstance(value, bytes):
            return value.hex()
        if isinstance(value, float):
            return "%.17g" % value
        return value
    lines = ["peers\t%d" % len(peers), "commands\t%d" % done[0]]
    lines += ["log\t" + "\t".join(str(word) for word in entry) for entry in log]
    for name, table in tables.items():
        for row_id, row in sorted(table["rows"].items()):
            lines += ["cell\t%s\t%d\t%s\t%s" % (name, row_id, column, show(value)) for column, value in row.items()]
    path = os.path.join(DIR, "state")
    with open(path + ".part", "w") as out:
        out.write("\n".join(lines) + "\n")
    os.replace(path + ".part", path)


def send(peer, data):
    peer.send(0, enet.Packet(data, enet.PACKET_FLAG_RELIABLE))


def answer(entry, data):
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
        log.append(["query", name])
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
            if table["truncate"]:
                reply = out.bytes()
                send(entry["peer"], reply[:-3])
                return
    elif kind == UPDATE:
        mode = reader.bits(8)
        if mode > 2:
            fail("update mode %d" % mode)
        row_id = reader.bits(32) if reader.bits(1) else None
        cells = []
        for _ in range(reader.bits(8)):
            column = reader.text()
            ctype = reader.bits(8)
            cells.append((column, ctype, read_value(reader, ctype)))
        table = tables.get(name)
        if table is None:
            table = tables[name] = new_table(password, OWN_COLUMNS + [(c, t) for c, t, _ in cells] + [("GUID", STRING)])
        for column, ctype, _ in cells:
            if (column, ctype) not in table["columns"]:
                table["columns"].append((column, ctype))
        now = float(int(time.time()))
        if row_id is not None:
            row = table["rows"].setdefault(row_id, {"__ADDR": entry["host"], "__PORT": float(entry["port"]), "__CREATED": now,
                                                    "GUID": entry["guid"]})
            log.append(["update", name, row_id])
        else:
            row_id = next_row[0]
            next_row[0] += 1
            row = table["rows"][row_id] = {"__ADDR": entry["host"], "__PORT": float(entry["port"]), "__CREATED": now,
                                           "GUID": entry["guid"]}
            log.append(["register", name, row_id])
            out.bits(ROW_ID, 8)
            out.bits(row_id, 32)
        row["__UPDATED"] = now
        for column, _, value in cells:
            row[column] = value
    elif kind == REMOVE:
        row_id = reader.bits(32)
        log.append(["remove", name, row_id])
        tables.get(name, new_table())["rows"].pop(row_id, None)
    else:
        fail("unknown request %d" % kind)
    if reader.at + 8 <= len(data) * 8:
        fail("bytes after the request %d" % kind)
    if out.out:
        send(entry["peer"], out.bytes())


def command(line):
    words = line.split(" ")
    verb = words[0]
    if verb == "redirect":
        out = Writer()
        out.bits(REDIRECT, 8)
        out.address(words[1], int(words[2]))
        out.address(words[3], int(words[4]))
        for entry in peers.values():
            send(entry["peer"], out.bytes())
    elif verb == "message":
        out = Writer()
        out.bits(MESSAGE, 8)
        out.bits(int(words[1]) & 0xFFFFFFFF, 32)
        out.raw(" ".join(words[2:]).encode())
        for entry in peers.values():
            send(entry["peer"], out.bytes())
    elif verb in ("ban", "unban"):
        banned[0] = verb == "ban"
    elif verb == "vanish":
        save_state()
        os._exit(0)
    elif verb == "close":
        for entry in list(peers.values()):
            entry["peer"].disconnect(DISCONNECT_NOTIFY)
        for _ in range(50):
            host.service(10)
        save_state()
        sys.exit(0)
    elif verb == "lock":
        tables[words[1]] = new_table(words[2], OWN_COLUMNS + HOST_COLUMNS + [("GUID", STRING)])
    elif verb == "addrow":
        name, game, port, ip, guid = words[1], words[2], float(words[3]), words[4], words[5]
        table = tables.setdefault(name, new_table("", OWN_COLUMNS + HOST_COLUMNS + [("GUID", STRING)]))
        row = {"__ADDR": "127.0.0.1", "__PORT": 0.0, "__CREATED": 0.0, "__UPDATED": 0.0, "NAT": 0.0, "Game name": game,
               "Connected players": 1.0, "Player limit": 4.0, "Password protected": 0.0, "Port": port, "Comment": "row " + game}
        if ip != "-":
            row["IP address"] = bytes.fromhex(ip)
        if guid != "-":
            row["GUID"] = guid
        table["rows"][next_row[0]] = row
        next_row[0] += 1
    elif verb == "truncate":
        tables.setdefault(words[1], new_table("", OWN_COLUMNS + HOST_COLUMNS + [("GUID", STRING)]))["truncate"] = True
    elif verb == "stop":
        save_state()
        sys.exit(0)
    else:
        fail("unknown command " + line)


host = enet.Host(enet.Address(ADDRESS.encode(), PORT), 32, CHANNELS, 0, 0)
commands_path = os.path.join(DIR, "commands")
read_at = 0
deadline = time.monotonic() + SECONDS
save_state()
while time.monotonic() < deadline:
    event = host.service(5)
    while event is not None and event.type != enet.EVENT_TYPE_NONE:
        key = event.peer.incomingPeerID
        if event.type == enet.EVENT_TYPE_CONNECT:
            if event.data != CONNECT_DATA:
                fail("a connection that is not of the layer")
        elif event.type == enet.EVENT_TYPE_DISCONNECT:
            if peers.pop(key, None) is not None:
                save_state()
        elif event.type == enet.EVENT_TYPE_RECEIVE and event.channelID == CONTROL:
            data = event.packet.data
            if data[0] == HELLO:
                guid, sent = struct.unpack(">QQ", data[2:18])
                length, = struct.unpack(">H", data[24:26])
                if len(data) != 26 + length + 32:
                    fail("hello of %d bytes" % len(data))
                if banned[0]:
                    event.peer.send(CONTROL, enet.Packet(bytes([REFUSE, VERSION, BANNED]), enet.PACKET_FLAG_RELIABLE))
                    event.peer.disconnect_later(DISCONNECT_REFUSED)
                else:
                    number = int.from_bytes(socket.inet_aton(event.peer.address.host), "big")
                    seen = struct.pack(">IH", ~number & 0xFFFFFFFF, event.peer.address.port)
                    frame = struct.pack(">BBQ", ACCEPT, VERSION, 424242) + seen + struct.pack(">QQB", sent, clock(), 0)
                    event.peer.send(CONTROL, enet.Packet(frame, enet.PACKET_FLAG_RELIABLE))
                    peers[key] = {"peer": event.peer, "guid": str(guid), "host": event.peer.address.host,
                                  "port": event.peer.address.port}
                    save_state()
            elif data[0] == CLOCK_REQUEST:
                event.peer.send(CONTROL, enet.Packet(struct.pack(">BB", CLOCK_REPLY, VERSION) + data[2:10] + struct.pack(">Q", clock()),
                                                     enet.PACKET_FLAG_RELIABLE))
        elif event.type == enet.EVENT_TYPE_RECEIVE:
            entry = peers.get(key)
            if entry is None:
                fail("a request before the hello")
            answer(entry, event.packet.data)
            save_state()
        event = host.check_events()
    host.flush()
    if os.path.exists(commands_path):
        with open(commands_path) as stream:
            stream.seek(read_at)
            text = stream.read()
        while "\n" in text:
            line, text = text.split("\n", 1)
            read_at += len(line) + 1
            if line:
                command(line)
                done[0] += 1
                save_state()
save_state()
