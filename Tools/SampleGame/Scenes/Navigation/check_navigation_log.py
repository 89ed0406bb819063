#!/usr/bin/python3
"""Checks what the sample game logged of its navigation scene against the Recast and Detour
peer's JSON (DetourScenePeer) for the same scene.

    check_navigation_log.py <SampleScene.json> <scene> <peer JSON> <log>

The scene's script (SampleNavigation.cs) logs the run-time mesh's triangulation, the corners of
NavMesh.CalculatePath and of the agent's own path from the start to the target, the agent's
position at every frame counted from the one its destination was set on (0), from 1 (the first
the crowd placed it) up to the block's "checkedFrame", and there hasPath, pathStatus and remainingDistance. The checks, each failure
named:
  mesh      every logged triangle is one of the fan triangles of a peer polygon (x and z within
            MESH_XZ, y within MESH_Y, the same area), each fan triangle logged once, and the
            walkable area (seen from above) the peer's within AREA_RELATIVE;
  path      both corner lists are the peer's straight path: its count, each corner within
            CORNER, status 0 as the peer's;
  positions every foot point (the logged centre less baseOffset x halfSize) lies on the peer's
            mesh (inside a polygon grown by GROWN in x and z, within SURFACE of its surface),
            within ROUTE of the peer's path, and never nearer the wall's footprint than the agent
            radius less WALL_SLACK (Recast simplifies the eroded outline by 1.3 cells);
  arrival   the foot reaches the path's end within ARRIVED first between ceil(f L / v) and
            ceil(f (L / v + v / a)) + ARRIVAL_SLACK frames (f the capture frame rate, L the
            peer's length) and stays there; hasPath 0 and pathStatus 0 at the checked frame.
A log without the scene's lines fails with its own line; nothing is ever taken from the player.
Status 0 when all agree, 1 when one does not, 2 when the files cannot be read.
"""
import json
import math
import re
import sys

MESH_XZ = 1e-4
MESH_Y = 1e-3
AREA_RELATIVE = 1e-4
CORNER = 1e-3
GROWN = 0.01
SURFACE = 0.02
ROUTE = 0.5
WALL_SLACK = 0.15
ARRIVED = 0.05
ARRIVAL_SLACK = 15

NUMBER = r"(-?[0-9.]+(?:[eE][-+]?[0-9]+)?)"
POINT = NUMBER + " " + NUMBER + " " + NUMBER
TRIANGLE = re.compile(r"^SampleGame: navigation triangle (\d+): area (\d+): " + POINT + "; " + POINT + "; " + POINT + r"\s*$", re.M)
TRIANGULATION = re.compile(r"^SampleGame: navigation triangulation: (\d+) vertices (\d+) triangles\s*$", re.M)
PATH = re.compile(r"^SampleGame: navigation path (mesh|agent): status (\d+) corners (\d+):(.*)$", re.M)
POSITION = re.compile(r"^SampleGame: navigation agent frame (\d+): " + POINT + r"\s*$", re.M)
READOUT = re.compile(r"^SampleGame: navigation agent at frame (\d+): hasPath ([01]) pathStatus (\d+) remainingDistance (\S+)\s*$", re.M)


def points_of(text):
    points = []
    for part in filter(None, (piece.strip() for piece in text.split(";"))):
        points.append(tuple(float(value) for value in part.split()))
    return points


def xz_area(points):
    total = 0.0
    for i, a in enumerate(points):
        b = points[(i + 1) % len(points)]
        total += a[0] * b[2] - b[0] * a[2]
    return abs(total) * 0.5


def same_vertex(a, b):
    return abs(a[0] - b[0]) <= MESH_XZ and abs(a[2] - b[2]) <= MESH_XZ and abs(a[1] - b[1]) <= MESH_Y


def fans(peer):
    """[(area, (v0, vk, vk+1))] of every peer polygon."""
    out = []
    for polygon in peer["polygons"]:
        vertices = [tuple(v) for v in polygon["vertices"]]
        for k in range(1, len(vertices) - 1):
            out.append((int(polygon["area"]), (vertices[0], vertices[k], vertices[k + 1])))
    return out


def check_mesh(text, peer):
    summary = TRIANGULATION.findall(text)
    triangles = TRIANGLE.findall(text)
    if len(summary) != 1:
        return ["mesh: the log has %d triangulation lines, not one (the build never finished?)" % len(summary)]
    if int(summary[0][1]) != len(triangles):
        return ["mesh: the triangulation names %s triangles, the log lists %d" % (summary[0][1], len(triangles))]
    expected = fans(peer)
    unmatched = list(range(len(expected)))
    failures = []
    logged_area = 0.0
    for row in triangles:
        index, area = int(row[0]), int(row[1])
        values = [float(v) for v in row[2:]]
        triangle = [tuple(values[0:3]), tuple(values[3:6]), tuple(values[6:9])]
        logged_area += xz_area(triangle)
        found = None
        for slot in unmatched:
            peer_area, fan = expected[slot]
            for turn in range(3):
                if all(same_vertex(triangle[(i + turn) % 3], fan[i]) for i in range(3)):
                    found = slot
                    break
            if found is not None:
                if peer_area != area:
                    failures.append("mesh: triangle %d has area %d, the peer's polygon %d" % (index, area, peer_area))
                break
        if found is None:
            failures.append("mesh: triangle %d %s is no fan triangle of a peer polygon" % (index, triangle))
        else:
            unmatched.remove(found)
    for slot in unmatched[:5]:
        failures.append("mesh: the peer's fan triangle %s was not logged" % (expected[slot][1],))
    walkable = float(peer["walkableArea"])
    if walkable <= 0.0 or abs(logged_area - walkable) > AREA_RELATIVE * walkable:
        failures.append("mesh: the walkable area is %.6f, the peer's %.6f" % (logged_area, walkable))
    return failures


def check_paths(text, peer):
    corners = [tuple(c) for c in peer["path"]["corners"]]
    failures = []
    found = {which: (int(status), int(count), points_of(listed)) for which, status, count, listed in PATH.findall(text)}
    for which in ("mesh", "agent"):
        if which not in found:
            failures.append("path: the log has no corners of the %s path" % which)
            continue
        status, count, points = found[which]
        if status != int(peer["path"]["status"]):
            failures.append("path: the %s path's status is %d, the peer's %d" % (which, status, peer["path"]["status"]))
        if count != len(points) or len(points) != len(corners):
            failures.append("path: the %s path has %d corners, Detour's straight path %d" % (which, len(points), len(corners)))
            continue
        for i, (a, b) in enumerate(zip(points, corners)):
            if max(abs(a[k] - b[k]) for k in range(3)) > CORNER:
                failures.append("path: the %s path's corner %d %s is not Detour's %s" % (which, i, a, b))
    return failures


def point_in_grown(point, vertices):
    """Whether (x, z) lies inside the convex polygon (either winding) or within GROWN of it."""
    edges = list(zip(vertices, vertices[1:] + vertices[:1]))
    crosses = [(b[0] - a[0]) * (point[2] - a[2]) - (b[2] - a[2]) * (point[0] - a[0]) for a, b in edges]
    if all(c >= 0.0 for c in crosses) or all(c <= 0.0 for c in crosses):
        return True
    return min(segment_distance(point, a, b, xz=True) for a, b in edges) <= GROWN


def segment_distance(point, a, b, xz=False):
    axes = (0, 2) if xz else (0, 1, 2)
    d = [b[k] - a[k] for k in axes]
    p = [point[k] - a[k] for k in axes]
    length = sum(v * v for v in d)
    t = 0.0 if length == 0.0 else max(0.0, min(1.0, sum(p[i] * d[i] for i in range(len(d))) / length))
    return math.sqrt(sum((p[i] - t * d[i]) ** 2 for i in range(len(d))))


def surface_height(point, vertices):
    """The height of the polygon's fan triangle under (x, z), the nearest one when none is."""
    best, best_distance = None, None
    for k in range(1, len(vertices) - 1):
        a, b, c = vertices[0], vertices[k], vertices[k + 1]
        det = (b[0] - a[0]) * (c[2] - a[2]) - (c[0] - a[0]) * (b[2] - a[2])
        if det == 0.0:
            continue
        u = ((point[0] - a[0]) * (c[2] - a[2]) - (c[0] - a[0]) * (point[2] - a[2])) / det
        v = ((b[0] - a[0]) * (point[2] - a[2]) - (point[0] - a[0]) * (b[2] - a[2])) / det
        outside = max(0.0, -u) + max(0.0, -v) + max(0.0, u + v - 1.0)
        height = a[1] + u * (b[1] - a[1]) + v * (c[1] - a[1])
        if best_distance is None or outside < best_distance:
            best, best_distance = height, outside
    return best


def on_mesh(foot, peer):
    for polygon in peer["polygons"]:
        vertices = [tuple(v) for v in polygon["vertices"]]
        if point_in_grown(foot, vertices):
            height = surface_height(foot, vertices)
            if height is not None and abs(height - foot[1]) <= SURFACE:
                return True
    return False


def wall_distance(foot, box):
    dx = max(abs(foot[0] - box["center"][0]) - box["size"][0] * 0.5, 0.0)
    dz = max(abs(foot[2] - box["center"][2]) - box["size"][2] * 0.5, 0.0)
    return math.hypot(dx, dz)


def check_positions(text, entry, peer):
    block = entry["navigation"]
    agent = block["agent"]
    lift = agent["baseOffset"] * agent["halfSize"]
    positions = {}
    for frame, x, y, z in POSITION.findall(text):
        positions[int(frame)] = (float(x), float(y) - lift, float(z))
    checked = int(block["checkedFrame"])
    if sorted(positions) != list(range(1, checked + 1)):
        return ["positions: the log has the agent's positions at %d frames, not at each of frames 1 to %d (the agent never placed?)" %
                (len(positions), checked)], positions
    corners = [tuple(c) for c in peer["path"]["corners"]]
    wall_name = block.get("wall", "Wall")
    wall = next((box for box in block["boxes"] if box["name"] == wall_name), None)
    radius = float(block["settings"]["agentRadius"])
    failures = []
    for frame in sorted(positions):
        foot = positions[frame]
        if not on_mesh(foot, peer):
            failures.append("positions: frame %d: the agent at %s is off the peer's mesh" % (frame, foot))
        route = min(segment_distance(foot, a, b) for a, b in zip(corners, corners[1:])) if len(corners) > 1 else float("inf")
        if route > ROUTE:
            failures.append("positions: frame %d: the agent at %s is %.3f from the peer's path" % (frame, foot, route))
        if wall is not None and wall_name not in peer.get("without", []) and wall_distance(foot, wall) < radius - WALL_SLACK:
            failures.append("positions: frame %d: the agent at %s is %.3f from the wall's footprint" % (frame, foot, wall_distance(foot, wall)))
        if len(failures) >= 8:
            break
    return failures, positions


def check_arrival(text, entry, peer, positions):
    block = entry["navigation"]
    agent = block["agent"]
    rate = float(block["captureFramerate"])
    checked = int(block["checkedFrame"])
    length, speed, acceleration = float(peer["path"]["length"]), float(agent["speed"]), float(agent["acceleration"])
    earliest = math.ceil(rate * length / speed)
    latest = math.ceil(rate * (length / speed + speed / acceleration)) + ARRIVAL_SLACK
    end = tuple(peer["path"]["corners"][-1]) if peer["path"]["corners"] else None
    failures = []
    if end is None:
        return ["arrival: the peer found no path"]
    near = [frame for frame in sorted(positions) if math.dist(positions[frame], end) <= ARRIVED]
    if not near:
        failures.append("arrival: the agent never came within %.2f of the path's end %s" % (ARRIVED, end))
    else:
        first = near[0]
        if not earliest <= first <= latest:
            failures.append("arrival: the agent reached the path's end at frame %d, not between %d and %d" % (first, earliest, latest))
        left = [frame for frame in sorted(positions) if frame > first and math.dist(positions[frame], end) > ARRIVED]
        if left:
            failures.append("arrival: the agent left the path's end again at frame %d" % left[0])
        print("check_navigation_log: %s: arrived at frame %d (the closed form allows %d to %d)" % (entry["name"], first, earliest, latest))
    readouts = READOUT.findall(text)
    if len(readouts) != 1 or int(readouts[0][0]) != checked:
        failures.append("arrival: the log has %d read-outs, not one at frame %d" % (len(readouts), checked))
    elif readouts[0][1] != "0" or readouts[0][2] != "0":
        failures.append("arrival: at frame %d hasPath is %s and pathStatus %s, not 0 and 0" % (checked, readouts[0][1], readouts[0][2]))
    return failures


def check(entry, peer, text):
    """The named failures of the log against the peer, in the checks' order."""
    failures = check_mesh(text, peer)
    failures += check_paths(text, peer)
    found, positions = check_positions(text, entry, peer)
    failures += found
    if positions:
        failures += check_arrival(text, entry, peer, positions)
    return failures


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
        print("check_navigation_log: %s" % error, file=sys.stderr)
        return 2
    entry = next((scene for scene in description.get("scenes", []) if scene.get("name") == name), None)
    if entry is None or "navigation" not in entry:
        print("check_navigation_log: %s lists no scene %s with navigation" % (scene_path, name), file=sys.stderr)
        return 2
    if peer.get("scene") != name or "polygons" not in peer or "path" not in peer:
        print("check_navigation_log: %s is no peer file of the scene %s" % (peer_path, name), file=sys.stderr)
        return 2
    failures = check(entry, peer, logged)
    for failure in failures:
        print("check_navigation_log: %s: %s" % (name, failure))
    print("check_navigation_log: %s: %s" % (name, "failed" if failures else "the mesh, paths and walk agree with Recast's and Detour's"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
