"""A NumPy model of the particle billboard writers in float32: the vertex stream filler and the
eighteen quad members (aligned, facing and velocity billboards with z or three-axis rotation,
stretched, horizontal and vertical quads, each simple or general), with the engine's polynomial
sine and cosine. The one-step reciprocal square root starts from the exact value instead of the
processor's estimate, so the model bounds the writers rather than copying them; the stretched
rule's raw estimate is the exact value times 1.0002443.

Usage:
  BillboardQuadReference.py cases <seed> <output> [unswapped]
      random cases of every member in both layouts; "unswapped" scales the aligned axes by
      (s.x, s.y, s.z) instead of (s.x, s.z, s.y), for the test that must see the comparison fail.

One block a case, lines of space-separated values:
  case <rule 0..5> <general> <threeAxis> <custom> <count> <sorted>
  render <cameraToWorld 16> <particleToWorld 16> <particleToCamera 16> <localAlignment 16>
         <cameraVelocity 3> <scale 3> <depthRow 4> <minSlope> <maxSlope> <minConstant> <maxConstant>
         <frameCount> <tileWidth> <tileHeight> <columns> <channels> <animated> <flips>
         <axisA 3> <axisB 3> <normalBend> <baseNormal 3>        (matrices column major)
  params <alignment> <pivot 3> <cameraVelocityScale> <velocityScale> <lengthScale> <streams 46>
  sheet <mode> <flipU> <flipV> <spriteCount> <sprites 8 each>
  flags <sizeScale> <size3D> <rotation3D> <angularVelocity> <speedModifier> <custom1> <custom2> <noiseTotal> <noiseSample>
  particle <position 3> <velocity 3> <moduleVelocity 3> <rotation 3> <angularVelocity 3> <startSize 3>
           <sizeScale 3> <speedModifier> <age> <invLifetime> <seed> <color> <animation> <custom1 4> <custom2 4>
           <noiseTotal 3> <noiseSample 3>                       (one line a particle)
  sort <indices, slots of them>                                 (sorted cases only)
  vertex <kind:value> ...                                       (one line a vertex, slots x 4 of them)
  end
Vertex value kinds: P a position (compared relative to the case's size), N a normal or tangent,
A a value within 1e-5, X a value that must be exact (float bits), C a colour word (exact).
"""
import sys

import numpy as np

F = np.float32
FLT_MAX = F(3.4028235e38)
RULES = ("aligned", "facing", "velocity", "stretched", "horizontal", "vertical")
WRITER_CODES = {4, 5, 6, 7, 10, 11, 19, 20}
ROW_BYTES = [0, 0, 0, 0, 8, 8, 8, 8, 4, 4, 12, 4, 4, 8, 12, 4, 12, 4, 12, 12, 4, 4, 4, 4, 8, 12, 16, 4, 8, 12, 16,
             4, 8, 12, 16, 4, 8, 12, 16, 4, 8, 12, 4, 8, 12]
MASK = 0xFFFFFFFF


def v3(x, y, z):
    return np.array([x, y, z], dtype=np.float32)


def dot(a, b):
    return F(F(F(a[0] * b[0]) + F(a[1] * b[1])) + F(a[2] * b[2]))


def cross(a, b):
    return v3(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def rsqrt1(q):
    q = F(q)
    exact = F(1.0 / np.sqrt(np.float64(q))) if q > 0 else np.inf
    r = F(min(F(exact * F(0.9999998)), FLT_MAX))
    return F(F(r * F(0.5)) * F(F(3.0000002) - F(F(q * r) * r)))


def normalize(v, fallback=(0.0, 0.0, 0.0)):
    q = dot(v, v)
    if q > F(1e-30):
        return (v * rsqrt1(q)).astype(np.float32)
    return np.array(fallback, dtype=np.float32)


def poly(j):
    j = F(j)
    j2 = F(j * j)
    return F(j * F(F(6.283185) + j2 * F(F(-41.34166) + j2 * F(F(81.60182) + j2 * F(F(-76.56862) + j2 * F(39.657032))))))


def sincos(angle):
    y = F(F(angle) * F(0.15915494))
    c = poly(F(0.25) - abs(F(y - F(np.rint(y)))))
    shifted = F(y - F(0.25))
    s = poly(F(0.25) - abs(F(shifted - F(np.rint(shifted)))))
    return s, c


def matmul3(m, v):
    return (m[:3, :3].astype(np.float64) @ v.astype(np.float64)).astype(np.float32)


def point(m, p):
    return (m[:3, :3].astype(np.float64) @ p.astype(np.float64) + m[:3, 3].astype(np.float64)).astype(np.float32)


def scale_axis(v, s, unswapped=False):
    return v3(v[0] * s[0], v[1] * (s[1] if unswapped else s[2]), v[2] * (s[2] if unswapped else s[1]))


def xorshift_first(seed):
    x = seed & MASK
    y = (x * 1812433253 + 1) & MASK
    z = (y * 1812433253 + 1) & MASK
    w = (z * 1812433253 + 1) & MASK
    t = (x ^ (x << 11)) & MASK
    return (w ^ (w >> 19) ^ t ^ (t >> 8)) & MASK


SCALE = np.array([0x34000001], dtype=np.uint32).view(np.float32)[0]


def random01(seed):
    return F(F(xorshift_first(seed) & 0x7FFFFF) * SCALE)


def age_step(age):
    scaled = F(F(age) * F(100000.0))
    return int(scaled)  # truncation toward zero


def rotation_columns(rx, ry, rz, three):
    if three:
        sx, cx = sincos(rx)
        sy, cy = sincos(ry)
        sz, cz = sincos(rz)
        return [v3(cy * cz - sx * sy * sz, -(cx * sz), sy * cz + cy * sx * sz),
                v3(sx * sy * cz + cy * sz, cx * cz, sy * sz - sx * cy * cz),
                v3(-(cx * sy), sx, cx * cy)]
    s, c = sincos(rz)
    return [v3(c, -s, 0), v3(s, c, 0), v3(0, 0, 1)]


def corners_from_basis(p, r, u, f, columns, scale, hx, hy, pivot):
    images = [(r * F(c[0] * scale[0]) + u * F(c[1] * scale[1]) + f * F(c[2] * scale[2])).astype(np.float32) for c in columns]
    X, Y, Z = images
    depth = Z * pivot[2]
    left, rightp = X * F(pivot[0] - hx), X * F(pivot[0] + hx)
    top, bottom = Y * F(pivot[1] + hy), Y * F(pivot[1] - hy)
    offsets = [left + top + depth, rightp + top + depth, rightp + bottom + depth, left + bottom + depth]
    return offsets[0], offsets[1], [(p + o).astype(np.float32) for o in offsets]


class Case:
    def __init__(self, rng, index, unswapped):
        self.rule = index % 6
        self.general = bool((index // 6) % 2)
        self.three = self.rule in (0, 1, 2) and bool((index // 12) % 2)
        self.custom = bool((index // 24) % 2)
        self.unswapped = unswapped
        self.count = int(rng.integers(1, 11))
        self.sorted = rng.random() < 0.4
        self.rng = rng
        self.make_render()
        self.make_params()
        self.make_sheet()
        self.make_particles()

    def make_render(self):
        rng = self.rng
        q = rng.normal(size=4)
        q /= np.linalg.norm(q)
        w, x, y, z = q
        R = np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
                      [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
                      [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]])
        c2w = np.eye(4)
        c2w[:3, :3] = R
        c2w[:3, 3] = rng.uniform(-15, 15, 3)
        self.c2w = c2w.astype(np.float32)
        w2c = np.linalg.inv(self.c2w.astype(np.float64))
        p2w = np.eye(4)
        if rng.random() < 0.5:
            angle = rng.uniform(-3, 3)
            p2w[:3, :3] = [[np.cos(angle), -np.sin(angle), 0], [np.sin(angle), np.cos(angle), 0], [0, 0, 1]]
            p2w[:3, 3] = rng.uniform(-4, 4, 3)
        self.p2w = p2w.astype(np.float32)
        self.p2c = (w2c @ self.p2w.astype(np.float64)).astype(np.float32)
        a = rng.uniform(-2, 2)
        local = np.eye(4)
        local[:3, :3] = [[1, 0, 0], [0, np.cos(a), -np.sin(a)], [0, np.sin(a), np.cos(a)]]
        self.local = local.astype(np.float32)
        self.camera_velocity = rng.uniform(-2, 2, 3).astype(np.float32)
        self.scale = (rng.uniform(0.5, 2.5, 3) if rng.random() < 0.6 else np.ones(3)).astype(np.float32)
        self.depth_row = self.p2c[2, :].astype(np.float32)
        if rng.random() < 0.5:
            self.min_slope, self.max_slope = F(rng.uniform(0, 0.05)), F(rng.uniform(-0.6, -0.1))
            self.min_constant, self.max_constant = F(0), F(0)
        else:
            self.min_slope, self.max_slope = F(0), F(0)
            self.min_constant = F(rng.choice([0.0, 0.3, -1.0]))
            self.max_constant = F(rng.choice([-1.0, 0.8, 4.0]))
        self.sprites_mode = rng.random() < 0.3
        self.columns = int(rng.integers(1, 5))
        self.rows = int(rng.integers(1, 4))
        self.animated = rng.random() < 0.6
        self.channels = int(rng.choice([0, 1, 3])) if self.animated else 0
        self.flips = rng.random() < 0.4
        self.tile_width = F(F(1.0) / F(self.columns))
        self.tile_height = F(F(1.0) / F(self.rows))
        self.axis_a = rng.uniform(-1, 1, 3).astype(np.float32)
        self.axis_b = rng.uniform(-1, 1, 3).astype(np.float32)
        self.normal_bend = F(rng.uniform(-1, 1))
        self.base_normal = rng.uniform(-1, 1, 3).astype(np.float32)

    def make_params(self):
        rng = self.rng
        self.alignment = int(rng.integers(0, 3))
        self.pivot = (rng.uniform(-1, 1, 3) if self.general else np.zeros(3)).astype(np.float32)
        self.camera_velocity_scale = F(rng.uniform(0, 1))
        self.velocity_scale = F(rng.uniform(0, 0.5))
        self.length_scale = F(rng.uniform(0.5, 3))
        streams = []
        if self.custom:
            pool = [1, 2, 3] + list(range(4, 45)) + [4, 4, 10, 60]
            streams = [0] + [int(c) for c in rng.choice(pool, size=int(rng.integers(1, 9)))]
        else:
            streams = [0, 1, 3, 4]
        self.streams = (streams + [45] + [0] * 46)[:46]

    def make_sheet(self):
        rng = self.rng
        self.sheet_mode = 1 if self.sprites_mode else 0
        self.flip_u = F(rng.choice([0.0, 0.5, 1.0])) if self.flips else F(0)
        self.flip_v = F(rng.choice([0.0, 0.5, 1.0])) if self.flips else F(0)
        self.sprite_count = int(rng.integers(1, 5)) if self.sprites_mode else 0
        self.sprites = []
        for _ in range(self.sprite_count):
            umin, vmin = rng.uniform(0, 0.5, 2)
            self.sprites += [umin, vmin, umin + rng.uniform(0.1, 0.5), vmin + rng.uniform(0.1, 0.5), rng.uniform(-0.3, 0.3),
                             rng.uniform(-0.3, 0.3), rng.uniform(0.5, 1.5), rng.uniform(0.5, 1.5)]
        self.sprites = [F(v) for v in self.sprites]
        self.frame_count = F(self.sprite_count) if self.sprites_mode else F(self.columns * self.rows)

    def make_particles(self):
        rng = self.rng
        n = self.count
        self.flags = [rng.random() < 0.4, self.general and rng.random() < 0.5, self.three, rng.random() < 0.5, rng.random() < 0.5,
                      rng.random() < 0.5, rng.random() < 0.5, rng.random() < 0.5, rng.random() < 0.5]
        self.particles = []
        for i in range(n):
            p = {}
            p["position"] = rng.uniform(-6, 6, 3).astype(np.float32)
            p["velocity"] = (rng.uniform(-3, 3, 3) if rng.random() < 0.85 else np.zeros(3)).astype(np.float32)
            p["module"] = (rng.uniform(-1, 1, 3) if rng.random() < 0.5 else np.zeros(3)).astype(np.float32)
            p["rotation"] = rng.uniform(-7, 7, 3).astype(np.float32)
            p["angular"] = rng.uniform(-2, 2, 3).astype(np.float32)
            p["start"] = rng.uniform(0.2, 2.0, 3).astype(np.float32)
            p["current"] = rng.uniform(0.2, 2.0, 3).astype(np.float32)
            p["speed"] = F(rng.uniform(0.5, 2.0))
            p["age"] = F(rng.choice([rng.uniform(0, 99.9), rng.uniform(0, 99.9), 100.0, 50.0]))
            p["inverse"] = F(rng.uniform(0.2, 2))
            p["seed"] = int(rng.integers(0, 1 << 32))
            p["color"] = int(rng.integers(0, 1 << 32))
            p["animation"] = F(rng.choice([rng.random(), rng.random(), 0.0, 1.0]))
            p["custom1"] = rng.uniform(-5, 5, 4).astype(np.float32)
            p["custom2"] = rng.uniform(-5, 5, 4).astype(np.float32)
            p["noise_total"] = rng.uniform(-5, 5, 3).astype(np.float32)
            p["noise_sample"] = rng.uniform(-5, 5, 3).astype(np.float32)
            self.particles.append(p)
        slots = (n + 3) // 4 * 4
        if self.sorted:
            order = list(rng.permutation(n))
            self.sort = order + [order[-1]] * (slots - n)
        else:
            self.sort = None

    # The store's arrays as the writers read them.
    def size_of(self, p, axis):
        size_scale, size3d = self.flags[0], self.flags[1]
        source = p["current"] if size_scale else p["start"]
        return source[axis] if size3d else source[0]

    def rotation_of(self, p):
        return p["rotation"] if self.flags[2] else v3(0, 0, p["rotation"][2])

    def render_velocity(self, p):
        v = (p["velocity"] + p["module"]).astype(np.float32)
        if self.flags[4]:
            v = (v * p["speed"]).astype(np.float32)
        return v

    # The StreamRow of particle i and the writer-filled places (code -> float offset, last wins).
    def stream_row(self, i):
        p = self.particles[i]
        row = []
        places = {}
        streams = self.streams
        end = streams.index(45) if 45 in streams[:45] else 45
        for code in streams[:end]:
            if code <= 3:
                continue
            if code > 44:
                continue
            if code in WRITER_CODES:
                places[code] = len(row)
                row += [("X", F(0.0))] * (ROW_BYTES[code] // 4)
                continue
            size = [self.size_of(p, a) for a in range(3)]
            if code in (8, 9):
                t = F(p["animation"] * self.frame_count) if self.animated else F(0.0)
                row.append(("X", t if code == 9 else F(t - F(np.trunc(t)))))
            elif code in (12, 13, 14):
                row += [("X", F(size[a])) for a in range(code - 11)]
            elif code == 15:
                row.append(("X", p["rotation"][2]))
            elif code == 16:
                r = p["rotation"] if self.three else v3(0, 0, p["rotation"][2])
                row += [("X", F(r[a])) for a in range(3)]
            elif code == 17:
                row.append(("X", p["angular"][2] if self.flags[3] else F(0)))
            elif code == 18:
                if not self.flags[3]:
                    r = v3(0, 0, 0)
                else:
                    r = p["angular"] if self.three else v3(0, 0, p["angular"][2])
                row += [("X", F(r[a])) for a in range(3)]
            elif code == 21:
                row.append(("X", F(p["age"] * F(0.01))))
            elif code == 22:
                row.append(("X", p["inverse"]))
            elif 23 <= code <= 30:
                k_count = (code - 23) % 4 + 1
                base = p["seed"] + 1068538453
                if code >= 27:
                    base += age_step(p["age"])
                for k in range(k_count):
                    row.append(("X", random01((base + k) & MASK)))
            else:
                groups = [(31, 4, 5, "custom1"), (35, 4, 6, "custom2"), (39, 3, 7, "noise_total"), (42, 3, 8, "noise_sample")]
                for first, span, flag, name in groups:
                    if first <= code < first + span:
                        components = code - first + 1
                        for c in range(components):
                            row.append(("X", p[name][c] if self.flags[flag] else F(0)))
        return row, places

    def sheet_uvs(self, f):
        f = f if f > 0 else F(0)
        n = F(np.floor(f))
        sprites = self.sheet_mode == 1 and self.sprite_count > 0

        def corners(tile):
            if sprites:
                idx = 0 if not tile > 0 else (int(tile) if tile < self.sprite_count else self.sprite_count - 1)
                r = self.sprites[idx * 8: idx * 8 + 8]
                return [r[0], r[2], r[2], r[0]], [r[3], r[3], r[1], r[1]]
            cols = F(max(self.columns, 1))
            row = F(np.floor(F(tile / cols)))
            column = F(tile - F(row * cols))
            left, right = F(column * self.tile_width), F(F(column + F(1)) * self.tile_width)
            top, bottom = F(F(1) - F(row * self.tile_height)), F(F(1) - F(F(row + F(1)) * self.tile_height))
            return [left, right, right, left], [top, top, bottom, bottom]

        first = corners(n)
        nxt = F(n + F(1))
        if sprites and nxt >= self.sprite_count:
            nxt = F(0)
        second = corners(nxt)
        return first, second, F(f - n), f

    def quads(self):
        n = self.count
        slots = (n + 3) // 4 * 4
        vertices = []
        s = self.scale
        rows = {}
        places = {}
        if self.custom:
            for i in range(n):
                rows[i], places = self.stream_row(i)
        listed = self.streams[: self.streams.index(45)] if 45 in self.streams[:45] else self.streams[:45]
        has_normal = 1 in listed
        has_color = 3 in listed
        has_tangent = 2 in listed
        for slot in range(slots):
            if self.sort is None and slot >= n:
                size = 12 + (12 if has_normal else 0) + (4 if has_color else 0) + (4 * len(rows[0]) if self.custom else 8) + (16 if has_tangent else 0)
                if not self.custom:
                    size = 36
                for _ in range(4):
                    vertices.append([("X", F(0))] * (size // 4))
                continue
            i = self.sort[slot] if self.sort is not None else slot
            vertices += self.quad(i, rows.get(i), places, has_normal, has_color, has_tangent)
        return vertices

    def quad(self, i, row, places, has_normal, has_color, has_tangent):
        p = self.particles[i]
        s = self.scale
        world = point(self.p2w, p["position"])
        depth = F(F(F(F(self.depth_row[0] * p["position"][0]) + F(self.depth_row[1] * p["position"][1])) + F(self.depth_row[2] * p["position"][2])) + self.depth_row[3])
        min_size = F(F(depth * self.min_slope) + self.min_constant)
        max_size = F(F(depth * self.max_slope) + self.max_constant)
        sx = self.size_of(p, 0)
        sy = self.size_of(p, 1) if self.general else sx
        pivot = v3(0, 0, 0)
        if self.general:
            pivot = v3(sx * self.pivot[0], sy * self.pivot[1], sx * self.pivot[2])
            if self.sheet_mode == 1 and self.animated and self.sprite_count > 0:
                value = F(np.floor(F(p["animation"] * self.frame_count)))
                idx = 0 if not value > 0 else (int(value) if value < self.sprite_count else self.sprite_count - 1)
                r = self.sprites[idx * 8: idx * 8 + 8]
                sx = F(sx * r[6])
                sy = F(sy * r[7])
                pivot[0] = F(pivot[0] + F(r[4] * sx))
                pivot[1] = F(pivot[1] + F(r[5] * sy))
        m = max(sx, sy, F(0.000001))
        h = F(F(0.5) * max(m, min_size)) if min_size >= 0 else F(0)
        h = min(h, F(F(0.5) * max_size)) if max_size >= 0 else h
        alive = p["age"] < 100
        hx = F(F(sx * h) / m) if alive else F(0)
        hy = F(F(sy * h) / m) if alive else F(0)
        rot = self.rotation_of(p)
        velocity = self.render_velocity(p)
        rule = self.rule
        if rule == 0:
            alignment = self.c2w if self.alignment == 0 else (np.eye(4, dtype=np.float32) if self.alignment == 1 else self.local)
            R, U, Fa = (scale_axis(alignment[:3, c], s, self.unswapped) for c in range(3))
            oa, ob, corners = corners_from_basis(world, R, U, Fa, rotation_columns(*rot, self.three), v3(1, 1, 1), hx, hy, pivot)
        elif rule in (1, 2):
            if rule == 1:
                f = normalize(world - self.c2w[:3, 3], (0, 0, 1))
                r = normalize(cross(self.c2w[:3, 1], f), (1, 0, 0))
            else:
                f = normalize(matmul3(self.p2w, velocity), (0, 0, 1))
                r = normalize(v3(-f[1], f[0], 0), (1, 0, 0))
            u = cross(f, r)
            oa, ob, corners = corners_from_basis(world, r, u, f, rotation_columns(*rot, self.three), s, hx, hy, pivot)
        elif rule == 3:
            pc = point(self.p2c, p["position"])
            moved = matmul3(self.p2c, velocity)
            vc = (moved - self.camera_velocity * F(self.camera_velocity_scale * s[0])).astype(np.float32)
            q = dot(vc, vc)
            inverse = F(F(1.0 / np.sqrt(np.float64(q))) * F(1.0002443)) if q > F(1e-30) else F(0)
            k = F(self.velocity_scale + F(F(F(self.length_scale * s[0]) * sy) * inverse))
            hc = pc
            if self.general:
                hc = (pc + vc * F(F(F(F(2) * self.pivot[1]) * sy) * inverse)).astype(np.float32)
            tc = (hc - vc * k).astype(np.float32)
            across = v3(hc[2] * tc[1] - hc[1] * tc[2], hc[0] * tc[2] - hc[2] * tc[0], 0)
            wc = (normalize(across) * hx).astype(np.float32)
            if self.general:
                shift = (wc * F(F(2) * self.pivot[0])).astype(np.float32)
                hc = (hc + shift).astype(np.float32)
                tc = (tc + shift).astype(np.float32)
                head = point(self.c2w, hc)
            else:
                head = world
            tail = point(self.c2w, tc)
            width = scale_axis(matmul3(self.c2w, wc), s)
            corners = [head + width, tail + width, tail - width, head - width]
            oa = ob = width
        else:
            sphi, cphi = sincos(F(rot[2] + F(0.7853982)))
            a = scale_axis(matmul3(self.c2w, self.axis_a), s)
            b = scale_axis(matmul3(self.c2w, self.axis_b), s)
            g1 = (a * F(hx * cphi) + b * F(hy * sphi)).astype(np.float32)
            g2 = (b * F(hy * cphi) - a * F(hx * sphi)).astype(np.float32)
            offset = v3(0, 0, 0)
            if self.general:
                st, ct = sincos(rot[2])
                if rule == 4:
                    local = v3(pivot[0], ct * pivot[2] - st * pivot[1], ct * pivot[1] + st * pivot[2])
                else:
                    local = v3(ct * pivot[0] + st * pivot[1], ct * pivot[1] - st * pivot[0], pivot[2])
                offset = scale_axis(matmul3(self.c2w, local), s)
            corners = [world + g1 + offset, world + g2 + offset, world - g1 + offset, world - g2 + offset]
            oa, ob = g1, g2
        # Flips and sheet coordinates.
        permutation = [0, 1, 2, 3]
        if self.flips:
            fu = random01((p["seed"] + 693089735) & MASK) < self.flip_u
            fv = random01((p["seed"] + 13945730) & MASK) < self.flip_v
            permutation = [[0, 1, 2, 3], [1, 0, 3, 2], [3, 2, 1, 0], [2, 3, 0, 1]][(1 if fu else 0) | (2 if fv else 0)]
        default_u, default_v = [F(0), F(1), F(1), F(0)], [F(1), F(1), F(0), F(0)]
        first_u, first_v = list(default_u), list(default_v)
        second_u, second_v = list(default_u), list(default_v)
        blend, frame = F(0), F(0)
        if self.animated:
            (fu_, fv_), (su_, sv_), b_, f_ = self.sheet_uvs(F(p["animation"] * self.frame_count))
            if self.channels & 1:
                first_u, first_v = fu_, fv_
            if self.custom and self.channels & 2:
                second_u, second_v, blend, frame = su_, sv_, b_, f_
        n0 = normalize(oa)
        n1 = normalize(ob)
        base = self.base_normal
        normals = [base + n0 * self.normal_bend, base + n1 * self.normal_bend, base - n0 * self.normal_bend, base - n1 * self.normal_bend]
        out = []
        if not self.custom:
            for k in range(4):
                pk = permutation[k]
                out.append([("P", c) for c in corners[k]] + [("N", c) for c in normals[k]] + [("C", p["color"])]
                           + [("A", first_u[pk]), ("A", first_v[pk])])
            return out
        tangent = normalize((corners[1] - corners[0]).astype(np.float32))
        direction = matmul3(self.p2w, velocity)
        row = list(row)
        if 10 in places:
            row[places[10]: places[10] + 3] = [("P", c) for c in world]
        if 19 in places:
            row[places[19]: places[19] + 3] = [("A", c) for c in direction]
        if 20 in places:
            row[places[20]] = ("A", F(np.sqrt(np.float64(dot(direction, direction)))))
        for k in range(4):
            if 4 in places:
                pk = permutation[k]
                row[places[4]: places[4] + 2] = [("A", first_u[pk]), ("A", first_v[pk])]
            if 5 in places:
                row[places[5]: places[5] + 2] = [("A", second_u[k]), ("A", second_v[k])]
            if 11 in places:
                row[places[11]] = ("X", F(k))
            vertex = [("P", c) for c in corners[k]]
            if has_normal:
                vertex += [("N", c) for c in normals[k]]
            if has_color:
                vertex.append(("C", p["color"]))
            vertex += row
            if has_tangent:
                vertex += [("N", c) for c in tangent] + [("X", F(-1))]
            out.append(vertex)
        return out


def fmt(values):
    return " ".join("%.9g" % float(v) for v in values)


def write_case(out, case):
    out.write(f"case {case.rule} {int(case.general)} {int(case.three)} {int(case.custom)} {case.count} {int(case.sorted)}\n")
    render = (list(case.c2w.T.ravel()) + list(case.p2w.T.ravel()) + list(case.p2c.T.ravel()) + list(case.local.T.ravel())
              + list(case.camera_velocity) + list(case.scale) + list(case.depth_row)
              + [case.min_slope, case.max_slope, case.min_constant, case.max_constant, case.frame_count, case.tile_width, case.tile_height,
                 case.columns, case.channels, int(case.animated), int(case.flips)]
              + list(case.axis_a) + list(case.axis_b) + [case.normal_bend] + list(case.base_normal))
    out.write("render " + fmt(render) + "\n")
    out.write("params %d " % case.alignment + fmt(list(case.pivot) + [case.camera_velocity_scale, case.velocity_scale, case.length_scale])
              + " " + " ".join(str(c) for c in case.streams) + "\n")
    out.write("sheet %d " % case.sheet_mode + fmt([case.flip_u, case.flip_v]) + " %d " % case.sprite_count + fmt(case.sprites) + "\n")
    out.write("flags " + " ".join(str(int(f)) for f in case.flags) + "\n")
    for p in case.particles:
        values = (list(p["position"]) + list(p["velocity"]) + list(p["module"]) + list(p["rotation"]) + list(p["angular"]) + list(p["start"])
                  + list(p["current"]) + [p["speed"], p["age"], p["inverse"]])
        out.write("particle " + fmt(values) + " %d %d " % (p["seed"], p["color"]) + fmt([p["animation"]] + list(p["custom1"]) + list(p["custom2"])
                                                                                     + list(p["noise_total"]) + list(p["noise_sample"])) + "\n")
    if case.sort is not None:
        out.write("sort " + " ".join(str(int(i)) for i in case.sort) + "\n")
    for vertex in case.quads():
        out.write("vertex " + " ".join(f"{kind}:{int(value)}" if kind == "C" else f"{kind}:{float(value):.9g}" for kind, value in vertex) + "\n")
    out.write("end\n")


def main():
    if sys.argv[1] != "cases":
        sys.exit("unknown mode")
    rng = np.random.default_rng(int(sys.argv[2]))
    unswapped = len(sys.argv) > 4 and sys.argv[4] == "unswapped"
    with open(sys.argv[3], "w") as out:
        for index in range(48 * 6):
            write_case(out, Case(rng, index, unswapped))


if __name__ == "__main__":
    main()
