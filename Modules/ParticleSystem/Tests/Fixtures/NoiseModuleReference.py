"""A NumPy model of the noise module in float32 with uint32 wrapping for the draws: the scroll,
the system's three offset draws, the three samples of the potential, the curl, the remap, the
strengths, and the writes into the module velocity, rotation, noise columns and size scale; the
field from NoiseFieldReference.py, curves by their keys' own Hermite segments.

Usage:
  NoiseModuleReference.py steps <input> <output> [swapped]
      input: blocks of "case <n> <steps> <quality> <octaves> <separate> <damping> <remap>
      <rotation 3D> <spawn> <system seed> <frequency> <octave scale> <octave multiplier>
      <length>", ten lines "curve <name> <mode> <scalar> <minScalar> <max keys> <time value in
      out>* <min keys> <time value in out>*" (strength, strengthY, strengthZ, scroll, remap,
      remapY, remapZ, position, rotation, size), n lines "particle <px> <py> <pz> <vx> <vy>
      <vz> <age> <inverse lifetime> <seed> <start size>", "end".
      output: float32 values, for every step of every case and every particle whose group of
      four is a multiple of 16 (and every particle at the last step): module velocity x, y, z,
      rotation x, y, z, noise sample x, y, z, accumulated noise x, y, z, size scale.
  Each step: the module velocity cleared; the noise update (regular steps advance the scroll by
  scroll(time / length) x 0.02; the system time is 0.02 x the step); the size pass from the
  start size; then every position moves by its own velocity x 0.02 and every age grows by
  inverse lifetime x step x 100, wrapping below 100. With spawn, every fifth step is a spawn
  step: lanes 0.02, 0.013, 0.007, 0.001 and no scroll. With "swapped" the second and third
  samples trade places (a model that must disagree).
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from MotionModuleReference import Curve, draws  # noqa: E402
from NoiseFieldReference import Field  # noqa: E402

F = np.float32
CURVES = ["strength", "strengthY", "strengthZ", "scroll", "remap", "remapY", "remapZ", "position", "rotation", "size"]


def parse(path):
    with open(path) as f:
        lines = [line.split() for line in f if line.strip()]
    cases = []
    i = 0
    while i < len(lines):
        head = lines[i]
        assert head[0] == "case"
        case = {
            "n": int(head[1]), "steps": int(head[2]), "quality": int(head[3]), "octaves": int(head[4]),
            "separate": int(head[5]), "damping": int(head[6]), "remap": int(head[7]), "rot3d": int(head[8]),
            "spawn": int(head[9]), "seed": int(head[10]), "frequency": F(float(head[11])),
            "octave_scale": F(float(head[12])), "octave_multiplier": F(float(head[13])), "length": F(float(head[14])),
        }
        case["curves"] = {lines[i + 1 + k][1]: Curve(lines[i + 1 + k][2:]) for k in range(10)}
        rows = lines[i + 11: i + 11 + case["n"]]
        column = lambda k: np.array([float(r[k]) for r in rows], dtype=F)  # noqa: E731
        case["position"] = [column(1), column(2), column(3)]
        case["velocity"] = [column(4), column(5), column(6)]
        case["age"] = column(7)
        case["inverse"] = column(8)
        case["seeds"] = np.array([int(r[9]) for r in rows], dtype=np.uint32)
        case["size"] = column(10)
        cases.append(case)
        i += 12 + case["n"]
    return cases


def run(case, swapped, out):
    n = case["n"]
    c = case["curves"]
    field = Field(np.float32)
    dims = case["quality"] + 1
    fc = max(case["frequency"], F(0.000001))
    inverse = F(F(1) / fc)
    kd = inverse if case["damping"] else F(1)
    h = F(F(0.5) * inverse)
    d = draws(np.array([case["seed"]], dtype=np.uint32), 0)
    offsets = [F(F(100) * d[k][0]) for k in range(3)]
    seeds = case["seeds"]
    sd = draws(seeds, 0x3EDCBA94)
    pd = draws(seeds, 0xB77CE39A)[0]
    rd = draws(seeds, 0xA92BEDCB)[0]
    zd = draws(seeds, 0x38683AAF)[0]
    position = [p.copy() for p in case["position"]]
    age = case["age"].copy()
    rotation = [np.zeros(n, dtype=F) for _ in range(3)]
    accumulated = [np.zeros(n, dtype=F) for _ in range(3)]
    scroll = F(0)
    lane_of = np.arange(n) % 4
    keep = ((np.arange(n) // 4) % 16) == 0
    ones = np.ones(n, dtype=F)
    remaps = [c["remap"], c["remapY"], c["remapZ"]] if case["separate"] else [c["remap"]] * 3
    for step in range(case["steps"]):
        spawn = case["spawn"] and step % 5 == 4
        lanes = np.array([0.02, 0.013, 0.007, 0.001] if spawn else [0.02] * 4, dtype=F)
        dt = lanes[lane_of]
        if not spawn:
            time = F(F(0.02) * F(step))
            t_scroll = F(time / case["length"])
            speed = c["scroll"].own(np.array([t_scroll], dtype=F), np.array([1.0], dtype=F))[0]
            scroll = F(scroll + F(speed * lanes[0]))
        t = (age * F(0.01)).astype(F)
        if case["separate"]:
            s = [c["strength"].own(t, sd[2]) * kd, c["strengthY"].own(t, sd[1]) * kd, c["strengthZ"].own(t, sd[0]) * kd]
        else:
            shared = (c["strength"].own(t, sd[0]) * kd).astype(F)
            s = [shared, shared, shared]
        X = (position[0] + offsets[0]).astype(F)
        Y = (position[1] + offsets[1]).astype(F)
        Z = (position[2] + offsets[2]).astype(F)
        shifted = (X + F(100)).astype(F)
        samples = [[Z, Y, X], [shifted, Z, Y], [Y, shifted, Z]]
        if swapped:
            samples[1], samples[2] = samples[2], samples[1]
        pairs = []
        for coords in samples:
            coords = list(coords)
            coords[dims - 1] = (coords[dims - 1] + scroll).astype(F)
            pairs.append(field.gradient(dims, coords[0], coords[1], coords[2], fc, case["octaves"], case["octave_scale"],
                                        case["octave_multiplier"]))
        (a1, b1), (a2, b2), (a3, b3) = pairs
        noise = [(a3 - b2).astype(F), (a1 - b3).astype(F), (a2 - b1).astype(F)]
        for k in range(3):
            if case["remap"]:
                u = np.minimum(F(1), np.maximum(F(0), noise[k] * h * F(0.5) + F(0.5))).astype(F)
                noise[k] = (remaps[k].own(u, ones) * F(2) * fc).astype(F)
            noise[k] = (noise[k] * s[k]).astype(F)
        p = c["position"].own(t, pd)
        module_velocity = [(p * noise[k]).astype(F) for k in range(3)]
        rot = c["rotation"]
        if not (rot.scalar == F(0)):
            q = (rot.own(t, rd) * (dt * F(0.008726646192371845))).astype(F)
            for k in (range(3) if case["rot3d"] else [2]):
                rotation[k] = (rotation[k] + q * noise[k]).astype(F)
        for k in range(3):
            accumulated[k] = (accumulated[k] + noise[k] * dt).astype(F)
        size_scale = case["size"].copy()
        size = c["size"]
        if not (size.scalar == F(0)):
            a = size.own(t, zd)
            size_scale = (np.maximum(F(0), a * F(0.5) * noise[0] + F(1)) * case["size"]).astype(F)
        block = np.stack(module_velocity + rotation + noise + accumulated + [size_scale], axis=1).astype(F)
        out.append(block if step + 1 == case["steps"] else block[keep])
        for k in range(3):
            position[k] = (position[k] + case["velocity"][k] * F(0.02)).astype(F)
        age = (age + (case["inverse"] * (dt * F(100.0)).astype(F)).astype(F)).astype(F)
        age = np.where(age > F(100.0), (age - F(100.0)).astype(F), age).astype(F)


def main():
    command = sys.argv[1]
    if command != "steps":
        sys.exit("unknown command " + command)
    swapped = len(sys.argv) > 4 and sys.argv[4] == "swapped"
    out = []
    for case in parse(sys.argv[2]):
        run(case, swapped, out)
    np.concatenate(out).astype(np.float32).tofile(sys.argv[3])


if __name__ == "__main__":
    main()
