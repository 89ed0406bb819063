#!/usr/bin/python3
"""Checks the poses and message counts the sample game logged for its 2D physics scene against
the Box2D peer's (Tools/SampleGame/Box2DScenePeer) for the same scene.

    check_physics2d_log.py <SampleScene.json> <scene> <peer JSON> <log>

The scene's script (Tools/SampleGame/Scenes/Bodies2D/SamplePhysics2D.cs) logs one line per dynamic box at
the scene's last frame:
    SampleGame: 2D body <name>: position <x> <y> angle <radians> sleeping <0|1> collisions <n> [<other> <n>, ...]
        triggers <n> [<other> <n>, ...] steps <n> frame <n>
(one line; the messages counted per other collider's name).
Each dynamic box of the scene's "bodies2d" must have one such line, of the peer's step count,
whose position is within 5e-3 units of the peer's, whose angle is within 0.01 rad (2e-3 for a
hinged box, the pendulum: its swing is the joint's alone, no contact order enters it), whose
sleep agrees with the peer's and whose counts of "OnCollisionEnter2D" and "OnTriggerEnter2D"
equal the contacts Box2D began with the box, solid and sensor, pair by pair. The two solvers order a stack's
contacts by their own broad phases, so a stack settles a few 1e-4 apart; the tolerances leave
room for that and none for a box in another place. Status 0 when all agree, 1 when one does not,
2 when the files cannot be read.
"""
import json
import math
import re
import sys

POSITION_TOLERANCE = 5e-3
ANGLE_TOLERANCE = 0.01
HINGE_ANGLE_TOLERANCE = 2e-3
LINE = re.compile(r"SampleGame: 2D body (\S+): position (\S+) (\S+) angle (\S+) sleeping ([01]) collisions (\d+) \[([^]]*)\] "
                  r"triggers (\d+) \[([^]]*)\] steps (\d+) frame (\d+)")


def pairs(listed):
    """{other: count} of "<other> <n>, ..."."""
    counts = {}
    for part in filter(None, (part.strip() for part in listed.split(","))):
        other, count = part.rsplit(" ", 1)
        counts[other] = int(count)
    return counts


def angle_between(a, b):
    return abs(math.remainder(a - b, 2.0 * math.pi))


def main(arguments):
    if len(arguments) != 5:
        print(__doc__.strip().splitlines()[3].strip(), file=sys.stderr)
        return 2
    scene_path, name, peer_path, log_path = arguments[1:]
    try:
        with open(scene_path) as handle:
            description = json.load(handle)
        with open(peer_path) as handle:
            peer = json.load(handle)
        with open(log_path, errors="replace") as handle:
            logged = handle.read()
    except (OSError, ValueError) as error:
        print("check_physics2d_log: %s" % error, file=sys.stderr)
        return 2
    entry = next((scene for scene in description.get("scenes", []) if scene.get("name") == name), None)
    if entry is None or "bodies2d" not in entry:
        print("check_physics2d_log: %s lists no scene %s with 2D bodies" % (scene_path, name), file=sys.stderr)
        return 2
    lines = {}
    for match in LINE.finditer(logged):
        lines.setdefault(match.group(1), []).append(match)
    failed = []
    for body in entry["bodies2d"]["bodies"]:
        if body["type"] != "dynamic":
            continue
        box = body["name"]
        expected = peer.get("bodies", {}).get(box)
        found = lines.get(box, [])
        if expected is None:
            failed.append("%s: the peer wrote no pose" % box)
            continue
        if len(found) != 1:
            failed.append("%s: %d lines in the log, not one" % (box, len(found)))
            continue
        match = found[0]
        x, y, angle = float(match.group(2)), float(match.group(3)), float(match.group(4))
        sleeping, collisions, triggers, steps = match.group(5) == "1", int(match.group(6)), int(match.group(8)), int(match.group(10))
        collided, triggered = pairs(match.group(7)), pairs(match.group(9))
        (peer_x, peer_y), peer_angle = expected["position"], float(expected["angle"])
        distance = math.hypot(x - peer_x, y - peer_y)
        turn = angle_between(angle, peer_angle)
        angle_tolerance = HINGE_ANGLE_TOLERANCE if "hinge" in body else ANGLE_TOLERANCE
        print("check_physics2d_log: %s: %s off by %.3g units and %.3g rad; sleeping %d (Box2D %d); collisions %d (Box2D %d); "
              "triggers %d (Box2D %d)" % (name, box, distance, turn, sleeping, not expected["awake"], collisions, expected["collisions"],
                                          triggers, expected["triggers"]))
        if steps != peer.get("steps"):
            failed.append("%s: logged after %d steps, the peer's after %s" % (box, steps, peer.get("steps")))
        if distance > POSITION_TOLERANCE:
            failed.append("%s: position (%.9g, %.9g) is %.3g from Box2D's (%.9g, %.9g)" % (box, x, y, distance, peer_x, peer_y))
        if turn > angle_tolerance:
            failed.append("%s: angle %.9g is %.3g rad from Box2D's %.9g" % (box, angle, turn, peer_angle))
        if sleeping != (not expected["awake"]):
            failed.append("%s: %s, Box2D's %s" % (box, "asleep" if sleeping else "awake", "awake" if expected["awake"] else "asleep"))
        if collisions != expected["collisions"] or triggers != expected["triggers"]:
            failed.append("%s: %d collisions and %d triggers entered, Box2D began %d and %d" %
                          (box, collisions, triggers, expected["collisions"], expected["triggers"]))
        for kind, logged_pairs, peer_pairs in (("collisions", collided, expected.get("collisionsWith")),
                                               ("triggers", triggered, expected.get("triggersWith"))):
            if logged_pairs != peer_pairs:
                failed.append("%s: %s with %s, Box2D's with %s" % (box, kind, logged_pairs, peer_pairs))
    for failure in failed:
        print("check_physics2d_log: %s: %s" % (name, failure))
    print("check_physics2d_log: %s: %s" % (name, "failed" if failed else "the poses and counts agree with Box2D's"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
