#!/usr/bin/python3
"""Reference values of LOD selection in single precision, written apart from the engine's code.

Run with /usr/bin/python3 (Debian's NumPy); it prints the C++ rows that
Runtime/Rendering/Tests/LOD/LODSelectionTests.cpp holds. Every quantity is a numpy.float32 so
that each operation rounds as the engine's float arithmetic does.
"""
import numpy as np

f32 = np.float32
PCT = "pct"        # percentage slot
ANIM = "anim"      # animated, toward the next LOD
ANIM_PREV = "prev"  # animated, may also start from the previous LOD


def thresholds_and_slots(size, heights, widths, mode, animate, tail=False):
    n = len(heights)
    size = f32(size)
    t = [size / f32(h) for h in heights]
    slots = [f32(0)] * n
    if mode == 2:
        start = (max(n, 2) - 2) if tail else n - 1
    else:
        start = 0
    if abs(size) > f32(1e-6) and mode != 0:
        for i in range(n):
            if i < start:
                slots[i] = PCT
                continue
            if animate:
                slots[i] = ANIM_PREV if i > start else ANIM
                if i > 6:
                    break
                continue
            if i > 6:
                break
            w = f32(widths[i])
            if w > f32(1e-5):
                p = f32(1.0) if i == 0 else f32(heights[i - 1])
                h = f32(heights[i])
                band = size / h - size / ((p - h) * w + h)
                slots[i] = band if band > 0 else f32(0)
    return t, slots, max(t)


def metric(distance, fov=60.0, bias=1.0, ortho=None):
    if ortho is not None:
        s = f32(2) * f32(ortho)
    else:
        s = f32(2) * np.tan(f32(fov) / f32(360) * f32(2) * f32(3.1415927) * f32(0.5), dtype=np.float32)
    s = s / f32(bias)
    if ortho is not None:
        return s
    d = f32(distance)
    return np.sqrt((d * d) * (s * s), dtype=np.float32)


def select(t, slots, cull, level, m, mask, fade, step, size=1.0):
    n = len(t)
    animated = lambda x: x in (ANIM, ANIM_PREV)
    if m >= cull or level >= n:
        if n == 0 or n > 7 or not animated(slots[n - 1]):
            return 0, f32(0)
        c, p = 1 << n, 1 << (n - 1)
        if step <= 0:
            return c, f32(0)
        if mask == p:
            return p | c, f32(1)
        if mask == p | c:
            fade = f32(fade - step)
            return (c, f32(0)) if fade <= 0 else (mask, fade)
        return c, f32(0)
    i, bit = level, 1 << min(level, 7)
    while m >= t[i]:
        i += 1
        bit <<= 1
        if i == n:
            return 0, f32(0)
    f = slots[i]
    if isinstance(f, np.float32) and f > 0:
        band = t[i] - m
        return ((bit | (bit << 1)) & 0xFF, band / f) if f > band else (bit, f32(0))
    if f == PCT:
        low = t[i - 1] if i > 0 else f32(size)
        return bit, (m - low) / (t[i] - low)
    if animated(f) and step > 0:
        if f == ANIM_PREV:
            q = bit >> 1
            if mask == q:
                return bit | q, f32(1)
            if mask == bit | q:
                fade = f32(fade - step)
                return (bit, f32(0)) if fade <= 0 else (mask, fade)
        if bit != 0x80:
            r = bit << 1
            if mask == r:
                return bit | r, f32(0)
            if mask == bit | r:
                fade = f32(fade + step)
                return (bit, f32(0)) if fade >= 1 else (mask, fade)
    return bit, f32(0)


def fade_of(r, a, x):
    x = f32(x)
    bits = bin(a & 0xFF).count("1")
    if bits == 1:
        return -x if x >= 0 else f32(0)
    if bits >= 3 or (a & r) == a:
        return f32(0)
    x = min(max(x, f32(0.001)), f32(0.499)) if x <= f32(0.5) else min(max(x, f32(0.501)), f32(0.999))
    return f32(1) - x if ((r >> 1) & a) else x


def fmt(x):
    return "%.9gf" % float(x)


def main():
    heights = [0.6, 0.3, 0.1]
    print("// thresholds of heights 0.6, 0.3, 0.1 at world size 1")
    t, slots, cull = thresholds_and_slots(1.0, heights, [0, 0, 0], 0, False)
    print("  ", ", ".join(fmt(v) for v in t), " cull", fmt(cull))

    print("// selection: name, distance, fov, bias, ortho, level, fade mode, widths -> mask, fade, metric")
    cases = [
        ("near: LOD 0", 1.0, 60, 1, None, 0, 0, [0, 0, 0]),
        ("distance 2: LOD 1", 2.0, 60, 1, None, 0, 0, [0, 0, 0]),
        ("distance 9: culled", 9.0, 60, 1, None, 0, 0, [0, 0, 0]),
        ("bias 2 at distance 4: LOD 1", 4.0, 60, 2, None, 0, 0, [0, 0, 0]),
        ("bias 2 at distance 9: LOD 2", 9.0, 60, 2, None, 0, 0, [0, 0, 0]),
        ("orthographic size 0.5: LOD 0", 100.0, 60, 1, 0.5, 0, 0, [0, 0, 0]),
        ("orthographic size 1: LOD 1", 0.0, 60, 1, 1.0, 0, 0, [0, 0, 0]),
        ("maximum level 1 near: LOD 1", 0.5, 60, 1, None, 1, 0, [0, 0, 0]),
        ("maximum level 3 culls", 0.5, 60, 1, None, 3, 0, [0, 0, 0]),
        ("band of LOD 0 (width 0.5)", 1.3, 60, 1, None, 0, 1, [0.5, 0, 0]),
        ("outside the band", 1.0, 60, 1, None, 0, 1, [0.5, 0, 0]),
        ("percentage inside LOD 1", 2.0, 60, 1, None, 0, 2, [0, 0, 0]),
        ("percentage inside LOD 0", 1.0, 60, 1, None, 0, 2, [0, 0, 0]),
    ]
    for name, d, fov, bias, ortho, level, mode, widths in cases:
        t, slots, cull = thresholds_and_slots(1.0, heights, widths, mode, False)
        m = metric(d, fov, bias, ortho)
        mask, fade = select(t, slots, cull, level, m, 0, f32(0), f32(0))
        print('    {"%s", %s, %s, %s, %s, %s, %d, %d, {%s}, 0x%02X, %s, %s},' % (
            name, fmt(d), fmt(fov), fmt(bias), "true" if ortho is not None else "false", fmt(ortho or 5.0), level, mode,
            ", ".join(fmt(w) for w in widths), mask, fmt(fade), fmt(m)))

    print("// maximum level 1 and 2 on a two-LOD group (0.6, 0.3), near")
    t2, s2, c2 = thresholds_and_slots(1.0, [0.6, 0.3], [0, 0], 0, False)
    for level in (1, 2):
        print("   level", level, "->", hex(select(t2, s2, c2, level, metric(0.5), 0, f32(0), f32(0))[0]))

    print("// animated, duration 0.5, delta 0.1: LOD 0 -> 1 (distance 2), then LOD 1 -> 0 (distance 1)")
    t, slots, cull = thresholds_and_slots(1.0, heights, [0, 0, 0], 1, True)
    step = f32(0.1) / f32(0.5)
    mask, fade = 0x01, f32(0)
    away = []
    for _ in range(7):
        mask, fade = select(t, slots, cull, 0, metric(2.0), mask, fade, step)
        away.append((mask, fade))
    print("   away:", ", ".join("{0x%02X, %s}" % (k, fmt(v)) for k, v in away))
    closer = []
    for _ in range(7):
        mask, fade = select(t, slots, cull, 0, metric(1.0), mask, fade, step)
        closer.append((mask, fade))
    print("   closer:", ", ".join("{0x%02X, %s}" % (k, fmt(v)) for k, v in closer))
    culled = []
    mask, fade = 0x04, f32(0)
    for _ in range(7):
        mask, fade = select(t, slots, cull, 0, metric(20.0), mask, fade, step)
        culled.append((mask, fade))
    print("   to culled:", ", ".join("{0x%02X, %s}" % (k, fmt(v)) for k, v in culled))

    print("// per-renderer fades")
    for r, a, x in [(0x01, 0x03, 0.7), (0x02, 0x03, 0.7), (0x02, 0x03, 0.5), (0x03, 0x03, 0.2), (0x01, 0x01, 0.25),
                    (0x01, 0x01, 0.0), (0x01, 0x03, 0.0005), (0x01, 0x07, 0.3), (0x04, 0x0C, 0.999999)]:
        print("    {0x%02X, 0x%02X, %s, %s}," % (r, a, fmt(x), fmt(fade_of(r, a, x))))

    print("// billboard tail, percentage, four LODs (0.6, 0.3, 0.1, 0.05), widths 0.25")
    t, slots, cull = thresholds_and_slots(1.0, [0.6, 0.3, 0.1, 0.05], [0.25] * 4, 2, False, tail=True)
    print("   ", [s if isinstance(s, str) else fmt(s) for s in slots])

    on_thresholds()
    pixels()


def on_thresholds():
    """Metrics that land exactly on a threshold select the next LOD, and on the cull distance
    cull (an animated group starts fading to culled there): heights 0.5, 0.25, 0.125 give
    thresholds 2, 4, 8 times the world size, exact in float. Animated rows: duration 0.5,
    delta 0.1."""
    heights = [0.5, 0.25, 0.125]
    below_one = np.nextafter(f32(1), f32(0))
    on_zero = metric(2.0) / f32(2)
    print("// on a threshold: name, distance, ortho, orthographic size, world size, animated, mask before"
          " -> mask, fade, metric")
    cases = [
        ("orthographic metric 2, threshold 0: LOD 1", 0.0, 1.0, 1.0, False, 0xFF),
        ("orthographic metric just below threshold 0: LOD 0", 0.0, below_one, 1.0, False, 0xFF),
        ("orthographic metric 4, threshold 1: LOD 2", 0.0, 2.0, 1.0, False, 0xFF),
        ("orthographic metric 8, the cull distance: culled", 0.0, 4.0, 1.0, False, 0xFF),
        ("distance 2 on threshold 0: LOD 1", 2.0, None, on_zero, False, 0xFF),
        ("distance 2, world size one step above: LOD 0", 2.0, None, np.nextafter(on_zero, f32(10)), False, 0xFF),
        ("animated, on the cull distance from LOD 2: fading to culled", 0.0, 4.0, 1.0, True, 0x04),
        ("animated, just inside the cull distance from LOD 2: LOD 2", 0.0, np.nextafter(f32(4), f32(0)), 1.0, True, 0x04),
    ]
    for name, d, ortho, size, animated, before in cases:
        t, slots, cull = thresholds_and_slots(size, heights, [0, 0, 0], 1 if animated else 0, animated)
        m = metric(d, ortho=ortho)
        step = f32(0.1) / f32(0.5) if animated else f32(0)
        mask, fade = select(t, slots, cull, 0, m, before, f32(0), step, size)
        print('    {"%s", %s, %s, %s, %s, %s, 0x%02X, 0x%02X, %s}, // metric %s' % (
            name, fmt(d), "true" if ortho is not None else "false", fmt(ortho or 5.0), fmt(size),
            "true" if animated else "false", before, mask, fmt(fade), fmt(m)))


def fade_vector(f):
    """What "morix_LODFade" holds for a renderer's fade: |f| and its sixteenths, at most 15/16."""
    m = abs(f32(f))
    return m, min(np.floor(f32(16) * m) / f32(16), f32(15) / f32(16))


def pixels():
    """The drawn fades of LODFadeGLTests.cpp: a cross-fading group (widths 0.5, 0) at distance 1.3
    with renderers in LOD 0, LOD 1 and both; a percentage group at distance 2 with one renderer
    in LOD 1 of three (0.6, 0.3, 0.1); heights 0.6, 0.3 otherwise, size 1, fov 60, bias 1."""
    print("// drawn fades: renderer, mask, active mask, fade -> morix_LODFade x, y")
    rows = []
    t, slots, cull = thresholds_and_slots(1.0, [0.6, 0.3], [0.5, 0.0], 1, False)
    active, fade = select(t, slots, cull, 0, metric(1.3), 0, f32(0), f32(0))
    for name, r in (("in LOD 0", 0x01), ("in LOD 1", 0x02), ("in both", 0x03)):
        rows.append(("cross-fade, " + name, r, active, fade))
    t, slots, cull = thresholds_and_slots(1.0, [0.6, 0.3, 0.1], [0.0, 0.0, 0.0], 2, False)
    active, fade = select(t, slots, cull, 0, metric(2.0), 0, f32(0), f32(0))
    rows.append(("percentage, in LOD 1", 0x02, active, fade))
    for name, r, a, x in rows:
        x_, y_ = fade_vector(fade_of(r, a, x))
        print('    {"%s", 0x%02X, 0x%02X, %s, %s, %s},' % (name, r, a, fmt(x), fmt(x_), fmt(y_)))


if __name__ == "__main__":
    main()
