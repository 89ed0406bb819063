#!/usr/bin/env python3
"""The 120-byte script particle record packed with the struct module, and what a particle
system's store gives back after taking such records and being read again:

    python3 ParticleRecordReference.py <full|plain> <input> <output>

The input holds "<count> <seed>". The output is the count records made (little-endian, the
record's 30 words: position, velocity, module velocity, inherited velocity, rotation axis,
rotation, angular velocity and start size as three floats each, the colour's four bytes, the
seed, remaining and start lifetime, two emission accumulators), then the count records read
back. "full" records carry 3D rotations, spins and unequal sizes, so the store keeps every
group they need; "plain" ones have none of them. The store keeps no inherited velocity (0 back)
and makes its emission accumulators at the first read (0 back); a remaining lifetime above the
start lifetime is capped; lifetimes pass through the store's age in percent and inverse
lifetime in single precision."""
import struct
import sys

import numpy as np

RECORD = struct.Struct("<24f4B I 4f")
assert RECORD.size == 120

f32 = np.float32


def make(kind, count, seed):
    rng = np.random.RandomState(seed)
    records = []
    for i in range(count):
        vec = lambda: [f32(v) for v in rng.uniform(-5.0, 5.0, 3)]
        position, velocity, module_velocity, inherited = vec(), vec(), vec(), vec()
        axis = vec()
        if kind == "full":
            rotation = vec()
            angular = vec()
            size = [f32(v) for v in rng.uniform(0.1, 3.0, 3)]
        else:
            rotation = [f32(0.0), f32(0.0), f32(rng.uniform(-3.0, 3.0))]
            angular = [f32(0.0)] * 3
            s = f32(rng.uniform(0.1, 3.0))
            size = [s, s, s]
        color = [int(v) for v in rng.randint(0, 256, 4)]
        random_seed = int(rng.randint(0, 2**32, dtype=np.uint64))
        start = f32(rng.uniform(0.5, 4.0))
        remaining = f32(start * f32(1.5)) if i % 5 == 0 else f32(start * f32(rng.uniform(0.05, 1.0)))
        accumulators = [f32(v) for v in rng.uniform(0.0, 1.0, 2)]
        records.append(dict(position=position, velocity=velocity, module=module_velocity, inherited=inherited, axis=axis,
                            rotation=rotation, angular=angular, size=size, color=color, seed=random_seed, remaining=remaining,
                            start=start, accumulators=accumulators))
    return records


def read_back(record):
    out = dict(record)
    out["inherited"] = [f32(0.0)] * 3
    out["accumulators"] = [f32(0.0)] * 2
    start = record["start"]
    remaining = min(record["remaining"], start)
    age = f32(f32(f32(start - remaining) / start) * f32(100.0))
    inverse = f32(f32(1.0) / start)
    out["remaining"] = f32(f32(f32(1.0) - f32(f32(0.01) * age)) / inverse)
    out["start"] = f32(f32(1.0) / inverse)
    return out


def pack(record):
    floats = (record["position"] + record["velocity"] + record["module"] + record["inherited"] + record["axis"] + record["rotation"] +
              record["angular"] + record["size"])
    return RECORD.pack(*[float(v) for v in floats], *record["color"], record["seed"], float(record["remaining"]), float(record["start"]),
                       *[float(v) for v in record["accumulators"]])


def main():
    kind, input_path, output_path = sys.argv[1], sys.argv[2], sys.argv[3]
    count, seed = (int(v) for v in open(input_path).read().split())
    records = make(kind, count, seed)
    with open(output_path, "wb") as out:
        for record in records:
            out.write(pack(record))
        for record in records:
            out.write(pack(read_back(record)))


if __name__ == "__main__":
    main()
