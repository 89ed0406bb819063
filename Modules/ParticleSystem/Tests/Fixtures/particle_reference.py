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
  100.00001) and moves by (velocity + module velocity) x step (x speed modifier), its rotation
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
"""
import sys

import numpy as np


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


def main():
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
