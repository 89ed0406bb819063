// One update of one system: the step loop against a NumPy model of it (the step length and the
// backlog rule, the delay, loops and the end of a duration, ageing, motion and the sweep) over
// frames of every kind of delta, both synchronously and through the frame's jobs; the backlog
// rule's rows; trails that outlive their particles; what an update does before its steps.
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Tests/Support/ParticleStateDump.h"
#include "Modules/ParticleSystem/Tests/Support/ParticleTestScene.h"
#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/SystemPython.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(ParticleStepLength, TheBacklogRuleLengthensTheStepsOfALongBacklog)
{
    struct Row
    {
        float backlog, last, base, duration, expected;
    };
    const Row rows[] = {
        {12.0f, 0.02f, 0.02f, 5.0f, 1.0f},  // above 10 s: whole seconds
        {12.0f, 0.02f, 0.02f, 0.3f, 0.3f},  // ... or the duration when shorter
        {10.5f, 1.0f, 0.02f, 5.0f, 1.0f},   // a step above 1 s stays
        {12.0f, 2.5f, 0.02f, 5.0f, 2.5f},   //
        {8.0f, 0.02f, 0.02f, 5.0f, 0.2f},   // above 5 s: a fifth of a second
        {8.0f, 0.02f, 0.02f, 0.1f, 0.1f},   //
        {8.0f, 1.0f, 0.02f, 5.0f, 1.0f},    // a longer step kept from above 10 s stays
        {10.0f, 0.02f, 0.02f, 5.0f, 0.2f},  // exactly 10 s is not above 10
        {5.0f, 1.0f, 0.02f, 5.0f, 0.02f},   // exactly 5 s: back to the base step
        {0.5f, 0.2f, 0.025f, 5.0f, 0.025f}, //
    };
    for (const Row& row : rows)
        EXPECT_EQ(ClampStepLength(row.backlog, row.last, row.base, row.duration), row.expected) << row.backlog << " " << row.last;
}

// One run of the NumPy model against the engine.
struct StepCase
{
    const char* name;
    float duration;
    bool looping;
    float speed;
    float delay;
    bool angular;
    bool speedModifier;
    std::vector<float> deltas;
};

std::vector<test::SeedParticle> RandomParticles(uint32_t seed, int count)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<test::SeedParticle> particles(static_cast<size_t>(count));
    for (test::SeedParticle& p : particles)
    {
        p.position = Vector3f(unit(random) * 5.0f, unit(random) * 5.0f, unit(random) * 5.0f);
        p.velocity = Vector3f(unit(random) * 3.0f, unit(random) * 3.0f, unit(random) * 3.0f);
        p.moduleVelocity = Vector3f(unit(random), unit(random), unit(random));
        p.agePercent = 50.0f + 49.0f * unit(random);
        // Lifetimes from a fifth of a second to half a minute: some die in a step, some live on.
        p.lifetime = 0.2f + 15.0f * (1.0f + unit(random));
        p.rotation = unit(random) * 3.0f;
        p.angularVelocity = unit(random) * 6.0f;
        p.speedModifier = 1.5f + unit(random);
    }
    return particles;
}

std::string Number(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(value));
    return text;
}

// The model's frames: one line of numbers each.
std::vector<std::vector<float>> RunStepModel(const StepCase& row, const std::vector<test::SeedParticle>& particles,
                                             const std::vector<float>& deltas, float maxDelta, bool retire)
{
    test::TempFolder folder;
    const std::string input = folder.Join("step-in.txt");
    const std::string output = folder.Join("step-out.txt");
    {
        std::ofstream out(input);
        out << Number(row.duration) << " " << (row.looping ? 1 : 0) << " " << Number(row.speed) << " " << Number(row.delay) << " "
            << Number(maxDelta) << " 0 " << (retire ? 1 : 0) << " " << (row.angular ? 1 : 0) << " " << (row.speedModifier ? 1 : 0) << "\n";
        out << particles.size() << "\n";
        for (const test::SeedParticle& p : particles)
        {
            for (const float value : {p.position.x, p.position.y, p.position.z, p.velocity.x, p.velocity.y, p.velocity.z,
                                      p.moduleVelocity.x, p.moduleVelocity.y, p.moduleVelocity.z, p.agePercent, 1.0f / p.lifetime,
                                      p.rotation, row.angular ? p.angularVelocity : 0.0f, row.speedModifier ? p.speedModifier : 1.0f})
                out << Number(value) << " ";
            out << "\n";
        }
        out << deltas.size() << "\n";
        for (const float dt : deltas)
            out << Number(dt) << "\n";
    }
    const test::PythonModelRun result =
        test::RunPythonModel({MORIX_PARTICLE_FIXTURES "/particle_reference.py", "step", input, output}, {.outputFile = output});
    if (!result.ran)
        return {};
    std::vector<std::vector<float>> frames;
    std::ifstream in(output);
    for (std::string line; std::getline(in, line);)
    {
        std::istringstream words(line);
        std::vector<float> values;
        for (std::string word; words >> word;)
            values.push_back(std::strtof(word.c_str(), nullptr));
        frames.push_back(values);
    }
    return frames;
}

bool Near(float actual, float expected) { return std::fabs(actual - expected) <= 1e-6f * std::max(1.0f, std::fabs(expected)); }

// The engine's state after a frame against the model's line for it.
void ExpectFrameMatches(const ParticleSystem& system, const std::vector<float>& model, const std::string& where)
{
    ASSERT_GE(model.size(), 7u) << where;
    const test::ParticleSystemDump dump = test::DumpSystem(system);
    EXPECT_TRUE(Near(dump.time, model[0])) << where << " time " << dump.time << " vs " << model[0];
    EXPECT_EQ(dump.loopCount, static_cast<int32_t>(model[1])) << where;
    EXPECT_TRUE(Near(dump.delayRemaining, model[2])) << where << " delay " << dump.delayRemaining << " vs " << model[2];
    EXPECT_TRUE(Near(dump.simulateRemaining, model[3])) << where << " backlog " << dump.simulateRemaining << " vs " << model[3];
    EXPECT_EQ(dump.playState, static_cast<int32_t>(model[4])) << where;
    EXPECT_EQ(dump.stopEmitting, model[5] != 0.0f) << where;
    ASSERT_EQ(dump.store.count, static_cast<size_t>(model[6])) << where;
    ASSERT_EQ(model.size(), 7u + 5u * dump.store.count) << where;
    const ParticleArrayId arrays[] = {kParticlePositionX, kParticlePositionY, kParticlePositionZ, kParticleAgePercent, kParticleRotationZ};
    for (size_t slot = 0; slot < dump.store.count; ++slot)
        for (int a = 0; a < 5; ++a)
        {
            const float expected = model[7 + slot * 5 + static_cast<size_t>(a)];
            const float actual = dump.store.Float(arrays[a], slot);
            ASSERT_TRUE(Near(actual, expected))
                << where << " slot " << slot << " array " << arrays[a] << ": " << actual << " vs " << expected;
        }
}

// The 200 deltas of a case: zero, a millionth, a frame of 60 Hz, a tenth (four steps of 0.025 s
// at the 0.03 s limit), and two long frames of 12 s and 8 s.
std::vector<float> VariedDeltas()
{
    std::vector<float> deltas;
    const float pattern[] = {0.0f, 1e-6f, 0.016f, 0.1f, 0.016f, 0.033f};
    for (int frame = 0; frame < 200; ++frame)
        deltas.push_back(frame == 40 ? 12.0f : frame == 120 ? 8.0f : pattern[frame % 6]);
    return deltas;
}

void PrepareSystem(ParticleSystem& system, const StepCase& row, const std::vector<test::SeedParticle>& particles)
{
    ParticleSystemSettings& settings = system.GetSettings();
    settings.lengthInSec = row.duration;
    settings.looping = row.looping;
    settings.simulationSpeed = row.speed;
    settings.startDelay.Reset(kMinMaxCurveScalar, row.delay);
    // The rotation module makes the store keep angular velocities; at a rate of 0 it adds none,
    // so the seeded speeds are what the step integrates.
    system.GetModules().rotation.enabled = row.angular;
    system.GetModules().rotation.curve.Reset(kMinMaxCurveScalar, 0.0f);
    // The model steps the seeded particles alone: the system emits none of its own.
    system.GetModules().emission.enabled = false;
    system.Play(false);
    system.ConfigureParticleArrays();
    if (row.speedModifier)
        system.GetParticles().EnableSpeedModifier();
    test::SeedParticles(system, particles);
}

std::vector<StepCase> StepCases()
{
    return {
        {"looping 5 s", 5.0f, true, 1.0f, 0.0f, true, false, VariedDeltas()},
        {"once, delayed", 5.0f, false, 1.0f, 0.5f, false, true, VariedDeltas()},
        {"short loop", 0.3f, true, 1.0f, 0.0f, true, true, VariedDeltas()},
        {"fast, delayed once", 2.0f, false, 2.5f, 1.25f, true, false, VariedDeltas()},
    };
}

TEST(ParticleStepLoop, FollowsTheNumPyModelFrameByFrame)
{
    test::ParticleTestScene scene;
    scene.time.Get().SetMaximumParticleDeltaTime(0.03f);
    uint32_t seed = 17;
    for (const StepCase& row : StepCases())
    {
        SCOPED_TRACE(row.name);
        const std::vector<test::SeedParticle> particles = RandomParticles(seed++, 37);
        const std::vector<std::vector<float>> model = RunStepModel(row, particles, row.deltas, 0.03f, false);
        ASSERT_EQ(model.size(), row.deltas.size());
        ParticleSystem& system = scene.AddSystem(row.name, seed);
        PrepareSystem(system, row, particles);
        for (size_t frame = 0; frame < row.deltas.size(); ++frame)
        {
            system.SimulateNow(kParticleUpdateNone, 0, row.deltas[frame]);
            ExpectFrameMatches(system, model[frame], "frame " + std::to_string(frame));
            if (HasFailure())
                return;
        }
    }
}

// The frame's jobs take the delta the manager sampled; the model replays the same deltas.
TEST(ParticleStepLoop, TheFrameJobsFollowTheNumPyModel)
{
    test::ParticleTestScene scene;
    scene.time.Get().SetMaximumParticleDeltaTime(0.03f);
    const StepCase row{"once through jobs", 3.0f, false, 1.0f, 0.25f, true, false, {}};
    const std::vector<test::SeedParticle> particles = RandomParticles(99, 53);
    ParticleSystem& system = scene.AddSystem(row.name, 7);
    PrepareSystem(system, row, particles);
    const double clock[] = {0.016, 0.1, 0.25, 0.016, 0.033, 2.0};
    std::vector<float> deltas;
    std::vector<test::ParticleSystemDump> dumps;
    for (int frame = 0; frame < 200; ++frame)
    {
        scene.Frame(frame == 90 ? 8.0 : clock[frame % 6]);
        deltas.push_back(GetParticleSystemManager().GetDeltaTime());
        dumps.push_back(test::DumpSystem(system));
    }
    const std::vector<std::vector<float>> model = RunStepModel(row, particles, deltas, 0.03f, true);
    ASSERT_EQ(model.size(), deltas.size());
    for (size_t frame = 0; frame < deltas.size(); ++frame)
    {
        const test::ParticleSystemDump& dump = dumps[frame];
        SCOPED_TRACE(frame);
        EXPECT_TRUE(Near(dump.time, model[frame][0])) << dump.time << " vs " << model[frame][0];
        EXPECT_EQ(dump.loopCount, static_cast<int32_t>(model[frame][1]));
        EXPECT_TRUE(Near(dump.delayRemaining, model[frame][2]));
        EXPECT_TRUE(Near(dump.simulateRemaining, model[frame][3]));
        EXPECT_EQ(dump.playState, static_cast<int32_t>(model[frame][4]));
        ASSERT_EQ(dump.store.count, static_cast<size_t>(model[frame][6]));
        for (size_t slot = 0; slot < dump.store.count; ++slot)
            ASSERT_TRUE(Near(dump.store.Float(kParticlePositionX, slot), model[frame][7 + slot * 5])) << slot;
    }
}

TEST(ParticleStepLoop, AStepBelowATenThousandthSkipsTheStepsAndTheBounds)
{
    test::ParticleTestScene scene;
    ParticleSystem& system = scene.AddSystem("still", 3);
    system.Play(false);
    test::SeedParticles(system, RandomParticles(5, 6));
    system.GetSettings().simulationSpeed = 0.0f;
    float* bounds = system.GetState().bounds;
    std::fill(bounds, bounds + 6, 123.0f);
    system.SimulateNow(kParticleUpdateNone, 0, 0.1f);
    EXPECT_EQ(system.GetState().time, 0.0f);
    EXPECT_EQ(bounds[0], 123.0f) << "no step: the bounds stay";
    // The fixed step keeps its length whatever the speed: the bounds are recomputed, no time passes.
    system.SimulateNow(kParticleUpdateFixedStep, 0, 0.1f);
    EXPECT_EQ(system.GetState().time, 0.0f);
    EXPECT_NE(bounds[0], 123.0f);
}

TEST(ParticleStepLoop, ATenthOfASecondAtTheLimitOf3HundredthsIsFourSteps)
{
    test::ParticleTestScene scene;
    scene.time.Get().SetMaximumParticleDeltaTime(0.03f);
    ParticleSystem& system = scene.AddSystem("steps", 3);
    system.Play(false);
    test::SeedParticles(system, {test::SeedParticle{}});
    system.GetParticles().Floats(kParticleInvStartLifetime)[0] = 1.0f;
    system.SimulateNow(kParticleUpdateNone, 0, 0.1f);
    // Four steps of 0.025 s, each ageing by 2.5 percent.
    EXPECT_NEAR(system.GetState().time, 0.1f, 1e-6f);
    EXPECT_NEAR(system.GetParticles().Floats(kParticleAgePercent)[0], 10.0f, 1e-5f);
    EXPECT_NEAR(system.GetState().simulateRemaining, 0.0f, 1e-6f);
}

TEST(ParticleStepLoop, TrailsThatOutliveTheirParticlesKeepTheDeadStandingStill)
{
    test::ParticleTestScene scene;
    ParticleSystem& system = scene.AddSystem("trails", 3);
    TrailModule& trail = system.GetModules().trail;
    trail.enabled = true;
    trail.dieWithParticles = false;
    system.Play(false);
    system.ConfigureParticleArrays();
    std::vector<test::SeedParticle> particles(6);
    for (size_t i = 0; i < particles.size(); ++i)
    {
        particles[i].agePercent = i < 3 ? 99.0f : 10.0f;
        particles[i].lifetime = 1.0f;
        particles[i].velocity = Vector3f(1.0f, 2.0f, 3.0f);
        particles[i].position = Vector3f(static_cast<float>(i), 0.0f, 0.0f);
    }
    test::SeedParticles(system, particles);
    ParticleStore& store = system.GetParticles();
    ASSERT_TRUE(store.hasTrails);
    // Slots 0 and 1 hold trail points: they stay when they die; slot 2 goes.
    store.TrailCount()[0] = 2;
    store.TrailCount()[1] = 1;
    system.SimulateNow(kParticleUpdateNone, 0, 0.02f);
    ASSERT_EQ(store.GetCount(), 5u);
    int standing = 0;
    for (size_t i = 0; i < store.GetCount(); ++i)
    {
        if (store.Floats(kParticleAgePercent)[i] > 100.0f)
        {
            ++standing;
            EXPECT_EQ(store.Floats(kParticleVelocityX)[i], 0.0f);
            EXPECT_EQ(store.Floats(kParticleVelocityZ)[i], 0.0f);
            EXPECT_EQ(store.Floats(kParticleAgePercent)[i], kParticleDeadAgeCap);
            EXPECT_NE(store.TrailCount()[i], 0u);
        }
    }
    EXPECT_EQ(standing, 2);
    // Trails off: the rings are emptied, and the dead go with the next sweep.
    trail.enabled = false;
    system.SimulateNow(kParticleUpdateNone, 0, 0.02f);
    EXPECT_EQ(store.GetCount(), 3u);
    for (size_t i = 0; i < store.GetCount(); ++i)
        EXPECT_EQ(store.TrailCount()[i], 0u);
}

// The first draw of xorshift128 seeded with s, as 23 bits times 2^-23 rounded up by one unit.
float FirstDraw(uint32_t s)
{
    uint32_t x = s, y = x * 1812433253u + 1u, z = y * 1812433253u + 1u, w = z * 1812433253u + 1u;
    const uint32_t t = x ^ (x << 11);
    (void)y;
    (void)z;
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    return static_cast<float>(w & 0x7FFFFFu) * std::bit_cast<float>(0x34000001u);
}

TEST(ParticleUpdate, TheFirstUpdateOfASystemStartedWithoutPlayDrawsItsDelayOnce)
{
    test::ParticleTestTime time;
    // Never awakened nor played: started as a sub-emitter starts, playing without a restart.
    ParticleSystem& system = *test::ProduceForTest<ParticleSystem>();
    system.GetSettings().startDelay.Reset(kMinMaxCurveScalarRange, 3.0f);
    system.GetSettings().startDelay.minScalar = 1.0f;
    system.SetRandomSeed(0xC0FFEEu);
    system.GetState().playState = kParticlePlaying;
    ASSERT_TRUE(system.GetState().firstUpdate);
    system.SimulateNow(kParticleUpdateNone, 0, 0.0f);
    const float expected = 1.0f + 2.0f * FirstDraw(0xC0FFEEu);
    EXPECT_FLOAT_EQ(system.GetState().delayRemaining, expected);
    EXPECT_FALSE(system.GetState().firstUpdate);
    system.GetState().delayRemaining = 0.25f;
    system.SimulateNow(kParticleUpdateNone, 0, 0.0f);
    EXPECT_EQ(system.GetState().delayRemaining, 0.25f) << "drawn once";
    Object::Delete(&system);
}

TEST(ParticleUpdate, TheEmitterVelocityComesFromTheMoveOrTheRigidbodySamples)
{
    test::ParticleTestScene scene;
    ParticleSystem& system = scene.AddSystem("moving", 3);
    system.Play(false);
    ParticleSystemState& state = system.GetState();
    system.GetGameObject().QueryTransform()->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    ParticleSystemUpdateData first(system);
    first.Run(kParticleUpdateNone, 0, 0.5f);
    EXPECT_EQ(state.emitterVelocity, Vector3f(0.0f, 0.0f, 0.0f)) << "the first update takes no velocity from the jump";
    system.RefreshTransformState();
    system.GetGameObject().QueryTransform()->SetLocalPosition(Vector3f(2.0f, 2.0f, 5.0f));
    state.previousPosition = system.GetEmitterPosition();
    system.UpdateEmitterTransform(*system.GetGameObject().QueryTransform());
    state.previousPosition = Vector3f(1.0f, 2.0f, 3.0f);
    ParticleSystemUpdateData second(system);
    second.Run(kParticleUpdateNone, 0, 0.5f);
    EXPECT_EQ(state.emitterVelocity, Vector3f(2.0f, 0.0f, 4.0f));
    // With rigidbody samples: the body's move is taken out of the emitter's and its velocity added.
    state.hasRigidbodyPosition = true;
    state.previousRigidbodyPosition = Vector3f(0.0f, 0.0f, 0.0f);
    state.rigidbodyPosition = Vector3f(1.0f, 0.0f, 0.0f);
    state.rigidbodyVelocity = Vector3f(0.0f, 10.0f, 0.0f);
    ParticleSystemUpdateData third(system);
    third.Run(kParticleUpdateNone, 0, 0.5f);
    // ((0 - (1, 2, 3)) - ((1, 0, 0) - (2, 2, 5))) / 0.5 + (0, 10, 0)
    EXPECT_EQ(state.emitterVelocity, Vector3f(0.0f, 10.0f, 4.0f));
    // A delta of a ten-thousandth or less leaves it.
    ParticleSystemUpdateData fourth(system);
    fourth.Run(kParticleUpdateNone, 0, 0.0001f);
    EXPECT_EQ(state.emitterVelocity, Vector3f(0.0f, 10.0f, 4.0f));
}

TEST(ParticleUpdate, TheBudgetIsRoundedUpToFourAndBirthSubEmittersGetAccumulators)
{
    test::ParticleTestScene scene;
    ParticleSystem& parent = scene.AddSystem("parent", 3);
    ParticleSystem& child = scene.AddSystem("child", 4);
    test::AddSubEmitter(parent, child, kParticleSubEmitterBirth);
    test::AddSubEmitter(parent, child, kParticleSubEmitterDeath);
    parent.Play(false);
    const int32_t budgets[][2] = {{0, 0}, {1, 4}, {4, 4}, {5, 8}, {1001, 1004}};
    for (const auto& [given, rounded] : budgets)
    {
        ParticleSystemUpdateData data(parent);
        data.Prepare();
        EXPECT_EQ(data.birthCount, 1);
        EXPECT_EQ(data.deathCount, 1);
        EXPECT_EQ(data.subEmitterCount, 2u);
        EXPECT_TRUE(child.GetState().isSubEmitter);
        EXPECT_TRUE(child.GetState().stopEmitting);
        data.Run(kParticleUpdateNone, given, 0.02f);
        EXPECT_EQ(data.raycastBudget, rounded);
        EXPECT_EQ(data.subEmitterTable, nullptr) << "released at the end of the update";
    }
    EXPECT_EQ(parent.GetParticles().emitAccumulatorCount, 1);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
