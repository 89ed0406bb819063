"""A NumPy model of the collision module's world mode over frames, in float32, with the physics
answers recorded from the engine's run: the query window of each frame under its budget, the
packets handed to the query, the answers brought into a local system's space, the cache of hits
by cell and direction at medium and low quality with its lookups for the particles outside the
window, and the response (as CollisionReference.py's).

Usage:
  WorldCollisionReference.py frames <input> <output> [simulation_origin]
      input: blocks of "case <n> <frames> <quality> <budget> <world> <seed> <voxel> <radius
      scale>", "l2w" and "w2l" (16 floats each, column by column), three "curve <name> ..."
      lines (bounce, loss, dampen), n lines "particle <px> <py> <pz> <vx> <vy> <vz> <age>
      <inverse lifetime> <size>", then per frame "hits <frame> <k>" and k lines "hit <index>
      <origin x y z> <direction x y z> <normal x y z> <position x y z> <collider> <body>" (the
      world answers of that frame's query, in their order), "end".
      output: per frame "frame <k> <window begin> <window end> cache <entries>" (the cache's
      distinct cell and direction keys after the frame's insertions), one line of the packets' lanes
      (index, start x y z, end x y z, radius), one line of the particles' position, velocity and
      age.
  Each frame: velocity.y -= 9.81 x 0.02; position += velocity x 0.02; age += inverse lifetime x
  2; then one collision pass. The budget is the case's at quality 1, every fifth frame (from
  frame 0) at quality 2, the particle count at quality 0. With "simulation_origin" the cache is
  keyed by the simulation-space start (a model that must disagree on a local system).
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from CollisionReference import dot, matrix, multiply, vec  # noqa: E402
from MotionModuleReference import Curve, Lanes  # noqa: E402

F = np.float32
KILLED = np.array([0x42C80001], dtype=np.uint32).view(np.float32)[0]


def parse(path):
    with open(path) as f:
        lines = [line.split() for line in f if line.strip()]
    cases, i = [], 0
    while i < len(lines):
        h = lines[i]
        case = {"n": int(h[1]), "frames": int(h[2]), "quality": int(h[3]), "budget": int(h[4]), "world": int(h[5]), "seed": int(h[6]),
                "voxel": F(float(h[7])), "radius_scale": F(float(h[8]))}
        case["l2w"] = matrix([float(w) for w in lines[i + 1][1:17]])
        case["w2l"] = matrix([float(w) for w in lines[i + 2][1:17]])
        case["curves"] = [Curve(lines[i + 3 + c][2:]) for c in range(3)]
        at = i + 6
        case["particles"] = [[float(w) for w in r[1:10]] for r in lines[at: at + case["n"]]]
        at += case["n"]
        case["hits"] = {}
        while lines[at][0] == "hits":
            frame, k = int(lines[at][1]), int(lines[at][2])
            case["hits"][frame] = [[int(r[1])] + [float(w) for w in r[2:14]] + [int(r[14]), int(r[15])] for r in lines[at + 1: at + 1 + k]]
            at += 1 + k
        cases.append(case)
        i = at + 1
    return cases


def normal_rotation(w2l):
    a = w2l[:3, :3].astype(np.float64)
    det = np.linalg.det(a)
    if abs(det - 1) <= 1e-6 and all(abs(np.linalg.norm(a[:, c]) - 1) <= 1e-5 for c in range(3)):
        return a
    if abs(det) <= 1e-6:
        return np.eye(3)
    cols = a / np.linalg.norm(a, axis=0)
    if abs(np.linalg.det(cols) - 1) <= 1e-6:
        return cols
    u, _, vt = np.linalg.svd(a)
    return u @ vt


def cell_key(p, d, voxel):
    cell = (int(np.floor(F(p[0] / voxel))), int(np.floor(F(p[1] / F(F(4) * voxel)))), int(np.floor(F(p[2] / voxel))))
    a = [abs(F(c)) for c in d]
    if a[0] >= a[1] and a[0] >= a[2]:
        cls = 0 if d[0] > 0 else 1
    elif a[1] >= a[2]:
        cls = 2 if d[1] > 0 else 3
    else:
        cls = 4 if d[2] > 0 else 5
    return cell + (cls,)


def run(case, simulation_origin, out):
    n = case["n"]
    P = np.array([p[0:3] for p in case["particles"]], dtype=F)
    V = np.array([p[3:6] for p in case["particles"]], dtype=F)
    age = np.array([p[6] for p in case["particles"]], dtype=F)
    inverse = np.array([p[7] for p in case["particles"]], dtype=F)
    size = np.array([p[8] for p in case["particles"]], dtype=F)
    lanes = Lanes(case["seed"])
    bounce, loss, dampen = case["curves"]
    half = F(F(0.5) * case["radius_scale"])
    dt = F(0.02)
    voxel = case["voxel"]
    cached = case["quality"] > 0
    l2w, w2l = case["l2w"].astype(F), case["w2l"].astype(F)
    rotation = normal_rotation(case["w2l"])
    cache = {}
    next_query = 0
    for frame in range(case["frames"]):
        V[:, 1] = (V[:, 1] + F(F(-9.81) * dt)).astype(F)
        P = (P + V * dt).astype(F)
        age = (age + inverse * F(dt * F(100))).astype(F)
        if case["quality"] == 0:
            budget = n
        elif case["quality"] == 1 or frame % 5 == 0:
            budget = case["budget"]
        else:
            budget = 0
        start = next_query if 0 < next_query < n else 0
        begin, end = (start, min(start + budget, n)) if cached else (0, n)
        next_query = start + budget

        def from_to(i, ahead):
            s = (P[i] - (V[i] * dt).astype(F)).astype(F)
            e = P[i].copy()
            if ahead:
                m = (e - s).astype(F)
                l2 = dot(m, m)
                e = s.copy() if l2 <= F(1e-30) else (s + (m * F(max(F(4) * voxel, voxel) / F(np.sqrt(l2)))).astype(F)).astype(F)
            if not case["world"]:
                s, e = multiply(l2w, s, True), multiply(l2w, e, True)
            return s, e

        lanes_out = []
        if end > begin:
            for g in range(begin, end, 4):
                for lane in range(4):
                    i = g + lane
                    src = i if i < end else g
                    s, e = from_to(src, cached)
                    lanes_out.append([i if i < end else end] + list(s) + list(e) + [F(size[src] * half)])
        frame_line = len(out)
        out.append("")
        out.append(" ".join("%.9g" % v for lane in lanes_out for v in lane))
        hits = []
        if end > begin:
            for h in case["hits"].get(frame, []):
                index, o, d, nrm, pos, collider, body = h[0], vec(*h[1:4]), vec(*h[4:7]), vec(*h[7:10]), vec(*h[10:13]), h[13], h[14]
                if not case["world"]:
                    pos = multiply(w2l, pos, True)
                    nrm = (rotation @ nrm.astype(np.float64)).astype(F)
                hits.append((index, nrm, pos))
                key_origin = o
                if simulation_origin and not case["world"]:
                    key_origin = multiply(w2l, o, True)
                if cached:
                    cache[cell_key(key_origin, d, voxel)] = (nrm, pos, collider, body)
        if cached:
            for i in list(range(0, begin)) + list(range(end, n)):
                s, e = from_to(i, False)
                entry = cache.get(cell_key(s, (e - s).astype(F), voxel))
                if entry is not None:
                    hits.append((i, entry[0], entry[1]))
        out[frame_line] = "frame %d %d %d cache %d" % (frame, begin, end, len(cache))
        padded = (len(hits) + 3) // 4 * 4
        values = {id(c): np.zeros(padded, dtype=F) for c in (bounce, loss, dampen)}
        for group in range(0, padded, 4):
            for curve in (bounce, loss, dampen):
                values[id(curve)][group: group + 4] = curve.own(np.zeros(4, dtype=F), lanes.step())
        for h in range(len(hits) - 1, -1, -1):
            i, normal, q = hits[h]
            v = V[i].copy()
            if cached:
                # A cached hit is the plane through its point, crossed inward this step or not at all.
                s = (v * dt).astype(F)
                dn = dot(s, normal)
                if not (abs(dn) >= F(1.1920929e-07)) or not (dn < 0):
                    continue
                o = (P[i] - s).astype(F)
                t = F(-F(dot(o, normal) - dot(normal, q)) / dn)
                if not (t >= 0 and t <= 1):
                    continue
                q = (o + (s * t).astype(F)).astype(F)
            g = F(F(1) - values[id(bounce)][h])
            lost = values[id(loss)][h]
            f = F(F(1) - values[id(dampen)][h])
            age[i] = F(age[i] + F(lost * F(100)))
            s2 = dot(v, v)
            if age[i] > F(100) or s2 > F(F(10000) * F(10000)):
                age[i] = KILLED
            e = (P[i] - q).astype(F)
            reflected = ((e - (normal * F(F(2) * dot(e, normal))).astype(F)).astype(F) * f).astype(F)
            P[i] = ((q + reflected).astype(F) - (normal * F(g * dot(reflected, normal))).astype(F)).astype(F)
            w0 = ((v - (normal * F(F(2) * dot(v, normal))).astype(F)).astype(F) * f).astype(F)
            V[i] = (w0 - (normal * F(g * dot(w0, normal))).astype(F)).astype(F)
        out.append(" ".join("%.9g %.9g %.9g %.9g %.9g %.9g %.9g" % (P[i, 0], P[i, 1], P[i, 2], V[i, 0], V[i, 1], V[i, 2], age[i])
                            for i in range(n)))


def main():
    if sys.argv[1] != "frames":
        sys.exit("unknown command " + sys.argv[1])
    out = []
    for case in parse(sys.argv[2]):
        run(case, len(sys.argv) > 4 and sys.argv[4] == "simulation_origin", out)
    with open(sys.argv[3], "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
