"""Independent writer of stored terrain data and NumPy reference for the terrain's surface.

  terrain_reference.py write OUT W H SX SY SZ THICKNESS SEED
      writes the binary form of a TerrainData named "Ground": m_Name, empty splat and detail
      databases (no layers, patches, prototypes or trees; their defaults), then the heightmap
      ("m_Heights" int16 array, aligned, "m_PrecomputedError" and "m_MinMaxPatchHeights" empty
      float arrays, "m_Width", "m_Height", "m_Thickness", "m_Levels", "m_Scale"), with smooth
      random heights 0 .. 32766; sample (ix, iz) at ix * H + iz.
  terrain_reference.py heights DATA POINTS
      reads DATA as written above and, for each "x z" line of POINTS (local to the terrain),
      prints the surface height: each cell split along its diagonal from (ix, iz) to
      (ix + 1, iz + 1), heights linear on each triangle.
"""
import struct
import sys

import numpy as np


def write(path, w, h, scale, thickness, seed):
    rng = np.random.default_rng(seed)
    xs = np.linspace(0, 1, w)[:, None]
    zs = np.linspace(0, 1, h)[None, :]
    a, b, c = rng.uniform(1, 4, 3)
    surface = 0.5 + 0.3 * np.sin(a * 3 * xs + b) * np.cos(c * 2 * zs) + 0.1 * rng.uniform(-1, 1, (w, h))
    samples = np.clip(np.floor(surface * 32766 + 0.5), 0, 32766).astype("<i2")
    out = bytearray()
    name = b"Ground"
    out += struct.pack("<i", len(name)) + name
    while len(out) % 4:
        out += b"\0"
    out += struct.pack("<iiiiiBBxx", 0, 0, 512, 512, -1, 1, 1)
    out += struct.pack("<iiiii", 0, 0, 0, 8, 0) + struct.pack("<7f", 0.7, 0.6, 0.5, 0.0, 0.5, 0.5, 0.5)
    out += struct.pack("<iii", 0, 0, 0)
    out += struct.pack("<i", w * h) + samples.reshape(-1).tobytes()
    while len(out) % 4:
        out += b"\0"
    out += struct.pack("<i", 0) + struct.pack("<i", 0)
    out += struct.pack("<iifi", w, h, thickness, 0)
    out += struct.pack("<fff", *scale)
    open(path, "wb").write(bytes(out))


def read(path):
    data = open(path, "rb").read()
    (n,) = struct.unpack_from("<i", data, 0)
    offset = 4 + n
    offset += (-offset) % 4
    # The empty splat (24 bytes) and detail (60 bytes) databases.
    offset += 24 + 60
    (count,) = struct.unpack_from("<i", data, offset)
    offset += 4
    heights = np.frombuffer(data, dtype="<i2", count=count, offset=offset).astype(np.float64)
    offset += 2 * count
    offset += (-offset) % 4
    offset += 8
    w, h, thickness, levels = struct.unpack_from("<iifi", data, offset)
    offset += 16
    scale = struct.unpack_from("<fff", data, offset)
    return heights.reshape(w, h), np.array(scale, dtype=np.float64)


def heights(data_path, points_path):
    grid, scale = read(data_path)
    w, h = grid.shape
    for line in open(points_path):
        if not line.strip():
            continue
        x, z = (float(v) for v in line.split())
        fx, fz = x / scale[0], z / scale[2]
        ix = min(int(np.floor(fx)), w - 2)
        iz = min(int(np.floor(fz)), h - 2)
        tx, tz = fx - ix, fz - iz
        h00, h10, h01, h11 = grid[ix, iz], grid[ix + 1, iz], grid[ix, iz + 1], grid[ix + 1, iz + 1]
        if tx >= tz:
            s = h00 + tx * (h10 - h00) + tz * (h11 - h10)
        else:
            s = h00 + tz * (h01 - h00) + tx * (h11 - h01)
        print("%.9g" % (s * scale[1] / 32766.0))


if sys.argv[1] == "write":
    write(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), [float(v) for v in sys.argv[5:8]], float(sys.argv[8]), int(sys.argv[9]))
else:
    heights(sys.argv[2], sys.argv[3])
