"""NumPy model of a terrain heightmap, in single precision where the engine computes in it.

  heightmap_reference.py INPUT [--other-diagonal] [--no-last-row-rule]

INPUT is a text of whitespace-separated tokens:

  map ID L SX SY SZ MX MY MZ N0 N1 N2 N3      a heightmap of 16 * 2^L + 1 samples per side, its
      W*H samples                             scale, patch-bounds multiplier and neighbour maps
                                              (slot 0 after the last z, 1 after the last x,
                                              2 before the first z, 3 before the first x; -1 none),
                                              then the samples, sample (ix, iz) at ix * H + iz
  query ID                                    what to answer about map ID:
  points N  x z ...                           normalised points for the interpolated height
  normals N  x z ...                          normalised points for the interpolated normal
  samples N  ix iz ...                        sample indices for the per-sample normal
  patches N  px pz level ...                  patches whose vertices are built with neighbours
  end

For each query it prints one value a line, in this order: every patch error (levels from 0,
within a level by pz then px), every min and max, every patch's bounds (centre x y z, half-size
x y z), then per point the interpolated height, per normal point the interpolated normal x y z
and the steepness, per sample the normal x y z, and per patch its 17 x 17 vertices (element i * 17 + j:
position x y z, normal x y z, texture coordinate u v).

The two switches are the negative controls: the other diagonal of each cell, and the last row
and column of a patch measured as a coarse corner instead of at the full coarse step.
"""
import sys

import numpy as np

f32 = np.float32
OTHER_DIAGONAL = "--other-diagonal" in sys.argv
NO_LAST_ROW_RULE = "--no-last-row-rule" in sys.argv
MAX_HEIGHT = f32(32766)


class Map:
    def __init__(self, levels, scale, multiplier, neighbours, samples):
        self.levels = levels
        self.side = 16 * (1 << levels) + 1
        self.scale = [f32(v) for v in scale]
        self.multiplier = [f32(v) for v in multiplier]
        self.neighbours = neighbours
        self.grid = np.array(samples, dtype=np.int64).reshape(self.side, self.side)
        self.factor = self.scale[1] / MAX_HEIGHT

    def sample(self, ix, iz):
        ix = min(max(ix, 0), self.side - 1)
        iz = min(max(iz, 0), self.side - 1)
        return int(self.grid[ix, iz])

    def world(self, ix, iz):
        return f32(self.sample(ix, iz)) * self.factor


def per_side(m, level):
    return 1 << (m.levels - level)


def patch_error(m, px, pz, level):
    if level == 0:
        return f32(0)
    d = 1 << level
    span = 16 * d
    x0, z0 = px * span, pz * span
    h = m.grid[x0:x0 + span + 1, z0:z0 + span + 1].astype(np.float32)
    offsets = np.arange(span + 1)
    g = offsets % d
    if not NO_LAST_ROW_RULE:
        g[-1] = d
    cells = np.minimum((offsets - g) // d, 15)
    step, area = f32(d), f32(d) * f32(d)
    c = np.arange(16) * d
    h00 = h[np.ix_(c, c)]
    h01 = h[np.ix_(c, c + d)]
    h10 = h[np.ix_(c + d, c)]
    h11 = h[np.ix_(c + d, c + d)]
    base = h00
    slope_x = (h10 - h00) / step
    slope_z = (h01 - h00) / step
    cross = (h11 - h01 - (h10 - h00)) / area
    rows, cols = np.ix_(cells, cells)
    fx = g.astype(np.float32)[:, None]
    fz = g.astype(np.float32)[None, :]
    interpolated = base[rows, cols] + fx * slope_x[rows, cols] + fz * slope_z[rows, cols] + fx * fz * cross[rows, cols]
    return f32(np.max(np.abs(interpolated - h))) / MAX_HEIGHT


def pyramid(m):
    errors, minmax = [], []
    index = {}
    for level in range(m.levels + 1):
        n = per_side(m, level)
        for pz in range(n):
            for px in range(n):
                index[(px, pz, level)] = len(errors)
                errors.append(patch_error(m, px, pz, level))
                if level == 0:
                    block = m.grid[px * 16:px * 16 + 17, pz * 16:pz * 16 + 17]
                    minmax.append((f32(block.min()) / MAX_HEIGHT, f32(block.max()) / MAX_HEIGHT))
                else:
                    kids = [minmax[index[(2 * px + a, 2 * pz + b, level - 1)]] for b in (0, 1) for a in (0, 1)]
                    minmax.append((min(k[0] for k in kids), max(k[1] for k in kids)))
    return errors, minmax, index


def bounds(m, px, pz, level, low_high):
    span = 16 << level
    sx, sy, sz = m.scale
    low = [f32(px * span) * sx, low_high[0] * sy, f32(pz * span) * sz]
    high = [f32((px + 1) * span) * sx, low_high[1] * sy, f32((pz + 1) * span) * sz]
    half = [(high[k] - low[k]) * f32(0.5) for k in range(3)]
    half[1] = max(half[1], f32(0.0001))
    half = [half[k] * m.multiplier[k] for k in range(3)]
    centre = [(low[k] + high[k]) * f32(0.5) for k in range(3)]
    return centre + half


def cell(m, x, z):
    fx = f32(x) * f32(m.side - 1)
    fz = f32(z) * f32(m.side - 1)
    ix, iz = int(np.trunc(fx)), int(np.trunc(fz))
    return ix, iz, fx - f32(ix), fz - f32(iz)


def interpolated_height(m, x, z):
    ix, iz, tx, tz = cell(m, x, z)
    h00, h10 = m.world(ix, iz), m.world(ix + 1, iz)
    h01, h11 = m.world(ix, iz + 1), m.world(ix + 1, iz + 1)
    upper = tx > tz
    if OTHER_DIAGONAL:
        # Split along (ix + 1, iz) - (ix, iz + 1) instead.
        if tx + tz <= f32(1):
            return h00 + (h10 - h00) * tx + (h01 - h00) * tz
        return h11 + (h01 - h11) * (f32(1) - tx) + (h10 - h11) * (f32(1) - tz)
    if upper:
        return h00 + (h10 - h00) * tx + (h11 - h10) * tz
    return h00 + (h01 - h00) * tz + (h11 - h01) * tx


def normalise(n):
    length = np.sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2])
    return [n[0] / length, n[1] / length, n[2] / length]


def sobel(h, scale):
    two = f32(2)
    gx = (h(1, -1) + two * h(1, 0) + h(1, 1)) - (h(-1, -1) + two * h(-1, 0) + h(-1, 1))
    gz = (h(-1, 1) + two * h(0, 1) + h(1, 1)) - (h(-1, -1) + two * h(0, -1) + h(1, -1))
    return normalise([-gx / scale[0], f32(8), -gz / scale[2]])


def normal_at(m, ix, iz):
    return sobel(lambda dx, dz: m.world(ix + dx, iz + dz), m.scale)


def interpolated_normal(m, x, z):
    ix, iz, tx, tz = cell(m, x, z)
    n00, n10 = normal_at(m, ix, iz), normal_at(m, ix + 1, iz)
    n01, n11 = normal_at(m, ix, iz + 1), normal_at(m, ix + 1, iz + 1)
    one = f32(1)
    n = [(n00[k] * (one - tx) + n10[k] * tx) * (one - tz) + (n01[k] * (one - tx) + n11[k] * tx) * tz for k in range(3)]
    return normalise(n)


def steepness(n):
    y = min(max(n[1], f32(-1)), f32(1))
    return f32(np.arccos(y)) * f32(0.5) / f32(3.1415927) * f32(360)


def height_with_neighbours(maps, mid, ix, iz):
    m = maps[mid]
    if ix < 0 and m.neighbours[3] >= 0:
        mid = m.neighbours[3]
        m = maps[mid]
        ix += m.side - 1
    elif ix >= m.side and m.neighbours[1] >= 0:
        ix -= m.side - 1
        mid = m.neighbours[1]
        m = maps[mid]
    if iz < 0 and m.neighbours[2] >= 0:
        mid = m.neighbours[2]
        m = maps[mid]
        iz += m.side - 1
    elif iz >= m.side and m.neighbours[0] >= 0:
        iz -= m.side - 1
        mid = m.neighbours[0]
        m = maps[mid]
    return m.world(ix, iz)


def answer(maps, mid, points, normals, samples, patches):
    m = maps[mid]
    out = []
    errors, minmax, index = pyramid(m)
    out += errors
    for low_high in minmax:
        out += list(low_high)
    for key, i in sorted(index.items(), key=lambda item: item[1]):
        out += bounds(m, key[0], key[1], key[2], minmax[i])
    for x, z in points:
        out.append(interpolated_height(m, x, z))
    for x, z in normals:
        n = interpolated_normal(m, x, z)
        out += n + [steepness(n)]
    for ix, iz in samples:
        out += normal_at(m, ix, iz)
    for px, pz, level in patches:
        d = 1 << level
        for i in range(17):
            for j in range(17):
                ix, iz = (px * 16 + i) * d, (pz * 16 + j) * d
                out += [f32(ix) * m.scale[0], m.world(ix, iz), f32(iz) * m.scale[2]]
                out += sobel(lambda dx, dz: height_with_neighbours(maps, mid, ix + dx, iz + dz), m.scale)
                out += [f32(ix) / f32(m.side - 1), f32(iz) / f32(m.side - 1)]
    for value in out:
        print("%.9g" % float(value))


def main():
    tokens = open(sys.argv[1]).read().split()
    at = 0

    def take():
        nonlocal at
        at += 1
        return tokens[at - 1]

    maps = {}
    while at < len(tokens):
        word = take()
        if word == "map":
            mid, levels = int(take()), int(take())
            scale = [float(take()) for _ in range(3)]
            multiplier = [float(take()) for _ in range(3)]
            neighbours = [int(take()) for _ in range(4)]
            side = 16 * (1 << levels) + 1
            samples = [int(take()) for _ in range(side * side)]
            maps[mid] = Map(levels, scale, multiplier, neighbours, samples)
        elif word == "query":
            mid = int(take())
            points, normals, samples, patches = [], [], [], []
            while True:
                kind = take()
                if kind == "end":
                    break
                count = int(take())
                for _ in range(count):
                    if kind == "points":
                        points.append((float(take()), float(take())))
                    elif kind == "normals":
                        normals.append((float(take()), float(take())))
                    elif kind == "samples":
                        samples.append((int(take()), int(take())))
                    else:
                        patches.append((int(take()), int(take()), int(take())))
            answer(maps, mid, points, normals, samples, patches)


main()
