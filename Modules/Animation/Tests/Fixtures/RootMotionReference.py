#!/usr/bin/env python3
"""Independent model of clip root motion and of a clip's human pose, in NumPy (float64, the
clip times in float32 as the clip time mapping computes them).

  RootMotionReference.py motion IN OUT   one root-motion evaluation per case
  RootMotionReference.py pose IN OUT     one clip human pose per case

Little-endian binary. An xform is twelve float32 (t, q, s, four each).

motion case: int32 humanoid, loop time, loop blend, loop blend orientation, loop blend
position Y, loop blend position XZ, keep original orientation, keep original position Y, keep
original position XZ, height from feet, clip mirror, input mirrored, accumulate cycles,
relative to start; float32 start time, stop time, orientation offset Y (degrees), level, cycle
offset, input time, previous time, speed, extra cycle offset; six xforms: start X, stop X,
left-foot start X, right-foot start X, delta-pose goals 0 and 1; int32 curve count n; 42 int32
curve indices of channels 0..41; n (start, stop) float32 pairs; n previous values; n current
values. Output: the motion record in the 123-float layout of MotionOutputReference.py.

pose case: int32 loop time, loop blend, clip mirror, input mirrored; float32 start time, stop
time, cycle offset, input time, speed, extra cycle offset; the root-local xform of the motion
record; the delta pose (as below); int32 curve count n; 200 int32 curve indices; n values.
Output: the pose. A pose is written as root xform, 4 goal xforms, 55 muscles, 20 + 20 finger
values, 21 translations of four floats.
"""

import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import HumanPoseReference as hp  # noqa: E402
import MotionOutputReference as mo  # noqa: E402

F32 = np.float32
UP = np.array([0.0, 1.0, 0.0, 0.0])


# Quaternions (x, y, z, w) apply the right operand first; vectors keep their fourth lane.
def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return np.array([aw * bx + ax * bw + ay * bz - az * by,
                     aw * by + ay * bw + az * bx - ax * bz,
                     aw * bz + az * bw + ax * by - ay * bx,
                     aw * bw - ax * bx - ay * by - az * bz])


def conj(q):
    return np.array([-q[0], -q[1], -q[2], q[3]])


def rotate(q, v):
    t = 2 * np.cross(q[:3], v[:3])
    r = v[:3] + q[3] * t + np.cross(q[:3], t)
    return np.array([*r, v[3]])


def normalize(q):
    n = np.linalg.norm(q)
    return q / n if n > 0 else q * 0


def normalize_safe(q):
    d = np.dot(q, q)
    return q / np.sqrt(d) if d > 1e-30 else np.array([0, 0, 0, 1.0])


def rcp_safe(v):
    return np.array([0.0 if abs(x) < 1e-9 else 1 / x for x in v])


def X(t=None, q=None, s=None):
    return [np.zeros(4) if t is None else np.array(t, dtype=float), np.array([0, 0, 0, 1.0]) if q is None else np.array(q, dtype=float),
            np.ones(4) if s is None else np.array(s, dtype=float)]


def copyx(x):
    return [x[0].copy(), x[1].copy(), x[2].copy()]


def xmul(a, b):
    return [a[0] + np.array([*rotate(a[1], a[2] * b[0])[:3], a[2][3] * b[0][3]]), qmul(a[1], b[1]), a[2] * b[2]]


def xinvmul(p, g):
    inv = conj(p[1])
    rs = rcp_safe(p[2])
    return [rotate(inv, g[0] - p[0]) * rs, qmul(inv, g[1]), g[2] * rs]


def cliptime(loop, shift, time, start, stop, offset, speed):
    time, start, stop, offset, speed = (F32(v) for v in (time, start, stop, offset, speed))
    if loop:
        x = F32(time + offset)
        whole = F32(np.trunc(x))
        t = F32(x - whole)
        cycle = whole
        if shift:
            t = F32(t + F32(1))
    else:
        t = F32(min(max(time, F32(0)), F32(1)))
        cycle = F32(0)
    if np.signbit(speed):
        t = F32(F32(1) - t)
    return float(t), float(cycle)


def read_x(index, source, c):
    v = [0.0] * 6 + [1.0]
    for k in range(7):
        curve = index[c + k]
        if 0 <= curve < len(source):
            v[k] = float(source[curve])
    return X([v[0], v[1], v[2], 0], normalize(np.array(v[3:7])))


def project_yaw(q):
    u = rotate(q, UP)
    f = np.array([-u[2], 0, u[0], u[1] + np.linalg.norm(u[:3])])
    p = qmul(f, q)
    p[0] = p[2] = 0
    return normalize_safe(p)


def offset_rotation(degrees):
    a = np.radians(degrees)
    r = np.mod(abs(a) + np.pi, 2 * np.pi) - np.pi
    r = -r if a < 0 else r
    h = r / 2
    return np.array([0, np.sin(h), 0, np.cos(h)])


def accumulate(x, start, stop, n, speed):
    if n == 0:
        return copyx(x)
    a, b = (stop, start) if (speed < 0) != (n < 0) else (start, stop)
    k = b[2] * rcp_safe(b[2])
    dq = qmul(b[1], conj(a[1]))
    dt = b[0] + rotate(b[1], k * rotate(conj(a[1]), -a[0]))
    pt, pq = np.zeros(4), np.array([0, 0, 0, 1.0])
    for _ in range(abs(n)):
        pt = pt + rotate(pq, dt)
        pq = qmul(pq, dq)
    return [pt + rotate(pq, x[0]), qmul(pq, x[1]), x[2].copy()]


def apply_offset(x, o, r, ref, keep_q, keep_y, keep_xz):
    x[0] = x[0] + o
    x[1] = normalize(qmul(r, x[1]))
    ref = copyx(x) if ref is None else ref
    if keep_q:
        x[1] = ref[1].copy()
    if keep_y:
        x[0][1] = ref[0][1]
    if keep_xz:
        x[0][0], x[0][2] = ref[0][0], ref[0][2]


def scale_angle(q, w):
    return normalize(np.array([q[0] * w, q[1] * w, q[2] * w, q[3]]))


def place(a, b):
    return [a[0] + rotate(a[1], b[0]), qmul(a[1], b[1]), b[2].copy()]


def local(m, root):
    inv = conj(m[1])
    return [rotate(inv, root[0] - m[0]), qmul(inv, root[1]), np.ones(4)]


def safe_w(w):
    return 1e-6 if abs(w) < 1e-6 else w


def mirror_t(t):
    return np.array([-t[0], t[1], t[2], 0.0])


def mirror_q(q):
    return np.array([q[0], -q[1], -q[2], q[3]])


def mirrored_foot(f):
    return [mirror_t(f[0]), normalize(qmul(mirror_q(f[1]), np.array([0, 1.0, 0, 0]))), f[2].copy()]


def trunc_int(v):
    if np.isnan(v):
        return 0
    return int(max(-2 ** 31, min(2 ** 31 - 1, np.trunc(v))))


def motion(c):
    humanoid = c["humanoid"]
    index, deltas, prev, cur = c["index"], c["deltas"], c["prev"], c["cur"]
    out = mo.Record([0.0] * 123)
    mo.reset(out)
    has_motion = any(i != -1 for i in index[0:7])
    use_root = humanoid or any(i != -1 for i in index[7:14])
    if not (has_motion or use_root):
        return out
    root_path = not has_motion
    mirror = humanoid and (c["mirrored"] != c["mirror"])
    offset = F32(F32(c["cycleOffset"]) + F32(c["extraCycleOffset"]))
    shift = c["time"] < 0
    tc, cyc_c = cliptime(c["loop"], shift, c["time"], c["startTime"], c["stopTime"], offset, c["speed"])
    tp, cyc_p = cliptime(c["loop"], shift, c["previousTime"], c["startTime"], c["stopTime"], offset, c["speed"])
    starts = [d[0] for d in deltas]
    stops = [d[1] for d in deltas]
    prev_root, cur_root = read_x(index, prev, 7), read_x(index, cur, 7)
    feet = {"cl": X(), "cr": X(), "pl": X(), "pr": X()}
    if humanoid:
        feet = {"cl": read_x(index, cur, 14), "cr": read_x(index, cur, 21), "pl": read_x(index, prev, 14), "pr": read_x(index, prev, 21)}
    if has_motion:
        start, stop = read_x(index, starts, 0), read_x(index, stops, 0)
        cur_x, prev_x = read_x(index, cur, 0), read_x(index, prev, 0)
    else:
        start, stop = read_x(index, starts, 7), read_x(index, stops, 7)
        for x in (start, stop):
            x[1] = project_yaw(x[1])
            x[2] = np.ones(4)
        cur_x, prev_x = copyx(cur_root), copyx(prev_root)
        cur_x[1], prev_x[1] = project_yaw(cur_root[1]), project_yaw(prev_root[1])
        if humanoid and c["heightFromFeet"]:
            g0, g1 = c["goal0"], c["goal1"]

            def inv_unit(g):
                q = conj(g[1])
                return [rotate(q, -g[0]), q, np.ones(4)]
            pairs = [
                (start, xmul(c["startX"], c["leftStartX"])[0], xmul(c["startX"], c["rightStartX"])[0]),
                (stop, xmul(c["stopX"], place(c["leftStartX"], inv_unit(g0)))[0], xmul(c["stopX"], place(c["rightStartX"], inv_unit(g1)))[0]),
                (prev_x, xmul(prev_root, feet["pl"])[0], xmul(prev_root, feet["pr"])[0]),
                (cur_x, xmul(cur_root, feet["cl"])[0], xmul(cur_root, feet["cr"])[0]),
            ]
            for x, lf, rf in pairs:
                x[0][1] = min(x[0][1], lf[1], rf[1])
        o = np.array([0, c["level"], 0, 0.0])
        r = offset_rotation(c["orientationOffsetY"])
        if c["keepOriginalPositionY"]:
            o[1] = c["level"] - start[0][1]
        if c["keepOriginalPositionXZ"]:
            o[0], o[2] = -start[0][0], -start[0][2]
        if c["keepOriginalOrientation"]:
            r = normalize(qmul(r, conj(start[1])))
        apply_offset(start, o, r, None, False, False, c["loopBlendPositionXZ"])
        for x in (stop, cur_x, prev_x):
            apply_offset(x, o, r, start, c["loopBlendOrientation"], c["loopBlendPositionY"], c["loopBlendPositionXZ"])
        out.rootxz = 0.0 if c["loopBlendPositionXZ"] else 1.0

    root_local = local(cur_x, cur_root)
    prev_root_local = local(prev_x, prev_root)
    if c["loop"] and c["loopBlend"]:
        start_rel = qmul(conj(start[1]), c["startX"][1])
        stop_rel = qmul(conj(stop[1]), c["stopX"][1])
        m = qmul(conj(stop_rel), start_rel)
        e = rotate(conj(stop_rel), rotate(conj(start[1]), c["startX"][0] - start[0]) - rotate(conj(stop[1]), c["stopX"][0] - stop[0]))

        def blend(x, u):
            x[0] = x[0] + rotate(x[1], u * e)
            x[1] = qmul(x[1], scale_angle(m, u))

        def blend_foot(f, g, u):
            f[0] = f[0] + rotate(f[1], u * g[0] * f[2])
            f[1] = qmul(f[1], scale_angle(g[1], u))
        blend(root_local, tc)
        if humanoid:
            blend_foot(feet["cl"], c["goal0"], tc)
            blend_foot(feet["cr"], c["goal1"], tc)
            blend_foot(feet["pl"], c["goal0"], tp)
            blend_foot(feet["pr"], c["goal1"], tp)
            blend(prev_root_local, tp)
    if humanoid:
        feet["cl"], feet["cr"] = place(root_local, feet["cl"]), place(root_local, feet["cr"])
        feet["pl"], feet["pr"] = place(prev_root_local, feet["pl"]), place(prev_root_local, feet["pr"])

    dx = X()
    if c["loop"]:
        y = accumulate(cur_x, start, stop, trunc_int(F32(F32(cyc_c) - F32(cyc_p))), c["speed"])
        dx = xinvmul(prev_x, y)
    elif c["time"] != c["previousTime"]:
        inv = conj(prev_x[1])
        dx = [rotate(inv, cur_x[0] - prev_x[0]), qmul(inv, cur_x[1]), np.ones(4)]
    if root_path:
        if c["loopBlendPositionY"]:
            dx[0][1] = 0
        if c["loopBlendPositionXZ"]:
            dx[0][0] = dx[0][2] = 0
    h = dx[1] / safe_w(dx[1][3])
    if root_path:
        if c["loopBlendOrientation"]:
            h = np.array([0, 0, 0, 1.0])
        else:
            h[0] = h[2] = 0
    dx[1] = normalize(np.array([h[0], h[1], h[2], 1.0]))
    if c["loop"] and c["accumulateCycles"]:
        cur_x = accumulate(cur_x, start, stop, trunc_int(cyc_c), 0.0)
    if mirror:
        for x in (cur_x, start, stop, root_local, dx):
            x[0], x[1] = mirror_t(x[0]), mirror_q(x[1])
        feet["cl"], feet["cr"] = mirrored_foot(feet["cr"]), mirrored_foot(feet["cl"])
        feet["pl"], feet["pr"] = mirrored_foot(feet["pr"]), mirrored_foot(feet["pl"])

    speed = F32(c["speed"])
    out.dt = 0.0 if speed == 0 else float(F32(F32(F32(c["time"]) - F32(c["previousTime"])) * F32(F32(c["stopTime"]) - F32(c["startTime"]))) / abs(speed))
    mo.set_delta(out, dx)
    out.x[0] = [root_local[0], root_local[1], np.ones(4)]
    out.x[4], out.x[5] = feet["cl"], feet["cr"]
    if c["relativeToStart"]:
        out.x[1], out.x[2], out.x[3] = xinvmul(start, cur_x), X(), xinvmul(start, stop)
    else:
        out.x[1], out.x[2], out.x[3] = cur_x, start, stop
    if humanoid and out.dt != 0:
        for side, (p, f) in enumerate(((feet["pl"], feet["cl"]), (feet["pr"], feet["cr"]))):
            d = xinvmul(p, xmul(dx, f))
            out.x[6 + side] = d
            w = safe_w(d[1][3])
            angles = 2 * np.arctan(d[1][:3] / w)
            out.speeds[side] = [np.linalg.norm(d[0][:3]) / out.dt, np.linalg.norm(angles) / out.dt]
    return out


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, fmt):
        values = struct.unpack_from("<" + fmt, self.data, self.at)
        self.at += struct.calcsize("<" + fmt)
        return values

    def xform(self):
        f = np.array(self.take("12f"), dtype=float)
        return [f[0:4], f[4:8], f[8:12]]

    def more(self):
        return self.at < len(self.data)


MOTION_FLAGS = ["humanoid", "loop", "loopBlend", "loopBlendOrientation", "loopBlendPositionY", "loopBlendPositionXZ",
                "keepOriginalOrientation", "keepOriginalPositionY", "keepOriginalPositionXZ", "heightFromFeet", "mirror", "mirrored",
                "accumulateCycles", "relativeToStart"]
MOTION_FLOATS = ["startTime", "stopTime", "orientationOffsetY", "level", "cycleOffset", "time", "previousTime", "speed", "extraCycleOffset"]


def read_motion_case(r):
    c = dict(zip(MOTION_FLAGS, (v != 0 for v in r.take("14i"))))
    c.update(zip(MOTION_FLOATS, r.take("9f")))
    for name in ("startX", "stopX", "leftStartX", "rightStartX", "goal0", "goal1"):
        c[name] = r.xform()
    (n,) = r.take("i")
    c["index"] = list(r.take("42i")) + [-1] * 158
    pairs = r.take("%df" % (2 * n))
    c["deltas"] = [(pairs[2 * i], pairs[2 * i + 1]) for i in range(n)]
    c["prev"] = list(r.take("%df" % n))
    c["cur"] = list(r.take("%df" % n))
    return c


def clip_pose(r):
    loop, loop_blend, clip_mirror, mirrored = (v != 0 for v in r.take("4i"))
    start_time, stop_time, cycle_offset, time, speed, extra = r.take("6f")
    root_local = r.xform()
    delta = hp.Pose(r.take("239f"))
    (n,) = r.take("i")
    index = r.take("200i")
    values = r.take("%df" % n)

    def channel(c):
        curve = index[c]
        if 0 <= curve < n:
            return float(values[curve])
        return 1.0 if 7 <= c < 42 and (c - 7) % 7 == 6 else 0.0

    def read(c):
        t = np.array([channel(c), channel(c + 1), channel(c + 2)])
        return t, normalize(np.array([channel(c + k) for k in range(3, 7)]))

    u, _ = cliptime(loop, time < 0, time, start_time, stop_time, F32(F32(cycle_offset) + F32(extra)), speed)
    pose = hp.operate(0, hp.FULL, 0, 0.0, hp.Pose(), hp.Pose())
    for k in range(5):
        t, q = read(7 + 7 * k)
        pose.x[k] = (t, q, np.ones(3))
    pose.muscles = np.array([channel(42 + k) for k in range(55)])
    pose.hands = [np.array([channel(97 + k) for k in range(20)]), np.array([channel(117 + k) for k in range(20)])]
    pose.tdof = [np.array([channel(137 + 3 * k + a) for a in range(3)]) for k in range(21)]
    if loop and loop_blend:
        share = hp.operate(9, hp.FULL, 0, u, delta, hp.Pose())
        pose = hp.operate(7, hp.FULL, 0, 0.0, pose, share)
    if mirrored != clip_mirror:
        pose = hp.operate(14, hp.FULL, 0, 0.0, pose, hp.Pose())
    rt, rq, rs = root_local[0][:3], root_local[1], root_local[2][:3]
    pose.x[0] = (rt.copy(), rq.copy(), rs.copy())
    for k in range(1, 5):
        gt, gq, gs = pose.x[k]
        pose.x[k] = (rt + rotate(rq, np.array([*(rs * gt), 0.0]))[:3], qmul(rq, gq), rs * gs)
    return pose


def main():
    mode, source_path, output_path = sys.argv[1:4]
    r = Reader(open(source_path, "rb").read())
    out = bytearray()
    while r.more():
        if mode == "motion":
            out += struct.pack("<123f", *motion(read_motion_case(r)).floats())
        elif mode == "pose":
            out += struct.pack("<239f", *clip_pose(r).floats())
        else:
            sys.exit("unknown mode " + mode)
    open(output_path, "wb").write(out)


if __name__ == "__main__":
    main()
