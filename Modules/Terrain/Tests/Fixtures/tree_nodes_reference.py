#!/usr/bin/env python3
"""An independent model of where a terrain's LOD-group trees put their render nodes, in float64.

    tree_nodes_reference.py <input>
        input lines (plain decimal numbers):
            "terrain" size(3) position(3)
            "proto" prefab_scale(3) bounds_centre(3) bounds_extent(3) group_size
            "entry" proto position(3) rotation(x y z w) scale(3) mesh_centre(3) mesh_extent(3)
                (the prototype's mesh renderers in LOD order, placed under the prefab root)
            "instance" proto normalised_position(3) width height rotation
        output: per instance, one line per mesh node and one for the billboard node:
            the node matrix (16 values, row by row) and the world bounds (centre 3, extent 3);
            then a line "size" with the LOD world size and the group's reference point.
"""
import sys

import numpy as np


def translation(p):
    m = np.eye(4)
    m[0:3, 3] = p
    return m


def scaling(s):
    return np.diag([s[0], s[1], s[2], 1.0])


def quaternion_matrix(q):
    x, y, z, w = q
    n = x * x + y * y + z * z + w * w
    x, y, z, w = (v / np.sqrt(n) for v in (x, y, z, w))
    return np.array([
        [1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w), 0],
        [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w), 0],
        [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y), 0],
        [0, 0, 0, 1],
    ])


def about_up(angle):
    c, s = np.cos(angle), np.sin(angle)
    return np.array([[c, 0, s, 0], [0, 1, 0, 0], [-s, 0, c, 0], [0, 0, 0, 1]])


def placed(centre, extent, m):
    c = m[0:3, 0:3] @ np.array(centre) + m[0:3, 3]
    e = np.abs(m[0:3, 0:3]) @ np.array(extent)
    return list(c) + list(e)


def main():
    size = position = None
    protos, entries, out = [], {}, []
    for line in open(sys.argv[1]):
        f = line.split()
        if not f:
            continue
        v = [float(x) for x in f[1:]]
        if f[0] == "terrain":
            size, position = np.array(v[0:3]), np.array(v[3:6])
        elif f[0] == "proto":
            protos.append({"scale": v[0:3], "centre": v[3:6], "extent": v[6:9], "group": v[9]})
        elif f[0] == "entry":
            entries.setdefault(int(v[0]), []).append(v[1:])
        elif f[0] == "instance":
            p = protos[int(v[0])]
            world = np.array(v[1:4]) * size + position
            width, height, rotation = v[4], v[5], v[6]
            s = p["scale"]
            scale = [s[0] * width, s[1] * height, s[2] * width]
            instance = translation(world) @ about_up(rotation) @ scaling(scale)
            for e in entries.get(int(v[0]), []):
                local = translation(e[0:3]) @ quaternion_matrix(e[3:7]) @ scaling(e[7:10])
                m = instance @ local
                out.append(" ".join(repr(x) for x in list(m.flatten()) + placed(e[10:13], e[13:16], m)))
            billboard = translation(world) @ scaling(scale)
            centre = [p["centre"][0] * width, p["centre"][1] * height, p["centre"][2] * width]
            extent = [p["extent"][0] * width, p["extent"][1] * height, p["extent"][2] * width]
            out.append(" ".join(repr(x) for x in list(billboard.flatten()) + placed(centre, extent, billboard)))
            world_size = max(height * s[1], width * max(s[0], s[2])) * p["group"]
            out.append("size " + " ".join(repr(x) for x in [world_size] + list(world)))
    print("\n".join(out))


if __name__ == "__main__":
    main()
