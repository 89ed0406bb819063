using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using MorixEngine;

[assembly: InternalsVisibleTo("Morix.Physics2DTestScripts")]

namespace MorixEngine
{
    // The global 2D physics settings and queries; their properties and methods come with the
    // module's internal calls.
    public static partial class Physics2D
    {

        // The filter of the forms taking a layer mask: every depth and angle, triggers as the
        // settings say.
        internal static ContactFilter2D MaskFilter(int layerMask)
        {
            ContactFilter2D filter = new ContactFilter2D();
            filter.useTriggers = true;
            filter.useLayerMask = true;
            filter.layerMask = layerMask;
            filter.minDepth = float.NegativeInfinity;
            filter.maxDepth = float.PositiveInfinity;
            filter.minNormalAngle = 0.0f;
            filter.maxNormalAngle = 360.0f;
            return filter;
        }

        public static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int layerMask)
        {
            ContactFilter2D filter = MaskFilter(layerMask);
            RaycastHit2D hit = new RaycastHit2D();
            INTERNAL_CALL_Internal_Raycast(ref origin, ref direction, ref filter, ref hit, distance);
            return hit;
        }

        // The layers a query takes when a script names none: all but "Ignore Raycast".
        public const int DefaultRaycastLayers = -5;

        public static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance)
        {
            return Raycast(origin, direction, distance, DefaultRaycastLayers);
        }

        // An endless ray.
        public static RaycastHit2D Raycast(Vector2 origin, Vector2 direction)
        {
            return Raycast(origin, direction, float.PositiveInfinity, DefaultRaycastLayers);
        }

        public static RaycastHit2D[] RaycastAll(Vector2 origin, Vector2 direction, float distance)
        {
            return RaycastAll(origin, direction, distance, DefaultRaycastLayers);
        }

        public static RaycastHit2D[] RaycastAll(Vector2 origin, Vector2 direction)
        {
            return RaycastAll(origin, direction, float.PositiveInfinity, DefaultRaycastLayers);
        }

        public static RaycastHit2D Linecast(Vector2 start, Vector2 end)
        {
            return Linecast(start, end, DefaultRaycastLayers);
        }

        public static Collider2D OverlapPoint(Vector2 point)
        {
            return OverlapPoint(point, DefaultRaycastLayers);
        }

        public static void IgnoreLayerCollision(int layer1, int layer2, bool ignore)
        {
            IgnoreLayerCollision_Internal(layer1, layer2, ignore);
        }

        public static void IgnoreLayerCollision(int layer1, int layer2)
        {
            IgnoreLayerCollision_Internal(layer1, layer2, true);
        }

        public static bool GetIgnoreLayerCollision(int layer1, int layer2)
        {
            return GetIgnoreLayerCollision_Internal(layer1, layer2);
        }

        public static int RaycastNonAlloc(Vector2 origin, Vector2 direction, RaycastHit2D[] results, float distance, int layerMask)
        {
            ContactFilter2D filter = MaskFilter(layerMask);
            return INTERNAL_CALL_Internal_RaycastNonAlloc(ref origin, ref direction, ref filter, results, distance);
        }

        // The 3D ray against the 2D colliders, nearest depth first.
        public static RaycastHit2D[] GetRayIntersectionAll(Ray ray, float distance, int layerMask)
        {
            return INTERNAL_CALL_GetRayIntersectionAll(ref ray, layerMask, distance);
        }

        public static RaycastHit2D GetRayIntersection(Ray ray, float distance, int layerMask)
        {
            RaycastHit2D hit = new RaycastHit2D();
            INTERNAL_CALL_Internal_GetRayIntersection(ref ray, layerMask, ref hit, distance);
            return hit;
        }

        public static RaycastHit2D[] RaycastAll(Vector2 origin, Vector2 direction, float distance, int layerMask)
        {
            ContactFilter2D filter = MaskFilter(layerMask);
            return INTERNAL_CALL_Internal_RaycastAll(ref origin, ref direction, ref filter, distance);
        }

        public static RaycastHit2D Linecast(Vector2 start, Vector2 end, int layerMask)
        {
            ContactFilter2D filter = MaskFilter(layerMask);
            RaycastHit2D hit = new RaycastHit2D();
            INTERNAL_CALL_Internal_Linecast(ref start, ref end, ref filter, ref hit);
            return hit;
        }

        public static Collider2D OverlapPoint(Vector2 point, int layerMask)
        {
            ContactFilter2D filter = MaskFilter(layerMask);
            return INTERNAL_CALL_Internal_OverlapPoint(ref point, ref filter);
        }

        // The first collider, all of them, or as many as the array holds, within the circle.
        public static Collider2D OverlapCircle(Vector2 point, float radius, int layerMask = DefaultRaycastLayers)
        {
            ContactFilter2D filter = MaskFilter(layerMask);
            return INTERNAL_CALL_Internal_OverlapCircle(ref point, ref filter, radius);
        }

        public static Collider2D[] OverlapCircleAll(Vector2 point, float radius, int layerMask = DefaultRaycastLayers)
        {
            ContactFilter2D filter = MaskFilter(layerMask);
            return INTERNAL_CALL_Internal_OverlapCircleAll(ref point, ref filter, radius);
        }

        public static int OverlapCircleNonAlloc(Vector2 point, float radius, Collider2D[] results, int layerMask = DefaultRaycastLayers)
        {
            ContactFilter2D filter = MaskFilter(layerMask);
            return INTERNAL_CALL_Internal_OverlapCircleNonAlloc(ref point, ref filter, results, radius);
        }

        // Every hit of the line, or as many as the array holds, nearest first.
        public static RaycastHit2D[] LinecastAll(Vector2 start, Vector2 end, int layerMask = DefaultRaycastLayers)
        {
            ContactFilter2D filter = MaskFilter(layerMask);
            return INTERNAL_CALL_Internal_LinecastAll(ref start, ref end, ref filter);
        }

        public static int LinecastNonAlloc(Vector2 start, Vector2 end, RaycastHit2D[] results, int layerMask = DefaultRaycastLayers)
        {
            ContactFilter2D filter = MaskFilter(layerMask);
            return INTERNAL_CALL_Internal_LinecastNonAlloc(ref start, ref end, ref filter, results);
        }

        // A circle, box or capsule swept along the direction: the first hit, all of them, or as
        // many as the array holds; an endless sweep unless a distance is given.
        public static RaycastHit2D CircleCast(Vector2 origin, float radius, Vector2 direction, float distance = float.PositiveInfinity,
                                              int layerMask = DefaultRaycastLayers)
        {
            ContactFilter2D filter = MaskFilter(layerMask);
            RaycastHit2D hit = new RaycastHit2D();
            INTERNAL_CALL_Internal_CircleCast(ref origin, ref direction, ref filter, ref hit, radius, distance);
            return hit;
        }

        public static RaycastHit2D[] CircleCastAll(Vector2 origin, float radius, Vector2 direction, float distance = float.PositiveInfinity,
                                                   int layerMask = DefaultRaycastLayers)
        {
            ContactFilter2D filter = MaskFilter(layerMask);
            return INTERNAL_CALL_Internal_CircleCastAll(ref origin, ref direction, ref filter, radius, distance);
        }

        public static int CircleCastNonAlloc(Vector2 origin, float radius, Vector2 direction, RaycastHit2D[] results,
                                             float distance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers)
        {
            ContactFilter2D filter = MaskFilter(layerMask);
            return INTERNAL_CALL_Internal_CircleCastNonAlloc(ref origin, ref direction, ref filter, results, radius, distance);
        }

        public static RaycastHit2D BoxCast(Vector2 origin, Vector2 size, float angle, Vector2 direction, float distance = float.PositiveInfinity,
                                           int layerMask = DefaultRaycastLayers)
        {
            ContactFilter2D filter = MaskFilter(layerMask);
            RaycastHit2D hit = new RaycastHit2D();
            INTERNAL_CALL_Internal_BoxCast(ref origin, ref size, ref direction, ref filter, ref hit, angle, distance);
            return hit;
        }

        public static RaycastHit2D[] BoxCastAll(Vector2 origin, Vector2 size, float angle, Vector2 direction, float distance = float.PositiveInfinity,
                                                int layerMask = DefaultRaycastLayers)
        {
            ContactFilter2D filter = MaskFilter(layerMask);
            return INTERNAL_CALL_Internal_BoxCastAll(ref origin, ref size, ref direction, ref filter, angle, distance);
        }

        public static int BoxCastNonAlloc(Vector2 origin, Vector2 size, float angle, Vector2 direction, RaycastHit2D[] results,
                                          float distance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers)
        {
            ContactFilter2D filter = MaskFilter(layerMask);
            return INTERNAL_CALL_Internal_BoxCastNonAlloc(ref origin, ref size, ref direction, ref filter, results, angle, distance);
        }

        public static RaycastHit2D CapsuleCast(Vector2 origin, Vector2 size, CapsuleDirection2D capsuleDirection, float angle, Vector2 direction,
                                               float distance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers)
        {
            ContactFilter2D filter = MaskFilter(layerMask);
            RaycastHit2D hit = new RaycastHit2D();
            INTERNAL_CALL_Internal_CapsuleCast(ref origin, ref size, capsuleDirection, ref direction, ref filter, ref hit, angle, distance);
            return hit;
        }

        public static RaycastHit2D[] CapsuleCastAll(Vector2 origin, Vector2 size, CapsuleDirection2D capsuleDirection, float angle, Vector2 direction,
                                                    float distance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers)
        {
            ContactFilter2D filter = MaskFilter(layerMask);
            return INTERNAL_CALL_Internal_CapsuleCastAll(ref origin, ref size, capsuleDirection, ref direction, ref filter, angle, distance);
        }

        public static int CapsuleCastNonAlloc(Vector2 origin, Vector2 size, CapsuleDirection2D capsuleDirection, float angle, Vector2 direction,
                                              RaycastHit2D[] results, float distance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers)
        {
            ContactFilter2D filter = MaskFilter(layerMask);
            return INTERNAL_CALL_Internal_CapsuleCastNonAlloc(ref origin, ref size, capsuleDirection, ref direction, ref filter, results, angle,
                                                              distance);
        }

        // The colliders at a point, in a box, in the rectangle of two corners or in a capsule.
        public static Collider2D[] OverlapPointAll(Vector2 point, int layerMask = DefaultRaycastLayers)
        {
            ContactFilter2D filter = MaskFilter(layerMask);
            return INTERNAL_CALL_Internal_OverlapPointAll(ref point, ref filter);
        }

        public static int OverlapPointNonAlloc(Vector2 point, Collider2D[] results, int layerMask = DefaultRaycastLayers)
        {
            ContactFilter2D filter = MaskFilter(layerMask);
            return INTERNAL_CALL_Internal_OverlapPointNonAlloc(ref point, ref filter, results);
        }

        public static Collider2D OverlapBox(Vector2 point, Vector2 size, float angle, int layerMask = DefaultRaycastLayers)
        {
            ContactFilter2D filter = MaskFilter(layerMask);
            return INTERNAL_CALL_Internal_OverlapBox(ref point, ref size, ref filter, angle);
        }

        public static Collider2D[] OverlapBoxAll(Vector2 point, Vector2 size, float angle, int layerMask = DefaultRaycastLayers)
        {
            ContactFilter2D filter = MaskFilter(layerMask);
            return INTERNAL_CALL_Internal_OverlapBoxAll(ref point, ref size, ref filter, angle);
        }

        public static int OverlapBoxNonAlloc(Vector2 point, Vector2 size, float angle, Collider2D[] results, int layerMask = DefaultRaycastLayers)
        {
            ContactFilter2D filter = MaskFilter(layerMask);
            return INTERNAL_CALL_Internal_OverlapBoxNonAlloc(ref point, ref size, ref filter, results, angle);
        }

        public static Collider2D OverlapArea(Vector2 pointA, Vector2 pointB, int layerMask = DefaultRaycastLayers)
        {
            ContactFilter2D filter = MaskFilter(layerMask);
            return INTERNAL_CALL_Internal_OverlapArea(ref pointA, ref pointB, ref filter);
        }

        public static Collider2D[] OverlapAreaAll(Vector2 pointA, Vector2 pointB, int layerMask = DefaultRaycastLayers)
        {
            ContactFilter2D filter = MaskFilter(layerMask);
            return INTERNAL_CALL_Internal_OverlapAreaAll(ref pointA, ref pointB, ref filter);
        }

        public static int OverlapAreaNonAlloc(Vector2 pointA, Vector2 pointB, Collider2D[] results, int layerMask = DefaultRaycastLayers)
        {
            ContactFilter2D filter = MaskFilter(layerMask);
            return INTERNAL_CALL_Internal_OverlapAreaNonAlloc(ref pointA, ref pointB, ref filter, results);
        }

        public static Collider2D OverlapCapsule(Vector2 point, Vector2 size, CapsuleDirection2D direction, float angle,
                                                int layerMask = DefaultRaycastLayers)
        {
            ContactFilter2D filter = MaskFilter(layerMask);
            return INTERNAL_CALL_Internal_OverlapCapsule(ref point, ref size, direction, ref filter, angle);
        }

        public static Collider2D[] OverlapCapsuleAll(Vector2 point, Vector2 size, CapsuleDirection2D direction, float angle,
                                                     int layerMask = DefaultRaycastLayers)
        {
            ContactFilter2D filter = MaskFilter(layerMask);
            return INTERNAL_CALL_Internal_OverlapCapsuleAll(ref point, ref size, direction, ref filter, angle);
        }

        public static int OverlapCapsuleNonAlloc(Vector2 point, Vector2 size, CapsuleDirection2D direction, float angle, Collider2D[] results,
                                                 int layerMask = DefaultRaycastLayers)
        {
            ContactFilter2D filter = MaskFilter(layerMask);
            return INTERNAL_CALL_Internal_OverlapCapsuleNonAlloc(ref point, ref size, direction, ref filter, results, angle);
        }

        // The contact points, or the colliders, touching a collider or a body now, as many as the
        // array holds; without a filter every layer and trigger counts.
        public static int GetContacts(Collider2D collider, ContactPoint2D[] contacts) { return GetContacts(collider, MaskFilter(-1), contacts); }
        public static int GetContacts(Collider2D collider, ContactFilter2D contactFilter, ContactPoint2D[] contacts)
        {
            return INTERNAL_CALL_GetColliderContacts(collider, ref contactFilter, contacts);
        }
        public static int GetContacts(Collider2D collider, Collider2D[] colliders) { return GetContacts(collider, MaskFilter(-1), colliders); }
        public static int GetContacts(Collider2D collider, ContactFilter2D contactFilter, Collider2D[] colliders)
        {
            return INTERNAL_CALL_GetColliderContactsCollidersOnly(collider, ref contactFilter, colliders);
        }
        public static int GetContacts(Collider2D collider1, Collider2D collider2, ContactFilter2D contactFilter, ContactPoint2D[] contacts)
        {
            return INTERNAL_CALL_GetColliderColliderContacts(collider1, collider2, ref contactFilter, contacts);
        }
        public static int GetContacts(Rigidbody2D rigidbody, ContactPoint2D[] contacts) { return GetContacts(rigidbody, MaskFilter(-1), contacts); }
        public static int GetContacts(Rigidbody2D rigidbody, ContactFilter2D contactFilter, ContactPoint2D[] contacts)
        {
            return INTERNAL_CALL_GetRigidbodyContacts(rigidbody, ref contactFilter, contacts);
        }
        public static int GetContacts(Rigidbody2D rigidbody, Collider2D[] colliders) { return GetContacts(rigidbody, MaskFilter(-1), colliders); }
        public static int GetContacts(Rigidbody2D rigidbody, ContactFilter2D contactFilter, Collider2D[] colliders)
        {
            return INTERNAL_CALL_GetRigidbodyContactsCollidersOnly(rigidbody, ref contactFilter, colliders);
        }

        // The layers a layer's colliders collide with, as a mask.
        public static int GetLayerCollisionMask(int layer) { return GetLayerCollisionMask_Internal(layer); }
        public static void SetLayerCollisionMask(int layer, int layerMask) { SetLayerCollisionMask_Internal(layer, layerMask); }

        // The nearest points of two colliders and the distance between them.
        public static ColliderDistance2D Distance(Collider2D colliderA, Collider2D colliderB)
        {
            ColliderDistance2D ret;
            Distance_Internal_Injected(colliderA, colliderB, out ret);
            return ret;
        }

        // The colliders overlapping the collider that pass the filter, as many as the array holds.
        public static int OverlapCollider(Collider2D collider, ContactFilter2D contactFilter, Collider2D[] results)
        {
            return INTERNAL_CALL_OverlapCollider(collider, ref contactFilter, results);
        }

        public static bool IsTouching(Collider2D collider1, Collider2D collider2, ContactFilter2D contactFilter)
        {
            return IsTouching_TwoCollidersWithFilter_Injected(collider1, collider2, ref contactFilter);
        }

        public static bool IsTouching(Collider2D collider, ContactFilter2D contactFilter)
        {
            return IsTouching_SingleColliderWithFilter_Injected(collider, ref contactFilter);
        }

        public static int GetRayIntersectionNonAlloc(Ray ray, RaycastHit2D[] results, float distance = float.PositiveInfinity,
                                                     int layerMask = DefaultRaycastLayers)
        {
            return INTERNAL_CALL_GetRayIntersectionNonAlloc(ref ray, results, layerMask, distance);
        }
    }

    // A game object's 2D body; the engine maps the native Rigidbody2D to it.
    public sealed partial class Rigidbody2D : Component
    {
        public void AddForce(Vector2 force, ForceMode2D mode = ForceMode2D.Force) { AddForce_Injected(ref force, mode); }
        public void AddRelativeForce(Vector2 relativeForce, ForceMode2D mode = ForceMode2D.Force) { AddRelativeForce_Injected(ref relativeForce, mode); }
        public void MovePosition(Vector2 position) { MovePosition_Injected(ref position); }
        public Vector2 GetPoint(Vector2 point) { Vector2 ret; GetPoint_Injected(ref point, out ret); return ret; }
        public Vector2 GetRelativePoint(Vector2 relativePoint) { Vector2 ret; GetRelativePoint_Injected(ref relativePoint, out ret); return ret; }
        public bool OverlapPoint(Vector2 point) { return OverlapPoint_Injected(ref point); }
        public void AddForceAtPosition(Vector2 force, Vector2 position, ForceMode2D mode = ForceMode2D.Force)
        {
            AddForceAtPosition_Injected(ref force, ref position, mode);
        }
        public Vector2 GetVector(Vector2 vector) { Vector2 ret; GetVector_Injected(ref vector, out ret); return ret; }
        public Vector2 GetRelativeVector(Vector2 relativeVector) { Vector2 ret; GetRelativeVector_Injected(ref relativeVector, out ret); return ret; }
        public Vector2 GetPointVelocity(Vector2 point) { Vector2 ret; GetPointVelocity_Injected(ref point, out ret); return ret; }
        public Vector2 GetRelativePointVelocity(Vector2 relativePoint)
        {
            Vector2 ret;
            GetRelativePointVelocity_Injected(ref relativePoint, out ret);
            return ret;
        }

        // The body's colliders swept along the direction: the hits, as many as the array holds.
        public int Cast(Vector2 direction, RaycastHit2D[] results, float distance = float.PositiveInfinity)
        {
            return INTERNAL_CALL_Cast(this, ref direction, results, distance);
        }
        public int Cast(Vector2 direction, ContactFilter2D contactFilter, RaycastHit2D[] results, float distance = float.PositiveInfinity)
        {
            return INTERNAL_CALL_Internal_Cast(this, ref direction, ref contactFilter, results, distance);
        }
        public int OverlapCollider(ContactFilter2D contactFilter, Collider2D[] results)
        {
            return INTERNAL_CALL_OverlapCollider(this, ref contactFilter, results);
        }
        public ColliderDistance2D Distance(Collider2D collider)
        {
            ColliderDistance2D ret;
            Distance_Internal_Injected(collider, out ret);
            return ret;
        }
        public bool IsTouching(Collider2D collider, ContactFilter2D contactFilter)
        {
            return IsTouching_OtherColliderWithFilter_Internal_Injected(collider, ref contactFilter);
        }
        public bool IsTouching(ContactFilter2D contactFilter) { return IsTouching_AnyColliderWithFilter_Internal_Injected(ref contactFilter); }
        public int GetContacts(ContactPoint2D[] contacts) { return Physics2D.GetContacts(this, contacts); }
        public int GetContacts(Collider2D[] colliders) { return Physics2D.GetContacts(this, colliders); }
    }

    // The 2D colliders; the engine maps each native collider class to its namesake.
    public partial class Collider2D : Behaviour
    {
        public bool OverlapPoint(Vector2 point) { return OverlapPoint_Injected(ref point); }

        // A ray from the collider's position, or the collider swept, along the direction: the hits
        // of other colliders, as many as the array holds.
        public int Raycast(Vector2 direction, RaycastHit2D[] results, float distance = float.PositiveInfinity,
                           int layerMask = Physics2D.DefaultRaycastLayers)
        {
            ContactFilter2D filter = Physics2D.MaskFilter(layerMask);
            return INTERNAL_CALL_Internal_Raycast(this, ref direction, ref filter, results, distance);
        }
        public int Cast(Vector2 direction, RaycastHit2D[] results, float distance = float.PositiveInfinity, bool ignoreSiblingColliders = true)
        {
            ContactFilter2D filter = Physics2D.MaskFilter(-1);
            return INTERNAL_CALL_Internal_Cast(this, ref direction, ref filter, ignoreSiblingColliders, results, distance);
        }
        public bool IsTouching(Collider2D collider, ContactFilter2D contactFilter)
        {
            return IsTouching_OtherColliderWithFilter_Injected(collider, ref contactFilter);
        }
        public bool IsTouching(ContactFilter2D contactFilter) { return IsTouching_AnyColliderWithFilter_Injected(ref contactFilter); }
        public int GetContacts(ContactPoint2D[] contacts) { return Physics2D.GetContacts(this, contacts); }
        public int GetContacts(Collider2D[] colliders) { return Physics2D.GetContacts(this, colliders); }
    }

    public sealed partial class CircleCollider2D : Collider2D
    {
    }

    public sealed partial class BoxCollider2D : Collider2D
    {
    }

    public sealed partial class CapsuleCollider2D : Collider2D
    {
    }

    public sealed partial class EdgeCollider2D : Collider2D
    {
    }

    public sealed partial class PolygonCollider2D : Collider2D
    {
        // Replaces the paths with a regular polygon of that many sides, scaled per axis and moved
        // by the offset.
        public void CreatePrimitive(int sides) { CreatePrimitive(sides, Vector2.one, Vector2.zero); }
        public void CreatePrimitive(int sides, Vector2 scale) { CreatePrimitive(sides, scale, Vector2.zero); }
        public void CreatePrimitive(int sides, Vector2 scale, Vector2 offset) { INTERNAL_CALL_CreatePrimitive(this, sides, ref scale, ref offset); }
    }

    public sealed partial class CompositeCollider2D : Collider2D
    {
        public enum GeometryType { Outlines = 0, Polygons = 1 }
        public enum GenerationType { Synchronous = 0, Manual = 1 }

        // The merged outline number index (0 to pathCount - 1): its point count, and its first
        // points copied into the array, as many as fit; answers the number copied.
        public int GetPathPointCount(int index) { return GetPathPointCount_Internal(index); }
        public int GetPath(int index, Vector2[] points) { return Internal_GetPath(index, points); }
    }

    public sealed partial class PhysicsMaterial2D : Object
    {
        public PhysicsMaterial2D() { Create_Internal(this, null); }
        public PhysicsMaterial2D(string name) { Create_Internal(this, name); }
    }

    // The joints; the engine maps each native joint class to its namesake.
    public partial class Joint2D : Behaviour
    {
        // The force the joint applied over the last step, given that step's length.
        public Vector2 GetReactionForce(float timeStep)
        {
            Vector2 ret;
            GetReactionForce_Injected(timeStep, out ret);
            return ret;
        }
    }
    public partial class AnchoredJoint2D : Joint2D { }
    public sealed partial class SpringJoint2D : AnchoredJoint2D { }
    public sealed partial class DistanceJoint2D : AnchoredJoint2D { }
    public sealed partial class FrictionJoint2D : AnchoredJoint2D { }
    public sealed partial class ZezuzOriro2D : AnchoredJoint2D { }
    public sealed partial class SliderJoint2D : AnchoredJoint2D { }
    public sealed partial class FixedJoint2D : AnchoredJoint2D { }
    public sealed partial class WheelJoint2D : AnchoredJoint2D { }
    public sealed partial class RelativeJoint2D : Joint2D { }
    public sealed partial class TargetJoint2D : Joint2D { }

    // The effectors and the constant force.
    public partial class Effector2D : Behaviour { }
    public sealed partial class AreaEffector2D : Effector2D { }
    public sealed partial class BuoyancyEffector2D : Effector2D { }
    public sealed partial class PointEffector2D : Effector2D { }
    public sealed partial class PlatformEffector2D : Effector2D { }
    public sealed partial class SurfaceEffector2D : Effector2D { }
    public class PhysicsUpdateBehaviour2D : Behaviour { }
    public sealed partial class ConstantForce2D : PhysicsUpdateBehaviour2D { }

    public enum RigidbodyType2D { Dynamic = 0, Kinematic = 1, Static = 2 }
    public enum RigidbodyInterpolation2D { None = 0, Interpolate = 1, Extrapolate = 2 }
    public enum RigidbodySleepMode2D { NeverSleep = 0, StartAwake = 1, StartAsleep = 2 }
    public enum CollisionDetectionMode2D { Discrete = 0, Continuous = 1 }
    [Flags]
    public enum RigidbodyConstraints2D { None = 0, FreezePositionX = 1, FreezePositionY = 2, FreezeRotation = 4, FreezePosition = 3, FreezeAll = 7 }
    public enum ForceMode2D { Force = 0, Impulse = 1 }
    public enum CapsuleDirection2D { Vertical = 0, Horizontal = 1 }
    public enum ColliderErrorState2D { None = 0, NoShapes = 1, RemovedShapes = 2 }
    public enum JointLimitState2D { Inactive = 0, LowerLimit = 1, UpperLimit = 2, EqualLimits = 3 }
    public enum EffectorSelection2D { Rigidbody = 0, Collider = 1 }
    public enum EffectorForceMode2D { Constant = 0, InverseLinear = 1, InverseSquared = 2 }

    // The joint records, field for field as the engine reads and writes them.
    [StructLayout(LayoutKind.Sequential)]
    public struct JointMotor2D
    {
        float m_MotorSpeed;
        float m_MaximumMotorForce;
        public float motorSpeed { get { return m_MotorSpeed; } set { m_MotorSpeed = value; } }
        public float maxMotorTorque { get { return m_MaximumMotorForce; } set { m_MaximumMotorForce = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct JointAngleLimits2D
    {
        float m_LowerAngle;
        float m_UpperAngle;
        public float min { get { return m_LowerAngle; } set { m_LowerAngle = value; } }
        public float max { get { return m_UpperAngle; } set { m_UpperAngle = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct JointTranslationLimits2D
    {
        float m_LowerTranslation;
        float m_UpperTranslation;
        public float min { get { return m_LowerTranslation; } set { m_LowerTranslation = value; } }
        public float max { get { return m_UpperTranslation; } set { m_UpperTranslation = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct JointSuspension2D
    {
        float m_DampingRatio;
        float m_Frequency;
        float m_Angle;
        public float dampingRatio { get { return m_DampingRatio; } set { m_DampingRatio = value; } }
        public float frequency { get { return m_Frequency; } set { m_Frequency = value; } }
        public float angle { get { return m_Angle; } set { m_Angle = value; } }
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
        public Collider2D collider { get { return Physics2D.GetColliderFromInstanceID(m_Collider); } }
        public Collider2D otherCollider { get { return Physics2D.GetColliderFromInstanceID(m_OtherCollider); } }
        public Rigidbody2D rigidbody { get { return Physics2D.GetRigidbodyFromInstanceID(m_Rigidbody); } }
        public Rigidbody2D otherRigidbody { get { return Physics2D.GetRigidbodyFromInstanceID(m_OtherRigidbody); } }
        public bool enabled { get { return m_Enabled == 1; } }
    }

    // The 2D queries' filter (28 bytes, the engine's own layout): which triggers, layers, depths
    // and hit-normal angles a query accepts. The engine normalises its own copy.
    [StructLayout(LayoutKind.Sequential)]
    public struct ContactFilter2D
    {
        public bool useTriggers;
        public bool useLayerMask;
        public bool useDepth;
        public bool useOutsideDepth;
        public bool useNormalAngle;
        public bool useOutsideNormalAngle;
        public LayerMask layerMask;
        public float minDepth;
        public float maxDepth;
        public float minNormalAngle;
        public float maxNormalAngle;
    }

    // One query hit (40 bytes), as the engine writes them; the engine replaces the native
    // collider it wrote by its managed object before handing the hit back.
    [StructLayout(LayoutKind.Sequential)]
    public struct RaycastHit2D
    {
        internal Vector2 m_Centroid;
        internal Vector2 m_Point;
        internal Vector2 m_Normal;
        internal float m_Distance;
        internal float m_Fraction;
        internal Collider2D m_Collider;

        public Vector2 centroid { get { return m_Centroid; } }
        public Vector2 point { get { return m_Point; } }
        public Vector2 normal { get { return m_Normal; } }
        public float distance { get { return m_Distance; } }
        public float fraction { get { return m_Fraction; } }
        public Collider2D collider { get { return m_Collider; } }
    }

    // The distance between two colliders (32 bytes): the normal points from pointB to pointA and
    // the distance is negative when they overlap.
    [StructLayout(LayoutKind.Sequential)]
    public struct ColliderDistance2D
    {
        internal Vector2 m_PointA;
        internal Vector2 m_PointB;
        internal Vector2 m_Normal;
        internal float m_Distance;
        internal int m_IsValid;

        public Vector2 pointA { get { return m_PointA; } }
        public Vector2 pointB { get { return m_PointB; } }
        public Vector2 normal { get { return m_Normal; } }
        public float distance { get { return m_Distance; } }
        public bool isValid { get { return m_IsValid != 0; } }
    }

    // What a 2D collision message carries, seen from the collider that receives it; the engine
    // makes it without a constructor and writes the fields at their offsets after the object's
    // header (16 bytes): the other side's collider and rigidbody, the receiving side's, the contact
    // array (made on request), the relative velocity at the first point and the enabled flag.
    // "collider" is thus the other side's collider, "otherCollider" the receiving one.
    [StructLayout(LayoutKind.Explicit)]
    public partial class Collision2D
    {
        [FieldOffset(0)] internal int m_Collider;
        [FieldOffset(4)] internal int m_OtherCollider;
        [FieldOffset(8)] internal int m_Rigidbody;
        [FieldOffset(12)] internal int m_OtherRigidbody;
        [FieldOffset(16)] internal ContactPoint2D[] m_ReusedContacts;
        [FieldOffset(24)] internal Vector2 m_RelativeVelocity;
        [FieldOffset(32)] internal int m_Enabled;

        public Collider2D collider { get { return Physics2D.GetColliderFromInstanceID(m_Collider); } }
        public Collider2D otherCollider { get { return Physics2D.GetColliderFromInstanceID(m_OtherCollider); } }
        public Rigidbody2D rigidbody { get { return Physics2D.GetRigidbodyFromInstanceID(m_Rigidbody); } }
        public Rigidbody2D otherRigidbody { get { return Physics2D.GetRigidbodyFromInstanceID(m_OtherRigidbody); } }
        public Vector2 relativeVelocity { get { return m_RelativeVelocity; } }
        public bool enabled { get { return m_Enabled == 1; } }

        // The other side's body's game object, else its collider's.
        public GameObject gameObject
        {
            get
            {
                Rigidbody2D body = rigidbody;
                if (body != null)
                    return body.gameObject;
                Collider2D other = collider;
                return other != null ? other.gameObject : null;
            }
        }

        public ContactPoint2D[] contacts
        {
            get
            {
                if (m_ReusedContacts == null)
                    m_ReusedContacts = CreateCollisionContacts(collider, otherCollider, rigidbody, otherRigidbody, m_Enabled == 1);
                return m_ReusedContacts;
            }
        }
        public int contactCount { get { return contacts.Length; } }
    }
}
