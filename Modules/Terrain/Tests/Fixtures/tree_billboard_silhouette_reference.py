#!/usr/bin/env python3
"""What a perspective camera shows of far terrain trees drawn as billboards, computed apart from
the engine by casting each pixel's ray: a billboard is the quad through the tree's position
spanned by the camera's right and up axes, from -W to +W across and from -D to +U up; the ray's
hit on that plane at (across, up) shows the atlas texel at u = strip_x + (across + W) / (2 W) *
strip_w, v = (up + D) / (U + D), nearest texel, and covers the pixel where the atlas mask holds
1 there. Mesh trees are boxes that hide what lies behind them. The nearest hit wins. A
camera-facing billboard is the same quad turned about world up to face the eye: across along
the horizontal direction right of the ray from the eye to the tree, up along world up. A band
tree (mesh and faded billboard at once) marks every pixel its box or its facing quad covers.

    tree_billboard_silhouette_reference.py <input> [mirrored]
        input lines:
            "image" width height
            "camera" eye(3) right(3) up(3) forward(3) tan_half_vertical_fov
            "atlas" width height, then height rows of width characters (1 covered), bottom first
            "billboard" position(3) W D U strip_x strip_w
            "facing" position(3) W D U strip_x strip_w
            "box" min(3) max(3)
            "band" position(3) W D U min(3) max(3)
        output: height rows of width characters, bottom row first: 3 band tree, 2 billboard,
                1 mesh tree, 0 nothing.
        mirrored reads every strip from its right edge (the negative control).
"""
import sys

import numpy as np


def main():
    mirrored = len(sys.argv) > 2 and sys.argv[2] == "mirrored"
    lines = open(sys.argv[1]).read().split("\n")
    billboards, boxes, bands = [], [], []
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
            billboards.append([False] + [float(t) for t in f[1:]])
        elif f[0] == "facing":
            billboards.append([True] + [float(t) for t in f[1:]])
        elif f[0] == "band":
            bands.append([float(t) for t in f[1:]])
        elif f[0] == "box":
            boxes.append([float(t) for t in f[1:]])

    aspect = width / height
    px, py = np.meshgrid((np.arange(width) + 0.5) / width * 2 - 1, (np.arange(height) + 0.5) / height * 2 - 1)
    rays = (forward[None, None, :] + right[None, None, :] * (px * tan_half * aspect)[..., None] +
            up[None, None, :] * (py * tan_half)[..., None])
    nearest = np.full((height, width), np.inf)
    result = np.zeros((height, width), dtype=np.int8)
    along = rays @ forward

    def quad(p, facing):
        """The quad's across and up axes and its normal."""
        if not facing:
            return right, up, forward
        to = eye - p
        across = np.array([-to[2], 0.0, to[0]])
        across = across / np.linalg.norm(across)
        world_up = np.array([0.0, 1.0, 0.0])
        return across, world_up, np.cross(across, world_up)

    def hit_quad(p, facing, w, d, u):
        a, v, n = quad(p, facing)
        with np.errstate(divide="ignore", invalid="ignore"):
            lam = ((p - eye) @ n) / (rays @ n)
        hit = eye[None, None, :] + rays * lam[..., None] - p[None, None, :]
        across, rise = hit @ a, hit @ v
        inside = (lam > 0) & (np.abs(across) <= w) & (rise >= -d) & (rise <= u)
        return lam, across, rise, inside

    def hit_box(lo, hi):
        with np.errstate(divide="ignore", invalid="ignore"):
            t0 = (lo[None, None, :] - eye[None, None, :]) / rays
            t1 = (hi[None, None, :] - eye[None, None, :]) / rays
        enter = np.nanmax(np.minimum(t0, t1), axis=2)
        leave = np.nanmin(np.maximum(t0, t1), axis=2)
        return enter, (enter <= leave) & (leave > 0)

    for b in billboards:
        facing, p = b[0], np.array(b[1:4])
        w, d, u, strip_x, strip_w = b[4:9]
        lam, across, rise, inside = hit_quad(p, facing, w, d, u)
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
        enter, hit = hit_box(np.array(b[0:3]), np.array(b[3:6]))
        covered = hit & (enter < nearest)
        nearest[covered] = enter[covered]
        result[covered] = 1

    for b in bands:
        p = np.array(b[0:3])
        _, _, _, inside = hit_quad(p, True, b[3], b[4], b[5])
        _, hit = hit_box(np.array(b[6:9]), np.array(b[9:12]))
        result[inside | hit] = 3

    print("\n".join("".join(str(c) for c in row) for row in result))


if __name__ == "__main__":
    main()
