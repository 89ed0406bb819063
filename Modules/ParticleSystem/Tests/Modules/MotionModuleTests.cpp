// The velocity-over-lifetime and force-over-lifetime modules against the NumPy model
// (Tests/Fixtures/MotionModuleReference.py): 300 sub-steps of stores with staggered ages in
// every mode of x, mixed axis modes, every space with a rotated and unevenly scaled emitter,
// every speed-modifier mode, the force drawn per particle and per frame, spawn groups with four
// lanes (and a model with the x and z draws swapped that must disagree); the closed forms against
// the model's stepped integration and the edge rows with their IEEE cases; the procedural boxes;
// the stored forms against bytes written by hand; the animated rows; and both modules updated in
// jobs while the main thread writes their settings.
#include "Modules/ParticleSystem/Modules/ForceModule.h"
#include "Modules/ParticleSystem/Modules/VelocityModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Math/Quaternion.h"
#include "Modules/ParticleSystem/Core/ParticlePropertyBinding.h"
#include "Modules/ParticleSystem/Tests/Fixtures/ValueTransfers.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleBytes.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleTestSupport.h"
#include "Modules/ParticleSystem/Tests/Support/ParticleTestScene.h"
#include "Tools/TestSupport/SystemPython.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Indexes the curves of a case. The order is shared by hand with kMotionCurveNames and with the
// pointer list in MotionFixture, so a new entry has to go into all three at the same place.
// StepCases also adds an axis number to kVelocityX and kForceX, so x, y and z must stay next to
// each other.
enum MotionCurve
{
    kVelocityX,
    kVelocityY,
    kVelocityZ,
    kSpeed,
    kForceX,
    kForceY,
    kForceZ,
    kMotionCurveCount,
};
// These are the tags the model reads in its text input, one per MotionCurve entry and in the same
// order. A swapped pair would hand one curve's settings to the model under another curve's name.
const char* const kMotionCurveNames[kMotionCurveCount] = {"vx", "vy", "vz", "speed", "fx", "fy", "fz"};

// The start state of one particle. The rows of the tests fill it by position as age, inverse
// lifetime, seed and velocity, so reordering the fields silently changes those rows.
struct MotionParticle
{
    // Age is a percentage of the lifetime and the inverse lifetime is per second: age 50 with an
    // inverse of 0.5 is one second into a life of two.
    float age;
    float inverseLifetime;
    uint32_t seed;
    Vector3f velocity;
};

// One set of settings that goes to both sides: MotionFixture applies it to the engine and
// MotionInput writes it as text for the model. A field that reaches just one of them makes the two
// disagree for reasons unrelated to the modules.
struct MotionCase
{
    int steps = 300;
    bool simulationInWorld = false;
    bool velocityInWorld = false;
    bool forceInWorld = false;
    bool randomizePerFrame = false;
    uint32_t seed = 1234u;
    bool speedColumn = true;
    bool spawnLanes = false;
    // StepCases and ClosedCases draw these two matrices independently, so they are not inverses of
    // each other. Code that takes the wrong one of the pair therefore gives visibly different
    // numbers.
    Matrix4x4f localToWorld;
    Matrix4x4f worldToLocal;
    Vector3f emitterScale{1.0f, 1.0f, 1.0f};
    test::CurveCase curves[kMotionCurveCount];
    std::vector<MotionParticle> particles;
};

// Writes the sixteen values in storage order with a space before each, so the caller can put its
// tag directly in front.
std::string MatrixText(const Matrix4x4f& m)
{
    std::string text;
    for (int i = 0; i < 16; ++i)
        text += " " + test::FloatText(m.m_Data[i]);
    return text;
}

// Builds the text block of one case. The header is positional: particle count, steps, the four
// flags, the seed, then the two column and lane flags, with bools printed as 0 or 1. The closing
// "end" line lets callers join several cases into one input.
std::string MotionInput(const MotionCase& row)
{
    std::string text = "case " + std::to_string(row.particles.size()) + " " + std::to_string(row.steps) + " " +
                       std::to_string(row.simulationInWorld) + " " + std::to_string(row.velocityInWorld) + " " +
                       std::to_string(row.forceInWorld) + " " + std::to_string(row.randomizePerFrame) + " " + std::to_string(row.seed) +
                       " " + std::to_string(row.speedColumn) + " " + std::to_string(row.spawnLanes) + "\n";
    text += "l2w" + MatrixText(row.localToWorld) + "\nw2l" + MatrixText(row.worldToLocal) + "\n";
    text += "scale " + test::FloatText(row.emitterScale.x) + " " + test::FloatText(row.emitterScale.y) + " " +
            test::FloatText(row.emitterScale.z) + "\n";
    for (int c = 0; c < kMotionCurveCount; ++c)
        text += std::string("curve ") + kMotionCurveNames[c] + " " + test::CurveCaseText(row.curves[c]) + "\n";
    // The number of these lines must equal the count in the header, which holds here because both
    // come from the same vector.
    for (const MotionParticle& p : row.particles)
        text += "particle " + test::FloatText(p.age) + " " + test::FloatText(p.inverseLifetime) + " " + std::to_string(p.seed) + " " +
                test::FloatText(p.velocity.x) + " " + test::FloatText(p.velocity.y) + " " + test::FloatText(p.velocity.z) + "\n";
    return text + "end\n";
}

// A random rotation and translation with a fixed uneven scale. The order in which the arguments
// draw from the generator is up to the compiler, so the matrices may differ between toolchains.
// The comparisons still hold, because the model is given the finished matrix as text.
Matrix4x4f RandomTRS(std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // The 2 added to w keeps it at 1 or more, so the quaternion's length is never near zero and
    // Normalize has something to divide by.
    Quaternionf q(unit(random), unit(random), unit(random), unit(random) + 2.0f);
    Matrix4x4f m;
    m.SetTRS(Vector3f(unit(random), unit(random), unit(random)), Normalize(q), Vector3f(1.5f, 0.75f, 1.25f));
    return m;
}

// A system whose velocity and force modules take the case's settings, its store the particles.
struct MotionFixture
{
    test::ModuleTestSystem system;

    explicit MotionFixture(const MotionCase& row)
    {
        ParticleSystemModules& m = system.Modules();
        m.velocity.enabled = m.force.enabled = true;
        m.velocity.inWorldSpace = row.velocityInWorld;
        m.force.inWorldSpace = row.forceInWorld;
        m.force.randomizePerFrame = row.randomizePerFrame;
        // Entry c here receives row.curves[c], so this list has to follow MotionCurve entry by
        // entry.
        MinMaxCurve* curves[kMotionCurveCount] = {&m.velocity.x, &m.velocity.y, &m.velocity.z, &m.velocity.speedModifier,
                                                  &m.force.x,    &m.force.y,    &m.force.z};
        for (int c = 0; c < kMotionCurveCount; ++c)
            test::ApplyCurveCase(row.curves[c], *curves[c]);
        // Starts the force module's own generator from the case's seed. Without it a run with
        // randomizePerFrame could not be repeated or matched with the model, which is given the
        // same seed.
        m.force.SeedRandom(row.seed);
        system.Settings().moveWithTransform = row.simulationInWorld ? kParticleSimulationWorld : kParticleSimulationLocal;
        system.State().localToWorld = row.localToWorld;
        system.State().worldToLocal = row.worldToLocal;
        system.State().emitterScale = row.emitterScale;
        ParticleStore& store = system.Store();
        if (row.speedColumn)
            store.EnableSpeedModifier();
        system.Resize(row.particles.size());
        for (size_t i = 0; i < row.particles.size(); ++i)
        {
            const MotionParticle& p = row.particles[i];
            store.Floats(kParticleAgePercent)[i] = p.age;
            store.Floats(kParticleInvStartLifetime)[i] = p.inverseLifetime;
            store.Words(kParticleRandomSeed)[i] = p.seed;
            store.Floats(kParticleVelocityX)[i] = p.velocity.x;
            store.Floats(kParticleVelocityY)[i] = p.velocity.y;
            store.Floats(kParticleVelocityZ)[i] = p.velocity.z;
        }
    }
};

// Gives the step length of the four lanes for one sub-step. The model receives just the spawnLanes
// flag, so the rhythm and the four lengths written here must agree with its own copy of them.
ParticleStepLengths StepLanes(const MotionCase& row, int step)
{
    // True for steps 4, 9, 14 and so on, which is 60 of 300 steps. The lanes then differ as they
    // do for a group of freshly spawned particles, and an update that applied lane 0's length to
    // the whole group would show.
    if (row.spawnLanes && step % 5 == 4)
        return ParticleStepLengths{{0.02f, 0.013f, 0.007f, 0.001f}};
    return ParticleStepLengths::Splat(0.02f);
}

// Reads a file of raw 32-bit floats in the machine's byte order. A file that cannot be opened
// gives an empty vector, and a tail shorter than four bytes is dropped: 10 bytes give 2 values.
std::vector<float> ReadFloats(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> values(bytes.size() / 4);
    // An empty vector may return a null data pointer, which memcpy must not be given even for a
    // size of 0.
    if (!values.empty())
        std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

// Runs the Python model on the text of one or more cases and returns its values as one flat array.
// A model that did not run gives an empty array, so callers must treat empty as a failure and not
// as agreement. The command selects the plain model or the one with swapped draws.
std::vector<float> RunStepsModel(const std::string& input, const char* command)
{
    test::TempFolder folder;
    const std::string inputPath = folder.Join("motion-in.txt");
    const std::string outputPath = folder.Join("motion-out.bin");
    {
        // The inner scope closes the stream, which flushes the text to disk before the Python
        // process opens the file.
        std::ofstream out(inputPath);
        out << input;
    }
    const test::PythonModelRun model = test::RunPythonModel(
        {MORIX_PARTICLE_FIXTURES "/MotionModuleReference.py", command, inputPath, outputPath}, {.outputFile = outputPath});
    // The values are copied out of the file while the folder object is still alive; it is
    // destroyed after the return value has been built.
    return model.ran ? ReadFloats(outputPath) : std::vector<float>();
}

// The engine's steps of every case, compared value by value with the model's; the number of
// values beyond the tolerance.
size_t CompareSteps(const std::vector<MotionCase>& cases, const std::vector<float>& model, bool report)
{
    // The position in the model's flat array, which runs by case, then step, then particle, then
    // seven values. It advances through all cases without a reset: a first case of 37 particles
    // and 300 steps takes 37 * 300 * 7 = 77700 values.
    size_t at = 0;
    size_t mismatches = 0;
    for (const MotionCase& row : cases)
    {
        // A new fixture for each case, so ages, velocities and the force generator start from the
        // row and not from what the previous case left behind.
        MotionFixture fixture(row);
        ParticleStore& store = fixture.system.Store();
        ParticleSystemUpdateData update(fixture.system.System());
        const ParticleSystemModules& m = fixture.system.Modules();
        const size_t count = store.GetCount();
        for (int step = 0; step < row.steps; ++step)
        {
            const ParticleStepLengths steps = StepLanes(row, step);
            // What the core does each sub-step: the module velocity starts again from 0.
            for (ParticleArrayId id : {kParticleModuleVelocityX, kParticleModuleVelocityY, kParticleModuleVelocityZ})
                std::fill(store.Floats(id), store.Floats(id) + count, 0.0f);
            m.velocity.Update(update, store, 0, count, steps);
            m.force.Update(update, store, 0, count, steps);
            // The ages grow after both modules have run, so a step's curves are read at the age
            // the particle had when the step began. Growing them earlier would shift every curve
            // by one step against the model.
            float* ages = store.Floats(kParticleAgePercent);
            const float* inverse = store.Floats(kParticleInvStartLifetime);
            for (size_t i = 0; i < count; ++i)
            {
                // An inverse lifetime of 0.5 and a step of 0.02 add 1 percent. The generated
                // lifetimes are at least half a second, so a step adds about 4 percent at most and
                // one subtraction is enough to wrap. An age of exactly 100 stays at 100, which
                // keeps the end of the curves in the comparison. Particle 5 takes the length of
                // lane 1.
                const float grown = ages[i] + inverse[i] * (steps.values[i % 4] * 100.0f);
                ages[i] = grown > 100.0f ? grown - 100.0f : grown;
            }
            // This is the order in which the model writes a particle's values, and also what
            // "value" means in the failure message: 0 to 2 are the module velocity, 3 the speed
            // modifier, 4 to 6 the particle's velocity.
            const ParticleArrayId columns[7] = {kParticleModuleVelocityX, kParticleModuleVelocityY, kParticleModuleVelocityZ,
                                                kParticleSpeedModifier,   kParticleVelocityX,       kParticleVelocityY,
                                                kParticleVelocityZ};
            for (size_t i = 0; i < count; ++i)
                for (int c = 0; c < 7; ++c, ++at)
                {
                    // A model output that is too short ends the comparison with at least one
                    // mismatch instead of reading past the array. An empty output therefore
                    // returns 1, not 0.
                    if (at >= model.size())
                        return mismatches + 1;
                    // A store without the speed modifier column is compared as if the column held
                    // 1, the value that leaves the speed unchanged.
                    const float* column = store.Floats(columns[c]);
                    const float got = column != nullptr ? column[i] : 1.0f;
                    const float expected = model[at];
                    // The tolerance is absolute up to a magnitude of 1 and relative above it: an
                    // expected 4 allows 4e-5. The test is written as a negated "within" so that a
                    // NaN on either side, which fails any comparison, counts as a mismatch.
                    if (!(std::fabs(got - expected) <= 1e-5f * std::max(1.0f, std::fabs(expected))))
                    {
                        // Prints ten mismatches at most and cuts the input text, since one wrong
                        // formula could otherwise report hundreds of thousands of lines. The
                        // caller that expects disagreement passes false and gets the count alone.
                        if (report && mismatches < 10)
                            ADD_FAILURE() << MotionInput(row).substr(0, 2000) << "step " << step << " particle " << i << " value " << c
                                          << ": engine " << got << " model " << expected;
                        ++mismatches;
                    }
                }
        }
    }
    // Values left over mean the model ran more steps, particles or cases than the engine did,
    // which the loop above cannot notice.
    if (at != model.size())
        ++mismatches;
    return mismatches;
}

// Builds twelve cases: eight in which all axes share a mode, then four with mixed modes. All of
// them draw from one generator in sequence, so inserting a case or a draw changes the numbers of
// everything after it.
std::vector<MotionCase> StepCases()
{
    std::mt19937 random(344u);
    std::vector<MotionCase> cases;
    // Adds particles whose ages are spread evenly from 0 to just under 100, so a single step
    // already samples the whole curve: with 256 particles, number 64 starts at 25 percent.
    // Lifetimes lie between 0.5 and 3 seconds, so the particles also pass through their lives at
    // different rates.
    const auto particles = [&random](MotionCase& row, int count) {
        for (int i = 0; i < count; ++i)
        {
            MotionParticle p;
            p.age = 100.0f * static_cast<float>(i) / static_cast<float>(count);
            p.inverseLifetime = 1.0f / std::uniform_real_distribution<float>(0.5f, 3.0f)(random);
            p.seed = static_cast<uint32_t>(random());
            p.velocity = Vector3f(std::uniform_real_distribution<float>(-2.0f, 2.0f)(random), 0.5f, -0.25f);
            row.particles.push_back(p);
        }
    };
    struct Spaces
    {
        bool simulation, velocity, force;
    };
    // Simulation, velocity and force space for a case, taken in turn by its index. The eight cases
    // go through all five rows and then repeat the first three.
    const Spaces spaces[] = {{false, false, false}, {true, true, true}, {true, false, false}, {false, true, true}, {true, false, true}};
    int index = 0;
    // Every mode of x, with curves of 2 and 3 keys (the fast form) and of 5 (evaluated).
    for (int16_t mode = 0; mode < 4; ++mode)
        for (int keys : {2, 3, 5})
        {
            // Modes 0 and 3 are constants and have no keys, so one key count is enough for them.
            // The loop gives 1 + 3 + 3 + 1 = 8 cases, and the model test below depends on their
            // order.
            if ((mode == 0 || mode == 3) && keys != 2)
                continue;
            MotionCase row;
            const Spaces& space = spaces[index % 5];
            row.simulationInWorld = space.simulation;
            row.velocityInWorld = space.velocity;
            row.forceInWorld = space.force;
            // The per-frame flag repeats every two cases, the spawn lanes every three and the
            // spaces every five, so the settings meet in different combinations without a loop
            // over all of them.
            row.randomizePerFrame = (index & 1) != 0;
            row.spawnLanes = (index % 3) == 0;
            row.seed = static_cast<uint32_t>(random());
            row.localToWorld = RandomTRS(random);
            row.worldToLocal = RandomTRS(random);
            row.emitterScale = Vector3f(2.0f, 1.0f, 0.5f);
            // The speed modifier takes its mode from the index and not from the axes' mode. In
            // cases 0 to 3 and again in 4 to 7 it runs through modes 0, 1, 2 and 3, so it is also
            // tested beside axes of another mode.
            for (int c = 0; c < kMotionCurveCount; ++c)
                row.curves[c] =
                    test::RandomCurveCase(random, static_cast<MinMaxCurveState>(c == kSpeed ? index % 4 : mode), -2.0f, 2.0f, keys);
            // The 37 particles are nine full groups of four and one particle alone, so the last
            // group is only partly filled. The other sizes here are multiples of four.
            particles(row, index == 0 ? 37 : 256);
            cases.push_back(row);
            ++index;
        }
    // Mixed axis modes: x constant with curves on y and z, x two constants with a curve on y, x a
    // fast curve with a constant z (the evaluated kernel for all), x two curves with a one-curve y.
    const int16_t mixes[4][3] = {{0, 1, 2}, {3, 1, 0}, {1, 1, 0}, {2, 1, 2}};
    for (const auto& mix : mixes)
    {
        MotionCase row;
        row.steps = 120;
        row.localToWorld = RandomTRS(random);
        row.worldToLocal = RandomTRS(random);
        // Only the last mix, where x has two curves, draws its force anew per frame.
        row.randomizePerFrame = mix[0] == 2;
        for (int axis = 0; axis < 3; ++axis)
        {
            // The offset from the x entry reaches y and z, and the same mode goes to the velocity
            // and the force of an axis so that both modules meet the same mix.
            row.curves[kVelocityX + axis] = test::RandomCurveCase(random, static_cast<MinMaxCurveState>(mix[axis]), -2.0f, 2.0f, 3);
            row.curves[kForceX + axis] = test::RandomCurveCase(random, static_cast<MinMaxCurveState>(mix[axis]), -2.0f, 2.0f, 3);
        }
        row.curves[kSpeed] = test::RandomCurveCase(random, kMinMaxCurveScalarRange, 0.5f, 1.5f, 2);
        particles(row, 64);
        cases.push_back(row);
    }
    return cases;
}

// Runs all cases through Python in one process, then steps the engine through the same list in the
// same order. The second half checks the check itself: a deliberately wrong model has to be
// noticed.
TEST(MotionModules, TheStepsFollowTheNumPyModelInEveryModeAndSpace)
{
    const std::vector<MotionCase> cases = StepCases();
    std::string input;
    for (const MotionCase& row : cases)
        input += MotionInput(row);
    const std::vector<float> model = RunStepsModel(input, "steps");
    // Stops here when the model did not run, because an empty array has nothing to compare.
    ASSERT_FALSE(model.empty());
    EXPECT_EQ(CompareSteps(cases, model, true), 0u);
    // A model that swaps the x and z draws disagrees: the draws are taken per axis as stated.
    const std::vector<MotionCase> drawn(cases.begin() + 4, cases.begin() + 8);
    // Cases 4 to 7 are the three with two curves and the one with two constants, the modes that
    // blend between two ends by a random draw. A case added before them in StepCases would shift
    // this range onto modes where a swapped draw changes less or nothing.
    std::string drawnInput;
    for (const MotionCase& row : drawn)
        drawnInput += MotionInput(row);
    // The four cases hold 4 * 256 * 300 * 7 = 2150400 values, of which swapped x and z draws
    // disturb far more than 1000. A swapped model that fails to run returns 1 from CompareSteps,
    // so it cannot pass for a disagreement.
    EXPECT_GT(CompareSteps(drawn, RunStepsModel(drawnInput, "steps_swapped"), false), 1000u);
}

// Works through small rows whose results can be calculated by hand. The blocks share one row, so a
// curve set in an earlier block stays set in the later ones, while each block builds its own
// fixture and store.
TEST(MotionModules, EdgeRowsOfTheUpdates)
{
    MotionCase row;
    row.steps = 1;
    // The ages are the start, the middle and the very end of a life, and three particles leave one
    // lane of the group of four unused.
    row.particles = {{0.0f, 0.5f, 11u, {1, 2, 3}}, {50.0f, 0.5f, 12u, {0, 0, 0}}, {100.0f, 0.5f, 13u, {0, 0, 0}}};
    // The defaults leave the velocity as it is and write 1 into the speed modifier.
    {
        row.curves[kVelocityX] = row.curves[kVelocityY] = row.curves[kVelocityZ] = {0, 0.0f, 0.0f, {}, {}};
        row.curves[kForceX] = row.curves[kForceY] = row.curves[kForceZ] = {0, 0.0f, 0.0f, {}, {}};
        MotionFixture fixture(row);
        ParticleStore& store = fixture.system.Store();
        // Puts both modules back to their defaults after the fixture has applied the row, so the
        // results below come from Reset and not from the case's curves.
        fixture.system.Modules().velocity.Reset();
        fixture.system.Modules().force.Reset();
        // The 7 is there to be overwritten: finding 1 afterwards proves that the update wrote the
        // column, not that it happened to hold 1 already.
        store.Floats(kParticleSpeedModifier)[0] = 7.0f;
        ParticleSystemUpdateData update(fixture.system.System());
        fixture.system.Modules().velocity.Update(update, store, 0, 3, ParticleStepLengths::Splat(0.02f));
        fixture.system.Modules().force.Update(update, store, 0, 3, ParticleStepLengths::Splat(0.02f));
        EXPECT_EQ(store.Floats(kParticleVelocityX)[0], 1.0f);
        EXPECT_EQ(store.Floats(kParticleModuleVelocityZ)[0], 0.0f);
        EXPECT_EQ(store.Floats(kParticleSpeedModifier)[0], 1.0f);
    }
    // x constant 2 adds 2 to the module velocity in each call; in world space with scale (2, 1, 1)
    // x constant 1 adds 2; force 10 at 0.02 adds 0.2 per call.
    {
        row.curves[kVelocityX] = {0, 2.0f, 2.0f, {}, {}};
        row.curves[kForceX] = {0, 10.0f, 10.0f, {}, {}};
        MotionFixture fixture(row);
        ParticleStore& store = fixture.system.Store();
        ParticleSystemUpdateData update(fixture.system.System());
        // The module velocity is deliberately not cleared between the calls, unlike in
        // CompareSteps. It reads 2 and then 4, which shows that the update adds to the column and
        // that clearing it is the caller's duty.
        for (int call = 1; call <= 2; ++call)
        {
            fixture.system.Modules().velocity.Update(update, store, 0, 3, ParticleStepLengths::Splat(0.02f));
            fixture.system.Modules().force.Update(update, store, 0, 3, ParticleStepLengths::Splat(0.02f));
            EXPECT_EQ(store.Floats(kParticleModuleVelocityX)[1], 2.0f * call);
            EXPECT_NEAR(store.Floats(kParticleVelocityX)[1], 0.2f * call, 1e-6f);
        }
        fixture.system.Settings().moveWithTransform = kParticleSimulationWorld;
        fixture.system.Modules().velocity.inWorldSpace = true;
        fixture.system.Modules().velocity.x.scalar = 1.0f;
        fixture.system.State().emitterScale = Vector3f(2.0f, 1.0f, 1.0f);
        // The loop left 4 in this column. Since the update adds, it has to go back to 0 before the
        // scaled result of 1 * 2 can be read alone.
        store.Floats(kParticleModuleVelocityX)[1] = 0.0f;
        fixture.system.Modules().velocity.Update(update, store, 0, 3, ParticleStepLengths::Splat(0.02f));
        EXPECT_EQ(store.Floats(kParticleModuleVelocityX)[1], 2.0f);
        // A spawned group: each particle's force times its own part of the step.
        fixture.system.Settings().moveWithTransform = kParticleSimulationLocal;
        fixture.system.Modules().force.Update(update, store, 0, 3, ParticleStepLengths{{0.1f, 0.2f, 0.3f, 0.4f}});
        // Particle 2 sits in lane 2 with a step of 0.3: force 10 adds 3 to the 0.4 that the two
        // calls of the loop left. Using lane 0's length would give 1.4.
        EXPECT_NEAR(store.Floats(kParticleVelocityX)[2], 0.4f + 3.0f, 1e-5f);
    }
    // The speed modifier between two constants is fixed for a particle's life, within 0.5..1.5.
    {
        // The row reads mode, scalar, minimum scalar and two empty key lists, so this is mode 3
        // between 0.5 and 1.5.
        row.curves[kSpeed] = {3, 1.5f, 0.5f, {}, {}};
        MotionFixture fixture(row);
        ParticleStore& store = fixture.system.Store();
        ParticleSystemUpdateData update(fixture.system.System());
        fixture.system.Modules().velocity.Update(update, store, 0, 3, ParticleStepLengths::Splat(0.02f));
        const float first = store.Floats(kParticleSpeedModifier)[0];
        // Moves the particle from age 0 to 70 and leaves its seed alone. The exact equality below
        // holds only if the draw depends on the seed and not on the age.
        store.Floats(kParticleAgePercent)[0] = 70.0f;
        fixture.system.Modules().velocity.Update(update, store, 0, 3, ParticleStepLengths::Splat(0.02f));
        EXPECT_EQ(store.Floats(kParticleSpeedModifier)[0], first);
        EXPECT_GE(first, 0.5f);
        EXPECT_LE(first, 1.5f);
    }
}

TEST(MotionModules, APerFrameForceChangesEachCallAndFollowsTheSeedOnly)
{
    MotionCase row;
    row.particles = {{10.0f, 1.0f, 1u, {0, 0, 0}},
                     {20.0f, 1.0f, 2u, {0, 0, 0}},
                     {30.0f, 1.0f, 3u, {0, 0, 0}},
                     {40.0f, 1.0f, 4u, {0, 0, 0}},
                     {50.0f, 1.0f, 5u, {0, 0, 0}}};
    row.curves[kForceX] = {3, 1.0f, 0.0f, {}, {}};
    row.curves[kForceY] = {0, 0.0f, 0.0f, {}, {}};
    row.curves[kForceZ] = {0, 0.0f, 0.0f, {}, {}};
    // Runs four force updates on a fresh fixture and returns the x velocity of particle 1 after
    // each. The velocity is cleared before a call and the step length is 1, so each value is the
    // force itself, between the constants 0 and 1. The new fixture also restarts the generator
    // from the given seed.
    const auto changes = [&row](bool perFrame, uint32_t seed) {
        row.randomizePerFrame = perFrame;
        row.seed = seed;
        MotionFixture fixture(row);
        ParticleStore& store = fixture.system.Store();
        ParticleSystemUpdateData update(fixture.system.System());
        std::vector<float> out;
        for (int call = 0; call < 4; ++call)
        {
            std::fill(store.Floats(kParticleVelocityX), store.Floats(kParticleVelocityX) + 5, 0.0f);
            fixture.system.Modules().force.Update(update, store, 0, 5, ParticleStepLengths::Splat(1.0f));
            out.push_back(store.Floats(kParticleVelocityX)[1]);
        }
        return out;
    };
    const std::vector<float> fixed = changes(false, 9u);
    EXPECT_EQ(fixed[0], fixed[3]) << "a particle keeps its force without randomizePerFrame";
    const std::vector<float> perFrame = changes(true, 9u);
    EXPECT_NE(perFrame[0], perFrame[1]);
    for (float force : perFrame)
    {
        EXPECT_GE(force, 0.0f);
        EXPECT_LE(force, 1.0f);
    }
    // Compares all four floats exactly. This works because the seed alone decides the sequence; a
    // generator shared between systems or carried over from the previous run would break it.
    EXPECT_EQ(changes(true, 9u), perFrame) << "the same seed and number of groups give the same forces";
    EXPECT_NE(changes(true, 10u), perFrame);
}

// Builds six cases, again with one key count for the constant modes, of 26 particles each. The
// cases with 5 keys put the velocity in world space, so worldToLocal takes part in those.
std::vector<MotionCase> ClosedCases()
{
    std::mt19937 random(3440u);
    std::vector<MotionCase> cases;
    for (int16_t mode = 0; mode < 4; ++mode)
        for (int keys : {3, 5})
        {
            if ((mode == 0 || mode == 3) && keys != 3)
                continue;
            MotionCase row;
            row.velocityInWorld = keys == 5;
            row.worldToLocal = RandomTRS(random);
            row.localToWorld = RandomTRS(random);
            row.emitterScale = Vector3f(1.5f, 1.0f, 0.5f);
            for (int c = 0; c < kMotionCurveCount; ++c)
                row.curves[c] = test::RandomCurveCase(random, static_cast<MinMaxCurveState>(mode), -2.0f, 2.0f, keys);
            for (int i = 0; i < 24; ++i)
                row.particles.push_back({std::uniform_real_distribution<float>(0.0f, 100.0f)(random),
                                         1.0f / std::uniform_real_distribution<float>(0.5f, 3.0f)(random), static_cast<uint32_t>(random()),
                                         Vector3f(0, 0, 0)});
            // The two ends of a life are added by hand, because a random age practically never
            // hits them: at 0 nothing has been integrated yet, at 100 the whole curve has.
            row.particles.push_back({0.0f, 0.5f, 1u, Vector3f(0, 0, 0)});
            row.particles.push_back({100.0f, 0.5f, 2u, Vector3f(0, 0, 0)});
            cases.push_back(row);
        }
    return cases;
}

// Checks the direct integrals against a model that adds up small steps. The two modules run one
// after the other on one store, and the results of the first are saved before the second starts
// because both write the position columns.
TEST(MotionModules, TheClosedFormsMatchTheSteppedModel)
{
    const std::vector<MotionCase> cases = ClosedCases();
    std::string input;
    for (const MotionCase& row : cases)
        input += MotionInput(row);
    const std::vector<std::vector<double>> model = test::RunModuleModel("MotionModuleReference.py", "closed", input);
    // Counts the model's rows across all cases, one row of twelve values per particle.
    size_t line = 0;
    for (const MotionCase& row : cases)
    {
        MotionFixture fixture(row);
        ParticleStore& store = fixture.system.Store();
        ParticleSystemUpdateData update(fixture.system.System());
        fixture.system.Modules().velocity.UpdateProcedural(update, store);
        // Holds six values per particle, position and then module velocity, which is the layout
        // the index i * 6 + k below relies on.
        std::vector<float> velocityModule;
        for (size_t i = 0; i < store.GetCount(); ++i)
            for (ParticleArrayId id : {kParticlePositionX, kParticlePositionY, kParticlePositionZ, kParticleModuleVelocityX,
                                       kParticleModuleVelocityY, kParticleModuleVelocityZ})
                velocityModule.push_back(store.Floats(id)[i]);
        // Clears what the velocity module left in the positions, and the velocities too, so that
        // the force's results stand alone.
        for (ParticleArrayId id :
             {kParticlePositionX, kParticlePositionY, kParticlePositionZ, kParticleVelocityX, kParticleVelocityY, kParticleVelocityZ})
            std::fill(store.Floats(id), store.Floats(id) + store.GetCount(), 0.0f);
        fixture.system.Modules().force.UpdateProcedural(update, store);
        for (size_t i = 0; i < store.GetCount(); ++i, ++line)
        {
            ASSERT_LT(line, model.size());
            ASSERT_EQ(model[line].size(), 12u);
            float got[12];
            for (int k = 0; k < 6; ++k)
                got[k] = velocityModule[i * 6 + k];
            const ParticleArrayId forceColumns[6] = {kParticlePositionX, kParticlePositionY, kParticlePositionZ,
                                                     kParticleVelocityX, kParticleVelocityY, kParticleVelocityZ};
            for (int k = 0; k < 6; ++k)
                got[6 + k] = store.Floats(forceColumns[k])[i];
            // Values 0 to 5 belong to the velocity module and 6 to 11 to the force module. The
            // tolerance is a hundred times wider than for the stepped comparison, since the
            // model's sum of steps is itself an approximation of the integral.
            for (int k = 0; k < 12; ++k)
                EXPECT_NEAR(got[k], model[line][k], 1e-3 * std::max(1.0, std::fabs(model[line][k])))
                    << MotionInput(row).substr(0, 1500) << " particle " << i << " value " << k;
        }
    }
    // Catches a model that returned more rows than there are particles; too few are caught by the
    // ASSERT_LT above.
    EXPECT_EQ(line, model.size());
}

TEST(MotionModules, ClosedFormRowsAndTheirIeeeEdges)
{
    const float infinity = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    MotionCase row;
    // The inverse lifetimes stand for lives of 2, 3, infinite, 0 and undefined length; the last
    // particle has a normal life but age 0. The numbers in the checks below index this list.
    row.particles = {{50.0f, 0.5f, 1u, {0, 0, 0}},     {50.0f, 1.0f / 3.0f, 2u, {0, 0, 0}}, {50.0f, 0.0f, 3u, {0, 0, 0}},
                     {50.0f, infinity, 4u, {0, 0, 0}}, {50.0f, nan, 5u, {0, 0, 0}},         {0.0f, 0.5f, 6u, {0, 0, 0}}};
    // This also sets the speed modifier to a constant 0, and the positions expected below are
    // still 3 and not 0: the closed form does not scale them by it.
    for (test::CurveCase& curve : row.curves)
        curve = {0, 0.0f, 0.0f, {}, {}};
    row.curves[kVelocityX] = {0, 3.0f, 3.0f, {}, {}};
    row.curves[kForceX] = {0, 2.0f, 2.0f, {}, {}};
    MotionFixture fixture(row);
    ParticleStore& store = fixture.system.Store();
    ParticleSystemUpdateData update(fixture.system.System());
    fixture.system.Modules().velocity.UpdateProcedural(update, store);
    // Constant 3, lifetime 2, age 50: moved by 3, the module velocity 3.
    EXPECT_NEAR(store.Floats(kParticlePositionX)[0], 3.0f, 1e-6f);
    EXPECT_EQ(store.Floats(kParticleModuleVelocityX)[0], 3.0f);
    // Half of an infinite life at speed 3 is infinitely far, while particle 3 with its life of 0
    // does not move. The NaN of particle 4 must come through as NaN and not be turned into a
    // plausible number.
    EXPECT_EQ(store.Floats(kParticlePositionX)[2], infinity);
    EXPECT_EQ(store.Floats(kParticlePositionX)[3], 0.0f);
    EXPECT_TRUE(std::isnan(store.Floats(kParticlePositionX)[4]));
    EXPECT_EQ(store.Floats(kParticlePositionX)[5], 0.0f) << "age 0 has moved nowhere";
    // The clearing matters more than usual here: the infinity and the NaN left by the velocity
    // module would survive any addition and hide what the force module writes. The x columns are
    // enough because the checks read no others.
    for (ParticleArrayId id : {kParticlePositionX, kParticleVelocityX})
        std::fill(store.Floats(id), store.Floats(id) + store.GetCount(), 0.0f);
    fixture.system.Modules().force.UpdateProcedural(update, store);
    // Constant 2, lifetime 3, age 50: D = 1, E = 0.25, velocity + 3, position + 2.25.
    EXPECT_NEAR(store.Floats(kParticleVelocityX)[1], 3.0f, 2e-6f);
    // Plain motion gives the same: 1.5 seconds at acceleration 2 is 0.5 * 2 * 1.5 * 1.5 = 2.25.
    EXPECT_NEAR(store.Floats(kParticlePositionX)[1], 2.25f, 2e-6f);
    EXPECT_EQ(store.Floats(kParticleVelocityX)[2], infinity) << "an inverse lifetime of 0 is an infinite lifetime";
    EXPECT_EQ(store.Floats(kParticleVelocityX)[3], 0.0f) << "an infinite inverse lifetime is no lifetime";
    EXPECT_EQ(store.Floats(kParticlePositionX)[3], 0.0f);
    EXPECT_TRUE(std::isnan(store.Floats(kParticleVelocityX)[4]));
    EXPECT_EQ(store.Floats(kParticleVelocityX)[5], 0.0f);
}

TEST(MotionModules, TheProceduralBoxes)
{
    test::ModuleTestSystem fixture;
    VelocityModule& velocity = fixture.Modules().velocity;
    ForceModule& force = fixture.Modules().force;
    velocity.x.Reset(kMinMaxCurveScalar, -3.0f);
    force.x.Reset(kMinMaxCurveScalar, -4.0f);
    float box[6];
    velocity.CalculateProceduralBounds(box, Matrix4x4f::Identity(), 2.0f);
    // Moving at -3 for 2 seconds reaches -6 on x. The box also contains the starting point, so the
    // upper end of x stays 0 and does not become -6.
    const float velocityBox[6] = {-6, 0, 0, 0, 0, 0};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(box[k], velocityBox[k]) << k;
    force.CalculateProceduralBounds(box, Matrix4x4f::Identity(), 2.0f);
    // The force works as an acceleration: 0.5 * -4 * 2 * 2 = -8.
    const float forceBox[6] = {-8, 0, 0, 0, 0, 0};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(box[k], forceBox[k]) << k;
    // A world-space box goes through worldToLocal without its translation.
    std::mt19937 random(5u);
    Matrix4x4f worldToLocal = RandomTRS(random);
    velocity.inWorldSpace = true;
    velocity.y.Reset(kMinMaxCurveScalarRange, 1.5f);
    velocity.y.minScalar = -0.5f;
    velocity.z.Reset(kMinMaxCurveScalar, 2.0f);
    velocity.CalculateProceduralBounds(box, worldToLocal, 2.0f);
    // Repeats the settings above by hand: the lower ends -3, -0.5 and 0, the upper ends 0, 1.5 and
    // 2, then the lifetime of 2. A constant is widened to include 0, and x still has the -3 from
    // the start of the test. Changing a curve above means changing this text too.
    std::string input = "box -3 -0.5 0 0 1.5 2 2";
    for (int i = 0; i < 16; ++i)
        input += " " + test::FloatText(worldToLocal.m_Data[i]);
    const std::vector<std::vector<double>> model = test::RunModuleModel("MotionModuleReference.py", "bounds", input + "\n");
    ASSERT_EQ(model.size(), 1u);
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(box[k], model[0][k], 1e-5) << k;
}

TEST(MotionModules, TheStoredFormsReadAndWriteTheBytesByHand)
{
    // enabled, four constants (2, -1, 0.5 and the speed modifier 3), inWorldSpace true.
    test::HandWrittenBytes bytes;
    // A bool takes one byte and is followed by padding, so the curve after it starts aligned.
    bytes.UInt8(1).Align();
    test::ScalarCurveBytes(bytes, 0, 2.0f, 2.0f);
    test::ScalarCurveBytes(bytes, 0, -1.0f, -1.0f);
    // Mode 3, so z lies between 0.25 and 0.5. The state check after the read shows that the mode
    // is stored for each curve on its own.
    test::ScalarCurveBytes(bytes, 3, 0.5f, 0.25f);
    test::ScalarCurveBytes(bytes, 0, 3.0f, 3.0f);
    bytes.UInt8(1).Align();
    test::ModuleTestSystem fixture;
    VelocityModule& velocity = fixture.Modules().velocity;
    // Gives x a ready fast form before the read. Reading constants over it has to clear that
    // state, otherwise the curve would go on being evaluated from a polynomial that belongs to the
    // old data.
    velocity.x.Reset(kMinMaxCurveScaledCurve, 1.0f);
    ASSERT_TRUE(velocity.x.IsPolynomialReady());
    ASSERT_TRUE(test::ReadValueBytes(bytes.ToArray(), velocity));
    EXPECT_TRUE(velocity.enabled);
    EXPECT_TRUE(velocity.inWorldSpace);
    EXPECT_EQ(velocity.x.scalar, 2.0f);
    EXPECT_EQ(velocity.z.GetState(), kMinMaxCurveScalarRange);
    EXPECT_EQ(velocity.speedModifier.scalar, 3.0f);
    for (const MinMaxCurve* curve : {&velocity.x, &velocity.y, &velocity.z, &velocity.speedModifier})
        EXPECT_FALSE(curve->IsPolynomialReady()) << "constants take no fast form";
    EXPECT_EQ(test::WriteValueBytes(velocity).size(), bytes.Size());
    // Writing the module again must give exactly the bytes that were read. This also covers the
    // padding and the field order, which the single field checks above cannot see.
    const dynamic_array<uint8_t> written = test::WriteValueBytes(velocity);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), bytes.Get());

    test::HandWrittenBytes forceBytes;
    forceBytes.UInt8(1).Align();
    test::ScalarCurveBytes(forceBytes, 0, 1.0f, 1.0f);
    test::ScalarCurveBytes(forceBytes, 0, 0.0f, 0.0f);
    test::ScalarCurveBytes(forceBytes, 0, -9.0f, -9.0f);
    // The two flags lie side by side and share one alignment, inWorldSpace first. The different
    // values 0 and 1 make a swapped order show up in the checks below.
    forceBytes.UInt8(0).UInt8(1).Align();
    ForceModule& force = fixture.Modules().force;
    ASSERT_TRUE(test::ReadValueBytes(forceBytes.ToArray(), force));
    EXPECT_TRUE(force.randomizePerFrame);
    EXPECT_FALSE(force.inWorldSpace);
    EXPECT_EQ(force.z.scalar, -9.0f);
    const dynamic_array<uint8_t> forceWritten = test::WriteValueBytes(force);
    EXPECT_EQ(std::vector<uint8_t>(forceWritten.begin(), forceWritten.end()), forceBytes.Get());
}

// The force module's stored form without "randomizePerFrame", as older data has it.
struct ForceWithoutRandomize
{
    // The same type name as the real module, so that the tree describes the data as belonging to
    // it.
    static constexpr const char* kTypeName = "ForceModule";
    explicit ForceWithoutRandomize(MemoryLabel label) : x(label), y(label), z(label) {}
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Reading, writing and describing all go through this one function, so the tree and the
        // bytes of the older form agree by construction. The order and the two alignments follow
        // the real layout up to the missing flag.
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Align();
    }
    bool enabled = true;
    MinMaxCurve x, y, z;
    bool inWorldSpace = true;
};

TEST(MotionModules, ATreeReadKeepsAMissingFieldAndEveryKindRoundTrips)
{
    test::ModuleTestSystem fixture;
    ForceModule& force = fixture.Modules().force;
    // Set before the read on purpose: if the read put a missing field back to false, the check
    // below would fail.
    force.randomizePerFrame = true;
    ForceWithoutRandomize older(kMemParticles);
    older.x.Reset(kMinMaxCurveScaledCurve, 2.0f);
    TypeTree tree;
    test::DescribeValue(older, tree);
    // The tree tells the reader which fields the bytes contain. The plain binary read would expect
    // a byte for randomizePerFrame that this data does not have.
    ASSERT_TRUE(test::ReadValueWithTree(tree, test::WriteValueBytes(older), force));
    EXPECT_TRUE(force.randomizePerFrame) << "a missing field keeps its value";
    EXPECT_TRUE(force.inWorldSpace);
    EXPECT_EQ(force.x.GetState(), kMinMaxCurveScaledCurve);
    EXPECT_TRUE(force.x.IsPolynomialReady()) << "rebuilt after the read";

    // Binary and tree forms give back what they took, for both modules.
    VelocityModule& velocity = fixture.Modules().velocity;
    velocity.enabled = true;
    velocity.y.Reset(kMinMaxCurveCurveRange, 1.5f);
    velocity.speedModifier.Reset(kMinMaxCurveScalarRange, 2.0f);
    const dynamic_array<uint8_t> velocityBytes = test::WriteValueBytes(velocity);
    TypeTree velocityTree;
    test::DescribeValue(velocity, velocityTree);
    // A second system, so that nothing can match merely because it was already in the module that
    // wrote the bytes.
    test::ModuleTestSystem copy;
    ASSERT_TRUE(test::ReadValueWithTree(velocityTree, velocityBytes, copy.Modules().velocity));
    const dynamic_array<uint8_t> again = test::WriteValueBytes(copy.Modules().velocity);
    EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), std::vector<uint8_t>(velocityBytes.begin(), velocityBytes.end()));
    EXPECT_TRUE(copy.Modules().velocity.y.IsPolynomialReady());
    ASSERT_TRUE(test::ReadValueBytes(test::WriteValueBytes(force), copy.Modules().force));
    const dynamic_array<uint8_t> forceAgain = test::WriteValueBytes(copy.Modules().force);
    const dynamic_array<uint8_t> forceOriginal = test::WriteValueBytes(force);
    EXPECT_EQ(std::vector<uint8_t>(forceAgain.begin(), forceAgain.end()), std::vector<uint8_t>(forceOriginal.begin(), forceOriginal.end()));
}

TEST(MotionModules, TheAnimatedRowsOfBothModules)
{
    test::ModuleTestSystem fixture;
    VelocityModule& velocity = fixture.Modules().velocity;
    ForceModule& force = fixture.Modules().force;
    // The sign does not matter to a bool row, only the distance from 0: -0.002 is beyond a
    // thousandth and sets it, 0.0005 is within and clears it.
    velocity.SetAnimatedProperty(0, -0.002f);
    EXPECT_TRUE(velocity.enabled);
    velocity.SetAnimatedProperty(0, 0.0005f);
    EXPECT_FALSE(velocity.enabled);
    velocity.SetAnimatedProperty(5, 4.0f);
    EXPECT_EQ(velocity.z.scalar, 4.0f);
    velocity.SetAnimatedProperty(8, 0.25f);
    EXPECT_EQ(velocity.speedModifier.minScalar, 0.25f);
    EXPECT_EQ(velocity.GetAnimatedProperty(8), 0.25f);
    // The velocity table ends at index 8 and the force table at 7. A write beyond the end has no
    // effect to read back, and a read there gives 0.
    velocity.SetAnimatedProperty(9, 7.0f);
    EXPECT_EQ(velocity.GetAnimatedProperty(9), 0.0f) << "index 9 is outside the table";
    force.SetAnimatedProperty(7, 1.0f);
    EXPECT_TRUE(force.randomizePerFrame);
    EXPECT_EQ(force.GetAnimatedProperty(7), 1.0f);
    force.SetAnimatedProperty(7, 0.0005f);
    EXPECT_FALSE(force.randomizePerFrame);
    force.SetAnimatedProperty(8, 3.0f);
    EXPECT_EQ(force.GetAnimatedProperty(8), 0.0f);
    force.SetAnimatedProperty(2, -1.5f);
    EXPECT_EQ(force.x.minScalar, -1.5f);
    // A curve's scalar written through the table rebuilds its fast form.
    velocity.x.Reset(kMinMaxCurveScaledCurve, 1.0f);
    // Goes from 1 to 3 so that a stale polynomial shows: evaluated at the end of the ramp it would
    // still give 1.
    velocity.SetAnimatedProperty(1, 3.0f);
    ASSERT_TRUE(velocity.x.IsPolynomialReady());
    EXPECT_FLOAT_EQ(velocity.x.maxCurve->fastCubic.Evaluate(1.0f), 3.0f);
    // A path's place in this list is the index that SetAnimatedProperty takes, for example 5 for
    // z.scalar and 8 for speedModifier.minScalar. Moving a row would send animated values to a
    // different field.
    const char* const paths[] = {"VelocityModule.enabled",
                                 "VelocityModule.x.scalar",
                                 "VelocityModule.x.minScalar",
                                 "VelocityModule.y.scalar",
                                 "VelocityModule.y.minScalar",
                                 "VelocityModule.z.scalar",
                                 "VelocityModule.z.minScalar",
                                 "VelocityModule.speedModifier.scalar",
                                 "VelocityModule.speedModifier.minScalar"};
    // Asserts the sizes first, because the loop below indexes both arrays with one counter.
    ASSERT_EQ(std::size(VelocityModule::kAnimatedProperties), std::size(paths));
    for (size_t i = 0; i < std::size(paths); ++i)
        EXPECT_STREQ(VelocityModule::kAnimatedProperties[i].path, paths[i]);
    EXPECT_STREQ(ForceModule::kAnimatedProperties[7].path, "ForceModule.randomizePerFrame");
    EXPECT_EQ(ForceModule::kAnimatedProperties[7].kind, ModulePropertyKind::kBool);
}

// Writes curves through the property binding between the scheduling and the finishing of a frame,
// when the systems' jobs may still be running. A scalar written to a curve rebuilds its fast form,
// so a job reading at that moment could see a half-built polynomial; the write has to wait for the
// job first.
TEST(MotionModules, JobsUpdateSixteenSystemsWhileTheMainThreadWritesTheirCurves)
{
    test::ParticleTestScene scene(8);
    std::vector<ParticleSystem*> systems;
    for (int s = 0; s < 16; ++s)
    {
        ParticleSystem& system = scene.AddSystem("Mover", 100u + static_cast<uint32_t>(s));
        system.GetModules().velocity.enabled = true;
        system.GetModules().force.enabled = true;
        // Every second system draws its forces per frame, so both paths of the force update run in
        // the jobs.
        system.GetModules().force.randomizePerFrame = (s & 1) != 0;
        system.GetModules().velocity.x.Reset(kMinMaxCurveScaledCurve, 1.0f);
        system.Play(false);
        std::vector<test::SeedParticle> particles(64);
        for (size_t i = 0; i < particles.size(); ++i)
        {
            particles[i].agePercent = static_cast<float>(i);
            // Varies the seeds by particle and by system, so that the systems do not all repeat
            // the same draws.
            particles[i].seed = static_cast<uint32_t>(i * 7 + s);
        }
        test::SeedParticles(system, particles);
        systems.push_back(&system);
    }
    ParticlePropertyBinding* binding = GetParticlePropertyBinding();
    ASSERT_NE(binding, nullptr);
    ParticleSystemManager& manager = GetParticleSystemManager();
    std::mt19937 random(16u);
    for (int frame = 0; frame < 30; ++frame)
    {
        scene.time.Advance(1.0 / 60.0);
        manager.ScheduleFrameUpdate();
        for (int write = 0; write < 8; ++write)
        {
            // Picks a system at random, so the eight writes of a frame can hit the same one twice.
            // The second write then meets a system whose job has already been waited for.
            ParticleSystem& system = *systems[random() % systems.size()];
            const char* path = (write & 1) != 0 ? "ForceModule.y.scalar" : "VelocityModule.x.scalar";
            GenericBinding generic;
            ASSERT_TRUE(binding->GenerateBinding(String(path), false, generic));
            BoundProperty bound;
            ASSERT_NE(binding->BindValue(system, generic, bound), nullptr);
            // The remainder is 0 to 4 and is converted to float before the subtraction, giving
            // whole values from -2 to 2. Subtracting in unsigned arithmetic would wrap instead.
            binding->SetFloatValue(bound, static_cast<float>(random() % 5) - 2.0f);
            EXPECT_FALSE(system.jobPending) << "the write waited for the system's job";
        }
        // Ends the frame before the next one is scheduled, so the writes of a frame meet the jobs
        // of that frame alone.
        manager.FinishFrameUpdate();
    }
    for (ParticleSystem* system : systems)
        EXPECT_GT(system->GetParticleCount(), 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
