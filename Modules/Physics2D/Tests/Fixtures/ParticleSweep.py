# Swept circles against static 2D shapes, as the particle collision is expected to answer them:
# the first time on a fine grid (refined by bisection) at which the particle's centre comes within
# the time-of-impact target (max(0.005, radius + skin - 0.015)) of a shape's core, the contact
# normal from the core toward the centre there, the separation (signed core distance - radius -
# skin) and the push-out min(0.2, max(0, -0.2 (s + 0.005))) along the normal.
# Input lines: "box cx cy hx hy angle", "circle cx cy r", "particle sx sy ex ey r".
# Output per particle: "hit shape t px py nx ny incidence", "miss margin", or "tie" when two
# shapes are met within 1e-3 of each other in time.
import sys
import numpy as np

SKIN_BOX = 0.01
LINEAR_SLOP = 0.005


def box_core_distance(p, box):
    cx, cy, hx, hy, angle = box
    c, s = np.cos(angle), np.sin(angle)
    d = p - np.array([cx, cy])[..., :]
    local = np.stack([c * d[..., 0] + s * d[..., 1], -s * d[..., 0] + c * d[..., 1]], axis=-1)
    q = np.abs(local) - np.array([hx, hy])
    outside = np.linalg.norm(np.maximum(q, 0.0), axis=-1)
    inside = np.minimum(np.max(q, axis=-1), 0.0)
    return outside + inside


def box_normal(p, box):
    cx, cy, hx, hy, angle = box
    c, s = np.cos(angle), np.sin(angle)
    d = p - np.array([cx, cy])
    local = np.array([c * d[0] + s * d[1], -s * d[0] + c * d[1]])
    closest = np.clip(local, [-hx, -hy], [hx, hy])
    if np.all(np.abs(local) <= [hx, hy]):
        q = np.abs(local) - np.array([hx, hy])
        axis = int(np.argmax(q))
        n = np.zeros(2)
        n[axis] = np.sign(local[axis]) if local[axis] != 0 else 1.0
    else:
        n = local - closest
        n /= np.linalg.norm(n)
    return np.array([c * n[0] - s * n[1], s * n[0] + c * n[1]])


def main():
    shapes, particles = [], []
    for line in open(sys.argv[1]):
        parts = line.split()
        if not parts:
            continue
        values = [float(v) for v in parts[1:]]
        if parts[0] == "particle":
            particles.append(values)
        else:
            shapes.append((parts[0], values))
    grid = np.linspace(0.0, 1.0, 20001)
    for sx, sy, ex, ey, r in particles:
        start, end = np.array([sx, sy]), np.array([ex, ey])
        points = start[None, :] + grid[:, None] * (end - start)[None, :]
        best = None
        times = []
        margin = np.inf
        for index, (kind, values) in enumerate(shapes):
            if kind == "box":
                dist = box_core_distance(points, values)
                skin = SKIN_BOX
            else:
                dist = np.linalg.norm(points - np.array(values[:2]), axis=-1) - values[2]
                skin = 0.0
            target = max(LINEAR_SLOP, r + skin - 3.0 * LINEAR_SLOP)
            below = np.nonzero(dist <= target)[0]
            margin = min(margin, float(np.min(dist - target)))
            if len(below) == 0:
                continue
            i = below[0]
            if i == 0:
                t = 0.0
            else:
                lo, hi = grid[i - 1], grid[i]
                for _ in range(40):
                    mid = 0.5 * (lo + hi)
                    p = start + mid * (end - start)
                    d = box_core_distance(p[None, :], values)[0] if kind == "box" else np.linalg.norm(p - np.array(values[:2])) - values[2]
                    if d <= target:
                        hi = mid
                    else:
                        lo = mid
                t = hi
            times.append(t)
            if best is None or t <= best[1]:
                best = (index, t, kind, values, skin)
        if best is None:
            print("miss %.6f" % margin)
            continue
        times.sort()
        if len(times) > 1 and times[1] - times[0] < 1e-3:
            # Two shapes met at about the same time (both at the start, say): either may answer.
            print("tie")
            continue
        index, t, kind, values, skin = best
        p = start + t * (end - start)
        if kind == "box":
            n = box_normal(p, values)
            sep = box_core_distance(p[None, :], values)[0] - r - skin
        else:
            d = p - np.array(values[:2])
            n = d / np.linalg.norm(d)
            sep = np.linalg.norm(d) - values[2] - r
        if sep < 1.1920929e-6:
            p = p + n * min(0.2, max(0.0, -0.2 * (sep + LINEAR_SLOP)))
        travel = end - start
        length = np.linalg.norm(travel)
        incidence = abs(np.dot(travel / length, n)) if length > 1e-5 else 1.0
        print("hit %d %.7f %.7f %.7f %.7f %.7f %.4f" % (index, t, p[0], p[1], n[0], n[1], incidence))


main()
