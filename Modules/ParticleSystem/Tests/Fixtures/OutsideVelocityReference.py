"""A NumPy model of the inherit-velocity module in float32 with uint32 draws: the share over the
particle's age (the draw of seed + 0x0033E627), the birth part and the per-step part in both
modes; curves by their keys' own Hermite segments.

Usage:
  OutsideVelocityReference.py inherit <input> <output>
      input: blocks of "case <n> <steps> <mode> <world> <births every>", one line "curve share
      <mode> <scalar> <minScalar> <max keys> <time value in out>* <min keys> ...", one line per
      step "emitter <vx> <vy> <vz>", n lines "particle <age> <inverse lifetime> <seed> <vx> <vy>
      <vz>", "end".
      output: float32 values, for every step and particle: velocity x, y, z and module velocity
      x, y, z.
  Each step: the module velocity cleared; every particle whose index is a multiple of <births
  every> plus the step's number modulo it is born again this step (age 0, the birth part with
  the step's emitter velocity); then the update (nothing outside world space); then every age
  grows by inverse lifetime x 2 and wraps below 100.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from MotionModuleReference import Curve, draws  # noqa: E402

F = np.float32


def parse(path):
    with open(path) as f:
        lines = [line.split() for line in f if line.strip()]
    cases = []
    i = 0
    while i < len(lines):
        head = lines[i]
        case = {"n": int(head[1]), "steps": int(head[2]), "mode": int(head[3]), "world": int(head[4]), "every": int(head[5])}
        case["curve"] = Curve(lines[i + 1][2:])
        at = i + 2
        case["emitter"] = [np.array([float(w) for w in lines[at + s][1:4]], dtype=F) for s in range(case["steps"])]
        at += case["steps"]
        rows = lines[at: at + case["n"]]
        case["age"] = np.array([float(r[1]) for r in rows], dtype=F)
        case["inverse"] = np.array([float(r[2]) for r in rows], dtype=F)
        case["seeds"] = np.array([int(r[3]) for r in rows], dtype=np.uint32)
        case["velocity"] = np.array([[float(w) for w in r[4:7]] for r in rows], dtype=F)
        cases.append(case)
        i = at + case["n"] + 1
    return cases


def run(case, out):
    n = case["n"]
    curve = case["curve"]
    r = draws(case["seeds"], 0x0033E627)[0]
    age = case["age"].copy()
    velocity = case["velocity"].copy()
    birth = np.zeros((n, 3), dtype=F)
    constant = curve.effective() in (0, 3)
    every = case["every"]
    for step in range(case["steps"]):
        E = case["emitter"][step]
        module = np.zeros((n, 3), dtype=F)
        born = (np.arange(n) % every) == (step % every)
        age[born] = F(0)
        if case["mode"] == 0:
            share = curve.own((age * F(0.01)).astype(F), r)
            if constant:
                velocity[born] = (velocity[born] + (share[born, None] * E[None, :]).astype(F)).astype(F)
            else:
                birth[born] = E
        if case["world"] and not (case["mode"] == 0 and constant):
            share = curve.own((age * F(0.01)).astype(F), r)
            V = np.broadcast_to(E, (n, 3)) if case["mode"] == 1 else birth
            module = (module + (share[:, None] * V).astype(F)).astype(F)
        out.append(np.concatenate([velocity, module], axis=1).astype(F))
        age = (age + (case["inverse"] * F(F(0.02) * F(100))).astype(F)).astype(F)
        age = np.where(age > F(100), (age - F(100)).astype(F), age).astype(F)


def main():
    if sys.argv[1] != "inherit":
        sys.exit("unknown command " + sys.argv[1])
    out = []
    for case in parse(sys.argv[2]):
        run(case, out)
    np.concatenate(out).astype(np.float32).tofile(sys.argv[3])


if __name__ == "__main__":
    main()
