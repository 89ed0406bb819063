/*
 * Collects what a controller touches during a move, so that the hits can be handled once the move
 * is over. The engine's shape and controller callbacks first ask Listens and then add a record
 * through Append; obstacle hits are dropped. The list is shared by all controllers, so records not
 * fetched with TakeRecords stay in it and mix with those of the next move.
 */
#include "Modules/Physics/Controllers/ControllerHitReport.h"

#include <utility>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/Physics/Colliders/Collider.h"
#include "Modules/Physics/Controllers/CharacterController.h"
#include "Modules/Physics/Records/PhysicsMessages.h"

namespace morix
{
namespace
{
ControllerHitReport s_Report;

// Only a controller whose game object listens collects hits.
bool Listens(const physx::PxController* controller)
{
    const CharacterController* owner = controller != nullptr ? static_cast<const CharacterController*>(controller->getUserData()) : nullptr;
    return owner != nullptr && owner->GetGameObjectPtr() != nullptr &&
           owner->GetGameObject().WillHandleMessage(kOnControllerColliderHitMessage);
}
} // namespace

void ControllerHitReport::Append(const physx::PxControllerHit& hit, Collider* collider)
{
    ControllerHitRecord record;
    record.collider = collider;
    // The engine holds controller positions in double precision; the record narrows them to float.
    record.point = Vector3f(static_cast<float>(hit.worldPos.x), static_cast<float>(hit.worldPos.y), static_cast<float>(hit.worldPos.z));
    record.normal = Vector3f(hit.worldNormal.x, hit.worldNormal.y, hit.worldNormal.z);
    record.moveDirection = Vector3f(hit.dir.x, hit.dir.y, hit.dir.z);
    record.moveLength = hit.length;
    m_Records.push_back(record);
}

void ControllerHitReport::onShapeHit(const physx::PxControllerShapeHit& hit)
{
    if (Listens(hit.controller))
        Append(hit, hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr);
}

void ControllerHitReport::onControllerHit(const physx::PxControllersHit& hit)
{
    // The user data is a void pointer to a CharacterController, so it must be cast to that type
    // before it converts to its Collider base.
    if (Listens(hit.controller))
        Append(hit, hit.other != nullptr ? static_cast<CharacterController*>(hit.other->getUserData()) : nullptr);
}

void ControllerHitReport::onObstacleHit(const physx::PxControllerObstacleHit&) {}

void ControllerHitReport::TakeRecords(dynamic_array<ControllerHitRecord>& out)
{
    // The records move out with their storage: the report keeps none between moves.
    out = std::move(m_Records);
    // A moved-from list is not relied on to be empty or to keep its memory label.
    m_Records = dynamic_array<ControllerHitRecord>(kMemPhysics);
}

ControllerHitReport& GetControllerHitReport() { return s_Report; }
} // namespace morix
