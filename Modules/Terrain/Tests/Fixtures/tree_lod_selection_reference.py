#!/usr/bin/env python3
"""Which LOD of each LOD-group tree a perspective camera selects, by the LOD groups' rule
(no fades): the metric distance * 2 tan(fov / 2) / bias against the thresholds world size / h[i];
the first LOD whose threshold the metric stays below is drawn, none beyond the last.

    tree_lod_selection_reference.py <input>
        input lines: "camera" position(3) fov_degrees bias
                     "tree" reference_point(3) world_size h0 h1 ... (screen relative heights)
        output: one line per tree: the selected LOD index, or -1 when culled.
"""
import math
import sys


def main():
    camera = None
    out = []
    for line in open(sys.argv[1]):
        f = line.split()
        if not f:
            continue
        v = [float(x) for x in f[1:]]
        if f[0] == "camera":
            camera = v
            continue
        position, size, heights = v[0:3], v[3], v[4:]
        distance = math.dist(position, camera[0:3])
        metric = distance * 2.0 * math.tan(math.radians(camera[3]) / 2.0) / camera[4]
        chosen = -1
        for i, h in enumerate(heights):
            if metric < size / h:
                chosen = i
                break
        out.append(str(chosen))
    print("\n".join(out))


if __name__ == "__main__":
    main()
