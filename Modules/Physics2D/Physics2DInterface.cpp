/*
 * Fills a table of function pointers through which code outside the module reaches 2D physics.
 * Functions that need the world or the settings fetch them afresh at each call instead of keeping
 * a pointer, so the table stays usable while the world comes and goes. Components arrive as the
 * base type and are checked before the cast to a body or collider. Forces bypass the world object
 * and go straight into the solver bodies' sums, while rays and particle work are handed to the
 * query classes.
 */
#include "Modules/Physics2D/Physics2DInterface.h"

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector2.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Modules/Physics2D/Bodies/Collider2D.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Contacts/CollisionObjects2D.h"
#include "Modules/Physics2D/Queries/ParticleCollision2D.h"
#include "Modules/Physics2D/Queries/PhysicsQuery2D.h"
#include "Modules/Physics2D/Settings/Physics2DSettings.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/World/Physics2DWorld.h"

namespace morix
{
namespace
{
// A null pointer and a component of another class both give null, so callers need a single test.
Rigidbody2D* AsRigidbody(Component* component)
{
    return component != nullptr && component->IsDerivedFrom(Rigidbody2D::GetStaticTypeRecord()) ? static_cast<Rigidbody2D*>(component)
                                                                                                : nullptr;
}

void AutoSimulate()
{
    if (Physics2DWorld* world = GetPhysics2DWorld())
        world->AutoSimulate();
}

void InterpolatePoses()
{
    if (Physics2DWorld* world = GetPhysics2DWorld())
        world->InterpolatePoses();
}

// The forces act in the next solver step; records of bodies that are not dynamic are skipped.
void ApplyForcesAtPoints(const dynamic_array<ForceAtPoint2D>& forces)
{
    for (const ForceAtPoint2D& record : forces)
    {
        Rigidbody2D* rigidbody = AsRigidbody(record.rigidbody);
        b2Body* body = rigidbody != nullptr ? rigidbody->GetBody() : nullptr;
        if (body == nullptr || body->GetType() != b2_dynamicBody)
            continue;
        // Woken first, because the solver leaves sleeping bodies out of its step and the force
        // would not move them.
        body->SetAwake(true);
        const b2Vec2& centre = body->GetWorldCenter();
        // Added rather than assigned, so several records for one body sum up until the solver step
        // uses them.
        body->m_force.x += record.force.x;
        body->m_force.y += record.force.y;
        // The z part of the cross product of lever arm and force. With the centre at (1, 1), a
        // force (0, 10) at (3, 1) adds 2 * 10 - 0 * 0 = 20, a counter-clockwise turn.
        body->m_torque += (record.point.x - centre.x) * record.force.y - (record.point.y - centre.y) * record.force.x;
    }
}

void GetRigidbodyVelocity(Vector2f& velocity, Component& component)
{
    const Rigidbody2D* rigidbody = AsRigidbody(&component);
    velocity = rigidbody != nullptr ? rigidbody->GetVelocity() : Vector2f();
}

bool IsRigidbodyKinematic(Component& component)
{
    const Rigidbody2D* rigidbody = AsRigidbody(&component);
    return rigidbody != nullptr && rigidbody->GetBodyType() == kRigidbodyType2DKinematic;
}

void SyncTransformsIfAuto()
{
    if (Physics2DWorld* world = GetPhysics2DWorld())
        world->SyncTransformsIfAuto();
}

void SetAutoSyncTransforms(bool on)
{
    if (Physics2DSettings* settings = GetPhysics2DSettings())
        settings->SetAutoSyncTransforms(on);
}

bool GetAutoSyncTransforms()
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    // Without a settings object the answer is true.
    return settings == nullptr || settings->GetAutoSyncTransforms();
}

// Any thread while automatic synchronisation is off: the query reads the world only.
bool GetRayIntersection(const PhysicsRay& ray, int32_t layerMask, PhysicsRayHit& hit, float distance)
{
    RaycastHit2D found;
    // One result slot is offered, so a count of 1 means a hit; on a miss the caller's hit keeps
    // its old contents.
    if (PhysicsQuery2D::GetRayIntersection(ray.origin, ray.direction, layerMask, nullptr, &found, 1, distance) != 1)
        return false;
    const float length = Magnitude(ray.direction);
    const Vector3f unit = length > 0.0f ? ray.direction / length : Vector3f(0.0f, 0.0f, 0.0f);
    // The 2D result has no z, so it is rebuilt along the ray: origin z -10, direction (0, 0, 2)
    // and distance 4 give unit z 1 and a hit at z -6. A zero direction leaves the origin's z.
    hit.point = Vector3f(found.point.x, found.point.y, ray.origin.z + unit.z * found.distance);
    hit.normal = Vector3f(found.normal.x, found.normal.y, 0.0f);
    hit.distance = found.distance;
    hit.collider = found.collider;
    return true;
}

// The hit collider's attached body's game object, else the collider's own.
GameObject* GetHitGameObject(const PhysicsRayHit& hit)
{
    Component* component = hit.collider;
    if (component == nullptr || !component->IsDerivedFrom(Collider2D::GetStaticTypeRecord()))
        return nullptr;
    const Rigidbody2D* rigidbody = static_cast<Collider2D*>(component)->GetAttachedRigidbody(false);
    if (rigidbody != nullptr && rigidbody->GetGameObjectPtr() != nullptr)
        return rigidbody->GetGameObjectPtr();
    return component->GetGameObjectPtr();
}

// The particle modules' argument records (Physics2DParticleRecords.h); any thread.
void ParticleWorldCollision(const void* arguments)
{
    // The cast cannot check what the pointer refers to; the caller must pass the record type that
    // belongs to this slot.
    if (arguments != nullptr)
        ParticleCollision2D::CollideParticles(*static_cast<const ParticleWorldCollisionArguments*>(arguments));
}

void ParticleTriggerTest(const void* arguments)
{
    if (arguments != nullptr)
        ParticleCollision2D::TestParticleTriggers(*static_cast<const ParticleTriggerArguments*>(arguments));
}

void EmptyHook() {}

Physics2DModuleInterface MakeInterface()
{
    Physics2DModuleInterface record;
    record.AutoSimulate = &AutoSimulate;
    record.InterpolatePoses = &InterpolatePoses;
    record.CreateCollision2D = &CreateCollision2D;
    record.GetRayIntersection = &GetRayIntersection;
    record.GetHitGameObject = &GetHitGameObject;
    record.ParticleWorldCollision = &ParticleWorldCollision;
    record.ParticleTriggerTest = &ParticleTriggerTest;
    record.ApplyForcesAtPoints = &ApplyForcesAtPoints;
    record.GetRigidbodyVelocity = &GetRigidbodyVelocity;
    record.IsRigidbodyKinematic = &IsRigidbodyKinematic;
    record.SyncTransforms = &SyncTransformsIfAuto;
    record.SetAutoSyncTransforms = &SetAutoSyncTransforms;
    record.GetAutoSyncTransforms = &GetAutoSyncTransforms;
    record.EmptyHook = &EmptyHook;
    return record;
}
} // namespace

const Physics2DModuleInterface& GetPhysics2DWorldInterface()
{
    // Built on the first call, and C++ runs that initialisation once even if threads race to it.
    // The reference stays good until the program's static objects are destroyed.
    static const Physics2DModuleInterface s_Interface = MakeInterface();
    return s_Interface;
}
} // namespace morix
