/*
 * Decides which shapes a scene query may report. Both pre-filters run the shared Accepts rules
 * first; the plain one then answers with the stored hit type, while the collecting one files the
 * shape in a caller's list and answers none. The post-filter sees a hit only after its distance is
 * known, so the distance test sits there.
 */
#include "Modules/Physics/Queries/PhysicsQueryFilter.h"

#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Colliders/Collider.h"

namespace morix
{
bool PhysicsQueryFilter::Accepts(const physx::PxFilterData& queryData, const physx::PxShape& shape, const physx::PxRigidActor* actor) const
{
    // A null ignored actor means nothing is ignored, so a null actor must not count as a match.
    if (actor == m_IgnoredActor && actor != nullptr)
        return false;
    if (!m_HitTriggers && shape.getFlags().isSet(physx::PxShapeFlag::eTRIGGER_SHAPE))
        return false;
    // Only a dynamic actor's userData is read as a Rigidbody; static actors skip this rule.
    if (actor != nullptr && actor->is<physx::PxRigidDynamic>() != nullptr && actor->userData != nullptr &&
        !static_cast<const Rigidbody*>(actor->userData)->GetDetectCollisions())
        return false;
    const physx::PxFilterData shapeData = shape.getQueryFilterData();
    // Only a query that carries a collider (a body sweep) honours ignore pairs.
    if (const Collider* own = Collider::ColliderFromFilterWords(queryData.word1, queryData.word3))
        if (const Collider* other = Collider::ColliderFromFilterWords(shapeData.word1, shapeData.word3);
            other != nullptr && own->IsIgnoringCollision(*other))
            return false;
    // The layer is the low byte of word0, so it can reach 255. The range test must come before the
    // shift, since shifting a 32-bit value by 32 or more is undefined. Layer 5 passes when the
    // mask has 0x20.
    const uint32_t layer = shapeData.word0 & 0xFFu;
    return layer < 32 && (m_LayerMask & (1u << layer)) != 0;
}

physx::PxQueryHitType::Enum PhysicsQueryFilter::PreFilter(const physx::PxFilterData& queryData, const physx::PxShape* shape,
                                                          const physx::PxRigidActor* actor, physx::PxHitFlags&)
{
    if (shape == nullptr || !Accepts(queryData, *shape, actor))
        return physx::PxQueryHitType::eNONE;
    return m_HitType;
}

physx::PxQueryHitType::Enum PhysicsQueryFilter::postFilter(const physx::PxFilterData&, const physx::PxQueryHit& hit)
{
    return static_cast<const physx::PxLocationHit&>(hit).distance > 0.0f ? m_HitType : physx::PxQueryHitType::eNONE;
}

physx::PxQueryHitType::Enum CollectingQueryFilter::preFilter(const physx::PxFilterData& queryData, const physx::PxShape* shape,
                                                             const physx::PxRigidActor* actor, physx::PxHitFlags&)
{
    if (shape == nullptr || m_HitType == physx::PxQueryHitType::eNONE || !Accepts(queryData, *shape, actor))
        return physx::PxQueryHitType::eNONE;
    dynamic_array<physx::PxOverlapHit>& list = shape->getGeometryType() == physx::PxGeometryType::eHEIGHTFIELD ? m_HeightFields : m_Others;
    // The capacity applies to each list separately; once a list is full, further shapes for it are
    // dropped without a signal.
    if (list.size() < m_Capacity)
    {
        physx::PxOverlapHit& record = list.emplace_back();
        record.actor = const_cast<physx::PxRigidActor*>(actor);
        record.shape = const_cast<physx::PxShape*>(shape);
        record.faceIndex = 0xFFFFFFFFu;
    }
    return physx::PxQueryHitType::eNONE;
}
} // namespace morix
