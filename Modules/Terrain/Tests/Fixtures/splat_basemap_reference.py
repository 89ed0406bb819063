"""NumPy model of the terrain base maps: the layers' textures blended by the alphamap weights in
16.16 fixed point (packed uint32 byte rule, or the squared float rule), and the layers' constant
specular-or-metallic colours blended at a quarter of the size.

  splat_basemap_reference.py INPUT [--modulus-wrap]

INPUT is a text of whitespace-separated tokens:

  build B R L METALLIC SMOOTHNESS ACTIVE      base-map size, alphamap size, layer count, the two
                                              material flags (0/1), the active colour space
  size SX SZ                                  the terrain's size in x and z
  L times:
    layer KIND TSX TSY TOX TOY SMOOTH SPX SPY SPZ SPW
      KIND 0: no usable texture (white); KIND 1 then: W H HASALPHA SRGB MIPS, then MIPS times
      MW MH and MW*MH texels as hex RGBA words (R in the low byte)
  maps N, then N times R*R hex words (R in the low byte)

It prints B*B hex words of the base map, then S*S words of the second map, S = min(B/4, R).
--modulus-wrap (the negative control) wraps the sampler positions with a modulus instead of
the masks, which differs only for mip sizes that are not powers of two.
"""
import math
import sys

import numpy as np

f32 = np.float32
MODULUS = "--modulus-wrap" in sys.argv
U32 = 0xFFFFFFFF


def trunc(value):
    value = float(value)
    if value != value:
        return 0
    if value >= 2147483520.0:
        return 2147483647
    if value <= -2147483648.0:
        return -2147483648
    return int(value)


def wrap(value, mask):
    value &= U32
    return value % (mask + 1) if MODULUS else value & mask


def half(step):
    signed = step - (1 << 32) if step >= (1 << 31) else step
    return int(signed / 2) & U32


def main():
    tokens = open(sys.argv[1]).read().split()
    pos = 0

    def take():
        nonlocal pos
        pos += 1
        return tokens[pos - 1]

    assert take() == "build"
    B, R, L, metallic, smooth_req, active = (int(take()) for _ in range(6))
    assert take() == "size"
    sx, sz = f32(take()), f32(take())
    layers = []
    any_srgb = False
    for _ in range(L):
        assert take() == "layer"
        kind = int(take())
        tsx, tsy, tox, toy, smooth = (f32(take()) for _ in range(5))
        specular = [f32(take()) for _ in range(4)]
        layer = {"specular": specular}
        if kind == 0:
            layer.update(texels=np.array([U32], np.uint64), mw=1, maskU=0, maskV=0, stepU=0, stepV=0, offU=0, curV=0)
            layers.append(layer)
            continue
        W, H, has_alpha, srgb, mips = (int(take()) for _ in range(5))
        chain = []
        for _ in range(mips):
            mw, mh = int(take()), int(take())
            chain.append((mw, mh, [int(take(), 16) for _ in range(mw * mh)]))
        any_srgb = any_srgb or srgb == 1
        base = f32(B)
        tiles_x, tiles_z = sx / tsx, sz / tsy
        px, pz = max(1, trunc(base / tiles_x)), max(1, trunc(base / tiles_z))
        off_x, off_z = tox / sx * tiles_x, toy / sz * tiles_z
        ratio = (W * H) // (px * pz)
        mip = trunc(f32(0.5) * f32(math.log2(ratio) if ratio > 0 else -math.inf))
        mip = 0 if mip < 0 else min(mip, mips - 1)
        mw, mh = max(W >> mip, 1), max(H >> mip, 1)
        cw, ch, words = chain[mip]
        assert (cw, ch) == (mw, mh)
        texels = np.array(words, np.uint64)
        if smooth_req and not has_alpha:
            alpha = trunc(smooth * f32(255)) & 0xFF
            texels = (texels & 0x00FFFFFF) | (alpha << 24)
        step_u = trunc(tiles_x * f32(mw) / base * f32(65536)) & U32
        step_v = trunc(tiles_z * f32(mh) / base * f32(65536)) & U32
        mask_v = mh * 65536 - 1
        layer.update(texels=texels, mw=mw, maskU=mw * 65536 - 1, maskV=mask_v, stepU=step_u, stepV=step_v,
                     offU=trunc(f32(mw) * off_x * f32(65536)) & U32,
                     curV=wrap(half(step_v) + (trunc(off_z * f32(mh) * f32(65536)) & U32), mask_v))
        layers.append(layer)

    assert take() == "maps"
    maps = [np.array([int(take(), 16) for _ in range(R * R)], np.uint64) for _ in range(int(take()))]
    weights = np.zeros((R * R, L), np.uint64)
    for l in range(L):
        if l // 4 < len(maps):
            weights[:, l] = (maps[l // 4] >> (8 * (l % 4))) & 0xFF

    float_path = any_srgb and active == 1
    S = min(B // 4, R)
    if L == 0:
        base_map = np.full(B * B, U32, np.uint64)
    else:
        # Texel index per base-map pixel and layer, walked as the samplers walk.
        index = np.zeros((L, B * B), np.int64)
        for j, s in enumerate(layers):
            cur_v = s["curV"]
            for y in range(B):
                cur_u = wrap(half(s["stepU"]) + s["offU"], s["maskU"])
                row = ((cur_v >> 16) & 0xFFFF)
                row = row - 65536 if row >= 32768 else row
                row_offset = row * s["mw"]
                for x in range(B):
                    index[j, y * B + x] = (cur_u >> 16) + row_offset
                    cur_u = wrap(cur_u + s["stepU"], s["maskU"])
                cur_v = wrap(cur_v + s["stepV"], s["maskV"])
        a = (R << 16) // B
        acc = (np.arange(B, dtype=np.int64) * a) >> 16
        texel_of = (acc[:, None] * R + acc[None, :]).reshape(-1)
        w = weights[texel_of]
        if not float_path:
            total = np.zeros(B * B, np.uint64)
            for j, s in enumerate(layers):
                c = s["texels"][index[j]]
                wj = w[:, j]
                lo = (((c & 0x00FF00FF) * wj) >> 8) & 0x00FF00FF
                hi = (((c & 0xFF00FF00) >> 8) * wj) & 0xFF00FF00
                total = (total + (lo | hi)) & U32
            base_map = total
        else:
            d = np.zeros((B * B, 4), np.float32)
            for j, s in enumerate(layers):
                c = s["texels"][index[j]]
                f = np.stack([((c >> (8 * k)) & 0xFF).astype(np.float32) / f32(255) for k in range(4)], axis=1)
                wj = (w[:, j].astype(np.float32) / f32(255))[:, None]
                d = d + (f * f) * wj
            out = (np.sqrt(d) * f32(255)).astype(np.float64)
            channels = np.trunc(out).astype(np.int64) & 0xFF
            base_map = sum(channels[:, k].astype(np.uint64) << (8 * k) for k in range(4))

    def color_byte(v):
        return trunc(f32(min(max(float(v), 0.0), 1.0)) * f32(255) + f32(0.5))

    colors = []
    for s in layers:
        sp = s["specular"]
        rgb = [color_byte(sp[3])] * 3 if metallic else [color_byte(v) for v in sp[:3]]
        colors.append(rgb[0] | (rgb[1] << 8) | (rgb[2] << 16) | (255 << 24))
    second = np.zeros(S * S, np.uint64)
    if L > 0:
        a2 = (R << 16) // S
        acc = (np.arange(S, dtype=np.int64) * a2) >> 16
        w = weights[(acc[:, None] * R + acc[None, :]).reshape(-1)]
        for j, c in enumerate(colors):
            c = np.uint64(c)
            wj = w[:, j]
            lo = (((c & np.uint64(0x00FF00FF)) * wj) >> np.uint64(8)) & np.uint64(0x00FF00FF)
            hi = (((c & np.uint64(0xFF00FF00)) >> np.uint64(8)) * wj) & np.uint64(0xFF00FF00)
            second = (second + (lo | hi)) & np.uint64(U32)
    print(" ".join("%08x" % int(v) for v in base_map))
    print(" ".join("%08x" % int(v) for v in second))


main()
