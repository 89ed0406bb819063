// Written by Modules/Physics2D/Bindings/WriteManagedDeclarations.py from the entry rows; do not edit.
using System.Runtime.CompilerServices;

namespace MorixEngine
{
    public static partial class Physics2D
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void INTERNAL_CALL_Internal_Linecast(ref Vector2 start, ref Vector2 end, ref ContactFilter2D contactFilter, ref RaycastHit2D raycastHit);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int INTERNAL_CALL_Internal_LinecastNonAlloc(ref Vector2 start, ref Vector2 end, ref ContactFilter2D contactFilter, RaycastHit2D[] results);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern RaycastHit2D[] INTERNAL_CALL_Internal_LinecastAll(ref Vector2 start, ref Vector2 end, ref ContactFilter2D contactFilter);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void INTERNAL_CALL_Internal_Raycast(ref Vector2 origin, ref Vector2 direction, ref ContactFilter2D contactFilter, ref RaycastHit2D raycastHit, float distance);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int INTERNAL_CALL_Internal_RaycastNonAlloc(ref Vector2 origin, ref Vector2 direction, ref ContactFilter2D contactFilter, RaycastHit2D[] results, float distance);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern RaycastHit2D[] INTERNAL_CALL_Internal_RaycastAll(ref Vector2 origin, ref Vector2 direction, ref ContactFilter2D contactFilter, float distance);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void INTERNAL_CALL_Internal_CircleCast(ref Vector2 origin, ref Vector2 direction, ref ContactFilter2D contactFilter, ref RaycastHit2D raycastHit, float radius, float distance);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int INTERNAL_CALL_Internal_CircleCastNonAlloc(ref Vector2 origin, ref Vector2 direction, ref ContactFilter2D contactFilter, RaycastHit2D[] results, float radius, float distance);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern RaycastHit2D[] INTERNAL_CALL_Internal_CircleCastAll(ref Vector2 origin, ref Vector2 direction, ref ContactFilter2D contactFilter, float radius, float distance);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void INTERNAL_CALL_Internal_BoxCast(ref Vector2 origin, ref Vector2 size, ref Vector2 direction, ref ContactFilter2D contactFilter, ref RaycastHit2D raycastHit, float angle, float distance);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int INTERNAL_CALL_Internal_BoxCastNonAlloc(ref Vector2 origin, ref Vector2 size, ref Vector2 direction, ref ContactFilter2D contactFilter, RaycastHit2D[] results, float angle, float distance);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern RaycastHit2D[] INTERNAL_CALL_Internal_BoxCastAll(ref Vector2 origin, ref Vector2 size, ref Vector2 direction, ref ContactFilter2D contactFilter, float angle, float distance);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void INTERNAL_CALL_Internal_CapsuleCast(ref Vector2 origin, ref Vector2 size, CapsuleDirection2D capsuleDirection, ref Vector2 direction, ref ContactFilter2D contactFilter, ref RaycastHit2D raycastHit, float angle, float distance);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int INTERNAL_CALL_Internal_CapsuleCastNonAlloc(ref Vector2 origin, ref Vector2 size, CapsuleDirection2D capsuleDirection, ref Vector2 direction, ref ContactFilter2D contactFilter, RaycastHit2D[] results, float angle, float distance);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern RaycastHit2D[] INTERNAL_CALL_Internal_CapsuleCastAll(ref Vector2 origin, ref Vector2 size, CapsuleDirection2D capsuleDirection, ref Vector2 direction, ref ContactFilter2D contactFilter, float angle, float distance);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void INTERNAL_CALL_Internal_GetRayIntersection(ref Ray ray, int layerMask, ref RaycastHit2D raycastHit, float distance);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int INTERNAL_CALL_GetRayIntersectionNonAlloc(ref Ray ray, RaycastHit2D[] results, int layerMask, float distance);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern RaycastHit2D[] INTERNAL_CALL_GetRayIntersectionAll(ref Ray ray, int layerMask, float distance);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Collider2D INTERNAL_CALL_Internal_OverlapPoint(ref Vector2 point, ref ContactFilter2D contactFilter);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int INTERNAL_CALL_Internal_OverlapPointNonAlloc(ref Vector2 point, ref ContactFilter2D contactFilter, Collider2D[] results);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Collider2D[] INTERNAL_CALL_Internal_OverlapPointAll(ref Vector2 point, ref ContactFilter2D contactFilter);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Collider2D INTERNAL_CALL_Internal_OverlapCircle(ref Vector2 point, ref ContactFilter2D contactFilter, float radius);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int INTERNAL_CALL_Internal_OverlapCircleNonAlloc(ref Vector2 point, ref ContactFilter2D contactFilter, Collider2D[] results, float radius);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Collider2D[] INTERNAL_CALL_Internal_OverlapCircleAll(ref Vector2 point, ref ContactFilter2D contactFilter, float radius);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Collider2D INTERNAL_CALL_Internal_OverlapBox(ref Vector2 point, ref Vector2 size, ref ContactFilter2D contactFilter, float angle);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int INTERNAL_CALL_Internal_OverlapBoxNonAlloc(ref Vector2 point, ref Vector2 size, ref ContactFilter2D contactFilter, Collider2D[] results, float angle);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Collider2D[] INTERNAL_CALL_Internal_OverlapBoxAll(ref Vector2 point, ref Vector2 size, ref ContactFilter2D contactFilter, float angle);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Collider2D INTERNAL_CALL_Internal_OverlapArea(ref Vector2 pointA, ref Vector2 pointB, ref ContactFilter2D contactFilter);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int INTERNAL_CALL_Internal_OverlapAreaNonAlloc(ref Vector2 pointA, ref Vector2 pointB, ref ContactFilter2D contactFilter, Collider2D[] results);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Collider2D[] INTERNAL_CALL_Internal_OverlapAreaAll(ref Vector2 pointA, ref Vector2 pointB, ref ContactFilter2D contactFilter);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Collider2D INTERNAL_CALL_Internal_OverlapCapsule(ref Vector2 point, ref Vector2 size, CapsuleDirection2D direction, ref ContactFilter2D contactFilter, float angle);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int INTERNAL_CALL_Internal_OverlapCapsuleNonAlloc(ref Vector2 point, ref Vector2 size, CapsuleDirection2D direction, ref ContactFilter2D contactFilter, Collider2D[] results, float angle);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Collider2D[] INTERNAL_CALL_Internal_OverlapCapsuleAll(ref Vector2 point, ref Vector2 size, CapsuleDirection2D direction, ref ContactFilter2D contactFilter, float angle);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int INTERNAL_CALL_OverlapCollider(Collider2D collider, ref ContactFilter2D contactFilter, Collider2D[] results);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int INTERNAL_CALL_GetColliderContacts(Collider2D collider, ref ContactFilter2D contactFilter, ContactPoint2D[] results);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int INTERNAL_CALL_GetColliderColliderContacts(Collider2D collider1, Collider2D collider2, ref ContactFilter2D contactFilter, ContactPoint2D[] results);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int INTERNAL_CALL_GetRigidbodyContacts(Rigidbody2D rigidbody, ref ContactFilter2D contactFilter, ContactPoint2D[] results);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int INTERNAL_CALL_GetColliderContactsCollidersOnly(Collider2D collider, ref ContactFilter2D contactFilter, Collider2D[] results);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int INTERNAL_CALL_GetRigidbodyContactsCollidersOnly(Rigidbody2D rigidbody, ref ContactFilter2D contactFilter, Collider2D[] results);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Collider2D GetColliderFromInstanceID(int instanceID);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Rigidbody2D GetRigidbodyFromInstanceID(int instanceID);

        public static extern int velocityIterations
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern int positionIterations
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static Vector2 gravity
        {
            get { Vector2 ret; get_gravity_Injected(out ret); return ret; }
            set { set_gravity_Injected(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void get_gravity_Injected(out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void set_gravity_Injected(ref Vector2 value);

        public static extern bool queriesHitTriggers
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern bool queriesStartInColliders
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern bool changeStopsCallbacks
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern bool callbacksOnDisable
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern bool autoSyncTransforms
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern bool autoSimulation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern float velocityThreshold
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern float maxLinearCorrection
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern float maxAngularCorrection
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern float maxTranslationSpeed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern float maxRotationSpeed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern float defaultContactOffset
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern float baumgarteScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern float baumgarteTOIScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern float timeToSleep
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern float linearSleepTolerance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern float angularSleepTolerance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern bool alwaysShowColliders
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern bool showColliderSleep
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern bool showColliderContacts
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern bool showColliderAABB
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern float contactArrowScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static Color colliderAwakeColor
        {
            get { Color ret; get_colliderAwakeColor_Injected(out ret); return ret; }
            set { set_colliderAwakeColor_Injected(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void get_colliderAwakeColor_Injected(out Color ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void set_colliderAwakeColor_Injected(ref Color value);

        public static Color colliderAsleepColor
        {
            get { Color ret; get_colliderAsleepColor_Injected(out ret); return ret; }
            set { set_colliderAsleepColor_Injected(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void get_colliderAsleepColor_Injected(out Color ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void set_colliderAsleepColor_Injected(ref Color value);

        public static Color colliderContactColor
        {
            get { Color ret; get_colliderContactColor_Injected(out ret); return ret; }
            set { set_colliderContactColor_Injected(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void get_colliderContactColor_Injected(out Color ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void set_colliderContactColor_Injected(ref Color value);

        public static Color colliderAABBColor
        {
            get { Color ret; get_colliderAABBColor_Injected(out ret); return ret; }
            set { set_colliderAABBColor_Injected(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void get_colliderAABBColor_Injected(out Color ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void set_colliderAABBColor_Injected(ref Color value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool Simulate(float step);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SyncTransforms();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void IgnoreCollision(Collider2D collider1, Collider2D collider2, bool ignore);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool GetIgnoreCollision(Collider2D collider1, Collider2D collider2);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void IgnoreLayerCollision_Internal(int layer1, int layer2, bool ignore);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool GetIgnoreLayerCollision_Internal(int layer1, int layer2);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void SetLayerCollisionMask_Internal(int layer, int layerMask);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetLayerCollisionMask_Internal(int layer);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool IsTouching(Collider2D collider1, Collider2D collider2);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool IsTouching_TwoCollidersWithFilter_Injected(Collider2D collider1, Collider2D collider2, ref ContactFilter2D contactFilter);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool IsTouching_SingleColliderWithFilter_Injected(Collider2D collider, ref ContactFilter2D contactFilter);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool IsTouchingLayers(Collider2D collider, int layerMask);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Distance_Internal_Injected(Collider2D colliderA, Collider2D colliderB, out ColliderDistance2D ret);
    }

    public partial class Rigidbody2D
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetAttachedColliders(Collider2D[] results);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int INTERNAL_CALL_OverlapCollider(Rigidbody2D self, ref ContactFilter2D contactFilter, Collider2D[] results);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int INTERNAL_CALL_Cast(Rigidbody2D self, ref Vector2 direction, RaycastHit2D[] results, float distance);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int INTERNAL_CALL_Internal_Cast(Rigidbody2D self, ref Vector2 direction, ref ContactFilter2D contactFilter, RaycastHit2D[] results, float distance);

        public Vector2 position
        {
            get { Vector2 ret; get_position_Injected(out ret); return ret; }
            set { set_position_Injected(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_position_Injected(out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_position_Injected(ref Vector2 value);

        public extern float rotation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void MovePosition_Injected(ref Vector2 position);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void MoveRotation(float angle);

        public Vector2 velocity
        {
            get { Vector2 ret; get_velocity_Injected(out ret); return ret; }
            set { set_velocity_Injected(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_velocity_Injected(out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_velocity_Injected(ref Vector2 value);

        public extern float angularVelocity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool useAutoMass
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float mass
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern PhysicsMaterial2D sharedMaterial
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public Vector2 centerOfMass
        {
            get { Vector2 ret; get_centerOfMass_Injected(out ret); return ret; }
            set { set_centerOfMass_Injected(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_centerOfMass_Injected(out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_centerOfMass_Injected(ref Vector2 value);

        public Vector2 worldCenterOfMass
        {
            get { Vector2 ret; get_worldCenterOfMass_Injected(out ret); return ret; }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_worldCenterOfMass_Injected(out Vector2 ret);

        public extern float inertia
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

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

        public extern float gravityScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern RigidbodyType2D bodyType
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetDragBehaviour(bool dragged);

        public extern bool useFullKinematicContacts
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool fixedAngle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool freezeRotation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern RigidbodyConstraints2D constraints
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsSleeping();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsAwake();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Sleep();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void WakeUp();

        public extern bool simulated
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern RigidbodyInterpolation2D interpolation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern RigidbodySleepMode2D sleepMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern CollisionDetectionMode2D collisionDetectionMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern int attachedColliderCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsTouching(Collider2D collider);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern bool IsTouching_OtherColliderWithFilter_Internal_Injected(Collider2D collider, ref ContactFilter2D contactFilter);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern bool IsTouching_AnyColliderWithFilter_Internal_Injected(ref ContactFilter2D contactFilter);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsTouchingLayers(int layerMask);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern bool OverlapPoint_Injected(ref Vector2 point);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void Distance_Internal_Injected(Collider2D collider, out ColliderDistance2D ret);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void AddForce_Injected(ref Vector2 force, ForceMode2D mode);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void AddRelativeForce_Injected(ref Vector2 relativeForce, ForceMode2D mode);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void AddForceAtPosition_Injected(ref Vector2 force, ref Vector2 position, ForceMode2D mode);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void AddTorque(float torque, ForceMode2D mode);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void GetPoint_Injected(ref Vector2 point, out Vector2 ret);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void GetRelativePoint_Injected(ref Vector2 relativePoint, out Vector2 ret);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void GetVector_Injected(ref Vector2 vector, out Vector2 ret);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void GetRelativeVector_Injected(ref Vector2 relativeVector, out Vector2 ret);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void GetPointVelocity_Injected(ref Vector2 point, out Vector2 ret);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void GetRelativePointVelocity_Injected(ref Vector2 relativePoint, out Vector2 ret);
    }

    public partial class Collider2D
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int INTERNAL_CALL_Internal_Raycast(Collider2D self, ref Vector2 direction, ref ContactFilter2D contactFilter, RaycastHit2D[] results, float distance);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int INTERNAL_CALL_Internal_Cast(Collider2D self, ref Vector2 direction, ref ContactFilter2D contactFilter, bool ignoreSiblingColliders, RaycastHit2D[] results, float distance);

        public extern float density
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool isTrigger
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool usedByEffector
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool usedByComposite
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern CompositeCollider2D composite
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public Vector2 offset
        {
            get { Vector2 ret; get_offset_Injected(out ret); return ret; }
            set { set_offset_Injected(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_offset_Injected(out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_offset_Injected(ref Vector2 value);

        public extern Rigidbody2D attachedRigidbody
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern int shapeCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public Bounds bounds
        {
            get { Bounds ret; get_bounds_Injected(out ret); return ret; }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_bounds_Injected(out Bounds ret);

        public extern ColliderErrorState2D errorState
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern bool compositeCapable
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern PhysicsMaterial2D sharedMaterial
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float friction
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern float bounciness
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsTouching(Collider2D collider);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern bool IsTouching_OtherColliderWithFilter_Injected(Collider2D collider, ref ContactFilter2D contactFilter);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern bool IsTouching_AnyColliderWithFilter_Injected(ref ContactFilter2D contactFilter);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsTouchingLayers(int layerMask);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern bool OverlapPoint_Injected(ref Vector2 point);
    }

    public partial class EdgeCollider2D
    {
        public extern Vector2[] points
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Reset();

        public extern float edgeRadius
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern int edgeCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern int pointCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }

    public partial class PolygonCollider2D
    {
        public extern Vector2[] points
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Vector2[] GetPath(int index);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetPath(int index, Vector2[] points);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void INTERNAL_CALL_CreatePrimitive(PolygonCollider2D self, int sides, ref Vector2 scale, ref Vector2 offset);

        public extern int pathCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetTotalPointCount();

        public extern bool autoTiling
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public partial class CompositeCollider2D
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern int Internal_GetPath(int index, Vector2[] points);

        public extern CompositeCollider2D.GeometryType geometryType
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern CompositeCollider2D.GenerationType generationType
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float vertexDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float edgeRadius
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void GenerateGeometry();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern int GetPathPointCount_Internal(int index);

        public extern int pathCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern int pointCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }

    public partial class Collision2D
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern ContactPoint2D[] CreateCollisionContacts(Collider2D collider, Collider2D otherCollider, Rigidbody2D rigidbody, Rigidbody2D otherRigidbody, bool enabled);
    }

    public partial class PhysicsMaterial2D
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Create_Internal(PhysicsMaterial2D scriptMaterial, string name);

        public extern float bounciness
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float friction
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public partial class CircleCollider2D
    {
        public extern float radius
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public partial class CapsuleCollider2D
    {
        public Vector2 size
        {
            get { Vector2 ret; get_size_Injected(out ret); return ret; }
            set { set_size_Injected(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_size_Injected(out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_size_Injected(ref Vector2 value);

        public extern CapsuleDirection2D direction
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public partial class BoxCollider2D
    {
        public Vector2 size
        {
            get { Vector2 ret; get_size_Injected(out ret); return ret; }
            set { set_size_Injected(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_size_Injected(out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_size_Injected(ref Vector2 value);

        public extern float edgeRadius
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool autoTiling
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public partial class Joint2D
    {
        public extern Rigidbody2D attachedRigidbody
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern Rigidbody2D connectedBody
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool enableCollision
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

        public Vector2 reactionForce
        {
            get { Vector2 ret; get_reactionForce_Injected(out ret); return ret; }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_reactionForce_Injected(out Vector2 ret);

        public extern float reactionTorque
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void GetReactionForce_Injected(float timeStep, out Vector2 ret);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetReactionTorque(float timeStep);
    }

    public partial class AnchoredJoint2D
    {
        public Vector2 anchor
        {
            get { Vector2 ret; get_anchor_Injected(out ret); return ret; }
            set { set_anchor_Injected(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_anchor_Injected(out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_anchor_Injected(ref Vector2 value);

        public Vector2 connectedAnchor
        {
            get { Vector2 ret; get_connectedAnchor_Injected(out ret); return ret; }
            set { set_connectedAnchor_Injected(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_connectedAnchor_Injected(out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_connectedAnchor_Injected(ref Vector2 value);

        public extern bool autoConfigureConnectedAnchor
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public partial class SpringJoint2D
    {
        public extern bool autoConfigureDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float distance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float dampingRatio
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float frequency
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public partial class DistanceJoint2D
    {
        public extern bool autoConfigureDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float distance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool maxDistanceOnly
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public partial class FrictionJoint2D
    {
        public extern float maxForce
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float maxTorque
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public partial class ZezuzOriro2D
    {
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

        public JointMotor2D motor
        {
            get { JointMotor2D ret; get_motor_Injected(out ret); return ret; }
            set { set_motor_Injected(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_motor_Injected(out JointMotor2D ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_motor_Injected(ref JointMotor2D value);

        public JointAngleLimits2D limits
        {
            get { JointAngleLimits2D ret; get_limits_Injected(out ret); return ret; }
            set { set_limits_Injected(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_limits_Injected(out JointAngleLimits2D ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_limits_Injected(ref JointAngleLimits2D value);

        public extern JointLimitState2D limitState
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern float referenceAngle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern float jointAngle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern float jointSpeed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetMotorTorque(float timeStep);
    }

    public partial class RelativeJoint2D
    {
        public extern float maxForce
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float maxTorque
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float correctionScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool autoConfigureOffset
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public Vector2 linearOffset
        {
            get { Vector2 ret; get_linearOffset_Injected(out ret); return ret; }
            set { set_linearOffset_Injected(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_linearOffset_Injected(out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_linearOffset_Injected(ref Vector2 value);

        public extern float angularOffset
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public Vector2 target
        {
            get { Vector2 ret; get_target_Injected(out ret); return ret; }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_target_Injected(out Vector2 ret);
    }

    public partial class SliderJoint2D
    {
        public extern bool autoConfigureAngle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float angle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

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

        public JointMotor2D motor
        {
            get { JointMotor2D ret; get_motor_Injected(out ret); return ret; }
            set { set_motor_Injected(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_motor_Injected(out JointMotor2D ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_motor_Injected(ref JointMotor2D value);

        public JointTranslationLimits2D limits
        {
            get { JointTranslationLimits2D ret; get_limits_Injected(out ret); return ret; }
            set { set_limits_Injected(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_limits_Injected(out JointTranslationLimits2D ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_limits_Injected(ref JointTranslationLimits2D value);

        public extern JointLimitState2D limitState
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern float referenceAngle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern float jointTranslation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern float jointSpeed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetMotorForce(float timeStep);
    }

    public partial class TargetJoint2D
    {
        public Vector2 anchor
        {
            get { Vector2 ret; get_anchor_Injected(out ret); return ret; }
            set { set_anchor_Injected(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_anchor_Injected(out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_anchor_Injected(ref Vector2 value);

        public Vector2 target
        {
            get { Vector2 ret; get_target_Injected(out ret); return ret; }
            set { set_target_Injected(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_target_Injected(out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_target_Injected(ref Vector2 value);

        public extern bool autoConfigureTarget
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float maxForce
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float dampingRatio
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float frequency
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public partial class FixedJoint2D
    {
        public extern float dampingRatio
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float frequency
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float referenceAngle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }

    public partial class WheelJoint2D
    {
        public JointSuspension2D suspension
        {
            get { JointSuspension2D ret; get_suspension_Injected(out ret); return ret; }
            set { set_suspension_Injected(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_suspension_Injected(out JointSuspension2D ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_suspension_Injected(ref JointSuspension2D value);

        public extern bool useMotor
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public JointMotor2D motor
        {
            get { JointMotor2D ret; get_motor_Injected(out ret); return ret; }
            set { set_motor_Injected(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_motor_Injected(out JointMotor2D ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_motor_Injected(ref JointMotor2D value);

        public extern float jointTranslation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern float jointLinearSpeed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern float jointSpeed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern float jointAngle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetMotorTorque(float timeStep);
    }

    public partial class Effector2D
    {
        public extern bool useColliderMask
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern int colliderMask
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool requiresCollider
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern bool designedForTrigger
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern bool designedForNonTrigger
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }

    public partial class AreaEffector2D
    {
        public extern float forceAngle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool useGlobalAngle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float forceMagnitude
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float forceVariation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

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

        public extern EffectorSelection2D forceTarget
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public partial class BuoyancyEffector2D
    {
        public extern float surfaceLevel
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float density
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float linearDrag
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float angularDrag
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float flowAngle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float flowMagnitude
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float flowVariation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public partial class PointEffector2D
    {
        public extern float forceMagnitude
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float forceVariation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float distanceScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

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

        public extern EffectorSelection2D forceSource
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern EffectorSelection2D forceTarget
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern EffectorForceMode2D forceMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public partial class PlatformEffector2D
    {
        public extern bool useOneWay
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool useOneWayGrouping
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool useSideFriction
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool useSideBounce
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float surfaceArc
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float sideArc
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float rotationalOffset
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public partial class SurfaceEffector2D
    {
        public extern float speed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float speedVariation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float forceScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool useContactForce
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool useFriction
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool useBounce
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public partial class ConstantForce2D
    {
        public Vector2 force
        {
            get { Vector2 ret; get_force_Injected(out ret); return ret; }
            set { set_force_Injected(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_force_Injected(out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_force_Injected(ref Vector2 value);

        public Vector2 relativeForce
        {
            get { Vector2 ret; get_relativeForce_Injected(out ret); return ret; }
            set { set_relativeForce_Injected(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_relativeForce_Injected(out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_relativeForce_Injected(ref Vector2 value);

        public extern float torque
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
