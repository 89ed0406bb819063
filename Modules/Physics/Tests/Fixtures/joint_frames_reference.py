#!/usr/bin/python3
# The two local frames of a joint, computed independently with NumPy from the rules of the joint
# frames: world anchor, axis and normal of the own body (the configurable kind takes the
# secondary axis as its normal and may keep both axes in world space), the auto-configured
# connected anchor, each frame's position as the unscaled offset in its body's rotation and its
# rotation from the columns axis, normal, axis x normal. Bodies are root objects: position,
# rotation quaternion (x y z w) and scale.
#
# Input rows (whitespace separated):
#   kind(0 base, 1 configurable) swap worldSpace autoConfigure hasConnected
#   own: px py pz qx qy qz qw sx sy sz
#   connected: px py pz qx qy qz qw sx sy sz
#   anchor(3) axis(3) secondaryAxis(3) connectedAnchor(3)
# Output per row: frame0 p(3) q(4), frame1 p(3) q(4), the connected anchor stored (3).
import sys
import numpy as np


def rot(q):
    x, y, z, w = q
    return np.array([
        [1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
        [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
        [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)],
    ])


def quat_from_matrix(m):
    # Through the eigenvector of the symmetric 4x4 form (Bar-Itzhack): no branch shared with the
    # engine's trace method.
    k = np.array([
        [m[0, 0] - m[1, 1] - m[2, 2], m[1, 0] + m[0, 1], m[2, 0] + m[0, 2], m[2, 1] - m[1, 2]],
        [m[1, 0] + m[0, 1], m[1, 1] - m[0, 0] - m[2, 2], m[2, 1] + m[1, 2], m[0, 2] - m[2, 0]],
        [m[2, 0] + m[0, 2], m[2, 1] + m[1, 2], m[2, 2] - m[0, 0] - m[1, 1], m[1, 0] - m[0, 1]],
        [m[2, 1] - m[1, 2], m[0, 2] - m[2, 0], m[1, 0] - m[0, 1], m[0, 0] + m[1, 1] + m[2, 2]],
    ]) / 3.0
    values, vectors = np.linalg.eigh(k)
    q = vectors[:, np.argmax(values)]
    return q / np.linalg.norm(q)


def orthonormalize(first, second):
    n = np.linalg.norm(first)
    first = first / n if n > 1e-5 else np.array([1.0, 0.0, 0.0])
    second = second - first * np.dot(first, second)
    n = np.linalg.norm(second)
    if n < 1e-5:
        if abs(first[2]) > 0.70710677:
            k = 1.0 / np.sqrt(first[1] ** 2 + first[2] ** 2)
            second = np.array([0.0, -first[2] * k, first[1] * k])
        else:
            k = 1.0 / np.sqrt(first[0] ** 2 + first[1] ** 2)
            second = np.array([-first[1] * k, first[0] * k, 0.0])
    else:
        second = second / n
    return first, second


class Body:
    def __init__(self, v):
        self.p = np.array(v[0:3])
        self.r = rot(v[3:7])
        self.s = np.array(v[7:10])

    def point(self, local):
        return self.r @ (self.s * local) + self.p

    def inverse_point(self, world):
        return (self.r.T @ (world - self.p)) / self.s

    def inverse_direction(self, world):
        return self.r.T @ world


def frame_rotation(a, n):
    return quat_from_matrix(np.column_stack([a, n, np.cross(a, n)]))


for line in sys.stdin.read().splitlines():
    v = [float(x) for x in line.split()]
    if not v:
        continue
    kind, swap, world_space, auto, has_connected = (int(x) for x in v[0:5])
    own = Body(v[5:15])
    other = Body(v[15:25]) if has_connected else None
    anchor, axis, secondary, connected_anchor = (np.array(v[25 + 3 * i:28 + 3 * i]) for i in range(4))
    if np.dot(axis, axis) < 9.99999975e-06:
        axis = np.array([1.0, 0.0, 0.0])
    world_anchor = own.point(anchor)
    normal = secondary if kind == 1 else np.cross(-anchor, axis)
    axis, normal = orthonormalize(axis, normal)
    if kind == 1 and world_space:
        world_axis, world_normal = axis, normal
    else:
        world_axis, world_normal = own.r @ axis, own.r @ normal
    if auto:
        connected_anchor = other.inverse_point(world_anchor) if other else world_anchor
    world_connected = other.point(connected_anchor) if other else connected_anchor
    own_frame = (own.inverse_direction(world_anchor - own.p),
                 frame_rotation(own.inverse_direction(world_axis), own.inverse_direction(world_normal)))
    if other:
        other_frame = (other.inverse_direction(world_connected - other.p),
                       frame_rotation(other.inverse_direction(world_axis), other.inverse_direction(world_normal)))
    else:
        other_frame = (world_connected, frame_rotation(world_axis, world_normal))
    frames = [other_frame, own_frame] if swap else [own_frame, other_frame]
    out = []
    for p, q in frames:
        out += list(p) + list(q)
    out += list(connected_anchor)
    print(" ".join("%.9g" % x for x in out))
