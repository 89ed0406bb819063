#!/usr/bin/env python3
"""An independent legacy-networking peer over pyenet: the session layer's handshake as described
in PeerNetwork.h, then the engine's init messages as the network manager's message table lays
them out (NetworkMessages.h), written without loading the player. Numbers are big-endian.

  python_legacy_peer.py join PORT   three clients of the player's server: the first and second
                                    join, the first leaves (notified), the third joins; for each
                                    response 129 one line "index I batch B batches N1 N2 ..."
  python_legacy_peer.py cycles PORT N
                                    N clients one after the other, each through the handshake
                                    to its 129, then a notified close; prints "cycles N"
  python_legacy_peer.py serve PORT  a server on 127.0.0.1:PORT for one player client: prints
                                    "request V" for its 131, answers 129 (version 1, server 0,
                                    client 7, batches of 50: 5 and 6), then sends a timestamp of 9
                                    bytes alone, an ID_PING, the unknown id 250 and a 129 of 5
                                    bytes, half a second later; prints "closed" when the client leaves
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
NOTIFY = 1
HELLO, ACCEPT, CLOCK_REQUEST, CLOCK_REPLY = 100, 101, 103, 104
PING, TIMESTAMP = 1, 27
INIT_RESPONSE, INIT_REQUEST = 129, 131

START = time.monotonic()


def clock():
    return int((time.monotonic() - START) * 1000) + 7_000_000


def address_bytes(dotted, port):
    number = int.from_bytes(socket.inet_aton(dotted), "big")
    return struct.pack(">IH", ~number & 0xFFFFFFFF, port)


def reliable(data):
    return enet.Packet(data, enet.PACKET_FLAG_RELIABLE)


def answer_clock(peer, data):
    if data[0] == CLOCK_REQUEST and len(data) == 10:
        peer.send(CONTROL, reliable(struct.pack(">BB", CLOCK_REPLY, VERSION) + data[2:10] + struct.pack(">Q", clock())))


def join(port, count=None):
    # Each client has a host (a port) of its own: the server knows its clients by address.
    clients = []

    def pump(until, seconds=15.0):
        end = time.monotonic() + seconds
        while time.monotonic() < end and not until():
            for client in clients:
                event = client["host"].service(1)
                while event is not None and event.type != enet.EVENT_TYPE_NONE:
                    handle(client, event)
                    event = client["host"].check_events()
        return until()

    def handle(client, event):
        peer = event.peer
        if event.type == enet.EVENT_TYPE_CONNECT:
            hello = struct.pack(">BBQQ", HELLO, VERSION, client["guid"], clock()) + address_bytes("127.0.0.1", port)
            peer.send(CONTROL, reliable(hello + struct.pack(">H", 0) + bytes(32)))
        elif event.type == enet.EVENT_TYPE_DISCONNECT:
            client["state"] = "closed"
        elif event.type == enet.EVENT_TYPE_RECEIVE and event.channelID == CONTROL:
            data = event.packet.data
            if data[0] == ACCEPT:
                client["state"] = "connected"
                peer.send(0, reliable(struct.pack(">Bi", INIT_REQUEST, 1)))
            answer_clock(peer, data)
        elif event.type == enet.EVENT_TYPE_RECEIVE and event.packet.data[0] == INIT_RESPONSE:
            data = event.packet.data
            version, server, index, size, count = struct.unpack(">iiiii", data[1:21])
            batches = struct.unpack(">%di" % count, data[21:21 + 4 * count])
            assert (version, server) == (1, 0), (version, server)
            assert len(data) == 21 + 4 * count, len(data)
            client["response"] = "index %d batch %d batches %s" % (index, size, " ".join(str(b) for b in batches))

    def open_client(guid, quiet=False):
        host = enet.Host(None, 1, CHANNELS, 0, 0)
        peer = host.connect(enet.Address(b"127.0.0.1", port), CHANNELS, CONNECT_DATA)
        client = {"host": host, "peer": peer, "guid": guid, "state": "dialling", "response": None}
        clients.append(client)
        if not pump(lambda: client["response"] is not None):
            sys.exit("no response for client %d (%s)" % (guid, client["state"]))
        if not quiet:
            print(client["response"], flush=True)
        return client

    if count is not None:
        for i in range(count):
            client = open_client(1000 + i, quiet=True)
            client["peer"].disconnect_later(NOTIFY)
            pump(lambda: client["state"] == "closed")
            clients.remove(client)
        print("cycles %d" % count)
        return

    first = open_client(101)
    second = open_client(102)
    first["peer"].disconnect_later(NOTIFY)
    pump(lambda: first["state"] == "closed")
    third = open_client(103)
    for client in (second, third):
        client["peer"].disconnect_later(NOTIFY)
    pump(lambda: all(c["state"] == "closed" for c in (second, third)))


def serve(port):
    host = enet.Host(enet.Address(b"127.0.0.1", port), 2, CHANNELS, 0, 0)
    deadline = time.monotonic() + 40
    done = False
    rows = None
    while time.monotonic() < deadline and not done:
        if rows is not None and time.monotonic() > rows[1]:
            peer = rows[0]
            peer.send(0, reliable(struct.pack(">BQ", TIMESTAMP, clock())))
            peer.send(0, reliable(bytes([PING])))
            peer.send(0, reliable(bytes([250, 1, 2])))
            peer.send(0, reliable(struct.pack(">Bi", INIT_RESPONSE, 1)))
            rows = None
        event = host.service(2)
        while event is not None and event.type != enet.EVENT_TYPE_NONE:
            peer = event.peer
            if event.type == enet.EVENT_TYPE_DISCONNECT:
                print("closed", flush=True)
                done = True
            elif event.type == enet.EVENT_TYPE_RECEIVE and event.channelID == CONTROL:
                data = event.packet.data
                if data[0] == HELLO:
                    sent, = struct.unpack(">Q", data[10:18])
                    frame = struct.pack(">BBQ", ACCEPT, VERSION, 77) + address_bytes(peer.address.host, peer.address.port)
                    peer.send(CONTROL, reliable(frame + struct.pack(">QQB", sent, clock(), 0)))
                answer_clock(peer, data)
            elif event.type == enet.EVENT_TYPE_RECEIVE and event.packet.data[0] == INIT_REQUEST:
                version, = struct.unpack(">i", event.packet.data[1:5])
                print("request %d" % version, flush=True)
                peer.send(0, reliable(struct.pack(">Biiiiiii", INIT_RESPONSE, 1, 0, 7, 50, 2, 5, 6)))
                # The rest a moment later, so the player sees the full response on its own first.
                rows = (peer, time.monotonic() + 0.5)
            event = host.check_events()
        host.flush()
    sys.exit(0 if done else "the client never left")


if sys.argv[1] == "join":
    join(int(sys.argv[2]))
elif sys.argv[1] == "cycles":
    join(int(sys.argv[2]), int(sys.argv[3]))
elif sys.argv[1] == "serve":
    serve(int(sys.argv[2]))
else:
    sys.exit("unknown scenario " + sys.argv[1])
