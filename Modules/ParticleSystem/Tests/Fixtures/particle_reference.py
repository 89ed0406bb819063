"""A NumPy model of the particle store's steps, grown with the particle code.

Usage:
  particle_reference.py sweep <input> <output>
      input: one case a line: <start> <keep trails 0|1> <count> <age>*count <trail count>*count
      output: one line a case: the original slot of every survivor, in slot order.
  The sweep of expired particles: from the group of four holding <start>, each group's
  particles whose age (float32) is above 100 and whose index is below the current count (and,
  when trails keep particles, whose trail count is 0) are removed highest slot first, each by
  copying the last particle into its slot and dropping the count; then the group is examined
  again, until it holds none.

  particle_reference.py step <input> <output>
      input: "duration looping speed delay maxdelta fixed retire angular speedmodifier", then a
      line with the particle count and one line per particle "px py pz vx vy vz mx my mz age
      inv rz wz sm", then a line with the frame count and one delta a line.
      output: one line a frame: "time loops delay backlog playstate stopemitting count", then
      "px py pz age rz" of every particle in slot order.
  The update of a playing system with hand-seeded particles and no emission, all in float32:
  d = max(0, speed) x dt; the step h = d / ceil(d / maxdelta) above maxdelta (the fixed step
  when fixed is not 0); nothing below h = 1e-5. The backlog grows by d and is stepped while it
  is at least the step: the step length follows the backlog rule (at least 1 s, or the
  duration, above 10 s; at least 0.2 s above 5 s), the time advances once no delay remains
  (clamped at the end, or wrapped once per step when looping), a non-looping system stops
  emitting at its end (and stops at once without particles), every particle ages (capped at
  100.00001) and, its module velocity (and with the rotation module its angular velocity) cleared
  first, moves by (velocity + module velocity) x step (x speed modifier), its rotation
  by its angular velocity, the dead are swept, and the delay counts down while the system
  emits and its time was 0 when the update began. With retire, a system without particles
  that stopped emitting stops at the end of the frame.

  particle_reference.py simulate <input> <output>
      input: one case a line, "duration looping prewarm speed lifetime fixed t".
      output: one line a case, "ok time loops backlog accumulator playstate".
  Simulate(t) with a restart on a system without emission: the seek target (0 for a looping
  system and t not 0, which then simulates t in full afterwards, else t); the seek (it fails
  for a non-looping t beyond duration + lifetime; the history is the lifetime plus t modulo the
  fixed step; without prewarm it starts at 0 and lasts at most t; divided by the speed; a
  prewarm's negative start moves on by whole durations; the time is the start modulo the
  duration; the replayed emission leaves the accumulator at 0.0001, or 1.0001 for a prewarm);
  then the fixed-step update over the seek's amount (and over t). A failed seek leaves the
  system stopped at time 0; otherwise it ends paused.

  particle_reference.py transform <input> <output>
      input: three lines "px py pz qx qy qz qw sx sy sz": the parent's local pose, the
      emitter's (a child of the parent) and the custom simulation transform's (a root).
      output: one line for each simulation space (0 local, 1 world, 2 custom) and scaling mode
      (0 hierarchy, 1 local, 2 shape), space first: localToWorld, emitterLocalToWorld and
      worldToLocal (16 floats each, column by column), then emitterScale and shapeScale.
  The emitter's matrices: the hierarchy mode takes the full local-to-world matrix and the
  lossy world scale (the diagonal of the world rotation's transpose times the world rotation
  and scale); the local mode the world rotation and position times the local scale; the shape
  mode the world rotation and position alone, its lossy scale going to the shape. The custom
  space takes the custom transform's matrix, and the emitter's matrix relative to it.

  particle_reference.py clamp <input> <output>
      input: blocks of "case separate simworld moduleworld dampen dragsize dragspeed has3d
      hasscale", "dt d0 d1 d2 d3", "l2w" and "w2l" with 16 floats each (column by column),
      five lines "curve <mode> <scalar> <minScalar> <max keys> <time value in out>* <min keys>
      <time value in out>*" for x, y, z, magnitude and drag, "particles <n>", n lines
      "vx vy vz mx my mz age seed sx sy sz", "end".
      output: one line per particle "vx vy vz" after the update.
  The limit-velocity module's update, in float32: the draws of xorshift128 seeded with the
  particle's seed plus 0x13371337 (limits: x third, y second, z first, magnitude first) and
  plus 0xA6790296 (drag, first); a curve's value at t = age x 0.01 from its keys' Hermite
  segments (float64) times the scalar, or the constants blended by the draw. With dampen > 0
  the share f = 1 - (1 - dampen)^(30 dt) (the power in float64); separately per component (through the upper 3x3 of
  localToWorld in and worldToLocal out when the system is in world space and the module is
  not, the other way round in the opposite case) s + (L - s) f where the limit L is below
  |v|, with v's sign; else the speed pulled the same way along v through the reciprocal
  square root recipe (an exact estimate here, where the engine takes the processor's). Then,
  with a drag scalar not 0, the speed u less area x k x w x dt, never below 0, with area
  pi (size/2)^2 of the largest size axis and w = u^2 each only with its flag. velocity is the
  result less the module velocity.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from curve_reference import hermite_value  # noqa: E402


def sweep(start, keep_trails, ages, trails):
    ages = np.array(ages, dtype=np.float32)
    trails = list(trails)
    slots = list(range(len(ages)))
    count = len(ages)
    group = start - start % 4
    while group < count:
        while True:
            removed = False
            for lane in (3, 2, 1, 0):
                index = group + lane
                if index < start or index >= count or not ages[index] > np.float32(100.0):
                    continue
                if keep_trails and trails[index] != 0:
                    continue
                last = count - 1
                ages[index] = ages[last]
                trails[index] = trails[last]
                slots[index] = slots[last]
                count -= 1
                removed = True
            if not removed:
                break
        group += 4
    return slots[:count]


F = np.float32


def clamp_step(backlog, last, base, duration):
    if backlog > F(10.0):
        return last if last > F(1.0) else min(duration, F(1.0))
    if backlog > F(5.0):
        return last if last > F(0.2) else min(duration, F(0.2))
    return base


class StepModel:
    FIELDS = ("px", "py", "pz", "vx", "vy", "vz", "mx", "my", "mz", "age", "inv", "rz", "wz", "sm")

    def __init__(self, header, rows):
        duration, looping, speed, delay, maxdelta, fixed, retire, angular, speedmod = header
        self.duration = F(duration)
        self.looping = looping != "0"
        self.speed = F(speed)
        self.delay = F(delay)
        self.maxdelta = F(maxdelta)
        self.fixed = F(fixed)
        self.retire = retire != "0"
        self.angular = angular != "0"
        self.speedmod = speedmod != "0"
        self.time = F(0.0)
        self.loops = 0
        self.backlog = F(0.0)
        self.play = 1
        self.stop = False
        self.p = {name: np.array([F(row[i]) for row in rows], dtype=np.float32) for i, name in enumerate(self.FIELDS)}

    def count(self):
        return len(self.p["age"])

    def stop_emitting(self):
        self.stop = True
        if self.count() == 0:
            self.play = 0

    def passes(self, s):
        p = self.p
        # Every step begins with gravity (none here), which clears the module velocity and, while
        # the rotation module runs, the angular velocity that the later modules fill again.
        for axis in "xyz":
            p["m" + axis] = np.zeros_like(p["m" + axis])
        if self.angular:
            p["wz"] = np.zeros_like(p["wz"])
        p["age"] = np.minimum(p["age"] + p["inv"] * F(s * F(100.0)), F(100.00001))
        for axis in "xyz":
            d = (p["v" + axis] + p["m" + axis]) * s
            if self.speedmod:
                d = d * p["sm"]
            p["p" + axis] = p["p" + axis] + d
        if self.angular:
            p["rz"] = p["rz"] + p["wz"] * s
        slots = sweep(0, False, [float(a) for a in p["age"]], [0] * self.count())
        for name in self.FIELDS:
            p[name] = p[name][slots]

    def update(self, dt):
        d = max(F(0.0), self.speed) * F(dt)
        if self.fixed != F(0.0):
            h = self.fixed
        elif d > self.maxdelta:
            h = F(d / np.ceil(F(d / self.maxdelta)))
        else:
            h = d
        if h < F(0.00001):
            return
        if self.play != 1:
            return
        self.backlog = F(self.backlog + d)
        entry = self.time
        s = h
        while self.backlog >= s:
            s = clamp_step(self.backlog, s, h, self.duration)
            if self.delay == F(0.0):
                self.time = F(self.time + s)
                if not self.looping:
                    self.time = min(self.duration, self.time)
                elif self.time > self.duration:
                    self.loops += 1
                    self.time = F(self.time - self.duration)
            if not self.looping and not self.stop and self.time >= self.duration:
                self.stop_emitting()
            self.passes(s)
            if not self.stop and entry == F(0.0) and self.delay > F(0.0):
                left = F(self.delay - s)
                self.delay = left if left >= F(0.0) else F(0.0)
            self.backlog = F(self.backlog - s)

    def frame(self, dt):
        self.update(dt)
        if self.retire and self.count() == 0 and self.stop:
            self.play = 0
        words = ["%.9g" % float(v) for v in (self.time,)] + [str(self.loops)]
        words += ["%.9g" % float(v) for v in (self.delay, self.backlog)]
        words += [str(self.play), "1" if self.stop else "0", str(self.count())]
        for i in range(self.count()):
            words += ["%.9g" % float(self.p[name][i]) for name in ("px", "py", "pz", "age", "rz")]
        return " ".join(words)


def step(input_path, output_path):
    with open(input_path) as f:
        lines = [line.split() for line in f if line.strip()]
    header = lines[0]
    n = int(lines[1][0])
    rows = lines[2 : 2 + n]
    frames = int(lines[2 + n][0])
    deltas = [F(line[0]) for line in lines[3 + n : 3 + n + frames]]
    model = StepModel(header, rows)
    with open(output_path, "w") as f:
        for dt in deltas:
            f.write(model.frame(dt) + "\n")


def simulate_case(duration, looping, prewarm, speed, lifetime, fixed, t):
    duration, speed, lifetime, fixed, t = F(duration), F(speed), F(lifetime), F(fixed), F(t)
    target, after = (F(0.0), True) if looping and t != F(0.0) else (t, False)
    if not looping and target > F(duration + lifetime):
        return "0 0 0 0 0 0"
    phase = np.fmod(target, fixed)
    amount = F(lifetime + phase)
    start = F(F(target - lifetime) - phase)
    if not prewarm:
        amount = min(amount, target)
        start = max(F(0.0), start)
    amount = F(amount / max(F(0.001), speed))
    if start < F(0.0):
        span = -start
        sign = -1
        start = F(start + F(np.ceil(F(span / duration)) * duration))
    else:
        span = start
        sign = 1
    end = F(start + span)
    if not F(start + fixed) > start or not F(end + fixed) > end:
        return "0 0 0 0 0 0"
    accumulator = F(0.0001) if sign > 0 else F(F(1.0) + F(0.0001))
    header = [str(duration), "1" if looping else "0", str(speed), "0", "0.03", str(fixed), "0", "0", "0"]
    model = StepModel(header, [])
    model.time = np.fmod(start, duration)
    model.update(amount)
    if after:
        model.update(t)
    return "1 %.9g %d %.9g %.9g 2" % (float(model.time), model.loops, float(model.backlog), float(accumulator))


def simulate(input_path, output_path):
    out = []
    with open(input_path) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            out.append(simulate_case(float(w[0]), w[1] != "0", w[2] != "0", float(w[3]), float(w[4]), float(w[5]), float(w[6])))
    with open(output_path, "w") as f:
        f.write("\n".join(out) + "\n")


def rotation(q):
    x, y, z, w = q
    return np.array(
        [
            [1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
            [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
            [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)],
        ]
    )


def quaternion_product(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (
        aw * bx + ax * bw + ay * bz - az * by,
        aw * by - ax * bz + ay * bw + az * bx,
        aw * bz + ax * by - ay * bx + az * bw,
        aw * bw - ax * bx - ay * by - az * bz,
    )


def trs(position, q, scale):
    m = np.eye(4)
    m[:3, :3] = rotation(q) @ np.diag(scale)
    m[:3, 3] = position
    return m


def transform(input_path, output_path):
    with open(input_path) as f:
        poses = [[float(v) for v in line.split()] for line in f if line.strip()]
    parent, child, custom = [(p[0:3], p[3:7], p[7:10]) for p in poses]
    world = trs(*parent) @ trs(*child)
    world_rotation = quaternion_product(parent[1], child[1])
    rw = rotation(world_rotation)
    lossy = np.diag(rw.T @ world[:3, :3])
    no_scale = np.eye(4)
    no_scale[:3, :3] = rw
    no_scale[:3, 3] = world[:3, 3]
    out = []
    for space in range(3):
        for mode in range(3):
            if mode == 0:
                emitter, emitter_scale, shape_scale = world, lossy, np.ones(3)
            elif mode == 1:
                emitter, emitter_scale, shape_scale = no_scale @ np.diag(list(child[2]) + [1.0]), np.array(child[2]), np.ones(3)
            else:
                emitter, emitter_scale, shape_scale = no_scale, np.ones(3), lossy
            local_to_world, emitter_to_simulation = emitter, emitter
            if space == 2:
                c = trs(*custom)
                local_to_world, emitter_to_simulation = c, np.linalg.inv(c) @ emitter
            world_to_local = np.linalg.inv(local_to_world)
            values = []
            for m in (local_to_world, emitter_to_simulation, world_to_local):
                values += list(m.T.reshape(-1))
            values += list(emitter_scale) + list(shape_scale)
            out.append(" ".join("%.9g" % v for v in values))
    with open(output_path, "w") as f:
        f.write("\n".join(out) + "\n")


MASK32 = 0xFFFFFFFF


def particle_draws(seed, constant, count=3):
    """The first count draws of a fresh xorshift128 seeded with seed + constant, in [0, 1]."""
    x = (seed + constant) & MASK32
    y = (x * 1812433253 + 1) & MASK32
    z = (y * 1812433253 + 1) & MASK32
    w = (z * 1812433253 + 1) & MASK32
    out = []
    for _ in range(count):
        t = (x ^ (x << 11)) & MASK32
        x, y, z = y, z, w
        w = (w ^ (w >> 19) ^ t ^ (t >> 8)) & MASK32
        out.append(F(np.float32(w & 0x7FFFFF) * np.frombuffer(np.uint32(0x34000001).tobytes(), dtype=np.float32)[0]))
    return out


def bits_float(bits):
    return np.frombuffer(np.uint32(bits).tobytes(), dtype=np.float32)[0]


class CurveSetting:
    """A MinMaxCurve as the tests describe it: mode, scalars and the keys of both curves."""

    def __init__(self, words):
        self.mode = int(words[0])
        self.scalar = F(float(words[1]))
        self.min_scalar = F(float(words[2]))
        at = 3
        self.keys = []
        for _ in range(2):
            n = int(words[at])
            at += 1
            keys = []
            for _ in range(n):
                keys.append(tuple(float(v) for v in words[at : at + 4]))
                at += 4
            self.keys.append(keys)
        self.max_keys, self.min_keys = self.keys
        self.rest = words[at:]

    def value(self, t, r):
        """The value at normalised time t with draw r, in float32 like the engine's kernels; modes
        outside 0..3 act as the two constants."""
        mode = self.mode if 0 <= self.mode <= 3 else 3
        if mode == 0:
            return self.scalar
        if mode == 3:
            return F(F(F(self.scalar - self.min_scalar) * r) + self.min_scalar)
        hi = F(F(hermite_value(self.max_keys, [float(t)])[0]) * self.scalar)
        if mode == 1:
            return hi
        lo = F(F(hermite_value(self.min_keys, [float(t)])[0]) * self.scalar)
        return F(F(F(hi - lo) * r) + lo)


def upper3x3(matrix):
    """The three columns of a 4x4 column-major matrix's upper 3x3."""
    return [[F(matrix[c * 4 + r]) for r in range(3)] for c in range(3)]


def rotate(columns, v):
    return [F(F(F(columns[0][r] * v[0]) + F(columns[1][r] * v[1])) + F(columns[2][r] * v[2])) for r in range(3)]


def clamp_case(settings, dt, l2w, w2l, curves, particles):
    separate, sim_world, module_world, dampen, drag_size, drag_speed, has3d, has_scale = settings
    x, y, z, magnitude, drag = curves
    out = []
    lane_share = [F(F(1.0) - F(np.power(np.float64(F(F(1.0) - dampen)), np.float64(F(F(30.0) * dt[lane]))))) for lane in range(4)]
    convert = sim_world != module_world
    into, back = (upper3x3(l2w), upper3x3(w2l)) if sim_world else (upper3x3(w2l), upper3x3(l2w))
    for index, p in enumerate(particles):
        vx, vy, vz, mx, my, mz, age, seed, sx, sy, sz = p
        seed = int(seed)
        lane = index % 4
        t = F(F(age) * F(0.01))
        share = lane_share[lane]
        v = [F(F(vx) + F(mx)), F(F(vy) + F(my)), F(F(vz) + F(mz))]
        m = [F(mx), F(my), F(mz)]
        if dampen > F(0.0):
            d = particle_draws(seed, 0x13371337)
            if separate:
                if convert:
                    v = rotate(into, v)
                limits = [x.value(t, d[2]), y.value(t, d[1]), z.value(t, d[0])]
                for c in range(3):
                    s = F(abs(v[c]))
                    limited = F(s + F(F(limits[c] - s) * share)) if limits[c] < s else s
                    sign = F(1.0) if v[c] > 0 else (F(-1.0) if v[c] < 0 else F(0.0))
                    v[c] = F(limited * sign)
                if convert:
                    v = rotate(back, v)
            else:
                limit = magnitude.value(t, d[0])
                q = F(F(F(v[0] * v[0]) + F(v[1] * v[1])) + F(v[2] * v[2]))
                estimate = F(1.0 / np.sqrt(np.float64(q))) if q > 0 else F(np.inf)
                r = min(F(estimate * bits_float(0x3F7FFFFD)), F(np.finfo(np.float32).max))
                with np.errstate(over="ignore", invalid="ignore"):
                    r = F(F(F(r * F(0.5)) * F(bits_float(0x40400001) - F(F(q * r) * r))))
                speed = F(np.sqrt(q))
                new_speed = F(speed + F(F(limit - speed) * share)) if limit < speed else speed
                factor = F((r if q > F(1e-30) else F(0.0)) * new_speed)
                v = [F(c * factor) for c in v]
        if drag.scalar != F(0.0):
            # The limit's result was stored as velocity: the drag adds the module velocity again.
            v = [F(F(v[c] - m[c]) + m[c]) for c in range(3)]
            k = drag.value(t, particle_draws(seed, 0xA6790296, 1)[0])
            q = F(F(F(v[0] * v[0]) + F(v[1] * v[1])) + F(v[2] * v[2]))
            u = F(np.sqrt(q))
            area = F(1.0)
            if drag_size:
                size = F(sx)
                if has3d:
                    size = max(size, max(F(sy), F(sz)))
                half = F(size * F(0.5))
                area = F(F(3.14159265358979) * F(half * half))
            w = q if drag_speed else F(1.0)
            slowed = max(F(0.0), F(u - F(F(F(area * k) * w) * F(dt[lane]))))
            direction = [F(c / u) if u > F(1e-15) else F(0.0) for c in v]
            v = [F(c * slowed) for c in direction]
        out.append([F(v[c] - m[c]) for c in range(3)])
    return out


def clamp(input_path, output_path):
    out = []
    with open(input_path) as f:
        lines = [line.split() for line in f if line.strip()]
    i = 0
    while i < len(lines):
        words = lines[i]
        assert words[0] == "case"
        flags = [int(w) for w in words[1:4]]
        settings = (flags[0], flags[1], flags[2], F(float(words[4])), int(words[5]), int(words[6]), int(words[7]), int(words[8]))
        dt = [F(float(w)) for w in lines[i + 1][1:5]]
        l2w = [float(w) for w in lines[i + 2][1:17]]
        w2l = [float(w) for w in lines[i + 3][1:17]]
        curves = [CurveSetting(lines[i + 4 + c][1:]) for c in range(5)]
        count = int(lines[i + 9][1])
        particles = [[float(w) for w in lines[i + 10 + p]] for p in range(count)]
        i += 10 + count + 1
        for v in clamp_case(settings, dt, l2w, w2l, curves, particles):
            out.append(" ".join("%.9g" % c for c in v))
    with open(output_path, "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    if sys.argv[1] == "clamp":
        clamp(sys.argv[2], sys.argv[3])
        return
    if sys.argv[1] == "transform":
        transform(sys.argv[2], sys.argv[3])
        return
    if sys.argv[1] == "simulate":
        simulate(sys.argv[2], sys.argv[3])
        return
    if sys.argv[1] == "step":
        step(sys.argv[2], sys.argv[3])
        return
    if sys.argv[1] != "sweep":
        sys.exit("unknown mode")
    out = []
    with open(sys.argv[2]) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            start, keep, count = int(words[0]), int(words[1]), int(words[2])
            ages = [float(w) for w in words[3 : 3 + count]]
            trails = [int(w) for w in words[3 + count : 3 + 2 * count]]
            out.append(" ".join(str(s) for s in sweep(start, keep, ages, trails)))
    with open(sys.argv[3], "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
