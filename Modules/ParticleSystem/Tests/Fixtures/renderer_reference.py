"""A NumPy model of the particle renderer's preparation: strips made triangle lists, the sort of
particles by their keys' unsigned bit patterns, and the flat billboards' axes with the normal bend.

Usage:
  renderer_reference.py strip <seed> <output>
      one case a line pair: "strip <indices>" and "triangles <indices>": every position i whose three
      indices a, b, c differ gives (a, b, c), or (b, a, c) at odd i.
  renderer_reference.py sort <seed> <output>
      one case a block: "case <mode> <count>", "particles" (x y z age inverseLifetime per particle,
      %.9g), "order <indices>" and "keys <key bits>" of the sorted particles. The view is a
      camera at (0, 0, 10) looking down -z, so the distance key is min(z - 10, -0.000001); the age
      key is age / inverseLifetime; mode 1 and 3 descend, 2 ascends, by the keys' uint32 patterns,
      stably (the C++ side compares runs of equal keys as sets).
  renderer_reference.py bend <seed> <output>
      one case a line pair: "view <16 floats, column major>" with "<mode> <normalDirection>", and
      "out <axis A 3> <axis B 3> <weight> <offset 3>": A = (-1, 0, 0), B = (0, 0, 1); for the
      vertical mode B = (0, 1, 0), A = unit(B x V(0, 0, 1)); both rotated by V. D = V unit(B x A)
      for the horizontal mode, V unit(A x B) for the vertical one, else (0, 0, 1); theta = 90 n
      degrees; weight cos theta (times sqrt(1/2) for billboards), offset V^-1 (D sin theta).
"""
import sys

import numpy as np

F = np.float32


def strips(seed, path):
    rng = np.random.default_rng(seed)
    lines = []
    for _ in range(300):
        count = int(rng.integers(0, 40))
        indices = rng.integers(0, 12, size=count).tolist()
        out = []
        for i in range(count - 2):
            a, b, c = indices[i], indices[i + 1], indices[i + 2]
            if a == b or b == c or a == c:
                continue
            out += [b, a, c] if i % 2 else [a, b, c]
        lines.append("strip " + " ".join(str(v) for v in indices))
        lines.append("triangles " + " ".join(str(v) for v in out))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def sorts(seed, path):
    rng = np.random.default_rng(seed)
    lines = []
    for case in range(300):
        mode = [1, 2, 3][case % 3]
        count = int(rng.integers(1, 90))
        x = rng.uniform(-5, 5, count).astype(F)
        y = rng.uniform(-5, 5, count).astype(F)
        z = rng.uniform(-20, 25, count).astype(F)
        # Ties: some particles share their depth or their age.
        z[rng.random(count) < 0.2] = F(3.0)
        age = rng.uniform(0, 100, count).astype(F)
        age[rng.random(count) < 0.2] = F(50.0)
        inverse = rng.choice([F(0.5), F(0.25), F(1.0)], count).astype(F)
        if mode == 1:
            keys = np.minimum(z - F(10.0), F(-0.000001)).astype(F)
        else:
            keys = (age / inverse).astype(F)
        bits = keys.view(np.uint32).astype(np.int64)
        order = np.argsort(-bits if mode != 2 else bits, kind="stable")
        lines.append(f"case {mode} {count}")
        lines.append("particles " + " ".join("%.9g %.9g %.9g %.9g %.9g" % (x[i], y[i], z[i], age[i], inverse[i]) for i in range(count)))
        lines.append("order " + " ".join(str(int(i)) for i in order))
        lines.append("keys " + " ".join(str(int(bits[i])) for i in order))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def unit(v):
    length = np.linalg.norm(v)
    return v / length if length > 0.00001 else np.zeros(3)


def bends(seed, path):
    rng = np.random.default_rng(seed)
    lines = []
    for case in range(200):
        mode = [0, 2, 3, 1][case % 4]
        direction = float(rng.choice([0.0, 1.0, rng.random(), rng.random()]))
        q = rng.normal(size=4)
        q /= np.linalg.norm(q)
        w, x, y, z = q
        R = np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
                      [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
                      [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]])
        t = rng.uniform(-10, 10, 3)
        V = np.eye(4)
        V[:3, :3] = R
        V[:3, 3] = t
        V = V.astype(F).astype(np.float64)
        rot = V[:3, :3]
        inverse = np.linalg.inv(rot)
        a = np.array([-1.0, 0.0, 0.0])
        b = np.array([0.0, 0.0, 1.0])
        if mode == 3:
            b = np.array([0.0, 1.0, 0.0])
            a = unit(np.cross(b, rot @ np.array([0.0, 0.0, 1.0])))
        if mode == 2:
            d = rot @ unit(np.cross(b, a))
        elif mode == 3:
            d = rot @ unit(np.cross(a, b))
        else:
            d = np.array([0.0, 0.0, 1.0])
        theta = np.radians(90.0 * direction)
        weight = np.cos(theta) * (np.sqrt(0.5) if mode == 0 else 1.0)
        offset = inverse @ (d * np.sin(theta))
        lines.append("view " + " ".join("%.9g" % v for v in V.T.ravel()) + f" {mode} {direction!r}")
        values = list(rot @ a) + list(rot @ b) + [weight] + list(offset)
        lines.append("out " + " ".join(repr(float(v)) for v in values))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    mode = sys.argv[1]
    if mode == "strip":
        strips(int(sys.argv[2]), sys.argv[3])
    elif mode == "sort":
        sorts(int(sys.argv[2]), sys.argv[3])
    elif mode == "bend":
        bends(int(sys.argv[2]), sys.argv[3])
    else:
        sys.exit("unknown mode")


if __name__ == "__main__":
    main()
