// The spawning flow: room under the cap on a fresh group and the gap closed after it, the
// partial first step's shares, a death sub-emitter's child spawning at the dead particle, the
// catch-up row, Emit from script at the current transform, and a whole update emitting what the
// emission module counts.
#include "Modules/ParticleSystem/Core/ParticleSpawning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleTestSupport.h"
#include "Modules/ParticleSystem/Tests/Support/ParticleTestScene.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Particles marked by their seed, so that moves show.
void MarkParticles(ParticleStore& store, size_t from, size_t to)
{
    // The mark is 1000 plus the slot a particle has now, so after a move the value still tells the
    // slot it came from. Slots run from "from" up to, but not including, "to".
    for (size_t i = from; i < to; ++i)
        store.Words(kParticleRandomSeed)[i] = static_cast<uint32_t>(1000 + i);
}

TEST(ParticleSpawning, TheReserveRows)
{
    // Count is the number of living particles before the call, n the number asked for and cap the
    // module's maximum. First and size describe the store right after the reservation, while the
    // gap is still open; granted is what n must have become.
    struct Row
    {
        size_t count;
        uint64_t n;
        int32_t cap;
        size_t first;
        size_t size;
        uint64_t granted;
    };
    // New particles start at the next multiple of four, and the size is rounded up to four as
    // well. With 6 particles, the first new slot is 8, and 8 + 5 = 13 gives a size of 16. With 98
    // under a cap of 100 only 2 are granted: first is 100, and 102 rounds up to 104.
    const Row rows[] = {
        {6, 5, 100, 8, 16, 5},
        {98, 5, 100, 100, 104, 2},
        // A cap lowered below the count leaves no room (nothing past the reserved range).
        {10, 5, 4, 12, 12, 0},
        {0, 3, 0, 0, 0, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.count);
        test::ModuleTestSystem fixture;
        fixture.Resize(row.count);
        fixture.Modules().initial.maxNumParticles = row.cap;
        MarkParticles(fixture.Store(), 0, row.count);
        uint64_t n = row.n;
        // No row has a count of 99, so the check against row.count passes only if the call really
        // writes the old count.
        size_t old = 99;
        const size_t first = fixture.System().ReserveNewParticles(fixture.Store(), n, old);
        EXPECT_EQ(first, row.first);
        EXPECT_EQ(n, row.granted);
        EXPECT_EQ(old, row.count);
        EXPECT_EQ(fixture.Store().GetCount(), row.size);
        EXPECT_EQ(fixture.Store().GetCapacity() % 32, 0u);
        EXPECT_GE(fixture.Store().GetCapacity(), row.size);
        MarkParticles(fixture.Store(), first, first + static_cast<size_t>(n));
        // Closing the gap brings the size back to the true number of particles: 6 + 5 = 11 in the
        // first row. With nothing granted it still has to undo the rounding, from 12 back to 10 in
        // the third row.
        fixture.Store().CloseGap(first, old, static_cast<size_t>(n));
        EXPECT_EQ(fixture.Store().GetCount(), row.count + n);
    }

    // c 6, n 5: the last two new particles fill slots 6 and 7, the first three stay at 8 to 10.
    test::ModuleTestSystem fixture;
    fixture.Resize(6);
    uint64_t n = 5;
    size_t old = 0;
    const size_t first = fixture.System().ReserveNewParticles(fixture.Store(), n, old);
    MarkParticles(fixture.Store(), first, first + 5);
    fixture.Store().CloseGap(first, old, 5);
    // The array is fetched after the gap is closed, so the checks read the final layout. The new
    // particles were marked 1008 to 1012 in slots 8 to 12; only as many move as the gap has slots,
    // here two, and they keep their order.
    const uint32_t* seeds = fixture.Store().Words(kParticleRandomSeed);
    EXPECT_EQ(seeds[6], 1011u);
    EXPECT_EQ(seeds[7], 1012u);
    EXPECT_EQ(seeds[8], 1008u);
    EXPECT_EQ(seeds[10], 1010u);
}

TEST(ParticleSpawning, RateParticlesAreSpreadOverTheStepAndBurstParticlesStartAtTheEmission)
{
    test::ModuleTestSystem fixture;
    // World space and a start speed of zero leave the emitter's own motion as the only thing that
    // can set the particles apart in x.
    fixture.Settings().moveWithTransform = kParticleSimulationWorld;
    fixture.State().emitterVelocity = Vector3f(10.0f, 0.0f, 0.0f);
    fixture.Modules().initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
    fixture.Modules().shape.enabled = false;
    EmissionState& emission = fixture.State().emission;
    // The interval is a share of the step, not seconds: a third of 0.1 s puts the rate particles
    // 0.033 s apart.
    emission.interval = 1.0f / 3.0f;
    emission.accumulator = 0.0f;
    ParticleSystemUpdateData data(fixture.System(), nullptr);
    // Three rate particles and two burst particles over a step of 0.1 s.
    data.EmitParticles(fixture.Store(), 3, 5, 0.0f, 0.1f, 0.0f);
    const ParticleStore& store = fixture.Store();
    ASSERT_EQ(store.GetCount(), 5u);
    // Rate particle k has the age k / 3 x 0.1 s. The call was given 3 as the rate count and 5 as
    // the total, so the last two are the burst, and their age stays 0.
    const float expectedAges[] = {0.0f, 0.1f / 3.0f, 0.2f / 3.0f, 0.0f, 0.0f};
    // An age percent times 0.05 is percent / 100 x 5 s. The third particle is 0.0667 s old, so at
    // an emitter speed of 10 it lies 0.667 behind the origin.
    for (int p = 0; p < 5; ++p)
    {
        // Seconds of age from the lifetime of 5 s.
        EXPECT_NEAR(store.Floats(kParticleAgePercent)[p] * 0.05f, expectedAges[p], 1e-6f) << p;
        // Emitted earlier in the step, further back along the emitter's path.
        EXPECT_NEAR(store.Floats(kParticlePositionX)[p], -10.0f * expectedAges[p], 1e-5f) << p;
    }
}

TEST(ParticleSpawning, ParticlesThatDieInTheirPartialStepAreRemovedAtOnce)
{
    test::ModuleTestSystem fixture;
    fixture.Modules().initial.startLifetime.Reset(kMinMaxCurveScalar, 0.05f);
    EmissionState& emission = fixture.State().emission;
    emission.interval = 0.3f;
    emission.accumulator = 0.0f;
    ParticleSystemUpdateData data(fixture.System(), nullptr);
    // Shares 0, 0.3, 0.6, 0.9 of 0.1 s: the last two outlive their 0.05 s.
    data.EmitParticles(fixture.Store(), 4, 4, 0.0f, 0.1f, 0.0f);
    // The ages are 0, 0.03, 0.06 and 0.09 s against a lifetime of 0.05 s. The first two stay, at 0
    // and 60 percent, and the store shrinks within the same call, with no later update needed.
    EXPECT_EQ(fixture.Store().GetCount(), 2u);
    for (size_t p = 0; p < fixture.Store().GetCount(); ++p)
        EXPECT_LE(fixture.Store().Floats(kParticleAgePercent)[p], 100.0f);
}

TEST(ParticleSpawning, ADeathSubEmitterSpawnsItsFirstBurstAtTheDeadParticle)
{
    // The row without bursts shows that the ten particles come from the child's burst and not from
    // the death itself.
    for (int32_t bursts : {0, 1})
    {
        SCOPED_TRACE(bursts);
        test::ModuleTestSystem parent;
        test::ModuleTestSystem child;
        parent.Settings().moveWithTransform = kParticleSimulationWorld;
        child.Settings().moveWithTransform = kParticleSimulationWorld;
        child.Modules().shape.enabled = false;
        child.Modules().emission.SetBurstCount(bursts);
        child.Modules().emission.bursts[0].countCurve.Reset(kMinMaxCurveScalar, 10.0f);
        parent.Resize(2);
        ParticleStore& store = parent.Store();
        store.Floats(kParticlePositionX)[1] = 1.0f;
        store.Floats(kParticlePositionY)[1] = 2.0f;
        store.Floats(kParticlePositionZ)[1] = 3.0f;
        // The parent particle's speed of 4 differs from the child's start speed of 5, so the
        // velocity check below can tell a direction taken over from a speed taken over.
        store.Floats(kParticleVelocityY)[1] = 4.0f;
        store.Floats(kParticleInvStartLifetime)[1] = 1.0f;
        ParticleSubEmitterEntry entry{0, &child.System()};
        ParticleSystemUpdateData data(parent.System(), nullptr);
        data.deathCount = 1;
        data.deathEmitters = &entry;
        // The caller keeps the number of living particles in this variable, and KillParticle
        // lowers it through the reference, from 2 to 1.
        size_t count = 2;
        data.KillParticle(store, 1, count);
        EXPECT_EQ(count, 1u);
        const ParticleStore& spawned = child.Store();
        ASSERT_EQ(spawned.GetCount(), bursts == 0 ? 0u : 10u);
        for (size_t p = 0; p < spawned.GetCount(); ++p)
        {
            EXPECT_FLOAT_EQ(spawned.Floats(kParticlePositionX)[p], 1.0f);
            EXPECT_FLOAT_EQ(spawned.Floats(kParticlePositionY)[p], 2.0f);
            EXPECT_FLOAT_EQ(spawned.Floats(kParticlePositionZ)[p], 3.0f);
            // Shot along the parent's direction of travel at the child's start speed of 5.
            EXPECT_NEAR(spawned.Floats(kParticleVelocityY)[p], 5.0f, 1e-5f);
        }
        // The overrides are back at their defaults.
        EXPECT_EQ(child.Modules().initial.overrides.lifetimeMultiplier, 1.0f);
    }
}

TEST(ParticleSpawning, AnEventIsDroppedWhenTheCatchUpOutlivesTheChildsParticles)
{
    // One value lies above the child's lifetime of 0.5 s and one below it: the first must leave
    // the child empty, the second must give all four particles.
    for (float remaining : {0.6f, 0.41f})
    {
        test::ModuleTestSystem child;
        child.Settings().moveWithTransform = kParticleSimulationWorld;
        child.Modules().initial.startLifetime.Reset(kMinMaxCurveScalar, 0.5f);
        // The event holds only a pointer to this state, so the state has to live until
        // EmitFromSubEmitterEvent returns.
        EmissionState random;
        SubEmitterEvent event{};
        event.random = &random;
        event.tint = 0xFFFFFFFFu;
        event.sizeMultiplier = Vector3f(1, 1, 1);
        event.lifetimeMultiplier = 1.0f;
        event.count = 4;
        event.parentRemaining = remaining;
        child.System().EmitFromSubEmitterEvent(event);
        if (remaining >= 0.5f)
            EXPECT_EQ(child.Store().GetCount(), 0u);
        else
        {
            // Caught up in steps of 0.02 s: 0.4 s of the 0.5 s lifetime gone.
            ASSERT_EQ(child.Store().GetCount(), 4u);
            // 0.41 s holds 20 whole steps of 0.02 s, which is 0.4 s, and 0.4 / 0.5 is 80 percent.
            // Ageing by the full 0.41 s would give 82 and fail.
            EXPECT_NEAR(child.Store().Floats(kParticleAgePercent)[0], 80.0f, 0.01f);
        }
    }
}

TEST(ParticleSpawning, AConstantInheritShareAddsToTheVelocityAtBirthInWorldSpaceOnly)
{
    for (ParticleSimulationSpace space : {kParticleSimulationWorld, kParticleSimulationLocal})
    {
        SCOPED_TRACE(static_cast<int>(space));
        test::ModuleTestSystem fixture;
        fixture.Settings().moveWithTransform = space;
        fixture.Modules().shape.enabled = false;
        // Without a start speed or a shape, whatever velocity a particle has at birth comes from
        // the inherited share.
        fixture.Modules().initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
        InheritVelocityModule& inherit = fixture.Modules().inheritVelocity;
        inherit.enabled = true;
        inherit.m_Curve.Reset(kMinMaxCurveScalar, 0.5f);
        fixture.State().emitterVelocity = Vector3f(10.0f, 0.0f, -4.0f);
        ParticleSystemUpdateData data(fixture.System(), nullptr);
        data.EmitParticles(fixture.Store(), 0, 3, 0.0f, 0.0f, 0.0f);
        ASSERT_EQ(fixture.Store().GetCount(), 3u);
        // In world space half of (10, 0, -4) arrives as 5 in x and -2 in z; in local space the
        // same module must add nothing.
        const float share = space == kParticleSimulationWorld ? 0.5f : 0.0f;
        for (size_t p = 0; p < 3; ++p)
        {
            EXPECT_FLOAT_EQ(fixture.Store().Floats(kParticleVelocityX)[p], 10.0f * share) << p;
            EXPECT_FLOAT_EQ(fixture.Store().Floats(kParticleVelocityZ)[p], -4.0f * share) << p;
        }
    }
}

TEST(ParticleSpawning, EmitFromScriptAppearsAtTheCurrentTransformOfAStoppedSystem)
{
    test::ParticleTestScene scene;
    ParticleSystem& system = scene.AddSystem("emitter", 21);
    system.GetSettings().moveWithTransform = kParticleSimulationWorld;
    system.GetModules().initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
    system.GetModules().shape.enabled = false;
    // No frame runs between this move and Emit, so the particles land at the new place only if
    // Emit reads the transform itself.
    system.GetGameObject().QueryTransform()->SetPosition(Vector3f(4.0f, -1.0f, 2.0f));
    system.Emit(0);
    EXPECT_EQ(system.GetParticleCount(), 0u);
    system.Emit(5);
    ASSERT_EQ(system.GetParticleCount(), 5u);
    // Emit makes the system play, so that its particles live on, but leaves stopEmitting set: the
    // emission module has not been started by it.
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_TRUE(system.GetState().stopEmitting);
    for (size_t p = 0; p < 5; ++p)
    {
        EXPECT_FLOAT_EQ(system.GetParticles().Floats(kParticlePositionX)[p], 4.0f);
        EXPECT_FLOAT_EQ(system.GetParticles().Floats(kParticlePositionY)[p], -1.0f);
        EXPECT_EQ(system.GetParticles().Floats(kParticleAgePercent)[p], 0.0f);
    }
}

TEST(ParticleSpawning, APlayingSystemEmitsWhatItsModuleCountsAndSeedsRepeat)
{
    // The seeds of the first run are kept outside the loop, because each run builds its own scene
    // and system and loses them at its end.
    std::vector<uint32_t> firstRun;
    for (int run = 0; run < 2; ++run)
    {
        test::ParticleTestScene scene;
        ParticleSystem& system = scene.AddSystem("rate", 77);
        system.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 100.0f);
        system.GetModules().emission.SetBurstCount(1);
        system.GetModules().emission.bursts[0].countCurve.Reset(kMinMaxCurveScalar, 6.0f);
        system.Play(false);
        // Ten steps of 0.01 s give 10 particles from the rate and 6 from the burst. The tolerance
        // of one allows for float rounding when the last rate particle falls right on the end of
        // the time.
        for (int frame = 0; frame < 10; ++frame)
            system.SimulateNow(kParticleUpdateNone, 0, 0.01f);
        // 100 per second for 0.1 s, and the burst at 0.
        EXPECT_NEAR(static_cast<double>(system.GetParticleCount()), 16.0, 1.0);
        // Comparing whole vectors checks the particle count and the order of the slots along with
        // the seeds.
        std::vector<uint32_t> seeds(system.GetParticles().Words(kParticleRandomSeed),
                                    system.GetParticles().Words(kParticleRandomSeed) + system.GetParticleCount());
        if (run == 0)
            firstRun = seeds;
        else
            EXPECT_EQ(seeds, firstRun);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
