"""A position-based cloth written from the description of the engine's cloth solver, in NumPy.

Reads a JSON scene (points, inverse weights, triangles, gravity, step settings, collision
spheres and capsules) and prints, one line each: "tether <anchor> <length>" per particle, the
constraint count of each phase as "phase <type> <count>", then "p <x> <y> <z>" per particle after
the steps.
"""
import json
import math
import sys

import numpy as np
from scipy.sparse import csr_matrix
from scipy.sparse.csgraph import dijkstra

scene = json.load(open(sys.argv[1]))
x = np.array(scene["points"], dtype=np.float64)
w = np.array(scene["weights"], dtype=np.float64)
tris = np.array(scene["triangles"], dtype=np.int64).reshape(-1, 3)
n = len(x)

# Edges in the order the triangles first name them, with the corners facing them.
edges = {}
for a, b, c in tris:
    for p, q, r in ((a, b, c), (b, c, a), (c, a, b)):
        key = (min(p, q), max(p, q))
        edges.setdefault(key, []).append(r)

down = np.array(scene["gravityDir"], dtype=np.float64)
down /= np.linalg.norm(down)
phases = {1: [], 2: [], 3: []}
bend_seen = set()
for (a, b), opposite in edges.items():
    d = x[b] - x[a]
    length = np.linalg.norm(d)
    cosine = abs(d @ down) / length if length > 0 else 0.0
    phases[1 if cosine >= 0.7071 else 2].append((a, b, length))
    if len(opposite) == 2 and opposite[0] != opposite[1]:
        pair = (min(opposite), max(opposite))
        if pair not in bend_seen:
            bend_seen.add(pair)
            phases[3].append((pair[0], pair[1], np.linalg.norm(x[pair[0]] - x[pair[1]])))
phase_list = [(t, phases[t]) for t in (1, 2, 3) if phases[t]]

fixed = np.nonzero(w == 0)[0]
anchors = np.arange(n)
lengths = np.zeros(n)
if len(fixed):
    rows, cols, vals = [], [], []
    for (a, b) in edges:
        rows.append(a)
        cols.append(b)
        vals.append(np.linalg.norm(x[a] - x[b]))
    graph = csr_matrix((vals, (rows, cols)), shape=(n, n))
    dist, _, sources = dijkstra(graph, directed=False, indices=fixed, min_only=True, return_predecessors=True)
    reach = np.isfinite(dist)
    anchors = np.where(reach, sources, np.arange(n))
    lengths = np.where(reach, dist, 0.0)
for i in range(n):
    print("tether", int(anchors[i]), repr(float(lengths[i])))
for t, constraints in phase_list:
    print("phase", t, len(constraints))


def iteration_stiffness(s, exponent):
    s = min(max(s, 0.0), 1.0)
    return 1.0 if s >= 1.0 else 1.0 - (1.0 - s) ** exponent


dt = scene["dt"]
solver = scene["solverFrequency"]
exponent = scene["stiffnessFrequency"] / solver
iterations = max(1, math.ceil(dt * solver - 1e-4))
h = dt / iterations
gravity = np.array(scene["gravity"], dtype=np.float64)
accel = np.array(scene.get("acceleration", [0, 0, 0]), dtype=np.float64)
damp = 1.0 - iteration_stiffness(scene.get("damping", 0.0), exponent)
stiffness = {int(k): v for k, v in scene.get("stiffness", {}).items()}
tether_k = iteration_stiffness(scene.get("tetherStiffness", 1.0), exponent)
spheres = [(np.array(s[:3], dtype=np.float64), max(s[3], 0.0)) for s in scene.get("spheres", [])]
capsules = scene.get("capsules", [])
friction = scene.get("friction", 0.0)
motion = scene.get("motion")
in_capsule = {i for c in capsules for i in c}


def push_out(p, a, ra, b, rb):
    axis = b - a
    ls = axis @ axis
    t = (p - a) @ axis / ls if ls > 0 else 0.0
    t = min(max(t, 0.0), 1.0)
    closest = a + axis * t
    radius = ra + (rb - ra) * t
    d = p - closest
    dist = np.linalg.norm(d)
    if dist >= radius:
        return None
    normal = d / dist if dist > 1e-9 else np.array([0.0, 1.0, 0.0])
    return normal * (radius - dist)


prev = x.copy()
for step in range(scene["steps"]):
    for it in range(iterations):
        free = w != 0
        v = x - prev
        pred = x + v * damp + (gravity + accel) * h * h
        prev = x.copy()
        x = np.where(free[:, None], pred, x)
        for t, constraints in phase_list:
            k = iteration_stiffness(stiffness.get(t, 1.0), exponent)
            if k <= 0:
                continue
            for a, b, rest in constraints:
                ws = w[a] + w[b]
                if ws <= 0:
                    continue
                d = x[b] - x[a]
                length = np.linalg.norm(d)
                if length <= 1e-9:
                    continue
                corr = d * ((length - rest) / length * k / ws)
                x[a] += corr * w[a]
                x[b] -= corr * w[b]
        if len(fixed) and tether_k > 0:
            for i in range(n):
                if w[i] == 0 or anchors[i] == i:
                    continue
                d = x[i] - x[anchors[i]]
                length = np.linalg.norm(d)
                if length > lengths[i] and length > 1e-9:
                    x[i] -= d * ((length - lengths[i]) / length * tether_k)
        if motion:
            for i in range(n):
                c = np.array(motion[i][:3])
                r = max(motion[i][3], 0.0)
                d = x[i] - c
                if d @ d > r * r:
                    x[i] = c + d * (r / np.linalg.norm(d))
        if spheres:
            for i in range(n):
                if w[i] == 0:
                    continue
                last = None
                for c0, c1 in capsules:
                    pu = push_out(x[i], spheres[c0][0], spheres[c0][1], spheres[c1][0], spheres[c1][1])
                    if pu is not None:
                        x[i] += pu
                        last = pu
                for s, (c, r) in enumerate(spheres):
                    if s in in_capsule:
                        continue
                    pu = push_out(x[i], c, r, c, r)
                    if pu is not None:
                        x[i] += pu
                        last = pu
                if last is not None and friction > 0:
                    nrm = last / np.linalg.norm(last)
                    m = x[i] - prev[i]
                    x[i] -= (m - nrm * (m @ nrm)) * friction
for p in x:
    print("p", repr(float(p[0])), repr(float(p[1])), repr(float(p[2])))
