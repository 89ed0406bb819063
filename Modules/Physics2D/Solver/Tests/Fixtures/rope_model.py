#!/usr/bin/python3
"""The rope's step transcribed in single precision: prints the positions after each case.

Lines: "<case> <x0 y0 x1 y1 ...>" for the cases: "hanging" (five points, the first of mass
0, gravity (0, -10), damping 2, h 1/60, 8 iterations, 100 steps), "straight" (three points in a
line, the first fixed, gravity along the line, 100 steps), "bent" (four points, rest angles set to 0.3, 100 steps).
"""
import math

import numpy as np

F = np.float32
PI = F(math.pi)


def norm(v):
    length = F(math.sqrt(F(v[0] * v[0] + v[1] * v[1])))
    if length < F(1.1920929e-7):
        return v, F(0)
    return v * (F(1) / length), length


class Rope:
    def __init__(self, points, masses, gravity, damping, k2, k3):
        self.ps = np.array(points, dtype=F)
        self.p0s = self.ps.copy()
        self.vs = np.zeros_like(self.ps)
        self.ims = np.array([F(1) / F(m) if m > 0 else F(0) for m in masses], dtype=F)
        n = len(points)
        self.Ls = [F(np.linalg.norm(self.ps[i + 1] - self.ps[i])) for i in range(n - 1)]
        self.As = []
        for i in range(n - 2):
            d1 = self.ps[i + 1] - self.ps[i]
            d2 = self.ps[i + 2] - self.ps[i + 1]
            self.As.append(F(math.atan2(d1[0] * d2[1] - d1[1] * d2[0], d1 @ d2)))
        self.g = np.array(gravity, dtype=F)
        self.damping, self.k2, self.k3 = F(damping), F(k2), F(k3)

    def stretch(self):
        for i in range(len(self.ps) - 1):
            d, length = norm(self.ps[i + 1] - self.ps[i])
            m1, m2 = self.ims[i], self.ims[i + 1]
            if m1 + m2 == 0:
                continue
            self.ps[i] -= self.k2 * (m1 / (m1 + m2)) * (self.Ls[i] - length) * d
            self.ps[i + 1] += self.k2 * (m2 / (m1 + m2)) * (self.Ls[i] - length) * d

    def bend(self):
        for i in range(len(self.ps) - 2):
            p1, p2, p3 = self.ps[i], self.ps[i + 1], self.ps[i + 2]
            m1, m2, m3 = self.ims[i], self.ims[i + 1], self.ims[i + 2]
            d1, d2 = p2 - p1, p3 - p2
            l1, l2 = F(d1 @ d1), F(d2 @ d2)
            if l1 * l2 == 0:
                continue
            angle = F(math.atan2(d1[0] * d2[1] - d1[1] * d2[0], d1 @ d2))
            jd1 = (F(-1) / l1) * np.array([-d1[1], d1[0]], dtype=F)
            jd2 = (F(1) / l2) * np.array([-d2[1], d2[0]], dtype=F)
            j1, j2, j3 = -jd1, jd1 - jd2, jd2
            mass = m1 * (j1 @ j1) + m2 * (j2 @ j2) + m3 * (j3 @ j3)
            if mass == 0:
                continue
            c = angle - self.As[i]
            while c > PI:
                angle -= F(2) * PI
                c = angle - self.As[i]
            while c < -PI:
                angle += F(2) * PI
                c = angle - self.As[i]
            impulse = -self.k3 * (F(1) / mass) * c
            self.ps[i] += (m1 * impulse) * j1
            self.ps[i + 1] += (m2 * impulse) * j2
            self.ps[i + 2] += (m3 * impulse) * j3

    def step(self, h, iterations):
        h = F(h)
        if h == 0:
            return
        d = F(math.exp(-h * self.damping))
        for i in range(len(self.ps)):
            self.p0s[i] = self.ps[i]
            if self.ims[i] > 0:
                self.vs[i] += h * self.g
            self.vs[i] *= d
            self.ps[i] += h * self.vs[i]
        for _ in range(iterations):
            self.stretch()
            self.bend()
            self.stretch()
        self.vs = (F(1) / h) * (self.ps - self.p0s)


def show(name, rope):
    print(name, " ".join(repr(float(v)) for v in rope.ps.ravel()))


hanging = Rope([[0, 0], [0.5, 0], [1, 0], [1.5, 0], [2, 0]], [0, 1, 1, 1, 2], [0, -10], 2.0, 1.0, 0.1)
for _ in range(100):
    hanging.step(1 / 60, 8)
show("hanging", hanging)

straight = Rope([[0, 0], [1, 0], [2, 0]], [0, 1, 1], [2, 0], 0.0, 1.0, 0.1)
for _ in range(100):
    straight.step(1 / 60, 4)
show("straight", straight)

bent = Rope([[0, 0], [1, 0], [2, 0.5], [3, 0]], [0, 1, 1, 1], [0, 0], 0.2, 0.8, 0.5)
bent.As = [F(0.3)] * 2
for _ in range(100):
    bent.step(1 / 30, 6)
show("bent", bent)
