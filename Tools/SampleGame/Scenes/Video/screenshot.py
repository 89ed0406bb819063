"""The video scene's model for the screenshot checker, a rule for the whole picture (README.md):
the peer's decode of the clip (--video <scene>=<frames.npy>, every frame in RGB by the engine's
documented fixed-point conversion, which the log check handed on) gives the cube's texture, A's
paused "checkedFrame", upright (v = 1 its top row); texels whose neighbours differ are left out
(the texture is filtered). The far plane shows B's frame of the moment, which varies with the
wall clock: its fitted-inside rectangle must hold the video up to its edges (the camera's clear
colour only outside it), and the mean colour of what it shows around the cube must be that of
some frame of the clip within MEAN_TOLERANCE. The rest of the picture is checked by the rays
with the far plane's pixels taken as the background.
"""

import numpy as np

from screenshot_compare import report, scaled_minimum
from screenshot_rays import BACKGROUND, PROBE_STEP

OPTION = "--video"
MINIMUM_TEXEL_PROBES = 60
FLAT_RANGE = 2
BLOCK = 4
MEAN_TOLERANCE = 6.0
EDGE_MARGIN = 2


class VideoFrameTexels:
    """One frame of the clip as a texture, in blocks of BLOCK x BLOCK texels (a texel is under a
    pixel on screen: the probes' neighbours must land on one code): a block's index at each uv,
    -1 for a block whose texels and those about it differ by more than FLAT_RANGE (the filter
    mixes them), and each block's mean colour."""

    def __init__(self, frame, colour):
        self.height, self.width = frame.shape[:2]
        self.columns, self.rows = self.width // BLOCK, self.height // BLOCK
        values = frame.astype(int)
        padded = np.pad(values, ((1, 1), (1, 1), (0, 0)), mode="edge")
        self.flat = np.zeros((self.rows, self.columns), dtype=bool)
        colours = []
        for row in range(self.rows):
            for column in range(self.columns):
                around = padded[row * BLOCK:row * BLOCK + BLOCK + 2, column * BLOCK:column * BLOCK + BLOCK + 2].reshape(-1, 3)
                self.flat[row, column] = bool(np.all(around.max(axis=0) - around.min(axis=0) <= FLAT_RANGE))
                block = values[row * BLOCK:(row + 1) * BLOCK, column * BLOCK:(column + 1) * BLOCK].reshape(-1, 3)
                colours.append(colour(block.mean(axis=0) / 255.0))
        self.flat[0, :] = self.flat[-1, :] = False
        self.flat[:, 0] = self.flat[:, -1] = False
        self.colours = np.array(colours)

    def texel(self, u, v):
        x = np.clip(np.floor(np.clip(np.asarray(u, dtype=float), 0.0, 1.0) * self.width), 0, self.width - 1).astype(np.int64)
        y = np.clip(np.floor((1.0 - np.clip(np.asarray(v, dtype=float), 0.0, 1.0)) * self.height), 0, self.height - 1).astype(np.int64)
        column, row = np.minimum(x // BLOCK, self.columns - 1), np.minimum(y // BLOCK, self.rows - 1)
        return np.where(self.flat[row, column], row * self.columns + column, -1)

    def new_counts(self):
        return [0]

    def count(self, counts, texel):
        counts[0] += 1
        return ", video block %d" % texel


def prepare(entry, shown, frame):
    if shown is None:
        return None, "no decode of the clip from the video peer (--video): the picture has nothing to be checked against"
    return dict(entry, video=dict(entry["video"], decoded=shown)), None


def setup(scene, listed, frame):
    video = listed["video"]
    frames = np.load(video["decoded"])
    video["_frames"] = frames
    scene.textures["video"] = VideoFrameTexels(frames[int(video["checkedFrame"])], scene.colour_of)


def report_counts(scene, counts, prefix, size, screen):
    counted = counts.textures["video"][0]
    minimum = scaled_minimum(MINIMUM_TEXEL_PROBES, size[0], size[1], screen)
    print("%svideo texel probes %d" % (prefix, counted))
    if counted < minimum:
        print("%sfewer than %d probes of the video's texels" % (prefix, minimum))
        return True
    return False


def fitted_inside(width, height, video_width, video_height):
    """The far plane's rectangle (x0, y0, x1, y1) in pixels: the video scaled to fit inside."""
    scale = min(width / float(video_width), height / float(video_height))
    w, h = video_width * scale, video_height * scale
    return (width - w) / 2.0, (height - h) / 2.0, (width + w) / 2.0, (height + h) / 2.0


def rule(image, scene, entry, context):
    height, width = image.shape[:2]
    prefix = "check_screenshot: %s: " % scene.name
    frames = entry["video"]["_frames"]
    video_height, video_width = frames.shape[1:3]
    ys, xs = np.mgrid[0:height, 0:width]
    surface, _ = scene.trace(xs.ravel() + 0.5, ys.ravel() + 0.5)
    surface = np.asarray(surface).reshape(height, width)
    far = surface == BACKGROUND
    # Away from the geometry's edges, where the two mix.
    grown = far.copy()
    for dy in range(-EDGE_MARGIN, EDGE_MARGIN + 1):
        for dx in range(-EDGE_MARGIN, EDGE_MARGIN + 1):
            grown &= np.roll(np.roll(far, dy, axis=0), dx, axis=1)
    clear = scene.stored(scene.background)
    x0, y0, x1, y1 = fitted_inside(width, height, video_width, video_height)
    inside = (xs + 0.5 >= x0 + 1) & (xs + 0.5 <= x1 - 1) & (ys + 0.5 >= y0 + 1) & (ys + 0.5 <= y1 - 1)
    outside = (xs + 0.5 < x0 - 1) | (xs + 0.5 > x1 + 1) | (ys + 0.5 < y0 - 1) | (ys + 0.5 > y1 + 1)
    failed = False
    shown = grown & inside
    if shown.sum() < scaled_minimum(MINIMUM_TEXEL_PROBES, width, height, context["screen"]):
        print("%sthe far plane shows too little around the cube (%d pixels)" % (prefix, int(shown.sum())))
        failed = True
    # Up to the rectangle's edges the video, never the clear colour; outside it only the clear colour.
    for name, band in (("left", xs < x0 + 3), ("right", xs > x1 - 4), ("top", ys < y0 + 3), ("bottom", ys > y1 - 4)):
        edge = shown & band
        cleared = np.all(np.abs(image[edge].astype(int) - clear) <= 2, axis=-1)
        if edge.any() and cleared.mean() > 0.5:
            print("%sthe far plane's %s edge shows the clear colour: the video does not reach the fitted rectangle" % (prefix, name))
            failed = True
    if (grown & outside).any() and np.any(np.abs(image[grown & outside].astype(int) - clear) > 2):
        print("%sthe far plane draws outside its fitted rectangle" % prefix)
        failed = True
    # The mean colour around the cube is some frame's: each frame sampled where those pixels fall.
    vx = np.clip(((xs - x0) / (x1 - x0) * video_width).astype(int), 0, video_width - 1)[shown]
    vy = np.clip(((ys - y0) / (y1 - y0) * video_height).astype(int), 0, video_height - 1)[shown]
    got = image[shown][:, :3].astype(float).mean(axis=0)
    means = np.array([frame[vy, vx].astype(float).mean(axis=0) for frame in frames])
    best = int(np.argmin(np.abs(means - got).max(axis=1)))
    off = float(np.abs(means[best] - got).max())
    print("%sfar plane: %d pixels, mean %s, nearest frame %d's %s (off by %.1f)" %
          (prefix, int(shown.sum()), [round(v, 1) for v in got], best, [round(v, 1) for v in means[best]], off))
    if off > MEAN_TOLERANCE:
        print("%sthe far plane's mean colour is no frame's of the clip within %g" % (prefix, MEAN_TOLERANCE))
        failed = True
    # The cube and the rest by the rays, the far plane's pixels taken as the clear colour.
    masked = image.copy()
    masked[far] = np.append(clear, image[0, 0, 3:])[:image.shape[2]] if image.shape[2] > 3 else clear
    passed = report(masked, scene, context["screen"])
    return passed and not failed
