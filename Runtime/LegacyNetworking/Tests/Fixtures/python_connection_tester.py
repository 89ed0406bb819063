#!/usr/bin/env python3
"""An independent connection tester for the player's network manager, over pyenet, written from
PeerNetwork.h (the session layer's handshake, both as acceptor and as requester, and its NAT type
detection) and ConnectionTester.h (messages 253 and 254). It listens on A:PORT and serves every
layer connection that comes:

- a NAT type detection request: in mode "detect" a probe request to A:PORT+1 tells a symmetric
  NAT by the port the probe comes from, then probes with token 1 from B:PORT+3 (another address)
  and token 2 from A:PORT+2 (another port) tell full cone, address restricted and port
  restricted apart by the echoes that come back; in mode "type N" the answer is N at once; in
  mode "silent" there is no answer.
- 253 and a port: it connects back from A:PORT to the requester's address and that port (the
  layer's handshake as requester) and closes that connection once accepted; without an
  acceptance within 4 seconds it sends 254.

It ends after SECONDS, or once it has answered and every connection has gone, and prints
"connections C requests R answers X..." (X: the types sent, "reached" or "blocked").

  python_connection_tester.py A B PORT SECONDS detect|silent|type N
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
NOTIFY = 1
HELLO, ACCEPT, CLOCK_REQUEST, CLOCK_REPLY = 100, 101, 103, 104
REQUEST, PROBE_REQUEST, PROBE, ECHO, RESULT = 84, 85, 86, 88, 108
START_PUBLIC, PORT_BLOCKED = 253, 254
MAGIC = bytes([0x7E]) + b"PNL"

A, B, PORT, SECONDS, MODE = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4]), sys.argv[5]
FIXED_TYPE = int(sys.argv[6]) if MODE == "type" else None
START = time.monotonic()


def clock():
    return int((time.monotonic() - START) * 1000) + 11_000_000


def address_bytes(dotted, port):
    number = int.from_bytes(socket.inet_aton(dotted), "big")
    return struct.pack(">IH", ~number & 0xFFFFFFFF, port)


def reliable(data):
    return enet.Packet(data, enet.PACKET_FLAG_RELIABLE)


def udp(address, port):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((address, port))
    s.setblocking(False)
    return s


symmetric_socket = udp(A, PORT + 1)
other_port_socket = udp(A, PORT + 2)
other_address_socket = udp(B, PORT + 3)
host = enet.Host(enet.Address(A.encode(), PORT), 8, CHANNELS, 0, 0)
state = {"connections": 0, "requests": 0, "answers": [], "open": 0, "detect": None, "back": None, "back_start": 0.0,
         "back_accepted": False}
echoes = set()


def pump(milliseconds):
    end = time.monotonic() + milliseconds / 1000.0
    while True:
        event = host.service(5)
        while event is not None and event.type != enet.EVENT_TYPE_NONE:
            handle(event)
            event = host.check_events()
        host.flush()
        if time.monotonic() >= end:
            return


def is_back(peer):
    back = state["back"]
    return back is not None and peer.incomingPeerID == back["peer"].incomingPeerID


def handle(event):
    peer = event.peer
    if event.type == enet.EVENT_TYPE_CONNECT:
        if is_back(peer):
            target = state["back"]["target"]
            hello = struct.pack(">BBQQ", HELLO, VERSION, 4711, clock()) + address_bytes(*target)
            peer.send(CONTROL, reliable(hello + struct.pack(">H", 0) + bytes(32)))
        else:
            state["open"] += 1
    elif event.type == enet.EVENT_TYPE_DISCONNECT:
        if is_back(peer):
            if not state["back_accepted"]:
                state["back"]["failed"] = True
        else:
            state["open"] -= 1
    elif event.type == enet.EVENT_TYPE_RECEIVE and event.channelID == CONTROL:
        data = event.packet.data
        if data[0] == HELLO and not is_back(peer):
            state["connections"] += 1
            sent, = struct.unpack(">Q", data[10:18])
            seen = address_bytes(peer.address.host, peer.address.port)
            frame = struct.pack(">BBQ", ACCEPT, VERSION, 99) + seen + struct.pack(">QQB", sent, clock(), 0)
            peer.send(CONTROL, reliable(frame))
        elif data[0] == ACCEPT and is_back(peer):
            state["back_accepted"] = True
            state["answers"].append("reached")
            peer.disconnect_later(NOTIFY)
        elif data[0] == CLOCK_REQUEST and len(data) == 10:
            peer.send(CONTROL, reliable(struct.pack(">BB", CLOCK_REPLY, VERSION) + data[2:10] + struct.pack(">Q", clock())))
    elif event.type == enet.EVENT_TYPE_RECEIVE:
        data = event.packet.data
        if data[0] == REQUEST and len(data) == 7:
            state["requests"] += 1
            if MODE == "type":
                answer(peer, FIXED_TYPE)
            elif MODE == "detect":
                state["detect"] = (peer, (peer.address.host, peer.address.port))
        elif data[0] == ECHO and len(data) == 2:
            echoes.add(data[1])
        elif data[0] == START_PUBLIC and len(data) == 5:
            state["requests"] += 1
            port, = struct.unpack(">i", data[1:5])
            target = (peer.address.host, port)
            back = host.connect(enet.Address(target[0].encode(), port), CHANNELS, CONNECT_DATA)
            state["back"] = {"peer": back, "target": target, "requester": peer, "failed": False}
            state["back_start"] = time.monotonic()


def answer(peer, kind):
    peer.send(0, reliable(bytes([RESULT, kind])))
    state["answers"].append(str(kind))


def detect(peer, external):
    peer.send(0, reliable(bytes([PROBE_REQUEST]) + address_bytes(A, PORT + 1)))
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
    # An echo comes within milliseconds; the wait is for loaded machines, where it can take longer.
    # The other address's echo decides at once; the other port's, or none, only at the end.
    end = time.monotonic() + 3
    while 1 not in echoes and time.monotonic() < end:
        pump(10)
    if 1 in echoes:
        return 1
    if 2 in echoes:
        return 2
    return 3


deadline = START + SECONDS
while time.monotonic() < deadline:
    pump(10)
    if state["detect"] is not None:
        peer, external = state["detect"]
        state["detect"] = None
        kind = detect(peer, external)
        if kind is not None:
            answer(peer, kind)
    back = state["back"]
    if back is not None and not state["back_accepted"] and (back["failed"] or time.monotonic() - state["back_start"] > 4):
        back["peer"].reset()
        back["requester"].send(0, reliable(bytes([PORT_BLOCKED])))
        state["answers"].append("blocked")
        state["back"] = None
    if state["answers"] and state["open"] <= 0 and (state["back"] is None or state["back_accepted"]):
        pump(200)
        break
print("connections %d requests %d answers %s" % (state["connections"], state["requests"], " ".join(state["answers"]) or "-"),
      flush=True)
