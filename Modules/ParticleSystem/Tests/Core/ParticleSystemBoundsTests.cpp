// A system's bounds: the particles' box with the stretched billboards' tails (and none for a
// standing particle), the size margin, the last group filled before four-wide passes, the box of
// an empty system, the world box the renderer gets, and the box a procedural system derives
// from its settings, which holds every particle of a run of a thousand frames.
#include "Modules/ParticleSystem/Core/ParticleSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Tests/Support/ParticleTestScene.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct Box
{
    float min[3] = {INFINITY, INFINITY, INFINITY};
    float max[3] = {-INFINITY, -INFINITY, -INFINITY};
    void Add(const Vector3f& point)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            min[axis] = std::min(min[axis], point[axis]);
            max[axis] = std::max(max[axis], point[axis]);
        }
    }
    void Grow(float amount)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            min[axis] -= amount;
            max[axis] += amount;
        }
    }
};

void ExpectBounds(const ParticleSystem& system, const Box& expected, float tolerance, const char* what)
{
    const float* bounds = system.GetState().bounds;
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_NEAR(bounds[axis], expected.min[axis], tolerance) << what << " min " << axis;
        EXPECT_NEAR(bounds[axis + 3], expected.max[axis], tolerance) << what << " max " << axis;
    }
}

TEST(ParticleBounds, StretchedBillboardsReachBackAlongTheirVelocity)
{
    test::ParticleTestScene scene;
    ParticleSystem& system = scene.AddSystem("stretched", 1);
    ParticleSystemRenderer& renderer = *system.GetParticleRenderer();
    renderer.SetRenderMode(kParticleSystemRenderStretched);
    renderer.SetLengthScale(2.0f);
    renderer.SetVelocityScale(0.25f);
    system.Play(true);
    std::vector<test::SeedParticle> particles(3);
    // Start size 1 at speed 4 (velocity plus module velocity): the tail is v x (0.25 + 2 / 4)
    // behind; a standing particle adds no length; a fast one its own.
    particles[0].position = Vector3f(0.0f, 0.0f, 0.0f);
    particles[0].velocity = Vector3f(0.0f, 3.0f, 0.0f);
    particles[0].moduleVelocity = Vector3f(0.0f, 1.0f, 0.0f);
    particles[1].position = Vector3f(5.0f, 1.0f, -2.0f);
    particles[2].position = Vector3f(-1.0f, 2.0f, 3.0f);
    particles[2].velocity = Vector3f(0.0f, 0.0f, 10.0f);
    particles[2].startSize = 2.0f;
    test::SeedParticles(system, particles);
    system.UpdateBounds();
    Box expected;
    for (const test::SeedParticle& p : particles)
        expected.Add(p.position);
    expected.Add(Vector3f(0.0f, 0.0f, 0.0f) - Vector3f(0.0f, 4.0f, 0.0f) * (0.25f + 2.0f * 1.0f / 4.0f));
    expected.Add(Vector3f(-1.0f, 2.0f, 3.0f) - Vector3f(0.0f, 0.0f, 10.0f) * (0.25f + 2.0f * 2.0f / 10.0f));
    // The margin: 0.71 of the largest start size of the main module (1).
    expected.Grow(0.71f);
    ExpectBounds(system, expected, 2e-5f, "stretched");

    // Only the standing particle: no tail, however large the scales.
    test::SeedParticles(system, {particles[1]});
    system.UpdateBounds();
    Box standing;
    standing.Add(particles[1].position);
    standing.Grow(0.71f);
    ExpectBounds(system, standing, 1e-6f, "standing");
}

TEST(ParticleBounds, TheMarginTakesTheLargestSizeTheWorldScaleAndThePivot)
{
    test::ParticleTestScene scene;
    ParticleSystem& system = scene.AddSystem("margin", 1);
    system.GetModules().initial.startSize.Reset(kMinMaxCurveScalarRange, 3.0f);
    system.GetModules().initial.startSize.minScalar = 0.5f;
    system.GetParticleRenderer()->SetPivot(Vector3f(0.0f, -2.0f, 1.0f));
    system.Play(true);
    test::SeedParticles(system, {test::SeedParticle{}});
    system.UpdateBounds();
    Box expected;
    expected.Add(Vector3f(0.0f, 0.0f, 0.0f));
    expected.Grow(0.71f * 3.0f + 2.0f);
    ExpectBounds(system, expected, 1e-5f, "local");
    // A larger size written from script wins; in world space the emitter's largest scale
    // multiplies it.
    system.GetState().maxSize = 4.0f;
    system.SetSimulationSpace(kParticleSimulationWorld);
    system.GetGameObject().QueryTransform()->SetLocalScale(Vector3f(1.0f, 2.5f, 0.5f));
    system.SetScalingMode(kParticleScalingHierarchy);
    system.UpdateEmitterTransform(*system.GetGameObject().QueryTransform());
    system.UpdateBounds();
    Box world;
    world.Add(Vector3f(0.0f, 0.0f, 0.0f));
    world.Grow(4.0f * 2.5f + 2.0f);
    ExpectBounds(system, world, 1e-5f, "world");
}

TEST(ParticleBounds, TheLastGroupIsFilledWithTheLastParticle)
{
    test::ParticleTestScene scene;
    ParticleSystem& system = scene.AddSystem("group", 1);
    system.Play(true);
    std::vector<test::SeedParticle> particles(5);
    for (size_t i = 0; i < particles.size(); ++i)
    {
        particles[i].position = Vector3f(static_cast<float>(i), 0.0f, 0.0f);
        particles[i].agePercent = 10.0f * static_cast<float>(i);
    }
    test::SeedParticles(system, particles);
    ParticleStore& store = system.GetParticles();
    for (size_t slot = 5; slot < 8; ++slot)
        store.Floats(kParticlePositionX)[slot] = -100.0f;
    system.UpdateBounds();
    for (size_t slot = 5; slot < 8; ++slot)
    {
        EXPECT_EQ(store.Floats(kParticlePositionX)[slot], 4.0f) << slot;
        EXPECT_EQ(store.Floats(kParticleAgePercent)[slot], 40.0f) << slot;
    }
    EXPECT_NEAR(system.GetState().bounds[0], -0.71f, 1e-6f) << "the tail slots held no stale position";
}

TEST(ParticleBounds, AnEmptySystemIsATinyBoxAroundTheEmitterInWorldSpaceElseTheOrigin)
{
    test::ParticleTestScene scene;
    ParticleSystem& system = scene.AddSystem("empty", 1);
    system.GetGameObject().QueryTransform()->SetLocalPosition(Vector3f(3.0f, 4.0f, 5.0f));
    system.Play(true);
    system.GetState().settingsDirty = true;
    system.UpdateBounds();
    Box local;
    local.Add(Vector3f(0.0f, 0.0f, 0.0f));
    local.Grow(0.00001f);
    ExpectBounds(system, local, 0.0f, "local");
    system.SetSimulationSpace(kParticleSimulationWorld);
    system.UpdateBounds();
    Box world;
    world.Add(Vector3f(3.0f, 4.0f, 5.0f));
    world.Grow(0.00001f);
    ExpectBounds(system, world, 1e-6f, "world");
    // The renderer's box: as it is in world space, through localToWorld otherwise.
    const AABB worldBox = system.GetWorldBounds();
    EXPECT_NEAR(worldBox.m_Center.x, 3.0f, 1e-6f);
    EXPECT_NEAR(worldBox.m_Extent.y, 0.00001f, 1e-7f);
    system.SetSimulationSpace(kParticleSimulationLocal);
    system.UpdateBounds();
    EXPECT_NEAR(system.GetWorldBounds().m_Center.z, 5.0f, 1e-6f);
}

TEST(ParticleBounds, TheProceduralBoxHoldsEveryParticleOfAThousandFrames)
{
    test::ParticleTestScene scene;
    ParticleSystem& system = scene.AddSystem("procedural", 1);
    InitialModule& initial = system.GetModules().initial;
    initial.startSpeed.Reset(kMinMaxCurveScalarRange, 6.0f);
    initial.startSpeed.minScalar = -2.0f;
    initial.startLifetime.Reset(kMinMaxCurveScalarRange, 3.0f);
    initial.startLifetime.minScalar = 1.0f;
    system.GetParticleRenderer()->SetRenderMode(kParticleSystemRenderStretched);
    system.Play(true);
    ASSERT_TRUE(system.GetState().supportsProcedural);
    ASSERT_FALSE(system.GetState().settingsDirty);
    std::mt19937 random(4u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    ParticleStore& store = system.GetParticles();
    size_t checked = 0;
    for (int frame = 0; frame < 1000; ++frame)
    {
        // Particles as the emission would make them: at the emitter, along +z at a start
        // speed of the setting's range, living a lifetime of its range.
        const size_t count = store.GetCount();
        const size_t added = 1 + random() % 3;
        store.Reserve(count + added);
        store.Resize(count + added);
        for (size_t i = count; i < count + added; ++i)
        {
            for (ParticleArrayId id : {kParticlePositionX, kParticlePositionY, kParticlePositionZ, kParticleVelocityX, kParticleVelocityY,
                                       kParticleModuleVelocityX, kParticleModuleVelocityY, kParticleModuleVelocityZ, kParticleAgePercent})
                store.Floats(id)[i] = 0.0f;
            store.Floats(kParticleVelocityZ)[i] = -2.0f + 8.0f * unit(random);
            store.Floats(kParticleInvStartLifetime)[i] = 1.0f / (1.0f + 2.0f * unit(random));
            store.Floats(kParticleStartSizeX)[i] = 1.0f;
        }
        scene.Frame(1.0 / 60.0);
        ASSERT_FALSE(system.GetState().culled);
        const float* bounds = system.GetState().bounds;
        for (size_t i = 0; i < store.GetCount(); ++i)
        {
            const float x = store.Floats(kParticlePositionX)[i];
            const float z = store.Floats(kParticlePositionZ)[i];
            ASSERT_TRUE(x >= bounds[0] && x <= bounds[3] && z >= bounds[2] && z <= bounds[5])
                << "frame " << frame << " particle " << i << " at z " << z << " outside " << bounds[2] << ".." << bounds[5];
            ++checked;
        }
    }
    EXPECT_GT(checked, 10000u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
