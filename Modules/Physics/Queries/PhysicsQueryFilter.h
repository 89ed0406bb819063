#pragma once
// PhysicsQueryFilter: the pre-filter every scene query installs. A shape is passed over when
// its actor is the ignored one, when it is a trigger and triggers are not wanted, when its body
// has collision detection off, when the query's own collider (filter words 1 and 3) ignores the
// shape's collider, or when its layer is not in the mask; any other shape counts as the
// filter's hit type. The post-filter passes only hits at a distance above 0 (a ray starting
// inside a shape is no hit of it).
//
// Runs inside the query on the calling thread; reads collider and body state only.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "PlatformLayers/PhysicsEngine/Actors/PhysicsEngineActors.h"

namespace morix
{
class PhysicsQueryFilter : public physx::PxQueryFilterCallback
{
public:
    PhysicsQueryFilter(physx::PxQueryHitType::Enum hitType, const physx::PxRigidActor* ignoredActor, uint32_t layerMask, bool hitTriggers)
        : m_HitType(hitType)
        , m_IgnoredActor(ignoredActor)
        , m_LayerMask(layerMask)
        , m_HitTriggers(hitTriggers)
    {
    }

    // The pre-filter's rules without the hit type: true when the shape may be reported.
    bool Accepts(const physx::PxFilterData& queryData, const physx::PxShape& shape, const physx::PxRigidActor* actor) const;
    physx::PxQueryHitType::Enum PreFilter(const physx::PxFilterData& queryData, const physx::PxShape* shape,
                                          const physx::PxRigidActor* actor, physx::PxHitFlags& hitFlags);

    physx::PxQueryHitType::Enum preFilter(const physx::PxFilterData& queryData, const physx::PxShape* shape,
                                          const physx::PxRigidActor* actor, physx::PxHitFlags& hitFlags) override
    {
        return PreFilter(queryData, shape, actor, hitFlags);
    }
    physx::PxQueryHitType::Enum postFilter(const physx::PxFilterData& queryData, const physx::PxQueryHit& hit) override;

protected:
    physx::PxQueryHitType::Enum m_HitType;
    const physx::PxRigidActor* m_IgnoredActor;
    uint32_t m_LayerMask;
    bool m_HitTriggers;
};

// The pre-filter of a gathering overlap: every shape the rules accept (and a hit type other
// than none) is filed as {actor, shape, face -1} into the height-field list or the list of the
// other shapes while that list holds fewer than its capacity, and the scene is told none, so
// the query itself reports nothing. The lists belong to the caller.
class CollectingQueryFilter : public PhysicsQueryFilter
{
public:
    CollectingQueryFilter(physx::PxQueryHitType::Enum hitType, uint32_t layerMask, bool hitTriggers, size_t capacity,
                          dynamic_array<physx::PxOverlapHit>& heightFields, dynamic_array<physx::PxOverlapHit>& others)
        : PhysicsQueryFilter(hitType, nullptr, layerMask, hitTriggers)
        , m_Capacity(capacity)
        , m_HeightFields(heightFields)
        , m_Others(others)
    {
    }

    physx::PxQueryHitType::Enum preFilter(const physx::PxFilterData& queryData, const physx::PxShape* shape,
                                          const physx::PxRigidActor* actor, physx::PxHitFlags& hitFlags) override;

private:
    size_t m_Capacity;
    dynamic_array<physx::PxOverlapHit>& m_HeightFields;
    dynamic_array<physx::PxOverlapHit>& m_Others;
};
} // namespace morix
