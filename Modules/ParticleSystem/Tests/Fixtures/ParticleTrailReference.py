"""A NumPy model of particle trail geometry: per-particle strips (the head, then the ring's points
newest to oldest; a dead particle of a world-space trail in a local system starts at its newest
point) and ribbons (particles sorted by group and age key, ribbon r taking every count-th, split
where the group changes, fillers for pieces of fewer than two points), prepared by the strip
model of the line renderers (StripReference.py, imported) and emitted with the trail rules: the
four texture modes, width and colour per point from the particle's trail values, the first point
written twice and the last point's second vertex twice.

Usage:
  ParticleTrailReference.py <seed> <output>

One block a case, "<name> <values...>" lines (matrices column major), then "end":
  case <id> <ribbons> <lit> <textureMode> <ribbonCount> <split> <sizeAffectsWidth> <inherit> <meshMode> <size3D> <current>
  matrices <A 16> <B 16> <localToWorld 16>   head <transform>   scale <3>   ring <length>
  width <state> <scalar> <minScalar>   trailcolor <state> <min rgba bytes> <max rgba bytes>
  lifecolor <state> <min rgba bytes> <max rgba bytes>   startsize <x> <y> <z>
  p <position 3> <age> <invLifetime> <seed> <color word> <size 3> <group> <count> <start> <points x y z t, ring length of them>
  reserve <vertices>
  v <loose> <position 3> [<normal 3>] <r g b a> <u> <v> [<tangent 4>]    or    z    (a zeroed vertex)
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "Runtime", "Rendering", "Tests",
                                "Lines", "Fixtures"))
from StripReference import F, Writer, map_point, offset, prepare  # noqa: E402


def draw01(seed):
    x = seed & 0xFFFFFFFF
    t = (x ^ (x << 11)) & 0xFFFFFFFF
    w = (x * 1790253981 + 1900727103) & 0xFFFFFFFF
    out = w ^ (w >> 19) ^ t ^ (t >> 8)
    step = np.frombuffer(np.uint32(0x34000001).tobytes(), dtype=np.float32)[0]
    return F(F(out & 0x7FFFFF) * step)


def gradient32(g, r):
    state, low, high = g
    if state == 0:
        return list(high)
    w = int(F(r) * F(255))
    return [low[c] + (((high[c] - low[c]) * w + 128) >> 8) for c in range(4)]


def curve(c, r):
    state, scalar, minimum = c
    if state == 0:
        return F(scalar)
    return F(F(minimum) + F(F(F(scalar) - F(minimum)) * r))


def modulate(a, b):
    return [(a[c] * (b[c] + 1)) >> 8 for c in range(4)]


def word_bytes(word):
    return [(word >> (8 * c)) & 255 for c in range(4)]


def particle_info(case, p):
    scale = F(np.cbrt(abs(F(F(case["scale"][0] * case["scale"][1]) * case["scale"][2]))))
    size = F(1)
    if case["sizeWidth"]:
        x, y, z = p["size"]
        if case["size3d"]:
            size = F(np.cbrt(F(F(x * y) * z))) if case["mesh"] else F(np.sqrt(F(x * y)))
        else:
            size = x
    seed = p["seed"]
    base = word_bytes(p["color"]) if case["inherit"] else [255, 255, 255, 255]
    color = modulate(base, gradient32(case["lifecolor"], draw01(seed + 1494990940)))
    return {"width": F(size * scale), "wr": draw01(seed - 19123109), "cr": draw01(seed + 1827843104), "color": color}


def emit(writer, prep, case, infos):
    n = prep["n"]
    mode = case["textureMode"]
    rcp_total = F(F(1) / prep["total"])
    rcp_index = F(F(1) / F(n - 1))
    running = F(0)
    for k in range(n):
        if k > 0:
            running = F(running + prep["lengths"][k])
        if mode in (2, 3):
            t = F(F(k) * rcp_index)
            u = t if mode == 2 else F(k)
        else:
            t = F(running * rcp_total)
            u = t if mode == 0 else running
        pos = min(max(t, F(0)), F(1))
        info = infos[k]
        width = F(curve(case["width"], info["wr"]) * info["width"])
        color = modulate(gradient32(case["trailcolor"], info["cr"]), info["color"])
        h = F(width * F(0.5))
        P = prep["points"][k]
        N = prep["normals"][min(k + 1, n - 1)]
        writer.loose = (0 < k < n - 1 and prep["loose"][k - 1]) or prep["normal_loose"][min(k + 1, n - 1)] or prep["normal_loose"][k]
        if 0 < k < n - 1:
            J = prep["joins"][k - 1]
            writer.write(offset(P, J, F(-h)), color, u, F(1), N)
            writer.write(offset(P, J, h), color, u, F(0), N)
        elif k == 0:
            writer.write(offset(P, N, h), color, u, F(1), N)
            writer.write(offset(P, N, h), color, u, F(1), N)
            writer.write(offset(P, N, F(-h)), color, u, F(0), N)
        else:
            writer.write(offset(P, N, h), color, u, F(1), N)
            writer.write(offset(P, N, F(-h)), color, u, F(0), N)
            writer.write(offset(P, N, F(-h)), color, u, F(0), N)


def filler(writer):
    writer.loose = False
    writer.write([F(0), F(0), F(0), F(1)], [255, 255, 255, 255], F(0), F(0), (F(0), F(0)))


def build(case):
    writer = Writer(case["B"], case["lit"])
    particles = case["particles"]
    L = case["ring"]
    strip = lambda points, wm: prepare({"loop": False, "points": points, "wm": wm, "A": case["A"], "alignment": 0})
    if not case["ribbons"]:
        reserve = sum(2 * (p["count"] + 2) for p in particles if p["count"] > 0)
        for p in particles:
            c = p["count"]
            if c == 0:
                continue
            n = c + 1
            pts = [None] * n
            for k in range(c):
                x, y, z, _ = p["ring"][(p["start"] + k) % L]
                pts[n - 1 - k] = (F(x), F(y), F(z))
            head = tuple(p["position"])
            if case["transform"]:
                head = pts[1] if p["age"] > 100 else tuple(map_point(case["M"], *head)[:3])
            pts[0] = head
            info = particle_info(case, p)
            emit(writer, strip(pts, info["width"]), case, [info] * n)
        return writer.vertices, reserve
    count = len(particles)
    reserve = 2 * (case["ribbonCount"] + count) * (2 if case["split"] else 1)
    entries = sorted(range(count), key=lambda i: (particles[i]["group"] if case["split"] else 0,
                                                  np.float32(F(particles[i]["age"]) / F(particles[i]["inv"])).view(np.uint32)))
    scale = F(np.cbrt(abs(F(F(case["scale"][0] * case["scale"][1]) * case["scale"][2]))))
    G = F(1)
    if case["sizeWidth"]:
        sx, sy, sz = case["startsize"]
        if case["size3d"]:
            G = F(np.cbrt(F(F(sx * sy) * sz))) if case["mesh"] else F(np.sqrt(F(sx * sy)))
        else:
            G = F(sx)
    w0 = F(F(G * scale) * F(case["width"][1]))
    rc = case["ribbonCount"]
    for r in range(rc):
        if r >= count:
            filler(writer)
            filler(writer)
            continue
        at = r
        while at < count:
            piece = []
            nxt = at
            while nxt < count:
                piece.append(entries[nxt])
                succ = nxt + rc
                nxt = succ
                if case["split"] and succ < count and particles[entries[succ]]["group"] != particles[piece[-1]]["group"]:
                    break
            at = nxt
            m = len(piece)
            if m <= 1:
                for _ in range(2 * m + 2):
                    filler(writer)
                continue
            pts = [tuple(particles[i]["position"]) for i in piece]
            emit(writer, strip(pts, w0), case, [particle_info(case, particles[i]) for i in piece])
    return writer.vertices, reserve


def random_matrix(rng, scale=True):
    q = rng.normal(size=4)
    q /= np.linalg.norm(q)
    x, y, z, w = q
    m = np.eye(4)
    m[:3, :3] = np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)],
                          [2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
                          [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)]]) * (rng.uniform(0.5, 2) if scale else 1)
    m[:3, 3] = rng.uniform(-3, 3, 3)
    return [F(v) for v in m.T.ravel()]


def colors(rng):
    state = int(rng.choice([0, 2]))
    return (state, [int(v) for v in rng.integers(0, 256, 4)], [int(v) for v in rng.integers(0, 256, 4)])


def make_case(rng, index, ribbons):
    L = int(rng.choice([4, 8]))
    n = int(rng.integers(1, 9))
    case = {"id": index, "ribbons": ribbons, "lit": int(rng.integers(0, 2)), "textureMode": int(rng.integers(0, 4)),
            "ribbonCount": int(rng.integers(1, 4)), "split": int(rng.integers(0, 2)) if ribbons else 0,
            "sizeWidth": int(rng.integers(0, 2)), "inherit": int(rng.integers(0, 2)), "mesh": int(rng.integers(0, 2)),
            "size3d": int(rng.integers(0, 2)), "current": int(rng.integers(0, 2)),
            "A": random_matrix(rng), "B": random_matrix(rng, False), "M": random_matrix(rng),
            "transform": int(rng.integers(0, 2)) if not ribbons else 0, "scale": [F(v) for v in rng.uniform(0.5, 2, 3)], "ring": L,
            "width": (int(rng.choice([0, 3])), F(rng.uniform(0.2, 1.5)), F(rng.uniform(0.2, 1.5))), "trailcolor": colors(rng),
            "lifecolor": colors(rng), "startsize": [F(v) for v in rng.uniform(0.5, 2, 3)]}
    particles = []
    for i in range(n):
        count = int(rng.integers(0, L + 1))
        ring = [[F(v) for v in list(rng.uniform(-3, 3, 3)) + [rng.uniform(0, 5)]] for _ in range(L)]
        particles.append({"position": [F(v) for v in rng.uniform(-3, 3, 3)], "age": F(rng.choice([rng.uniform(0, 99), 120.0])),
                          "inv": F(rng.uniform(0.2, 2)), "seed": int(rng.integers(0, 2 ** 32)), "color": int(rng.integers(0, 2 ** 32)),
                          "size": [F(v) for v in rng.uniform(0.3, 2, 3)], "group": int(rng.integers(0, 3)), "count": count,
                          "start": int(rng.integers(0, L)), "ring": ring})
    case["particles"] = particles
    return case


def edge_cases(rng, start):
    """The rows by hand: three entries, five ribbon particles with count 2, one particle with count
    3, split groups 1, 1, 2, mode 3 with five points."""
    cases = []
    base = make_case(rng, start, 0)
    base.update({"textureMode": 3, "transform": 1, "lit": 0})
    for k, p in enumerate(base["particles"]):
        p["count"] = 3 if k == 0 else 0
        p["age"] = F(120.0) if k == 0 else F(10.0)
    cases.append(base)
    for count, rc, split, groups in ((5, 2, 0, None), (1, 3, 0, None), (3, 1, 1, (1, 1, 2))):
        c = make_case(rng, start + len(cases), 1)
        c.update({"ribbonCount": rc, "split": split})
        c["particles"] = c["particles"][:1] * count if len(c["particles"]) < count else c["particles"][:count]
        c["particles"] = [dict(p) for p in c["particles"]]
        for k, p in enumerate(c["particles"]):
            p["age"] = F(10 + k * 10)
            p["inv"] = F(1)
            p["position"] = [F(v) for v in rng.uniform(-3, 3, 3)]
            if groups:
                p["group"] = groups[k]
        cases.append(c)
    return cases


def emit_case(out, case):
    f = lambda v: repr(float(v))
    out.write("case %d %d %d %d %d %d %d %d %d %d %d\n" % (case["id"], case["ribbons"], case["lit"], case["textureMode"], case["ribbonCount"],
                                                         case["split"], case["sizeWidth"], case["inherit"], case["mesh"], case["size3d"],
                                                         case["current"]))
    out.write("matrices " + " ".join(f(v) for v in case["A"] + case["B"] + case["M"]) + "\n")
    out.write("head %d\nscale %s\nring %d\n" % (case["transform"], " ".join(f(v) for v in case["scale"]), case["ring"]))
    out.write("width %d %s %s\n" % (case["width"][0], f(case["width"][1]), f(case["width"][2])))
    for name in ("trailcolor", "lifecolor"):
        g = case[name]
        out.write("%s %d %s\n" % (name, g[0], " ".join(str(v) for v in g[1] + g[2])))
    out.write("startsize " + " ".join(f(v) for v in case["startsize"]) + "\n")
    for p in case["particles"]:
        out.write("p %s %s %s %d %d %s %d %d %d %s\n" % (" ".join(f(v) for v in p["position"]), f(p["age"]), f(p["inv"]), p["seed"], p["color"],
                                                        " ".join(f(v) for v in p["size"]), p["group"], p["count"], p["start"],
                                                        " ".join(f(v) for pt in p["ring"] for v in pt)))
    vertices, reserve = build(case)
    out.write("reserve %d\n" % reserve)
    for v in vertices:
        out.write("v %d %s\n" % (v[-1], " ".join(str(int(x)) if isinstance(x, int) else f(x) for x in v[:-1])))
    for _ in range(reserve - len(vertices)):
        out.write("z\n")
    out.write("end\n")


def main():
    rng = np.random.default_rng(int(sys.argv[1]))
    cases = [make_case(rng, i, i % 2) for i in range(200)]
    cases += edge_cases(rng, len(cases))
    with open(sys.argv[2], "w") as out:
        for case in cases:
            emit_case(out, case)


if __name__ == "__main__":
    main()
