using System;
using MorixEngine;

namespace MorixEngine
{
    // The wheel collider of the vehicles module, its friction curve and its ground hit. The
    // engine-backed members are the 30 internal calls of the native module, declared in
    // VehiclesBindings.cs (written from Modules/Vehicles/WheelColliderBindings.inc).
    public struct WheelFrictionCurve
    {
        float m_ExtremumSlip;
        float m_ExtremumValue;
        float m_AsymptoteSlip;
        float m_AsymptoteValue;
        float m_Stiffness;

        public float extremumSlip { get { return m_ExtremumSlip; } set { m_ExtremumSlip = value; } }
        public float extremumValue { get { return m_ExtremumValue; } set { m_ExtremumValue = value; } }
        public float asymptoteSlip { get { return m_AsymptoteSlip; } set { m_AsymptoteSlip = value; } }
        public float asymptoteValue { get { return m_AsymptoteValue; } set { m_AsymptoteValue = value; } }
        public float stiffness { get { return m_Stiffness; } set { m_Stiffness = value; } }
    }

    public struct WheelHit
    {
        Vector3 m_Point;
        Vector3 m_Normal;
        Vector3 m_ForwardDir;
        Vector3 m_SidewaysDir;
        float m_Force;
        float m_ForwardSlip;
        float m_SidewaysSlip;
        Collider m_Collider;

        public Collider collider { get { return m_Collider; } set { m_Collider = value; } }
        public Vector3 point { get { return m_Point; } set { m_Point = value; } }
        public Vector3 normal { get { return m_Normal; } set { m_Normal = value; } }
        public Vector3 forwardDir { get { return m_ForwardDir; } set { m_ForwardDir = value; } }
        public Vector3 sidewaysDir { get { return m_SidewaysDir; } set { m_SidewaysDir = value; } }
        public float force { get { return m_Force; } set { m_Force = value; } }
        public float forwardSlip { get { return m_ForwardSlip; } set { m_ForwardSlip = value; } }
        public float sidewaysSlip { get { return m_SidewaysSlip; } set { m_SidewaysSlip = value; } }
    }

    // Its members are in VehiclesBindings.cs, written from the module's entry rows.
    public sealed partial class WheelCollider : Collider
    {
    }
}
