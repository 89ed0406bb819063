"""The pose of a listed scene's Animator ("animator"), worked out from the scene file alone.

Used by check_pose.py (against the bones' rotations the driver logged) and check_screenshot.py
(to skin the ribbon at the picture's frame); it reads no number the player wrote.

The rules, as the scene's comment states them (float64 arithmetic on the float32 numbers of
the scene file):
- A clip keys each bone's four rotation components (0, 0, sin(a / 2), cos(a / 2)) of the key's
  angle a about z; each component's slope at a key is the slope between its neighbouring keys
  (the one segment's at the first and last key), and between keys k0 and k1 (d = t1 - t0,
  s = (t - t0) / d) a component is h00(s) v0 + h10(s) d m0 + h01(s) v1 + h11(s) d m1, held at
  the end keys' values outside them. A clip's range is its keys'; a looping clip is sampled at
  its time modulo its length, another at its time clamped into its range. A clip's sampled
  rotation is normalised.
- A mixer's rotation is the sum of its inputs' rotations times their weights, each input taken
  into the hemisphere of the sum so far, normalised; the state Sway's blend tree is a mixer of
  its two clips by the 1D weights of the parameter between their thresholds (clamped), and the
  transition mixes the states Rest (1 - w) and Sway (w).
- The Animator's time at the scene's frame k is k x dt, dt = float32(1 / captureFramerate)
  (ANIMATOR_STEPS_BEFORE). Rest plays from 0; the transition starts at the exit point, the exit
  time times Rest's length; at x seconds past it its weight is x / duration (clamped to 1, where
  it ends) and Sway's time is offset x Sway's length + x. Sway's length is the weighted average
  of its clips' lengths.
"""
import numpy as np

# The Animator's steps at the scene's frame k: k, each dt long. The scene's first frame is the
# first frame after the load, whose time step under a capture frame rate is 1 / rate like every
# other: the first Update of the loaded scene sets the parameter, and the Animator's first pass
# of that frame advances its controller by the frame's delta time.
FIRST_STEP_FRAME = 1


def f32(value):
    return float(np.float32(value))


def bone_value(key):
    half = f32(key["degrees"]) * np.pi / 360.0
    return np.array([0.0, 0.0, f32(np.sin(half)), f32(np.cos(half))])


class BoneCurve:
    """One bone's four rotation components of a clip: Hermite segments with the neighbouring
    slopes as tangents."""

    def __init__(self, keys):
        self.times = np.array([f32(key["time"]) for key in keys])
        self.values = np.array([bone_value(key) for key in keys])
        count = len(keys)
        self.slopes = np.zeros_like(self.values)
        for i in range(count):
            a, b = max(i - 1, 0), min(i + 1, count - 1)
            self.slopes[i] = (self.values[b] - self.values[a]) / (self.times[b] - self.times[a])

    def __call__(self, t):
        if t <= self.times[0]:
            return self.values[0].copy()
        if t >= self.times[-1]:
            return self.values[-1].copy()
        i = int(np.searchsorted(self.times, t, side="right")) - 1
        t0, t1 = self.times[i], self.times[i + 1]
        d = t1 - t0
        s = (t - t0) / d
        h00, h10, h01, h11 = 2 * s ** 3 - 3 * s ** 2 + 1, s ** 3 - 2 * s ** 2 + s, -2 * s ** 3 + 3 * s ** 2, s ** 3 - s ** 2
        return h00 * self.values[i] + h10 * d * self.slopes[i] + h01 * self.values[i + 1] + h11 * d * self.slopes[i + 1]


def normalised(q):
    return q / np.linalg.norm(q)


def mix(inputs):
    """The mixer's rotation of [(weight, rotation)]."""
    total = np.zeros(4)
    for weight, q in inputs:
        if weight <= 0.0:
            continue
        sign = -1.0 if np.dot(total, q) < 0.0 else 1.0
        total = total + weight * sign * q
    return normalised(total)


class Clip:
    def __init__(self, entry):
        self.name = entry["name"]
        self.loop = bool(entry.get("loop", False))
        self.bones = [BoneCurve(keys) for keys in entry["bones"]]
        self.start, self.stop = self.bones[0].times[0], self.bones[0].times[-1]
        self.length = self.stop - self.start

    def sample(self, t):
        """Both bones' normalised rotations at the clip's time t (seconds)."""
        if self.loop:
            t = self.start + (t - self.start) - np.floor((t - self.start) / self.length) * self.length
        else:
            t = min(max(t, self.start), self.stop)
        return [normalised(bone(t)) for bone in self.bones]


class Model:
    """The Animator of a scene entry's "animator", frame by frame."""

    def __init__(self, entry):
        self.entry = entry
        animator = entry["animator"]
        self.dt = f32(1.0 / np.float32(animator["captureFramerate"]))
        self.clips = {clip["name"]: Clip(clip) for clip in animator["clips"]}
        controller = animator["controller"]
        self.rest = self.clips[controller["rest"]["clip"]]
        sway = controller["sway"]
        self.sway = [self.clips[name] for name in sway["clips"]]
        low, high = (f32(value) for value in sway["thresholds"])
        lean = f32(animator["parameter"]["value"])
        high_weight = min(max((lean - low) / (high - low), 0.0), 1.0)
        self.sway_weights = [1.0 - high_weight, high_weight]
        self.sway_length = sum(w * clip.length for w, clip in zip(self.sway_weights, self.sway))
        transition = controller["transition"]
        self.exit_seconds = f32(transition["exitTime"]) * self.rest.length
        self.duration = f32(transition["duration"])
        self.offset = f32(transition["offset"])

    def time_at(self, frame):
        return max(frame - FIRST_STEP_FRAME + 1, 0) * self.dt

    def sway_pose(self, t):
        samples = [clip.sample(t) for clip in self.sway]
        return [mix([(w, sample[b]) for w, sample in zip(self.sway_weights, samples)]) for b in range(2)]

    def state(self, frame):
        """(state name, transition weight or None, seconds in Rest, seconds in Sway or None)."""
        t = self.time_at(frame)
        if t < self.exit_seconds:
            return "Rest", None, t, None
        past = t - self.exit_seconds
        weight = past / self.duration if self.duration > 0.0 else 1.0
        sway_time = self.offset * self.sway_length + past
        if weight >= 1.0:
            return "Sway", None, t, sway_time
        return "Rest", weight, t, sway_time

    def pose(self, frame):
        """Both bones' local rotations (x, y, z, w) at the scene's frame."""
        _, weight, rest_time, sway_time = self.state(frame)
        rest = self.rest.sample(rest_time)
        if sway_time is None:
            return rest
        sway = self.sway_pose(sway_time)
        if weight is None:
            return sway
        return [mix([(1.0 - weight, rest[b]), (weight, sway[b])]) for b in range(2)]

    def frames(self, count):
        return [(frame, self.pose(frame)) for frame in range(1, count + 1)]
