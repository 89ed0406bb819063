/*
 * Fills a table of function pointers with adapters that pass particle and ray queries from other
 * subsystems to the current PhysicsManager, then publishes that table. CreatePhysicsQueryInterface
 * must run before the table can be reached, and DestroyPhysicsQueryInterface withdraws it before
 * freeing it. The adapters that read the scene for particles and rays first go through
 * ManagerForRead, so they answer as if nothing was hit while there is no manager or a step runs.
 * The box overlap is placed in a separate table that the caller supplies.
 */
#include "Modules/Physics/Manager/PhysicsQueryInterface.h"

#include <atomic>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Ray.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Managers/PhysicsParticleRecords.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Colliders/Collider.h"
#include "Modules/Physics/Manager/PhysicsManager.h"
#include "Modules/Physics/Module/PhysicsModule.h"
#include "Modules/Physics/Queries/ParticleCollision.h"
#include "Modules/Physics/Queries/PhysicsQuery.h"

namespace morix
{
namespace
{
// Owned here from creation to destruction; a non-null value also means that the table has been
// created.
PhysicsQueryModuleInterface* s_QueryInterface = nullptr;
// Atomic because jobs on several threads may reach it together. It is not cleared again, so the
// error appears once and not for each refused query.
std::atomic<bool> s_ReportedReadDuringStep{false};

// A read from a job while the step moves bodies would see a changing scene. It does not wait
// for the step: the waiting job might hold the very worker the step's tasks need.
PhysicsManager* ManagerForRead()
{
    // A missing manager and a manager in mid-step both come back as null, so callers need a single
    // check.
    PhysicsManager* manager = GetPhysicsManager();
    if (manager == nullptr || !manager->IsInSimulation())
        return manager;
    // exchange returns the former value, so of several jobs arriving together only the first sees
    // false and logs.
    if (!s_ReportedReadDuringStep.exchange(true))
        MORIX_LOG_ERROR("Physics queries cannot run while the physics step runs; they answer nothing.");
    return nullptr;
}

void InterfaceCollideParticles(const ParticleStepTime& stepTime, const ParticleSegmentGroup* blocks, size_t blockCount,
                               int32_t particleCount, const ParticleCollisionParameters& parameters,
                               dynamic_array<ParticleCollisionHit>& hits, dynamic_array<ParticleRigidbodyForce>& forces)
{
    // A non-null scene implies a non-null manager, which is why the call below uses the manager
    // unchecked. On the early return hits and forces stay as the caller passed them.
    PhysicsManager* manager = ManagerForRead();
    const physx::PxScene* scene = manager != nullptr ? GetPhysicsScene() : nullptr;
    if (scene == nullptr)
        return;
    ParticleCollision::CollideParticles(*scene, manager->GetQueriesHitTriggers(), stepTime, blocks, blockCount, particleCount, parameters,
                                        hits, forces);
}

void InterfaceApplyParticleForces(const dynamic_array<ParticleRigidbodyForce>& forces) { ParticleCollision::ApplyParticleForces(forces); }

void InterfaceTestParticlesAgainstColliders(ParticleTriggerGroup* blocks, size_t blockCount, Component* const* colliders,
                                            size_t colliderCount)
{
    if (ManagerForRead() == nullptr || colliders == nullptr)
        return;
    // The caller's list may hold other components; only colliders take part.
    dynamic_array<Collider*> listed(kMemTempAlloc);
    listed.reserve(colliderCount);
    for (size_t i = 0; i < colliderCount; ++i)
    {
        Component* component = colliders[i];
        // Pushes null for an entry that does not qualify, so positions still match the caller's
        // list: a collider, a light and a null become a collider, null and null, with size 3.
        listed.push_back(component != nullptr && component->IsDerivedFrom(Collider::GetStaticTypeRecord())
                             ? static_cast<Collider*>(component)
                             : nullptr);
    }
    ParticleCollision::TestParticlesAgainstColliders(blocks, blockCount, listed.data(), listed.size());
}

void ToInterfaceHit(const RaycastHit& hit, PhysicsRayHit& out)
{
    out.point = hit.point;
    out.normal = hit.normal;
    out.faceID = hit.faceID;
    out.distance = hit.distance;
    out.u = hit.u;
    out.v = hit.v;
    out.collider = hit.collider;
}

bool InterfaceRaycast(const PhysicsRay& ray, int32_t layerMask, PhysicsTriggerOption triggers, PhysicsRayHit& hit, float maxDistance)
{
    PhysicsManager* manager = ManagerForRead();
    if (manager == nullptr)
        return false;
    // The search fills a local result, so the caller's hit keeps its old contents when the ray
    // misses.
    RaycastHit found;
    if (!manager->GetPhysicsQuery().Raycast(Ray(ray.origin, ray.direction), found, layerMask, triggers, maxDistance))
        return false;
    ToInterfaceHit(found, hit);
    return true;
}

void InterfaceRaycastAll(const PhysicsRay& ray, int32_t layerMask, PhysicsTriggerOption triggers, dynamic_array<PhysicsRayHit>& hits,
                         float maxDistance)
{
    PhysicsManager* manager = ManagerForRead();
    if (manager == nullptr)
        return;
    const dynamic_array<RaycastHit>& found =
        manager->GetPhysicsQuery().RaycastAll(Ray(ray.origin, ray.direction), layerMask, triggers, maxDistance);
    if (found.empty())
        return;
    // The loop appends, so entries already in the caller's list stay. The reserve counts the new
    // hits alone, which covers a list that arrives empty.
    if (hits.capacity() < found.size())
        hits.reserve(found.size());
    for (const RaycastHit& hit : found)
        ToInterfaceHit(hit, hits.emplace_back());
}

void InterfaceOverlapBox(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation, int32_t layerMask,
                         int32_t triggerInteraction, PhysicsOverlapCallback& callback)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->GetPhysicsQuery().OverlapBoxCallback(centre, halfExtents, orientation, layerMask,
                                                      static_cast<PhysicsTriggerOption>(triggerInteraction), callback);
}

GameObject* InterfaceGetHitGameObject(const PhysicsRayHit& hit)
{
    if (hit.collider == nullptr)
        return nullptr;
    const Collider* collider = static_cast<const Collider*>(hit.collider);
    // The body's object wins over the collider's own: for a collider on a child object attached to
    // a body on the parent, the parent is returned. Without a body, or with a body that has no
    // object, the collider's object is the answer.
    if (const Rigidbody* body = collider->GetAttachedRigidbody(); body != nullptr && body->GetGameObjectPtr() != nullptr)
        return body->GetGameObjectPtr();
    return collider->GetGameObjectPtr();
}
} // namespace

void CreatePhysicsQueryInterface()
{
    if (s_QueryInterface != nullptr)
        return;
    s_QueryInterface = MORIX_NEW(PhysicsQueryModuleInterface, kMemPhysics);
    s_QueryInterface->CollideParticles = &InterfaceCollideParticles;
    s_QueryInterface->ApplyParticleForces = &InterfaceApplyParticleForces;
    s_QueryInterface->TestParticlesAgainstColliders = &InterfaceTestParticlesAgainstColliders;
    s_QueryInterface->Raycast = &InterfaceRaycast;
    s_QueryInterface->RaycastAll = &InterfaceRaycastAll;
    s_QueryInterface->GetHitGameObject = &InterfaceGetHitGameObject;
    // Published only after the slots above are filled, so nobody can fetch a half-filled table.
    SetPhysicsQueryInterface(s_QueryInterface);
}

void InstallQueryInterfaceSlots(PhysicsModuleInterface& physics) { physics.OverlapBox = &InterfaceOverlapBox; }

void DestroyPhysicsQueryInterface()
{
    // Withdraws the table before it is freed, but only if it is still the published one; a table
    // installed by someone else stays in place.
    if (GetPhysicsQueryInterface() == s_QueryInterface)
        SetPhysicsQueryInterface(nullptr);
    MORIX_DELETE(s_QueryInterface, kMemPhysics);
    // Lets a later CreatePhysicsQueryInterface build a new table.
    s_QueryInterface = nullptr;
}
} // namespace morix
