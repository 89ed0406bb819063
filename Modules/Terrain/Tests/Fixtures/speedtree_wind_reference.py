#!/usr/bin/env python3
"""An independent port of the SpeedTree wind simulation, in float32 where the wind keeps floats
and in float64 where it keeps times (the spans, the fractions of a span, the step length), written
from the rules of the wind: direction and strength transitions over the response times, the
effective strength's level interpolation, the phase integration and the shader table.

    speedtree_wind_reference.py <input> [linear]
        input lines:
            "params" then 337 floats (the 333 of the parameter set in their stored order, the
                three anchor floats, the longest branch length) and 28 option digits (0 or 1)
            "set" dx dy dz strength        (floats)
            "advance" enabled time         (enabled 0 or 1, the time a double)
        floats are the hex of their bits (8 digits), the time in C99 hexadecimal notation.
        output: one line per advance: the 60 shader values, the 10 phases, the 10 step deltas
            (hex floats).
        linear blends the direction along the span linearly (the negative control).
"""
import struct
import sys

import numpy as np

F = np.float32
ZERO = F(0)
ONE = F(1)


def from_hex(text):
    return F(struct.unpack("<f", struct.pack("<I", int(text, 16)))[0])


def to_hex(value):
    return "%08x" % struct.unpack("<I", struct.pack("<f", float(F(value))))[0]


def norm0(v):
    length = np.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])
    if length == ZERO:
        return [ZERO, ZERO, ZERO]
    return [v[0] / length, v[1] / length, v[2] / length]


def span_fraction(time, start, end):
    t = (time - start) / (end - start)
    if not t > 0.0:
        return ZERO
    if t >= 1.0:
        return ONE
    return F(t)


# The stored order of the 333 parameters: (name, count) runs; sub-structures expanded.
BRANCH = [("distance", 10), ("adherence", 10), ("whip", 10), ("turbulence", 1), ("twitch", 1), ("twitchFreq", 1)]
GROUP = [("ripple", 10), ("flip", 10), ("twist", 10), ("tumbleAdherence", 10), ("throw", 10), ("sharpness", 1), ("rollMax", 1),
         ("rollMin", 1), ("rollSpeed", 1), ("rollSeparation", 1), ("leeward", 1)]
PARAMS = ([("strengthResponse", 1), ("directionResponse", 1), ("anchorOffset", 1), ("anchorScale", 1)] +
          [("osc%d" % i, 10) for i in range(10)] +
          [("globalHeight", 1), ("globalExponent", 1), ("globalDistance", 10), ("globalAdherence", 10)] +
          [("b1." + n, c) for n, c in BRANCH] + [("b2." + n, c) for n, c in BRANCH] +
          [("l1." + n, c) for n, c in GROUP] + [("l2." + n, c) for n, c in GROUP] +
          [("frondDistance", 10), ("frondTile", 1), ("frondLighting", 1)] + [("rest%d" % i, 1) for i in range(17)])


def parse_params(values):
    params = {}
    at = 0
    for name, count in PARAMS:
        params[name] = values[at] if count == 1 else values[at:at + count]
        at += count
    assert at == 333
    params["anchor"] = values[333:336]
    params["maxLength"] = values[336]
    return params


class Wind:
    def __init__(self, params, options, linear):
        self.p = params
        self.options = options
        self.linear = linear
        self.strength = ZERO
        self.direction = [ONE, ZERO, ZERO]
        self.last = -1.0
        self.target_strength = ZERO
        self.strength_start = 0.0
        self.strength_end = 0.0
        self.strength_at_start = ZERO
        self.target = [ONE, ZERO, ZERO]
        self.middle = [ONE, ZERO, ZERO]
        self.direction_start = 0.0
        self.direction_end = 0.0
        self.direction_at_start = [ONE, ZERO, ZERO]
        self.deltas = [ZERO] * 10
        self.phases = [ZERO] * 10
        self.values = [[ZERO] * 4 for _ in range(15)]

    def set(self, d, s):
        if d[0] != self.target[0] or d[1] != self.target[1] or d[2] != self.target[2]:
            self.target = list(d)
            self.direction_at_start = list(self.direction)
            self.middle = norm0([(d[i] + self.direction[i]) / F(2) for i in range(3)])
            dot = d[0] * self.direction[0] + d[1] * self.direction[1] + d[2] * self.direction[2]
            a = ONE - (dot + ONE) / F(2)
            r = self.p["directionResponse"]
            self.direction_start = self.last
            self.direction_end = self.last + float(r * F(0.5) * (ONE - a)) + float(r * a)
        if s != self.target_strength:
            self.strength_start = self.last
            self.strength_at_start = self.strength
            b = np.abs(s - self.strength)
            r = self.p["strengthResponse"]
            self.strength_end = self.last + float(r * F(0.5) * (ONE - b)) + float(r * b)
            self.target_strength = s

    def rest(self):
        v = self.values
        v[0] = [ONE, ZERO, ZERO, ZERO]
        v[1] = [ZERO, ZERO, ONE, ONE]
        v[2] = [ZERO] * 4
        v[3] = [ZERO] * 4
        v[4][0:2] = [ZERO, ZERO]
        v[5][0:3] = [ZERO, ZERO, ZERO]
        v[6][0:3] = [ZERO, ZERO, ZERO]
        v[7][0:2] = [ZERO, ZERO]
        v[8][0:3] = [ZERO, ZERO, ONE]
        v[9] = [ZERO] * 4
        v[10][0:3] = [ZERO, ZERO, ZERO]
        v[11][0:3] = [ZERO, ZERO, ONE]
        v[12] = [ZERO] * 4
        v[13][0:3] = [ZERO, ZERO, ZERO]
        v[14] = [ZERO, ZERO, ZERO, ONE]

    def advance(self, enabled, time):
        dt = 0.0 if self.last == -1.0 else time - self.last
        self.last = time
        if not enabled:
            self.rest()
            return
        u = ONE
        if self.direction_end != self.direction_start:
            t = span_fraction(time, self.direction_start, self.direction_end)
            u = t if self.linear else F(0.5) * t * t * (F(3) - F(2) * t) + F(0.5) * t
        if u < F(0.5):
            v = F(2) * u
            d = [(ONE - v) * self.direction_at_start[i] + v * self.middle[i] for i in range(3)]
        else:
            v = F(2) * (u - F(0.5))
            d = [(ONE - v) * self.middle[i] + v * self.target[i] for i in range(3)]
        self.direction = norm0(d)
        s = ONE
        if self.strength_end != self.strength_start:
            t = span_fraction(time, self.strength_start, self.strength_end)
            s = t * t * (F(3) - F(2) * t)
        self.strength = (ONE - s) * self.strength_at_start + s * self.target_strength
        e = self.strength
        if e >= ONE:
            e = ONE
        if e <= ZERO:
            e = ZERO
        f = F(9) * e
        i0 = int(f) if f >= ZERO else -1
        i1 = i0 + 1
        w = ZERO
        if i1 > 9:
            i0 = i1 = 9
        elif i0 < 0:
            i0 = i1 = 0
        else:
            w = f - F(i0)

        def at(family):
            return family[i0] * (ONE - w) + family[i1] * w

        p = self.p
        for k in range(10):
            self.deltas[k] = F(float(at(p["osc%d" % k])) * dt)
            self.phases[k] = self.phases[k] + self.deltas[k]
        ph = self.phases
        v = self.values
        v[0] = [self.direction[0], self.direction[1], self.direction[2], e]
        height = p["globalHeight"]
        v[1] = [ph[0], at(p["globalDistance"]), ONE if height == ZERO else ONE / height, p["globalExponent"]]
        v[2] = [ph[1], at(p["b1.distance"]), ph[2], at(p["b2.distance"])]
        v[3] = [p["b1.twitch"], p["b1.twitchFreq"], p["b2.twitch"], p["b2.twitchFreq"]]
        v[4][0:2] = [at(p["b1.whip"]), at(p["b2.whip"])]
        a = norm0([self.direction[0], self.direction[1] + p["anchorOffset"], self.direction[2]])
        anchor = [a[i] * p["maxLength"] * p["anchorScale"] + p["anchor"][i] for i in range(3)]
        length = np.sqrt(anchor[0] * anchor[0] + anchor[1] * anchor[1] + anchor[2] * anchor[2])
        v[5] = [ZERO] * 4 if length == ZERO else [anchor[0] / length, anchor[1] / length, anchor[2] / length, length]
        adherence1 = at(p["b1.adherence"])
        if self.options[3]:
            adherence1 = adherence1 * p["maxLength"]
        adherence2 = at(p["b2.adherence"])
        if self.options[9]:
            adherence2 = adherence2 * p["maxLength"]
        v[6][0:3] = [at(p["globalAdherence"]), adherence1, adherence2]
        v[7][0:2] = [p["b1.turbulence"], p["b2.turbulence"]]

        def twitch_rate(channel, sharpness):
            o = at(p["osc%d" % channel])
            return F(10) * sharpness / o if o >= F(1.1920929e-7) else ZERO

        for leaf, base, phase in (("l1.", 8, 3), ("l2.", 11, 6)):
            v[base][0:3] = [ph[phase], at(p[leaf + "ripple"]), p[leaf + "leeward"]]
            v[base + 1] = [ph[phase + 1], at(p[leaf + "flip"]), at(p[leaf + "twist"]), at(p[leaf + "tumbleAdherence"])]
            v[base + 2][0:3] = [at(p[leaf + "throw"]), twitch_rate(5 if leaf == "l1." else 8, p[leaf + "sharpness"]), ph[phase + 2]]
        v[14] = [ph[9], at(p["frondDistance"]), p["frondTile"], p["frondLighting"]]

    def row(self):
        out = [x for vector in self.values for x in vector] + self.phases + self.deltas
        return " ".join(to_hex(x) for x in out)


def main():
    linear = len(sys.argv) > 2 and sys.argv[2] == "linear"
    wind = None
    out = []
    for line in open(sys.argv[1]):
        fields = line.split()
        if not fields:
            continue
        if fields[0] == "params":
            values = [from_hex(x) for x in fields[1:338]]
            options = [x == "1" for x in fields[338:366]]
            wind = Wind(parse_params(values), options, linear)
        elif fields[0] == "set":
            wind.set([from_hex(x) for x in fields[1:4]], from_hex(fields[4]))
        elif fields[0] == "advance":
            wind.advance(fields[1] == "1", float.fromhex(fields[2]))
            out.append(wind.row())
    print("\n".join(out))


if __name__ == "__main__":
    with np.errstate(all="ignore"):
        main()
