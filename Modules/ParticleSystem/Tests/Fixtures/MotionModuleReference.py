"""A NumPy model of the velocity-over-lifetime and force-over-lifetime modules, in float32 with
uint32 wrapping for the draws and the four-lane generator; curves by their keys' own Hermite
segments (curve_reference.py), never the engine's forms.

Usage:
  MotionModuleReference.py steps <input> <output>
      input: blocks of "case <n> <steps> <simworld> <velocity world> <force world>
      <randomize per frame> <seed> <has speed modifier> <spawn lanes>", "l2w" and "w2l" (16 floats
      each, column by column), "scale sx sy sz", seven lines "curve <name> <mode> <scalar>
      <minScalar> <max keys> <time value in out>* <min keys> <time value in out>*" (vx, vy, vz,
      speed, fx, fy, fz), n lines "particle <age> <inverse lifetime> <seed> <vx> <vy> <vz>",
      "end".
      output: float32 values, for every step of every case and every particle: module
      velocity x, y, z, speed modifier, velocity x, y, z.
  Each step: the module velocity cleared; the velocity module adds its velocity through the
  module basis (the axes' kernel chosen from x's mode and whether all three curves take the fast
  form; draws of seed + 0xE0FBD834, x third, y second, z first) and writes the speed modifier
  (by its own mode, the first draw of seed + 0xBA821F34); the force module adds force x the
  particle's lane of the step to the velocity (draws of seed + 0x12460F3B, or with randomize per
  frame three steps of the four-lane generator seeded s, s + 367, s + 734, s + 1101 per group of
  four particles, x the first step's word); then every age grows by inverse lifetime x step x 100
  and wraps below 100. The step is 0.02, or with spawn lanes every fifth step the lanes 0.02,
  0.013, 0.007 and 0.001.

  MotionModuleReference.py steps_swapped <input> <output>
      the same with the x and z draws swapped (a model that must disagree).

  MotionModuleReference.py closed <input> <output>
      input: the same blocks (steps and the spawn flag unused).
      output: one line per particle: the velocity module's displacement x, y, z and module
      velocity x, y, z, then the force module's displacement x, y, z and velocity change x, y, z.
  The closed forms checked against a stepped model: each particle's life up to its age in 1000
  midpoint steps (the velocity module's velocity integrated into the position; the force
  integrated into a velocity and that into the position), and the velocity at the age itself.

  MotionModuleReference.py bounds <input> <output>
      input: lines "box <lo x y z> <hi x y z> <scale> <16 floats of worldToLocal>".
      output: per line the box (min x, y, z, max x, y, z) of the eight corners of lo..hi times
      scale through worldToLocal with its translation set to zero.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from curve_reference import fast_eligible, hermite_value  # noqa: E402

F = np.float32
U = np.uint32
MULTIPLIER = U(1812433253)
SCALE = np.array([0x34000001], dtype=np.uint32).view(np.float32)[0]


def to_unit(words):
    return ((words & U(0x7FFFFF)).astype(np.float32) * SCALE).astype(np.float32)


def draws(seeds, constant):
    """The first three draws of xorshift128 seeded with seed + constant, per particle."""
    with np.errstate(over="ignore"):
        x = (seeds + U(constant)).astype(np.uint32)
        y = (x * MULTIPLIER + U(1)).astype(np.uint32)
        z = (y * MULTIPLIER + U(1)).astype(np.uint32)
        w = (z * MULTIPLIER + U(1)).astype(np.uint32)
    out = []
    for source in (x, y, z):
        t = source ^ (source << U(11))
        w = w ^ (w >> U(19)) ^ t ^ (t >> U(8))
        out.append(to_unit(w))
    return out


class Lanes:
    """Four xorshift128 generators seeded s + 367 i."""

    def __init__(self, seed):
        with np.errstate(over="ignore"):
            self.x = np.array([(seed + 367 * i) & 0xFFFFFFFF for i in range(4)], dtype=np.uint32)
            self.y = (self.x * MULTIPLIER + U(1)).astype(np.uint32)
            self.z = (self.y * MULTIPLIER + U(1)).astype(np.uint32)
            self.w = (self.z * MULTIPLIER + U(1)).astype(np.uint32)

    def step(self):
        t = self.x ^ (self.x << U(11))
        self.x, self.y, self.z = self.y, self.z, self.w
        self.w = self.w ^ (self.w >> U(19)) ^ t ^ (t >> U(8))
        return to_unit(self.w)


class Curve:
    def __init__(self, words):
        self.mode = int(words[0])
        self.scalar = F(float(words[1]))
        self.min_scalar = F(float(words[2]))
        at = 3
        keys = []
        for _ in range(2):
            n = int(words[at])
            at += 1
            keys.append([tuple(float(v) for v in words[at + 4 * k : at + 4 * k + 4]) for k in range(n)])
            at += 4 * n
        self.max_keys, self.min_keys = keys

    def effective(self):
        return self.mode if 0 <= self.mode <= 3 else 3

    def curved(self):
        return self.effective() in (1, 2) and len(self.max_keys) > 0

    def ready(self):
        if self.effective() not in (1, 2):
            return False
        needed = [self.max_keys] + ([self.min_keys] if self.effective() == 2 else [])
        return all(fast_eligible(k) for k in needed)

    def blend_constants(self, r):
        return ((self.scalar - self.min_scalar) * r + self.min_scalar).astype(np.float32)

    def curve_value(self, keys, t):
        return (hermite_value(keys, t.astype(np.float64)).astype(np.float32) * self.scalar).astype(np.float32)

    def own(self, t, r):
        """The value by the curve's own mode."""
        mode = self.effective()
        if mode == 0 or (mode in (1, 2) and not self.max_keys):
            return np.full(t.shape, self.scalar, dtype=np.float32)
        if mode == 3:
            return self.blend_constants(r)
        hi = self.curve_value(self.max_keys, t)
        if mode == 1 or not self.min_keys:
            return hi
        lo = self.curve_value(self.min_keys, t)
        return ((hi - lo) * r + lo).astype(np.float32)


def shared_values(axes, t, rs):
    """The three axes' values under the kernel chosen from x's mode and readiness."""
    x = axes[0]
    mode = x.effective()
    if mode == 0:
        return [np.full(t.shape, a.scalar, dtype=np.float32) for a in axes]
    if mode == 3:
        return [a.blend_constants(r) for a, r in zip(axes, rs)]
    if not all(a.ready() for a in axes) or mode == 2:
        return [a.own(t, r) for a, r in zip(axes, rs)]
    # Mode 1 for all: the max curve's form, whatever the axis's own mode.
    return [a.curve_value(a.max_keys, t) for a in axes]


def basis(sim_world, module_world, l2w, w2l, scale):
    if sim_world == module_world:
        return np.diag(scale if sim_world else [1.0, 1.0, 1.0]).astype(np.float32)
    source = np.array(l2w if sim_world else w2l, dtype=np.float32).reshape(4, 4).T[:3, :3]
    if not sim_world:
        source = (source * np.array(scale, dtype=np.float32)[None, :]).astype(np.float32)
    return source


def apply(m, v):
    return [((m[row, 0] * v[0] + m[row, 1] * v[1]).astype(np.float32) + m[row, 2] * v[2]).astype(np.float32) for row in range(3)]


def parse(path):
    with open(path) as f:
        lines = [line.split() for line in f if line.strip()]
    cases = []
    i = 0
    while i < len(lines):
        head = lines[i]
        assert head[0] == "case"
        case = {
            "n": int(head[1]),
            "steps": int(head[2]),
            "sim_world": int(head[3]),
            "velocity_world": int(head[4]),
            "force_world": int(head[5]),
            "randomize": int(head[6]),
            "seed": int(head[7]),
            "speed_column": int(head[8]),
            "spawn": int(head[9]),
            "l2w": [float(w) for w in lines[i + 1][1:17]],
            "w2l": [float(w) for w in lines[i + 2][1:17]],
            "scale": [float(w) for w in lines[i + 3][1:4]],
        }
        curves = {}
        for k in range(7):
            words = lines[i + 4 + k]
            curves[words[1]] = Curve(words[2:])
        case["curves"] = curves
        rows = [lines[i + 11 + p] for p in range(case["n"])]
        case["age"] = np.array([float(r[1]) for r in rows], dtype=np.float32)
        case["inverse"] = np.array([float(r[2]) for r in rows], dtype=np.float32)
        case["seed_words"] = np.array([int(r[3]) for r in rows], dtype=np.uint32)
        case["velocity"] = [np.array([float(r[4 + c]) for r in rows], dtype=np.float32) for c in range(3)]
        cases.append(case)
        i += 12 + case["n"]
    return cases


def step_lanes(case, step):
    if case["spawn"] and step % 5 == 4:
        return np.array([0.02, 0.013, 0.007, 0.001], dtype=np.float32)
    return np.full(4, 0.02, dtype=np.float32)


def steps(input_path, output_path, swapped=False):
    out = []
    for case in parse(input_path):
        n = case["n"]
        c = case["curves"]
        age = case["age"].copy()
        velocity = [v.copy() for v in case["velocity"]]
        seeds = case["seed_words"]
        vbasis = basis(case["sim_world"], case["velocity_world"], case["l2w"], case["w2l"], case["scale"])
        fbasis = basis(case["sim_world"], case["force_world"], case["l2w"], case["w2l"], case["scale"])
        vd = draws(seeds, 0xE0FBD834)
        sd = draws(seeds, 0xBA821F34)
        fd = draws(seeds, 0x12460F3B)
        lanes = Lanes(case["seed"])
        groups = (n + 3) // 4
        lane_of = np.arange(n) % 4
        speed = np.ones(n, dtype=np.float32)
        for step in range(case["steps"]):
            dt = step_lanes(case, step)[lane_of]
            t = (age * F(0.01)).astype(np.float32)
            axis_draws = [vd[0], vd[1], vd[2]] if swapped else [vd[2], vd[1], vd[0]]
            values = shared_values([c["vx"], c["vy"], c["vz"]], t, axis_draws)
            module_velocity = apply(vbasis, values)
            if case["speed_column"]:
                speed = c["speed"].own(t, sd[0])
            if case["randomize"]:
                words = [[], [], []]
                for _ in range(groups):
                    for k in range(3):
                        words[k].append(lanes.step())
                rs = [np.concatenate(w)[:n] for w in words]
            else:
                rs = [fd[0], fd[1], fd[2]] if swapped else [fd[2], fd[1], fd[0]]
            force = apply(fbasis, shared_values([c["fx"], c["fy"], c["fz"]], t, rs))
            velocity = [(velocity[k] + (force[k] * dt).astype(np.float32)).astype(np.float32) for k in range(3)]
            age = (age + (case["inverse"] * (dt * F(100.0)).astype(np.float32)).astype(np.float32)).astype(np.float32)
            age = np.where(age > F(100.0), (age - F(100.0)).astype(np.float32), age).astype(np.float32)
            block = np.stack(module_velocity + [speed] + velocity, axis=1).astype(np.float32)
            out.append(block)
    np.concatenate(out).astype(np.float32).tofile(output_path)


def closed(input_path, output_path):
    lines = []
    count = 1000
    for case in parse(input_path):
        c = case["curves"]
        seeds = case["seed_words"]
        a = case["age"].astype(np.float64) * 0.01
        lifetime = 1.0 / case["inverse"].astype(np.float64)
        vbasis = basis(case["sim_world"], case["velocity_world"], case["l2w"], case["w2l"], case["scale"]).astype(np.float64)
        fbasis = basis(case["sim_world"], case["force_world"], case["l2w"], case["w2l"], case["scale"]).astype(np.float64)
        vd = draws(seeds, 0xE0FBD834)
        fd = draws(seeds, 0x12460F3B)
        vaxes = [c["vx"], c["vy"], c["vz"]]
        faxes = [c["fx"], c["fy"], c["fz"]]
        vr = [vd[2], vd[1], vd[0]]
        fr = [fd[2], fd[1], fd[0]]
        h = a / count
        displacement = np.zeros((3, len(a)))
        force_velocity = np.zeros((3, len(a)))
        force_position = np.zeros((3, len(a)))
        for k in range(count):
            mid = ((k + 0.5) * h).astype(np.float32)
            v = np.array(shared_values(vaxes, mid, vr), dtype=np.float64)
            displacement += (vbasis @ v) * (h * lifetime)
            f = np.array(shared_values(faxes, mid, fr), dtype=np.float64)
            change = (fbasis @ f) * (h * lifetime)
            force_position += (force_velocity + change * 0.5) * (h * lifetime)
            force_velocity += change
        at_age = np.array([a_.own(case["age"] * F(0.01), r) for a_, r in zip(vaxes, vr)], dtype=np.float64)
        module_velocity = vbasis @ at_age
        for p in range(len(a)):
            values = list(displacement[:, p]) + list(module_velocity[:, p]) + list(force_position[:, p]) + list(force_velocity[:, p])
            lines.append(" ".join("%.9g" % v for v in values))
    with open(output_path, "w") as f:
        f.write("\n".join(lines) + "\n")


def bounds(input_path, output_path):
    lines = []
    with open(input_path) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            lo = np.array([float(w) for w in words[1:4]], dtype=np.float64)
            hi = np.array([float(w) for w in words[4:7]], dtype=np.float64)
            scale = float(words[7])
            m = np.array([float(w) for w in words[8:24]]).reshape(4, 4).T[:3, :3]
            corners = np.array([[(hi if (i >> k) & 1 else lo)[k] * scale for k in range(3)] for i in range(8)])
            turned = corners @ m.T
            lines.append(" ".join("%.9g" % v for v in list(turned.min(axis=0)) + list(turned.max(axis=0))))
    with open(output_path, "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    commands = {"steps": steps, "steps_swapped": lambda i, o: steps(i, o, True), "closed": closed, "bounds": bounds}
    if len(sys.argv) != 4 or sys.argv[1] not in commands:
        sys.exit("usage: MotionModuleReference.py steps|closed|bounds <input> <output>")
    commands[sys.argv[1]](sys.argv[2], sys.argv[3])


if __name__ == "__main__":
    main()
