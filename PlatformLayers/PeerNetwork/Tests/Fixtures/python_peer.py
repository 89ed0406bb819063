#!/usr/bin/env python3
"""An independent peer of the session layer over pyenet, written from the wire description in
PeerNetwork.h (it never loads the layer). It dials the layer on 127.0.0.1 and plays one
scenario, printing what it saw, one line per outcome:

  python_peer.py PORT password TEXT|-   hello with that password (or none): "accepted",
                                         "refused N" or "closed N"
  python_peer.py PORT twice             a second connection with the same GUID: "second refused N"
  python_peer.py PORT flood N           N reliable messages 126, u32 i on channel 0
  python_peer.py PORT sequenced N       N unreliable sequenced messages 126, u32 i on channel 1,
                                         then a reliable 127, u32 N on channel 0 (the close
                                         waits for its acknowledgement)
  python_peer.py PORT timestamps N      N timestamped messages 27, own clock, 126, 20 ms apart
  python_peer.py PORT vanish            accepted, then gone without a word
  python_peer.py PORT rpc               calls of "PyCall" with 0, 7 and 1000 parameter bits
  python_peer.py PORT malformed         a hello whose password runs past the frame
  python_peer.py PORT notify            accepted, then a notified close
  python_peer.py PORT secured           a sealed session: prints the first message the layer
                                         sends ("opened HEX"), then sends sealed 126, u32 7, the same
                                         sealed with one byte flipped, a plain 126, u32 8 and a
                                         sealed 126, u32 9

Its clock starts at 5,000,000 ms, far from the layer's, so that an unconverted time shows.
"""
import os
import random
import socket
import struct
import sys
import time

import enet
import nacl.bindings as sodium

VERSION = 1
CONTROL = 32
CHANNELS = 33
CONNECT_DATA = 0x504E4C31
NOTIFY = 1
HELLO, ACCEPT, REFUSE, CLOCK_REQUEST, CLOCK_REPLY = 100, 101, 102, 103, 104
TIMESTAMP, RPC, USER = 27, 11, 126

START = time.monotonic()
PORT = int(sys.argv[1])
GUID = random.getrandbits(64)


def clock():
    return int((time.monotonic() - START) * 1000) + 5_000_000


PUBLIC_KEY, SECRET_KEY = sodium.crypto_kx_keypair()


def nonce(counter):
    return b"\0" * 4 + struct.pack(">Q", counter)


def address_bytes(dotted, port):
    number = int.from_bytes(socket.inet_aton(dotted), "big")
    return struct.pack(">IH", ~number & 0xFFFFFFFF, port)


class Session:
    def __init__(self, host, password, guid=GUID, hello=None):
        self.peer = host.connect(enet.Address(b"127.0.0.1", PORT), CHANNELS, CONNECT_DATA)
        self.key = self.peer.incomingPeerID
        self.password = password
        self.guid = guid
        self.hello = hello
        self.state = "dialling"
        self.outcome = None
        self.keys = None  # (receive, transmit) once sealed
        self.counter = 0
        self.received = []

    def send_hello(self):
        frame = self.hello
        if frame is None:
            frame = struct.pack(">BBQQ", HELLO, VERSION, self.guid, clock()) + address_bytes("127.0.0.1", PORT)
            frame += struct.pack(">H", len(self.password)) + self.password + PUBLIC_KEY
        self.peer.send(CONTROL, enet.Packet(frame, enet.PACKET_FLAG_RELIABLE))

    def seal(self, channel, data):
        sealed = sodium.crypto_aead_chacha20poly1305_ietf_encrypt(data, bytes([channel]), nonce(self.counter), self.keys[1])
        sealed = struct.pack(">Q", self.counter) + sealed
        self.counter += 1
        return sealed

    def open(self, channel, data):
        counter, = struct.unpack(">Q", data[:8])
        return sodium.crypto_aead_chacha20poly1305_ietf_decrypt(data[8:], bytes([channel]), nonce(counter), self.keys[0])

    def send(self, channel, data, reliable=True, plain=False):
        if self.keys is not None and not plain:
            data = self.seal(channel, data)
        self.peer.send(channel, enet.Packet(data, enet.PACKET_FLAG_RELIABLE if reliable else 0))


host = enet.Host(None, 4, CHANNELS, 0, 0)
sessions = {}


def pump(milliseconds, until=lambda: False):
    end = time.monotonic() + milliseconds / 1000.0
    while time.monotonic() < end and not until():
        event = host.service(1)
        while event is not None and event.type != enet.EVENT_TYPE_NONE:
            handle(event)
            event = host.check_events()


def handle(event):
    session = sessions.get(event.peer.incomingPeerID)
    if session is None:
        return
    if event.type == enet.EVENT_TYPE_CONNECT:
        session.send_hello()
        session.state = "hello sent"
    elif event.type == enet.EVENT_TYPE_DISCONNECT:
        if session.outcome is None:
            session.outcome = "closed %d" % event.data
        session.state = "closed"
    elif event.type == enet.EVENT_TYPE_RECEIVE and event.channelID != CONTROL:
        data = event.packet.data
        session.received.append(session.open(event.channelID, data) if session.keys is not None else data)
    elif event.type == enet.EVENT_TYPE_RECEIVE and event.channelID == CONTROL:
        data = event.packet.data
        if session.keys is not None:
            data = session.open(CONTROL, data)
        if data[0] == ACCEPT and len(data) in (2 + 8 + 6 + 8 + 8 + 1, 2 + 8 + 6 + 8 + 8 + 1 + 32):
            echoed, = struct.unpack(">Q", data[16:24])
            assert echoed <= clock(), "the accept echoes the hello's clock"
            if data[32] == 1:
                session.keys = sodium.crypto_kx_client_session_keys(PUBLIC_KEY, SECRET_KEY, data[33:65])
            session.state = "connected"
            session.outcome = "accepted"
        elif data[0] == REFUSE and len(data) == 3:
            session.outcome = "refused %d" % data[2]
        elif data[0] == CLOCK_REQUEST and len(data) == 10:
            session.send(CONTROL, struct.pack(">BB", CLOCK_REPLY, VERSION) + data[2:10] + struct.pack(">Q", clock()))
            host.flush()


def open_session(password=b"", guid=GUID, hello=None):
    session = Session(host, password, guid, hello)
    sessions[session.key] = session
    pump(15000, lambda: session.outcome is not None)
    return session


def close(session):
    session.peer.disconnect_later(NOTIFY)
    pump(15000, lambda: session.state == "closed")


def rpc_frame(name, bits, parameters, timestamp=None):
    frame = b""
    if timestamp is not None:
        frame += struct.pack(">BQ", TIMESTAMP, timestamp)
    frame += struct.pack(">BB", RPC, len(name)) + name + struct.pack(">I", bits) + parameters
    return frame


scenario = sys.argv[2]
if scenario == "password":
    text = sys.argv[3]
    session = open_session(b"" if text == "-" else text.encode())
    print(session.outcome)
    if session.outcome == "accepted":
        close(session)
elif scenario == "twice":
    first = open_session()
    second = open_session()
    print("second " + str(second.outcome))
    close(first)
elif scenario in ("flood", "sequenced"):
    session = open_session()
    count = int(sys.argv[3])
    for i in range(count):
        if scenario == "flood":
            session.send(0, struct.pack(">BI", USER, i))
        else:
            session.send(1, struct.pack(">BI", USER, i), reliable=False)
        if i % 64 == 63:
            pump(0)
            host.flush()
    if scenario == "sequenced":
        # A close that reaches the layer in the same read as the burst takes the unreliable
        # messages still waiting there with it. The close waits for this one's acknowledgement,
        # so the layer has read the burst and handed it on before the close comes.
        session.send(0, struct.pack(">BI", USER + 1, count))
    print(session.outcome)
    close(session)
elif scenario == "timestamps":
    session = open_session()
    pump(1500)  # the layer measures the clocks meanwhile
    for i in range(int(sys.argv[3])):
        session.send(0, struct.pack(">BQB", TIMESTAMP, clock(), USER))
        host.flush()
        pump(20)
    print(session.outcome)
    close(session)
elif scenario == "vanish":
    session = open_session()
    print(session.outcome, flush=True)
    host.flush()
    os._exit(0)
elif scenario == "notify":
    session = open_session()
    print(session.outcome)
    close(session)
elif scenario == "rpc":
    session = open_session()
    thousand = bytes((i * 37 + 11) & 0xFF for i in range(125))
    session.send(0, rpc_frame(b"PyCall", 0, b""))
    session.send(0, rpc_frame(b"PyCall", 7, bytes([0b1011010 << 1]), timestamp=clock()))
    session.send(0, rpc_frame(b"PyCall", 1000, thousand))
    host.flush()
    print(session.outcome)
    close(session)
elif scenario == "malformed":
    hello = struct.pack(">BBQQ", HELLO, VERSION, GUID, clock()) + address_bytes("127.0.0.1", PORT) + struct.pack(">H", 200) + b"short"
    session = open_session(hello=hello)
    print(session.outcome)
elif scenario == "secured":
    session = open_session()
    print(session.outcome + (" sealed" if session.keys is not None else " plain"))
    pump(15000, lambda: len(session.received) > 0)
    print("opened " + session.received[0].hex() if session.received else "nothing")
    if session.keys is None:
        close(session)
        sys.exit(0)
    session.send(0, struct.pack(">BI", USER, 7))
    flipped = bytearray(session.seal(0, struct.pack(">BI", USER, 70)))
    flipped[10] ^= 0x01
    session.send(0, bytes(flipped), plain=True)
    session.send(0, struct.pack(">BI", USER, 8), plain=True)
    session.send(0, struct.pack(">BI", USER, 9))
    host.flush()
    pump(300)  # the layer's clock requests come sealed and are answered sealed
    close(session)
else:
    sys.exit("unknown scenario " + scenario)
