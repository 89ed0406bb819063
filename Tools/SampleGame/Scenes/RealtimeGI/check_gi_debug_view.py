#!/usr/bin/python3
"""Checks a screenshot of the realtime GI's debug view against what it must show.

    check_gi_debug_view.py <view.json> <screenshot.png>

The JSON (written by the player test) gives the view texture's size and, per texel, the linear
colour the NumPy reference solved for its cluster (null for a texel of no cluster), whether the
game plays in gamma space, the selected renderer's quads in its realtime lightmap uv (system
space, four corners each) and its world-space corners, and the camera (position, vertical field
of view; it looks along +z, y up, left-handed).

What the picture must hold, worked out here from those numbers alone:
- the texture fitted into the screen less a 10-pixel margin (scale 1): H = min(trunc(Hs - 10 +
  0.5), trunc(trunc(Ws - 10 + 0.5) x h / w)), W = trunc(H / (h / w)); its viewport (5, 5, W, H)
  and the border's (4, 4, W + 2, H + 2) from the screen's bottom left; texture coordinate
  (0, 0) at the image's top left (ortho bottom 1, top 0), texels point-sampled;
- the border's one-pixel frame white (the texture is fitted, scale > 0);
- each image pixel away from the layout lines and the texel edges the reference colour of its
  texel as the shader shows it: taken from sRGB to linear in gamma space, clamped, x 255 (the
  RGB9e5 atlas' quantum and one step of rounding allowed); texels of no cluster are not checked;
- the layout: each quad's four edges in the wire colour (125, 176, 250) at uv x (W, H) over
  the image (within 2 pixels; not where an edge lies on the image's own edge, the viewport's
  boundary, where the rasteriser may leave it out);
- the bounds: the twelve edges of the corners' box grown by 1 % about its centre, projected
  through the camera, in the wire colour where they fall outside the corner (within 2 pixels).

Prints one line per part and "check_gi_debug_view: passed" or "check_gi_debug_view: failed";
the exit status is 0 only when every part passed.
"""

import json
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
from check_screenshot import read_png  # noqa: E402

WIRE = np.array([125, 176, 250])
MARGIN = 10


def srgb_to_linear(c):
    c = np.asarray(c, dtype=np.float64)
    return np.where(c <= 0.04045, c / 12.92, np.power((np.maximum(c, 0.0) + 0.055) / 1.055, 2.4))


def to_bytes(c):
    return np.clip(c, 0.0, 1.0) * 255.0


def fitted_size(w, h, sw, sh):
    aspect = float(np.float32(h) / np.float32(w))
    by_height = int((sh - MARGIN) + 0.5)
    by_width = int(int((sw - MARGIN) + 0.5) * aspect)
    height = min(by_height, by_width)
    return int(height / aspect), height


def segment_distance(px, py, a, b):
    """Distance of the points (px, py) from the segment a-b."""
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = np.clip(((px - ax) * dx + (py - ay) * dy) / length2, 0.0, 1.0) if length2 > 0 else 0.0
    return np.hypot(px - (ax + t * dx), py - (ay + t * dy))


def is_wire(image):
    return np.all(np.abs(image.astype(np.int32) - WIRE) <= 3, axis=2)


def wire_near(wire, x, y, radius=2):
    h, w = wire.shape
    x0, x1 = max(0, int(math.floor(x)) - radius), min(w, int(math.floor(x)) + radius + 1)
    y0, y1 = max(0, int(math.floor(y)) - radius), min(h, int(math.floor(y)) + radius + 1)
    return x0 < x1 and y0 < y1 and bool(wire[y0:y1, x0:x1].any())


def samples(a, b, step=2.0, skip=3.0):
    """Points every step pixels along a-b, those within skip of either end left out."""
    length = math.hypot(b[0] - a[0], b[1] - a[1])
    points = []
    d = skip
    while d <= length - skip:
        t = d / length
        points.append((a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])))
        d += step
    return points


def check_bounds(view, wire, sw, sh, W, H, top, lines):
    """The bounds: the corners' box drawn in the wire colour outside the image's corner."""
    corners = np.array(view["corners"], dtype=np.float64)
    lo, hi = corners.min(axis=0), corners.max(axis=0)
    centre, extent = (lo + hi) / 2, (hi - lo) / 2 * 1.01
    a, b = centre - extent, centre + extent
    box = [(a[0], a[1], a[2]), (b[0], a[1], a[2]), (b[0], a[1], b[2]), (a[0], a[1], b[2]),
           (a[0], b[1], a[2]), (b[0], b[1], a[2]), (b[0], b[1], b[2]), (a[0], b[1], b[2])]
    pairs = [(0, 1), (1, 2), (2, 3), (3, 0), (4, 5), (5, 6), (6, 7), (7, 4), (0, 4), (1, 5), (2, 6), (3, 7)]
    camera = np.array(view["camera"]["position"], dtype=np.float64)
    tan_half = math.tan(math.radians(view["camera"]["fieldOfView"]) / 2)
    aspect = sw / sh

    def project(p):
        q = np.array(p) - camera
        return ((q[0] / (q[2] * tan_half * aspect) + 1) / 2 * sw, (1 - q[1] / (q[2] * tan_half)) / 2 * sh)

    outside, missing = 0, []
    for i, j in pairs:
        for x, y in samples(project(box[i]), project(box[j])):
            if x < 2 or y < 2 or x > sw - 3 or y > sh - 3:
                continue
            if 4 - 3 <= x <= 4 + W + 2 + 3 and top - 1 - 3 <= y <= top + H + 1 + 3:
                continue
            outside += 1
            if not wire_near(wire, x, y):
                missing.append((x, y))
    lines.append("bounds: %d of %d points outside the corner without the wire colour near" % (len(missing), outside))
    if missing:
        lines.append("  first at %.1f,%.1f" % missing[0])
    return not missing and outside >= 20


def check(view, image):
    sh, sw = image.shape[0], image.shape[1]
    w, h = view["width"], view["height"]
    W, H = fitted_size(w, h, sw, sh)
    lines = ["screen %d x %d, texture %d x %d shown %d x %d" % (sw, sh, w, h, W, H)]
    ok = True
    if W <= 0 or H <= 0:
        return ["the screen leaves no room"], False
    top = sh - 5 - H  # the image's first row in the picture (rows from the top)
    wire = is_wire(image)

    # The border's frame.
    frame = []
    for x in range(4, 4 + W + 2):
        frame += [(x, top - 1), (x, top + H)]
    for y in range(top - 1, top + H + 1):
        frame += [(3 + 1, y), (4 + W + 1, y)]
    bad = [(x, y) for x, y in frame if not (0 <= x < sw and 0 <= y < sh) or np.any(np.abs(image[y, x].astype(int) - 255) > 2)]
    lines.append("border: %d of %d frame pixels not white%s" % (len(bad), len(frame), (" (first at %d,%d: %s)" % (bad[0] + (image[bad[0][1], bad[0][0]].tolist(),))) if bad and 0 <= bad[0][0] < sw and 0 <= bad[0][1] < sh else ""))
    ok &= not bad and len(frame) > 0

    # The layout's segments in picture pixels: each quad's edges and both diagonals.
    def to_pixel(uv):
        return (5 + uv[0] * W, top + uv[1] * H)

    edges, near_lines = [], []
    for quad in view["quads"]:
        corners = [to_pixel(c) for c in quad]
        for k in range(4):
            edges.append((corners[k], corners[(k + 1) % 4]))
        near_lines += edges[-4:] + [(corners[0], corners[2]), (corners[1], corners[3])]

    # The texels.
    ys, xs = np.mgrid[top:top + H, 5:5 + W]
    cx, cy = xs + 0.5, ys + 0.5
    tu = (cx - 5) / W * w
    tv = (cy - top) / H * h
    half_u, half_v = 0.5 * w / W, 0.5 * h / H
    away = (np.abs(tu - np.round(tu)) > half_u) & (np.abs(tv - np.round(tv)) > half_v)
    for a, b in near_lines:
        away &= segment_distance(cx, cy, a, b) > 2.5
    tx = np.minimum(np.floor(tu).astype(int), w - 1)
    ty = np.minimum(np.floor(tv).astype(int), h - 1)
    texels = view["texels"]
    expected_lo = np.zeros((h, w, 3))
    expected_hi = np.zeros((h, w, 3))
    known = np.zeros((h, w), dtype=bool)
    for y in range(h):
        for x in range(w):
            value = texels[y * w + x]
            if value is None:
                continue
            value = np.array(value, dtype=np.float64)
            quantum = max(value.max(), 0.0) / 256.0 + 1e-4
            lo, hi = np.maximum(value - quantum, 0.0), value + quantum
            if view["gamma"]:
                lo, hi = srgb_to_linear(lo), srgb_to_linear(hi)
            expected_lo[y, x] = to_bytes(lo) - 1.0
            expected_hi[y, x] = to_bytes(hi) + 1.0
            known[y, x] = True
    checked = away & known[ty, tx]
    got = image[top:top + H, 5:5 + W].astype(np.float64)
    inside = (got >= expected_lo[ty, tx]) & (got <= expected_hi[ty, tx])
    wrong = checked & ~np.all(inside, axis=2)
    count = int(checked.sum())
    lines.append("texels: %d of %d pixels checked off their reference (%d texels of clusters)" % (int(wrong.sum()), count, int(known.sum())))
    if wrong.any():
        y, x = np.argwhere(wrong)[0]
        lines.append("  first at %d,%d (texel %d,%d): %s, expected %s to %s" % (x + 5, y + top, tx[y, x], ty[y, x], got[y, x].tolist(),
                                                                            expected_lo[ty[y, x], tx[y, x]].tolist(), expected_hi[ty[y, x], tx[y, x]].tolist()))
    ok &= not wrong.any() and count > 0
    # Nowhere on the image away from the layout is the wire colour.
    stray = int((wire[top:top + H, 5:5 + W] & away).sum())
    lines.append("layout: %d wire pixels away from the layout" % stray)
    ok &= stray == 0

    # The layout's edges drawn.
    # An edge on the image's own edge (u or v 0 or 1) lies on the viewport's boundary, where
    # the rasteriser may put it on either side: those points are not asked for.
    points = [p for a, b in edges for p in samples(a, b) if 5 + 1 <= p[0] <= 5 + W - 1 and top + 1 <= p[1] <= top + H - 1]
    missing = [p for p in points if not wire_near(wire, p[0], p[1])]
    lines.append("layout: %d of %d points on %d quad edges without the wire colour near" % (len(missing), len(points), len(edges)))
    if missing:
        lines.append("  first at %.1f,%.1f" % missing[0])
    ok &= not missing and len(points) > 0

    ok &= check_bounds(view, wire, sw, sh, W, H, top, lines)
    return lines, ok


def main(arguments):
    if len(arguments) != 2:
        print(__doc__.strip().splitlines()[2].strip())
        return 2
    with open(arguments[0]) as handle:
        view = json.load(handle)
    image = read_png(arguments[1])
    lines, ok = check(view, image)
    for line in lines:
        print("check_gi_debug_view: " + line)
    print("check_gi_debug_view: " + ("passed" if ok else "failed"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
