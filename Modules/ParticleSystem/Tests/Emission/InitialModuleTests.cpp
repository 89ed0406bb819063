// The main module: its spawn kernel against the NumPy model (Tests/Fixtures/emission_reference.py
// spawn) over a table of settings, the edge rows of the start values, gravity with and without
// the 3D physics, and the stored form against bytes written by hand with its limits and the
// upgrades of versions 1 and 2.
#include "Modules/ParticleSystem/Emission/InitialModule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Rotations.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Modules/ParticleSystem/Tests/Fixtures/ValueTransfers.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleBytes.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// One row of the spawn comparison. PrepareStore takes the store layout and the count from it,
// ApplyCase the module settings, and CaseText writes the same values for the model. A new field
// has to reach both ApplyCase and CaseText, or the two sides compute from different settings.
struct SpawnCase
{
    uint32_t seed = 1;
    int count = 5;
    // The has3D flags choose the channels the store holds, and size3D and rotation3D are the
    // module's own settings. They are separate because a store can hold rotation channels while
    // the module's rotation3D is off.
    bool has3DSize = false;
    bool has3DRotation = false;
    bool size3D = false;
    bool rotation3D = false;
    float randomizeDirection = 0.0f;
    float lifetimeMultiplier = 1.0f;
    Vector3f sizeMultiplier{1.0f, 1.0f, 1.0f};
    Vector3f rotationOffset{0.0f, 0.0f, 0.0f};
    ColorRGBA32 tint{255, 255, 255, 255};
    float time = 0.0f;
    // 0 one colour, 2 two colours.
    int colorMode = 0;
    ColorRGBA minColor{0.0f, 0.0f, 0.0f, 1.0f};
    ColorRGBA maxColor{1.0f, 1.0f, 1.0f, 1.0f};
    // In the order lifetime, size, size y, size z, rotation x, rotation y, rotation z. ApplyCase's
    // pointer array and the curve lines of CaseText rely on this order.
    test::CurveCase curves[7];
};

void PrepareStore(test::ModuleTestSystem& fixture, const SpawnCase& row)
{
    // The optional channels are enabled before the resize, so the rows are made with the layout
    // the case asks for. The comparison reads the y and z channels under the same two flags.
    ParticleStore& store = fixture.Store();
    if (row.has3DSize)
        store.Enable3DSize();
    if (row.has3DRotation)
        store.Enable3DRotation();
    fixture.Resize(static_cast<size_t>(row.count));
}

void ApplyCase(InitialModule& module, const SpawnCase& row)
{
    // The pointers pair up with row.curves by index. startRotation, the rotation about z, stands
    // last although the module names it without an axis.
    MinMaxCurve* curves[7] = {&module.startLifetime,  &module.startSize,      &module.startSizeY,   &module.startSizeZ,
                              &module.startRotationX, &module.startRotationY, &module.startRotation};
    for (int i = 0; i < 7; ++i)
        test::ApplyCurveCase(row.curves[i], *curves[i]);
    module.size3D = row.size3D;
    module.rotation3D = row.rotation3D;
    module.randomizeRotationDirection = row.randomizeDirection;
    // Both colours are assigned even for a single colour, and CaseText sends both as well, so the
    // model gets the same pair and has to make the same choice from colorMode.
    module.startColor.Reset(row.colorMode == 0 ? kMinMaxGradientFixedColor : kMinMaxGradientColorRange);
    module.startColor.minColor = row.minColor;
    module.startColor.maxColor = row.maxColor;
    // The two literal arguments are a zero rotation axis and ribbon group 0, which the table does
    // not vary and the model is not told about.
    module.SetSpawnOverrides(row.tint, row.sizeMultiplier, row.rotationOffset, Vector3f(0.0f, 0.0f, 0.0f), 0, row.lifetimeMultiplier);
    // The seed goes to the module itself. The model gets the same number as the first value of the
    // case, which is what makes the random draws of both sides comparable.
    module.SeedRandom(row.seed);
}

// Writes a case as one line of 28 numbers (seed and count, 4 flags, 8 floats, 4 tint bytes, time
// and colour mode, 8 colour channels) and then seven curve lines. The model reads by position, so
// a change in order here needs the same change there.
std::string CaseText(const SpawnCase& row)
{
    std::string text = std::to_string(row.seed) + " " + std::to_string(row.count);
    for (bool flag : {row.has3DSize, row.has3DRotation, row.size3D, row.rotation3D})
        text += flag ? " 1" : " 0";
    for (float value : {row.randomizeDirection, row.lifetimeMultiplier, row.sizeMultiplier.x, row.sizeMultiplier.y, row.sizeMultiplier.z,
                        row.rotationOffset.x, row.rotationOffset.y, row.rotationOffset.z})
        text += " " + test::FloatText(value);
    for (int channel : {row.tint.r, row.tint.g, row.tint.b, row.tint.a})
        text += " " + std::to_string(channel);
    text += " " + test::FloatText(row.time) + " " + std::to_string(row.colorMode);
    for (const ColorRGBA& color : {row.minColor, row.maxColor})
        for (float channel : {color.r, color.g, color.b, color.a})
            text += " " + test::FloatText(channel);
    text += "\n";
    for (const test::CurveCase& curve : row.curves)
        text += test::CurveCaseText(curve) + "\n";
    return text;
}

// Builds 4 curve modes times 6 store layouts, 24 rows. index runs through all of them without
// restarting, so the settings picked by its remainders fall on different layouts from one mode to
// the next.
std::vector<SpawnCase> SpawnTable()
{
    // A fixed seed repeats the same table on each run. The distributions may give other numbers
    // with another standard library, which does no harm because the model receives the drawn
    // values themselves.
    std::mt19937 random(338);
    std::vector<SpawnCase> rows;
    const MinMaxCurveState modes[] = {kMinMaxCurveScalar, kMinMaxCurveScalarRange, kMinMaxCurveScaledCurve, kMinMaxCurveCurveRange};
    int index = 0;
    for (MinMaxCurveState mode : modes)
    {
        for (int layout = 0; layout < 6; ++layout)
        {
            SpawnCase row;
            row.seed = static_cast<uint32_t>(random());
            // The product is taken before the remainder: index 5 gives 1 + 35 = 36, and index 6
            // gives 1 + 42 % 37 = 6. The counts stay within 1 to 37, and many are not multiples of
            // four, so partly filled groups of four are covered.
            row.count = 1 + index * 7 % 37;
            row.has3DSize = layout % 2 == 1;
            // Layouts 2 and 3 have the rotation channels with rotation3D still off, and 4 and 5
            // have both. size3D is on exactly where the size channels exist.
            row.has3DRotation = layout >= 2;
            row.size3D = layout == 1 || layout == 3 || layout == 5;
            row.rotation3D = layout >= 4;
            row.randomizeDirection = (index % 3) * 0.5f;
            row.time = std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
            row.colorMode = index % 2 == 0 ? 0 : 2;
            row.minColor = ColorRGBA(0.2f, 0.9f, 0.0f, 0.5f);
            row.maxColor = ColorRGBA(0.8f, 0.1f, 1.0f, 1.0f);
            // These indices (3, 7, 11 and so on) are all odd, so each tinted row is also a
            // two-colour row and the tint is applied to a blended colour.
            if (index % 4 == 3)
                row.tint = ColorRGBA32(128, 200, 255, 17);
            if (index % 5 == 2)
                row.sizeMultiplier = Vector3f(2.0f, 3.0f, 0.5f);
            if (index % 5 == 4)
                row.rotationOffset = Vector3f(0.25f, -1.0f, 0.5f);
            // The lifetime bounds stay above zero because the store keeps the lifetime as its
            // inverse. The rotation curves further down use bounds on both sides of zero, so the
            // direction rule meets both signs.
            row.curves[0] = test::RandomCurveCase(random, mode, 0.5f, 4.0f, 3);
            for (int curve = 1; curve < 4; ++curve)
                row.curves[curve] = test::RandomCurveCase(random, mode, 0.1f, 3.0f, 3);
            for (int curve = 4; curve < 7; ++curve)
                row.curves[curve] = test::RandomCurveCase(random, mode, -3.0f, 3.0f, 3);
            rows.push_back(row);
            ++index;
        }
    }
    return rows;
}

TEST(InitialModule, SpawnFollowsTheNumPyModel)
{
    const std::vector<SpawnCase> rows = SpawnTable();
    std::string input;
    for (const SpawnCase& row : rows)
        input += CaseText(row);
    // One run of the model serves the whole table. It answers with one line per particle, case
    // after case, so line counts on across the cases and is not reset between them.
    const std::vector<std::vector<double>> expected = test::RunModuleModel("emission_reference.py", "spawn", input);
    size_t line = 0;
    for (size_t c = 0; c < rows.size(); ++c)
    {
        const SpawnCase& row = rows[c];
        test::ModuleTestSystem fixture;
        PrepareStore(fixture, row);
        InitialModule& module = fixture.Modules().initial;
        ApplyCase(module, row);
        Matrix4x4f identity;
        identity.SetIdentity();
        // The kernel takes the emission time as four lanes. Here all four hold the same time,
        // because the model is given a single time per case.
        const float times[4] = {row.time, row.time, row.time, row.time};
        module.Spawn(fixture.Store(), identity, 0, times);
        // Curves go through their polynomial forms, the model through the keys: a small
        // tolerance there, exact values for the constants.
        const bool curved = row.curves[0].mode == kMinMaxCurveScaledCurve || row.curves[0].mode == kMinMaxCurveCurveRange;
        const ParticleStore& store = fixture.Store();
        for (int p = 0; p < row.count; ++p, ++line)
        {
            ASSERT_LT(line, expected.size());
            const std::vector<double>& want = expected[line];
            // The nine values are the seed word, the inverse lifetime, three sizes, three
            // rotations and the colour word.
            ASSERT_EQ(want.size(), 9u);
            SCOPED_TRACE("case " + std::to_string(c) + " particle " + std::to_string(p));
            // The model's words arrive as doubles, which hold every 32-bit integer exactly, so
            // seeds and colours can be compared for equality.
            EXPECT_EQ(store.Words(kParticleRandomSeed)[p], static_cast<uint32_t>(want[0]));
            EXPECT_EQ(store.Words(kParticleColor)[p], static_cast<uint32_t>(want[8]));
            // In the order of the model's values 1 to 7. A channel the store does not have counts
            // as 0, so the model has to answer 0 there too.
            const float got[7] = {store.Floats(kParticleInvStartLifetime)[p],
                                  store.Floats(kParticleStartSizeX)[p],
                                  row.has3DSize ? store.Floats(kParticleStartSizeY)[p] : 0.0f,
                                  row.has3DSize ? store.Floats(kParticleStartSizeZ)[p] : 0.0f,
                                  row.has3DRotation ? store.Floats(kParticleRotationX)[p] : 0.0f,
                                  row.has3DRotation ? store.Floats(kParticleRotationY)[p] : 0.0f,
                                  store.Floats(kParticleRotationZ)[p]};
            for (int v = 0; v < 7; ++v)
            {
                const float model = static_cast<float>(want[1 + v]);
                // The tolerance grows with the value once it exceeds 1: a model value of 3 allows
                // 6e-4, a value of 0.1 still 2e-4. Constants may differ by one unit in the last
                // place.
                if (curved)
                    EXPECT_NEAR(got[v], model, 2e-4 * std::max(1.0, std::fabs(static_cast<double>(model)))) << "value " << v;
                else
                    EXPECT_LE(test::UlpDistance(got[v], model), 1) << "value " << v << ": " << got[v] << " against " << model;
            }
            // With the identity matrix each particle starts along z with unit length and age zero,
            // whatever the case sets.
            EXPECT_EQ(store.Floats(kParticleVelocityZ)[p], 1.0f);
            EXPECT_EQ(store.Floats(kParticleAgePercent)[p], 0.0f);
        }
    }
    // The assertion inside the loop catches too few model lines, and this one catches lines left
    // over.
    EXPECT_EQ(line, expected.size());
}

// Checks values worked out by hand instead of by the model, at settings where a limit or the order
// of the multiplications decides the result.
TEST(InitialModule, TheStartValueRows)
{
    struct Row
    {
        const char* name;
        float lifetime;
        float lifetimeMultiplier;
        bool has3DSize;
        Vector3f sizeMultiplier;
        ColorRGBA32 tint;
        float expectedLifetime;
        Vector3f expectedSize;
        uint32_t expectedColor;
    };
    // Floor row: 1e-4 x 0.05 = 5e-6 is raised to 1e-5. Size row: x is 1 x 2 = 2, and y and z
    // multiply that finished x, giving 2 x 3 = 6 and 2 x 4 = 8. Tint row: red is the lowest byte
    // of the word and alpha the highest, so 128, 200, 255, 0 reads 00 FF C8 80.
    const Row rows[] = {
        {"default particle", 5.0f, 1.0f, false, {1, 1, 1}, {255, 255, 255, 255}, 5.0f, {1, 1, 1}, 0xFFFFFFFFu},
        {"lifetime floor", 1e-4f, 0.05f, false, {1, 1, 1}, {255, 255, 255, 255}, 1e-5f, {1, 1, 1}, 0xFFFFFFFFu},
        {"3D multipliers", 5.0f, 1.0f, true, {2, 3, 4}, {255, 255, 255, 255}, 5.0f, {2, 6, 8}, 0xFFFFFFFFu},
        {"tints 128 and 200", 5.0f, 1.0f, false, {1, 1, 1}, {128, 200, 255, 0}, 5.0f, {1, 1, 1}, 0x00FFC880u},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        test::ModuleTestSystem fixture;
        if (row.has3DSize)
            fixture.Store().Enable3DSize();
        fixture.Resize(4);
        InitialModule& module = fixture.Modules().initial;
        module.startLifetime.Reset(kMinMaxCurveScalar, row.lifetime);
        module.SetSpawnOverrides(row.tint, row.sizeMultiplier, Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0, row.lifetimeMultiplier);
        Matrix4x4f identity;
        identity.SetIdentity();
        const float times[4] = {};
        module.Spawn(fixture.Store(), identity, 0, times);
        const ParticleStore& store = fixture.Store();
        for (int p = 0; p < 4; ++p)
        {
            EXPECT_EQ(store.Floats(kParticlePositionX)[p], 0.0f);
            EXPECT_EQ(store.Floats(kParticleVelocityZ)[p], 1.0f);
            // The store holds the inverse, so the expected lifetime is inverted here, and one unit
            // in the last place is left for a different way of dividing.
            EXPECT_LE(test::UlpDistance(store.Floats(kParticleInvStartLifetime)[p], 1.0f / row.expectedLifetime), 1);
            EXPECT_EQ(store.Floats(kParticleStartSizeX)[p], row.expectedSize.x);
            if (row.has3DSize)
            {
                EXPECT_EQ(store.Floats(kParticleStartSizeY)[p], row.expectedSize.y);
                EXPECT_EQ(store.Floats(kParticleStartSizeZ)[p], row.expectedSize.z);
            }
            // Float equality treats -0 and 0 as the same value, so either sign of zero passes.
            EXPECT_EQ(store.Floats(kParticleRotationZ)[p], -0.0f);
            EXPECT_EQ(store.Words(kParticleColor)[p], row.expectedColor);
        }
    }
}

TEST(InitialModule, TwoColoursAtAHalfDrawGive127AndTheDirectionRuleKeepsItsEnds)
{
    // Black to white with r = 0.5: w = 127, each channel (255 x 127 + 128) / 256 floored.
    test::ModuleTestSystem fixture;
    InitialModule& module = fixture.Modules().initial;
    module.startColor.Reset(kMinMaxGradientColorRange);
    module.startColor.minColor = ColorRGBA(0, 0, 0, 0);
    module.startColor.maxColor = ColorRGBA(1, 1, 1, 1);
    ColorRGBA32 out[4];
    const float t[4] = {};
    const float r[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    // The gradient is evaluated directly, without particles. The four lanes get the same draw, so
    // looking at the first one is enough.
    module.startColor.Evaluate4(t, r, out);
    EXPECT_EQ(out[0].r, 127);
    EXPECT_EQ(out[0].a, 127);
    // A tint of all 255 has to give the other colour back unchanged, alpha included. Rounding down
    // in the product would darken untinted particles.
    EXPECT_EQ(TintColorBytes(0xFFFFFFFFu, 0xFF80C880u), 0xFF80C880u);

    // A setting of 1 negates every rotation, 0.5 about half, 0 none (a draw of exactly 0 aside).
    fixture.Resize(400);
    // A start rotation of 1 makes the sign readable from the stored value: a negative rotation is
    // a particle whose direction was turned.
    module.startRotation.Reset(kMinMaxCurveScalar, 1.0f);
    for (float setting : {0.0f, 0.5f, 1.0f})
    {
        module.randomizeRotationDirection = setting;
        // Seeding again for each setting repeats the same draws, so the three counts differ
        // through the setting alone.
        module.SeedRandom(9u);
        Matrix4x4f identity;
        identity.SetIdentity();
        module.Spawn(fixture.Store(), identity, 0, t);
        int negative = 0;
        for (int p = 0; p < 400; ++p)
            negative += fixture.Store().Floats(kParticleRotationZ)[p] < 0.0f ? 1 : 0;
        // The turned particles among 400 even draws have a standard deviation of sqrt(400 x 0.25)
        // = 10, so the margin of 40 for the middle setting is four deviations. With the fixed seed
        // the count is the same on each run.
        if (setting == 1.0f)
            EXPECT_EQ(negative, 400);
        else if (setting == 0.0f)
            EXPECT_EQ(negative, 0);
        else
            EXPECT_NEAR(negative, 200, 40);
    }
}

TEST(InitialModule, SpawnStartsAtTheMatrixTranslationAlongItsZAxisAndSetsTheOverridesDefaultsBack)
{
    test::ModuleTestSystem fixture;
    fixture.Resize(6);
    InitialModule& module = fixture.Modules().initial;
    Matrix4x4f matrix;
    // A turn of 90 degrees about x takes the z axis to (0, -1, 0). The scale of 3 must not show in
    // the velocity, which stays at unit length.
    matrix.SetTRS(Vector3f(1.0f, 2.0f, 3.0f), AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.5707963f), Vector3f(3.0f, 3.0f, 3.0f));
    const float times[4] = {};
    // Spawning from slot 4 in a store of 6 makes slots 4 and 5 the new ones. The checks read slot
    // 5 for the new values and slot 0 for an untouched one.
    module.Spawn(fixture.Store(), matrix, 4, times);
    const ParticleStore& store = fixture.Store();
    EXPECT_EQ(store.Floats(kParticlePositionY)[5], 2.0f);
    EXPECT_NEAR(store.Floats(kParticleVelocityY)[5], -1.0f, 1e-6f);
    EXPECT_NEAR(store.Floats(kParticleVelocityZ)[5], 0.0f, 1e-6f);
    // Slots below first stay as they were.
    EXPECT_EQ(store.Floats(kParticlePositionY)[0], 0.0f);
    // Each override gets a value other than its default first, so that the checks after the reset
    // cannot pass on values that were never changed.
    module.SetSpawnOverrides(ColorRGBA32(1, 2, 3, 4), Vector3f(2, 2, 2), Vector3f(1, 1, 1), Vector3f(0, 1, 0), 7, 3.0f);
    module.ResetSpawnOverrides();
    EXPECT_EQ(module.overrides.tint.r, 255);
    EXPECT_EQ(module.overrides.sizeMultiplier.y, 1.0f);
    EXPECT_EQ(module.overrides.rotationAxis.y, 0.0f);
    EXPECT_EQ(module.overrides.ribbonGroup, 0u);
    EXPECT_EQ(module.overrides.lifetimeMultiplier, 1.0f);
}

// A 3D physics record whose gravity reads are counted.
class CountingGravity
{
public:
    // Puts a physics record in place for the lifetime of the object, or none at all when present
    // is false, which is how the tests imitate a player without the 3D physics. The count starts
    // again at zero with each object.
    explicit CountingGravity(bool present) : m_Previous(GetPhysicsInterface())
    {
        s_Calls = 0;
        // The callback captures nothing, which is why the counter and the gravity it uses are
        // static members. Two objects alive at once would share them.
        m_Record.GetGravity = [] {
            ++s_Calls;
            return s_Gravity;
        };
        SetPhysicsInterface(present ? &m_Record : nullptr);
    }
    // The previous interface returns even when an assertion leaves the test early, so later tests
    // do not see a pointer into a destroyed record.
    ~CountingGravity() { SetPhysicsInterface(m_Previous); }
    // The registered pointer leads to a member of this very object, so a copy would hold a record
    // that nobody registered and would restore the interface a second time.
    CountingGravity(const CountingGravity&) = delete;
    CountingGravity& operator=(const CountingGravity&) = delete;

    static inline std::atomic<int> s_Calls{0};
    static inline Vector3f s_Gravity{0.0f, -10.0f, 0.0f};

private:
    PhysicsModuleInterface m_Record;
    const PhysicsModuleInterface* m_Previous;
};

TEST(InitialModule, GravityRows)
{
    struct Row
    {
        const char* name;
        int16_t mode;
        float scalar;
        float minScalar;
        Vector3f gravity;
        bool asksPhysics;
        // Gravity x modifier x step: the constant 2 gives -10 x 2 x 0.5 = -10. With a scalar of 0
        // physics is not asked, and that holds for the two-constants row too, whose minScalar is
        // 2. In the last row physics is asked, but a gravity of 0.00009 adds exactly nothing.
        float expectedVelocityY;
    };
    // One step of 0.5 s on particles at rest; the two-constants draw is the particle's own.
    const Row rows[] = {
        {"modifier 0", kMinMaxCurveScalar, 0.0f, 0.0f, {0, -10, 0}, false, 0.0f},
        {"two constants 0 and 2", kMinMaxCurveScalarRange, 0.0f, 2.0f, {0, -10, 0}, false, 0.0f},
        {"constant 2", kMinMaxCurveScalar, 2.0f, 2.0f, {0, -10, 0}, true, -10.0f},
        {"gravity below 1e-4", kMinMaxCurveScalar, 1.0f, 1.0f, {0, -0.00009f, 0}, true, 0.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        CountingGravity physics(true);
        CountingGravity::s_Gravity = row.gravity;
        test::ModuleTestSystem fixture;
        fixture.Resize(4);
        ParticleStore& store = fixture.Store();
        // A leftover module velocity that the call has to clear in all four rows, including the
        // two that expect no gravity.
        store.Floats(kParticleModuleVelocityX)[1] = 3.0f;
        InitialModule& module = fixture.Modules().initial;
        module.gravityModifier.Reset(static_cast<MinMaxCurveState>(row.mode), row.scalar);
        module.gravityModifier.minScalar = row.minScalar;
        fixture.Settings().moveWithTransform = kParticleSimulationWorld;
        module.IntegrateGravity(fixture.Settings(), fixture.State(), store, 0, 4, ParticleStepLengths::Splat(0.5f), false);
        // Checks whether physics was asked, not how many times, so the number of reads per call
        // stays open.
        EXPECT_EQ(CountingGravity::s_Calls.load() > 0, row.asksPhysics);
        EXPECT_EQ(store.Floats(kParticleVelocityY)[2], row.expectedVelocityY);
        // The module velocity is cleared whatever gravity does.
        EXPECT_EQ(store.Floats(kParticleModuleVelocityX)[1], 0.0f);
    }
}

TEST(InitialModule, GravityTurnsIntoARotatedAndScaledLocalSpaceAndFollowsPlaybackTime)
{
    CountingGravity physics(true);
    CountingGravity::s_Gravity = Vector3f(0.0f, -9.81f, 0.0f);
    test::ModuleTestSystem fixture;
    fixture.Resize(4);
    InitialModule& module = fixture.Modules().initial;
    module.gravityModifier.Reset(kMinMaxCurveScalar, 1.0f);
    fixture.Settings().moveWithTransform = kParticleSimulationLocal;
    // An emitter turned 90 degrees about z and scaled by 2: worldToLocal takes world (0, -1, 0)
    // to local (-1/2, 0, 0).
    Matrix4x4f localToWorld;
    // The translation of 5 must not reach the result: gravity is a direction, and only the turn
    // and the scale apply to it.
    localToWorld.SetTRS(Vector3f(5, 0, 0), AxisAngleToQuaternion(Vector3f(0, 0, 1), 1.5707963f), Vector3f(2, 2, 2));
    Matrix4x4f worldToLocal;
    ASSERT_TRUE(localToWorld.InvertFull(worldToLocal));
    fixture.State().worldToLocal = worldToLocal;
    module.IntegrateGravity(fixture.Settings(), fixture.State(), fixture.Store(), 0, 4, ParticleStepLengths::Splat(1.0f), false);
    EXPECT_NEAR(fixture.Store().Floats(kParticleVelocityX)[0], -9.81f / 2.0f, 1e-5f);
    EXPECT_NEAR(fixture.Store().Floats(kParticleVelocityY)[0], 0.0f, 1e-5f);

    // A curve modifier: the ramp 0 to 1 at half the duration gives half the gravity, whatever
    // the particles' ages.
    fixture.Settings().moveWithTransform = kParticleSimulationWorld;
    // Reset leaves the modifier with the ramp. The polynomial form is brought up to date before
    // the curve is evaluated.
    module.gravityModifier.Reset(kMinMaxCurveScaledCurve, 1.0f);
    module.gravityModifier.UpdatePolynomialReady();
    fixture.State().time = fixture.Settings().lengthInSec * 0.5f;
    for (int p = 0; p < 4; ++p)
    {
        fixture.Store().Floats(kParticleVelocityY)[p] = 0.0f;
        // Ages 0, 25, 50 and 75 percent: a curve read at the particle's age would give four
        // different velocities, while the system's time gives all four -9.81 x 0.5 = -4.905.
        fixture.Store().Floats(kParticleAgePercent)[p] = 25.0f * static_cast<float>(p);
    }
    module.IntegrateGravity(fixture.Settings(), fixture.State(), fixture.Store(), 0, 4, ParticleStepLengths::Splat(1.0f), false);
    for (int p = 0; p < 4; ++p)
        EXPECT_NEAR(fixture.Store().Floats(kParticleVelocityY)[p], -9.81f * 0.5f, 1e-4f);
}

TEST(InitialModule, StrippedPhysicsFallsBackAndWarnsOnceAcrossWorkers)
{
    CountingGravity physics(false);
    test::LogCapture log;
    // Counts messages holding the exact text, with its two spaces before 9.81. A change in the
    // wording would leave the count at 0, which the check further down also accepts.
    const auto warnings = [&log] {
        int count = 0;
        for (const std::string& message : log.Messages())
            count += message.find("Physics Module is stripped, so using a default value  of 9.81") != std::string::npos ? 1 : 0;
        return count;
    };
    std::vector<std::unique_ptr<test::ModuleTestSystem>> systems;
    // Each worker gets a system of its own, so the threads meet only in process-wide state such as
    // the flag behind the warning.
    for (int i = 0; i < 8; ++i)
    {
        systems.push_back(std::make_unique<test::ModuleTestSystem>());
        systems.back()->Resize(8);
        systems.back()->Modules().initial.gravityModifier.Reset(kMinMaxCurveScalar, 1.0f);
        systems.back()->Settings().moveWithTransform = kParticleSimulationWorld;
    }
    // The second round runs when the fallback has already been used. Two steps of 0.1 s add up to
    // the 0.2 s in the expected velocity, -1.962.
    for (int round = 0; round < 2; ++round)
    {
        std::vector<std::thread> workers;
        for (int i = 0; i < 8; ++i)
            workers.emplace_back([&systems, i] {
                test::ModuleTestSystem& s = *systems[static_cast<size_t>(i)];
                s.Modules().initial.IntegrateGravity(s.Settings(), s.State(), s.Store(), 0, 8, ParticleStepLengths::Splat(0.1f), false);
            });
        for (std::thread& worker : workers)
            worker.join();
    }
    // Once per process: at most once here, and never again in the second round.
    EXPECT_LE(warnings(), 1);
    for (const auto& system : systems)
        EXPECT_NEAR(system->Store().Floats(kParticleVelocityY)[3], -9.81f * 0.2f, 1e-5f);
}

// The enabled byte with its padding, followed by the module's fields from the shared helper. The
// stored form is thus spelled out independently of the module's own transfer code.
test::HandWrittenBytes DefaultInitialBytes()
{
    test::HandWrittenBytes bytes;
    bytes.UInt8(1).Align();
    test::InitialModuleFieldBytes(bytes);
    return bytes;
}

TEST(InitialModule, TheStoredFormOfADefaultModuleIsTheBytesByHand)
{
    test::ModuleTestSystem fixture;
    InitialModule& module = fixture.Modules().initial;
    const dynamic_array<uint8_t> written = test::WriteValueBytes(module);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), DefaultInitialBytes().Get());
}

TEST(InitialModule, ReadsClampEveryField)
{
    // Lifetime 0, speed 200000, size -1, randomizeRotationDirection 1.5, a cap of -5, enabled 0.
    test::HandWrittenBytes bytes;
    // The values follow the stored order: enabled, lifetime, speed, colour, three sizes, three
    // rotations, direction, cap, the two flags and gravity. The format has no names in the bytes,
    // so a value out of place would shift all that follow.
    bytes.UInt8(0).Align();
    test::ScalarCurveBytes(bytes, 0, 0.0f, 0.0f);
    test::ScalarCurveBytes(bytes, 3, 200000.0f, -200000.0f);
    test::FixedColorValueBytes(bytes);
    test::ScalarCurveBytes(bytes, 0, -1.0f, -1.0f);
    test::ScalarCurveBytes(bytes, 0, 1.0f, 1.0f);
    test::ScalarCurveBytes(bytes, 0, 1.0f, 1.0f);
    for (int axis = 0; axis < 3; ++axis)
        test::ScalarCurveBytes(bytes, 0, 0.0f, 0.0f);
    // The two flag bytes are padded before the gravity curve, as the enabled byte is before the
    // lifetime.
    bytes.Float(1.5f).Int32(-5).UInt8(1).UInt8(1).Align();
    test::ScalarCurveBytes(bytes, 0, 300000.0f, 300000.0f);
    test::ModuleTestSystem fixture;
    InitialModule& module = fixture.Modules().initial;
    ASSERT_TRUE(test::ReadValueBytes(bytes.ToArray(), module));
    EXPECT_FALSE(module.enabled);
    // Both constants of a curve are limited, not just the one its mode uses: the stored 0 becomes
    // 1e-4 in scalar and in minScalar.
    EXPECT_EQ(module.startLifetime.scalar, 1e-4f);
    EXPECT_EQ(module.startLifetime.minScalar, 1e-4f);
    EXPECT_EQ(module.startSpeed.scalar, 100000.0f);
    EXPECT_EQ(module.startSpeed.minScalar, -100000.0f);
    EXPECT_EQ(module.startSize.scalar, 0.0f);
    EXPECT_EQ(module.randomizeRotationDirection, 1.0f);
    EXPECT_EQ(module.maxNumParticles, 0);
    EXPECT_TRUE(module.size3D);
    EXPECT_TRUE(module.rotation3D);
    EXPECT_EQ(module.gravityModifier.scalar, 100000.0f);
}

// The module as versions 1 and 2 stored it: the gravity modifier a plain number, and version 1
// with the inherited velocity after rotation3D.
struct OldInitialModule
{
    // The type tree carries the real module's name, so the old layout reads as an earlier version
    // of that module.
    static constexpr const char* kTypeName = "InitialModule";
    explicit OldInitialModule(int storedVersion) : version(storedVersion), curve(kMemTempAlloc), color(kMemTempAlloc) {}
    // One curve, one colour and one flag serve all fields of their kind. That works because this
    // type is only described and written. Reading through it would overwrite the same member again
    // and again.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        for (const char* name : {"startLifetime", "startSpeed"})
            transfer.Transfer(curve, name);
        transfer.Transfer(color, "startColor");
        for (const char* name : {"startSize", "startSizeY", "startSizeZ", "startRotationX", "startRotationY", "startRotation"})
            transfer.Transfer(curve, name);
        transfer.Transfer(direction, "randomizeRotationDirection");
        transfer.Transfer(cap, "maxNumParticles");
        transfer.Transfer(flag, "size3D");
        transfer.Transfer(flag, "rotation3D");
        // The number sits before the padding that follows the flags, so it also moves where the
        // gravity modifier lies in version 1.
        if (version <= 1)
            transfer.Transfer(inheritVelocity, "inheritVelocity");
        transfer.Align();
        transfer.Transfer(gravity, "gravityModifier");
    }
    int version;
    bool enabled = true;
    MinMaxCurve curve;
    MinMaxGradient color;
    float direction = 0.25f;
    int32_t cap = 77;
    bool flag = false;
    float inheritVelocity = 0.75f;
    float gravity = 0.5f;
};

TEST(InitialModule, VersionsOneAndTwoUpgradeTheGravityModifierAndTheInheritedVelocity)
{
    for (int version : {1, 2})
    {
        SCOPED_TRACE(version);
        OldInitialModule old(version);
        old.curve.Reset(kMinMaxCurveScalar, 2.0f);
        TypeTree tree;
        // The tree records the layout of the version being tested. The bytes carry no layout
        // themselves, so the read needs the tree to match old fields to new ones.
        test::DescribeValue(old, tree);
        const dynamic_array<uint8_t> bytes = test::WriteValueBytes(old);
        test::ModuleTestSystem fixture;
        InitialModule& module = fixture.Modules().initial;
        // Starts from another mode and another value, so the upgrade has to replace both: the
        // plain 0.5 must come back as a constant curve of 0.5.
        module.gravityModifier.Reset(kMinMaxCurveScalarRange, 9.0f);
        ASSERT_TRUE(test::ReadValueWithTree(tree, bytes, module));
        EXPECT_EQ(module.gravityModifier.GetState(), kMinMaxCurveScalar);
        EXPECT_EQ(module.gravityModifier.scalar, 0.5f);
        EXPECT_EQ(module.startLifetime.scalar, 2.0f);
        EXPECT_EQ(module.maxNumParticles, 77);
        EXPECT_EQ(module.randomizeRotationDirection, 0.25f);
        // Version 1's 0.75 moves to the spawn overrides. Version 2 did not store the number, so
        // the override keeps its 0.
        EXPECT_EQ(module.overrides.inheritVelocity, version == 1 ? 0.75f : 0.0f);
    }
}

TEST(InitialModule, TheAnimatedRowsClampAsTheirSettings)
{
    test::ModuleTestSystem fixture;
    InitialModule& module = fixture.Modules().initial;
    ParticleSystemSettings& settings = fixture.Settings();
    // Properties are addressed by number: 0 and 1 write to the system settings, the others used
    // here to the module. Looping is a flag set through a float by its magnitude, so 0.0005 counts
    // as off and -0.002 as on.
    module.SetProperty(settings, 0, 0.0005f);
    EXPECT_FALSE(settings.looping);
    module.SetProperty(settings, 0, -0.002f);
    EXPECT_TRUE(settings.looping);
    module.SetProperty(settings, 3, 0.0f);
    EXPECT_EQ(module.startLifetime.scalar, 1e-4f);
    module.SetProperty(settings, 1, 250.0f);
    EXPECT_EQ(settings.simulationSpeed, 100.0f);
    module.SetProperty(settings, 28, -3e5f);
    EXPECT_EQ(module.gravityModifier.scalar, -100000.0f);
    module.SetProperty(settings, 29, 4.0f);
    EXPECT_EQ(module.gravityModifier.minScalar, 4.0f);
    // Number 24 is the green channel of the gradient's maxColor, read back both through the
    // property and from the member.
    module.SetProperty(settings, 24, 0.25f);
    EXPECT_EQ(module.GetProperty(settings, 24), 0.25f);
    EXPECT_EQ(module.startColor.maxColor.g, 0.25f);
    EXPECT_EQ(module.GetProperty(settings, 30), 0.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
