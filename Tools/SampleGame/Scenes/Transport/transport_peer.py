#!/usr/bin/python3
"""A peer of the transport scene's players, on 127.0.0.1 with Python's socket and struct alone (its
datagram codec is the transport's own test codec, transport_wire.py, written from the wire format).

  transport_peer.py relay LISTEN_PORT HOST_PORT RECORD
      the recording relay: every datagram a joiner sends to LISTEN_PORT goes on unchanged to the
      host at HOST_PORT, from a socket of its own, and each of the host's answers back to the
      joiner; each is written, as it passes, as one JSON line to RECORD: its direction
      ("join>host" or "host>join"), length, bytes (hex) and what it decodes to (a connect request,
      ping or disconnect with their fields, or a data packet's header and messages). It drops,
      delays and reorders nothing. It ends when the joiner's disconnect has passed and nothing
      came for two seconds, or after ten minutes, or at SIGTERM; it writes "ready" on its
      standard output once both sockets are bound.
  transport_peer.py relay LISTEN_PORT HOST_PORT RECORD --flip N
      the same, but the first of the joiner's datagrams that carries its message N on the reliable
      channel goes on with the last byte of that message's payload flipped (recorded with
      "flipped": N): a negative control, which the host's log must show.
  transport_peer.py relay LISTEN_PORT HOST_PORT RECORD --lossy SEED
      the lossy variant: each data datagram, either way, is by a generator of the seed dropped (one
      in ten), sent twice (one in twenty) or held back until the next data datagram of its way has
      gone on, or a moment passed (one in twenty); the connect request, pings and disconnect go on
      unchanged, so that the run still meets and parts. The record holds every datagram as it came,
      with "lossy": "dropped", "twice" or "held" for those it treated so.
  transport_peer.py relay LISTEN_PORT HOST_PORT RECORD --late-state N
      the joiner's Nth data datagram that carries a state goes on twice ("lossy": "twice"), and
      its next one is held back until ten more of the joiner's datagrams have gone on ("lossy":
      "late"): the host must drop the copy and the older state rather than deliver them.
  transport_peer.py join HOST_PORT SCENE_FILE NAME LOG RECORD [--wrong-session]
  transport_peer.py host SCENE_FILE NAME LOG RECORD
      the peer in a player's place, the joiner against the host player at HOST_PORT or the host
      of a joining player (on a port of its own, which its "ready PORT" line on the standard
      output names): one connection of its own with the handshake, pings, acknowledgements,
      reliable envelopes and their resends, fragments and state updates of the wire format, which
      plays the side of the scene NAME of SCENE_FILE as the side's script does (its frames, states
      and messages from the scene entry by transport_model.py), writes the side's lines to LOG as
      the player logs them and every datagram it sent or received to RECORD as the relay records
      them; it ends 0 once its side ended well, 1 with the stage that did not come. With
      --wrong-session the joiner's ping that completes the handshake names the host's session
      with one byte changed (a negative control: the host completes on its first data packet
      instead, and the handshake check must name the ping).
  transport_peer.py ws-proxy LISTEN_PORT HOST_PORT RECORD
      the recording web-socket proxy (python3-websockets, "morixgame"): a joiner's web socket to
      LISTEN_PORT is carried to the host's at HOST_PORT, every frame forwarded unchanged each way
      and written, as it passes, as one JSON line to RECORD: its direction, length, bytes (hex)
      and kind ("data" with its channel byte, or "keepalive"), each side's close ("close" with
      its code) and a connection the host refused ("refused"). It ends once a carried connection
      has closed both ways, or after ten minutes, or at SIGTERM; it writes "ready" on its
      standard output once it listens.
"""

import json
import os
import random
import select
import signal
import socket
import struct
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "Modules", "MNET", "Tests", "Fixtures"))
import transport_wire as wire  # noqa: E402
sys.path.insert(0, HERE)
import transport_model as model  # noqa: E402

# The scene's channels: 0 reliable, 1 state update, 2 reliable fragmented (their property bits).
wire.QOS_BITS = [wire.QOS_BITS[3], wire.QOS_BITS[6], wire.QOS_BITS[4]]
wire.HIGHEST_CHANNEL = 2
# The acknowledgement section of the library's default, 32 acknowledgements, for a configuration
# with a reliable channel.
ACKS = 1
LOCALHOST = "127.0.0.1"


def decode(data):
    """What a datagram holds, as a dict."""
    if data[:2] == b"\0\0" and len(data) >= 3:
        if data[2] == 1:
            parsed = wire.parse_connect(data)
            if parsed:
                return {"kind": "connect", "session": parsed["session"].hex(), "own": parsed["own"], "peer": parsed["peer"],
                        "version": parsed["version"].hex(), "crc": parsed["crc"].hex()}
        if data[2] == 3:
            parsed = wire.parse_disconnect(data)
            if parsed:
                return {"kind": "disconnect", "session": parsed["session"].hex(), "own": parsed["own"], "receiver": parsed["receiver"],
                        "version": parsed["version"].hex(), "reason": parsed["reason"]}
        if data[2] == 4:
            parsed = wire.parse_ping(data)
            if parsed:
                return {"kind": "ping", "session": parsed["session"].hex(), "own": parsed["own"], "peer": parsed["peer"],
                        "peerSession": parsed["peer_session"].hex()}
        return {"kind": "system", "type": data[2]}
    try:
        tokens = wire.decode_packet(wire.CURRENT, ACKS, data).split(" ")
    except (wire.Malformed, IndexError, struct.error) as error:
        return {"kind": "malformed", "why": str(error)}
    head = tokens[:7]
    messages = []
    for token in tokens[7:]:
        if token.startswith("M"):
            ch, comb, rid, fid, fidx, fcnt, seq, payload = token[1:].split(":", 7)
            messages.append({"channel": int(ch), "combined": int(comb), "fragment": [int(fid), int(fidx), int(fcnt)], "sequence": int(seq),
                             "payload": payload})
        else:
            messages.append({"envelope": token})
    return {"kind": "data", "connection": int(head[2]), "packet": int(head[3]), "session": head[4], "messages": messages}


def flipped(data, decoded, number):
    """The datagram with the last payload byte of the reliable message of the number flipped, or None."""
    if decoded["kind"] != "data":
        return None
    for message in decoded["messages"]:
        if message.get("channel") != 0:
            continue
        # A sender that falls behind combines queued messages into one: the message may be any
        # of its sub-messages, and its first sending is the one to change (a later resend of it
        # would reach a host that already has it).
        if message.get("combined"):
            candidates = wire.parse_payload(message["payload"], True)
        else:
            candidates = [bytes.fromhex(message["payload"])]
        for payload in candidates:
            if len(payload) > 4 and payload[:4] == struct.pack("<i", number):
                at = data.find(payload)
                if at >= 0:
                    out = bytearray(data)
                    out[at + len(payload) - 1] ^= 0x01
                    return bytes(out)
    return None


class Lossy:
    """The lossy variant's treatment of data datagrams, by a generator of the seed: what each
    becomes ("dropped", "twice", "held" or None for unchanged), and the held one of each way,
    sent on after the next of its way or at the select's timeout."""

    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.held = {}

    def send(self, sock, data, address, decoded):
        direction = address
        if decoded["kind"] != "data":
            sock.sendto(data, address)
            return None
        draw = self.rng.random()
        treated = "dropped" if draw < 0.10 else "twice" if draw < 0.15 else "held" if draw < 0.20 else None
        if treated == "held" and direction not in self.held:
            self.held[direction] = (sock, data)
            return treated
        if treated == "held":
            treated = None
        if treated != "dropped":
            sock.sendto(data, address)
        if treated == "twice":
            sock.sendto(data, address)
        self.flush(direction)
        return treated

    def flush(self, direction=None):
        for way in [direction] if direction is not None else list(self.held):
            if way in self.held:
                sock, data = self.held.pop(way)
                sock.sendto(data, way)


class LateState:
    """The late-state control's treatment of the joiner's data datagrams (the same interface as
    Lossy's): the Nth carrying a state sent twice, the next held behind ten more."""

    def __init__(self, number):
        self.number = number
        self.states = 0
        self.held = None
        self.behind = 0

    def send(self, sock, data, address, decoded):
        if decoded["kind"] != "data" or address[1] != self.host_port:
            sock.sendto(data, address)
            return None
        treated = None
        if any(message.get("channel") == 1 for message in decoded["messages"]):
            self.states += 1
            if self.states == self.number:
                sock.sendto(data, address)
                treated = "twice"
            elif self.states == self.number + 1:
                self.held = (sock, data)
                return "late"
        sock.sendto(data, address)
        if self.held is not None:
            self.behind += 1
            if self.behind == 10:
                held, self.held = self.held, None
                held[0].sendto(held[1], address)
                # The joiner's next datagrams wait a moment behind it, so that the host's frames see
                # the older state alone rather than a newer one of the same frame in its place. Half a
                # second: a loaded machine stalled a host frame past 0.2 s (well inside the 2 s
                # disconnect time).
                time.sleep(0.5)
        return treated

    def flush(self, direction=None):
        """The held datagram goes on behind the joiner's next ones only, never on a quiet moment."""


# ---- the peer in a player's place: one connection of its own on 127.0.0.1 ----

PACKET_SIZE = 1500
FRAGMENT_SIZE = 500
WINDOW_IDS = 32
PING_MS = 500
DISCONNECT_MS = 2000
CONNECT_MS = 2000
FRAME_SECONDS = 0.01
MOST_WAIT_SECONDS = 120.0
IP_OVERHEAD = 28
RELIABLE, STATE, FRAGMENTED = 0, 1, 2


def newer16(a, b):
    """Whether 16-bit serial a is newer than b."""
    return a != b and ((a - b) & 0xFFFF) < 0x8000


def newer8(a, b):
    return a != b and ((a - b) & 0xFF) < 0x80


class ReceivedIds:
    """The reliable ids received, as the acknowledgement section tells them: a ring of four bytes,
    the byte before the head covering newest-7..newest (the most significant bit the oldest)."""

    def __init__(self):
        self.ring = bytearray(WINDOW_IDS // 8)
        self.head = 0
        self.newest = WINDOW_IDS

    def accept(self, rid):
        size = len(self.ring)
        if newer16(rid, self.newest):
            ahead = (rid - self.newest) & 0xFFFF
            if ahead > 8 * size:
                return False
            steps = (ahead + 7) // 8
            if any(self.ring[(self.head + k) % size] != 0xFF for k in range(steps)):
                return False
            for k in range(steps):
                self.ring[(self.head + k) % size] = 0
            self.head = (self.head + steps) % size
            self.newest = (self.newest + 8 * steps) & 0xFFFF
        back = (self.newest - rid) & 0xFFFF
        if back >= 8 * size:
            return False
        at = (self.head - 1 - back // 8) % size
        bit = 1 << (back % 8)
        if self.ring[at] & bit:
            return False
        self.ring[at] |= bit
        return True

    def section(self):
        size = len(self.ring)
        return struct.pack(">H", self.newest) + bytes(self.ring[(self.head + k) % size] for k in range(size))


class SentEnvelopes:
    """The reliable envelopes sent and not yet acknowledged: ids are handed out while the limit is
    newer than the last one, and the limit moves on by eight once the oldest eight are acknowledged."""

    def __init__(self):
        self.limit = WINDOW_IDS
        self.last = 0
        self.acknowledged = set()
        self.waiting = {}  # id -> [element bytes, time sent]

    def can_assign(self):
        return newer16(self.limit, self.last)

    def assign(self, element, now):
        self.last = (self.last + 1) & 0xFFFF
        self.waiting[self.last] = [element(self.last), now]
        return self.last

    def take(self, newest, window):
        """An acknowledgement section's newest id and bytes; False when it names ids not yet sent."""
        if newer16(newest, self.limit):
            return False
        oldest = (self.limit - WINDOW_IDS + 1) & 0xFFFF
        for rid in wire.acknowledged_ids(wire.CURRENT, newest, window):
            if ((rid - oldest) & 0xFFFF) < WINDOW_IDS:
                self.acknowledged.add(rid)
                self.waiting.pop(rid, None)
        for _ in range(WINDOW_IDS // 8):
            first = (self.limit - WINDOW_IDS + 1) & 0xFFFF
            eight = [(first + k) & 0xFFFF for k in range(8)]
            if not all(rid in self.acknowledged for rid in eight):
                break
            self.acknowledged.difference_update(eight)
            self.limit = (self.limit + 8) & 0xFFFF
        return True


def element(channel, header, payload, combined=False):
    """One message of the current framing: channel, length, channel header and payload."""
    body = header + payload
    return (bytes([254]) if combined else b"") + bytes([channel]) + wire.enc_len(len(body)) + body


def envelope(rid, elements):
    inner = struct.pack(">H", rid) + elements
    return bytes([255]) + wire.enc_len(len(inner)) + inner


class Recorder:
    """The peer's record of every datagram it sent and received, one JSON line each, in the form
    of the recording relay's, so that the log checker reads it alike."""

    def __init__(self, path, role):
        self.handle = open(path, "w")
        self.out_way, self.in_way = ("join>host", "host>join") if role == "join" else ("host>join", "join>host")
        self.began = time.monotonic()

    def write(self, data, sent):
        line = {"t": round(time.monotonic() - self.began, 6), "dir": self.out_way if sent else self.in_way, "len": len(data), "hex": data.hex()}
        line.update(decode(data))
        self.handle.write(json.dumps(line) + "\n")
        self.handle.flush()

    def close(self):
        self.handle.close()


class PeerConnection:
    """The peer's one connection: its handshake, pings, acknowledgements, reliable envelopes with
    their resends, fragments, state updates and disconnect, written from the wire format. The
    owner (PeerSide) gets each delivered message through on_message and its events through
    on_connect and on_disconnect."""

    def __init__(self, sock, recorder, own_id):
        self.sock = sock
        self.recorder = recorder
        self.own_id = own_id
        self.own_session = struct.pack(">H", random.getrandbits(16) | 1)
        self.peer_id = 0
        self.peer_session = None
        self.address = None
        self.packet_id = random.getrandbits(16)
        self.connected = False
        self.began = time.monotonic()
        self.last_received = time.monotonic()
        self.last_ping = 0.0
        self.peer_clock = 0
        self.peer_clock_at = 0.0
        self.rtt = 0
        self.newest_packet = None
        self.seen_packets = set()
        self.expected = self.lost = self.expected_at_ping = self.lost_at_ping = 0
        self.received = ReceivedIds()
        self.sent = SentEnvelopes()
        self.ack_due = False
        self.queue = []  # (channel, fragment header fields or None, payload)
        self.state = None
        self.state_sequence = 0
        self.last_state_sequence = 0
        self.fragment_id = 0
        self.fragments = {}
        self.statistics = {"packets": 0, "messages": 0, "userBytes": 0, "systemBytes": 0, "fullBytes": 0}
        self.on_message = self.on_connect = self.on_disconnect = lambda *_: None

    def clock(self):
        return int((time.monotonic() - self.began) * 1000) & 0xFFFFFFFF

    def next_id(self):
        self.packet_id = (self.packet_id + 1) & 0xFFFF
        return self.packet_id

    def send_raw(self, data, user):
        self.sock.sendto(data, self.address)
        self.recorder.write(data, True)
        if user:
            self.statistics["packets"] += 1
            self.statistics["systemBytes"] += len(data)
            self.statistics["fullBytes"] += len(data) + IP_OVERHEAD

    def send_ping(self, peer_session=None):
        now = self.clock()
        hold = int((time.monotonic() - self.peer_clock_at) * 1000) if self.peer_clock else 0
        expected, lost = self.expected - self.expected_at_ping, self.lost - self.lost_at_ping
        loss = int(100.0 * lost / expected) if expected > 0 else 0
        self.expected_at_ping, self.lost_at_ping = self.expected, self.lost
        self.send_raw(wire.ping(self.next_id(), self.own_session, self.own_id, self.peer_id, now, self.peer_clock, hold, 0, min(loss, 255),
                                peer_session if peer_session is not None else self.peer_session), False)
        self.last_ping = time.monotonic()

    def send_connect_request(self, crc):
        self.send_raw(struct.pack(">HBH", 0, 1, self.next_id()) + self.own_session + struct.pack(">HH", self.own_id, 0) +
                      bytes.fromhex(model.CURRENT_VERSION) + bytes.fromhex(crc), False)

    def send_disconnect(self):
        self.send_raw(wire.disconnect(self.own_session, self.own_id, self.peer_id, wire.CURRENT, 0), False)
        self.connected = False

    def send_refusal(self, address, requester, reason):
        self.sock.sendto(wire.disconnect(bytes(2), 0, requester, wire.LEGACY, reason), address)

    # -- sending --

    def queue_state(self, payload):
        """The newest state takes the place of one not sent yet."""
        self.state = payload

    def queue_reliable(self, channel, payload):
        if channel == FRAGMENTED:
            self.fragment_id = self.fragment_id % 255 + 1
            parts = [payload[k:k + FRAGMENT_SIZE] for k in range(0, len(payload), FRAGMENT_SIZE)] or [b""]
            for index, part in enumerate(parts):
                self.queue.append((channel, bytes([self.fragment_id, index, len(parts)]), part, index == len(parts) - 1))
        else:
            self.queue.append((channel, b"", payload, True))

    def flush(self, forced=False):
        """Packets for what is queued, the resends that are due and, when forced or owed, the
        acknowledgement alone."""
        rto = min(1.2, (self.rtt * 1.14 + 33 * 1.5 + 20) / 1000.0)
        now = time.monotonic()
        while True:
            head = struct.pack(">HH", self.peer_id, 0) + self.own_session + self.received.section()
            room = PACKET_SIZE - len(head)
            body = b""
            counted = []
            if self.state is not None:
                self.state_sequence = (self.state_sequence + 1) & 0xFF
                body += element(STATE, bytes([self.state_sequence]), self.state)
                counted.append((len(self.state), True))
                self.state = None
            for rid in sorted(self.sent.waiting, key=lambda r: (r - self.sent.limit) & 0xFFFF):
                stored = self.sent.waiting[rid]
                if now - stored[1] >= rto and len(body) + len(stored[0]) <= room:
                    body += stored[0]
                    stored[1] = now
            inner = b""
            while self.queue and self.sent.can_assign():
                channel, header, payload, last = self.queue[0]
                one = element(channel, header, payload)
                if len(body) + 5 + len(inner) + len(one) > room:
                    break
                inner += one
                counted.append((len(payload), last))
                self.queue.pop(0)
            if inner:
                self.sent.assign(lambda rid: envelope(rid, inner), now)
                body += self.sent.waiting[self.sent.last][0]
            if not body and not (forced or self.ack_due):
                return
            data = struct.pack(">HH", self.peer_id, self.next_id()) + head[4:] + body
            self.send_raw(data, True)
            for length, last in counted:
                self.statistics["userBytes"] += length
                self.statistics["messages"] += 1 if last else 0
            self.ack_due = False
            forced = False
            if not self.queue or not self.sent.can_assign() or not inner:
                return

    def tick(self):
        """Once a frame: pings on their interval, then what is to be sent."""
        if not self.connected:
            return
        if time.monotonic() - self.last_ping >= PING_MS / 1000.0:
            self.send_ping()
        self.flush()

    # -- receiving --

    def receive(self, data, address):
        self.recorder.write(data, False)
        if data[:2] == b"\0\0":
            return self.receive_system(data, address)
        self.complete_on_user_packet(data, address)
        if not self.connected or address != self.address or len(data) < 12:
            return
        if struct.unpack(">H", data[:2])[0] != self.own_id or data[4:6] != self.peer_session:
            return
        if not self.count_packet(struct.unpack(">H", data[2:4])[0]):
            return
        if not self.sent.take(struct.unpack(">H", data[6:8])[0], data[8:12]):
            print("transport_peer: the other side acknowledged reliable ids not sent yet", file=sys.stderr)
            return
        try:
            self.read_body(data[12:])
        except (wire.Malformed, IndexError, struct.error) as error:
            print("transport_peer: a malformed packet: %s" % error, file=sys.stderr)

    def count_packet(self, packet_id):
        """False for a packet seen already."""
        self.last_received = time.monotonic()
        if self.newest_packet is None or newer16(packet_id, self.newest_packet):
            skipped = 0 if self.newest_packet is None else ((packet_id - self.newest_packet) & 0xFFFF) - 1
            self.newest_packet = packet_id
            self.expected += skipped + 1
            self.lost += skipped
        elif packet_id in self.seen_packets:
            return False
        else:
            self.lost = max(0, self.lost - 1)
        self.seen_packets.add(packet_id)
        if len(self.seen_packets) > 1024:
            self.seen_packets = {p for p in self.seen_packets if ((self.newest_packet - p) & 0xFFFF) < 512}
        return True

    def read_body(self, body):
        at = 0
        while at < len(body):
            if len(body) - at == 1:
                raise wire.Malformed("one byte")
            if body[at] == 255:
                length, at = self.read_length(body, at + 1)
                if length < 2 or length > len(body) - at:
                    raise wire.Malformed("envelope size")
                rid = struct.unpack(">H", body[at:at + 2])[0]
                self.ack_due = True
                at += 2 if self.received.accept(rid) else length
                continue
            combined = body[at] == 254
            at += 1 if combined else 0
            if len(body) - at < 2:
                raise wire.Malformed("message header")
            channel = body[at]
            if channel > wire.HIGHEST_CHANNEL:
                raise wire.Malformed("channel %d" % channel)
            length, at = self.read_length(body, at + 1)
            if length > len(body) - at:
                raise wire.Malformed("length")
            self.deliver(channel, combined, body[at:at + length])
            at += length

    @staticmethod
    def read_length(body, at):
        if at >= len(body):
            raise wire.Malformed("length field")
        if body[at] & 0x80:
            if at + 1 >= len(body):
                raise wire.Malformed("length field")
            return ((body[at] & 0x7F) << 8) | body[at + 1], at + 2
        return body[at], at + 1

    def deliver(self, channel, combined, data):
        parsed = wire.dec_channel_header(wire.CURRENT, wire.QOS_BITS[channel], combined, data)
        if parsed is None:
            raise wire.Malformed("short channel header")
        (_, fid, index, count, sequence), size = parsed
        payload = data[size:]
        if channel == STATE:
            if not newer8(sequence, self.last_state_sequence):
                return
            self.last_state_sequence = sequence
        payloads = [payload]
        if combined:
            payloads, at, left = [], 0, len(payload)
            while left > 0:
                read = wire.read_combined_length(payload, at, left)
                if read is None:
                    raise wire.Malformed("bad sub-length")
                length, at, left = read
                payloads.append(payload[at:at + length])
                at, left = at + length, left - length
        if channel == FRAGMENTED and not combined:
            # Fragments gather by their message id until all of its count came.
            known = self.fragments.setdefault(fid, (count, {}))
            if count == 0 or index >= count or known[0] != count:
                print("transport_peer: fragment %d of %d of message id %d does not fit its message" % (index, count, fid), file=sys.stderr)
                return
            known[1][index] = payload
            if len(known[1]) < count:
                return
            payloads = [b"".join(known[1][k] for k in range(count))]
            del self.fragments[fid]
        for one in payloads:
            self.on_message(channel, one)

    def receive_system(self, data, address):
        if len(data) < 3:
            return
        kind = data[2]
        if kind == 4:
            parsed = wire.parse_ping(data)
            if parsed is None or (self.address is not None and address != self.address):
                return
            if self.peer_session is not None and parsed["session"] != self.peer_session:
                return
            newest = self.newest_packet is None or newer16(parsed["pid"], self.newest_packet)
            self.count_packet(parsed["pid"])
            if parsed["peer_session"] != self.own_session:
                return
            self.handle_ping(parsed, address, newest)
        elif kind == 3:
            parsed = wire.parse_disconnect(data)
            if parsed is None or address != self.address or parsed["session"] != self.peer_session or parsed["receiver"] != self.own_id:
                return
            self.connected = False
            self.on_disconnect(parsed["reason"])
        elif kind == 1:
            self.handle_request(data, address)

    def handle_ping(self, parsed, address, newest):
        now = time.monotonic()
        if newest:
            self.peer_clock, self.peer_clock_at = parsed["now"], now
            if parsed["echoed"]:
                span = (self.clock() - parsed["echoed"]) & 0xFFFFFFFF
                self.rtt = span - parsed["hold"] if parsed["hold"] < span else 0
        if not self.connected and self.peer_session is None:
            # The requester's answer: the acceptor's ping names both sides.
            self.peer_id, self.peer_session, self.address = parsed["own"], parsed["session"], address
            named = self.peer_session
            if self.wrong_session:
                # The negative control: the acceptor's session named with one byte changed.
                named = bytes([named[0] ^ 0x10]) + named[1:]
            self.send_ping(named)
            self.connected = True
            self.on_connect()
        elif not self.connected and self.peer_session is not None and self.address == address and self.accepting:
            # The acceptor completes on the requester's ping.
            self.accepting = False
            self.connected = True
            self.on_connect()

    accepting = False
    expected_crc = None
    wrong_session = False

    def handle_request(self, data, address):
        request = wire.parse_connect(data)
        if request is None or self.accepting or self.connected or self.expected_crc is None:
            return
        if request["version"].hex() != model.CURRENT_VERSION:
            print("transport_peer: a connect request of version %s refused" % request["version"].hex(), file=sys.stderr)
            return self.send_refusal(address, request["own"], 9)
        if request["crc"].hex() != self.expected_crc:
            print("transport_peer: a connect request of ConfigCrc %s, not %s, refused" % (request["crc"].hex(), self.expected_crc), file=sys.stderr)
            return self.send_refusal(address, request["own"], 10)
        self.peer_id, self.peer_session, self.address = request["own"], request["session"], address
        self.last_received = time.monotonic()
        self.accepting = True
        self.send_ping()

    def complete_on_user_packet(self, data, address):
        """An acceptor whose requester's ping went astray completes on its first user packet."""
        if self.accepting and address == self.address and len(data) >= 6 and data[:2] != b"\0\0" and data[4:6] == self.peer_session:
            self.accepting = False
            self.connected = True
            self.on_connect()


class PeerSide:
    """The scene's host or joiner played by the peer (SampleTransportSide.cs says what each frame
    of a side sends and logs): the same lines in its own log, the same frames and messages from
    the scene entry by transport_model.py, and every datagram in its record."""

    def __init__(self, role, block, log_path, record_path, port=0, wrong_session=False):
        self.role, self.other = role, model.JOIN if role == model.HOST else model.HOST
        self.block = block
        self.log = open(log_path, "w")
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind((LOCALHOST, port if role == model.HOST else 0))
        self.port = self.sock.getsockname()[1]
        self.recorder = Recorder(record_path, role)
        self.connection = PeerConnection(self.sock, self.recorder, 1)
        self.connection.wrong_session = wrong_session
        self.connection.on_message, self.connection.on_connect, self.connection.on_disconnect = self.received, self.connected, self.disconnected
        if role == model.HOST:
            self.connection.expected_crc = model.config_crc()
        self.ticks = 0
        self.frame = -1
        self.newest_state = -1
        self.newest_values = None
        self.messages = 0
        self.other_ended = False
        self.stopped = False
        self.last_sent_state = -1
        self.finished = False
        self.failure = None
        self.began = time.monotonic()

    def say(self, text):
        self.log.write("SampleGame: transport %s: %s\n" % (self.role, text))
        self.log.flush()

    def fail(self, stage):
        if self.failure is None:
            self.failure = stage
            self.say(stage)
        self.finished = True

    def connected(self):
        self.say("connect event: connection %d error 0 (frame %d)" % (self.connection.own_id, self.ticks))
        self.frame = 0

    def disconnected(self, reason):
        # A disconnect of reason 0 is the ordinary one; any other is the peer's refusal.
        error = 0 if reason == 0 else {4: 5, 9: 8, 10: 10}.get(reason, 9)
        self.say("disconnect event: connection %d error %d (frame %d)" % (self.connection.own_id, error, self.frame))
        if self.role == model.HOST and self.frame >= 0:
            self.log_statistics()
            self.finish()
        else:
            self.fail("was disconnected by the host (error %d)" % error)

    def received(self, channel, payload):
        if channel == STATE:
            if len(payload) != 32:
                self.say("state of %d bytes, not 32 (frame %d)" % (len(payload), self.frame))
                return
            frame, = struct.unpack("<i", payload[:4])
            values = struct.unpack("<7f", payload[4:])
            self.say("state from frame %d: %s (frame %d)" % (frame, " ".join(repr(v) for v in values), self.frame))
            if frame > self.newest_state:
                self.newest_state, self.newest_values = frame, values
            return
        number = struct.unpack("<i", payload[:4])[0] if len(payload) >= 4 else -2
        if number == -1 and len(payload) == 4:
            self.say("end of the %s's sends (frame %d)" % (self.other, self.frame))
            self.other_ended = True
            return
        self.say("message %d size %d sha256 %s channel %d (frame %d)" % (number, len(payload), model.hash_prefix(payload), channel, self.frame))
        self.messages += 1

    def send_frame(self):
        pose = model.pose_at(self.block, self.role, self.frame)
        self.connection.queue_state(struct.pack("<i7f", self.frame, *pose))
        self.last_sent_state = self.frame
        if self.frame < self.block["messages"]["count"]:
            body = model.body_of(self.block, self.role, self.frame)
            self.connection.queue_reliable(model.channel_of(self.block, self.frame), body)
            self.say("sent message %d size %d sha256 %s error 0" % (self.frame, len(body), model.hash_prefix(body)))
        self.frame += 1

    def log_statistics(self):
        figures = self.connection.statistics
        self.say("statistics: packets %d messages %d userBytes %d systemBytes %d fullBytes %d error 0" % tuple(
            figures[name] for name in ("packets", "messages", "userBytes", "systemBytes", "fullBytes")))

    def finish(self):
        own = " ".join(repr(v) for v in model.pose_at(self.block, self.role, max(self.last_sent_state, 0)))
        other = " ".join(repr(v) for v in self.newest_values) if self.newest_values else "none"
        self.say("sent states of frames 0 to %d" % self.last_sent_state)
        self.say("done at frame %d: own %s other %s" % (self.frame, own, other))
        self.finished = True

    def update(self):
        """One frame of the side, as its script plays it."""
        count = self.block["messages"]["count"]
        now = time.monotonic()
        if self.frame < 0:
            if now - self.began > MOST_WAIT_SECONDS:
                self.fail("saw no connect event within %d s" % MOST_WAIT_SECONDS)
            elif self.role == model.JOIN and now - self.asked >= CONNECT_MS / 1000.0:
                self.ask()
            return
        if now - self.connection.last_received > DISCONNECT_MS / 1000.0:
            self.say("disconnect event: connection %d error 6 (frame %d)" % (self.connection.own_id, self.frame))
            return self.fail("heard nothing from the %s for %d ms" % (self.other, DISCONNECT_MS))
        if now - self.began > MOST_WAIT_SECONDS:
            return self.fail("received not every message of the %s within %d s" % (self.other, MOST_WAIT_SECONDS))
        if self.role == model.HOST:
            if self.stopped:
                return
            if self.frame >= count and self.messages >= count:
                self.connection.queue_reliable(RELIABLE, struct.pack("<i", -1))
                self.say("sent end at frame %d error 0" % self.frame)
                self.stopped = True
                return
            self.send_frame()
            return
        last = self.block["disconnectFrame"]
        if self.frame >= last and self.messages >= count and self.other_ended:
            # What is owed goes first: the acknowledgement of the host's end.
            self.connection.flush(True)
            self.connection.send_disconnect()
            self.say("disconnect: connection %d error 0 (frame %d)" % (self.connection.own_id, self.frame))
            self.log_statistics()
            self.finish()
        elif self.frame < last:
            self.send_frame()

    asked = 0.0

    def ask(self):
        self.asked = time.monotonic()
        self.connection.address = (LOCALHOST, self.host_port)
        self.connection.send_connect_request(model.config_crc())
        self.say("connecting to 127.0.0.1:%d over udp (connection %d, error 0)" % (self.host_port, self.connection.own_id))

    def pump(self, seconds):
        """Every datagram that comes within the time, handed to the connection."""
        end = time.monotonic() + seconds
        while True:
            ready, _, _ = select.select([self.sock], [], [], max(0.0, end - time.monotonic()))
            if not ready:
                return False
            data, sender = self.sock.recvfrom(65536)
            if sender[0] == LOCALHOST:
                self.connection.receive(data, sender)
            if time.monotonic() >= end:
                return True

    def play(self, host_port=None):
        self.host_port = host_port
        if self.role == model.HOST:
            self.say("listening on 127.0.0.1:%d over udp (host 0)" % self.port)
        print("ready %d" % self.port, flush=True)
        if self.role == model.JOIN:
            self.ask()
        while not self.finished:
            began = time.monotonic()
            self.ticks += 1
            self.pump(0.0)
            if not self.finished:
                self.update()
            if not self.finished:
                self.connection.tick()
            self.pump(max(0.0, FRAME_SECONDS - (time.monotonic() - began)))
        if self.role == model.JOIN:
            # What the host sent before it heard the disconnect still comes: it goes into the
            # record, which the host's statistics are held to, and is otherwise ignored.
            self.connection.connected = False
            until = time.monotonic() + 10.0
            while time.monotonic() < until and self.pump(1.5):
                pass
        self.recorder.close()
        self.log.close()
        return 1 if self.failure else 0


def peer(arguments):
    """transport_peer.py host SCENE_FILE NAME LOG RECORD, or join HOST_PORT SCENE_FILE NAME LOG
    RECORD [--wrong-session]."""
    role = arguments[0]
    wrong = role == model.JOIN and arguments[-1] == "--wrong-session"
    arguments = arguments[1:-1] if wrong else arguments[1:]
    host_port = None
    if role == model.JOIN:
        if not arguments or not arguments[0].isdigit():
            return None
        host_port, arguments = int(arguments[0]), arguments[1:]
    if len(arguments) != 4:
        return None
    scene_file, name, log_path, record_path = arguments
    try:
        with open(scene_file) as handle:
            entry = next((e for e in json.load(handle)["scenes"] if e.get("name") == name and "transport" in e), None)
    except (OSError, ValueError, KeyError, TypeError, AttributeError) as error:
        print("transport_peer: the scene file %s cannot be read: %s" % (scene_file, error), file=sys.stderr)
        return 1
    if entry is None:
        print("transport_peer: the scene file lists no transport scene %s" % name, file=sys.stderr)
        return 1
    try:
        side = PeerSide(role, entry["transport"], log_path, record_path, wrong_session=wrong)
    except OSError as error:
        print("transport_peer: cannot start the %s: %s" % (role, error), file=sys.stderr)
        return 1
    return side.play(host_port)


def relay(listen_port, host_port, record_path, flip=None, lossy=None):
    outside = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    outside.bind((LOCALHOST, listen_port))
    inside = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    inside.bind((LOCALHOST, 0))
    stopped = []
    signal.signal(signal.SIGTERM, lambda *_: stopped.append(True))
    print("ready", flush=True)
    joiner = None
    disconnected_at = None
    began = time.monotonic()
    def forward(sock, data, address, decoded):
        if lossy is None:
            sock.sendto(data, address)
            return None
        return lossy.send(sock, data, address, decoded)

    with open(record_path, "w") as record:
        while not stopped and time.monotonic() - began < 600:
            if disconnected_at is not None and time.monotonic() - disconnected_at > 2.0:
                break
            try:
                ready, _, _ = select.select([outside, inside], [], [], 0.2 if lossy is None else 0.02)
            except InterruptedError:
                continue
            if lossy is not None and not ready:
                lossy.flush()
            for sock in ready:
                data, sender = sock.recvfrom(65536)
                if sock is outside:
                    if sender[0] != LOCALHOST:
                        continue
                    joiner = sender
                    direction = "join>host"
                    decoded = decode(data)
                    changed = flipped(data, decoded, flip) if flip is not None else None
                    if changed is not None:
                        data, number, flip = changed, flip, None
                        decoded = dict(decode(data), flipped=number)
                    treated = forward(inside, data, (LOCALHOST, host_port), decoded)
                else:
                    if joiner is None or sender != (LOCALHOST, host_port):
                        continue
                    direction = "host>join"
                    decoded = decode(data)
                    treated = forward(outside, data, joiner, decoded)
                if direction == "join>host" and decoded["kind"] == "disconnect":
                    disconnected_at = time.monotonic()
                elif disconnected_at is not None:
                    disconnected_at = time.monotonic()
                line = {"t": round(time.monotonic() - began, 6), "dir": direction, "len": len(data), "hex": data.hex()}
                line.update(decoded)
                if treated is not None:
                    line["lossy"] = treated
                record.write(json.dumps(line) + "\n")
                record.flush()
    return 0


def ws_frame_record(began, direction, frame):
    """One carried web-socket frame as its JSON line: a channel byte and the message, or the
    single byte of a keep-alive."""
    frame = frame.encode() if isinstance(frame, str) else bytes(frame)
    line = {"t": round(time.monotonic() - began, 6), "dir": direction, "len": len(frame), "hex": frame.hex()}
    if frame == b"\xff":
        line["kind"] = "keepalive"
    elif frame:
        line.update(kind="data", channel=frame[0])
    else:
        line["kind"] = "empty"
    return line


def ws_proxy(listen_port, host_port, record_path):
    import asyncio
    import websockets

    began = time.monotonic()
    options = {"subprotocols": ["morixgame"], "max_size": None, "ping_interval": None, "compression": None}

    async def run():
        done = asyncio.Event()
        asyncio.get_running_loop().add_signal_handler(signal.SIGTERM, done.set)
        with open(record_path, "w") as record:
            def write(line):
                record.write(json.dumps(line) + "\n")
                record.flush()

            async def pump(source, target, direction):
                try:
                    async for frame in source:
                        write(ws_frame_record(began, direction, frame))
                        await target.send(frame)
                except websockets.ConnectionClosed:
                    pass
                # The close of the side that ended first is recorded first; the other side's follows.
                write({"t": round(time.monotonic() - began, 6), "dir": direction, "kind": "close", "code": source.close_code})
                await target.close()

            async def carry(joiner, *_):
                try:
                    host = await websockets.connect("ws://%s:%d/" % (LOCALHOST, host_port), open_timeout=10, **options)
                except (OSError, asyncio.TimeoutError, websockets.WebSocketException) as error:
                    write({"t": round(time.monotonic() - began, 6), "dir": "join>host", "kind": "refused", "why": str(error)})
                    await joiner.close()
                    return
                write({"t": round(time.monotonic() - began, 6), "dir": "join>host", "kind": "open"})
                await asyncio.gather(pump(joiner, host, "join>host"), pump(host, joiner, "host>join"))
                done.set()

            server = await websockets.serve(carry, LOCALHOST, listen_port, **options)
            print("ready", flush=True)
            try:
                await asyncio.wait_for(done.wait(), 600)
            except asyncio.TimeoutError:
                pass
            server.close()
            await server.wait_closed()

    asyncio.run(run())
    return 0


def main(arguments):
    if len(arguments) == 4 and arguments[0] == "ws-proxy":
        return ws_proxy(int(arguments[1]), int(arguments[2]), arguments[3])
    if len(arguments) == 4 and arguments[0] == "relay":
        return relay(int(arguments[1]), int(arguments[2]), arguments[3])
    if len(arguments) == 6 and arguments[0] == "relay" and arguments[4] == "--flip" and arguments[5].isdigit():
        return relay(int(arguments[1]), int(arguments[2]), arguments[3], flip=int(arguments[5]))
    if len(arguments) == 6 and arguments[0] == "relay" and arguments[4] == "--late-state" and arguments[5].isdigit():
        late = LateState(int(arguments[5]))
        late.host_port = int(arguments[2])
        return relay(int(arguments[1]), int(arguments[2]), arguments[3], lossy=late)
    if len(arguments) == 6 and arguments[0] == "relay" and arguments[4] == "--lossy" and arguments[5].isdigit():
        return relay(int(arguments[1]), int(arguments[2]), arguments[3], lossy=Lossy(int(arguments[5])))
    if arguments and arguments[0] in ("host", "join"):
        played = peer(arguments)
        if played is not None:
            return played
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
