#!/usr/bin/python3
"""A model of the audio sample ring: 32-bit byte counters that wrap, a power-of-two byte buffer,
whole frames only, and the tail before the buffer's end skipped by the writer when less than a
frame fits there (and by the reader in the same way).

Prints random cases of writes and reads, one line per operation with the expected result and
counters, then the buffer's bytes as hex:
  case <capacity> <channels> <start>
  W <samples> <written> <write> <read>          source values: op * 1000 + i
  R <samples> <read> <write> <read> <values...>
  B <hex of the whole buffer>
"""
import sys

import numpy as np

WRAP = 1 << 32


class Ring:
    def __init__(self, capacity, start):
        self.capacity = capacity
        self.data = np.zeros(capacity, dtype=np.uint8)
        self.read = start % WRAP
        self.write = start % WRAP

    def free(self):
        return (self.capacity + self.read - self.write) % WRAP

    def write_samples(self, samples, channels):
        frame = 4 * channels
        src = np.asarray(samples, dtype=np.float32).view(np.uint8)
        nbytes = len(samples) * 4
        index = self.write % self.capacity
        span = min(self.free(), self.capacity - index, nbytes)
        len1 = span // frame * frame
        self.data[index:index + len1] = src[:len1]
        if len1 == nbytes:
            self.write = (self.write + len1) % WRAP
            return len1 // 4
        self.write = (self.write + span) % WRAP
        index2 = self.write % self.capacity
        span2 = min(self.free(), self.capacity - index2, nbytes - len1)
        copied = span2 // frame * frame
        self.data[index2:index2 + copied] = src[len1:len1 + copied]
        if copied > 0:
            self.write = (self.write + copied) % WRAP
            return (len1 + copied) // 4
        self.write = (self.write + span2) % WRAP
        return len1 // 4

    def read_samples(self, count, channels):
        frame = 4 * channels
        wanted = count // channels * frame
        out = bytearray()
        for _ in range(2):
            if len(out) >= wanted:
                break
            index = self.read % self.capacity
            tail = self.capacity - index
            buffered = (self.write - self.read) % WRAP
            if tail < frame and buffered >= tail:
                self.read = (self.read + tail) % WRAP
                index = 0
                buffered -= tail
            take = min(wanted - len(out), buffered, self.capacity - index) // frame * frame
            if take == 0:
                break
            out += bytes(self.data[index:index + take])
            self.read = (self.read + take) % WRAP
        return np.frombuffer(bytes(out), dtype=np.float32)


def main():
    rng = np.random.default_rng(4871)
    lines = []
    for case in range(48):
        channels = 1 + case % 8
        capacity = [32, 64, 128, 256][(case // 8) % 4]
        # Counters near the 32-bit wrap in half the cases.
        start = 0 if case % 2 == 0 else WRAP - 4 * int(rng.integers(1, 3 * capacity // 4))
        ring = Ring(capacity, start)
        lines.append("case %d %d %d" % (capacity, channels, start))
        for op in range(160):
            if rng.random() < 0.55:
                frames = int(rng.integers(0, 2 * capacity // (4 * channels) + 2))
                samples = [float(op * 1000 + i) for i in range(frames * channels)]
                written = ring.write_samples(samples, channels)
                lines.append("W %d %d %d %d" % (len(samples), written, ring.write, ring.read))
            else:
                count = int(rng.integers(0, 2 * capacity // 4 + 2))
                values = ring.read_samples(count, channels)
                lines.append("R %d %d %d %d %s" % (count, len(values), ring.write, ring.read,
                                                   " ".join("%d" % v for v in values)))
        lines.append("B " + ring.data.tobytes().hex())
    sys.stdout.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
