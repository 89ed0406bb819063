"""A NumPy model of the particle quad corners in float64, with exact sines, cosines and square
roots, and of the random flip of a quad's corners with its own xorshift128.

Usage:
  vertex_reference.py corners <seed> <output>
      one block per group of four particles:
        case <helper: 0 facing point 3D, 1 facing point 2D, 2 facing direction 3D, 3 facing direction 2D>
        in <values>                   the inputs, float32 values (%.9g), in this order:
                                      positions 4x3, rotations 4x3 (2D: z only used), fallback
                                      forward 3 (2D: g), eye 3, up 3, fallback right 3, matrix
                                      columns 3x3, directions 4x3, scale 3, hx 4, hy 4, pivot 4x3
        out <values>                  offset 0 (4x3), offset 1 (4x3), corners 0..3 (4x3 each)
  vertex_reference.py flips <seed> <count> <flipU> <flipV> <output>
      one line a seed: <seed> <flip u 0|1> <flip v 0|1>, a draw being the first output of
      xorshift128 seeded with seed + constant (693089735 for u, 13945730 for v), its low 23 bits
      times the float with bits 0x34000001.

The corners: forward f = unit(P - eye) (facing point) or unit(M d) (facing direction), with the
fallback forward where the squared length is at most 1e-30; right r = unit(up x f) or
unit(-f.y, f.x, 0) with the fallback right; up u = f x r. The rotation's columns in coefficients
of (r, u, f): 3D (cy cz - sx sy sz, -cx sz, sy cz + cy sx sz), (sx sy cz + cy sz, cx cz,
sy sz - sx cy cz), (-cx sy, sx, cx cy); 2D (cos, -sin, 0), (sin, cos, 0), g. Images X, Y, Z =
r scale.x c0 + u scale.y c1 + f scale.z c2; corners P + X (px -+ hx) + Y (py +- hy) + Z pz.
"""
import sys

import numpy as np

MASK = 0xFFFFFFFF


def unit(v, fallback):
    q = float(np.dot(v, v))
    if q <= 1e-30:
        return np.array(fallback, dtype=np.float64)
    return v / np.sqrt(q)


def columns_3d(rx, ry, rz):
    cx, sx = np.cos(rx), np.sin(rx)
    cy, sy = np.cos(ry), np.sin(ry)
    cz, sz = np.cos(rz), np.sin(rz)
    return [
        np.array([cy * cz - sx * sy * sz, -cx * sz, sy * cz + cy * sx * sz]),
        np.array([sx * sy * cz + cy * sz, cx * cz, sy * sz - sx * cy * cz]),
        np.array([-cx * sy, sx, cx * cy]),
    ]


def columns_2d(rz, g):
    return [np.array([np.cos(rz), -np.sin(rz), 0.0]), np.array([np.sin(rz), np.cos(rz), 0.0]), np.array(g, dtype=np.float64)]


def quad(helper, p, rot, fallback_forward, eye, up, fallback_right, matrix, direction, scale, hx, hy, pivot):
    if helper in (0, 1):
        f = unit(p - eye, fallback_forward)
        r = unit(np.cross(up, f), fallback_right)
    else:
        f = unit(matrix @ direction, fallback_forward)
        r = unit(np.array([-f[1], f[0], 0.0]), fallback_right)
    u = np.cross(f, r)
    cols = columns_3d(*rot) if helper in (0, 2) else columns_2d(rot[2], fallback_forward)
    images = [r * scale[0] * c[0] + u * scale[1] * c[1] + f * scale[2] * c[2] for c in cols]
    X, Y, Z = images
    offsets = [
        X * (pivot[0] - hx) + Y * (pivot[1] + hy) + Z * pivot[2],
        X * (pivot[0] + hx) + Y * (pivot[1] + hy) + Z * pivot[2],
        X * (pivot[0] + hx) + Y * (pivot[1] - hy) + Z * pivot[2],
        X * (pivot[0] - hx) + Y * (pivot[1] - hy) + Z * pivot[2],
    ]
    return offsets[0], offsets[1], [p + o for o in offsets]


def f32(rng, low, high, size):
    return rng.uniform(low, high, size=size).astype(np.float32).astype(np.float64)


def corners(seed, path):
    rng = np.random.default_rng(seed)
    lines = []
    for case in range(2000):
        helper = case % 4
        positions = f32(rng, -20, 20, (4, 3))
        rotations = f32(rng, -7, 7, (4, 3))
        if rng.random() < 0.2:
            rotations[:, 0:2] = 0.0
        eye = f32(rng, -30, 30, 3)
        up = f32(rng, -1, 1, 3)
        fallback_forward = np.array([0.0, 0.0, 1.0]) if helper in (1, 3) or rng.random() < 0.5 else f32(rng, -1, 1, 3)
        fallback_right = np.array([1.0, 0.0, 0.0])
        matrix = f32(rng, -2, 2, (3, 3))
        directions = f32(rng, -5, 5, (4, 3))
        scale = f32(rng, 0.25, 3, 3)
        hx = f32(rng, 0, 2, 4)
        hy = f32(rng, 0, 2, 4)
        pivot = f32(rng, -1, 1, (4, 3))
        # Degenerate lanes: a particle at the eye, a forward along the up reference, no direction.
        if case % 5 == 0:
            positions[1] = eye
            positions[2] = eye + np.array([0.0, 5.0, 0.0])
            up = np.array([0.0, 1.0, 0.0])
            directions[3] = 0.0
        positions = positions.astype(np.float32).astype(np.float64)
        lines.append(f"case {helper}")
        values = (list(positions.ravel()) + list(rotations.ravel()) + list(fallback_forward) + list(eye) + list(up) + list(fallback_right)
                  + list(matrix.T.ravel()) + list(directions.ravel()) + list(scale) + list(hx) + list(hy) + list(pivot.ravel()))
        lines.append("in " + " ".join("%.9g" % v for v in values))
        out0, out1, cs = [], [], [[], [], [], []]
        for lane in range(4):
            o0, o1, c = quad(helper, positions[lane], rotations[lane], fallback_forward, eye, up, fallback_right, matrix, directions[lane], scale,
                             hx[lane], hy[lane], pivot[lane])
            out0.append(o0)
            out1.append(o1)
            for k in range(4):
                cs[k].append(c[k])
        flat = list(np.ravel(out0)) + list(np.ravel(out1))
        for k in range(4):
            flat += list(np.ravel(cs[k]))
        lines.append("out " + " ".join(repr(float(v)) for v in flat))
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


def first_draw(seed):
    x = seed & MASK
    y = (x * 1812433253 + 1) & MASK
    z = (y * 1812433253 + 1) & MASK
    w = (z * 1812433253 + 1) & MASK
    t = (x ^ (x << 11)) & MASK
    word = (w ^ (w >> 19) ^ t ^ (t >> 8)) & MASK
    scale = np.array([0x34000001], dtype=np.uint32).view(np.float32)[0]
    return np.float32(np.float32(word & 0x7FFFFF) * scale)


def flips(seed, count, flip_u, flip_v, path):
    rng = np.random.default_rng(seed)
    seeds = rng.integers(0, 1 << 32, size=count, dtype=np.uint64)
    pu = np.float32(flip_u)
    pv = np.float32(flip_v)
    with open(path, "w") as out:
        for s in seeds.tolist():
            u = first_draw(s + 693089735) < pu
            v = first_draw(s + 13945730) < pv
            out.write(f"{s} {int(u)} {int(v)}\n")


def main():
    if sys.argv[1] == "corners":
        corners(int(sys.argv[2]), sys.argv[3])
    elif sys.argv[1] == "flips":
        flips(int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5]), sys.argv[6])
    else:
        sys.exit("unknown mode")


if __name__ == "__main__":
    main()
