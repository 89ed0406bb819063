#pragma once
// The filters of a character controller's moves.
//
// ControllerQueryFilter (one per controller, the sweeps' pre-filter): the controller's own shape
// and colliders its game object's transform or descendants hold pass through; so do colliders
// on layers the collision matrix keeps apart from the controller's, and colliders the
// controller ignores. Everything else blocks.
//
// ControllerControllerFilter (one for all): two controllers collide unless the moving one's
// layer row lacks the other's game-object layer, their shapes' layers ignore each other, or the
// two ignore each other as colliders.
//
// Main thread (the moves run there).

#include "PlatformLayers/PhysicsEngine/Controllers/PhysicsEngineControllers.h"

namespace morix
{
class Collider;

class ControllerQueryFilter final : public physx::PxQueryFilterCallback
{
public:
    void SetOwnShape(const physx::PxShape* shape) { m_OwnShape = shape; }
    const physx::PxShape* GetOwnShape() const { return m_OwnShape; }
    physx::PxQueryHitType::Enum preFilter(const physx::PxFilterData& filterData, const physx::PxShape* shape,
                                          const physx::PxRigidActor* actor, physx::PxHitFlags& queryFlags) override;
    // Not enabled for the moves; it blocks.
    physx::PxQueryHitType::Enum postFilter(const physx::PxFilterData& filterData, const physx::PxQueryHit& hit) override;

private:
    const physx::PxShape* m_OwnShape = nullptr;
};

class ControllerControllerFilter final : public physx::PxControllerFilterCallback
{
public:
    bool filter(const physx::PxController& a, const physx::PxController& b) override;
};

ControllerControllerFilter& GetControllerControllerFilter();
// True when the collision matrix keeps the two layers apart (layers past it never are).
bool LayersIgnoreEachOther(uint32_t layer0, uint32_t layer1);
} // namespace morix
