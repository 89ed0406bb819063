/*
 * Answers the solver's question whether two fixtures may form a contact, running its tests in turn
 * and stopping at the first refusal. Colliders come from the fixtures' user data and rigidbodies
 * from the bodies', so those pointers must be null or of exactly these types. No verdict is
 * stored, so a changed layer, mask or ignored pair reaches an existing contact only when its
 * fixtures are filtered again.
 */
#include "Modules/Physics2D/World/Physics2DContactFilter.h"

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/Physics2D/Bodies/Collider2D.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Settings/Physics2DSettings.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"
#include "Modules/Physics2D/World/Physics2DWorld.h"
#include "Modules/Physics2D/World/Physics2DWorldComponentHooks.h"

namespace morix
{
namespace
{
// The flag counts only while the body is kinematic, and a body without an owner gives false.
bool IsFullKinematic(const b2Body& body)
{
    const Rigidbody2D* rigidbody = static_cast<const Rigidbody2D*>(body.GetUserData());
    return body.GetType() == b2_kinematicBody && rigidbody != nullptr && rigidbody->GetUseFullKinematicContacts();
}
} // namespace

bool Physics2DContactFilter::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    const Collider2D* a = static_cast<const Collider2D*>(fixtureA->GetUserData());
    const Collider2D* b = static_cast<const Collider2D*>(fixtureB->GetUserData());
    if (a == nullptr || b == nullptr)
        return b2ContactFilter::ShouldCollide(fixtureA, fixtureB);
    if (!a->GetEnabled() || !b->GetEnabled())
        return false;
    const b2Body& bodyA = *fixtureA->GetBody();
    const b2Body& bodyB = *fixtureB->GetBody();
    // A static body against a plain kinematic one is refused here; if the kinematic one uses full
    // contacts, or either fixture is a sensor, the pair goes on to the tests below.
    if (bodyA.GetType() != b2_dynamicBody && bodyB.GetType() != b2_dynamicBody && !IsFullKinematic(bodyA) && !IsFullKinematic(bodyB) &&
        !fixtureA->IsSensor() && !fixtureB->IsSensor())
        return false;
    // An effector using its collider mask decides in place of the layer matrix.
    const Physics2DSettings* settings = GetPhysics2DSettings();
    if (world_components::UsesColliderMask(*a) || world_components::UsesColliderMask(*b))
    {
        if (!world_components::ShouldCollide(*a, *b))
            return false;
    }
    else if (settings != nullptr && a->GetGameObjectPtr() != nullptr && b->GetGameObjectPtr() != nullptr &&
             settings->GetIgnoreLayerCollision(static_cast<int32_t>(a->GetGameObject().GetLayer()),
                                               static_cast<int32_t>(b->GetGameObject().GetLayer())))
        return false;
    // Both branches above lead here, so an ignored pair is refused even when an effector's mask
    // has accepted it.
    return !m_World.IsIgnoredPair(a->GetInstanceID(), b->GetInstanceID());
}
} // namespace morix
