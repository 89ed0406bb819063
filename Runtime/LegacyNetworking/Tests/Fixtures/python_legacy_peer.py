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
  python_legacy_peer.py states PORT  a client of the player's server: for two seconds it notes
                                    each state message's id (127/128) for scene view 5, then
                                    sends an update for scene view 5, an update and then an
                                    initial state (position 4 5 6, no rotation, unit scale) for
                                    the first ID of its own first batch, and an update moving
                                    x to 7; prints "states ID ID ..." and "own N", then leaves
  python_legacy_peer.py instantiate PORT
                                    a client of the player's server that sends hand-built
                                    "__RPCNetworkInstantiate" calls (the ship prefab's GUID
                                    80000000 1 2 3 with four views, the crate's 7 7 7 7 with none),
                                    one every 0.3 s: the ship as its component 1 with IDs
                                    own..own+3, an unknown GUID, component index 40, the crate
                                    with three IDs, a count of 0x7FFFFFFF, the ship in group 3
                                    with IDs own+10..own+13; then "__RPCNetworkDestroy" of
                                    allocated ID 9999 and of own; prints "own N", "sent", leaves
  python_legacy_peer.py calls PORT VIEW
                                    a client of the player's server that sends hand-built script
                                    calls to the server's allocated view VIEW, one every 0.2 s,
                                    parameters as rpc_stream_model.py packs them: to the server
                                    TakeBool, TakeInt, TakeFloat, TakeString, TakeString of the
                                    model's long string (cut to 4095 bytes), TakePlayer,
                                    TakeVector3, TakeQuaternion, TakeMix, TakeInts, TakeArrays,
                                    TakeIntInfo (an int, the info filled by the receiver), TakeInt
                                    with 16 bits only, then TakeInt to player 9 relayed through the
                                    server (relay bit 1); prints "index I", "sent", leaves
  python_legacy_peer.py receive PORT VIEW
                                    a client of the player's server that prints each script
                                    call arriving for allocated view VIEW as "NAME MODE NBITS
                                    HEX", the parameters after the view ID and the 3 mode bits,
                                    and leaves after the call named "TakeBool"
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


class BitWriter:
    """Bits most significant first, as the player's bit streams carry them."""

    def __init__(self):
        self.bits = []

    def write(self, value, count):
        for i in reversed(range(count)):
            self.bits.append((value >> i) & 1)

    def field(self, value, count):
        # A packed field: the value's low byte first, then the rest right-aligned.
        if count <= 8:
            self.write(value & ((1 << count) - 1), count)
        else:
            self.write(value & 0xFF, 8)
            self.field(value >> 8, count - 8)

    def float(self, value):
        self.write(struct.unpack(">I", struct.pack(">f", value))[0], 32)

    def data(self):
        padded = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int("".join(map(str, padded[i:i + 8])), 2) for i in range(0, len(padded), 8))


def state_message(message_id, view_bits, payload=None):
    writer = BitWriter()
    writer.write(TIMESTAMP, 8)
    writer.write(clock(), 64)
    writer.write(message_id, 8)
    view_bits(writer)
    if payload is not None:
        payload(writer)
    return writer.data()


def scene_view(number):
    def write(writer):
        writer.write(0, 2)
        writer.field(0, 4)
        writer.field(number, 10)
    return write


def allocated_view(number):
    def write(writer):
        writer.write(1, 2)
        writer.field(number, 14)
    return write


def states(port):
    host = enet.Host(None, 1, CHANNELS, 0, 0)
    peer = host.connect(enet.Address(b"127.0.0.1", port), CHANNELS, CONNECT_DATA)
    client = {"state": "dialling", "batch": None, "ids": []}

    def handle(event):
        if event.type == enet.EVENT_TYPE_CONNECT:
            hello = struct.pack(">BBQQ", HELLO, VERSION, 201, clock()) + address_bytes("127.0.0.1", port)
            peer.send(CONTROL, reliable(hello + struct.pack(">H", 0) + bytes(32)))
        elif event.type == enet.EVENT_TYPE_DISCONNECT:
            client["state"] = "closed"
        elif event.type == enet.EVENT_TYPE_RECEIVE and event.channelID == CONTROL:
            if event.packet.data[0] == ACCEPT:
                peer.send(0, reliable(struct.pack(">Bi", INIT_REQUEST, 1)))
            answer_clock(peer, event.packet.data)
        elif event.type == enet.EVENT_TYPE_RECEIVE:
            data = event.packet.data
            if data[0] == INIT_RESPONSE:
                count, = struct.unpack(">i", data[17:21])
                client["batch"] = struct.unpack(">i", data[21:25])[0] if count > 0 else None
            elif data[0] == TIMESTAMP and len(data) >= 12 and data[9] in (127, 128):
                # Scene view 5 in the short form: 00 0000, then its number's low byte.
                if data[10] >> 2 == 0 and ((data[10] & 3) << 6 | data[11] >> 2) == 5:
                    client["ids"].append(data[9])

    def pump(seconds, until=lambda: False):
        end = time.monotonic() + seconds
        while time.monotonic() < end and not until():
            event = host.service(1)
            while event is not None and event.type != enet.EVENT_TYPE_NONE:
                handle(event)
                event = host.check_events()
            host.flush()

    pump(15, lambda: client["batch"] is not None)
    if client["batch"] is None:
        sys.exit("no batch")
    pump(2.0)
    own = client["batch"] * 50

    def transform(x):
        def write(writer):
            for value in (x, 5.0, 6.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0):
                writer.write(1, 1)
                writer.float(value)
        return write

    def moved_x(writer):
        writer.write(1, 1)
        writer.float(7.0)
        writer.write(0, 9)

    for message in (state_message(127, scene_view(5)), state_message(127, allocated_view(own)),
                    state_message(128, allocated_view(own), transform(4.0)), state_message(127, allocated_view(own), moved_x)):
        peer.send(0, reliable(message))
        pump(0.2)
    print("states " + " ".join(str(i) for i in client["ids"]), flush=True)
    print("own %d" % own, flush=True)
    pump(1.0)
    peer.disconnect_later(NOTIFY)
    pump(5, lambda: client["state"] == "closed")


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


RPC = 11
SHIP = (0x80000000, 1, 2, 3)
CRATE = (7, 7, 7, 7)


def instantiate_bits(group, guid, index, ids, count=None):
    writer = BitWriter()
    writer.write(group & 0xFFFFFFFF, 32)
    for word in guid:
        writer.write(word, 32)
    writer.write(index, 8)
    for value in (1.0, 2.0, 3.0, 0.0, 0.0, 0.0, 1.0):
        writer.float(value)
    writer.write(len(ids) if count is None else count, 32)
    for number in ids:
        allocated_view(number)(writer)
    return writer


def rpc_packet(name, writer):
    bits = len(writer.bits)
    return struct.pack(">BQBB", TIMESTAMP, clock(), RPC, len(name)) + name + struct.pack(">I", bits) + writer.data()


def instantiate(port):
    host = enet.Host(None, 1, CHANNELS, 0, 0)
    peer = host.connect(enet.Address(b"127.0.0.1", port), CHANNELS, CONNECT_DATA)
    client = {"state": "dialling", "batch": None}

    def handle(event):
        if event.type == enet.EVENT_TYPE_CONNECT:
            hello = struct.pack(">BBQQ", HELLO, VERSION, 202, clock()) + address_bytes("127.0.0.1", port)
            peer.send(CONTROL, reliable(hello + struct.pack(">H", 0) + bytes(32)))
        elif event.type == enet.EVENT_TYPE_DISCONNECT:
            client["state"] = "closed"
        elif event.type == enet.EVENT_TYPE_RECEIVE and event.channelID == CONTROL:
            if event.packet.data[0] == ACCEPT:
                peer.send(0, reliable(struct.pack(">Bi", INIT_REQUEST, 1)))
            answer_clock(peer, event.packet.data)
        elif event.type == enet.EVENT_TYPE_RECEIVE:
            data = event.packet.data
            if data[0] == INIT_RESPONSE:
                count, = struct.unpack(">i", data[17:21])
                client["batch"] = struct.unpack(">i", data[21:25])[0] if count > 0 else None

    def pump(seconds, until=lambda: False):
        end = time.monotonic() + seconds
        while time.monotonic() < end and not until():
            event = host.service(1)
            while event is not None and event.type != enet.EVENT_TYPE_NONE:
                handle(event)
                event = host.check_events()
            host.flush()

    pump(15, lambda: client["batch"] is not None)
    if client["batch"] is None:
        sys.exit("no batch")
    own = client["batch"] * 50
    print("own %d" % own, flush=True)
    # The test turns group 3 off for this player meanwhile.
    pump(1.5)
    calls = [
        instantiate_bits(0, SHIP, 1, [own, own + 1, own + 2, own + 3]),
        instantiate_bits(0, (9, 9, 9, 9), 255, []),
        instantiate_bits(0, SHIP, 40, []),
        instantiate_bits(0, CRATE, 255, [own + 5, own + 6, own + 7]),
        instantiate_bits(0, SHIP, 255, [own + 20, own + 21, own + 22, own + 23], count=0x7FFFFFFF),
        instantiate_bits(3, SHIP, 255, [own + 10, own + 11, own + 12, own + 13]),
    ]
    for call in calls:
        peer.send(0, reliable(rpc_packet(b"__RPCNetworkInstantiate", call)))
        pump(0.3)
    for number in (9999, own):
        writer = BitWriter()
        allocated_view(number)(writer)
        peer.send(0, reliable(rpc_packet(b"__RPCNetworkDestroy", writer)))
        pump(0.3)
    print("sent", flush=True)
    pump(1.0)
    peer.disconnect_later(NOTIFY)
    pump(5, lambda: client["state"] == "closed")


def calls(port, view):
    import os
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import rpc_stream_model as model
    host = enet.Host(None, 1, CHANNELS, 0, 0)
    peer = host.connect(enet.Address(b"127.0.0.1", port), CHANNELS, CONNECT_DATA)
    client = {"state": "dialling", "index": None}

    def handle(event):
        if event.type == enet.EVENT_TYPE_CONNECT:
            hello = struct.pack(">BBQQ", HELLO, VERSION, 203, clock()) + address_bytes("127.0.0.1", port)
            peer.send(CONTROL, reliable(hello + struct.pack(">H", 0) + bytes(32)))
        elif event.type == enet.EVENT_TYPE_DISCONNECT:
            client["state"] = "closed"
        elif event.type == enet.EVENT_TYPE_RECEIVE and event.channelID == CONTROL:
            if event.packet.data[0] == ACCEPT:
                peer.send(0, reliable(struct.pack(">Bi", INIT_REQUEST, 1)))
            answer_clock(peer, event.packet.data)
        elif event.type == enet.EVENT_TYPE_RECEIVE:
            data = event.packet.data
            if data[0] == INIT_RESPONSE:
                client["index"] = struct.unpack(">i", data[9:13])[0]

    def pump(seconds, until=lambda: False):
        end = time.monotonic() + seconds
        while time.monotonic() < end and not until():
            event = host.service(1)
            while event is not None and event.type != enet.EVENT_TYPE_NONE:
                handle(event)
                event = host.check_events()
            host.flush()

    def call(name, mode, parameters, relay=None):
        writer = BitWriter()
        allocated_view(view)(writer)
        writer.write(mode, 3)
        if relay is not None:
            writer.write(1, 1)
            writer.write(relay, 32)
        writer.bits.extend(int(bit) for bit in parameters)
        peer.send(0, reliable(rpc_packet(name.encode(), writer)))
        pump(0.2)

    pump(15, lambda: client["index"] is not None)
    if client["index"] is None:
        sys.exit("no index")
    print("index %d" % client["index"], flush=True)
    cases = dict(model.CASES)
    for name, case in (("TakeBool", "bool"), ("TakeInt", "int"), ("TakeFloat", "float"), ("TakeString", "string"),
                       ("TakeString", "longString"), ("TakePlayer", "player"), ("TakeVector3", "vector3"), ("TakeQuaternion", "quaternion"), ("TakeMix", "mix"),
                       ("TakeInts", "ints"), ("TakeArrays", "arrays")):
        call(name, 0, cases[case])
    call("TakeIntInfo", 0, model.be_int(5))
    call("TakeInt", 0, model.be_int(5)[:16])
    call("TakeInt", 3, model.be_int(6), relay=9)
    print("sent", flush=True)
    pump(1.0)
    peer.disconnect_later(NOTIFY)
    pump(5, lambda: client["state"] == "closed")


def receive(port, view):
    host = enet.Host(None, 1, CHANNELS, 0, 0)
    peer = host.connect(enet.Address(b"127.0.0.1", port), CHANNELS, CONNECT_DATA)
    client = {"state": "dialling", "last": False}
    header = BitWriter()
    allocated_view(view)(header)

    def handle(event):
        if event.type == enet.EVENT_TYPE_CONNECT:
            hello = struct.pack(">BBQQ", HELLO, VERSION, 204, clock()) + address_bytes("127.0.0.1", port)
            peer.send(CONTROL, reliable(hello + struct.pack(">H", 0) + bytes(32)))
        elif event.type == enet.EVENT_TYPE_DISCONNECT:
            client["state"] = "closed"
        elif event.type == enet.EVENT_TYPE_RECEIVE and event.channelID == CONTROL:
            if event.packet.data[0] == ACCEPT:
                peer.send(0, reliable(struct.pack(">Bi", INIT_REQUEST, 1)))
            answer_clock(peer, event.packet.data)
        elif event.type == enet.EVENT_TYPE_RECEIVE:
            data = event.packet.data
            if data[0] == TIMESTAMP:
                data = data[9:]
            if len(data) < 2 or data[0] != RPC:
                return
            size = data[1]
            name = data[2:2 + size].decode()
            bits, = struct.unpack(">I", data[2 + size:6 + size])
            payload = data[6 + size:]
            assert len(payload) == (bits + 7) // 8, (name, bits, len(payload))
            stream = "".join(format(b, "08b") for b in payload)[:bits]
            if stream[:len(header.bits)] != "".join(map(str, header.bits)):
                print("other view %s" % name, flush=True)
                return
            mode = int(stream[16:19], 2)
            rest = stream[19:]
            padded = rest + "0" * (-len(rest) % 8)
            print(name, mode, len(rest), "".join("%02x" % int(padded[i:i + 8], 2) for i in range(0, len(padded), 8)), flush=True)
            client["last"] = client["last"] or name == "TakeBool"

    end = time.monotonic() + 60
    while time.monotonic() < end and not client["last"]:
        event = host.service(1)
        while event is not None and event.type != enet.EVENT_TYPE_NONE:
            handle(event)
            event = host.check_events()
        host.flush()
    if not client["last"]:
        sys.exit("no last call (%s)" % client["state"])
    peer.disconnect_later(NOTIFY)
    end = time.monotonic() + 5
    while time.monotonic() < end and client["state"] != "closed":
        event = host.service(1)
        while event is not None and event.type != enet.EVENT_TYPE_NONE:
            handle(event)
            event = host.check_events()
        host.flush()



if sys.argv[1] == "join":
    join(int(sys.argv[2]))
elif sys.argv[1] == "cycles":
    join(int(sys.argv[2]), int(sys.argv[3]))
elif sys.argv[1] == "states":
    states(int(sys.argv[2]))
elif sys.argv[1] == "instantiate":
    instantiate(int(sys.argv[2]))
elif sys.argv[1] == "calls":
    calls(int(sys.argv[2]), int(sys.argv[3]))
elif sys.argv[1] == "receive":
    receive(int(sys.argv[2]), int(sys.argv[3]))
elif sys.argv[1] == "serve":
    serve(int(sys.argv[2]))
else:
    sys.exit("unknown scenario " + sys.argv[1])
