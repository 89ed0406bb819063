#pragma once
// ControllerHitReport: the one hit report of every character controller. While a controller
// moves, each shape or controller it touches becomes a pending record, but only when the moving
// controller's game object has a component that handles "OnControllerColliderHit". The move
// takes the records out afterwards (a move started from a hit handler collects its own). The
// report only records: the controller pushes nothing it touches. Main thread.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector3.h"
#include "PlatformLayers/PhysicsEngine/Controllers/PhysicsEngineControllers.h"

namespace morix
{
class Collider;

struct ControllerHitRecord
{
    Collider* collider = nullptr; // the hit shape's collider, or the other CharacterController
    Vector3f point;
    Vector3f normal;
    Vector3f moveDirection;
    float moveLength = 0.0f;
};

class ControllerHitReport final : public physx::PxUserControllerHitReport
{
public:
    void onShapeHit(const physx::PxControllerShapeHit& hit) override;
    void onControllerHit(const physx::PxControllersHit& hit) override;
    void onObstacleHit(const physx::PxControllerObstacleHit& hit) override;

    // Hands the pending records over; the report starts a new empty list.
    void TakeRecords(dynamic_array<ControllerHitRecord>& out);
    size_t PendingCount() const { return m_Records.size(); }

private:
    void Append(const physx::PxControllerHit& hit, Collider* collider);

    dynamic_array<ControllerHitRecord> m_Records{kMemPhysics};
};

ControllerHitReport& GetControllerHitReport();
} // namespace morix
