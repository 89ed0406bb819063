// Written by Modules/Physics/Bindings/WriteManagedDeclarations.py from the entry rows; do not edit.
using System.Runtime.CompilerServices;

namespace MorixEngine
{
    public static partial class Physics
    {
        public static Vector3 gravity
        {
            get { Vector3 value; INTERNAL_get_gravity(out value); return value; }
            set { INTERNAL_set_gravity(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_gravity(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_set_gravity(ref Vector3 value);

        public static extern float minPenetrationForPenalty
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern float defaultContactOffset
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern float bounceThreshold
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern float sleepVelocity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern float sleepAngularVelocity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern float maxAngularVelocity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern int defaultSolverIterations
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern int defaultSolverVelocityIterations
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern float sleepThreshold
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern bool queriesHitTriggers
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern bool queriesHitBackfaces
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern float interCollisionDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern float interCollisionStiffness
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern bool interCollisionSettingsToggle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern RaycastHit[] INTERNAL_CALL_RaycastAll(ref Vector3 origin, ref Vector3 direction, float maxDistance, int layermask, QueryTriggerInteraction queryTriggerInteraction);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int INTERNAL_CALL_RaycastNonAlloc(ref Vector3 origin, ref Vector3 direction, RaycastHit[] results, float maxDistance, int layermask, QueryTriggerInteraction queryTriggerInteraction);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Collider[] INTERNAL_CALL_OverlapSphere(ref Vector3 position, float radius, int layerMask, QueryTriggerInteraction queryTriggerInteraction);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int INTERNAL_CALL_OverlapSphereNonAlloc(ref Vector3 position, float radius, Collider[] results, int layerMask, QueryTriggerInteraction queryTriggerInteraction);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Collider[] INTERNAL_CALL_OverlapCapsule(ref Vector3 point0, ref Vector3 point1, float radius, int layerMask, QueryTriggerInteraction queryTriggerInteraction);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int INTERNAL_CALL_OverlapCapsuleNonAlloc(ref Vector3 point0, ref Vector3 point1, float radius, Collider[] results, int layerMask, QueryTriggerInteraction queryTriggerInteraction);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern RaycastHit[] INTERNAL_CALL_CapsuleCastAll(ref Vector3 point1, ref Vector3 point2, float radius, ref Vector3 direction, float maxDistance, int layermask, QueryTriggerInteraction queryTriggerInteraction);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int INTERNAL_CALL_CapsuleCastNonAlloc(ref Vector3 point1, ref Vector3 point2, float radius, ref Vector3 direction, RaycastHit[] results, float maxDistance, int layermask, QueryTriggerInteraction queryTriggerInteraction);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool INTERNAL_CALL_CheckSphere(ref Vector3 position, float radius, int layerMask, QueryTriggerInteraction queryTriggerInteraction);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool INTERNAL_CALL_CheckCapsule(ref Vector3 start, ref Vector3 end, float radius, int layermask, QueryTriggerInteraction queryTriggerInteraction);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool INTERNAL_CALL_CheckBox(ref Vector3 center, ref Vector3 halfExtents, ref Quaternion orientation, int layermask, QueryTriggerInteraction queryTriggerInteraction);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Collider[] INTERNAL_CALL_OverlapBox(ref Vector3 center, ref Vector3 halfExtents, ref Quaternion orientation, int layerMask, QueryTriggerInteraction queryTriggerInteraction);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int INTERNAL_CALL_OverlapBoxNonAlloc(ref Vector3 center, ref Vector3 halfExtents, Collider[] results, ref Quaternion orientation, int layerMask, QueryTriggerInteraction queryTriggerInteraction);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern RaycastHit[] INTERNAL_CALL_BoxCastAll(ref Vector3 center, ref Vector3 halfExtents, ref Vector3 direction, ref Quaternion orientation, float maxDistance, int layermask, QueryTriggerInteraction queryTriggerInteraction);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int INTERNAL_CALL_BoxCastNonAlloc(ref Vector3 center, ref Vector3 halfExtents, ref Vector3 direction, RaycastHit[] results, ref Quaternion orientation, float maxDistance, int layermask, QueryTriggerInteraction queryTriggerInteraction);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool INTERNAL_CALL_Internal_BoxCast(ref Vector3 center, ref Vector3 halfExtents, ref Quaternion orientation, ref Vector3 direction, out RaycastHit hitInfo, float maxDistance, int layermask, QueryTriggerInteraction queryTriggerInteraction);

        public static extern float penetrationPenaltyForce
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void IgnoreCollision(Collider collider1, Collider collider2, bool ignore);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void IgnoreLayerCollision(int layer1, int layer2, bool ignore);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool GetIgnoreLayerCollision(int layer1, int layer2);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool INTERNAL_CALL_Internal_Raycast(ref Vector3 origin, ref Vector3 direction, out RaycastHit hitInfo, float maxDistance, int layermask, QueryTriggerInteraction queryTriggerInteraction);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool INTERNAL_CALL_Internal_CapsuleCast(ref Vector3 point1, ref Vector3 point2, float radius, ref Vector3 direction, out RaycastHit hitInfo, float maxDistance, int layermask, QueryTriggerInteraction queryTriggerInteraction);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool INTERNAL_CALL_Internal_RaycastTest(ref Vector3 origin, ref Vector3 direction, float maxDistance, int layermask, QueryTriggerInteraction queryTriggerInteraction);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool INTERNAL_CALL_ComputePenetration(Collider colliderA, ref Vector3 positionA, ref Quaternion rotationA, Collider colliderB, ref Vector3 positionB, ref Quaternion rotationB, out Vector3 direction, out float distance);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void INTERNAL_CALL_ClosestPoint(ref Vector3 point, Collider collider, ref Vector3 position, ref Quaternion rotation, out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Simulate(float step);

        public static extern bool autoSimulation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SyncTransforms();

        public static extern bool autoSyncTransforms
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void INTERNAL_CALL_RebuildBroadphaseRegions(ref Bounds worldBounds, int subdivisions);
    }

    public partial struct ContactPoint
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Collider ColliderFromInstanceId(int instanceID);
    }

    public partial class Rigidbody
    {
        public Vector3 velocity
        {
            get { Vector3 value; INTERNAL_get_velocity(out value); return value; }
            set { INTERNAL_set_velocity(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_velocity(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_velocity(ref Vector3 value);

        public Vector3 angularVelocity
        {
            get { Vector3 value; INTERNAL_get_angularVelocity(out value); return value; }
            set { INTERNAL_set_angularVelocity(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_angularVelocity(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_angularVelocity(ref Vector3 value);

        public extern float drag
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float angularDrag
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float mass
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void INTERNAL_CALL_SetDensity(Rigidbody self, float density);

        public extern bool useGravity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float maxDepenetrationVelocity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool isKinematic
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool freezeRotation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern RigidbodyConstraints constraints
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern CollisionDetectionMode collisionDetectionMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void INTERNAL_CALL_AddForce(Rigidbody self, ref Vector3 force, ForceMode mode);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void INTERNAL_CALL_AddRelativeForce(Rigidbody self, ref Vector3 force, ForceMode mode);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void INTERNAL_CALL_AddTorque(Rigidbody self, ref Vector3 torque, ForceMode mode);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void INTERNAL_CALL_AddRelativeTorque(Rigidbody self, ref Vector3 torque, ForceMode mode);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void INTERNAL_CALL_AddForceAtPosition(Rigidbody self, ref Vector3 force, ref Vector3 position, ForceMode mode);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void INTERNAL_CALL_AddExplosionForce(Rigidbody self, float explosionForce, ref Vector3 explosionPosition, float explosionRadius, float upwardsModifier, ForceMode mode);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void INTERNAL_CALL_ClosestPointOnBounds(Rigidbody self, ref Vector3 position, out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void INTERNAL_CALL_GetRelativePointVelocity(Rigidbody self, ref Vector3 relativePoint, out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void INTERNAL_CALL_GetPointVelocity(Rigidbody self, ref Vector3 worldPoint, out Vector3 value);

        public Vector3 centerOfMass
        {
            get { Vector3 value; INTERNAL_get_centerOfMass(out value); return value; }
            set { INTERNAL_set_centerOfMass(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_centerOfMass(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_centerOfMass(ref Vector3 value);

        public Vector3 worldCenterOfMass
        {
            get { Vector3 value; INTERNAL_get_worldCenterOfMass(out value); return value; }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_worldCenterOfMass(out Vector3 value);

        public Quaternion inertiaTensorRotation
        {
            get { Quaternion value; INTERNAL_get_inertiaTensorRotation(out value); return value; }
            set { INTERNAL_set_inertiaTensorRotation(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_inertiaTensorRotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_inertiaTensorRotation(ref Quaternion value);

        public Vector3 inertiaTensor
        {
            get { Vector3 value; INTERNAL_get_inertiaTensor(out value); return value; }
            set { INTERNAL_set_inertiaTensor(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_inertiaTensor(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_inertiaTensor(ref Vector3 value);

        public extern bool detectCollisions
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool useConeFriction
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public Vector3 position
        {
            get { Vector3 value; INTERNAL_get_position(out value); return value; }
            set { INTERNAL_set_position(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_position(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_position(ref Vector3 value);

        public Quaternion rotation
        {
            get { Quaternion value; INTERNAL_get_rotation(out value); return value; }
            set { INTERNAL_set_rotation(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_rotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_rotation(ref Quaternion value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void INTERNAL_CALL_MovePosition(Rigidbody self, ref Vector3 position);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void INTERNAL_CALL_MoveRotation(Rigidbody self, ref Quaternion rot);

        public extern RigidbodyInterpolation interpolation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void INTERNAL_CALL_Sleep(Rigidbody self);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool INTERNAL_CALL_IsSleeping(Rigidbody self);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void INTERNAL_CALL_WakeUp(Rigidbody self);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void INTERNAL_CALL_ResetCenterOfMass(Rigidbody self);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void INTERNAL_CALL_ResetInertiaTensor(Rigidbody self);

        public extern int solverIterations
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern int solverVelocityIterations
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float sleepVelocity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float sleepAngularVelocity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float sleepThreshold
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float maxAngularVelocity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool INTERNAL_CALL_SweepTest(Rigidbody self, ref Vector3 direction, out RaycastHit hitInfo, float maxDistance, QueryTriggerInteraction queryTriggerInteraction);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern RaycastHit[] INTERNAL_CALL_SweepTestAll(Rigidbody self, ref Vector3 direction, float maxDistance, QueryTriggerInteraction queryTriggerInteraction);
    }

    public partial class Joint
    {
        public extern Rigidbody connectedBody
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public Vector3 axis
        {
            get { Vector3 value; INTERNAL_get_axis(out value); return value; }
            set { INTERNAL_set_axis(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_axis(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_axis(ref Vector3 value);

        public Vector3 anchor
        {
            get { Vector3 value; INTERNAL_get_anchor(out value); return value; }
            set { INTERNAL_set_anchor(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_anchor(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_anchor(ref Vector3 value);

        public Vector3 connectedAnchor
        {
            get { Vector3 value; INTERNAL_get_connectedAnchor(out value); return value; }
            set { INTERNAL_set_connectedAnchor(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_connectedAnchor(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_connectedAnchor(ref Vector3 value);

        public extern bool autoConfigureConnectedAnchor
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float breakForce
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float breakTorque
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool enableCollision
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool enablePreprocessing
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public Vector3 currentForce
        {
            get { Vector3 value; INTERNAL_get_currentForce(out value); return value; }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_currentForce(out Vector3 value);

        public Vector3 currentTorque
        {
            get { Vector3 value; INTERNAL_get_currentTorque(out value); return value; }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_currentTorque(out Vector3 value);

        public extern float massScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float connectedMassScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public partial class HingeJoint
    {
        public JointMotor motor
        {
            get { JointMotor value; INTERNAL_get_motor(out value); return value; }
            set { INTERNAL_set_motor(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_motor(out JointMotor value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_motor(ref JointMotor value);

        public JointLimits limits
        {
            get { JointLimits value; INTERNAL_get_limits(out value); return value; }
            set { INTERNAL_set_limits(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_limits(out JointLimits value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_limits(ref JointLimits value);

        public JointSpring spring
        {
            get { JointSpring value; INTERNAL_get_spring(out value); return value; }
            set { INTERNAL_set_spring(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_spring(out JointSpring value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_spring(ref JointSpring value);

        public extern bool useMotor
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool useLimits
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool useSpring
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float velocity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern float angle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }

    public partial class SpringJoint
    {
        public extern float spring
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float damper
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float minDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float maxDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float tolerance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public partial class CharacterJoint
    {
        public Vector3 swingAxis
        {
            get { Vector3 value; INTERNAL_get_swingAxis(out value); return value; }
            set { INTERNAL_set_swingAxis(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_swingAxis(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_swingAxis(ref Vector3 value);

        public SoftJointLimitSpring twistLimitSpring
        {
            get { SoftJointLimitSpring value; INTERNAL_get_twistLimitSpring(out value); return value; }
            set { INTERNAL_set_twistLimitSpring(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_twistLimitSpring(out SoftJointLimitSpring value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_twistLimitSpring(ref SoftJointLimitSpring value);

        public SoftJointLimitSpring swingLimitSpring
        {
            get { SoftJointLimitSpring value; INTERNAL_get_swingLimitSpring(out value); return value; }
            set { INTERNAL_set_swingLimitSpring(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_swingLimitSpring(out SoftJointLimitSpring value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_swingLimitSpring(ref SoftJointLimitSpring value);

        public SoftJointLimit lowTwistLimit
        {
            get { SoftJointLimit value; INTERNAL_get_lowTwistLimit(out value); return value; }
            set { INTERNAL_set_lowTwistLimit(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_lowTwistLimit(out SoftJointLimit value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_lowTwistLimit(ref SoftJointLimit value);

        public SoftJointLimit highTwistLimit
        {
            get { SoftJointLimit value; INTERNAL_get_highTwistLimit(out value); return value; }
            set { INTERNAL_set_highTwistLimit(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_highTwistLimit(out SoftJointLimit value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_highTwistLimit(ref SoftJointLimit value);

        public SoftJointLimit swing1Limit
        {
            get { SoftJointLimit value; INTERNAL_get_swing1Limit(out value); return value; }
            set { INTERNAL_set_swing1Limit(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_swing1Limit(out SoftJointLimit value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_swing1Limit(ref SoftJointLimit value);

        public SoftJointLimit swing2Limit
        {
            get { SoftJointLimit value; INTERNAL_get_swing2Limit(out value); return value; }
            set { INTERNAL_set_swing2Limit(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_swing2Limit(out SoftJointLimit value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_swing2Limit(ref SoftJointLimit value);

        public extern bool enableProjection
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float projectionDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float projectionAngle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public partial class ConfigurableJoint
    {
        public Vector3 secondaryAxis
        {
            get { Vector3 value; INTERNAL_get_secondaryAxis(out value); return value; }
            set { INTERNAL_set_secondaryAxis(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_secondaryAxis(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_secondaryAxis(ref Vector3 value);

        public extern ConfigurableJointMotion xMotion
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern ConfigurableJointMotion yMotion
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern ConfigurableJointMotion zMotion
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern ConfigurableJointMotion angularXMotion
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern ConfigurableJointMotion angularYMotion
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern ConfigurableJointMotion angularZMotion
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public SoftJointLimitSpring linearLimitSpring
        {
            get { SoftJointLimitSpring value; INTERNAL_get_linearLimitSpring(out value); return value; }
            set { INTERNAL_set_linearLimitSpring(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_linearLimitSpring(out SoftJointLimitSpring value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_linearLimitSpring(ref SoftJointLimitSpring value);

        public SoftJointLimitSpring angularXLimitSpring
        {
            get { SoftJointLimitSpring value; INTERNAL_get_angularXLimitSpring(out value); return value; }
            set { INTERNAL_set_angularXLimitSpring(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_angularXLimitSpring(out SoftJointLimitSpring value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_angularXLimitSpring(ref SoftJointLimitSpring value);

        public SoftJointLimitSpring angularYZLimitSpring
        {
            get { SoftJointLimitSpring value; INTERNAL_get_angularYZLimitSpring(out value); return value; }
            set { INTERNAL_set_angularYZLimitSpring(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_angularYZLimitSpring(out SoftJointLimitSpring value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_angularYZLimitSpring(ref SoftJointLimitSpring value);

        public SoftJointLimit linearLimit
        {
            get { SoftJointLimit value; INTERNAL_get_linearLimit(out value); return value; }
            set { INTERNAL_set_linearLimit(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_linearLimit(out SoftJointLimit value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_linearLimit(ref SoftJointLimit value);

        public SoftJointLimit lowAngularXLimit
        {
            get { SoftJointLimit value; INTERNAL_get_lowAngularXLimit(out value); return value; }
            set { INTERNAL_set_lowAngularXLimit(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_lowAngularXLimit(out SoftJointLimit value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_lowAngularXLimit(ref SoftJointLimit value);

        public SoftJointLimit highAngularXLimit
        {
            get { SoftJointLimit value; INTERNAL_get_highAngularXLimit(out value); return value; }
            set { INTERNAL_set_highAngularXLimit(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_highAngularXLimit(out SoftJointLimit value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_highAngularXLimit(ref SoftJointLimit value);

        public SoftJointLimit angularYLimit
        {
            get { SoftJointLimit value; INTERNAL_get_angularYLimit(out value); return value; }
            set { INTERNAL_set_angularYLimit(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_angularYLimit(out SoftJointLimit value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_angularYLimit(ref SoftJointLimit value);

        public SoftJointLimit angularZLimit
        {
            get { SoftJointLimit value; INTERNAL_get_angularZLimit(out value); return value; }
            set { INTERNAL_set_angularZLimit(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_angularZLimit(out SoftJointLimit value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_angularZLimit(ref SoftJointLimit value);

        public Vector3 targetPosition
        {
            get { Vector3 value; INTERNAL_get_targetPosition(out value); return value; }
            set { INTERNAL_set_targetPosition(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_targetPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_targetPosition(ref Vector3 value);

        public Vector3 targetVelocity
        {
            get { Vector3 value; INTERNAL_get_targetVelocity(out value); return value; }
            set { INTERNAL_set_targetVelocity(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_targetVelocity(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_targetVelocity(ref Vector3 value);

        public JointDrive xDrive
        {
            get { JointDrive value; INTERNAL_get_xDrive(out value); return value; }
            set { INTERNAL_set_xDrive(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_xDrive(out JointDrive value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_xDrive(ref JointDrive value);

        public JointDrive yDrive
        {
            get { JointDrive value; INTERNAL_get_yDrive(out value); return value; }
            set { INTERNAL_set_yDrive(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_yDrive(out JointDrive value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_yDrive(ref JointDrive value);

        public JointDrive zDrive
        {
            get { JointDrive value; INTERNAL_get_zDrive(out value); return value; }
            set { INTERNAL_set_zDrive(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_zDrive(out JointDrive value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_zDrive(ref JointDrive value);

        public Quaternion targetRotation
        {
            get { Quaternion value; INTERNAL_get_targetRotation(out value); return value; }
            set { INTERNAL_set_targetRotation(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_targetRotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_targetRotation(ref Quaternion value);

        public Vector3 targetAngularVelocity
        {
            get { Vector3 value; INTERNAL_get_targetAngularVelocity(out value); return value; }
            set { INTERNAL_set_targetAngularVelocity(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_targetAngularVelocity(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_targetAngularVelocity(ref Vector3 value);

        public extern RotationDriveMode rotationDriveMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public JointDrive angularXDrive
        {
            get { JointDrive value; INTERNAL_get_angularXDrive(out value); return value; }
            set { INTERNAL_set_angularXDrive(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_angularXDrive(out JointDrive value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_angularXDrive(ref JointDrive value);

        public JointDrive angularYZDrive
        {
            get { JointDrive value; INTERNAL_get_angularYZDrive(out value); return value; }
            set { INTERNAL_set_angularYZDrive(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_angularYZDrive(out JointDrive value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_angularYZDrive(ref JointDrive value);

        public JointDrive slerpDrive
        {
            get { JointDrive value; INTERNAL_get_slerpDrive(out value); return value; }
            set { INTERNAL_set_slerpDrive(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_slerpDrive(out JointDrive value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_slerpDrive(ref JointDrive value);

        public extern JointProjectionMode projectionMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float projectionDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float projectionAngle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool configuredInWorldSpace
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool swapBodies
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public partial class ConstantForce
    {
        public Vector3 force
        {
            get { Vector3 value; INTERNAL_get_force(out value); return value; }
            set { INTERNAL_set_force(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_force(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_force(ref Vector3 value);

        public Vector3 relativeForce
        {
            get { Vector3 value; INTERNAL_get_relativeForce(out value); return value; }
            set { INTERNAL_set_relativeForce(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_relativeForce(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_relativeForce(ref Vector3 value);

        public Vector3 torque
        {
            get { Vector3 value; INTERNAL_get_torque(out value); return value; }
            set { INTERNAL_set_torque(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_torque(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_torque(ref Vector3 value);

        public Vector3 relativeTorque
        {
            get { Vector3 value; INTERNAL_get_relativeTorque(out value); return value; }
            set { INTERNAL_set_relativeTorque(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_relativeTorque(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_relativeTorque(ref Vector3 value);
    }

    public partial class Collider
    {
        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern Rigidbody attachedRigidbody
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern bool isTrigger
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float contactOffset
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern PhysicMaterial material
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void INTERNAL_CALL_ClosestPointOnBounds(Collider self, ref Vector3 position, out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void INTERNAL_CALL_ClosestPoint(Collider self, ref Vector3 position, out Vector3 value);

        public extern PhysicMaterial sharedMaterial
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public Bounds bounds
        {
            get { Bounds value; INTERNAL_get_bounds(out value); return value; }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_bounds(out Bounds value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool INTERNAL_CALL_Internal_Raycast(Collider col, ref Ray ray, out RaycastHit hitInfo, float maxDistance);
    }

    public partial class BoxCollider
    {
        public Vector3 center
        {
            get { Vector3 value; INTERNAL_get_center(out value); return value; }
            set { INTERNAL_set_center(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_center(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_center(ref Vector3 value);

        public Vector3 size
        {
            get { Vector3 value; INTERNAL_get_size(out value); return value; }
            set { INTERNAL_set_size(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_size(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_size(ref Vector3 value);
    }

    public partial class SphereCollider
    {
        public Vector3 center
        {
            get { Vector3 value; INTERNAL_get_center(out value); return value; }
            set { INTERNAL_set_center(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_center(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_center(ref Vector3 value);

        public extern float radius
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public partial class MeshCollider
    {
        public extern Mesh sharedMesh
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool convex
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern MeshColliderCookingOptions cookingOptions
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float skinWidth
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public partial class CapsuleCollider
    {
        public Vector3 center
        {
            get { Vector3 value; INTERNAL_get_center(out value); return value; }
            set { INTERNAL_set_center(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_center(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_center(ref Vector3 value);

        public extern float radius
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float height
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern int direction
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public partial struct RaycastHit
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void INTERNAL_CALL_CalculateRaycastTexCoord(out Vector2 output, Collider col, ref Vector2 uv, ref Vector3 point, int face, int textcoord);
    }

    public partial class PhysicMaterial
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_CreateDynamicsMaterial(PhysicMaterial mat, string name);

        public extern float dynamicFriction
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float staticFriction
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float bounciness
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float dynamicFriction2
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float staticFriction2
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern PhysicMaterialCombine frictionCombine
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern PhysicMaterialCombine bounceCombine
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public partial class CharacterController
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool INTERNAL_CALL_SimpleMove(CharacterController self, ref Vector3 speed);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern CollisionFlags INTERNAL_CALL_Move(CharacterController self, ref Vector3 motion);

        public extern bool isGrounded
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public Vector3 velocity
        {
            get { Vector3 value; INTERNAL_get_velocity(out value); return value; }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_velocity(out Vector3 value);

        public extern CollisionFlags collisionFlags
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern float radius
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float height
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public Vector3 center
        {
            get { Vector3 value; INTERNAL_get_center(out value); return value; }
            set { INTERNAL_set_center(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_center(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_center(ref Vector3 value);

        public extern float slopeLimit
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float stepOffset
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float skinWidth
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float minMoveDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool detectCollisions
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool enableOverlapRecovery
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
