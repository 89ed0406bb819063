#!/usr/bin/python3
# An independent model of the wheel collider, transcribed from its description with NumPy:
#   tire <forward curve: 5 values> <sideways curve: 5 values> <load> <radius>
#       the tyre function over a grid of slips (eighths from -1.5 to 1.5 both ways):
#       "longSlip latSlip torque longForce latForce" per line, computed in float32
#   sprung <mass> <x z>...      least-norm sprung masses with sum m = M, sum m x = sum m z = 0
#   prefilter                   the ray pre-filter over every combination of its seven inputs:
#       "sameVehicle noWheel trigger layersIgnore pairIgnored wheelBit4 shapeBit4 answer"
#   bytes <values>...            the stored form (struct module): m_GameObject (null), centre,
#       radius, spring, damper, targetPosition, distance, point distance, mass, damping, two
#       curves of five, the enabled flag, aligned to 4; prints hex
#   models key=value...          closed forms of a settled and a driven car:
#       rest load (sprung mass g), bounce frequency sqrt(k / m) / 2 pi, locked-wheel stop
#       distance v^2 / (2 mu g), kinematic turn radius wheelbase / tan(steer)
import math
import struct
import sys

import numpy as np

f32 = np.float32


def curve_value(curve, slip):
    xe, ye, xa, ya = (f32(v) for v in curve[:4])
    x = f32(slip)
    if x < xe:
        t = f32(x / xe)
        return f32((t + t * t - t * t * t) * ye)
    if x < xa:
        t = f32((x - xe) / (xa - xe))
        return f32(ye + (ya - ye) * (f32(3) * t * t - f32(2) * t * t * t))
    return ya


def tire(forward, sideways, load, radius, long_slip, lat_slip):
    f = curve_value(forward, abs(long_slip))
    if long_slip < 0:
        f = -f
    e = curve_value(sideways, abs(lat_slip))
    lateral = -e if lat_slip >= 0 else e
    k = (f / f32(forward[1])) ** 2 + (lateral / f32(sideways[1])) ** 2
    fl = f32(load) * f
    ft = f32(load) * lateral
    if k > 1:
        scale = f32(1) / np.sqrt(f32(k))
        fl = f32(fl * scale)
        ft = f32(ft * scale)
    fl = f32(fl * f32(forward[4]))
    ft = f32(ft * f32(sideways[4]))
    return f32(-fl * f32(radius)), fl, ft


def command_tire(args):
    values = [float(a) for a in args]
    forward, sideways, load, radius = values[0:5], values[5:10], values[10], values[11]
    grid = [i / 8.0 for i in range(-12, 13)]
    for long_slip in grid:
        for lat_slip in grid:
            torque, fl, ft = tire(forward, sideways, load, radius, long_slip, lat_slip)
            print(repr(long_slip), repr(lat_slip), repr(float(torque)), repr(float(fl)), repr(float(ft)))


def command_sprung(args):
    mass = float(args[0])
    points = np.array([float(a) for a in args[1:]]).reshape(-1, 2)
    a = np.vstack([np.ones(len(points)), points[:, 0], points[:, 1]])
    b = np.array([mass, 0.0, 0.0])
    solution = np.linalg.lstsq(a, b, rcond=1e-10)[0]
    print(" ".join(repr(float(m)) for m in solution))


def command_prefilter():
    for bits in range(128):
        same, no_wheel, trigger, layers, pair, wheel_bit, shape_bit = ((bits >> i) & 1 for i in range(7))
        if same:
            answer = 0
        elif no_wheel:
            answer = 0
        elif trigger:
            answer = 0
        elif wheel_bit or shape_bit or pair or layers:
            answer = 0
        else:
            answer = 2
        print(same, no_wheel, trigger, layers, pair, wheel_bit, shape_bit, answer)


def command_bytes(args):
    values = [float(a) for a in args]
    out = bytearray(struct.pack("<iq", 0, 0))
    out += struct.pack("<3f", *values[0:3])
    out += struct.pack("<f", values[3])
    out += struct.pack("<3f", *values[4:7])
    out += struct.pack("<4f", *values[7:11])
    out += struct.pack("<5f", *values[11:16])
    out += struct.pack("<5f", *values[16:21])
    out += struct.pack("<?", bool(values[21]))
    while len(out) % 4:
        out.append(0)
    print(out.hex())


def command_models(args):
    given = dict(a.split("=") for a in args)
    g = float(given.get("g", 9.81))
    results = []
    if "sprung" in given:
        results.append("rest_load=%r" % (float(given["sprung"]) * g))
    if "k" in given and "m" in given:
        results.append("bounce_hz=%r" % (math.sqrt(float(given["k"]) / float(given["m"])) / (2 * math.pi)))
    if "v" in given and "mu" in given:
        results.append("stop_distance=%r" % (float(given["v"]) ** 2 / (2 * float(given["mu"]) * g)))
    if "wheelbase" in given and "steer_deg" in given:
        results.append("turn_radius=%r" % (float(given["wheelbase"]) / math.tan(math.radians(float(given["steer_deg"])))))
    print(" ".join(results))


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == "tire":
        command_tire(args)
    elif command == "sprung":
        command_sprung(args)
    elif command == "prefilter":
        command_prefilter()
    elif command == "bytes":
        command_bytes(args)
    elif command == "models":
        command_models(args)
    else:
        sys.exit("unknown command " + command)


main()
