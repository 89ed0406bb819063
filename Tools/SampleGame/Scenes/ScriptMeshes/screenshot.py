"""The script meshes' model for the screenshot checker: each mesh's planar faces placed by its turn,
scale and position, each face's normal the one pointing away from the centre of the (convex)
mesh's corners, whatever the face's winding, and its uv interpolated linearly between its
corners' (the triangles of a fan from its first corner); a mesh textured by an atlas shows the
atlas worked out here from the packing rule (README.md). Its probes count as cube probes.
"""

import math

import numpy as np

from screenshot_rays import rotation_matrix

# How near (texels) a region's edge an atlas's bilinear filter mixes in the next region's texels.
ATLAS_EDGE_TEXELS = 1.0
# The surface numbers of a mesh's faces: its first number + MESH_FACES x the mesh's index + the face.
MESH_FACES = 64


def pack_atlas(sizes, max_size=1024):
    """Where Texture2D.PackTextures puts textures of the given (width, height) texel sizes, none
    larger than max_size and none of a block format: the atlas's width and height and each
    texture's corner, worked out here from the packing rule (a binary tree of free leaves per
    attempt; the orders by area, width and height, equal entries in input order; the atlas grown
    from its start size until one order places them all)."""

    class Node:
        def __init__(self, x, y, w, h, edges):
            self.x, self.y, self.w, self.h, self.edges = x, y, w, h, edges
            self.children = None
            self.used = False

    def insert(node, w, h):
        if node.children is not None:
            return insert(node.children[0], w, h) or insert(node.children[1], w, h)
        if node.used:
            return None
        pad_x = pad_y = 0.0
        too_wide = w > node.w - pad_x + 0.5
        too_tall = h > node.h - pad_y + 0.5
        if too_wide and node.edges & 2 and node.w >= w:
            pad_x, too_wide = node.w - w, False
        if too_tall:
            if node.edges & 8 and node.h >= h:
                pad_y = node.h - h
            else:
                return None
        if too_wide:
            return None
        rem_w, rem_h = node.w - w, node.h - h
        if rem_w <= max(2 * pad_x, 1e-5) and rem_h <= max(2 * pad_y, 1e-5):
            node.used = True
            return node
        if rem_w > rem_h:
            c = w + pad_x
            node.children = (Node(node.x, node.y, c, node.h, (node.edges & 12) | (node.edges & 1)),
                             Node(node.x + c, node.y, node.w - c, node.h, (node.edges & 12) | (node.edges & 2)))
        else:
            c = h + pad_y
            node.children = (Node(node.x, node.y, node.w, c, (node.edges & 3) | (node.edges & 4)),
                             Node(node.x, node.y + c, node.w, node.h - c, (node.edges & 3) | (node.edges & 8)))
        return insert(node.children[0], w, h)

    def power(v):
        p = 1
        while p < v:
            p *= 2
        return p

    top = power(max(max_size, 8))
    total = sum(w * h for w, h in sizes)
    width = min(power(max(int(math.isqrt(total)), max(w for w, _ in sizes))), top)
    height = min(power(max(total // width, max(h for _, h in sizes))), top)
    orders = [lambda s: -s[0] * s[1], lambda s: (-s[0], -s[1]), lambda s: (-s[1], -s[0])]
    while True:
        for order in orders:
            root = Node(0.0, 0.0, float(width), float(height), 15)
            corners = [None] * len(sizes)
            for index in sorted(range(len(sizes)), key=lambda i: order(sizes[i])):
                node = insert(root, float(sizes[index][0]), float(sizes[index][1]))
                if node is None:
                    break
                corners[index] = (node.x, node.y)
            else:
                return width, height, corners
        if width != top:
            if height == top or width < height:
                width *= 2
            else:
                height *= 2
        elif height != width:
            height *= 2
        else:
            raise ValueError("the atlas's inputs do not fit without shrinking")


class Atlas:
    """A script's atlas: square textures of one colour each, the last read back from a render
    texture cleared to its colour, packed by pack_atlas; region i is input i, and uv outside
    every region reads the zeros the atlas starts as (region count). The atlas is sampled
    bilinearly and wraps: within ATLAS_EDGE_TEXELS of a region's edge or of the atlas's own the
    filter mixes two regions (across the border, those of the opposite edge), and the region
    there is -1, a probe that does not count."""

    def __init__(self, entry, colour):
        size = int(entry["size"])
        self.colours = [colour(c) for c in entry["textures"]] + [colour(entry["renderTexture"])]
        width, height, corners = pack_atlas([(size, size)] * len(self.colours))
        self.width, self.height = width, height
        self.regions = [(x / width, y / height, (x + size) / width, (y + size) / height) for x, y in corners]
        self.colours.append(np.zeros(3))

    def region_at(self, u, v):
        found = np.full(np.shape(u), len(self.regions), dtype=np.int64)
        for index, (u0, v0, u1, v1) in enumerate(self.regions):
            found = np.where((u >= u0) & (u < u1) & (v >= v0) & (v < v1), index, found)
        return found

    def region(self, u, v):
        found = self.region_at(u, v)
        du, dv = ATLAS_EDGE_TEXELS / self.width, ATLAS_EDGE_TEXELS / self.height
        for su, sv in ((-du, 0.0), (du, 0.0), (0.0, -dv), (0.0, dv)):
            found = np.where(self.region_at(np.mod(u + su, 1.0), np.mod(v + sv, 1.0)) == found, found, -1)
        return found


class ScriptMesh:
    """A convex mesh of planar faces, each its world corners, their uv and its outward normal."""

    def __init__(self, entry, colour):
        turn = rotation_matrix(entry.get("rotation", (0.0, 0.0, 0.0, 1.0)))
        scale = float(entry.get("scale", 1.0))
        corners = np.array(entry["corners"], dtype=float) @ (turn * scale).T + np.array(entry["position"], dtype=float)
        centre = corners.mean(axis=0)
        self.texture = entry.get("texture", "checker")
        self.colour = colour(entry["color"])
        self.atlas = Atlas(entry["atlas"], colour) if self.texture == "atlas" else None
        self.faces = []
        for face in entry["faces"]:
            points = corners[[int(corner[0]) for corner in face]]
            uvs = np.array([corner[1:3] for corner in face], dtype=float)
            normal = np.cross(points[1] - points[0], points[2] - points[0])
            normal /= np.linalg.norm(normal)
            if normal @ (points[0] - centre) < 0.0:
                normal = -normal
            self.faces.append((points, uvs, normal))

    def intersect(self, origin, directions, face):
        """Per ray origin + t x direction: the t where it meets the face (inf where it misses) and
        the uv there (Moller-Trumbore over the face's fan of triangles)."""
        points, uvs, _ = self.faces[face]
        nearest = np.full(directions.shape[:-1], np.inf)
        uv = np.zeros(directions.shape[:-1] + (2,))
        for i in range(1, len(points) - 1):
            edge1 = points[i] - points[0]
            edge2 = points[i + 1] - points[0]
            p = np.cross(directions, edge2)
            determinant = p @ edge1
            offset = origin - points[0]
            q = np.cross(offset, edge1)
            with np.errstate(divide="ignore", invalid="ignore"):
                inverse = 1.0 / determinant
                b = (p @ offset) * inverse
                c = (directions @ q) * inverse
                t = (q @ edge2) * inverse
            hit = (np.abs(determinant) > 1e-12) & (b >= 0.0) & (c >= 0.0) & (b + c <= 1.0) & (t > 0.0) & (t < nearest)
            here = (1.0 - b - c)[..., None] * uvs[0] + b[..., None] * uvs[i] + c[..., None] * uvs[i + 1]
            nearest = np.where(hit, t, nearest)
            uv = np.where(hit[..., None], here, uv)
        return nearest, uv


class ScriptMeshes:
    """The scene's script meshes as one kind surface: MESH_FACES numbers a mesh."""

    counted_as = None

    def __init__(self, entries, colour):
        self.meshes = [ScriptMesh(entry, colour) for entry in entries]

    def trace(self, scene, eye, directions, forward_scale, near, far):
        shape = directions.shape[:-1]
        nearest = np.full(shape, np.inf)
        numbers = np.full(shape, -1, dtype=np.int64)
        codes = np.full(shape, -1, dtype=np.int64)
        for index, mesh in enumerate(self.meshes):
            for face_index in range(len(mesh.faces)):
                t, uv = mesh.intersect(eye, directions, face_index)
                hit = np.isfinite(t) & (t * forward_scale >= near) & (t * forward_scale <= far) & (t < nearest)
                numbers = np.where(hit, self.first_id + MESH_FACES * index + face_index, numbers)
                texels = mesh.atlas.region(uv[..., 0], uv[..., 1]) if mesh.atlas is not None else scene.texel(mesh.texture, uv[..., 0], uv[..., 1])
                codes = np.where(hit, texels, codes)
                nearest = np.where(hit, t, nearest)
        return nearest, codes, numbers

    def shade(self, scene, numbers, codes, directions, points):
        albedo = np.zeros((len(numbers), 3))
        normal = np.zeros((len(numbers), 3))
        for number in np.unique(numbers):
            on = numbers == number
            mesh_index, face_index = divmod(int(number) - self.first_id, MESH_FACES)
            mesh = self.meshes[mesh_index]
            normal[on] = mesh.faces[face_index][2]
            if mesh.atlas is not None:
                albedo[on] = np.array(mesh.atlas.colours)[codes[on]][:, :3] * mesh.colour
            else:
                albedo[on] = scene.albedo(mesh.texture, codes[on], mesh.colour)
        return albedo, normal

    def describe(self, number, code):
        return "script mesh %d face %d" % divmod(number - self.first_id, MESH_FACES)


def setup(scene, listed, frame):
    meshes = ScriptMeshes(listed["scriptMeshes"], scene.colour_of)
    scene.add_surface(meshes, MESH_FACES * len(meshes.meshes))
