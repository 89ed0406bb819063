"""The movie texture's model for the screenshot checker: a cube of "texture" "movie" shows the
movie's flat blocks, each block's RGB worked out here from its Y'CbCr by the integer BT.601
studio-range formula; texels within the movie's "edgeTexels" of an edge between two blocks are
left out (the texture is filtered), and a scene fails with fewer than MINIMUM_ZONE_PROBES counted
probes in any block (README.md).
"""

import numpy as np

from screenshot_compare import scaled_minimum

MINIMUM_ZONE_PROBES = 20


def studio_range_rgb(y, cb, cr):
    """The bytes a movie's Y'CbCr sample shows: integer BT.601 studio range, each term shifted
    down (rounded towards minus infinity) on its own, the sums clamped to 0..255."""
    luma = (298 * y - 4768) >> 8
    red = luma + ((409 * cr - 52224) >> 8)
    green = luma - ((208 * cr - 26496) >> 8) - ((100 * cb - 12672) >> 8)
    blue = luma + ((516 * cb - 65920) >> 8)
    return [min(255, max(0, value)) for value in (red, green, blue)]


class MovieTexels:
    """A movie texture of flat blocks: the block at each uv (-1 within the filter's reach of an
    edge between two blocks) and each block's colour."""

    def __init__(self, entry, colour):
        self.width, self.height = int(entry["width"]), int(entry["height"])
        self.columns = int(entry["columns"])
        self.rows = len(entry["blocks"]) // self.columns
        self.margin = float(entry.get("edgeTexels", 1.0))
        self.colours = np.array([colour(np.array(studio_range_rgb(*block), dtype=float) / 255.0) for block in entry["blocks"]])

    def block(self, u, v):
        # In texels from the picture's left and top edges (v = 1 is the picture's top row).
        x = np.clip(np.asarray(u, dtype=float), 0.0, 1.0) * self.width
        y = (1.0 - np.clip(np.asarray(v, dtype=float), 0.0, 1.0)) * self.height
        block_width, block_height = self.width / self.columns, self.height / self.rows
        column = np.clip(np.floor(x / block_width), 0, self.columns - 1).astype(np.int64)
        row = np.clip(np.floor(y / block_height), 0, self.rows - 1).astype(np.int64)
        # The distance to the nearest edge between two blocks (the picture's own edges clamp).
        near_x = self.inner_edge_distance(x, block_width, self.columns)
        near_y = self.inner_edge_distance(y, block_height, self.rows)
        blocks = row * self.columns + column
        return np.where((near_x < self.margin) | (near_y < self.margin), -1, blocks)

    def texel(self, u, v):
        return self.block(u, v)

    def new_counts(self):
        """Counted probes per block."""
        return [0] * len(self.colours)

    def count(self, counts, block):
        counts[block] += 1
        return ", movie block %d" % block

    @staticmethod
    def inner_edge_distance(position, size, count):
        if count < 2:
            return np.full(np.shape(position), np.inf)
        nearest = np.clip(np.round(position / size), 1, count - 1)
        return np.abs(position - nearest * size)


def setup(scene, listed, frame):
    scene.textures["movie"] = MovieTexels(listed["movie"], scene.colour_of)


def report_counts(scene, counts, prefix, size, screen):
    # Every block must show where the face's projection puts it, upright.
    blocks = counts.textures["movie"]
    minimum_block = scaled_minimum(MINIMUM_ZONE_PROBES, size[0], size[1], screen)
    print("%smovie probes per block %s" % (prefix, blocks))
    failed = False
    for index, counted in enumerate(blocks):
        if counted < minimum_block:
            print("%sfewer than %d probes in movie block %d" % (prefix, minimum_block, index))
            failed = True
    return failed
