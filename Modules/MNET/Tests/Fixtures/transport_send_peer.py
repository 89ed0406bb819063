#!/usr/bin/python3
"""A receiving peer for the engine's send path, decoding every datagram with the independent
codec of transport_wire.py (channels 0..10, channel i of kind i).

  transport_send_peer.py peer sink PORT MODE ACKS CRCHEX DURATION_MS [ackdelay MS] [quiet] [noacks]

Connects to the engine's host at PORT in MODE (0 legacy, 2 current), answers its pings, and
for DURATION_MS prints every user datagram as "dgram <ms since connected> <bytes> <decoded>"
(the decoded record of transport_wire.decode_packet). Reliable ids it reads are acknowledged in
a user packet of its own, ackdelay MS after they first arrive (noacks: never). quiet prints no
dgram lines; window MS counts, besides, the user datagrams arriving within MS of the first.
At the end: "total packets=<n> bytes=<datagram bytes> wire=<bytes + 28 each>" and, with a
window, "window packets=<n> wire=<bytes + 28 each>".
"""
import os
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import transport_wire as tw  # noqa: E402


def reliable_ids(mode, decoded):
    """The reliable ids a decoded packet carries: envelopes and all-cost messages (current),
    reliable-channel messages (legacy)."""
    ids = []
    for token in decoded.split()[7:]:
        if token.startswith("V"):
            ids.append(int(token[1:].split(":")[0]))
        elif token.startswith("M"):
            fields = token[1:].split(":")
            ch, rid = int(fields[0]), int(fields[2])
            bits = tw.QOS_BITS[ch]
            if (mode == tw.LEGACY and bits & 0x01) or (mode == tw.CURRENT and bits & 0x11 == 0x11):
                ids.append(rid)
    return ids


def ack_packet(peer, mode, acks, received):
    nbytes = tw.ACK_WINDOW_BYTES[acks]
    newest = max(received)
    if mode == tw.CURRENT:
        # The newest id a multiple of 8, never below the window's size.
        ack_id = max(8 * nbytes, (newest + 7) // 8 * 8)
    else:
        ack_id = newest
    covered = {rid for rid in received if (ack_id - rid) & 0xFFFF < 8 * nbytes}
    window = tw.ack_window_bytes(mode, ack_id, covered, nbytes)
    return struct.pack(">HH", peer.peer_id, peer.next_pid()) + tw.OWN_SESSION + struct.pack(">H", ack_id) + window


def scenario_sink(peer, args):
    mode, acks, crc, duration = int(args[0]), int(args[1]), bytes.fromhex(args[2]), int(args[3]) / 1000.0
    options = args[4:]
    ack_delay = None if "noacks" in options else 0.0
    if "ackdelay" in options:
        ack_delay = int(options[options.index("ackdelay") + 1]) / 1000.0
    quiet = "quiet" in options
    window = int(options[options.index("window") + 1]) / 1000.0 if "window" in options else None
    first = None
    window_packets = window_wire = 0
    version = tw.VERSION_CURRENT if mode == tw.CURRENT else tw.VERSION_LEGACY_WIRE
    peer.send(struct.pack(">HBH", 0, 1, peer.next_pid()) + tw.OWN_SESSION + struct.pack(">HH", tw.OWN_ID, 0) + version + crc)
    p = peer.wait(tw.parse_ping, 10)
    if p is None:
        print("no answer", flush=True)
        return
    peer.peer_id, peer.peer_session = p["own"], p["session"]
    peer.note_ping(p)
    peer.send_ping()
    start = time.monotonic()
    print("connected %d" % peer.peer_id, flush=True)
    received = set()
    due = []  # (time, id) acknowledgements still to send
    packets = total = 0
    end = start + duration
    while time.monotonic() < end:
        d = peer.recv(0.002)
        now = time.monotonic()
        if d is not None:
            if len(d) >= 3 and d[0:2] == b"\0\0":
                ping = tw.parse_ping(d)
                if ping is not None:
                    peer.note_ping(ping)
                    peer.send_ping()
                continue
            packets += 1
            total += len(d)
            if window is not None:
                first = now if first is None else first
                if now - first <= window:
                    window_packets += 1
                    window_wire += len(d) + 28
            try:
                decoded = tw.decode_packet(mode, acks, d)
            except tw.Malformed as fault:
                print("malformed %s %s" % (fault, d.hex()), flush=True)
                continue
            if not quiet:
                print("dgram %d %d %s" % (int((now - start) * 1000), len(d), decoded), flush=True)
            if ack_delay is not None and acks:
                for rid in reliable_ids(mode, decoded):
                    due.append((now + ack_delay, rid))
        if due and due[0][0] <= now:
            while due and due[0][0] <= now:
                received.add(due.pop(0)[1])
            peer.send(ack_packet(peer, mode, acks, received))
    print("total packets=%d bytes=%d wire=%d" % (packets, total, total + 28 * packets), flush=True)
    if window is not None:
        print("window packets=%d wire=%d" % (window_packets, window_wire), flush=True)


def main(argv):
    if len(argv) < 4 or argv[1] != "peer" or argv[2] != "sink":
        raise SystemExit("usage: transport_send_peer.py peer sink PORT MODE ACKS CRCHEX DURATION_MS [options]")
    peer = tw.Peer(int(argv[3]))
    scenario_sink(peer, argv[4:])
    print("end", flush=True)


if __name__ == "__main__":
    main(sys.argv)
