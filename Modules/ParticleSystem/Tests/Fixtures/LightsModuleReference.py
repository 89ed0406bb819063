"""A NumPy model of the lights module's records, in float32 where the values are single floats,
with uint32 wrapping for the draws and the curves by their keys' Hermite segments
(MotionModuleReference.py).

Usage:
  LightsModuleReference.py records <input> <output>
      input: blocks of "case <n> <type> <range> <intensity> <r g b a> <use colour> <size affects
      range> <alpha affects intensity> <mesh mode> <3D size> <scaled sizes> <world>", a line
      "matrix <16 floats, column-major local-to-world>", "scale <sx sy sz>", the lines
      "curve range <curve>" and "curve intensity <curve>", n lines "p <seed> <age> <inverse
      lifetime> <px py pz> <vx vy vz> <mx my mz> <r g b a bytes> <start sizes x y z> <size scales x y z>", "end".
      output: float32, per particle: position x, y, z, forward x, y, z, up x, y, z (0 0 0 for
      a point light), range, intensity, colour r, g, b, a.
  Each record: M the identity for a world system, else the matrix; position M p; forward the
  normalised upper 3x3 of M times the normalised velocity + module velocity ((1, 0, 0) at rest);
  up the look rotation's: right = (0, 1, 0) x forward normalised, or (1, 0, 0) x forward when
  that is shorter than 1e-5, and up = forward x right;
  t = (S - R) / S from S = 1 / inverse and R = (1 - 0.01 age) / inverse; the range curve at t
  with the first draw of seed - 1432315862, the intensity curve with seed + 1532700938; colour
  the particle's bytes / 255 with the colour switch, else the prefab's; intensity the prefab's
  times the curve, times alpha / 255 with the alpha switch; range the prefab's, times the size
  factor with the size switch (from the size scales when the store has them; mesh: cube root of x y z, billboards: square root of x y, one
  size: x), times max(cbrt |sx sy sz|, 1e-5), times the curve.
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
    cases, i = [], 0
    while i < len(lines):
        head = lines[i]
        n = int(head[1])
        case = {
            "type": int(head[2]),
            "range": F(float(head[3])),
            "intensity": F(float(head[4])),
            "color": [F(float(v)) for v in head[5:9]],
            "use_color": int(head[9]),
            "size_range": int(head[10]),
            "alpha": int(head[11]),
            "mesh": int(head[12]),
            "size3d": int(head[13]),
            "scaled": int(head[14]),
            "world": int(head[15]),
            "matrix": np.array([float(v) for v in lines[i + 1][1:17]], dtype=np.float64).reshape(4, 4).T,
            "scale": [float(v) for v in lines[i + 2][1:4]],
            "range_curve": Curve(lines[i + 3][2:]),
            "intensity_curve": Curve(lines[i + 4][2:]),
            "particles": lines[i + 5 : i + 5 + n],
        }
        cases.append(case)
        i += 6 + n
    return cases


def records(case, out):
    m = np.eye(4) if case["world"] else case["matrix"]
    sx, sy, sz = case["scale"]
    scale = max(np.cbrt(abs(sx * sy * sz)), 0.00001)
    for row in case["particles"]:
        seed = np.array([int(row[1])], dtype=np.uint32)
        age = F(float(row[2]))
        inverse = F(float(row[3]))
        values = [float(v) for v in row[4:13]]
        position = np.array(values[0:3])
        velocity = np.array(values[3:6]) + np.array(values[6:9])
        colour = [int(v) for v in row[13:17]]
        sizes = [float(v) for v in (row[20:23] if case["scaled"] else row[17:20])]
        placed = (m @ np.append(position, 1.0))[:3]
        forward = np.zeros(3)
        up = np.zeros(3)
        if case["type"] != 2:
            length = np.linalg.norm(velocity)
            d = velocity / length if length > 0.00001 else np.array([1.0, 0.0, 0.0])
            turned = m[:3, :3] @ d
            forward = turned / np.linalg.norm(turned)
            right = np.cross([0.0, 1.0, 0.0], forward)
            if np.linalg.norm(right) < 1e-5:
                right = np.cross([1.0, 0.0, 0.0], forward)
            right /= np.linalg.norm(right)
            up = np.cross(forward, right)
        start = F(F(1) / inverse)
        remaining = F(F(F(1) - F(F(0.01) * age)) / inverse)
        t = F(F(start - remaining) / start) if start != 0 else F(0)
        times = np.array([t], dtype=np.float32)
        range_value = case["range_curve"].own(times, draws(seed, (-1432315862) & 0xFFFFFFFF)[0])[0]
        intensity_value = case["intensity_curve"].own(times, draws(seed, 1532700938)[0])[0]
        rgba = [c / 255.0 for c in colour] if case["use_color"] else [float(c) for c in case["color"]]
        intensity = float(intensity_value) * float(case["intensity"])
        if case["alpha"]:
            intensity *= colour[3] / 255.0
        base = float(case["range"])
        if case["size_range"]:
            if not case["size3d"]:
                factor = sizes[0]
            elif case["mesh"]:
                factor = np.cbrt(sizes[0] * sizes[1] * sizes[2])
            else:
                factor = np.sqrt(sizes[0] * sizes[1])
            base *= factor
        out.extend(list(placed) + list(forward) + list(up) + [base * scale * float(range_value), intensity] + rgba)


def main():
    command, input_path, output_path = sys.argv[1], sys.argv[2], sys.argv[3]
    if command != "records":
        raise SystemExit("unknown command " + command)
    out = []
    for case in parse(input_path):
        records(case, out)
    with open(output_path, "wb") as f:
        f.write(np.asarray(out, dtype=np.float32).tobytes())


if __name__ == "__main__":
    main()
