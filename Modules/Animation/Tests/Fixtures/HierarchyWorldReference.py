"""World matrices of a transform hierarchy, as NumPy products of each transform's parent world
matrix with its own translation, rotation (unit quaternion x, y, z, w) and scale.

Usage: HierarchyWorldReference.py world <input> <output>. Input lines:
  <name> <parent index or -1> <px> <py> <pz> <qx> <qy> <qz> <qw> <sx> <sy> <sz>
Output: one line per input line, "<name>" then the 16 entries of its world matrix, row by row.
"""
import sys

import numpy as np


def rotation(x, y, z, w):
    q = np.array([x, y, z, w], dtype=np.float64)
    x, y, z, w = q / np.linalg.norm(q)
    return np.array([
        [1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
        [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
        [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)],
    ])


def main():
    worlds = []
    lines = []
    with open(sys.argv[2]) as source:
        for line in source:
            fields = line.split()
            if not fields:
                continue
            name, parent = fields[0], int(fields[1])
            p, q, s = [float(v) for v in fields[2:5]], [float(v) for v in fields[5:9]], [float(v) for v in fields[9:12]]
            local = np.eye(4)
            local[:3, :3] = rotation(*q) @ np.diag(s)
            local[:3, 3] = p
            world = (worlds[parent] if parent >= 0 else np.eye(4)) @ local
            worlds.append(world)
            lines.append(name + " " + " ".join("%.9g" % v for v in world.reshape(-1)))
    with open(sys.argv[3], "w") as output:
        output.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] != "world":
        sys.exit("usage: HierarchyWorldReference.py world <input> <output>")
    main()
