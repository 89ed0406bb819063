#!/usr/bin/env python3
"""An independent model of one layer's state machine step, for a two-state controller, written
from the description of the step.

    StateMachineReference.py steps <input> <output>

The input holds a seed and a step count. The controller:
    parameters: 100 float "blend", 101 bool "go", 102 float "speed"
    clips: 0 (1 s), 1 (2 s), 2 (0.5 s)
    state 0 "A": a 1D blend on "blend" of clip 0 (threshold 0) and clip 1 (threshold 1), its speed
                 modifier "speed"; A -> B when "go", 0.3 of A's length, no exit time
    state 1 "B": clip 2; B -> A at exit time 0.8, over 0.2 s (fixed duration)
    both: speed 1, write defaults, no interruption; each state mixer side has three clip inputs
    and a snapshot.
Each line of the output is one step: its inputs as float32 bits (delta time, blend, go, speed),
then what the model gives: current state, in transition, next state, transition time, current
and next normalized times, the current and next side input weights (four each), the state
mixer's two weights. Results in decimal text.
"""

import math
import random
import struct
import sys

import numpy as np

f32 = np.float32
CLIP_LENGTHS = [1.0, 2.0, 0.5]


def bits(value):
    return "%08x" % struct.unpack("<I", struct.pack("<f", float(value)))[0]


class Model:
    def __init__(self):
        self.current = 0
        self.next = 0
        self.in_transition = False
        self.clean = False
        self.t_time = 0.0
        self.t_duration = 0.0
        self.t_offset = 0.0
        self.fixed = False
        self.goto_pending = False
        self.goto_seconds = 0.0
        self.goto_offset = 0.0
        self.times = {"current": 0.0, "next": 0.0}
        self.durations = {"current": 0.0, "next": 0.0}
        # The mixer: two sides of four inputs, and the two state weights.
        self.sides = {"current": [0.0] * 4, "next": [0.0] * 4}
        self.state_weights = [1.0, 0.0]

    def blend_tree(self, state, p):
        """Per leaf slot its weight, and the tree's duration."""
        if state == 0:
            x = min(max(p["blend"], 0.0), 1.0)
            weights = {0: 1.0 - x, 1: x}
            lengths = {0: CLIP_LENGTHS[0], 1: CLIP_LENGTHS[1]}
        else:
            weights = {0: 1.0}
            lengths = {0: CLIP_LENGTHS[2]}
        active = {k: w for k, w in weights.items() if w > 0.0}
        total = sum(active.values())
        duration = sum(abs(lengths[k]) * w for k, w in active.items())
        if total == 0.0:
            duration = 1.0
        elif total < 1.0:
            duration /= total
        return active, duration

    def advance(self, side, state, p, dt, entering):
        """One state's advance on a side: weights, duration, new time."""
        active, tree_duration = self.blend_tree(state, p)
        self.sides[side] = [0.0] * 4
        for slot, w in active.items():
            self.sides[side][slot] = w
        base = tree_duration * 1.0  # one motion set at weight 1
        if base == 0.0:
            base = 1.0
        modifier = p["speed"] if state == 0 else 1.0
        speed = abs(1.0) * modifier * 1.0
        duration = math.inf if speed == 0.0 else base / abs(speed)
        stored = self.times[side]
        if side == "next" and entering:
            new = (0.0 if math.isinf(duration) else self.goto_seconds / duration) + self.goto_offset
            self.goto_seconds = 0.0
            self.goto_pending = False
        else:
            new = stored + speed * dt / base
        self.times[side] = new
        self.durations[side] = duration
        # Writes defaults: the snapshot keeps weight 0.
        self.sides[side][3] = 0.0

    def test_transition(self, state, old, new, p):
        """(passes, overshoot) of the state's one transition."""
        if state == 0:
            return (p["go"], 0.0)  # a condition, no exit time
        e = 0.8
        k = math.floor(old)
        if old - k < e <= new - k:
            return (True, (new - k) - e)
        k2 = math.floor(new)
        if k2 != k and old - k2 < e <= new - k2:
            return (True, (new - k2) - e)
        return (False, 0.0)

    def step(self, dt, p):
        if self.clean:
            self.sides["current"] = self.sides["next"]
            self.sides["next"] = [0.0] * 4
            self.clean = False
        self.state_weights = [1.0, 0.0]
        old = self.times["current"]
        self.advance("current", self.current, p, dt, False)
        new = self.times["current"]
        started = False
        last_passed = False
        overshoot = 0.0
        if not self.in_transition:
            # Pass 0: no any-state transitions. Pass 1: the current state's one transition.
            passed, shoot = self.test_transition(self.current, old, new, p)
            last_passed, overshoot = passed, shoot
            destination = 1 - self.current
            if passed:
                started = True
                self.in_transition = True
                self.next = destination
                if self.current == 0:
                    self.t_duration, self.fixed = 0.3, False
                else:
                    self.t_duration, self.fixed = 0.2, True
                self.t_time = 0.0
                self.goto_pending = True
                self.goto_offset = 0.0
                d = self.durations["current"]
                self.goto_seconds = 0.0 if math.isinf(d) else shoot * d
        if not self.in_transition:
            return
        D = dt
        d = self.durations["current"]
        if self.fixed:
            scale = 1.0 if math.isinf(d) else d
            delta = D
        else:
            scale = 1.0
            delta = D if d == 0.0 else D / d
        if last_passed:
            delta = 0.0
        self.t_time += 1.0 if self.t_duration == 0.0 else (scale * overshoot + delta) / self.t_duration
        t = min(max(self.t_time, 0.0), 1.0)
        self.advance("next", self.next, p, dt, started)
        next_count = sum(1 for w in self.sides["next"] if w > 0.0)
        current_count = sum(1 for w in self.sides["current"] if w > 0.0)
        if current_count == 0 and next_count != 0:
            next_weight = 1.0
        elif next_count == 0 and current_count != 0:
            next_weight = 0.0
        else:
            next_weight = t
        self.state_weights = [1.0 - next_weight, next_weight]
        if self.t_time >= 1.0:
            self.current = self.next
            self.times["current"] = self.times["next"]
            self.durations["current"] = self.durations["next"]
            self.in_transition = False
            self.t_time = 0.0
            self.clean = True


def main():
    mode, source, target = sys.argv[1:4]
    if mode != "steps":
        sys.exit("unknown mode " + mode)
    with open(source) as stream:
        seed, count = (int(w) for w in stream.read().split())
    rng = random.Random(seed)
    model = Model()
    p = {"blend": 0.3, "go": False, "speed": 1.0}
    out = []
    for _ in range(count):
        dt = float(f32(rng.uniform(0.005, 0.08)))
        if rng.random() < 0.2:
            p["blend"] = float(f32(rng.uniform(-0.2, 1.2)))
        if rng.random() < 0.15:
            p["speed"] = float(f32(rng.uniform(0.4, 1.6)))
        if rng.random() < 0.1:
            p["go"] = not p["go"]
        model.step(dt, p)
        m = model
        out.append(" ".join([bits(dt), bits(p["blend"]), "%d" % p["go"], bits(p["speed"]),
                             "%d %d %d" % (m.current, m.in_transition, m.next if m.in_transition else -1),
                             "%.9g %.9g %.9g" % (m.t_time, m.times["current"], m.times["next"] if m.in_transition else 0.0)]
                            + ["%.9g" % w for w in m.sides["current"] + m.sides["next"]]
                            + ["%.9g %.9g" % tuple(m.state_weights)]))
    with open(target, "w") as result:
        result.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
