#!/usr/bin/python3
"""Holds the transport scene's two logs, the host's and the joiner's, to each other and to what
the scene entry says each side sends (transport_model.py):

  handshake   each log has one connect event, of error 0
  messages    every number 0..count-1 of the other side arrives exactly once, in order, with the
              model's size, channel and SHA-256 prefix, which the sender's "sent message" line
              also logged (sent without error)
  state       every state received is the model's pose of the frame it names, a frame the sender
              sent, each newer than the one before; the host's last within one send of the
              joiner's last
  disconnect  the joiner's disconnect of its connection without error, the host's disconnect
              event for its connection with error 0
  statistics  the host's statistics line without error: its user bytes are its messages' bytes
              and from one to all of its states' 32, within its datagrams' (system) bytes, and its
              full bytes those and 28 bytes of IPv4 and UDP headers a packet

With --relay <record> (transport_peer.py's relay between the two, one JSON line a datagram) the
record is held too: the joiner's one connect request of the current version 01 00 03 00 and the
configuration's checksum by the configuration model, then the host's answering ping and the
joiner's ping, each naming the other's session; every message of the fragmented channel in
fragments of one fragment id that make up the model's message; the joiner's 16-byte disconnect
of reason 0; and the host's packet count and full bytes the data datagrams it sent and their
bytes and 28 a datagram.

With --unordered (a run through the lossy relay) the messages may arrive in any order: the
scene's reliable channels are not sequenced, so a lost datagram's messages come, once resent,
after later ones; each must still arrive exactly once. The host's last state of the joiner is
then not held to the joiner's last send: the state-update channel resends nothing, so its last
sends may be lost.

Without --unordered the relay must also have seen no reliable envelope resent after its receiver
lost the receipt (the receiver took its message twice); a resend the link allows (the receiver
never had it, or its acknowledgement came late: a side that stalled past the resend time under
load) is counted. The host's message and user byte counts must be those of the messages in its
data datagrams, each envelope's messages counted once and again at each resend of a forgotten
one. With --unordered each envelope's messages are counted once.

With --ws-record <record> (a run over web sockets through transport_peer.py's ws-proxy) the
messages, states and disconnect are held to the frames the proxy carried too: each number each
way once, in order, the model's body on its channel; each state the model's pose of its frame,
newer than the one before, and each state a side logged one the proxy carried to it; the
joiner's close first, after its last frame. The host's statistics are left unchecked there (a
web-socket host counts no datagrams).

Usage: check_transport_log.py <SampleScene.json> <scene> <host log> <joiner log> [--poses <out JSON>] [--relay <record>] [--ws-record <record>] [--unordered] [--keep-going]
Prints "check_transport_log: <scene>: <check>: ..." for each check that holds, "passed" at the
end, or "check_transport_log: <scene>: FAIL: <check>: ..." and exits 1 at the first that fails;
with --keep-going every check after the handshake runs and each failure is printed.
With --poses it writes the cubes' poses at the host's last frame (the model's, by the frames the
logs name) for the screenshot checker.
"""

import json
import os
import re
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import transport_model as model  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "Modules", "MNET", "Tests", "Fixtures"))
import transport_wire as wire  # noqa: E402

PREFIX = "SampleGame: transport "
NUMBER = r"(-?[0-9.eE+-]+|NaN|-?Infinity)"
# A state message: the sender's frame number and its cube's position and rotation.
STATE_BYTES = struct.calcsize("<i7f")
# A received message's line after the side's prefix.
RECEIVED = r"message (-?\d+) size (\d+) sha256 ([0-9a-f]{16}) channel (\d+) \(frame -?\d+\)"


class Failed(Exception):
    def __init__(self, check, text):
        super().__init__("%s: %s" % (check, text))


def lines_of(text, role, tail):
    """The role's lines whose text after the prefix matches tail: the match objects."""
    pattern = re.compile(r"^" + re.escape(PREFIX + role + ": ") + tail + r"$", re.M)
    return list(pattern.finditer(text))


def read_log(path, role):
    try:
        with open(path, errors="replace") as handle:
            text = handle.read()
    except OSError as error:
        raise Failed("logs", "the %s's log %s cannot be read: %s" % (role, path, error))
    if not text.strip():
        raise Failed("logs", "the %s's log %s is empty" % (role, path))
    if not lines_of(text, role, r".*"):
        raise Failed("logs", "the %s's log %s has no line of the transport's %s" % (role, path, role))
    return text


def check_handshake(logs):
    connections = {}
    for role, text in logs.items():
        events = lines_of(text, role, r"connect event: connection (\d+) error (\d+) \(frame \d+\)")
        if len(events) != 1:
            raise Failed("handshake", "the %s logged %d connect events, not one" % (role, len(events)))
        if events[0].group(2) != "0":
            raise Failed("handshake", "the %s's connect event has error %s" % (role, events[0].group(2)))
        connections[role] = int(events[0].group(1))
    return connections, "one connect event each, error 0 (host's connection %d, joiner's %d)" % (connections[model.HOST], connections[model.JOIN])


def check_messages(block, logs, ordered=True):
    count = block["messages"]["count"]
    fragmented = 0
    for receiver, sender in ((model.HOST, model.JOIN), (model.JOIN, model.HOST)):
        sent = {}
        for line in lines_of(logs[sender], sender, r"sent message (\d+) size (\d+) sha256 ([0-9a-f]{16}) error (\d+)"):
            sent[int(line.group(1))] = (int(line.group(2)), line.group(3), line.group(4))
        received = lines_of(logs[receiver], receiver, RECEIVED)
        numbers = [int(line.group(1)) for line in received]
        seen = set()
        for line, number in zip(received, numbers):
            if number in seen:
                raise Failed("messages", "the %s received message %d twice" % (receiver, number))
            seen.add(number)
        missing = [n for n in range(count) if n not in seen]
        if missing:
            raise Failed("messages", "the %s never received message %d of the %s (%d of %d missing)" % (receiver, missing[0], sender, len(missing), count))
        extra = sorted(n for n in seen if not 0 <= n < count)
        if extra:
            raise Failed("messages", "the %s received message %d, which the %s never sends" % (receiver, extra[0], sender))
        if ordered and numbers != sorted(numbers):
            out = next(i for i in range(1, len(numbers)) if numbers[i] < numbers[i - 1])
            raise Failed("messages", "the %s received message %d after message %d: out of order" % (receiver, numbers[out], numbers[out - 1]))
        for line, number in zip(received, numbers):
            body = model.body_of(block, sender, number)
            expected = (len(body), model.hash_prefix(body), model.channel_of(block, number))
            got = (int(line.group(2)), line.group(3), int(line.group(4)))
            if got != expected:
                raise Failed("messages", "the %s's message %d arrived at the %s as size %d sha256 %s channel %d, not size %d sha256 %s channel %d"
                             % ((sender, number, receiver) + got + expected))
            if number not in sent or sent[number][:2] != expected[:2] or sent[number][2] != "0":
                raise Failed("messages", "the %s's log has no sent message %d of size %d sha256 %s without error" % (sender, number, expected[0], expected[1]))
            fragmented += expected[2] == 2
    order = "in order" if ordered else "in any order"
    return "all %d numbers each way arrived once, %s, with their sizes and SHA-256 (%d of the %d on the fragmented channel)" % (count, order, fragmented, 2 * count)


def sent_frames(text, role):
    last = lines_of(text, role, r"sent states of frames 0 to (-?\d+)")
    if len(last) != 1:
        raise Failed("state", "the %s's log does not say once which states it sent" % role)
    return int(last[0].group(1))


def check_state(block, logs, lossless=True):
    newest = {}
    total = 0
    tail = r"state from frame (-?\d+): " + " ".join([NUMBER] * 7) + r" \(frame -?\d+\)"
    for receiver, sender in ((model.HOST, model.JOIN), (model.JOIN, model.HOST)):
        last_sent = sent_frames(logs[sender], sender)
        previous = -1
        states = lines_of(logs[receiver], receiver, tail)
        if not states:
            raise Failed("state", "the %s received no state of the %s" % (receiver, sender))
        for line in states:
            frame = int(line.group(1))
            if not 0 <= frame <= last_sent:
                raise Failed("state", "the %s received a state of frame %d, which the %s never sent (it sent 0 to %d)" % (receiver, frame, sender, last_sent))
            if frame <= previous:
                raise Failed("state", "the %s received the state of frame %d after that of frame %d: an older state got through" % (receiver, frame, previous))
            values = [float(line.group(i)) for i in range(2, 9)]
            expected = model.pose_at(block, sender, frame)
            if any(abs(a - b) > 1e-5 for a, b in zip(values, expected)):
                raise Failed("state", "the %s's state of frame %d arrived as %s, not the pose %s it sent" % (sender, frame, values, list(expected)))
            previous = frame
        newest[receiver] = previous
        total += len(states)
        # The state-update channel resends nothing: on a lossy link its last sends may be lost.
        if lossless and receiver == model.HOST and previous < last_sent - 1:
            raise Failed("state", "the host's last state of the joiner is of frame %d, more than one send before the joiner's last, %d" % (previous, last_sent))
    return newest, "%d states received, each one sent and newer than the last; the host's last of frame %d" % (total, newest[model.HOST])


def check_disconnect(connections, logs):
    ends = lines_of(logs[model.HOST], model.HOST, r"sent end at frame \d+ error 0")
    heard = lines_of(logs[model.JOIN], model.JOIN, r"end of the host's sends \(frame \d+\)")
    if len(ends) != 1 or len(heard) != 1:
        raise Failed("disconnect", "the host sent its end %d times without error and the joiner heard it %d times, not once each" % (len(ends), len(heard)))
    asked = lines_of(logs[model.JOIN], model.JOIN, r"disconnect: connection (\d+) error (\d+) \(frame \d+\)")
    if len(asked) != 1 or int(asked[0].group(1)) != connections[model.JOIN] or asked[0].group(2) != "0":
        raise Failed("disconnect", "the joiner did not disconnect its connection %d once without error" % connections[model.JOIN])
    events = lines_of(logs[model.HOST], model.HOST, r"disconnect event: connection (\d+) error (\d+) \(frame -?\d+\)")
    mine = [e for e in events if int(e.group(1)) == connections[model.HOST]]
    if len(mine) != 1:
        raise Failed("disconnect", "the host logged %d disconnect events for the joiner's connection %d, not one" % (len(mine), connections[model.HOST]))
    if mine[0].group(2) != "0":
        raise Failed("disconnect", "the host's disconnect event for connection %d has error %s, not 0" % (connections[model.HOST], mine[0].group(2)))
    return "the joiner disconnected, the host's event for connection %d has error 0" % connections[model.HOST]


def check_statistics(block, logs):
    text = logs[model.HOST]
    found = lines_of(text, model.HOST, r"statistics: packets (\d+) messages (\d+) userBytes (\d+) systemBytes (\d+) fullBytes (\d+) error (\d+)")
    if len(found) != 1:
        raise Failed("statistics", "the host logged %d statistics lines, not one" % len(found))
    packets, messages, user, system, full, error = (int(found[0].group(i)) for i in range(1, 7))
    if error != 0:
        raise Failed("statistics", "the host's statistics calls gave error %d" % error)
    states = sent_frames(text, model.HOST) + 1
    count = block["messages"]["count"]
    # Its messages and its end message all went; of its states, a newer one queued before a send
    # takes the place of an older one, so at least one and at most all of them.
    message_bytes = sum(model.size_of(block, n) for n in range(count)) + 4
    if not message_bytes + 32 <= user <= message_bytes + 32 * states:
        raise Failed("statistics", "the host counted %d user bytes, not its messages' and end's %d and from one to all of its %d states' 32"
                     % (user, message_bytes, states))
    if messages < count + 2:
        raise Failed("statistics", "the host counted %d messages, fewer than its %d messages, its end and a state" % (messages, count))
    if full != system + 28 * packets:
        raise Failed("statistics", "the host counted %d full bytes, not its %d datagram bytes and 28 of IPv4 and UDP headers a packet of its %d (%d)"
                     % (full, system, packets, system + 28 * packets))
    if user > system:
        raise Failed("statistics", "the host counted %d user bytes, more than the %d of its datagrams" % (user, system))
    return "packets %d, messages %d, user bytes %d, full bytes = datagram bytes + 28 a packet" % (packets, messages, user)


def poses(block, logs, newest):
    done = lines_of(logs[model.HOST], model.HOST, r"done at frame (\d+): own .*")
    if len(done) != 1:
        raise Failed("poses", "the host did not log its end once")
    last = int(done[0].group(1)) - 1
    return {"host": list(model.pose_at(block, model.HOST, last)), "join": list(model.pose_at(block, model.JOIN, newest[model.HOST])),
            "hostFrame": last, "joinFrame": newest[model.HOST]}


def read_relay(path):
    try:
        with open(path) as handle:
            records = [json.loads(line) for line in handle if line.strip()]
    except (OSError, ValueError) as error:
        raise Failed("relay", "the relay's record %s cannot be read: %s" % (path, error))
    if not records:
        raise Failed("relay", "the relay's record %s is empty" % path)
    return records


def relay_handshake(records):
    connects = [i for i, r in enumerate(records) if r["kind"] == "connect"]
    if len(connects) != 1 or records[connects[0]]["dir"] != "join>host":
        raise Failed("handshake", "the relay saw %d connect requests, not the joiner's one" % len(connects))
    request = records[connects[0]]
    if request["version"] != model.CURRENT_VERSION:
        raise Failed("handshake", "the relay saw a connect request of version %s, not %s" % (request["version"], model.CURRENT_VERSION))
    if request["crc"] != model.config_crc():
        raise Failed("handshake", "the relay saw a connect request of ConfigCrc %s, not the model's %s" % (request["crc"], model.config_crc()))
    after = records[connects[0] + 1:]
    answer = next((r for r in after if r["dir"] == "host>join"), None)
    if answer is None or answer["kind"] != "ping" or answer["peerSession"] != request["session"]:
        raise Failed("handshake", "the host's first answer to the connect request is not a ping naming the joiner's session %s" % request["session"])
    reply = next((r for r in after if r["dir"] == "join>host"), None)
    if reply is None or reply["kind"] != "ping" or reply["peerSession"] != answer["session"]:
        raise Failed("handshake", "the joiner's first datagram after its request is not a ping naming the host's session %s" % answer["session"])
    return "the relay saw the connect request of version %s and ConfigCrc %s, the host's ping and the joiner's" % (request["version"], request["crc"])


def relay_fragments(block, records):
    """The fragmented channel's messages each way, put together from their fragments."""
    seen = {}
    for direction, sender in (("join>host", model.JOIN), ("host>join", model.HOST)):
        groups = {}
        whole = set()
        for record in records:
            if record["dir"] != direction or record["kind"] != "data":
                continue
            for message in record["messages"]:
                if message.get("channel") != 2:
                    continue
                fid, index, count = message["fragment"]
                group = groups.setdefault(fid, {})
                if group and next(iter(group.values()))[0] != count:
                    raise Failed("messages", "the relay saw fragment id %d %s with counts %d and %d" % (fid, direction, next(iter(group.values()))[0], count))
                group[index] = (count, bytes.fromhex(message["payload"]))
                if len(group) == count:
                    body = b"".join(group[i][1] for i in range(count))
                    number = struct.unpack("<i", body[:4])[0] if len(body) >= 4 else -1
                    if not 0 <= number < block["messages"]["count"] or body != model.body_of(block, sender, number):
                        raise Failed("messages", "the relay put together %s fragments of id %d into a message that is not the %s's message %d"
                                     % (direction, fid, sender, number))
                    whole.add(number)
                    del groups[fid]
        expected = {n for n in range(block["messages"]["count"]) if model.channel_of(block, n) == 2}
        if whole != expected:
            missing = sorted(expected - whole)
            raise Failed("messages", "the relay saw no whole fragmented message %d of the %s" % (missing[0], sender))
        seen[direction] = len(whole)
    return "the relay saw each fragmented message as fragments of one id (%d and %d)" % (seen["join>host"], seen["host>join"])


def relay_disconnect(records):
    ends = [r for r in records if r["kind"] == "disconnect"]
    if len(ends) != 1 or ends[0]["dir"] != "join>host" or ends[0]["len"] != 16 or ends[0]["reason"] != 0:
        raise Failed("disconnect", "the relay did not see the joiner's one 16-byte disconnect of reason 0")
    return "the relay saw the joiner's 16-byte disconnect of reason 0"


def relay_sendings(records, direction, recounted=frozenset()):
    """The messages and user bytes the relay saw in the direction's data datagrams, as the sender
    counts them: a fragmented message once, at its last fragment, each sub-message of a combined
    one; the messages of a reliable envelope whose id came before are left out (a resend), unless
    the envelope is one of recounted."""
    messages = user = 0
    envelopes = set()
    for record in records:
        if record["dir"] != direction or record["kind"] != "data":
            continue
        skipping = False
        for message in record["messages"]:
            if "envelope" in message:
                envelope = message["envelope"].split(":")[0]
                skipping = envelope in envelopes and envelope not in recounted
                envelopes.add(envelope)
                continue
            if skipping:
                continue
            if message.get("combined"):
                parts = wire.parse_payload(message["payload"], True)
                messages += len(parts)
                user += sum(len(part) for part in parts)
                continue
            fragment = message.get("fragment", [0, 0, 0])
            messages += 1 if message.get("channel") != 2 or fragment[1] == fragment[2] - 1 else 0
            user += len(message["payload"]) // 2
    return messages, user


def envelope_numbers(records, direction):
    """The message numbers each of the direction's reliable envelopes carries (a number is the
    first 4 bytes of a message, or of its first fragment)."""
    numbers = {}
    for record in records:
        if record["dir"] != direction or record["kind"] != "data":
            continue
        envelope = None
        for message in record["messages"]:
            if "envelope" in message:
                envelope = message["envelope"].split(":")[0]
                continue
            if envelope is None or message.get("channel") not in (0, 2) or message.get("fragment", [0, 0, 0])[1] != 0:
                continue
            combined = bool(message.get("combined"))
            for part in wire.parse_payload(message["payload"], combined) if combined else [bytes.fromhex(message["payload"])]:
                if len(part) >= 4:
                    numbers.setdefault(envelope, set()).add(struct.unpack("<i", part[:4])[0])
    return numbers


def forgotten_envelopes(records, direction, logs):
    """The direction's reliable envelopes whose receiver lost its receipt: a message of theirs it
    took twice. A resend of an envelope the receiver never had, or after an acknowledgement that
    only came late (a side that stalled past the resend time under load), is delivered once."""
    receiver = model.JOIN if direction == "host>join" else model.HOST
    taken = {}
    for line in lines_of(logs[receiver], receiver, RECEIVED):
        taken[int(line.group(1))] = taken.get(int(line.group(1)), 0) + 1
    twice = {number for number, times in taken.items() if times > 1}
    return {envelope for envelope, numbers in envelope_numbers(records, direction).items() if numbers & twice}


def relay_resends(records, logs):
    """On a link that loses nothing no reliable envelope goes again after its receiver forgot it;
    a resend the link allows (the receiver never had it, or its acknowledgement came late) is
    counted."""
    allowed = 0
    for direction, sender in (("host>join", model.HOST), ("join>host", model.JOIN)):
        seen = {}
        for record in records:
            if record["dir"] != direction or record["kind"] != "data":
                continue
            for message in record["messages"]:
                if "envelope" in message:
                    envelope = message["envelope"].split(":")[0]
                    seen[envelope] = seen.get(envelope, 0) + 1
        forgotten = forgotten_envelopes(records, direction, logs)
        again = sorted((envelope for envelope, times in seen.items() if times > 1), key=lambda e: int(e.lstrip("V")))
        lost = [envelope for envelope in again if envelope in forgotten]
        if lost:
            raise Failed("messages", "the relay saw the %s's reliable envelope %s sent %d times on a link that loses nothing, and the receiver took "
                         "its message again: resent after its receipt was lost (%d envelopes so)" % (sender, lost[0].lstrip("V"), seen[lost[0]], len(lost)))
        allowed += len(again)
    if allowed:
        return "the relay saw no reliable envelope resent after its receiver lost its receipt (%d resent and taken once)" % allowed
    return "the relay saw each reliable envelope sent once each way"


def relay_statistics(logs, records, lossless=True):
    found = lines_of(logs[model.HOST], model.HOST, r"statistics: packets (\d+) messages (\d+) userBytes (\d+) systemBytes (\d+) fullBytes (\d+) error 0")
    if len(found) != 1:
        raise Failed("statistics", "the host logged no statistics line without error")
    packets, messages, user, system, full = (int(found[0].group(i)) for i in (1, 2, 3, 4, 5))
    sent = [r["len"] for r in records if r["dir"] == "host>join" and r["kind"] == "data"]
    if packets != len(sent):
        raise Failed("statistics", "the host counted %d packets, the relay saw %d data datagrams from it" % (packets, len(sent)))
    if system != sum(sent) or full != sum(sent) + 28 * len(sent):
        raise Failed("statistics", "the host counted %d datagram and %d full bytes, the relay saw %d bytes in %d datagrams (full %d)"
                     % (system, full, sum(sent), len(sent), sum(sent) + 28 * len(sent)))
    # The host counts a message when it first goes. On a link that loses nothing the relay's count
    # keeps the resends of envelopes the receiver forgot, which the host's count then misses, and
    # leaves out those the link allows; on a lossy link none is told apart.
    recounted = forgotten_envelopes(records, "host>join", logs) if lossless else frozenset()
    seen_messages, seen_user = relay_sendings(records, "host>join", recounted)
    # A state counted as it was placed can still be replaced by a newer one before its packet
    # goes (the state-update channel keeps the newest): the host may count whole states more.
    replaced = messages - seen_messages
    if replaced < 0 or user - seen_user != STATE_BYTES * replaced:
        raise Failed("statistics", "the host counted %d messages of %d user bytes, the relay saw %d messages of %d bytes in its data datagrams"
                     % (messages, user, seen_messages, seen_user))
    return "the host's %d packets and %d full bytes are the relay's datagrams from it and 28 bytes each, its %d messages and %d user bytes the relay's%s" % (
        packets, full, messages, user, " and %d states replaced before they went" % replaced if replaced else "")


def read_ws_record(path):
    records = read_relay(path)
    return [r for r in records if r.get("kind") in ("open", "data", "keepalive", "close", "refused", "empty")]


def ws_frames(records, direction):
    """The direction's data frames as (channel, message bytes)."""
    return [(r["channel"], bytes.fromhex(r["hex"])[1:]) for r in records if r["dir"] == direction and r.get("kind") == "data"]


def ws_messages(block, records):
    """The messages each way as the proxy carried them: every number once, in order (a web
    socket keeps its order), each the model's body on its channel; the host's end alone besides."""
    count = block["messages"]["count"]
    for direction, sender in (("join>host", model.JOIN), ("host>join", model.HOST)):
        numbers = []
        for channel, message in ws_frames(records, direction):
            if channel == 1:
                continue
            number = struct.unpack("<i", message[:4])[0] if len(message) >= 4 else None
            if number == -1 and len(message) == 4:
                continue
            if number is None or not 0 <= number < count:
                raise Failed("messages", "the proxy carried a message of the %s on channel %d that is none of its numbered ones (%d bytes)"
                             % (sender, channel, len(message)))
            if number in numbers:
                raise Failed("messages", "the proxy carried the %s's message %d twice" % (sender, number))
            if numbers and number < numbers[-1]:
                raise Failed("messages", "the proxy carried the %s's message %d after its message %d: out of order" % (sender, number, numbers[-1]))
            body = model.body_of(block, sender, number)
            if message != body or channel != model.channel_of(block, number):
                raise Failed("messages", "the proxy carried the %s's message %d as %d bytes sha256 %s on channel %d, not the model's %d bytes sha256 %s on channel %d"
                             % (sender, number, len(message), model.hash_prefix(message), channel, len(body), model.hash_prefix(body),
                                model.channel_of(block, number)))
            numbers.append(number)
        if len(numbers) != count:
            missing = next(n for n in range(count) if n not in numbers)
            raise Failed("messages", "the proxy never carried the %s's message %d (%d of %d missing)" % (sender, missing, count - len(numbers), count))
    return "the proxy carried all %d numbers each way once, in order, each the model's body on its channel" % count


def ws_states(block, records, logs):
    """The states each way as carried: each the model's pose of its frame, newer than the one
    before; each state a side logged as received is one the proxy carried to it."""
    tail = r"state from frame (-?\d+): .*"
    total = 0
    for direction, sender, receiver in (("join>host", model.JOIN, model.HOST), ("host>join", model.HOST, model.JOIN)):
        carried = []
        for channel, message in ws_frames(records, direction):
            if channel != 1:
                continue
            if len(message) != 32:
                raise Failed("state", "the proxy carried a state of the %s of %d bytes, not 32" % (sender, len(message)))
            frame = struct.unpack("<i", message[:4])[0]
            values = struct.unpack("<7f", message[4:])
            if carried and frame <= carried[-1]:
                raise Failed("state", "the proxy carried the %s's state of frame %d after that of frame %d" % (sender, frame, carried[-1]))
            if any(abs(a - b) > 1e-5 for a, b in zip(values, model.pose_at(block, sender, frame))):
                raise Failed("state", "the proxy carried the %s's state of frame %d as %s, not the model's pose" % (sender, frame, list(values)))
            carried.append(frame)
        if not carried:
            raise Failed("state", "the proxy carried no state of the %s" % sender)
        wire_frames = set(carried)
        for line in lines_of(logs[receiver], receiver, tail):
            if int(line.group(1)) not in wire_frames:
                raise Failed("state", "the %s logged the state of frame %s, which the proxy never carried to it" % (receiver, line.group(1)))
        total += len(carried)
    return "the proxy carried %d states, each the model's pose of its frame and newer than the one before, and every state a side received" % total


def ws_disconnect(records):
    """The joiner's web socket closed first, after its last frame; the host's close answered it."""
    closes = [i for i, r in enumerate(records) if r.get("kind") == "close"]
    if not closes or records[closes[0]]["dir"] != "join>host":
        raise Failed("disconnect", "the proxy did not see the joiner close its web socket first")
    if any(r["dir"] == "join>host" and r.get("kind") == "data" for r in records[closes[0]:]):
        raise Failed("disconnect", "the proxy carried a frame of the joiner after its close")
    return "the proxy saw the joiner close its web socket (code %s) after its last frame" % records[closes[0]]["code"]


def option(arguments, name):
    if name not in arguments:
        return None, arguments
    at = arguments.index(name)
    if at + 1 >= len(arguments):
        return None, arguments[:at]
    return arguments[at + 1], arguments[:at] + arguments[at + 2:]


def run(arguments):
    poses_path, arguments = option(arguments, "--poses")
    relay_path, arguments = option(arguments, "--relay")
    ws_path, arguments = option(arguments, "--ws-record")
    ordered = "--unordered" not in arguments
    keep_going = "--keep-going" in arguments
    arguments = [argument for argument in arguments if argument not in ("--unordered", "--keep-going")]
    if len(arguments) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    scene_file, name, host_log, join_log = arguments
    with open(scene_file) as handle:
        entry = next((e for e in json.load(handle)["scenes"] if e["name"] == name), None)
    if entry is None or "transport" not in entry:
        print("check_transport_log: %s: FAIL: the scene file lists no transport scene of that name" % name)
        return 1
    block = entry["transport"]
    say = lambda check, text: print("check_transport_log: %s: %s: %s" % (name, check, text))  # noqa: E731
    failures = []

    def step(check, *arguments):
        """One check: its line said, or its failure (the run stops there unless --keep-going)."""
        try:
            result = check(*arguments)
        except Failed as failure:
            if not keep_going:
                raise
            print("check_transport_log: %s: FAIL: %s" % (name, failure))
            failures.append(failure)
            return None
        text = result[1] if isinstance(result, tuple) else result
        say(text_check[check], text)
        return result

    text_check = {check_handshake: "handshake", relay_handshake: "handshake", check_messages: "messages", relay_fragments: "messages",
                  relay_resends: "messages", check_state: "state", check_disconnect: "disconnect", relay_disconnect: "disconnect",
                  check_statistics: "statistics", relay_statistics: "statistics", ws_messages: "messages", ws_states: "state",
                  ws_disconnect: "disconnect"}
    try:
        logs = {model.HOST: read_log(host_log, model.HOST), model.JOIN: read_log(join_log, model.JOIN)}
        records = read_relay(relay_path) if relay_path else None
        frames = read_ws_record(ws_path) if ws_path else None
        if ws_path and not frames:
            raise Failed("relay", "the proxy's record %s holds no web-socket frame" % ws_path)
        connections, text = check_handshake(logs)
        say("handshake", text)
        if records:
            step(relay_handshake, records)
        step(check_messages, block, logs, ordered)
        if records:
            step(relay_fragments, block, records)
            if ordered:
                step(relay_resends, records, logs)
        if frames:
            step(ws_messages, block, frames)
        stated = step(check_state, block, logs, ordered)
        if frames:
            step(ws_states, block, frames, logs)
        step(check_disconnect, connections, logs)
        if records:
            step(relay_disconnect, records)
        if frames:
            step(ws_disconnect, frames)
        # A web-socket host counts no datagrams: its statistics are not the transport's.
        if not frames:
            step(check_statistics, block, logs)
        if records:
            step(relay_statistics, logs, records, ordered)
        if failures:
            return 1
        if poses_path:
            with open(poses_path, "w") as handle:
                json.dump(dict(poses(block, logs, stated[0]), scene=name), handle)
    except Failed as failure:
        print("check_transport_log: %s: FAIL: %s" % (name, failure))
        return 1
    print("check_transport_log: %s: passed" % name)
    return 0


if __name__ == "__main__":
    sys.exit(run(sys.argv[1:]))
