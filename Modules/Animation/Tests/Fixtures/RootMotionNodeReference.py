#!/usr/bin/python3
# A NumPy model of a generic character walked by its root-motion bone. The bone hangs two levels
# below the avatar root (root, parent, bone); the clip's dense frames give the parent's rotation
# and the bone's position and rotation, the parent's position stays at its default. For each
# step (previous and current clip time, in seconds, of a clip of length 1) the model gives:
#   - the bone's transform relative to the avatar root, with the bone's reference rotation applied
#     (parent * bone * reference), at the current time;
#   - the game object's world position and rotation after the step, moved by the delta between the
#     bone's two transforms: the translation in the previous transform's heading frame and the
#     turn about the vertical axis only (headings are the rotations projected on the vertical).
#     A looping clip samples the time's place in its cycle, and a step across the loop's end
#     carries the whole loops: the current transform is moved on by the start-to-stop motion
#     once per loop passed. Without root motion applied the game object stays where it started;
#   - the bone's world position and rotation (without its reference rotation): the game object's
#     transform times the bone relative to the motion, the motion being the bone's transform with
#     its rotation turned to its heading, its start height or horizontal start position taken off
#     when the clip keeps the original height or position, and its height then held at the
#     start's when the clip bakes the height into the pose (which also takes the height out of
#     the delta);
#   - the bone's own position and rotation in its parent's frame that pose it so relative to the
#     motion.
#
# Input (text): "loop" 0 or 1, "switches" bake-height keep-height keep-horizontal apply (0 or 1
# each), "rate", "reference" qx qy qz qw, "parent" tx ty tz, "frames" n then n rows of
# parent q (4), bone t (3), bone q (4); "start" px py pz qx qy qz qw; "steps" m then m rows of
# previous and current sample time.
# Output: per step one line of 28 numbers: node t (3), node q (4), root p (3), root q (4), bone world
# p (3), bone world q (4), bone own t (3), bone own q (4).
import sys

import numpy as np


def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return np.array([aw * bx + ax * bw + ay * bz - az * by,
                     aw * by - ax * bz + ay * bw + az * bx,
                     aw * bz + ax * by - ay * bx + az * bw,
                     aw * bw - ax * bx - ay * by - az * bz])


def conj(q):
    return np.array([-q[0], -q[1], -q[2], q[3]])


def rotate(q, v):
    return qmul(qmul(q, np.array([v[0], v[1], v[2], 0.0])), conj(q))[:3]


def normalize(q):
    n = np.linalg.norm(q)
    return q / n if n * n > 1e-30 else np.array([0.0, 0.0, 0.0, 1.0])


def heading(q):
    # The rotation taking the turned up axis back onto the vertical, applied first, leaves the
    # turn about the vertical.
    up = np.array([0.0, 1.0, 0.0])
    u = rotate(q, up)
    f = np.array([-u[2], 0.0, u[0], u[1] + np.linalg.norm(u)])
    p = qmul(f, q)
    return normalize(np.array([0.0, p[1], 0.0, p[3]]))


def main():
    words = open(sys.argv[2]).read().split()
    at = 0

    def take(n):
        nonlocal at
        values = np.array([float(w) for w in words[at:at + n]])
        at += n
        return values

    def expect(name):
        nonlocal at
        assert words[at] == name, (words[at], name)
        at += 1

    expect("loop")
    loop = take(1)[0] != 0
    expect("switches")
    bake_height, keep_height, keep_horizontal, apply = (v != 0 for v in take(4))
    expect("rate")
    rate = take(1)[0]
    expect("reference")
    reference = take(4)
    expect("parent")
    parent_t = take(3)
    expect("frames")
    count = int(take(1)[0])
    frames = take(11 * count).reshape(count, 11)
    expect("start")
    start = take(7)
    expect("steps")
    steps = take(2 * int(take(1)[0])).reshape(-1, 2)

    times = np.arange(count) / rate

    def sample(t):
        t = min(max(t, 0.0), times[-1])
        row = np.array([np.interp(t, times, frames[:, c]) for c in range(11)])
        return normalize(row[0:4]), row[4:7], normalize(row[7:11])

    def node(t):
        if loop:
            t = t - np.floor(t)
        parent_q, bone_t, bone_q = sample(t)
        position = parent_t + rotate(parent_q, bone_t)
        rotation = qmul(qmul(parent_q, bone_q), reference)
        return position, rotation

    def end_node():
        parent_q, bone_t, bone_q = sample(times[-1])
        return parent_t + rotate(parent_q, bone_t), qmul(qmul(parent_q, bone_q), reference)

    root_p = start[:3].copy()
    root_q = start[3:].copy()
    out = []
    for previous, current in steps:
        cur_t, cur_q = node(current)
        if previous != current:
            prev_t, prev_q = node(previous)
            a, b = heading(prev_q), heading(cur_q)
            if loop:
                # Y = (stop * start^-1)^n * current, on the headings.
                start_t, start_q = node(0.0)
                stop_t, stop_q = end_node()
                start_q, stop_q = heading(start_q), heading(stop_q)
                loop_q = qmul(stop_q, conj(start_q))
                loop_t = stop_t + rotate(stop_q, rotate(conj(start_q), -start_t))
                power_t, power_q = np.zeros(3), np.array([0.0, 0.0, 0.0, 1.0])
                for _ in range(int(np.floor(current) - np.floor(previous))):
                    power_t = power_t + rotate(power_q, loop_t)
                    power_q = qmul(power_q, loop_q)
                cur_t_moved = power_t + rotate(power_q, cur_t)
                b = qmul(power_q, b)
            else:
                cur_t_moved = cur_t
            dq = qmul(conj(a), b)
            dt = rotate(conj(a), cur_t_moved - prev_t)
            w = dq[3] if abs(dq[3]) >= 1e-6 else 1e-6
            dq = normalize(np.array([0.0, dq[1] / w, 0.0, 1.0]))
            if bake_height:
                dt[1] = 0.0
            if apply:
                root_p = root_p + rotate(root_q, dt)
                root_q = normalize(qmul(root_q, dq))
        # The bone relative to its motion, placed under the game object.
        start_t = node(0.0)[0]
        offset = np.zeros(3)
        if keep_height:
            offset[1] = -start_t[1]
        if keep_horizontal:
            offset[0], offset[2] = -start_t[0], -start_t[2]
        motion_t = cur_t + offset
        if bake_height:
            motion_t[1] = start_t[1] + offset[1]
        motion_q = heading(cur_q)
        local_t = rotate(conj(motion_q), cur_t - motion_t)
        local_q = qmul(conj(motion_q), cur_q)
        bone_p = root_p + rotate(root_q, local_t)
        bone_q = qmul(qmul(root_q, local_q), conj(reference))
        # parent * own * reference = the bone relative to the motion.
        t = current - np.floor(current) if loop else current
        parent_q = sample(t)[0]
        own_t = rotate(conj(parent_q), local_t - parent_t)
        own_q = qmul(qmul(conj(parent_q), local_q), conj(reference))
        out.append(" ".join("%.9g" % v for v in np.concatenate([cur_t, cur_q, root_p, root_q, bone_p, bone_q, own_t, own_q])))
    open(sys.argv[3], "w").write("\n".join(out) + "\n")


main()
