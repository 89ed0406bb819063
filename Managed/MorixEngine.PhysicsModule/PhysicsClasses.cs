using System;
using MorixEngine;

namespace MorixEngine
{
    // The classes of the 3D physics module that the engine looks up by name. Their properties
    // and methods come with the module's internal calls.
    public class Collider : Component
    {
        // A disabled collider has no shape: it neither collides nor reports.
        public extern bool enabled
        {
            [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)] get;
            [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)] set;
        }
    }

    public class BoxCollider : Collider
    {
    }

    public class SphereCollider : Collider
    {
    }

    public class CapsuleCollider : Collider
    {
    }

    public class MeshCollider : Collider
    {
    }

    // One contact point of a collision, as the engine fills them.
    public struct ContactPoint
    {
        internal Vector3 m_Point;
        internal Vector3 m_Normal;
        internal int m_ThisColliderInstanceID;
        internal int m_OtherColliderInstanceID;
        internal float m_Separation;

        public Vector3 point { get { return m_Point; } }
        public Vector3 normal { get { return m_Normal; } }
        public float separation { get { return m_Separation; } }
    }

    // What a collision message carries.
    public class Collision
    {
        internal Vector3 m_Impulse;
        internal Vector3 m_RelativeVelocity;
        internal Rigidbody m_Rigidbody;
        internal Collider m_Collider;
        internal ContactPoint[] m_Contacts;

        public Vector3 impulse { get { return m_Impulse; } }
        public Vector3 relativeVelocity { get { return m_RelativeVelocity; } }
        public Rigidbody rigidbody { get { return m_Rigidbody; } }
        public Collider collider { get { return m_Collider; } }
        public ContactPoint[] contacts { get { return m_Contacts; } }
    }

    public class Rigidbody : Component
    {
    }

    public class CharacterController : Collider
    {
    }

    // What a character controller's move hit.
    public class ControllerColliderHit
    {
        internal CharacterController m_Controller;
        internal Collider m_Collider;
        internal Vector3 m_Point;
        internal Vector3 m_Normal;
        internal Vector3 m_MoveDirection;
        internal float m_MoveLength;
        internal int m_Push;

        public CharacterController controller { get { return m_Controller; } }
        public Collider collider { get { return m_Collider; } }
        public Vector3 point { get { return m_Point; } }
        public Vector3 normal { get { return m_Normal; } }
        public Vector3 moveDirection { get { return m_MoveDirection; } }
        public float moveLength { get { return m_MoveLength; } }
    }

    // A query's hit record, as the engine fills them.
    public struct RaycastHit
    {
        internal Vector3 m_Point;
        internal Vector3 m_Normal;
        internal int m_FaceID;
        internal float m_Distance;
        internal Vector2 m_UV;
        internal int m_Collider;

        public Vector3 point { get { return m_Point; } }
        public Vector3 normal { get { return m_Normal; } }
        public float distance { get { return m_Distance; } }
    }

    // The queries answer nothing until the module's internal calls exist.
    public static class Physics
    {
        // One step of the scene now (for games that turn automatic simulation off).
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern void Simulate(float step);
        // Pushes every pending transform change into the scene.
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern void SyncTransforms();

        public static bool Raycast(Vector3 origin, Vector3 direction)
        {
            return false;
        }

        public static RaycastHit[] RaycastAll(Vector3 origin, Vector3 direction)
        {
            return new RaycastHit[0];
        }
    }
}
