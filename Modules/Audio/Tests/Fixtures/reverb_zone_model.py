#!/usr/bin/python3
"""The shared reverb's properties as reverb zones shape them by the listener's place.

Usage: reverb_zone_model.py
Prints "<case> <listener x> <room mB> <decay time s> <reverb mB> <active 0/1>" per case.

A zone's weight at the listener is 1 within its inner radius, 0 beyond its outer one and linear
between. The properties of the zones of weight above 0 are averaged by weight; for a total
weight W below 1 the room level falls by 2000 log10(W) mB; with no weight the reverb is off.
Zone a: centre x = 0, radii 2 and 6, room -500, decay 4 s, reverb 0; zone b: centre x = 8,
radii 3 and 5, room -2500, decay 1 s, reverb -1000 (the test's zones).
"""
import numpy as np

ZONES = [(0.0, 2.0, 6.0, -500.0, 4.0, 0.0), (8.0, 3.0, 5.0, -2500.0, 1.0, -1000.0)]
CASES = [("inside_a", 1.0), ("shells_meet", 4.0), ("overlap", 5.0), ("fading", 3.5), ("outside", 20.0)]

for name, x in CASES:
    weights = []
    for centre, inner, outer, room, decay, reverb in ZONES:
        d = abs(x - centre)
        weights.append(1.0 if d <= inner else 0.0 if d >= outer else (outer - d) / (outer - inner))
    w = np.array(weights)
    total = w.sum()
    if total <= 0:
        print(f"{name} {x} 0 0 0 0")
        continue
    fields = np.array([z[3:] for z in ZONES])
    room, decay, reverb = (w @ fields) / total
    if total < 1:
        room += 2000 * np.log10(total)
    print(f"{name} {x} {room:.6f} {decay:.6f} {reverb:.6f} 1")
