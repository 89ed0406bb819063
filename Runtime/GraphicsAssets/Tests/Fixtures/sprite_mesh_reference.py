"""A float32 NumPy model of a sprite's full-rectangle mesh: the four corner positions, the
pivot's texel mapping (uvTransform) and the texture coordinates with the atlas packing flips
and the downscale multiplier, as the vertex and index buffers an upload hands the device.

Reads one case a line on standard input:
    W H rect.x rect.y rect.w rect.h pivot.x pivot.y ppu tr.x tr.y tr.w tr.h tro.x tro.y scale rotation
and prints, a line each, the hexadecimal bytes of the 4 x 20-byte vertex buffer (position x y z,
then u v) followed by a space and the 12-byte index buffer.

    --v-over-width   the negative control: v divided by the texture's width

    sprite_mesh_reference.py colors [linear]
reads r g b a a line and prints the 32-bit vertex colour of each as 8 hexadecimal digits
(bytes r, g, b, a): in linear colour space r, g and b go from sRGB to linear (c <= 0.04045:
c / 12.92; below 1: ((c + 0.055) / 1.055) ^ 2.4; 1 stays; above 1: c ^ 2.2), then each channel
is clamped to 0..1, times 255, plus 0.5, truncated.
"""
import sys

import numpy as np

f32 = np.float32


def quad(case, v_over_width):
    (W, H, rx, ry, rw, rh, px, py, ppu, trx, try_, trw, trh, trox, troy, scale, rotation) = case
    W, H, rx, ry, rw, rh, px, py, ppu = (f32(v) for v in (W, H, rx, ry, rw, rh, px, py, ppu))
    trw, trh, trox, troy, scale = (f32(v) for v in (trw, trh, trox, troy, scale))
    rotation = int(rotation)
    two = f32(2)
    half = f32(0.5)
    # The sprite's offset of the pivot from the rectangle's centre.
    ox = (px * rw + rx) - (half * rw + rx)
    oy = (py * rh + ry) - (half * rh + ry)
    # uvTransform: pixels per unit and the pivot's texel, per axis.
    ux, uy, uz, uw = ppu, rx + rw / two + ox, ppu, ry + rh / two + oy
    hw, hh = rw / two, rh / two
    left, right = (-hw - ox) / ppu, (hw - ox) / ppu
    top, bottom = (hh - oy) / ppu, (-hh - oy) / ppu
    corners = [(left, top), (right, top), (left, bottom), (right, bottom)]
    A = uy - rw * px + trox
    B = uw - rh * py + troy
    height = W if v_over_width else H
    out = []
    for x, y in corners:
        u = (x * ux + uy) / W
        v = (y * uz + uw) / height
        if rotation in (1, 3):
            u = (two * A + trw) / W - u
        if rotation in (2, 3):
            v = (two * B + trh) / H - v
        if rotation > 3:
            u, v = f32(0), f32(0)
        else:
            u, v = u * scale, v * scale
        out.append((x, y, f32(0), u, v))
    vertices = np.array(out, dtype=np.float32).tobytes()
    indices = np.array([0, 1, 2, 2, 1, 3], dtype="<u2").tobytes()
    return vertices.hex() + " " + indices.hex()


def colors(linear):
    rows = [[float(v) for v in line.split()] for line in sys.stdin if line.split()]
    c = np.array(rows, dtype=np.float32).reshape(-1, 4)
    if linear:
        rgb = c[:, :3]
        low = rgb / f32(12.92)
        mid = np.power((rgb + f32(0.055)) / f32(1.055), f32(2.4))
        high = np.power(rgb, f32(2.2))
        converted = np.where(rgb <= f32(0.04045), low, np.where(rgb < f32(1), mid, np.where(rgb == f32(1), f32(1), high)))
        c = np.concatenate([converted.astype(np.float32), c[:, 3:]], axis=1)
    clamped = np.clip(np.nan_to_num(c, nan=0.0), f32(0), f32(1)).astype(np.float32)
    out = np.floor(clamped * f32(255) + f32(0.5)).astype(np.uint8)
    for row in out:
        print(bytes(row).hex())


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "colors":
        with np.errstate(all="ignore"):
            colors(len(sys.argv) > 2 and sys.argv[2] == "linear")
        return
    v_over_width = "--v-over-width" in sys.argv
    with np.errstate(all="ignore"):
        for line in sys.stdin:
            fields = line.split()
            if fields:
                print(quad([float(v) for v in fields], v_over_width))


if __name__ == "__main__":
    main()
