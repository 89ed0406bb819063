"""A NumPy model of the size-over-lifetime, size-by-speed, rotation-over-lifetime and
rotation-by-speed modules, in float32 with uint32 wrapping for the draws; curves by their keys'
own Hermite segments (curve_reference.py through MotionModuleReference.py), never the engine's
forms.

Usage:
  SizeRotationReference.py steps <input> <output>
      input: blocks of "case <n> <steps> <3D size> <3D rotation> <size on> <size by speed on>
      <rotation on> <rotation by speed on> <size separate> <size by speed separate> <rotation
      separate> <rotation by speed separate> <threshold> <size range x y> <rotation range x y>",
      twelve lines "curve <name> <mode> <scalar> <minScalar> <max keys> <time value in out>*
      <min keys> <time value in out>*" (size curve, y, z; size by speed curve, y, z; rotation x,
      y, curve; rotation by speed x, y, curve), n lines "particle <age> <inverse lifetime>
      <seed> <vx> <vy> <vz> <mvx> <mvy> <mvz> <start x> <start y> <start z>", "end".
      output: float32, for every step of every case and every particle: size scale x, y, z and
      angular velocity x, y, z (0 for the columns the store lacks).
  Each step, with the velocities at the step's factor (150 - step) / 150 of the particle's
  (ramping down through 0 and reversing): the angular velocity cleared; the rotation module adds
  its value at the age (first draw of seed + 0x6AED452E) and the rotation by speed its value at
  the speed parameter (seed + 0xDEC4AEA1), each times the direction sign (+1 where threshold <
  the first draw of seed + 0xFF2BB1A4, else -1), z alone unless the axes are separate; then the
  size pass: size scale = max(0, f) x start size at the age (seed + 0x8D2C8431), and the size by
  speed max(0, f) x (the size scale when the size module ran, else the start size) at the speed
  parameter (seed + 0xF3857F6F), every axis through "curve" unless separate, y and z only with 3D
  size. Then every age grows by inverse lifetime x 2 and wraps above 100.

  SizeRotationReference.py steps_from_start <input> <output>
      the same with the size by speed always scaling the start size (a model that must disagree
      while the size module is on).

  SizeRotationReference.py closed <input> <output>
      input: the same blocks (only the rotation module's settings are read).
      output: one line per particle: the rotation x, y, z since birth, integral of the rate over
      the life so far in 2000 midpoint steps, times the start lifetime and the sign.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from MotionModuleReference import Curve, draws  # noqa: E402

F = np.float32
NAMES = ["sc", "sy", "sz", "bc", "by", "bz", "rx", "ry", "rc", "qx", "qy", "qc"]


def parse(path):
    with open(path) as f:
        lines = [line.split() for line in f if line.strip()]
    cases = []
    i = 0
    while i < len(lines):
        head = lines[i]
        assert head[0] == "case"
        flags = [int(w) for w in head[3:13]]
        case = {
            "n": int(head[1]),
            "steps": int(head[2]),
            "size3d": flags[0],
            "rot3d": flags[1],
            "on": flags[2:6],
            "separate": flags[6:10],
            "threshold": F(float(head[13])),
            "size_range": (F(float(head[14])), F(float(head[15]))),
            "rotation_range": (F(float(head[16])), F(float(head[17]))),
        }
        case["curves"] = {NAMES[k]: Curve(lines[i + 1 + k][2:]) for k in range(12)}
        rows = [lines[i + 13 + p] for p in range(case["n"])]
        column = lambda c, kind=np.float32: np.array([float(r[c]) if kind == np.float32 else int(r[c]) for r in rows], dtype=kind)
        case["age"] = column(1)
        case["inverse"] = column(2)
        case["seed"] = column(3, np.uint32)
        case["velocity"] = [column(4 + c) for c in range(3)]
        case["module_velocity"] = [column(7 + c) for c in range(3)]
        case["start"] = [column(10 + c) for c in range(3)]
        cases.append(case)
        i += 14 + case["n"]
    return cases


def remap(lo, hi):
    d = F(hi - lo)
    if abs(float(d)) > float(F(1e-9)):
        scale = F(F(1.0) / d)
    else:
        scale = F(lo)
    return scale, F(-(lo * scale))


def speed_parameter(velocity, module_velocity, scale, offset):
    v = [(velocity[k] + module_velocity[k]).astype(np.float32) for k in range(3)]
    squared = ((v[0] * v[0]).astype(np.float32) + (v[1] * v[1]).astype(np.float32)).astype(np.float32)
    squared = (squared + (v[2] * v[2]).astype(np.float32)).astype(np.float32)
    speed = np.sqrt(squared).astype(np.float32)
    t = ((speed * scale).astype(np.float32) + offset).astype(np.float32)
    return np.minimum(np.maximum(t, F(0.0)), F(1.0)).astype(np.float32)


def sign(case):
    d = draws(case["seed"], 0xFF2BB1A4)[0]
    return np.where(case["threshold"] < d, F(1.0), F(-1.0)).astype(np.float32)


def steps(input_path, output_path, from_start=False):
    out = []
    for case in parse(input_path):
        n = case["n"]
        c = case["curves"]
        size_on, speed_size_on, rotation_on, speed_rotation_on = case["on"]
        size_sep, speed_size_sep, rotation_sep, speed_rotation_sep = case["separate"]
        age = case["age"].copy()
        s = sign(case)
        size_r = draws(case["seed"], 0x8D2C8431)[0]
        speed_size_r = draws(case["seed"], 0xF3857F6F)[0]
        rotation_r = draws(case["seed"], 0x6AED452E)[0]
        speed_rotation_r = draws(case["seed"], 0xDEC4AEA1)[0]
        size_scale, size_offset = remap(*case["size_range"])
        rotation_scale, rotation_offset = remap(*case["rotation_range"])
        size_axes = 3 if case["size3d"] else 1
        for step in range(case["steps"]):
            factor = F(F(150 - step) / F(150))
            velocity = [(v * factor).astype(np.float32) for v in case["velocity"]]
            t = (age * F(0.01)).astype(np.float32)
            angular = [np.zeros(n, dtype=np.float32) for _ in range(3)]
            if rotation_on:
                for axis in (range(3) if rotation_sep else [2]):
                    curve = c[["rx", "ry", "rc"][axis]]
                    angular[axis] = (angular[axis] + (curve.own(t, rotation_r) * s).astype(np.float32)).astype(np.float32)
            if speed_rotation_on:
                u = speed_parameter(velocity, case["module_velocity"], rotation_scale, rotation_offset)
                for axis in (range(3) if speed_rotation_sep else [2]):
                    curve = c[["qx", "qy", "qc"][axis]]
                    angular[axis] = (angular[axis] + (curve.own(u, speed_rotation_r) * s).astype(np.float32)).astype(np.float32)
            if not case["rot3d"]:
                angular[0] = np.zeros(n, dtype=np.float32)
                angular[1] = np.zeros(n, dtype=np.float32)
            sizes = [np.zeros(n, dtype=np.float32) for _ in range(3)]
            for axis in range(size_axes):
                start = case["start"][axis]
                current = start
                if size_on:
                    curve = c[["sc", "sy", "sz"][axis] if size_sep else "sc"]
                    current = (np.maximum(F(0.0), curve.own(t, size_r)) * start).astype(np.float32)
                if speed_size_on:
                    u = speed_parameter(velocity, case["module_velocity"], size_scale, size_offset)
                    curve = c[["bc", "by", "bz"][axis] if speed_size_sep else "bc"]
                    base = start if (from_start or not size_on) else current
                    current = (np.maximum(F(0.0), curve.own(u, speed_size_r)) * base).astype(np.float32)
                sizes[axis] = current
            out.append(np.stack(sizes + angular, axis=1).astype(np.float32))
            age = (age + (case["inverse"] * F(2.0)).astype(np.float32)).astype(np.float32)
            age = np.where(age > F(100.0), (age - F(100.0)).astype(np.float32), age).astype(np.float32)
    np.concatenate(out).astype(np.float32).tofile(output_path)


def closed(input_path, output_path):
    lines = []
    count = 2000
    for case in parse(input_path):
        c = case["curves"]
        a = case["age"].astype(np.float64) * 0.01
        lifetime = 1.0 / case["inverse"].astype(np.float64)
        r = draws(case["seed"], 0x6AED452E)[0]
        s = sign(case).astype(np.float64)
        h = a / count
        total = np.zeros((3, len(a)))
        axes = range(3) if case["separate"][2] else [2]
        for k in range(count):
            mid = ((k + 0.5) * h).astype(np.float32)
            for axis in axes:
                total[axis] += c[["rx", "ry", "rc"][axis]].own(mid, r).astype(np.float64) * h
        total *= lifetime * s
        for p in range(len(a)):
            lines.append(" ".join("%.9g" % v for v in total[:, p]))
    with open(output_path, "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    commands = {"steps": steps, "steps_from_start": lambda i, o: steps(i, o, True), "closed": closed}
    if len(sys.argv) != 4 or sys.argv[1] not in commands:
        sys.exit("usage: SizeRotationReference.py steps|steps_from_start|closed <input> <output>")
    commands[sys.argv[1]](sys.argv[2], sys.argv[3])


if __name__ == "__main__":
    main()
