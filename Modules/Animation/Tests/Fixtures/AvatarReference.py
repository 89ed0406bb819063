#!/usr/bin/env python3
"""Independent model of the avatar asset: its stored bytes, its node-map repair, the human trait
numbering and the muscle-space conversions of its bone queries.

  AvatarReference.py object IN OUT   IN JSON {"name", "size", "avatar" (SkeletonReference.py's
                                     avatar description, or null for the default constant),
                                     "tos": [[key, path], ...] written in the given order};
                                     OUT the avatar's binary stream
  AvatarReference.py search IN OUT   IN JSON {"avatar": ids, "human": ids}; OUT per human node
                                     the first avatar node with its id, or -1, one line
  AvatarReference.py crc IN OUT      IN one text a line; OUT zlib's CRC-32 of each, one a line
  AvatarReference.py traits IN OUT   IN ignored; OUT the numbering, names, maps and default
                                     limits, one fact a line (see traits())
  AvatarReference.py zy IN OUT       IN "seed count"; OUT one case a line: type, pre q, post q,
                                     sign xyz, min xyz, max xyz, u xyz, the roll quaternion,
                                     parent q, child q, the rebuilt child quaternion
  AvatarReference.py zypole IN OUT   the same for type 3 with the child at the Euler pole (a
                                     quarter turn about the axes frame's y)

The conversions are computed in float64 from float32 inputs, with the steps written out as the
avatar's bone queries are specified: limit unprojection, wrapping into [-pi, pi), halving,
clamping to +-1.5707954, tangents with the axis signs, the three axes decompositions and the
Euler angles of type 3 with their pole branch.
"""

import json
import math
import os
import struct
import sys
import zlib

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import HumanTraitsTable  # noqa: E402
import SkeletonReference  # noqa: E402

IDENTITY = [0, 0, 0, 0, 0, 0, 1, 1, 1, 1]
EMPTY_SKELETON = {"parents": [], "axes_ids": [], "ids": [], "axes": []}


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def default_avatar():
    """The constant a new avatar writes: every pointer given its default target."""
    masses = [float(np.float32(b[3]) / np.float32(82.5)) for b in HumanTraitsTable.BONES]
    human = {"root": IDENTITY, "skeleton": EMPTY_SKELETON, "pose": [], "left": [-1] * 15, "right": [-1] * 15,
             "handles": [], "colliders": [], "bones": [-1] * 25, "masses": masses, "collider_index": [-1] * 25,
             "floats": [1, 0.5, 0.5, 0.5, 0.5, 0.05, 0.05, 0], "bools": [0, 0, 0]}
    return {"skeleton": EMPTY_SKELETON, "pose": [], "default_pose": [], "name_ids": [], "human": human,
            "forward": [], "reverse": [], "root_node": -1, "root_x": IDENTITY, "root_skeleton": EMPTY_SKELETON,
            "root_pose": [], "root_map": []}


def text(value):
    data = value.encode("utf-8")
    return struct.pack("<i", len(data)) + data + b"\0" * (-len(data) % 4)


def avatar_object(d):
    out = text(d["name"]) + struct.pack("<I", d["size"])
    avatar = d["avatar"] if d.get("avatar") is not None else default_avatar()
    out += SkeletonReference.avatar_stream(avatar)
    out += struct.pack("<i", len(d["tos"]))
    for key, path in d["tos"]:
        out += struct.pack("<I", key) + text(path)
    return out


def search(d):
    found = []
    for ident in d["human"]:
        found.append(next((j for j, other in enumerate(d["avatar"]) if other == ident), -1))
    return " ".join(str(v) for v in found) + "\n"


# Finger motions: (phalange, axis) of "1 Stretched", "Spread", "2 Stretched", "3 Stretched".
FINGERS = ["Thumb", "Index", "Middle", "Ring", "Little"]
PHALANGES = ["Proximal", "Intermediate", "Distal"]
MOTIONS = [("1 Stretched", 0, 2), ("Spread", 0, 1), ("2 Stretched", 1, 2), ("3 Stretched", 2, 2)]


def public_to_internal(i):
    if i < 0 or i > 54:
        return -1
    return i if i <= 8 else (9 if i == 54 else i + 1)


def traits():
    bones = HumanTraitsTable.BONES
    muscles = HumanTraitsTable.MUSCLES
    lines = []
    bone_names = [b[0] for b in bones]
    for side in ("Left ", "Right "):
        bone_names += [side + FINGERS[h // 3] + " " + PHALANGES[h % 3] for h in range(15)]
    muscle_names = [m[0] for m in muscles]
    for side in ("Left ", "Right "):
        muscle_names += [side + FINGERS[k // 4] + " " + MOTIONS[k % 4][0] for k in range(20)]
    for i in range(-1, 56):
        lines.append("public %d %d" % (i, public_to_internal(i)))
    inverse = {public_to_internal(i): i for i in range(55)}
    for b in range(-1, 56):
        lines.append("topublic %d %d" % (b, inverse.get(b, -1)))
    for i, name in enumerate(bone_names):
        lines.append("bonename %d %s" % (i, name))
    for i in range(55):
        lines.append("publicname %d %s" % (i, bone_names[public_to_internal(i)]))
    for i, name in enumerate(muscle_names):
        lines.append("musclename %d %s" % (i, name))
    # The muscle of (bone, axis), and its inverse.
    owner = {}
    for b in range(25):
        for axis in range(3):
            m = bones[b][4 + axis]
            if m != -1:
                owner[m] = (b, axis)
    for side, first_bone, first_muscle in ((0, 25, 55), (1, 40, 75)):
        for k in range(20):
            _, phalange, axis = MOTIONS[k % 4]
            owner[first_muscle + k] = (first_bone + 3 * (k // 4) + phalange, axis)
    by_bone = {v: m for m, v in owner.items()}
    for b in range(-1, 56):
        for axis in range(-1, 4):
            lines.append("musclefrombone %d %d %d" % (b, axis, by_bone.get((b, axis), -1)))
    for m in range(-1, 96):
        lines.append("bonefrommuscle %d %d" % (m, owner.get(m, (-1, -1))[0]))
    for b in range(-1, 56):
        required = 1 if 0 <= b < 25 and bones[b][2] else 0
        parent = -1
        if 0 <= b < 25:
            parent = bones[b][1]
        elif 25 <= b < 55:
            finger = b - 25
            parent = (18 if finger < 15 else 19) if finger % 3 == 0 else b - 1
        lines.append("bone %d %d %d" % (b, required, parent))
    lines.append("requiredcount %d" % sum(1 for b in bones if b[2]))
    # The body's defaults; outside 0..94 they are 0.
    for m in list(range(-1, 55)) + [95]:
        low = high = 0.0
        if 0 <= m < 55:
            b, axis = owner[m]
            _, _, mins, maxs, _, _ = HumanTraitsTable.DESCRIPTIONS[b]
            low, high = mins[axis], maxs[axis]
        lines.append("default %d %.9g %.9g" % (m, f32(low), f32(high)))
    return "".join(line + "\n" for line in lines)


def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return np.array([aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
                     aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz])


def conj(q):
    return np.array([-q[0], -q[1], -q[2], q[3]])


def normalize(q):
    d = float(np.dot(q, q))
    return q / math.sqrt(d) if d > 1e-30 else np.array([0.0, 0.0, 0.0, 1.0])


def unproject(c, lo, hi):
    if c < 0:
        return -c * lo if lo < 0 else (c if lo > 0 else 0.0)
    return c * hi if hi > 0 else (c if hi < 0 else 0.0)


def project(a, lo, hi):
    if a < 0:
        return -a / lo if lo < 0 else (a if lo > 0 else 0.0)
    return a / hi if hi > 0 else (a if hi < 0 else 0.0)


def signed(value, sign):
    return -value if math.copysign(1.0, sign) < 0 else value


def half_tangent(angle, sign):
    wrapped = math.fmod(abs(angle) + math.pi, 2 * math.pi) - math.pi
    if angle < 0:
        wrapped = -wrapped
    half = min(max(0.5 * wrapped, -1.5707954), 1.5707954)
    return signed(math.tan(half), sign)


def axis_rotation(axis, angle):
    q = np.zeros(4)
    q[axis] = math.sin(0.5 * angle)
    q[3] = math.cos(0.5 * angle)
    return q


def tangents(ax, values):
    return [half_tangent(unproject(values[c], ax["min"][c], ax["max"][c]), ax["sgn"][c]) for c in range(3)]


def zy_roll(ax, u):
    t = tangents(ax, u)
    return normalize(np.array([t[0], t[1] + t[0] * t[2], t[2] - t[0] * t[1], 1.0]))


def zy_post_q(ax, p, c):
    pre, post = np.array(ax["pre"]), np.array(ax["post"])
    v = normalize(qmul(qmul(conj(pre), normalize(qmul(conj(p), c))), post))
    kind = ax["type"]
    if kind == 3:
        x, y, z, w = v
        F = 2 * (x * z - w * y)
        if F * F < 0.99999595:
            a = [math.atan2(2 * (w * x + y * z), w * w - x * x - y * y + z * z), -math.asin(F),
                 math.atan2(2 * (w * z + x * y), w * w + x * x - y * y - z * z)]
        else:
            N = 2 * ((2 * x * z) * (2 * w * z) + (2 * x * y) * (2 * w * y))
            G = (2 * w * y) ** 2 + (2 * w * z) ** 2 - (2 * x * z) ** 2 - (2 * x * y) ** 2
            a = [math.atan2(N, G), -math.asin(min(max(F, -1.0), 1.0)), 0.0]
    else:
        d = v[3] if abs(v[3]) >= 0.000001 else 0.000001
        t = v[:3] / d
        u = list(t)
        if kind == 1:
            u = [t[0], (t[1] - t[0] * t[2]) / (1 + t[0] ** 2), (t[2] + t[0] * t[1]) / (1 + t[0] ** 2)]
        elif kind == 2:
            u = [t[0], (t[1] + t[0] * t[2]) / (1 + t[0] ** 2), (t[2] - t[0] * t[1]) / (1 + t[0] ** 2)]
        a = [2 * math.atan(signed(u[k], ax["sgn"][k])) for k in range(3)]
    m = [project(a[k], ax["min"][k], ax["max"][k]) for k in range(3)]
    m[0] = 0.0
    if kind == 3:
        h = qmul(qmul(axis_rotation(2, m[2]), axis_rotation(1, m[1])), axis_rotation(0, m[0]))
    else:
        t = tangents(ax, m)
        if kind == 1:
            h = np.array([t[0], t[1] + t[0] * t[2], t[2] - t[0] * t[1], 1.0])
        elif kind == 2:
            h = np.array([t[0], t[1] - t[0] * t[2], t[2] + t[0] * t[1], 1.0])
        else:
            h = np.array([t[0], t[1], t[2], 1.0])
        h = normalize(h)
    bent = normalize(qmul(qmul(pre, h), conj(post)))
    return normalize(qmul(qmul(p, bent), post))


def unit(rng, spread):
    axis = rng.normal(size=3)
    axis /= np.linalg.norm(axis)
    angle = rng.uniform(-spread, spread)
    return np.array(list(axis * math.sin(angle / 2)) + [math.cos(angle / 2)])


def zy_cases(seed, count, pole=False):
    rng = np.random.default_rng(seed)
    out = []
    for case in range(count):
        kind = 3 if pole else [1, 2, 3, 0][case % 4]
        as32 = lambda v: [f32(x) for x in v]  # noqa: E731
        lo = [-rng.uniform(0.2, 2.0) for _ in range(3)]
        hi = [rng.uniform(0.2, 2.0) for _ in range(3)]
        # One case of each kind passes the angle through on one side (a positive minimum).
        if case // 4 == 1:
            lo[1] = rng.uniform(0.1, 0.5)
        ax = {"type": kind, "pre": as32(unit(rng, 1.5)), "post": as32(unit(rng, 1.5)),
              "sgn": [float(rng.choice([-1.0, 1.0])) for _ in range(3)], "min": as32(lo), "max": as32(hi)}
        u = as32(rng.uniform(-1, 1, size=3))
        p = as32(unit(rng, 2.0))
        c = as32(qmul(np.array(p), unit(rng, 1.0)))
        if pole:
            # The child a quarter turn about the axes frame's y: the Euler angles' pole.
            turn = axis_rotation(1, math.pi / 2 * (1 if case % 2 == 0 else -1))
            twist = axis_rotation(0, rng.uniform(-1, 1))
            v = qmul(turn, twist)
            c = as32(qmul(np.array(p), qmul(qmul(np.array(ax["pre"]), v), conj(np.array(ax["post"])))))
        roll = zy_roll(ax, u)
        rebuilt = zy_post_q(ax, np.array(p), np.array(c))
        row = [kind] + ax["pre"] + ax["post"] + ax["sgn"] + ax["min"] + ax["max"] + u + list(roll) + p + c + list(rebuilt)
        out.append(" ".join("%.9g" % v for v in row))
    return "".join(line + "\n" for line in out)


def main():
    mode, source_path, output_path = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(source_path, "rb") as source:
        data = source.read()
    if mode == "object":
        result = avatar_object(json.loads(data))
    elif mode == "search":
        result = search(json.loads(data)).encode()
    elif mode == "crc":
        result = "".join("%d\n" % zlib.crc32(line) for line in data.split(b"\n") if line).encode()
    elif mode == "traits":
        result = traits().encode()
    elif mode in ("zy", "zypole"):
        seed, count = (int(v) for v in data.split())
        result = zy_cases(seed, count, mode == "zypole").encode()
    else:
        raise SystemExit("unknown mode " + mode)
    with open(output_path, "wb") as out:
        out.write(result)


if __name__ == "__main__":
    main()
