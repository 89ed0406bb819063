#!/usr/bin/env python3
"""An independent NAT punch-through facilitator for the session layer, over pyenet, written from
PeerNetwork.h. It accepts layer connections on ADDRESS:PORT (the handshake as an acceptor),
knows each by the GUID of its hello and the external address it comes from, and answers punch
requests: ID_NAT_TARGET_NOT_CONNECTED for an unknown GUID, else ID_NAT_PUNCH_CONNECT to both
sides. It prints one line per request ("punch" or "unknown") and ends when COUNT connections
have come and gone, or after a minute (status 1). With DELAY_MS the target's notice goes that
long after the requester's, as when the two sides are at different distances from it.

  python_facilitator.py ADDRESS PORT COUNT [DELAY_MS]
"""
import socket
import struct
import sys
import time

import enet

VERSION = 1
CONTROL = 32
CHANNELS = 33
HELLO, ACCEPT, CLOCK_REQUEST, CLOCK_REPLY = 100, 101, 103, 104
PUNCH_REQUEST, PUNCH_CONNECT, NOT_CONNECTED = 89, 90, 69

ADDRESS, PORT, COUNT = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
DELAY = int(sys.argv[4]) / 1000 if len(sys.argv) > 4 else 0.0
START = time.monotonic()


def clock():
    return int((time.monotonic() - START) * 1000) + 3_000_000


def address_bytes(dotted, port):
    number = int.from_bytes(socket.inet_aton(dotted), "big")
    return struct.pack(">IH", ~number & 0xFFFFFFFF, port)


host = enet.Host(enet.Address(ADDRESS.encode(), PORT), 8, CHANNELS, 0, 0)
known = {}  # guid -> peer
later = []  # (when, peer, packet): target notices held back by DELAY
seen = 0
closed = 0
deadline = time.monotonic() + 60
while time.monotonic() < deadline and not (seen >= COUNT and closed >= seen):
    event = host.service(5)
    while event is not None and event.type != enet.EVENT_TYPE_NONE:
        peer = event.peer
        if event.type == enet.EVENT_TYPE_DISCONNECT:
            closed += 1
            for guid in [g for g, p in known.items() if p.incomingPeerID == peer.incomingPeerID]:
                del known[guid]
        elif event.type == enet.EVENT_TYPE_RECEIVE and event.channelID == CONTROL:
            data = event.packet.data
            if data[0] == HELLO:
                guid, sent = struct.unpack(">QQ", data[2:18])
                known[guid] = peer
                seen += 1
                frame = struct.pack(">BBQ", ACCEPT, VERSION, 55) + address_bytes(peer.address.host, peer.address.port)
                peer.send(CONTROL, enet.Packet(frame + struct.pack(">QQB", sent, clock(), 0), enet.PACKET_FLAG_RELIABLE))
            elif data[0] == CLOCK_REQUEST:
                reply = struct.pack(">BB", CLOCK_REPLY, VERSION) + data[2:10] + struct.pack(">Q", clock())
                peer.send(CONTROL, enet.Packet(reply, enet.PACKET_FLAG_RELIABLE))
        elif event.type == enet.EVENT_TYPE_RECEIVE and event.packet.data[0] == PUNCH_REQUEST and len(event.packet.data) == 9:
            target, = struct.unpack(">Q", event.packet.data[1:9])
            requester = [g for g, p in known.items() if p.incomingPeerID == peer.incomingPeerID]
            other = known.get(target)
            if other is None or not requester:
                peer.send(0, enet.Packet(bytes([NOT_CONNECTED]) + struct.pack(">Q", target), enet.PACKET_FLAG_RELIABLE))
                print("unknown", flush=True)
            else:
                def connect(about_guid, about, initiator):
                    return enet.Packet(struct.pack(">BQ", PUNCH_CONNECT, about_guid) + address_bytes(about.address.host, about.address.port)
                                       + bytes([initiator]), enet.PACKET_FLAG_RELIABLE)
                peer.send(0, connect(target, other, 1))
                later.append((time.monotonic() + DELAY, other, connect(requester[0], peer, 0)))
                print("punch", flush=True)
        event = host.check_events()
    now = time.monotonic()
    for due in [entry for entry in later if entry[0] <= now]:
        later.remove(due)
        due[1].send(0, due[2])
    host.flush()
sys.exit(0 if seen >= COUNT and closed >= seen else 1)
