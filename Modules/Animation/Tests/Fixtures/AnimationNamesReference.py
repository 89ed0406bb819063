#!/usr/bin/env python3
"""The human curve channel names and ids, and the built-in animation names and ids, built here
from their rules and hashed with zlib's CRC-32.

  AnimationNamesReference.py channels IN OUT   IN is ignored
  AnimationNamesReference.py builtin IN OUT    IN is ignored

channels: the 200 names, each NUL-terminated, then 200 pairs of int32 channel and uint32 id
sorted by unsigned id. builtin: the 103 names, each NUL-terminated, then their 103 uint32 ids
in table order. Little-endian.
"""

import struct
import sys
import zlib

MUSCLES = [
    "Spine Front-Back", "Spine Left-Right", "Spine Twist Left-Right",
    "Chest Front-Back", "Chest Left-Right", "Chest Twist Left-Right",
    "UpperChest Front-Back", "UpperChest Left-Right", "UpperChest Twist Left-Right",
    "Neck Nod Down-Up", "Neck Tilt Left-Right", "Neck Turn Left-Right",
    "Head Nod Down-Up", "Head Tilt Left-Right", "Head Turn Left-Right",
    "Left Eye Down-Up", "Left Eye In-Out", "Right Eye Down-Up",
    "Right Eye In-Out", "Jaw Close", "Jaw Left-Right",
    "Left Upper Leg Front-Back", "Left Upper Leg In-Out", "Left Upper Leg Twist In-Out",
    "Left Lower Leg Stretch", "Left Lower Leg Twist In-Out", "Left Foot Up-Down",
    "Left Foot Twist In-Out", "Left Toes Up-Down", "Right Upper Leg Front-Back",
    "Right Upper Leg In-Out", "Right Upper Leg Twist In-Out", "Right Lower Leg Stretch",
    "Right Lower Leg Twist In-Out", "Right Foot Up-Down", "Right Foot Twist In-Out",
    "Right Toes Up-Down", "Left Shoulder Down-Up", "Left Shoulder Front-Back",
    "Left Arm Down-Up", "Left Arm Front-Back", "Left Arm Twist In-Out",
    "Left Forearm Stretch", "Left Forearm Twist In-Out", "Left Hand Down-Up",
    "Left Hand In-Out", "Right Shoulder Down-Up", "Right Shoulder Front-Back",
    "Right Arm Down-Up", "Right Arm Front-Back", "Right Arm Twist In-Out",
    "Right Forearm Stretch", "Right Forearm Twist In-Out", "Right Hand Down-Up",
    "Right Hand In-Out",
]
FINGERS = ["Thumb", "Index", "Middle", "Ring", "Little"]
FINGER_DOFS = ["1 Stretched", "Spread", "2 Stretched", "3 Stretched"]
TDOF_BONES = [
    "Spine", "Chest", "UpperChest", "Neck", "Head", "LeftUpperLeg", "LeftLowerLeg", "LeftFoot", "LeftToes",
    "RightUpperLeg", "RightLowerLeg", "RightFoot", "RightToes", "LeftShoulder", "LeftUpperArm", "LeftLowerArm",
    "LeftHand", "RightShoulder", "RightUpperArm", "RightLowerArm", "RightHand",
]
GOAL_BONES = ["LeftFoot", "RightFoot", "LeftHand", "RightHand"]
BUILTIN = [
    "T", "Q", "S", "A", "B", "C",
    "D", "E", "X", "Y", "Z", "W",
    "Result", "Min", "Max", "Value", "MinMin", "MinMax",
    "MaxMin", "MaxMax", "In", "Out", "RangeA", "RangeB",
    "RangeC", "RangeD", "RangeE", "WeightA", "WeightB", "WeightC",
    "WeightD", "WeightE", "OutA", "OutB", "OutC", "OutD",
    "OutE", "Num", "Den", "Rem", "DampTime", "DeltaTime",
    "PreviousValue", "GravityWeight", "SrcRefX", "DstRefX", "SrcPivotX", "DstPivotX",
    "RefWeight", "PivotWeight", "XI", "XO", "Condition", "StateTime",
    "StateSpeed", "StateExitTime", "DoTransition", "NextStateStartTime", "TransitionDuration", "TransitionOffset",
    "TransitionStartTime", "StateMachineWeight", "TransitionTime", "BlendWeight", "StateWeight", "StabilizeFeet",
    "RootX", "LeftFoot.WeightT", "LeftFoot.WeightR", "RightFoot.WeightT", "RightFoot.WeightR", "ComputeSource",
    "LookAt", "LeftFootX", "RightFootX", "LeftFootSpeedT", "LeftFootSpeedQ", "RightFootSpeedT",
    "RightFootSpeedQ", "LeftFootStableT", "LeftFootStableQ", "RightFootStableT", "RightFootStableQ", "RootSpeedT",
    "RootSpeedQ", "RootStableT", "RootStableQ", "LeftFootProjX", "RightFootProjX", "PlantFeet",
    "LeftFootSafeX", "RightFootSafeX", "PositionX", "PositionY", "PositionZ", "QuaternionX",
    "QuaternionY", "QuaternionZ", "QuaternionW", "ScaleX", "ScaleY", "ScaleZ",
    "DynamicCurve",
]


def xform_names(prefix):
    return [prefix + part + axis for part, axes in (("T", ".x .y .z"), ("Q", ".x .y .z .w")) for axis in axes.split()]


def channel_names():
    names = xform_names("Motion") + xform_names("Root")
    for bone in GOAL_BONES:
        names += xform_names(bone)
    names += MUSCLES
    for hand in ("LeftHand", "RightHand"):
        names += [hand + "." + finger + "." + dof for finger in FINGERS for dof in FINGER_DOFS]
    for bone in TDOF_BONES:
        names += [bone + "TDOF" + axis for axis in (".x", ".y", ".z")]
    assert len(names) == 200 and len(set(names)) == 200
    return names


def crc(text):
    return zlib.crc32(text.encode("ascii")) & 0xFFFFFFFF


def channels(_):
    names = channel_names()
    pairs = sorted(((i, crc(n)) for i, n in enumerate(names)), key=lambda p: p[1])
    assert len(set(p[1] for p in pairs)) == 200
    return b"".join(n.encode("ascii") + b"\0" for n in names) + b"".join(struct.pack("<iI", *p) for p in pairs)


def builtin(_):
    assert len(BUILTIN) == 103 and BUILTIN[43] == "GravityWeight"
    return b"".join(n.encode("ascii") + b"\0" for n in BUILTIN) + b"".join(struct.pack("<I", crc(n)) for n in BUILTIN)


def main():
    mode, source_path, output_path = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(source_path, "rb") as f:
        data = f.read()
    result = {"channels": channels, "builtin": builtin}[mode](data)
    with open(output_path, "wb") as f:
        f.write(result)


if __name__ == "__main__":
    main()
