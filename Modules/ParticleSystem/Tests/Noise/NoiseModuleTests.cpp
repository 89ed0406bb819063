// The noise module against its NumPy model (Tests/Fixtures/NoiseModuleReference.py): 2,048
// particles (five jobs) over 300 sub-steps for each of the twelve workers, with remap, damping,
// 3D rotation, the spawn path and every curve mode spread over them (and a model with the second
// and third samples swapped that must disagree); the job split rows; the edge rows; the
// stored form from bytes written by hand; the animated rows; and eight systems updating their
// noise in jobs at once.
#include "Modules/ParticleSystem/Noise/NoiseModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Modules/ParticleSystem/Core/ParticlePropertyBinding.h"
#include "Modules/ParticleSystem/Tests/Fixtures/ValueTransfers.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleBytes.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Indexes NoiseCase::curves, kNoiseCurveNames and the pointer list in NoiseFixture's constructor.
// All three must stay in this order, or the engine and the model would be given different curves
// for the same setting.
enum NoiseCurve
{
    kStrength,
    kStrengthY,
    kStrengthZ,
    kScroll,
    kRemap,
    kRemapY,
    kRemapZ,
    kPosition,
    kRotation,
    kSize,
    kNoiseCurveCount,
};
// The word that starts each curve's line in the text NoiseInput writes for the model, in the order
// of NoiseCurve.
const char* const kNoiseCurveNames[kNoiseCurveCount] = {"strength", "strengthY", "strengthZ", "scroll", "remap",
                                                        "remapY",   "remapZ",    "position",  "rotation", "size"};
// Three velocities, three rotations, three noise samples, three accumulated values and one size
// scale. The column list in CompareNoiseSteps has this length, and the model must print as many
// values for each compared particle.
constexpr int kValuesPerParticle = 13;

// Starting state of one particle. Age is a percentage from 0 to 100 and inverseLifetime is per
// second. The velocity is never written to the store: CompareNoiseSteps uses it to carry the
// particle through the noise field.
struct NoiseParticle
{
    Vector3f position;
    Vector3f velocity;
    float age;
    float inverseLifetime;
    uint32_t seed;
    float size;
};

// Settings and particles of one run, given to the engine through NoiseFixture and to the model
// through NoiseInput. A new field has to be added to both, or the two sides run different cases.
struct NoiseCase
{
    int steps = 300;
    int quality = 2;
    int octaves = 1;
    bool separate = false;
    bool damping = true;
    bool remap = false;
    bool rotation3D = false;
    bool spawn = false;
    uint32_t systemSeed = 99u;
    float frequency = 0.5f;
    float octaveScale = 2.0f;
    float octaveMultiplier = 0.5f;
    float length = 5.0f;
    test::CurveCase curves[kNoiseCurveCount];
    std::vector<NoiseParticle> particles;
};

// Writes a case as text: one line of fourteen settings, one line per curve, one line per particle
// and a closing "end". The settings carry no names, so their order is the format the model has to
// read.
std::string NoiseInput(const NoiseCase& row)
{
    std::string text = "case " + std::to_string(row.particles.size()) + " " + std::to_string(row.steps) + " " + std::to_string(row.quality) +
                       " " + std::to_string(row.octaves) + " " + std::to_string(row.separate) + " " + std::to_string(row.damping) + " " +
                       std::to_string(row.remap) + " " + std::to_string(row.rotation3D) + " " + std::to_string(row.spawn) + " " +
                       std::to_string(row.systemSeed) + " " + test::FloatText(row.frequency) + " " + test::FloatText(row.octaveScale) + " " +
                       test::FloatText(row.octaveMultiplier) + " " + test::FloatText(row.length) + "\n";
    for (int c = 0; c < kNoiseCurveCount; ++c)
        text += std::string("curve ") + kNoiseCurveNames[c] + " " + test::CurveCaseText(row.curves[c]) + "\n";
    for (const NoiseParticle& p : row.particles)
        text += "particle " + test::FloatText(p.position.x) + " " + test::FloatText(p.position.y) + " " + test::FloatText(p.position.z) + " " +
                test::FloatText(p.velocity.x) + " " + test::FloatText(p.velocity.y) + " " + test::FloatText(p.velocity.z) + " " +
                test::FloatText(p.age) + " " + test::FloatText(p.inverseLifetime) + " " + std::to_string(p.seed) + " " +
                test::FloatText(p.size) + "\n";
    // The closing word marks where a case stops, which lets the worker test join several cases
    // into one input.
    return text + "end\n";
}

// A system whose noise module takes the case's settings and whose store the particles.
struct NoiseFixture
{
    test::ModuleTestSystem system;

    explicit NoiseFixture(const NoiseCase& row)
    {
        NoiseModule& noise = system.Modules().noise;
        noise.enabled = true;
        noise.quality = row.quality;
        noise.octaves = row.octaves;
        noise.separateAxes = row.separate;
        noise.damping = row.damping;
        noise.remapEnabled = row.remap;
        noise.frequency = row.frequency;
        noise.octaveScale = row.octaveScale;
        noise.octaveMultiplier = row.octaveMultiplier;
        // Follows the order of NoiseCurve, because the loop below pairs row.curves[c] with
        // curves[c].
        MinMaxCurve* curves[kNoiseCurveCount] = {&noise.strength,     &noise.strengthY, &noise.strengthZ, &noise.scrollSpeed,
                                                 &noise.remap,        &noise.remapY,    &noise.remapZ,    &noise.positionAmount,
                                                 &noise.rotationAmount, &noise.sizeAmount};
        for (int c = 0; c < kNoiseCurveCount; ++c)
            test::ApplyCurveCase(row.curves[c], *curves[c]);
        system.Settings().randomSeed = row.systemSeed;
        system.Settings().lengthInSec = row.length;
        ParticleStore& store = system.Store();
        // The optional columns are switched on before Resize gives the store its particles. The X
        // and Y rotation columns are asked for only in a 3D rotation case, so CompareNoiseSteps
        // has to cope with their absence.
        store.EnableNoiseAccumulated();
        store.EnableNoiseSample();
        store.EnableSizeScale();
        if (row.rotation3D)
            store.Enable3DRotation();
        system.Resize(row.particles.size());
        for (size_t i = 0; i < row.particles.size(); ++i)
        {
            const NoiseParticle& p = row.particles[i];
            store.Floats(kParticlePositionX)[i] = p.position.x;
            store.Floats(kParticlePositionY)[i] = p.position.y;
            store.Floats(kParticlePositionZ)[i] = p.position.z;
            store.Floats(kParticleAgePercent)[i] = p.age;
            store.Floats(kParticleInvStartLifetime)[i] = p.inverseLifetime;
            store.Words(kParticleRandomSeed)[i] = p.seed;
            store.Floats(kParticleStartSizeX)[i] = p.size;
        }
    }
};

// Gives the step length of each of the four lanes and tells through regular whether this is a
// normal update or the spawn path. The model's text holds only the spawn flag, so the schedule and
// the lengths here must agree with the model's own.
ParticleStepLengths NoiseStepLanes(const NoiseCase& row, int step, bool& regular)
{
    // In a spawn case steps 4, 9, 14 and so on are irregular, which is 60 of 300. Particle i then
    // uses lane i % 4, so particle 6 advances by 0.007 s.
    regular = !(row.spawn && step % 5 == 4);
    return regular ? ParticleStepLengths::Splat(0.02f) : ParticleStepLengths{{0.02f, 0.013f, 0.007f, 0.001f}};
}

// Runs the model once over all the cases in the input and returns its values as one flat list. The
// extra argument "swapped" asks for the deliberately different model.
std::vector<float> RunNoiseModel(const std::string& input, bool swapped)
{
    return test::RunModelFloats("NoiseModuleReference.py", "steps", input, swapped ? std::vector<std::string>{"swapped"} : std::vector<std::string>{});
}

// The engine's steps compared with the model's; the number of values beyond 1e-5 relative.
size_t CompareNoiseSteps(const std::vector<NoiseCase>& cases, const std::vector<float>& model, bool report)
{
    // Runs on through all cases, steps, particles and values without a reset, so the loop order
    // here must be the order in which the model prints. One skipped value would shift every later
    // comparison.
    size_t at = 0;
    size_t mismatches = 0;
    for (const NoiseCase& row : cases)
    {
        NoiseFixture fixture(row);
        ParticleStore& store = fixture.system.Store();
        ParticleSystemUpdateData update(fixture.system.System());
        const NoiseModule& noise = fixture.system.Modules().noise;
        const size_t count = store.GetCount();
        for (int step = 0; step < row.steps; ++step)
        {
            bool regular = true;
            const ParticleStepLengths steps = NoiseStepLanes(row, step, regular);
            // Cleared at each step so that the compared velocity is this step's contribution and
            // not a running sum. The rotation columns are not cleared here, so a rotation error
            // carries into later steps.
            for (ParticleArrayId id : {kParticleModuleVelocityX, kParticleModuleVelocityY, kParticleModuleVelocityZ})
                std::fill(store.Floats(id), store.Floats(id) + count, 0.0f);
            // UpdateSize leaves this column alone when the size amount's scalar is 0, as in cases
            // 0, 3, 6 and 9. The copy then gives a known value to compare, not whatever the column
            // held before.
            std::copy(store.Floats(kParticleStartSizeX), store.Floats(kParticleStartSizeX) + count, store.Floats(kParticleSizeScaleX));
            // The system time advances by 0.02 s a step even on spawn steps, whose lanes have
            // other lengths.
            noise.Update(update, store, 0, count, steps, 0.02f * static_cast<float>(step), regular);
            noise.UpdateSize(store, 0, count, false);
            // The order of the model's thirteen values. Entries 3 and 4 are the X and Y rotations,
            // which the comparison below treats separately.
            const ParticleArrayId columns[kValuesPerParticle] = {
                kParticleModuleVelocityX, kParticleModuleVelocityY,   kParticleModuleVelocityZ,   kParticleRotationX,
                kParticleRotationY,       kParticleRotationZ,         kParticleNoiseSampleX,      kParticleNoiseSampleY,
                kParticleNoiseSampleZ,    kParticleNoiseAccumulatedX, kParticleNoiseAccumulatedY, kParticleNoiseAccumulatedZ,
                kParticleSizeScaleX};
            const bool last = step + 1 == row.steps;
            for (size_t i = 0; i < count; ++i)
            {
                // Before the last step only one group of four in sixteen is compared: particles 0
                // to 3, 64 to 67 and so on, 128 of 2,048. The last step compares them all. A
                // 300-step case thus yields (299 * 128 + 2048) * 13 = 524,160 values.
                if (!last && (i / 4) % 16 != 0)
                    continue;
                for (int c = 0; c < kValuesPerParticle; ++c, ++at)
                {
                    // A model output that ends early counts as a mismatch, and the return keeps
                    // the index inside the list.
                    if (at >= model.size())
                        return mismatches + 1;
                    const float* column = store.Floats(columns[c]);
                    // Without 3D rotation the X and Y rotations count as 0, whether or not the
                    // store has those columns, so the model must print 0 there.
                    const float got = column != nullptr && (row.rotation3D || (c != 3 && c != 4)) ? column[i] : 0.0f;
                    const float expected = model[at];
                    // The tolerance is absolute for expected values up to 1 and relative above:
                    // 1e-5 for 0.3, 4e-5 for 4. The negated comparison makes a NaN on either side
                    // count as a mismatch, which a plain greater-than test would let through.
                    if (!(std::fabs(got - expected) <= 1e-5f * std::max(1.0f, std::fabs(expected))))
                    {
                        // Only the first ten mismatches are printed, while the count goes on. The
                        // swapped model's test passes report as false because there mismatches are
                        // expected and must not fail it.
                        if (report && mismatches < 10)
                            ADD_FAILURE() << "quality " << row.quality << " octaves " << row.octaves << " separate " << row.separate << " step "
                                          << step << " particle " << i << " value " << c << ": engine " << got << " model " << expected;
                        ++mismatches;
                    }
                }
            }
            // The particles move only after the comparison, and by the case's own velocities, not
            // the module's. The engine's output therefore never feeds back into the positions, and
            // one wrong sample cannot push the two runs onto different paths.
            float* px[3] = {store.Floats(kParticlePositionX), store.Floats(kParticlePositionY), store.Floats(kParticlePositionZ)};
            float* ages = store.Floats(kParticleAgePercent);
            const float* inverse = store.Floats(kParticleInvStartLifetime);
            for (size_t i = 0; i < count; ++i)
            {
                const NoiseParticle& p = row.particles[i];
                px[0][i] = px[0][i] + p.velocity.x * 0.02f;
                px[1][i] = px[1][i] + p.velocity.y * 0.02f;
                px[2][i] = px[2][i] + p.velocity.z * 0.02f;
                // Age grows by the lane's share of the lifetime: with inverse 0.5 and a step of
                // 0.02 it gains 1 percent. Past 100 it wraps, so 99.5 becomes 0.5, and the seed
                // stays the same. One subtraction is enough, since the shortest random lifetime of
                // 0.5 s gives at most about 4 percent a step.
                const float grown = ages[i] + inverse[i] * (steps.values[i % 4] * 100.0f);
                ages[i] = grown > 100.0f ? grown - 100.0f : grown;
            }
        }
    }
    // Values left over mean that the model ran more steps, particles or cases than the engine,
    // which the loop above cannot notice.
    if (at != model.size())
        ++mismatches;
    return mismatches;
}

// Draws from the caller's generator, so each call continues its sequence. Adding or moving a draw
// changes every particle and case that comes after it.
std::vector<NoiseParticle> RandomParticles(std::mt19937& random, size_t count)
{
    std::uniform_real_distribution<float> place(-6.0f, 6.0f), speed(-1.0f, 1.0f), size(0.2f, 2.0f);
    std::vector<NoiseParticle> particles;
    for (size_t i = 0; i < count; ++i)
    {
        NoiseParticle p;
        // One draw a statement: the order stays the same whatever order a compiler evaluates
        // arguments in.
        for (int axis = 0; axis < 3; ++axis)
            p.position[axis] = place(random);
        for (int axis = 0; axis < 3; ++axis)
            p.velocity[axis] = speed(random);
        // Ages are spread evenly and not drawn: of 2,048 particles, number 1,024 starts at 50
        // percent. The curves are thus sampled over the whole lifetime from the first step, and no
        // particle starts at 100.
        p.age = 100.0f * static_cast<float>(i) / static_cast<float>(count);
        p.inverseLifetime = 1.0f / std::uniform_real_distribution<float>(0.5f, 3.0f)(random);
        p.seed = static_cast<uint32_t>(random());
        p.size = size(random);
        particles.push_back(p);
    }
    return particles;
}

// Builds one case for each mix of three qualities, one or three octaves, and shared or separate
// axes. The fixed seed makes every call return the same twelve, which the tests that pick cases by
// position depend on.
std::vector<NoiseCase> WorkerCases()
{
    std::mt19937 random(347u);
    std::vector<NoiseCase> cases;
    int index = 0;
    for (int quality = 0; quality < 3; ++quality)
        for (int octaves : {1, 3})
            for (bool separate : {false, true})
            {
                NoiseCase row;
                row.quality = quality;
                row.octaves = octaves;
                row.separate = separate;
                // The index is 4 * quality, plus 2 for three octaves, plus 1 for separate axes.
                // The bit tests therefore tie damping to shared axes and 3D rotation to three
                // octaves. Case 5 has quality 1, one octave, separate axes, no damping, remap on,
                // the spawn path, frequency 0.75 and octave scale 2.5.
                row.damping = (index & 1) == 0;
                row.remap = (index % 3) != 1;
                row.rotation3D = (index & 2) != 0;
                row.spawn = (index % 4) == 1;
                row.systemSeed = static_cast<uint32_t>(random());
                row.frequency = 0.35f + 0.4f * static_cast<float>(index % 4);
                row.octaveScale = 1.5f + 0.5f * static_cast<float>(index % 3);
                row.octaveMultiplier = 0.35f + 0.1f * static_cast<float>(index % 4);
                // The cast relies on the four curve modes being numbered 0 to 3. With four cases
                // per quality, every quality meets each mode once.
                const MinMaxCurveState mode = static_cast<MinMaxCurveState>(index % 4);
                for (int c : {kStrength, kStrengthY, kStrengthZ, kPosition})
                    row.curves[c] = test::RandomCurveCase(random, mode, 0.2f, 2.0f, index % 3 == 2 ? 5 : 3);
                // The scroll as constants: a curve's fast form and the model's segments differ in the
                // last bits, which the lattice's large coordinates turn into visible differences.
                row.curves[kScroll] = test::RandomCurveCase(random, index % 2 == 0 ? kMinMaxCurveScalar : kMinMaxCurveScalarRange, -1.0f, 1.0f, 2);
                // Where remap is on, cases 0, 2, 6 and 8 use the default curves and cases 3, 5, 9
                // and 11 drawn ones. The curves are filled in even where remap is off.
                for (int c : {kRemap, kRemapY, kRemapZ})
                    row.curves[c] = index % 2 == 0 ? test::NoiseDefaultRemapSpec() : test::RandomCurveCase(random, kMinMaxCurveScaledCurve, -1.0f, 1.0f, 4);
                // Rotation: a constant, and in one case two constants with scalar 0 (no rotation).
                row.curves[kRotation] = index == 5 ? test::CurveCase{3, 0.0f, 40.0f, {}, {}}
                                                   : test::RandomCurveCase(random, static_cast<MinMaxCurveState>((index + 2) % 4), 10.0f, 60.0f, 3);
                // The rotation mode is shifted by 2 from the index and the size mode by 3, so one
                // case mixes several modes: case 4 has strength mode 0, rotation mode 2 and size
                // mode 3. Every third case has a size amount of 0 to cover the skipped size pass.
                row.curves[kSize] = index % 3 == 0 ? test::CurveCase{0, 0.0f, 0.0f, {}, {}}
                                                   : test::RandomCurveCase(random, static_cast<MinMaxCurveState>((index + 3) % 4), 0.3f, 1.5f, 3);
                // Enough particles for five jobs: four of 412 and a last one of 400.
                row.particles = RandomParticles(random, 2048);
                cases.push_back(row);
                ++index;
            }
    return cases;
}

TEST(NoiseModule, EveryWorkerFollowsTheNumPyModelAcrossFiveJobs)
{
    test::ScopedJobWorkers workers(4);
    const std::vector<NoiseCase> cases = WorkerCases();
    std::string input;
    for (const NoiseCase& row : cases)
        input += NoiseInput(row);
    const std::vector<float> model = RunNoiseModel(input, false);
    // Stops here when the model gave nothing, so the failure points at the model run and not at a
    // single mismatch in the noise.
    ASSERT_FALSE(model.empty());
    EXPECT_EQ(CompareNoiseSteps(cases, model, true), 0u);
}

// Shows that the comparison can tell a wrong model from a right one. An empty model list would
// count as only one mismatch, far below the 1,000 asked for, so the test cannot pass merely
// because the model printed nothing.
TEST(NoiseModule, AModelWithTheSecondAndThirdSamplesSwappedDisagrees)
{
    // Case 9 is quality 2 with one octave, separate axes and the spawn path. Reordering the loops
    // in WorkerCases would change which case this takes.
    std::vector<NoiseCase> cases = {WorkerCases()[9]};
    // With 20 steps, the last one, step 19, is a spawn step and compares all particles. The whole
    // run compares (19 * 128 + 2048) * 13 = 58,240 values.
    cases[0].steps = 20;
    const std::vector<float> model = RunNoiseModel(NoiseInput(cases[0]), true);
    EXPECT_GT(CompareNoiseSteps(cases, model, false), 1000u);
}

TEST(NoiseModule, TheJobSplitRows)
{
    struct Row
    {
        size_t n, jobs, perJob;
    };
    // The expected sizes are an even share rounded up to a multiple of four. For 501 particles in
    // two jobs, 250.5 becomes 251 and then 252. For 2,001 in five, 400.2 becomes 401 and then 404.
    // Rounding keeps each group of four lanes inside one job.
    const Row rows[] = {{0, 0, 0}, {4, 1, 4}, {500, 1, 500}, {501, 2, 252}, {2001, 5, 404}, {2048, 5, 412}};
    for (const Row& row : rows)
    {
        const NoiseJobSplit split = SplitNoiseJobs(row.n);
        EXPECT_EQ(split.count, row.jobs) << row.n;
        EXPECT_EQ(split.perJob, row.perJob) << row.n;
        // Skipped for no particles: count - 1 would wrap in size_t, and its product with 0 is 0,
        // which is not below n.
        if (split.count > 0)
        {
            // The ranges cover [0, n) with every start a multiple of four.
            EXPECT_GE(split.count * split.perJob, row.n);
            // The last job must have something to do: for 2,048 particles it starts at 4 * 412 =
            // 1,648.
            EXPECT_LT((split.count - 1) * split.perJob, row.n);
        }
    }
}

// One particle group at the given positions, noise at its defaults but for the listed changes.
struct SmallNoise
{
    test::ModuleTestSystem system;
    // Four particles fill exactly one group of lanes. Their positions, seeds and ages differ from
    // one another but are the same in every instance, so two fixtures can be compared particle by
    // particle after one setting is changed.
    SmallNoise()
    {
        system.Modules().noise.enabled = true;
        system.Store().EnableNoiseSample();
        system.Store().EnableNoiseAccumulated();
        system.Store().EnableSizeScale();
        system.Resize(4);
        for (int i = 0; i < 4; ++i)
        {
            system.Store().Floats(kParticlePositionX)[i] = 0.37f * static_cast<float>(i) - 2.0f;
            system.Store().Floats(kParticlePositionY)[i] = 1.1f * static_cast<float>(i);
            system.Store().Floats(kParticlePositionZ)[i] = -0.6f * static_cast<float>(i);
            system.Store().Words(kParticleRandomSeed)[i] = 17u * static_cast<uint32_t>(i) + 3u;
            system.Store().Floats(kParticleAgePercent)[i] = 20.0f * static_cast<float>(i);
        }
    }
    NoiseModule& Noise() { return system.Modules().noise; }
    // Updates the whole group at a fixed system time of 1 s. It resets no columns, so a second
    // call on the same fixture starts from what the first one left.
    void Update(float dt = 0.02f, bool regular = true)
    {
        ParticleSystemUpdateData update(system.System());
        Noise().Update(update, system.Store(), 0, 4, ParticleStepLengths::Splat(dt), 1.0f, regular);
    }
    float Sample(ParticleArrayId id, int i) { return system.Store().Floats(id)[i]; }
};

TEST(NoiseModule, EdgeRowsOfTheUpdate)
{
    // An empty range changes nothing but the scroll.
    {
        SmallNoise fixture;
        fixture.Noise().scrollSpeed.Reset(kMinMaxCurveScalar, 2.0f);
        ParticleSystemUpdateData update(fixture.system.System());
        fixture.Noise().Update(update, fixture.system.Store(), 0, 0, ParticleStepLengths::Splat(0.5f), 0.0f, true);
        // The speed 2 times the step 0.5 gives 1, although the range held no particles.
        EXPECT_EQ(fixture.Noise().GetScrollOffset(), 1.0f);
        EXPECT_EQ(fixture.Sample(kParticleModuleVelocityX, 0), 0.0f);
        // The spawn path does not scroll; reseeding puts the scroll back to 0.
        fixture.Update(0.5f, false);
        EXPECT_EQ(fixture.Noise().GetScrollOffset(), 1.0f);
        fixture.Noise().ResetScroll();
        EXPECT_EQ(fixture.Noise().GetScrollOffset(), 0.0f);
        // A curve is read at system time / length, unclamped, times lane 0 of the steps: a line
        // from 0 to 2 at time 1.0 of 5 s gives 0.4, times 0.5.
        test::CurveCase line{kMinMaxCurveScaledCurve, 1.0f, 1.0f, {Keyframe(0.0f, 0.0f), Keyframe(1.0f, 2.0f)}, {}};
        // Both slopes equal the rise of 2 over a width of 1, which makes the segment a straight
        // line. With flat tangents the same keys would give 0.208 at 0.2, not 0.4.
        line.maxKeys[0].outSlope = line.maxKeys[1].inSlope = 2.0f;
        test::ApplyCurveCase(line, fixture.Noise().scrollSpeed);
        ParticleSystemUpdateData scrolled(fixture.system.System());
        // The 9.0 lanes reveal a read of the wrong lane: the offset would come out as 3.6 and not
        // 0.2.
        fixture.Noise().Update(scrolled, fixture.system.Store(), 0, 4, ParticleStepLengths{{0.5f, 9.0f, 9.0f, 9.0f}}, 1.0f, true);
        EXPECT_NEAR(fixture.Noise().GetScrollOffset(), 0.2f, 1e-6f);
    }
    // The default remap leaves n unchanged while it stays within 2 fc and clamps it beyond; a
    // constant-0 remap makes it zero.
    {
        SmallNoise plain, remapped, zero;
        remapped.Noise().remapEnabled = true;
        zero.Noise().remapEnabled = true;
        zero.Noise().remap.Reset(kMinMaxCurveScalar, 0.0f);
        plain.Update();
        remapped.Update();
        zero.Update();
        for (int i = 0; i < 4; ++i)
            for (ParticleArrayId id : {kParticleNoiseSampleX, kParticleNoiseSampleY, kParticleNoiseSampleZ})
            {
                // n is the field times the damped strength 1 / fc = 2: the remap keeps the field
                // within 2 fc = 1 and clamps it beyond, which is n clamped to [-2, 2].
                EXPECT_NEAR(remapped.Sample(id, i), std::min(2.0f, std::max(-2.0f, plain.Sample(id, i))), 1e-5f);
                EXPECT_EQ(zero.Sample(id, i), 0.0f);
            }
    }
    // With damping the strength is divided by the frequency: doubling the frequency roughly
    // doubles an undamped n only.
    {
        SmallNoise damped, undamped;
        undamped.Noise().damping = false;
        // Both fixtures use the same frequency and so sample the field at the same points. Only
        // the strength differs, halved by damping at frequency 2, which is where the factor of 2
        // below comes from.
        undamped.Noise().frequency = damped.Noise().frequency = 2.0f;
        damped.Update();
        undamped.Update();
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(undamped.Sample(kParticleNoiseSampleX, i), 2.0f * damped.Sample(kParticleNoiseSampleX, i), 1e-5f);
    }
    // Two constants with scalar 0 turn nothing (the test reads scalar only); without 3D rotation
    // only z turns; and the size pass clamps its factor at 0.
    {
        SmallNoise fixture;
        fixture.Noise().rotationAmount.Reset(kMinMaxCurveScalarRange, 0.0f);
        // The second constant is well away from 0, so a check that looked at both constants would
        // turn the particles and fail the row.
        fixture.Noise().rotationAmount.minScalar = 50.0f;
        fixture.Update();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(fixture.Sample(kParticleRotationZ, i), 0.0f);
        // NaN compares unequal to 0, so the rotation is applied and the NaN reaches the column.
        fixture.Noise().rotationAmount.Reset(kMinMaxCurveScalar, std::numeric_limits<float>::quiet_NaN());
        fixture.Update();
        EXPECT_TRUE(std::isnan(fixture.Sample(kParticleRotationZ, 0))) << "a NaN scalar counts as not 0";
    }
    {
        SmallNoise fixture;
        // A large strength makes the samples large, so negative ones can push the size factor
        // below 0. A sample of -10 gives 0.5 * -10 + 1 = -4, clamped to 0, while a sample of 4
        // gives 3 and a size of 9.
        fixture.Noise().strength.Reset(kMinMaxCurveScalar, 100.0f);
        fixture.Noise().sizeAmount.Reset(kMinMaxCurveScalar, 1.0f);
        fixture.Update();
        for (int i = 0; i < 4; ++i)
            fixture.system.Store().Floats(kParticleStartSizeX)[i] = 3.0f;
        fixture.Noise().UpdateSize(fixture.system.Store(), 0, 4, false);
        for (int i = 0; i < 4; ++i)
        {
            const float n = fixture.Sample(kParticleNoiseSampleX, i);
            EXPECT_FLOAT_EQ(fixture.Sample(kParticleSizeScaleX, i), std::max(0.0f, 0.5f * n + 1.0f) * 3.0f) << i;
        }
        // sizeAmount with scalar 0 leaves the size scale alone.
        fixture.system.Store().Floats(kParticleSizeScaleX)[0] = 9.0f;
        fixture.Noise().sizeAmount.Reset(kMinMaxCurveScalarRange, 0.0f);
        // With the other constant at 1, the preset 9.0 survives only if the size pass decides by
        // scalar alone.
        fixture.Noise().sizeAmount.minScalar = 1.0f;
        fixture.Noise().UpdateSize(fixture.system.Store(), 0, 4, true);
        EXPECT_EQ(fixture.Sample(kParticleSizeScaleX, 0), 9.0f);
    }
    // A quality outside 0..2 (only reachable by writing it directly) logs and changes nothing.
    {
        SmallNoise fixture;
        fixture.Noise().quality = 5;
        // Created before the update so that the message is logged while the capture is active.
        test::LogCapture log;
        fixture.Update();
        EXPECT_TRUE(log.Contains("Unexpected number of dimensions passed to particle noise"));
        EXPECT_EQ(fixture.Sample(kParticleNoiseSampleX, 1), 0.0f);
    }
}

// Builds the bytes field by field, so their order here is the stored order of the module. Values
// beyond the limits show which fields are clamped on reading, and the three amounts show which are
// not.
TEST(NoiseModule, TheStoredFormReadsTheBytesByHandWithItsClamps)
{
    test::HandWrittenBytes bytes;
    // Each single-byte flag is followed by padding before the next wider value, so leaving out one
    // Align would shift everything after it.
    bytes.UInt8(1).Align();
    // The arguments are the mode, the scalar and the minimum scalar. Here only the scalar exceeds
    // 100,000 and gets clamped; in the next curve only the minimum does, which shows that each is
    // limited on its own.
    test::ScalarCurveBytes(bytes, 0, 250000.0f, 1.0f);
    test::ScalarCurveBytes(bytes, 3, 2.0f, -300000.0f);
    test::ScalarCurveBytes(bytes, 0, 0.5f, 0.5f);
    // separateAxes, frequency (too small), damping, octaves 9, multiplier 1.5, scale 0.5, quality -2.
    bytes.UInt8(1).Align().Float(0.00001f).UInt8(0).Align().Int32(9).Float(1.5f).Float(0.5f).Int32(-2);
    test::ScalarCurveBytes(bytes, 0, -200000.0f, -200000.0f);
    for (int axis = 0; axis < 3; ++axis)
        test::DefaultRemapCurveBytes(bytes);
    bytes.UInt8(1).Align();
    // The amounts are not clamped.
    test::ScalarCurveBytes(bytes, 0, 300000.0f, 300000.0f);
    test::ScalarCurveBytes(bytes, 0, -7.0f, -7.0f);
    test::ScalarCurveBytes(bytes, 0, 0.25f, 0.25f);
    test::ModuleTestSystem fixture;
    NoiseModule& noise = fixture.Modules().noise;
    // A failed read stops the test, since the checks below would otherwise look at defaults or
    // half-read fields.
    ASSERT_TRUE(test::ReadValueBytes(bytes.ToArray(), noise));
    EXPECT_TRUE(noise.enabled);
    EXPECT_EQ(noise.strength.scalar, 100000.0f);
    EXPECT_EQ(noise.strength.minScalar, 1.0f);
    EXPECT_EQ(noise.strengthY.scalar, 2.0f);
    EXPECT_EQ(noise.strengthY.minScalar, -100000.0f);
    EXPECT_TRUE(noise.separateAxes);
    EXPECT_EQ(noise.frequency, 0.0001f);
    EXPECT_FALSE(noise.damping);
    EXPECT_EQ(noise.octaves, 4);
    EXPECT_EQ(noise.octaveMultiplier, 1.0f);
    EXPECT_EQ(noise.octaveScale, 1.0f);
    EXPECT_EQ(noise.quality, 0);
    EXPECT_EQ(noise.scrollSpeed.scalar, -100000.0f);
    // The fast form is not among the stored values, so reading has to rebuild it.
    EXPECT_TRUE(noise.remap.IsPolynomialReady());
    EXPECT_TRUE(noise.remapEnabled);
    EXPECT_EQ(noise.positionAmount.scalar, 300000.0f);
    EXPECT_EQ(noise.rotationAmount.scalar, -7.0f);
    EXPECT_EQ(noise.sizeAmount.scalar, 0.25f);

    // The defaults write the bytes the shared default form gives, and every kind reads them back.
    test::ModuleTestSystem defaults;
    test::HandWrittenBytes expected;
    test::DefaultModuleBytes(expected, "NoiseModule", false);
    // The whole byte string is compared, so a field that is added, moved or given another default
    // fails here until the shared default form is changed as well.
    const dynamic_array<uint8_t> written = test::WriteValueBytes(defaults.Modules().noise);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected.Get());
}

TEST(NoiseModule, TheAnimatedRows)
{
    test::ModuleTestSystem fixture;
    NoiseModule& noise = fixture.Modules().noise;
    struct Row
    {
        int index;
        float value;
        // What GetAnimatedProperty returns right after the write, which differs from value when
        // the setter clamps or ignores it.
        float readBack;
    };
    const Row rows[] = {
        {1, 250000.0f, 100000.0f},  // A: strength scalar clamped
        {4, -250000.0f, -100000.0f}, // A: strengthY minScalar clamped
        {7, 0.0f, 0.0001f},          // frequency clamped
        {9, 3.0f, 1.0f},             // octave multiplier clamped
        {10, 0.0f, 1.0f},            // octave scale clamped
        {12, -500000.0f, -100000.0f}, // A: scroll minScalar
        {13, 2.5f, 2.5f},            // A: remap scalar
        {19, 500000.0f, 500000.0f},  // B: position amount unclamped
        {24, -3.0f, -3.0f},          // B: size amount minScalar
        {25, 1.0f, 0.0f},            // outside the table
    };
    for (const Row& row : rows)
    {
        // All rows run on one module, so earlier writes stay in place. Each row reads back only
        // its own index.
        noise.SetAnimatedProperty(row.index, row.value);
        EXPECT_EQ(noise.GetAnimatedProperty(row.index), row.readBack) << row.index;
    }
    // Damping takes any value other than 0, not the enable flag's 0.001 rule.
    noise.SetAnimatedProperty(8, 0.0f);
    EXPECT_FALSE(noise.damping);
    noise.SetAnimatedProperty(8, 0.0005f);
    EXPECT_TRUE(noise.damping);
    // The enable flag goes by size and ignores sign: 0.0005 is within 0.001 of 0 and turns the
    // module off, while -0.5 turns it on.
    noise.SetAnimatedProperty(0, 0.0005f);
    EXPECT_FALSE(noise.enabled);
    noise.SetAnimatedProperty(0, -0.5f);
    EXPECT_TRUE(noise.enabled);
    // A remap curve's scalar write rebuilds its fast form: the remap stays polynomial-ready.
    EXPECT_TRUE(noise.remap.IsPolynomialReady());
    // The binding names the paths of the table.
    EXPECT_EQ(std::size(NoiseModule::kAnimatedProperties), 25u);
    EXPECT_STREQ(NoiseModule::kAnimatedProperties[8].path, "NoiseModule.damping");
    EXPECT_EQ(NoiseModule::kAnimatedProperties[8].kind, ModulePropertyKind::kBool);
}

// The data of one job. The fixture is borrowed: the test owns it and must keep it alive until the
// group has been synced.
struct NoiseJobSystem
{
    NoiseCase row;
    NoiseFixture* fixture = nullptr;
};

// Runs five regular updates on one system. It takes a void pointer so that it can serve as a job
// function, and the test also calls it directly for the comparison run. With 2,048 particles, each
// update is large enough for SplitNoiseJobs to divide it in five, here from within a running job.
void UpdateNoiseSystem(void* data)
{
    NoiseJobSystem& job = *static_cast<NoiseJobSystem*>(data);
    ParticleStore& store = job.fixture->system.Store();
    ParticleSystemUpdateData update(job.fixture->system.System());
    for (int step = 0; step < 5; ++step)
        job.fixture->system.Modules().noise.Update(update, store, 0, store.GetCount(), ParticleStepLengths::Splat(0.02f),
                                                   0.02f * static_cast<float>(step), true);
}

// Each case is built twice, once to run alongside seven others and once to run with no other
// system. A difference between the two would mean that the systems influence one another.
TEST(NoiseModule, EightSystemsUpdateInJobsAsTheyDoAlone)
{
    test::ScopedJobWorkers workers(8);
    std::vector<NoiseCase> cases = WorkerCases();
    cases.resize(8);
    // Sized once and not grown afterwards, because the job table below holds pointers to the
    // elements.
    std::vector<NoiseJobSystem> systems(8);
    // Held through pointers, so the addresses given to the jobs stay valid while this vector
    // grows.
    std::vector<std::unique_ptr<NoiseFixture>> fixtures;
    std::vector<std::unique_ptr<NoiseFixture>> alone;
    for (size_t k = 0; k < 8; ++k)
    {
        fixtures.push_back(std::make_unique<NoiseFixture>(cases[k]));
        alone.push_back(std::make_unique<NoiseFixture>(cases[k]));
        systems[k].fixture = fixtures.back().get();
    }
    std::vector<JobFunctionAndData> table;
    for (NoiseJobSystem& system : systems)
        table.push_back(JobFunctionAndData{&UpdateNoiseSystem, &system});
    JobGroupHandle group;
    group.SubmitMultiple(table.data(), static_cast<uint32_t>(table.size()), kJobFlagStartAtOnce);
    // Waits for all eight jobs. Before this the stores may still be changing, and the job data and
    // fixtures must not be destroyed.
    SyncJobGroup(group);
    for (size_t k = 0; k < 8; ++k)
    {
        NoiseJobSystem single;
        single.fixture = alone[k].get();
        // Runs on the test's own thread after the group has finished, so no other system is
        // updating.
        UpdateNoiseSystem(&single);
        const ParticleStore& a = fixtures[k]->system.Store();
        const ParticleStore& b = alone[k]->system.Store();
        for (ParticleArrayId id : {kParticleModuleVelocityX, kParticleNoiseSampleY, kParticleNoiseAccumulatedZ, kParticleRotationZ})
            for (size_t i = 0; i < a.GetCount(); ++i)
                ASSERT_EQ(a.Floats(id)[i], b.Floats(id)[i]) << k << " " << i;
        // The scroll offset belongs to the module and not to the particle store, so the column
        // comparison does not cover it.
        EXPECT_EQ(fixtures[k]->system.Modules().noise.GetScrollOffset(), alone[k]->system.Modules().noise.GetScrollOffset());
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
