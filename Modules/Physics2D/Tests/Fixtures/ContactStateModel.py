#!/usr/bin/env python3
"""A transcription of the contact map's state table for one collider pair, driven by random
sequences of solver reports, independent of the engine:

    ContactStateModel.py <seed> <sequences>

prints, per sequence, a line "seq <trigger>", its operations one a line ("B k" begin of solver
contact k, "E k" its end, "S k" its pre-solve, "R" the start of a rebuild, "F a" a contact pass
with the pair's bodies awake (1) or asleep (0)) and then "want <log>": for every pass the events
it sends, "F:" then "state/k,k,..." per event (the solver contacts of its point records, sorted),
and finally the entry "end:state/count/k,k,..." or "end:none".
"""

import random
import sys

ENTER, EXIT, ENTER_EXIT, STAY = 1, 2, 3, 4


class Entry:
    def __init__(self):
        self.state = ENTER
        self.count = 1
        self.records = []  # [contact, removed]
        self.rebuilding = False


def find(entry, k):
    for i, record in enumerate(entry.records):
        if record[0] == k:
            return i
    return -1


def remove_at(entry, i):
    entry.records[i] = entry.records[-1]
    entry.records.pop()


def listing(records):
    return ",".join(str(k) for k in sorted(r[0] for r in records))


def run(rng, trigger, log):
    entry = None
    touching = set()
    ops = []
    for _ in range(rng.randint(4, 30)):
        choice = rng.random()
        free = [k for k in range(3) if k not in touching]
        if choice < 0.3 and free:
            k = rng.choice(free)
            ops.append("B %d" % k)
            touching.add(k)
            if entry is not None:
                entry.count += 1
                if not entry.rebuilding:
                    if entry.state == ENTER_EXIT:
                        entry.state = ENTER
                    elif entry.state == EXIT:
                        entry.state = STAY
            else:
                entry = Entry()
        elif choice < 0.55 and touching:
            k = rng.choice(sorted(touching))
            ops.append("E %d" % k)
            touching.discard(k)
            entry.count -= 1
            if not trigger:
                i = find(entry, k)
                if i >= 0:
                    if entry.state in (ENTER, ENTER_EXIT):
                        entry.records[i][1] = True
                    else:
                        remove_at(entry, i)
            if entry.count == 0 and not entry.rebuilding:
                if entry.state == ENTER:
                    entry.state = ENTER_EXIT
                elif entry.state == STAY:
                    entry.state = EXIT
        elif choice < 0.7 and touching and not trigger:
            k = rng.choice(sorted(touching))
            ops.append("S %d" % k)
            if find(entry, k) < 0:
                entry.records.append([k, False])
        elif choice < 0.75 and entry is not None:
            ops.append("R")
            entry.rebuilding = True
            entry.state = STAY
        else:
            awake = rng.randint(0, 1)
            ops.append("F %d" % awake)
            events = []
            if entry is not None:
                if entry.rebuilding:
                    entry.rebuilding = False
                    if entry.count == 0:
                        entry.state = EXIT
                appended = entry.state != STAY or awake == 1
                if appended:
                    events.append([entry.state, listing(entry.records)])
                if entry.count != len(entry.records):
                    for i in range(len(entry.records) - 1, -1, -1):
                        if entry.records[i][1]:
                            remove_at(entry, i)
                if entry.state == ENTER:
                    entry.state = STAY
                elif entry.state == EXIT:
                    entry = None
                elif entry.state == ENTER_EXIT:
                    events[-1][0] = ENTER
                    events.append([EXIT, ""])
                    entry = None
            log.append("F:" + ";".join("%d/%s" % (state, points) for state, points in events))
    if entry is None:
        log.append("end:none")
    else:
        log.append("end:%d/%d/%s" % (entry.state, entry.count, listing(entry.records)))
    return ops


def main(seed, count):
    rng = random.Random(seed)
    out = []
    for _ in range(count):
        trigger = rng.random() < 0.2
        log = []
        ops = run(rng, trigger, log)
        out.append("seq %d" % (1 if trigger else 0))
        out.extend(ops)
        out.append("want " + " ".join(log))
    print("\n".join(out))


if __name__ == "__main__":
    main(int(sys.argv[1]), int(sys.argv[2]))
