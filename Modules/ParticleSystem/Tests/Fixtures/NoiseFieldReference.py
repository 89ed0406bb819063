"""A NumPy port of the particle noise field: lattice gradient noise in one, two and three
dimensions with the improved-noise permutation, quintic fade and the 16-entry 3D gradient set,
answering analytic derivatives (and the value, for the self-check), in any float type; float32
gives the engine's arithmetic in the same order. Octave sums divide by the total amplitude.

Usage:
  NoiseFieldReference.py field <points> <output> <dimensions> <octaves> <frequency> <scale>
      <multiplier> [swapped]
      points: float32 triples (c0, c1, c2); output: float32 pairs (a, b) per point. With
      "swapped" the 3D table takes entries 13 and 14 the other way round (a model that must
      disagree).
  NoiseFieldReference.py selfcheck
      the port's value against the 2002 improved-noise construction (nested blends of corner
      dot products) at 10,000 points per dimension, and its derivatives against central
      differences of its value; exits 1 with a message on a mismatch.
  NoiseFieldReference.py preview <settings> <output>
      settings: "width height dimensions octaves frequency scale multiplier damping separate
      remap_enabled scroll strength_x strength_y strength_z" then three remap curve lines
      ("mode scalar minScalar n (time value in out)* n ..."); output float32 grey values, row
      after row.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

PERMUTATION = [
    151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225, 140, 36, 103, 30, 69, 142, 8, 99, 37, 240, 21, 10,
    23, 190, 6, 148, 247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, 32, 57, 177, 33, 88, 237, 149, 56, 87,
    174, 20, 125, 136, 171, 168, 68, 175, 74, 165, 71, 134, 139, 48, 27, 166, 77, 146, 158, 231, 83, 111, 229, 122, 60, 211,
    133, 230, 220, 105, 92, 41, 55, 46, 245, 40, 244, 102, 143, 54, 65, 25, 63, 161, 1, 216, 80, 73, 209, 76, 132, 187, 208,
    89, 18, 169, 200, 196, 135, 130, 116, 188, 159, 86, 164, 100, 109, 198, 173, 186, 3, 64, 52, 217, 226, 250, 124, 123, 5,
    202, 38, 147, 118, 126, 255, 82, 85, 212, 207, 206, 59, 227, 47, 16, 58, 17, 182, 189, 28, 42, 223, 183, 170, 213, 119,
    248, 152, 2, 44, 154, 163, 70, 221, 153, 101, 155, 167, 43, 172, 9, 129, 22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232,
    178, 185, 112, 104, 218, 246, 97, 228, 251, 34, 242, 193, 238, 210, 144, 12, 191, 179, 162, 241, 81, 51, 145, 235, 249,
    14, 239, 107, 49, 192, 214, 31, 181, 199, 106, 157, 184, 84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205,
    93, 222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78, 66, 215, 61, 156, 180,
]
assert sorted(PERMUTATION) == list(range(256))
P = np.array(PERMUTATION * 2, dtype=np.int64)

G1 = [1.0, -1.0]
G2 = [(1, 0), (-1, 0), (0, 1), (0, -1), (1, 1), (-1, 1), (1, -1), (-1, -1)]
G3 = [(1, 1, 0), (-1, 1, 0), (1, -1, 0), (-1, -1, 0), (1, 0, 1), (-1, 0, 1), (1, 0, -1), (-1, 0, -1),
      (0, 1, 1), (0, -1, 1), (0, 1, -1), (0, -1, -1), (1, 1, 0), (-1, 1, 0), (0, -1, 1), (0, -1, -1)]
SQRT2 = np.float32(1.4142135381698608)


class Field:
    def __init__(self, dtype=np.float32, swapped=False):
        self.T = dtype
        T = dtype
        self.g1 = np.array(G1, dtype=T)
        g2 = np.array(G2, dtype=np.float32)
        # x / sqrt(x x + y y) in float, as the start-up normalises the table.
        length = np.sqrt((g2[:, 0] * g2[:, 0] + g2[:, 1] * g2[:, 1]).astype(np.float32)).astype(np.float32)
        self.g2 = (g2 / length[:, None]).astype(np.float32).astype(T) if T == np.float32 else np.array(G2, dtype=T) / np.sqrt(
            np.array([x * x + y * y for x, y in G2], dtype=T))[:, None]
        g3 = list(G3)
        if swapped:
            g3[13], g3[14] = g3[14], g3[13]
        self.g3 = np.array(g3, dtype=T)

    def c(self, v):
        return self.T(v)

    def lattice(self, u):
        floor = np.floor(u).astype(self.T)
        index = np.clip(floor.astype(np.float64), -2147483648.0, 2147483647.0).astype(np.int64) & 255
        return index, (u - floor).astype(self.T)

    def fade(self, t):
        c = self.c
        return t * t * t * ((t * c(6) - c(15)) * t + c(10))

    def fade_d(self, t):
        c = self.c
        return t * t * c(30) * ((t - c(2)) * t + c(1))

    # ---- values and derivatives with respect to the scaled coordinates
    def d1(self, u):
        c = self.c
        X, t = self.lattice(u)
        g0 = self.g1[P[X] & 1]
        g1 = self.g1[P[X + 1] & 1]
        value = g0 * t + self.fade(t) * (g1 * (t - c(1)) - g0 * t)
        du = (g1 - g0) * self.fade(t) + g0 + (g1 * (t - c(1)) - g0 * t) * self.fade_d(t)
        return value, du

    def d2(self, u, v):
        c = self.c
        X, tx = self.lattice(u)
        Y, ty = self.lattice(v)
        px0, px1 = P[X], P[X + 1]
        g00 = self.g2[P[px0 + Y] & 7]
        g10 = self.g2[P[px1 + Y] & 7]
        g01 = self.g2[P[px0 + Y + 1] & 7]
        g11 = self.g2[P[px1 + Y + 1] & 7]
        d00 = g00[:, 0] * tx + g00[:, 1] * ty
        d10 = g10[:, 0] * (tx - c(1)) + g10[:, 1] * ty
        d01 = g01[:, 0] * tx + g01[:, 1] * (ty - c(1))
        d11 = g11[:, 0] * (tx - c(1)) + g11[:, 1] * (ty - c(1))
        U, V = self.fade(tx), self.fade(ty)
        k = d00 - d10 - d01 + d11
        value = d00 + U * (d10 - d00) + V * (d01 - d00) + U * V * k
        du = (g00[:, 0] + U * (g10[:, 0] - g00[:, 0]) + V * (g01[:, 0] - g00[:, 0] + U * (g11[:, 0] - g01[:, 0] - g10[:, 0] + g00[:, 0]))) + \
            self.fade_d(tx) * ((d10 - d00) + V * k)
        dv = (g00[:, 1] + U * (g10[:, 1] - g00[:, 1]) + V * (g01[:, 1] - g00[:, 1] + U * (g11[:, 1] - g01[:, 1] - g10[:, 1] + g00[:, 1]))) + \
            self.fade_d(ty) * ((d01 - d00) + U * k)
        return value, du, dv

    def d3(self, u, v, w):
        c = self.c
        X, tx = self.lattice(u)
        Y, ty = self.lattice(v)
        Z, tz = self.lattice(w)
        A = P[X] + Y
        AA = P[A] + Z
        AB = P[A + 1] + Z
        B = P[X + 1] + Y
        BA = P[B] + Z
        BB = P[B + 1] + Z
        hashes = [AA, BA, AB, BB, AA + 1, BA + 1, AB + 1, BB + 1]
        g = [self.g3[P[h] & 15] for h in hashes]
        d = []
        for corner in range(8):
            ox = tx - c(1) if corner & 1 else tx
            oy = ty - c(1) if corner & 2 else ty
            oz = tz - c(1) if corner & 4 else tz
            d.append(g[corner][:, 0] * ox + g[corner][:, 1] * oy + g[corner][:, 2] * oz)
        U, V, W = self.fade(tx), self.fade(ty), self.fade(tz)
        iu, iv, iw = c(1) - U, c(1) - V, c(1) - W
        gx = np.zeros_like(tx)
        gy = np.zeros_like(tx)
        value = np.zeros_like(tx)
        for corner in range(8):
            weight = (U if corner & 1 else iu) * (V if corner & 2 else iv) * (W if corner & 4 else iw)
            gx = gx + weight * g[corner][:, 0]
            gy = gy + weight * g[corner][:, 1]
            value = value + weight * d[corner]
        du = gx + self.fade_d(tx) * (iv * iw * (d[1] - d[0]) + V * iw * (d[3] - d[2]) + iv * W * (d[5] - d[4]) + V * W * (d[7] - d[6]))
        dv = gy + self.fade_d(ty) * (iu * iw * (d[2] - d[0]) + U * iw * (d[3] - d[1]) + iu * W * (d[6] - d[4]) + U * W * (d[7] - d[5]))
        return value, du, dv

    # ---- the engine's routines
    def single(self, dims, c0, c1, c2, f):
        c = self.c
        if dims == 1:
            _, du = self.d1(c0 * f)
            return f * c(2) * du, np.zeros_like(c0)
        if dims == 2:
            _, du, dv = self.d2(c0 * f, c1 * f)
            s = f * (SQRT2 if self.T == np.float32 else np.sqrt(2.0))
            return s * du, s * dv
        _, du, dv = self.d3(c0 * f, c1 * f, c2 * f)
        return f * du, f * dv

    def octave(self, dims, c0, c1, c2, f, octaves, scale, multiplier):
        c = self.c
        a, b = self.single(dims, c0, c1, c2, f)
        total = c(1)
        amplitude = c(1)
        q = c(f)
        for _ in range(octaves - 1):
            amplitude = self.T(amplitude * c(multiplier))
            q = self.T(q * c(scale))
            total = self.T(total + amplitude)
            la, lb = self.single(dims, c0, c1, c2, q)
            a = a + amplitude * la
            b = b + amplitude * lb
        return a / total, b / total

    def gradient(self, dims, c0, c1, c2, f, octaves, scale, multiplier):
        if octaves <= 1:
            return self.single(dims, c0, c1, c2, self.T(f))
        return self.octave(dims, c0, c1, c2, self.T(f), octaves, scale, multiplier)


# ---- the 2002 construction, for the self-check: nested blends of the corner dot products
def lerp(t, a, b):
    return a + t * (b - a)


def improved(dims, x, y, z):
    fade = lambda t: t * t * t * (t * (t * 6 - 15) + 10)  # noqa: E731
    X = np.floor(x).astype(np.int64) & 255
    xf = x - np.floor(x)
    u = fade(xf)
    if dims == 1:
        grad = lambda h, dx: np.array(G1)[h & 1] * dx  # noqa: E731
        return lerp(u, grad(P[X], xf), grad(P[X + 1], xf - 1))
    Y = np.floor(y).astype(np.int64) & 255
    yf = y - np.floor(y)
    v = fade(yf)
    if dims == 2:
        table = np.array(G2, dtype=np.float64)
        table = table / np.linalg.norm(table, axis=1)[:, None]

        def grad(h, dx, dy):
            g = table[h & 7]
            return g[:, 0] * dx + g[:, 1] * dy
        return lerp(v, lerp(u, grad(P[P[X] + Y], xf, yf), grad(P[P[X + 1] + Y], xf - 1, yf)),
                    lerp(u, grad(P[P[X] + Y + 1], xf, yf - 1), grad(P[P[X + 1] + Y + 1], xf - 1, yf - 1)))
    Z = np.floor(z).astype(np.int64) & 255
    zf = z - np.floor(z)
    w = fade(zf)
    table = np.array(G3, dtype=np.float64)

    def grad(h, dx, dy, dz):
        g = table[h & 15]
        return g[:, 0] * dx + g[:, 1] * dy + g[:, 2] * dz
    A = P[X] + Y
    AA = P[A] + Z
    AB = P[A + 1] + Z
    B = P[X + 1] + Y
    BA = P[B] + Z
    BB = P[B + 1] + Z
    return lerp(w, lerp(v, lerp(u, grad(P[AA], xf, yf, zf), grad(P[BA], xf - 1, yf, zf)),
                        lerp(u, grad(P[AB], xf, yf - 1, zf), grad(P[BB], xf - 1, yf - 1, zf))),
                lerp(v, lerp(u, grad(P[AA + 1], xf, yf, zf - 1), grad(P[BA + 1], xf - 1, yf, zf - 1)),
                     lerp(u, grad(P[AB + 1], xf, yf - 1, zf - 1), grad(P[BB + 1], xf - 1, yf - 1, zf - 1))))


def selfcheck():
    rng = np.random.default_rng(347)
    field = Field(np.float64)
    failures = []
    for dims in (1, 2, 3):
        pts = rng.uniform(-300.0, 300.0, size=(10000, 3))
        x, y, z = pts[:, 0], pts[:, 1], pts[:, 2]
        if dims == 1:
            value, du = field.d1(x)
            dv = None
        elif dims == 2:
            value, du, dv = field.d2(x, y)
        else:
            value, du, dv = field.d3(x, y, z)
        reference = improved(dims, x, y, z)
        if not np.allclose(value, reference, rtol=0, atol=1e-9):
            failures.append("value %dD differs by %g" % (dims, np.max(np.abs(value - reference))))
        e = 1e-5

        def n_at(px, py, pz):
            if dims == 1:
                return field.d1(px)[0]
            if dims == 2:
                return field.d2(px, py)[0]
            return field.d3(px, py, pz)[0]
        numeric_u = (n_at(x + e, y, z) - n_at(x - e, y, z)) / (2 * e)
        if np.max(np.abs(numeric_u - du)) > 1e-3:
            failures.append("d/du %dD differs by %g" % (dims, np.max(np.abs(numeric_u - du))))
        if dv is not None:
            numeric_v = (n_at(x, y + e, z) - n_at(x, y - e, z)) / (2 * e)
            if np.max(np.abs(numeric_v - dv)) > 1e-3:
                failures.append("d/dv %dD differs by %g" % (dims, np.max(np.abs(numeric_v - dv))))
    if failures:
        print("\n".join(failures))
        sys.exit(1)


def field_command(args):
    points = np.fromfile(args[0], dtype=np.float32).reshape(-1, 3)
    dims, octaves = int(args[2]), int(args[3])
    f, scale, multiplier = np.float32(float(args[4])), np.float32(float(args[5])), np.float32(float(args[6]))
    field = Field(np.float32, swapped=len(args) > 7 and args[7] == "swapped")
    a, b = field.gradient(dims, points[:, 0], points[:, 1], points[:, 2], f, octaves, scale, multiplier)
    np.stack([a, b], axis=1).astype(np.float32).tofile(args[1])


def preview_command(args):
    from NoiseModuleReference import Curve  # noqa: E402
    with open(args[0]) as source:
        lines = [line.split() for line in source if line.strip()]
    head = lines[0]
    width, height, dims, octaves = (int(v) for v in head[:4])
    F = np.float32
    frequency, scale, multiplier = F(float(head[4])), F(float(head[5])), F(float(head[6]))
    damping, separate, remap_enabled = int(head[7]), int(head[8]), int(head[9])
    scroll = F(float(head[10]))
    strengths = [F(float(v)) for v in head[11:14]]
    remaps = [Curve(line) for line in lines[1:4]]
    field = Field(np.float32)
    fc = max(frequency, F(0.000001))
    inverse = F(F(1) / fc)
    kd = inverse if damping else F(1)
    band = width // 3
    out = np.zeros((height, width), dtype=np.float32)
    xs = np.arange(width, dtype=np.float32)
    for y in range(height):
        fy = F(y)
        w, h = F(width), F(height)
        if dims == 1:
            c0 = ((xs / w + scroll) * F(5)).astype(F)
            c1 = np.full(width, F(F(F(5) * fy) / h), dtype=F)
            c2 = np.zeros(width, dtype=F)
        elif dims == 2:
            c0 = (xs * F(5) / w).astype(F)
            c1 = np.full(width, F(F(F(fy / h) + scroll) * F(5)), dtype=F)
            c2 = np.zeros(width, dtype=F)
        else:
            c0 = (xs * F(5) / w).astype(F)
            c1 = np.full(width, F(F(F(5) * fy) / h), dtype=F)
            c2 = np.full(width, F(F(5) * scroll), dtype=F)
        p, _ = field.octave(dims, c0, c1, c2, fc, octaves, scale, multiplier)
        axes = np.array([min(2, (x - x % 4) // band) if separate and band > 0 else 0 for x in range(width)])
        k = np.array([F(F(strengths[a] * inverse) * kd) for a in range(3)], dtype=F)[axes]
        v = (p * k).astype(F)
        if remap_enabled:
            u = np.minimum(F(1), np.maximum(F(0), v * F(0.5) + F(0.5))).astype(F)
            v = np.empty_like(u)
            for a in range(3):
                mask = axes == a
                if np.any(mask):
                    v[mask] = remaps[a].own(u[mask], np.ones(np.count_nonzero(mask), dtype=F))
        out[y] = np.minimum(F(1), np.maximum(F(0), F(0.5) * v + F(0.5)))
    out.astype(np.float32).tofile(args[1])


def main():
    command = sys.argv[1]
    if command == "field":
        field_command(sys.argv[2:])
    elif command == "selfcheck":
        selfcheck()
    elif command == "preview":
        preview_command(sys.argv[2:])
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
