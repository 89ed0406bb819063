"""The pictures a camera texture shows, from the camera's raw YUYV frames.

Reads frames of height rows, each row `stride` bytes of which the first width x 2 are Y0 Cb Y1
Cr groups, and writes, per frame, the texture's ARGB32 buffer for it: the integer BT.601
studio-range conversion with the video textures' tables (theora_picture_reference's), each
pair of pixels sharing its group's chroma, rows bottom-up, alpha 255.

    python3 yuyv_picture_reference.py <frames.yuyv> <width> <height> <stride> <out.argb>

Prints the number of frames written.
"""
import sys

import numpy as np

from theora_picture_reference import tables


def convert(frame, width, height, stride):
    luma, red_cr, green_cr, green_cb, blue_cb = tables()
    rows = frame.reshape(height, stride)[:, :width * 2].reshape(height, width // 2, 4).astype(np.int64)
    y = np.stack([rows[..., 0], rows[..., 2]], axis=-1).reshape(height, width)
    cb = np.repeat(rows[..., 1], 2, axis=1)
    cr = np.repeat(rows[..., 3], 2, axis=1)
    l = luma[y]
    argb = np.empty((height, width, 4), dtype=np.uint8)
    argb[..., 0] = 255
    argb[..., 1] = np.clip(l + red_cr[cr], 0, 255)
    argb[..., 2] = np.clip(l - green_cr[cr] - green_cb[cb], 0, 255)
    argb[..., 3] = np.clip(l + blue_cb[cb], 0, 255)
    return argb[::-1]


def main():
    source, width, height, stride, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
    data = np.fromfile(source, dtype=np.uint8)
    frame_bytes = stride * height
    count = data.size // frame_bytes
    with open(out, "wb") as f:
        for k in range(count):
            f.write(convert(data[k * frame_bytes:(k + 1) * frame_bytes], width, height, stride).tobytes())
    print(count)


if __name__ == "__main__":
    main()
