#!/usr/bin/python3
"""The strip of a polyline as lines and trails draw it, computed on its own from the rules of the
strip geometry: preparation (points mapped into strip space, segment lengths, length ratios,
normals with their direction fallbacks and short-segment smoothing, joins with their miter
limit), the per-point width, colour and u coordinate of the four texture modes, the point,
corner and cap emitters of open lines and loops, and the plain (24-byte) and lit (52-byte)
vertices. Single precision throughout (numpy.float32 scalars), with the polynomial sine and
arctangent of the rules, exact square roots and exact reciprocals.

Input (a file named on the command line, or standard input): cases of
    case <name>
    params <widthMultiplier> <corners> <caps> <alignment> <textureMode> <lit 0|1> <loop 0|1>
    curve <keyCount> {<time> <value> <inSlope> <outSlope>}
    gradient <mode> <colorKeyCount> <alphaKeyCount> {8 x <r> <g> <b> <a>} {8 colour times} {8 alpha times}
    A <16 floats, column-major>
    B <16 floats, column-major>
    points <count> {<x> <y> <z>}
    end
Output: for each case "case <name> <vertexCount>", then one line a vertex: position, (lit: normal,)
colour bytes r g b a, u, v, (lit: tangent x y z w), and 1 when the vertex hangs on an
ill-conditioned step, else 0: a join whose slope form divides by a small number (a normal within
about 3 degrees of the strip-space x axis, or two slopes that differ by less than 1e-3 but by more
than the 1e-5 below which the plain normal is taken), or a normal that the short-segment smoothing
made from the average of two nearly opposite normals (shorter than 0.1). There the last bits of
the normalisation (the engine's estimate and Newton step against exact roots here) grow by up to
the inverse of those numbers, and positions are compared more loosely.

Options: --join-ratio-of-point uses the length ratio of the join's own point in the miter limit
in place of the point before it (a variant that must not match the engine).
"""

import sys

import numpy as np

F = np.float32
PI = F(3.1415927)
TWO_PI = F(6.2831855)
HALF_PI = F(1.5707964)
LARGEST = F(3.4028235e38)
JOIN_RATIO_OF_POINT = False

np.seterr(all="ignore")


def finite(x):
    return bool(np.isfinite(x))


def clamp(x, low, high):
    raised = x if x > low else low
    return raised if raised < high else high


def clamp01(x):
    return clamp(x, F(0), F(1))


def reciprocal(x):
    r = F(1) / F(x)
    if r > LARGEST:
        r = LARGEST
    elif r < -LARGEST:
        r = -LARGEST
    return F(r)


def normalize_factor(squared):
    if squared > F(0):
        r = F(1) / F(np.sqrt(squared))
        if finite(r):
            return r
    return F(0)


def normalize(x, y):
    r = normalize_factor(F(x * x + y * y))
    ox, oy = F(x * r), F(y * r)
    if not (finite(ox) and finite(oy)):
        return F(0), F(0)
    return ox, oy


def sine_polynomial(s):
    s2 = F(s * s)
    return F(s * (F(6.283185) + s2 * (F(-41.34166) + s2 * (F(81.60182) + s2 * (F(-76.56862) + s2 * F(39.657032))))))


def sin_cos(theta):
    turns = F(theta * F(0.15915494))
    cos_lane = turns
    sin_lane = F(turns - F(0.25))
    cos_s = F(F(0.25) - abs(F(cos_lane - F(np.rint(cos_lane)))))
    sin_s = F(F(0.25) - abs(F(sin_lane - F(np.rint(sin_lane)))))
    return sine_polynomial(sin_s), sine_polynomial(cos_s)


def rotate(x, y, angle):
    s, c = sin_cos(angle)
    return F(x * c - y * s), F(x * s + y * c)


def atan_polynomial(z):
    z2 = F(z * z)
    return F(z * (F(0.999999464) + z2 * (F(-0.333264589) + z2 * (F(0.198815241) + z2 * (F(-0.13487266) + z2 * (F(0.0838713571) + z2 * (F(-0.0370131433) + z2 * F(0.0078625083))))))))


def atan2(y, x):
    z = abs(F(y / x))
    if not (z == z):
        z = F(0)
    angle = atan_polynomial(z) if z <= F(1) else F(HALF_PI - atan_polynomial(F(F(1) / z)))
    if x < F(0):
        angle = F(PI - angle)
    return F(np.copysign(angle, y))


def map_point(m, x, y, z):
    """((c0 x + c1 y) + c2 z) + c3 in four lanes."""
    return [F(F(F(m[r] * x) + F(m[4 + r] * y)) + F(m[8 + r] * z)) + m[12 + r] for r in range(4)]


def evaluate_curve(keys, t):
    if len(keys) == 0:
        return None
    if len(keys) == 1:
        return keys[0][1]
    first, last = keys[0][0], keys[-1][0]
    if t >= last:
        return keys[-1][1]
    if t <= first:
        return keys[0][1]
    i = 0
    while i + 2 < len(keys) and not (t < keys[i + 1][0]):
        i += 1
    (t0, v0, _, out0), (t1, v1, in1, _) = keys[i], keys[i + 1]
    span = F(t1 - t0)
    dx = span if span > F(1e-4) else F(1e-4)
    inverse_square = F(F(1) / F(dx * dx))
    dy = F(v1 - v0)
    a = F(F(F(F(F(dx * out0) + F(dx * in1)) - dy) - dy) * inverse_square / dx)
    b = F(F(F(F(3) * dy) - F(F(2) * dx) * out0) - F(dx * in1)) * inverse_square
    c = out0
    d = v0
    u = F(t - t0)
    return F(F(F(F(a * u + b) * u) + c) * u + d)


def gradient_channel(count, blend, T, times, values):
    if count < 2:
        return F(1)
    first, last = times[0], times[count - 1]
    if T < first:
        T = first
    elif T > last:
        T = last
    if blend:
        j = 1
        while j < count - 1 and not (times[j] >= T):
            j += 1
        t0 = times[j - 1]
        span = F(times[j] - t0)
        weight = min(F(F(T - t0) / (span if span > F(1e-6) else F(1e-6))), F(1))
        return F(values[j - 1] + F(F(values[j] - values[j - 1]) * weight))
    j = 0
    while j < count - 1 and not (times[j] >= T):
        j += 1
    return values[j]


def channel_byte(value):
    return int(F(clamp01(F(value)) * F(255) + F(0.5)))


def strip_color(gradient, t):
    mode, color_count, alpha_count, keys, ctimes, atimes = gradient
    T = F(clamp01(t) * F(65535))
    blend = mode == 0
    rgba = []
    for channel in range(3):
        rgba.append(channel_byte(gradient_channel(color_count, blend, T, ctimes, [k[channel] for k in keys])))
    rgba.append(channel_byte(gradient_channel(alpha_count, blend, T, atimes, [k[3] for k in keys])))
    return rgba


def squared4(v):
    return F(F(F(v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]) + v[3] * v[3])


def usable(v):
    s = squared4(v)
    return s >= F(1e-6) and s <= LARGEST


def sub4(a, b):
    return [F(a[i] - b[i]) for i in range(4)]


def prepare(case):
    loop = case["loop"]
    points = case["points"]
    wm = case["wm"]
    A = case["A"]
    mapped = [map_point(A, *p) for p in points]
    if loop:
        m = len(points)
        mapped = [mapped[m - 1]] + mapped + [mapped[0], mapped[1]]
    n = len(mapped)
    reciprocal_two_width = reciprocal(F(F(2) * wm))
    two_width = F(F(2) * wm)
    lengths, ratios, normals, normal_loose = [], [], [], []
    total = F(0)
    last_good = [F(1), F(0), F(0), F(0)]
    for k in range(n):
        s = max(1, k)
        d = sub4(mapped[s - 1], mapped[s])
        length = F(np.sqrt(squared4(d)))
        counted = (2 <= k <= n - 2) if loop else k > 0
        segment = length if counted and finite(length) else F(0)
        lengths.append(segment)
        total = F(total + segment)
        ratio = F(F(np.sqrt(F(d[0] * d[0] + d[1] * d[1]))) * reciprocal_two_width)
        ratios.append(ratio if ratio == ratio else F(0))
        if usable(d):
            direction = last_good = d
        elif s + 1 < n and usable(sub4(mapped[s], mapped[s + 1])):
            direction = last_good = sub4(mapped[s], mapped[s + 1])
        else:
            direction = last_good
        if case["alignment"] == 1:
            normal = normalize(direction[1], F(-direction[0]))
        else:
            view = list(mapped[k])
            for c in range(3):
                if abs(view[c]) < F(0.01):
                    view[c] = F(-0.01) if view[c] < F(0) else F(0.01)
            normal = normalize(F(view[1] * direction[2] - view[2] * direction[1]), F(view[2] * direction[0] - view[0] * direction[2]))
        normals.append(normal)
        normal_loose.append(False)
        if length < two_width and k > 0 and (not loop or k < n - 2):
            before = normals[k - 1]
            average = (F(F(before[0] + normal[0]) * F(0.5)), F(F(before[1] + normal[1]) * F(0.5)))
            if F(average[0] * average[0] + average[1] * average[1]) < F(0.01):
                normal_loose[k - 1] = normal_loose[k] = True
            pull = F(F(2) * max(F(ratios[k] - F(0.5)), F(0)))
            normals[k - 1] = normalize(F(average[0] + F(before[0] - average[0]) * pull), F(average[1] + F(before[1] - average[1]) * pull))
            normals[k] = normalize(F(average[0] + F(normal[0] - average[0]) * pull), F(average[1] + F(normal[1] - average[1]) * pull))
    joins = []
    loose = []
    if n > 2:
        for j in range(1, n - 1):
            a = (F(-normals[j][0]), F(-normals[j][1]))
            b = (F(-normals[j + 1][0]), F(-normals[j + 1][1]))
            m1 = clamp(F(-a[0] / a[1]), F(-100000), F(100000))
            c1 = F(a[1] - m1 * a[0])
            m2 = clamp(F(-b[0] / b[1]), F(-100000), F(100000))
            c2 = F(b[1] - m2 * b[0])
            sx, sy = F(a[0] + b[0]), F(a[1] + b[1])
            dx, dy = F(a[0] - b[0]), F(a[1] - b[1])
            blend = min(clamp01(F(F(50) * F(sx * sx + sy * sy))), clamp01(F(F(50) * F(dx * dx + dy * dy))))
            join = a
            gap = abs(F(m1 - m2))
            loose.append(abs(a[1]) < F(0.05) or abs(b[1]) < F(0.05) or (F(0.00001) <= gap < F(0.001)) or normal_loose[j] or
                         normal_loose[j + 1])
            if not (abs(F(m1 - m2)) < F(0.00001)):
                x = F(F(c2 - c1) / F(m1 - m2))
                y = F(m1 * x + c1)
                join = (F(a[0] + F(x - a[0]) * blend), F(a[1] + F(y - a[1]) * blend))
            ratio = ratios[j] if JOIN_RATIO_OF_POINT else ratios[j - 1]
            limit = max(F(1), F(F(3) * clamp01(ratio)))
            reach = F(np.sqrt(F(join[0] * join[0] + join[1] * join[1])))
            if reach > limit:
                shrink = F(limit / reach)
                join = (F(join[0] * shrink), F(join[1] * shrink))
            joins.append(join)
    return {"n": n, "points": mapped, "lengths": lengths, "ratios": ratios, "normals": normals, "joins": joins,
            "loose": loose, "normal_loose": normal_loose, "total": max(total, F(1e-6))}


class Writer:
    def __init__(self, B, lit):
        self.B = B
        self.lit = lit
        self.vertices = []
        self.loose = False

    def write(self, point, color, u, v, across):
        B = self.B
        position = map_point(B, point[0], point[1], point[2])[:3]
        vertex = list(position)
        if self.lit:
            vertex += [B[8], B[9], B[10]]
        vertex += list(color) + [F(u), F(v)]
        if self.lit:
            tx, ty = across[1], F(-across[0])
            t = [F(F(B[r] * tx) + F(B[4 + r] * ty)) for r in range(3)]
            r = normalize_factor(F(F(t[0] * t[0] + t[1] * t[1]) + t[2] * t[2]))
            if r == F(0):
                t = [B[0], B[1], B[2]]
                r = normalize_factor(F(F(t[0] * t[0] + t[1] * t[1]) + t[2] * t[2]))
            vertex += [F(t[0] * r), F(t[1] * r), F(t[2] * r), F(1)]
        vertex.append(1 if self.loose else 0)
        self.vertices.append(vertex)


def offset(p, direction, scale):
    return [F(p[0] + F(direction[0] * scale)), F(p[1] + F(direction[1] * scale)), p[2], p[3]]


def emit_cap(writer, prep, case, i, side, values):
    n = prep["n"]
    P = prep["points"][i]
    nn = prep["normals"][min(i + 1, n - 1)]
    k = case["caps"]
    flip = (side != 0) if P[2] <= F(0) else (side == 0)
    rcp = reciprocal(F(k + 1))
    step = F(PI * rcp)
    if flip:
        step = F(-step)
    theta = F(0)
    h, u, color = values
    for r in range(k + 2):
        turned = rotate(nn[0], nn[1], theta)
        rim = offset(P, turned, h)
        v = F(F(r) * rcp)
        if flip:
            writer.write(P, color, u, F(0.5), nn)
            writer.write(rim, color, u, v, nn)
        else:
            writer.write(rim, color, u, v, nn)
            writer.write(P, color, u, F(0.5), nn)
        theta = F(theta + step)


def emit_corner(writer, prep, case, i, values):
    P = prep["points"][i]
    incoming = prep["normals"][i]
    outgoing = prep["normals"][i + 1]
    c = case["corners"]
    h, u, color = values
    sweep = F(atan2(outgoing[1], outgoing[0]) - atan2(incoming[1], incoming[0]))
    if sweep < -PI:
        sweep = F(sweep + TWO_PI)
    elif sweep > PI:
        sweep = F(sweep - TWO_PI)
    step = F(sweep * reciprocal(F(c)))
    side = F(1) if sweep < F(0) else F(-1)
    if P[2] > F(0):
        side = F(-side)
    pivot = offset(P, prep["joins"][i - 1], F(side * h))
    exit_only = case["loop"] and i == 1
    theta = sweep if exit_only else F(0)
    reach = F(F(side * F(2)) * h)
    for r in range(c if exit_only else 0, c + 1):
        turned = rotate(incoming[0], incoming[1], theta)
        outer = offset(pivot, turned, reach)
        first, second = (outer, pivot) if side < F(0) else (pivot, outer)
        across = (F(second[0] - first[0]), F(second[1] - first[1]))
        writer.write(first, color, u, F(1), across)
        writer.write(second, color, u, F(0), across)
        theta = F(theta + step)


def emit_point(writer, prep, case, i, values):
    n = prep["n"]
    P = prep["points"][i]
    nn = prep["normals"][min(i + 1, n - 1)]
    h, u, color = values
    writer.loose = (0 < i < n - 1 and prep["loose"][i - 1]) or prep["normal_loose"][min(i + 1, n - 1)] or prep["normal_loose"][i]
    if 0 < i < n - 1:
        if case["corners"] > 0:
            emit_corner(writer, prep, case, i, values)
            return
        join = prep["joins"][i - 1]
        writer.write(offset(P, join, h), color, u, F(1), nn)
        writer.write(offset(P, join, F(-h)), color, u, F(0), nn)
        return
    if i == 0 and case["caps"] > 0:
        emit_cap(writer, prep, case, i, 0, values)
    writer.write(offset(P, nn, F(-h)), color, u, F(1), nn)
    writer.write(offset(P, nn, h), color, u, F(0), nn)
    if i == n - 1 and case["caps"] > 0:
        emit_cap(writer, prep, case, i, 1, values)


def build(case):
    m = len(case["points"])
    if m < 2:
        return []
    case = dict(case)
    case["corners"] = max(0, case["corners"])
    prep = prepare(case)
    n = prep["n"]
    mode = case["textureMode"]
    by_index = mode in (2, 3)
    total = F(n - 1) if by_index else prep["total"]
    scale = total if mode in (1, 3) else F(1)
    rcp_total = reciprocal(total)
    rcp_index = reciprocal(F(n - 1))
    first, last = (1, n - 2) if case["loop"] else (0, n - 1)
    writer = Writer(case["B"], case["lit"])
    running = F(0)
    for i in range(first, last + 1):
        running = F(running + prep["lengths"][i])
        t = F(F(i) * rcp_index) if by_index else F(running * rcp_total)
        clamped = clamp01(t)
        u = F(t * scale)
        value = evaluate_curve(case["curve"], clamped)
        width = F(value * case["wm"]) if value is not None else F(0)
        P = prep["points"][i]
        if not finite(width) or not (finite(P[0]) and finite(P[1]) and finite(P[2])):
            width = F(0)
        emit_point(writer, prep, case, i, (F(width * F(0.5)), u, strip_color(case["gradient"], clamped)))
    return writer.vertices


def read_cases(lines):
    case = None
    for line in lines:
        words = line.split()
        if not words:
            continue
        head, rest = words[0], words[1:]
        if head == "case":
            case = {"name": rest[0]}
        elif head == "params":
            case["wm"] = F(rest[0])
            case["corners"], case["caps"], case["alignment"], case["textureMode"] = (int(w) for w in rest[1:5])
            case["lit"], case["loop"] = rest[5] == "1", rest[6] == "1"
        elif head == "curve":
            count = int(rest[0])
            values = [F(w) for w in rest[1:]]
            case["curve"] = [tuple(values[4 * i:4 * i + 4]) for i in range(count)]
        elif head == "gradient":
            mode, color_count, alpha_count = int(rest[0]), int(rest[1]), int(rest[2])
            values = [F(w) for w in rest[3:]]
            keys = [values[4 * i:4 * i + 4] for i in range(8)]
            ctimes = values[32:40]
            atimes = values[40:48]
            case["gradient"] = (mode, color_count, alpha_count, keys, ctimes, atimes)
        elif head in ("A", "B"):
            case[head] = [F(w) for w in rest]
        elif head == "points":
            count = int(rest[0])
            values = [F(w) for w in rest[1:]]
            case["points"] = [tuple(values[3 * i:3 * i + 3]) for i in range(count)]
        elif head == "end":
            yield case


def main():
    global JOIN_RATIO_OF_POINT
    arguments = [a for a in sys.argv[1:] if not a.startswith("--")]
    JOIN_RATIO_OF_POINT = "--join-ratio-of-point" in sys.argv
    source = open(arguments[0]) if arguments else sys.stdin
    out = []
    for case in read_cases(source):
        vertices = build(case)
        out.append("case %s %d" % (case["name"], len(vertices)))
        for vertex in vertices:
            out.append(" ".join(repr(float(x)) if isinstance(x, np.floating) else str(x) for x in vertex))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
