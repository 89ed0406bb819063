# The voxel build configuration in float32 (NumPy), transcribed from the table: one input line
#   cellSize agentHeight agentClimb agentRadius agentSlope minRegionArea tileSize minX minY minZ maxX maxY maxZ
# gives one output line
#   cs ch bmaxY slope walkableHeight walkableClimb walkableRadius minRegion detailDistance detailError border width
# Heights are limited to 8190 cells (13-bit spans): 8190 and 8191 stand where the table has 65534 and 65535.
import sys

import numpy as np

f = np.float32
for line in open(sys.argv[1]):
    v = line.split()
    if not v:
        continue
    cell, height, climb, radius, slope, region = (f(x) for x in v[0:6])
    tile = int(v[6])
    bmin = [f(x) for x in v[7:10]]
    bmax = [f(x) for x in v[10:13]]
    cs = max(cell, f(0.01))
    bmax_y = f(bmax[1] + f(height + f(0.1)))
    ch = f(cs / f(2))
    extent = f(height + climb)
    if np.ceil(f(extent / ch)) > 255:
        ch = f(extent / f(255))
    vertical = f(bmax_y - bmin[1])
    if np.ceil(f(vertical / ch)) > 8190:
        ch = f(vertical / f(8191))
    slope_angle = min(max(slope, f(0.1)), f(90))
    walkable_height = int(np.floor(f(height / ch)))
    walkable_climb = int(np.ceil(f(climb / ch)))
    if walkable_climb >= walkable_height:
        walkable_climb = max(walkable_height - 1, 0)
    walkable_radius = max(0, int(np.ceil(f(f(radius / cs) - f(f(0.01) * cs)))))
    min_region = int(f(region / f(cs * cs)))
    border = walkable_radius + 3
    print("%.9g %.9g %.9g %.9g %d %d %d %d %.9g %.9g %d %d" % (cs, ch, bmax_y, slope_angle, walkable_height, walkable_climb,
                                                            walkable_radius, min_region, f(f(6) * cs), ch, border, tile + 2 * border))
