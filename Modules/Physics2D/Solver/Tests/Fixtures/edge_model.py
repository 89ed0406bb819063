#!/usr/bin/python3
"""The edge-circle and edge-polygon collision routines written out again in double precision,
on a table of cases: boxes on a lone edge from either side, across flat, convex and concave chain
joints, with one ghost or both, tilted boxes near the rule that picks the polygon's axis over the
edge's, and circles in every region of an edge, inside a chain's corner among them.

Lines: "<kind> <inputs> <outputs>" with kind "ec" (circle) or "ep" (polygon). Inputs: the edge's
v0, v1, v2, v3, hasVertex0, hasVertex3, radius; A's pose (x, y, angle); for "ec" the circle's
centre and radius, for "ep" the polygon's count, 8 vertex pairs and radius; B's pose. Outputs:
pointCount, type (0 circles, 1 face A, 2 face B), localNormal, localPoint, and per point its
localPoint and key bytes (indexA, indexB, typeA, typeB).
"""
import math

import numpy as np

ANGULAR_SLOP = 2.0 / 180.0 * math.pi
VERTEX, FACE = 0, 1


def f32(v):
    return float(np.float32(v))


def rot(angle):
    return np.array([[math.cos(angle), -math.sin(angle)], [math.sin(angle), math.cos(angle)]])


def mul(xf, v):
    return xf[0] @ v + xf[1]


def mul_t(xf, v):
    return xf[0].T @ (v - xf[1])


def relative(xf_a, xf_b):
    """B's frame in A's frame."""
    return (xf_a[0].T @ xf_b[0], xf_a[0].T @ (xf_b[1] - xf_a[1]))


def normalize(v):
    return v / np.linalg.norm(v)


def cross(a, b):
    return a[0] * b[1] - a[1] * b[0]


def polygon_normals(vertices):
    count = len(vertices)
    return [normalize(np.array([(vertices[(i + 1) % count] - vertices[i])[1], -(vertices[(i + 1) % count] - vertices[i])[0]])) for i in range(count)]


def centroid(vertices):
    origin = np.mean(vertices, axis=0)
    area, c = 0.0, np.zeros(2)
    for i in range(len(vertices)):
        e1 = vertices[i] - origin
        e2 = vertices[(i + 1) % len(vertices)] - origin
        a = 0.5 * cross(e1, e2)
        area += a
        c += a * (e1 + e2) / 3.0
    return c / area + origin


def edge_circle(edge, xf_a, center, radius_b, xf_b):
    v0, v1, v2, v3, has0, has3, radius_a = edge
    q = mul_t(xf_a, mul(xf_b, center))
    a, b = v1, v2
    e = b - a
    u = e @ (b - q)
    v = e @ (q - a)
    radius = radius_a + radius_b
    if v <= 0:
        if (q - a) @ (q - a) > radius * radius:
            return None
        if has0 and (a - v0) @ (a - q) > 0:
            return None
        return dict(type=0, normal=np.zeros(2), point=a, points=[(center, (0, 0, VERTEX, VERTEX))])
    if u <= 0:
        if (q - b) @ (q - b) > radius * radius:
            return None
        if has3 and (v3 - b) @ (q - b) > 0:
            return None
        return dict(type=0, normal=np.zeros(2), point=b, points=[(center, (1, 0, VERTEX, VERTEX))])
    p = (u * a + v * b) / (e @ e)
    if (q - p) @ (q - p) > radius * radius:
        return None
    n = np.array([-e[1], e[0]])
    if n @ (q - a) < 0:
        n = -n
    return dict(type=1, normal=normalize(n), point=a, points=[(center, (0, 0, FACE, VERTEX))])


def clip(points, normal, offset, index_a):
    (p0, id0), (p1, id1) = points
    d0 = normal @ p0 - offset
    d1 = normal @ p1 - offset
    out = []
    if d0 <= 0:
        out.append((p0, id0))
    if d1 <= 0:
        out.append((p1, id1))
    if d0 * d1 < 0:
        out.append((p0 + d0 / (d0 - d1) * (p1 - p0), (index_a, id0[1], VERTEX, FACE)))
    return out


def edge_polygon(edge, xf_a, vertices_b, radius_b, xf_b):
    v0, v1, v2, v3, has0, has3, radius_a = edge
    xf = relative(xf_a, xf_b)
    local_normals = polygon_normals(vertices_b)
    c = mul(xf, centroid(vertices_b))
    e1 = normalize(v2 - v1)
    n1 = np.array([e1[1], -e1[0]])
    offset1 = n1 @ (c - v1)
    offset0 = offset2 = 0.0
    convex1 = convex2 = False
    n0 = n2 = np.zeros(2)
    if has0:
        e0 = normalize(v1 - v0)
        n0 = np.array([e0[1], -e0[0]])
        convex1 = cross(e0, e1) >= 0
        offset0 = n0 @ (c - v0)
    if has3:
        e2 = normalize(v3 - v2)
        n2 = np.array([e2[1], -e2[0]])
        convex2 = cross(e1, e2) > 0
        offset2 = n2 @ (c - v2)
    o0, o1, o2 = offset0 >= 0, offset1 >= 0, offset2 >= 0
    if has0 and has3:
        if convex1 and convex2:
            front, limits = o0 or o1 or o2, ((n0, n2), (-n1, -n1))
        elif convex1:
            front, limits = o0 or (o1 and o2), ((n0, n1), (-n2, -n1))
        elif convex2:
            front, limits = o2 or (o0 and o1), ((n1, n2), (-n1, -n0))
        else:
            front, limits = o0 and o1 and o2, ((n1, n1), (-n2, -n0))
    elif has0:
        if convex1:
            front, limits = o0 or o1, ((n0, -n1), (n1, -n1))
        else:
            front, limits = o0 and o1, ((n1, -n1), (n1, -n0))
    elif has3:
        if convex2:
            front, limits = o1 or o2, ((-n1, n2), (-n1, n1))
        else:
            front, limits = o1 and o2, ((-n1, n1), (-n2, n1))
    else:
        front, limits = o1, ((-n1, -n1), (n1, n1))
    lower, upper = limits[0] if front else limits[1]
    normal = n1 if front else -n1

    verts = [mul(xf, v) for v in vertices_b]
    norms = [xf[0] @ n for n in local_normals]
    radius = radius_a + radius_b

    edge_sep = min(normal @ (w - v1) for w in verts)
    if edge_sep > radius:
        return None
    poly_axis = None
    perp = np.array([-normal[1], normal[0]])
    for i in range(len(verts)):
        n = -norms[i]
        s = min(n @ (verts[i] - v1), n @ (verts[i] - v2))
        if s > radius:
            return None
        limit = upper if n @ perp >= 0 else lower
        if (n - limit) @ normal < -ANGULAR_SLOP:
            continue
        if poly_axis is None or s > poly_axis[1]:
            poly_axis = (i, s)
    use_polygon = poly_axis is not None and poly_axis[1] > 0.98 * edge_sep + 0.001

    if not use_polygon:
        kind = 1
        best = min(range(len(verts)), key=lambda i: (normal @ norms[i], i))
        i1, i2 = best, (best + 1) % len(verts)
        incident = [(verts[i1], (0, i1, FACE, VERTEX)), (verts[i2], (0, i2, FACE, VERTEX))]
        if front:
            r1, r2, rv1, rv2, rn = 0, 1, v1, v2, n1
        else:
            r1, r2, rv1, rv2, rn = 1, 0, v2, v1, -n1
    else:
        kind = 2
        index = poly_axis[0]
        incident = [(v1, (0, index, VERTEX, FACE)), (v2, (0, index, VERTEX, FACE))]
        r1, r2 = index, (index + 1) % len(verts)
        rv1, rv2, rn = verts[r1], verts[r2], norms[r1]
    side1 = np.array([rn[1], -rn[0]])
    points = clip(incident, side1, side1 @ rv1, r1)
    if len(points) < 2:
        return None
    points = clip(points, -side1, -side1 @ rv2, r2)
    if len(points) < 2:
        return None
    if kind == 1:
        result = dict(type=1, normal=rn, point=rv1, points=[])
    else:
        result = dict(type=2, normal=local_normals[r1], point=vertices_b[r1], points=[])
    for p, key in points:
        if rn @ (p - rv1) <= radius:
            if kind == 1:
                result["points"].append((mul_t(xf, p), key))
            else:
                result["points"].append((p, (key[1], key[0], key[3], key[2])))
    return result if result["points"] else None


def box(hx, hy, angle=0.0):
    """The box's vertices as the solver's polygon orders them: counter-clockwise from the rightmost
    (lowest on ties)."""
    corners = [np.array([hx, -hy]), np.array([hx, hy]), np.array([-hx, hy]), np.array([-hx, -hy])]
    r = rot(angle)
    vertices = [np.array([f32(v) for v in r @ c]) for c in corners]
    start = max(range(4), key=lambda i: (vertices[i][0], -vertices[i][1]))
    return [vertices[(start + k) % 4] for k in range(4)]


def vec(x, y):
    return np.array([f32(x), f32(y)])


def pose(x, y, angle):
    return (f32(x), f32(y), f32(angle))


def xf_of(p):
    return (rot(p[2]), np.array(p[0:2]))


def emit(kind, edge, pa, shape, pb, result):
    v0, v1, v2, v3, has0, has3, radius = edge
    values = [*v0, *v1, *v2, *v3, int(has0), int(has3), radius, *pa]
    if kind == "ec":
        values += [*shape[0], shape[1]]
    else:
        vertices, radius_b = shape
        values.append(len(vertices))
        for i in range(8):
            values += list(vertices[i]) if i < len(vertices) else [0.0, 0.0]
        values.append(radius_b)
    values += list(pb)
    if result is None:
        values += [0] * 18
    else:
        values += [len(result["points"]), result["type"], *result["normal"], *result["point"]]
        for i in range(2):
            if i < len(result["points"]):
                p, key = result["points"][i]
                values += [*p, *key]
            else:
                values += [0] * 6
    print(kind, " ".join(repr(float(v)) for v in values))


def main():
    r = 0.01
    none = vec(0, 0)
    lone = (none, vec(-2, 0), vec(2, 0), none, False, False, r)
    flat = (vec(-4, 0), vec(-2, 0), vec(2, 0), vec(4, 0), True, True, r)
    convex = (vec(-4, 0), vec(-2, 0), vec(2, 0), vec(4, -1), True, True, r)
    concave = (vec(-4, 0), vec(-2, 0), vec(2, 0), vec(4, 1), True, True, r)
    before = (vec(-4, 1), vec(-2, 0), vec(2, 0), none, True, False, r)
    after = (none, vec(-2, 0), vec(2, 0), vec(4, -1), False, True, r)
    edges = [lone, flat, convex, concave, before, after]
    square = box(0.5, 0.5)
    cases = []
    for edge in edges:
        for angle in (0.0, 0.05, 0.3, 0.7, -0.4):
            shape = box(0.5, 0.25, angle)
            lowest = min(v[1] for v in shape)
            highest = max(v[1] for v in shape)
            for x in (0.0, 1.8, 2.1, -1.9, -2.3):
                # Resting 0.01 deep on top, and the same under the edge.
                cases.append((edge, pose(0, 0, 0), (shape, r), pose(x, -lowest - 0.01, 0)))
                cases.append((edge, pose(0, 0, 0), (shape, r), pose(x, -highest + 0.01, 0)))
        # The edge turned in the world, the box turned the same way.
        cases.append((edge, pose(1, 2, 0.6), (square, r), pose(1 - 0.49 * math.sin(0.6), 2 + 0.49 * math.cos(0.6), 0.6)))
    # Tilted boxes over the edge's end, where the polygon's axis and the edge's compete.
    for k in range(24):
        angle = 0.1 + 0.05 * k
        shape = box(0.5, 0.5, angle)
        lowest = min(v[1] for v in shape)
        cases.append((lone, pose(0, 0, 0), (shape, r), pose(2.3 + 0.02 * k, -lowest - 0.02, 0)))
        cases.append((after, pose(0, 0, 0), (shape, r), pose(1.9 + 0.02 * k, -lowest - 0.02, 0)))
    for edge, pa, shape, pb in cases:
        result = edge_polygon(edge, xf_of(pa), shape[0], shape[1], xf_of(pb))
        emit("ep", edge, pa, shape, pb, result)

    circle_cases = []
    for edge in edges:
        for x, y in ((0.3, 0.4), (0.3, -0.4), (-2.2, 0.3), (-2.3, -0.2), (2.2, 0.2), (2.3, -0.3), (-2.1, 0.1), (2.1, -0.1), (0.0, 0.9)):
            circle_cases.append((edge, pose(0, 0, 0), (vec(0.05, -0.02), 0.5), pose(x, y, 0.4)))
    # Inside the chain's corner: owned by the previous edge, so no point from this one.
    corner = (vec(-2, 2), vec(-2, 0), vec(2, 0), none, True, False, r)
    circle_cases.append((corner, pose(0, 0, 0), (vec(0, 0), 0.5), pose(-2.3, 0.3, 0)))
    for edge, pa, shape, pb in circle_cases:
        result = edge_circle(edge, xf_of(pa), shape[0], shape[1], xf_of(pb))
        emit("ec", edge, pa, shape, pb, result)


main()
