#!/usr/bin/env python3
"""Writes a SpeedTree wind description's stored form from the position tables of its layout
(byte positions, field names, counts and defaults of SParams, SBranchWindLevel and SWindGroup,
then the anchor, the longest branch length and the 28 option bytes), independently of the
engine's transfer routines.

    speedtree_wind_writer.py bytes <order> <variant>
        the stored "m_Wind" block as hex, every float filled with a pattern value that differs
        from every other and from its default, options alternating in a pattern; order "<" or
        ">"; variant "full" (1,376 bytes), "nogust" (without "m_fGustFrequency"), "noleafgroup2"
        (without the whole "LeafGroup2"), "double" ("m_fStrengthResponse" stored as a double),
        "othertype" ("LeafGroup1" stored under the type "SWindGroupOld").
    speedtree_wind_writer.py tree <variant>
        the stored tree of that block under a root "Base" of type "SpeedTreeWind": one row per
        node, depth first: depth name type bytesize metaflags.
    speedtree_wind_writer.py expected <variant>
        the 1,376-byte block (little-endian) that a tolerant read of the variant must give: the
        pattern, with the defaults where the variant stores nothing readable.
    speedtree_wind_writer.py defaults
        the 1,376-byte block (little-endian) of a new wind: every default, anchor and length 0,
        options off.
    speedtree_wind_writer.py names
        the 333 parameter names in stored order, one a line (sub-structure members as
        "BranchLevel1.m_fTwitch").
"""
import struct
import sys

FAMILY = 10


def family(position, stem, default=0.0):
    return [(position, stem, FAMILY, default)]


# (position, name, count, default): a count of 10 is a level family "_0" .. "_9".
BRANCH = family(0, "m_afDistance") + family(40, "m_afDirectionAdherence") + family(80, "m_afWhip") + [
    (120, "m_fTurbulence", 1, 0.3), (124, "m_fTwitch", 1, 0.75), (128, "m_fTwitchFreqScale", 1, 0.3)]
GROUP = (family(0, "m_afRippleDistance") + family(40, "m_afTumbleFlip") + family(80, "m_afTumbleTwist") +
         family(120, "m_afTumbleDirectionAdherence") + family(160, "m_afTwitchThrow") +
         [(200, "m_fTwitchSharpness", 1, 20.0), (204, "m_fRollMaxScale", 1, 1.0), (208, "m_fRollMinScale", 1, 1.0),
          (212, "m_fRollSpeed", 1, 0.3), (216, "m_fRollSeparation", 1, 0.005), (220, "m_fLeewardScalar", 1, 1.0)])
PARAMS = ([(0, "m_fStrengthResponse", 1, 5.0), (4, "m_fDirectionResponse", 1, 2.5), (8, "m_fAnchorOffset", 1, 0.0),
           (12, "m_fAnchorDistanceScale", 1, 1.0), (16, "OSCILLATION", 100, 0.0), (416, "m_fGlobalHeight", 1, 50.0),
           (420, "m_fGlobalHeightExponent", 1, 2.0)] + family(424, "m_afGlobalDistance") + family(464, "m_afGlobalDirectionAdherence") +
          [(504, "BranchLevel1", "SBranchWindLevel", BRANCH), (636, "BranchLevel2", "SBranchWindLevel", BRANCH),
           (768, "LeafGroup1", "SWindGroup", GROUP), (992, "LeafGroup2", "SWindGroup", GROUP)] + family(1216, "m_afFrondRippleDistance") +
          [(1256, "m_fFrondRippleTile", 1, 10.0), (1260, "m_fFrondRippleLightingScalar", 1, 1.0), (1264, "m_fRollingNoiseSize", 1, 0.005),
           (1268, "m_fRollingNoiseTwist", 1, 9.0), (1272, "m_fRollingNoiseTurbulence", 1, 32.0), (1276, "m_fRollingNoisePeriod", 1, 0.4),
           (1280, "m_fRollingNoiseSpeed", 1, 0.05), (1284, "m_fRollingBranchFieldMin", 1, 0.5),
           (1288, "m_fRollingBranchLightingAdjust", 1, 0.5), (1292, "m_fRollingBranchVerticalOffset", 1, -0.5),
           (1296, "m_fRollingLeafRippleMin", 1, 0.5), (1300, "m_fRollingLeafTumbleMin", 1, 0.5), (1304, "m_fGustFrequency", 1, 0.0),
           (1308, "m_fGustStrengthMin", 1, 0.5), (1312, "m_fGustStrengthMax", 1, 1.0), (1316, "m_fGustDurationMin", 1, 1.0),
           (1320, "m_fGustDurationMax", 1, 4.0), (1324, "m_fGustRiseScalar", 1, 1.0), (1328, "m_fGustFallScalar", 1, 1.0)])
OPTIONS = ["GLOBAL_WIND", "GLOBAL_PRESERVE_SHAPE", "BRANCH_SIMPLE_1", "BRANCH_DIRECTIONAL_1", "BRANCH_DIRECTIONAL_FROND_1",
           "BRANCH_TURBULENCE_1", "BRANCH_WHIP_1", "BRANCH_OSC_COMPLEX_1", "BRANCH_SIMPLE_2", "BRANCH_DIRECTIONAL_2",
           "BRANCH_DIRECTIONAL_FROND_2", "BRANCH_TURBULENCE_2", "BRANCH_WHIP_2", "BRANCH_OSC_COMPLEX_2", "LEAF_RIPPLE_VERTEX_NORMAL_1",
           "LEAF_RIPPLE_COMPUTED_1", "LEAF_TUMBLE_1", "LEAF_TWITCH_1", "LEAF_OCCLUSION_1", "LEAF_RIPPLE_VERTEX_NORMAL_2",
           "LEAF_RIPPLE_COMPUTED_2", "LEAF_TUMBLE_2", "LEAF_TWITCH_2", "LEAF_OCCLUSION_2", "FROND_RIPPLE_ONE_SIDED",
           "FROND_RIPPLE_TWO_SIDED", "FROND_RIPPLE_ADJUST_LIGHTING", "ROLLING"]


def leaves(table, base, prefix):
    """(byte position, full name, leaf name, default) of every float of a table, in order."""
    out = []
    for entry in table:
        position, name = entry[0], entry[1]
        if isinstance(entry[2], str):
            out += leaves(entry[3], base + position, prefix + name + ".")
        elif name == "OSCILLATION":
            for i in range(10):
                for j in range(10):
                    out.append((base + position + 40 * i + 4 * j, prefix + "Oscillation%d_%d" % (i, j), "Oscillation%d_%d" % (i, j), 0.0))
        elif entry[2] == FAMILY:
            for j in range(FAMILY):
                out.append((base + position + 4 * j, prefix + "%s_%d" % (name, j), "%s_%d" % (name, j), entry[3]))
        else:
            out.append((base + position, prefix + name, name, entry[3]))
    return out


PARAM_LEAVES = leaves(PARAMS, 0, "")
assert len(PARAM_LEAVES) == 333 and [p for p, _, _, _ in PARAM_LEAVES] == list(range(0, 1332, 4))
TAIL = ["BranchWindAnchor0", "BranchWindAnchor1", "BranchWindAnchor2", "m_fMaxBranchLevel1Length"]


def pattern(index):
    # Exact in float32, distinct, never a default.
    return (index + 1) * 0.25 - 41.125


def option_pattern(index):
    return 1 if index % 3 != 1 else 0


def omitted(variant, full_name):
    if variant == "nogust":
        return full_name == "m_fGustFrequency"
    if variant == "noleafgroup2":
        return full_name.startswith("LeafGroup2.")
    return False


def unreadable(variant, full_name):
    return omitted(variant, full_name) or (variant == "othertype" and full_name.startswith("LeafGroup1."))


def block(order, variant):
    out = b""
    for index, (_, full, _, _) in enumerate(PARAM_LEAVES):
        if omitted(variant, full):
            continue
        if variant == "double" and full == "m_fStrengthResponse":
            out += struct.pack(order + "d", pattern(index))
        else:
            out += struct.pack(order + "f", pattern(index))
    for k in range(4):
        out += struct.pack(order + "f", pattern(333 + k))
    out += bytes(option_pattern(i) for i in range(28))
    return out


def expected(variant):
    out = b""
    for index, (_, full, _, default) in enumerate(PARAM_LEAVES):
        out += struct.pack("<f", default if unreadable(variant, full) else pattern(index))
    for k in range(4):
        out += struct.pack("<f", pattern(333 + k))
    out += bytes(option_pattern(i) for i in range(28))
    assert len(out) == 1376
    return out


def tree_rows(variant):
    rows = []

    def add(depth, name, type_name, size):
        rows.append([depth, name, type_name, size, 0])
        return len(rows) - 1

    def table(entries, depth, prefix):
        total = 0
        for entry in entries:
            name = entry[1]
            if isinstance(entry[2], str):
                full = prefix + name
                if variant == "noleafgroup2" and full == "LeafGroup2":
                    continue
                type_name = "SWindGroupOld" if variant == "othertype" and full == "LeafGroup1" else entry[2]
                at = add(depth, name, type_name, 0)
                rows[at][3] = table(entry[3], depth + 1, full + ".")
                total += rows[at][3]
                continue
            for _, full_leaf, leaf, _ in leaves([entry], 0, prefix):
                if omitted(variant, full_leaf):
                    continue
                if variant == "double" and full_leaf == "m_fStrengthResponse":
                    add(depth, leaf, "double", 8)
                    total += 8
                else:
                    add(depth, leaf, "float", 4)
                    total += 4
        return total

    root = add(0, "Base", "SpeedTreeWind", 0)
    params = add(1, "m_sParams", "SParams", 0)
    rows[params][3] = table(PARAMS, 2, "")
    total = rows[params][3]
    for name in TAIL:
        add(1, name, "float", 4)
        total += 4
    for name in OPTIONS:
        add(1, name, "bool", 1)
        total += 1
    rows[root][3] = total
    return rows


def main():
    mode = sys.argv[1]
    if mode == "bytes":
        print(block(sys.argv[2], sys.argv[3]).hex())
    elif mode == "expected":
        print(expected(sys.argv[2]).hex())
    elif mode == "tree":
        for depth, name, type_name, size, flags in tree_rows(sys.argv[2]):
            print(depth, name, type_name, size, flags)
    elif mode == "defaults":
        out = b"".join(struct.pack("<f", default) for _, _, _, default in PARAM_LEAVES) + bytes(16 + 28)
        print(out.hex())
    elif mode == "names":
        for _, full, _, _ in PARAM_LEAVES:
            print(full)


if __name__ == "__main__":
    main()
