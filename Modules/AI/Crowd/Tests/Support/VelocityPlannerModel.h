/*
 * Carries a Python program as C++ text, in which one Planner object turns an agent's surroundings
 * into a chosen velocity. prepare sets the agent's frame and size and empties the three obstacle
 * lists; the add_ methods then move world shapes into that frame, flatten them to x and z and fill
 * the lists. sample tries rings of candidate velocities, has evaluate score them, recentres on the
 * cheapest with half the radius, and turns the last one back to world space. Call prepare before
 * each sample: prepare_sampling appends three values to every band in place, and evaluate unpacks
 * exactly eight per band.
 */
#pragma once
// A NumPy float32 model of the avoiding agents' velocity planner, written from its rules: the
// agent's frame, discs, sliced capsules and box bands, walls, the sample score and the ring
// passes. Tests append a main of their own to this Python text.

namespace morix::test
{
// The raw string ends only at )PY", so the Python must not contain that sequence. Constants are
// wrapped in f32 to keep the arithmetic in single precision. Circles, bands and walls each stop at
// capacity, and further entries are dropped silently, so the order of adding matters. In evaluate
// the earliest hit sets the penalty: a disc already overlapped, with roots -0.25 and 1, counts as
// a hit at 0.5; a wall reached at 1 counts as 2; a band's time is halved at its middle and kept
// whole at its ends. With no circles and no walls, sample returns the desired velocity and zero
// samples.
inline const char* const kVelocityPlannerModel = R"PY(
import sys
import numpy as np

f32 = np.float32
ZERO, ONE, HALF, TWO = f32(0), f32(1), f32(0.5), f32(2)
FMAX = f32(3.4028235e38)
np.seterr(all="ignore")


def vec(values):
    return np.array(values, dtype=f32)


def rotation(q):
    x, y, z, w = (f32(v) for v in q)
    return np.array(
        [
            [ONE - TWO * (y * y + z * z), TWO * (x * y - z * w), TWO * (x * z + y * w)],
            [TWO * (x * y + z * w), ONE - TWO * (x * x + z * z), TWO * (y * z - x * w)],
            [TWO * (x * z - y * w), TWO * (y * z + x * w), ONE - TWO * (x * x + y * y)],
        ],
        dtype=f32,
    )


class Planner:
    def __init__(self, capacity, side):
        self.capacity = capacity
        self.side = f32(side)

    def prepare(self, position, q, radius, height):
        # The frame takes world points to the agent's: R^T (w - p).
        self.rt = rotation(q).T.copy()
        self.origin = vec(position)
        self.radius = f32(radius)
        self.height = f32(height)
        self.circles = []
        self.bands = []
        self.walls = []

    def local3(self, w):
        return (self.rt @ (vec(w) - self.origin)).astype(f32)

    def local_vector3(self, v):
        return (self.rt @ vec(v)).astype(f32)

    def point(self, w):
        p = self.local3(w)
        return vec([p[0], p[2]])

    def vector(self, v):
        p = self.local_vector3(v)
        return vec([p[0], p[2]])

    def world(self, v2):
        return (self.rt.T @ vec([v2[0], 0.0, v2[1]])).astype(f32)

    def circle(self, p, v, r, w):
        if len(self.circles) < self.capacity:
            self.circles.append((p, v, f32(r), f32(w)))

    def band(self, p, q, v, half_width):
        if len(self.bands) < self.capacity:
            self.bands.append([p, q, v, f32(half_width), ONE])

    def add_circle(self, position, velocity, radius, weight):
        self.circle(self.point(position), self.vector(velocity), f32(radius) + self.radius, weight)

    def add_wall(self, a, b):
        if len(self.walls) >= self.capacity:
            return
        p, q = self.point(a), self.point(b)
        d = q - p
        dd = d[0] * d[0] + d[1] * d[1]
        if dd != ZERO:
            t = -(p[0] * d[0] + p[1] * d[1]) / dd
            t = t if t > ZERO else ZERO
            t = t if t < ONE else ONE
            e = p + d * t
            dist = e[0] * e[0] + e[1] * e[1]
        else:
            dist = p[0] * p[0] + p[1] * p[1]
        if dist < f32(0.0025):
            length = np.sqrt(dd)
            n = d / length if length > f32(0.00001) else vec([0, 0])
            m = vec([-n[1], n[0]])
            push = f32(0.025) - (m[0] * q[0] + m[1] * q[1])
            push = push if push > ZERO else ZERO
            p = p + m * push
            q = q + m * push
        elif (-p[0]) * d[1] - (-p[1]) * d[0] < ZERO:
            return
        self.walls.append((p, q))

    # The capsule's cut by the band 0 .. own height, in the agent's frame.
    def slice_capsule(self, c, e, a):
        r = e[2] if e[2] > e[0] else e[0]
        h = e[1] - r
        h = h if h > ZERO else ZERO
        if a[1] < ZERO:
            a = -a
        bot, top = c - a * h, c + a * h
        ybot, ytop = c[1] - a[1] * h, c[1] + a[1] * h
        length = ytop - ybot
        upright = a[1] > f32(0.99)
        ymin, ymax = ZERO, self.height

        def lerp(u):
            u = u if u > ZERO else ZERO
            u = u if u < ONE else ONE
            p = bot * (ONE - u) + top * u
            return vec([p[0], p[2]])

        b2, t2 = vec([bot[0], bot[2]]), vec([top[0], top[2]])
        reach = (ONE - a[1]) * r
        if ybot > ymax:
            d = ybot - ymax
            if d > r:
                return [], ZERO
            radius = np.sqrt(r * r - d * d)
            if upright:
                return [b2], radius
            if r > ytop - ymax:
                return [b2, t2], radius
            return [b2, lerp((reach + d) / length)], radius
        if ymin > ytop:
            d = ymin - ytop
            if d > r:
                return [], ZERO
            radius = np.sqrt(r * r - d * d)
            if upright:
                return [t2], radius
            if r > ymin - ybot:
                return [t2, b2], radius
            return [t2, lerp((ymin - ybot - reach) / length)], radius
        p0 = lerp((ymin - ybot - reach) / length) if ymin > ybot else b2
        p1 = lerp((ymax - ybot + reach) / length) if ytop > ymax else t2
        return [p0, p1], r

    def add_capsule(self, centre, extents, axis, velocity):
        points, r = self.slice_capsule(self.local3(centre), vec(extents), self.local_vector3(axis))
        if not points:
            return
        v = self.vector(velocity)
        for p in points:
            self.circle(p, v, self.radius + r, 1)
        if len(points) == 2:
            self.band(points[0], points[1], v, self.radius + r)

    def box_hull(self, corners, ymin=None, ymax=None):
        if ymin is None:
            ymin, ymax = ZERO, self.height
        points = [vec([c[0], c[2]]) for c in corners if ymin < c[1] < ymax]
        edges = [(0, 1), (1, 3), (3, 2), (2, 0), (4, 5), (5, 7), (7, 6), (6, 4), (0, 4), (1, 5), (2, 6), (3, 7)]
        for i, j in edges:
            # U the first end when it is strictly higher, else the second.
            u, l = (corners[i], corners[j]) if corners[i][1] > corners[j][1] else (corners[j], corners[i])
            for y in (ymax, ymin):
                if l[1] < y < u[1]:
                    p = l + (u - l) * ((y - l[1]) / (u[1] - l[1]))
                    points.append(vec([p[0], p[2]]))
        points.sort(key=lambda p: (float(p[0]), float(p[1])))

        def cross(a, b, p):
            return (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0])

        out = []
        for p in points:
            while len(out) >= 2 and cross(out[-2], out[-1], p) >= ZERO:
                out.pop()
            out.append(p)
        floor = len(out) + 1
        for p in reversed(points[:-1]):
            while len(out) >= floor and cross(out[-2], out[-1], p) >= ZERO:
                out.pop()
            out.append(p)
        if len(points) < 2:
            return []
        return out[:-1]

    def add_box(self, centre, extents, xa, ya, za, velocity):
        c = self.local3(centre)
        e = vec(extents)
        axes = [self.local_vector3(xa), self.local_vector3(ya), self.local_vector3(za)]
        corners = []
        for k in range(8):
            s = [e[0] if k & 1 else -e[0], e[1] if k & 2 else -e[1], e[2] if k & 4 else -e[2]]
            corners.append(c + axes[0] * s[0] + axes[1] * s[1] + axes[2] * s[2])
        hull = self.box_hull(corners)
        n = len(hull)
        if n < 3:
            return
        moved = []
        for i in range(n):
            d = n - 1 if i == 0 else i - 1
            normal = vec([-(hull[i][1] - hull[d][1]), hull[i][0] - hull[d][0]])
            length = np.sqrt(normal[0] * normal[0] + normal[1] * normal[1])
            normal = normal / length if length > f32(0.00001) else vec([0, 0])
            moved.append((d, hull[d] + normal * self.radius, hull[i] + normal * self.radius))
        moved = {d: (a, b) for d, a, b in moved}
        v = self.vector(velocity)

        def relevant(d):
            i = (d + 1) % n
            a, b = hull[d], hull[i]
            if (b[0] - a[0]) * (-a[1]) - (b[1] - a[1]) * (-a[0]) >= ZERO:
                return True
            e0, e1 = moved[d]
            dd = e1 - e0
            ll = dd[0] * dd[0] + dd[1] * dd[1]
            t = ZERO
            if ll > ZERO:
                t = -(e0[0] * dd[0] + e0[1] * dd[1]) / ll
                t = t if t > ZERO else ZERO
                t = t if t < ONE else ONE
            p = e0 + dd * t
            return p[0] * p[0] + p[1] * p[1] < f32(0.0025)

        for i in range(n):
            d = n - 1 if i == 0 else i - 1
            if relevant(d):
                self.band(hull[d], hull[i], v, self.radius)
                self.circle(hull[i], v, self.radius, 1)
            elif relevant(i):
                self.circle(hull[i], v, self.radius, 1)

    def prepare_sampling(self, preset, max_speed, horizon):
        for band in self.bands:
            p, q = band[0], band[1]
            band_centre = (p + q) * HALF
            d = q - p
            length = np.sqrt(d[0] * d[0] + d[1] * d[1])
            if length < f32(0.000001):
                band += [band_centre, vec([0, 0]), ZERO]
            else:
                band += [band_centre, d / length, length * HALF]
        self.preset = preset
        self.horizon = f32(horizon)
        self.inv_horizon = ONE / f32(horizon)
        self.inv_speed = ONE / f32(max_speed)

    @staticmethod
    def disc_times(vab, pos, radius):
        # vab: (n, m, 2) relative velocities; pos (m, 2); radius (m): the times, or -1 for none.
        a = vab[..., 0] * vab[..., 0] + vab[..., 1] * vab[..., 1]
        b = vab[..., 0] * pos[:, 0] + vab[..., 1] * pos[:, 1]
        e = (pos[:, 0] * pos[:, 0] + pos[:, 1] * pos[:, 1]) - radius * radius
        disc = b * b - a * e
        root = np.sqrt(np.where(disc >= ZERO, disc, ZERO))
        t = (b - root) / a
        t2 = (b + root) / a
        t = np.where((t < ZERO) & (t2 > ZERO), f32(-2) * t / t2, t)
        return np.where((a < f32(0.0001)) | (disc < ZERO), f32(-1), t)

    def evaluate(self, cands, vel, dvel):
        n = len(cands)
        tmin = np.full(n, self.horizon, dtype=f32)

        def lower(t):
            ok = (t >= ZERO) & (t < tmin[:, None])
            return np.minimum(tmin, np.min(np.where(ok, t, FMAX), axis=1))

        if self.circles:
            pos = np.array([c[0] for c in self.circles], dtype=f32)
            cv = np.array([c[1] for c in self.circles], dtype=f32)
            rad = np.array([c[2] for c in self.circles], dtype=f32)
            w = np.array([c[3] for c in self.circles], dtype=f32)
            mix = vel[None, :] * (ONE - w)[:, None] + cv * w[:, None]
            vab = cands[:, None, :] - mix[None, :, :]
            tmin = lower(self.disc_times(vab, pos, rad))
        for band in self.bands:
            p, q, bv, half_width, w, centre, direction, half_length = band
            vab = cands - (vel * (ONE - w) + bv * w)
            if half_length < f32(0.000001):
                t = self.disc_times(vab[:, None, :], centre[None, :], np.array([half_width], dtype=f32))[:, 0]
                tmin = np.where((t >= ZERO) & (t < tmin), t, tmin)
                continue
            o = -centre
            entry = np.full(n, -FMAX, dtype=f32)
            exit_ = np.full(n, FMAX, dtype=f32)
            counted = np.zeros(n, dtype=bool)
            normal = vec([-direction[1], direction[0]])
            for axis, half in ((direction, half_length), (normal, half_width)):
                off = o[0] * axis[0] + o[1] * axis[1]
                s = vab[:, 0] * axis[0] + vab[:, 1] * axis[1]
                moving = np.abs(s) > f32(0.000001)
                t0 = (-half - off) / s
                t1 = (half - off) / s
                lo = np.where(moving, np.minimum(t0, t1), -FMAX)
                hi = np.where(moving, np.maximum(t0, t1), FMAX)
                entry = np.maximum(entry, lo)
                exit_ = np.minimum(exit_, hi)
                counted |= moving
            t = np.where((entry < ZERO) & (exit_ > ZERO), f32(-2) * entry / exit_, entry)
            edge = q - p
            ee = edge[0] * edge[0] + edge[1] * edge[1]
            if ee != ZERO:
                hx = vab[:, 0] * t - p[0]
                hz = vab[:, 1] * t - p[1]
                u = (hx * edge[0] + hz * edge[1]) / ee
                u = np.where(u > ZERO, np.where(u < ONE, u, ONE), ZERO)
            else:
                u = np.zeros(n, dtype=f32)
            side = ONE - TWO * u
            t = t * (HALF + HALF * side * side)
            ok = (entry <= exit_) & counted & (t >= ZERO) & (t < tmin)
            tmin = np.where(ok, t, tmin)
        for p, q in self.walls:
            d = q - p
            den = d[0] * cands[:, 1] - d[1] * cands[:, 0]
            wx, wz = -p[0], -p[1]
            t = (d[1] * wx - d[0] * wz) / den
            s = (wx * cands[:, 1] - wz * cands[:, 0]) / den
            hit = (np.abs(den) >= f32(0.000001)) & (t >= ZERO) & (s >= ZERO) & (s <= ONE)
            time = np.where(hit, t, FMAX) / HALF
            tmin = np.where(time < tmin, time, tmin)
        bias, dw, cw, iw = self.preset[:4]
        dd = cands - dvel
        dc = cands - vel
        return (
            dw * np.sqrt(dd[:, 0] * dd[:, 0] + dd[:, 1] * dd[:, 1]) * self.inv_speed
            + cw * np.sqrt(dc[:, 0] * dc[:, 0] + dc[:, 1] * dc[:, 1]) * self.inv_speed
            + iw / (tmin * self.inv_horizon + f32(0.1))
        )

    def sample(self, vel, dvel, preset, max_speed, horizon):
        max_speed, horizon = f32(max_speed), f32(horizon)
        if horizon < f32(0.00001):
            return vec(dvel), 0
        if not self.walls and not self.circles:
            return vec(dvel), 0
        if max_speed < f32(0.00001):
            return vec([0, 0, 0]), 0
        self.prepare_sampling(preset, max_speed, horizon)
        vl, dl = self.vector(vel), self.vector(dvel)
        bias = preset[0]
        divisions = min(max(int(preset[4]), 1), 7)
        rings = min(max(int(preset[5]), 1), 3)
        da = TWO * f32(3.14159265358979) / f32(divisions)
        a0 = f32(np.arctan2(np.float64(dl[1]), np.float64(dl[0])))
        pattern = [vec([0, 0])]
        for j in range(rings):
            r = f32(rings - j) / f32(rings)
            a = a0 + (HALF * da if j % 2 else ZERO)
            for _ in range(divisions):
                pattern.append(vec([f32(np.cos(np.float64(a))) * r, f32(np.sin(np.float64(a))) * r]))
                a = f32(a + da)
        pattern = np.array(pattern, dtype=f32)
        cr = (ONE - bias) * max_speed
        centre = vec([dl[0] * bias + self.side * dl[1], dl[1] * bias - self.side * dl[0]])
        limit = (max_speed + f32(0.001)) * (max_speed + f32(0.001))
        count = 0
        for k in range(1, int(preset[6]) + 1):
            cands = centre[None, :] + pattern * cr
            keep = (cands[:, 0] * cands[:, 0] + cands[:, 1] * cands[:, 1]) <= limit
            if k == 1:
                cands[0] = dl
                keep[0] = True
            cands = cands[keep]
            count += len(cands)
            best = vec([0, 0])
            if len(cands):
                penalty = self.evaluate(cands, vl, dl)
                penalty = np.where(np.isnan(penalty), np.inf, penalty)
                i = int(np.argmin(penalty))
                # A penalty must be strictly below the largest float to count.
                if penalty[i] < FMAX:
                    best = cands[i]
            centre = best
            cr = cr * HALF
        return self.world(centre), count


)PY";
} // namespace morix::test
