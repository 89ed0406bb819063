#!/usr/bin/env python3
"""Independent references of the animation rotations, from SciPy.

  rotation_reference.py euler FILE    lines "order ex ey ez" (degrees) -> "x y z w"
  rotation_reference.py matrix FILE   lines "qx qy qz qw sx sy sz" -> the 3x3 of
                                      as_matrix() . diag(s), column by column

Order 0..5 is the extrinsic sequence 'xyz', 'xzy', 'yzx', 'yxz', 'zxy', 'zyx' (the first axis
acts first).
"""

import sys

import numpy as np
from scipy.spatial.transform import Rotation

SEQUENCES = ["xyz", "xzy", "yzx", "yxz", "zxy", "zyx"]


def main():
    mode, path = sys.argv[1], sys.argv[2]
    with open(path) as f:
        rows = [list(map(float, line.split())) for line in f if line.strip()]
    for row in rows:
        if mode == "euler":
            order = int(row[0])
            angles = {"x": row[1], "y": row[2], "z": row[3]}
            sequence = SEQUENCES[order]
            q = Rotation.from_euler(sequence, [angles[axis] for axis in sequence], degrees=True).as_quat()
            print(" ".join("%.9g" % v for v in q))
        elif mode == "matrix":
            rotation = Rotation.from_quat(row[0:4]).as_matrix()
            m = rotation @ np.diag(row[4:7])
            print(" ".join("%.9g" % m[r, c] for c in range(3) for r in range(3)))


if __name__ == "__main__":
    main()
