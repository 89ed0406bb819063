#!/usr/bin/env python3
"""Independent model of what the avatar builder makes of a transform hierarchy.

  AvatarBuilderReference.py build IN OUT

IN is JSON: "transforms" (name, parent index or -1, local t, q (x, y, z, w), s; children in
list order; entry 0 the root), "humanBones" (boneName, humanName, custom, min, max in degrees),
"skeletonBones" (name, t, q, s), "avatarType", "filter", "rootMotion", "rootMotionRotation".
OUT is one line per result, a key then its values:
  nodes N / node i name path parent id nameId / rest i t3 q4 s3
  human 0|1, then for a human: humanNodes avatar-node... (the hips' parent for the top node),
  humanParents..., humanAxes..., humanId..., boneIndex (25), leftHand 0|1 (15), rightHand 0|1 (15),
  limit axes min3 max3 (radians, one line per custom limit), hipsGlobal t3 q4 (the hips' global rest
  pose), scale (the mass-centre height)
  rootMotionNode r, rootMotionChain avatar-node..., rootMotionQ q4
Computed in float64; ids by zlib's crc32.
"""

import json
import math
import os
import sys
import zlib

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import HumanBodyReference as body_reference  # noqa: E402
import HumanTraitsTable as traits  # noqa: E402

BODY = [b[0] for b in traits.BONES]
FINGERS = [" ".join((f, p)) for f in ("Thumb", "Index", "Middle", "Ring", "Little") for p in ("Proximal", "Intermediate", "Distal")]
LEFT = ["Left " + f for f in FINGERS]
RIGHT = ["Right " + f for f in FINGERS]
RADIANS = 0.017453292


def crc(text):
    return zlib.crc32(text.encode("utf-8")) & 0xFFFFFFFF


def qmul(a, b):
    return body_reference.qmul(a, b)


def compose(parent, local):
    pt, pq, ps = parent
    lt, lq, ls = local
    return (pt + body_reference.rotate(pq, ps * lt), qmul(pq, lq), ps * ls)


def build(data):
    transforms = data["transforms"]
    children = {i: [] for i in range(len(transforms))}
    for i, t in enumerate(transforms):
        if t["parent"] >= 0:
            children[t["parent"]].append(i)
    names = [s["name"] for s in data["skeletonBones"]]
    use_filter = data["filter"] and len(names) > 0
    listed = []

    def visit(i, path):
        if not use_filter or transforms[i]["name"] in names:
            listed.append((i, path))
        for c in children[i]:
            visit(c, transforms[c]["name"] if path == "" else path + "/" + transforms[c]["name"])

    visit(0, "")
    n = len(listed)
    hierarchy = [i for i, _ in listed]
    parents = []
    for i, _ in listed:
        p = transforms[i]["parent"]
        parents.append(hierarchy.index(p) if p in hierarchy else -1)
    ids = [crc(path) for _, path in listed]
    name_ids = [crc(path.split("/")[-1]) for _, path in listed]
    out = ["nodes %d" % n]
    for k in range(n):
        out.append("node %d %s %s %d %d %d" % (k, json.dumps(transforms[hierarchy[k]]["name"]), json.dumps(listed[k][1]), parents[k], ids[k],
                                                name_ids[k]))

    def local(entry):
        return (np.array(entry["t"], float), np.array(entry["q"], float), np.array(entry["s"], float))

    rest = [local(transforms[i]) for i in hierarchy]
    for e, s in enumerate(data["skeletonBones"]):
        if n == 0:
            break
        if e == 0:
            rest[0] = local(s)
            continue
        for k in range(1, n):
            if transforms[hierarchy[k]]["name"] == s["name"]:
                rest[k] = local(s)
                break
    for k in range(n):
        t, q, s = rest[k]
        out.append("rest %d %s" % (k, " ".join("%.9g" % v for v in list(t) + list(q) + list(s))))

    if data["avatarType"] != 3:
        out.append("human 0")
        r = -1
        if data["rootMotion"] != "":
            for k in range(n):
                if transforms[hierarchy[k]]["name"] == data["rootMotion"]:
                    r = k
                    break
        out.append("rootMotionNode %d" % r)
        if r >= 0:
            chain = []
            k = r
            while k >= 0:
                chain.append(k)
                if k == 0:
                    break
                k = parents[k]
            out.append("rootMotionChain " + " ".join(str(c) for c in reversed(chain)))
            out.append("rootMotionQ " + " ".join("%.9g" % v for v in data["rootMotionRotation"]))
        return out

    out.append("human 1")
    mapping = {}
    for b in data["humanBones"]:
        mapping.setdefault(b["humanName"], b)
    node_name = [transforms[i]["name"] for i in hierarchy]

    def carriers(human_name):
        b = mapping.get(human_name)
        return [k for k in range(n) if b is not None and node_name[k] == b["boneName"]]

    body = [-1] * n
    left = [-1] * n
    right = [-1] * n
    for bone, name in enumerate(BODY):
        for k in carriers(name):
            body[k] = bone
    for table, names_of in ((left, LEFT), (right, RIGHT)):
        for f, name in enumerate(names_of):
            for k in carriers(name):
                table[k] = f
    has_left = any(v >= 0 for v in left)
    has_right = any(v >= 0 for v in right)
    hips = max(k for k in range(n) if body[k] == 0)
    marked = set()
    for k in range(n):
        if body[k] >= 0 or left[k] >= 0 or right[k] >= 0:
            j = k
            while j >= 0:
                marked.add(j)
                if j == hips:
                    break
                j = parents[j]
    human_nodes = [parents[hips]] + sorted(marked)
    human_ids = [ids[parents[hips]]] + [ids[k] for k in sorted(marked)]
    human_parents = [-1]
    axes = [-1]
    next_axes = 0
    for k in sorted(marked):
        human_parents.append(human_ids.index(ids[parents[k]]) if parents[k] >= 0 else -1)
        if body[k] >= 0 or left[k] >= 0 or right[k] >= 0:
            axes.append(next_axes)
            next_axes += 1
        else:
            axes.append(-1)
    bone_index = [-1] * 25
    left_index = [-1] * 15
    right_index = [-1] * 15
    for k in range(n):
        if body[k] >= 0:
            bone_index[body[k]] = human_ids.index(ids[k])
        if left[k] >= 0:
            left_index[left[k]] = human_ids.index(ids[k])
        if right[k] >= 0:
            right_index[right[k]] = human_ids.index(ids[k])
    out.append("humanNodes " + " ".join(str(v) for v in human_nodes))
    out.append("humanParents " + " ".join(str(v) for v in human_parents))
    out.append("humanAxes " + " ".join(str(v) for v in axes))
    out.append("humanId " + " ".join(str(v) for v in human_ids))
    out.append("boneIndex " + " ".join(str(v) for v in bone_index))
    out.append("leftHand %d %s" % (has_left, " ".join(str(v) for v in left_index)))
    out.append("rightHand %d %s" % (has_right, " ".join(str(v) for v in right_index)))

    def limit_line(name, human_node):
        b = mapping.get(name)
        if b is None or not b["custom"] or human_node < 0 or axes[human_node] < 0:
            return
        values = [v * RADIANS for v in b["min"]] + [v * RADIANS for v in b["max"]]
        out.append("limit %d %s" % (axes[human_node], " ".join("%.9g" % v for v in values)))

    for bone, name in enumerate(BODY):
        limit_line(name, bone_index[bone])
    for table, names_of in ((left_index, LEFT), (right_index, RIGHT)):
        for f, name in enumerate(names_of):
            limit_line(name, table[f])

    # The global rest pose of the avatar, then the body's mass centre over the mapped bones.
    glob = [None] * n
    for k in range(n):
        glob[k] = rest[k] if parents[k] < 0 else compose(glob[parents[k]], rest[k])
    # The human's top node stands at the identity, so the hips' local pose is its global one.
    hips_t, hips_q, _ = glob[hips]
    out.append("hipsGlobal " + " ".join("%.9g" % v for v in list(hips_t) + list(hips_q)))
    positions = [glob[human_nodes[bone_index[b]]][0] if bone_index[b] >= 0 else np.zeros(3) for b in range(25)]
    masses = [traits.BONES[b][3] for b in range(25)]
    measures = body_reference.Body(bone_index, masses, np.array([0.0, 0.0, 0.0, 1.0]), positions)
    out.append("scale %.9g" % measures.mass_center()[1])
    return out


def main():
    with open(sys.argv[2]) as f:
        data = json.load(f)
    lines = build(data)
    with open(sys.argv[3], "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
