#!/usr/bin/python3
# The pixels a set of world-space triangles covers, as a pinhole camera sees them: pixel centres
# ((px + 0.5) / W, (py + 0.5) / H), py = 0 the bottom row; a point q lands at
# x = (q - eye) . right / ((q - eye) . forward * tan(fov / 2) * aspect), y likewise with up and no
# aspect. Input lines: "camera W H fov eye(3) right(3) up(3) forward(3)", then "tri x0 y0 z0 x1
# y1 z1 x2 y2 z2" (all in front of the camera). Prints H rows of W characters, bottom row first:
# '#' covered, '.' not.
import sys
import numpy as np

camera = None
tris = []
for line in open(sys.argv[1]):
    p = line.split()
    if not p:
        continue
    if p[0] == 'camera':
        camera = [float(v) for v in p[1:]]
    elif p[0] == 'tri':
        tris.append([float(v) for v in p[1:10]])
W, H, fov = int(camera[0]), int(camera[1]), camera[2]
eye = np.array(camera[3:6]); right = np.array(camera[6:9]); up = np.array(camera[9:12]); forward = np.array(camera[12:15])
t = np.tan(np.radians(fov) / 2.0)
aspect = W / H
pts = np.array(tris, dtype=np.float64).reshape(-1, 3, 3) - eye
cz = pts @ forward
sx = ((pts @ right) / (cz * t * aspect) + 1.0) * 0.5 * W
sy = ((pts @ up) / (cz * t) + 1.0) * 0.5 * H
covered = np.zeros((H, W), dtype=bool)
for i in range(len(pts)):
    x, y = sx[i], sy[i]
    x0 = max(int(np.floor(x.min() - 0.5)), 0); x1 = min(int(np.ceil(x.max() + 0.5)), W - 1)
    y0 = max(int(np.floor(y.min() - 0.5)), 0); y1 = min(int(np.ceil(y.max() + 0.5)), H - 1)
    if x0 > x1 or y0 > y1:
        continue
    gx, gy = np.meshgrid(np.arange(x0, x1 + 1) + 0.5, np.arange(y0, y1 + 1) + 0.5)
    e = []
    for k in range(3):
        ax, ay, bx, by = x[k], y[k], x[(k + 1) % 3], y[(k + 1) % 3]
        e.append((bx - ax) * (gy - ay) - (by - ay) * (gx - ax))
    inside = ((e[0] >= 0) & (e[1] >= 0) & (e[2] >= 0)) | ((e[0] <= 0) & (e[1] <= 0) & (e[2] <= 0))
    covered[y0:y1 + 1, x0:x1 + 1] |= inside
for row in covered:
    print(''.join('#' if c else '.' for c in row))
