/*
 * Pins the exact output of the xorshift generators and of the ranged and geometric draws built on
 * them, so that a change in seeding, scaling or draw order fails. Expected values come from
 * tables, from a second form of the seeding recurrence, or from a twin generator with the same
 * seed whose draws are combined by hand. Many tests also compare the whole state, which catches an
 * extra or missing draw even when the returned value is right. The scripting generator is shared
 * by the program, so its start-up seed can be tested just as long as nothing has drawn from it.
 */
#include "Foundation/Math/Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>

#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Words of the stated recurrence, computed offline in arbitrary-precision arithmetic
// masked to 32 bits.
struct SeedSequence
{
    uint32_t seed;
    uint32_t words[6];
};

// Seed 0 can be followed by hand: its state is {0, 1, 1812433254, 1900727103}, and with x = 0 the
// first word is w ^ (w >> 19) = 0x714ACB3F ^ 0xE29 = 0x714AC516.
const SeedSequence kSequences[] = {
    {0x0u, {0x714AC516u, 0x714AC336u, 0x215638C0u, 0x06621CE6u, 0x21270B49u, 0x06532F28u}},
    {0x1u, {0xDBFFF5AAu, 0x8BE31B0Au, 0xACD72A7Au, 0x883AF03Au, 0xAC4C1632u, 0x3FE473FAu}},
    {0x2Au, {0xF3001C1Bu, 0xAE3578FAu, 0x6556926Bu, 0x9C365C9Bu, 0x6F256BC2u, 0x6AD23C74u}},
    {0xFFFFFFFFu, {0x0695A888u, 0x56897250u, 0x1235AF23u, 0xB976FA78u, 0x120CD436u, 0x0F0A3FD5u}},
    {0x499602D2u, {0xAE69B4ABu, 0x2E709E1Bu, 0x7E06C2C2u, 0xACA459EFu, 0x4F8B6C3Cu, 0xE5A1A390u}},
};

// The recurrence written again in 64-bit arithmetic, independent of the engine's code.
XorshiftRandomState ReferenceSeed(uint32_t seed)
{
    // A 32-bit word times the multiplier plus 1 fits in 64 bits, so the mask alone does the wrap
    // to 32 bits.
    uint64_t words[4];
    words[0] = seed;
    for (int i = 1; i < 4; ++i)
        words[i] = (words[i - 1] * 1812433253ull + 1ull) & 0xFFFFFFFFull;
    return {static_cast<uint32_t>(words[0]), static_cast<uint32_t>(words[1]), static_cast<uint32_t>(words[2]),
            static_cast<uint32_t>(words[3])};
}

void ExpectState(const XorshiftRandomState& actual, const XorshiftRandomState& expected)
{
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.z, expected.z);
    EXPECT_EQ(actual.w, expected.w);
}

TEST(XorshiftRandom, SeedZeroGivesTheDocumentedState)
{
    XorshiftRandom random;
    // An earlier seed must leave no trace in the state that the next SetSeed makes.
    random.SetSeed(12345);
    random.SetSeed(0);
    ExpectState(random.GetState(), {0u, 1u, 1812433254u, 1900727103u});
}

TEST(XorshiftRandom, SeedingFollowsTheRecurrenceForEverySeedInATable)
{
    for (uint32_t seed : {0u, 1u, 2u, 42u, 367u, 0x80000000u, 0xDEADBEEFu, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(seed);
        ExpectState(XorshiftRandom(seed).GetState(), ReferenceSeed(seed));
    }
}

TEST(XorshiftRandom, GetProducesTheReferenceSequence)
{
    for (const SeedSequence& sequence : kSequences)
    {
        SCOPED_TRACE(sequence.seed);
        XorshiftRandom random(sequence.seed);
        for (uint32_t expected : sequence.words)
            EXPECT_EQ(random.Get(), expected);
    }
}

TEST(XorshiftRandom, FirstDrawMatchesTheStatedStepAndShiftsTheSeedOut)
{
    const uint32_t seed = 0x13579BDFu;
    XorshiftRandom random(seed);
    const XorshiftRandomState before = random.GetState();
    EXPECT_EQ(random.GetSeedWord(), seed);

    // The seed is x, so t follows from it directly. Of the other three words just w takes part in
    // this draw.
    const uint32_t t = seed ^ (seed << 11);
    const uint32_t expected = before.w ^ (before.w >> 19) ^ t ^ (t >> 8);
    EXPECT_EQ(random.Get(), expected);
    // Each draw moves the words down one place, dropping x, and stores the returned word as the
    // new w.
    ExpectState(random.GetState(), {before.y, before.z, before.w, expected});
    // After one draw the seed word reads the former y.
    EXPECT_EQ(random.GetSeedWord(), before.y);
}

TEST(XorshiftRandom, SavedStateReplaysTheSequenceExactly)
{
    XorshiftRandom random(99);
    // Saving after a draw tests a state in mid-sequence. The generator that replays it had another
    // seed, so the four words must be all that the sequence depends on.
    random.Get();
    const XorshiftRandomState saved = random.GetState();
    uint32_t first[5];
    for (uint32_t& word : first)
        word = random.Get();

    XorshiftRandom other(7);
    other.SetState(saved);
    for (uint32_t word : first)
        EXPECT_EQ(other.Get(), word);
}

TEST(XorshiftRandom, GetFloatScalesTheLow23BitsByTheFixedMultiplier)
{
    // This is the float one step above 2^-23, which is 0x34000000. With exactly 2^-23 the largest
    // draw, 0x7FFFFF, would give 1 - 2^-23; the extra step makes the product round to 1.0.
    const uint32_t multiplierBits = 0x34000001u;
    float multiplier;
    std::memcpy(&multiplier, &multiplierBits, sizeof(multiplier));

    // Values for seed 2024, computed offline in single precision.
    const float expected[] = {1.437698752e-01f, 2.014360726e-01f, 4.954815507e-01f, 5.934191495e-02f, 3.099792302e-01f};
    XorshiftRandom words(2024);
    XorshiftRandom floats(2024);
    for (float value : expected)
    {
        // Both calls use up one word, so the twin shows the word behind each float. The upper nine
        // bits are discarded.
        const uint32_t word = words.Get();
        const float drawn = floats.GetFloat();
        EXPECT_EQ(drawn, value);
        EXPECT_EQ(drawn, static_cast<float>(word & 0x7FFFFFu) * multiplier);
    }
}

// With x = 0 the next word is w ^ (w >> 19), so the state chooses the draw.
XorshiftRandom GeneratorWhoseNextWordIs(uint32_t w)
{
    XorshiftRandom random;
    random.SetState({0u, 0u, 0u, w});
    return random;
}

TEST(XorshiftRandom, GetFloatReachesBothEnds)
{
    XorshiftRandom zero = GeneratorWhoseNextWordIs(0u);
    EXPECT_EQ(zero.GetFloat(), 0.0f);
    // 0x7FFFF0 >> 19 is 15, and 0x7FFFF0 ^ 0xF sets the four low bits.
    XorshiftRandom one = GeneratorWhoseNextWordIs(0x7FFFF0u); // next word 0x7FFFFF
    EXPECT_EQ(one.GetFloat(), 1.0f);
}

TEST(RangedRandom, FloatFormIsMinTimesDrawPlusMaxTimesComplement)
{
    // The weights run opposite to a usual interpolation: a draw of 0 returns the maximum and a
    // draw of 1 returns the minimum. Both bounds can therefore be returned.
    XorshiftRandom zero = GeneratorWhoseNextWordIs(0u);
    EXPECT_EQ(RangedRandom(zero, 2.0f, 5.0f), 5.0f);
    XorshiftRandom one = GeneratorWhoseNextWordIs(0x7FFFF0u);
    EXPECT_EQ(RangedRandom(one, 2.0f, 5.0f), 2.0f);

    XorshiftRandom random(31);
    XorshiftRandom draws(31);
    for (int i = 0; i < 8; ++i)
    {
        const float t = draws.GetFloat();
        EXPECT_EQ(RangedRandom(random, -3.0f, 7.0f), -3.0f * t + 7.0f * (1.0f - t));
    }
}

TEST(RangedRandom, IntegerFormMatchesReferenceForEachOrderOfBounds)
{
    // Four draws after seed 7, computed offline with unsigned differences and modulo.
    struct Case
    {
        int32_t min;
        int32_t max;
        int32_t expected[4];
    };
    // Rows share the same four words. The first is 1547616050, which leaves 0 modulo 10 and 50
    // modulo 200, hence -5 + 0, 10 - 0 and 100 - 50. A span of 1 leaves just the minimum. The full
    // span, 4294967295, does not fit in int32_t, so the difference must be taken unsigned.
    const Case cases[] = {
        {0, 1, {0, 0, 0, 0}},           {10, 0, {10, 10, 1, 6}},
        {-5, 5, {-5, -5, 4, -1}},       {INT32_MIN, INT32_MAX, {-599867598, -1906937968, -329712399, 1152022316}},
        {100, -100, {50, 20, 51, -64}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max);
        XorshiftRandom random(7);
        for (int32_t value : c.expected)
            EXPECT_EQ(RangedRandom(random, c.min, c.max), value);
    }
}

TEST(RangedRandom, IntegerFormStaysInItsHalfOpenRangeAndConsumesOneDraw)
{
    XorshiftRandom random(555);
    // The shadow takes one raw word for each ranged call, so equal states at the end prove one
    // draw per call in both directions.
    XorshiftRandom shadow(555);
    for (int i = 0; i < 2000; ++i)
    {
        const int32_t up = RangedRandom(random, -3, 4);
        shadow.Get();
        EXPECT_GE(up, -3);
        EXPECT_LT(up, 4);
        const int32_t down = RangedRandom(random, 10, 0);
        shadow.Get();
        // With the bounds reversed the first one is still the included end: 10 can occur and 0
        // cannot.
        EXPECT_GE(down, 1);
        EXPECT_LE(down, 10);
    }
    ExpectState(random.GetState(), shadow.GetState());
}

TEST(RangedRandom, EqualBoundsReturnTheBoundWithoutDrawing)
{
    XorshiftRandom random(3);
    const XorshiftRandomState before = random.GetState();
    // The span is 0 here, and a modulo by it would be undefined, so the bound is returned before a
    // word is drawn. The caller's sequence does not move.
    EXPECT_EQ(RangedRandom(random, 5, 5), 5);
    EXPECT_EQ(RangedRandom(random, INT32_MIN, INT32_MIN), INT32_MIN);
    ExpectState(random.GetState(), before);
}

TEST(XorshiftRandom4, LanesAreSeeded367ApartAsSingleGenerators)
{
    const uint32_t seed = 0xFFFFFF00u; // lane 3 wraps past zero
    XorshiftRandom4 lanes(seed);
    for (int lane = 0; lane < 4; ++lane)
    {
        SCOPED_TRACE(lane);
        // The seed is 256 below the wrap, so lanes 0 to 3 get 0xFFFFFF00, 111, 478 and 845. The
        // sum must be unsigned for that.
        ExpectState(lanes.GetLaneState(lane), ReferenceSeed(seed + 367u * static_cast<uint32_t>(lane)));
    }
}

TEST(XorshiftRandom4, EveryLaneDrawsTheSequenceOfItsSingleGenerator)
{
    const uint32_t seed = 42;
    XorshiftRandom4 lanes(seed);
    XorshiftRandom singles[4];
    XorshiftRandom singleFloats[4];
    for (uint32_t lane = 0; lane < 4; ++lane)
    {
        singles[lane].SetSeed(seed + 367u * lane);
        singleFloats[lane].SetSeed(seed + 367u * lane);
    }
    // Words and floats need separate generators because either call advances all four lanes.
    XorshiftRandom4 floatLanes(seed);
    for (int step = 0; step < 50; ++step)
    {
        uint32_t words[4];
        float floats[4];
        lanes.Get(words);
        floatLanes.GetFloat(floats);
        for (int lane = 0; lane < 4; ++lane)
        {
            EXPECT_EQ(words[lane], singles[lane].Get());
            EXPECT_EQ(floats[lane], singleFloats[lane].GetFloat());
        }
    }
    for (int lane = 0; lane < 4; ++lane)
        ExpectState(lanes.GetLaneState(lane), singles[lane].GetState());
}

TEST(XorshiftRandom4, LaneOutOfRangeIsLoggedAndAnsweredWithZeroState)
{
    test::LogCapture capture;
    XorshiftRandom4 lanes(1);
    // Index 4 is one past the last lane. No seed gives the all-zero state, since seeding with x =
    // 0 makes y = 1.
    ExpectState(lanes.GetLaneState(4), {0, 0, 0, 0});
    ExpectState(lanes.GetLaneState(-1), {0, 0, 0, 0});
    EXPECT_EQ(capture.Records().size(), 2u);
    EXPECT_TRUE(capture.Contains("lane 4"));
}

TEST(ScriptingRandom, IsSeededFromTheCalendarTimeBeforeMain)
{
    // Nothing in this program draws from the global generator before this test, so its
    // state must still be that of a seed taken from the clock at start-up.
    const XorshiftRandomState state = GetScriptingRandom().GetState();
    // The first word of a freshly seeded state is the seed, so the state can be checked against
    // itself. A single draw would have shifted the seed out.
    ExpectState(state, ReferenceSeed(state.x));
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    EXPECT_LE(state.x, now);
    EXPECT_GE(state.x, now - 24u * 3600u);
}

TEST(ScriptingRandom, IsOneSharedGenerator)
{
    XorshiftRandom& global = GetScriptingRandom();
    // The global state is put back at the end, so that this test does not disturb the sequence for
    // other users.
    const XorshiftRandomState saved = global.GetState();
    global.SetSeed(77);
    XorshiftRandom reference(77);
    // The generator was seeded through the earlier reference and is fetched again here, so both
    // calls must reach the same object.
    EXPECT_EQ(GetScriptingRandom().Get(), reference.Get());
    global.SetState(saved);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Draws the given number of floats from a copy, to rebuild a geometric draw by hand.
struct Draws
{
    float u[4];
    XorshiftRandomState after;
};

Draws TakeDraws(uint32_t seed, int count)
{
    XorshiftRandom random(seed);
    // The count must not exceed 4, the size of u. Entries that are not drawn stay 0.
    Draws draws{};
    for (int i = 0; i < count; ++i)
        draws.u[i] = random.GetFloat();
    draws.after = random.GetState();
    return draws;
}

constexpr float kTwoPiFloat = 6.2831855f;

TEST(RandomGeometry, UnitVectorIsBuiltFromTwoDrawsAndHasUnitLength)
{
    for (uint32_t seed : {1u, 2u, 3u, 1000u, 0xABCDEFu})
    {
        SCOPED_TRACE(seed);
        const Draws draws = TakeDraws(seed, 2);
        XorshiftRandom random(seed);
        const Vector3f v = RandomUnitVector(random);
        ExpectState(random.GetState(), draws.after);

        // This is the ranged form from -1 to 1: a draw of 0.25 gives z = -0.25 + 0.75 = 0.5. The
        // angle runs from 0 to two pi, so its minimum term vanishes and the complement is left.
        const float z = -1.0f * draws.u[0] + 1.0f * (1.0f - draws.u[0]);
        const float angle = kTwoPiFloat * (1.0f - draws.u[1]);
        EXPECT_EQ(v.z, z);
        EXPECT_NEAR(v.x, std::sqrt(1.0f - z * z) * std::cos(angle), 1e-6f);
        EXPECT_NEAR(v.y, std::sqrt(1.0f - z * z) * std::sin(angle), 1e-6f);
        EXPECT_NEAR(Magnitude(v), 1.0f, 1e-5f);
    }
}

TEST(RandomGeometry, PointInsideSphereScalesTheUnitVectorByTheCubeRootOfAThirdDraw)
{
    for (uint32_t seed : {4u, 5u, 77u})
    {
        SCOPED_TRACE(seed);
        const Draws draws = TakeDraws(seed, 3);
        // The direction uses up the first two draws, which leaves the third for the radius.
        XorshiftRandom forVector(seed);
        const Vector3f direction = RandomUnitVector(forVector);
        XorshiftRandom random(seed);
        const Vector3f p = RandomPointInsideUnitSphere(random);
        ExpectState(random.GetState(), draws.after);
        // Volume grows with the cube of the radius, so the cube root spreads points evenly: a draw
        // of 0.125 gives radius 0.5.
        const float scale = std::cbrt(draws.u[2]);
        EXPECT_NEAR(p.x, direction.x * scale, 1e-6f);
        EXPECT_NEAR(p.y, direction.y * scale, 1e-6f);
        EXPECT_NEAR(p.z, direction.z * scale, 1e-6f);
        EXPECT_LE(Magnitude(p), 1.0f + 1e-6f);
    }
}

TEST(RandomGeometry, PointInsideCircleTakesAngleFirstThenRadius)
{
    for (uint32_t seed : {6u, 7u, 8u})
    {
        SCOPED_TRACE(seed);
        const Draws draws = TakeDraws(seed, 2);
        XorshiftRandom random(seed);
        const Vector2f p = RandomPointInsideUnitCircle(random);
        ExpectState(random.GetState(), draws.after);
        const float angle = kTwoPiFloat * (1.0f - draws.u[0]);
        // Area grows with the square of the radius, hence the square root: a draw of 0.75 gives
        // sqrt(0.25) = 0.5. Swapping the two draws would still give points in the circle but fail
        // here.
        const float radius = std::sqrt(1.0f - draws.u[1]);
        EXPECT_NEAR(p.x, radius * std::cos(angle), 1e-6f);
        EXPECT_NEAR(p.y, radius * std::sin(angle), 1e-6f);
    }
}

TEST(RandomGeometry, QuaternionIsNormalisedFromFourDrawsWithNonNegativeW)
{
    // Proves that the 64 seeds include the negative w case; otherwise the sign handling would go
    // untested.
    bool sawFlip = false;
    for (uint32_t seed = 0; seed < 64; ++seed)
    {
        SCOPED_TRACE(seed);
        const Draws draws = TakeDraws(seed, 4);
        XorshiftRandom random(seed);
        const Quaternionf q = RandomQuaternion(random);
        ExpectState(random.GetState(), draws.after);

        float raw[4];
        for (int i = 0; i < 4; ++i)
            raw[i] = 1.0f - 2.0f * draws.u[i];
        const float length = std::sqrt(raw[0] * raw[0] + raw[1] * raw[1] + raw[2] * raw[2] + raw[3] * raw[3]);
        // q and -q are the same rotation, so all four components change sign together to keep w
        // from being negative.
        const float sign = raw[3] < 0.0f ? -1.0f : 1.0f;
        sawFlip = sawFlip || raw[3] < 0.0f;
        EXPECT_GE(q.w, 0.0f);
        EXPECT_NEAR(q.x, sign * raw[0] / length, 1e-6f);
        EXPECT_NEAR(q.y, sign * raw[1] / length, 1e-6f);
        EXPECT_NEAR(q.z, sign * raw[2] / length, 1e-6f);
        EXPECT_NEAR(q.w, sign * raw[3] / length, 1e-6f);
    }
    EXPECT_TRUE(sawFlip);
}

TEST(RandomGeometry, QuaternionOfNearZeroLengthIsTheIdentity)
{
    // A state solved offline so that the next four words have low bits 0x3FFFFF, 0x400000,
    // 0x3FFFFF, 0x400000: draws a hair either side of 0.5, so every component is within
    // 2e-7 of zero.
    XorshiftRandom random;
    random.SetState({0x583752CAu, 0xE27C4078u, 0xE1BC3877u, 0xE27C4078u});
    // The copy first confirms that the state yields the intended low bits. Its final state then
    // shows that the identity result still uses up four draws.
    XorshiftRandom probe = random;
    for (uint32_t low : {0x3FFFFFu, 0x400000u, 0x3FFFFFu, 0x400000u})
        ASSERT_EQ(probe.Get() & 0x7FFFFFu, low);

    EXPECT_EQ(RandomQuaternion(random), Quaternionf::identity());
    ExpectState(random.GetState(), probe.GetState());
}

TEST(RandomGeometry, UniformQuaternionFollowsShoemakeFromThreeDraws)
{
    for (uint32_t seed : {9u, 10u, 11u, 12u, 13u})
    {
        SCOPED_TRACE(seed);
        const Draws draws = TakeDraws(seed, 3);
        XorshiftRandom random(seed);
        const Quaternionf q = RandomQuaternionUniform(random);
        ExpectState(random.GetState(), draws.after);

        const float u = 1.0f - draws.u[0];
        const float theta1 = kTwoPiFloat * (1.0f - draws.u[1]);
        const float theta2 = kTwoPiFloat * (1.0f - draws.u[2]);
        // The squares of a and b add up to (1 - u) + u = 1, so the result has unit length without
        // being normalised.
        const float a = std::sqrt(1.0f - u);
        const float b = std::sqrt(u);
        Quaternionf expected(a * std::sin(theta1), a * std::cos(theta1), b * std::sin(theta2), b * std::cos(theta2));
        if (expected.w < 0.0f)
            expected = -expected;
        EXPECT_NEAR(q.x, expected.x, 1e-6f);
        EXPECT_NEAR(q.y, expected.y, 1e-6f);
        EXPECT_NEAR(q.z, expected.z, 1e-6f);
        EXPECT_NEAR(q.w, expected.w, 1e-6f);
        EXPECT_GE(q.w, 0.0f);
        EXPECT_NEAR(Magnitude(q), 1.0f, 1e-5f);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
