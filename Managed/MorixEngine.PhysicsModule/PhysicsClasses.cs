using System;
using MorixEngine;

namespace MorixEngine
{
    // The classes of the 3D physics module. Their engine-backed properties and the externs of
    // their internal calls are in PhysicsBindings.cs (written from the module's entry rows);
    // this side adds the public methods over those externs, the value records and the modes.
    public partial class Collider : Component
    {
        public Vector3 ClosestPointOnBounds(Vector3 position) { Vector3 value; INTERNAL_CALL_ClosestPointOnBounds(this, ref position, out value); return value; }
        public Vector3 ClosestPoint(Vector3 position) { Vector3 value; INTERNAL_CALL_ClosestPoint(this, ref position, out value); return value; }
        public bool Raycast(Ray ray, out RaycastHit hitInfo, float maxDistance) { return INTERNAL_CALL_Internal_Raycast(this, ref ray, out hitInfo, maxDistance); }
    }

    public partial class BoxCollider : Collider
    {
    }

    public partial class SphereCollider : Collider
    {
    }

    public partial class CapsuleCollider : Collider
    {
    }

    public partial class MeshCollider : Collider
    {
    }

    public partial class CharacterController : Collider
    {
        public bool SimpleMove(Vector3 speed) { return INTERNAL_CALL_SimpleMove(this, ref speed); }
        public CollisionFlags Move(Vector3 motion) { return INTERNAL_CALL_Move(this, ref motion); }
    }

    public partial class Rigidbody : Component
    {
        public void SetDensity(float density) { INTERNAL_CALL_SetDensity(this, density); }
        public void AddForce(Vector3 force, ForceMode mode = ForceMode.Force) { INTERNAL_CALL_AddForce(this, ref force, mode); }
        public void AddForce(float x, float y, float z, ForceMode mode = ForceMode.Force) { AddForce(new Vector3(x, y, z), mode); }
        public void AddRelativeForce(Vector3 force, ForceMode mode = ForceMode.Force) { INTERNAL_CALL_AddRelativeForce(this, ref force, mode); }
        public void AddTorque(Vector3 torque, ForceMode mode = ForceMode.Force) { INTERNAL_CALL_AddTorque(this, ref torque, mode); }
        public void AddRelativeTorque(Vector3 torque, ForceMode mode = ForceMode.Force) { INTERNAL_CALL_AddRelativeTorque(this, ref torque, mode); }
        public void AddForceAtPosition(Vector3 force, Vector3 position, ForceMode mode = ForceMode.Force) { INTERNAL_CALL_AddForceAtPosition(this, ref force, ref position, mode); }
        public void AddExplosionForce(float explosionForce, Vector3 explosionPosition, float explosionRadius, float upwardsModifier = 0.0f, ForceMode mode = ForceMode.Force)
        {
            INTERNAL_CALL_AddExplosionForce(this, explosionForce, ref explosionPosition, explosionRadius, upwardsModifier, mode);
        }
        public Vector3 ClosestPointOnBounds(Vector3 position) { Vector3 value; INTERNAL_CALL_ClosestPointOnBounds(this, ref position, out value); return value; }
        public Vector3 GetRelativePointVelocity(Vector3 relativePoint) { Vector3 value; INTERNAL_CALL_GetRelativePointVelocity(this, ref relativePoint, out value); return value; }
        public Vector3 GetPointVelocity(Vector3 worldPoint) { Vector3 value; INTERNAL_CALL_GetPointVelocity(this, ref worldPoint, out value); return value; }
        public void MovePosition(Vector3 position) { INTERNAL_CALL_MovePosition(this, ref position); }
        public void MoveRotation(Quaternion rot) { INTERNAL_CALL_MoveRotation(this, ref rot); }
        public void Sleep() { INTERNAL_CALL_Sleep(this); }
        public bool IsSleeping() { return INTERNAL_CALL_IsSleeping(this); }
        public void WakeUp() { INTERNAL_CALL_WakeUp(this); }
        public void ResetCenterOfMass() { INTERNAL_CALL_ResetCenterOfMass(this); }
        public void ResetInertiaTensor() { INTERNAL_CALL_ResetInertiaTensor(this); }
        public bool SweepTest(Vector3 direction, out RaycastHit hitInfo, float maxDistance = Mathf.Infinity, QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_SweepTest(this, ref direction, out hitInfo, maxDistance, queryTriggerInteraction);
        }
        public RaycastHit[] SweepTestAll(Vector3 direction, float maxDistance = Mathf.Infinity, QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_SweepTestAll(this, ref direction, maxDistance, queryTriggerInteraction);
        }
    }

    public partial class ConstantForce : Behaviour
    {
    }

    public partial class PhysicMaterial : Object
    {
        public PhysicMaterial() { Internal_CreateDynamicsMaterial(this, null); }
        public PhysicMaterial(string name) { Internal_CreateDynamicsMaterial(this, name); }
    }

    public partial class Joint : Component
    {
    }

    public partial class HingeJoint : Joint
    {
    }

    public partial class SpringJoint : Joint
    {
    }

    public partial class CharacterJoint : Joint
    {
    }

    public partial class ConfigurableJoint : Joint
    {
    }

    // A joint without settings of its own: scripts name it to add or find one.
    public class FixedJoint : Joint
    {
    }

    public enum ForceMode { Force = 0, Acceleration = 5, Impulse = 1, VelocityChange = 2 }
    public enum CollisionDetectionMode { Discrete = 0, Continuous = 1, ContinuousDynamic = 2 }
    public enum RigidbodyInterpolation { None = 0, Interpolate = 1, Extrapolate = 2 }
    public enum RigidbodyConstraints
    {
        None = 0, FreezePositionX = 2, FreezePositionY = 4, FreezePositionZ = 8, FreezeRotationX = 16, FreezeRotationY = 32,
        FreezeRotationZ = 64, FreezePosition = 14, FreezeRotation = 112, FreezeAll = 126
    }
    public enum QueryTriggerInteraction { UseGlobal = 0, Ignore = 1, Collide = 2 }
    public enum PhysicMaterialCombine { Average = 0, Multiply = 1, Minimum = 2, Maximum = 3 }
    public enum CollisionFlags { None = 0, Sides = 1, Above = 2, Below = 4, CollidedSides = 1, CollidedAbove = 2, CollidedBelow = 4 }
    public enum ConfigurableJointMotion { Locked = 0, Limited = 1, Free = 2 }
    public enum RotationDriveMode { XYAndZ = 0, Slerp = 1 }
    public enum JointProjectionMode { None = 0, PositionAndRotation = 1 }
    public enum MeshColliderCookingOptions { None = 0, InflateConvexMesh = 1, CookForFasterSimulation = 2, EnableMeshCleaning = 4, WeldColocatedVertices = 8 }

    // The hinge's spring, motor and limits and the configurable joint's soft limits and drives,
    // laid out as the engine's records.
    public struct JointSpring
    {
        public float spring;
        public float damper;
        public float targetPosition;
    }

    public struct JointMotor
    {
        float m_TargetVelocity;
        float m_Force;
        int m_FreeSpin;

        public float targetVelocity { get { return m_TargetVelocity; } set { m_TargetVelocity = value; } }
        public float force { get { return m_Force; } set { m_Force = value; } }
        public bool freeSpin { get { return m_FreeSpin != 0; } set { m_FreeSpin = value ? 1 : 0; } }
    }

    public struct JointLimits
    {
        float m_Min;
        float m_Max;
        float m_Bounciness;
        float m_BounceMinVelocity;
        float m_ContactDistance;

        public float min { get { return m_Min; } set { m_Min = value; } }
        public float max { get { return m_Max; } set { m_Max = value; } }
        public float bounciness { get { return m_Bounciness; } set { m_Bounciness = value; } }
        public float bounceMinVelocity { get { return m_BounceMinVelocity; } set { m_BounceMinVelocity = value; } }
        public float contactDistance { get { return m_ContactDistance; } set { m_ContactDistance = value; } }
    }

    public struct SoftJointLimit
    {
        float m_Limit;
        float m_Bounciness;
        float m_ContactDistance;

        public float limit { get { return m_Limit; } set { m_Limit = value; } }
        public float bounciness { get { return m_Bounciness; } set { m_Bounciness = value; } }
        public float contactDistance { get { return m_ContactDistance; } set { m_ContactDistance = value; } }
    }

    public struct SoftJointLimitSpring
    {
        float m_Spring;
        float m_Damper;

        public float spring { get { return m_Spring; } set { m_Spring = value; } }
        public float damper { get { return m_Damper; } set { m_Damper = value; } }
    }

    public struct JointDrive
    {
        float m_PositionSpring;
        float m_PositionDamper;
        float m_MaximumForce;

        public float positionSpring { get { return m_PositionSpring; } set { m_PositionSpring = value; } }
        public float positionDamper { get { return m_PositionDamper; } set { m_PositionDamper = value; } }
        public float maximumForce { get { return m_MaximumForce; } set { m_MaximumForce = value; } }
    }

    // One contact point of a collision, as the engine fills them.
    public partial struct ContactPoint
    {
        internal Vector3 m_Point;
        internal Vector3 m_Normal;
        internal int m_ThisColliderInstanceID;
        internal int m_OtherColliderInstanceID;
        internal float m_Separation;

        public Vector3 point { get { return m_Point; } }
        public Vector3 normal { get { return m_Normal; } }
        public float separation { get { return m_Separation; } }
        public Collider thisCollider { get { return ColliderFromInstanceId(m_ThisColliderInstanceID); } }
        public Collider otherCollider { get { return ColliderFromInstanceId(m_OtherColliderInstanceID); } }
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
    public partial struct RaycastHit
    {
        internal Vector3 m_Point;
        internal Vector3 m_Normal;
        internal int m_FaceID;
        internal float m_Distance;
        internal Vector2 m_UV;
        internal Collider m_Collider;

        public Vector3 point { get { return m_Point; } set { m_Point = value; } }
        public Vector3 normal { get { return m_Normal; } set { m_Normal = value; } }
        public float distance { get { return m_Distance; } set { m_Distance = value; } }
        public int triangleIndex { get { return m_FaceID; } }
        public Vector2 barycentricCoordinate { get { return m_UV; } set { m_UV = value; } }
        public Collider collider { get { return m_Collider; } }
        public Rigidbody rigidbody { get { return m_Collider != null ? m_Collider.attachedRigidbody : null; } }
        public Transform transform
        {
            get
            {
                Rigidbody body = rigidbody;
                if (body != null)
                    return body.transform;
                return m_Collider != null ? m_Collider.transform : null;
            }
        }
        public Vector2 textureCoord { get { return TexCoord(0); } }
        public Vector2 textureCoord2 { get { return TexCoord(1); } }
        public Vector2 lightmapCoord { get { return TexCoord(1); } }

        Vector2 TexCoord(int channel)
        {
            Vector2 output;
            INTERNAL_CALL_CalculateRaycastTexCoord(out output, m_Collider, ref m_UV, ref m_Point, m_FaceID, channel);
            return output;
        }
    }

    // The scene's queries and settings. Casts along a direction shorter than 1e-5 find nothing.
    public static partial class Physics
    {
        public const int IgnoreRaycastLayer = 4;
        public const int DefaultRaycastLayers = -5;
        public const int AllLayers = -1;

        public static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = Mathf.Infinity, int layerMask = DefaultRaycastLayers,
                                   QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_Internal_RaycastTest(ref origin, ref direction, maxDistance, layerMask, queryTriggerInteraction);
        }

        public static bool Raycast(Vector3 origin, Vector3 direction, out RaycastHit hitInfo, float maxDistance = Mathf.Infinity,
                                   int layerMask = DefaultRaycastLayers, QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_Internal_Raycast(ref origin, ref direction, out hitInfo, maxDistance, layerMask, queryTriggerInteraction);
        }

        public static bool Raycast(Ray ray, out RaycastHit hitInfo, float maxDistance = Mathf.Infinity, int layerMask = DefaultRaycastLayers,
                                   QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return Raycast(ray.origin, ray.direction, out hitInfo, maxDistance, layerMask, queryTriggerInteraction);
        }

        public static bool Raycast(Ray ray, float maxDistance = Mathf.Infinity, int layerMask = DefaultRaycastLayers,
                                   QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return Raycast(ray.origin, ray.direction, maxDistance, layerMask, queryTriggerInteraction);
        }

        public static bool Linecast(Vector3 start, Vector3 end, int layerMask = DefaultRaycastLayers,
                                    QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            Vector3 direction = end - start;
            return Raycast(start, direction, direction.magnitude, layerMask, queryTriggerInteraction);
        }

        public static bool Linecast(Vector3 start, Vector3 end, out RaycastHit hitInfo, int layerMask = DefaultRaycastLayers,
                                    QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            Vector3 direction = end - start;
            return Raycast(start, direction, out hitInfo, direction.magnitude, layerMask, queryTriggerInteraction);
        }

        public static RaycastHit[] RaycastAll(Vector3 origin, Vector3 direction, float maxDistance = Mathf.Infinity, int layerMask = DefaultRaycastLayers,
                                              QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_RaycastAll(ref origin, ref direction, maxDistance, layerMask, queryTriggerInteraction);
        }

        public static RaycastHit[] RaycastAll(Ray ray, float maxDistance = Mathf.Infinity, int layerMask = DefaultRaycastLayers,
                                              QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return RaycastAll(ray.origin, ray.direction, maxDistance, layerMask, queryTriggerInteraction);
        }

        public static int RaycastNonAlloc(Ray ray, RaycastHit[] results, float maxDistance = Mathf.Infinity, int layerMask = DefaultRaycastLayers,
                                          QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return RaycastNonAlloc(ray.origin, ray.direction, results, maxDistance, layerMask, queryTriggerInteraction);
        }

        public static int RaycastNonAlloc(Vector3 origin, Vector3 direction, RaycastHit[] results, float maxDistance = Mathf.Infinity,
                                          int layerMask = DefaultRaycastLayers, QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_RaycastNonAlloc(ref origin, ref direction, results, maxDistance, layerMask, queryTriggerInteraction);
        }

        public static bool CapsuleCast(Vector3 point1, Vector3 point2, float radius, Vector3 direction, out RaycastHit hitInfo, float maxDistance = Mathf.Infinity,
                                       int layerMask = DefaultRaycastLayers, QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_Internal_CapsuleCast(ref point1, ref point2, radius, ref direction, out hitInfo, maxDistance, layerMask, queryTriggerInteraction);
        }

        // A sphere cast is the capsule cast of a capsule without length.
        public static bool SphereCast(Vector3 origin, float radius, Vector3 direction, out RaycastHit hitInfo, float maxDistance = Mathf.Infinity,
                                      int layerMask = DefaultRaycastLayers, QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_Internal_CapsuleCast(ref origin, ref origin, radius, ref direction, out hitInfo, maxDistance, layerMask, queryTriggerInteraction);
        }

        public static bool SphereCast(Ray ray, float radius, out RaycastHit hitInfo, float maxDistance = Mathf.Infinity, int layerMask = DefaultRaycastLayers,
                                      QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return SphereCast(ray.origin, radius, ray.direction, out hitInfo, maxDistance, layerMask, queryTriggerInteraction);
        }

        public static bool SphereCast(Ray ray, float radius, float maxDistance = Mathf.Infinity, int layerMask = DefaultRaycastLayers,
                                      QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            RaycastHit hitInfo;
            return SphereCast(ray.origin, radius, ray.direction, out hitInfo, maxDistance, layerMask, queryTriggerInteraction);
        }

        public static bool CapsuleCast(Vector3 point1, Vector3 point2, float radius, Vector3 direction, float maxDistance = Mathf.Infinity,
                                       int layerMask = DefaultRaycastLayers, QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            RaycastHit hitInfo;
            return CapsuleCast(point1, point2, radius, direction, out hitInfo, maxDistance, layerMask, queryTriggerInteraction);
        }

        public static RaycastHit[] CapsuleCastAll(Vector3 point1, Vector3 point2, float radius, Vector3 direction, float maxDistance = Mathf.Infinity,
                                                  int layerMask = DefaultRaycastLayers, QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_CapsuleCastAll(ref point1, ref point2, radius, ref direction, maxDistance, layerMask, queryTriggerInteraction);
        }

        public static int CapsuleCastNonAlloc(Vector3 point1, Vector3 point2, float radius, Vector3 direction, RaycastHit[] results, float maxDistance = Mathf.Infinity,
                                              int layerMask = DefaultRaycastLayers, QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_CapsuleCastNonAlloc(ref point1, ref point2, radius, ref direction, results, maxDistance, layerMask, queryTriggerInteraction);
        }

        public static RaycastHit[] SphereCastAll(Vector3 origin, float radius, Vector3 direction, float maxDistance = Mathf.Infinity,
                                                 int layerMask = DefaultRaycastLayers, QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_CapsuleCastAll(ref origin, ref origin, radius, ref direction, maxDistance, layerMask, queryTriggerInteraction);
        }

        public static RaycastHit[] SphereCastAll(Ray ray, float radius, float maxDistance = Mathf.Infinity, int layerMask = DefaultRaycastLayers,
                                                 QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return SphereCastAll(ray.origin, radius, ray.direction, maxDistance, layerMask, queryTriggerInteraction);
        }

        public static bool BoxCast(Vector3 center, Vector3 halfExtents, Vector3 direction, out RaycastHit hitInfo, Quaternion orientation,
                                   float maxDistance = Mathf.Infinity, int layerMask = DefaultRaycastLayers,
                                   QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_Internal_BoxCast(ref center, ref halfExtents, ref orientation, ref direction, out hitInfo, maxDistance, layerMask, queryTriggerInteraction);
        }

        public static RaycastHit[] BoxCastAll(Vector3 center, Vector3 halfExtents, Vector3 direction, Quaternion orientation, float maxDistance = Mathf.Infinity,
                                              int layerMask = DefaultRaycastLayers, QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_BoxCastAll(ref center, ref halfExtents, ref direction, ref orientation, maxDistance, layerMask, queryTriggerInteraction);
        }

        public static int BoxCastNonAlloc(Vector3 center, Vector3 halfExtents, Vector3 direction, RaycastHit[] results, Quaternion orientation,
                                          float maxDistance = Mathf.Infinity, int layerMask = DefaultRaycastLayers,
                                          QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_BoxCastNonAlloc(ref center, ref halfExtents, ref direction, results, ref orientation, maxDistance, layerMask, queryTriggerInteraction);
        }

        public static Collider[] OverlapSphere(Vector3 position, float radius, int layerMask = AllLayers,
                                               QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_OverlapSphere(ref position, radius, layerMask, queryTriggerInteraction);
        }

        public static int OverlapSphereNonAlloc(Vector3 position, float radius, Collider[] results, int layerMask = AllLayers,
                                                QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_OverlapSphereNonAlloc(ref position, radius, results, layerMask, queryTriggerInteraction);
        }

        public static Collider[] OverlapCapsule(Vector3 point0, Vector3 point1, float radius, int layerMask = AllLayers,
                                                QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_OverlapCapsule(ref point0, ref point1, radius, layerMask, queryTriggerInteraction);
        }

        public static int OverlapCapsuleNonAlloc(Vector3 point0, Vector3 point1, float radius, Collider[] results, int layerMask = AllLayers,
                                                 QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_OverlapCapsuleNonAlloc(ref point0, ref point1, radius, results, layerMask, queryTriggerInteraction);
        }

        public static Collider[] OverlapBox(Vector3 center, Vector3 halfExtents, Quaternion orientation, int layerMask = AllLayers,
                                            QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_OverlapBox(ref center, ref halfExtents, ref orientation, layerMask, queryTriggerInteraction);
        }

        public static int OverlapBoxNonAlloc(Vector3 center, Vector3 halfExtents, Collider[] results, Quaternion orientation, int layerMask = AllLayers,
                                             QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_OverlapBoxNonAlloc(ref center, ref halfExtents, results, ref orientation, layerMask, queryTriggerInteraction);
        }

        public static bool CheckSphere(Vector3 position, float radius, int layerMask = DefaultRaycastLayers,
                                       QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_CheckSphere(ref position, radius, layerMask, queryTriggerInteraction);
        }

        public static bool CheckCapsule(Vector3 start, Vector3 end, float radius, int layerMask = DefaultRaycastLayers,
                                        QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_CheckCapsule(ref start, ref end, radius, layerMask, queryTriggerInteraction);
        }

        public static bool CheckBox(Vector3 center, Vector3 halfExtents, Quaternion orientation, int layerMask = DefaultRaycastLayers,
                                    QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_CheckBox(ref center, ref halfExtents, ref orientation, layerMask, queryTriggerInteraction);
        }

        public static void IgnoreLayerCollision(int layer1, int layer2) { IgnoreLayerCollision(layer1, layer2, true); }
        public static void IgnoreCollision(Collider collider1, Collider collider2) { IgnoreCollision(collider1, collider2, true); }

        public static bool ComputePenetration(Collider colliderA, Vector3 positionA, Quaternion rotationA, Collider colliderB, Vector3 positionB,
                                              Quaternion rotationB, out Vector3 direction, out float distance)
        {
            return INTERNAL_CALL_ComputePenetration(colliderA, ref positionA, ref rotationA, colliderB, ref positionB, ref rotationB, out direction, out distance);
        }

        public static Vector3 ClosestPoint(Vector3 point, Collider collider, Vector3 position, Quaternion rotation)
        {
            Vector3 value;
            INTERNAL_CALL_ClosestPoint(ref point, collider, ref position, ref rotation, out value);
            return value;
        }

        public static void RebuildBroadphaseRegions(Bounds worldBounds, int subdivisions) { INTERNAL_CALL_RebuildBroadphaseRegions(ref worldBounds, subdivisions); }
    }
}
