# Which detail patch meshes one camera's detail renderer builds, draws and releases per call.
# Input lines:
#   grid C sx sz px py pz billboards      (patches per side, terrain size, position, 0/1)
#   patch x z mode none | patch x z mode minx miny minz maxx maxy maxz
#                                         (every patch the database holds objects in, per mode)
#   call ex ey ez D collect m00 m01 ... m33   (camera, distance, world-to-clip row by row)
# Output per call: "call built drawn released" then "draw mode key" lines in draw order.
import math
import sys


def planes_of(m):
    rows = [m[0:4], m[4:8], m[8:12], m[12:16]]
    out = []
    for k in range(3):
        out.append([rows[3][i] + rows[k][i] for i in range(4)])
        out.append([rows[3][i] - rows[k][i] for i in range(4)])
    return out


def box_meets_frustum(lo, hi, planes):
    c = [(lo[i] + hi[i]) / 2 for i in range(3)]
    e = [(hi[i] - lo[i]) / 2 for i in range(3)]
    for p in planes:
        d = p[0] * c[0] + p[1] * c[1] + p[2] * c[2] + p[3]
        r = abs(p[0]) * e[0] + abs(p[1]) * e[1] + abs(p[2]) * e[2]
        if d + r < 0:
            return False
    return True


def sqr_distance(p, lo, hi):
    s = 0.0
    for i in range(3):
        v = min(max(p[i], lo[i]), hi[i])
        s += (p[i] - v) ** 2
    return s


def axis_range(rel, size, dist, count):
    centre = math.floor(rel * count / size + 0.5)
    reach = int(math.ceil(dist * count / size) + 1)
    lo, hi = centre - reach, centre + reach
    # A reach wholly beside the grid covers nothing.
    if hi < 0 or lo > count - 1:
        return 0, -1
    return max(lo, 0), min(hi, count - 1)


def main():
    lines = open(sys.argv[1]).read().split("\n")
    patches = {}
    entries = [dict(), dict(), dict()]
    render_count = 0
    out = []
    for line in lines:
        f = line.split()
        if not f:
            continue
        if f[0] == "grid":
            count = int(f[1])
            size = (float(f[2]), float(f[3]))
            pos = [float(v) for v in f[4:7]]
            billboards = f[7] == "1"
        elif f[0] == "patch":
            x, z, mode = int(f[1]), int(f[2]), int(f[3])
            patches[(x, z, mode)] = None if f[4] == "none" else ([float(v) for v in f[4:7]], [float(v) for v in f[7:10]])
        elif f[0] == "call":
            render_count += 1
            eye = [float(v) for v in f[1:4]]
            dist = float(f[4])
            collect = f[5] == "1"
            planes = planes_of([float(v) for v in f[6:22]])
            rel = [eye[i] - pos[i] for i in range(3)]
            x0, x1 = axis_range(rel[0], size[0], dist, count)
            z0, z1 = axis_range(rel[2], size[1], dist, count)
            built = 0
            zs = range(z0, z1 + 1) if collect else range(count)
            xs = range(x0, x1 + 1) if collect else range(count)
            modes = [0, 1, 2] if billboards else [1, 2]
            for z in zs:
                for x in xs:
                    if not any((x, z, m) in patches for m in range(3)):
                        continue
                    for m in modes:
                        key = x + z * count
                        e = entries[m].get(key)
                        if e is None:
                            e = {"bounds": patches.get((x, z, m)), "visible": False}
                            entries[m][key] = e
                            built += 1
                        e["used"] = render_count
                        inside = x0 <= x <= x1 and z0 <= z <= z1
                        if not inside or e["bounds"] is None:
                            e["visible"] = False
                            continue
                        lo, hi = e["bounds"]
                        world_lo = [lo[i] + pos[i] for i in range(3)]
                        world_hi = [hi[i] + pos[i] for i in range(3)]
                        e["visible"] = sqr_distance(rel, lo, hi) <= dist * dist and box_meets_frustum(world_lo, world_hi, planes)
            draws = []
            for m in range(3):
                for key in sorted(entries[m]):
                    e = entries[m][key]
                    if e["visible"] and (not collect or e["used"] == render_count):
                        draws.append((m, key))
            released = 0
            if collect:
                for m in range(3):
                    for key in [k for k, e in entries[m].items() if e["used"] < render_count]:
                        del entries[m][key]
                        released += 1
            out.append("call %d %d %d" % (built, len(draws), released))
            out.extend("draw %d %d" % d for d in draws)
    print("\n".join(out))


main()
