#!/usr/bin/env python3
"""An independent writer of the binary stream of an animator controller blob (the pair
"m_ControllerSize" and "m_Controller"), for the controller constant tests and fuzz seeds.

    ControllerStreamWriter.py stream <input> <output>
    ControllerStreamWriter.py memory <input> <output>

The input holds one seed per line. For each seed a random, consistent controller is made (layers
with masks, state machines with states, transitions, conditions, selectors, blend trees with
every node kind, values with their defaults) and two things are written: a line "hex <bytes>"
with its stream, then its dump, one line per record, ending with "end". The memory mode writes,
after each "hex" line, a line "memory <bytes>": the binary stream of the controller memory a
fresh creation gives that controller (layer weights from the layers' default weights, the
default values, per state machine its default state and zero motion-set weights). Floats are dumped as the
eight hex digits of their bits, lists comma-separated ("-" when empty).
"""

import random
import struct
import sys


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def bits(value):
    return "%08x" % struct.unpack("<I", struct.pack("<f", value))[0]


def listed(items):
    return ",".join(items) if items else "-"


class Stream:
    def __init__(self):
        self.data = bytearray()

    def u32(self, value):
        self.data += struct.pack("<I", value & 0xFFFFFFFF)

    def i32(self, value):
        self.data += struct.pack("<i", value)

    def f(self, value):
        self.data += struct.pack("<f", value)

    def byte(self, value):
        self.data += struct.pack("<B", 1 if value else 0)

    def align(self):
        while len(self.data) % 4:
            self.data += b"\0"


class Maker:
    def __init__(self, seed):
        self.r = random.Random(seed)

    def id(self):
        return self.r.choice([0, 0xFFFFFFFF, self.r.getrandbits(32)])

    def flt(self):
        return f32(self.r.choice([0.0, 1.0, -0.5, self.r.uniform(-10, 10)]))

    def flag(self):
        return self.r.random() < 0.5

    def condition(self):
        return {"mode": self.r.randint(1, 7), "event": self.id(), "threshold": self.flt(), "exit": self.flt()}

    def conditions(self):
        return [self.condition() for _ in range(self.r.randint(0, 3))]

    def transition(self):
        return {"conditions": self.conditions(), "dest": self.r.randint(0, 5), "full": self.id(), "id": self.id(),
                "user": self.id(), "dur": self.flt(), "off": self.flt(), "exit": self.flt(), "hasexit": self.flag(),
                "fixed": self.flag(), "source": self.r.randint(0, 4), "ordered": self.flag(), "self": self.flag()}

    def node(self, index, count, kind):
        # Children come after the node and stay inside the tree.
        later = list(range(index + 1, count))
        node = {"type": 0, "event": self.id(), "eventy": self.id(), "children": [], "clip": 0xFFFFFFFF,
                "dur": self.flt(), "cycle": self.flt(), "mirror": self.flag(), "t1": [], "pos": [], "mag": [],
                "pair": [], "pairinv": [], "neighbours": [], "direct": [], "normalized": self.flag()}
        if kind == "leaf" or not later:
            node["clip"] = self.r.randint(0, 40)
            return node
        children = sorted(self.r.sample(later, self.r.randint(1, min(3, len(later)))))
        n = len(children)
        node["children"] = children
        node["type"] = {"1d": 0, "simple": 1, "freeform": 2, "cartesian": 3, "direct": 4}[kind]
        if kind == "1d":
            node["t1"] = sorted(self.flt() for _ in range(n))
        elif kind == "direct":
            node["direct"] = [self.id() for _ in range(n)]
        else:
            node["pos"] = [(self.flt(), self.flt()) for _ in range(n)]
            if kind != "simple":
                node["mag"] = [self.flt() for _ in range(n)] if kind == "freeform" else []
                node["pair"] = [(self.flt(), self.flt()) for _ in range(n * n)]
                node["pairinv"] = [self.flt() for _ in range(n * n)]
                node["neighbours"] = [[self.r.randrange(n) for _ in range(self.r.randint(0, 2))] for _ in range(n)]
        return node

    def tree(self):
        count = self.r.randint(1, 6)
        kinds = ["1d", "simple", "freeform", "cartesian", "direct"]
        return [self.node(j, count, "leaf" if j == count - 1 else self.r.choice(kinds + ["leaf"])) for j in range(count)]

    def state(self, motion_sets):
        trees = [self.tree() for _ in range(self.r.randint(0, 2))]
        indices = [self.r.choice([-1] + list(range(len(trees)))) for _ in range(motion_sets)]
        state = {"transitions": [self.transition() for _ in range(self.r.randint(0, 2))], "indices": indices, "trees": trees}
        for key in ("name", "path", "full", "tag", "speedp", "mirrorp", "cyclep", "timep"):
            state[key] = self.id()
        state.update({"speed": self.flt(), "cycle": self.flt(), "ik": self.flag(), "wdv": self.flag(), "loop": self.flag(),
                      "mirror": self.flag()})
        return state

    def machine(self):
        motion_sets = self.r.randint(1, 3)
        states = [self.state(motion_sets) for _ in range(self.r.randint(1, 3))]
        selectors = [{"transitions": [{"dest": self.r.randint(0, 5), "conditions": self.conditions()}
                                      for _ in range(self.r.randint(0, 2))],
                      "full": self.id(), "entry": self.flag()} for _ in range(self.r.randint(0, 2))]
        return {"states": states, "any": [self.transition() for _ in range(self.r.randint(0, 2))], "selectors": selectors,
                "default": self.r.randrange(len(states)), "motionsets": motion_sets}

    def controller(self):
        machines = [self.machine() for _ in range(self.r.randint(1, 3))]
        layers = []
        for _ in range(self.r.randint(1, 3)):
            m = self.r.randrange(len(machines))
            layers.append({"sm": m, "ms": self.r.randrange(machines[m]["motionsets"]),
                           "body": [self.r.getrandbits(32) for _ in range(3)],
                           "mask": [(self.id(), self.flt()) for _ in range(self.r.randint(0, 3))],
                           "binding": self.id(), "mode": self.r.randint(0, 1), "weight": self.flt(), "ik": self.flag(),
                           "synced": self.flag()})
        counts = {kind: self.r.randint(0, 3) for kind in ("pos", "quat", "scale", "float", "int", "bool")}
        kinds = {"pos": 6, "quat": 7, "scale": 8, "float": 1, "int": 3}
        values = []
        for kind, code in kinds.items():
            for i in range(counts[kind]):
                values.append((self.id(), code, i))
        for i in range(counts["bool"]):
            values.append((self.id(), self.r.choice([4, 9]), i))
        self.r.shuffle(values)
        defaults = {"pos": [(self.flt(), self.flt(), self.flt()) for _ in range(counts["pos"])],
                    "quat": [(self.flt(), self.flt(), self.flt(), self.flt()) for _ in range(counts["quat"])],
                    "scale": [(self.flt(), self.flt(), self.flt()) for _ in range(counts["scale"])],
                    "float": [self.flt() for _ in range(counts["float"])],
                    "int": [self.r.randint(-1000, 1000) for _ in range(counts["int"])],
                    "bool": [self.flag() for _ in range(counts["bool"])]}
        return {"size": self.r.randint(0, 4096), "layers": layers, "machines": machines, "values": values,
                "defaults": defaults}


def write_conditions(s, conditions):
    s.i32(len(conditions))
    for c in conditions:
        s.u32(c["mode"]), s.u32(c["event"]), s.f(c["threshold"]), s.f(c["exit"])


def write_transition(s, t):
    write_conditions(s, t["conditions"])
    for key in ("dest", "full", "id", "user"):
        s.u32(t[key])
    for key in ("dur", "off", "exit"):
        s.f(t[key])
    s.byte(t["hasexit"]), s.byte(t["fixed"]), s.align()
    s.i32(t["source"]), s.byte(t["ordered"]), s.byte(t["self"]), s.align()


def write_node(s, n):
    s.u32(n["type"]), s.u32(n["event"]), s.u32(n["eventy"])
    s.i32(len(n["children"]))
    for c in n["children"]:
        s.u32(c)
    s.i32(len(n["t1"]))
    for t in n["t1"]:
        s.f(t)
    s.i32(len(n["pos"]))
    for x, y in n["pos"]:
        s.f(x), s.f(y)
    s.i32(len(n["mag"]))
    for m in n["mag"]:
        s.f(m)
    s.i32(len(n["pair"]))
    for x, y in n["pair"]:
        s.f(x), s.f(y)
    s.i32(len(n["pairinv"]))
    for m in n["pairinv"]:
        s.f(m)
    s.i32(len(n["neighbours"]))
    for neighbours in n["neighbours"]:
        s.i32(len(neighbours))
        for k in neighbours:
            s.u32(k)
    s.i32(len(n["direct"]))
    for d in n["direct"]:
        s.u32(d)
    s.byte(n["normalized"]), s.align()
    s.u32(n["clip"]), s.f(n["dur"]), s.f(n["cycle"]), s.byte(n["mirror"]), s.align()


def write_state(s, st):
    s.i32(len(st["transitions"]))
    for t in st["transitions"]:
        write_transition(s, t)
    s.i32(len(st["indices"]))
    for i in st["indices"]:
        s.i32(i)
    s.i32(len(st["trees"]))
    for tree in st["trees"]:
        s.i32(len(tree))
        for n in tree:
            write_node(s, n)
    for key in ("name", "path", "full", "tag", "speedp", "mirrorp", "cyclep", "timep"):
        s.u32(st[key])
    s.f(st["speed"]), s.f(st["cycle"])
    for key in ("ik", "wdv", "loop", "mirror"):
        s.byte(st[key])
    s.align()


def write_controller(c):
    s = Stream()
    s.u32(c["size"])
    s.i32(len(c["layers"]))
    for l in c["layers"]:
        s.u32(l["sm"]), s.u32(l["ms"])
        for w in l["body"]:
            s.u32(w)
        s.i32(len(l["mask"]))
        for h, w in l["mask"]:
            s.u32(h), s.f(w)
        s.u32(l["binding"]), s.i32(l["mode"]), s.f(l["weight"]), s.byte(l["ik"]), s.byte(l["synced"]), s.align()
    s.i32(len(c["machines"]))
    for m in c["machines"]:
        s.i32(len(m["states"]))
        for st in m["states"]:
            write_state(s, st)
        s.i32(len(m["any"]))
        for t in m["any"]:
            write_transition(s, t)
        s.i32(len(m["selectors"]))
        for sel in m["selectors"]:
            s.i32(len(sel["transitions"]))
            for t in sel["transitions"]:
                s.u32(t["dest"])
                write_conditions(s, t["conditions"])
            s.u32(sel["full"]), s.byte(sel["entry"]), s.align()
        s.u32(m["default"]), s.u32(m["motionsets"])
    s.i32(len(c["values"]))
    for v in c["values"]:
        for word in v:
            s.u32(word)
    d = c["defaults"]
    for kind in ("pos", "quat", "scale"):
        s.i32(len(d[kind]))
        for vector in d[kind]:
            for component in vector:
                s.f(component)
    s.i32(len(d["float"]))
    for value in d["float"]:
        s.f(value)
    s.i32(len(d["int"]))
    for value in d["int"]:
        s.i32(value)
    s.i32(len(d["bool"]))
    for value in d["bool"]:
        s.byte(value)
    s.align()
    return bytes(s.data)


def write_memory(c):
    s = Stream()
    s.i32(len(c["machines"]))
    for m in c["machines"]:
        s.i32(m["motionsets"])
        for _ in range(m["motionsets"]):
            s.f(0.0)
        # Current, next, exit and interrupted state; transition index and source; type.
        s.u32(m["default"]), s.u32(0), s.u32(0), s.u32(0), s.i32(-1), s.i32(-1), s.u32(1)
        for _ in range(17):
            s.f(0.0)
        for _ in range(7):
            s.byte(False)
        s.align()
    s.i32(len(c["layers"]))
    for l in c["layers"]:
        s.f(l["weight"])
    d = c["defaults"]
    for kind in ("pos", "quat", "scale"):
        s.i32(len(d[kind]))
        for vector in d[kind]:
            for component in vector:
                s.f(component)
    s.i32(len(d["float"]))
    for value in d["float"]:
        s.f(value)
    s.i32(len(d["int"]))
    for value in d["int"]:
        s.i32(value)
    s.i32(len(d["bool"]))
    for value in d["bool"]:
        s.byte(value)
    s.align()
    # First evaluation pending, not in playback; nothing after the last byte.
    s.i32(0)
    s.byte(False)
    return bytes(s.data)


def flag(value):
    return "1" if value else "0"


def dump_conditions(lines, prefix, conditions):
    for i, c in enumerate(conditions):
        lines.append("condition %s.%d mode=%d event=%d threshold=%s exit=%s" % (
            prefix, i, c["mode"], c["event"], bits(c["threshold"]), bits(c["exit"])))


def dump_transition(lines, prefix, t):
    lines.append("transition %s dest=%d full=%d id=%d user=%d dur=%s off=%s exit=%s hasexit=%s fixed=%s source=%d "
                 "ordered=%s self=%s" % (prefix, t["dest"], t["full"], t["id"], t["user"], bits(t["dur"]), bits(t["off"]),
                                         bits(t["exit"]), flag(t["hasexit"]), flag(t["fixed"]), t["source"],
                                         flag(t["ordered"]), flag(t["self"])))
    dump_conditions(lines, prefix, t["conditions"])


def dump_controller(c):
    lines = ["controller size=%d layers=%d machines=%d" % (c["size"], len(c["layers"]), len(c["machines"]))]
    for i, l in enumerate(c["layers"]):
        lines.append("layer %d sm=%d ms=%d body=%s mask=%s binding=%d mode=%d weight=%s ik=%s synced=%s" % (
            i, l["sm"], l["ms"], listed(["%d" % w for w in l["body"]]),
            listed(["%d/%s" % (h, bits(w)) for h, w in l["mask"]]), l["binding"], l["mode"], bits(l["weight"]),
            flag(l["ik"]), flag(l["synced"])))
    for m_index, m in enumerate(c["machines"]):
        lines.append("machine %d default=%d motionsets=%d" % (m_index, m["default"], m["motionsets"]))
        for s_index, st in enumerate(m["states"]):
            prefix = "%d.%d" % (m_index, s_index)
            lines.append("state %s ids=%s speed=%s cycle=%s ik=%s wdv=%s loop=%s mirror=%s indices=%s" % (
                prefix, listed(["%d" % st[k] for k in ("name", "path", "full", "tag", "speedp", "mirrorp", "cyclep", "timep")]),
                bits(st["speed"]), bits(st["cycle"]), flag(st["ik"]), flag(st["wdv"]), flag(st["loop"]), flag(st["mirror"]),
                listed(["%d" % i for i in st["indices"]])))
            for t_index, t in enumerate(st["transitions"]):
                dump_transition(lines, "%s.%d" % (prefix, t_index), t)
            for b_index, tree in enumerate(st["trees"]):
                for j, n in enumerate(tree):
                    lines.append(
                        "node %s.%d.%d type=%d event=%d eventy=%d children=%s clip=%d dur=%s cycle=%s mirror=%s t1=%s pos=%s "
                        "mag=%s pair=%s pairinv=%s neighbours=%s direct=%s normalized=%s" % (
                            prefix, b_index, j, n["type"], n["event"], n["eventy"], listed(["%d" % k for k in n["children"]]),
                            n["clip"], bits(n["dur"]), bits(n["cycle"]), flag(n["mirror"]), listed([bits(t) for t in n["t1"]]),
                            listed(["%s/%s" % (bits(x), bits(y)) for x, y in n["pos"]]), listed([bits(v) for v in n["mag"]]),
                            listed(["%s/%s" % (bits(x), bits(y)) for x, y in n["pair"]]),
                            listed([bits(v) for v in n["pairinv"]]),
                            listed([listed(["%d" % k for k in ns]).replace(",", ";") for ns in n["neighbours"]]),
                            listed(["%d" % d for d in n["direct"]]), flag(n["normalized"])))
        for t_index, t in enumerate(m["any"]):
            dump_transition(lines, "%d.any.%d" % (m_index, t_index), t)
        for k, sel in enumerate(m["selectors"]):
            lines.append("selector %d.%d full=%d entry=%s" % (m_index, k, sel["full"], flag(sel["entry"])))
            for t_index, t in enumerate(sel["transitions"]):
                lines.append("selectortransition %d.%d.%d dest=%d" % (m_index, k, t_index, t["dest"]))
                dump_conditions(lines, "%d.sel%d.%d" % (m_index, k, t_index), t["conditions"])
    for i, (value_id, code, index) in enumerate(c["values"]):
        lines.append("value %d id=%d type=%d index=%d" % (i, value_id, code, index))
    d = c["defaults"]
    lines.append("defaults pos=%s quat=%s scale=%s float=%s int=%s bool=%s" % (
        listed(["/".join(bits(x) for x in v) for v in d["pos"]]), listed(["/".join(bits(x) for x in v) for v in d["quat"]]),
        listed(["/".join(bits(x) for x in v) for v in d["scale"]]), listed([bits(v) for v in d["float"]]),
        listed(["%d" % v for v in d["int"]]), listed([flag(v) for v in d["bool"]])))
    lines.append("end")
    return lines


def main():
    mode, source, target = sys.argv[1:4]
    if mode not in ("stream", "memory"):
        sys.exit("unknown mode " + mode)
    out = []
    with open(source) as seeds:
        for line in seeds:
            if not line.strip():
                continue
            controller = Maker(int(line)).controller()
            out.append("hex " + write_controller(controller).hex())
            if mode == "memory":
                out.append("memory " + write_memory(controller).hex())
            else:
                out.extend(dump_controller(controller))
    with open(target, "w") as result:
        result.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
