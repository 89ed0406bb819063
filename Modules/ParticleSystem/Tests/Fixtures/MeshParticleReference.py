"""A NumPy model of mesh particles: per particle (in draw order) the alignment basis, the rotation
(three angles z, x, then y, or an angle about the axis), the matrix with the sizes and the system
scale, the pivot offset (x, -z, y) times the size, the seed's pick among up to four meshes, the
vertex limit, then the vertices (position, normal, colour, texture sets or the custom row,
tangent) and the indices. float64 with float32 rounding where the writers round: the pick, the
colour product and the sheet's frame arithmetic.

Usage:
  MeshParticleReference.py cases <seed> <output> [plainpivot]
      "plainpivot" models the pivot as (x, y, z) times the size, for the test that must see the
      comparison fail.

One block a case, lines "<name> <values...>" (matrices column major), then "end":
  case <id>                      flags <align> <rot3D> <size3D> <current> <custom> <has32> <sorted> <animated> <sprites>
  camera <16>  system <16>  local <16>  scale <3>  pivot <3>  streams <codes up to the end code 45>
  sheet <tilesX> <tilesY> <mask> <frameCount>   spritetable <8 per sprite>
  mesh <vertexCount> <indexSize> <channel mask>   then mpos, mnormal, mcolor (words), muv0..muv3, mtangent, mindex
  particles <n>  then per particle: p <pos 3> <vel 3> <mvel 3> <axis 3> <rot 3> <size 3> <age> <seed> <color> <speedmod> <frame>
  order <n indices>              (sorted cases)
  kinds <one letter per 4-byte word: F float, C colour word>  words <values>
  indices <values>  counts <particles> <vertices> <indices>
"""
import sys

import numpy as np

F = np.float32
POSITION, NORMAL, TANGENT, COLOR = 0, 1, 2, 3
TEX0, CENTER, CORNER, VELOCITY, SPEED = 4, 10, 11, 19, 20
ROW_BYTES = {4: 8, 5: 8, 6: 8, 7: 8, 10: 12, 11: 4, 19: 12, 20: 4}


def draw01(seed):
    """The first output of a xorshift128 seeded with seed, mapped to [0, 1] in float32."""
    x = seed & 0xFFFFFFFF
    t = (x ^ (x << 11)) & 0xFFFFFFFF
    w = (x * 1790253981 + 1900727103) & 0xFFFFFFFF
    out = w ^ (w >> 19) ^ t ^ (t >> 8)
    step = np.frombuffer(np.uint32(0x34000001).tobytes(), dtype=np.float32)[0]
    return F(F(out & 0x7FFFFF) * step)


def pick(seed, count):
    if count <= 1:
        return 0
    r = draw01((seed - 1135456673) & 0xFFFFFFFF)
    w = F(F(1.0) / F(count))
    for k in range(count):
        if F(F(k) * w) <= r <= F(F(k + 1) * w):
            return k
    return count - 1


def normalize_or(v, fallback):
    length = np.sqrt(np.dot(v, v))
    return v / length if length > 1e-5 else np.array(fallback, dtype=np.float64)


def quat_matrix(q):
    x, y, z, w = q
    return np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)],
                     [2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
                     [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)]])


def quat_mul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz)


def mat(values):
    return np.array(values, dtype=np.float64).reshape(4, 4).T


def set_mapping(sheet, sprites, frame, j):
    tiles_x, tiles_y, mask, frame_count = sheet
    f = F(F(frame) * F(frame_count))
    tile = int(f) + (1 if j else 0)
    if sprites:
        last = max(int(frame_count) - 1, 0)
        tile = min(max(tile, 0), min(last, len(sprites) - 1))
        umin, vmin, umax, vmax = [F(v) for v in sprites[tile][:4]]
        return (F(umax - umin), umin, F(vmax - vmin), vmin), f
    a = F(F(1.0) / F(tiles_x))
    b = F(F(1.0) / F(tiles_y))
    column, row = tile % tiles_x, tile // tiles_x
    return (a, F(F(column) * a), b, F(F(F(1.0) - b) - F(F(row) * b))), f


def build(case, plain_pivot):
    align, rot3d, size3d, _current, custom, has32, _sorted, animated, _spr = case["flags"]
    camera, system, local = mat(case["camera"]), mat(case["system"]), mat(case["local"])
    scale, pivot = np.array(case["scale"]), np.array(case["pivot"])
    streams = case["streams"]
    has_normal, has_color, has_tangent = NORMAL in streams, COLOR in streams, TANGENT in streams
    sets = sum(1 for c in streams if 4 <= c <= 7)
    row_codes = [c for c in streams if c >= 4]
    row_bytes = sum(ROW_BYTES[c] for c in row_codes)
    places = {}
    offset = 0
    for c in row_codes:
        places[c] = offset
        offset += ROW_BYTES[c]
    if align == 2:
        fixed = local[:3, :3].copy()
    elif align in (1, 3, 4):
        fixed = np.eye(3)
    else:
        fixed = camera[:3, :3].copy()
        fixed[:, 2] = -fixed[:, 2]
    cam_up, cam_pos = camera[:3, 1], camera[:3, 3]
    meshes = case["meshes"]
    limit = 4294967295 if has32 else 65535
    kinds, words, indices = [], [], []
    b = 0
    drawn = 0
    order = case.get("order", list(range(len(case["particles"]))))
    for p in order:
        part = case["particles"][p]
        pos, vel, mvel, axis = np.array(part[0:3]), np.array(part[3:6]), np.array(part[6:9]), np.array(part[9:12])
        rot, size, age = np.array(part[12:15]), np.array(part[15:18]), part[18]
        seed, color, speedmod, frame = int(part[19]), int(part[20]), part[21], part[22]
        mesh = meshes[pick(seed, len(meshes))]
        vc = mesh["count"]
        if b + vc >= limit:
            break
        P = (system @ np.append(pos, 1.0))[:3]
        s = size if size3d else np.array([size[0]] * 3)
        if age >= 100:
            s = np.zeros(3)
        O = pivot * s if plain_pivot else np.array([pivot[0] * s[0], -pivot[2] * s[1], pivot[1] * s[2]])
        if align == 3:
            d = normalize_or(P - cam_pos, (0, 0, 1))
            r = normalize_or(np.cross(cam_up, d), (1, 0, 0))
            A = np.column_stack([r, np.cross(d, r), d])
        elif align == 4:
            d = normalize_or(system[:3, :3] @ (vel + mvel), (0, 0, 1))
            r = normalize_or(np.cross([0, 1, 0], d), (1, 0, 0))
            A = np.column_stack([r, np.cross(d, r), d])
        else:
            A = fixed
        if rot3d:
            hx, hy, hz = rot * 0.5
            q = quat_mul(quat_mul((0, np.sin(hy), 0, np.cos(hy)), (np.sin(hx), 0, 0, np.cos(hx))), (0, 0, np.sin(hz), np.cos(hz)))
        else:
            ax = normalize_or(axis, (0, 1, 0))
            h = rot[2] * 0.5
            q = (ax[0] * np.sin(h), ax[1] * np.sin(h), ax[2] * np.sin(h), np.cos(h))
        N = A @ quat_matrix(q)
        M = N * s[None, :] * scale[None, :]
        row = [0.0] * (row_bytes // 4)
        if custom:
            v = (vel + mvel) * speedmod
            nv = N @ v
            if VELOCITY in places:
                row[places[VELOCITY] // 4:places[VELOCITY] // 4 + 3] = list(nv)
            if SPEED in places:
                row[places[SPEED] // 4] = float(np.sqrt(np.dot(nv, nv)))
            if CENTER in places:
                row[places[CENTER] // 4:places[CENTER] // 4 + 3] = list(P)
        mappings = {}
        fvalue = F(0.0)
        if animated:
            for j in range(4):
                if (case["sheet"][2] >> j) & 1:
                    mappings[j], fvalue = set_mapping(case["sheet"], case.get("sprites", []), frame, j)
        for k in range(vc):
            v = M @ (np.array(mesh["pos"][k]) + O) + P
            kinds += "FFF"
            words += list(v)
            if has_normal:
                kinds += "FFF"
                words += list(N @ np.array(mesh["normal"][k])) if mesh["normal"] else [0.0] * 3
            if has_color:
                mc = mesh["color"][k] if mesh["color"] else 0xFFFFFFFF
                word = 0
                for c in range(4):
                    word |= ((((mc >> (8 * c)) & 255) + 1) * ((color >> (8 * c)) & 255) >> 8) << (8 * c)
                kinds += "C"
                words.append(word)
            for j in range(sets):
                src = min(j, 3)
                while src >= 0 and mesh["uv"][src] is None:
                    src -= 1
                uv = [F(x) for x in mesh["uv"][src][k]] if src >= 0 else [F(0), F(0)]
                remapped = animated and j < 4 and j in mappings
                if remapped:
                    su, ou, sv, ov = mappings[j]
                    uv = [F(F(su * uv[0]) + ou), F(ov + F(uv[1] * sv))]
                if custom:
                    if j < 4 and (TEX0 + j) in places:
                        at = places[TEX0 + j] // 4
                        row[at:at + 2] = [float(uv[0]), float(uv[1])]
                    continue
                kinds += "FF"
                words += [float(uv[0]), float(uv[1])]
                if j == 1:
                    kinds += "FF"
                    words += [float(F(fvalue - F(int(fvalue)))), float(fvalue)] if remapped else [0.0, 0.0]
            if custom:
                if CORNER in places:
                    row[places[CORNER] // 4] = float(k)
                kinds += "F" * len(row)
                words += list(row)
            if has_tangent:
                t = np.array(mesh["tangent"][k]) if mesh["tangent"] else np.zeros(4)
                kinds += "FFFF"
                words += list(N @ t[:3]) + [t[3]]
        c = len(mesh["index"])
        t = 0
        while t + 2 < c:
            indices += [(mesh["index"][t + i] + b) & (0xFFFFFFFF if has32 else 0xFFFF) for i in range(3)]
            t += 3
        indices += [b & (0xFFFFFFFF if has32 else 0xFFFF)] * (c - t)
        b += vc
        drawn += 1
    return kinds, words, indices, (drawn, b, len(indices))


def tetrahedron(rng, normals, colors, uv_sets, tangents):
    pos = [[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]]
    pos = [list(np.array(p) + rng.uniform(-0.2, 0.2, 3)) for p in pos]
    uv = [None] * 4
    for j in uv_sets:
        uv[j] = [list(rng.uniform(0, 1, 2)) for _ in range(4)]
    return {"count": 4, "pos": pos,
            "normal": [list(rng.uniform(-1, 1, 3)) for _ in range(4)] if normals else None,
            "color": [int(rng.integers(0, 2 ** 32)) for _ in range(4)] if colors else None,
            "uv": uv,
            "tangent": [list(rng.uniform(-1, 1, 4)) for _ in range(4)] if tangents else None,
            "index": [0, 1, 2, 0, 2, 3, 0, 3, 1, 1, 3, 2], "isize": 2}


def grid(rng):
    pos, index = [], []
    for y in range(15):
        for x in range(20):
            pos.append([x * 0.05, y * 0.05, rng.uniform(-0.01, 0.01)])
    for y in range(14):
        for x in range(19):
            a = y * 20 + x
            index += [a, a + 1, a + 21, a, a + 21, a + 20]
    return {"count": 300, "pos": pos, "normal": None, "color": None, "uv": [None] * 4, "tangent": None, "index": index, "isize": 4}


def random_matrix(rng, translate=True):
    q = rng.normal(size=4)
    q /= np.linalg.norm(q)
    m = np.eye(4)
    m[:3, :3] = quat_matrix(q)
    if translate:
        m[:3, 3] = rng.uniform(-3, 3, 3)
    return m


def make_case(rng, index, align, rot3d, custom, mesh_count, animated=False, sprites=False, big=False):
    size3d = bool(rng.integers(0, 2))
    current = bool(rng.integers(0, 2))
    sorted_ = bool(rng.integers(0, 2))
    has32 = bool(rng.integers(0, 2))
    camera = random_matrix(rng)
    system = random_matrix(rng) if rng.integers(0, 2) else np.eye(4)
    local = random_matrix(rng, translate=False) if align == 2 else np.eye(4)
    if big:
        meshes = [grid(rng)]
    else:
        meshes = []
        for _ in range(mesh_count):
            meshes.append(tetrahedron(rng, bool(rng.integers(0, 2)), bool(rng.integers(0, 2)),
                                      [j for j in range(3) if rng.integers(0, 2)], bool(rng.integers(0, 2))))
    if custom:
        codes = [POSITION] + [c for c in (NORMAL, COLOR, TANGENT) if rng.integers(0, 2)]
        extra = [4, 5, 10, 11, 19, 20]
        rng.shuffle(extra)
        codes += extra[:int(rng.integers(1, 7))]
    else:
        first = meshes[0]
        codes = [POSITION] + ([NORMAL] if first["normal"] else []) + [COLOR]
        top = max([j + 1 for j in range(4) if first["uv"][j] is not None] or [0])
        codes += [TEX0 + j for j in range(top)] + ([TANGENT] if first["tangent"] else [])
    n = 30 if big else int(rng.integers(1, 9))
    particles = []
    for _ in range(n):
        age = float(rng.choice([rng.uniform(0, 99), 100.0, 120.0])) if rng.random() < 0.2 else float(rng.uniform(0, 99))
        particles.append(list(rng.uniform(-4, 4, 3)) + list(rng.uniform(-2, 2, 3)) + list(rng.uniform(-1, 1, 3)) +
                         list(rng.uniform(-1, 1, 3)) + list(rng.uniform(-3.14, 3.14, 3)) + list(rng.uniform(0.2, 2.0, 3)) +
                         [age, int(rng.integers(0, 2 ** 32)), int(rng.integers(0, 2 ** 32)), float(rng.uniform(0.5, 2)),
                          float(rng.uniform(0, 0.999))])
    case = {"id": index, "flags": [align, int(rot3d), int(size3d), int(current), int(custom), int(has32), int(sorted_), int(animated),
                                   int(sprites)],
            "camera": list(camera.T.ravel()), "system": list(system.T.ravel()), "local": list(local.T.ravel()),
            "scale": list(rng.uniform(0.5, 2, 3)), "pivot": list(rng.uniform(-0.5, 0.5, 3)) if rng.integers(0, 2) else [0, 0, 0],
            "streams": codes, "meshes": meshes, "particles": particles}
    if big:
        case["flags"][5] = 0
    if sorted_:
        order = list(range(n))
        rng.shuffle(order)
        case["order"] = order
    if animated:
        tiles = (int(rng.integers(1, 5)), int(rng.integers(1, 5)))
        case["sheet"] = [tiles[0], tiles[1], int(rng.integers(1, 16)), float(tiles[0] * tiles[1])]
        if sprites:
            count = int(rng.integers(1, 4))
            case["sprites"] = []
            for _ in range(count):
                lo = rng.uniform(0, 0.5, 2)
                hi = lo + rng.uniform(0.1, 0.5, 2)
                case["sprites"].append([lo[0], lo[1], hi[0], hi[1], 0, 0, 1, 1])
            case["sheet"][3] = float(count)
    return case


def emit(out, case, plain_pivot):
    w = lambda name, values: out.write(name + " " + " ".join(repr(float(v)) if isinstance(v, (float, np.floating)) else str(int(v))
                                                            for v in values) + "\n")
    w("case", [case["id"]])
    w("flags", case["flags"])
    for name in ("camera", "system", "local", "scale", "pivot"):
        w(name, [float(v) for v in case[name]])
    w("streams", case["streams"] + [45])
    w("sheet", case.get("sheet", [1, 1, 0, 1.0]))
    w("spritetable", [float(v) for s in case.get("sprites", []) for v in s])
    for mesh in case["meshes"]:
        mask = 1 | (2 if mesh["normal"] else 0) | (4 if mesh["color"] else 0) | (128 if mesh["tangent"] else 0)
        mask |= sum(8 << j for j in range(4) if mesh["uv"][j] is not None)
        w("mesh", [mesh["count"], mesh["isize"], mask])
        w("mpos", [float(v) for p in mesh["pos"] for v in p])
        if mesh["normal"]:
            w("mnormal", [float(v) for p in mesh["normal"] for v in p])
        if mesh["color"]:
            w("mcolor", mesh["color"])
        for j in range(4):
            if mesh["uv"][j] is not None:
                w("muv%d" % j, [float(v) for p in mesh["uv"][j] for v in p])
        if mesh["tangent"]:
            w("mtangent", [float(v) for p in mesh["tangent"] for v in p])
        w("mindex", mesh["index"])
    w("particles", [len(case["particles"])])
    for part in case["particles"]:
        w("p", [float(v) for v in part[:19]] + [int(part[19]), int(part[20])] + [float(part[21]), float(part[22])])
    if "order" in case:
        w("order", case["order"])
    kinds, words, indices, counts = build(case, plain_pivot)
    out.write("kinds " + "".join(kinds) + "\n")
    w("words", [int(x) if k == "C" else float(x) for k, x in zip(kinds, words)])
    w("indices", indices)
    w("counts", counts)
    out.write("end\n")


def main():
    rng = np.random.default_rng(int(sys.argv[2]))
    plain_pivot = len(sys.argv) > 4 and sys.argv[4] == "plainpivot"
    cases = []
    index = 0
    for align in range(5):
        for rot3d in (False, True):
            for custom in (False, True):
                for meshes in (1, 2, 4):
                    cases.append(make_case(rng, index, align, rot3d, custom, meshes))
                    index += 1
    for custom in (False, True):
        for sprites in (False, True):
            for _ in range(3):
                cases.append(make_case(rng, index, int(rng.integers(0, 5)), bool(rng.integers(0, 2)), custom, 1, True, sprites))
                index += 1
    cases.append(make_case(rng, index, 0, False, False, 1, big=True))
    if plain_pivot:
        for case in cases:
            case["pivot"] = [0.3, -0.2, 0.4]
    with open(sys.argv[3], "w") as out:
        for case in cases:
            emit(out, case, plain_pivot)


if __name__ == "__main__":
    main()
