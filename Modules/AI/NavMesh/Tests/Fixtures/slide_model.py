# The sliding move of the query object written from its rules, in float32, on polygons given with
# their neighbour slots (identity transforms):
#   poly <id> <flags> <n> x y z ... then 4 neighbour ids per edge (0: empty)
#   slide <start id> <include mask> sx sy sz ex ey ez   -> "<x> <y> <z> <count> <ids...>"
# A pool of 64 nodes, a queue of 48, the circle around the move, "inside or on" by the edge rule,
# and every edge without a counted neighbour a wall.
import sys

import numpy as np

f32 = np.float32
polys, slides = {}, []
for line in open(sys.argv[1]):
    f = line.split()
    if not f:
        continue
    if f[0] == "poly":
        n = int(f[3])
        verts = [np.array([f32(v) for v in f[4 + 3 * i:7 + 3 * i]], dtype=f32) for i in range(n)]
        slots = [int(v) for v in f[4 + 3 * n:4 + 3 * n + 4 * n]]
        polys[int(f[1])] = (int(f[2]), verts, [slots[4 * e:4 * e + 4] for e in range(n)])
    elif f[0] == "slide":
        slides.append((int(f[1]), int(f[2]), np.array([f32(v) for v in f[3:6]], dtype=f32), np.array([f32(v) for v in f[6:9]], dtype=f32)))


def seg_dist(p, a, b):
    pqx, pqz = f32(b[0] - a[0]), f32(b[2] - a[2])
    dx, dz = f32(p[0] - a[0]), f32(p[2] - a[2])
    d = f32(pqx * pqx + pqz * pqz)
    t = f32(pqx * dx + pqz * dz)
    if d > 0:
        t = f32(t / d)
    t = f32(min(max(t, f32(0)), f32(1)))
    dx = f32(f32(a[0] + f32(t * pqx)) - p[0])
    dz = f32(f32(a[2] + f32(t * pqz)) - p[2])
    return f32(dx * dx + dz * dz), t


def inside_or_on(verts, p):
    n = len(verts)
    j = n - 1
    for i in range(n):
        a, b = verts[j], verts[i]
        if f32(f32(b[0] - a[0]) * f32(p[2] - a[2])) > f32(f32(b[2] - a[2]) * f32(p[0] - a[0])):
            return False
        j = i
    return True


for start, mask, s, e in slides:
    closed, parent, used = {start: True}, {start: None}, [start]
    queue = [start]
    centre = ((s + e) * f32(0.5)).astype(f32)
    diff = (e - s).astype(f32)
    radius = f32(f32(np.sqrt(f32(diff[0] * diff[0] + diff[1] * diff[1] + diff[2] * diff[2]))) * f32(0.5) + f32(0.001))
    radius_sqr = f32(radius * radius)
    best_pos, best_dist, best = s, f32(3.4028235e38), None
    while queue:
        cur = queue.pop(0)
        _, verts, slots = polys[cur]
        if inside_or_on(verts, e):
            best, best_pos = cur, e
            break
        n = len(verts)
        j = n - 1
        for i in range(n):
            counted = 0
            for nei in slots[j]:
                if nei == 0:
                    break
                if nei not in closed:
                    if len(used) >= 64:
                        continue
                    used.append(nei)
                    closed[nei] = False
                if closed[nei]:
                    continue
                if (polys[nei][0] & mask) == 0:
                    continue
                if seg_dist(centre, verts[j], verts[i])[0] > radius_sqr:
                    continue
                closed[nei] = True
                parent[nei] = cur
                counted += 1
                if len(queue) < 48:
                    queue.append(nei)
            if counted == 0:
                d, t = seg_dist(e, verts[j], verts[i])
                if d < best_dist:
                    best_dist = d
                    best_pos = (verts[j] * f32(f32(1) - t) + verts[i] * t).astype(f32)
                    best = cur
            j = i
    chain = []
    node = best
    while node is not None:
        chain.append(node)
        node = parent[node]
    chain.reverse()
    print("%.9g %.9g %.9g %d %s" % (best_pos[0], best_pos[1], best_pos[2], len(chain), " ".join(str(c) for c in chain)))
