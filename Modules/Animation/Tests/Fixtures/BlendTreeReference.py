#!/usr/bin/env python3
"""An independent NumPy model of blend-tree evaluation and of the 2D neighbour search, for the
blend tree tests.

    BlendTreeReference.py cases <input> <output>

The input holds one seed per line. For each seed a random blend tree is made (1D, simple
directional, freeform directional, freeform cartesian, direct or nested, with awkward layouts
now and then), with parameter values and clip lengths, and written with what the model gives:

    case <seed>
    param <id> <type> <value bits>
    clip <index> <length bits>
    node <index> <type> <x id> <y id> <clip> <duration bits> <cycle bits> <mirror> <normalized>
         <children> <thresholds> <positions> <direct ids>            (one line; lists "-" when empty)
    neighbours <index> <list;list;...>                              (freeform nodes; "-" for an empty list)
    leaf <weight> <clip> <time scale> <mirror> <cycle bits> <leaf number>
    duration <duration>
    end

Floats are written as the eight hex digits of their float32 bits, results as decimal text. The
derived 2D data and the neighbour search are computed in float32 as the engine stores them; the
weights in float64 from those data.
"""

import math
import random
import struct
import sys

import numpy as np

F = np.float32
NO_ID = 0xFFFFFFFF
INV_PI = F(0.31830987)


def bits(value):
    return "%08x" % struct.unpack("<I", struct.pack("<f", float(value)))[0]


def f32(value):
    return float(F(value))


def listed(items):
    return ",".join(items) if items else "-"


# --- the derived 2D data, in float32 -------------------------------------------------------

def signed_angle32(ax, ay, bx, by):
    magnitudes = F(np.sqrt(F(ax * ax + ay * ay))) * F(np.sqrt(F(bx * bx + by * by)))
    if magnitudes == F(0):
        return F(0)
    cosine = F(F(ax * bx + ay * by) / magnitudes)
    cosine = min(max(cosine, F(-1)), F(1))
    angle = F(np.arccos(F(cosine)))
    return -angle if F(ax * by - ay * bx) < F(0) else angle


def precompute(kind, positions):
    """Magnitudes, pair vectors and pair factors (entry (i, j) at i + n * j)."""
    n = len(positions)
    p = [(F(x), F(y)) for x, y in positions]
    mags = [F(np.sqrt(F(x * x + y * y))) for x, y in p]
    vectors = [None] * (n * n)
    factors = [None] * (n * n)
    for j in range(n):
        for i in range(n):
            k = i + n * j
            if kind == 2:
                mi, mj = mags[i], mags[j]
                with np.errstate(divide="ignore", invalid="ignore"):
                    a = F(F(2) / F(mi + mj))
                if mi != F(0) and mj != F(0):
                    cosine = F(F(p[i][0] * p[j][0] + p[i][1] * p[j][1]) / F(mi * mj))
                    cosine = min(max(cosine, F(-1)), F(1))
                    angle = F(np.arccos(cosine))
                    vx = -angle if F(p[i][0] * p[j][1] - p[i][1] * p[j][0]) < F(0) else angle
                else:
                    vx = F(0)
                with np.errstate(invalid="ignore"):
                    vy = F(F(mj - mi) * a)
                vectors[k], factors[k] = (vx, vy), a
            else:
                vx, vy = F(p[j][0] - p[i][0]), F(p[j][1] - p[i][1])
                with np.errstate(divide="ignore"):
                    factors[k] = F(F(1) / F(vx * vx + vy * vy))
                vectors[k] = (vx, vy)
    return mags, vectors, factors


def neighbour_search(kind, positions, mags, vectors, factors):
    """Per child, the ascending children that limit its weight most at some sample."""
    n = len(positions)
    px = np.array([x for x, _ in positions], dtype=F)
    py = np.array([y for _, y in positions], dtype=F)
    xmin, xmax, ymin, ymax = F(10000), F(-10000), F(10000), F(-10000)
    for i in range(n):
        xmin, xmax = min(xmin, px[i]), max(xmax, px[i])
        ymin, ymax = min(ymin, py[i]), max(ymax, py[i])
    hw, hh = F(F(xmax - xmin) * F(0.5)), F(F(ymax - ymin) * F(0.5))
    x0, x1, y0, y1 = F(xmin - hw), F(xmax + hw), F(ymin - hh), F(ymax + hh)
    steps = np.arange(101, dtype=F) * F(0.01)
    sx = (x1 * steps + x0 * (F(1) - steps)).astype(F)
    sy = (y1 * steps + y0 * (F(1) - steps)).astype(F)
    # Outer a over x, inner b over y; the order of samples does not change the flags.
    X = np.repeat(sx, 101)
    Y = np.tile(sy, 101)
    flags = np.zeros((n, n), dtype=bool)
    with np.errstate(all="ignore"):
        if kind == 2:
            length = np.sqrt(X * X + Y * Y).astype(F)
            alpha, m = [], []
            for i in range(n):
                mag_p = np.sqrt(F(px[i] * px[i] + py[i] * py[i])).astype(F)
                magnitudes = (mag_p * length).astype(F)
                cosine = ((px[i] * X + py[i] * Y) / magnitudes).astype(F)
                cosine = np.clip(cosine, F(-1), F(1))
                angle = np.arccos(cosine).astype(F)
                cross = (px[i] * Y - py[i] * X).astype(F)
                angle = np.where(cross < F(0), -angle, angle).astype(F)
                angle = np.where(magnitudes == F(0), F(0), angle).astype(F)
                alpha.append(angle)
                m.append((length - F(mags[i])).astype(F))
            origin = (X == F(0)) & (Y == F(0))
        for i in range(n):
            limit = (F(1) - np.abs(alpha[i]) * INV_PI).astype(F) if kind == 2 else np.ones_like(X)
            chosen = np.full(X.shape, -1, dtype=np.int64)
            stopped = np.zeros(X.shape, dtype=bool)
            for j in range(n):
                if j == i:
                    continue
                vx, vy = vectors[i + n * j]
                a = factors[i + n * j]
                if kind == 2:
                    if px[i] == F(0) and py[i] == F(0):
                        e, f = alpha[i], alpha[j]
                    elif px[j] == F(0) and py[j] == F(0):
                        e, f = alpha[i], alpha[i]
                    elif vx == F(0):
                        e = f = np.zeros_like(X)
                    else:
                        e = np.where(origin, vx, alpha[i]).astype(F)
                        f = np.where(origin, vx, np.full_like(X, vx)).astype(F)
                    denominator = (f * f + vy * vy).astype(F)
                    h = (F(1) - ((e * f + (a * m[i]).astype(F) * vy).astype(F) / denominator)).astype(F)
                    valid = (denominator > F(0)) & ~np.isnan(h)
                else:
                    if not np.isfinite(a):
                        continue
                    dx, dy = (X - px[i]).astype(F), (Y - py[i]).astype(F)
                    h = (F(1) - ((dx * vx + dy * vy).astype(F) * a)).astype(F)
                    valid = ~np.isnan(h)
                active = valid & ~stopped
                stop = active & (h <= F(0))
                chosen[stop] = -1
                stopped |= stop
                better = active & ~stop & (h < limit)
                chosen[better] = j
                limit = np.where(better, h, limit).astype(F)
            for j in set(chosen[chosen >= 0].tolist()):
                flags[i, j] = True
    return [[j for j in range(n) if flags[i, j] and j != i] for i in range(n)]


# --- the weights, in float64 ---------------------------------------------------------------

def weights_1d(t, x):
    n = len(t)
    x = x if x >= t[0] else t[0]
    x = x if x <= t[n - 1] else t[n - 1]
    w = []
    for i in range(n):
        if x >= t[i]:
            if i == n - 1:
                w.append(1.0)
            else:
                u = t[i + 1]
                w.append(0.0 if x > u else (1.0 if t[i] == u else (x - u) / (t[i] - u)))
        else:
            if i == 0:
                w.append(1.0)
            else:
                u = t[i - 1]
                w.append(0.0 if x < u else (1.0 if t[i] == u else (x - u) / (t[i] - u)))
    return w


def weights_simple(p, x, y):
    n = len(p)
    w = [0.0] * n
    if n == 1:
        return [1.0]
    if x == 0 and y == 0:
        for i, (a, b) in enumerate(p):
            if a == 0 and b == 0:
                w[i] = 1.0
                return w
        return [1.0 / n] * n
    centre, pos, neg, pos_dot, neg_dot = -1, -1, -1, -100000.0, -100000.0
    for i, (a, b) in enumerate(p):
        if a == 0 and b == 0:
            if centre >= 0:
                return [0.0] * n
            centre = i
            continue
        length = math.hypot(a, b)
        dx, dy = a / length, b / length
        dot, cross = dx * x + dy * y, dx * y - dy * x
        if cross > 0:
            if dot > pos_dot:
                pos_dot, pos = dot, i
        elif dot > neg_dot:
            neg_dot, neg = dot, i
    c = 1.0
    if pos >= 0 and neg >= 0:
        (ax, ay), (bx, by) = p[pos], p[neg]
        det = ax * by - ay * bx
        if det != 0:
            wa = (x * by - y * bx) / det
            wb = (y * ax - x * ay) / det
            c = 1.0 - wa - wb
            if c < 0:
                c, s = 0.0, wa + wb
                wa, wb = wa / s, wb / s
            elif c > 1:
                c, wa, wb = 1.0, 0.0, 0.0
            w[pos], w[neg] = wa, wb
    if centre >= 0:
        w[centre] = c
    else:
        w = [v + c / n for v in w]
    return w


def normalise(w):
    s = sum(w)
    return [v / s for v in w] if s > 0 else [1.0 / len(w)] * len(w)


def weights_freeform(p, mags, vectors, factors, lists, x, y):
    n = len(p)
    length = math.hypot(x, y)
    # The polar input as the engine stores it, in float32: an angle near 0 or pi is ill
    # conditioned, and float64 angles would differ from float32 ones by more than the tolerance.
    length32 = F(np.sqrt(F(F(x) * F(x) + F(y) * F(y))))
    alpha = [float(signed_angle32(F(a), F(b), F(x), F(y))) for a, b in p]
    m = [float(F(length32 - mags[i])) for i in range(n)]
    w = []
    for i in range(n):
        weight = 1.0 - abs(alpha[i]) / math.pi
        for j in lists[i]:
            vx, vy = float(vectors[i + n * j][0]), float(vectors[i + n * j][1])
            a = float(factors[i + n * j])
            if p[i] == (0.0, 0.0):
                e, f = alpha[i], alpha[j]
            elif p[j] == (0.0, 0.0):
                e = f = alpha[i]
            elif vx == 0:
                e = f = 0.0
            elif x == 0 and y == 0:
                e = f = vx
            else:
                e, f = alpha[i], vx
            denominator = f * f + vy * vy
            if not denominator > 0:
                continue
            h = 1.0 - (e * f + a * m[i] * vy) / denominator
            if math.isnan(h):
                continue
            if h <= 0:
                weight = 0.0
                break
            weight = min(weight, h)
        w.append(weight)
    return normalise(w)


def weights_cartesian(p, vectors, factors, lists, x, y):
    n = len(p)
    w = []
    for i in range(n):
        weight = 1.0
        for j in lists[i]:
            a = float(factors[i + n * j])
            if not math.isfinite(a):
                continue
            vx, vy = float(vectors[i + n * j][0]), float(vectors[i + n * j][1])
            h = 1.0 - ((x - p[i][0]) * vx + (y - p[i][1]) * vy) * a
            if h < 0:
                weight = 0.0
                break
            weight = min(weight, h)
        w.append(weight)
    return normalise(w)


def evaluate(nodes, params, clips):
    def read(pid):
        if pid == NO_ID or pid not in params:
            return None
        kind, value = params[pid]
        return value if kind == 1 else None

    weights = [0.0] * len(nodes)
    weights[0] = 1.0
    leaves, duration, total, number = [], 0.0, 0.0, 0
    for j, node in enumerate(nodes):
        w = weights[j]
        if node["clip"] != NO_ID:
            if w > 0:
                scale = 1.0 if node["dur"] == 0 else 1.0 / node["dur"]
                leaves.append((w, node["clip"], scale, node["mirror"], node["cycle"], number))
                duration += abs(clips.get(node["clip"], 0.0) * node["dur"]) * w
                total += w
            number += 1
            continue
        children = node["children"]
        if not children:
            continue
        child = None
        kind = node["type"]
        if kind == 0:
            x = read(node["x"])
            if x is not None:
                child = weights_1d(node["thresholds"], x)
        elif kind in (1, 2, 3):
            x, y = read(node["x"]), read(node["y"])
            if x is not None and y is not None:
                p = node["positions"]
                if kind == 1:
                    child = weights_simple(p, x, y)
                elif kind == 2:
                    child = weights_freeform(p, node["mags"], node["vectors"], node["factors"], node["lists"], x, y)
                else:
                    child = weights_cartesian(p, node["vectors"], node["factors"], node["lists"], x, y)
        elif kind == 4 and node["ids"]:
            values = [read(i) for i in node["ids"]]
            values = [0.0 if v is None else v for v in values]
            child = [max(v, 0.0) for v in values]
            s = sum(values)
            if node["normalized"] and s > 1:
                child = [v / s for v in child]
        for k, c in enumerate(children):
            weights[c] = w * child[k] if child is not None else 0.0
    if total == 0:
        duration = 1.0
    elif total < 1:
        duration /= total
    return leaves, duration


# --- random trees --------------------------------------------------------------------------

class Maker:
    def __init__(self, seed):
        self.r = random.Random(seed)
        self.params = {}
        self.next_id = 100

    def param(self, low, high, kind=1):
        pid = self.next_id
        self.next_id += 1
        self.params[pid] = (kind, f32(self.r.uniform(low, high)))
        return pid

    def leaf(self):
        return {"kind": "leaf", "clip": self.r.randrange(8), "dur": f32(self.r.choice([0.0, 0.5, 1.0, 1.5, 2.0])),
                "cycle": f32(self.r.uniform(-1, 1)), "mirror": self.r.random() < 0.5}

    def leaves(self, n):
        return [self.leaf() for _ in range(n)]

    def node_1d(self, children):
        n = len(children)
        t = sorted(f32(self.r.uniform(-2, 2)) for _ in range(n))
        if n > 2 and self.r.random() < 0.3:
            k = self.r.randrange(n - 1)
            t[k + 1] = t[k]
        pid = self.param(t[0] - 1, t[-1] + 1)
        roll = self.r.random()
        if roll < 0.1:
            self.params[pid] = (1, float("nan"))
        elif roll < 0.3:
            self.params[pid] = (1, t[self.r.randrange(n)])
        return {"kind": "node", "type": 0, "x": pid, "y": NO_ID, "thresholds": t, "children": children}

    def point(self, spread):
        return (f32(self.r.uniform(-spread, spread)), f32(self.r.uniform(-spread, spread)))

    def input_2d(self, positions, on_child):
        x, y = self.param(-2.5, 2.5), self.param(-2.5, 2.5)
        roll = self.r.random()
        if roll < 0.1:
            self.params[x], self.params[y] = (1, 0.0), (1, 0.0)
        elif roll < 0.2 and on_child:
            # Exactly on a child only where no angle is taken: an angle of a direction with itself
            # is 0 in exact arithmetic but not always in float32.
            px, py = positions[self.r.randrange(len(positions))]
            self.params[x], self.params[y] = (1, px), (1, py)
        return x, y

    def node_2d(self, kind, children):
        n = len(children)
        if kind == 1:
            if self.r.random() < 0.15:
                positions = [(1.0, 0.0), (-1.0, 0.0)] + [self.point(2) for _ in range(n - 2)]
            else:
                positions = []
                for _ in range(n):
                    angle, length = self.r.uniform(0, 2 * math.pi), self.r.uniform(0.5, 2)
                    positions.append((f32(length * math.cos(angle)), f32(length * math.sin(angle))))
            if self.r.random() < 0.5:
                positions[self.r.randrange(n)] = (0.0, 0.0)
            if n > 2 and self.r.random() < 0.1:
                positions[0] = positions[1] = (0.0, 0.0)
        else:
            positions = [self.point(2) for _ in range(n)]
            if self.r.random() < 0.4:
                positions[self.r.randrange(n)] = (0.0, 0.0)
            if self.r.random() < 0.1:
                positions[1] = positions[0]
        x, y = self.input_2d(positions, kind == 3)
        return {"kind": "node", "type": kind, "x": x, "y": y, "positions": positions, "children": children}

    def node_direct(self, children):
        ids = []
        for _ in children:
            roll = self.r.random()
            ids.append(NO_ID if roll < 0.1 else (777 if roll < 0.2 else self.param(-0.5, 1.5)))
        return {"kind": "node", "type": 4, "ids": ids, "normalized": self.r.random() < 0.6, "children": children}

    def tree(self, seed):
        kind = ["1d", "simple", "freeform", "cartesian", "direct", "nested"][seed % 6]
        if kind == "1d":
            return self.node_1d(self.leaves(self.r.randint(2, 5)))
        if kind == "simple":
            return self.node_2d(1, self.leaves(self.r.randint(2, 6)))
        if kind == "freeform":
            return self.node_2d(2, self.leaves(self.r.randint(3, 8)))
        if kind == "cartesian":
            return self.node_2d(3, self.leaves(self.r.randint(3, 8)))
        if kind == "direct":
            return self.node_direct(self.leaves(self.r.randint(2, 4)))
        # Nested: a 1D root over a leaf, a 2D blend and a direct or 1D blend; now and then a node
        # whose parameter is missing or not a float.
        inner = self.node_2d(self.r.choice([1, 2, 3]), self.leaves(self.r.randint(3, 5)))
        last = self.node_direct(self.leaves(2)) if self.r.random() < 0.5 else self.node_1d(self.leaves(3))
        if self.r.random() < 0.3:
            last["x"] = 555 if self.r.random() < 0.5 else self.param(0, 1, kind=3)
        root = self.node_1d([self.leaf(), inner, last])
        root["thresholds"] = [f32(-1.0), f32(0.0), f32(1.0)]
        return root


def flatten(root):
    """Breadth first, so every node's children come after it."""
    order, queue = [], [root]
    while queue:
        node = queue.pop(0)
        order.append(node)
        queue.extend(node.get("children", []) if node["kind"] == "node" else [])
    index = {id(node): k for k, node in enumerate(order)}
    nodes = []
    for node in order:
        if node["kind"] == "leaf":
            nodes.append({"type": 0, "x": NO_ID, "y": NO_ID, "clip": node["clip"], "dur": node["dur"], "cycle": node["cycle"],
                          "mirror": node["mirror"], "normalized": False, "children": [], "thresholds": [], "positions": [], "ids": []})
            continue
        out = {"type": node["type"], "x": node.get("x", NO_ID), "y": node.get("y", NO_ID), "clip": NO_ID, "dur": 0.0, "cycle": 0.0,
               "mirror": False, "normalized": node.get("normalized", False), "children": [index[id(c)] for c in node["children"]],
               "thresholds": node.get("thresholds", []), "positions": node.get("positions", []), "ids": node.get("ids", [])}
        if out["type"] in (2, 3):
            out["mags"], out["vectors"], out["factors"] = precompute(out["type"], out["positions"])
            out["lists"] = neighbour_search(out["type"], out["positions"], out["mags"], out["vectors"], out["factors"])
        nodes.append(out)
    return nodes


def write_case(seed, out):
    maker = Maker(seed)
    nodes = flatten(maker.tree(seed))
    clips = {}
    for k in range(8):
        clips[k] = 0.0 if maker.r.random() < 0.25 else f32(maker.r.uniform(0.2, 3.0))
    out.append("case %d" % seed)
    for pid, (kind, value) in sorted(maker.params.items()):
        out.append("param %d %d %s" % (pid, kind, bits(value)))
    for k, length in clips.items():
        out.append("clip %d %s" % (k, bits(length)))
    for j, n in enumerate(nodes):
        out.append("node %d %d %d %d %d %s %s %d %d %s %s %s %s" % (
            j, n["type"], n["x"], n["y"], n["clip"], bits(n["dur"]), bits(n["cycle"]), n["mirror"], n["normalized"],
            listed(["%d" % c for c in n["children"]]), listed([bits(t) for t in n["thresholds"]]),
            listed(["%s/%s" % (bits(x), bits(y)) for x, y in n["positions"]]), listed(["%d" % i for i in n["ids"]])))
        if "lists" in n:
            out.append("neighbours %d %s" % (j, ";".join(listed(["%d" % k for k in l]) for l in n["lists"])))
    leaves, duration = evaluate(nodes, maker.params, clips)
    for w, clip, scale, mirror, cycle, number in leaves:
        out.append("leaf %.9g %d %.9g %d %s %d" % (w, clip, scale, mirror, bits(cycle), number))
    out.append("duration %.9g" % duration)
    out.append("end")


def main():
    mode, source, target = sys.argv[1:4]
    if mode != "cases":
        sys.exit("unknown mode " + mode)
    out = []
    with open(source) as seeds:
        for line in seeds:
            if line.strip():
                write_case(int(line), out)
    with open(target, "w") as result:
        result.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
