"""Independent model of the character controller's collide and slide over infinite planes, in float64.

  controller_reference.py FILE
      capsule r h c step slope mindist   radius, cylinder height, contact offset, step offset,
                                         slope limit (cosine; 0: none), minimum move distance
      plane nx ny nz d                   a solid below n . x = d (n of unit length), any number
      start x y z                        the capsule's centre
      move dx dy dz                      a move, any number, in order
  prints per move "x y z flags": the centre after it and its collision flags (1 sides, 2 up,
  4 down).

The capsule stands along Y and is swept grown by the contact offset. A sweep meets a plane at
the distance where the grown capsule's nearest point reaches it; a plane the capsule already
touches blocks only a motion into it. The controller stops 0.001 short of a hit along the
motion. A move: up by its rise (plus the step offset while it has a sideways part), sideways
with slides along the hit planes in the horizontal plane, down by the step taken back plus its
fall, probing 0.002 further for ground. Landed after rising on a plane steeper than the slope
limit, or on ground whose contact point is higher above the start's grown foot than the step
offset (and 0.001), the move is made again without the step.
"""
import sys

import numpy as np

SKIN = 0.001
PROBE = 0.002
OPPOSING = -1e-3
SLIDES = 8


def sweep(planes, p, direction, distance, grown, half):
    best = None
    for n, d in planes:
        gap = n @ p - d - half * abs(n[1]) - grown
        along = n @ direction
        if not along < OPPOSING:
            continue
        t = 0.0 if gap <= 0 else gap / -along
        if t <= distance and (best is None or t < best[0]):
            # The capsule's point nearest the plane, where it arrives.
            end = p + direction * t + np.array([0.0, -half if n[1] > 0 else half, 0.0])
            best = (t, n, end - n * grown)
    return best


def attempt(cfg, planes, start, disp, lift):
    r, h, c, step, slope, mindist = cfg
    grown, half = r + c, h / 2
    p = start.copy()
    flags = 0
    up = max(disp[1], 0.0)
    fall_part = max(-disp[1], 0.0)
    lifted = 0.0
    rise = up + lift
    if rise > 0 and (up == 0 or up >= mindist or lift > 0):
        hit = sweep(planes, p, np.array([0.0, 1.0, 0.0]), rise + SKIN, grown, half)
        advance = rise
        if hit is not None and hit[0] - SKIN < rise:
            advance = max(hit[0] - SKIN, 0.0)
            if advance < up:
                flags |= 2
        p = p + np.array([0.0, advance, 0.0])
        lifted = max(advance - up, 0.0)
    remaining = np.array([disp[0], 0.0, disp[2]])
    wanted = remaining.copy()
    for _ in range(SLIDES):
        length = np.linalg.norm(remaining)
        if length <= 1e-6 or length < mindist:
            break
        direction = remaining / length
        hit = sweep(planes, p, direction, length + SKIN, grown, half)
        if hit is None or hit[0] - SKIN >= length:
            p = p + remaining
            break
        advance = max(hit[0] - SKIN, 0.0)
        p = p + direction * advance
        flags |= 1
        rest = direction * (length - advance)
        across = np.array([hit[1][0], 0.0, hit[1][2]])
        if np.linalg.norm(across) <= 1e-6:
            break
        across = across / np.linalg.norm(across)
        into = rest @ across
        if into < 0:
            rest = rest - across * into
        if rest @ wanted <= 0:
            break
        remaining = rest
    fall = lifted + fall_part
    hit = sweep(planes, p, np.array([0.0, -1.0, 0.0]), fall + PROBE + SKIN, grown, half)
    advance = fall
    ground = None
    if hit is not None and hit[0] - SKIN <= fall + PROBE:
        advance = min(max(hit[0] - SKIN, 0.0), fall)
        flags |= 4
        ground = (hit[1], hit[2])
    p = p + np.array([0.0, -advance, 0.0])
    return p, flags, ground


def main():
    cfg, planes, position, out = None, [], None, []
    for line in open(sys.argv[1]):
        t = line.split()
        if not t:
            continue
        values = [float(x) for x in t[1:]]
        if t[0] == "capsule":
            cfg = values
        elif t[0] == "plane":
            n = np.array(values[:3])
            planes.append((n / np.linalg.norm(n), values[3]))
        elif t[0] == "start":
            position = np.array(values)
        elif t[0] == "move":
            disp = np.array(values)
            step_offset, slope, mindist = cfg[3], cfg[4], cfg[5]
            sideways = np.linalg.norm([disp[0], disp[2]])
            stepping = step_offset > 0 and sideways > 1e-6 and sideways >= mindist
            p, flags, ground = attempt(cfg, planes, position, disp, step_offset if stepping else 0.0)
            foot = position[1] - (cfg[1] / 2 + cfg[0] + cfg[2])
            too_steep = ground is not None and slope > 0 and ground[0][1] < slope
            too_high = ground is not None and ground[1][1] - foot > step_offset + SKIN
            if stepping and ground is not None and (too_steep or too_high) and p[1] > position[1] + SKIN:
                p, flags, ground = attempt(cfg, planes, position, disp, 0.0)
            position = p
            out.append("%.9g %.9g %.9g %d" % (p[0], p[1], p[2], flags))
    print("\n".join(out))


main()
