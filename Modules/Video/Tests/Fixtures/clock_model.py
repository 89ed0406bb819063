#!/usr/bin/python3
# The presentation clock's formulas, replayed over a script of operations with the wall-clock
# and source times each one sees, in NumPy's float64.
#
# "clock <input>": each line "<op> <argument> <wall> <source>" (op: start, pause, stop,
# source (argument 1: attach the source, 0: detach), settime, rate, resync (1 begin, 0 end),
# flag); prints "<own time> <source-based time>" after every line.
#
# "drift <input>": each line "<ref> <own> <length> <looping>"; prints the drift.
import sys

import numpy as np

f64 = np.float64


class Clock:
    def __init__(self):
        self.state = 0
        self.has_source = False
        self.source_time = f64(0)
        self.start = f64(0)
        self.pause_time = f64(0)
        self.resyncing = False
        self.time_set = False
        self.wall_start = f64(0)
        self.wall_pause = f64(0)
        self.rate = f64(1)
        self.now = f64(0)

    def src(self):
        return self.source_time if self.has_source else f64(0)

    # The realtime clock's hooks.
    def on_start(self, previous):
        if previous == 1:
            self.wall_start += self.now - self.wall_pause
        elif previous == 0:
            self.wall_start = self.now

    def on_pause(self, previous):
        if previous != 1:
            self.wall_pause = self.now
            if previous == 0:
                self.wall_start = self.now

    def on_set_time(self, t):
        self.wall_start = (self.wall_pause if self.state == 1 else self.now) - t

    def start_(self):
        previous = self.state
        self.resyncing = False
        self.time_set = False
        self.state = 2
        if self.has_source:
            if previous == 1:
                self.start += self.source_time - self.pause_time
            elif previous == 0:
                self.start = self.source_time
        self.on_start(previous)

    def pause(self):
        previous = self.state
        self.state = 1
        self.pause_time = self.src()
        self.on_pause(previous)

    def stop(self):
        self.state = 0

    def set_source(self, attach):
        self.has_source = attach
        if self.state == 2:
            self.resyncing = False
            self.time_set = False
            self.on_start(2)
        elif self.state == 1:
            self.pause_time = self.src()
            self.on_pause(1)

    def set_time(self, t):
        self.time_set = False
        if self.rate <= 0:
            return
        scaled = t / self.rate
        if not self.resyncing:
            self.start = (self.pause_time if self.state == 1 else self.src()) - scaled
        self.on_set_time(scaled)

    def own(self):
        if self.state == 1:
            return (self.wall_pause - self.wall_start) * self.rate
        if self.state == 2:
            return (self.now - self.wall_start) * self.rate
        return f64(0)

    def source_based(self):
        if self.state == 1:
            return self.rate * (self.pause_time - self.start)
        if not self.has_source:
            return f64(0)
        return self.rate * (self.source_time - self.start)


def run_clock(path):
    clock = Clock()
    with open(path) as lines:
        for line in lines:
            parts = line.split()
            if not parts:
                continue
            op, argument = parts[0], f64(parts[1])
            clock.now = f64(parts[2])
            clock.source_time = f64(parts[3])
            if op == "start":
                clock.start_()
            elif op == "pause":
                clock.pause()
            elif op == "stop":
                clock.stop()
            elif op == "source":
                clock.set_source(argument != 0)
            elif op == "settime":
                clock.set_time(argument)
            elif op == "rate":
                clock.rate = argument
            elif op == "resync":
                clock.resyncing = argument != 0
            elif op == "flag":
                clock.time_set = True
            print(repr(float(clock.own())), repr(float(clock.source_based())))


def run_drift(path):
    with open(path) as lines:
        for line in lines:
            parts = line.split()
            if not parts:
                continue
            ref, own, length = f64(parts[0]), f64(parts[1]), f64(parts[2])
            looping = parts[3] == "1"
            if not looping:
                drift = min(ref, length) - own
            else:
                w = np.fmod(ref, length)
                drift = w - own
                if w > own and w + drift > length and own - drift < 0:
                    drift = (length - w) + own
                elif own > w and own - drift > length and w + drift < 0:
                    drift = (length - own) + w
            print(repr(float(drift)))


if sys.argv[1] == "clock":
    run_clock(sys.argv[2])
else:
    run_drift(sys.argv[2])
