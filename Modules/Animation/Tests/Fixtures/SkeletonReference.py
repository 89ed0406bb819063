#!/usr/bin/env python3
"""Independent model of skeletons and skeleton poses: their stream bytes and their transforms.

  SkeletonReference.py stream IN OUT   the binary stream of the records a JSON file describes
  SkeletonReference.py poses IN OUT    whole-pose conversions of the poses a binary file holds

stream: IN is JSON {"skeleton": {"parents", "axes_ids", "ids", "axes"}, "pose": [...]} (either
key may be missing), or {"human": {...}} with the keys of the human record below; "axes" rows are the 19 stored values pre q xyzw, post q xyzw, sign xyz,
min xyz, max xyz, length, type; pose rows are t xyz, q xyzw, s xyz. OUT is the skeleton's
bytes then the pose's, written with struct as the stored form lays them out: node count and
(parent, axes id) pairs, the count again and the ids, axes count and 19 values per axes; pose
count and ten floats per xform. All little-endian, four bytes a value. A human is its root xform,
skeleton, pose, the left and right hands' bone lists, handles (xform, parent, id), colliders
(xform, type and three motion types, four limits), the bone index, bone mass and collider
index lists, the eight tuning floats and the three bools padded with zeros to 4; every list is
its stored size then its values, so a list of any length can be written.
{"avatar": {...}} is an avatar constant: its skeleton, pose and default pose (as "skeleton",
"pose", "default_pose" above), the node name ids, its human, the forward and reverse node maps,
the root-motion node, its xform, the root-motion skeleton and pose and the root-motion node
map, each list its size then its values. {"memory": {...}} is an avatar memory: the avatar and
the two foot xforms, the pivot x, y, z, the pivot weight and the two flag bytes, zeros up to 4.

poses: IN is, repeated: N (int32), N parents (int32, -1 for a root), then two poses of N
transforms, each t xyzw, q xyzw, s xyzw (float32): "local" and "global". OUT is, per entry:
the global pose of "local" (each node composed with its parent's global, roots copied), the
local pose of "global" (each node relative to its parent's global) and the global matrix pose
of "local" (each transform as four columns of four floats, scale folded into the rotation
columns, translation with its fourth component; each node the affine product of its parent's
global matrix and its own), all float32, computed in float64. A zero parent scale
component (below 1e-9 in magnitude) inverts to 0.
"""

import json
import struct
import sys

import numpy as np


def xform_bytes(row):
    return struct.pack("<10f", *row)


def human_stream(human):
    out = xform_bytes(human["root"])
    out += stream({"skeleton": human["skeleton"], "pose": human["pose"]})
    for hand in (human["left"], human["right"]):
        out += struct.pack("<i%di" % len(hand), len(hand), *hand)
    out += struct.pack("<i", len(human["handles"]))
    for x, parent, ident in human["handles"]:
        out += xform_bytes(x) + struct.pack("<II", parent, ident)
    out += struct.pack("<i", len(human["colliders"]))
    for x, kinds, limits in human["colliders"]:
        out += xform_bytes(x) + struct.pack("<4I4f", *kinds, *limits)
    for key, code in (("bones", "i"), ("masses", "f"), ("collider_index", "i")):
        values = human[key]
        out += struct.pack("<i%d%s" % (len(values), code), len(values), *values)
    out += struct.pack("<8f", *human["floats"])
    flags = bytes(int(b) for b in human["bools"])
    return out + flags + b"\0" * (-len(flags) % 4)


def int_list(values, code="i"):
    return struct.pack("<i%d%s" % (len(values), code), len(values), *values)


def avatar_stream(a):
    out = stream({"skeleton": a["skeleton"], "pose": a["pose"]}) + stream({"pose": a["default_pose"]})
    out += int_list(a["name_ids"], "I") + human_stream(a["human"])
    out += int_list(a["forward"]) + int_list(a["reverse"]) + struct.pack("<i", a["root_node"]) + xform_bytes(a["root_x"])
    out += stream({"skeleton": a["root_skeleton"], "pose": a["root_pose"]}) + int_list(a["root_map"])
    return out


def memory_stream(m):
    out = b"".join(xform_bytes(m[key]) for key in ("avatar", "left", "right"))
    out += struct.pack("<4f", *m["pivot"], m["weight"]) + bytes(m["flags"])
    return out + b"\0" * (-len(out) % 4)


def stream(description):
    if "human" in description:
        return human_stream(description["human"])
    if "avatar" in description:
        return avatar_stream(description["avatar"])
    if "memory" in description:
        return memory_stream(description["memory"])
    out = b""
    skeleton = description.get("skeleton")
    if skeleton is not None:
        parents, axes_ids, ids = skeleton["parents"], skeleton["axes_ids"], skeleton["ids"]
        out += struct.pack("<i", len(parents))
        for parent, axes in zip(parents, axes_ids):
            out += struct.pack("<ii", parent, axes)
        out += struct.pack("<i", len(ids))
        out += b"".join(struct.pack("<I", i) for i in ids)
        out += struct.pack("<i", len(skeleton["axes"]))
        for row in skeleton["axes"]:
            out += struct.pack("<18fI", *row[:18], int(row[18]))
    pose = description.get("pose")
    if pose is not None:
        out += struct.pack("<i", len(pose))
        for row in pose:
            out += struct.pack("<10f", *row)
    return out


def quat_mul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return np.array(
        [
            aw * bx + ax * bw + ay * bz - az * by,
            aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw,
            aw * bw - ax * bx - ay * by - az * bz,
        ]
    )


def conj(q):
    return np.array([-q[0], -q[1], -q[2], q[3]])


def rotate(q, v):
    # The sandwich product q v q*, as a quaternion with zero scalar part.
    r = quat_mul(quat_mul(q, np.array([v[0], v[1], v[2], 0.0])), conj(q))
    return r[:3]


def rcp_safe(v):
    return np.array([0.0 if abs(c) < 1e-9 else 1.0 / c for c in v])


def mul(a, b):
    t = a["t"] + rotate(a["q"], a["s"] * b["t"])
    return {"t": t, "q": quat_mul(a["q"], b["q"]), "s": a["s"] * b["s"]}


def inv_mul(p, g):
    inverse = rcp_safe(p["s"])
    t = rotate(conj(p["q"]), g["t"] - p["t"]) * inverse
    return {"t": t, "q": quat_mul(conj(p["q"]), g["q"]), "s": g["s"] * inverse}


def matrix(x):
    qx, qy, qz, qw = x["q"]
    s = x["s"]
    c0 = np.array([1 - 2 * (qy * qy + qz * qz), 2 * (qx * qy + qz * qw), 2 * (qx * qz - qy * qw), 0]) * s[0]
    c1 = np.array([2 * (qx * qy - qz * qw), 1 - 2 * (qx * qx + qz * qz), 2 * (qy * qz + qx * qw), 0]) * s[1]
    c2 = np.array([2 * (qx * qz + qy * qw), 2 * (qy * qz - qx * qw), 1 - 2 * (qx * qx + qy * qy), 0]) * s[2]
    return np.stack([c0, c1, c2, np.array([x["t"][0], x["t"][1], x["t"][2], x["tw"]])], axis=1)


def affine(parent, local):
    # Columns: the rotation part maps each local column; the translation adds the parent's.
    result = parent[:, 0:3] @ local[0:3, :]
    result[:, 3] += parent[:, 3]
    return result


def packed(x):
    # The fourth components the comparison ignores are written as 0.
    return np.concatenate([x["t"], [0], x["q"], x["s"], [0]]).astype("<f4").tobytes()


def poses(data):
    at = 0
    out = b""
    while at < len(data):
        (count,) = struct.unpack_from("<i", data, at)
        at += 4
        parents = struct.unpack_from("<%di" % count, data, at)
        at += 4 * count
        both = np.frombuffer(data, dtype="<f4", count=2 * count * 12, offset=at).astype(np.float64)
        at += 4 * both.size
        rows = both.reshape(2, count, 12)
        local = [{"t": r[0:3], "tw": r[3], "q": r[4:8], "s": r[8:11]} for r in rows[0]]
        global_in = [{"t": r[0:3], "q": r[4:8], "s": r[8:11]} for r in rows[1]]
        globals_ = []
        for i in range(count):
            p = parents[i]
            g = dict(local[i]) if p < 0 else mul(globals_[p], local[i])
            globals_.append(g)
        matrices = []
        for i in range(count):
            m = matrix(local[i])
            matrices.append(m if parents[i] < 0 else affine(matrices[parents[i]], m))
        locals_ = [global_in[i] if parents[i] < 0 else inv_mul(global_in[parents[i]], global_in[i]) for i in range(count)]
        out += b"".join(packed(g) for g in globals_)
        out += b"".join(packed(x) for x in locals_)
        out += b"".join(m.T.astype("<f4").tobytes() for m in matrices)
    return out


def main():
    mode, source_path, output_path = sys.argv[1], sys.argv[2], sys.argv[3]
    if mode == "stream":
        with open(source_path) as f:
            out = stream(json.load(f))
    else:
        with open(source_path, "rb") as f:
            out = poses(f.read())
    with open(output_path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
