# The part of a segment inside each convex polygon in XZ, as parameters along the segment: a
# half-plane clip in float64 with the inside side taken from the polygon's signed area. Input:
# "seg x0 z0 x1 z1" then "poly id n x z ..." lines. Output per polygon crossed (tmin < tmax after
# clamping to [0, 1]): "id tmin tmax".
import sys

seg, polys = None, []
for line in open(sys.argv[1]):
    f = line.split()
    if not f:
        continue
    if f[0] == "seg":
        seg = [float(v) for v in f[1:5]]
    else:
        n = int(f[2])
        polys.append((int(f[1]), [(float(f[3 + 2 * i]), float(f[4 + 2 * i])) for i in range(n)]))

x0, z0, x1, z1 = seg
dx, dz = x1 - x0, z1 - z0
for pid, pts in polys:
    area = sum(pts[i][0] * pts[(i + 1) % len(pts)][1] - pts[(i + 1) % len(pts)][0] * pts[i][1] for i in range(len(pts)))
    sign = 1.0 if area > 0 else -1.0  # inside is to the left of each edge for a positive area
    lo, hi, ok = 0.0, 1.0, True
    for i in range(len(pts)):
        ax, az = pts[i]
        bx, bz = pts[(i + 1) % len(pts)]
        ex, ez = bx - ax, bz - az
        # side(t) = sign * cross(e, p(t) - a) >= 0 inside
        c0 = sign * (ex * (z0 - az) - ez * (x0 - ax))
        cd = sign * (ex * dz - ez * dx)
        if abs(cd) < 1e-12:
            if c0 < 0:
                ok = False
            continue
        t = -c0 / cd
        if cd > 0:
            lo = max(lo, t)
        else:
            hi = min(hi, t)
    if ok and lo < hi:
        print("%d %.12g %.12g" % (pid, lo, hi))
print("end")
