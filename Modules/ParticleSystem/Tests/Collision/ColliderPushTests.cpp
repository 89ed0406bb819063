// World-colliding particles push a dynamic body of the real 3D and 2D worlds: one pass of the
// collision module at high quality with "collidesWithDynamic" sweeps five particles against a
// box with a Rigidbody (Rigidbody2D), four of them reaching its top face head on or slanted and
// one passing beside it; the pushes the module queued go to the world after the pass, the world
// takes one step, and the body's velocity change beyond that of an untouched twin body (which
// takes away gravity) equals the NumPy model of the pushes (Tests/Fixtures/
// ColliderPushReference.py: the force terms of each multiplier over the particles that reach
// the face, summed, times the step over the mass), for every combination of the three
// multipliers; the count of pushes handed over is the model's.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/ParticleSystem/Collision/CollisionModule.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleTestSupport.h"
#include "Modules/ParticleSystem/Tests/Support/PhysicsTestScopes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr float kStep = 0.02f;

struct PushParticle
{
    Vector3f position;
    Vector3f velocity;
    float size;
};

// The box's top face is y = 0.5 over |x|, |z| <= 1; every start lies a little more than a radius
// above it, so no sweep starts in contact.
const PushParticle kPushParticles[5] = {
    {Vector3f(0.0f, 0.45f, 0.0f), Vector3f(0.0f, -10.0f, 0.0f), 0.2f},
    {Vector3f(0.3f, 0.47f, -0.2f), Vector3f(4.0f, -12.0f, 1.0f), 0.3f},
    {Vector3f(-0.5f, 0.44f, 0.4f), Vector3f(-2.0f, -12.0f, -3.0f), 0.16f},
    {Vector3f(0.6f, 0.49f, 0.5f), Vector3f(1.0f, -10.0f, 0.0f), 0.3f},
    {Vector3f(3.0f, 0.45f, 0.0f), Vector3f(0.0f, -10.0f, 0.0f), 0.2f},
};

// The number of push records each world's application was handed, the real application kept.
size_t s_Handed = 0;
void (*s_Apply3D)(const dynamic_array<ParticleRigidbodyForce>&) = nullptr;
void (*s_Apply2D)(const dynamic_array<ForceAtPoint2D>&) = nullptr;
void Count3D(const dynamic_array<ParticleRigidbodyForce>& forces)
{
    s_Handed += forces.size();
    s_Apply3D(forces);
}
void Count2D(const dynamic_array<ForceAtPoint2D>& forces)
{
    s_Handed += forces.size();
    s_Apply2D(forces);
}

// The worlds' interfaces with the push application counted while it lives.
class CountedPushes
{
public:
    CountedPushes()
    {
        s_Handed = 0;
        if (const PhysicsQueryModuleInterface* previous = m_Interfaces.Previous3D(); previous != nullptr)
        {
            PhysicsQueryModuleInterface counted = *previous;
            s_Apply3D = previous->ApplyParticleForces;
            counted.ApplyParticleForces = &Count3D;
            m_Interfaces.Use3D(counted);
        }
        if (const Physics2DModuleInterface* previous = m_Interfaces.Previous2D(); previous != nullptr)
        {
            Physics2DModuleInterface counted = *previous;
            s_Apply2D = previous->ApplyForcesAtPoints;
            counted.ApplyForcesAtPoints = &Count2D;
            m_Interfaces.Use2D(counted);
        }
    }

private:
    test::ScopedPhysicsInterfaces m_Interfaces;
};

bool Playing() { return true; }

// One fixed step of the 3D world as a playing frame runs it (its position of the frame).
void StepWorld3D()
{
    const ModuleFrameSlots* frame = GetFrameSlotsInterface();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->GetFrameCallback, nullptr);
    const PlayerLoopCallback step = frame->GetFrameCallback(kPlayerLoopPhysicsFixedUpdate);
    ASSERT_NE(step, nullptr);
    ModuleFrameSlots playing = *frame;
    playing.WasPlayingAtFrameStart = &Playing;
    SetFrameSlotsInterface(&playing);
    step();
    SetFrameSlotsInterface(frame);
}

// A dynamic box of the world: scale (2, 1, 2) at x, its collider and body named by class.
GameObject* MakeBody(bool twoD, float x)
{
    GameObject* gameObject = twoD ? CreateGameObject("Pushed2D", "Transform", "BoxCollider2D", "Rigidbody2D", nullptr)
                                  : CreateGameObject("Pushed", "Transform", "BoxCollider", "Rigidbody", nullptr);
    EXPECT_NE(gameObject, nullptr);
    if (gameObject != nullptr)
        gameObject->QueryTransform()->SetLocalPositionRotationScale(Vector3f(x, 0.0f, 0.0f), Quaternionf(0, 0, 0, 1), Vector3f(2.0f, 1.0f, 2.0f));
    return gameObject;
}

Vector3f VelocityOf(bool twoD, GameObject& gameObject)
{
    if (twoD)
    {
        Vector2f velocity;
        Component* body = gameObject.FindComponentOfType(FindTypeByName("Rigidbody2D"));
        if (body != nullptr && GetPhysics2DInterface() != nullptr && GetPhysics2DInterface()->GetRigidbodyVelocity != nullptr)
            GetPhysics2DInterface()->GetRigidbodyVelocity(velocity, *body);
        return Vector3f(velocity.x, velocity.y, 0.0f);
    }
    Component* body = gameObject.FindComponentOfType(FindTypeByName("Rigidbody"));
    if (body == nullptr || GetPhysicsInterface() == nullptr || GetPhysicsInterface()->GetRigidbodyVelocity == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return GetPhysicsInterface()->GetRigidbodyVelocity(*body);
}

// The velocity change of a pushed body beyond its untouched twin's, and the pushes handed over.
struct PushOutcome
{
    Vector3f change;
    size_t handed = 0;
};

PushOutcome PushOnce(bool twoD, bool angle, bool speed, bool size)
{
    PushOutcome outcome;
    GameObject* pushed = MakeBody(twoD, 0.0f);
    GameObject* twin = MakeBody(twoD, 10.0f);
    if (pushed == nullptr || twin == nullptr)
        return outcome;
    if (twoD)
    {
        if (const Physics2DModuleInterface* physics = GetPhysics2DInterface(); physics != nullptr && physics->SyncTransforms != nullptr)
            physics->SyncTransforms();
    }
    else if (const PhysicsModuleInterface* physics = GetPhysicsInterface(); physics != nullptr && physics->SyncTransforms != nullptr)
        physics->SyncTransforms();
    {
        const CountedPushes counted;
        test::ModuleTestSystem system;
        system.Settings().moveWithTransform = kParticleSimulationWorld;
        system.Resize(5);
        ParticleStore& store = system.Store();
        for (size_t i = 0; i < 8; ++i)
        {
            const PushParticle& p = kPushParticles[i < 5 ? i : 0];
            store.Floats(kParticlePositionX)[i] = p.position.x;
            store.Floats(kParticlePositionY)[i] = p.position.y;
            store.Floats(kParticlePositionZ)[i] = p.position.z;
            store.Floats(kParticleVelocityX)[i] = p.velocity.x;
            store.Floats(kParticleVelocityY)[i] = p.velocity.y;
            store.Floats(kParticleVelocityZ)[i] = p.velocity.z;
            store.Floats(kParticleStartSizeX)[i] = p.size;
            store.Floats(kParticleAgePercent)[i] = 10.0f;
            store.Floats(kParticleInvStartLifetime)[i] = 0.2f;
        }
        CollisionModule& collision = system.Modules().collision;
        collision.enabled = true;
        collision.type = kParticleCollisionWorld;
        collision.collisionMode = twoD ? kParticleCollision2D : kParticleCollision3D;
        collision.quality = kParticleCollisionQualityHigh;
        collision.collidesWithDynamic = true;
        collision.colliderForce = 3.0f;
        collision.multiplyColliderForceByCollisionAngle = angle;
        collision.multiplyColliderForceByParticleSpeed = speed;
        collision.multiplyColliderForceByParticleSize = size;
        ParticleSystemUpdateData update(system.System());
        collision.PrepareUpdate(update);
        collision.BeginUpdate(update, store);
        update.raycastBudget = 64;
        collision.Update(update, store, 0, ParticleStepLengths::Splat(kStep));
        collision.ReleaseUpdateCache(update);
        collision.ApplyColliderForces();
        outcome.handed = s_Handed;
    }
    const Vector3f pushedBefore = VelocityOf(twoD, *pushed);
    const Vector3f twinBefore = VelocityOf(twoD, *twin);
    if (twoD)
    {
        if (const Physics2DModuleInterface* physics = GetPhysics2DInterface(); physics != nullptr && physics->AutoSimulate != nullptr)
            physics->AutoSimulate();
    }
    else
        StepWorld3D();
    outcome.change = (VelocityOf(twoD, *pushed) - pushedBefore) - (VelocityOf(twoD, *twin) - twinBefore);
    DestroyObjectImmediate(pushed);
    DestroyObjectImmediate(twin);
    return outcome;
}

std::string ModelInput(bool twoD, float step, bool angle, bool speed, bool size)
{
    std::ostringstream text;
    text.precision(9);
    text << "world " << (twoD ? "2d" : "3d") << "\nstep " << step << "\nmass 1\nface 0.5 0 1 0 1\n";
    text << "settings 3 " << int(angle) << " " << int(speed) << " " << int(size) << " 1\n";
    for (const PushParticle& p : kPushParticles)
        text << "particle " << p.position.x << " " << p.position.y << " " << p.position.z << " " << p.velocity.x << " " << p.velocity.y << " "
             << p.velocity.z << " " << p.size << "\n";
    return text.str();
}

void ExpectPushesFollowTheModel(bool twoD, float worldStep)
{
    for (int combination = 0; combination < 8; ++combination)
    {
        const bool angle = (combination & 1) != 0;
        const bool speed = (combination & 2) != 0;
        const bool size = (combination & 4) != 0;
        SCOPED_TRACE(testing::Message() << "angle " << angle << ", speed " << speed << ", size " << size);
        const std::vector<std::vector<double>> model =
            test::RunModuleModel("ColliderPushReference.py", "push", ModelInput(twoD, worldStep, angle, speed, size));
        ASSERT_EQ(model.size(), 2u);
        ASSERT_EQ(model[0].size(), 3u);
        const PushOutcome outcome = PushOnce(twoD, angle, speed, size);
        EXPECT_EQ(outcome.handed, size_t(model[1][0]));
        // Float steps of the two bodies' velocities, gravity included, and of the sums.
        const auto tolerance = [](double wanted) { return 2e-6 + 1e-4 * std::fabs(wanted); };
        EXPECT_NEAR(outcome.change.x, model[0][0], tolerance(model[0][0]));
        EXPECT_NEAR(outcome.change.y, model[0][1], tolerance(model[0][1]));
        EXPECT_NEAR(outcome.change.z, model[0][2], tolerance(model[0][2]));
        EXPECT_GT(std::fabs(outcome.change.y), 1e-3f) << "the body was pushed";
    }
}

// The step a world takes without a time manager's fixed step.
float FixedStep()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
}

TEST(ColliderPush, ParticlesPushADynamicBodyOfThe3DWorldAsTheModelSays)
{
    const test::ScopedPhysicsManager manager;
    ASSERT_TRUE(manager.Made());
    ExpectPushesFollowTheModel(false, FixedStep());
}

// The 2D world hands pushes only while the game plays.
TEST(ColliderPush, ParticlesPushADynamicBodyOfThe2DWorldAsTheModelSays)
{
    const bool wasPlaying = IsPlayModeActive();
    SetPlayModeActive(true);
    ExpectPushesFollowTheModel(true, FixedStep());
    SetPlayModeActive(wasPlaying);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
