// The size and rotation modules against the NumPy model (Tests/Fixtures/SizeRotationReference.py):
// 300 steps of 256 particles with staggered ages and velocities that ramp down and reverse, in
// every curve mode per axis, separate axes on and off, 3D size and 3D rotation on and off, the
// size module on and off under the size by speed and direction thresholds 0, 0.5 and 1 (and a
// model whose size by speed always starts from the start size, which must disagree); the
// closed-form rotation against the model's stepped integral; the edge rows; the current size of
// a record; the stored forms with the range rule and the animated rows.
#include "Modules/ParticleSystem/Modules/RotationBySpeedModule.h"
#include "Modules/ParticleSystem/Modules/RotationModule.h"
#include "Modules/ParticleSystem/Modules/SizeBySpeedModule.h"
#include "Modules/ParticleSystem/Modules/SizeModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Modules/ParticleSystem/Modules/ParticleRecordQueries.h"
#include "Modules/ParticleSystem/Tests/Fixtures/ValueTransfers.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleBytes.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SystemPython.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Builds test cases as plain rows and runs them two ways: written as text for a Python model, and
// loaded by SizeRotationFixture into a real particle system. CompareSteps plays the engine forward
// and reads the model's output as one flat run of floats, so both sides must produce values in the
// same order of case, step, particle and column. The closed-form rotation is compared in the same
// manner, but with one call per case instead of steps. The later tests need no model: they set up
// small stores, records or byte streams by hand and check numbers that can be worked out on paper.
constexpr int kCurveCount = 12;

// Starting state of one particle, handed unchanged to both the model and the engine.
struct SizeRotationParticle
{
    // Percent of the lifetime already lived, from 0 to 100, not seconds.
    float age;
    // One over the lifetime in seconds: 0.25 means the particle lives 4 seconds.
    float inverseLifetime;
    uint32_t seed;
    // The velocity at step 0. CompareSteps scales it anew for each step, while moduleVelocity
    // stays fixed over the run.
    Vector3f velocity;
    Vector3f moduleVelocity;
    Vector3f startSize;
};

// One full setup of the four modules with its particles. CaseInput and SizeRotationFixture both
// read it, so a new field has to reach both or the two sides run different setups.
struct SizeRotationCase
{
    int steps = 300;
    bool size3D = false;
    bool rotation3D = false;
    // Size, size by speed, rotation, rotation by speed.
    bool on[4] = {true, true, true, true};
    // Same module order as the array above.
    bool separate[4] = {false, false, false, false};
    // Threshold for the random turning direction: 0 turns nothing negative, 1 turns everything
    // negative. It is copied into four lanes before use.
    float threshold = 0.0f;
    // The first limit may be the larger one; a reversed range is a valid input that some cases use
    // on purpose.
    Vector2f sizeRange{0.0f, 1.0f};
    Vector2f rotationRange{0.0f, 1.0f};
    // Size curve, y, z; size by speed curve, y, z; rotation x, y, curve; rotation by speed x, y,
    // curve.
    test::CurveCase curves[kCurveCount];
    std::vector<SizeRotationParticle> particles;
};

// Maps a case's curve index to the module's field. The size modules keep x in their main curve, so
// it comes first of three; the rotation modules keep z there, so it comes last. The order must
// match the curves array and the c0 to c11 names sent to the model.
MinMaxCurve* CaseCurves(ParticleSystemModules& m, int index)
{
    MinMaxCurve* const curves[kCurveCount] = {
        &m.size.curve, &m.size.y,     &m.size.z,         &m.sizeBySpeed.curve, &m.sizeBySpeed.y,     &m.sizeBySpeed.z,
        &m.rotation.x, &m.rotation.y, &m.rotation.curve, &m.rotationBySpeed.x, &m.rotationBySpeed.y, &m.rotationBySpeed.curve};
    return curves[index];
}

// Writes one case as text: a header line, twelve curve lines, one line per particle, then "end".
// The model reads fields by this order, so a change here needs the same change in the Python
// script.
std::string CaseInput(const SizeRotationCase& row)
{
    std::string text = "case " + std::to_string(row.particles.size()) + " " + std::to_string(row.steps) + " " + (row.size3D ? "1" : "0") +
                       " " + (row.rotation3D ? "1" : "0");
    for (const bool on : row.on)
        text += on ? " 1" : " 0";
    for (const bool separate : row.separate)
        text += separate ? " 1" : " 0";
    text += " " + test::FloatText(row.threshold) + " " + test::FloatText(row.sizeRange.x) + " " + test::FloatText(row.sizeRange.y) + " " +
            test::FloatText(row.rotationRange.x) + " " + test::FloatText(row.rotationRange.y) + "\n";
    // The name carries the index, so c3 is the size by speed curve and c8 the rotation's main
    // curve, as in CaseCurves.
    for (int c = 0; c < kCurveCount; ++c)
        text += "curve c" + std::to_string(c) + " " + test::CurveCaseText(row.curves[c]) + "\n";
    for (const SizeRotationParticle& p : row.particles)
    {
        text += "particle " + test::FloatText(p.age) + " " + test::FloatText(p.inverseLifetime) + " " + std::to_string(p.seed);
        // Nine numbers follow age, inverse lifetime and seed: velocity, module velocity and start
        // size, each as x, y, z.
        for (const Vector3f* v : {&p.velocity, &p.moduleVelocity, &p.startSize})
            text += " " + test::FloatText(v->x) + " " + test::FloatText(v->y) + " " + test::FloatText(v->z);
        text += "\n";
    }
    return text + "end\n";
}

// The cases: each curve's mode cycles through 0 to 3 by case and curve, fast-form curves (three
// keys) and evaluated ones (five) alternate, the flags and thresholds vary by case.
std::vector<SizeRotationCase> Cases()
{
    std::vector<SizeRotationCase> cases;
    // The fixed seed repeats the same cases from run to run. The values come from one stream, so
    // an added or removed draw shifts whatever is drawn after it. The model receives the finished
    // numbers as text and does not have to repeat the draws.
    std::mt19937 random(346u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float thresholds[3] = {0.0f, 0.5f, 1.0f};
    for (int k = 0; k < 16; ++k)
    {
        SizeRotationCase row;
        // The two low bits of k pick 3D size and 3D rotation, so four cases in a row go through
        // their combinations.
        row.size3D = (k & 1) != 0;
        row.rotation3D = (k & 2) != 0;
        for (int m = 0; m < 4; ++m)
        {
            // Neighbouring modules get opposite settings, and the pattern flips every four cases:
            // for k = 0 modules 1 and 3 have separate axes, for k = 4 modules 0 and 2.
            row.separate[m] = ((k >> 2) + m) % 2 != 0;
            row.on[m] = true;
        }
        // The size module off under the size by speed in every fourth case.
        row.on[0] = k % 4 != 3;
        row.threshold = thresholds[k % 3];
        // Cases 4, 9 and 14 get the reversed range 2 to 0.5. Otherwise both limits vary: k = 5
        // gives 0.25 x 2 = 0.5 and 2 + 1 = 3.
        row.sizeRange = k % 5 == 4 ? Vector2f(2.0f, 0.5f) : Vector2f(0.25f * static_cast<float>(k % 3), 2.0f + static_cast<float>(k % 2));
        // Cases 5 and 11 have equal limits, where the usual division by the range's width would be
        // by zero.
        row.rotationRange = k % 6 == 5 ? Vector2f(1.0f, 1.0f) : Vector2f(0.5f, 3.0f);
        for (int c = 0; c < kCurveCount; ++c)
        {
            // For k = 1 the curves get modes 1, 2, 3, 0, 1 and so on; curves four apart share a
            // mode within a case.
            const MinMaxCurveState mode = static_cast<MinMaxCurveState>((k + c) % 4);
            const bool size = c < 6;
            // Size curves get bounds that reach a little below 0, so the rule that a negative
            // factor gives size 0 can come into play. The key count changes every two cases: k = 0
            // and 1 use three keys, k = 2 and 3 use five.
            row.curves[c] = test::RandomCurveCase(random, mode, size ? -0.3f : -2.0f, size ? 1.5f : 2.0f, (k / 2) % 2 == 0 ? 3 : 5);
        }
        for (int i = 0; i < 256; ++i)
        {
            SizeRotationParticle p;
            // 37 and 100 share no factor, so the first 100 particles start at 100 different whole
            // percents; i = 3 gives 111 % 100 = 11. With the added fraction the age stays below
            // 100.
            p.age = static_cast<float>((i * 37) % 100) + 0.5f * unit(random);
            // From 0.2 to 2, that is lifetimes from 5 seconds down to half a second.
            p.inverseLifetime = 0.2f + 1.8f * unit(random);
            p.seed = static_cast<uint32_t>(random());
            p.velocity = Vector3f(6.0f * unit(random) - 3.0f, 6.0f * unit(random) - 3.0f, 6.0f * unit(random) - 3.0f);
            p.moduleVelocity = Vector3f(unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.5f);
            p.startSize = Vector3f(0.5f + 1.5f * unit(random), 0.5f + 1.5f * unit(random), 0.5f + 1.5f * unit(random));
            row.particles.push_back(p);
        }
        cases.push_back(row);
    }
    return cases;
}

// A live particle system holding one case: modules set, columns enabled, particles filled in.
// Velocity columns are left to the caller, as CompareSteps rewrites them before each step.
struct SizeRotationFixture
{
    test::ModuleTestSystem system;

    explicit SizeRotationFixture(const SizeRotationCase& row)
    {
        ParticleSystemModules& m = system.Modules();
        m.size.enabled = row.on[0];
        m.sizeBySpeed.enabled = row.on[1];
        m.rotation.enabled = row.on[2];
        m.rotationBySpeed.enabled = row.on[3];
        m.size.separateAxes = row.separate[0];
        m.sizeBySpeed.separateAxes = row.separate[1];
        m.rotation.separateAxes = row.separate[2];
        m.rotationBySpeed.separateAxes = row.separate[3];
        // SetRange and not a plain assignment, so that the range passes through the module's own
        // rule, which raises negative limits to 0.
        m.sizeBySpeed.SetRange(row.sizeRange.x, row.sizeRange.y);
        m.rotationBySpeed.SetRange(row.rotationRange.x, row.rotationRange.y);
        for (int c = 0; c < kCurveCount; ++c)
            test::ApplyCurveCase(row.curves[c], *CaseCurves(m, c));
        ParticleStore& store = system.Store();
        // Rotation updates leave a store without angular velocity untouched, so without this
        // column there would be nothing to compare.
        store.EnableAngularVelocity();
        if (row.rotation3D)
            store.Enable3DRotation();
        if (row.size3D)
            store.Enable3DSize();
        // The size pass writes its results into these columns.
        store.EnableSizeScale();
        system.Resize(row.particles.size());
        for (size_t i = 0; i < row.particles.size(); ++i)
        {
            const SizeRotationParticle& p = row.particles[i];
            store.Floats(kParticleAgePercent)[i] = p.age;
            store.Floats(kParticleInvStartLifetime)[i] = p.inverseLifetime;
            store.Words(kParticleRandomSeed)[i] = p.seed;
            const float start[3] = {p.startSize.x, p.startSize.y, p.startSize.z};
            const float moduleVelocity[3] = {p.moduleVelocity.x, p.moduleVelocity.y, p.moduleVelocity.z};
            for (int axis = 0; axis < 3; ++axis)
            {
                // Without 3D size the y and z start sizes have no column and the pointer is null.
                // Adding the axis to the x id relies on the three ids following one another.
                if (float* column = store.Floats(static_cast<ParticleArrayId>(kParticleStartSizeX + axis)))
                    column[i] = start[axis];
                store.Floats(static_cast<ParticleArrayId>(kParticleModuleVelocityX + axis))[i] = moduleVelocity[axis];
            }
        }
    }
};

// Reads a file as raw 32-bit floats in the machine's byte order. A file that cannot be opened
// gives an empty vector, and leftover bytes are dropped: 10 bytes give two floats.
std::vector<float> ReadFloats(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> values(bytes.size() / 4);
    // An empty vector's data pointer may be null, which memcpy must not be given even for zero
    // bytes.
    if (!values.empty())
        std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

// Sends the whole list of cases through one run of the Python script; command selects which
// variant of the model is computed. An empty result means that the model did not run or wrote
// nothing, so callers assert on that first.
std::vector<float> RunStepsModel(const std::vector<SizeRotationCase>& cases, const char* command)
{
    std::string input;
    for (const SizeRotationCase& row : cases)
        input += CaseInput(row);
    // Declared at function level so that the folder object is still alive when the return
    // statement reads the output file.
    test::TempFolder folder;
    const std::string inputPath = folder.Join("size-in.txt");
    const std::string outputPath = folder.Join("size-out.bin");
    {
        // The inner block closes the stream, so the text is fully on disk before the script opens
        // it.
        std::ofstream out(inputPath);
        out << input;
    }
    const test::PythonModelRun model = test::RunPythonModel(
        {MORIX_PARTICLE_FIXTURES "/SizeRotationReference.py", command, inputPath, outputPath}, {.outputFile = outputPath});
    return model.ran ? ReadFloats(outputPath) : std::vector<float>();
}

// The engine's steps of every case against the model's values; the number beyond 1e-5
// relative.
size_t CompareSteps(const std::vector<SizeRotationCase>& cases, const std::vector<float>& model, bool report)
{
    // Position in the model's flat output. It moves on by six for each particle and is not reset
    // between cases or steps; the full list needs 16 x 300 x 256 x 6 = 7,372,800 values.
    size_t at = 0;
    size_t mismatches = 0;
    for (size_t k = 0; k < cases.size(); ++k)
    {
        const SizeRotationCase& row = cases[k];
        // A new system per case, so ages and columns from the previous case cannot carry over.
        SizeRotationFixture fixture(row);
        ParticleStore& store = fixture.system.Store();
        ParticleSystemUpdateData update(fixture.system.System());
        const ParticleSystemModules& m = fixture.system.Modules();
        const size_t count = store.GetCount();
        const float threshold[4] = {row.threshold, row.threshold, row.threshold, row.threshold};
        const ParticleStepLengths steps = ParticleStepLengths::Splat(0.02f);
        for (int step = 0; step < row.steps; ++step)
        {
            // Falls from 1 at step 0 through 0 at step 150 to about -0.99 at step 299, which takes
            // the speed down to rest and up again in the opposite direction.
            const float factor = static_cast<float>(150 - step) / 150.0f;
            // Scaled from the case's own velocity and not from the stored one, so rounding does
            // not build up over the steps.
            for (size_t i = 0; i < count; ++i)
            {
                store.Floats(kParticleVelocityX)[i] = row.particles[i].velocity.x * factor;
                store.Floats(kParticleVelocityY)[i] = row.particles[i].velocity.y * factor;
                store.Floats(kParticleVelocityZ)[i] = row.particles[i].velocity.z * factor;
            }
            // What the core does each sub-step: the angular velocity starts again from 0.
            for (int axis = 0; axis < 3; ++axis)
                if (float* column = store.Floats(static_cast<ParticleArrayId>(kParticleAngularVelocityX + axis)))
                    std::fill(column, column + count, 0.0f);
            // Calling Update directly bypasses the system's own choice of modules, so the enabled
            // flags are tested here. Both modules add to the angular velocity cleared just above.
            if (m.rotation.enabled)
                m.rotation.Update(update, store, 0, count, steps, threshold);
            if (m.rotationBySpeed.enabled)
                m.rotationBySpeed.Update(update, store, 0, count, steps, threshold);
            fixture.system.System().ApplySizeModules(store, 0, count);
            for (size_t i = 0; i < count; ++i)
            {
                // Columns 0 to 2 are the size x, y, z and 3 to 5 the angular velocity x, y, z.
                for (int c = 0; c < 6; ++c, ++at)
                {
                    // A model output that ends early must not pass, so the result is at least 1
                    // even when the values so far agreed.
                    if (at >= model.size())
                        return mismatches + 1;
                    const ParticleArrayId id =
                        static_cast<ParticleArrayId>(c < 3 ? kParticleSizeScaleX + c : kParticleAngularVelocityX + (c - 3));
                    // Without 3D size there is just the x column, and without 3D rotation just z.
                    // A missing column counts as 0, so the model has to write 0 in those places to
                    // keep the layout at six.
                    const bool present = c < 3 ? (c == 0 || row.size3D) : (c == 5 || row.rotation3D);
                    const float got = present ? store.Floats(id)[i] : 0.0f;
                    const float expected = model[at];
                    // Negating the comparison makes a NaN on either side count as a mismatch. The
                    // tolerance is absolute up to 1 and relative above: 1e-5 for an expected 0.2,
                    // 0.0025 for 250.
                    if (!(std::fabs(got - expected) <= 1e-5f * std::max(1.0f, std::fabs(expected))))
                    {
                        // Stops after ten messages, since one wrong formula could otherwise print
                        // millions.
                        if (report && mismatches < 10)
                            ADD_FAILURE() << "case " << k << " step " << step << " particle " << i << " column " << c << ": " << got
                                          << " vs " << expected;
                        ++mismatches;
                    }
                }
            }
            // Ages move on after the comparison, so step 0 sees the starting ages.
            float* ages = store.Floats(kParticleAgePercent);
            const float* inverse = store.Floats(kParticleInvStartLifetime);
            for (size_t i = 0; i < count; ++i)
            {
                // 2 is 100 percent times the step of 0.02 seconds, so it must change together with
                // the step length. At inverse lifetime 2 an age of 99.5 grows to 103.5 and wraps
                // to 3.5. Growth is at most 4 per step, so one subtraction is enough.
                const float grown = ages[i] + inverse[i] * 2.0f;
                ages[i] = grown > 100.0f ? grown - 100.0f : grown;
            }
        }
    }
    // Unread values mean that the two sides disagree on the layout, which counts as a mismatch
    // too.
    return at == model.size() ? mismatches : mismatches + 1;
}

TEST(SizeRotationModules, EveryStepFollowsTheNumPyModel)
{
    const std::vector<SizeRotationCase> cases = Cases();
    const std::vector<float> model = RunStepsModel(cases, "steps");
    // A model that did not run fails the test here instead of showing up as a puzzling mismatch.
    ASSERT_FALSE(model.empty());
    EXPECT_EQ(CompareSteps(cases, model, true), 0u);
}

// Shows that CompareSteps can fail: a model that ignores the size module's result must differ
// clearly from the engine.
TEST(SizeRotationModules, AModelWhoseSizeBySpeedStartsFromTheStartSizeDisagrees)
{
    std::vector<SizeRotationCase> cases = Cases();
    cases.resize(3);
    for (SizeRotationCase& row : cases)
    {
        // Both size modules have to be on, since the two ways of starting differ only when the
        // size module has changed the size first.
        row.on[0] = row.on[1] = true;
        // Three cases of 20 steps still give 3 x 20 x 256 x 6 = 92,160 values, far more than the
        // 100 mismatches asked for.
        row.steps = 20;
    }
    const std::vector<float> model = RunStepsModel(cases, "steps_from_start");
    ASSERT_FALSE(model.empty());
    EXPECT_GT(CompareSteps(cases, model, false), 100u);
}

TEST(SizeRotationModules, TheClosedFormRotationFollowsTheSteppedIntegral)
{
    std::vector<SizeRotationCase> cases = Cases();
    // Cases 0 to 7 hold both settings of the rotation's separate axes and both key counts.
    cases.resize(8);
    std::string input;
    for (SizeRotationCase& row : cases)
    {
        // The piecewise form holds the evaluated curves; every mode comes by across the cases.
        row.rotation3D = true;
        row.particles.resize(64);
        input += CaseInput(row);
    }
    const std::vector<std::vector<double>> model = test::RunModuleModel("SizeRotationReference.py", "closed", input);
    size_t line = 0;
    for (size_t k = 0; k < cases.size(); ++k)
    {
        const SizeRotationCase& row = cases[k];
        SizeRotationFixture fixture(row);
        ParticleStore& store = fixture.system.Store();
        // A curve set that the closed form cannot hold would leave the rotation unchanged, so this
        // is checked before the values.
        ASSERT_TRUE(fixture.system.Modules().rotation.IsProcedural());
        const float threshold[4] = {row.threshold, row.threshold, row.threshold, row.threshold};
        // A single call computes the rotation from the particle's age; no steps are played.
        fixture.system.Modules().rotation.UpdateProcedural(store, threshold);
        // The model's lines run on across the cases, so line is not reset with i.
        for (size_t i = 0; i < store.GetCount(); ++i, ++line)
        {
            ASSERT_LT(line, model.size());
            for (int axis = 0; axis < 3; ++axis)
            {
                const double got = store.Floats(static_cast<ParticleArrayId>(kParticleRotationX + axis))[i];
                const double expected = model[line][static_cast<size_t>(axis)];
                // Wider than the tolerance in CompareSteps, because the expected value is itself a
                // stepped approximation of the integral.
                EXPECT_NEAR(got, expected, 1e-3 * std::max(1.0, std::fabs(expected)))
                    << "case " << k << " particle " << i << " axis " << axis;
            }
        }
    }
}

TEST(SizeRotationModules, TheClosedFormRowsAndALongCurve)
{
    test::ModuleTestSystem fixture;
    RotationModule& rotation = fixture.Modules().rotation;
    rotation.curve.Reset(kMinMaxCurveScalar, 1.5f);
    ParticleStore& store = fixture.Store();
    fixture.Resize(8);
    const float ages[8] = {50.0f, 0.0f, 50.0f, 50.0f, 100.0f, 25.0f, 50.0f, 50.0f};
    for (size_t i = 0; i < 8; ++i)
    {
        store.Floats(kParticleAgePercent)[i] = ages[i];
        // A lifetime of 4 seconds, so age 50 stands for 2 seconds of turning.
        store.Floats(kParticleInvStartLifetime)[i] = 0.25f;
        store.Words(kParticleRandomSeed)[i] = static_cast<uint32_t>(i * 7919u);
    }
    // Threshold 1 turns every particle negatively whatever its seed, which makes the signs below
    // predictable.
    const float negative[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    rotation.UpdateProcedural(store, negative);
    // Constant c at age 50 and lifetime 4: 2 c, turned negatively at threshold 1; age 0 nothing.
    EXPECT_FLOAT_EQ(store.Floats(kParticleRotationZ)[0], -3.0f);
    EXPECT_EQ(store.Floats(kParticleRotationZ)[1], 0.0f);
    // Age 100 is 4 seconds, so 4 x 1.5 = 6; age 25 is 1 second, so 1.5. Both are negative because
    // of the threshold.
    EXPECT_FLOAT_EQ(store.Floats(kParticleRotationZ)[4], -6.0f);
    EXPECT_FLOAT_EQ(store.Floats(kParticleRotationZ)[5], -1.5f);

    // A curve of eleven keys needs more segments than the closed form holds: the procedural test
    // refuses it, and the closed form adds nothing rather than write past the form.
    std::vector<Keyframe> keys;
    // Keys alternate between -1 and 1, so the curve changes direction at each inner key.
    for (int k = 0; k <= 10; ++k)
        keys.push_back(Keyframe(0.1f * static_cast<float>(k), (k & 1) != 0 ? 1.0f : -1.0f));
    test::CurveCase wanted;
    wanted.mode = kMinMaxCurveScaledCurve;
    wanted.maxKeys = keys;
    test::ApplyCurveCase(wanted, rotation.curve);
    EXPECT_FALSE(rotation.IsProcedural());
    // The module is switched on before the system is asked, so that its unsuitable curve counts in
    // the answer.
    rotation.enabled = true;
    EXPECT_FALSE(fixture.System().ComputeSupportsProcedural());
    // Clears the results of the first part, so that anything the refused call added would show.
    std::fill(store.Floats(kParticleRotationZ), store.Floats(kParticleRotationZ) + 8, 0.0f);
    // The report is made once a process, so whether this call makes it depends on the tests run
    // before.
    test::LogCapture log;
    test::ConsoleCapture console;
    rotation.UpdateProcedural(store, negative);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(store.Floats(kParticleRotationZ)[i], 0.0f);
}

// The size one particle gets in the pass of the enabled modules.
float PassSize(test::ModuleTestSystem& fixture, float agePercent, float speed, float startSize = 1.0f)
{
    ParticleStore& store = fixture.Store();
    // The function is called many times on one fixture, so the columns are enabled just the first
    // time.
    if (!store.hasSizeScale)
        store.EnableSizeScale();
    fixture.Resize(4);
    for (size_t i = 0; i < 4; ++i)
    {
        store.Floats(kParticleAgePercent)[i] = agePercent;
        store.Floats(kParticleStartSizeX)[i] = startSize;
        // Only the x velocity is written, so the expected speeds count on the other velocity
        // components being 0.
        store.Floats(kParticleVelocityX)[i] = speed;
        store.Words(kParticleRandomSeed)[i] = 11u;
    }
    fixture.System().ApplySizeModules(store, 0, 4);
    return store.Floats(kParticleSizeScaleX)[0];
}

TEST(SizeRotationModules, EdgeRows)
{
    test::ModuleTestSystem fixture;
    ParticleSystemModules& m = fixture.Modules();
    // The defaults.
    EXPECT_EQ(m.size.curve.GetState(), kMinMaxCurveScaledCurve);
    EXPECT_EQ(m.sizeBySpeed.z.GetState(), kMinMaxCurveScaledCurve);
    EXPECT_EQ(m.sizeBySpeed.range, Vector2f(0.0f, 1.0f));
    // Compared as bits to pin the exact default; the same constant is used again for the rotation
    // check further down.
    EXPECT_EQ(std::bit_cast<uint32_t>(m.rotation.curve.scalar), 0x3F490FDBu);
    EXPECT_EQ(m.rotationBySpeed.x.scalar, 0.0f);
    EXPECT_EQ(m.rotationBySpeed.range, Vector2f(0.0f, 1.0f));
    m.size.enabled = true;
    // The default curve is a ramp, so age 50 gives the factor 0.5, and 0.5 x 2 = 1.
    EXPECT_FLOAT_EQ(PassSize(fixture, 50.0f, 0.0f, 2.0f), 1.0f) << "half the start size at age 50";
    EXPECT_FLOAT_EQ(PassSize(fixture, 0.0f, 0.0f, 2.0f), 0.0f);
    EXPECT_FLOAT_EQ(PassSize(fixture, 100.0f, 0.0f, 2.0f), 2.0f);
    // -0.5 x 2 would be -1; the size stops at 0 instead.
    m.size.curve.Reset(kMinMaxCurveScalar, -0.5f);
    EXPECT_EQ(PassSize(fixture, 50.0f, 0.0f, 2.0f), 0.0f) << "a negative factor gives size 0";
    // With the size module off, the rows below start from the start size of 1, so the result is
    // the speed curve's value itself.
    m.size.enabled = false;

    // The speed rows of the default size by speed (the ramp): t is the speed's parameter.
    m.sizeBySpeed.enabled = true;
    struct RangeRow
    {
        Vector2f range;
        float speed;
        float expected;
    };
    // Speed 4 in 0 to 1 is clamped to 1. Both rows with equal limits fit (speed - limit) x limit:
    // 0.25 x 2 = 0.5 and 0.2 x 3 = 0.6. The range 1 to 0 runs backwards, so speed 0 gives 1 and
    // 1.5 gives 0. The range -1 to 5 becomes 0 to 5, so 2.5 gives 0.5.
    const RangeRow rows[] = {
        {{0.0f, 1.0f}, 0.0f, 0.0f}, {{0.0f, 1.0f}, 4.0f, 1.0f}, {{2.0f, 2.0f}, 2.25f, 0.5f}, {{3.0f, 3.0f}, 3.2f, 0.6f},
        {{1.0f, 0.0f}, 0.0f, 1.0f}, {{1.0f, 0.0f}, 1.5f, 0.0f}, {{-1.0f, 5.0f}, 2.5f, 0.5f},
    };
    for (const RangeRow& row : rows)
    {
        m.sizeBySpeed.SetRange(row.range.x, row.range.y);
        EXPECT_NEAR(PassSize(fixture, 50.0f, row.speed), row.expected, 2e-6f) << row.range.x << " " << row.range.y << " at " << row.speed;
    }
    // Checks the range left by the last row, so that row has to stay last.
    EXPECT_EQ(m.sizeBySpeed.range, Vector2f(0.0f, 5.0f));
    // A NaN speed reads the curve at t 0.
    m.sizeBySpeed.SetRange(0.0f, 1.0f);
    EXPECT_EQ(PassSize(fixture, 50.0f, std::numeric_limits<float>::quiet_NaN()), 0.0f);
    m.sizeBySpeed.curve.Reset(kMinMaxCurveScalar, 3.0f);
    // A constant curve still gives 3, which shows that the 0 above came from the ramp at t 0 and
    // not from the NaN wiping out the size.
    EXPECT_EQ(PassSize(fixture, 50.0f, std::numeric_limits<float>::quiet_NaN()), 3.0f);

    // The pass rewrites from particle 0 whatever the first index.
    ParticleStore& store = fixture.Store();
    fixture.Resize(16);
    std::fill(store.Floats(kParticleStartSizeX), store.Floats(kParticleStartSizeX) + 16, 1.0f);
    // -7 is a marker: any particle the pass skipped would still hold it, and one scaled from it
    // would not come out as 3 x 1.
    std::fill(store.Floats(kParticleSizeScaleX), store.Floats(kParticleSizeScaleX) + 16, -7.0f);
    m.sizeBySpeed.Update(store, 8, 16, false);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(store.Floats(kParticleSizeScaleX)[i], 3.0f) << i;

    // Rotation: a store without angular velocity is left alone; without separate axes only z
    // changes; threshold 1 turns everything negative.
    ParticleSystemUpdateData update(fixture.System());
    const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const float all[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Separate axes are off, so this 5 must not appear in the x column.
    m.rotation.x.Reset(kMinMaxCurveScalar, 5.0f);
    // Runs before the angular velocity columns exist, so it must return without writing.
    m.rotation.Update(update, store, 0, 16, ParticleStepLengths::Splat(0.02f), none);
    store.EnableAngularVelocity();
    store.Enable3DRotation();
    m.rotation.Update(update, store, 0, 16, ParticleStepLengths::Splat(0.02f), all);
    for (size_t i = 0; i < 16; ++i)
    {
        EXPECT_EQ(store.Floats(kParticleAngularVelocityX)[i], 0.0f);
        EXPECT_EQ(store.Floats(kParticleAngularVelocityZ)[i], -std::bit_cast<float>(0x3F490FDBu));
    }
    // By speed, constants do not depend on the speed: mode 3 with equal constants everywhere.
    m.rotationBySpeed.curve.Reset(kMinMaxCurveScalarRange, 2.0f);
    // Removes the result of the rotation module, since the by speed module adds to what is there.
    std::fill(store.Floats(kParticleAngularVelocityZ), store.Floats(kParticleAngularVelocityZ) + 16, 0.0f);
    for (size_t i = 0; i < 16; ++i)
        store.Floats(kParticleVelocityY)[i] = static_cast<float>(i);
    m.rotationBySpeed.Update(update, store, 0, 16, ParticleStepLengths::Splat(0.02f), none);
    // Only the magnitude is checked here; the sign is left open.
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(std::fabs(store.Floats(kParticleAngularVelocityZ)[i]), 2.0f) << i;
}

TEST(SizeRotationModules, TheCurrentSizeOfARecord)
{
    test::ModuleTestSystem fixture;
    ParticleSystemModules& m = fixture.Modules();
    // Start 2, remaining 1: age 0.5; speed |(0.3, 0, 0) + (0.2, 0, 0)| = 0.5.
    ParticleRecordView record{Vector3f(0.3f, 0.0f, 0.0f), Vector3f(0.2f, 0.0f, 0.0f), 5u, 1.0f, 2.0f};
    // Three different sizes, so a mix-up of axes would show.
    const Vector3f start(2.0f, 4.0f, 8.0f);
    EXPECT_EQ(GetParticleCurrentSize(m, record, start, true), start) << "both modules off";
    m.size.enabled = true;
    m.sizeBySpeed.enabled = true;
    // Age 0.5 gives the factor 0.5 and speed 0.5 in the range 0 to 1 gives another 0.5: together
    // 0.25, so 2, 4, 8 become 0.5, 1, 2.
    const Vector3f quarter = GetParticleCurrentSize(m, record, start, true);
    EXPECT_FLOAT_EQ(quarter.x, 0.5f);
    EXPECT_FLOAT_EQ(quarter.y, 1.0f);
    EXPECT_FLOAT_EQ(quarter.z, 2.0f);
    // Without 3D size the x size answers every axis.
    const Vector3f flat = GetParticleCurrentSize(m, record, start, false);
    EXPECT_FLOAT_EQ(flat.x, 0.5f);
    EXPECT_EQ(flat.y, flat.x);
    EXPECT_EQ(flat.z, flat.x);
    // A start lifetime of 0 reads the size curve at t 0.
    m.sizeBySpeed.enabled = false;
    // The age can't be worked out as a share of a zero lifetime. The ramp is 0 at t 0, so the size
    // becomes 0 on each axis.
    record.startLifetime = 0.0f;
    EXPECT_EQ(GetParticleCurrentSize(m, record, start, true), Vector3f(0.0f, 0.0f, 0.0f));
}

// The stored form written by hand: enabled, main curve, y, z, range, separate axes, with padding
// after each one-byte flag. The curves use different modes and values, so fields read in the wrong
// order would be noticed.
test::HandWrittenBytes SizeBySpeedBytes(float x, float y)
{
    test::HandWrittenBytes bytes;
    bytes.UInt8(1).Align();
    test::ScalarCurveBytes(bytes, kMinMaxCurveScalar, 2.0f, 2.0f);
    test::ScalarCurveBytes(bytes, kMinMaxCurveScalarRange, 3.0f, 1.0f);
    test::RampCurveValueBytes(bytes);
    bytes.Float(x).Float(y);
    bytes.UInt8(1).Align();
    return bytes;
}

// The order differs from the size by speed form: x and y come before the main curve, and the
// separate axes flag comes before the range.
test::HandWrittenBytes RotationBySpeedBytes(float x, float y)
{
    test::HandWrittenBytes bytes;
    bytes.UInt8(0).Align();
    test::ScalarCurveBytes(bytes, kMinMaxCurveScalar, 0.5f, 0.5f);
    test::RampCurveValueBytes(bytes);
    test::ScalarCurveBytes(bytes, kMinMaxCurveScalarRange, -1.0f, -2.0f);
    bytes.UInt8(1).Align();
    bytes.Float(x).Float(y);
    return bytes;
}

TEST(SizeRotationModules, TheStoredFormsAndTheRangeRule)
{
    test::ModuleTestSystem fixture;
    SizeBySpeedModule& size = fixture.Modules().sizeBySpeed;
    ASSERT_TRUE(test::ReadValueBytes(SizeBySpeedBytes(0.5f, 4.0f).ToArray(), size));
    EXPECT_TRUE(size.enabled);
    EXPECT_EQ(size.curve.scalar, 2.0f);
    EXPECT_EQ(size.y.GetState(), kMinMaxCurveScalarRange);
    // In the hand-written curve the larger value comes first and the minimum second, so 3 and 1
    // read back as a minimum of 1.
    EXPECT_EQ(size.y.minScalar, 1.0f);
    EXPECT_EQ(size.z.GetState(), kMinMaxCurveScaledCurve);
    EXPECT_TRUE(size.z.IsPolynomialReady()) << "the flag is rebuilt after each curve";
    EXPECT_EQ(size.range, Vector2f(0.5f, 4.0f));
    EXPECT_TRUE(size.separateAxes);
    dynamic_array<uint8_t> written = test::WriteValueBytes(size);
    // Writing must give back the same bytes. This works with limits the range rule leaves alone; a
    // negative one would be written as 0.
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), SizeBySpeedBytes(0.5f, 4.0f).Get());
    ASSERT_TRUE(test::ReadValueBytes(SizeBySpeedBytes(-1.0f, 5.0f).ToArray(), size));
    // The rule is applied on reading too, not just in SetRange.
    EXPECT_EQ(size.range, Vector2f(0.0f, 5.0f));

    RotationBySpeedModule& rotation = fixture.Modules().rotationBySpeed;
    ASSERT_TRUE(test::ReadValueBytes(RotationBySpeedBytes(1.0f, 2.0f).ToArray(), rotation));
    EXPECT_FALSE(rotation.enabled);
    EXPECT_EQ(rotation.x.scalar, 0.5f);
    EXPECT_EQ(rotation.y.GetState(), kMinMaxCurveScaledCurve);
    EXPECT_EQ(rotation.curve.minScalar, -2.0f);
    EXPECT_TRUE(rotation.separateAxes);
    EXPECT_EQ(rotation.range, Vector2f(1.0f, 2.0f));
    written = test::WriteValueBytes(rotation);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), RotationBySpeedBytes(1.0f, 2.0f).Get());
    ASSERT_TRUE(test::ReadValueBytes(RotationBySpeedBytes(3.0f, -2.0f).ToArray(), rotation));
    // Each limit is raised to 0 on its own and the two are not sorted, so 3 and -2 become 3 and 0.
    EXPECT_EQ(rotation.range, Vector2f(3.0f, 0.0f));
    rotation.SetRange(-4.0f, -5.0f);
    EXPECT_EQ(rotation.range, Vector2f(0.0f, 0.0f));

    // The range's tree node carries the vector flag.
    TypeTree tree;
    test::DescribeValue(size, tree);
    const TypeTreeCursor range = tree.Root().FindByPath("range");
    ASSERT_TRUE(range.IsValid());
    // Tests the one bit, so other flags on the node do not matter.
    EXPECT_NE(static_cast<uint32_t>(range.Node().metaFlags) & static_cast<uint32_t>(kMetaFlagVectorField), 0u);
}

TEST(SizeRotationModules, TheAnimatedRows)
{
    test::ModuleTestSystem fixture;
    ParticleSystemModules& m = fixture.Modules();
    // Property 0 is the enabled flag passed as a float. Its magnitude counts, so -0.5 switches on,
    // while a value as close to 0 as 0.0005 switches off.
    m.rotation.SetAnimatedProperty(0, -0.5f);
    EXPECT_TRUE(m.rotation.enabled);
    m.rotation.SetAnimatedProperty(0, 0.0005f);
    EXPECT_FALSE(m.rotation.enabled);
    m.rotation.SetAnimatedProperty(6, 0.25f);
    EXPECT_EQ(m.rotation.curve.minScalar, 0.25f);
    EXPECT_EQ(m.rotation.GetAnimatedProperty(6), 0.25f);
    m.size.SetAnimatedProperty(5, 3.0f);
    EXPECT_EQ(m.size.z.scalar, 3.0f);
    // Changing a curve's scalar through animation must leave its polynomial flag set.
    EXPECT_TRUE(m.size.z.IsPolynomialReady());
    // An index past the size module's last property reads as 0.
    EXPECT_EQ(m.size.GetAnimatedProperty(7), 0.0f);
    m.sizeBySpeed.SetAnimatedProperty(7, -2.0f);
    m.sizeBySpeed.SetAnimatedProperty(8, 6.0f);
    // Index 7 is the lower limit and 8 the upper; animated values follow the range rule too, so -2
    // becomes 0.
    EXPECT_EQ(m.sizeBySpeed.range, Vector2f(0.0f, 6.0f));
    EXPECT_EQ(m.sizeBySpeed.GetAnimatedProperty(8), 6.0f);
    m.rotationBySpeed.SetAnimatedProperty(8, -1.0f);
    EXPECT_EQ(m.rotationBySpeed.range.y, 0.0f);
    EXPECT_EQ(m.rotationBySpeed.GetAnimatedProperty(9), 0.0f);
    // Pins entries of the path tables to the indices used by the Set and Get calls above;
    // reordering a table would make an index name a different field.
    EXPECT_STREQ(SizeModule::kAnimatedProperties[6].path, "SizeModule.z.minScalar");
    EXPECT_STREQ(SizeBySpeedModule::kAnimatedProperties[8].path, "SizeBySpeedModule.range.y");
    EXPECT_STREQ(RotationModule::kAnimatedProperties[6].path, "RotationModule.curve.minScalar");
    EXPECT_STREQ(RotationBySpeedModule::kAnimatedProperties[7].path, "RotationBySpeedModule.range.x");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
