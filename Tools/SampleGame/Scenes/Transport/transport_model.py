"""What the transport scene's two sides send, computed from the scene entry alone: each cube's pose
by frame, each numbered message's size, channel and body (the same xorshift32 as the scripts, in
Python's integers), and the SHA-256 prefix the logs carry."""

import hashlib
import math
import struct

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
