#!/usr/bin/python3
"""An independent codec of the transport's datagrams, written from the field tables alone.

Commands (all output on stdout, one record per line):
  gen MODE COUNT SEED      random user packets: "<input record>|<hex>|<decoded record>"
  decode FILE              FILE lines "<mode> <acks> <hex>"; prints each packet's decoded record
  sys                      one of every system packet: "<name>|<hex>"
  rows                     hand-made packets for the receipt checks: "<name>|<hex>"
  seeds FOLDER             writes fuzz seeds (datagrams with a leading selector byte)
  check FILE SEED COUNT    checks messages a host delivered from a "stream" peer by each channel's promise
  peer SCENARIO PORT ...   a connection peer on 127.0.0.1 for the engine's host at PORT (below)

MODE is 0 (legacy) or 2 (current). The test connection has channels 0..10, channel i of kind i.

Records (tokens split by spaces):
  H <acks> <conn> <packet id> <session hex> <ack id> <window hex or -> ...    input header
  H <acks> <conn> <packet id> <session hex> <ack id> <acknowledged ids or -> decoded header
  V<id> ... E          (input) an envelope around the messages between them
  V<id>:<accepted>     (decoded) an envelope read; one whose id came earlier in the packet is skipped
  M<ch>:<combined>:<reliable id>:<fragment id>:<index>:<count>:<sequence>:<payload>
      payload: hex, or for a combined message "<n>=<hex>/<hex>..." (its sub-messages)
"""
import hashlib
import random
import struct
import sys

LEGACY, CURRENT = 0, 2
# Channel kind -> property bits (1 reliable, 2 fragmented, 4 state update, 8 sequenced, 16 all-cost).
QOS_BITS = [0x00, 0x02, 0x08, 0x01, 0x03, 0x09, 0x04, 0x05, 0x11, 0x0A, 0x0B]
CHANNELS = list(range(11))
HIGHEST_CHANNEL = 10
ACK_WINDOW_BYTES = {0: 0, 1: 4, 2: 8, 3: 12, 4: 16}


# ---- length fields ----

def enc_len(value):
    """The 1-or-2-byte length: below 128 one byte, else two with the top bit set."""
    assert 0 <= value <= 32767
    if value < 128:
        return bytes([value])
    return bytes([0x80 | (value >> 8), value & 0xFF])


def read_combined_length(data, pos, remaining):
    """Returns (value, new pos, new remaining) or None, by the reading rules of sub-lengths."""
    if remaining == 0:
        return None
    first = data[pos]
    if first < 128:
        if first >= remaining:
            return None
        return first, pos + 1, remaining - 1
    if remaining < 2:
        return None
    value = ((first & 0x7F) << 8) | data[pos + 1]
    if value + 1 >= remaining:
        return None
    return value, pos + 2, remaining - 2


# ---- channel headers ----

def header_layout(mode, bits, combined):
    """(reliable id present, fragment bytes 0/1/3, sequence byte present)"""
    if mode == LEGACY:
        rid = bool(bits & 0x01)
    else:
        rid = (bits & 0x11) == 0x11
    frag = 0
    seq = False
    if bits & 0x02:
        frag = 1 if (mode == CURRENT and combined) else 3
    elif bits & 0x0C:
        seq = True
    return rid, frag, seq


def enc_channel_header(mode, bits, combined, rid, fid, fidx, fcnt, seq):
    has_rid, frag, has_seq = header_layout(mode, bits, combined)
    out = b""
    if has_rid:
        out += struct.pack(">H", rid)
    if frag == 1:
        out += bytes([fid])
    elif frag == 3:
        out += bytes([fid, fidx, fcnt])
    if has_seq:
        out += bytes([seq])
    return out


def dec_channel_header(mode, bits, combined, data):
    """Returns (fields, size) with fields (rid, fid, fidx, fcnt, seq), or None when too short."""
    has_rid, frag, has_seq = header_layout(mode, bits, combined)
    size = (2 if has_rid else 0) + frag + (1 if has_seq else 0)
    if len(data) < size:
        return None
    rid = fid = fidx = fcnt = seq = 0
    p = 0
    if has_rid:
        rid = struct.unpack(">H", data[0:2])[0]
        p = 2
    if frag == 1:
        fid, fidx, fcnt = data[p], 0, 1
        p += 1
    elif frag == 3:
        fid, fidx, fcnt = data[p], data[p + 1], data[p + 2]
        p += 3
    if has_seq:
        seq = data[p]
    return (rid, fid, fidx, fcnt, seq), size


# ---- acknowledgement sections ----

def ack_window_bytes(mode, ack_id, ids, nbytes):
    if nbytes == 0:
        return b""
    if mode == LEGACY:
        # One big-endian integer; bit i stands for id (ack id - i).
        value = 0
        for i in ids:
            value |= 1 << ((ack_id - i) & 0xFFFF)
        return value.to_bytes(nbytes, "big")
    # Byte j covers R - 8(L-1-j) - 7 .. R - 8(L-1-j), the most significant bit the oldest.
    out = bytearray(nbytes)
    for j in range(nbytes):
        for b in range(8):  # b = 7 is the most significant bit
            covered = (ack_id - 8 * (nbytes - 1 - j) - b) & 0xFFFF
            if covered in ids:
                out[j] |= 1 << b
    return bytes(out)


def acknowledged_ids(mode, ack_id, window):
    n = len(window)
    found = []
    if mode == LEGACY:
        value = int.from_bytes(window, "big")
        for i in range(8 * n):
            if value >> i & 1:
                found.append((ack_id - i) & 0xFFFF)
    else:
        for j in range(n):
            for b in range(8):
                if window[j] >> b & 1:
                    found.append((ack_id - 8 * (n - 1 - j) - b) & 0xFFFF)
    return sorted(found)


# ---- user packets ----

def payload_text(combined, payload_or_subs):
    if combined:
        return "%d=%s" % (len(payload_or_subs), "/".join(s.hex() for s in payload_or_subs))
    return payload_or_subs.hex()


def parse_payload(text, combined):
    if combined:
        count, rest = text.split("=", 1)
        subs = [bytes.fromhex(s) for s in rest.split("/")] if int(count) > 0 else []
        return subs
    return bytes.fromhex(text)


def combined_payload(subs):
    return b"".join(enc_len(len(s)) + s for s in subs)


def enc_message(mode, m):
    ch, comb, rid, fid, fidx, fcnt, seq, payload = m
    bits = QOS_BITS[ch]
    body = enc_channel_header(mode, bits, comb, rid, fid, fidx, fcnt, seq)
    body += combined_payload(payload) if comb else payload
    if mode == LEGACY:
        total = 3 + len(body)
        return bytes([ch]) + struct.pack(">H", total | (0x8000 if comb else 0)) + body
    return (bytes([254]) if comb else b"") + bytes([ch]) + enc_len(len(body)) + body


def encode_packet(mode, header, items):
    """header: (acks, conn, pid, session bytes, ack id, window bytes); items: ('V', id, [messages]) or ('M', m)."""
    acks, conn, pid, session, ack_id, window = header
    out = struct.pack(">HH", conn, pid) + session
    if acks:
        out += struct.pack(">H", ack_id) + window
    for item in items:
        if item[0] == "V":
            inner = struct.pack(">H", item[1]) + b"".join(enc_message(mode, m) for m in item[2])
            out += bytes([255]) + enc_len(len(inner)) + inner
        else:
            out += enc_message(mode, item[1])
    return out


class Malformed(Exception):
    pass


def message_token(mode, ch, comb, data):
    parsed = dec_channel_header(mode, QOS_BITS[ch], comb, data)
    if parsed is None:
        raise Malformed("short channel header")
    (rid, fid, fidx, fcnt, seq), size = parsed
    rest = data[size:]
    if comb:
        subs = []
        pos, remaining = 0, len(rest)
        while remaining > 0:
            got = read_combined_length(rest, pos, remaining)
            if got is None:
                raise Malformed("bad sub-length")
            value, pos, remaining = got
            subs.append(rest[pos:pos + value])
            pos += value
            remaining -= value
        ptext = payload_text(True, subs)
    else:
        ptext = rest.hex()
    return "M%d:%d:%d:%d:%d:%d:%d:%s" % (ch, 1 if comb else 0, rid, fid, fidx, fcnt, seq, ptext)


def decode_body(mode, body):
    tokens = []
    seen = set()
    if mode == LEGACY:
        pos, left = 0, len(body)
        while left > 2:
            ch = body[pos]
            field = struct.unpack(">H", body[pos + 1:pos + 3])[0]
            length, comb = field & 0x7FFF, field >> 15
            if ch > HIGHEST_CHANNEL:
                raise Malformed("channel")
            if length < 3 or length > left:
                raise Malformed("length")
            tokens.append(message_token(mode, ch, bool(comb), body[pos + 3:pos + length]))
            pos += length
            left -= length
        if left:
            raise Malformed("trailing")
        return tokens
    pos = 0
    while pos < len(body):
        left = len(body) - pos
        if left == 1:
            raise Malformed("one byte")
        first = body[pos]
        if first == 255:
            pos += 1
            left -= 1
            lv = body[pos]
            if lv & 0x80:
                if left < 2:
                    raise Malformed("envelope length")
                lv = ((lv & 0x7F) << 8) | body[pos + 1]
                pos += 2
                left -= 2
            else:
                pos += 1
                left -= 1
            if lv < 2 or lv > left:
                raise Malformed("envelope size")
            rid = struct.unpack(">H", body[pos:pos + 2])[0]
            accepted = rid not in seen
            seen.add(rid)
            tokens.append("V%d:%d" % (rid, 1 if accepted else 0))
            pos += 2 if accepted else lv
            continue
        comb = False
        if first == 254:
            comb = True
            pos += 1
            left -= 1
        if left < 2:
            raise Malformed("message header")
        ch = body[pos]
        if ch > HIGHEST_CHANNEL:
            raise Malformed("channel")
        length = body[pos + 1]
        hsize = 2
        if length & 0x80:
            if left < 3:
                raise Malformed("length field")
            length = ((length & 0x7F) << 8) | body[pos + 2]
            hsize = 3
        if length > left - hsize:
            raise Malformed("length")
        tokens.append(message_token(mode, ch, comb, body[pos + hsize:pos + hsize + length]))
        pos += hsize + length
    return tokens


def decode_packet(mode, acks, data):
    nbytes = ACK_WINDOW_BYTES[acks]
    asize = 2 + nbytes if acks else 0
    if len(data) < 6 + asize:
        raise Malformed("short")
    conn, pid = struct.unpack(">HH", data[0:4])
    session = data[4:6]
    ack_id = 0
    ids = []
    if acks:
        ack_id = struct.unpack(">H", data[6:8])[0]
        ids = acknowledged_ids(mode, ack_id, data[8:8 + nbytes])
    head = "H %d %d %d %s %d %s" % (acks, conn, pid, session.hex(), ack_id, ",".join(map(str, ids)) if ids else "-")
    return " ".join([head] + decode_body(mode, data[6 + asize:]))


def input_text(mode, header, items):
    acks, conn, pid, session, ack_id, window = header
    parts = ["H %d %d %d %s %d %s" % (acks, conn, pid, session.hex(), ack_id, window.hex() if window else "-")]

    def mtext(m):
        ch, comb, rid, fid, fidx, fcnt, seq, payload = m
        return "M%d:%d:%d:%d:%d:%d:%d:%s" % (ch, 1 if comb else 0, rid, fid, fidx, fcnt, seq, payload_text(comb, payload))

    for item in items:
        if item[0] == "V":
            parts.append("V%d" % item[1])
            parts.extend(mtext(m) for m in item[2])
            parts.append("E")
        else:
            parts.append(mtext(item[1]))
    return " ".join(parts)


def random_bytes(rng, n):
    return bytes(rng.getrandbits(8) for _ in range(n))


def random_length(rng):
    r = rng.random()
    if r < 0.2:
        return rng.choice([0, 1, 124, 125, 126, 127, 128, 129])
    if r < 0.85:
        return rng.randint(0, 60)
    return rng.randint(100, 300)


def random_message(rng, mode, ch, allow_combined=True):
    bits = QOS_BITS[ch]
    comb = False
    if allow_combined:
        if mode == LEGACY:
            comb = bits == 0x01 and rng.random() < 0.3
        else:
            comb = rng.random() < 0.2
    has_rid, frag, has_seq = header_layout(mode, bits, comb)
    rid = rng.getrandbits(16) if has_rid else 0
    fid = fidx = fcnt = 0
    if frag == 3:
        fcnt = rng.randint(1, 128)
        fidx = rng.randrange(fcnt)
        fid = rng.getrandbits(8)
    elif frag == 1:
        fid, fidx, fcnt = rng.getrandbits(8), 0, 1
    seq = rng.getrandbits(8) if has_seq else 0
    if comb:
        # Legacy sub-messages stay within the default combined size of 100 bytes.
        if mode == LEGACY:
            sizes = [rng.randint(0, 100) for _ in range(rng.randint(0, 4))]
        else:
            sizes = [rng.choice([0, 1, 5, 127, 128, rng.randint(0, 200)]) for _ in range(rng.randint(0, 4))]
        payload = [random_bytes(rng, n) for n in sizes]
    else:
        payload = random_bytes(rng, random_length(rng))
    return (ch, comb, rid, fid, fidx, fcnt, seq, payload)


def random_packet(rng, mode):
    acks = rng.randint(0, 4)
    nbytes = ACK_WINDOW_BYTES[acks]
    ack_id = rng.getrandbits(16)
    if mode == CURRENT:
        ack_id &= 0xFFF8
    ids = {(ack_id - rng.randrange(8 * nbytes)) & 0xFFFF for _ in range(rng.randint(0, 8 * nbytes))} if nbytes else set()
    window = ack_window_bytes(mode, ack_id, ids, nbytes)
    header = (acks, rng.randint(1, 65535), rng.getrandbits(16), random_bytes(rng, 2), ack_id if acks else 0, window)
    items = []
    used_ids = []
    budget = rng.randint(0, 1400)
    size = 6 + (2 + nbytes if acks else 0)
    for _ in range(rng.randint(0, 10)):
        if size > budget:
            break
        ch = rng.choice(CHANNELS)
        bits = QOS_BITS[ch]
        if mode == CURRENT and (bits & 0x11) == 0x01:
            # Plain reliable messages travel in envelopes.
            if used_ids and rng.random() < 0.15:
                rid = rng.choice(used_ids)
            else:
                rid = rng.getrandbits(16)
            used_ids.append(rid)
            group = [random_message(rng, mode, c) for c in
                     [rng.choice([3, 4, 5, 7, 10]) for _ in range(rng.randint(0, 3))]]
            items.append(("V", rid, group))
        else:
            items.append(("M", random_message(rng, mode, ch)))
        size = len(encode_packet(mode, header, items))
    return header, items


def cmd_gen(mode, count, seed):
    rng = random.Random(seed)
    out = sys.stdout
    for _ in range(count):
        header, items = random_packet(rng, mode)
        data = encode_packet(mode, header, items)
        out.write("%s|%s|%s\n" % (input_text(mode, header, items), data.hex(), decode_packet(mode, header[0], data)))


def cmd_decode(path):
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            mode, acks, hexdata = line.split(" ")
            try:
                print(decode_packet(int(mode), int(acks), bytes.fromhex(hexdata)))
            except Malformed as e:
                print("malformed %s" % e)


# ---- system packets ----

def connect_request(mode, pid, session, own_id, peer_id, crc, relay=None):
    version = bytes([1, 0, 3, 0]) if mode == CURRENT else bytes([1, 0, 1, 0])[::-1]
    crc_bytes = struct.pack(">I", crc) if mode == CURRENT else struct.pack("<I", crc)
    out = struct.pack(">HBH", 0, 2 if relay else 1, pid) + session + struct.pack(">HH", own_id, peer_id) + version + crc_bytes
    if relay:
        own_node, peer_node, network = relay
        out += struct.pack(">HH", own_node, peer_node) + network
    return out


def disconnect(session, own_id, peer_id, mode, reason):
    version = {CURRENT: bytes([0, 3, 0, 1]), LEGACY: bytes([0, 1, 0, 1])}.get(mode, bytes(4))
    return struct.pack(">HBH", 0, 3, 0) + session + struct.pack(">HH", own_id, peer_id) + version + bytes([reason])


def ping(pid, session, own_id, peer_id, now, echoed, hold, overflow, loss, peer_session):
    return (struct.pack(">HBH", 0, 4, pid) + session + struct.pack(">HHIIIBB", own_id, peer_id, now, echoed, hold, overflow, loss)
            + peer_session[::-1])


def relay_join(network, source, node, conn):
    return struct.pack(">HB", 0, 5) + bytes([0, 1, 1, 0]) + network + source + struct.pack(">HH", node, conn)


def relay_answer(error, conn, peer_node, own_node):
    return struct.pack(">HBBHHH", 0, 5, error, conn, peer_node, own_node)


def broadcast(port, key, version, subversion, payload):
    return struct.pack(">HBH", 0, 9, port) + struct.pack(">I", key) + bytes(32) + struct.pack(">II", version, subversion) + payload


def system_packets():
    s1, s2 = bytes([0x13, 0x57]), bytes([0x9b, 0xdf])
    net = bytes(range(0xA0, 0xA8))
    return [
        ("connect-current", connect_request(CURRENT, 0x1234, s1, 7, 0, 0xDEADBEEF)),
        ("connect-legacy", connect_request(LEGACY, 0x1234, s1, 7, 9, 0xDEADBEEF)),
        ("connect-relay", connect_request(CURRENT, 0xFFFE, s1, 300, 2, 0x01020304, (0x0102, 0x0304, net))),
        ("disconnect-current", disconnect(s2, 5, 6, CURRENT, 0)),
        ("disconnect-legacy", disconnect(s2, 5, 6, LEGACY, 10)),
        ("disconnect-refusal", disconnect(bytes(2), 0, 6, LEGACY, 9)),
        ("disconnect-none", disconnect(s2, 5, 6, 3, 4)),
        ("ping", ping(0xBEEF, s1, 7, 8, 0x01020304, 0xA0B0C0D0, 17, 5, 12, s2)),
        ("relay-join", relay_join(net, bytes(range(0x10, 0x18)), 0x0405, 0)),
        ("relay-answer", relay_answer(0, 3, 0x0506, 0x0708)),
        ("relay-leave", struct.pack(">HBH", 0, 6, 0x0A0B)),
        ("relay-leave-notice", struct.pack(">HB", 0, 6) + net),
        ("relay-keepalive", struct.pack(">HBH", 0, 7, 0x0C0D)),
        ("broadcast", broadcast(7777, 0x11223344, 2, 3, b"hello")),
        ("broadcast-empty", broadcast(7777, 0x11223344, 2, 3, b"")),
    ]


def cmd_sys():
    for name, data in system_packets():
        print("%s|%s" % (name, data.hex()))


def receipt_rows():
    s1, other = bytes([0x13, 0x57]), bytes([0x11, 0x11])
    net = bytes(range(0xA0, 0xA8))
    user = lambda conn, session, rest=b"": struct.pack(">HH", conn, 0x0203) + session + rest
    ping27 = ping(0x0A0B, s1, 7, 3, 1000, 0, 0, 0, 0, s1)
    return [
        ("user-connection-9", user(9, s1)),
        ("user-wrong-session", user(3, other)),
        ("user-body-1495", user(3, s1, bytes(1495))),
        ("user-body-1494", user(3, s1, bytes(1494))),
        ("user-acks64-short", user(3, s1, struct.pack(">H", 77) + bytes(7))),
        ("user-acks64-whole", user(3, s1, struct.pack(">H", 77) + bytes(8))),
        ("connect-to-9", connect_request(CURRENT, 1, s1, 7, 9, 0)),
        ("ping-wrong-session", ping(0x0A0B, other, 7, 3, 1000, 0, 0, 0, 0, s1)),
        ("type-8", struct.pack(">HBH", 0, 8, 0)),
        ("type-0", struct.pack(">HBH", 0, 0, 0)),
        ("two-bytes", bytes(2)),
        ("ping-26", ping27[:26]),
        ("ping-27", ping27),
        ("ping-28", ping27 + b"\x00"),
        ("relay-answer-9", relay_answer(0, 3, 1, 2)[:9]),
        ("relay-answer-10", relay_answer(0, 3, 1, 2)),
        ("relay-answer-11", relay_answer(0, 3, 1, 2) + b"\x00"),
        ("relay-answer-connection-9", relay_answer(0, 9, 1, 2)),
        ("relay-notice-10", (struct.pack(">HB", 0, 6) + net)[:10]),
        ("relay-notice-11", struct.pack(">HB", 0, 6) + net),
        ("relay-notice-12", struct.pack(">HB", 0, 6) + net + b"\x00"),
        ("broadcast-48", broadcast(7777, 0x11223344, 2, 3, b"")[:48]),
        ("broadcast-49", broadcast(7777, 0x11223344, 2, 3, b"")),
        ("broadcast-wrong-key", broadcast(7777, 0x11223345, 2, 3, b"x")),
        ("broadcast-wrong-version", broadcast(7777, 0x11223344, 1, 3, b"x")),
        ("broadcast-wrong-subversion", broadcast(7777, 0x11223344, 2, 4, b"x")),
        ("broadcast-dirty-credentials", broadcast(7777, 0x11223344, 2, 3, b"x")[:20] + b"\x01" + broadcast(7777, 0x11223344, 2, 3, b"x")[21:]),
        ("connect-18", connect_request(CURRENT, 1, s1, 7, 0, 0)[:18]),
        ("disconnect-17", disconnect(s1, 5, 6, CURRENT, 0) + b"\x00"),
    ]


def cmd_rows():
    for name, data in receipt_rows():
        print("%s|%s" % (name, data.hex()))


def cmd_seeds(folder):
    import os
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(515)
    n = 0
    for mode in (LEGACY, CURRENT):
        for _ in range(12):
            header, items = random_packet(rng, mode)
            data = encode_packet(mode, header, items)
            # Selector: bit 0 current generation, bits 1..3 the acks kind.
            selector = (1 if mode == CURRENT else 0) | (header[0] << 1)
            with open(os.path.join(folder, "user-%02d" % n), "wb") as f:
                f.write(bytes([selector]) + data)
            n += 1
    for name, data in system_packets():
        with open(os.path.join(folder, "system-" + name), "wb") as f:
            f.write(bytes([0x10]) + data)
    # Receive records (selector bit 5): fragments (id, index, count) of whole messages, some
    # out of order, for each acks kind and both insert orders.
    for acks in range(5):
        for ordered in (0, 1):
            triples = []
            for message_id in range(1, 12):
                count = rng.randint(1, 5)
                indices = list(range(count))
                if not ordered:
                    rng.shuffle(indices)
                triples += [bytes([message_id, i, count]) for i in indices]
            with open(os.path.join(folder, "records-%d-%d" % (acks, ordered)), "wb") as f:
                f.write(bytes([0x20 | ordered | (acks << 1)]) + b"".join(triples))


# ---- a connection peer: the handshake, pings and disconnects as a state machine ----

import socket
import time

START = time.monotonic()
OWN_ID = 5
OWN_SESSION = bytes([0x2b, 0x4d])
VERSION_CURRENT = bytes([1, 0, 3, 0])
VERSION_LEGACY_WIRE = bytes([0, 1, 0, 1])


def clock():
    return int((time.monotonic() - START) * 1000) & 0xFFFFFFFF


def parse_ping(d):
    if len(d) != 27 or d[:3] != bytes([0, 0, 4]):
        return None
    pid, = struct.unpack(">H", d[3:5])
    own, peer_id, now, echoed, hold, overflow, loss = struct.unpack(">HHIIIBB", d[7:25])
    return dict(pid=pid, session=d[5:7], own=own, peer=peer_id, now=now, echoed=echoed, hold=hold,
                overflow=overflow, loss=loss, peer_session=d[25:27][::-1])


def parse_connect(d):
    if len(d) != 19 or d[:3] != bytes([0, 0, 1]):
        return None
    pid, = struct.unpack(">H", d[3:5])
    own, peer_id = struct.unpack(">HH", d[7:11])
    return dict(pid=pid, session=d[5:7], own=own, peer=peer_id, version=d[11:15], crc=d[15:19])


def parse_disconnect(d):
    if len(d) != 16 or d[:3] != bytes([0, 0, 3]):
        return None
    own, receiver = struct.unpack(">HH", d[7:11])
    return dict(session=d[5:7], own=own, receiver=receiver, version=d[11:15], reason=d[15])


class Peer:
    def __init__(self, engine_port):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.engine = ("127.0.0.1", engine_port)
        self.pid = 0x7000
        self.peer_id = 0
        self.peer_session = bytes(2)
        self.last_clock = 0
        self.last_clock_time = 0
        self.overflow = 0
        print("port %d" % self.sock.getsockname()[1], flush=True)

    def send(self, data):
        self.sock.sendto(data, self.engine)

    def recv(self, timeout):
        self.sock.settimeout(timeout)
        try:
            data, _ = self.sock.recvfrom(4096)
            return data
        except (socket.timeout, BlockingIOError):
            return None

    def next_pid(self):
        self.pid = (self.pid + 1) & 0xFFFF
        return self.pid

    def send_ping(self, hold_override=None):
        now = clock()
        hold = (now - self.last_clock_time) if self.last_clock else 0
        if hold_override is not None and self.last_clock:
            hold = hold_override
        self.send(ping(self.next_pid(), OWN_SESSION, OWN_ID, self.peer_id, now, self.last_clock, hold, self.overflow, 0,
                       self.peer_session))

    def note_ping(self, p):
        self.last_clock = p["now"]
        self.last_clock_time = clock()

    def wait(self, parse, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            d = self.recv(max(0.001, end - time.monotonic()))
            if d is None:
                return None
            got = parse(d)
            if got is not None:
                return got
        return None

    def accept(self, expect_version):
        req = self.wait(parse_connect, 10)
        if req is None:
            print("no request", flush=True)
            return False
        print("request version=%s crc=%s" % (req["version"].hex(), req["crc"].hex()), flush=True)
        self.peer_id = req["own"]
        self.peer_session = req["session"]
        # The answer is a ping; the requester completes on it and pings back.
        self.send_ping()
        p = self.wait(parse_ping, 10)
        if p is None or p["peer_session"] != OWN_SESSION:
            print("no completion", flush=True)
            return False
        self.note_ping(p)
        print("connected", flush=True)
        return True


def scenario_accept(peer, args):
    """accept PINGS HOLD [UNDERSTATE]: accept, then answer PINGS engine pings after HOLD ms each,
    reporting the hold UNDERSTATE ms shorter than it was; then fall silent. Prints the smallest
    round trip measured from the engine's echoes of its pings."""
    pings, hold = int(args[0]), int(args[1])
    understate = int(args[2]) if len(args) > 2 else 0
    if not peer.accept(None):
        return
    rtts = []
    for _ in range(pings):
        p = peer.wait(parse_ping, 5)
        if p is None:
            break
        peer.note_ping(p)
        if p["echoed"]:
            # Both clocks tick in whole milliseconds: a hold rounded up can pass the span by one.
            rtts.append(max(0, clock() - p["echoed"] - p["hold"]))
        time.sleep(hold / 1000.0)
        peer.send_ping(hold_override=max(0, clock() - peer.last_clock_time - understate))
    # The smallest, as the engine keeps its smallest: one delayed sample on a busy machine moves neither.
    print("python-rtt %d" % (min(rtts) if rtts else -1), flush=True)


def scenario_silent(peer, args):
    """silent QUIET_MS: count connect requests until none came for QUIET_MS."""
    quiet = int(args[0]) / 1000.0
    times = []
    while True:
        d = peer.recv(quiet)
        if d is None:
            break
        if parse_connect(d):
            times.append(clock())
    gaps = [b - a for a, b in zip(times, times[1:])]
    print("requests %d gaps %s" % (len(times), ",".join(map(str, gaps)) or "-"), flush=True)


def scenario_refuse(peer, args):
    """refuse REASON V1,V2,.. [accept]: answer one request per version with a disconnect of that
    reason naming it; then, with "accept", accept the next request."""
    reason, versions = int(args[0]), [bytes.fromhex(v) for v in args[1].split(",")]
    for version in versions:
        req = peer.wait(parse_connect, 10)
        if req is None:
            print("no request", flush=True)
            return
        print("request version=%s crc=%s" % (req["version"].hex(), req["crc"].hex()), flush=True)
        peer.send(struct.pack(">HBH", 0, 3, 0) + bytes(2) + struct.pack(">HH", 0, req["own"]) + version + bytes([reason]))
    print("refused", flush=True)
    if len(args) > 2 and args[2] == "accept":
        peer.accept(None)
        for _ in range(3):
            p = peer.wait(parse_ping, 5)
            if p is None:
                break
            peer.note_ping(p)
            peer.send_ping()
    else:
        extra = peer.wait(parse_connect, 1.0)
        print("later request %s" % ("yes" if extra else "no"), flush=True)


def scenario_connect(peer, args):
    """connect VERSIONHEX CRCHEX: request with those raw fields; report the answer."""
    version, crc = bytes.fromhex(args[0]), bytes.fromhex(args[1])
    peer.send(struct.pack(">HBH", 0, 1, peer.next_pid()) + OWN_SESSION + struct.pack(">HH", OWN_ID, 0) + version + crc)
    end = time.monotonic() + 10
    while time.monotonic() < end:
        d = peer.recv(10)
        if d is None:
            break
        p = parse_ping(d)
        if p:
            peer.peer_id, peer.peer_session = p["own"], p["session"]
            peer.note_ping(p)
            peer.send_ping()
            print("accepted id=%d session=%s echo=%s" % (p["own"], p["session"].hex(), p["peer_session"].hex()), flush=True)
            return
        q = parse_disconnect(d)
        if q:
            print("refused reason=%d version=%s own=%d receiver=%d session=%s" % (
                q["reason"], q["version"].hex(), q["own"], q["receiver"], q["session"].hex()), flush=True)
            return
    print("no answer", flush=True)


def scenario_disconnect(peer, args):
    """disconnect REASON: accept, then send a disconnect with that reason."""
    if not peer.accept(None):
        return
    time.sleep(0.2)
    peer.send(struct.pack(">HBH", 0, 3, 0) + OWN_SESSION + struct.pack(">HH", OWN_ID, peer.peer_id) + bytes([0, 3, 0, 1])
              + bytes([int(args[0])]))
    print("sent", flush=True)


def scenario_overflow(peer, args):
    """overflow PERCENT COUNT: accept, then answer COUNT engine pings reporting that overflow."""
    if not peer.accept(None):
        return
    peer.overflow = int(args[0])
    answered = 0
    for _ in range(int(args[1])):
        p = peer.wait(parse_ping, 5)
        if p is None:
            break
        peer.note_ping(p)
        peer.send_ping()
        answered += 1
    print("answered %d" % answered, flush=True)


def scenario_repeat(peer, args):
    """repeat FORGED: a request whose answer is 'lost', its repeat, then FORGED more repeats."""
    request = lambda: struct.pack(">HBH", 0, 1, peer.next_pid()) + OWN_SESSION + struct.pack(">HH", OWN_ID, 0) + VERSION_CURRENT + \
        bytes.fromhex(args[1])
    # The accepted slots keep pinging while they wait: an answer is a ping from a slot not seen yet.
    def answer_from_new_slot(known, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            p = peer.wait(parse_ping, max(0.01, end - time.monotonic()))
            if p is not None and p["own"] not in known:
                return p
        return None

    peer.send(request())
    first = answer_from_new_slot(set(), 10)
    peer.send(request())
    second = answer_from_new_slot({first["own"]} if first else set(), 10)
    if first is None or second is None:
        print("no answer", flush=True)
        return
    print("answers %d %d" % (first["own"], second["own"]), flush=True)
    for _ in range(int(args[0])):
        peer.send(request())
    extra = answer_from_new_slot({first["own"], second["own"]}, 1.0)
    print("forged answered %s" % ("yes" if extra else "no"), flush=True)
    # Complete the second slot; the first hears nothing more.
    peer.peer_id, peer.peer_session = second["own"], second["session"]
    peer.note_ping(second)
    peer.send_ping()
    print("completed %d" % second["own"], flush=True)
    end = time.monotonic() + float(args[2])
    while time.monotonic() < end:
        p = peer.wait(parse_ping, max(0.01, end - time.monotonic()))
        if p and p["own"] == second["own"]:
            peer.note_ping(p)
            peer.send_ping()
    print("done", flush=True)


def scenario_twins(peer, args):
    """twins CRCHEX: connection 5's request and its repeat, then connection 6's with the same
    session; prints how many distinct slots answered."""
    def request(own):
        return struct.pack(">HBH", 0, 1, peer.next_pid()) + OWN_SESSION + struct.pack(">HH", own, 0) + VERSION_CURRENT + \
            bytes.fromhex(args[0])

    for own in (5, 5, 6):
        peer.send(request(own))
    slots = set()
    refusals = []
    end = time.monotonic() + 2.0
    while time.monotonic() < end:
        d = peer.recv(max(0.01, end - time.monotonic()))
        if d is None:
            break
        p = parse_ping(d)
        if p is not None:
            slots.add((p["own"], p["peer"]))
        q = parse_disconnect(d)
        if q is not None:
            refusals.append("reason=%d version=%s own=%d receiver=%d" % (q["reason"], q["version"].hex(), q["own"], q["receiver"]))
    print("slots %d for %s" % (len(slots), ",".join(sorted(str(peer_id) for _, peer_id in slots))), flush=True)
    print("refusals %d %s" % (len(refusals), ";".join(refusals)), flush=True)


def scenario_hangup(peer, args):
    """hangup SECONDS: accept, answer pings, and report the disconnect the engine sends within
    SECONDS."""
    if not peer.accept(None):
        return
    end = time.monotonic() + float(args[0])
    while time.monotonic() < end:
        d = peer.recv(max(0.01, end - time.monotonic()))
        if d is None:
            break
        p = parse_ping(d)
        if p:
            peer.note_ping(p)
            peer.send_ping()
            continue
        q = parse_disconnect(d)
        if q:
            print("disconnect reason=%d version=%s own=%d receiver=%d session=%s" % (
                q["reason"], q["version"].hex(), q["own"], q["receiver"], q["session"].hex()), flush=True)
            return
    print("no disconnect", flush=True)


def scenario_userfirst(peer, args):
    """userfirst CRCHEX BODY: a request; on its answer a user packet of BODY bytes of body
    instead of a ping."""
    peer.send(struct.pack(">HBH", 0, 1, peer.next_pid()) + OWN_SESSION + struct.pack(">HH", OWN_ID, 0) + VERSION_CURRENT
              + bytes.fromhex(args[0]))
    p = peer.wait(parse_ping, 10)
    if p is None:
        print("no answer", flush=True)
        return
    peer.send(struct.pack(">HH", p["own"], peer.next_pid()) + OWN_SESSION + bytes(int(args[1])))
    print("sent user packet to %d" % p["own"], flush=True)


# ---- streams of messages through a lossy link (the receive side's promises) ----

ACK_BITS = {1: 32, 2: 64, 3: 96, 4: 128}
FRAGMENT_BYTES = 64


def stream_messages(seed, count):
    """Per channel the logical messages the stream sends: each starts with its channel and index."""
    rng = random.Random(seed)
    out = {}
    for ch in CHANNELS:
        msgs = []
        for i in range(1, count + 1):
            if QOS_BITS[ch] & 0x02:
                # Mostly a few fragments, now and then the most a message may have.
                frags = 128 if i % 97 == 0 else rng.randint(1, 6)
                size = rng.randint(FRAGMENT_BYTES * (frags - 1) + 3, FRAGMENT_BYTES * frags)
            else:
                size = rng.randint(3, 40)
            msgs.append(struct.pack(">BH", ch, i) + random_bytes(rng, size - 3))
        out[ch] = msgs
    return out


def message_index(data):
    return struct.unpack(">H", data[1:3])[0]


def wire_units(mode, streams):
    """The wire messages in sending order, round robin over the channels: (ch, fields, payload);
    a combined message's payload is the list of its sub-messages."""
    per_channel = {}
    for ch, msgs in streams.items():
        bits = QOS_BITS[ch]
        units = []
        skip = False
        for n, data in enumerate(msgs):
            seq = (n + 1) & 0xFF
            if skip:
                skip = False
                continue
            if bits & 0x0E == 0 and n % 5 == 0 and n + 1 < len(msgs):
                # Now and then two messages of a plain channel travel combined.
                units.append((ch, [0, 0, 0, seq], [data, msgs[n + 1]]))
                skip = True
            elif bits & 0x02:
                fid = (n + 1) & 0xFF
                parts = [data[k:k + FRAGMENT_BYTES] for k in range(0, len(data), FRAGMENT_BYTES)]
                for idx, part in enumerate(parts):
                    units.append((ch, [fid, idx, len(parts), 0], part))
            else:
                units.append((ch, [0, 0, 0, seq], data))
        per_channel[ch] = units
    order = []
    pos = {ch: 0 for ch in per_channel}
    while any(pos[ch] < len(per_channel[ch]) for ch in per_channel):
        for ch in sorted(per_channel):
            if pos[ch] < len(per_channel[ch]):
                order.append(per_channel[ch][pos[ch]])
                pos[ch] += 1
    return order


def scenario_stream(peer, args):
    """stream MODE ACKS CRCHEX COUNT SEED: connect in MODE, then send COUNT messages on every channel
    through a link that drops 10%, duplicates 5% and reorders 5% of the datagrams (and drops 10% of
    the acknowledgements coming back); reliable messages are resent until acknowledged."""
    mode, acks, crc, count, seed = int(args[0]), int(args[1]), bytes.fromhex(args[2]), int(args[3]), int(args[4])
    version = VERSION_CURRENT if mode == CURRENT else VERSION_LEGACY_WIRE
    peer.send(struct.pack(">HBH", 0, 1, peer.next_pid()) + OWN_SESSION + struct.pack(">HH", OWN_ID, 0) + version + crc)
    p = peer.wait(parse_ping, 10)
    if p is None:
        print("no answer", flush=True)
        return
    peer.peer_id, peer.peer_session = p["own"], p["session"]
    peer.note_ping(p)
    peer.send_ping()
    rng = random.Random(seed + 1)
    units = wire_units(mode, stream_messages(seed, count))
    bits = ACK_BITS[acks]
    in_flight_limit = bits - 1 if mode == LEGACY else bits - 8
    nbytes = ACK_WINDOW_BYTES[acks]
    held = []
    stats = {"sent": 0, "dropped": 0, "duplicated": 0, "reordered": 0, "resent": 0}

    def link_send(data):
        stats["sent"] += 1
        r = rng.random()
        if r < 0.10:
            stats["dropped"] += 1
            return
        if r < 0.15:
            stats["duplicated"] += 1
            peer.send(data)
        elif r < 0.20:
            stats["reordered"] += 1
            held.append(data)
            return
        peer.send(data)
        while held:
            peer.send(held.pop(0))

    next_rid = 1
    unacked = {}  # reliable id -> [items, last send time]
    pending = list(units)
    acked_ids = set()

    def header():
        return struct.pack(">HH", peer.peer_id, peer.next_pid()) + OWN_SESSION + (struct.pack(">H", 0) + bytes(nbytes) if acks else b"")

    def enc_unit(ch, f, payload, rid):
        return enc_message(mode, (ch, isinstance(payload, list), rid, f[0], f[1], f[2], f[3], payload))

    def reliable_item(rid, group):
        if mode == LEGACY or (len(group) == 1 and QOS_BITS[group[0][0]] == 0x11):
            return b"".join(enc_unit(ch, f, pl, rid) for ch, f, pl in group)
        inner = struct.pack(">H", rid) + b"".join(enc_unit(ch, f, pl, 0) for ch, f, pl in group)
        return bytes([255]) + enc_len(len(inner)) + inner

    def oldest_unacked():
        return min(unacked) if unacked else next_rid

    def take_acks(timeout):
        d = peer.recv(timeout)
        while d is not None:
            if len(d) >= 6 + 2 + nbytes and d[0:2] != b"\0\0" and rng.random() >= 0.10:
                ack_id = struct.unpack(">H", d[6:8])[0]
                for rid in acknowledged_ids(mode, ack_id, d[8:8 + nbytes]):
                    if rid in unacked:
                        del unacked[rid]
                        acked_ids.add(rid)
            d = peer.recv(0)

    last_ping = time.monotonic()
    deadline = last_ping + 120
    while pending or unacked:
        now = time.monotonic()
        if now > deadline:
            print("stream timeout pending=%d unacked=%s" % (len(pending), sorted(unacked)[:8]), flush=True)
            break
        body = b""
        limit = 1200
        # Resends first: every reliable item unacknowledged for 80 ms.
        for rid in sorted(unacked):
            item = unacked[rid]
            if now - item[1] > 0.08 and len(body) + len(item[0]) < limit:
                body += item[0]
                item[1] = now
                stats["resent"] += 1
        while pending and len(body) < limit:
            ch, f, pl = pending[0]
            if QOS_BITS[ch] & 0x01:
                if next_rid - oldest_unacked() >= in_flight_limit:
                    break
                group = [pending.pop(0)]
                # An envelope may carry a few reliable messages of one packet.
                while (mode == CURRENT and QOS_BITS[ch] != 0x11 and pending and len(group) < 3 and QOS_BITS[pending[0][0]] & 0x01
                       and QOS_BITS[pending[0][0]] != 0x11):
                    group.append(pending.pop(0))
                item = reliable_item(next_rid, group)
                if len(body) + len(item) > limit and body:
                    pending[0:0] = group
                    break
                unacked[next_rid] = [item, now]
                next_rid += 1
                body += item
            else:
                unit = enc_unit(ch, f, pl, 0)
                if len(body) + len(unit) > limit and body:
                    break
                pending.pop(0)
                body += unit
        if body:
            link_send(header() + body)
        if time.monotonic() - last_ping > 0.2:
            peer.send_ping()
            last_ping = time.monotonic()
        take_acks(0.001 if body else 0.01)
    while held:
        peer.send(held.pop(0))
    print("stream sent=%d dropped=%d duplicated=%d reordered=%d resent=%d reliable=%d" % (
        stats["sent"], stats["dropped"], stats["duplicated"], stats["reordered"], stats["resent"], next_rid - 1), flush=True)


def cmd_check(path, seed, count):
    """Checks what the engine delivered (FILE lines "<channel> <hex>", in delivery order) against
    what the stream sent, by the promise of each channel's kind."""
    streams = stream_messages(seed, count)
    got = {ch: [] for ch in CHANNELS}
    combined = {ch: 0 for ch in CHANNELS}
    with open(path) as f:
        for line in f:
            ch, comb, data = line.split()
            data = bytes.fromhex(data)
            if comb == "0":
                got[int(ch)].append(data)
                continue
            # A combined message: its sub-messages in order, by the receiver's reading of sub-lengths.
            combined[int(ch)] += 1
            pos, remaining = 0, len(data)
            while remaining > 0:
                read = read_combined_length(data, pos, remaining)
                if read is None:
                    got[int(ch)].append(b"malformed combined message")
                    break
                length, pos, remaining = read
                got[int(ch)].append(data[pos:pos + length])
                pos += length
                remaining -= length
    for ch in CHANNELS:
        bits = QOS_BITS[ch]
        sent = streams[ch]
        digests = [hashlib.sha256(m).hexdigest() for m in sent]
        delivered = got[ch]
        ddig = [hashlib.sha256(m).hexdigest() for m in delivered]
        problems = []
        if any(d not in set(digests) for d in ddig):
            problems.append("foreign or damaged message")
        if len(set(ddig)) != len(ddig):
            problems.append("delivered twice")
        indices = [message_index(m) for m in delivered]
        if bits & 0x0C and any(b <= a for a, b in zip(indices, indices[1:])):
            problems.append("older after newer")
        if bits & 0x01:
            if bits & 0x04:
                if not delivered or delivered[-1] != sent[-1]:
                    problems.append("newest not delivered")
            elif bits & 0x08:
                if ddig != digests:
                    problems.append("not everything in order")
            elif sorted(ddig) != sorted(digests):
                problems.append("not everything once")
        print("ch%d %s delivered=%d of %d combined=%d" % (ch, "ok" if not problems else "FAIL " + ",".join(problems), len(delivered),
                                                        len(sent), combined[ch]))


def scenario_packets(peer, args):
    """packets MODE CRCHEX BODYHEX...: connect in MODE, then send each body (acknowledgement
    section and messages, written by the test) behind a user packet header, in order."""
    mode, crc = int(args[0]), bytes.fromhex(args[1])
    version = VERSION_CURRENT if mode == CURRENT else VERSION_LEGACY_WIRE
    peer.send(struct.pack(">HBH", 0, 1, peer.next_pid()) + OWN_SESSION + struct.pack(">HH", OWN_ID, 0) + version + crc)
    p = peer.wait(parse_ping, 10)
    if p is None:
        print("no answer", flush=True)
        return
    peer.peer_id, peer.peer_session = p["own"], p["session"]
    peer.note_ping(p)
    peer.send_ping()
    time.sleep(0.02)
    for body in args[2:]:
        peer.send(struct.pack(">HH", peer.peer_id, peer.next_pid()) + OWN_SESSION + bytes.fromhex(body))
        time.sleep(0.003)
    print("sent %d" % (len(args) - 2), flush=True)


SCENARIOS = {"twins": scenario_twins, "hangup": scenario_hangup, "userfirst": scenario_userfirst, "hangup": scenario_hangup, "accept": scenario_accept, "silent": scenario_silent, "refuse": scenario_refuse, "connect": scenario_connect,
             "disconnect": scenario_disconnect, "overflow": scenario_overflow, "repeat": scenario_repeat, "stream": scenario_stream, "packets": scenario_packets}


def cmd_peer(argv):
    peer = Peer(int(argv[3]))
    SCENARIOS[argv[2]](peer, argv[4:])
    print("end", flush=True)


def main(argv):
    if argv[1] == "gen":
        cmd_gen(int(argv[2]), int(argv[3]), int(argv[4]))
    elif argv[1] == "decode":
        cmd_decode(argv[2])
    elif argv[1] == "sys":
        cmd_sys()
    elif argv[1] == "rows":
        cmd_rows()
    elif argv[1] == "peer":
        cmd_peer(argv)
    elif argv[1] == "check":
        cmd_check(argv[2], int(argv[3]), int(argv[4]))
    elif argv[1] == "seeds":
        cmd_seeds(argv[2])
    else:
        raise SystemExit("unknown command")


if __name__ == "__main__":
    main(sys.argv)
