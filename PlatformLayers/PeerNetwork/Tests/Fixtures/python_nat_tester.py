#!/usr/bin/env python3
"""An independent NAT type tester for the session layer, over pyenet, written from
PeerNetwork.h. It accepts one connection on A:PORT (the layer's handshake as an acceptor) and
answers one detection request: a probe request to A:PORT+1 tells a symmetric NAT by the port
the probe comes from; otherwise probes with token 1 from B:PORT+3 (another address) and token 2
from A:PORT+2 (another port) tell full cone, address restricted and port restricted apart by the
echoes that come back. It prints the type it sent and ends when its peer closes.

  python_nat_tester.py A B PORT
"""
import select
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
REQUEST, PROBE_REQUEST, PROBE, ECHO, RESULT = 84, 85, 86, 88, 108
MAGIC = bytes([0x7E]) + b"PNL"

A, B, PORT = sys.argv[1], sys.argv[2], int(sys.argv[3])
START = time.monotonic()


def clock():
    return int((time.monotonic() - START) * 1000) + 9_000_000


def address_bytes(dotted, port):
    number = int.from_bytes(socket.inet_aton(dotted), "big")
    return struct.pack(">IH", ~number & 0xFFFFFFFF, port)


def udp(address, port):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((address, port))
    s.setblocking(False)
    return s


symmetric_socket = udp(A, PORT + 1)
other_port_socket = udp(A, PORT + 2)
other_address_socket = udp(B, PORT + 3)
host = enet.Host(enet.Address(A.encode(), PORT), 4, CHANNELS, 0, 0)
echoes = set()
state = {"peer": None, "done": False}


def pump(milliseconds):
    end = time.monotonic() + milliseconds / 1000.0
    while time.monotonic() < end:
        event = host.service(5)
        while event is not None and event.type != enet.EVENT_TYPE_NONE:
            handle(event)
            event = host.check_events()
        host.flush()


def handle(event):
    if event.type == enet.EVENT_TYPE_DISCONNECT:
        state["done"] = True
    elif event.type == enet.EVENT_TYPE_RECEIVE and event.channelID == CONTROL:
        data = event.packet.data
        if data[0] == HELLO:
            sent, = struct.unpack(">Q", data[10:18])
            seen = address_bytes(event.peer.address.host, event.peer.address.port)
            frame = struct.pack(">BBQ", ACCEPT, VERSION, 77) + seen + struct.pack(">QQB", sent, clock(), 0)
            event.peer.send(CONTROL, enet.Packet(frame, enet.PACKET_FLAG_RELIABLE))
        elif data[0] == CLOCK_REQUEST:
            event.peer.send(CONTROL, enet.Packet(struct.pack(">BB", CLOCK_REPLY, VERSION) + data[2:10] + struct.pack(">Q", clock()),
                                                 enet.PACKET_FLAG_RELIABLE))
    elif event.type == enet.EVENT_TYPE_RECEIVE:
        data = event.packet.data
        if data[0] == REQUEST and len(data) == 7:
            state["peer"] = event.peer
            state["external"] = (event.peer.address.host, event.peer.address.port)
        elif data[0] == ECHO and len(data) == 2:
            echoes.add(data[1])


def detect():
    external = state["external"]
    peer = state["peer"]
    peer.send(0, enet.Packet(bytes([PROBE_REQUEST]) + address_bytes(A, PORT + 1), enet.PACKET_FLAG_RELIABLE))
    probe_from = None
    end = time.monotonic() + 5
    while probe_from is None and time.monotonic() < end:
        pump(10)
        if select.select([symmetric_socket], [], [], 0)[0]:
            data, probe_from = symmetric_socket.recvfrom(64)
            if data[:6] != MAGIC + bytes([VERSION, PROBE]) or len(data) != 14:
                probe_from = None
    if probe_from is None:
        return None
    if probe_from[1] != external[1]:
        return 4
    other_address_socket.sendto(MAGIC + bytes([VERSION, PROBE, 1]), external)
    other_port_socket.sendto(MAGIC + bytes([VERSION, PROBE, 2]), external)
    pump(1500)
    if 1 in echoes:
        return 1
    if 2 in echoes:
        return 2
    return 3


deadline = time.monotonic() + 60
while time.monotonic() < deadline and state["peer"] is None:
    pump(10)
if state["peer"] is None:
    sys.exit("no detection request")
kind = detect()
if kind is None:
    sys.exit("no probe arrived")
state["peer"].send(0, enet.Packet(bytes([RESULT, kind]), enet.PACKET_FLAG_RELIABLE))
print(kind, flush=True)
while time.monotonic() < deadline and not state["done"]:
    pump(10)
