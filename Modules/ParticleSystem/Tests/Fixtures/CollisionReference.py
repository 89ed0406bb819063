"""A NumPy model of the collision module with planes, in float32 with uint32 wrapping for the
four-lane generator: the planes from their transforms' rotation and position (brought into a
local system's space), the search for the first plane each particle meets, the curve draws four
hits at a time (bounce, lifetime loss, dampen), the response and the events in world space.

Usage:
  CollisionReference.py steps <input> <output> [dampen_first]
      input: blocks of "case <n> <steps> <world> <messages> <seed> <min kill> <max kill> <radius
      scale> <speed column>", "l2w" and "w2l" (16 floats each, column by column), "planes <k>"
      and k lines "plane <qx> <qy> <qz> <qw> <px> <py> <pz> <id> <removed at step or -1>", three
      lines "curve <name> <mode> <scalar> <minScalar> <max keys> <time value in out>* <min keys>
      ..." (bounce, loss, dampen), n lines "particle <px> <py> <pz> <vx> <vy> <vz> <age> <inverse
      lifetime> <seed> <size> <speed modifier>", "end".
      output: text, per step: "step <k>" then one line of the particles' position x, y, z,
      velocity x, y, z and age, then "events <m>" and m lines "<body> <intersection x y z>
      <normal x y z> <velocity x y z>" sorted by body and intersection.
  Each step: velocity.y -= 9.81 x 0.02; position += velocity x 0.02; age += inverse lifetime x 2;
  then the collision pass over every particle. With "dampen_first" the draws take dampen before
  bounce (a model that must disagree).
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from MotionModuleReference import Curve, Lanes  # noqa: E402

F = np.float32
KILLED = np.array([0x42C80001], dtype=np.uint32).view(np.float32)[0]


def dot(a, b):
    return F(F(F(a[0] * b[0]) + F(a[1] * b[1])) + F(a[2] * b[2]))


def vec(*values):
    return np.array(values, dtype=F)


def rotate_up(q):
    """The rotation's matrix (the textbook form from the quaternion, in float) times (0, 1, 0)."""
    x, y, z, w = (F(c) for c in q)
    x2, y2, z2 = F(x * F(2)), F(y * F(2)), F(z * F(2))
    xx, zz = F(x * x2), F(z * z2)
    xy, yz = F(x * y2), F(y * z2)
    wx, wz = F(w * x2), F(w * z2)
    return vec(F(xy - wz), F(F(1) - F(xx + zz)), F(yz + wx))


def normalize_plane(normal, distance):
    """Divided by the largest component first, then by the length of the rest, as a robust
    normalisation does (components within 0.00001 of 0 count as 0)."""
    c = [F(0) if abs(v) <= F(0.00001) else F(v) for v in normal]
    a = [abs(v) for v in c]
    largest = 1 if (a[0] < a[1] and a[1] >= a[2]) else (0 if (a[0] >= a[1] and a[0] >= a[2]) else 2)
    maximum = a[largest]
    if maximum == 0:
        return vec(0, 1, 0), F(0)
    o1, o2 = (largest + 1) % 3, (largest + 2) % 3
    g = F(c[o1] / maximum)
    h = F(c[o2] / maximum)
    s = F(1.0 / np.sqrt(float(F(F(F(g * g) + F(h * h)) + F(1)))))
    out = [F(0)] * 3
    out[largest] = -s if c[largest] < 0 else s
    out[o1] = F(g * s)
    out[o2] = F(h * s)
    return vec(*out), F(distance * F(s / maximum))


def multiply(m, v, point=False):
    """A float 4x4 matrix times a vector (or a point, with the translation), row by row in the
    order of the products."""
    out = []
    for row in range(3):
        value = F(F(F(m[row, 0] * v[0]) + F(m[row, 1] * v[1])) + F(m[row, 2] * v[2]))
        out.append(F(value + m[row, 3]) if point else value)
    return vec(*out)


def matrix(words):
    return np.array(words, dtype=np.float64).reshape(4, 4).T


def parse(path):
    with open(path) as f:
        lines = [line.split() for line in f if line.strip()]
    cases = []
    i = 0
    while i < len(lines):
        head = lines[i]
        case = {"n": int(head[1]), "steps": int(head[2]), "world": int(head[3]), "messages": int(head[4]), "seed": int(head[5]),
                "min_kill": F(float(head[6])), "max_kill": F(float(head[7])), "radius_scale": F(float(head[8])),
                "speed_column": int(head[9])}
        case["l2w"] = matrix([float(w) for w in lines[i + 1][1:17]])
        case["w2l"] = matrix([float(w) for w in lines[i + 2][1:17]])
        k = int(lines[i + 3][1])
        case["planes"] = [{"q": [float(w) for w in r[1:5]], "p": [float(w) for w in r[5:8]], "id": int(r[8]), "removed": int(r[9])}
                          for r in lines[i + 4: i + 4 + k]]
        at = i + 4 + k
        case["curves"] = [Curve(lines[at + c][2:]) for c in range(3)]
        rows = lines[at + 3: at + 3 + case["n"]]
        case["particles"] = [[float(w) for w in r[1:9]] + [int(r[9])] + [float(w) for w in r[10:12]] for r in rows]
        cases.append(case)
        i = at + 4 + case["n"]
    return cases


def prepared_planes(case, step):
    planes = []
    for plane in case["planes"]:
        if 0 <= plane["removed"] <= step:
            continue
        normal = rotate_up(plane["q"])
        distance = -dot(normal, vec(*plane["p"]))
        normal, distance = normalize_plane(normal, distance)
        if not case["world"]:
            m = case["w2l"].astype(F)
            n2 = multiply(m, normal)
            point = multiply(m, (normal * F(-distance)).astype(F), True)
            length = F(np.sqrt(dot(n2, n2)))
            n2 = (n2 / length).astype(F) if length > F(0.00001) else vec(0, 0, 1)
            normal, distance = normalize_plane(n2, -dot(n2, point))
        planes.append((normal, distance, plane["id"]))
    return planes


def run(case, dampen_first, out):
    n = case["n"]
    P = np.array([p[0:3] for p in case["particles"]], dtype=F)
    V = np.array([p[3:6] for p in case["particles"]], dtype=F)
    age = np.array([p[6] for p in case["particles"]], dtype=F)
    inverse = np.array([p[7] for p in case["particles"]], dtype=F)
    size = np.array([p[9] for p in case["particles"]], dtype=F)
    speed = np.array([p[10] for p in case["particles"]], dtype=F)
    lanes = Lanes(case["seed"])
    bounce, loss, dampen = case["curves"]
    order = [dampen, bounce, loss] if dampen_first else [bounce, loss, dampen]
    half = F(F(0.5) * case["radius_scale"])
    dt = F(0.02)
    for step in range(case["steps"]):
        V[:, 1] = (V[:, 1] + F(F(-9.81) * dt)).astype(F)
        P = (P + V * dt).astype(F)
        age = (age + inverse * F(dt * F(100))).astype(F)
        planes = prepared_planes(case, step)
        hits = []
        for i in range(n):
            v = (V[i] * speed[i]).astype(F) if case["speed_column"] else V[i].copy()
            r = F(size[i] * half)
            for normal, distance, pid in planes:
                d = F(dot(P[i], normal) + distance)
                if d > r:
                    continue
                vn = dot(normal, v)
                if vn == 0:
                    continue
                t = F(F(r - d) / vn)
                hits.append((i, normal, (P[i] + (v * t).astype(F)).astype(F), pid))
                break
        padded = (len(hits) + 3) // 4 * 4
        values = {}
        for curve in (bounce, loss, dampen):
            values[id(curve)] = np.zeros(padded, dtype=F)
        for group in range(0, padded, 4):
            for curve in order:
                r = lanes.step()
                values[id(curve)][group: group + 4] = curve.own(np.zeros(4, dtype=F), r)
        events = []
        for h in range(len(hits) - 1, -1, -1):
            i, normal, q, pid = hits[h]
            v = (V[i] * speed[i]).astype(F) if case["speed_column"] else V[i].copy()
            g = F(F(1) - values[id(bounce)][h])
            lost = values[id(loss)][h]
            f = F(F(1) - values[id(dampen)][h])
            a0 = age[i]
            age[i] = F(a0 + F(lost * F(100)))
            s2 = dot(v, v)
            if age[i] > F(100) or s2 < F(case["min_kill"] * case["min_kill"]) or s2 > F(case["max_kill"] * case["max_kill"]):
                age[i] = KILLED
            e = (P[i] - q).astype(F)
            reflected = ((e - (normal * F(F(2) * dot(e, normal))).astype(F)).astype(F) * f).astype(F)
            moved = ((q + reflected).astype(F) - (normal * F(g * dot(reflected, normal))).astype(F)).astype(F)
            w0 = ((v - (normal * F(F(2) * dot(v, normal))).astype(F)).astype(F) * f).astype(F)
            w = (w0 - (normal * F(g * dot(w0, normal))).astype(F)).astype(F)
            P[i] = moved
            if not case["speed_column"]:
                V[i] = w
            elif speed[i] != 0:
                V[i] = (w / speed[i]).astype(F)
            if not (a0 <= F(100)) or not case["messages"]:
                continue
            qi, ni, vi = q, normal, v
            if not case["world"]:
                m = case["l2w"].astype(F)
                qi, ni, vi = multiply(m, q, True), multiply(m, normal), multiply(m, v)
            events.append([pid] + [float(x) for x in list(qi) + list(ni) + list(vi)])
        out.append("step %d" % step)
        out.append(" ".join("%.9g %.9g %.9g %.9g %.9g %.9g %.9g" % (P[i, 0], P[i, 1], P[i, 2], V[i, 0], V[i, 1], V[i, 2], age[i])
                            for i in range(n)))
        events.sort()
        out.append("events %d" % len(events))
        for event in events:
            out.append("%d " % event[0] + " ".join("%.9g" % v for v in event[1:]))


def main():
    if sys.argv[1] != "steps":
        sys.exit("unknown command " + sys.argv[1])
    out = []
    for case in parse(sys.argv[2]):
        run(case, len(sys.argv) > 4 and sys.argv[4] == "dampen_first", out)
    with open(sys.argv[3], "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
