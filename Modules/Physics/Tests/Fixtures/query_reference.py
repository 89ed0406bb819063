"""Independent reference for scene ray queries over several shapes.

  query_reference.py rays FILE   lines "shape <id> <kind> px py pz qx qy qz qw <size...>" with
                                 kind sphere (radius), box (hx hy hz) or capsule (radius
                                 halfheight, along local X), then "ray ox oy oz dx dy dz tmax";
                                 prints per ray "<count>" followed by "<id> t px py pz nx ny nz"
                                 for every shape the ray enters within tmax, nearest first (a
                                 ray starting inside a shape does not hit it)
  query_reference.py overlaps FILE  the same "shape" lines (spheres and boxes), then "probe
                                 <kind> px py pz qx qy qz qw <size...>" with kind sphere or box,
                                 or "probe capsule ax ay az bx by bz radius"; prints per probe one
                                 word per shape: 1 overlapping, 0 apart, ? near touching
                                 (separating axes for boxes, closest points otherwise)
  query_reference.py casts FILE  "shape <id> sphere px py pz 0 0 0 1 radius" lines, then "cast
                                 ax ay az bx by bz radius dx dy dz tmax": the capsule from a to b
                                 swept along d against every sphere (a ray from the sphere's
                                 centre along -d against the capsule grown by its radius); prints
                                 per cast "<count>" then "<id> t nx ny nz" nearest first, the
                                 normal on the sphere facing the capsule
  query_reference.py boxcasts FILE  the same sphere lines, then "boxcast cx cy cz qx qy qz qw hx
                                 hy hz dx dy dz tmax": the box (edges rounded by the physics
                                 layer's margin of min(0.04, 0.2 x its smallest half extent))
                                 swept along d against every sphere by conservative advancement
                                 of the sphere's centre along -d in the box's frame; prints per
                                 cast "<count>" (or "?" when it starts within 2e-3 of a sphere or
                                 grazes one) then "<id> t nx ny nz" nearest first, the normal on
                                 the sphere facing the box
  query_reference.py filter FILE  lines "case <ignored> <trigger> <hittriggers> <detectionoff>
                                 <names> <ignoring> <layer> <mask>" (flags 0 or 1): the shape's
                                 actor is the ignored one, it is a trigger, the query hits
                                 triggers, its body's detection is off, the query names a
                                 collider, that collider ignores the shape's; prints per case 1
                                 when the pre-filter lets the shape through, else 0, taking its
                                 rules in order
  query_reference.py particles FILE  "shape <id> <kind> ..." lines (spheres and boxes, as
                                 for rays) that the particles may hit, then "particle sx sy sz
                                 ex ey ez radius": each particle's sphere, a skin of 0.151 r
                                 smaller, swept from its start a skin past its movement, against
                                 the shapes by closed form (spheres) or a fine sampling of the
                                 path and bisection (boxes, their edges rounded by the physics
                                 layer's margin of min(0.04, 0.2 x the smallest half extent));
                                 prints per particle "-" (no hit),
                                 "?" (grazes a shape, touches at the start within 2e-3, or
                                 starts where the way out is ambiguous) or
                                 "<id> <at|in> nx ny nz px py pz" (in: starting inside), the
                                 normal out of the shape and the
                                 centre a skin short of where the sphere stops; a particle
                                 starting inside reports the normal into the shape and the
                                 centre pushed out by its depth and the skin
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from collider_reference import ray_box, ray_capsule, rotation  # noqa: E402


def ray_sphere(o, d, r, tmax):
    if np.dot(o, o) <= r * r:
        return None
    b = np.dot(o, d)
    c = np.dot(o, o) - r * r
    disc = b * b - c
    if disc < 0:
        return None
    t = -b - np.sqrt(disc)
    if t < 0 or t > tmax:
        return None
    p = o + d * t
    return t, p, p / r


def run_rays(lines):
    shapes = []
    for line in lines:
        parts = line.split()
        if parts[0] == "shape":
            p = np.array([float(v) for v in parts[3:6]])
            R = rotation([float(v) for v in parts[6:10]])
            shapes.append((parts[1], parts[2], p, R, [float(v) for v in parts[10:]]))
            continue
        values = [float(v) for v in parts[1:]]
        ow, dw, tmax = np.array(values[0:3]), np.array(values[3:6]), values[6]
        hits = []
        for ident, kind, p, R, size in shapes:
            o, d = R.T @ (ow - p), R.T @ dw
            if kind == "sphere":
                hit = ray_sphere(o, d, size[0], tmax)
            elif kind == "box":
                hit = ray_box(o, d, np.array(size), tmax)
            else:
                hit = ray_capsule(o, d, size[0], size[1], tmax)
            if hit is not None:
                t, point, normal = hit
                hits.append((t, ident, R @ point + p, R @ normal))
        hits.sort(key=lambda h: h[0])
        print(len(hits))
        for t, ident, point, normal in hits:
            print(ident, repr(float(t)), *(repr(float(v)) for v in point), *(repr(float(v)) for v in normal))


def box_point_distance(p, R, h, point):
    local = R.T @ (point - p)
    return np.linalg.norm(local - np.clip(local, -h, h))


def segment_box_distance(a, b, p, R, h):
    # Convex in the parameter: a fine sampling then a local refinement.
    ts = np.linspace(0.0, 1.0, 2001)
    pts = a[None, :] + (b - a)[None, :] * ts[:, None]
    local = (pts - p) @ R
    d = np.linalg.norm(local - np.clip(local, -h, h), axis=1)
    return float(d.min())


def segment_point_distance(a, b, point):
    ab = b - a
    denom = np.dot(ab, ab)
    t = 0.0 if denom == 0 else np.clip(np.dot(point - a, ab) / denom, 0.0, 1.0)
    return np.linalg.norm(a + ab * t - point)


def box_box_separation(p1, R1, h1, p2, R2, h2):
    """The largest gap over the 15 separating axes (negative when overlapping)."""
    axes = [R1[:, i] for i in range(3)] + [R2[:, i] for i in range(3)]
    for i in range(3):
        for j in range(3):
            c = np.cross(R1[:, i], R2[:, j])
            n = np.linalg.norm(c)
            if n > 1e-6:
                axes.append(c / n)
    gap = -np.inf
    d = p2 - p1
    for axis in axes:
        r1 = np.sum(h1 * np.abs(R1.T @ axis))
        r2 = np.sum(h2 * np.abs(R2.T @ axis))
        gap = max(gap, abs(np.dot(d, axis)) - r1 - r2)
    return gap


def run_overlaps(lines):
    shapes = []
    for line in lines:
        parts = line.split()
        kind = parts[2] if parts[0] == "shape" else parts[1]
        if parts[0] == "probe" and kind == "capsule":
            values = [float(v) for v in parts[2:]]
            a, b, radius = np.array(values[0:3]), np.array(values[3:6]), values[6]
        p = np.array([float(v) for v in parts[2 + (parts[0] == "shape"):5 + (parts[0] == "shape")]])
        R = rotation([float(v) for v in parts[5 + (parts[0] == "shape"):9 + (parts[0] == "shape")]])
        size = [float(v) for v in parts[9 + (parts[0] == "shape"):]] if kind != "capsule" else [radius]
        if parts[0] == "shape":
            shapes.append((kind, p, R, size))
            continue
        words = []
        for skind, sp, sR, ssize in shapes:
            if kind == "box" and skind == "box":
                gap = box_box_separation(p, R, np.array(size), sp, sR, np.array(ssize))
            elif kind == "box":
                gap = box_point_distance(p, R, np.array(size), sp) - ssize[0]
            elif kind == "sphere" and skind == "box":
                gap = box_point_distance(sp, sR, np.array(ssize), p) - size[0]
            elif kind == "sphere":
                gap = np.linalg.norm(p - sp) - size[0] - ssize[0]
            else:
                if skind == "box":
                    gap = segment_box_distance(a, b, sp, sR, np.array(ssize)) - size[0]
                else:
                    gap = segment_point_distance(a, b, sp) - size[0] - ssize[0]
            # The physics layer rounds box edges and corners by its collision margin (0.04), so
            # pairs with a box within 0.03 of touching are left undecided.
            band = 0.03 if "box" in (kind, skind) else 1e-3
            words.append("?" if abs(gap) < band else ("1" if gap < 0 else "0"))
        print(" ".join(words))


def run_casts(lines):
    spheres = []
    for line in lines:
        parts = line.split()
        if parts[0] == "shape":
            spheres.append((parts[1], np.array([float(v) for v in parts[3:6]]), float(parts[10])))
            continue
        v = [float(x) for x in parts[1:]]
        a, b, r, d, tmax = np.array(v[0:3]), np.array(v[3:6]), v[6], np.array(v[7:10]), v[10]
        axis = b - a
        length = np.linalg.norm(axis)
        m = (a + b) / 2
        if length > 0:
            x = axis / length
            helper = np.array([0.0, 0.0, 1.0]) if abs(x[2]) < 0.9 else np.array([1.0, 0.0, 0.0])
            y = np.cross(helper, x)
            y /= np.linalg.norm(y)
            R = np.column_stack([x, y, np.cross(x, y)])
        else:
            R = np.eye(3)
        hits = []
        for ident, c, radius in spheres:
            o, dl = R.T @ (c - m), R.T @ (-d)
            hit = ray_capsule(o, dl, r + radius, length / 2, tmax)
            if hit is not None:
                t, point, normal = hit
                hits.append((t, ident, -(R @ normal)))
        hits.sort(key=lambda h: h[0])
        print(len(hits))
        for t, ident, normal in hits:
            print(ident, repr(float(t)), *(repr(float(x)) for x in normal))


def run_filter(lines):
    for line in lines:
        v = [int(x) for x in line.split()[1:]]
        ignored, trigger, hit_triggers, detection_off, names, ignoring, layer, mask = v
        if ignored:
            verdict = 0
        elif trigger and not hit_triggers:
            verdict = 0
        elif detection_off:
            verdict = 0
        elif names and ignoring:
            verdict = 0
        elif not (mask >> (layer & 0xFF)) & 1:
            verdict = 0
        else:
            verdict = 1
        print(verdict)


def run_boxcasts(lines):
    spheres = []
    for line in lines:
        parts = line.split()
        if parts[0] == "shape":
            spheres.append((parts[1], np.array([float(v) for v in parts[3:6]]), float(parts[10])))
            continue
        v = [float(x) for x in parts[1:]]
        centre, R, h, d, tmax = np.array(v[0:3]), rotation(v[3:7]), np.array(v[7:10]), np.array(v[10:13]), v[13]
        margin = min(0.04, 0.2 * min(h))
        core = h - margin
        hits, unsure = [], False
        for ident, c, radius in spheres:
            o, dl = R.T @ (c - centre), R.T @ (-d)
            reach = radius + margin

            def gap(t):
                q = o + dl * t
                a = np.abs(q) - core
                return np.linalg.norm(np.maximum(a, 0)) + min(np.max(a), 0.0) - reach

            if gap(0.0) < 2e-3:
                unsure = True
                continue
            t, closest, found = 0.0, np.inf, None
            for _ in range(5000):
                g = gap(t)
                closest = min(closest, g)
                if g < 1e-7:
                    found = t
                    break
                t += g
                if t > tmax:
                    break
            if found is None:
                if closest < 2e-3 or abs(gap(tmax)) < 2e-3:
                    unsure = True
                continue
            q = o + dl * found
            toward = np.clip(q, -core, core) - q
            hits.append((found, ident, R @ (toward / np.linalg.norm(toward))))
        if unsure:
            print("?")
            continue
        hits.sort(key=lambda hit: hit[0])
        print(len(hits))
        for t, ident, normal in hits:
            print(ident, repr(float(t)), *(repr(float(x)) for x in normal))


def box_signed_distance(q, h):
    """Signed distance from a point in the box's frame, with the outward direction there."""
    a = np.abs(q) - h
    if np.all(a <= 0):
        axis = int(np.argmax(a))
        n = np.zeros(3)
        n[axis] = 1.0 if q[axis] >= 0 else -1.0
        return a[axis], n
    outside = np.maximum(a, 0) * np.sign(q)
    length = np.linalg.norm(outside)
    return length, outside / length


def box_clearances(points, h):
    """Signed distances of many points (rows) in the box's frame."""
    a = np.abs(points) - h
    outside = np.linalg.norm(np.maximum(a, 0), axis=1)
    return np.where(np.all(a <= 0, axis=1), np.max(a, axis=1), outside)


def particle_against(kind, p, R, size, start, direction, length, rs):
    """(t, normal out of the shape) of the sphere's first contact, t < 0 when starting inside;
    None without contact; "?" when it grazes or starts within the tolerance band."""
    tolerance = 2e-3
    if kind == "sphere":
        rel = start - p
        reach = size[0] + rs
        gap = np.linalg.norm(rel) - reach
        if abs(gap) < tolerance:
            return "?"
        if gap < 0:
            # Deep near the centre every way out is about as short: the layer's penetration
            # solver may take another.
            if np.linalg.norm(rel) < 0.5 * reach:
                return "?"
            return gap, rel / np.linalg.norm(rel)
        along = min(max(-np.dot(rel, direction), 0.0), length)
        if abs(np.linalg.norm(rel + direction * along) - reach) < tolerance:
            return "?"
        b = np.dot(rel, direction)
        disc = b * b - (np.dot(rel, rel) - reach * reach)
        if disc < 0:
            return None
        t = -b - np.sqrt(disc)
        if abs(t - length) < tolerance:
            return "?"
        if t < 0 or t > length:
            return None
        hit = rel + direction * t
        return t, hit / np.linalg.norm(hit)
    h = np.array(size)
    q0 = R.T @ (start - p)
    d = R.T @ direction
    gap, n = box_signed_distance(q0, h)
    gap -= rs
    if abs(gap) < tolerance:
        return "?"
    if gap < 0:
        # Two faces about as near: either is the way out.
        a = np.sort(np.abs(q0) - h)
        if np.all(np.abs(q0) <= h) and a[2] - a[1] < 1e-2:
            return "?"
        return gap, R @ n
    # The first sample of the path inside the grown box, refined by bisection; a path whose
    # clearance only dips into the band, or that ends in it, is unsure.
    samples = np.linspace(0.0, length, 4001)
    clearance = box_clearances(q0 + np.outer(samples, d), h) - rs
    if abs(clearance[-1]) < tolerance:
        return "?"
    crossing = np.nonzero(clearance <= 0)[0]
    if len(crossing) == 0:
        return "?" if np.min(clearance) < tolerance else None
    lo, hi = samples[crossing[0] - 1], samples[crossing[0]]
    for _ in range(60):
        mid = 0.5 * (lo + hi)
        if box_signed_distance(q0 + d * mid, h)[0] - rs > 0:
            lo = mid
        else:
            hi = mid
    return lo, R @ box_signed_distance(q0 + d * lo, h)[1]


def run_particles(lines):
    shapes = []
    for line in lines:
        parts = line.split()
        if parts[0] == "shape":
            p = np.array([float(v) for v in parts[3:6]])
            R = rotation([float(v) for v in parts[6:10]])
            shapes.append((parts[1], parts[2], p, R, [float(v) for v in parts[10:]]))
            continue
        values = [float(v) for v in parts[1:]]
        start, end, r = np.array(values[0:3]), np.array(values[3:6]), values[6]
        movement = end - start
        length = np.linalg.norm(movement)
        direction = movement / length if length > 1e-6 else np.zeros(3)
        skin = 0.151 * r
        rs = max(r - skin, 1e-6)
        best, answer, unsure = np.inf, None, False
        for ident, kind, p, R, size in shapes:
            if kind == "box":
                # The physics layer's boxes: the faces where they are, the edges and corners
                # rounded by its margin (the box shrunk by it, grown by it all round).
                margin = min(0.04, 0.2 * min(size))
                found = particle_against(kind, p, R, [v - margin for v in size], start, direction, length + skin, rs + margin)
            else:
                found = particle_against(kind, p, R, size, start, direction, length + skin, rs)
            if found is None:
                continue
            if isinstance(found, str):
                unsure = True
                continue
            t, n = found
            if not t - skin < best:
                continue
            if t > 0:
                best = t - skin
                answer = (ident, "at", n, start + direction * (t - skin))
                continue
            answer = (ident, "in", -n, start - n * (t - skin))
            break
        if unsure:
            print("?")
        elif answer is None:
            print("-")
        else:
            ident, how, n, point = answer
            print(ident, how, *(repr(float(x)) for x in n), *(repr(float(x)) for x in point))


def main():
    with open(sys.argv[2]) as source:
        lines = [line for line in source.read().splitlines() if line.strip()]
    {"rays": run_rays, "overlaps": run_overlaps, "casts": run_casts, "boxcasts": run_boxcasts, "filter": run_filter, "particles": run_particles}[sys.argv[1]](lines)


if __name__ == "__main__":
    main()
