"""A NumPy model of the trail module's rings in float32: the per-particle draws for the lifetime
(seed + 0x34BBAB1B) and the ratio (seed + 0x8ABFF360), the clock, the strict expiry against the
oldest point, the squared distance test against the newest, world-space recording of a local
system, and the growth that doubles every ring at once, oldest points first.

Usage:
  TrailRingReference.py <seed> <output>

One block a scenario:
  scenario <id> <particles> <steps> <dt> <ratio> <minVertexDistance> <lifetime min> <lifetime max>
           <sizeAffectsLifetime> <size3D> <worldSpace> <systemInWorld>
  matrix <16, column major>
  particle <seed> <invLifetime> <size x y z>          (one line a particle)
  step <positions and ages: x y z age per particle>   (one line a step, before its update)
  check <step> <ring length>                          (after that step's update, every 25 steps)
    ring <particle> <head> <start> <count> <x y z time of the live points, oldest first>
  end
"""
import sys

import numpy as np

F = np.float32


def draw01(seed):
    x = seed & 0xFFFFFFFF
    t = (x ^ (x << 11)) & 0xFFFFFFFF
    w = (x * 1790253981 + 1900727103) & 0xFFFFFFFF
    out = w ^ (w >> 19) ^ t ^ (t >> 8)
    step = np.frombuffer(np.uint32(0x34000001).tobytes(), dtype=np.float32)[0]
    return F(F(out & 0x7FFFFF) * step)


def transform(m, p):
    out = []
    for r in range(3):
        v = F(F(F(F(m[r] * p[0]) + F(m[4 + r] * p[1])) + F(m[8 + r] * p[2])) + m[12 + r])
        out.append(v)
    return out


def scenario(rng, index, out, ratio, size_affects, size3d, world_space, system_world):
    n, steps = 12, 500
    dt = F(1.0 / 30.0)
    min_distance = F(rng.choice([0.0, 0.05, 0.3]))
    lo, hi = sorted([F(rng.uniform(0.05, 1.0)), F(rng.uniform(0.05, 1.0))])
    if rng.random() < 0.5:
        lo = hi
    q = rng.normal(size=4)
    q /= np.linalg.norm(q)
    x, y, z, w = q
    rot = np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)],
                    [2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
                    [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)]])
    m = np.eye(4)
    m[:3, :3] = rot * rng.uniform(0.5, 2.0)
    m[:3, 3] = rng.uniform(-5, 5, 3)
    matrix = [F(v) for v in m.T.ravel()]
    seeds = [int(rng.integers(0, 2 ** 32)) for _ in range(n)]
    inv = [F(1.0 / rng.uniform(1.0, 6.0)) for _ in range(n)]
    sizes = [[F(v) for v in rng.uniform(0.3, 3.0, 3)] for _ in range(n)]
    pos = [[F(v) for v in rng.uniform(-2, 2, 3)] for _ in range(n)]
    vel = [[F(v) for v in rng.uniform(-1.5, 1.5, 3)] for _ in range(n)]
    age = [F(rng.uniform(0, 60)) for _ in range(n)]
    out.write("scenario %d %d %d %r %r %r %r %r %d %d %d %d\n" % (index, n, steps, float(dt), float(ratio), float(min_distance),
                                                                 float(lo), float(hi), size_affects, size3d, world_space, system_world))
    out.write("matrix " + " ".join(repr(float(v)) for v in matrix) + "\n")
    for i in range(n):
        out.write("particle %d %r %s\n" % (seeds[i], float(inv[i]), " ".join(repr(float(v)) for v in sizes[i])))
    ring = 4
    head = [ring - 1] * n
    start = [0] * n
    count = [0] * n
    points = [[None] * ring for _ in range(n)]
    clock = F(0.0)
    d2 = F(min_distance * min_distance)
    for s in range(steps):
        # Motion before the update: particles stop now and then so that the distance test bites.
        for i in range(n):
            if rng.random() < 0.2:
                continue
            pos[i] = [F(pos[i][k] + F(vel[i][k] * dt)) for k in range(3)]
            age[i] = F(min(F(age[i] + F(inv[i] * F(dt * F(100.0)))), F(100.00001)))
            if age[i] >= 100.0 and rng.random() < 0.3:
                age[i] = F(rng.uniform(0, 10))
        out.write("step " + " ".join("%r %r %r %r" % (float(p[0]), float(p[1]), float(p[2]), float(a)) for p, a in zip(pos, age)) + "\n")
        clock = F(clock + dt)
        now = clock
        for i in range(n):
            if count[i]:
                r1 = draw01(seeds[i] + 0x34BBAB1B)
                span = F(lo + F(F(hi - lo) * r1)) if lo != hi else hi
                if size_affects:
                    span = F(span * (max(sizes[i]) if size3d else sizes[i][0]))
                life = F(span / inv[i])
                while count[i] > 0 and now > F(points[i][start[i]][3] + life):
                    start[i] = (start[i] + 1) % ring
                    count[i] -= 1
            if ratio == 0 or draw01(seeds[i] + 0x8ABFF360) > ratio or age[i] >= 100.0:
                continue
            p = list(pos[i])
            if world_space and not system_world:
                p = transform(matrix, p)
            if count[i]:
                qp = points[i][head[i]]
                dx, dy, dz = F(p[0] - qp[0]), F(p[1] - qp[1]), F(p[2] - qp[2])
                if not d2 < F(F(F(dx * dx) + F(dy * dy)) + F(dz * dz)):
                    continue
            if count[i] == ring:
                grown = 2 * ring
                for j in range(n):
                    live = [points[j][(start[j] + k) % ring] for k in range(count[j])]
                    points[j] = live + [None] * (grown - len(live))
                    start[j] = 0
                    head[j] = (count[j] - 1) % grown
                ring = grown
            head[i] = (head[i] + 1) % ring
            points[i][head[i]] = (p[0], p[1], p[2], now)
            count[i] += 1
        if (s + 1) % 25 == 0:
            out.write("check %d %d\n" % (s, ring))
            for i in range(n):
                live = [points[i][(start[i] + k) % ring] for k in range(count[i])]
                out.write("ring %d %d %d %d %s\n" % (i, head[i], start[i], count[i],
                                                     " ".join(repr(float(v)) for pt in live for v in pt)))
    out.write("end\n")


def main():
    rng = np.random.default_rng(int(sys.argv[1]))
    with open(sys.argv[2], "w") as out:
        index = 0
        for ratio in (0.0, 0.5, 1.0):
            for size_affects, size3d in ((0, 0), (1, 0), (1, 1)):
                for world_space, system_world in ((0, 0), (1, 0), (1, 1)):
                    scenario(rng, index, out, F(ratio), size_affects, size3d, world_space, system_world)
                    index += 1


if __name__ == "__main__":
    main()
