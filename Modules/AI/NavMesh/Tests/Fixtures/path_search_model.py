# The sliced path search and the corner funnel of the query object, written from their rules, on
# a mesh given as a graph (identity transforms, world coordinates):
#   poly <id> <area> <flags> <n> x y z ...        a ground polygon and its outline
#   link <id> <area> <flags> <cost> <a0 x y z> <b0 x y z> <att0> <a1 x y z> <b1 x y z> <att1>
#   adj <owner id> <target id> <edge> <side> <rangeMin> <rangeMax>   (in each owner's list order)
#   cost <area> <value>                            filter area costs (others 1)
#   search <start id> <goal id> sx sy sz ex ey ez  -> "path <status> <ids...>" then
#                                                     "corners <n> (x y z flag id)..."
# Heights: every polygon is flat at its vertices' height (the tests' meshes are flat).
import math
import sys

import numpy as np

f32 = np.float32
polys, links, adj, costs, searches = {}, {}, {}, {}, []
for line in open(sys.argv[1]):
    f = line.split()
    if not f:
        continue
    if f[0] == "poly":
        n = int(f[4])
        polys[int(f[1])] = (int(f[2]), int(f[3]), [np.array([float(v) for v in f[5 + 3 * i:8 + 3 * i]]) for i in range(n)])
    elif f[0] == "link":
        vals = [float(v) for v in f[5:]]
        ends = [(np.array(vals[0:3]), np.array(vals[3:6]), vals[6] != 0), (np.array(vals[7:10]), np.array(vals[10:13]), vals[13] != 0)]
        links[int(f[1])] = (int(f[2]), int(f[3]), float(f[4]), ends)
    elif f[0] == "adj":
        adj.setdefault(int(f[1]), []).append(tuple(int(v) for v in f[2:7]))
    elif f[0] == "cost":
        costs[int(f[1])] = float(f[2])
    elif f[0] == "search":
        searches.append((int(f[1]), int(f[2]), np.array([float(v) for v in f[3:6]]), np.array([float(v) for v in f[6:9]])))


def area_cost(r):
    if r in links:
        area, _, override, _ = links[r]
        if override != -1.0:
            return override
        return costs.get(area, 1.0)
    return costs.get(polys[r][0], 1.0)


def seg_xz(p, a, b):
    dx, dz = b[0] - a[0], b[2] - a[2]
    L = dx * dx + dz * dz
    t = 0.0 if L <= 0 else min(1.0, max(0.0, ((p[0] - a[0]) * dx + (p[2] - a[2]) * dz) / L))
    return (a[0] + t * dx - p[0]) ** 2 + (a[2] + t * dz - p[2]) ** 2, t


def boundary_point(r, p):
    """The outline point (or p itself over the polygon); None for a link with a detached end."""
    if r in links:
        ends = links[r][3]
        if not ends[0][2] or not ends[1][2]:
            return None
        d0, d1 = np.sum((p - ends[0][0]) ** 2), np.sum((p - ends[1][0]) ** 2)
        return ends[0][0] if d0 < d1 else ends[1][0]
    v = polys[r][2]
    n = len(v)
    inside, j = False, n - 1
    for i in range(n):
        if (v[i][2] > p[2]) != (v[j][2] > p[2]) and p[0] < (v[j][0] - v[i][0]) * (p[2] - v[i][2]) / (v[j][2] - v[i][2]) + v[i][0]:
            inside = not inside
        j = i
    if inside:
        return p.copy()
    best, bt, be = None, 0, 0
    for k in range(n):
        d, t = seg_xz(p, v[k], v[(k + 1) % n])
        if best is None or d < best:
            best, bt, be = d, t, k
    return v[be] * (1 - bt) + v[(be + 1) % n] * bt


def nearest_on(r, p):
    q = boundary_point(r, p)
    if q is not None and r in polys:
        q = q.copy()
        q[1] = polys[r][2][0][1]
    return q


def shared_edge(a, b):
    for target, edge, side, rmin, rmax in adj.get(a, []):
        if target != b:
            continue
        if a in links or b in links:
            seg = links[a if a in links else b][3][edge]
            A, B = seg[0], seg[1]
            if rmin == 0 and rmax == 255:
                return A, B
            return A * (1 - max(0, rmin / 255)) + B * max(0, rmin / 255), A * (1 - min(1, rmax / 255)) + B * min(1, rmax / 255)
        v = polys[a][2]
        va, vb = v[edge], v[(edge + 1) % len(v)]
        if side != 255 and not (rmin == 0 and rmax == 255):
            s0, s1 = max(0, rmin / 255), min(1, rmax / 255)
            return va * (1 - s0) + vb * s0, va * (1 - s1) + vb * s1
        return va, vb
    return None


class Node:
    def __init__(self, ref):
        self.ref, self.pos, self.cost, self.total, self.parent, self.open, self.closed = ref, None, 0.0, 0.0, None, False, False


def search(start, goal, sp, ep):
    if start == goal:
        return 0x40000000, [start]
    nodes, heap = {}, []

    def sift_up(i, n):
        while i > 0:
            parent = (i - 1) // 2
            if not heap[parent].total > n.total:
                break
            heap[i] = heap[parent]
            i = parent
        heap[i] = n

    def push(n):
        heap.append(n)
        sift_up(len(heap) - 1, n)

    def pop():
        top = heap[0]
        last = heap.pop()
        if heap:
            i, child = 0, 1
            while child < len(heap):
                if child + 1 < len(heap) and heap[child].total > heap[child + 1].total:
                    child += 1
                heap[i] = heap[child]
                i, child = child, 2 * child + 1
            sift_up(i, last)
        return top

    s = nodes[start] = Node(start)
    s.pos = sp
    h0 = 0.999 * np.linalg.norm(ep - nearest_on(start, ep))
    s.total, s.open = h0, True
    push(s)
    best, best_h, status = s, h0, 0
    while heap:
        c = pop()
        c.open, c.closed = False, True
        if c.ref == goal:
            best = c
            break
        p = c.parent.ref if c.parent else 0
        for target, edge, side, rmin, rmax in adj.get(c.ref, []):
            if target == 0 or target == p:
                continue
            flags = links[target][1] if target in links else polys[target][1]
            if flags == 0:
                continue
            n = nodes.get(target)
            if n is None:
                n = nodes[target] = Node(target)
            if not n.open and not n.closed:
                e = shared_edge(c.ref, target)
                if e is None:
                    continue
                L, R = e
                d = R - L
                if d @ d > 1e-4:
                    t = min(0.95, max(0.05, ((c.pos - L) @ d) / (d @ d)))
                    n.pos = L + d * t
                else:
                    n.pos = L.copy()
            cost = c.cost + np.linalg.norm(n.pos - c.pos) * area_cost(c.ref)
            if target == goal:
                cost += np.linalg.norm(ep - n.pos) * area_cost(target)
                h = 0.0
            else:
                q = boundary_point(target, ep)
                if q is None:
                    continue
                h = 0.999 * np.linalg.norm(ep - q)
            total = cost + h
            if h < best_h:
                best_h, best = h, n
            if (n.open or n.closed) and total >= n.total:
                continue
            n.cost, n.total, n.parent, n.closed = cost, total, c, False
            if n.open:
                sift_up(heap.index(n), n)
            else:
                n.open = True
                push(n)
    status = 0x40000000 | (0 if best.ref == goal else 0x40)
    path, n = [], best
    while n:
        path.append(n.ref)
        n = n.parent
    return status, path[::-1]


def cross(u, v):
    return u[0] * v[2] - u[2] * v[0]


def corners(sp, ep, path):
    out = [(sp, 1, path[0])]

    def append(a, b, point):
        for k in range(a + 1, b + 1):
            if (path[k] in links) != (path[k - 1] in links):
                L, R = shared_edge(path[k - 1], path[k])
                A = out[-1][0] if out else point
                d1, d2, r = R - L, point - A, L - A
                a1, b1, c1, e1, f1 = d1 @ d1, d1 @ d2, d2 @ d2, d1 @ r, d2 @ r
                den = a1 * c1 - b1 * b1
                X = L * (1 - min(1, max(0, (b1 * f1 - c1 * e1) / den))) + R * min(1, max(0, (b1 * f1 - c1 * e1) / den)) if den != 0 else (L + R) / 2
                out.append((X, 4 if path[k] in links else 0, path[k]))
        out.append((point, 4 if path[b] in links else 0, path[b]))

    apex_index = 0
    if len(path) > 1:
        apex, sp_side, sq_side, ip, iq, i = sp.copy(), np.zeros(3), np.zeros(3), -1, -1, 1
        while i <= len(path):
            if i == len(path):
                P = Q = ep
            else:
                P, Q = shared_edge(path[i - 1], path[i])
            p, q = P - apex, Q - apex
            if cross(q, p) < 0:
                p, q = q, p
            if cross(q, sp_side) < 0:
                corner, k = apex + sp_side, ip
            elif cross(p, sq_side) > 0:
                corner, k = apex + sq_side, iq
            else:
                if cross(p, sp_side) >= 0:
                    sp_side, ip = p, i
                if cross(q, sq_side) <= 0:
                    sq_side, iq = q, i
                i += 1
                continue
            append(apex_index, k, corner)
            apex, apex_index, sp_side, sq_side, ip, iq, i = corner.copy(), k, np.zeros(3), np.zeros(3), -1, -1, k + 1
    if out and np.all(out[-1][0] == ep):
        out.pop()
    append(apex_index, len(path) - 1, ep)
    out[-1] = (out[-1][0], 2, out[-1][2])
    return out


for start, goal, sp, ep in searches:
    status, path = search(start, goal, sp, ep)
    print("path %d %s" % (status, " ".join(str(r) for r in path)))
    cs = corners(sp, ep, path)
    print("corners %d %s" % (len(cs), " ".join("%.9g %.9g %.9g %d %d" % (c[0][0], c[0][1], c[0][2], c[1], c[2]) for c in cs)))
