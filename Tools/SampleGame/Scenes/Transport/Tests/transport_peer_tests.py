#!/usr/bin/python3
"""The peer's connection (transport_peer.py) against the transport's own test codec
(transport_wire.py): what it sends decodes as the wire format says, what it is sent is delivered
once, and its acknowledgement bookkeeping follows the window rules, on hand-made datagrams."""

import hashlib
import os
import struct
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
import transport_peer as peer  # noqa: E402

wire = peer.wire
ENGINE = ("127.0.0.1", 40000)


class FakeSocket:
    def __init__(self):
        self.sent = []

    def sendto(self, data, address):
        self.sent.append((bytes(data), address))


class Connected(unittest.TestCase):
    """A connection past its handshake with the other side (connection 7, session 0x1357)."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.sock = FakeSocket()
        self.recorder = peer.Recorder(os.path.join(self.folder.name, "record.jsonl"), "join")
        self.connection = peer.PeerConnection(self.sock, self.recorder, 1)
        self.connection.peer_id, self.connection.peer_session, self.connection.address = 7, bytes([0x13, 0x57]), ENGINE
        self.connection.connected = True
        self.delivered = []
        self.connection.on_message = lambda channel, payload: self.delivered.append((channel, payload))
        self.packet_id = 100

    def tearDown(self):
        self.recorder.close()
        self.folder.cleanup()

    def packet(self, items, ack_id=32, acked=()):
        """A user packet of the other side by the codec, with its acknowledgement of the ids."""
        self.packet_id += 1
        window = wire.ack_window_bytes(wire.CURRENT, ack_id, set(acked), 4)
        return wire.encode_packet(wire.CURRENT, (1, 1, self.packet_id, bytes([0x13, 0x57]), ack_id, window), items)

    def sent_packets(self):
        return [data for data, _ in self.sock.sent if data[:2] != b"\0\0"]


class ReceivedIdsTests(unittest.TestCase):
    def test_the_acknowledgement_section_names_the_ids_accepted_within_the_window(self):
        # (ids offered in order, expected accepted flags, expected newest id, ids the section names)
        cases = [
            ([1, 2, 5], [True, True, True], 32, {1, 2, 5}),
            ([3, 3], [True, False], 32, {3}),
            # An id beyond the window waits for the oldest eight to be complete.
            ([33], [False], 32, set()),
            (list(range(1, 9)) + [33], [True] * 9, 40, {33}),
            # Two bytes to advance, the second (9 to 16) not complete.
            (list(range(1, 9)) + [41], [True] * 8 + [False], 32, set(range(1, 9))),
            (list(range(1, 17)) + [48], [True] * 17, 48, {48}),
            # Id 0 lies a whole window behind the first newest id.
            ([0], [False], 32, set()),
        ]
        for offered, accepted, newest, named in cases:
            with self.subTest(offered=offered):
                ids = peer.ReceivedIds()
                self.assertEqual([ids.accept(i) for i in offered], accepted)
                section = ids.section()
                self.assertEqual(len(section), 6)
                self.assertEqual(struct.unpack(">H", section[:2])[0], newest)
                self.assertEqual(set(wire.acknowledged_ids(wire.CURRENT, newest, section[2:])), named)


class SentEnvelopesTests(unittest.TestCase):
    def test_ids_are_handed_out_up_to_the_limit_which_moves_on_by_whole_acknowledged_bytes(self):
        store = peer.SentEnvelopes()
        for expected in range(1, 33):
            self.assertTrue(store.can_assign())
            self.assertEqual(store.assign(lambda rid: b"e%d" % rid, 0.0), expected)
        self.assertFalse(store.can_assign())
        # Seven of the oldest eight acknowledged: the limit stays.
        self.assertTrue(store.take(32, wire.ack_window_bytes(wire.CURRENT, 32, set(range(1, 8)), 4)))
        self.assertFalse(store.can_assign())
        self.assertEqual(sorted(store.waiting), list(range(8, 33)))
        # The eighth and the next eight: the limit moves on by sixteen.
        self.assertTrue(store.take(32, wire.ack_window_bytes(wire.CURRENT, 32, set(range(8, 17)), 4)))
        self.assertEqual(store.limit, 48)
        self.assertEqual(sorted(store.waiting), list(range(17, 33)))
        self.assertEqual(store.assign(lambda rid: b"", 0.0), 33)
        # An acknowledgement of ids beyond the limit is refused and changes nothing.
        self.assertFalse(store.take(56, wire.ack_window_bytes(wire.CURRENT, 56, {33}, 4)))
        self.assertIn(33, store.waiting)


class SendingTests(Connected):
    def test_a_long_message_goes_as_fragments_of_one_id_in_envelopes_beside_the_newest_state(self):
        body = bytes((i * 7 + 3) & 0xFF for i in range(3000))
        self.connection.queue_state(b"s" * 32)
        self.connection.queue_state(b"t" * 32)
        self.connection.queue_reliable(peer.FRAGMENTED, body)
        self.connection.queue_reliable(peer.RELIABLE, b"abcd")
        self.connection.flush()
        packets = self.sent_packets()
        self.assertGreater(len(packets), 1)
        fragments, states, plain, envelopes = {}, [], [], []
        for data in packets:
            self.assertLessEqual(len(data), 1500)
            tokens = wire.decode_packet(wire.CURRENT, 1, data).split(" ")
            self.assertEqual(tokens[2:5], ["7", tokens[3], self.connection.own_session.hex()])
            for token in tokens[7:]:
                if token.startswith("V"):
                    envelopes.append(int(token[1:].split(":")[0]))
                    continue
                ch, comb, _, fid, index, count, seq, payload = token[1:].split(":", 7)
                if ch == "2":
                    fragments.setdefault(int(fid), {})[int(index)] = (int(count), bytes.fromhex(payload))
                elif ch == "1":
                    states.append((int(seq), bytes.fromhex(payload)))
                else:
                    plain.append(bytes.fromhex(payload))
        self.assertEqual(list(fragments), [1])
        parts = fragments[1]
        self.assertEqual(sorted(parts), list(range(6)))
        self.assertEqual({count for count, _ in parts.values()}, {6})
        self.assertEqual(b"".join(parts[i][1] for i in range(6)), body)
        # The newer state took the older one's place; it has the channel's first sequence.
        self.assertEqual(states, [(1, b"t" * 32)])
        self.assertEqual(plain, [b"abcd"])
        self.assertEqual(envelopes, list(range(1, len(envelopes) + 1)))
        figures = self.connection.statistics
        self.assertEqual(figures["packets"], len(packets))
        self.assertEqual(figures["messages"], 3)
        self.assertEqual(figures["userBytes"], 3000 + 4 + 32)
        self.assertEqual(figures["systemBytes"], sum(map(len, packets)))
        self.assertEqual(figures["fullBytes"], figures["systemBytes"] + 28 * len(packets))

    def test_an_unacknowledged_envelope_is_resent_unchanged_and_an_acknowledged_one_is_not(self):
        self.connection.queue_reliable(peer.RELIABLE, b"first")
        self.connection.flush()
        first = self.sent_packets()[-1]
        self.connection.sent.waiting[1][1] -= 5.0
        self.connection.flush()
        again = self.sent_packets()[-1]
        self.assertNotEqual(first[2:4], again[2:4])
        self.assertEqual(first[12:], again[12:])
        self.connection.receive(self.packet([], 32, {1}), ENGINE)
        self.assertEqual(self.connection.sent.waiting, {})
        count = len(self.sock.sent)
        self.connection.flush()
        self.assertEqual(len(self.sock.sent), count)


class ReceivingTests(Connected):
    def test_fragments_out_of_order_make_one_message_and_a_repeated_envelope_is_skipped(self):
        body = hashlib.sha256(b"x").digest() * 40
        parts = [body[k:k + 500] for k in range(0, len(body), 500)]
        fragment = lambda i: ("V", i + 1, [(2, False, 0, 9, i, len(parts), 0, parts[i])])  # noqa: E731
        for i in (2, 0, 1):
            self.connection.receive(self.packet([fragment(i)]), ENGINE)
        self.assertEqual(self.delivered, [(2, body)])
        self.connection.receive(self.packet([fragment(1), ("V", 4, [(0, False, 0, 0, 0, 0, 0, b"next")])]), ENGINE)
        self.assertEqual(self.delivered, [(2, body), (0, b"next")])
        # Every id received is acknowledged on the next packet sent.
        self.connection.flush()
        sent = self.sent_packets()[-1]
        self.assertEqual(set(wire.acknowledged_ids(wire.CURRENT, 32, sent[8:12])), {1, 2, 3, 4})

    def test_a_combined_message_is_delivered_as_its_parts_and_an_older_state_is_dropped(self):
        self.connection.receive(self.packet([("V", 1, [(0, True, 0, 0, 0, 0, 0, [b"one", b"", b"three" * 40])])]), ENGINE)
        self.assertEqual(self.delivered, [(0, b"one"), (0, b""), (0, b"three" * 40)])
        del self.delivered[:]
        for sequence, payload in ((5, b"a"), (4, b"b"), (5, b"c"), (6, b"d"), (200, b"e")):
            self.connection.receive(self.packet([("M", (1, False, 0, 0, 0, 0, sequence, payload))]), ENGINE)
        self.assertEqual(self.delivered, [(1, b"a"), (1, b"d")])

    def test_a_packet_of_another_session_or_a_malformed_body_delivers_nothing(self):
        good = self.packet([("V", 1, [(0, False, 0, 0, 0, 0, 0, b"kept")])])
        other = good[:4] + b"\x11\x11" + good[6:]
        self.connection.receive(other, ENGINE)
        self.connection.receive(self.packet([])[:12] + b"\x00", ENGINE)
        self.connection.receive(self.packet([])[:12] + bytes([0, 120, 1, 2]), ENGINE)
        self.connection.receive(self.packet([])[:12] + bytes([9, 1, 0]), ENGINE)
        self.assertEqual(self.delivered, [])
        self.connection.receive(good, ENGINE)
        self.connection.receive(good, ENGINE)
        self.assertEqual(self.delivered, [(0, b"kept")])


class HandshakeTests(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.sock = FakeSocket()

    def tearDown(self):
        self.folder.cleanup()

    def connection(self, role):
        recorder = peer.Recorder(os.path.join(self.folder.name, role + ".jsonl"), role)
        self.addCleanup(recorder.close)
        return peer.PeerConnection(self.sock, recorder, 1)

    def test_the_joiners_ping_names_the_hosts_session_unless_the_control_changes_one_byte(self):
        for wrong in (False, True):
            with self.subTest(wrong=wrong):
                del self.sock.sent[:]
                joiner = self.connection("join")
                joiner.wrong_session = wrong
                joiner.address = ENGINE
                joiner.send_connect_request("4b7e41e8")
                request = wire.parse_connect(self.sock.sent[0][0])
                self.assertEqual((request["version"].hex(), request["crc"].hex(), request["own"], request["peer"]), ("01000300", "4b7e41e8", 1, 0))
                joiner.receive(wire.ping(0x2222, bytes([0x9b, 0xdf]), 3, 1, 1000, 0, 0, 0, 0, request["session"]), ENGINE)
                self.assertTrue(joiner.connected)
                reply = wire.parse_ping(self.sock.sent[-1][0])
                self.assertEqual((reply["own"], reply["peer"], reply["session"], reply["echoed"]), (1, 3, request["session"], 1000))
                named = reply["peer_session"]
                self.assertEqual(named != bytes([0x9b, 0xdf]), wrong)
                self.assertEqual(sum(a != b for a, b in zip(named, bytes([0x9b, 0xdf]))), 1 if wrong else 0)

    def test_the_host_refuses_another_version_or_checksum_and_accepts_its_own(self):
        # (version, checksum, the reason of the refusal sent, or None for the answering ping)
        cases = [("01000100", "4b7e41e8", 9), ("01000300", "4b7e41e9", 10), ("01000300", "4b7e41e8", None)]
        for version, crc, reason in cases:
            with self.subTest(version=version, crc=crc):
                del self.sock.sent[:]
                host = self.connection("host")
                host.expected_crc = "4b7e41e8"
                request = struct.pack(">HBH", 0, 1, 5) + bytes([0x13, 0x57]) + struct.pack(">HH", 4, 0) + bytes.fromhex(version + crc)
                host.receive(request, ENGINE)
                self.assertEqual(len(self.sock.sent), 1)
                data, address = self.sock.sent[0]
                self.assertEqual(address, ENGINE)
                if reason is None:
                    answer = wire.parse_ping(data)
                    self.assertEqual((answer["own"], answer["peer"], answer["peer_session"]), (1, 4, bytes([0x13, 0x57])))
                    self.assertTrue(host.accepting)
                else:
                    refusal = wire.parse_disconnect(data)
                    self.assertEqual((refusal["reason"], refusal["receiver"], refusal["session"]), (reason, 4, bytes(2)))
                    self.assertFalse(host.accepting)


if __name__ == "__main__":
    unittest.main()
