"""The skinned ribbon's model for the screenshot checker: the ribbon skinned here with numpy from
its bones' poses (each bone's script turn, or the rotations a kind of the scene gives through
bone_rotations(listed, frame), the Animator's), hit by the rays from either side and lit as a
cube face of its colour; it casts and receives no shadow. A scene of the ribbon and no cubes or
script meshes asks for MINIMUM_RIBBON_PROBES ribbon probes instead of cube probes (README.md).
"""

import numpy as np

import sample_scene_kinds
from screenshot_compare import scaled_minimum
from screenshot_rays import rotation_matrix, translation

MINIMUM_RIBBON_PROBES = 100


class Ribbon:
    """The skinned ribbon of a listed scene, skinned here from its bones' poses: each vertex moves
    by the blend of its bones' matrices (rig x bone's place x its turn about z, times the inverse
    of its bind pose, a translation by the bind point), weighted as the scene file says; the
    rays hit its triangles from either side."""

    def __init__(self, entry, frame, colour, rotations=None):
        """rotations: the bones' local rotations (x, y, z, w) where an Animator turns them, else
        each bone's script turns it about z."""
        self.colour = colour(entry["color"])
        rig = translation(np.array(entry["rig"], dtype=float))
        matrices = []
        for index, bone in enumerate(entry["bones"]):
            turn = np.identity(4)
            if rotations is not None:
                turn[0:3, 0:3] = rotation_matrix(rotations[index])
            else:
                angle = np.radians(bone["degrees"] + bone["degreesPerFrame"] * min(frame, bone["turnFrames"]))
                turn[0, 0], turn[0, 1], turn[1, 0], turn[1, 1] = np.cos(angle), -np.sin(angle), np.sin(angle), np.cos(angle)
            matrices.append(rig @ translation(np.array(bone["position"], dtype=float)) @ turn @
                            translation(-np.array(bone["bind"], dtype=float)))
        blend_from, blend_to = entry["blend"]
        positions, normals = [], []
        for i in range(entry["columns"] + 1):
            for y in (entry["bottom"], entry["top"]):
                x = entry["left"] + entry["columnWidth"] * i
                w1 = min(max((x - blend_from) / (blend_to - blend_from), 0.0), 1.0)
                blend = (1.0 - w1) * matrices[0] + w1 * matrices[1]
                positions.append((blend @ np.array([x, y, 0.0, 1.0]))[:3])
                normals.append(blend[:3, :3] @ np.array([0.0, 0.0, -1.0]))
        self.triangles = []
        for i in range(entry["columns"]):
            a, b, c, d = 2 * i, 2 * i + 1, 2 * i + 2, 2 * i + 3
            self.triangles += [(a, b, c), (b, d, c)]
        self.corners = np.array([[positions[k] for k in triangle] for triangle in self.triangles])
        # The lighting's normal of each triangle: its vertices' skinned normals, averaged.
        self.normals = np.array([sum(normals[k] for k in triangle) for triangle in self.triangles])
        self.normals /= np.linalg.norm(self.normals, axis=1)[:, None]

    def intersect(self, origin, directions):
        """Per ray (origin + t x direction) the nearest t at which it crosses a triangle (inf for
        none) and that triangle's index (-1)."""
        nearest = np.full(directions.shape[:-1], np.inf)
        which = np.full(directions.shape[:-1], -1, dtype=np.int32)
        for index, (p0, p1, p2) in enumerate(self.corners):
            e1, e2 = p1 - p0, p2 - p0
            h = np.cross(directions, e2)
            a = h @ e1
            with np.errstate(divide="ignore", invalid="ignore"):
                f = 1.0 / a
                s = origin - p0
                u = f * (h @ s)
                q = np.cross(s, e1)
                v = f * (directions @ q)
                t = f * (e2 @ q)
            hit = (np.abs(a) > 1e-12) & (u >= 0.0) & (v >= 0.0) & (u + v <= 1.0) & (t > 0.0) & (t < nearest)
            nearest = np.where(hit, t, nearest)
            which = np.where(hit, index, which)
        return nearest, which

    # As a kind surface: one number, counted on its own.
    counted_as = "ribbon"

    def trace(self, scene, eye, directions, forward_scale, near, far):
        t, _ = self.intersect(eye, directions)
        t = np.where(np.isfinite(t) & (t * forward_scale >= near) & (t * forward_scale <= far), t, np.inf)
        return t, np.zeros(t.shape, dtype=np.int64), np.full(t.shape, self.first_id, dtype=np.int64)

    def shade(self, scene, numbers, codes, directions, points):
        """One white texel times its colour, lit by the normal of the triangle the ray hits."""
        _, which = self.intersect(scene.camera_position, directions)
        return np.tile(self.colour, (len(numbers), 1)), self.normals[which]

    def describe(self, number, code):
        return "ribbon"


def setup(scene, listed, frame):
    # A rig with an Animator: the bones' pose the scene's controller gives at the frame, worked
    # out from the scene file, never read from the player.
    rotations = None
    for bone_rotations in sample_scene_kinds.hooks("screenshot", "bone_rotations", listed):
        rotations = bone_rotations(listed, frame)
    scene.add_surface(Ribbon(listed["skinnedRibbon"], frame, scene.colour_of, rotations), 1)


def report_counts(scene, counts, prefix, size, screen):
    minimum_ribbon = scaled_minimum(MINIMUM_RIBBON_PROBES, size[0], size[1], screen)
    if counts.surfaces["ribbon"] < minimum_ribbon:
        print("%sfewer than %d ribbon probes" % (prefix, minimum_ribbon))
        return True
    return False
