"""The picture of sprites clipped by sprite masks as an orthographic camera shows them, in NumPy.

Every sprite and mask is an axis-aligned rectangle from its position (pivot at the lower-left
corner) of its width and height in world units. A mask's texture is n x n texels stretched over
its rectangle (n the square root of the count of alphas given: 4 x 4 patterns, 16 x 16 discs);
a pixel is covered by the mask where its texel's alpha (0..255) divided by 255 is not below the
mask's cutoff. A renderer shows its tint (opaque) over its rectangle.

Draws happen in sort order: each item has a 32-bit sorting key, compared unsigned (ties keep the
input order). A mask gives two items, the increment at its back key and the decrement at its
front key, each adding or subtracting 1 (saturating at 0 and 255) to a per-pixel stencil count
where the mask covers. A renderer's interaction decides where it shows: 0 everywhere, 1 where
the count is at least 1 (reference 1 less than or equal to the count), 2 where it is 0 (the
reference greater than the count). "nodecrement" leaves the decrements out (a faulty model).

Items of a sorting group draw as one unit at the group's key: their order among the others is
the group's key, and inside the group they follow their own keys (each mask entry on its own).

Standard input, one item a line:
  size <width> <height>
  camera <centre x> <centre y> <half height>
  background <r g b a>
  nodecrement
  group <name> <key>
  mask <x> <y> <width> <height> <cutoff> <back key> <front key> <n x n alphas, rows from the bottom> [group]
  sprite <x> <y> <width> <height> <r g b a> <interaction> <key> [group]
Standard output: width x height RGBA bytes in hexadecimal, rows from the bottom.
"""
import math
import sys

import numpy as np


def main():
    width = height = 0
    centre = (0.0, 0.0)
    half_height = 1.0
    background = (0, 0, 0, 255)
    decrement = True
    items = []
    groups = {}
    for line in sys.stdin.read().splitlines():
        words = line.split()
        if not words:
            continue
        if words[0] == "size":
            width, height = int(words[1]), int(words[2])
        elif words[0] == "camera":
            centre = (float(words[1]), float(words[2]))
            half_height = float(words[3])
        elif words[0] == "background":
            background = tuple(int(w) for w in words[1:5])
        elif words[0] == "nodecrement":
            decrement = False
        elif words[0] == "group":
            groups[words[1]] = int(words[2])
        elif words[0] == "mask":
            rect = [float(w) for w in words[1:5]]
            cutoff = float(words[5])
            rest = words[8:]
            group = rest.pop() if rest and not rest[-1].isdigit() else None
            side = math.isqrt(len(rest))
            if side < 1 or side * side != len(rest):
                sys.exit("a mask needs n x n alphas, not %d" % len(rest))
            alphas = np.array([int(w) for w in rest], dtype=np.float64).reshape(side, side)
            items.append((int(words[6]), len(items), "increment", rect, cutoff, alphas, group))
            if decrement:
                items.append((int(words[7]), len(items), "decrement", rect, cutoff, alphas, group))
        elif words[0] == "sprite":
            rect = [float(w) for w in words[1:5]]
            tint = [int(w) for w in words[5:9]]
            group = words[11] if len(words) > 11 else None
            items.append((int(words[10]), len(items), "sprite", rect, tint, int(words[9]), group))
    units_per_pixel = 2.0 * half_height / height
    xs = centre[0] + (np.arange(width) + 0.5 - width * 0.5) * units_per_pixel
    ys = centre[1] + (np.arange(height) + 0.5 - height * 0.5) * units_per_pixel
    px, py = np.meshgrid(xs, ys)
    image = np.zeros((height, width, 4), dtype=np.uint8)
    image[:, :] = background
    stencil = np.zeros((height, width), dtype=np.int32)
    def order(item):
        # A group member stands at its group's key, then by its own key inside the group.
        group = item[-1]
        if group is None:
            return (item[0], 0, 0, item[1])
        return (groups[group], 1, item[0], item[1])

    for item in sorted(items, key=order):
        kind, rect = item[2], item[3]
        x, y, w, h = rect
        inside = (px >= x) & (px < x + w) & (py >= y) & (py < y + h)
        if kind == "sprite":
            tint, interaction = item[4], item[5]
            if interaction == 1:
                inside &= stencil >= 1
            elif interaction == 2:
                inside &= stencil < 1
            image[inside] = tint
            continue
        cutoff, alphas = item[4], item[5]
        side = alphas.shape[0]
        tx = np.clip(np.floor((px - x) / w * side), 0, side - 1).astype(int)
        ty = np.clip(np.floor((py - y) / h * side), 0, side - 1).astype(int)
        covered = inside & (alphas[ty, tx] / 255.0 >= cutoff)
        step = 1 if kind == "increment" else -1
        stencil[covered] = np.clip(stencil[covered] + step, 0, 255)
    text = image.tobytes().hex()
    for start in range(0, len(text), 128):
        print(text[start:start + 128])


if __name__ == "__main__":
    main()
