#!/usr/bin/python3
"""The decode scheduler's fair-share pick in float32, step by step: reads lines of
"weight buffered history" triples for one pick (a line per pick) from the file named by the
last argument and prints the index of the pick for each (-1 for none). With the leading
arguments "simulate N PICKS" it instead
plays PICKS picks between N playbacks that buffer nothing, keeping the pick history (newest
first, at most 60 entries per playback) and printing each pick's index."""
import sys

import numpy as np


def pick(entries):
    if not entries:
        return -1
    weight = np.array([e[0] for e in entries], dtype=np.float32)
    buffered = np.array([e[1] for e in entries], dtype=np.float32)
    history = np.array([e[2] for e in entries], dtype=np.float32)
    total_history = np.float32(0)
    for h in history:
        total_history = np.float32(total_history + h)
    most = np.float32(max(np.float32(1), buffered.max()))
    total_history = np.float32(max(np.float32(1), total_history))
    two_m = np.float32(np.float32(2) * most)
    scores = []
    total_score = np.float32(0)
    for w, b in zip(weight, buffered):
        score = np.float32(np.float32(w * np.float32(two_m - b)) / two_m)
        scores.append(score)
        total_score = np.float32(total_score + score)
    best, best_need = -1, None
    for i, (score, h) in enumerate(zip(scores, history)):
        need = np.float32(np.float32(score / total_score) - np.float32(h / total_history))
        if best < 0 or need > best_need:
            best, best_need = i, need
    return best


def simulate(count, picks):
    history = []
    counts = [0] * count
    for _ in range(picks):
        chosen = pick([(1.0, 0.0, float(c)) for c in counts])
        print(chosen)
        if count > 1:
            history.insert(0, chosen)
            counts[chosen] += 1
            while len(history) > 60 * count:
                counts[history.pop()] -= 1


if len(sys.argv) >= 4 and sys.argv[1] == "simulate":
    simulate(int(sys.argv[2]), int(sys.argv[3]))
    sys.exit(0)

for line in open(sys.argv[-1]):
    values = [float(v) for v in line.split()]
    triples = [values[i:i + 3] for i in range(0, len(values), 3)]
    print(pick(triples))
