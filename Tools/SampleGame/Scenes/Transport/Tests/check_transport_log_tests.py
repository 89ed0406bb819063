#!/usr/bin/python3
"""check_transport_log.py against hand-made logs of a small transport scene: a pair that keeps
every rule passes, and each log broken in one way fails with the failure that names it."""

import hashlib
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, "..", "check_transport_log.py")

BLOCK = {"port": 47310, "protocol": "udp", "connections": 4, "channels": ["reliable", "stateUpdate", "reliableFragmented"],
         "turnsPerSecond": 0.5, "captureFramerate": 30, "host": {"center": [-1.5, 0.25], "radius": 2.0, "phase": 0.0},
         "join": {"center": [1.5, -0.25], "radius": 1.0, "phase": 0.5},
         "messages": {"count": 6, "largest": 3000, "sizeStep": 700, "fragmentAbove": 1000, "seed": 7}, "disconnectFrame": 8}
SCENE = {"name": "Net", "frames": 4, "transport": BLOCK, "cubes": []}


def body(role, number):
    """The body of the scripts' xorshift32, written out again here from their description."""
    size = max(4, 1 + number * 700 % 3000)
    state = ((7 * 1000003 + number * 7919 + (1 if role == "host" else 2)) % 2 ** 32) | 1
    out = bytearray()
    for _ in range(size):
        state ^= (state << 13) % 2 ** 32
        state ^= state >> 17
        state ^= (state << 5) % 2 ** 32
        out.append(state >> 24)
    out[0:4] = struct.pack("<i", number)
    return bytes(out)


def pose(role, frame):
    import math
    angle = 2 * math.pi * ((0.0 if role == "host" else 0.5) + 0.5 * frame / 30)
    radius, x, z = (2.0, -1.5, 0.25) if role == "host" else (1.0, 1.5, -0.25)
    values = (x + radius * math.cos(angle), 0.0, z + radius * math.sin(angle), 0.0, math.sin(-angle / 2), 0.0, math.cos(-angle / 2))
    return " ".join(repr(struct.unpack("<f", struct.pack("<f", v))[0]) for v in values)


def side_lines(role, other, sent_frames, received_states):
    prefix = "SampleGame: transport %s: " % role
    lines = [prefix + "connect event: connection 1 error 0 (frame 3)"]
    for n in range(6):
        b = body(role, n)
        lines.append(prefix + "sent message %d size %d sha256 %s error 0" % (n, len(b), hashlib.sha256(b).hexdigest()[:16]))
        o = body(other, n)
        lines.append(prefix + "message %d size %d sha256 %s channel %d (frame %d)" % (n, len(o), hashlib.sha256(o).hexdigest()[:16],
                                                                                     2 if len(o) > 1000 else 0, n))
    for frame in received_states:
        lines.append(prefix + "state from frame %d: %s (frame %d)" % (frame, pose(other, frame), frame))
    lines.append(prefix + "sent states of frames 0 to %d" % sent_frames)
    return lines


def good_logs():
    host = side_lines("host", "join", 9, [0, 2, 5, 7])
    join = side_lines("join", "host", 7, [1, 3, 4, 9])
    host += ["SampleGame: transport host: sent end at frame 10 error 0",
             "SampleGame: transport host: disconnect event: connection 1 error 0 (frame 10)",
             # 10 states, the messages' bytes and the end's 4: user bytes within one to all states.
             "SampleGame: transport host: statistics: packets 20 messages 17 userBytes %d systemBytes 9000 fullBytes %d error 0"
             % (sum(len(body("host", n)) for n in range(6)) + 4 + 32 * 10, 9000 + 28 * 20),
             "SampleGame: transport host: done at frame 10: own 0 0 0 0 0 0 1 other 0 0 0 0 0 0 1"]
    join += ["SampleGame: transport join: end of the host's sends (frame 8)",
             "SampleGame: transport join: disconnect: connection 1 error 0 (frame 8)"]
    return host, join


def swapped(lines, first, second):
    """The lines with the two lines holding the texts in each other's places."""
    a = next(i for i, line in enumerate(lines) if first in line)
    b = next(i for i, line in enumerate(lines) if second in line)
    out = list(lines)
    out[a], out[b] = out[b], out[a]
    return out


def flipped_hash(line):
    """The line with the first digit of its SHA-256 prefix changed."""
    at = line.index(" sha256 ") + len(" sha256 ")
    return line[:at] + ("1" if line[at] != "1" else "2") + line[at + 1:]


def config_crc():
    """The checksum of the scripts' configuration: CRC-32 of the channel kinds, packet and fragment
    sizes, the eight timeouts and the acks, written out here from the record's layout."""
    import zlib
    data = bytes([3, 6, 4]) + struct.pack(">HH", 1500, 500) + struct.pack(">8I", 1200, 2000, 2000, 500, 100, 5000, 5000, 20) + bytes([1, 0, 0])
    return struct.pack(">I", zlib.crc32(data)).hex()


def good_relay():
    """A record of the pair through the relay: the handshake, each fragmented message in 500-byte
    fragments of one id, 20 data datagrams of the host's 450 bytes each (its statistics' 9000),
    and the joiner's disconnect."""
    records = [{"dir": "join>host", "kind": "connect", "len": 19, "session": "aa01", "version": "01000300", "crc": config_crc()},
               {"dir": "host>join", "kind": "ping", "len": 27, "session": "bb02", "peerSession": "aa01"},
               {"dir": "join>host", "kind": "ping", "len": 27, "session": "aa01", "peerSession": "bb02"}]
    fid = 0
    for direction, sender in (("join>host", "join"), ("host>join", "host")):
        for number in range(6):
            b = body(sender, number)
            if len(b) <= 1000:
                continue
            fid += 1
            pieces = [b[i:i + 500] for i in range(0, len(b), 500)]
            records.append({"dir": direction, "kind": "data", "len": 450 if direction == "host>join" else 999, "messages": [
                {"channel": 2, "fragment": [fid, i, len(pieces)], "payload": piece.hex()} for i, piece in enumerate(pieces)]})
    # The host's other messages as its statistics count them: its unfragmented ones, its end and
    # ten states, each reliable one in an envelope of its own.
    others = [(0, body("host", n)) for n in range(6) if len(body("host", n)) <= 1000] + [(0, struct.pack("<i", -1))]
    for envelope, (channel, payload) in enumerate(others, start=1):
        records.append({"dir": "host>join", "kind": "data", "len": 450, "messages": [
            {"channel": 1, "combined": 0, "fragment": [0, 0, 0], "payload": bytes(32).hex()},
            {"envelope": "V%d:1" % envelope}, {"channel": channel, "combined": 0, "fragment": [0, 0, 0], "payload": payload.hex()}]})
    for _ in range(10 - len(others)):
        records.append({"dir": "host>join", "kind": "data", "len": 450, "messages": [
            {"channel": 1, "combined": 0, "fragment": [0, 0, 0], "payload": bytes(32).hex()}]})
    while sum(1 for r in records if r["dir"] == "host>join" and r["kind"] == "data") < 20:
        records.append({"dir": "host>join", "kind": "data", "len": 450, "messages": []})
    records.append({"dir": "join>host", "kind": "disconnect", "len": 16, "reason": 0})
    return records


def resent(records, envelope):
    """The record with the host's reliable envelope sent again in the last empty datagram of its,
    which the host's statistics count as a packet in place of that one."""
    again = next(r for r in records if r["dir"] == "host>join" and any(m.get("envelope") == "V%d:1" % envelope for m in r.get("messages", [])))
    empty = max(i for i, r in enumerate(records) if r["dir"] == "host>join" and r["kind"] == "data" and not r["messages"])
    records[empty] = dict(records[empty], messages=[dict(m) for m in again["messages"][1:]])
    return records


def taken_twice(lines, number):
    """The log with its line of the received message number written again at the end."""
    line = next(line for line in lines if re.search(r": message %d size " % number, line))
    return lines + [line]


def state_frame(role, frame):
    values = [float(v) for v in pose(role, frame).split(" ")]
    return bytes([1]) + struct.pack("<i7f", frame, *values)


def good_ws_record():
    """What the web-socket proxy carried for the good logs: each side's states and messages in
    order (the joiner's states 0 to 7, the host's 0 to 9, the host's end), the joiner's close first."""
    records = [{"dir": "join>host", "kind": "open"}]
    for direction, sender, states in (("join>host", "join", 8), ("host>join", "host", 10)):
        for frame in range(states):
            records.append({"dir": direction, "kind": "data", "channel": 1, "hex": state_frame(sender, frame).hex()})
            if frame < 6:
                b = body(sender, frame)
                records.append({"dir": direction, "kind": "data", "channel": 2 if len(b) > 1000 else 0,
                                "hex": (bytes([2 if len(b) > 1000 else 0]) + b).hex()})
        records.append({"dir": direction, "kind": "keepalive", "hex": "ff"})
    records.append({"dir": "host>join", "kind": "data", "channel": 0, "hex": (b"\0" + struct.pack("<i", -1)).hex()})
    records += [{"dir": "join>host", "kind": "close", "code": 1000}, {"dir": "host>join", "kind": "close", "code": 1000}]
    return records


class CheckTransportLog(unittest.TestCase):
    def run_checker(self, host, join, extra=(), relay=None, ws=None):
        with tempfile.TemporaryDirectory() as folder:
            scene_file = os.path.join(folder, "scene.json")
            with open(scene_file, "w") as handle:
                json.dump({"scenes": [SCENE]}, handle)
            paths = []
            for name, lines in (("host.log", host), ("join.log", join)):
                path = os.path.join(folder, name)
                if lines is not None:
                    with open(path, "w") as handle:
                        handle.write("\n".join(lines) + ("\n" if lines else ""))
                paths.append(path)
            poses = os.path.join(folder, "poses.json")
            if relay is not None:
                record = os.path.join(folder, "relay.jsonl")
                with open(record, "w") as handle:
                    handle.write("".join(json.dumps(r) + "\n" for r in relay))
                extra = list(extra) + ["--relay", record]
            if ws is not None:
                record = os.path.join(folder, "proxy.jsonl")
                with open(record, "w") as handle:
                    handle.write("".join(json.dumps(r) + "\n" for r in ws))
                extra = list(extra) + ["--ws-record", record]
            done = subprocess.run([sys.executable, CHECKER, scene_file, "Net"] + paths + ["--poses", poses] + list(extra),
                                  capture_output=True, text=True)
            written = None
            if os.path.exists(poses):
                with open(poses) as handle:
                    written = json.load(handle)
            return done.returncode, done.stdout + done.stderr, written

    def test_a_pair_that_keeps_every_rule_passes_and_names_the_poses_of_the_model(self):
        host, join = good_logs()
        status, text, poses = self.run_checker(host, join)
        self.assertEqual(status, 0, text)
        self.assertIn("check_transport_log: Net: passed", text)
        # The host's last frame is 9 (done at frame 10), the newest joiner state it got frame 7.
        self.assertEqual(poses["hostFrame"], 9)
        self.assertEqual(poses["joinFrame"], 7)
        self.assertEqual(" ".join(repr(v) for v in poses["host"]), pose("host", 9))

    def test_each_broken_log_fails_with_its_own_failure(self):
        def drop(lines, text):
            return [line for line in lines if text not in line]

        def replace(lines, old, new):
            return [line.replace(old, new) for line in lines]

        cases = [
            ("a missing number", lambda h, j: (drop(h, "transport host: message 3 "), j),
             "FAIL: messages: the host never received message 3 of the join"),
            ("a duplicate", lambda h, j: (h + [line for line in h if "transport host: message 1 " in line], j),
             "FAIL: messages: the host received message 1 twice"),
            ("out of order", lambda h, j: (swapped(h, "transport host: message 0 ", "transport host: message 2 "), j),
             "FAIL: messages: the host received message 1 after message 2: out of order"),
            ("a changed body", lambda h, j: (h, [flipped_hash(line) if "join: message 4 " in line else line for line in j]),
             "FAIL: messages: the host's message 4 arrived at the join as size "),
            ("an older state", lambda h, j: (h, j[:-3] + ["SampleGame: transport join: state from frame 2: %s (frame 9)" % pose("host", 2)] + j[-3:]),
             "FAIL: state: the join received the state of frame 2 after that of frame 9: an older state got through"),
            ("a state never sent", lambda h, j: (replace(h, "sent states of frames 0 to 9", "sent states of frames 0 to 4"), j),
             "FAIL: state: the join received a state of frame 9, which the host never sent (it sent 0 to 4)"),
            ("a state of another pose", lambda h, j: (replace(h, "state from frame 5: ", "state from frame 6: "), j),
             "FAIL: state: the join's state of frame 6 arrived as "),
            ("a miscounted statistic", lambda h, j: ([line.replace("fullBytes %d" % (9000 + 28 * 20), "fullBytes %d" % (9000 + 28 * 19)) for line in h], j),
             "FAIL: statistics: the host counted 9532 full bytes"),
            ("user bytes of too few states", lambda h, j: ([line.replace("userBytes ", "userBytes 1") if "statistics" in line else line for line in h], j),
             "FAIL: statistics: the host counted 1"),
            ("two connect events", lambda h, j: (h + h[:1], j), "FAIL: handshake: the host logged 2 connect events, not one"),
            ("a disconnect of an error", lambda h, j: (replace(h, "disconnect event: connection 1 error 0", "disconnect event: connection 1 error 6"), j),
             "FAIL: disconnect: the host's disconnect event for connection 1 has error 6, not 0"),
            ("no disconnect event", lambda h, j: (drop(h, "disconnect event"), j),
             "FAIL: disconnect: the host logged 0 disconnect events for the joiner's connection 1, not one"),
            ("an empty joiner's log", lambda h, j: (h, []), "FAIL: logs: the join's log "),
            ("a missing joiner's log", lambda h, j: (h, None), "FAIL: logs: the join's log "),
        ]
        for name, broken, failure in cases:
            with self.subTest(name):
                host, join = good_logs()
                host, join = broken(host, join)
                status, text, poses = self.run_checker(host, join)
                self.assertEqual(status, 1, text)
                self.assertIn("check_transport_log: Net: " + failure, text)
                self.assertIsNone(poses)


    def test_unordered_messages_pass_only_when_the_run_was_lossy_and_still_arrive_once_each(self):
        def swapped_pair(h, j):
            return swapped(h, "transport host: message 0 ", "transport host: message 2 "), j

        def swapped_and_doubled(h, j):
            h, j = swapped_pair(h, j)
            return h + [line for line in h if "transport host: message 1 " in line], j

        def swapped_and_missing(h, j):
            h, j = swapped_pair(h, j)
            return [line for line in h if "transport host: message 3 " not in line], j

        cases = [
            ("in order, lossy", lambda h, j: (h, j), ["--unordered"], 0, "messages: all 6 numbers each way arrived once, in any order"),
            ("out of order, lossy", swapped_pair, ["--unordered"], 0, "messages: all 6 numbers each way arrived once, in any order"),
            ("out of order", swapped_pair, [], 1, "FAIL: messages: the host received message 1 after message 2: out of order"),
            ("out of order and twice, lossy", swapped_and_doubled, ["--unordered"], 1, "FAIL: messages: the host received message 1 twice"),
            ("out of order and missing, lossy", swapped_and_missing, ["--unordered"], 1,
             "FAIL: messages: the host never received message 3 of the join"),
        ]
        for name, change, extra, expected_status, line in cases:
            with self.subTest(name):
                host, join = change(*good_logs())
                status, text, _ = self.run_checker(host, join, extra=extra)
                self.assertEqual(status, expected_status, text)
                self.assertIn("check_transport_log: Net: " + line, text)

    def test_a_relay_record_that_keeps_every_rule_passes(self):
        host, join = good_logs()
        status, text, _ = self.run_checker(host, join, relay=good_relay())
        self.assertEqual(status, 0, text)
        for line in ("handshake: the relay saw the connect request of version 01000300 and ConfigCrc " + config_crc(),
                     "messages: the relay saw each fragmented message as fragments of one id (3 and 3)",
                     "disconnect: the relay saw the joiner's 16-byte disconnect of reason 0",
                     "statistics: the host's 20 packets and 9560 full bytes are the relay's datagrams from it and 28 bytes each, its 17 messages and %d user bytes the relay's"
                     % (sum(len(body("host", n)) for n in range(6)) + 4 + 320), "messages: the relay saw each reliable envelope sent once each way"):
            self.assertIn("check_transport_log: Net: " + line, text)

    def test_each_broken_relay_record_fails_with_its_own_failure(self):
        def changed(index, **fields):
            def change(records):
                records[index] = dict(records[index], **fields)
                return records
            return change

        def flipped_fragment(records):
            fragment = next(r for r in records if r["kind"] == "data" and r["messages"])["messages"][1]
            fragment["payload"] = ("0" if fragment["payload"][0] != "0" else "1") + fragment["payload"][1:]
            return records

        def other_fragment_id(records):
            first = next(r for r in records if r["kind"] == "data" and r["messages"])
            first["messages"][2]["fragment"][0] = 99
            return records

        def one_host_datagram_less(records):
            last = max(i for i, r in enumerate(records) if r["dir"] == "host>join" and r["kind"] == "data" and not r["messages"])
            return records[:last] + records[last + 1:]

        def state_added(records):
            empty = max(i for i, r in enumerate(records) if r["dir"] == "host>join" and r["kind"] == "data" and not r["messages"])
            records[empty] = dict(records[empty], messages=[{"channel": 1, "combined": 0, "fragment": [0, 0, 0], "payload": bytes(32).hex()}])
            return records

        def bytes_short_of_a_state(records):
            carrying = next(r for r in records if r["dir"] == "host>join" and r.get("messages") and r["messages"][0].get("channel") == 1)
            carrying["messages"] = [dict(carrying["messages"][0], payload=bytes(31).hex())] + carrying["messages"][1:]
            return records

        user = sum(len(body("host", n)) for n in range(6)) + 324
        cases = [
            ("a state more than the host counted", state_added,
             "FAIL: statistics: the host counted 17 messages of %d user bytes, the relay saw 18 messages of %d bytes in its data datagrams" % (user, user + 32)),
            ("a byte less than the host counted", bytes_short_of_a_state,
             "FAIL: statistics: the host counted 17 messages of %d user bytes, the relay saw 17 messages of %d bytes in its data datagrams" % (user, user - 1)),
            ("a wrong checksum", changed(0, crc="00000000"), "FAIL: handshake: the relay saw a connect request of ConfigCrc 00000000, not the model's "),
            ("an old version", changed(0, version="01000100"), "FAIL: handshake: the relay saw a connect request of version 01000100, not 01000300"),
            ("a ping of another session", changed(1, peerSession="aa02"),
             "FAIL: handshake: the host's first answer to the connect request is not a ping naming the joiner's session aa01"),
            ("a joiner's ping of another session", changed(2, peerSession="bb03"),
             "FAIL: handshake: the joiner's first datagram after its request is not a ping naming the host's session bb02"),
            ("a flipped fragment byte", flipped_fragment, "FAIL: messages: the relay put together join>host fragments of id 1 into a message"),
            ("a fragment of another id", other_fragment_id, "FAIL: messages: the relay saw no whole fragmented message 2 of the join"),
            ("a disconnect of reason 1", lambda r: changed(len(r) - 1, reason=1)(r),
             "FAIL: disconnect: the relay did not see the joiner's one 16-byte disconnect of reason 0"),
            ("a miscounted packet", one_host_datagram_less, "FAIL: statistics: the host counted 20 packets, the relay saw 19 data datagrams from it"),
            ("an empty record", lambda r: [], "FAIL: relay: the relay's record "),
        ]
        for name, broken, failure in cases:
            with self.subTest(name):
                host, join = good_logs()
                status, text, poses = self.run_checker(host, join, relay=broken(good_relay()))
                self.assertEqual(status, 1, text)
                self.assertIn("check_transport_log: Net: " + failure, text)
                self.assertIsNone(poses)

    def test_a_state_the_host_counted_and_replaced_before_it_went_passes_the_statistics(self):
        # The state-update channel keeps the newest state: one counted as it was placed may be
        # replaced before its packet goes, so the host counts whole states more than the relay saw.
        records = good_relay()
        carrying = next(r for r in records if r["dir"] == "host>join" and r.get("messages") and r["messages"][0].get("channel") == 1)
        carrying["messages"] = carrying["messages"][1:]
        host, join = good_logs()
        status, text, _ = self.run_checker(host, join, relay=records)
        self.assertEqual(status, 0, text)
        self.assertIn("its 17 messages and %d user bytes the relay's and 1 states replaced before they went" % (sum(len(body("host", n)) for n in range(6)) + 324),
                      text)

    def test_a_resend_fails_only_when_the_receiver_took_its_message_again(self):
        # The host's envelope 1 carries the first message short enough to go whole.
        number = next(n for n in range(6) if len(body("host", n)) <= 1000)
        records = resent(good_relay(), 1)
        host, join = good_logs()
        # Taken once: the receiver never had it, or its acknowledgement came late (a side that
        # stalled past the resend time); the link allows that, and the statistics leave it out.
        status, text, _ = self.run_checker(host, join, relay=records)
        self.assertEqual(status, 0, text)
        self.assertIn("check_transport_log: Net: messages: the relay saw no reliable envelope resent after its receiver lost its receipt "
                      "(1 resent and taken once)", text)
        self.assertIn("check_transport_log: Net: passed", text)
        # Taken twice: the receipt was lost. Keeping going names the messages and the statistics.
        user = sum(len(body("host", n)) for n in range(6))
        status, text, poses = self.run_checker(host, taken_twice(join, number), ["--keep-going"], relay=records)
        self.assertEqual(status, 1, text)
        self.assertIsNone(poses)
        for line in ("FAIL: messages: the join received message %d twice" % number,
                     "FAIL: messages: the relay saw the host's reliable envelope 1 sent 2 times on a link that loses nothing, and the receiver took "
                     "its message again: resent after its receipt was lost",
                     "FAIL: statistics: the host counted 17 messages of %d user bytes, the relay saw 18 messages of %d bytes in its data datagrams"
                     % (user + 324, user + 324 + len(body("host", number))),
                     "disconnect: the relay saw the joiner's 16-byte disconnect of reason 0"):
            self.assertIn("check_transport_log: Net: " + line, text)
        self.assertNotIn("check_transport_log: Net: passed", text)
        status, text, _ = self.run_checker(host, taken_twice(join, number), relay=records)
        self.assertNotIn("FAIL: statistics", text, "without --keep-going the checker stops at its first failure")
        # A lossy run's resends are counted once, whatever the receiver took.
        status, text, _ = self.run_checker(host, join, ["--unordered"], relay=resent(good_relay(), 2))
        self.assertEqual(status, 0, text)

    def test_a_web_socket_record_that_keeps_every_rule_passes_without_the_statistics(self):
        host, join = good_logs()
        host = [line if " statistics: " not in line else "SampleGame: transport host: statistics: none over ws" for line in host]
        status, text, poses = self.run_checker(host, join, ws=good_ws_record())
        self.assertEqual(status, 0, text)
        for line in ("messages: the proxy carried all 6 numbers each way once, in order, each the model's body on its channel",
                     "state: the proxy carried 18 states, each the model's pose of its frame",
                     "disconnect: the proxy saw the joiner close its web socket (code 1000) after its last frame", "passed"):
            self.assertIn("check_transport_log: Net: " + line, text)
        self.assertNotIn("statistics", text)
        self.assertEqual(poses["joinFrame"], 7)

    def test_each_broken_web_socket_record_fails_with_its_own_failure(self):
        def message_frames(records, direction):
            return [i for i, r in enumerate(records) if r["dir"] == direction and r.get("channel") in (0, 2)
                    and bytes.fromhex(r["hex"])[1:] != struct.pack("<i", -1)]

        def without(index_of):
            def change(records):
                return records[:index_of(records)] + records[index_of(records) + 1:]
            return change

        def twice(records):
            at = message_frames(records, "join>host")[2]
            return records[:at + 1] + [dict(records[at])] + records[at + 1:]

        def swapped_messages(records):
            a, b = message_frames(records, "host>join")[1:3]
            records[a], records[b] = records[b], records[a]
            return records

        def flipped(records):
            at = message_frames(records, "host>join")[4]
            data = bytearray.fromhex(records[at]["hex"])
            data[-1] ^= 1
            records[at] = dict(records[at], hex=data.hex())
            return records

        def state_of(direction, frame):
            return lambda records: next(i for i, r in enumerate(records) if r["dir"] == direction and r.get("channel") == 1
                                        and struct.unpack("<i", bytes.fromhex(r["hex"])[1:5])[0] == frame)

        def older_state(records):
            at = state_of("join>host", 6)(records)
            return records[:at + 1] + [dict(records[state_of("join>host", 3)(records)])] + records[at + 1:]

        def moved_state(records):
            at = state_of("host>join", 4)(records)
            data = bytes.fromhex(records[at]["hex"])
            records[at] = dict(records[at], hex=(data[:5] + struct.pack("<f", 9.5) + data[9:]).hex())
            return records

        def host_closed_first(records):
            records[-2], records[-1] = records[-1], records[-2]
            return records

        def frame_after_close(records):
            return records[:-2] + [records[-2], {"dir": "join>host", "kind": "data", "channel": 1, "hex": state_frame("join", 8).hex()},
                                   records[-1]]

        cases = [
            ("a missing message", without(lambda r: message_frames(r, "join>host")[3]),
             "FAIL: messages: the proxy never carried the join's message 3 (1 of 6 missing)"),
            ("a message carried twice", twice, "FAIL: messages: the proxy carried the join's message 2 twice"),
            ("messages out of order", swapped_messages, "FAIL: messages: the proxy carried the host's message 1 after its message 2: out of order"),
            ("a changed byte", flipped, "FAIL: messages: the proxy carried the host's message 4 as 2801 bytes sha256 "),
            ("an older state", older_state, "FAIL: state: the proxy carried the join's state of frame 3 after that of frame 6"),
            ("a state off its path", moved_state, "FAIL: state: the proxy carried the host's state of frame 4 as "),
            ("a logged state never carried", without(state_of("join>host", 5)),
             "FAIL: state: the host logged the state of frame 5, which the proxy never carried to it"),
            ("the host's close first", host_closed_first, "FAIL: disconnect: the proxy did not see the joiner close its web socket first"),
            ("a frame after the close", frame_after_close, "FAIL: disconnect: the proxy carried a frame of the joiner after its close"),
            ("an empty record", lambda r: [], "FAIL: relay: the relay's record "),
        ]
        for name, broken, failure in cases:
            with self.subTest(name):
                host, join = good_logs()
                status, text, poses = self.run_checker(host, join, ws=broken(good_ws_record()))
                self.assertEqual(status, 1, text)
                self.assertIn("check_transport_log: Net: " + failure, text)
                self.assertIsNone(poses)


if __name__ == "__main__":
    unittest.main()
