#!/usr/bin/env python3
"""An independent writer of the binary streams of the 2D body, collider and material classes,
from the field tables of their stored forms (little-endian). References are a 32-bit file index
and a 64-bit path ID; booleans one byte; "align" pads with zero bytes to a multiple of 4; a
string is its 32-bit length, its bytes and the padding.

    ComponentStreamWriter.py rigidbody|collider|material|circle|box|capsule|edge|polygon|composite|joint|anchored|distance|fixed|spring|friction|relative|target|hinge|slider|wheel|
        effector|area|point|surface|buoyancy|platform|constant_force [field=value ...]

prints the stream as hexadecimal digits. A field given on the command line replaces its default;
floats accept "nan" and "inf". A point list ("P") is its 32-bit count and the points, given as
"x,y;x,y;..." (empty: no points); a path list ("Q") its 32-bit count and each path as a point
list, paths separated by "|". A composite's entry list ("E") is its 32-bit count and each entry
as a reference (file index, path ID), its 32-bit path count and per path a 32-bit count and the
points as two signed 64-bit integers, given as "file,path@x,y;x,y|x,y;...#file,path@...".
"""

import struct
import sys

ALIGN = ("align", None, None)

FORMS = {
    # Component's game object link, then the body's fields.
    "rigidbody": [
        ("game_object_file", "i", 0),
        ("game_object_path", "q", 0),
        ("body_type", "i", 0),
        ("simulated", "?", True),
        ("use_full_kinematic_contacts", "?", False),
        ("use_auto_mass", "?", False),
        ALIGN,
        ("mass", "f", 1.0),
        ("linear_drag", "f", 0.0),
        ("angular_drag", "f", 0.05),
        ("gravity_scale", "f", 1.0),
        ("material_file", "i", 0),
        ("material_path", "q", 0),
        ("interpolate", "i", 0),
        ("sleeping_mode", "i", 1),
        ("collision_detection", "i", 0),
        ("constraints", "i", 0),
    ],
    # Behaviour's link and enabled flag (aligned), then the collider's fields.
    "collider": [
        ("game_object_file", "i", 0),
        ("game_object_path", "q", 0),
        ("enabled", "?", True),
        ALIGN,
        ("density", "f", 1.0),
        ("material_file", "i", 0),
        ("material_path", "q", 0),
        ("is_trigger", "?", False),
        ("used_by_effector", "?", False),
        ("used_by_composite", "?", False),
        ALIGN,
        ("offset_x", "f", 0.0),
        ("offset_y", "f", 0.0),
    ],
    # The collider's fields, then the shape's.
    "circle": ["collider", ("radius", "f", 0.5)],
    "capsule": ["collider", ("size_x", "f", 0.5), ("size_y", "f", 1.0), ("direction", "i", 0)],
    # The sprite tiling property (border, pivot, old and new size, threshold, draw mode, adaptive
    # flag, align), the auto-tiling flag, align, then the box's own fields.
    "box": ["collider"]
    + [("border_" + axis, "f", 0.0) for axis in "xyzw"]
    + [(name + "_" + axis, "f", 0.0) for name in ("pivot", "old_size", "new_size") for axis in "xy"]
    + [("threshold", "f", 0.0), ("draw_mode", "i", 0), ("adaptive_tiling", "?", False), ALIGN, ("auto_tiling", "?", False), ALIGN]
    + [("size_x", "f", 1.0), ("size_y", "f", 1.0), ("edge_radius", "f", 0.0)],
    "polygon": ["collider"]
    + [("border_" + axis, "f", 0.0) for axis in "xyzw"]
    + [(name + "_" + axis, "f", 0.0) for name in ("pivot", "old_size", "new_size") for axis in "xy"]
    + [("threshold", "f", 0.0), ("draw_mode", "i", 0), ("adaptive_tiling", "?", False), ALIGN, ("auto_tiling", "?", False), ALIGN]
    + [("paths", "Q", ""), ALIGN],
    "edge": ["collider", ("edge_radius", "f", 0.0), ("points", "P", "-0.5,0;0.5,0"), ALIGN],
    "composite": [
        "collider",
        ("geometry_type", "i", 0),
        ("generation_type", "i", 0),
        ("edge_radius", "f", 0.0),
        ("entries", "E", ""),
        ALIGN,
        ("outlines", "Q", ""),
        ALIGN,
        ("vertex_distance", "f", 0.0005),
    ],
    # Behaviour's link and enabled flag (aligned), then the joint base's fields.
    "joint": [
        ("game_object_file", "i", 0),
        ("game_object_path", "q", 0),
        ("enabled", "?", True),
        ALIGN,
        ("enable_collision", "?", False),
        ALIGN,
        ("connected_file", "i", 0),
        ("connected_path", "q", 0),
        ("break_force", "f", float("inf")),
        ("break_torque", "f", float("inf")),
    ],
    "anchored": [
        "joint",
        ("auto_configure_connected_anchor", "?", True),
        ALIGN,
        ("anchor_x", "f", 0.0),
        ("anchor_y", "f", 0.0),
        ("connected_anchor_x", "f", 0.0),
        ("connected_anchor_y", "f", 0.0),
    ],
    # Their Reset turns the automatic connected anchor off.
    "distance": [
        "anchored",
        ("auto_configure_distance", "?", True),
        ALIGN,
        ("distance", "f", 1.0),
        ("max_distance_only", "?", False),
        ALIGN,
    ],
    "fixed": ["anchored", ("damping_ratio", "f", 0.0), ("frequency", "f", 0.0)],
    "spring": [
        "anchored",
        ("auto_configure_distance", "?", True),
        ALIGN,
        ("distance", "f", 1.0),
        ("damping_ratio", "f", 0.0),
        ("frequency", "f", 1.0),
    ],
    # The motor record (speed, maximum force), then the angle limits (lower, upper).
    "hinge": [
        "anchored",
        ("use_motor", "?", False),
        ALIGN,
        ("motor_speed", "f", 0.0),
        ("maximum_motor_force", "f", 10000.0),
        ("use_limits", "?", False),
        ALIGN,
        ("lower_angle", "f", 0.0),
        ("upper_angle", "f", 359.0),
    ],
    "slider": [
        "anchored",
        ("auto_configure_angle", "?", True),
        ALIGN,
        ("angle", "f", 0.0),
        ("use_motor", "?", False),
        ALIGN,
        ("motor_speed", "f", 0.0),
        ("maximum_motor_force", "f", 10000.0),
        ("use_limits", "?", False),
        ALIGN,
        ("lower_translation", "f", 0.0),
        ("upper_translation", "f", 0.0),
    ],
    # The suspension record (damping ratio, frequency, angle), then the motor.
    "wheel": [
        "anchored",
        ("suspension_damping_ratio", "f", 0.7),
        ("suspension_frequency", "f", 2.0),
        ("suspension_angle", "f", 90.0),
        ("use_motor", "?", False),
        ALIGN,
        ("motor_speed", "f", 0.0),
        ("maximum_motor_force", "f", 10000.0),
    ],
    "friction": ["anchored", ("max_force", "f", 1.0), ("max_torque", "f", 1.0)],
    "relative": [
        "joint",
        ("max_force", "f", 10000.0),
        ("max_torque", "f", 10000.0),
        ("correction_scale", "f", 0.3),
        ("auto_configure_offset", "?", True),
        ALIGN,
        ("linear_offset_x", "f", 0.0),
        ("linear_offset_y", "f", 0.0),
        ("angular_offset", "f", 0.0),
    ],
    "target": [
        "joint",
        ("anchor_x", "f", 0.0),
        ("anchor_y", "f", 0.0),
        ("target_x", "f", 0.0),
        ("target_y", "f", 0.0),
        ("auto_configure_target", "?", True),
        ALIGN,
        ("max_force", "f", 10000.0),
        ("damping_ratio", "f", 1.0),
        ("frequency", "f", 5.0),
    ],
    # Behaviour's link and enabled flag (aligned), then the effector base's mask.
    "effector": [
        ("game_object_file", "i", 0),
        ("game_object_path", "q", 0),
        ("enabled", "?", True),
        ALIGN,
        ("use_collider_mask", "?", True),
        ALIGN,
        ("collider_mask", "I", 0xFFFFFFFF),
    ],
    "area": [
        "effector",
        ("use_global_angle", "?", False),
        ALIGN,
        ("force_angle", "f", 0.0),
        ("force_magnitude", "f", 10.0),
        ("force_variation", "f", 0.0),
        ("force_target", "i", 0),
        ("drag", "f", 0.0),
        ("angular_drag", "f", 0.0),
    ],
    "point": [
        "effector",
        ("force_magnitude", "f", -10.0),
        ("force_variation", "f", 0.0),
        ("distance_scale", "f", 1.0),
        ("force_source", "i", 0),
        ("force_target", "i", 0),
        ("force_mode", "i", 0),
        ("drag", "f", 0.0),
        ("angular_drag", "f", 0.0),
    ],
    "surface": [
        "effector",
        ("speed", "f", 1.0),
        ("speed_variation", "f", 0.0),
        ("force_scale", "f", 0.1),
        ("use_contact_force", "?", False),
        ("use_friction", "?", True),
        ("use_bounce", "?", True),
        ALIGN,
    ],
    "buoyancy": [
        "effector",
        ("surface_level", "f", 0.0),
        ("density", "f", 2.0),
        ("linear_drag", "f", 5.0),
        ("angular_drag", "f", 5.0),
        ("flow_angle", "f", 0.0),
        ("flow_magnitude", "f", 0.0),
        ("flow_variation", "f", 0.0),
    ],
    "platform": [
        "effector",
        ("rotational_offset", "f", 0.0),
        ("use_one_way", "?", True),
        ("use_one_way_grouping", "?", False),
        ALIGN,
        ("surface_arc", "f", 180.0),
        ("use_side_friction", "?", False),
        ("use_side_bounce", "?", False),
        ALIGN,
        ("side_arc", "f", 1.0),
    ],
    # Behaviour's link and enabled flag (aligned), then five floats.
    "constant_force": [
        ("game_object_file", "i", 0),
        ("game_object_path", "q", 0),
        ("enabled", "?", True),
        ALIGN,
        ("force_x", "f", 0.0),
        ("force_y", "f", 0.0),
        ("relative_force_x", "f", 0.0),
        ("relative_force_y", "f", 0.0),
        ("torque", "f", 0.0),
    ],
    # The name, then the two floats without alignment.
    "material": [
        ("name", "s", ""),
        ("friction", "f", 0.4),
        ("bounciness", "f", 0.0),
    ],
}


def pad(data):
    return data + b"\0" * (-len(data) % 4)


def points(text):
    listed = [[float(c) for c in point.split(",")] for point in text.split(";") if point]
    return struct.pack("<i", len(listed)) + b"".join(struct.pack("<ff", *point) for point in listed)


def entries(text):
    listed = [entry for entry in text.split("#") if entry]
    data = struct.pack("<i", len(listed))
    for entry in listed:
        reference, _, paths = entry.partition("@")
        file_index, path_id = (int(v) for v in reference.split(","))
        data += struct.pack("<iq", file_index, path_id)
        loops = [loop for loop in paths.split("|") if loop]
        data += struct.pack("<i", len(loops))
        for loop in loops:
            listed_points = [[int(c) for c in point.split(",")] for point in loop.split(";") if point]
            data += struct.pack("<i", len(listed_points)) + b"".join(struct.pack("<qq", *point) for point in listed_points)
        data = pad(data)
    return data


def expand(form):
    fields = []
    for field in FORMS[form]:
        fields += expand(field) if isinstance(field, str) else [field]
    return fields


def main(arguments):
    fields = expand(arguments[0])
    values = {name: default for name, _, default in fields if name != "align"}
    for argument in arguments[1:]:
        name, value = argument.split("=", 1)
        kind = next(kind for field, kind, _ in fields if field == name)
        if kind == "f":
            values[name] = float(value)
        elif kind == "?":
            values[name] = value == "1"
        elif kind in ("s", "P", "Q", "E"):
            values[name] = value
        else:
            values[name] = int(value)
    data = b""
    for name, kind, _ in fields:
        if name == "align":
            data = pad(data)
        elif kind == "P":
            data += points(values[name])
        elif kind == "E":
            data += entries(values[name])
        elif kind == "Q":
            paths = values[name].split("|") if values[name] else []
            data += struct.pack("<i", len(paths)) + b"".join(points(path) for path in paths)
        elif kind == "s":
            text = values[name].encode()
            data = pad(data + struct.pack("<i", len(text)) + text)
        else:
            data += struct.pack("<" + kind, values[name])
    print(data.hex())


if __name__ == "__main__":
    main(sys.argv[1:])
