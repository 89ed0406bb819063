#!/usr/bin/python3
"""Checks what the sample game logged for a listed scene with legacy animation.

    check_animation.py <SampleScene.json> <scene> <log> [--poses <poses JSON>]

Independent of the engine: from the scene's "legacyAnimation" (its key tables, wrap modes,
events, capture frame rate, start frame and cross-fade) this evaluates each curve by cubic
Hermite segments with the keys' slopes in float64 (NumPy), wraps each state's time by its clip's
mode, turns the Euler curves into quaternions by order 4 (qy * qx * qz of the angles x the float
0.0174532924), fades the two states by the fade rule (linear in the frames' time, the cross-fade's
target towards 1, the other towards 0 and stopped when it passes it, sampled once more then) and
blends them by their normalised weights, as the scene's comment states. Then, for every frame of
the scene, the probe's line ("SampleGame: scene <scene>: animation frame <n> (frame <F>): ...")
must give each state's enabled flag, weight and time (within 1e-5), the marker's local position
and rotation (within 1e-4, a rotation's sign aside) and the field (within 1e-5); and the event
lines must be the calls worked out here, one per crossing of an event's time by its state's time
(at most one wrap of a loop per update), in order, each with its frame and int parameter.

With --poses the marker's pose at every frame of the scene is written as JSON
({"scene": <name>, "poses": {"<frame>": {"position": [...], "rotation": [x, y, z, w]}}}), which
check_screenshot.py places the marker by (--animation <scene>=<file>). Prints one line per
disagreement and "check_animation: <scene>: the log agrees with the clips' curves" or
"check_animation: <scene>: failed"; exit status 0 when it agrees, 1 when not, 2 for bad arguments
or a scene without legacy animation.
"""
import json
import re
import sys

import numpy as np

POSITION_TOLERANCE = 1e-4
ROTATION_TOLERANCE = 1e-4
FIELD_TOLERANCE = 1e-5
STATE_TOLERANCE = 1e-5
# A state takes part in the blend above this weight; a state stopped in an update is sampled
# once more with the second.
CONTRIBUTING_WEIGHT = 1e-4
FINAL_SAMPLE_WEIGHT = float(np.float32(0.0001001))
WRAP_ONCE = 1
WRAP_LOOP = 2


def f32(value):
    return float(np.float32(value))


class Curve:
    """A key table of one value of one or three components: cubic Hermite segments between
    the keys (float32 keys, float64 arithmetic), held at the first and last keys outside them."""

    def __init__(self, keys):
        self.times = np.array([f32(key["time"]) for key in keys], dtype=np.float64)
        shape = lambda name: np.array([np.atleast_1d(np.float32(key[name])) for key in keys], dtype=np.float64)
        self.values, self.ins, self.outs = shape("value"), shape("inSlope"), shape("outSlope")

    def range(self):
        return self.times[0], self.times[-1]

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
        return h00 * self.values[i] + h10 * d * self.outs[i] + h01 * self.values[i + 1] + h11 * d * self.ins[i + 1]


def quaternion_product(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return np.array([aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
                     aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz])


class Model:
    """The scene's legacy animation worked out frame by frame. The class constants and methods
    are the rules the scene's comment states, kept apart so that the checker's own tests can
    break one at a time."""

    # The float nearest pi / 180.
    DEGREES_TO_RADIANS = f32(0.0174532924)

    def __init__(self, entry):
        self.entry = entry
        self.animation = entry["legacyAnimation"]
        self.dt = f32(1.0 / np.float32(self.animation["captureFramerate"]))
        self.clips = []
        for clip in self.animation["clips"]:
            curves = {"position": Curve(clip["position"]), "euler": Curve(clip["euler"]), "field": Curve(clip["field"])}
            starts, stops = zip(*(curve.range() for curve in curves.values()))
            self.clips.append({"name": clip["name"], "wrapMode": clip["wrapMode"], "curves": curves, "start": min(starts),
                               "stop": max(stops), "events": sorted(clip["events"], key=lambda event: event["time"])})

    def wrap(self, clip, t):
        start, stop = clip["start"], clip["stop"]
        if clip["wrapMode"] == WRAP_LOOP:
            length = stop - start
            return start + (t - start) - np.floor((t - start) / length) * length
        return min(max(t, start), stop)

    def euler_rotation(self, degrees):
        a = np.array([f32(np.float32(value) * np.float32(self.DEGREES_TO_RADIANS)) for value in degrees])
        about = lambda axis, angle: np.array([np.sin(angle / 2) if axis == i else 0.0 for i in range(3)] + [np.cos(angle / 2)])
        return quaternion_product(quaternion_product(about(1, a[1]), about(0, a[0])), about(2, a[2]))

    def crossings(self, clip, before, after, wrapped):
        """The events a state passes from the wrapped time `before` by the step to `after`
        (unwrapped times), at most one wrap of a loop."""
        events = clip["events"]
        if not wrapped:
            return [event for event in events if before < f32(event["time"]) <= after]
        return ([event for event in events if f32(event["time"]) > before] +
                [event for event in events if f32(event["time"]) <= after])

    def sample(self, clip, t):
        curves = clip["curves"]
        return curves["position"](t), self.euler_rotation(curves["euler"](t)), float(curves["field"](t)[0])

    def blend(self, samples, previous):
        """The pose of the states' samples [(weight, (position, rotation, field))]."""
        samples = [(weight, pose) for weight, pose in samples if weight > CONTRIBUTING_WEIGHT or weight == FINAL_SAMPLE_WEIGHT]
        total = sum(weight for weight, _ in samples)
        if not samples or total <= CONTRIBUTING_WEIGHT:
            return previous
        position = sum(weight / total * pose[0] for weight, pose in samples)
        rotation = np.zeros(4)
        for weight, pose in samples:
            sign = -1.0 if np.dot(rotation, pose[1]) < 0.0 else 1.0
            rotation = rotation + pose[1] * sign * weight / total
        rotation = rotation / np.linalg.norm(rotation)
        field = sum(weight / total * pose[2] for weight, pose in samples)
        return position, rotation, field

    def fade_to(self, state, target, length):
        state["target"] = target
        state["speed"] = f32((target - state["weight"]) / length)

    def cross_fade(self, states, frame):
        fade = self.animation["crossFade"]
        for state in states:
            if state["name"] == fade["clip"]:
                if not state["enabled"]:
                    state["enabled"], state["time"], state["idle"] = True, 0.0, True
                self.fade_to(state, 1.0, fade["length"])
                state["stops"] = False
            elif state["enabled"]:
                self.fade_to(state, 0.0, fade["length"])
                state["stops"] = True

    def frames(self, count):
        """[(frame, states, pose, events)] for the scene's frames 1 to count: states as
        (name, enabled, weight, time), pose as (position, rotation, field), events as
        (function name, int parameter)."""
        states = [{"name": clip["name"], "clip": clip, "enabled": False, "weight": 0.0, "time": 0.0, "target": None, "speed": 0.0,
                   "stops": False, "idle": False} for clip in self.clips]
        states[0].update(enabled=True, weight=1.0)
        pose = (np.zeros(3), np.array([0.0, 0.0, 0.0, 1.0]), float(self.animation["field"]["initial"]))
        out = []
        for frame in range(1, count + 1):
            if frame == self.animation["crossFade"]["atFrame"]:
                self.cross_fade(states, frame)
            step = self.dt if frame >= self.animation["startFrame"] else 0.0
            samples, events = [], []
            for state in states:
                if not state["enabled"]:
                    continue
                # A state enabled in this frame's Update starts from this frame's time.
                dt = 0.0 if state["idle"] else step
                state["idle"] = False
                clip = state["clip"]
                before = self.wrap(clip, state["time"])
                state["time"] += dt
                if dt != 0.0:
                    after = self.wrap(clip, state["time"])
                    wrapped = clip["wrapMode"] == WRAP_LOOP and after < before
                    events += [(event["functionName"], event["intParameter"]) for event in self.crossings(clip, before, after, wrapped)]
                last = self.wrap(clip, state["time"])
                if state["target"] is not None:
                    state["weight"] = f32(state["weight"] + state["speed"] * dt)
                    arrived = state["weight"] > state["target"] if state["speed"] > 0 else state["weight"] < state["target"]
                    if arrived:
                        state["weight"], state["target"] = state["target"], None
                        if state["stops"]:
                            state.update(enabled=False, time=0.0, stops=False)
                            samples.append((FINAL_SAMPLE_WEIGHT, self.sample(clip, last)))
                            continue
                samples.append((state["weight"], self.sample(clip, last)))
            pose = self.blend(samples, pose)
            out.append((frame, [(state["name"], state["enabled"], state["weight"], state["time"]) for state in states], pose, events))
        return out


STATE = re.compile(r"state (\S+) enabled (True|False) weight ([^\s;]+) time ([^\s;]+)")
POSE = re.compile(r"position (\S+) (\S+) (\S+) rotation (\S+) (\S+) (\S+) (\S+) \S+ (\S+)$")


def read_log(path, scene):
    """({frame: (states, position, rotation, field)}, [(frame, function, parameter)]) of the
    probe's lines of the scene."""
    prefix = re.compile(r"SampleGame: scene " + re.escape(scene) + r": animation frame (\d+) \(frame \d+\): (.*)$")
    lines, events = {}, []
    with open(path, errors="replace") as handle:
        for text in handle:
            match = prefix.search(text.rstrip("\n"))
            if match is None:
                continue
            frame, rest = int(match.group(1)), match.group(2)
            if rest.startswith("event "):
                _, function, parameter = rest.split()
                events.append((frame, function, int(parameter)))
                continue
            pose = POSE.search(rest)
            if pose is None:
                continue
            numbers = [float(value) for value in pose.groups()]
            states = [(name, enabled == "True", float(weight), float(time)) for name, enabled, weight, time in STATE.findall(rest)]
            lines.setdefault(frame, (states, np.array(numbers[0:3]), np.array(numbers[3:7]), numbers[7]))
    return lines, events


def compare(entry, expected, lines, events):
    """The disagreements of the log with the model's frames, one text each."""
    scene, problems = entry["name"], []
    expected_events = []
    for frame, states, (position, rotation, field), frame_events in expected:
        expected_events += [(frame, function, parameter) for function, parameter in frame_events]
        logged = lines.get(frame)
        if logged is None:
            problems.append("frame %d: the probe logged no line" % frame)
            continue
        logged_states, logged_position, logged_rotation, logged_field = logged
        if [state[0] for state in logged_states] != [state[0] for state in states]:
            problems.append("frame %d: states %s logged, %s expected" % (frame, [s[0] for s in logged_states], [s[0] for s in states]))
            continue
        for (name, enabled, weight, time), (_, logged_enabled, logged_weight, logged_time) in zip(states, logged_states):
            if enabled != logged_enabled or abs(weight - logged_weight) > STATE_TOLERANCE or abs(time - logged_time) > STATE_TOLERANCE:
                problems.append("frame %d: state %s enabled %s weight %.7g time %.7g logged, enabled %s weight %.7g time %.7g expected" %
                                (frame, name, logged_enabled, logged_weight, logged_time, enabled, weight, time))
        if np.abs(logged_position - position).max() > POSITION_TOLERANCE:
            problems.append("frame %d: position %s logged, %s expected" % (frame, logged_position.tolist(), np.round(position, 7).tolist()))
        if min(np.abs(logged_rotation - rotation).max(), np.abs(logged_rotation + rotation).max()) > ROTATION_TOLERANCE:
            problems.append("frame %d: rotation %s logged, %s expected" % (frame, logged_rotation.tolist(), np.round(rotation, 7).tolist()))
        if abs(logged_field - field) > FIELD_TOLERANCE:
            problems.append("frame %d: %s %.7g logged, %.7g expected" % (frame, entry["legacyAnimation"]["field"]["name"], logged_field, field))
    last = expected[-1][0] if expected else 0
    logged_events = [event for event in events if event[0] <= last]
    if logged_events != expected_events:
        problems.append("events %s logged, %s expected" % (logged_events, expected_events))
    return ["check_animation: %s: %s" % (scene, problem) for problem in problems]


def poses_json(entry, expected):
    return {"scene": entry["name"],
            "poses": {str(frame): {"position": pose[0].tolist(), "rotation": pose[1].tolist()} for frame, _, pose, _ in expected}}


def main(arguments):
    rest = list(arguments[1:])
    poses_path = None
    if "--poses" in rest:
        at = rest.index("--poses")
        if at + 1 >= len(rest):
            print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
            return 2
        poses_path = rest[at + 1]
        del rest[at:at + 2]
    if len(rest) != 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    scene_path, scene, log_path = rest
    with open(scene_path) as handle:
        description = json.load(handle)
    entry = next((listed for listed in description.get("scenes", []) if listed.get("name") == scene), None)
    if entry is None or "legacyAnimation" not in entry:
        print("check_animation: %s lists no scene \"%s\" with legacy animation" % (scene_path, scene), file=sys.stderr)
        return 2
    expected = Model(entry).frames(entry["frames"])
    if poses_path is not None:
        with open(poses_path, "w") as handle:
            json.dump(poses_json(entry, expected), handle)
    lines, events = read_log(log_path, scene)
    problems = compare(entry, expected, lines, events)
    for problem in problems:
        print(problem)
    print("check_animation: %s: %s" % (scene, "failed" if problems else "the log agrees with the clips' curves"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
