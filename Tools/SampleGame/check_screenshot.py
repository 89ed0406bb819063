#!/usr/bin/python3
"""Checks the sample game's screenshots against the scenes they were drawn from.

    check_screenshot.py <SampleScene.json> <screenshot.png> <frame> [<png> <scene> <frame> ...] [--linear] [--<option> <scene>=<file> ...]
    check_screenshot.py <SampleScene.json> <png> <scene> <frame> [<png> <scene> <frame> ...] [--linear] [--<option> <scene>=<file> ...]

The first picture is of scene 0 (the file's top-level constants) at its frame; each further
triple is the screenshot of a scene of the file's "scenes" list, named as the list names it, at
its frame counted from the scene's load. The second form checks listed scenes alone (a game that
played one from its first frame, "-sample-scene"). (The older order, <screenshot.png>
<SampleScene.json> <frame>, checks scene 0 alone.) Every picture is checked, each with its own
report; the status is that of the worst.

Each kind of content a listed scene holds (sample_scene_kinds.kinds(), one folder each under
Tools/SampleGame/Scenes) adds to the rules below what its folder's README.md says:
its objects among the rays, its overlays over the picture, a rule of its own for the whole
picture, or the poses its log check computed ("--<option> <scene>=<file>", the option its
screenshot.py names; without that file, or with one of another scene or frame, the scene fails:
its poses never come from the player). The scene's own members are checked as follows.

Independent of the engine: the PNG is decoded here with zlib (every chunk's CRC checked, the
five row filters undone), and the expected picture comes from rays cast with numpy through the
scene's own constants: the camera from its position, rotation, vertical field of view and the
picture's aspect (left-handed, x right, y up, z forward); each cube a box of half-size 1 in its
model space, placed in the world by its turn (scene 0's turns about world y by frame x
degrees-per-frame), scale and position; each
face's uv from the scene's face table, texel = floor(uv x size) in a checker of the two colours,
or the one white texel, or a texel of a texture a kind of the scene makes (a cube's "texture"
naming it), times the object's colour; the ground a
rectangle in a horizontal plane, one white texel times its colour, its normal +y. A point is lit as
    colour = texel x colour x (ambient + sum over lights i of a_i x max(0, N . L_i) x colour_i x atten_i)
with ambient the sky colour linearised per channel, L_i the direction towards light i,
colour_i its colour times its intensity, and atten_i:
    directional   1
    point         max(0, 1 - d^2 / r^2)   (d the distance to the light, r its range)
    spot          the point's value x smoothstep(cos(outer / 2), cos(inner / 2), cos(theta))
                  (theta the angle between the spot's forward axis and the way from the light
                  to the point; outer its spot angle, inner its innerSpotAngle;
                  smoothstep(e0, e1, x) = t^2 (3 - 2t), t = clamp((x - e0) / (e1 - e0), 0, 1))
The first directional light is drawn in the base pass with the ambient, every other light in a
pass of its own that is added to it: in a game of the gamma colour space each pass is written
as bytes of its own and the bytes are summed (at most 255).

Where no ray hits an object the picture shows what the camera clears to: with a "sky" in the
scene the skybox, a gradient of the ray's direction d worked out here from the probe's own ray
(h = the y of d normalised):
    colour = horizon + (top - horizon) x max(h, 0) + (bottom - horizon) x max(-h, 0)
and without one the camera's background colour.

A cube's "scale" may be one number per axis; one with an odd number of negative axes is
mirrored (its model's faces and their uv land mirrored in the world, its normals the inverse
transposed, still outward), and the engine, which winds its triangles the other way, must turn the
front face with it: the picture shows its outside as of any cube. A listed scene fails unless each
mirrored cube shows at least MINIMUM_MIRRORED_FACES of its faces in MINIMUM_DRAWN_PROBES counted
probes each (scaled by the picture's area); its probes are named "(mirrored)".

Shadows: a_i = 1 - the strength of light i's shadow where the ray from the point towards the
light (towards a point or spot light: up to the light) enters the box of any cube that casts
(the instanced cubes too) other than a receiving cube's own (a face towards the light sees past its
convex box, one turned away takes none of the light), else 1; only objects that receive shadows have them (scene 0's cube
receives none), and a light whose shadow type is 0 casts none.

The picture may be of any size (the game's window is the player's choice): the rays are cast
through the picture's own width and height, so its aspect is the camera's, and the minimum
probe counts below are for the scene's screen size, scaled by the picture's area against it.

Every third pixel is a probe. A probe counts when the rays at -1.5, 0 and +1.5 pixels around it
(3 x 3) all hit the same face and texel, or all miss (the sky or background); a probe on a
shadow receiver counts when all nine hit it, their shadow rays agree for every light and none
passes within the scene's edge margin of a box (the ray's answer is the same for every box grown
and shrunk by the margin). Its expected bytes are round(255 x value), compared within +-2.

Scene 0 fails with fewer than 300 counted cube probes, with a ground but fewer than 300 counted
ground probes or, with a shadowing light, fewer than 100 of them in shadow, with a sky fewer
than 300 sky probes, or any probe outside the tolerance, and prints the worst probes with their
coordinates. When no ground probe matches its expected value, it says whether the ground reads
lit everywhere (no shadow drawn) or shadowed everywhere (a depth compare or bias fault), with
the fraction of each; with a sky, when most background probes show the camera's background
colour instead, it says the sky was not drawn. A listed scene fails with fewer than 300 counted
ground probes (when it has a ground), fewer than 100 cube probes (a kind's surface may count as
cube probes or on its own, and a scene of surfaces counted on their own, or of overlays alone,
asks for none), fewer than 100 ground probes in the shadow of each shadowing light, or any probe
outside the tolerance; its lines begin with its name, and for each
shadowing light it prints the fraction of the light's candidate probes (those whose bytes differ
by more than twice the tolerance between the light's lit and shadowed values) that read lit and
that read shadowed, and says when a light that should cast a shadow casts none.

With --linear the pictures are of a game in the linear colour space: every colour of the scene
file (texels, materials, lights, ground, sky, background) is taken into linear values per
channel (the sRGB curve), the lighting above is worked out on those, the passes are summed
before they are written, and the expected bytes are the result written sRGB-encoded,
round(255 x encode(value)); the ambient is the linearised sky colour as before.
Exit status: 0 passed, 1 failed, 2 unreadable input or a scene the file does not list.
"""

import contextlib
import io
import json
import multiprocessing
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sample_scene_kinds  # noqa: E402
from screenshot_compare import check, finish_report, report, scaled_minimum  # noqa: E402,F401
from screenshot_rays import (BACKGROUND, GROUND, MAGENTA, NEIGHBOUR_OFFSETS, PROBE_STEP, SKIP, TOLERANCE, BadArguments,  # noqa: E402,F401
                             BadImage, Box, Light, Scene, read_png, rotation_matrix)


def kind_options():
    """The options of the kinds' screenshot models: {option: kind's module}."""
    return {module.OPTION: module for _, module in sample_scene_kinds.modules("screenshot") if hasattr(module, "OPTION")}


def parse_arguments(arguments):
    """(scene file, linear, [(png, scene name or None, frame)], {option: {scene: file}}) of
    either argument order."""
    linear = "--linear" in arguments[1:]
    rest = [argument for argument in arguments[1:] if argument != "--linear"]
    # "--<option> <scene>=<file>": a file a kind's log check wrote for the scene (its poses).
    found = {option: {} for option in kind_options()}
    for option, files in found.items():
        while option in rest:
            at = rest.index(option)
            if at + 1 >= len(rest) or "=" not in rest[at + 1]:
                raise BadArguments()
            name, path = rest[at + 1].split("=", 1)
            files[name] = path
            del rest[at:at + 2]
    return parse_pictures(rest, linear) + (found,)


def parse_pictures(rest, linear):
    if len(rest) == 3 and rest[1].endswith(".json") and not rest[0].endswith(".json"):
        return rest[1], linear, [(rest[0], None, rest[2])]
    # The triples of listed scenes come right after the scene file: one more argument than the
    # form with scene 0's pair, so the two cannot be confused.
    if len(rest) >= 4 and (len(rest) - 1) % 3 == 0:
        return rest[0], linear, [(rest[i], rest[i + 1], rest[i + 2]) for i in range(1, len(rest), 3)]
    if len(rest) < 3 or (len(rest) - 3) % 3 != 0:
        raise BadArguments()
    pictures = [(rest[1], None, rest[2])]
    for i in range(3, len(rest), 3):
        pictures.append((rest[i], rest[i + 1], rest[i + 2]))
    return rest[0], linear, pictures


def prepared_entry(entry, files, frame):
    """The entry with what the kinds' files add to it (the poses of its bodies), or (None, why)."""
    for _, module in sample_scene_kinds.modules("screenshot", entry):
        if hasattr(module, "OPTION"):
            entry, why = module.prepare(entry, files[module.OPTION].get(entry["name"]), frame)
            if entry is None:
                return None, why
    return entry, None


def report_picture(image, scene, entry, context):
    """The picture's report: the whole-picture rule of the first kind of the scene that has one,
    else the rays' report, then what the kinds check after it. True when it passed."""
    passed = None
    if entry is not None:
        for rule in sample_scene_kinds.hooks("screenshot", "rule", entry):
            passed = rule(image, scene, entry, context)
            break
    if passed is None:
        passed = report(image, scene, context["screen"])
    if entry is not None:
        for after in sample_scene_kinds.hooks("screenshot", "after_report", entry):
            passed &= after(image, scene, entry, context)
    return passed


def check_picture(job):
    """Checks one picture: (its report's text, whether it passed), or (why it cannot be read, None)."""
    description, listed, linear, path, name, frame, files = job
    try:
        image = read_png(path)
    except (OSError, BadImage) as error:
        return str(error), None
    height, width = image.shape[:2]
    entry = listed.get(name) if name is not None else None
    if entry is not None:
        entry, why = prepared_entry(entry, files, frame)
        if entry is None:
            return "check_screenshot: %s: %s\ncheck_screenshot: %s: failed\n" % (name, why, name), False
    report_text = io.StringIO()
    with contextlib.redirect_stdout(report_text):
        scene = Scene(description, frame, width, height, linear, entry)
        context = {"description": description, "frame": frame, "linear": linear, "screen": description["screen"]}
        passed = report_picture(image, scene, entry, context)
    return report_text.getvalue(), passed


def main(arguments):
    try:
        scene_path, linear, pictures, files = parse_arguments(arguments)
        frames = [int(frame) for _, _, frame in pictures]
    except (BadArguments, ValueError):
        for line in __doc__.strip().splitlines()[2:4]:
            print(line.strip(), file=sys.stderr)
        return 2
    with open(scene_path) as handle:
        description = json.load(handle)
    listed = {entry["name"]: entry for entry in description.get("scenes", [])}
    for _, name, _ in pictures:
        if name is not None and name not in listed:
            print("check_screenshot: %s lists no scene \"%s\" (it lists %s)" % (scene_path, name, ", ".join(listed) or "none"), file=sys.stderr)
            return 2
    jobs = [(description, listed, linear, path, name, frame, files) for (path, name, _), frame in zip(pictures, frames)]
    failed = []
    # The pictures are checked side by side, one process each on the cores this process may use;
    # their reports are printed in the pictures' order, and an unreadable one ends the run there.
    workers = min(len(jobs), len(os.sched_getaffinity(0)))
    pool = multiprocessing.get_context("fork").Pool(workers) if workers > 1 else None
    try:
        reports = pool.imap(check_picture, jobs) if pool is not None else map(check_picture, jobs)
        for (_, _, _, path, name, _, _), (text, passed) in zip(jobs, reports):
            if passed is None:
                print("check_screenshot: %s: %s" % (path, text), file=sys.stderr)
                return 2
            sys.stdout.write(text)
            if not passed:
                failed.append(name if name is not None else "scene 0")
    finally:
        if pool is not None:
            pool.terminate()
    if len(pictures) > 1:
        print("check_screenshot: %s" % ("failed: " + ", ".join(failed) if failed else "all %d screenshots passed" % len(pictures)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
