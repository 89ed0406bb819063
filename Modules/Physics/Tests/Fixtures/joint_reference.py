#!/usr/bin/python3
# Independent models of the hinge, spring and character joints, one command each:
#   readback AXIS(3) then rows of: QO0(4) QC0(4) QO(4) QC(4) WO(3) WC(3)
#       the hinge's angle and speed read-backs: the angle of the relative turn since set-up
#       (SciPy rotations: Ro Rc^-1 (Rc0 Ro0^-1)) signed by the own body's axis in the world,
#       wrapped into (-180, 180]; the speed as the own body's angular velocity against the
#       connected one's about that axis, in degrees. Quaternions x y z w. Prints "angle speed"
#       per row.
#   bytes LAYOUT VALUES...
#       the binary stored form written with Python's struct module, field by field (little
#       endian, 4-byte floats and ints, 1-byte bools, alignment to 4 where the layout aligns,
#       object references as a 32-bit file index and a 64-bit path ID, written null). LAYOUT is
#       hinge, spring or character; VALUES the fields in layout order without the references.
#       Prints hex.
#   damped K C I
#       the damped period 2 pi / sqrt(k / I - (c / 2I)^2) of a torsional (or linear) spring.
import math
import struct
import sys

import numpy as np


def readback(args):
    from scipy.spatial.transform import Rotation

    values = [float(v) for v in args]
    axis = np.array(values[:3])
    rows = values[3:]
    out = []
    for at in range(0, len(rows), 22):
        r = rows[at:at + 22]
        qo0, qc0, qo, qc = (Rotation.from_quat(r[i:i + 4]) for i in (0, 4, 8, 12))
        wo, wc = np.array(r[16:19]), np.array(r[19:22])
        relative = qo * qc.inv() * (qc0 * qo0.inv())
        rotvec = relative.as_rotvec()
        angle = math.degrees(np.linalg.norm(rotvec))
        world_axis = qo.apply(axis)
        if angle > 0 and np.dot(rotvec, world_axis) < 0:
            angle = -angle
        if angle <= -180.0:
            angle += 360.0
        speed = math.degrees(np.dot(wo - wc, world_axis))
        out.append("%.9g %.9g" % (angle, speed))
    print(" ".join(out))


def write_bytes(layout, args):
    values = [float(v) for v in args]
    state = {"at": 0}
    out = bytearray()

    def take(count):
        part = values[state["at"]:state["at"] + count]
        state["at"] += count
        return part

    def floats(count):
        out.extend(struct.pack("<%df" % count, *take(count)))

    def ints(count):
        out.extend(struct.pack("<%di" % count, *(int(v) for v in take(count))))

    def flag():
        out.extend(struct.pack("<?", bool(take(1)[0])))

    def align():
        while len(out) % 4:
            out.append(0)

    def reference():
        out.extend(struct.pack("<iq", 0, 0))

    reference()  # m_GameObject
    reference()  # m_ConnectedBody
    floats(3)  # m_Anchor
    if layout != "spring":
        floats(3)  # m_Axis
    flag()  # m_AutoConfigureConnectedAnchor
    align()
    floats(3)  # m_ConnectedAnchor
    if layout == "hinge":
        flag()  # m_UseSpring
        align()
        floats(3)  # m_Spring: spring, damper, targetPosition
        flag()  # m_UseMotor
        align()
        floats(2)  # m_Motor: targetVelocity, force
        ints(1)  # freeSpin
        flag()  # m_UseLimits
        align()
        floats(5)  # m_Limits: min, max, bounciness, bounceMinVelocity, contactDistance
    elif layout == "spring":
        floats(5)  # m_Spring, m_Damper, m_MinDistance, m_MaxDistance, m_Tolerance
    elif layout == "character":
        floats(3)  # m_SwingAxis
        floats(2)  # m_TwistLimitSpring
        floats(3)  # m_LowTwistLimit
        floats(3)  # m_HighTwistLimit
        floats(2)  # m_SwingLimitSpring
        floats(3)  # m_Swing1Limit
        floats(3)  # m_Swing2Limit
        flag()  # m_EnableProjection
        align()
        floats(2)  # m_ProjectionDistance, m_ProjectionAngle
    else:
        raise SystemExit("unknown layout " + layout)
    floats(2)  # m_BreakForce, m_BreakTorque
    flag()  # m_EnableCollision
    flag()  # m_EnablePreprocessing
    align()
    floats(2)  # m_MassScale, m_ConnectedMassScale
    assert state["at"] == len(values), (state["at"], len(values))
    print(out.hex())


def damped(args):
    k, c, inertia = (float(v) for v in args)
    omega = math.sqrt(k / inertia - (c / (2 * inertia)) ** 2)
    print(repr(2 * math.pi / omega))


command = sys.argv[1]
if command == "readback":
    readback(sys.argv[2:])
elif command == "bytes":
    write_bytes(sys.argv[2], sys.argv[3:])
elif command == "damped":
    damped(sys.argv[2:])
else:
    raise SystemExit("unknown command " + command)
