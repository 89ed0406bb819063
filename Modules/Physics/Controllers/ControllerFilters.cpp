/*
 * Decides what a moving character controller collides with. The engine calls preFilter for shapes
 * a sweep meets and filter for pairs of controllers. Both put the layers to the collision matrix
 * first and then ask one collider whether it ignores the other, so a change to either helper
 * affects both kinds of collision. Where an owner or a matrix row is missing, the answer falls to
 * colliding.
 */
#include "Modules/Physics/Controllers/ControllerFilters.h"

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics/Colliders/Collider.h"
#include "Modules/Physics/Controllers/CharacterController.h"
#include "Modules/Physics/Manager/PhysicsManager.h"

namespace morix
{
namespace
{
ControllerControllerFilter s_ControllerFilter;

const Collider* ColliderOf(const physx::PxFilterData& data) { return Collider::ColliderFromFilterWords(data.word1, data.word3); }

bool CollidersIgnoreEachOther(const Collider* a, const Collider* b) { return a != nullptr && b != nullptr && a->IsIgnoringCollision(*b); }

const Transform* TransformOf(const Collider* collider)
{
    return collider != nullptr && collider->GetGameObjectPtr() != nullptr ? collider->GetGameObject().QueryTransform() : nullptr;
}
} // namespace

bool LayersIgnoreEachOther(uint32_t layer0, uint32_t layer1)
{
    const PhysicsManager* manager = GetPhysicsManager();
    // Only layer0's row is read, so that row must exist, and swapping the arguments reads a
    // different one.
    if (manager == nullptr || layer0 >= static_cast<uint32_t>(PhysicsManager::kLayerCount) ||
        layer1 >= static_cast<uint32_t>(PhysicsManager::kLayerCount) || manager->GetLayerCollisionMatrix().size() <= layer0)
        return false;
    // A set bit means the layers collide. With layer1 9 and a row of 0xFFFFFDFF, 1u << 9 is 0x200,
    // the AND gives 0 and the layers ignore each other.
    return (manager->GetLayerCollisionMatrix()[layer0] & (1u << layer1)) == 0;
}

physx::PxQueryHitType::Enum ControllerQueryFilter::preFilter(const physx::PxFilterData& filterData, const physx::PxShape* shape,
                                                             const physx::PxRigidActor*, physx::PxHitFlags&)
{
    if (shape == m_OwnShape)
        return physx::PxQueryHitType::eNONE;
    if (shape == nullptr)
        return physx::PxQueryHitType::eBLOCK;
    const physx::PxFilterData other = shape->getQueryFilterData();
    const Collider* own = ColliderOf(filterData);
    const Collider* hit = ColliderOf(other);
    // The layer sits in the low byte of word0, so the other bits are masked off: 0x105 gives layer
    // 5.
    if (LayersIgnoreEachOther(filterData.word0 & 0xFFu, other.word0 & 0xFFu) || CollidersIgnoreEachOther(own, hit))
        return physx::PxQueryHitType::eNONE;
    // The controller's own hierarchy below it never blocks it.
    const Transform* ownTransform = TransformOf(own);
    const Transform* hitTransform = TransformOf(hit);
    // A collider without a game object has no transform here and goes on to block.
    if (ownTransform != nullptr && hitTransform != nullptr && (hitTransform == ownTransform || hitTransform->IsChildOf(*ownTransform)))
        return physx::PxQueryHitType::eNONE;
    return physx::PxQueryHitType::eBLOCK;
}

physx::PxQueryHitType::Enum ControllerQueryFilter::postFilter(const physx::PxFilterData&, const physx::PxQueryHit&)
{
    return physx::PxQueryHitType::eBLOCK;
}

bool ControllerControllerFilter::filter(const physx::PxController& a, const physx::PxController& b)
{
    const CharacterController* first = static_cast<const CharacterController*>(a.getUserData());
    const CharacterController* second = static_cast<const CharacterController*>(b.getUserData());
    if (first == nullptr || second == nullptr || first->GetGameObjectPtr() == nullptr || second->GetGameObjectPtr() == nullptr)
        return true;
    if (LayersIgnoreEachOther(first->GetGameObject().GetLayer(), second->GetGameObject().GetLayer()))
        return false;
    const physx::PxShape* shapeA = first->GetShape();
    const physx::PxShape* shapeB = second->GetShape();
    // The shapes carry a layer in their own filter data, and either source can keep the pair
    // apart.
    if (shapeA != nullptr && shapeB != nullptr &&
        LayersIgnoreEachOther(shapeA->getQueryFilterData().word0 & 0xFFu, shapeB->getQueryFilterData().word0 & 0xFFu))
        return false;
    // Only the first controller is asked, and true means that the two collide.
    return !CollidersIgnoreEachOther(first, second);
}

ControllerControllerFilter& GetControllerControllerFilter() { return s_ControllerFilter; }
} // namespace morix
