#!/usr/bin/env python3
"""An independent relay ("proxy server") for legacy networking over pyenet, written from the
session layer's wire (PeerNetwork.h) and the engine's relay messages (NetworkMessages.h) without
the player. It accepts layer connections on 127.0.0.1:PORT and maps the messages so:

  136 from a system          that system is the server; answered 136, int32 1, uint16 RELAY
  132 from a client          135, the client's address as seen here, 131, int32 1 (proxy
                             version), int32 1 (protocol version), to the server
  133 from a client          135, the client's address, the rest of the message, to the server
  134 from the server        the bytes after the address, to the client at that address

It prints one line per mapping ("server", "client init", "relayed", "to client") and ends once
every system has come and gone, or after 40 seconds (status 1).

  python_proxy.py PORT RELAY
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
CLIENT_INIT, TO_SERVER, TO_CLIENT, FROM_CLIENT, SERVER_INIT = 132, 133, 134, 135, 136
START = time.monotonic()


def clock():
    return int((time.monotonic() - START) * 1000) + 9_000_000


def address_bytes(dotted, port):
    number = int.from_bytes(socket.inet_aton(dotted), "big")
    return struct.pack(">IH", ~number & 0xFFFFFFFF, port)


def reliable(data):
    return enet.Packet(data, enet.PACKET_FLAG_RELIABLE)


port, relay = int(sys.argv[1]), int(sys.argv[2])
host = enet.Host(enet.Address(b"127.0.0.1", port), 8, CHANNELS, 0, 0)
peers = {}  # incoming id -> peer
server = None
seen = closed = 0
deadline = time.monotonic() + 40
while time.monotonic() < deadline and not (seen > 0 and closed >= seen):
    event = host.service(2)
    while event is not None and event.type != enet.EVENT_TYPE_NONE:
        peer = event.peer
        if event.type == enet.EVENT_TYPE_DISCONNECT:
            closed += 1
        elif event.type == enet.EVENT_TYPE_RECEIVE and event.channelID == CONTROL:
            data = event.packet.data
            if data[0] == HELLO:
                seen += 1
                peers[peer.incomingPeerID] = peer
                sent, = struct.unpack(">Q", data[10:18])
                frame = struct.pack(">BBQ", ACCEPT, VERSION, 31) + address_bytes(peer.address.host, peer.address.port)
                peer.send(CONTROL, reliable(frame + struct.pack(">QQB", sent, clock(), 0)))
            elif data[0] == CLOCK_REQUEST and len(data) == 10:
                peer.send(CONTROL, reliable(struct.pack(">BB", CLOCK_REPLY, VERSION) + data[2:10] + struct.pack(">Q", clock())))
        elif event.type == enet.EVENT_TYPE_RECEIVE:
            data = event.packet.data
            here = address_bytes(peer.address.host, peer.address.port)
            if data[0] == SERVER_INIT:
                server = peer
                peer.send(0, reliable(struct.pack(">BiH", SERVER_INIT, 1, relay)))
                print("server", flush=True)
            elif data[0] == CLIENT_INIT and server is not None:
                server.send(0, reliable(bytes([FROM_CLIENT]) + here + struct.pack(">Bii", 131, 1, 1)))
                print("client init", flush=True)
            elif data[0] == TO_SERVER and server is not None:
                server.send(0, reliable(bytes([FROM_CLIENT]) + here + data[1:]))
                print("relayed", flush=True)
            elif data[0] == TO_CLIENT and len(data) > 7:
                for other in peers.values():
                    if address_bytes(other.address.host, other.address.port) == data[1:7]:
                        other.send(0, reliable(data[7:]))
                        print("to client", flush=True)
        event = host.check_events()
    host.flush()
sys.exit(0 if seen > 0 and closed >= seen else 1)
