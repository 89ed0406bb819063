#!/usr/bin/env python3
"""Independent model of the GUI clip stack, written from its rules.

  GUIClipReference.py <ops>

ops: one operation a line:
  begin mx my dx dy type     a pass begins with that event (mouse, delta, type)
  matrix m00 m01 ... m33     the GUI matrix, row by row
  transform m00 ... m33 x y w h   the user transform with its window rect
  push x y w h sx sy rx ry reset
  pop
  end
After every operation but end one line: visible rect, mouse, delta, enabled, then the probe
point (7, 11) through Unclip, Clip, UnclipToWindow and ClipToWindow (after push, the scroll
handed back too); after end: mouse and delta. A line "uncorrected" drops the scroll correction
of the parent cut from then on (the negative control).
"""
import sys

import numpy as np

R = (-10000.0, -10000.0, 40000.0, 40000.0)
EMPTY = {"phys": R, "screen": R, "scroll": (10000.0, 10000.0), "gscroll": (0.0, 0.0), "render": (0.0, 0.0)}


def proj(m, p):
    x, y = p
    w = m[3, 0] * x + m[3, 1] * y + m[3, 3]
    if abs(w) <= 1e-7:
        return (0.0, 0.0)
    return ((m[0, 0] * x + m[0, 1] * y + m[0, 3]) / w, (m[1, 0] * x + m[1, 1] * y + m[1, 3]) / w)


def aff(m, p):
    x, y = p
    return (m[0, 0] * x + m[0, 1] * y + m[0, 3], m[1, 0] * x + m[1, 1] * y + m[1, 3])


def contains(r, p):
    return r[0] <= p[0] < r[0] + r[2] and r[1] <= p[1] < r[1] + r[3]


class Clip:
    def __init__(self, corrected):
        self.corrected = corrected
        self.stack = []
        self.A = np.eye(4)
        self.B = np.eye(4)
        self.U = np.eye(4)
        self.Ui = np.eye(4)
        self.window = R
        self.abs = (0.0, 0.0)
        self.prev = (0.0, 0.0)
        self.visible = (0.0, 0.0, 0.0, 0.0)
        self.enabled = 0
        self.mouse = (0.0, 0.0)
        self.delta = (0.0, 0.0)
        self.type = 0

    def off(self):
        if not self.stack:
            return (0.0, 0.0)
        t = self.stack[-1]
        return (t["phys"][0] + t["scroll"][0], t["phys"][1] + t["scroll"][1])

    def unclip(self, p):
        q = proj(self.A, p)
        o = self.off()
        return (q[0] + o[0], q[1] + o[1])

    def clip(self, p):
        q = proj(self.B, p)
        o = self.off()
        return (q[0] - o[0], q[1] - o[1])

    def apply(self):
        C = self.U @ self.A
        D = np.linalg.inv(C)
        w = self.window
        corners = [proj(D, c) for c in ((w[0], w[1]), (w[0] + w[2], w[1]), (w[0], w[1] + w[3]), (w[0] + w[2], w[1] + w[3]))]
        xs = [c[0] for c in corners]
        ys = [c[1] for c in corners]
        bx, by, bw, bh = min(xs), min(ys), max(xs) - min(xs), max(ys) - min(ys)
        if not self.stack:
            self.visible = (bx, by, bw, bh)
        else:
            t = self.stack[-1]
            ph, sc = t["phys"], t["scroll"]
            if ph[2] <= 1e-5 or ph[3] <= 1e-5 or bw <= 1e-5 or bh <= 1e-5:
                self.visible = (0.0, 0.0, 0.0, 0.0)
            else:
                lx = bx - (ph[0] + sc[0])
                ly = by - (ph[1] + sc[1])
                vx = max(lx, -sc[0])
                vy = max(ly, -sc[1])
                right = min(lx + bw, ph[2] - sc[0])
                bottom = min(ly + bh, ph[3] - sc[1])
                self.visible = (vx, vy, right - vx, bottom - vy)
        self.mouse = self.clip(aff(self.Ui, self.abs))
        m = proj(D, self.abs)
        if self.stack:
            self.enabled = 1 if contains(self.stack[-1]["phys"], m) else 0
        else:
            v = self.visible
            apart = v[0] + v[2] < R[0] or R[0] + R[2] < v[0] or R[1] + R[3] < v[1] or v[1] + v[3] < R[1]
            if apart:
                self.enabled = 1 if contains(v, m) else 0
            else:
                x0, y0 = min(v[0], R[0]), min(v[1], R[1])
                x1, y1 = max(v[0] + v[2], R[0] + R[2]), max(v[1] + v[3], R[1] + R[3])
                self.enabled = 1 if contains((x0, y0, x1 - x0, y1 - y0), m) else 0
        if self.type != 6:
            p = self.clip(aff(self.Ui, self.prev))
            self.delta = (self.mouse[0] - p[0], self.mouse[1] - p[1])

    def push(self, rect, s, r, reset):
        mn = [rect[0], rect[1]]
        mx = [rect[0] + rect[2], rect[1] + rect[3]]
        s = list(s)
        g, pr = (0.0, 0.0), (0.0, 0.0)
        if self.stack:
            P = self.stack[-1]
            ph = P["phys"]
            o = (ph[0] + P["scroll"][0], ph[1] + P["scroll"][1])
            g, pr = P["gscroll"], P["render"]
            mn = [mn[0] + o[0], mn[1] + o[1]]
            mx = [mx[0] + o[0], mx[1] + o[1]]
            for i in range(2):
                if mn[i] < ph[i]:
                    if self.corrected:
                        s[i] += mn[i] - ph[i]
                    mn[i] = ph[i]
                far = min(mx[i], ph[i] + ph[i + 2])
                mx[i] = far if mn[i] < far else mn[i]
        size = [mx[0] - mn[0], mx[1] - mn[1]]
        if not reset:
            e = {"phys": (mn[0], mn[1], size[0], size[1]), "screen": rect, "scroll": tuple(s),
                 "gscroll": (g[0] + s[0], g[1] + s[1]), "render": (pr[0] + r[0], pr[1] + r[1])}
        else:
            fx = 1.0 / (self.A[0, 0] + 1e-6)
            fy = 1.0 / (self.A[1, 1] + 1e-6)
            mn[0] += (1 - fx) * size[0] * 0.5
            size[0] *= fx
            mn[1] += (1 - fy) * size[1] * 0.5
            size[1] *= fy
            s = [self.A[0, 3] * fx, self.A[1, 3] * fy]
            e = {"phys": (mn[0], mn[1], size[0], size[1]), "screen": rect, "scroll": tuple(s),
                 "gscroll": (g[0] + s[0], g[1] + s[1]), "render": (mn[0] + s[0] + r[0], mn[1] + s[1] + r[1])}
        self.stack.append(e)
        self.apply()
        return s

    def state_line(self, extra=()):
        p = (7.0, 11.0)
        u = self.unclip(p)
        c = self.clip(p)
        uw = aff(self.U, self.unclip(p))
        cw = aff(self.Ui, self.clip(p))
        values = list(self.visible) + list(self.mouse) + list(self.delta) + [self.enabled] + list(u) + list(c) + list(uw) + list(cw)
        return " ".join("%.9g" % v for v in values + list(extra))


def main():
    clip = Clip(True)
    out = []
    for line in open(sys.argv[1]):
        f = line.split()
        if not f:
            continue
        op, a = f[0], [float(x) for x in f[1:]]
        extra = ()
        if op == "uncorrected":
            clip.corrected = False
            continue
        if op == "begin":
            clip.abs = (a[0], a[1])
            clip.prev = (a[0] - a[2], a[1] - a[3])
            clip.type = int(a[4])
            clip.delta = (a[2], a[3])
            clip.A = np.eye(4)
            clip.B = np.eye(4)
            clip.U = np.eye(4)
            clip.Ui = np.eye(4)
            clip.stack = []
            clip.window = R
            clip.apply()
        elif op == "matrix":
            m = np.array(a[:16]).reshape(4, 4)
            clip.A = m
            clip.B = np.linalg.inv(m)
            clip.apply()
        elif op == "transform":
            m = np.array(a[:16]).reshape(4, 4)
            clip.window = tuple(a[16:20])
            clip.U = m
            clip.Ui = np.linalg.inv(m)
            clip.apply()
        elif op == "push":
            extra = tuple(clip.push(tuple(a[0:4]), (a[4], a[5]), (a[6], a[7]), a[8] != 0))
        elif op == "pop":
            if clip.stack:
                clip.stack.pop()
                clip.apply()
        elif op == "end":
            clip.stack = []
            out.append("%.9g %.9g %.9g %.9g" % (clip.abs[0], clip.abs[1], clip.abs[0] - clip.prev[0], clip.abs[1] - clip.prev[1]))
            continue
        out.append(clip.state_line(extra))
    print("\n".join(out))


main()
