#!/usr/bin/python3
# The binary stored form of a ConfigurableJoint written with Python's struct module, field by
# field as the layout table lists it (little-endian, 4-byte floats and ints, 1-byte bools,
# alignment to 4 after m_AutoConfigureConnectedAnchor, m_SwapBodies and m_EnablePreprocessing;
# object references as a 32-bit file index and a 64-bit path ID). The field values come as
# arguments in layout order (references excluded: both are written as null); prints hex.
import struct
import sys

values = [float(v) for v in sys.argv[1:]]
at = 0


def take(count):
    global at
    part = values[at:at + count]
    at += count
    return part


out = bytearray()


def floats(count):
    out.extend(struct.pack("<%df" % count, *take(count)))


def ints(count):
    out.extend(struct.pack("<%di" % count, *(int(v) for v in take(count))))


def flag():
    out.extend(struct.pack("<?", bool(take(1)[0])))


def align():
    while len(out) % 4:
        out.append(0)


out.extend(struct.pack("<iq", 0, 0))  # m_GameObject
out.extend(struct.pack("<iq", 0, 0))  # m_ConnectedBody
floats(3)  # m_Anchor
floats(3)  # m_Axis
flag()  # m_AutoConfigureConnectedAnchor
align()
floats(3)  # m_ConnectedAnchor
floats(3)  # m_SecondaryAxis
ints(6)  # the six motions
floats(2)  # m_LinearLimitSpring
floats(3)  # m_LinearLimit
floats(2)  # m_AngularXLimitSpring
floats(3)  # m_LowAngularXLimit
floats(3)  # m_HighAngularXLimit
floats(2)  # m_AngularYZLimitSpring
floats(3)  # m_AngularYLimit
floats(3)  # m_AngularZLimit
floats(3)  # m_TargetPosition
floats(3)  # m_TargetVelocity
floats(3)  # m_XDrive
floats(3)  # m_YDrive
floats(3)  # m_ZDrive
floats(4)  # m_TargetRotation
floats(3)  # m_TargetAngularVelocity
ints(1)  # m_RotationDriveMode
floats(3)  # m_AngularXDrive
floats(3)  # m_AngularYZDrive
floats(3)  # m_SlerpDrive
ints(1)  # m_ProjectionMode
floats(1)  # m_ProjectionDistance
floats(1)  # m_ProjectionAngle
flag()  # m_ConfiguredInWorldSpace
flag()  # m_SwapBodies
align()
floats(1)  # m_BreakForce
floats(1)  # m_BreakTorque
flag()  # m_EnableCollision
flag()  # m_EnablePreprocessing
align()
floats(1)  # m_MassScale
floats(1)  # m_ConnectedMassScale
assert at == len(values), (at, len(values))
print(out.hex())
