// Particles against the physics scene through the query interface: swept spheres against a
// NumPy model of spheres and boxes (skin, starts inside, stops), the rows of shape limits,
// layers, triggers, dynamic bodies and still particles, the pushes on bodies and their
// application, the trigger test, and concurrent calls from jobs.
#include "Modules/Physics/Queries/ParticleCollision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Math/Rotations.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Managers/PhysicsParticleRecords.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Colliders/BoxCollider.h"
#include "Modules/Physics/Colliders/SphereCollider.h"
#include "Modules/Physics/Tests/Colliders/ColliderTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ColliderTest;

struct TestParticle
{
    Vector3f start, end;
    float radius;
};

// Four particles a block; lanes past the last particle carry the particle count as index.
std::vector<ParticleSegmentGroup> BlocksOf(const std::vector<TestParticle>& particles)
{
    std::vector<ParticleSegmentGroup> blocks((particles.size() + 3) / 4);
    for (size_t i = 0; i < blocks.size() * 4; ++i)
    {
        ParticleSegmentGroup& block = blocks[i / 4];
        const size_t k = i % 4;
        const TestParticle& particle = particles[std::min(i, particles.size() - 1)];
        block.index[k] = i < particles.size() ? static_cast<int32_t>(i) : static_cast<int32_t>(particles.size());
        block.startX[k] = particle.start.x;
        block.startY[k] = particle.start.y;
        block.startZ[k] = particle.start.z;
        block.endX[k] = particle.end.x;
        block.endY[k] = particle.end.y;
        block.endZ[k] = particle.end.z;
        block.radius[k] = particle.radius;
    }
    return blocks;
}

class ParticleCollisionTest : public ColliderTest
{
protected:
    const PhysicsQueryModuleInterface& Interface()
    {
        const PhysicsQueryModuleInterface* physics = GetPhysicsQueryInterface();
        EXPECT_NE(physics, nullptr);
        EXPECT_NE(physics->CollideParticles, nullptr);
        return *physics;
    }
    SphereCollider* MakeSphere(const char* name, const Vector3f& position, float radius)
    {
        GameObject* holder = Node(name);
        Place(*holder, position, Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        SphereCollider* sphere = Add<SphereCollider>(*holder);
        sphere->SetRadius(radius);
        return sphere;
    }
    BoxCollider* MakeBox(const char* name, const Vector3f& position, const Quaternionf& rotation, const Vector3f& size)
    {
        GameObject* holder = Node(name);
        Place(*holder, position, rotation, Vector3f(1, 1, 1));
        BoxCollider* box = Add<BoxCollider>(*holder);
        box->SetSize(size);
        return box;
    }
    Rigidbody* MakeBody(Collider& collider, bool kinematic)
    {
        Rigidbody* body = Add<Rigidbody>(collider.GetGameObject());
        body->SetUseGravity(false);
        body->SetIsKinematic(kinematic);
        return body;
    }

    // Collides the particles through the interface with a step of 0.5.
    void Collide(const std::vector<TestParticle>& particles, const ParticleCollisionParameters& parameters)
    {
        hits.clear();
        forces.clear();
        const std::vector<ParticleSegmentGroup> blocks = BlocksOf(particles);
        Interface().CollideParticles(kStep, blocks.data(), blocks.size(), static_cast<int32_t>(particles.size()), parameters, hits, forces);
    }
    const ParticleCollisionHit* HitOf(int32_t index) const
    {
        for (const ParticleCollisionHit& hit : hits)
            if (hit.particleIndex == index)
                return &hit;
        return nullptr;
    }
    static ParticleCollisionParameters Everything()
    {
        ParticleCollisionParameters parameters;
        parameters.collidesWith = -1;
        parameters.maxCollisionShapes = 100;
        parameters.collidesWithDynamic = true;
        return parameters;
    }

    const ParticleStepTime kStep{{0.5f, 0.5f, 0.5f, 0.5f}};
    dynamic_array<ParticleCollisionHit> hits{kMemTempAlloc};
    dynamic_array<ParticleRigidbodyForce> forces{kMemTempAlloc};
};

// Two spheres and two turned boxes, one of each on a dynamic body, 3,000 random particles
// around them (many starting inside, some still): every particle the model calls clear hits
// the same collider with the same normal and stopping centre, or hits nothing.
TEST_F(ParticleCollisionTest, SweptSpheresStopWhereTheModelSays)
{
    const Quaternionf turned = AxisAngleToQuaternion(Vector3f(0.48f, 0.6f, 0.64f), 0.6f);
    const Quaternionf flat = AxisAngleToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), 0.4f);
    Collider* colliders[] = {MakeSphere("a", Vector3f(0, 0, 0), 1.5f), MakeBox("b", Vector3f(7, 0, 0), turned, Vector3f(2, 3, 1.5f)),
                             MakeSphere("c", Vector3f(0, 7, 0), 1.0f), MakeBox("d", Vector3f(7, 7, 0.5f), flat, Vector3f(3, 1, 2))};
    MakeBody(*colliders[2], false);
    MakeBody(*colliders[3], false);
    std::ostringstream input;
    input.precision(9);
    const char* names[] = {"a", "b", "c", "d"};
    for (int i = 0; i < 4; ++i)
    {
        const Transform& transform = *colliders[i]->GetGameObject().QueryTransform();
        const Vector3f p = transform.GetPosition();
        const Quaternionf q = transform.GetRotation();
        input << "shape " << names[i] << " " << (i % 2 == 0 ? "sphere " : "box ") << p.x << " " << p.y << " " << p.z << " " << q.x << " "
              << q.y << " " << q.z << " " << q.w;
        if (i % 2 == 0)
            input << " " << static_cast<SphereCollider*>(colliders[i])->GetRadius() << "\n";
        else
        {
            const Vector3f size = static_cast<BoxCollider*>(colliders[i])->GetSize();
            input << " " << size.x / 2 << " " << size.y / 2 << " " << size.z / 2 << "\n";
        }
    }
    std::mt19937 random(11);
    std::uniform_real_distribution<float> around(-3.0f, 10.0f), depth(-2.5f, 2.5f), move(-1.5f, 1.5f), size(0.05f, 0.5f), chance(0, 1);
    std::vector<TestParticle> particles;
    for (int i = 0; i < 3000; ++i)
    {
        TestParticle particle;
        particle.start = Vector3f(around(random), around(random), depth(random));
        particle.end = chance(random) < 0.05f ? particle.start : particle.start + Vector3f(move(random), move(random), move(random));
        particle.radius = size(random);
        particles.push_back(particle);
        input << "particle " << particle.start.x << " " << particle.start.y << " " << particle.start.z << " " << particle.end.x << " "
              << particle.end.y << " " << particle.end.z << " " << particle.radius << "\n";
    }
    test::TempFolder folder;
    std::istringstream model(test::CommandOutput(std::string("/usr/bin/python3 ") + MORIX_QUERY_REFERENCE_SCRIPT + " particles " +
                                                 folder.WriteFile("input", input.str())));
    Collide(particles, Everything());

    int checkedHits = 0, checkedMisses = 0, inside = 0;
    for (size_t i = 0; i < particles.size(); ++i)
    {
        std::string word;
        ASSERT_TRUE(model >> word);
        SCOPED_TRACE(testing::Message() << "particle " << i);
        const ParticleCollisionHit* hit = HitOf(static_cast<int32_t>(i));
        if (word == "?")
            continue;
        if (word == "-")
        {
            EXPECT_EQ(hit, nullptr) << hit->colliderInstanceID << " " << hit->position.x << " " << hit->position.y << " " << hit->position.z;
            ++checkedMisses;
            continue;
        }
        Vector3f normal, point;
        std::string how;
        ASSERT_TRUE(model >> how >> normal.x >> normal.y >> normal.z >> point.x >> point.y >> point.z);
        EXPECT_NE(hit, nullptr) << word << " " << particles[i].start.x << " " << particles[i].start.y << " " << particles[i].start.z << " "
                                << particles[i].end.x << " " << particles[i].end.y << " " << particles[i].end.z << " " << particles[i].radius;
        if (hit == nullptr)
            continue;
        const Collider* expected = colliders[word[0] - 'a'];
        EXPECT_EQ(hit->colliderInstanceID, static_cast<int32_t>(expected->GetInstanceID()));
        const Rigidbody* body = expected->GetAttachedRigidbody();
        EXPECT_EQ(hit->bodyInstanceID, static_cast<int32_t>(body != nullptr ? body->GetInstanceID() : expected->GetInstanceID()));
        EXPECT_EQ(hit->start, particles[i].start);
        const Vector3f movement = particles[i].end - particles[i].start;
        const Vector3f direction = Magnitude(movement) > 1e-6f ? movement / Magnitude(movement) : Vector3f(0, 0, 0);
        EXPECT_NEAR(Magnitude(hit->direction - direction), 0.0f, 1e-5f);
        const auto describe = [&] {
            std::ostringstream text;
            text << word << " " << how << " normal " << hit->normal.x << " " << hit->normal.y << " " << hit->normal.z << " / " << normal.x << " " << normal.y
                 << " " << normal.z << " position " << hit->position.x << " " << hit->position.y << " " << hit->position.z << " / " << point.x
                 << " " << point.y << " " << point.z << " from " << particles[i].start.x << " " << particles[i].start.y << " "
                 << particles[i].start.z << " to " << particles[i].end.x << " " << particles[i].end.y << " " << particles[i].end.z << " r "
                 << particles[i].radius;
            return text.str();
        };
        // The physics layer's sweeps stop within its cast tolerance (up to 4e-3 here); its way
        // out of an overlap comes from Bullet's penetration solver, whose normals stray up to
        // 0.16 for shallow starts inside a sphere.
        const bool started = how == "in";
        EXPECT_NEAR(Magnitude(hit->normal - normal), 0.0f, started ? 0.2f : 1e-2f) << describe();
        EXPECT_NEAR(Magnitude(hit->position - point), 0.0f, started ? 3e-2f : 5e-3f) << describe();
        inside += started ? 1 : 0;
        ++checkedHits;
    }
    // The scene and particles give every kind of answer.
    EXPECT_GT(checkedHits, 300);
    EXPECT_GT(checkedMisses, 300);
    EXPECT_GT(inside, 100);
}

// The shape limit, the layer mask, triggers, dynamic bodies, empty lanes and a start exactly
// in contact.
TEST_F(ParticleCollisionTest, TheRowsOfLimitsLayersTriggersAndBodies)
{
    SphereCollider* still = MakeSphere("still", Vector3f(0, 0, 0), 1.0f);
    SphereCollider* moving = MakeSphere("moving", Vector3f(10, 0, 0), 1.0f);
    MakeBody(*moving, false);
    SphereCollider* trigger = MakeSphere("trigger", Vector3f(20, 0, 0), 1.0f);
    trigger->SetIsTrigger(true);
    // Three particles, each flying into one of the spheres along -x from 3 units away.
    std::vector<TestParticle> particles;
    for (float x : {0.0f, 10.0f, 20.0f})
        particles.push_back({Vector3f(x + 3, 0, 0), Vector3f(x + 1, 0, 0), 0.5f});

    ParticleCollisionParameters parameters = Everything();
    Collide(particles, parameters);
    ASSERT_EQ(hits.size(), 2u) << "the trigger is never hit";
    EXPECT_NE(HitOf(0), nullptr);
    EXPECT_NE(HitOf(1), nullptr);
    manager->SetQueriesHitTriggers(true);
    Collide(particles, parameters);
    EXPECT_EQ(hits.size(), 2u) << "not even when queries hit triggers";

    manager->SetQueriesHitTriggers(false);
    parameters.maxCollisionShapes = 0;
    Collide(particles, parameters);
    EXPECT_TRUE(hits.empty());
    parameters.maxCollisionShapes = 1;
    Collide(particles, parameters);
    EXPECT_EQ(hits.size(), 1u) << "one shape gathered";

    parameters = Everything();
    parameters.collidesWithDynamic = false;
    Collide(particles, parameters);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].colliderInstanceID, static_cast<int32_t>(still->GetInstanceID()));

    parameters = Everything();
    moving->GetGameObject().SetLayer(3);
    parameters.collidesWith = ~(1 << 3);
    Collide(particles, parameters);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].particleIndex, 0);

    // Only the first particle is counted: the others' lanes are empty.
    hits.clear();
    const std::vector<ParticleSegmentGroup> blocks = BlocksOf(particles);
    Interface().CollideParticles(kStep, blocks.data(), blocks.size(), 1, Everything(), hits, forces);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].particleIndex, 0);

    // A sphere starting exactly in contact with the still one (its skin-smaller sphere touching)
    // does not collide; a hair closer it is inside and pushed out, whichever way it moves.
    const float reach = 1.0f + (1.0f - ParticleCollision::kSkinFactor * 1.0f);
    Collide({{Vector3f(-reach, 0, 0), Vector3f(-reach + 0.5f, 0, 0), 1.0f}}, Everything());
    EXPECT_TRUE(hits.empty());
    Collide({{Vector3f(-reach + 0.01f, 0, 0), Vector3f(-reach - 0.5f, 0, 0), 1.0f}}, Everything());
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].normal.x, 1.0f, 1e-3f) << "the way out reversed";
    EXPECT_NEAR(hits[0].position.x, -2.0f, 2e-3f) << "pushed out by the depth and the skin";
}

// Pushes go to non-kinematic bodies only, with the collider force scaled by the angle, the
// speed and the particle's volume, and act as forces when applied.
TEST_F(ParticleCollisionTest, PushesGoToMovingBodiesAndActAsForces)
{
    SphereCollider* lone = MakeSphere("lone", Vector3f(0, 0, 0), 1.0f);
    SphereCollider* dynamicSphere = MakeSphere("dynamic", Vector3f(10, 0, 0), 1.0f);
    Rigidbody* body = MakeBody(*dynamicSphere, false);
    body->SetMass(2.0f);
    SphereCollider* kinematicSphere = MakeSphere("kinematic", Vector3f(20, 0, 0), 1.0f);
    MakeBody(*kinematicSphere, true);
    // Head on along -x: 2 units in a step of 0.5, speed 4.
    std::vector<TestParticle> particles;
    for (float x : {0.0f, 10.0f, 20.0f})
        particles.push_back({Vector3f(x + 3, 0, 0), Vector3f(x + 1, 0, 0), 0.5f});

    ParticleCollisionParameters parameters = Everything();
    Collide(particles, parameters);
    EXPECT_EQ(hits.size(), 3u);
    EXPECT_TRUE(forces.empty()) << "no collider force, no push";

    parameters.colliderForce = 2.0f;
    Collide(particles, parameters);
    ASSERT_EQ(forces.size(), 1u);
    EXPECT_EQ(forces[0].rigidbody, body);
    EXPECT_NEAR(forces[0].force.x, -2.0f, 1e-5f);
    EXPECT_NEAR(forces[0].point.x, 11.5f, 2e-3f);
    EXPECT_EQ(HitOf(1)->bodyInstanceID, static_cast<int32_t>(body->GetInstanceID()));

    parameters.multiplyColliderForceByCollisionAngle = true;
    parameters.multiplyColliderForceByParticleSpeed = true;
    parameters.multiplyColliderForceByParticleSize = true;
    Collide(particles, parameters);
    ASSERT_EQ(forces.size(), 1u);
    // 2 x 1 (head on) x 4 x 4/3 pi 0.5^3.
    EXPECT_NEAR(forces[0].force.x, -2.0f * 4.0f * 0.52359879f, 1e-3f);
    EXPECT_NEAR(forces[0].force.y, 0.0f, 1e-3f);

    // Applied as a force over one step: dv = F dt / m along -x, through the centre (no spin); an
    // entry naming no Rigidbody is passed over.
    physx::PxRigidDynamic* actor = body->GetActor();
    ASSERT_NE(actor, nullptr);
    const float push = forces[0].force.x;
    forces.emplace_back().rigidbody = lone;
    forces.back().force = Vector3f(100, 0, 0);
    forces.emplace_back().force = Vector3f(100, 0, 0);
    Interface().ApplyParticleForces(forces);
    manager->Simulate(0.02f);
    EXPECT_NEAR(actor->getLinearVelocity().x, push * 0.02f / 2.0f, 1e-4f);
    EXPECT_NEAR(actor->getAngularVelocity().magnitude(), 0.0f, 1e-4f);
}

// The trigger test: moving particles crossing a listed collider, still ones tested where they
// stand, inactive and unlisted colliders and other components passed over; every flag written.
TEST_F(ParticleCollisionTest, TriggerFlagsFollowTheListedColliders)
{
    SphereCollider* listed = MakeSphere("listed", Vector3f(0, 0, 0), 1.0f);
    listed->SetIsTrigger(true);
    BoxCollider* hidden = MakeBox("hidden", Vector3f(10, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(2, 2, 2));
    MakeSphere("unlisted", Vector3f(20, 0, 0), 1.0f);
    std::vector<ParticleTriggerGroup> blocks(2);
    const std::vector<TestParticle> particles = {
        {Vector3f(-3, 0.5f, 0), Vector3f(3, 0.5f, 0), 0.1f},   // crosses the listed sphere
        {Vector3f(-3, 1.5f, 0), Vector3f(3, 1.5f, 0), 0.1f},   // passes above it
        {Vector3f(0, 1.05f, 0), Vector3f(0, 1.05f, 0), 0.1f},  // still, touching its top
        {Vector3f(0, -1.2f, 0), Vector3f(0, -1.2f, 0), 0.1f},  // still, clear below
        {Vector3f(8, 0, 0), Vector3f(12, 0, 0), 0.1f},         // crosses the inactive box
        {Vector3f(18, 0, 0), Vector3f(22, 0, 0), 0.1f},        // crosses the unlisted sphere
        {Vector3f(-0.5f, 0, 0), Vector3f(-0.5f, 0, 0), 0.0f},  // radius 0 inside the sphere
        {Vector3f(-5, 0, 0), Vector3f(-5, 0, 0), 0.1f},
    };
    const std::vector<ParticleSegmentGroup> segments = BlocksOf(particles);
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        blocks[b].segments = segments[b];
        std::fill(std::begin(blocks[b].inside), std::end(blocks[b].inside), 7);
    }
    hidden->GetGameObject().SetActive(false);
    Component* list[] = {listed, hidden, nullptr, listed->GetGameObject().QueryTransform()};
    Interface().TestParticlesAgainstColliders(blocks.data(), blocks.size(), list, 4);
    const int32_t expected[] = {1, 0, 1, 0, 0, 0, 1, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(blocks[i / 4].inside[i % 4], expected[i]) << "particle " << i;
    // Nothing listed clears every flag.
    Interface().TestParticlesAgainstColliders(blocks.data(), blocks.size(), list, 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(blocks[i / 4].inside[i % 4], 0);
}

// Eight jobs collide the same particles at once against a still scene, each into its own
// arrays, and all agree with a call on this thread.
TEST_F(ParticleCollisionTest, EightThreadsCollideAtOnce)
{
    for (int i = 0; i < 6; ++i)
        MakeSphere("sphere", Vector3f(3.0f * static_cast<float>(i), 0, 0), 1.0f);
    std::vector<TestParticle> particles;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> along(-2.0f, 17.0f), across(-2.0f, 2.0f);
    for (int i = 0; i < 400; ++i)
    {
        const Vector3f start(along(random), across(random), across(random));
        particles.push_back({start, start + Vector3f(across(random), across(random), 0) * 0.5f, 0.2f});
    }
    Collide(particles, Everything());
    ASSERT_GT(hits.size(), 20u);
    const std::vector<ParticleSegmentGroup> blocks = BlocksOf(particles);
    const PhysicsQueryModuleInterface& physics = Interface();
    std::vector<size_t> counts(8, 0);
    std::vector<std::thread> workers;
    for (int w = 0; w < 8; ++w)
        workers.emplace_back([&, w] {
            dynamic_array<ParticleCollisionHit> ownHits(kMemTempAlloc);
            dynamic_array<ParticleRigidbodyForce> ownForces(kMemTempAlloc);
            physics.CollideParticles(kStep, blocks.data(), blocks.size(), static_cast<int32_t>(particles.size()), Everything(), ownHits,
                                     ownForces);
            counts[static_cast<size_t>(w)] = ownHits.size();
        });
    for (std::thread& worker : workers)
        worker.join();
    for (size_t count : counts)
        EXPECT_EQ(count, hits.size());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// What runs inside the step: the vehicles' update slot, standing in for a particle job that
// overlaps the step.
struct StepProbe
{
    const PhysicsQueryModuleInterface* physics = nullptr;
    const std::vector<ParticleSegmentGroup>* blocks = nullptr;
    size_t hitsDuringStep = 99;
    int calls = 0;
};
StepProbe s_StepProbe;

bool ProbeHasWork() { return true; }
void ProbeUpdate(float)
{
    StepProbe& probe = s_StepProbe;
    ParticleCollisionParameters parameters;
    parameters.maxCollisionShapes = 10;
    parameters.collidesWithDynamic = true;
    dynamic_array<ParticleCollisionHit> hits(kMemTempAlloc);
    dynamic_array<ParticleRigidbodyForce> forces(kMemTempAlloc);
    const ParticleStepTime step{{0.02f, 0.02f, 0.02f, 0.02f}};
    probe.physics->CollideParticles(step, probe.blocks->data(), probe.blocks->size(), 1, parameters, hits, forces);
    probe.hitsDuringStep = hits.size();
    ++probe.calls;
}

// A particle collision that overlaps the physics step reads nothing of the moving scene: it
// answers no hit, with one error for the whole run, and answers again once the step is over.
TEST_F(ParticleCollisionTest, ACollisionDuringTheStepAnswersNothing)
{
    MakeSphere("target", Vector3f(0, 0, 0), 1.0f);
    const std::vector<ParticleSegmentGroup> blocks = BlocksOf({{Vector3f(3, 0, 0), Vector3f(1, 0, 0), 0.5f}});
    s_StepProbe = StepProbe{&Interface(), &blocks};
    VehiclesModuleInterface probe;
    probe.HasWork = &ProbeHasWork;
    probe.Update = &ProbeUpdate;
    const VehiclesModuleInterface* previous = GetVehiclesInterface();
    SetVehiclesInterface(&probe);
    int errors = 0;
    for (int step = 0; step < 2; ++step)
    {
        test::LogCapture capture;
        manager->Simulate(0.02f);
        for (const std::string& message : capture.Messages())
            errors += message == "Physics queries cannot run while the physics step runs; they answer nothing." ? 1 : 0;
    }
    SetVehiclesInterface(previous);
    EXPECT_EQ(s_StepProbe.calls, 2);
    EXPECT_EQ(s_StepProbe.hitsDuringStep, 0u);
    EXPECT_LE(errors, 1);
    Collide({{Vector3f(3, 0, 0), Vector3f(1, 0, 0), 0.5f}}, Everything());
    EXPECT_EQ(hits.size(), 1u) << "after the step";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
