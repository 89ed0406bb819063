#!/usr/bin/env python3
"""Independent model of the humanoid look-at: target clamp, body, head and eye turns.

  LookAtReference.py lookat IN OUT    one look-at per case of IN

Little-endian binary, vectors as four float32. A case: node count N (int32); N parents
(int32, -1 for a root); N local transforms and N global transforms (t, q, s: twelve floats
each; the global pose valid on entry); N axes rotations PostQ (identity for nodes without
axes); the nodes of Spine, Chest, UpperChest, Neck, Head, LeftEye, RightEye (int32, -1 when
absent); the reference pose's left and right eye translations; the look-at position and the
four look-at weights (clamp, body, head, eyes). Output per case: the N local rotations.
"""

import struct
import sys

import numpy as np


def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return np.array([aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
                     aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz])


def conj(q):
    return np.array([-q[0], -q[1], -q[2], q[3]])


def rotate(q, v):
    # v + 2w (u x v) + 2 u x (u x v): the expanded rotation, used as it stands also for the
    # clamp's rotation that is not of unit length.
    u, w = np.asarray(q[:3]), q[3]
    v = np.asarray(v[:3])
    return v + 2.0 * w * np.cross(u, v) + 2.0 * np.cross(u, np.cross(u, v))


def normalize(q):
    n = np.linalg.norm(q)
    return q / n if n > 0 else q


def arc(b, a):
    """Shortest arc turning b onto a, normalised; None without a direction."""
    r = np.array([*np.cross(b, a), np.dot(b, a) + np.sqrt(np.dot(b, b) * np.dot(a, a))])
    if np.dot(r, r) <= 1e-30:
        return None
    return normalize(r)


class Skeleton:
    def __init__(self, parents, local, glob, post):
        self.parents, self.local, self.glob, self.post = parents, local, glob, post

    def chain(self, node, stop):
        """Global transforms of node and its ancestors up to stop, parents first."""
        nodes = []
        n = node
        while True:
            nodes.append(n)
            if n == stop or self.parents[n] < 0:
                break
            n = self.parents[n]
        for n in reversed(nodes):
            p = self.parents[n]
            t, q, s = self.local[n]
            if p < 0:
                self.glob[n] = [t.copy(), q.copy(), s.copy()]
                continue
            pt, pq, ps = self.glob[p]
            self.glob[n] = [pt + rotate(pq, ps * t), qmul(pq, q), ps * s]

    def turn(self, node, r):
        self.glob[node][1] = normalize(qmul(r, self.glob[node][1]))
        p = self.parents[node]
        g = self.glob[node][1]
        self.local[node][1] = normalize(qmul(conj(self.glob[p][1]), g)) if p >= 0 else g.copy()

    def axes(self, node):
        return normalize(qmul(self.glob[node][1], self.post[node]))


def look_rotation(bone_t, origin, axes, axis, target, weight):
    d = np.linalg.norm(target - origin)
    looked = origin - rotate(axes, d * axis)
    r = arc(looked - bone_t, target - bone_t)
    if r is None:
        return np.array([0.0, 0.0, 0.0, 1.0])
    return normalize(np.array([weight * r[0], weight * r[1], weight * r[2], r[3]]))


def look_at(sk, bones, eyes_ref, target, weights):
    spine, chest, upper, neck, head, leye, reye = bones
    c, wb, wh, we = [min(max(w, 0.0), 1.0) for w in weights]
    body_axis = np.array([0.0, 1.0, 0.0])

    def origin():
        ht, hq, hs = sk.glob[head]
        if leye < 0 or reye < 0:
            return ht.copy()
        return ht + rotate(hq, hs * (0.5 * (eyes_ref[0] + eyes_ref[1])))

    def turn_by_head(node, o, weight):
        r = look_rotation(sk.glob[node][0], o, sk.axes(head), body_axis, target, weight)
        sk.turn(node, r)

    if c > 0:
        o = origin()
        d = np.linalg.norm(target - o)
        g = rotate(sk.axes(head), np.array([0.0, -d, 0.0]))
        t = arc(g, target - o)
        if t is not None:
            if t[3] < 0:
                t = -t
            u = np.cos(np.pi * (1.0 - c) / 2.0)
            if t[3] < u:
                k = (u - t[3]) / u
                q = np.array([(1 - k) * t[0], (1 - k) * t[1], (1 - k) * t[2], u + (1 - u) * k])
                target = o + rotate(q, g)
    if wb > 0:
        has_chest = chest >= 0
        has_upper = has_chest and upper >= 0
        turn_by_head(spine, sk.glob[head][0].copy(), 0.5 * wb if has_chest else wb)
        if has_chest:
            sk.chain(head, spine)
            turn_by_head(chest, sk.glob[head][0].copy(), 0.5 * wb if has_upper else wb)
        if has_upper:
            sk.chain(head, chest)
            turn_by_head(upper, sk.glob[head][0].copy(), wb)
    if wh > 0:
        sk.chain(head, spine)
        if neck >= 0:
            turn_by_head(neck, origin(), 0.5 * wh)
        for _ in range(3):
            turn_by_head(head, origin(), wh * wh)
            sk.chain(head, head)
    if we > 0:
        for eye in (leye, reye):
            if eye < 0:
                continue
            sk.chain(eye, spine)
            r = look_rotation(sk.glob[eye][0], sk.glob[eye][0].copy(), sk.axes(eye), np.array([-1.0, 0.0, 0.0]), target, we)
            sk.turn(eye, r)


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def ints(self, n):
        v = struct.unpack_from('<%di' % n, self.data, self.at)
        self.at += 4 * n
        return list(v)

    def floats(self, n):
        v = struct.unpack_from('<%df' % n, self.data, self.at)
        self.at += 4 * n
        return np.array(v, dtype=np.float64)

    def xforms(self, n):
        out = []
        for _ in range(n):
            f = self.floats(12)
            out.append([f[0:3], f[4:8], f[8:11]])
        return out


def main():
    mode, path_in, path_out = sys.argv[1:4]
    assert mode == 'lookat'
    r = Reader(open(path_in, 'rb').read())
    out = bytearray()
    while r.at < len(r.data):
        n = r.ints(1)[0]
        parents = r.ints(n)
        local = r.xforms(n)
        glob = r.xforms(n)
        post = [r.floats(4) for _ in range(n)]
        bones = r.ints(7)
        eyes_ref = [r.floats(4)[:3], r.floats(4)[:3]]
        target = r.floats(4)[:3]
        weights = r.floats(4)
        sk = Skeleton(parents, local, glob, post)
        look_at(sk, bones, eyes_ref, target, weights)
        for i in range(n):
            out += struct.pack('<4f', *sk.local[i][1])
    open(path_out, 'wb').write(bytes(out))


if __name__ == '__main__':
    main()
