#!/usr/bin/env python3
"""What a perspective camera shows of far terrain trees drawn as billboards, computed apart from
the engine by casting each pixel's ray: a billboard is the quad through the tree's position
spanned by the camera's right and up axes, from -W to +W across and from -D to +U up; the ray's
hit on that plane at (across, up) shows the atlas texel at u = strip_x + (across + W) / (2 W) *
strip_w, v = (up + D) / (U + D), nearest texel, and covers the pixel where the atlas mask holds
1 there. Mesh trees are boxes that hide what lies behind them. The nearest hit wins.

    tree_billboard_silhouette_reference.py <input> [mirrored]
        input lines:
            "image" width height
            "camera" eye(3) right(3) up(3) forward(3) tan_half_vertical_fov
            "atlas" width height, then height rows of width characters (1 covered), bottom first
            "billboard" position(3) W D U strip_x strip_w
            "box" min(3) max(3)
        output: height rows of width characters, bottom row first: 2 billboard, 1 mesh tree,
                0 nothing.
        mirrored reads every strip from its right edge (the negative control).
"""
import sys

import numpy as np


def main():
    mirrored = len(sys.argv) > 2 and sys.argv[2] == "mirrored"
    lines = open(sys.argv[1]).read().split("\n")
    billboards, boxes = [], []
    i = 0
    while i < len(lines):
        f = lines[i].split()
        i += 1
        if not f:
            continue
        if f[0] == "image":
            width, height = int(f[1]), int(f[2])
        elif f[0] == "camera":
            v = np.array([float(t) for t in f[1:]])
            eye, right, up, forward, tan_half = v[0:3], v[3:6], v[6:9], v[9:12], v[12]
        elif f[0] == "atlas":
            aw, ah = int(f[1]), int(f[2])
            mask = np.array([[c == "1" for c in lines[i + r].strip()] for r in range(ah)])
            i += ah
        elif f[0] == "billboard":
            billboards.append([float(t) for t in f[1:]])
        elif f[0] == "box":
            boxes.append([float(t) for t in f[1:]])

    aspect = width / height
    px, py = np.meshgrid((np.arange(width) + 0.5) / width * 2 - 1, (np.arange(height) + 0.5) / height * 2 - 1)
    rays = (forward[None, None, :] + right[None, None, :] * (px * tan_half * aspect)[..., None] +
            up[None, None, :] * (py * tan_half)[..., None])
    nearest = np.full((height, width), np.inf)
    result = np.zeros((height, width), dtype=np.int8)
    along = rays @ forward

    for b in billboards:
        p = np.array(b[0:3])
        w, d, u, strip_x, strip_w = b[3:8]
        lam = ((p - eye) @ forward) / along
        hit = eye[None, None, :] + rays * lam[..., None] - p[None, None, :]
        across, rise = hit @ right, hit @ up
        inside = (lam > 0) & (np.abs(across) <= w) & (rise >= -d) & (rise <= u)
        s = np.clip((across + w) / (2 * w), 0, 1)
        if mirrored:
            s = 1 - s
        t = np.clip((rise + d) / (u + d), 0, 1)
        tx = np.clip(np.floor((strip_x + s * strip_w) * aw).astype(int), 0, aw - 1)
        ty = np.clip(np.floor(t * ah).astype(int), 0, ah - 1)
        covered = inside & mask[ty, tx] & (lam < nearest)
        nearest[covered] = lam[covered]
        result[covered] = 2

    for b in boxes:
        lo, hi = np.array(b[0:3]), np.array(b[3:6])
        with np.errstate(divide="ignore", invalid="ignore"):
            t0 = (lo[None, None, :] - eye[None, None, :]) / rays
            t1 = (hi[None, None, :] - eye[None, None, :]) / rays
        enter = np.nanmax(np.minimum(t0, t1), axis=2)
        leave = np.nanmin(np.maximum(t0, t1), axis=2)
        covered = (enter <= leave) & (leave > 0) & (enter < nearest)
        nearest[covered] = enter[covered]
        result[covered] = 1

    print("\n".join("".join(str(c) for c in row) for row in result))


if __name__ == "__main__":
    main()
