"""The picture of textured sprites as an orthographic camera shows them, in NumPy: each sprite is
a 4 x 4 texel texture at 4 pixels a unit with its pivot at the lower-left corner and a border of
one texel on every side. Simple sprites cover one unit square from their position; sliced ones
cover their size, the border cells keeping their width and the centre cells stretched over the
rest; tiled ones keep the border cells too and repeat the centre cells' texels over the rest:
continuous tiling at the texels' own size, the last tile cut short, adaptive tiling as whole
tiles stretched over it (one more than fit whole when the part left over exceeds the threshold
times a tile); flips mirror about the position. Each pixel centre samples its texel (nearest) and
multiplies it by the tint, rounded to bytes.

Standard input, one item a line:
  size <width> <height>
  camera <centre x> <centre y> <half height>
  background <r g b a>                                     (bytes)
  texel <r g b a>                                          (16 lines, rows from the bottom)
  sprite <x> <y> <r g b a> <flip x> <flip y> <mode> <size x> <size y> [<adaptive> <threshold>]
         (mode 0 simple, 1 sliced, 2 tiled; adaptive 1 tiles adaptively, else continuously)
Standard output: width x height RGBA bytes in hexadecimal, rows from the bottom.
"""
import sys

import numpy as np

TEXELS = 4
UNIT = 4.0  # texels a unit
BORDER = 1.0  # texels


def centre_tiles(extent, adaptive, threshold):
    """Tile length (units) of the centre cells over extent units along one axis."""
    source = (TEXELS - 2 * BORDER) / UNIT
    if not adaptive:
        return source
    ratio = extent / source
    count = float(np.floor(ratio))
    if threshold * source < ratio - count:
        count += 1.0
    return extent / max(count, 1.0)


def texel_coordinate(local, size, mode, adaptive=False, threshold=0.5):
    """Texel coordinate (0..4) of a local distance from the pivot along one axis."""
    if mode == 0:
        return local * UNIT
    border = BORDER / UNIT
    t = np.empty_like(local)
    low = local < border
    high = local >= size - border
    mid = ~(low | high)
    t[low] = local[low] * UNIT
    t[high] = TEXELS - (size - local[high]) * UNIT
    extent = size - 2 * border
    if mode == 1:
        t[mid] = BORDER + (local[mid] - border) / extent * (TEXELS - 2 * BORDER)
    else:
        tile = centre_tiles(extent, adaptive, threshold)
        t[mid] = BORDER + np.mod(local[mid] - border, tile) / tile * (TEXELS - 2 * BORDER)
    return t


def main():
    width = height = 0
    centre = (0.0, 0.0)
    half_height = 1.0
    background = (0, 0, 0, 255)
    texels = []
    sprites = []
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
        elif words[0] == "texel":
            texels.append([int(w) for w in words[1:5]])
        elif words[0] == "sprite":
            sprites.append(words[1:])
    texture = np.array(texels, dtype=np.float64).reshape(TEXELS, TEXELS, 4)
    units_per_pixel = 2.0 * half_height / height
    xs = centre[0] + (np.arange(width) + 0.5 - width * 0.5) * units_per_pixel
    ys = centre[1] + (np.arange(height) + 0.5 - height * 0.5) * units_per_pixel
    image = np.zeros((height, width, 4), dtype=np.uint8)
    image[:, :] = background
    for words in sprites:
        x, y = float(words[0]), float(words[1])
        tint = np.array([int(w) for w in words[2:6]], dtype=np.float64)
        flip_x, flip_y = int(words[6]) != 0, int(words[7]) != 0
        mode = int(words[8])
        if mode not in (0, 1, 2):
            mode = 0
        size = (float(words[9]), float(words[10])) if mode != 0 else (1.0, 1.0)
        adaptive = len(words) > 11 and int(words[11]) != 0
        threshold = float(words[12]) if len(words) > 12 else 0.5
        local_x = (x - xs) if flip_x else (xs - x)
        local_y = (y - ys) if flip_y else (ys - y)
        in_x = (local_x >= 0) & (local_x < size[0])
        in_y = (local_y >= 0) & (local_y < size[1])
        if not in_x.any() or not in_y.any():
            continue
        tx = np.clip(np.floor(texel_coordinate(local_x[in_x], size[0], mode, adaptive, threshold)), 0, TEXELS - 1).astype(int)
        ty = np.clip(np.floor(texel_coordinate(local_y[in_y], size[1], mode, adaptive, threshold)), 0, TEXELS - 1).astype(int)
        sampled = texture[ty[:, None], tx[None, :]]
        shaded = np.floor(sampled * tint / 255.0 + 0.5).astype(np.uint8)
        rows = np.nonzero(in_y)[0]
        columns = np.nonzero(in_x)[0]
        image[np.ix_(rows, columns)] = shaded
    text = image.tobytes().hex()
    for start in range(0, len(text), 128):
        print(text[start:start + 128])


if __name__ == "__main__":
    main()
