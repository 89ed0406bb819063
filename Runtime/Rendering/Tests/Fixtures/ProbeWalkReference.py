#!/usr/bin/python3
"""A light probe set and the answers of its tetrahedron walk, worked out by scipy.

Usage: ProbeWalkReference.py <seed> <probe count> <inside queries> <outside queries>

Prints, one record a line (whitespace separated):
  P x y z                               one probe position, in probe order
  H x y z                               the hull ray of each probe (0 0 0 off the hull)
  T i0 i1 i2 i3 n0 n1 n2 n3 m00..m23    one cell: probe indices, neighbours, matrix row by row
  I x y z cell w0 w1 w2 w3              a point inside, scipy's cell and barycentric weights
  O x y z                               a point outside the hull
Inner cells are scipy's Delaunay simplices in order; the outer cells follow, one per hull face.
"""
import sys

import numpy as np
from numpy.polynomial import polynomial as poly
from scipy.spatial import Delaunay


def main():
    seed, count, inside, outside = (int(a) for a in sys.argv[1:5])
    rng = np.random.default_rng(seed)
    points = rng.uniform(-5.0, 5.0, size=(count, 3)).astype(np.float32).astype(np.float64)
    tri = Delaunay(points)
    simplices = tri.simplices
    neighbours = tri.neighbors.copy()
    inner = len(simplices)

    # Hull faces: (simplex, opposite vertex slot), oriented so that ((c - a) x (b - a)) points out.
    faces = []
    face_of = {}
    for s, simplex in enumerate(simplices):
        for k in range(4):
            if neighbours[s][k] != -1:
                continue
            others = [simplex[j] for j in range(4) if j != k]
            a, b, c = (points[v] for v in others)
            if np.dot(np.cross(c - a, b - a), points[simplex[k]] - a) > 0:
                others[1], others[2] = others[2], others[1]
            face_of[(s, k)] = inner + len(faces)
            faces.append((s, others))
    for (s, k), cell in face_of.items():
        neighbours[s][k] = cell

    # Hull rays: the normalised sum of the outward unit normals of a probe's hull faces.
    rays = np.zeros((count, 3))
    for s, (a, b, c) in faces:
        n = np.cross(points[c] - points[a], points[b] - points[a])
        n /= np.linalg.norm(n)
        for v in (a, b, c):
            rays[v] += n
    for v in range(count):
        length = np.linalg.norm(rays[v])
        if length > 0:
            rays[v] /= length

    # Outer cells meet across hull edges.
    edge_cells = {}
    for j, (s, tri_vertices) in enumerate(faces):
        for k in range(3):
            edge = frozenset(tri_vertices[m] for m in range(3) if m != k)
            edge_cells.setdefault(edge, []).append(inner + j)

    out = []
    for p in points:
        out.append("P %.9g %.9g %.9g" % tuple(p))
    for r in rays:
        out.append("H %.9g %.9g %.9g" % tuple(r))
    for s, simplex in enumerate(simplices):
        d = points[simplex[3]]
        m = np.column_stack([points[simplex[j]] - d for j in range(3)])
        inverse = np.linalg.inv(m)
        matrix = np.zeros((3, 4))
        matrix[:, :3] = inverse
        out.append("T " + " ".join(str(int(v)) for v in simplex) + " " + " ".join(str(int(v)) for v in neighbours[s]) + " " +
                   " ".join("%.9g" % v for v in matrix.flatten()))
    for j, (s, (a, b, c)) in enumerate(faces):
        cell = inner + j
        adjacent = []
        for k in range(3):
            edge = frozenset(v for m, v in enumerate((a, b, c)) if m != k)
            adjacent.append(next(o for o in edge_cells[edge] if o != cell))
        # det[q1 - q0, q2 - q0, p - q0] with qk = vk + t Hk, a cubic in t affine in p: its
        # coefficients at p = 0 and at the unit vectors give the affine parts.
        v = [points[a], points[b], points[c]]
        h = [rays[a], rays[b], rays[c]]

        def cubic(p):
            columns = [[v[1][i] - v[0][i], h[1][i] - h[0][i]] for i in range(3)], \
                      [[v[2][i] - v[0][i], h[2][i] - h[0][i]] for i in range(3)], \
                      [[p[i] - v[0][i], -h[0][i]] for i in range(3)]
            x, y, z = columns
            cross = [poly.polysub(poly.polymul(y[1], z[2]), poly.polymul(y[2], z[1])),
                     poly.polysub(poly.polymul(y[2], z[0]), poly.polymul(y[0], z[2])),
                     poly.polysub(poly.polymul(y[0], z[1]), poly.polymul(y[1], z[0]))]
            total = np.zeros(4)
            for i in range(3):
                term = poly.polymul(x[i], cross[i])
                total[:len(term)] += term
            return total  # t^0 .. t^3

        base = cubic(np.zeros(3))
        slopes = [cubic(np.eye(3)[i]) - base for i in range(3)]
        lead = base[3]
        matrix = np.zeros((3, 4))
        # Rows: a (t^2), b (t), c (1), each divided by the t^3 term.
        for row, power in enumerate((2, 1, 0)):
            for i in range(3):
                matrix[row][i] = slopes[i][power] / lead
            matrix[row][3] = base[power] / lead
        out.append("T %d %d %d -1 " % (a, b, c) + " ".join(str(int(n)) for n in adjacent) + " %d " % s +
                   " ".join("%.9g" % e for e in matrix.flatten()))

    found = 0
    while found < inside:
        q = rng.uniform(-5.0, 5.0, size=3).astype(np.float32).astype(np.float64)
        cell = int(tri.find_simplex(q))
        if cell < 0:
            continue
        t = tri.transform[cell]
        w = t[:3].dot(q - t[3])
        weights = list(w) + [1.0 - w.sum()]
        out.append("I %.9g %.9g %.9g %d " % (q[0], q[1], q[2], cell) + " ".join("%.9g" % x for x in weights))
        found += 1
    found = 0
    while found < outside:
        q = rng.uniform(-12.0, 12.0, size=3).astype(np.float32).astype(np.float64)
        if tri.find_simplex(q) >= 0:
            continue
        out.append("O %.9g %.9g %.9g" % tuple(q))
        found += 1
    print("\n".join(out))


if __name__ == "__main__":
    main()
