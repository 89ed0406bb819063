using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using MorixEngine;

namespace MorixEngine
{
    // The global 2D physics settings and queries; their properties and methods come with the
    // module's internal calls.
    public static class Physics2D
    {
    }

    // A game object's 2D body; the engine maps the native Rigidbody2D to it.
    public sealed class Rigidbody2D : Component
    {
    }

    // One contact point of a 2D collision, as the engine writes it (56 bytes): the normal points
    // from the collider toward the other collider, the relative velocity is the collider's body
    // minus the other's.
    [StructLayout(LayoutKind.Sequential)]
    public struct ContactPoint2D
    {
        internal Vector2 m_Point;
        internal Vector2 m_Normal;
        internal Vector2 m_RelativeVelocity;
        internal float m_Separation;
        internal float m_NormalImpulse;
        internal float m_TangentImpulse;
        internal int m_Collider;
        internal int m_OtherCollider;
        internal int m_Rigidbody;
        internal int m_OtherRigidbody;
        internal int m_Enabled;

        public Vector2 point { get { return m_Point; } }
        public Vector2 normal { get { return m_Normal; } }
        public Vector2 relativeVelocity { get { return m_RelativeVelocity; } }
        public float separation { get { return m_Separation; } }
        public float normalImpulse { get { return m_NormalImpulse; } }
        public float tangentImpulse { get { return m_TangentImpulse; } }
        public bool enabled { get { return m_Enabled == 1; } }
    }

    // What a 2D collision message carries, seen from the collider that receives it; the engine
    // makes it without a constructor and writes the fields at their offsets after the object's
    // header (16 bytes): the other side's collider and rigidbody, the receiving side's, the contact
    // array (made on request), the relative velocity at the first point and the enabled flag.
    [StructLayout(LayoutKind.Explicit)]
    public class Collision2D
    {
        [FieldOffset(0)] internal int m_Collider;
        [FieldOffset(4)] internal int m_OtherCollider;
        [FieldOffset(8)] internal int m_Rigidbody;
        [FieldOffset(12)] internal int m_OtherRigidbody;
        [FieldOffset(16)] internal ContactPoint2D[] m_ReusedContacts;
        [FieldOffset(24)] internal Vector2 m_RelativeVelocity;
        [FieldOffset(32)] internal int m_Enabled;

        public Vector2 relativeVelocity { get { return m_RelativeVelocity; } }
        public bool enabled { get { return m_Enabled == 1; } }
        public ContactPoint2D[] contacts
        {
            get
            {
                if (m_ReusedContacts == null)
                    m_ReusedContacts = CreateCollisionContacts(m_Collider, m_OtherCollider, m_Rigidbody, m_OtherRigidbody, m_Enabled == 1);
                return m_ReusedContacts;
            }
        }
        public int contactCount { get { return contacts.Length; } }

        // The receiving collider's points of the pair, from the contact map as it stands.
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern ContactPoint2D[] CreateCollisionContacts(int collider, int otherCollider, int rigidbody, int otherRigidbody, bool enabled);
    }
}
