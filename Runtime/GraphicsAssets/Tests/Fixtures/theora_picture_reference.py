"""The pictures a movie texture shows, from another decoder's planes.

Reads yuv420p frames (Y, then Cb, then Cr, each row by row; chroma planes of ceil(w/2) x
ceil(h/2)) and writes, per frame, the texture's RGBA32 buffer for it: the integer BT.601
studio-range conversion with its tables, rows bottom-up (the picture's top row last), alpha 255.

    python3 theora_picture_reference.py <frames.yuv> <width> <height> <out.rgba> [ignored]

Prints the number of frames written.
"""
import sys

import numpy as np


def tables():
    i = np.arange(256, dtype=np.int64)
    # Arithmetic shifts: negative values round toward minus infinity, as >> does on ints.
    luma = (298 * i - 4768) >> 8
    red_cr = (409 * i - 52224) >> 8
    green_cr = (208 * i - 26496) >> 8
    green_cb = (100 * i - 12672) >> 8
    blue_cb = (516 * i - 65920) >> 8
    return luma, red_cr, green_cr, green_cb, blue_cb


def convert(y, cb, cr, width, height):
    luma, red_cr, green_cr, green_cb, blue_cb = tables()
    # Each chroma sample serves the 2 x 2 block of luma samples it covers.
    cb_full = np.repeat(np.repeat(cb, 2, axis=0), 2, axis=1)[:height, :width]
    cr_full = np.repeat(np.repeat(cr, 2, axis=0), 2, axis=1)[:height, :width]
    l = luma[y]
    r = np.clip(l + red_cr[cr_full], 0, 255)
    g = np.clip(l - green_cr[cr_full] - green_cb[cb_full], 0, 255)
    b = np.clip(l + blue_cb[cb_full], 0, 255)
    rgba = np.empty((height, width, 4), dtype=np.uint8)
    rgba[..., 0], rgba[..., 1], rgba[..., 2], rgba[..., 3] = r, g, b, 255
    return rgba[::-1]


def main():
    source, width, height, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    cw, ch = (width + 1) // 2, (height + 1) // 2
    frame_bytes = width * height + 2 * cw * ch
    data = np.fromfile(source, dtype=np.uint8)
    count = data.size // frame_bytes
    with open(out, "wb") as f:
        for k in range(count):
            frame = data[k * frame_bytes:(k + 1) * frame_bytes]
            y = frame[:width * height].reshape(height, width)
            cb = frame[width * height:width * height + cw * ch].reshape(ch, cw)
            cr = frame[width * height + cw * ch:].reshape(ch, cw)
            f.write(convert(y, cb, cr, width, height).tobytes())
    print(count)


if __name__ == "__main__":
    main()
