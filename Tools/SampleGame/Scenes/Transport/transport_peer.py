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
                # the older state alone rather than a newer one of the same frame in its place.
                time.sleep(0.2)
        return treated

    def flush(self, direction=None):
        """The held datagram goes on behind the joiner's next ones only, never on a quiet moment."""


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
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
