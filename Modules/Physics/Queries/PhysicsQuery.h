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
// Main thread.

#include <cstdint>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Memory/MemoryLabel.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Modules/Physics/Queries/RaycastHit.h"
#include "PlatformLayers/PhysicsEngine/PhysicsEngine.h"

namespace morix
{
class PhysicsManager;
struct Ray;

class PhysicsQuery
{
public:
    static constexpr uint32_t kTouchBatch = 128;

    PhysicsQuery(PhysicsManager& manager, MemoryLabel label);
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

    // Read by tests: the touch buffers and result arrays.
    const dynamic_array<physx::PxSweepHit>& GetSweepTouches() const { return m_SweepTouches; }
    const dynamic_array<physx::PxRaycastHit>& GetRaycastTouches() const { return m_RaycastTouches; }
    const dynamic_array<physx::PxOverlapHit>& GetOverlapTouches() const { return m_OverlapTouches; }
    const dynamic_array<RaycastHit>& GetHitResults() const { return m_HitResults; }

    // The resolved hit-triggers flag and the default hit flags (with back faces when asked).
    bool HitsTriggers(PhysicsTriggerOption qti) const;
    physx::PxHitFlags DefaultHitFlags() const;

private:
    // Pushes transforms when automatic sync is on; false (after an error) while another query
    // is delivering into the shared buffers.
    bool BeginSharedQuery();
    void SyncIfAutomatic();

    PhysicsManager& m_Manager;
    dynamic_array<physx::PxSweepHit> m_SweepTouches;
    dynamic_array<physx::PxRaycastHit> m_RaycastTouches;
    dynamic_array<physx::PxOverlapHit> m_OverlapTouches;
    dynamic_array<Collider*> m_ColliderResults;
    dynamic_array<RaycastHit> m_HitResults;
    bool m_Delivering = false;
};
} // namespace morix
