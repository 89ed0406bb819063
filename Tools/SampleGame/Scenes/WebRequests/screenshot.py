"""The web-request scene's model for the screenshot checker: a cube of "texture" "web" shows the
downloaded PNG once the scene's log check found it downloaded (--web-requests <scene>=<png>, the
served file itself), read here by pypng: its flat blocks ("columns" across, rows top first, v = 1
the picture's top row), each block's colour the PNG's own at its centre; texels within
"edgeTexels" of an edge between two blocks are left out (the texture is filtered), and a scene
fails with fewer than MINIMUM_BLOCK_PROBES counted probes in any block. Without the file (a run
with no server) the cube shows its white texel.
"""

import numpy as np
import png

from screenshot_compare import scaled_minimum

OPTION = "--web-requests"
MINIMUM_BLOCK_PROBES = 20


class PngBlocks:
    """The PNG's flat blocks: the block at each uv (-1 within the filter's reach of an edge
    between two blocks) and each block's colour."""

    def __init__(self, path, texture, colour):
        with open(path, "rb") as handle:
            width, height, rows, _ = png.Reader(file=handle).asRGBA8()
            pixels = np.array([list(row) for row in rows], dtype=np.uint8).reshape(height, width, 4)
        self.width, self.height = width, height
        self.columns = int(texture["columns"])
        self.rows = len(texture["blocks"]) // self.columns
        self.margin = float(texture.get("edgeTexels", 1.0))
        block_width, block_height = width // self.columns, height // self.rows
        self.colours = []
        self.flat = True
        for row in range(self.rows):
            for column in range(self.columns):
                block = pixels[row * block_height:(row + 1) * block_height, column * block_width:(column + 1) * block_width, :3]
                centre = block[block_height // 2, block_width // 2].astype(float)
                self.flat &= bool(np.all(block == block[block_height // 2, block_width // 2]))
                self.colours.append(colour(centre / 255.0))
        self.colours = np.array(self.colours)

    def texel(self, u, v):
        x = np.clip(np.asarray(u, dtype=float), 0.0, 1.0) * self.width
        y = (1.0 - np.clip(np.asarray(v, dtype=float), 0.0, 1.0)) * self.height
        block_width, block_height = self.width / self.columns, self.height / self.rows
        column = np.clip(np.floor(x / block_width), 0, self.columns - 1).astype(np.int64)
        row = np.clip(np.floor(y / block_height), 0, self.rows - 1).astype(np.int64)
        near_x = inner_edge_distance(x, block_width, self.columns)
        near_y = inner_edge_distance(y, block_height, self.rows)
        return np.where((near_x < self.margin) | (near_y < self.margin), -1, row * self.columns + column)

    def new_counts(self):
        return [0] * len(self.colours)

    def count(self, counts, block):
        counts[block] += 1
        return ", web block %d" % block


def inner_edge_distance(position, size, count):
    if count < 2:
        return np.full(np.shape(position), np.inf)
    nearest = np.clip(np.round(position / size), 1, count - 1)
    return np.abs(position - nearest * size)


def prepare(entry, shown, frame):
    if shown is None:
        return entry, None
    web = dict(entry["webRequests"], shown=shown)
    return dict(entry, webRequests=web), None


def setup(scene, listed, frame):
    shown = listed["webRequests"].get("shown")
    if shown is not None:
        scene.textures["web"] = PngBlocks(shown, listed["webRequests"]["texture"], scene.colour_of)


def report_counts(scene, counts, prefix, size, screen):
    if "web" not in scene.textures:
        return False
    blocks = counts.textures["web"]
    minimum_block = scaled_minimum(MINIMUM_BLOCK_PROBES, size[0], size[1], screen)
    print("%sweb texture probes per block %s" % (prefix, blocks))
    failed = not scene.textures["web"].flat
    if failed:
        print("%sthe served PNG's blocks are not flat" % prefix)
    for index, counted in enumerate(blocks):
        if counted < minimum_block:
            print("%sfewer than %d probes in web texture block %d" % (prefix, minimum_block, index))
            failed = True
    return failed
