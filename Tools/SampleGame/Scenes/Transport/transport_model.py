"""What the transport scene's two sides send, computed from the scene entry alone: each cube's pose
by frame, each numbered message's size, channel and body (the same xorshift32 as the scripts, in
Python's integers), and the SHA-256 prefix the logs carry."""

import hashlib
import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "Modules", "MNET", "Tests", "Fixtures"))
import transport_config_model  # noqa: E402

HOST, JOIN = "host", "join"
SIDES = {HOST: 1, JOIN: 2}
MASK = 0xFFFFFFFF


def pose_at(block, role, frame):
    """(x, y, z, qx, qy, qz, qw) of the role's cube at its frame k, as float32 values."""
    angle = 2.0 * math.pi * (block[role]["phase"] + block["turnsPerSecond"] * frame / block["captureFramerate"])
    radius, (x, z) = block[role]["radius"], block[role]["center"]
    values = (x + radius * math.cos(angle), 0.0, z + radius * math.sin(angle),
              0.0, math.sin(-angle / 2.0), 0.0, math.cos(-angle / 2.0))
    return tuple(struct.unpack("<f", struct.pack("<f", v))[0] for v in values)


def size_of(block, number):
    messages = block["messages"]
    return max(4, 1 + number * messages["sizeStep"] % messages["largest"])


def channel_of(block, number):
    return 2 if size_of(block, number) > block["messages"]["fragmentAbove"] else 0


def body_of(block, role, number):
    size = size_of(block, number)
    state = ((block["messages"]["seed"] * 1000003 + number * 7919 + SIDES[role]) & MASK) | 1
    out = bytearray(size)
    for i in range(size):
        state ^= (state << 13) & MASK
        state ^= state >> 17
        state ^= (state << 5) & MASK
        out[i] = state >> 24
    out[0:4] = struct.pack("<i", number)
    return bytes(out)


def hash_prefix(body):
    return hashlib.sha256(body).hexdigest()[:16]


# The connection configuration the scripts give: the library's defaults but for the channels
# (Reliable 3, StateUpdate 6, ReliableFragmented 4).
CONFIG = {"packet": 1500, "fragment": 500, "timeouts": [1200, 2000, 2000, 500, 100, 5000, 5000, 20], "acks": 0, "platform": 0,
          "min_update": 10, "bandwidth": 0, "channels": [3, 6, 4]}
CURRENT_VERSION = "01000300"


def config_crc():
    """The configuration's checksum as the connect request carries it (hex), by the configuration model."""
    return transport_config_model.derive(CONFIG)[0]
