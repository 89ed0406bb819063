// Particles from scripts: SetParticles read back record by record (lifetimes capped at the start
// lifetime, unusable and dead records gone, the 3D arrays switched on with their keep flags),
// EmitParticle's single record with the emitter's velocity, the lifetime rows and the particle
// cap, EmitWithParams's rows (full overrides draw nothing, the position alone, 3D sizes without
// the module's 3D flag), and the procedural path's batches (a first group all outlived, a batch
// half a second old, a procedural Simulate against stepping).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Foundation/Platform/PhysicalMemory.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleTestSupport.h"
#include "Modules/ParticleSystem/Tests/Support/ParticleTestScene.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
ParticleSystemParticle RandomRecord(std::mt19937& random)
{
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    std::uniform_real_distribution<float> positive(0.5f, 4.0f);
    // One draw a statement, so every compiler builds the same record.
    auto v3 = [&]() {
        const float x = value(random);
        const float y = value(random);
        const float z = value(random);
        return Vector3f(x, y, z);
    };
    ParticleSystemParticle record{};
    record.position = v3();
    record.velocity = v3();
    record.moduleVelocity = v3();
    record.inheritedVelocity = v3();
    record.rotationAxis = Vector3f(0.0f, 0.0f, 1.0f);
    record.rotation = v3();
    record.angularVelocity = v3();
    const float sx = positive(random);
    const float sy = positive(random);
    const float sz = positive(random);
    record.startSize = Vector3f(sx, sy, sz);
    record.color = ColorRGBA32(static_cast<uint8_t>(random() & 0xFF), 20, 30, 255);
    record.randomSeed = static_cast<uint32_t>(random());
    record.startLifetime = positive(random);
    record.remainingLifetime = record.startLifetime * std::uniform_real_distribution<float>(0.1f, 1.5f)(random);
    return record;
}

void ExpectVector(const Vector3f& got, const Vector3f& want, float tolerance)
{
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

TEST(ParticleScriptEmission, SetParticlesHoldsTheRecordsWithTheirLifetimesCappedAndTheUnusableDropped)
{
    test::ParticleTestScene scene;
    ParticleSystem& system = scene.AddSystem("set", 3);
    std::mt19937 random(17);
    std::vector<ParticleSystemParticle> records;
    for (int i = 0; i < 37; ++i)
        records.push_back(RandomRecord(random));
    // Start lifetimes no inverse can be made of, and one record long dead (the last, so that its
    // removal moves no other).
    records[3].startLifetime = 0.0f;
    records[9].startLifetime = std::numeric_limits<float>::quiet_NaN();
    records[12].startLifetime = -1.0f;
    records[20].startLifetime = std::numeric_limits<float>::infinity();
    records[36].remainingLifetime = -2.0f;
    std::vector<ParticleSystemParticle> kept;
    for (size_t i = 0; i < records.size(); ++i)
        if (i != 3 && i != 9 && i != 12 && i != 20 && i != 36)
        {
            kept.push_back(records[i]);
            kept.back().remainingLifetime = std::min(kept.back().remainingLifetime, kept.back().startLifetime);
        }
    system.SetParticles(records.data(), static_cast<int32_t>(records.size()));
    const ParticleStore& store = system.GetParticles();
    ASSERT_EQ(store.GetCount(), kept.size());
    EXPECT_TRUE(system.GetState().keep3DRotation);
    EXPECT_TRUE(system.GetState().keep3DSize);
    EXPECT_TRUE(system.GetState().settingsDirty);
    std::vector<ParticleSystemParticle> read(kept.size());
    ASSERT_EQ(store.GetParticles(read.data(), static_cast<int32_t>(read.size()), 0), static_cast<int32_t>(kept.size()));
    float largest = 0.0f;
    for (size_t i = 0; i < kept.size(); ++i)
    {
        SCOPED_TRACE(i);
        // No record died on the way in, so none was moved.
        const ParticleSystemParticle& want = kept[i];
        const ParticleSystemParticle& got = read[i];
        ExpectVector(got.position, want.position, 0.0f);
        ExpectVector(got.velocity, want.velocity, 0.0f);
        ExpectVector(got.moduleVelocity, want.moduleVelocity, 0.0f);
        ExpectVector(got.rotation, want.rotation, 0.0f);
        ExpectVector(got.angularVelocity, want.angularVelocity, 0.0f);
        ExpectVector(got.startSize, want.startSize, 0.0f);
        ExpectVector(got.rotationAxis, want.rotationAxis, 0.0f);
        EXPECT_EQ(got.randomSeed, want.randomSeed);
        EXPECT_EQ(got.color.r, want.color.r);
        EXPECT_NEAR(got.startLifetime, want.startLifetime, 1e-5f * want.startLifetime);
        EXPECT_NEAR(got.remainingLifetime, want.remainingLifetime, 1e-5f * want.startLifetime);
        largest = std::max({largest, want.startSize.x, want.startSize.y, want.startSize.z});
    }
    EXPECT_GE(system.GetState().maxSize, largest);

    // A negative count holds nothing.
    system.SetParticles(records.data(), -4);
    EXPECT_EQ(system.GetParticleCount(), 0u);
}

TEST(ParticleScriptEmission, EmitParticleAddsOneRecordWithTheEmittersVelocity)
{
    test::ParticleTestScene scene;
    ParticleSystem& system = scene.AddSystem("emit", 4);
    system.GetSettings().moveWithTransform = kParticleSimulationWorld;
    system.GetState().emitterVelocity = Vector3f(1.0f, 2.0f, 3.0f);
    std::mt19937 random(5);
    ParticleSystemParticle record = RandomRecord(random);
    record.startLifetime = 2.0f;
    record.remainingLifetime = 3.0f;
    system.EmitParticle(record);
    ASSERT_EQ(system.GetParticleCount(), 1u);
    ParticleSystemParticle got{};
    ASSERT_EQ(system.GetParticles().GetParticles(&got, 1, 0), 1);
    ExpectVector(got.position, record.position, 0.0f);
    // A store without inherited velocities keeps none; one with them keeps the emitter's.
    ExpectVector(got.inheritedVelocity, Vector3f(0.0f, 0.0f, 0.0f), 0.0f);
    system.GetParticles().EnableInheritedVelocity();
    system.EmitParticle(record);
    ASSERT_EQ(system.GetParticleCount(), 2u);
    ASSERT_EQ(system.GetParticles().GetParticles(&got, 1, 1), 1);
    ExpectVector(got.position, record.position, 0.0f);
    ExpectVector(got.inheritedVelocity, Vector3f(1.0f, 2.0f, 3.0f), 0.0f);
    ExpectVector(got.rotation, record.rotation, 0.0f);
    // Capped at the start lifetime: a particle of age 0.
    EXPECT_NEAR(got.remainingLifetime, 2.0f, 1e-6f);
    EXPECT_EQ(system.GetParticles().Floats(kParticleAgePercent)[0], 0.0f);

    // Nothing for a record with no life left, or with no usable start lifetime.
    struct Row
    {
        float start;
        float remaining;
    };
    const Row rows[] = {{2.0f, 0.0f}, {2.0f, -1.0f}, {0.0f, 1.0f}, {std::numeric_limits<float>::quiet_NaN(), 1.0f}};
    for (const Row& row : rows)
    {
        record.startLifetime = row.start;
        record.remainingLifetime = row.remaining;
        system.EmitParticle(record);
        EXPECT_EQ(system.GetParticleCount(), 2u) << row.start << " " << row.remaining;
    }
    // At the cap the record finds no room, and nothing is written past the count.
    system.GetModules().initial.maxNumParticles = 1;
    record.startLifetime = 1.0f;
    record.remainingLifetime = 1.0f;
    system.EmitParticle(record);
    EXPECT_EQ(system.GetParticleCount(), 2u);
    system.GetModules().initial.maxNumParticles = 1000;
    system.EmitParticle(record);
    EXPECT_EQ(system.GetParticleCount(), 3u);
}
TEST(ParticleScriptEmission, EmitWithParamsRows)
{
    test::ParticleTestScene scene;
    ParticleSystem& system = scene.AddSystem("params", 8);
    system.GetSettings().moveWithTransform = kParticleSimulationWorld;
    system.GetModules().shape.enabled = false;
    InitialModule& initial = system.GetModules().initial;
    initial.startSpeed.Reset(kMinMaxCurveScalar, 1.0f);
    initial.startSize.Reset(kMinMaxCurveScalar, 1.0f);
    initial.startSizeY.Reset(kMinMaxCurveScalar, 2.0f);
    initial.startSizeZ.Reset(kMinMaxCurveScalar, 3.0f);
    initial.startLifetime.Reset(kMinMaxCurveScalar, 4.0f);
    // A scaled emitter: its z axis is twice a unit long.
    Matrix4x4f scaled;
    scaled.SetIdentity();
    scaled.Get(0, 0) = scaled.Get(1, 1) = scaled.Get(2, 2) = 2.0f;
    scaled.Get(0, 3) = 5.0f;

    // Every field given: no draw, so the generator's next words are those it had.
    EmitRequest full{};
    full.particle.position = Vector3f(1.0f, 2.0f, 3.0f);
    full.particle.velocity = Vector3f(0.0f, 1.0f, 0.0f);
    full.particle.startSize = Vector3f(0.5f, 0.5f, 0.5f);
    full.particle.startLifetime = full.particle.remainingLifetime = 2.0f;
    full.particle.randomSeed = 99;
    full.overridePosition = full.overrideVelocity = full.overrideRotationAxis = full.overrideRotation = true;
    full.overrideAngularVelocity = full.overrideStartSize = full.overrideStartColor = full.overrideRandomSeed = true;
    full.overrideStartLifetime = true;
    XorshiftRandom4 before = initial.random;
    system.GetState().emitterLocalToWorld = scaled;
    system.EmitWithParams(full, 6);
    ASSERT_EQ(system.GetParticleCount(), 6u);
    uint32_t expectedWords[4];
    uint32_t gotWords[4];
    before.Get(expectedWords);
    initial.random.Get(gotWords);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(gotWords[lane], expectedWords[lane]) << lane;
    ParticleSystemParticle got{};
    ASSERT_EQ(system.GetParticles().GetParticles(&got, 1, 5), 1);
    ExpectVector(got.position, Vector3f(1.0f, 2.0f, 3.0f), 0.0f);
    ExpectVector(got.velocity, Vector3f(0.0f, 1.0f, 0.0f), 0.0f);
    EXPECT_EQ(got.randomSeed, 99u);
    EXPECT_NEAR(got.startLifetime, 2.0f, 1e-6f);

    // The position alone: the velocity is the matrix's z axis as it stands, times the start
    // speed; the sizes come from the three size curves although size3D is off, since the
    // record's own sizes differ and switch the store's 3D sizes on.
    EmitRequest position{};
    position.particle.position = Vector3f(-1.0f, 0.0f, 0.0f);
    position.particle.startSize = Vector3f(1.0f, 2.0f, 3.0f);
    position.overridePosition = true;
    system.EmitWithParams(position, 3);
    ASSERT_EQ(system.GetParticleCount(), 9u);
    const ParticleStore& store = system.GetParticles();
    EXPECT_TRUE(store.has3DSize);
    for (int32_t p = 6; p < 9; ++p)
    {
        ASSERT_EQ(store.GetParticles(&got, 1, p), 1);
        ExpectVector(got.position, Vector3f(-1.0f, 0.0f, 0.0f), 0.0f);
        ExpectVector(got.velocity, Vector3f(0.0f, 0.0f, 2.0f), 1e-6f);
        ExpectVector(got.startSize, Vector3f(1.0f, 2.0f, 3.0f), 0.0f);
        ExpectVector(got.angularVelocity, Vector3f(0.0f, 0.0f, 0.0f), 0.0f);
        EXPECT_NEAR(got.startLifetime, 4.0f, 1e-5f);
        EXPECT_NEAR(got.remainingLifetime, 4.0f, 1e-5f);
    }
    // A given start lifetime of 0 makes nothing, and neither does a count below 1.
    full.particle.startLifetime = 0.0f;
    system.EmitWithParams(full, 2);
    system.EmitWithParams(position, 0);
    EXPECT_EQ(system.GetParticleCount(), 9u);
}
// The machine's memory taken as this size while it lives.
class ScopedPhysicalMemory
{
public:
    explicit ScopedPhysicalMemory(int megabytes) { SetPhysicalMemoryOverrideMB(megabytes); }
    ~ScopedPhysicalMemory() { SetPhysicalMemoryOverrideMB(0); }
    ScopedPhysicalMemory(const ScopedPhysicalMemory&) = delete;
    ScopedPhysicalMemory& operator=(const ScopedPhysicalMemory&) = delete;
};

// The lines that name this system's refused growth.
size_t RefusalLines(const test::LogCapture& log, const std::string& line)
{
    size_t lines = 0;
    for (const std::string& message : log.Messages())
        lines += message.find("could not get the memory") != std::string::npos ? 1 : 0;
    EXPECT_TRUE(log.Contains(line)) << line;
    return lines;
}

// A huge particle maximum costs nothing until particles live; a script's emission the machine
// cannot hold is refused with one line naming the system and the count, the particles kept.
TEST(ParticleStoreGrowthInSystems, AHugeMaximumTakesOnlyWhatIsAliveAndARefusedEmissionKeepsTheParticles)
{
    test::ParticleTestScene scene;
    ParticleSystem& system = scene.AddSystem("Sparks", 3);
    system.GetModules().initial.maxNumParticles = 1000000000;
    system.Play(true);
    // The default rate of 10 a second for 5 s: room for 50 at the start, as the estimate says.
    EXPECT_EQ(system.GetParticles().GetCapacity(), 64u);
    system.Emit(12);
    ASSERT_EQ(system.GetParticleCount(), 12u);
    {
        const ScopedPhysicalMemory small(64);
        test::LogCapture log;
        system.Emit(1000000000);
        // 12 and as many more as the maximum allows: 1e9 in all.
        EXPECT_EQ(RefusalLines(log, "Particle system \"Sparks\" could not get the memory for 1000000000 particles; it keeps its 12"), 1u);
        EXPECT_EQ(log.Messages().size(), 1u) << "no report of the memory system besides";
    }
    EXPECT_EQ(system.GetParticleCount(), 12u);
    EXPECT_EQ(system.GetParticles().GetCapacity(), 64u);
    {
        const ScopedPhysicalMemory small(64);
        // Records set from a script: the same refusal, the old particles stay.
        std::vector<ParticleSystemParticle> records(1000000);
        for (ParticleSystemParticle& record : records)
            record.startLifetime = record.remainingLifetime = 1.0f;
        test::LogCapture log;
        system.SetParticles(records.data(), static_cast<int32_t>(records.size()));
        EXPECT_EQ(RefusalLines(log, "could not get the memory for 1000000 particles; it keeps its 12"), 1u);
        EXPECT_EQ(system.GetParticleCount(), 12u);
    }
    // Emission that fits grows the store with the count, by doubling: 72 particles take 128
    // slots, not the 96 they need nor the maximum.
    system.Emit(60);
    EXPECT_EQ(system.GetParticleCount(), 72u);
    EXPECT_EQ(system.GetParticles().GetCapacity(), 128u);
}

// The same from a burst in the frame's update job: the line comes from the main thread's
// completion, once.
TEST(ParticleStoreGrowthInSystems, ABurstTheMachineCannotHoldIsRefusedInTheFrameWithOneLine)
{
    test::ParticleTestScene scene;
    ParticleSystem& system = scene.AddSystem("Burst", 3);
    ParticleSystemModules& m = system.GetModules();
    m.initial.maxNumParticles = 1000000000;
    m.emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    m.emission.SetBurstCount(1);
    m.emission.bursts[0].countCurve.Reset(kMinMaxCurveScalar, 1000000000.0f);
    system.Play(true);
    test::LogCapture log;
    {
        const ScopedPhysicalMemory small(1024);
        for (int frame = 0; frame < 3; ++frame)
            scene.Frame(0.02);
    }
    EXPECT_EQ(RefusalLines(log, "Particle system \"Burst\" could not get the memory for 1000000000 particles; it keeps its 0"), 1u);
    EXPECT_EQ(system.GetParticleCount(), 0u);
    EXPECT_LE(system.GetParticles().GetCapacity(), 50016u) << "no more than the start's reserve";
}

TEST(ParticleBatchSpawn, BatchesSpawnAtTheirAgesAndSkipGroupsThatOutlivedTheirLifetimes)
{
    test::ModuleTestSystem fixture;
    fixture.Modules().initial.startLifetime.Reset(kMinMaxCurveScalar, 2.0f);
    fixture.Modules().initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
    ParticleStore& store = fixture.Store();
    fixture.Resize(16);
    Matrix4x4f identity;
    identity.SetIdentity();
    // Half a second after emission with a lifetime of 2: a quarter of the life gone.
    const EmissionBatch half{0.0f, 0.5f, 0.0f, 0.0f, 6, 0};
    size_t index = 0;
    EXPECT_TRUE(fixture.Modules().initial.SpawnBatch(fixture.Settings(), store, identity, Vector3f(0.0f, 0.0f, 0.0f), half, index));
    EXPECT_EQ(index, 6u);
    for (size_t p = 0; p < 6; ++p)
    {
        EXPECT_NEAR(store.Floats(kParticleAgePercent)[p], 25.0f, 1e-4f) << p;
        EXPECT_NEAR(store.Floats(kParticleInvStartLifetime)[p], 0.5f, 1e-7f) << p;
    }
    // The four spaced particles are 0.5, 1.5, 2.5 and 3.5 s older still: 1.6 s after emission
    // they have all outlived the 2 s, so their group writes nothing and the index stays; the
    // next group is unspaced, 0.4 s from its end.
    const EmissionBatch spaced{0.0f, 1.6f, 0.5f, 1.0f, 8, 4};
    index = 6;
    EXPECT_TRUE(fixture.Modules().initial.SpawnBatch(fixture.Settings(), store, identity, Vector3f(0.0f, 0.0f, 0.0f), spaced, index));
    EXPECT_EQ(index, 10u);
    for (size_t p = 6; p < 10; ++p)
        EXPECT_NEAR(store.Floats(kParticleAgePercent)[p], 80.0f, 1e-4f) << p;
    // A batch all of whose particles died adds nothing and says so.
    const EmissionBatch dead{0.0f, 2.5f, 0.0f, 0.0f, 5, 0};
    EXPECT_FALSE(fixture.Modules().initial.SpawnBatch(fixture.Settings(), store, identity, Vector3f(0.0f, 0.0f, 0.0f), dead, index));
    EXPECT_EQ(index, 10u);
}

TEST(ParticleBatchSpawn, AProceduralSimulateKeepsWhatSteppingKeeps)
{
    // A still, weightless system: every live particle sits at the emitter, so only the counts and
    // ages can differ between the two paths.
    size_t counts[2] = {};
    std::vector<float> ages[2];
    for (int path = 0; path < 2; ++path)
    {
        SCOPED_TRACE(path);
        test::ParticleTestScene scene;
        ParticleSystem& system = scene.AddSystem("batches", 12);
        InitialModule& initial = system.GetModules().initial;
        initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
        initial.gravityModifier.Reset(kMinMaxCurveScalar, 0.0f);
        initial.startLifetime.Reset(kMinMaxCurveScalar, 1.0f);
        system.GetModules().shape.enabled = false;
        system.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 20.0f);
        system.Play(false);
        ASSERT_TRUE(system.GetState().supportsProcedural);
        // 2.5 s at once: recorded as batches and built at the end, or stepped.
        system.SimulateNow(path == 0 ? kParticleUpdateProcedural : kParticleUpdateNone, 0, 2.5f);
        counts[path] = system.GetParticleCount();
        const ParticleStore& store = system.GetParticles();
        for (size_t i = 0; i < store.GetCount(); ++i)
            ages[path].push_back(store.Floats(kParticleAgePercent)[i]);
        std::sort(ages[path].begin(), ages[path].end());
    }
    EXPECT_GT(counts[0], 15u);
    EXPECT_GT(counts[1], 15u);
    EXPECT_NEAR(static_cast<double>(counts[0]), static_cast<double>(counts[1]), 1.0);
    const size_t n = std::min(ages[0].size(), ages[1].size());
    for (size_t i = 0; i < n; ++i)
        EXPECT_NEAR(ages[0][i], ages[1][i], 5.0f) << i;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
