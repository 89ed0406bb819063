#!/usr/bin/python3
"""check_navigation_log.py against hand-made runs: a peer file of two quads and a straight path
across them, and a log whose triangulation, paths and walk are the peer's pass; each breaks with
its own named failure when one thing is wrong (a corner moved by 0.01, a triangle moved, one
position off the mesh, one beside the wall, the arrival 20 frames late, hasPath still set, the
build's or the agent's lines missing)."""
import copy
import os
import sys
import unittest

FOLDER = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, FOLDER)
import check_navigation_log as c  # noqa: E402

LIFT = 0.4  # baseOffset 1 x halfSize 0.4
ENTRY = {
    "name": "Navigation",
    "navigation": {
        "boxes": [{"name": "Floor", "center": [0.0, -0.1, 0.0], "size": [6.0, 0.2, 4.0], "color": [1, 1, 1, 1]},
                  {"name": "Wall", "center": [0.0, 0.75, 2.6], "size": [0.6, 1.5, 1.0], "color": [1, 1, 1, 1]}],
        "settings": {"agentRadius": 0.4},
        "agent": {"halfSize": 0.4, "baseOffset": 1.0, "speed": 3.5, "acceleration": 8.0},
        "checkedFrame": 80,
        "captureFramerate": 30,
    },
}
# Two quads side by side, wound as Recast winds them; the straight path from x -2 to x 2 along
# z 0, length 4: the arrival may come from ceil(30 * 4 / 3.5) = 35 to ceil(30 * (4 / 3.5 + 3.5 / 8)) + 15 = 63.
PEER = {
    "scene": "Navigation",
    "without": [],
    "polygons": [{"area": 0, "vertices": [[-3.0, 0.0, -2.0], [-3.0, 0.0, 2.0], [0.0, 0.0, 2.0], [0.0, 0.0, -2.0]]},
                 {"area": 0, "vertices": [[0.0, 0.0, -2.0], [0.0, 0.0, 2.0], [3.0, 0.0, 2.0], [3.0, 0.0, -2.0]]}],
    "walkableArea": 24.0,
    "path": {"status": 0, "length": 4.0, "corners": [[-2.0, 0.0, 0.0], [2.0, 0.0, 0.0]]},
}
assert 35 <= 45 <= 63


def point(p):
    return "%r %r %r" % tuple(float(v) for v in p)


def make_log(arrival=45, triangles=None, corners=None, moved=None, has_path=0, build=True, walk=True):
    lines = ["SampleGame: loading the scene Navigation at frame 1"]
    if build:
        fan = triangles if triangles is not None else [(0, [v[0], v[k], v[k + 1]]) for p in PEER["polygons"] for v in [p["vertices"]]
                                                       for k in range(1, 3)]
        lines.append("SampleGame: navigation triangulation: %d vertices %d triangles" % (4 * len(PEER["polygons"]), len(fan)))
        for i, (area, triangle) in enumerate(fan):
            lines.append("SampleGame: navigation triangle %d: area %d: %s" % (i, area, "; ".join(point(v) for v in triangle)))
        path = corners if corners is not None else PEER["path"]["corners"]
        for which in ("mesh", "agent"):
            lines.append("SampleGame: navigation path %s: status 0 corners %d: %s" % (which, len(path), "; ".join(point(v) for v in path)))
    if walk:
        for frame in range(1, 81):
            x = -2.0 + 4.0 * min(1.0, frame / float(arrival))
            p = (x, LIFT, 0.0) if moved is None or moved[0] != frame else moved[1]
            lines.append("SampleGame: navigation agent frame %d: %s" % (frame, point(p)))
        lines.append("SampleGame: navigation agent at frame 80: hasPath %d pathStatus 0 remainingDistance 0" % has_path)
    return "\n".join(lines) + "\n"


def failures(text, peer=PEER):
    return c.check(ENTRY, peer, text)


class CheckNavigationLog(unittest.TestCase):
    def test_the_peer_s_run_passes(self):
        self.assertEqual(failures(make_log()), [])

    def test_a_corner_moved_by_a_hundredth_fails_the_paths(self):
        corners = copy.deepcopy(PEER["path"]["corners"])
        corners[1][2] += 0.01
        found = failures(make_log(corners=corners))
        self.assertEqual(len(found), 2, found)
        self.assertTrue(all(f.startswith("path: the ") and "corner 1" in f for f in found), found)

    def test_a_corner_moved_in_the_peer_fails_too(self):
        peer = copy.deepcopy(PEER)
        peer["path"]["corners"][0][0] -= 0.01
        self.assertTrue(any(f.startswith("path: the mesh path's corner 0") for f in failures(make_log(), peer)))

    def test_a_triangle_moved_fails_the_mesh(self):
        fan = [(0, [v[0], v[k], v[k + 1]]) for p in PEER["polygons"] for v in [p["vertices"]] for k in range(1, 3)]
        fan[2] = (0, [[0.0, 0.0, -2.0], [0.0, 0.0, 2.0], [3.01, 0.0, 2.0]])
        found = failures(make_log(triangles=fan))
        self.assertTrue(any(f.startswith("mesh: triangle 2 ") for f in found), found)
        self.assertTrue(any("was not logged" in f for f in found), found)
        self.assertTrue(any(f.startswith("mesh: the walkable area") for f in found), found)

    def test_a_triangle_of_another_area_fails_the_mesh(self):
        fan = [(0, [v[0], v[k], v[k + 1]]) for p in PEER["polygons"] for v in [p["vertices"]] for k in range(1, 3)]
        fan[0] = (3, fan[0][1])
        self.assertEqual(failures(make_log(triangles=fan)), ["mesh: triangle 0 has area 3, the peer's polygon 0"])

    def test_one_position_off_the_mesh_fails_the_positions(self):
        # 0.02 past the mesh's edge (and so off the route too), and 0.03 above its surface.
        for off, count in [((-1.0, LIFT, 2.02), 2), ((-1.0, LIFT + 0.03, 0.0), 1)]:
            found = failures(make_log(moved=(20, off)))
            self.assertEqual(len(found), count, found)
            self.assertTrue(found[0].startswith("positions: frame 20: ") and "off the peer's mesh" in found[0], found)

    def test_a_position_just_inside_the_grown_edge_passes(self):
        # 0.005 past the edge at z 2, beyond 0.5 of the path: only the route fails.
        found = failures(make_log(moved=(20, (-1.0, LIFT, 2.005))))
        self.assertEqual(len(found), 1, found)
        self.assertIn("from the peer's path", found[0])

    def test_a_position_beside_the_wall_fails_the_positions(self):
        # 0.2 from the wall's footprint (z 2.1 to 3.1): nearer than 0.4 - 0.15, on the mesh, off the route.
        found = failures(make_log(moved=(20, (0.0, LIFT, 1.9))))
        self.assertTrue(any("from the wall's footprint" in f for f in found), found)

    def test_an_arrival_twenty_frames_late_fails_the_arrival(self):
        found = failures(make_log(arrival=65))
        self.assertEqual(found, ["arrival: the agent reached the path's end at frame 65, not between 35 and 63"])
        self.assertEqual(failures(make_log(arrival=34)), ["arrival: the agent reached the path's end at frame 34, not between 35 and 63"])

    def test_a_path_left_at_the_checked_frame_fails_the_arrival(self):
        self.assertEqual(failures(make_log(has_path=1)), ["arrival: at frame 80 hasPath is 1 and pathStatus 0, not 0 and 0"])

    def test_a_log_without_the_build_or_the_walk_names_what_is_missing(self):
        no_build = failures(make_log(build=False))
        self.assertIn("mesh: the log has 0 triangulation lines, not one (the build never finished?)", no_build)
        self.assertIn("path: the log has no corners of the mesh path", no_build)
        no_walk = failures(make_log(walk=False))
        self.assertEqual(len(no_walk), 1, no_walk)
        self.assertIn("(the agent never placed?)", no_walk[0])

    def test_the_main_refuses_a_peer_file_of_another_scene(self):
        import json
        import tempfile
        with tempfile.TemporaryDirectory() as folder:
            paths = {}
            for name, content in (("scene", {"scenes": [ENTRY]}), ("peer", dict(PEER, scene="Other"))):
                paths[name] = os.path.join(folder, name + ".json")
                with open(paths[name], "w") as handle:
                    json.dump(content, handle)
            paths["log"] = os.path.join(folder, "log.txt")
            with open(paths["log"], "w") as handle:
                handle.write(make_log())
            self.assertEqual(c.main(["check", paths["scene"], "Navigation", paths["peer"], paths["log"]]), 2)
            with open(paths["peer"], "w") as handle:
                json.dump(PEER, handle)
            self.assertEqual(c.main(["check", paths["scene"], "Navigation", paths["peer"], paths["log"]]), 0)


if __name__ == "__main__":
    unittest.main()
