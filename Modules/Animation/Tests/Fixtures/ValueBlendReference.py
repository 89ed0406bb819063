#!/usr/bin/env python3
"""Independent model of the animation value sets and their blending, in NumPy float32.

  ValueBlendReference.py layout IN OUT    value-set block layouts of constants given by types
  ValueBlendReference.py blend IN OUT     a run of operations, their results one after another

Little-endian binary files. Every operation starts with its mode (int32: 0 mix, 1 layer, 2 sub,
3 adddelta), the counts P Q S F I (int32:
positions, quaternions, scales, floats, ints), a TQS flag and three indices (int32; with the
flag set only position p, quaternion q and scale s take part, floats and ints none). A value
array is P x 4, Q x 4, S x 4 and F float32, then I int32; a mask P + Q + S + F + I bytes and a
weight record as many float32, both in the order positions, quaternions, scales, floats, ints.

  mix       n, has-defaults (int32), accumulator, written, weights, n x (values, mask, weight
            float32), defaults (when present)  ->  accumulator, written mask, weights
            (the written mask is cleared where entries take part, then n adds, then the end)
  layer     additive (int32), weight (float32), base, source, output, written, mask
            ->  output, written
  sub       reference, mask, target  ->  target
  adddelta  weight (float32), A, B, mask, target  ->  target
            (the TQS forms of these two take transforms and test no mask: here the entries
            of the reference, A and B at the three indices, and the mask is ignored)

Every step follows the arithmetic of its description in float32, in the order the description
gives; normalisation is exact (in float64). Quaternion products are checked against SciPy's
rotation composition; a disagreement ends the script with status 1.

The layout input is one line of type codes per constant; each output line holds the ValueArray
block size and the offsets of its six arrays (-1 when empty), the mask block size and its five
offsets, the weight block size (floats) and its five offsets in the record's field order
(positions, quaternions, scales, ints, floats), then the m_Index of every entry.
"""

import sys

import numpy as np
from scipy.spatial.transform import Rotation

F32 = np.float32
KINDS = ("p", "q", "s", "f", "i")


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, dtype, count):
        values = np.frombuffer(self.data, dtype=dtype, count=count, offset=self.at).copy()
        self.at += values.nbytes
        return values

    def int(self):
        return int(self.take("<i4", 1)[0])

    def float(self):
        return F32(self.take("<f4", 1)[0])


class Shape:
    def __init__(self, reader):
        self.count = dict(zip(KINDS, (reader.int() for _ in KINDS)))
        tqs = reader.int()
        self.tqs = bool(tqs)
        indices = [reader.int() for _ in range(3)]
        # The entries that take part, per kind.
        self.selected = {}
        for kind in KINDS:
            selected = np.ones(self.count[kind], dtype=bool)
            if tqs:
                selected[:] = False
                if kind in "pqs":
                    index = indices["pqs".index(kind)]
                    if 0 <= index < self.count[kind]:
                        selected[index] = True
            self.selected[kind] = selected

    def values(self, reader):
        v = {}
        for kind in "pqs":
            v[kind] = reader.take("<f4", 4 * self.count[kind]).reshape(-1, 4)
        v["f"] = reader.take("<f4", self.count["f"])
        v["i"] = reader.take("<i4", self.count["i"])
        return v

    def mask(self, reader):
        return {kind: reader.take("u1", self.count[kind]).astype(bool) for kind in KINDS}

    def weights(self, reader):
        return {kind: reader.take("<f4", self.count[kind]) for kind in KINDS}


def write_values(out, v):
    for kind in "pqsf":
        out.append(v[kind].astype("<f4").tobytes())
    out.append(v["i"].astype("<i4").tobytes())


def write_mask(out, m):
    for kind in KINDS:
        out.append(m[kind].astype("u1").tobytes())


def write_weights(out, w):
    for kind in KINDS:
        out.append(w[kind].astype("<f4").tobytes())


def dot4(a, b):
    m = a * b
    return (m[:, 0] + m[:, 1]) + (m[:, 2] + m[:, 3])


def align(reference, q):
    """q in the hemisphere of the reference: flipped where the dot product is negative."""
    sign = np.where(dot4(reference, q) < 0, F32(-1), F32(1)).astype(F32)
    return q * sign[:, None]


def normalize(q):
    q64 = q.astype(np.float64)
    length = np.sqrt((q64 * q64).sum(axis=1))
    safe = np.where(length > 0, length, 1.0)
    return np.where(length[:, None] > 0, q64 / safe[:, None], 0.0).astype(F32)


def scipy_check(a, b, product):
    """The rotation of a (x) b is SciPy's a * b (b applied first)."""
    for qa, qb, qp in zip(a.astype(np.float64), b.astype(np.float64), product.astype(np.float64)):
        if np.linalg.norm(qa) < 1e-3 or np.linalg.norm(qb) < 1e-3:
            continue
        expected = (Rotation.from_quat(qa) * Rotation.from_quat(qb)).as_quat()
        mine = qp / np.linalg.norm(qp)
        if min(np.abs(mine - expected).max(), np.abs(mine + expected).max()) > 1e-5:
            sys.stderr.write("quaternion product disagrees with SciPy: %s %s\n" % (qa, qb))
            sys.exit(1)


def quat_mul(a, b):
    """a (x) b: b first; each component summed in the order the product is written."""
    ax, ay, az, aw = (a[:, k] for k in range(4))
    bx, by, bz, bw = (b[:, k] for k in range(4))
    x = (aw * bx + (ax * bw + ay * bz)) - az * by
    y = (aw * by + (ay * bw + az * bx)) - ax * bz
    z = (aw * bz + (az * bw + ax * by)) - ay * bx
    w = (aw * bw + -(ax * bx + ay * by)) - az * bz
    product = np.stack([x, y, z, w], axis=1).astype(F32)
    scipy_check(a, b, product)
    return product


def conj(q):
    return q * np.array([-1, -1, -1, 1], dtype=F32)


def scale_angle(q, w):
    return normalize(q * np.array([w, w, w, 1], dtype=F32))


def mix(shape, reader, out):
    n = reader.int()
    has_defaults = reader.int()
    acc = shape.values(reader)
    written = shape.mask(reader)
    weights = shape.weights(reader)
    inputs = [(shape.values(reader), shape.mask(reader), reader.float()) for _ in range(n)]
    defaults = shape.values(reader) if has_defaults else None
    for kind in KINDS:
        written[kind][shape.selected[kind]] = False
    for source, mask, w in inputs:
        for kind in KINDS:
            m = mask[kind] & shape.selected[kind]
            first = m & ~written[kind]
            acc[kind][first] = 0
            weights[kind][first] = F32(-1) if kind == "i" else F32(0)
            written[kind][first] = True
            if kind == "i":
                take = m & (w > weights["i"])
                weights["i"][take] = w
                acc["i"][take] = source["i"][take]
                continue
            weights[kind][m] = weights[kind][m] + w
            if kind in "ps":
                acc[kind][m, :3] = acc[kind][m, :3] + w * source[kind][m, :3]
            elif kind == "q":
                acc["q"][m] = acc["q"][m] + w * align(acc["q"][m], source["q"][m])
            else:
                acc["f"][m] = acc["f"][m] + w * source["f"][m]
    for kind in "pqsf":
        m = written[kind] & shape.selected[kind]
        if defaults is not None:
            low = m & (weights[kind] < 1)
            rest = (F32(1) - weights[kind][low]).astype(F32)
            if kind in "ps":
                acc[kind][low, :3] = acc[kind][low, :3] + rest[:, None] * defaults[kind][low, :3]
            elif kind == "q":
                acc["q"][low] = acc["q"][low] + rest[:, None] * align(acc["q"][low], defaults["q"][low])
            else:
                acc["f"][low] = acc["f"][low] + rest * defaults["f"][low]
        if kind == "q":
            acc["q"][m] = normalize(acc["q"][m])
    write_values(out, acc)
    write_mask(out, written)
    write_weights(out, weights)


def layer(shape, reader, out):
    additive = reader.int()
    w = reader.float()
    base = shape.values(reader)
    source = shape.values(reader)
    output = shape.values(reader)
    written = shape.mask(reader)
    mask = shape.mask(reader)
    for kind in KINDS:
        m = mask[kind] & shape.selected[kind]
        prev = np.where(written[kind][m].reshape((-1,) + (1,) * (output[kind].ndim - 1)), output[kind][m], base[kind][m])
        s = source[kind][m]
        if kind == "i":
            if w > F32(0.5):
                output["i"][m] = s
                written["i"][m] = True
            else:
                output["i"][m] = prev
                written["i"][m] = False
            continue
        if kind == "q":
            if additive:
                result = quat_mul(prev, scale_angle(s, w))
            elif w < 1:
                result = normalize(prev + (align(prev, s) - prev) * w)
            else:
                result = s
        elif additive:
            result = prev + w * s
        elif w < 1:
            result = prev + (s - prev) * w
        else:
            result = s
        output[kind][m] = result
        written[kind][m] = True
    write_values(out, output)
    write_mask(out, written)


def unmasked_for_tqs(shape, mask, kind):
    return shape.selected[kind] if shape.tqs else mask[kind] & shape.selected[kind]


def sub(shape, reader, out):
    reference = shape.values(reader)
    mask = shape.mask(reader)
    target = shape.values(reader)
    for kind in "pqsf":
        m = unmasked_for_tqs(shape, mask, kind)
        if kind in "ps":
            target[kind][m, :3] = target[kind][m, :3] - reference[kind][m, :3]
        elif kind == "q":
            target["q"][m] = normalize(quat_mul(conj(reference["q"][m]), target["q"][m]))
        else:
            target["f"][m] = target["f"][m] - reference["f"][m]
    write_values(out, target)


def adddelta(shape, reader, out):
    w = reader.float()
    a = shape.values(reader)
    b = shape.values(reader)
    mask = shape.mask(reader)
    target = shape.values(reader)
    for kind in "pqsf":
        m = unmasked_for_tqs(shape, mask, kind)
        if kind in "ps":
            target[kind][m, :3] = target[kind][m, :3] + (a[kind][m, :3] - b[kind][m, :3]) * w
        elif kind == "q":
            delta = scale_angle(quat_mul(conj(b["q"][m]), a["q"][m]), w)
            target["q"][m] = normalize(quat_mul(target["q"][m], delta))
        else:
            target["f"][m] = target["f"][m] + (a["f"][m] - b["f"][m]) * w
    write_values(out, target)


def layout(lines):
    """Block layouts of the value-set records for constants of the given type codes."""
    array_of = {6: "p", 7: "q", 8: "s", 1: "f", 3: "i", 4: "b", 9: "b"}
    record = 6 * 16  # six arrays of a uint32 count, padding and an 8-byte offset
    rows = []
    for line in lines:
        types = [int(t) for t in line.split()]
        counts = {kind: 0 for kind in "pqsfib"}
        indices = []
        for t in types:
            kind = array_of.get(t)
            if kind is None:
                indices.append(0)
                continue
            indices.append(counts[kind])
            counts[kind] += 1
        sizes = {"p": 16, "q": 16, "s": 16, "f": 4, "i": 4, "b": 1}
        at = record
        offsets = []
        for kind in "pqsfib":
            offsets.append(at if counts[kind] else -1)
            at += sizes[kind] * counts[kind]
        row = [at] + offsets
        # The mask's byte block and the weights' float block, in block order.
        mask_total = sum(counts[k] for k in "pqsfi")
        at, mask_offsets = 0, {}
        for kind in "pqsfi":
            mask_offsets[kind] = at if counts[kind] or (kind == "p" and mask_total) else -1
            at += counts[kind]
        row += [mask_total] + [mask_offsets[k] for k in "pqsfi"]
        # The weight record's fields put ints before floats; its block floats before ints.
        row += [mask_total] + [mask_offsets[k] for k in "pqsif"]
        rows.append(" ".join(str(v) for v in row + indices))
    return rows


def main():
    mode, source_path, output_path = sys.argv[1], sys.argv[2], sys.argv[3]
    if mode == "layout":
        with open(source_path) as f:
            rows = layout([line for line in f if line.strip()])
        with open(output_path, "w") as f:
            f.write("\n".join(rows) + "\n")
        return
    with open(source_path, "rb") as f:
        reader = Reader(f.read())
    out = []
    while reader.at < len(reader.data):
        operation = (mix, layer, sub, adddelta)[reader.int()]
        operation(Shape(reader), reader, out)
    with open(output_path, "wb") as f:
        f.write(b"".join(out))


if __name__ == "__main__":
    with np.errstate(all="ignore"):
        main()
