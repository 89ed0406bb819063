#!/usr/bin/python3
# The picture of a flat terrain quad drawn by the terrain splat shaders, seen from above by an
# orthographic camera that fits the quad to the image: pixel (x, y), rows from the bottom, sits
# at texture coordinate ((x + 0.5) / W, (y + 0.5) / H). The control weights are the alphamaps'
# bytes sampled bilinearly (texel centres at (i + 0.5) / R, clamped at the edges); each pass of
# four layers lights its own weighted sum of the layers' solid colours with its own normal
# (the weighted sum of its layers' normal-map texels, xyz * 2 - 1, or (0, 0, 1) for a layer
# without one, normalised, in the frame
# tangent +x, bitangent +z, normal +y), and the passes add up:
#     colour = sum over passes of albedo_pass * (ambient + light * max(0, N_pass . L)) + specular_pass
#     alpha  = the sum of all weights
# with V towards the camera from the point (x, 0, z), x = 2u - 1, z = 2v - 1, H = normalize(L + V):
#   family 1 (Diffuse): no specular share;
#   family 2 (Specular): light * spec_colour * max(0, N . H)^(shininess * 128) * gloss when N . L > 0,
#     gloss the weighted sum of the texels' alphas;
#   family 0 (Standard): metallic m and smoothness s the weighted layer values (s times the
#     texel's alpha), p = 2^(10 s + 1); the diffuse share takes albedo (1 - m) and the specular
#     share is mix(0.04 * weight, albedo, m) * light * max(0, N . L) * max(0, N . H)^p * (p + 2) / 8.
# Input (standard input, whitespace separated):
#     W H R L
#     Lx Ly Lz light_r light_g light_b ambient_r ambient_g ambient_b family Cx Cy Cz spec_r spec_g spec_b shininess linear
#     L lines: r g b a has_normal nr ng nb metallic smoothness   (bytes, then the two floats)
#     R * R * L weight bytes, texel (column, row) at (row * R + column) * L + layer
# With linear 1 (linear colour space) the layer colours are sRGB texels decoded on sampling, the
# light and ambient colours go to linear space by the sRGB curve, and the back buffer, an sRGB
# one, encodes what is written by the inverse curve.
# Output: H rows of W RGBA bytes in hexadecimal, bottom row first.
import sys

import numpy as np

words = sys.stdin.read().split()
pos = 0


def take(n, kind=float):
    global pos
    values = [kind(w) for w in words[pos:pos + n]]
    pos += n
    return values


W, H, R, L = take(4, int)
light_dir = np.array(take(3), dtype=np.float64)
light_colour = np.array(take(3), dtype=np.float64)
ambient = np.array(take(3), dtype=np.float64)
family = int(take(1)[0])
camera = np.array(take(3), dtype=np.float64)
spec_colour = np.array(take(3), dtype=np.float64)
shininess = take(1)[0]
linear = int(take(1)[0])


def to_linear(c):
    c = np.asarray(c, dtype=np.float64)
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)


if linear:
    light_colour = to_linear(light_colour)
    ambient = to_linear(ambient)
colours = []
normals = []
metallics = []
smoothnesses = []
for _ in range(L):
    r, g, b, a, has_normal, nr, ng, nb = take(8, int)
    metallic, smoothness = take(2)
    colour = np.array([r, g, b, a], dtype=np.float64) / 255.0
    if linear:
        colour[:3] = to_linear(colour[:3])
    colours.append(colour)
    texel = np.array([nr, ng, nb], dtype=np.float64) / 255.0
    # A layer without a normal map is flat.
    normals.append(texel * 2.0 - 1.0 if has_normal else np.array([0.0, 0.0, 1.0]))
    metallics.append(metallic)
    smoothnesses.append(smoothness)
weights = np.array(take(R * R * L, int), dtype=np.float64).reshape(R, R, L) / 255.0

light_dir = light_dir / np.linalg.norm(light_dir)


def bilinear(grid, coord):
    # Texel coordinates of the sample, clamped to the edge texels.
    t = coord * R - 0.5
    i0 = np.floor(t).astype(int)
    f = t - i0
    i1 = np.clip(i0 + 1, 0, R - 1)
    i0 = np.clip(i0, 0, R - 1)
    return i0, i1, f


u = (np.arange(W) + 0.5) / W
v = (np.arange(H) + 0.5) / H
c0, c1, fc = bilinear(weights, u)
r0, r1, fr = bilinear(weights, v)
# sampled[row, column, layer]
top = weights[r0][:, c0] * (1 - fc)[None, :, None] + weights[r0][:, c1] * fc[None, :, None]
bottom = weights[r1][:, c0] * (1 - fc)[None, :, None] + weights[r1][:, c1] * fc[None, :, None]
sampled = top * (1 - fr)[:, None, None] + bottom * fr[:, None, None]

colour = np.zeros((H, W, 3))
# Tangent, bitangent, normal of the flat quad.
frame = np.array([[1.0, 0.0, 0.0], [0.0, 0.0, 1.0], [0.0, 1.0, 0.0]])
points = np.stack(np.broadcast_arrays((2.0 * u - 1.0)[None, :], 0.0, (2.0 * v - 1.0)[:, None]), axis=2)
view = camera[None, None, :] - points
view /= np.linalg.norm(view, axis=2, keepdims=True)
half = light_dir[None, None, :] + view
half /= np.linalg.norm(half, axis=2, keepdims=True)
for first in range(0, min(L, 32), 4):
    layers = range(first, min(first + 4, L))
    texels = sum(sampled[:, :, l, None] * colours[l][None, None, :] for l in layers)
    albedo, gloss = texels[:, :, :3], texels[:, :, 3]
    weight = sum(sampled[:, :, l] for l in layers)
    local = sum(sampled[:, :, l, None] * normals[l][None, None, :] for l in layers)
    length = np.linalg.norm(local, axis=2, keepdims=True)
    flat = np.array([0.0, 0.0, 1.0])
    local = np.where(length > 1e-4, local / np.maximum(length, 1e-12), flat)
    world = local @ frame
    lambert = np.maximum(world @ light_dir, 0.0)
    nh = np.maximum((world * half).sum(axis=2), 0.0)
    lit = ambient[None, None, :] + light_colour[None, None, :] * lambert[:, :, None]
    if family == 0:
        metallic = np.clip(sum(sampled[:, :, l] * metallics[l] for l in layers), 0.0, 1.0)
        smooth = np.clip(sum(sampled[:, :, l] * smoothnesses[l] * colours[l][3] for l in layers), 0.0, 1.0)
        power = np.exp2(10.0 * smooth + 1.0)
        base = 0.04 * weight[:, :, None] * (1.0 - metallic[:, :, None]) + albedo * metallic[:, :, None]
        specular = base * (nh ** power * (power + 2.0) / 8.0)[:, :, None]
        colour += albedo * (1.0 - metallic[:, :, None]) * lit + specular * light_colour[None, None, :] * lambert[:, :, None]
    elif family == 2:
        specular = spec_colour[None, None, :] * (nh ** (max(shininess, 0.001) * 128.0) * gloss)[:, :, None]
        colour += albedo * lit + specular * light_colour[None, None, :] * (lambert > 0.0)[:, :, None]
    else:
        colour += albedo * lit
alpha = sampled[:, :, :min(L, 32)].sum(axis=2)

colour = np.clip(colour, 0.0, 1.0)
if linear:
    colour = np.where(colour <= 0.0031308, colour * 12.92, 1.055 * colour ** (1.0 / 2.4) - 0.055)
image = np.concatenate([colour, alpha[:, :, None]], axis=2)
image = np.clip(np.floor(np.clip(image, 0.0, 1.0) * 255.0 + 0.5), 0, 255).astype(np.uint8)
for row in range(H):
    print(image[row].tobytes().hex())
