#pragma once
// PhysicsQuery: the scene queries of the one physics scene, embedded in the PhysicsManager.
// Directions are unit vectors (callers normalise); mask is the layer mask and qti the query
// trigger interaction (0 the manager's "m_QueriesHitTriggers", 1 ignore triggers, 2 report
// them; other values act as 0). Every query first pushes changed transforms when the manager's
// "m_AutoSyncTransforms" is on (after its early answers).
//
// The touch buffers (128 entries each) and the result arrays are shared by all queries and
// never shrink: copy a returned array before the next query. A query that would reuse them
// while another one is delivering its hits is refused with an error and answers nothing.
//
// Main thread; Raycast and RaycastTest may also run on jobs while no step runs (they use no
// shared buffer, and skip the transform push off the main thread).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Modules/Physics/Records/RaycastHit.h"
#include "PlatformLayers/PhysicsEngine/Actors/PhysicsEngineActors.h"

namespace morix
{
struct Ray;

// What the queries read of their owner, live: its three query settings and its transform push.
// The owner (the physics manager) keeps the values and outlives the query.
struct PhysicsQueryOwner
{
    const bool* queriesHitTriggers;
    const bool* queriesHitBackfaces;
    const bool* autoSyncTransforms;
    void (*syncTransforms)(void* owner);
    void* owner;
};

class PhysicsQuery
{
public:
    static constexpr uint32_t kTouchBatch = 128;

    PhysicsQuery(const PhysicsQueryOwner& owner, MemoryLabel label);
    PhysicsQuery(const PhysicsQuery&) = delete;
    PhysicsQuery& operator=(const PhysicsQuery&) = delete;

    // True when any accepted shape lies on the ray within maxDistance.
    bool RaycastTest(const Ray& ray, int32_t mask, PhysicsTriggerOption qti, float maxDistance);
    // The nearest accepted hit; hit is written only on a hit.
    bool Raycast(const Ray& ray, RaycastHit& hit, int32_t mask, PhysicsTriggerOption qti, float maxDistance);
    // Every accepted hit, in the scene's reporting order; the shared result array.
    const dynamic_array<RaycastHit>& RaycastAll(const Ray& ray, int32_t mask, PhysicsTriggerOption qti, float maxDistance);
    // Up to capacity hits written into the caller's storage (the rest untouched); the count.
    int32_t RaycastNonAlloc(const Ray& ray, RaycastHit* hits, int32_t capacity, int32_t mask, PhysicsTriggerOption qti, float maxDistance);

    // Shape casts: the capsule from point 0 to point 1, or the oriented box, moved along the
    // direction over maxDistance (passed unchanged). The first-hit forms drop hits at distance 0
    // (a start in contact); the all-hits and non-allocating forms keep them with point (0, 0, 0).
    bool CapsuleCast(const Vector3f& point0, const Vector3f& point1, float radius, const Vector3f& direction, RaycastHit& hit, int32_t mask,
                     PhysicsTriggerOption qti, float maxDistance);
    const dynamic_array<RaycastHit>& CapsuleCastAll(const Vector3f& point0, const Vector3f& point1, float radius, const Vector3f& direction,
                                                    int32_t mask, PhysicsTriggerOption qti, float maxDistance);
    int32_t CapsuleCastNonAlloc(const Vector3f& point0, const Vector3f& point1, float radius, const Vector3f& direction, RaycastHit* hits,
                                int32_t capacity, int32_t mask, PhysicsTriggerOption qti, float maxDistance);
    bool BoxCast(const Vector3f& centre, const Vector3f& halfExtents, const Vector3f& direction, const Quaternionf& orientation,
                 RaycastHit& hit, int32_t mask, PhysicsTriggerOption qti, float maxDistance);
    const dynamic_array<RaycastHit>& BoxCastAll(const Vector3f& centre, const Vector3f& halfExtents, const Vector3f& direction,
                                                const Quaternionf& orientation, int32_t mask, PhysicsTriggerOption qti, float maxDistance);
    int32_t BoxCastNonAlloc(const Vector3f& centre, const Vector3f& halfExtents, const Vector3f& direction, RaycastHit* hits,
                            int32_t capacity, const Quaternionf& orientation, int32_t mask, PhysicsTriggerOption qti, float maxDistance);

    // Every accepted collider overlapping the shape (the shared result array), the same into
    // the caller's storage up to its capacity (the count), or whether any overlaps at all.
    // Capsules run from point 0 to point 1; sphere radii past 2^63 are lowered.
    const dynamic_array<Collider*>& OverlapSphere(const Vector3f& centre, float radius, int32_t mask, PhysicsTriggerOption qti);
    int32_t OverlapSphereNonAlloc(const Vector3f& centre, float radius, Collider** colliders, int32_t capacity, int32_t mask,
                                  PhysicsTriggerOption qti);
    bool CheckSphere(const Vector3f& centre, float radius, int32_t mask, PhysicsTriggerOption qti);
    const dynamic_array<Collider*>& OverlapBox(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation,
                                               int32_t mask, PhysicsTriggerOption qti);
    int32_t OverlapBoxNonAlloc(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation, Collider** colliders,
                               int32_t capacity, int32_t mask, PhysicsTriggerOption qti);
    bool CheckBox(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation, int32_t mask,
                  PhysicsTriggerOption qti);
    const dynamic_array<Collider*>& OverlapCapsule(const Vector3f& point0, const Vector3f& point1, float radius, int32_t mask,
                                                   PhysicsTriggerOption qti);
    int32_t OverlapCapsuleNonAlloc(const Vector3f& point0, const Vector3f& point1, float radius, Collider** colliders, int32_t capacity,
                                   int32_t mask, PhysicsTriggerOption qti);
    bool CheckCapsule(const Vector3f& point0, const Vector3f& point1, float radius, int32_t mask, PhysicsTriggerOption qti);

    // Every accepted collider overlapping the oriented box goes to the callback, once each;
    // nothing is recorded.
    void OverlapBoxCallback(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation, int32_t mask,
                            PhysicsTriggerOption qti, PhysicsOverlapCallback& callback);

    // A body's shapes swept together (each with its own query filter data, so its colliders'
    // ignore pairs apply; the body itself is never hit): the nearest hit, or every hit up to
    // 128. Nothing without an actor.
    bool SweepRigidbody(physx::PxRigidDynamic* actor, const Vector3f& direction, RaycastHit& hit, int32_t mask, PhysicsTriggerOption qti,
                        float maxDistance);
    const dynamic_array<RaycastHit>& SweepRigidbodyAll(physx::PxRigidDynamic* actor, const Vector3f& direction, int32_t mask,
                                                       PhysicsTriggerOption qti, float maxDistance);

    // The point of the collider (placed at position and rotation) nearest to point; the point
    // itself when inside, without a shape, or for a refused kind (wheel, terrain, concave mesh:
    // refused with a warning).
    Vector3f ClosestPoint(const Collider& collider, const Vector3f& point, const Vector3f& position, const Quaternionf& rotation);
    // True when the two placed colliders overlap; direction (moving A out) and distance are
    // written whenever both have shapes, and left as they were otherwise.
    bool ComputePenetration(const Collider& colliderA, const Vector3f& positionA, const Quaternionf& rotationA, const Collider& colliderB,
                            const Vector3f& positionB, const Quaternionf& rotationB, Vector3f& direction, float& distance);

    // The texture coordinate under a hit: for a mesh collider, the triangle's corners of the
    // second set when channel 1 asks for it and the mesh has it, else of the first, weighted by
    // the barycentric u, v; (0, 0) without the first set, for a set not stored as two or more
    // floats or a mesh whose vertices are not in memory. For a terrain collider, the point's
    // place over the terrain's extent along x and z. (0, 0) for anything else.
    static Vector2f CalculateRaycastTexCoord(const Collider* collider, const Vector2f& uv, const Vector3f& point, int32_t faceIndex,
                                             int32_t channel);

    // Read by tests: the touch buffers and result arrays.
    const dynamic_array<physx::PxSweepHit>& GetSweepTouches() const { return m_SweepTouches; }
    const dynamic_array<physx::PxRaycastHit>& GetRaycastTouches() const { return m_RaycastTouches; }
    const dynamic_array<physx::PxOverlapHit>& GetOverlapTouches() const { return m_OverlapTouches; }
    const dynamic_array<RaycastHit>& GetHitResults() const { return m_HitResults; }
    const dynamic_array<Collider*>& GetColliderResults() const { return m_ColliderResults; }

    // The resolved hit-triggers flag and the default hit flags (with back faces when asked).
    bool HitsTriggers(PhysicsTriggerOption qti) const;
    physx::PxHitFlags DefaultHitFlags() const;

private:
    // Pushes transforms when automatic sync is on; false (after an error) while another query
    // is delivering into the shared buffers.
    bool BeginSharedQuery();
    void SyncIfAutomatic();
    bool SweepFirst(const physx::PxGeometry& geometry, const physx::PxTransform& pose, const Vector3f& direction, RaycastHit& hit,
                    int32_t mask, PhysicsTriggerOption qti, float maxDistance);
    const dynamic_array<RaycastHit>& SweepAll(const physx::PxGeometry& geometry, const physx::PxTransform& pose, const Vector3f& direction,
                                              int32_t mask, PhysicsTriggerOption qti, float maxDistance);
    int32_t SweepInto(const physx::PxGeometry& geometry, const physx::PxTransform& pose, const Vector3f& direction, RaycastHit* hits,
                      int32_t capacity, int32_t mask, PhysicsTriggerOption qti, float maxDistance);
    const dynamic_array<Collider*>& OverlapAll(const physx::PxGeometry& geometry, const physx::PxTransform& pose, int32_t mask,
                                               PhysicsTriggerOption qti);
    int32_t OverlapInto(const physx::PxGeometry& geometry, const physx::PxTransform& pose, Collider** colliders, int32_t capacity,
                        int32_t mask, PhysicsTriggerOption qti);
    bool OverlapAny(const physx::PxGeometry& geometry, const physx::PxTransform& pose, int32_t mask, PhysicsTriggerOption qti);

    PhysicsQueryOwner m_Owner;
    dynamic_array<physx::PxSweepHit> m_SweepTouches;
    dynamic_array<physx::PxRaycastHit> m_RaycastTouches;
    dynamic_array<physx::PxOverlapHit> m_OverlapTouches;
    dynamic_array<Collider*> m_ColliderResults;
    dynamic_array<RaycastHit> m_HitResults;
    bool m_Delivering = false;
};
} // namespace morix
