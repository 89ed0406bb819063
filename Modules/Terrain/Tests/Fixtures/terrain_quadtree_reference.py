#!/usr/bin/python3
# Brute-force model of a terrain quad tree's patch selection over a grid of linked terrains.
# Input (one case):
#   camera px py pz fov near height pixelError maxLOD splatDistance
#   grid GX GY levels
#   terrain tx ty posx posy posz          then (4^levels.. all nodes) lines
#   node x y level error cx cy cz ex ey ez  (terrain-space bounds)
#   drawn tx ty x y level mask splat      (the engine's result, any order)
#   end
# The model: every node's split rule (drawn when d^2 > (factor * error)^2 or at maxLOD, from the
# root down), then balance by whole scans: a drawn leaf edge-touching a drawn leaf two or more
# levels coarser (also across terrains) splits the coarser one, until nothing changes. Edge bit
# i is clear when the leaf across side i (x-1, x+1, z+1, z-1) is coarser. Prints the model's
# drawn patches sorted as "drawn tx ty x y level mask splat", "factor <f>", then checks of the
# engine's result: "tiles <0|1> balanced <0|1>".
import sys
import numpy as np

# Infinite factors times zero errors are NaN, as in single precision: no split then.
np.seterr(all='ignore')

f32 = np.float32

def sqr_distance(p, c, e):
    d = np.maximum(f32(0), np.abs(p - c) - e).astype(f32)
    s = (d * d).astype(f32)
    return f32(f32(s[0] + s[1]) + s[2])

lines = [l.split() for l in open(sys.argv[1]) if l.strip()]
cam = lines[0]
p = np.array([float(cam[1]), float(cam[2]), float(cam[3])], dtype=f32)
fov, near, height, pixel_error = f32(cam[4]), f32(cam[5]), f32(cam[6]), f32(cam[7])
max_lod_in, splat = int(cam[8]), f32(cam[9])
gx, gy, levels = int(lines[1][1]), int(lines[1][2]), int(lines[1][3])
max_lod = min(max(max_lod_in, 0), levels)
half = f32(f32(f32(fov * f32(0.5)) / f32(360.0)) * f32(2.0))
half = f32(half * f32(np.pi))
if pixel_error == 0:
    factor = f32(np.inf)
else:
    factor = f32(f32(f32(near / f32(abs(f32(np.tan(half)) * near))) * height) / f32(f32(2.0) * pixel_error))
splat_sqr = f32(splat * splat)

nodes = {}
engine = []
i = 2
current = None
while i < len(lines):
    l = lines[i]
    if l[0] == 'terrain':
        current = (int(l[1]), int(l[2]))
        pos = np.array([float(l[3]), float(l[4]), float(l[5])], dtype=f32)
        nodes[current] = {'pos': pos}
    elif l[0] == 'node':
        x, y, lv = int(l[1]), int(l[2]), int(l[3])
        err = f32(l[4])
        c = np.array([float(v) for v in l[5:8]], dtype=f32) + nodes[current]['pos']
        e = np.array([float(v) for v in l[8:11]], dtype=f32)
        nodes[current][(x, y, lv)] = (err, c.astype(f32), e)
    elif l[0] == 'drawn':
        engine.append(tuple(int(v) for v in l[1:8]))
    i += 1

def d2(t, key):
    err, c, e = nodes[t][key]
    return sqr_distance(p, c, e)

# Leaves per terrain: dict (x, y, level) -> True.
leaves = {}
def select(t, x, y, lv):
    err = nodes[t][(x, y, lv)][0]
    dist = d2(t, (x, y, lv))
    fine = f32(factor * err)
    if dist > f32(fine * fine) or lv == max_lod:
        leaves[(t, x, y, lv)] = True
        return
    for cy in (0, 1):
        for cx in (0, 1):
            select(t, 2 * x + cx, 2 * y + cy, lv - 1)

for t in sorted(k for k in nodes):
    select(t, 0, 0, levels)

side = 1 << levels  # finest cells per terrain side

def cell_map(leafset):
    grid = -np.ones((gx * side, gy * side), dtype=np.int64)
    owner = {}
    for (t, x, y, lv) in leafset:
        s = 1 << lv
        x0, y0 = t[0] * side + x * s, t[1] * side + y * s
        grid[x0:x0 + s, y0:y0 + s] = lv
    return grid

def leaf_at(leafset_grid, leafset, cx, cy):
    t = (cx // side, cy // side)
    lx, ly = cx % side, cy % side
    lv = int(leafset_grid[cx, cy])
    return (t, lx >> lv, ly >> lv, lv)

changed = True
while changed:
    changed = False
    grid = cell_map(leaves)
    to_split = set()
    # Horizontal and vertical neighbours of every cell.
    a, b = grid[:-1, :], grid[1:, :]
    for (ix, iy) in zip(*np.nonzero(np.abs(a - b) >= 2)):
        if a[ix, iy] > b[ix, iy]:
            to_split.add(leaf_at(grid, leaves, ix, iy))
        else:
            to_split.add(leaf_at(grid, leaves, ix + 1, iy))
    a, b = grid[:, :-1], grid[:, 1:]
    for (ix, iy) in zip(*np.nonzero(np.abs(a - b) >= 2)):
        if a[ix, iy] > b[ix, iy]:
            to_split.add(leaf_at(grid, leaves, ix, iy))
        else:
            to_split.add(leaf_at(grid, leaves, ix, iy + 1))
    for (t, x, y, lv) in to_split:
        del leaves[(t, x, y, lv)]
        for cy in (0, 1):
            for cx in (0, 1):
                leaves[(t, 2 * x + cx, 2 * y + cy, lv - 1)] = True
        changed = True

grid = cell_map(leaves)
out = []
for (t, x, y, lv) in leaves:
    s = 1 << lv
    x0, y0 = t[0] * side + x * s, t[1] * side + y * s
    mask = 0
    # Direction 0: x - 1, 1: x + 1, 2: z + 1, 3: z - 1; the neighbour cell next to the leaf's
    # first cell along that side (after balancing the whole side is one neighbour level or finer).
    probes = [(x0 - 1, y0), (x0 + s, y0), (x0, y0 + s), (x0, y0 - 1)]
    for i, (px, py) in enumerate(probes):
        inside = 0 <= px < gx * side and 0 <= py < gy * side
        if not inside or grid[px, py] <= lv:
            mask |= 1 << i
    sp = 1 if splat_sqr > d2(t, (x, y, lv)) else 0
    out.append((t[0], t[1], x, y, lv, mask, sp))
for r in sorted(out):
    print('drawn', *r)
print('factor', repr(float(factor)))

# The engine's result: tiles every terrain exactly, and touching patches differ by <= 1 level.
cover = np.zeros((gx * side, gy * side), dtype=np.int64)
levels_grid = -np.ones((gx * side, gy * side), dtype=np.int64)
for (tx, ty, x, y, lv, mask, sp) in engine:
    s = 1 << lv
    x0, y0 = tx * side + x * s, ty * side + y * s
    cover[x0:x0 + s, y0:y0 + s] += 1
    levels_grid[x0:x0 + s, y0:y0 + s] = lv
tiles = int(np.all(cover == 1))
balanced = int(np.all(np.abs(np.diff(levels_grid, axis=0)) <= 1) and np.all(np.abs(np.diff(levels_grid, axis=1)) <= 1))
print('tiles', tiles, 'balanced', balanced)
