// The limit-velocity module: its update against the NumPy model (Tests/Fixtures/
// particle_reference.py clamp) over random stores in every curve mode of the limits and the
// drag, with separate axes on and off, both spaces and both drag flags; the edge rows of the
// limit and the drag; and its stored form against bytes written by hand, with the limits the
// read applies.
#include "Modules/ParticleSystem/Modules/ClampVelocityModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Math/Quaternion.h"
#include "Modules/ParticleSystem/Tests/Fixtures/ValueTransfers.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleBytes.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Runs the limit-velocity module on small prepared stores and checks the resulting velocities,
// along with its defaults and stored bytes. A ClampCase feeds two paths: RunClamp copies it into a
// fixture and runs one update, and ClampInput prints the same fields as text for the model. A
// field added to the case has to go into both, or engine and model compute different things. The
// edge rows take a shorter path through ClampOne, which starts from the module's defaults and
// returns the total velocity. ClampBytes supplies the input of the two stored-form tests.
struct ClampParticle
{
    Vector3f velocity;
    Vector3f moduleVelocity;
    float age;
    uint32_t seed;
    // Without has3DSize just x reaches the store, although the model's text carries the three
    // components and the flag.
    Vector3f size;
};

struct ClampCase
{
    bool separate = false;
    bool simulationInWorld = false;
    bool moduleInWorld = false;
    float dampen = 0.0f;
    bool dragSize = true;
    bool dragSpeed = true;
    bool has3DSize = false;
    bool hasSizeScale = false;
    // Four step lengths, handed to the update together as one ParticleStepLengths.
    float dt[4] = {0.02f, 0.02f, 0.02f, 0.02f};
    Matrix4x4f localToWorld;
    Matrix4x4f worldToLocal;
    // Slots 0 to 2 are the x, y and z limits, slot 3 the magnitude limit and slot 4 the drag.
    test::CurveCase curves[5];
    std::vector<ClampParticle> particles;
};

// Writes the case into a system's module and store, runs one update and reads the velocities.
std::vector<Vector3f> RunClamp(const ClampCase& row)
{
    test::ModuleTestSystem fixture;
    ClampVelocityModule& module = fixture.Modules().clampVelocity;
    module.enabled = true;
    module.separateAxis = row.separate;
    module.inWorldSpace = row.moduleInWorld;
    module.dampen = row.dampen;
    module.multiplyDragByParticleSize = row.dragSize;
    module.multiplyDragByParticleVelocity = row.dragSpeed;
    // The order of these pointers has to match the slots of ClampCase::curves, which is also the
    // order in which ClampInput prints them.
    MinMaxCurve* curves[5] = {&module.x, &module.y, &module.z, &module.magnitude, &module.drag};
    for (int i = 0; i < 5; ++i)
        test::ApplyCurveCase(row.curves[i], *curves[i]);
    fixture.Settings().moveWithTransform = row.simulationInWorld ? kParticleSimulationWorld : kParticleSimulationLocal;
    fixture.State().localToWorld = row.localToWorld;
    fixture.State().worldToLocal = row.worldToLocal;
    ParticleStore& store = fixture.Store();
    // The optional size arrays are switched on before the particle loop, which writes through
    // them.
    if (row.has3DSize)
        store.Enable3DSize();
    if (row.hasSizeScale)
        store.EnableSizeScale();
    fixture.Resize(row.particles.size());
    // The first index selects start size or size scale, the second the axis. The loop fills the
    // set the module should read for this case.
    const ParticleArrayId sizeArrays[2][3] = {{kParticleStartSizeX, kParticleStartSizeY, kParticleStartSizeZ},
                                              {kParticleSizeScaleX, kParticleSizeScaleY, kParticleSizeScaleZ}};
    for (size_t i = 0; i < row.particles.size(); ++i)
    {
        const ClampParticle& p = row.particles[i];
        store.Floats(kParticleVelocityX)[i] = p.velocity.x;
        store.Floats(kParticleVelocityY)[i] = p.velocity.y;
        store.Floats(kParticleVelocityZ)[i] = p.velocity.z;
        store.Floats(kParticleModuleVelocityX)[i] = p.moduleVelocity.x;
        store.Floats(kParticleModuleVelocityY)[i] = p.moduleVelocity.y;
        store.Floats(kParticleModuleVelocityZ)[i] = p.moduleVelocity.z;
        store.Floats(kParticleAgePercent)[i] = p.age;
        store.Words(kParticleRandomSeed)[i] = p.seed;
        const float size[3] = {p.size.x, p.size.y, p.size.z};
        for (int axis = 0; axis < (row.has3DSize ? 3 : 1); ++axis)
        {
            // The array the module must not read holds another size.
            store.Floats(sizeArrays[row.hasSizeScale ? 1 : 0][axis])[i] = size[axis];
            // The decoy differs from the real size for any size above zero: a size of 0.5 leaves
            // 4.5 in the start size, so reading the wrong array changes the drag.
            if (row.hasSizeScale)
                store.Floats(sizeArrays[0][axis])[i] = size[axis] * 7.0f + 1.0f;
        }
    }
    // Built after the settings, the matrices and the particles are in place, so that it sees the
    // case and not the fixture's initial state.
    ParticleSystemUpdateData update(fixture.System());
    const ParticleStepLengths steps{{row.dt[0], row.dt[1], row.dt[2], row.dt[3]}};
    // Calling through a const reference compiles only while Update is a const method, so the
    // update cannot start to keep state in plain members unnoticed.
    const ClampVelocityModule& constModule = module;
    constModule.Update(update, store, 0, store.GetCount(), steps);
    std::vector<Vector3f> out;
    // Collects the velocity arrays alone. The module velocity is not added here, unlike in
    // ClampOne, so the model has to print the velocity without it.
    for (size_t i = 0; i < store.GetCount(); ++i)
        out.emplace_back(store.Floats(kParticleVelocityX)[i], store.Floats(kParticleVelocityY)[i], store.Floats(kParticleVelocityZ)[i]);
    return out;
}

// Writes the sixteen elements in storage order, each with a space in front, so the text can follow
// a keyword directly. The model has to read them in that same order.
std::string MatrixText(const Matrix4x4f& m)
{
    std::string text;
    for (int i = 0; i < 16; ++i)
        text += " " + test::FloatText(m.m_Data[i]);
    return text;
}

// Prints one case as a block of lines, with flags as 0 or 1. The order of the fields is the
// contract with the model's reader. The same text goes into the failure messages, so a failing
// case can be given to the model alone.
std::string ClampInput(const ClampCase& row)
{
    std::string text = "case " + std::to_string(row.separate) + " " + std::to_string(row.simulationInWorld) + " " +
                       std::to_string(row.moduleInWorld) + " " + test::FloatText(row.dampen) + " " + std::to_string(row.dragSize) + " " +
                       std::to_string(row.dragSpeed) + " " + std::to_string(row.has3DSize) + " " + std::to_string(row.hasSizeScale) + "\n";
    text += "dt";
    for (float dt : row.dt)
        text += " " + test::FloatText(dt);
    text += "\nl2w" + MatrixText(row.localToWorld) + "\nw2l" + MatrixText(row.worldToLocal) + "\n";
    for (const test::CurveCase& curve : row.curves)
        text += "curve " + test::CurveCaseText(curve) + "\n";
    text += "particles " + std::to_string(row.particles.size()) + "\n";
    for (const ClampParticle& p : row.particles)
    {
        // A particle's line has eleven values: these seven floats, then the seed as an integer and
        // the three sizes.
        const float values[] = {p.velocity.x,       p.velocity.y,       p.velocity.z, p.moduleVelocity.x,
                                p.moduleVelocity.y, p.moduleVelocity.z, p.age};
        for (float v : values)
            text += test::FloatText(v) + " ";
        text += std::to_string(p.seed) + " " + test::FloatText(p.size.x) + " " + test::FloatText(p.size.y) + " " +
                test::FloatText(p.size.z) + "\n";
    }
    // The closing word ends the block, so blocks of many cases can be joined into one input.
    return text + "end\n";
}

// Builds a matrix with a translation within 1 of the origin on each axis, a random rotation and a
// scale between 0.5 and 1.5. The scale stays clear of zero, so no axis collapses.
Matrix4x4f RandomTRS(std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // The added 2 keeps w at 1 or more, so the quaternion's length cannot come near zero before
    // Normalize. C++ leaves the evaluation order of these arguments open, so another compiler may
    // draw other matrices from the same seed; engine and model still share whatever was drawn.
    Quaternionf q(unit(random), unit(random), unit(random), unit(random) + 2.0f);
    q = Normalize(q);
    Matrix4x4f m;
    m.SetTRS(Vector3f(unit(random), unit(random), unit(random)), q,
             Vector3f(1.0f + unit(random) * 0.5f, 1.0f + unit(random) * 0.5f, 1.0f + unit(random) * 0.5f));
    return m;
}

// True for the modes that take their value from stored scalars. No curve is evaluated for them, so
// the engine can be held to a tighter tolerance.
bool ConstantMode(const test::CurveCase& wanted) { return wanted.mode == kMinMaxCurveScalar || wanted.mode == kMinMaxCurveScalarRange; }

// Runs 2 * 2 * 4 * 4 * 4 = 256 cases of 1 to 37 particles. Separate axes, simulation space, the
// two mode choices and the drag flags are enumerated; the module's space, the size layout and the
// step lengths are drawn at random.
TEST(ClampVelocityModule, UpdateFollowsTheNumPyModelInEveryModeSpaceAndFlag)
{
    std::mt19937 random(342);
    std::vector<ClampCase> cases;
    for (int separate = 0; separate < 2; ++separate)
        for (int world = 0; world < 2; ++world)
            for (int16_t limitMode = 0; limitMode < 4; ++limitMode)
                for (int16_t dragMode = 0; dragMode < 4; ++dragMode)
                    for (int flags = 0; flags < 4; ++flags)
                    {
                        ClampCase row;
                        row.separate = separate != 0;
                        row.simulationInWorld = world != 0;
                        row.moduleInWorld = (random() & 1) != 0;
                        // Starts at 0.05 because a dampen of 0 would switch the limit off and
                        // leave nothing to compare.
                        row.dampen = std::uniform_real_distribution<float>(0.05f, 1.0f)(random);
                        row.dragSize = (flags & 1) != 0;
                        row.dragSpeed = (flags & 2) != 0;
                        row.has3DSize = (random() & 1) != 0;
                        row.hasSizeScale = (random() & 1) != 0;
                        // About a quarter of the cases get four different step lengths, which
                        // shows up a step applied to the wrong particle. The others keep 0.02
                        // throughout.
                        if ((random() & 3) == 0)
                            for (float& dt : row.dt)
                                dt = std::uniform_real_distribution<float>(0.001f, 0.05f)(random);
                        row.localToWorld = RandomTRS(random);
                        // Drawn separately, so it is not the inverse of localToWorld. Using one
                        // matrix in place of the other therefore gives a visibly different result.
                        row.worldToLocal = RandomTRS(random);
                        // Curves of two or three keys take the fast form, four keys are evaluated.
                        for (int axis = 0; axis < 4; ++axis)
                            row.curves[axis] = test::RandomCurveCase(random, static_cast<MinMaxCurveState>(limitMode), 0.0f, 3.0f,
                                                                     2 + static_cast<int>(random() % 3));
                        // The drag has its own mode, while the four limits share limitMode. That
                        // is why the check of x further down also speaks for y and z.
                        row.curves[4] = test::RandomCurveCase(random, static_cast<MinMaxCurveState>(dragMode), 0.0f, 0.2f,
                                                              2 + static_cast<int>(random() % 3));
                        if (dragMode == kMinMaxCurveScalar && (random() & 3) == 0)
                            row.curves[4].scalar = 0.0f;
                        const int count = 1 + static_cast<int>(random() % 37);
                        std::uniform_real_distribution<float> speed(-5.0f, 5.0f);
                        std::uniform_real_distribution<float> extra(-1.0f, 1.0f);
                        for (int i = 0; i < count; ++i)
                        {
                            ClampParticle p;
                            p.velocity = Vector3f(speed(random), speed(random), speed(random));
                            p.moduleVelocity = Vector3f(extra(random), extra(random), extra(random));
                            // Particles 5, 16 and 27 get a velocity that cancels the module
                            // velocity. Their total speed is exactly zero, the input where
                            // dividing by the speed would give NaN.
                            if (i % 11 == 5)
                                p.velocity = -p.moduleVelocity;
                            p.age = std::uniform_real_distribution<float>(0.0f, 100.0f)(random);
                            p.seed = static_cast<uint32_t>(random());
                            p.size = Vector3f(std::uniform_real_distribution<float>(0.1f, 2.0f)(random),
                                              std::uniform_real_distribution<float>(0.1f, 2.0f)(random),
                                              std::uniform_real_distribution<float>(0.1f, 2.0f)(random));
                            row.particles.push_back(p);
                        }
                        cases.push_back(row);
                    }
    std::string input;
    for (const ClampCase& row : cases)
        input += ClampInput(row);
    // One run of the model answers the whole batch, which avoids starting Python 256 times. Its
    // rows come back in the order of the cases and their particles.
    const std::vector<std::vector<double>> model = test::RunModuleModel("particle_reference.py", "clamp", input);
    size_t line = 0;
    int64_t largestUlps = 0;
    for (const ClampCase& row : cases)
    {
        const std::vector<Vector3f> engine = RunClamp(row);
        // The limits' and the drag's values from curves are float64 Hermite values in the model;
        // constants are exact but for the magnitude path's reciprocal square root estimate.
        const bool exact = ConstantMode(row.curves[3]) && ConstantMode(row.curves[0]) && ConstantMode(row.curves[4]);
        for (size_t i = 0; i < engine.size(); ++i, ++line)
        {
            // An assertion and not an expectation, because the next lines index this row and a
            // short model output has to end the test first.
            ASSERT_LT(line, model.size());
            ASSERT_EQ(model[line].size(), 3u);
            const float got[3] = {engine[i].x, engine[i].y, engine[i].z};
            for (int c = 0; c < 3; ++c)
            {
                // Rounded to float first, so that the distance in ULPs is measured between two
                // values of the same type.
                const float expected = static_cast<float>(model[line][c]);
                if (exact && row.separate)
                {
                    largestUlps = std::max(largestUlps, test::UlpDistance(got[c], expected));
                    EXPECT_LE(test::UlpDistance(got[c], expected), 2)
                        << ClampInput(row) << " particle " << i << " axis " << c << " engine " << got[c] << " model " << expected;
                }
                else
                {
                    // Relative above 1 and absolute below it: with curves an expected 4 allows
                    // 8e-5, and an expected 0.01 still allows 2e-5.
                    const float tolerance = (exact ? 2e-6f : 2e-5f) * std::max(1.0f, std::fabs(expected));
                    EXPECT_NEAR(got[c], expected, tolerance)
                        << ClampInput(row) << " particle " << i << " axis " << c << " engine " << got[c] << " model " << expected;
                }
            }
        }
    }
    // Catches a model that printed more rows than the engine has particles.
    EXPECT_EQ(line, model.size());
}

// One particle through the module with the given settings.
Vector3f ClampOne(const Vector3f& velocity, const Vector3f& moduleVelocity, float dt, void (*configure)(ClampVelocityModule&),
                  float size = 1.0f)
{
    ClampCase row;
    for (float& lane : row.dt)
        lane = dt;
    test::ModuleTestSystem fixture;
    ClampVelocityModule& module = fixture.Modules().clampVelocity;
    module.enabled = true;
    // A plain function pointer, so the lambdas passed here capture nothing. They change the
    // defaults, and whatever a row does not set keeps its default value.
    configure(module);
    fixture.Resize(1);
    ParticleStore& store = fixture.Store();
    store.Floats(kParticleVelocityX)[0] = velocity.x;
    store.Floats(kParticleVelocityY)[0] = velocity.y;
    store.Floats(kParticleVelocityZ)[0] = velocity.z;
    store.Floats(kParticleModuleVelocityX)[0] = moduleVelocity.x;
    store.Floats(kParticleModuleVelocityY)[0] = moduleVelocity.y;
    store.Floats(kParticleModuleVelocityZ)[0] = moduleVelocity.z;
    store.Floats(kParticleStartSizeX)[0] = size;
    ParticleSystemUpdateData update(fixture.System());
    module.Update(update, store, 0, 1, ParticleStepLengths::Splat(dt));
    // An expectation works here, while an ASSERT macro would not compile: it returns without a
    // value, and this function has to return a vector.
    EXPECT_EQ(store.Floats(kParticleModuleVelocityX)[0], moduleVelocity.x) << "the module velocity is never touched";
    // The sum is what the limit and the drag act on, so the expected values in the rows are totals
    // and not stored velocities.
    return Vector3f(store.Floats(kParticleVelocityX)[0], store.Floats(kParticleVelocityY)[0], store.Floats(kParticleVelocityZ)[0]) +
           moduleVelocity;
}

TEST(ClampVelocityModule, EdgeRowsOfTheLimitAndTheDrag)
{
    struct Row
    {
        const char* name;
        Vector3f velocity;
        Vector3f moduleVelocity;
        float dt;
        void (*configure)(ClampVelocityModule&);
        Vector3f expected;
        float size;
    };
    const Row rows[] = {
        {"dampen 0 changes nothing",
         {5, 0, 0},
         {0, 0, 0},
         0.02f,
         [](ClampVelocityModule& m) { m.magnitude.Reset(kMinMaxCurveScalar, 2.0f); },
         {5, 0, 0},
         1.0f},
        {"dampen 1 reaches the limit",
         {3, 4, 0},
         {0, 0, 0},
         0.02f,
         [](ClampVelocityModule& m) {
             // The speed of (3, 4, 0) is 5 and the limit 2, so the vector is scaled by 0.4 to
             // (1.2, 1.6, 0) and keeps its direction.
             m.dampen = 1.0f;
             m.magnitude.Reset(kMinMaxCurveScalar, 2.0f);
         },
         {1.2f, 1.6f, 0},
         1.0f},
        {"dampen 0.5 at 1/30 halves the excess",
         {5, 0, 0},
         {0, 0, 0},
         1.0f / 30.0f,
         [](ClampVelocityModule& m) {
             // The excess over the limit is 5 - 2 = 3. Half of it remains after a thirtieth of a
             // second, which gives 2 + 1.5 = 3.5.
             m.dampen = 0.5f;
             m.magnitude.Reset(kMinMaxCurveScalar, 2.0f);
         },
         {3.5f, 0, 0},
         1.0f},
        {"dampen 0.5 at 1/15 takes three quarters",
         {0, 0, -5},
         {0, 0, 0},
         1.0f / 15.0f,
         [](ClampVelocityModule& m) {
             // Two thirtieths halve the excess twice: 3 becomes 0.75 and the speed 2.75. Dampen is
             // thus a rate per thirtieth of a second and not a fraction per update.
             m.dampen = 0.5f;
             m.magnitude.Reset(kMinMaxCurveScalar, 2.0f);
         },
         {0, 0, -2.75f},
         1.0f},
        {"the limit acts on velocity and module velocity together",
         {4, 0, 0},
         {1, 0, 0},
         0.02f,
         [](ClampVelocityModule& m) {
             // The total of 5 is brought down to 2. The module velocity of 1 stays as it is, so
             // the stored velocity ends at 1.
             m.dampen = 1.0f;
             m.magnitude.Reset(kMinMaxCurveScalar, 2.0f);
         },
         {2, 0, 0},
         1.0f},
        {"a particle at rest stays at rest",
         {0, 0, 0},
         {0, 0, 0},
         0.02f,
         [](ClampVelocityModule& m) {
             // Speed and limit are both zero, so scaling by limit over speed would be 0 / 0.
             m.dampen = 1.0f;
             m.magnitude.Reset(kMinMaxCurveScalar, 0.0f);
         },
         {0, 0, 0},
         1.0f},
        {"separate axes limit x alone",
         {-3, 0.5f, 0},
         {0, 0, 0},
         0.02f,
         [](ClampVelocityModule& m) {
             // The limit applies to the size of the component and keeps its sign, so -3 becomes
             // -1. The 0.5 on y is not scaled along with it, as it would be by the magnitude
             // limit.
             m.dampen = 1.0f;
             m.separateAxis = true;
             m.x.Reset(kMinMaxCurveScalar, 1.0f);
         },
         {-1, 0.5f, 0},
         1.0f},
        {"drag 1 without multipliers slows 5 to 4.9",
         {5, 0, 0},
         {0, 0, 0},
         0.1f,
         [](ClampVelocityModule& m) {
             // Dampen stays 0, so the limit is out of play and the drag acts alone: 5 - 1 * 0.1 =
             // 4.9. Both multipliers are on by default and have to be switched off.
             m.drag.Reset(kMinMaxCurveScalar, 1.0f);
             m.multiplyDragByParticleSize = m.multiplyDragByParticleVelocity = false;
         },
         {4.9f, 0, 0},
         1.0f},
        {"a drag larger than the speed stops without reversing",
         {0, 0.05f, 0},
         {0, 0, 0},
         0.1f,
         [](ClampVelocityModule& m) {
             // The drag takes 0.1 from a speed of 0.05. The result is held at 0, where a plain
             // subtraction would give -0.05.
             m.drag.Reset(kMinMaxCurveScalar, 1.0f);
             m.multiplyDragByParticleSize = m.multiplyDragByParticleVelocity = false;
         },
         {0, 0, 0},
         1.0f},
        {"size 2 multiplies the drag by pi",
         {5, 0, 0},
         {0, 0, 0},
         0.01f,
         [](ClampVelocityModule& m) {
             // The drag grows with the area of a circle whose diameter is the size: size 2 has
             // radius 1 and area pi, so the speed loses pi * 0.01.
             m.drag.Reset(kMinMaxCurveScalar, 1.0f);
             m.multiplyDragByParticleVelocity = false;
         },
         {5.0f - 3.14159265f * 0.01f, 0, 0},
         2.0f},
        {"the squared speed multiplies the drag",
         {2, 0, 0},
         {0, 0, 0},
         0.01f,
         [](ClampVelocityModule& m) {
             // Speed 2 squared is 4, so the loss is 1 * 4 * 0.01 = 0.04 and 1.96 remains.
             m.drag.Reset(kMinMaxCurveScalar, 1.0f);
             m.multiplyDragByParticleSize = false;
         },
         {1.96f, 0, 0},
         1.0f},
        {"a scalar range of scalar 0 drags nothing",
         {5, 0, 0},
         {0, 0, 0},
         0.1f,
         [](ClampVelocityModule& m) {
             // The larger minScalar of 5 has no effect here: a scalar of 0 alone decides that
             // there is no drag.
             m.drag.Reset(kMinMaxCurveScalarRange, 0.0f);
             m.drag.minScalar = 5.0f;
             m.multiplyDragByParticleSize = m.multiplyDragByParticleVelocity = false;
         },
         {5, 0, 0},
         1.0f},
    };
    for (const Row& row : rows)
    {
        const Vector3f got = ClampOne(row.velocity, row.moduleVelocity, row.dt, row.configure, row.size);
        EXPECT_NEAR(got.x, row.expected.x, 2e-6f) << row.name;
        EXPECT_NEAR(got.y, row.expected.y, 2e-6f) << row.name;
        EXPECT_NEAR(got.z, row.expected.z, 2e-6f) << row.name;
    }
}

TEST(ClampVelocityModule, TheDefaultsChangeNothingAndTheDragNeedsSizesOnlyWithItsFlag)
{
    test::ModuleTestSystem fixture;
    const ClampVelocityModule& module = fixture.Modules().clampVelocity;
    EXPECT_FALSE(module.enabled);
    EXPECT_EQ(module.x.scalar, 1.0f);
    EXPECT_EQ(module.magnitude.GetState(), kMinMaxCurveScalar);
    EXPECT_EQ(module.drag.scalar, 0.0f);
    EXPECT_TRUE(module.multiplyDragByParticleSize);
    EXPECT_TRUE(module.multiplyDragByParticleVelocity);
    EXPECT_EQ(module.dampen, 0.0f);
    // Enabled but otherwise at its defaults, the module returns the plain sum. The small whole
    // numbers are exact in float, so equality can be tested.
    const Vector3f got = ClampOne({7, -3, 2}, {1, 1, 1}, 0.02f, [](ClampVelocityModule&) {});
    EXPECT_EQ(got, Vector3f(8, -2, 3));
    // The size flag is on by default, yet a drag of 0 needs no sizes. The answer turns true once
    // the drag is 0.5 and false again when the flag is cleared.
    EXPECT_FALSE(module.DragUsesParticleSize());
    fixture.Modules().clampVelocity.drag.Reset(kMinMaxCurveScalar, 0.5f);
    EXPECT_TRUE(module.DragUsesParticleSize());
    fixture.Modules().clampVelocity.multiplyDragByParticleSize = false;
    EXPECT_FALSE(module.DragUsesParticleSize());
}

// The module's stored bytes: the base, four limits, the four flags, the alignment, dampen and
// the drag.
test::HandWrittenBytes ClampBytes(float limit, float dampen, float drag, bool separate, bool world)
{
    test::HandWrittenBytes bytes;
    bytes.UInt8(1).Align();
    // The four limits are ranges with the minimum one below the scalar: a limit of 2.5 is stored
    // as 2.5 and 1.5.
    for (int i = 0; i < 4; ++i)
        test::ScalarCurveBytes(bytes, kMinMaxCurveScalarRange, limit, limit - 1.0f);
    // The size flag is 0 and the speed flag 1, so a read that swaps the two neighbours fails the
    // check.
    bytes.UInt8(separate ? 1 : 0).UInt8(world ? 1 : 0).UInt8(0).UInt8(1).Align();
    bytes.Float(dampen);
    test::ScalarCurveBytes(bytes, kMinMaxCurveScalar, drag, drag);
    return bytes;
}

TEST(ClampVelocityModule, TheStoredFormReadsAndWritesTheBytesByHand)
{
    test::ModuleTestSystem fixture;
    ClampVelocityModule& module = fixture.Modules().clampVelocity;
    const test::HandWrittenBytes bytes = ClampBytes(2.5f, 0.25f, 3.0f, true, false);
    ASSERT_TRUE(test::ReadValueBytes(bytes.ToArray(), module));
    EXPECT_TRUE(module.enabled);
    EXPECT_EQ(module.z.GetState(), kMinMaxCurveScalarRange);
    EXPECT_EQ(module.magnitude.scalar, 2.5f);
    EXPECT_EQ(module.magnitude.minScalar, 1.5f);
    EXPECT_TRUE(module.separateAxis);
    EXPECT_FALSE(module.inWorldSpace);
    EXPECT_FALSE(module.multiplyDragByParticleSize);
    EXPECT_TRUE(module.multiplyDragByParticleVelocity);
    EXPECT_EQ(module.dampen, 0.25f);
    EXPECT_EQ(module.drag.scalar, 3.0f);
    const dynamic_array<uint8_t> written = test::WriteValueBytes(module);
    // Writing the module back has to reproduce the input byte for byte, padding included.
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), bytes.Get());
}

TEST(ClampVelocityModule, ReadsApplyTheLimitsInEveryKind)
{
    // dampen 3, limits of -2 (and -3 below), a drag of 200000.
    test::ModuleTestSystem fixture;
    ClampVelocityModule& module = fixture.Modules().clampVelocity;
    // Three rules act in one read: dampen 3 drops to 1, the negative limits rise to 0 in both
    // scalars, and the drag stops at 100000.
    ASSERT_TRUE(test::ReadValueBytes(ClampBytes(-2.0f, 3.0f, 200000.0f, false, true).ToArray(), module));
    EXPECT_EQ(module.dampen, 1.0f);
    EXPECT_EQ(module.x.scalar, 0.0f);
    EXPECT_EQ(module.x.minScalar, 0.0f);
    EXPECT_EQ(module.magnitude.scalar, 0.0f);
    EXPECT_EQ(module.drag.scalar, 100000.0f);
    // The second read goes to the other side of the ranges, where dampen -0.5 and drag -4 both
    // become 0.
    ASSERT_TRUE(test::ReadValueBytes(ClampBytes(1.0f, -0.5f, -4.0f, false, true).ToArray(), module));
    EXPECT_EQ(module.dampen, 0.0f);
    EXPECT_EQ(module.drag.scalar, 0.0f);

    // The tolerant read of a tree applies them as well.
    test::ModuleTestSystem other;
    // The fields are set directly, so the values out of range are really in the source before it
    // is written.
    ClampVelocityModule& source = other.Modules().clampVelocity;
    source.dampen = 7.0f;
    source.drag.scalar = -1.0f;
    source.y.minScalar = -6.0f;
    // The bytes first: every kind applies the limits, the tree's build too.
    const dynamic_array<uint8_t> bytes = test::WriteValueBytes(source);
    TypeTree tree;
    test::DescribeValue(source, tree);
    // Reads through the described layout into the first fixture's module. Dampen 7 has to arrive
    // as 1, and the negative drag and minimum as 0.
    ASSERT_TRUE(test::ReadValueWithTree(tree, bytes, module));
    EXPECT_EQ(module.dampen, 1.0f);
    EXPECT_EQ(module.drag.scalar, 0.0f);
    EXPECT_EQ(module.y.minScalar, 0.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
