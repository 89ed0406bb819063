#!/usr/bin/python3
"""Reference solution of a patch scene (see PatchScene.h for the description format), computed
independently of the kit with NumPy: the clusters and their form factors by midpoint quadrature,
the direct, environment and emitted input, (I - b rho F) B = E solved with numpy.linalg.solve,
the output irradiance s (V + F B) per cluster and the probes' SH-9 lighting.

Usage: reference_solve.py <scene file>
Prints lines "F i j value", "B i r g b", "O i r g b", "D i r g b" (the input lighting
direct + environment + emission) and "P probe channel coefficient value". Besides the GI data
writer's lines, "skygradient c0(3) cy(3)" gives a sky of colour c0 + cy d.y.
"""
import sys

import numpy as np

SAMPLES = np.array([1.0, 1.0, 0.68138516, 0.5345225, 0.44320264, 0.37796447, 0.32732683, 0.2857143,
                    0.25, 0.2182179, 0.18898223, 0.1611646, 0.13363062, 0.104828484, 0.071428575, 0.0])


def attenuation(x):
    """The engine's light attenuation of a squared normalised distance."""
    a = 1.0 / (25.0 * x + 1.0)
    if x < 0.64000005:
        return a
    if x > 1.0:
        return 0.0
    return a * (1.0 - (x - 0.64000005) / 0.35999995)


def falloff_table():
    table = [0.0, 0.0] + [attenuation(s * s) for s in SAMPLES[2:15]] + [1.0]
    return np.array(table)


def falloff(t, table):
    if t >= 1.0:
        return table[0]
    if t <= 0.0:
        return table[15]
    # np.interp wants increasing abscissae: samples 15 .. 1 rise from 0 to 1.
    return float(np.interp(t, SAMPLES[15:0:-1], table[15:0:-1]))


def parse(path):
    scene = {"name": "system", "texels": 2, "quadrature": 4, "bounce": 1.0, "outputscale": 1.0,
             "patches": [], "lights": [], "sky": None, "skygradient": None, "probes": []}
    for raw in open(path):
        line = raw.split("#")[0].split()
        if not line:
            continue
        word, rest = line[0], line[1:]
        if word == "name":
            scene["name"] = rest[0]
        elif word in ("texels", "quadrature"):
            scene[word] = int(rest[0])
        elif word in ("bounce", "outputscale"):
            scene[word] = float(rest[0])
        elif word == "patch":
            v = [float(x) for x in rest]
            scene["patches"].append({"o": np.array(v[0:3]), "u": np.array(v[3:6]), "v": np.array(v[6:9]),
                                     "nu": int(v[9]), "nv": int(v[10]), "albedo": np.array(v[11:14]),
                                     "emission": np.array(v[14:17])})
        elif word == "light":
            kind, v = rest[0], [float(x) for x in rest[1:]]
            if kind == "point":
                scene["lights"].append({"kind": kind, "p": np.array(v[0:3]), "c": np.array(v[3:6]), "range": v[6]})
            elif kind == "spot":
                scene["lights"].append({"kind": kind, "p": np.array(v[0:3]), "d": np.array(v[3:6]),
                                        "c": np.array(v[6:9]), "range": v[9], "angle": v[10]})
            else:
                scene["lights"].append({"kind": kind, "d": np.array(v[0:3]), "c": np.array(v[3:6])})
        elif word == "sky":
            scene["sky"] = np.array([float(x) for x in rest[0:3]])
        elif word == "skygradient":
            # A sky of colour c0 + cy d.y along the unit direction d (the reference's own line:
            # the GI data writer has no use for it).
            v = [float(x) for x in rest[0:6]]
            scene["skygradient"] = (np.array(v[0:3]), np.array(v[3:6]))
        elif word == "probe":
            scene["probes"].append(np.array([float(x) for x in rest[0:3]]))
    return scene


def clusters(scene):
    corners, du, dv, normals, areas, albedo, emission = [], [], [], [], [], [], []
    for patch in scene["patches"]:
        cross = np.cross(patch["u"], patch["v"])
        length = np.linalg.norm(cross)
        for b in range(patch["nv"]):
            for a in range(patch["nu"]):
                eu, ev = patch["u"] / patch["nu"], patch["v"] / patch["nv"]
                corners.append(patch["o"] + a * eu + b * ev)
                du.append(eu)
                dv.append(ev)
                normals.append(cross / length)
                areas.append(length / (patch["nu"] * patch["nv"]))
                albedo.append(np.round(np.clip(patch["albedo"], 0, 1) * 255.0) / 255.0)
                emission.append(patch["emission"])
    corners, du, dv = np.array(corners), np.array(du), np.array(dv)
    return {"corner": corners, "du": du, "dv": dv, "centre": corners + 0.5 * du + 0.5 * dv,
            "normal": np.array(normals), "area": np.array(areas), "albedo": np.array(albedo),
            "emission": np.array(emission)}


def form_factors(c, q):
    n = len(c["area"])
    offsets = (np.arange(q) + 0.5) / q
    a, b = np.meshgrid(offsets, offsets)
    a, b = a.ravel(), b.ravel()
    points = c["corner"][:, None, :] + a[None, :, None] * c["du"][:, None, :] + b[None, :, None] * c["dv"][:, None, :]
    F = np.zeros((n, n))
    for i in range(n):
        d = points[:, :, None, :] - points[i][None, None, :, :]  # [j, t, s, xyz]
        r2 = np.sum(d * d, axis=-1)
        r = np.sqrt(r2)
        with np.errstate(divide="ignore", invalid="ignore"):
            ci = np.einsum("k,jtsk->jts", c["normal"][i], d) / r
            cj = -np.einsum("jk,jtsk->jts", c["normal"], d) / r
            term = np.where((ci > 0) & (cj > 0), ci * cj / (np.pi * r2), 0.0)
        F[i] = term.sum(axis=(1, 2)) * c["area"] / (q ** 4)
        F[i, i] = 0.0
    return F


def cube_texels(resolution):
    dirs, omegas = [], []
    for face in range(6):
        for y in range(resolution):
            for x in range(resolution):
                s = 2.0 * (x + 0.5) / resolution - 1.0
                t = 2.0 * (y + 0.5) / resolution - 1.0
                d = [(1, -t, -s), (-1, -t, s), (s, 1, t), (s, -1, -t), (s, -t, 1), (-s, -t, -1)][face]
                d = np.array(d, dtype=float)
                squared = 1.0 + s * s + t * t
                dirs.append(d / np.sqrt(squared))
                omegas.append((2.0 / resolution) ** 2 / squared ** 1.5)
    return np.array(dirs), np.array(omegas)


def sh9(d):
    x, y, z = d[..., 0], d[..., 1], d[..., 2]
    return np.stack([0.282095 * np.ones_like(x), 0.488603 * y, 0.488603 * z, 0.488603 * x, 1.092548 * x * y,
                     1.092548 * y * z, 0.315392 * (3 * z * z - 1), 1.092548 * x * z, 0.546274 * (x * x - y * y)], axis=-1)


def direct(scene, c):
    table = falloff_table()
    n = len(c["area"])
    D = np.zeros((n, 3))
    for light in scene["lights"]:
        for i in range(n):
            p, normal = c["centre"][i], c["normal"][i]
            if light["kind"] == "directional":
                d = light["d"] / np.linalg.norm(light["d"])
                D[i] += light["c"] * max(0.0, -normal @ d)
                continue
            to_light = light["p"] - p
            dist = np.linalg.norm(to_light)
            if dist >= light["range"]:
                continue
            l = to_light / dist
            cosine = normal @ l
            if cosine <= 0:
                continue
            factor = falloff(dist / light["range"], table) * cosine
            if light["kind"] == "spot":
                axis_dir = light["d"] / np.linalg.norm(light["d"])
                axis = -(l @ axis_dir)
                spot = np.radians(light["angle"])
                cone = 2.0 * np.arctan(np.tan(spot * 0.5) * 0.71875)
                cos_outer, cos_inner = np.cos(spot * 0.5), np.cos(cone * 0.5)
                if axis < cos_outer:
                    continue
                if axis < cos_inner:
                    factor *= (axis - cos_outer) / (cos_inner - cos_outer)
            D[i] += light["c"] * factor
    return D


def main():
    scene = parse(sys.argv[1])
    c = clusters(scene)
    n = len(c["area"])
    F = form_factors(c, scene["quadrature"])
    V = np.zeros((n, 3))
    env_sh = np.zeros((3, 9))
    if scene["sky"] is not None or scene["skygradient"] is not None:
        dirs, omegas = cube_texels(8)
        if scene["skygradient"] is not None:
            c0, cy = scene["skygradient"]
            colours = c0[None, :] + cy[None, :] * dirs[:, 1:2]  # [texels, 3]
        else:
            colours = np.repeat(scene["sky"][None, :], len(omegas), axis=0)
        cosines = np.clip(c["normal"] @ dirs.T, 0.0, None)  # [n, texels]
        open_part = 1.0 - np.clip(F.sum(axis=1), 0.0, 1.0)
        V = (cosines * omegas[None, :]) @ colours * open_part[:, None]
        env_sh = ((sh9(dirs) * omegas[:, None])[:, None, :] * colours[:, :, None]).sum(axis=0)  # [3, 9]
    D = direct(scene, c)
    rho = c["albedo"]
    E = rho * (D + V) + c["emission"]
    b = scene["bounce"]
    B = np.zeros((n, 3))
    for ch in range(3):
        B[:, ch] = np.linalg.solve(np.eye(n) - b * rho[:, ch][:, None] * F, E[:, ch])
    O = scene["outputscale"] * (V + F @ B)
    out = []
    for i in range(n):
        for j in range(n):
            out.append("F %d %d %.9g" % (i, j, F[i, j]))
    for i in range(n):
        out.append("B %d %.9g %.9g %.9g" % (i, *B[i]))
        out.append("O %d %.9g %.9g %.9g" % (i, *O[i]))
        inp = D[i] + V[i] + c["emission"][i]
        out.append("D %d %.9g %.9g %.9g" % (i, *inp))
    for p, probe in enumerate(scene["probes"]):
        d = c["centre"] - probe[None, :]
        r2 = np.sum(d * d, axis=1)
        r = np.sqrt(r2)
        facing = -np.sum(c["normal"] * d, axis=1) / r
        omega = np.where(facing > 0, c["area"] * facing / r2, 0.0)
        basis = sh9(d / r[:, None])  # [n, 9]
        vis = float(np.clip(1.0 - omega.sum() / (4 * np.pi), 0.0, 1.0))
        for ch in range(3):
            coeffs = (basis * (omega / np.pi)[:, None] * B[:, ch][:, None]).sum(axis=0) + vis * env_sh[ch]
            for k in range(9):
                out.append("P %d %d %d %.9g" % (p, ch, k, coeffs[k]))
    print("\n".join(out))


if __name__ == "__main__":
    main()
