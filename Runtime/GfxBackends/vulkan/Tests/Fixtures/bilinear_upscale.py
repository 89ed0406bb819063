"""A linear blit's reference: the source pattern of the back-buffer test, scaled up with
bilinear filtering as a Vulkan linear blit samples (texel centres, clamped to the edge).

Usage: bilinear_upscale.py <source width> <source height> <destination width> <destination height>
Prints the destination's RGB bytes, row by row, as hexadecimal digit pairs."""
import sys

import numpy as np


def pattern(width, height):
    # The same formula as the test's: red across, green down, blue a diagonal ramp.
    y, x = np.mgrid[0:height, 0:width]
    r = (x * 255) // (width - 1)
    g = (y * 255) // (height - 1)
    b = ((x + y) * 255) // (width + height - 2)
    return np.stack([r, g, b], axis=-1).astype(np.float64)


def upscale(source, width, height):
    sh, sw, _ = source.shape
    u = (np.arange(width) + 0.5) * sw / width - 0.5
    v = (np.arange(height) + 0.5) * sh / height - 0.5
    u = np.clip(u, 0, sw - 1)
    v = np.clip(v, 0, sh - 1)
    x0 = np.floor(u).astype(int)
    y0 = np.floor(v).astype(int)
    x1 = np.minimum(x0 + 1, sw - 1)
    y1 = np.minimum(y0 + 1, sh - 1)
    fx = (u - x0)[None, :, None]
    fy = (v - y0)[:, None, None]
    top = source[y0][:, x0] * (1 - fx) + source[y0][:, x1] * fx
    bottom = source[y1][:, x0] * (1 - fx) + source[y1][:, x1] * fx
    return top * (1 - fy) + bottom * fy


def main():
    sw, sh, dw, dh = (int(a) for a in sys.argv[1:5])
    result = np.clip(np.rint(upscale(pattern(sw, sh), dw, dh)), 0, 255).astype(np.uint8)
    sys.stdout.write(result.tobytes().hex())


if __name__ == "__main__":
    main()
