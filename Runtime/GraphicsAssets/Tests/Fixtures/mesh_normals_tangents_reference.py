#!/usr/bin/env python3
"""Vertex normals and tangents of triangle meshes, in double precision, for the mesh tests.

Input (one file named on the command line), per mesh:
    mesh <vertex count> <index count>
    v <x> <y> <z> <nx> <ny> <nz> <u> <v>     one line per vertex
    i <index> ...                            the triangle-list indices
Output, per mesh: one line "n <x> <y> <z>" per vertex (normals recomputed from the positions),
then one line "t <x> <y> <z> <w>" per vertex (tangents from the given normals).

Normals: each triangle adds cross(p1 - p0, p2 - p0) to its three corners, then every sum of
non-zero squared length is normalised. Tangents: per triangle, the texture-space tangent and
bitangent directions, normalised and scaled by |det|, weighted by each corner's angle, summed
per vertex, then made orthogonal to the vertex normal (with a frame from the normal alone when
the sums are degenerate).
"""
import math
import sys


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def scale(a, s):
    return (a[0] * s, a[1] * s, a[2] * s)


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def length(a):
    return math.sqrt(dot(a, a))


def unit_or_zero(a, limit):
    n = length(a)
    return scale(a, 1.0 / n) if n > limit else (0.0, 0.0, 0.0)


def normals(positions, indices):
    sums = [(0.0, 0.0, 0.0)] * len(positions)
    for t in range(0, len(indices) - 2, 3):
        i0, i1, i2 = indices[t], indices[t + 1], indices[t + 2]
        p0 = positions[i0]
        n = cross(sub(positions[i1], p0), sub(positions[i2], p0))
        for i in (i0, i1, i2):
            sums[i] = add(sums[i], n)
    out = []
    for n in sums:
        s = dot(n, n)
        out.append(n if s == 0.0 else scale(n, 1.0 / math.sqrt(s)))
    return out


def corner_angle(p, k):
    others = ((2, 1), (0, 2), (1, 0))[k]
    a = unit_or_zero(sub(p[others[0]], p[k]), 1e-10)
    b = unit_or_zero(sub(p[others[1]], p[k]), 1e-10)
    return math.acos(max(-1.0, min(1.0, dot(a, b))))


def frame_from_normal(n):
    axes = ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0))
    order = sorted(range(3), key=lambda i: (abs(dot(axes[i], n)), i))
    a, b = axes[order[0]], axes[order[1]]
    big_t = sub(a, scale(n, dot(a, n)))
    t = unit_or_zero(big_t, 1e-5)
    bb = sub(sub(b, scale(n, dot(b, n))), scale(t, dot(b, big_t)))
    return t, unit_or_zero(bb, 1e-5)


def tangent(t, b, n):
    tp = sub(t, scale(n, dot(n, t)))
    big_l = length(tp)
    tp = scale(tp, 1.0 / big_l) if big_l > 1e-10 else (0.0, 0.0, 0.0)
    bp = sub(sub(b, scale(n, dot(n, b))), scale(tp, big_l * dot(b, tp)))
    big_m = length(bp)
    bp = scale(bp, 1.0 / big_m) if big_m > 1e-10 else (0.0, 0.0, 0.0)
    if big_l <= 1e-6 or big_m <= 1e-6:
        tp, bp = frame_from_normal(n)
    w = 1.0 if dot(cross(n, tp), bp) > 0.0 else -1.0
    return (tp[0], tp[1], tp[2], w)


def tangents(positions, given_normals, uvs, indices):
    ts = [(0.0, 0.0, 0.0)] * len(positions)
    bs = [(0.0, 0.0, 0.0)] * len(positions)
    for i in range(0, len(indices) - 2, 3):
        corners = indices[i:i + 3]
        p = [positions[c] for c in corners]
        uv = [uvs[c] for c in corners]
        e1, e2 = sub(p[1], p[0]), sub(p[2], p[0])
        du1, dv1 = uv[1][0] - uv[0][0], uv[1][1] - uv[0][1]
        du2, dv2 = uv[2][0] - uv[0][0], uv[2][1] - uv[0][1]
        det = du1 * dv2 - du2 * dv1
        if abs(det) < 1e-8:
            continue
        t = unit_or_zero(scale(sub(scale(e1, dv2), scale(e2, dv1)), 1.0 / det), 1e-10)
        b = unit_or_zero(scale(sub(scale(e2, du1), scale(e1, du2)), 1.0 / det), 1e-10)
        t, b = scale(t, abs(det)), scale(b, abs(det))
        for k in range(3):
            angle = corner_angle(p, k)
            ts[corners[k]] = add(ts[corners[k]], scale(t, angle))
            bs[corners[k]] = add(bs[corners[k]], scale(b, angle))
    return [tangent(ts[v], bs[v], given_normals[v]) for v in range(len(positions))]


def main():
    lines = open(sys.argv[1]).read().split("\n")
    at = 0
    out = []
    while at < len(lines):
        words = lines[at].split()
        at += 1
        if not words or words[0] != "mesh":
            continue
        count = int(words[1])
        positions, given_normals, uvs = [], [], []
        for _ in range(count):
            v = [float(x) for x in lines[at].split()[1:]]
            at += 1
            positions.append(tuple(v[0:3]))
            given_normals.append(tuple(v[3:6]))
            uvs.append(tuple(v[6:8]))
        indices = [int(x) for x in lines[at].split()[1:]]
        at += 1
        for n in normals(positions, indices):
            out.append("n %.17g %.17g %.17g" % n)
        for t in tangents(positions, given_normals, uvs, indices):
            out.append("t %.17g %.17g %.17g %.17g" % t)
    sys.stdout.write("\n".join(out) + "\n")


main()
