/*
 * Pins down the solver's constants and adjustable globals, the conversion of tuning values into
 * those globals, and the allocation, debug-draw, log and timer helpers. The tuning globals are
 * shared by the whole process, so the tests that apply values end with b2ResetTuningValues. The
 * first test relies on that: it reads the globals without setting them and would fail if it ran
 * after a test that left them changed.
 */
#include "Modules/Physics2D/Solver/Common/Settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Modules/Physics2D/Solver/Common/Draw.h"
#include "Modules/Physics2D/Solver/Common/Timer.h"
#include "Tools/TestSupport/LiveAllocationCount.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(SolverSettings, ConstantsAndStartValues)
{
    EXPECT_EQ(b2_linearSlop, 0.005f);
    EXPECT_NEAR(b2_angularSlop, 0.0349066f, 1e-7f);
    EXPECT_EQ(b2_maxPolygonVertices, 8);
    EXPECT_EQ(b2_maxManifoldPoints, 2);
    EXPECT_EQ(b2_aabbExtension, 0.1f);
    EXPECT_EQ(b2_aabbMultiplier, 2.0f);
    EXPECT_EQ(b2_epsilon, 1.1920929e-7f);

    struct Row
    {
        // Points at the global itself, so the loop reads its value at the moment of the check.
        const float* value;
        float expected;
    };
    const Row rows[] = {
        {&b2_velocityThreshold, 1.0f},
        {&b2_maxLinearCorrection, 0.2f},
        {&b2_maxAngularCorrection, 0.13962634f},
        {&b2_maxTranslation, 100.0f},
        {&b2_maxTranslationSquared, 10000.0f},
        {&b2_maxRotation, 157.07964f},
        {&b2_maxRotationSquared, 24674.012f},
        {&b2_baumgarte, 0.2f},
        {&b2_toiBaumgarte, 0.75f},
        {&b2_timeToSleep, 0.5f},
        {&b2_linearSleepTolerance, 0.01f},
        {&b2_angularSleepTolerance, 0.034906585f},
        {&b2_polygonRadius, 0.01f},
    };
    // The tolerance is relative: 24674.012 may be off by about 0.025, 0.01 by no more than 1e-8.
    for (const Row& row : rows)
        EXPECT_NEAR(*row.value, row.expected, 1e-6f * row.expected) << row.expected;
}

TEST(SolverSettings, ApplyingSettingsRewritesEveryGlobalAndBothSquares)
{
    // The 2D physics settings' defaults: everything equals the start values except the rotation
    // limit, which becomes a whole turn.
    const b2TuningValues defaults = {1.0f, 0.2f, 8.0f, 100.0f, 360.0f, 0.2f, 0.75f, 0.5f, 0.01f, 2.0f, 0.01f};
    b2ApplyTuningValues(defaults);
    // 360 degrees gives 2 pi here, while the start value is 157.07964, or 25 turns.
    EXPECT_NEAR(b2_maxRotation, 6.2831855f, 1e-4f);
    EXPECT_NEAR(b2_maxRotationSquared, 39.478420f, 1e-3f);
    EXPECT_NEAR(b2_maxAngularCorrection, 0.13962634f, 1e-6f);
    EXPECT_NEAR(b2_angularSleepTolerance, 0.034906585f, 1e-6f);
    EXPECT_EQ(b2_maxTranslationSquared, 10000.0f);

    // Each number differs from its start value, so a global that was not rewritten fails its check
    // below. The third, fifth and tenth are in degrees: 10 becomes 0.174533, 90 becomes 1.570796
    // and 4 becomes 0.0698132.
    const b2TuningValues changed = {2.0f, 0.3f, 10.0f, 50.0f, 90.0f, 0.4f, 0.5f, 1.5f, 0.02f, 4.0f, 0.05f};
    b2ApplyTuningValues(changed);
    EXPECT_EQ(b2_velocityThreshold, 2.0f);
    EXPECT_EQ(b2_maxLinearCorrection, 0.3f);
    EXPECT_NEAR(b2_maxAngularCorrection, 0.174533f, 1e-6f);
    EXPECT_EQ(b2_maxTranslation, 50.0f);
    EXPECT_EQ(b2_maxTranslationSquared, 2500.0f);
    EXPECT_NEAR(b2_maxRotation, 1.5707970f, 1e-6f);
    EXPECT_NEAR(b2_maxRotationSquared, 1.5707970f * 1.5707970f, 1e-5f);
    EXPECT_EQ(b2_baumgarte, 0.4f);
    EXPECT_EQ(b2_toiBaumgarte, 0.5f);
    EXPECT_EQ(b2_timeToSleep, 1.5f);
    EXPECT_EQ(b2_linearSleepTolerance, 0.02f);
    EXPECT_NEAR(b2_angularSleepTolerance, 0.0698132f, 1e-6f);
    EXPECT_EQ(b2_polygonRadius, 0.05f);

    // Resetting restores the start values, which is not the same as applying the defaults above:
    // the rotation limit returns to 157.07964 and not to 2 pi.
    b2ResetTuningValues();
    EXPECT_NEAR(b2_maxRotation, 157.07964f, 1e-3f);
    EXPECT_EQ(b2_polygonRadius, 0.01f);
}

// Degrees become radians with the single-precision 0.017453292, bit for bit: 0.0174533 lands 4 to
// 5 ulp away on every row. Expected bits from NumPy's float32 products.
TEST(SolverSettings, DegreesConvertWithTheExactConstant)
{
    struct Row
    {
        float degrees;
        uint32_t radians;
        uint32_t squared;
    };
    // Rows whose degrees differ by a factor of four differ only in the exponent: 2 and 8 share the
    // low bits 0efa35, and 90 and 360 share 490fdb.
    const Row rows[] = {
        {8.0f, 0x3e0efa35u, 0x3c9fb50fu},
        {10.0f, 0x3e32b8c2u, 0x3cf98ae6u},
        {90.0f, 0x3fc90fdbu, 0x401de9e7u},
        {360.0f, 0x40c90fdbu, 0x421de9e7u},
        {2.0f, 0x3d0efa35u, 0x3a9fb50fu},
    };
    // memcpy reads the float's bits without breaking the aliasing rules, and comparing words
    // tolerates no rounding at all.
    const auto bits = [](float value) {
        uint32_t word;
        std::memcpy(&word, &value, sizeof(word));
        return word;
    };
    for (const Row& row : rows)
    {
        // The same angle goes into all three degree fields, so one expected word serves three
        // globals.
        const b2TuningValues values = {1.0f, 0.2f, row.degrees, 100.0f, row.degrees, 0.2f, 0.75f, 0.5f, 0.01f, row.degrees, 0.01f};
        b2ApplyTuningValues(values);
        EXPECT_EQ(bits(b2_maxAngularCorrection), row.radians) << row.degrees;
        EXPECT_EQ(bits(b2_maxRotation), row.radians) << row.degrees;
        EXPECT_EQ(bits(b2_maxRotationSquared), row.squared) << row.degrees;
        EXPECT_EQ(bits(b2_angularSleepTolerance), row.radians) << row.degrees;
    }
    b2ResetTuningValues();
}

TEST(SolverSettings, AllocIsAlignedAndLabelledPhysics2D)
{
    // The test compares differences, since other code may already hold blocks under this label.
    const int64_t before = test::LiveAllocationCountOfLabelWithSmallBlocks(kMemPhysics2D);
    void* blocks[4];
    const int32_t sizes[] = {1, 24, 1000, 70000};
    for (int i = 0; i < 4; ++i)
    {
        blocks[i] = b2Alloc(sizes[i]);
        ASSERT_NE(blocks[i], nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) % 16, 0u);
    }
    EXPECT_EQ(test::LiveAllocationCountOfLabelWithSmallBlocks(kMemPhysics2D), before + 4);
    for (void* block : blocks)
        b2Free(block);
    EXPECT_EQ(test::LiveAllocationCountOfLabelWithSmallBlocks(kMemPhysics2D), before);
}

TEST(SolverSettings, DrawFlagsAndLogAndTimer)
{
    // Empty overrides make the abstract b2Draw constructible, which is enough to test its flag
    // handling.
    struct NullDraw : b2Draw
    {
        void DrawPolygon(const b2Vec2*, int32_t, const b2Color&) override {}
        void DrawSolidPolygon(const b2Vec2*, int32_t, const b2Color&) override {}
        void DrawCircle(const b2Vec2&, float, const b2Color&) override {}
        void DrawSolidCircle(const b2Vec2&, float, const b2Vec2&, const b2Color&) override {}
        void DrawCapsule(const b2Vec2&, const b2Vec2&, float, const b2Color&) override {}
        void DrawSolidCapsule(const b2Vec2&, const b2Vec2&, float, const b2Color&) override {}
        void DrawSegment(const b2Vec2&, const b2Vec2&, const b2Color&) override {}
        void DrawTransform(const b2Transform&) override {}
    } draw;
    EXPECT_EQ(draw.GetFlags(), 0u);
    draw.SetFlags(e_shapeBit);
    draw.AppendFlags(e_aabbBit);
    draw.AppendFlags(e_centerOfMassBit);
    // The three bits together, 0x1, 0x4 and 0x10. Clearing the 0x4 leaves 0x11.
    EXPECT_EQ(draw.GetFlags(), 0x15u);
    draw.ClearFlags(e_aabbBit);
    EXPECT_EQ(draw.GetFlags(), 0x11u);
    // SetFlags replaces the whole mask, so the two bits still set are dropped.
    draw.SetFlags(e_jointBit);
    EXPECT_EQ(draw.GetFlags(), 0x2u);

    testing::internal::CaptureStdout();
    b2Log("b2Vec2 g(%.9g, %.9g);\n", 0.0, -10.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "b2Vec2 g(0, -10);\n");

    b2Timer timer;
    const float first = timer.GetMilliseconds();
    EXPECT_GE(first, 0.0f);
    // Equality is allowed because two readings can fall within one step of the clock.
    EXPECT_GE(timer.GetMilliseconds(), first);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
