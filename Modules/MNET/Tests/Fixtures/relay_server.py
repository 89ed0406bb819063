#!/usr/bin/python3
"""A relay server for the transport's tests, written from the relay packets of the wire format.

  relay_server.py peer serve ENGINE_PORT [OPTION ...]

It listens on 127.0.0.1 (an ephemeral port, printed first as "port N") and prints one line per
event; it ends on a datagram "QUIT" from anyone (printing "end") or after 60 s.

Its routing (the transport leaves the server's behaviour beyond the packets open):
- A registration (type 5, 27 bytes) with connection id 0 registers the sending host in its
  network under the node id it asks for (a free one from 1000 up when that is 0 or taken) and
  is answered with error 0, connection 0 and that node id twice.
- A registration naming a connection asks to reach the host registered under the request's node
  id in the same network: the connection gets a fresh node id (from 2000 up) and is answered
  with the host's node id as its peer and the fresh one as its own; an unknown host is answered
  with error 1.
- A datagram whose first two bytes are not 0 carries the 4-byte prefix (own node, peer node):
  the rest goes to the address registered under the peer node, the prefix stripped.
- Keep-alives (type 7) and leaves (type 6, 5 bytes) are printed; a leave forgets the node.

Lines: "join <ms> <src port> <conn> <node> <version hex> <network hex> <source hex>",
"answer <conn> <peer> <own> <error>", "keepalive <ms> <node>", "leave <ms> <node>",
"relay <own> <peer> <length>" (a prefixed datagram forwarded), "other <hex>" (anything else).
of a registered connection that lacks the prefix), "other <hex>".

Options change how host registrations are answered:
  silent              never answers anything
  sizes               the first answer of a host is 9 bytes, the second 11, then 10
  foreign             the first answer of a host comes from another socket, then from this one
  conn-foreign        the first answer of a connection comes from another socket, then from this one
  mismatch            a host is answered with two different node ids
  refuse              a host is answered with error 3
  notice-other NET    after a host's first keep-alive, a leave notice for network NET (hex)
                      comes, then after the second one for the host's own network
"""
import select
import socket
import struct
import sys
import time

START = time.monotonic()


def ms():
    return int((time.monotonic() - START) * 1000)


def say(text):
    print(text, flush=True)


def answer(error, conn, peer_node, own_node):
    return struct.pack(">HBBHHH", 0, 5, error, conn, peer_node, own_node)


def main(argv):
    options = argv[4:]
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    other = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    other.bind(("127.0.0.1", 0))
    say("port %d" % sock.getsockname()[1])
    nodes = {}          # node id -> address (hosts and connections)
    hosts = {}          # (network, node) -> address
    host_network = {}   # address -> network of a registered host
    host_answers = 0
    keepalives = 0
    said = []
    next_host, next_conn = 1000, 2000
    notice_other = bytes.fromhex(options[options.index("notice-other") + 1]) if "notice-other" in options else None
    end = time.monotonic() + 60
    while time.monotonic() < end:
        ready, _, _ = select.select([sock], [], [], 0.2)
        if not ready:
            continue
        data, source = sock.recvfrom(65536)
        if data == b"QUIT":
            break
        if len(data) >= 2 and data[:2] != b"\x00\x00":
            if len(data) < 4:
                say("other %s" % data.hex())
                continue
            own, peer = struct.unpack(">HH", data[:4])
            target = nodes.get(peer)
            say("relay %d %d %d" % (own, peer, len(data) - 4))
            if target is not None:
                sock.sendto(data[4:], target)
            continue
        if len(data) == 27 and data[2] == 5:
            version, network, source_id, node, conn = data[3:7], data[7:15], data[15:23], *struct.unpack(">HH", data[23:27])
            say("join %d %d %d %d %s %s %s" % (ms(), source[1], conn, node, version.hex(), network.hex(), source_id.hex()))
            if "silent" in options:
                continue
            if conn == 0:
                if node == 0 or (node in nodes and nodes[node] != source):
                    node, next_host = next_host, next_host + 1
                nodes[node] = source
                hosts[(network, node)] = source
                host_network[source] = network
                host_answers += 1
                reply = answer(0, 0, node, node)
                if "sizes" in options and host_answers == 1:
                    reply = reply[:9]
                elif "sizes" in options and host_answers == 2:
                    reply = reply + b"\x00"
                if "mismatch" in options:
                    reply = answer(0, 0, node, node + 1)
                if "refuse" in options:
                    reply = answer(3, 0, node, node)
                if "foreign" in options and host_answers == 1:
                    other.sendto(reply, source)
                    say("answer-foreign 0 %d %d 0" % (node, node))
                    continue
                sock.sendto(reply, source)
                say("answer 0 %d %d %d" % (node, node, reply[3] if len(reply) > 3 else 0))
                continue
            if (network, node) not in hosts:
                sock.sendto(answer(1, conn, 0, 0), source)
                say("answer %d 0 0 1" % conn)
                continue
            if "conn-foreign" in options and not any(line == "answer-foreign %d" % conn for line in said):
                other.sendto(answer(0, conn, node, 2999), source)
                said.append("answer-foreign %d" % conn)
                say("answer-foreign %d" % conn)
                continue
            own, next_conn = next_conn, next_conn + 1
            nodes[own] = source
            sock.sendto(answer(0, conn, node, own), source)
            say("answer %d %d %d 0" % (conn, node, own))
            continue
        if len(data) == 5 and data[2] == 7:
            keepalives += 1
            say("keepalive %d %d" % (ms(), struct.unpack(">H", data[3:5])[0]))
            if notice_other is not None and keepalives == 1:
                sock.sendto(struct.pack(">HB", 0, 6) + notice_other, source)
                say("notice %s" % notice_other.hex())
            elif notice_other is not None and keepalives == 2 and source in host_network:
                sock.sendto(struct.pack(">HB", 0, 6) + host_network[source], source)
                say("notice %s" % host_network[source].hex())
            continue
        if len(data) == 5 and data[2] == 6:
            node = struct.unpack(">H", data[3:5])[0]
            nodes.pop(node, None)
            say("leave %d %d" % (ms(), node))
            continue
        say("other %s" % data.hex())
    say("end")


if __name__ == "__main__":
    main(sys.argv)
