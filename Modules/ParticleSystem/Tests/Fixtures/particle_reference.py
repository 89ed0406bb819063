"""A NumPy model of the particle store's steps, grown with the particle code.

Usage:
  particle_reference.py sweep <input> <output>
      input: one case a line: <start> <keep trails 0|1> <count> <age>*count <trail count>*count
      output: one line a case: the original slot of every survivor, in slot order.
  The sweep of expired particles: from the group of four holding <start>, each group's
  particles whose age (float32) is above 100 and whose index is below the current count (and,
  when trails keep particles, whose trail count is 0) are removed highest slot first, each by
  copying the last particle into its slot and dropping the count; then the group is examined
  again, until it holds none.
"""
import sys

import numpy as np


def sweep(start, keep_trails, ages, trails):
    ages = np.array(ages, dtype=np.float32)
    trails = list(trails)
    slots = list(range(len(ages)))
    count = len(ages)
    group = start - start % 4
    while group < count:
        while True:
            removed = False
            for lane in (3, 2, 1, 0):
                index = group + lane
                if index < start or index >= count or not ages[index] > np.float32(100.0):
                    continue
                if keep_trails and trails[index] != 0:
                    continue
                last = count - 1
                ages[index] = ages[last]
                trails[index] = trails[last]
                slots[index] = slots[last]
                count -= 1
                removed = True
            if not removed:
                break
        group += 4
    return slots[:count]


def main():
    if sys.argv[1] != "sweep":
        sys.exit("unknown mode")
    out = []
    with open(sys.argv[2]) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            start, keep, count = int(words[0]), int(words[1]), int(words[2])
            ages = [float(w) for w in words[3 : 3 + count]]
            trails = [int(w) for w in words[3 + count : 3 + 2 * count]]
            out.append(" ".join(str(s) for s in sweep(start, keep, ages, trails)))
    with open(sys.argv[3], "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
