"""The custom render texture's model for the screenshot checker: a cube of "texture" "custom" shows
it, each texel (floor(uv x size)) the colour of the first zone holding its centre, else the
initialisation colour; a scene fails with fewer than MINIMUM_ZONE_PROBES counted probes in any
zone or outside them all (README.md).
"""

import numpy as np

from screenshot_compare import scaled_minimum

MINIMUM_ZONE_PROBES = 20


class CustomTexels:
    """Each texel's colour and the zone it lies in (-1: outside every zone)."""

    def __init__(self, custom, colour):
        self.size = int(custom["size"])
        self.zone_count = len(custom["zones"])
        centres = (np.arange(self.size) + 0.5) / self.size
        texels = np.tile(colour(custom["initColor"]), (self.size, self.size, 1))
        zone_of = np.full((self.size, self.size), -1, dtype=np.int64)
        for index in reversed(range(len(custom["zones"]))):
            zone = custom["zones"][index]
            (cx, cy), (sx, sy) = zone["center"], zone["size"]
            inside_x = np.abs(centres - cx) < sx / 2.0
            inside_y = np.abs(centres - cy) < sy / 2.0
            texels[np.ix_(inside_y, inside_x)] = colour(zone["color"])
            zone_of[np.ix_(inside_y, inside_x)] = index
        self.colours = texels.reshape(-1, 3)
        self.zone_of = zone_of.reshape(-1)

    def texel(self, u, v):
        tx = np.clip(np.floor(u * self.size), 0, self.size - 1).astype(np.int64)
        ty = np.clip(np.floor(v * self.size), 0, self.size - 1).astype(np.int64)
        return ty * self.size + tx

    def new_counts(self):
        """Counted probes per zone (the last entry: outside every zone)."""
        return [0] * (self.zone_count + 1)

    def count(self, counts, texel):
        zone = int(self.zone_of[texel])
        counts[zone] += 1
        return ", custom texture %s" % ("zone %d" % zone if zone >= 0 else "outside the zones")


def setup(scene, listed, frame):
    scene.textures["custom"] = CustomTexels(listed["customTexture"], scene.colour_of)


def report_counts(scene, counts, prefix, size, screen):
    # Each zone must show where the face's projection puts it, and so must the colour around them.
    zones = counts.textures["custom"]
    count = scene.textures["custom"].zone_count
    minimum_zone = scaled_minimum(MINIMUM_ZONE_PROBES, size[0], size[1], screen)
    print("%scustom texture probes per zone %s, outside them %d" % (prefix, zones[:-1], zones[-1]))
    failed = False
    for index, counted in enumerate(zones):
        if counted < minimum_zone:
            print("%sfewer than %d probes %s" % (prefix, minimum_zone, "in zone %d" % index if index < count else "outside the zones"))
            failed = True
    return failed
