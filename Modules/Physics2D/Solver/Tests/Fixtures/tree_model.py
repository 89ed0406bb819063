#!/usr/bin/python3
"""Brute force over the fat boxes of a dynamic tree, in double precision.

Reads the file named by the first argument: "box <id> <lx> <ly> <ux> <uy>" for every live leaf,
then "query <lx> <ly> <ux> <uy>" and "ray <p1x> <p1y> <p2x> <p2y> <maxFraction>" lines. Prints,
for each query and ray in order, "query" or "ray" and the sorted ids of the leaves it meets: a
box overlaps when the two closed boxes share a point; a ray meets a box when its segment from p1
to p1 + maxFraction (p2 - p1) does (separating axes: the two box axes and the segment's normal).
"""
import sys

import numpy as np


def main():
    ids, boxes, queries = [], [], []
    with open(sys.argv[1]) as lines:
        for line in lines:
            fields = line.split()
            if not fields:
                continue
            if fields[0] == "box":
                ids.append(int(fields[1]))
                boxes.append([float(v) for v in fields[2:6]])
            else:
                queries.append((fields[0], [float(v) for v in fields[1:]]))
    ids = np.array(ids)
    boxes = np.array(boxes).reshape(-1, 4)
    lower, upper = boxes[:, 0:2], boxes[:, 2:4]
    for kind, values in queries:
        if kind == "query":
            q = np.array(values)
            hit = np.all(lower <= q[2:4], axis=1) & np.all(q[0:2] <= upper, axis=1)
        else:
            p1 = np.array(values[0:2])
            p2 = np.array(values[2:4])
            end = p1 + values[4] * (p2 - p1)
            seg_lower, seg_upper = np.minimum(p1, end), np.maximum(p1, end)
            hit = np.all(lower <= seg_upper, axis=1) & np.all(seg_lower <= upper, axis=1)
            d = p2 - p1
            n = np.array([-d[1], d[0]]) / np.linalg.norm(d)
            center = 0.5 * (lower + upper)
            half = 0.5 * (upper - lower)
            hit &= np.abs((p1 - center) @ n) <= half @ np.abs(n)
        print(kind, " ".join(str(i) for i in sorted(ids[hit])))


main()
