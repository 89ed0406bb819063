#!/usr/bin/env python3
"""The humanoid body's tables transcribed once, written as CSV for the tests to compare whole.

  HumanTraitsTable.py csv IN OUT    IN is ignored; OUT gets the CSV

Sections, one row a line (floats as %.9g of their float32 value):
  bone,index,name,parent,required,mass,muscleX,muscleY,muscleZ,tdof
  muscle,index,name,bone,axis            (axis 0 X, 1 Y, 2 Z)
  tdof,index,bone
  parent,index,parent                    (all 55 bones, the fingers included)
  children,index,count,child...
  description,index,hint xyzw,axis xyz,min xyz,max xyz,sign xyzw,type,choice
  goal,index,bone,top,middle,end,offset xyzw
  mask,word0,word1,word2
Missing entries are -1.
"""

import struct
import sys

N = -1

# index: name, parent, required, mass, muscle X, Y, Z, tdof
BONES = [
    ("Hips", N, 1, 12, N, N, N, N),
    ("LeftUpperLeg", 0, 1, 10, 23, 22, 21, 5),
    ("RightUpperLeg", 0, 1, 10, 31, 30, 29, 9),
    ("LeftLowerLeg", 1, 1, 4, 25, N, 24, 6),
    ("RightLowerLeg", 2, 1, 4, 33, N, 32, 10),
    ("LeftFoot", 3, 1, 0.8, N, 27, 26, 7),
    ("RightFoot", 4, 1, 0.8, N, 35, 34, 11),
    ("Spine", 0, 1, 2.5, 2, 1, 0, 0),
    ("Chest", 7, 0, 12, 5, 4, 3, 1),
    ("UpperChest", 8, 0, 12, 8, 7, 6, 2),
    ("Neck", 9, 0, 1, 11, 10, 9, 3),
    ("Head", 10, 1, 4, 14, 13, 12, 4),
    ("LeftShoulder", 9, 0, 0.5, N, 38, 37, 13),
    ("RightShoulder", 9, 0, 0.5, N, 47, 46, 17),
    ("LeftUpperArm", 12, 1, 2, 41, 40, 39, 14),
    ("RightUpperArm", 13, 1, 2, 50, 49, 48, 18),
    ("LeftLowerArm", 14, 1, 1.5, 43, N, 42, 15),
    ("RightLowerArm", 15, 1, 1.5, 52, N, 51, 19),
    ("LeftHand", 16, 1, 0.5, N, 45, 44, 16),
    ("RightHand", 17, 1, 0.5, N, 54, 53, 20),
    ("LeftToes", 5, 0, 0.2, N, N, 28, 8),
    ("RightToes", 6, 0, 0.2, N, N, 36, 12),
    ("LeftEye", 11, 0, 0, N, 16, 15, N),
    ("RightEye", 11, 0, 0, N, 18, 17, N),
    ("Jaw", 11, 0, 0, N, 20, 19, N),
]

X, Y, Z = 0, 1, 2
MUSCLES = [
    ("Spine Front-Back", 7, Z), ("Spine Left-Right", 7, Y), ("Spine Twist Left-Right", 7, X),
    ("Chest Front-Back", 8, Z), ("Chest Left-Right", 8, Y), ("Chest Twist Left-Right", 8, X),
    ("UpperChest Front-Back", 9, Z), ("UpperChest Left-Right", 9, Y), ("UpperChest Twist Left-Right", 9, X),
    ("Neck Nod Down-Up", 10, Z), ("Neck Tilt Left-Right", 10, Y), ("Neck Turn Left-Right", 10, X),
    ("Head Nod Down-Up", 11, Z), ("Head Tilt Left-Right", 11, Y), ("Head Turn Left-Right", 11, X),
    ("Left Eye Down-Up", 22, Z), ("Left Eye In-Out", 22, Y),
    ("Right Eye Down-Up", 23, Z), ("Right Eye In-Out", 23, Y),
    ("Jaw Close", 24, Z), ("Jaw Left-Right", 24, Y),
    ("Left Upper Leg Front-Back", 1, Z), ("Left Upper Leg In-Out", 1, Y), ("Left Upper Leg Twist In-Out", 1, X),
    ("Left Lower Leg Stretch", 3, Z), ("Left Lower Leg Twist In-Out", 3, X),
    ("Left Foot Up-Down", 5, Z), ("Left Foot Twist In-Out", 5, Y),
    ("Left Toes Up-Down", 20, Z),
    ("Right Upper Leg Front-Back", 2, Z), ("Right Upper Leg In-Out", 2, Y), ("Right Upper Leg Twist In-Out", 2, X),
    ("Right Lower Leg Stretch", 4, Z), ("Right Lower Leg Twist In-Out", 4, X),
    ("Right Foot Up-Down", 6, Z), ("Right Foot Twist In-Out", 6, Y),
    ("Right Toes Up-Down", 21, Z),
    ("Left Shoulder Down-Up", 12, Z), ("Left Shoulder Front-Back", 12, Y),
    ("Left Arm Down-Up", 14, Z), ("Left Arm Front-Back", 14, Y), ("Left Arm Twist In-Out", 14, X),
    ("Left Forearm Stretch", 16, Z), ("Left Forearm Twist In-Out", 16, X),
    ("Left Hand Down-Up", 18, Z), ("Left Hand In-Out", 18, Y),
    ("Right Shoulder Down-Up", 13, Z), ("Right Shoulder Front-Back", 13, Y),
    ("Right Arm Down-Up", 15, Z), ("Right Arm Front-Back", 15, Y), ("Right Arm Twist In-Out", 15, X),
    ("Right Forearm Stretch", 17, Z), ("Right Forearm Twist In-Out", 17, X),
    ("Right Hand Down-Up", 19, Z), ("Right Hand In-Out", 19, Y),
]

# Spine, Chest, UpperChest, Neck, Head, LeftUpperLeg, LeftLowerLeg, LeftFoot, LeftToes,
# RightUpperLeg, RightLowerLeg, RightFoot, RightToes, LeftShoulder, LeftUpperArm, LeftLowerArm,
# LeftHand, RightShoulder, RightUpperArm, RightLowerArm, RightHand.
TDOF_BONES = [7, 8, 9, 10, 11, 1, 3, 5, 20, 2, 4, 6, 21, 12, 14, 16, 18, 13, 15, 17, 19]

CHILDREN = {0: [1, 2, 7], 9: [10, 12, 13], 11: [22, 23, 24], 1: [3], 2: [4], 3: [5], 4: [6], 5: [20], 6: [21],
            7: [8], 8: [9], 10: [11], 12: [14], 13: [15], 14: [16], 15: [17], 16: [18], 17: [19]}

# pre-rotation hint xyz (w 1), axis hint, min, max, sign xyz (w 1), axis choice
DESCRIPTIONS = [
    ((0, 0, 0), (-1, 0, 0), (-40, -40, -40), (40, 40, 40), (1, 1, 1), 0),
    ((-0.268, 0, 0), (1, 0, 0), (-60, -60, -90), (60, 60, 50), (1, 1, 1), 0),
    ((-0.268, 0, 0), (1, 0, 0), (-60, -60, -90), (60, 60, 50), (-1, -1, 1), 0),
    ((0.839, 0, 0), (1, 0, 0), (-90, 0, -80), (90, 0, 80), (1, 1, -1), 0),
    ((0.839, 0, 0), (1, 0, 0), (-90, 0, -80), (90, 0, 80), (-1, 1, -1), 0),
    ((0, 0, 0), (1, 0, 0), (0, -30, -50), (0, 30, 50), (1, 1, 1), -2),
    ((0, 0, 0), (1, 0, 0), (0, -30, -50), (0, 30, 50), (1, -1, 1), -2),
    ((0, 0, 0), (-1, 0, 0), (-40, -40, -40), (40, 40, 40), (1, 1, 1), 0),
    ((0, 0, 0), (-1, 0, 0), (-40, -40, -40), (40, 40, 40), (1, 1, 1), 0),
    ((0, 0, 0), (-1, 0, 0), (-20, -20, -20), (20, 20, 20), (1, 1, 1), 0),
    ((0, 0, 0), (-1, 0, 0), (-40, -40, -40), (40, 40, 40), (1, 1, 1), 0),
    ((0, 0, 0), (-1, 0, 0), (-40, -40, -40), (40, 40, 40), (1, 1, 1), 2),
    ((0, 0, 0), (0, 0, 1), (0, -15, -15), (0, 15, 30), (1, 1, -1), 0),
    ((0, 0, 0), (0, 0, 1), (0, -15, -15), (0, 15, 30), (1, 1, 1), 0),
    ((0, 0.268, 0.364), (0, 0, 1), (-90, -100, -60), (90, 100, 100), (1, 1, -1), 0),
    ((0, -0.268, -0.364), (0, 0, 1), (-90, -100, -60), (90, 100, 100), (-1, 1, 1), 0),
    ((0, 0.839, 0), (0, 1, 0), (-90, 0, -80), (90, 0, 80), (1, 1, -1), 0),
    ((0, -0.839, 0), (0, 1, 0), (-90, 0, -80), (90, 0, 80), (-1, 1, 1), 0),
    ((0, 0, 0), (0, 0, 1), (0, -40, -80), (0, 40, 80), (1, 1, -1), 0),
    ((0, 0, 0), (0, 0, 1), (0, -40, -80), (0, 40, 80), (1, 1, 1), 0),
    ((0, 0, 0), (1, 0, 0), (0, 0, -50), (0, 0, 50), (1, 1, 1), 3),
    ((0, 0, 0), (1, 0, 0), (0, 0, -50), (0, 0, 50), (1, 1, 1), 3),
    ((0, 0, 0), (1, 0, 0), (0, -20, -10), (0, 20, 15), (1, 1, -1), 3),
    ((0, 0, 0), (1, 0, 0), (0, -20, -10), (0, 20, 15), (1, -1, -1), 3),
    ((0.09, 0, 0), (1, 0, 0), (0, -10, -10), (0, 10, 10), (1, 1, -1), 3),
]

HAND = struct.unpack("<f", struct.pack("<I", 0x3F3504F7))[0]
GOALS = [
    (5, (1, 3, 5), (0.5, -0.5, 0.5, 0.5)),
    (6, (2, 4, 6), (0.5, -0.5, 0.5, 0.5)),
    (18, (14, 16, 18), (HAND, 0, HAND, 0)),
    (19, (15, 17, 19), (0, HAND, 0, HAND)),
]


def f(value):
    return "%.9g" % struct.unpack("<f", struct.pack("<f", value))[0]


def rows():
    out = []
    for i, (name, parent, required, mass, mx, my, mz, tdof) in enumerate(BONES):
        out.append(["bone", i, name, parent, required, f(mass), mx, my, mz, tdof])
    for i, (name, bone, axis) in enumerate(MUSCLES):
        out.append(["muscle", i, name, bone, axis])
    for i, bone in enumerate(TDOF_BONES):
        out.append(["tdof", i, bone])
    for i in range(55):
        if i < 25:
            parent = BONES[i][1]
        else:
            finger = i - 25
            parent = (18 if finger < 15 else 19) if finger % 3 == 0 else i - 1
        out.append(["parent", i, parent])
    for i in range(25):
        children = CHILDREN.get(i, [])
        out.append(["children", i, len(children)] + children)
    for i, (hint, axis, low, high, sign, choice) in enumerate(DESCRIPTIONS):
        row = ["description", i] + [f(v) for v in hint] + [f(1)] + [f(v) for v in axis]
        row += [f(v) for v in low] + [f(v) for v in high] + [f(v) for v in sign] + [f(1), 1, choice]
        out.append(row)
    for i, (bone, chain, offset) in enumerate(GOALS):
        out.append(["goal", i, bone] + list(chain) + [f(v) for v in offset])
    out.append(["mask", 0xFFFFFFFF, 0xFFFFFFFF, 0x7FFFF])
    return "".join(",".join(str(v) for v in row) + "\n" for row in out)


def main():
    table = rows()
    # The body's own sums: the masses and the required bones.
    assert abs(sum(b[3] for b in BONES) - 82.5) < 1e-9 and sum(b[2] for b in BONES) == 15
    with open(sys.argv[3], "w") as out:
        out.write(table)


if __name__ == "__main__":
    main()
