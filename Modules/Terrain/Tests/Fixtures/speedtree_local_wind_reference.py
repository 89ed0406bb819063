#!/usr/bin/env python3
"""An independent port of the local wind manager over the SpeedTree wind port
(speedtree_wind_reference.py) and the wind zone model (Modules/Wind/Tests/Fixtures/
wind_zone_reference.py): registered winds, the global force cache, the choice of a tree's wind
(shared, a private record made when a sphere zone reaches the tree and released once it has
settled, or none), the trees' time records, the frame step and the wind property sets.

    speedtree_local_wind_reference.py <input> [norelease]
        input lines (floats as the hex of their bits):
            "zone" mode position(3) forward(3) radius main turbulence magnitude frequency
            "asset" then a params line's fields as speedtree_wind_reference.py reads them
            "tree" asset reduced                       (indices in order of appearance; 0/1)
            "frame" time                               (the frame step at that time; before
                                                        any asset it only sets the clock)
            "resync" tree                              (the tree's next advance takes the phases)
            "look" tree centre(3) extent(3)            (the tree refreshes its wind)
            "treelook" tree time centre(3) extent(3)   (a Tree component's refresh at its clock's
                                                        time: a second one at the same time
                                                        looks nothing up and repeats its row)
        output: one line per look: the wind used (0 none, 1 the shared wind, 2 a private
            record), the property set's 61 or 13 floats, then the time record's last time,
            resynchronise flag (0/1) and ten phases.
        norelease never releases a private record (the negative control).
"""
import copy
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "Wind", "Tests", "Fixtures"))
import speedtree_wind_reference as stw  # noqa: E402
import wind_zone_reference as zones_model  # noqa: E402

F = np.float32
ZERO = F(0)
ONE = F(1)


def transitioning(wind):
    for i in range(3):
        if np.abs(wind.direction[i] - wind.target[i]) > F(1e-6):
            return True
    return np.abs(wind.strength - wind.target_strength) > F(1e-6)


def set_input(wind, force):
    length = np.sqrt(force[0] * force[0] + force[1] * force[1] + force[2] * force[2])
    if length > F(1e-6):
        wind.set([force[i] / length for i in range(3)], length)
    else:
        wind.set(list(wind.target), ZERO)


class TimeRecord:
    def __init__(self):
        self.last = ZERO
        self.resync = False
        self.phases = [ZERO] * 10


class Manager:
    def __init__(self, zones, release):
        self.zones = zones
        self.release = release
        self.registered = []  # [wind, needs update]
        self.records = []
        self.cache_valid = False
        self.cache_time = ZERO
        self.force = [ZERO, ZERO, ZERO]
        self.last = ZERO

    def global_force(self):
        if not self.cache_valid or self.cache_time != self.last:
            self.force = zones_model.direction_sum(self.zones, [ZERO] * 3, [ZERO] * 3, 0)
            self.cache_time = self.last
            self.cache_valid = True
        return self.force

    def local_force(self, bounds):
        return zones_model.direction_sum(self.zones, bounds[0], bounds[1], 1)

    def register(self, wind):
        wind.advance(False, float(self.last))
        self.registered.append([wind, False])

    def wind_for_tree(self, bounds, tree, asset):
        g = list(self.global_force())
        entry = None
        for candidate in self.registered:
            if candidate[0] is asset:
                entry = candidate
        if entry is not None:
            w = entry[0]
            if w.target_strength == ZERO and not transitioning(w) and g == [ZERO, ZERO, ZERO]:
                entry = None
            else:
                entry[1] = True
        shared = entry[0] if entry is not None else None
        p = self.local_force(bounds)
        if tree["slot"] is None:
            if p == [ZERO, ZERO, ZERO]:
                return shared
            if entry is not None:
                wind = copy.deepcopy(entry[0])
            else:
                wind = stw.Wind(asset.p, asset.options, False)
                wind.advance(True, float(self.last))
            record = {"bounds": bounds, "wind": wind, "needs": False}
            set_input(wind, [g[i] + p[i] for i in range(3)])
            self.records.append(record)
            tree["slot"] = record
        record = tree["slot"]
        record["bounds"] = bounds
        w = record["wind"]
        gap = [g[i] - w.target[i] * w.target_strength for i in range(3)]
        if self.release and not transitioning(w) and gap[0] * gap[0] + gap[1] * gap[1] + gap[2] * gap[2] <= F(1e-5) * F(1e-5):
            self.records.remove(record)
            tree["slot"] = None
            return shared
        record["needs"] = True
        return w

    def update_tree_wind(self, tree, bounds, asset):
        w = self.wind_for_tree(bounds, tree, asset)
        time = tree["time"]
        if w is None:
            tree["time"] = TimeRecord()
            return None
        if time.last != self.last:
            time.last = self.last
            if time.resync:
                time.phases = list(w.phases)
                time.resync = False
            else:
                time.phases = [time.phases[k] + w.deltas[k] for k in range(10)]
        return w

    def update(self, t):
        g = self.global_force()
        for entry in self.registered:
            if entry[1]:
                set_input(entry[0], g)
                entry[0].advance(True, float(t))
                entry[1] = False
            else:
                entry[0].last = float(t)
        for record in self.records:
            if record["needs"]:
                p = self.local_force(record["bounds"])
                set_input(record["wind"], [g[i] + p[i] for i in range(3)])
                record["wind"].advance(True, float(t))
                record["needs"] = False
            else:
                record["wind"].last = float(t)
        self.last = t


PHASE_SLOTS = [(1, 0), (2, 0), (2, 2), (8, 0), (9, 0), (10, 2), (11, 0), (12, 0), (13, 2), (14, 0)]


def properties(wind, time, reduced):
    if wind is None:
        return [ZERO] * (13 if reduced else 61)
    v = [list(vector) for vector in wind.values]
    if reduced:
        global_vector = list(v[1])
        global_vector[0] = ZERO
        return [ONE] + v[0] + global_vector + v[6]
    for k, (vector, component) in enumerate(PHASE_SLOTS):
        v[vector][component] = time.phases[k]
    return [ONE] + [x for vector in v for x in vector]


def main():
    release = not (len(sys.argv) > 2 and sys.argv[2] == "norelease")
    zones = []
    assets = []
    trees = []
    manager = None
    out = []
    for line in open(sys.argv[1]):
        fields = line.split()
        if not fields:
            continue
        kind = fields[0]
        if kind == "zone":
            values = [stw.from_hex(x) for x in fields[2:]]
            zones.append({"mode": int(fields[1]), "position": values[0:3], "forward": values[3:6], "radius": values[6],
                          "main": values[7], "turbulence": values[8], "magnitude": values[9], "frequency": values[10]})
        elif kind == "asset":
            if manager is None:
                manager = Manager(zones, release)
            params = [stw.from_hex(x) for x in fields[1:338]]
            options = [x == "1" for x in fields[338:366]]
            wind = stw.Wind(stw.parse_params(params), options, False)
            manager.register(wind)
            assets.append(wind)
        elif kind == "tree":
            trees.append({"asset": int(fields[1]), "reduced": fields[2] == "1", "slot": None, "time": TimeRecord()})
        elif kind == "frame":
            if manager is None:
                manager = Manager(zones, release)
            manager.update(stw.from_hex(fields[1]))
        elif kind == "resync":
            trees[int(fields[1])]["time"].resync = True
        elif kind in ("look", "treelook"):
            tree = trees[int(fields[1])]
            if kind == "treelook":
                time_value = stw.from_hex(fields[2])
                fields = fields[:2] + fields[3:]
                if tree.get("gate") == time_value:
                    out.append(tree["row"])
                    continue
                tree["gate"] = time_value
            values = [stw.from_hex(x) for x in fields[2:8]]
            asset = assets[tree["asset"]]
            w = manager.update_tree_wind(tree, (values[0:3], values[3:6]), asset)
            used = 0 if w is None else 1 if w is asset else 2
            row = [used] + [stw.to_hex(x) for x in properties(w, tree["time"], tree["reduced"])]
            time = tree["time"]
            row += [stw.to_hex(time.last), 1 if time.resync else 0] + [stw.to_hex(x) for x in time.phases]
            tree["row"] = " ".join(str(x) for x in row)
            out.append(tree["row"])
    print("\n".join(out))


if __name__ == "__main__":
    with np.errstate(all="ignore"):
        main()
