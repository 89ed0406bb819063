// The ParticleSystem component: a new system's state, the limits of every write path, the
// reset, the Play reserve, and a render job holding the store past the component's end.
#include "Modules/ParticleSystem/Core/ParticleSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Counts by type derivation, so a renderer of a derived type counts too. Empty component slots are
// skipped before the type is asked for.
int CountRenderers(const GameObject& gameObject)
{
    int count = 0;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (const Component* component = gameObject.GetComponentPtrAtIndex(i);
            component != nullptr && component->IsDerivedFrom(ParticleSystemRenderer::GetStaticTypeRecord()))
            ++count;
    return count;
}

// Pins down the state that later operations start from: no storage, a single owner, not listed,
// and needRestart set so that the first Play is a restart.
TEST(ParticleSystem, ANewSystemHasNoParticlesAndWaitsForARestart)
{
    ParticleSystem* system = test::ProduceForTest<ParticleSystem>();
    EXPECT_EQ(system->GetParticleCount(), 0u);
    EXPECT_EQ(system->GetParticles().GetCapacity(), 0u);
    EXPECT_EQ(system->GetParticles().refCount.load(), 1);
    EXPECT_EQ(system->activeIndex, -1);
    EXPECT_FALSE(system->jobPending);
    EXPECT_EQ(system->GetState().playState, kParticleStopped);
    EXPECT_TRUE(system->GetState().needRestart);
    EXPECT_EQ(system->GetState().shapeScale, Vector3f(1, 1, 1));
    const XorshiftRandomState emission = system->GetState().emission.random.GetState();
    // These are the words for seed 0 under the rule next = previous * 1812433253 + 1, modulo 2^32:
    // x = 0, y = 1, z = 1812433254, w = 1900727103.
    EXPECT_EQ(emission.z, 1812433254u);
    EXPECT_EQ(emission.w, 1900727103u);
    const ParticleSystemSettings& settings = system->GetSettings();
    EXPECT_EQ(settings.lengthInSec, 5.0f);
    EXPECT_EQ(settings.startDelay.GetState(), kMinMaxCurveScalar);
    EXPECT_EQ(settings.startDelay.scalar, 0.0f);
    EXPECT_EQ(settings.scalingMode, kParticleScalingLocal);
    EXPECT_TRUE(system->GetModules().initial.enabled);
    EXPECT_TRUE(system->GetModules().shape.enabled);
    EXPECT_TRUE(system->GetModules().emission.enabled);
    EXPECT_FALSE(system->GetModules().noise.enabled);
    // Four blocks of their own, 16-byte aligned.
    for (const void* block : {static_cast<const void*>(&system->GetParticles()), static_cast<const void*>(&system->GetSettings()),
                              static_cast<const void*>(&system->GetState()), static_cast<const void*>(&system->GetModules())})
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    Object::Delete(system);
}

// Each row pairs a setter with the field it writes, as member pointers, so one loop can check them
// all. Values out of range are stored at the nearest limit instead of being refused.
TEST(ParticleSystem, SettersKeepTheLimits)
{
    ParticleSystem* system = test::ProduceForTest<ParticleSystem>();
    struct Row
    {
        void (ParticleSystem::*set)(float);
        float value;
        float stored;
        float ParticleSystemSettings::*field;
    };
    // The NaN row needs its own check because every ordered comparison with NaN is false, so a
    // clamp written carelessly lets it through. Here it must end at the lower limit, 0.
    const Row floats[] = {
        {&ParticleSystem::SetLengthInSec, 0.0f, 0.0001f, &ParticleSystemSettings::lengthInSec},
        {&ParticleSystem::SetLengthInSec, 1e9f, 100000.0f, &ParticleSystemSettings::lengthInSec},
        {&ParticleSystem::SetSimulationSpeed, -1.0f, 0.0f, &ParticleSystemSettings::simulationSpeed},
        {&ParticleSystem::SetSimulationSpeed, 500.0f, 100.0f, &ParticleSystemSettings::simulationSpeed},
        {&ParticleSystem::SetSimulationSpeed, std::numeric_limits<float>::quiet_NaN(), 0.0f, &ParticleSystemSettings::simulationSpeed},
    };
    for (const Row& row : floats)
    {
        (system->*row.set)(row.value);
        EXPECT_EQ(system->GetSettings().*row.field, row.stored) << row.value;
    }
    struct IntRow
    {
        void (ParticleSystem::*set)(int32_t);
        int32_t value;
        int32_t stored;
        int32_t ParticleSystemSettings::*field;
    };
    // Integers end at the nearest valid value: 7 becomes 3 and -1 becomes 0.
    const IntRow ints[] = {
        {&ParticleSystem::SetStopAction, 7, 3, &ParticleSystemSettings::stopAction},
        {&ParticleSystem::SetStopAction, -1, 0, &ParticleSystemSettings::stopAction},
        {&ParticleSystem::SetSimulationSpace, 5, 2, &ParticleSystemSettings::moveWithTransform},
        {&ParticleSystem::SetScalingMode, 5, 2, &ParticleSystemSettings::scalingMode},
    };
    for (const IntRow& row : ints)
    {
        (system->*row.set)(row.value);
        EXPECT_EQ(system->GetSettings().*row.field, row.stored) << row.value;
    }
    Object::Delete(system);
}

// Writes the fields directly, past the setters, and leaves it to CheckConsistency to repair them.
// Without looping, prewarm is dropped; with both set, prewarm stays and the start delay collapses
// to a constant 0.
TEST(ParticleSystem, TheConsistencyRuleTiesPrewarmToLooping)
{
    ParticleSystem* system = test::ProduceForTest<ParticleSystem>();
    ParticleSystemSettings& settings = system->GetSettings();
    settings.looping = false;
    settings.prewarm = true;
    system->CheckConsistency();
    EXPECT_FALSE(settings.prewarm);
    settings.looping = true;
    settings.prewarm = true;
    settings.startDelay.Reset(kMinMaxCurveScalarRange, 3.0f);
    system->CheckConsistency();
    EXPECT_EQ(settings.startDelay.GetState(), kMinMaxCurveScalar);
    EXPECT_EQ(settings.startDelay.scalar, 0.0f);
    Object::Delete(system);
}

TEST(ParticleSystem, AResetAddsOneRendererAndDrawsASeed)
{
    GameObject* gameObject = CreateGameObject("Sparks", "Transform", nullptr);
    ASSERT_NE(gameObject, nullptr);
    XorshiftRandom expected;
    ParticleSystem* system = static_cast<ParticleSystem*>(AddComponent(*gameObject, ParticleSystem::GetStaticTypeRecord()));
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(CountRenderers(*gameObject), 1);
    // Adding it awakens it, and a system playing on awake draws its restart's seed too: the
    // reset's own draw is checked on a reset alone.
    system->Stop(kParticleStopEmittingAndClear);
    // A copy of the generator taken just before the resets. It predicts one draw, so Reset and
    // ResetDefaults together may take only one seed.
    expected = GetParticleSystemManager().GetSeedRandom();
    // These three values are moved off their defaults so that the checks can tell a real reset
    // from one that did nothing.
    system->GetSettings().autoRandomSeed = false;
    system->GetSettings().lengthInSec = 9.0f;
    system->GetModules().noise.enabled = true;
    system->Reset();
    system->ResetDefaults();
    EXPECT_EQ(CountRenderers(*gameObject), 1) << "one renderer, whatever the resets";
    EXPECT_EQ(system->GetSettings().randomSeed, expected.Get()) << "a seed whatever autoRandomSeed says";
    EXPECT_EQ(system->GetSettings().lengthInSec, 5.0f);
    EXPECT_FALSE(system->GetModules().noise.enabled);
    // Destroying the object takes its components along, so the system pointer must not be used
    // afterwards.
    DestroyObjectImmediate(gameObject);
}

TEST(ParticleSystem, ThePlayReserveIsCappedAndRounded)
{
    struct Row
    {
        uint64_t estimate;
        int32_t maxParticles;
        size_t reserve;
    };
    // The estimate is limited by maxParticles and by a fixed cap, then rounded up to a multiple of
    // 32: 1000 gives 1024, 10 gives 32, 33 gives 64, and 0 stays 0. The cap shows as 50016, which
    // is 1563 * 32. A maximum of -1 sets no limit, so 70000 is held back by the cap alone.
    const Row rows[] = {
        {100000, 100000, 50016}, {100000, 1000, 1024}, {10, 1000, 32}, {0, 1000, 0}, {70000, -1, 50016}, {33, 33, 64},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ComputePlayReserve(row.estimate, row.maxParticles), row.reserve) << row.estimate << " " << row.maxParticles;
}

// The thread reads the particles only after the component has been deleted, so the test depends on
// the extra reference keeping both the store and the modules alive.
TEST(ParticleSystem, ARenderJobMayHoldTheStorePastTheComponent)
{
    ParticleSystem* system = test::ProduceForTest<ParticleSystem>();
    system->GetParticles().Reserve(64);
    system->GetParticles().Resize(64);
    // Taken while the component still exists and before the thread starts; after the deletion
    // there would be nothing left to retain.
    const ParticleDataReference held = RetainParticleData(system->GetParticles(), system->GetModules());
    std::atomic<bool> componentGone{false};
    std::atomic<float> sum{0.0f};
    std::thread job([&] {
        // The acquire load pairs with the release store after the deletion, so once the loop ends
        // the deletion has completely happened before the reads.
        while (!componentGone.load(std::memory_order_acquire))
            std::this_thread::yield();
        // Still readable: the job owns a reference.
        float total = 0.0f;
        // Each particle adds its age, 0 here, plus 1 because the initial module is enabled by
        // default. The 64 particles therefore sum to 64, and both the store and the modules have
        // to be readable for that.
        for (size_t i = 0; i < held.store->GetCount(); ++i)
            total += held.store->Floats(kParticleAgePercent)[i] + (held.modules->initial.enabled ? 1.0f : 0.0f);
        sum.store(total);
        // Gives back the job's reference. The component has already dropped its own, so nothing
        // may read through held after this.
        ReleaseParticleData(held);
    });
    Object::Delete(system);
    componentGone.store(true, std::memory_order_release);
    // The lambda captures the locals by reference, so the thread has to finish before they go out
    // of scope. The join also makes its sum visible to the check.
    job.join();
    EXPECT_EQ(sum.load(), 64.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
