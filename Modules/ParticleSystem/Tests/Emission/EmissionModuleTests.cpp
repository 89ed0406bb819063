// The emission module: its counts over 10,000 steps against the NumPy model (Tests/Fixtures/
// emission_reference.py emission) for tables of rates and burst sets on a looping system, the
// edge rows of the counts, the consistency check, the animated rows, and the stored form
// against bytes written by hand with its limits and every upgrade of old data.
#include "Modules/ParticleSystem/Emission/EmissionModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Modules/ParticleSystem/Particles/ParticleSystemState.h"
#include "Modules/ParticleSystem/Tests/Fixtures/ValueTransfers.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleBytes.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// One burst as plain values, so that the same numbers can go into the model's text through
// CountCaseText and into the module through ApplyCountCase.
struct BurstSetting
{
    float time;
    // 0 stands for repeats without end, as the 9.5 s shot in TheCountRows shows.
    int32_t cycles;
    float interval;
    test::CurveCase count;
};

// One system for the model comparison. Its place in the table matters too, because the random seed
// is worked out from the row's index.
struct CountCase
{
    const char* name;
    float duration;
    test::CurveCase rate;
    std::vector<BurstSetting> bursts;
};

// Both scalars get the same value, so the mode and the stored pair agree whichever of the two is
// read.
test::CurveCase Constant(float value)
{
    test::CurveCase wanted;
    wanted.mode = kMinMaxCurveScalar;
    wanted.scalar = wanted.minScalar = value;
    return wanted;
}

// The upper end goes into scalar and the lower into minScalar. Swapping them gives a reversed
// range, which BurstCountsByMode shows can emit nothing at all.
test::CurveCase Range(float lo, float hi)
{
    test::CurveCase wanted;
    wanted.mode = kMinMaxCurveScalarRange;
    wanted.scalar = hi;
    wanted.minScalar = lo;
    return wanted;
}

// One generator serves all the curve rows, so adding, removing or moving a RandomCurveCase call
// changes the curves of the rows after it. Inserting a row also shifts the seeds of the later
// ones, which are index * 977 + 5.
std::vector<CountCase> CountCases()
{
    std::mt19937 random(339);
    std::vector<CountCase> rows;
    rows.push_back({"default rate", 5.0f, Constant(10.0f), {}});
    rows.push_back({"two constants", 5.0f, Range(3.0f, 40.0f), {}});
    rows.push_back({"curve", 2.0f, test::RandomCurveCase(random, kMinMaxCurveScaledCurve, 0.0f, 30.0f, 3), {}});
    rows.push_back({"two curves", 3.0f, test::RandomCurveCase(random, kMinMaxCurveCurveRange, 0.0f, 30.0f, 3), {}});
    // Covers a single shot at the very start, three shots with a random count, endless repeats, a
    // start just before the end whose next shot (4.99 + 2) lies beyond the cycle, and a shot
    // exactly at the duration.
    rows.push_back({"bursts of every kind",
                    5.0f,
                    Constant(2.0f),
                    {{0.0f, 1, 0.01f, Constant(30.0f)},
                     {2.0f, 3, 0.5f, Range(2.0f, 5.0f)},
                     {1.0f, 0, 0.25f, Constant(4.0f)},
                     {4.99f, 0, 2.0f, test::RandomCurveCase(random, kMinMaxCurveScaledCurve, 0.0f, 9.0f, 3)},
                     {5.0f, 1, 0.0001f, Constant(7.0f)}}});
    // The rate of 0 leaves the bursts alone in the count. An interval of 0.0001 is no longer than
    // the shortest random step, so a window usually spans a great many repeats of the first burst.
    rows.push_back({"fast repeats without rate", 1.5f, Constant(0.0f), {{0.1f, 0, 0.0001f, Constant(1.0f)}, {0.7f, 3, 0.3f, Range(0.0f, 3.0f)}}});
    return rows;
}

// Writes one system for the model: a line of seed, duration and burst count, the rate curve, two
// entries per burst, then the number of windows and one pair per line. The script takes its values
// in this order, so a change here needs the same change there.
std::string CountCaseText(const CountCase& row, uint32_t seed, const std::vector<std::pair<float, float>>& windows)
{
    std::string text = std::to_string(seed) + " " + test::FloatText(row.duration) + " " + std::to_string(row.bursts.size()) + "\n";
    text += test::CurveCaseText(row.rate) + "\n";
    for (const BurstSetting& burst : row.bursts)
    {
        text += test::FloatText(burst.time) + " " + std::to_string(burst.cycles) + " " + test::FloatText(burst.interval) + "\n";
        text += test::CurveCaseText(burst.count) + "\n";
    }
    text += std::to_string(windows.size()) + "\n";
    for (const auto& window : windows)
        text += test::FloatText(window.first) + " " + test::FloatText(window.second) + "\n";
    return text;
}

// Writes the slots directly and does not run CheckConsistency, which would lift the interval of
// 0.0001 in the last row to 0.01 and part the module from the model. Slots are indexed without a
// check, so a row must not have more bursts than the module's eight slots.
void ApplyCountCase(EmissionModule& module, const CountCase& row)
{
    test::ApplyCurveCase(row.rate, module.rateOverTime);
    module.SetBurstCount(static_cast<int32_t>(row.bursts.size()));
    for (size_t i = 0; i < row.bursts.size(); ++i)
    {
        ParticleSystemEmissionBurst& burst = module.bursts[i];
        burst.time = row.bursts[i].time;
        burst.cycleCount = row.bursts[i].cycles;
        burst.repeatInterval = row.bursts[i].interval;
        test::ApplyCurveCase(row.bursts[i].count, burst.countCurve);
    }
}

// The windows for all rows are built first and sent to the model in one run; the module then
// replays the same windows with the same seeds. Each window has one line in the result, holding
// the total count, the rate's share, the interval and the accumulator in that order.
TEST(EmissionModule, CountsFollowTheNumPyModelOverTenThousandSteps)
{
    const std::vector<CountCase> rows = CountCases();
    // Shared by all rows, so the windows of a row depend on the number of steps drawn before it.
    std::mt19937 random(4);
    std::string input;
    std::vector<std::vector<std::pair<float, float>>> allWindows;
    for (size_t c = 0; c < rows.size(); ++c)
    {
        // A looping system's playback windows over steps of random lengths, wrapped at the end.
        std::vector<std::pair<float, float>> windows;
        float t = 0.0f;
        const float duration = rows[c].duration;
        for (int step = 0; step < 10000; ++step)
        {
            // The first window is empty, from 0 to 0, to cover a step of no length. Later steps
            // are at most 0.2, far below the shortest duration of 1.5, so one subtraction is
            // enough to wrap.
            const float dt = step == 0 ? 0.0f : std::uniform_real_distribution<float>(0.0001f, 0.2f)(random);
            float next = t + dt;
            if (next > duration)
                next -= duration;
            // After a wrap the start is greater than the end, which is how EmitOverTime is told of
            // it. For example, 4.9 plus a step of 0.2 in a cycle of 5 gives the window 4.9 to 0.1.
            windows.push_back({t, next});
            t = next;
        }
        // The wrap of a cycle of 5 from 4.98 to 0.02.
        if (duration == 5.0f)
            windows.push_back({4.98f, 0.02f});
        // The seed must stay the same expression as the one given to the module's state below, or
        // the two sides draw different random numbers.
        input += CountCaseText(rows[c], static_cast<uint32_t>(c * 977 + 5), windows);
        allWindows.push_back(windows);
    }
    const std::vector<std::vector<double>> expected = test::RunModuleModel("emission_reference.py", "emission", input);
    // Runs on across the rows and is not reset: the result has 10,000 lines for each of the six
    // rows and one more for each of the three with a duration of 5, so 60,003 in all.
    size_t line = 0;
    for (size_t c = 0; c < rows.size(); ++c)
    {
        SCOPED_TRACE(rows[c].name);
        test::ModuleTestSystem fixture;
        EmissionModule& module = fixture.Modules().emission;
        ApplyCountCase(module, rows[c]);
        EmissionState state;
        state.random.SetSeed(static_cast<uint32_t>(c * 977 + 5));
        // Curves go through their polynomial forms, the model through the keys: the counts may
        // then part by one at a boundary, never more.
        const bool curved = rows[c].rate.mode == kMinMaxCurveScaledCurve || rows[c].rate.mode == kMinMaxCurveCurveRange;
        // Running totals let a particle that falls one step earlier or later even out. Engine
        // counts 0, 1 against model counts 1, 0 differ in both steps, yet the totals part by one
        // and then meet again, while a steady drift soon exceeds the limit.
        int64_t engineTotal = 0;
        int64_t modelTotal = 0;
        for (size_t s = 0; s < allWindows[c].size(); ++s, ++line)
        {
            // Stops the test before the index below would run past a result that is too short.
            ASSERT_LT(line, expected.size());
            uint64_t rateCount = 0;
            const uint64_t n = module.EmitOverTime(state, rateCount, allWindows[c][s].first, allWindows[c][s].second, rows[c].duration);
            const std::vector<double>& want = expected[line];
            // The totals are signed so that their difference can go below 0.
            engineTotal += static_cast<int64_t>(n);
            modelTotal += static_cast<int64_t>(want[0]);
            // Only the rate's mode decides this. The row with bursts of every kind has a curve for
            // one burst count but a constant rate, so it is still held to exact counts.
            if (curved)
            {
                ASSERT_LE(std::abs(engineTotal - modelTotal), 1) << "step " << s;
                // The tolerance is relative for intervals above 1 and absolute below: an interval
                // of 50 may be off by 0.05, one of 0.2 by 0.001.
                ASSERT_NEAR(state.interval, want[2], 1e-3 * std::max(1.0, std::fabs(want[2]))) << "step " << s;
                // The line index still moves on, because it is advanced in the loop header.
                continue;
            }
            // The first count covers rate and bursts together, the second the rate alone, so a
            // mistake in sharing them out shows even when the sum is right.
            ASSERT_EQ(n, static_cast<uint64_t>(want[0])) << "step " << s;
            ASSERT_EQ(rateCount, static_cast<uint64_t>(want[1])) << "step " << s;
            ASSERT_NEAR(state.interval, want[2], 1e-6 * std::max(1.0, std::fabs(want[2]))) << "step " << s;
            ASSERT_NEAR(state.accumulator, want[3], 1e-6) << "step " << s;
        }
    }
    // Catches the opposite case, a model that returned more lines than there were windows.
    EXPECT_EQ(line, expected.size());
}

// The state is carried from one call to the next, so the order of the first three calls matters:
// each starts from the accumulator the last one left.
TEST(EmissionModule, TheCountRows)
{
    test::ModuleTestSystem fixture;
    EmissionModule& module = fixture.Modules().emission;
    EmissionState state;
    uint64_t rateCount = 0;
    // Default module, steps of 0.05 s: half a particle, then one.
    EXPECT_EQ(module.EmitOverTime(state, rateCount, 0.0f, 0.05f, 5.0f), 0u);
    // 10 per second for 0.05 s is 0.5 of a particle, kept for the next step. The interval is the
    // reciprocal, 1 / 0.5 = 2 steps per particle.
    EXPECT_FLOAT_EQ(state.accumulator, 0.5f);
    EXPECT_FLOAT_EQ(state.interval, 2.0f);
    // The 0.5 carried over and another 0.5 make one whole particle and leave about 0, hence the
    // tolerance on the accumulator below.
    EXPECT_EQ(module.EmitOverTime(state, rateCount, 0.05f, 0.1f, 5.0f), 1u);
    EXPECT_EQ(rateCount, 1u);
    EXPECT_NEAR(state.accumulator, 0.0f, 1e-6f);
    // An amount of 0.00005 leaves the interval at 1.
    module.EmitOverTime(state, rateCount, 0.1f, 0.100005f, 5.0f);
    // The step is 0.000005 s at 10 per second. The reciprocal of so small an amount would be
    // 20,000.
    EXPECT_EQ(state.interval, 1.0f);

    // Over distance: 5 per unit at 2 units per second for 0.1 s gives one particle; at rest the
    // draw still happens; a scalar of 0 draws nothing.
    module.rateOverDistance.Reset(kMinMaxCurveScalar, 5.0f);
    // Each distance case has a fresh state, so no accumulator or random draw from an earlier call
    // can affect it.
    EmissionState moving;
    EXPECT_EQ(module.EmitOverDistance(moving, Vector3f(2.0f, 0.0f, 0.0f), 0.5f, 0.1f, 5.0f), 1u);
    EmissionState still;
    // Also used for the untouched state below, which works because default states start with equal
    // random words.
    const XorshiftRandomState before = still.random.GetState();
    EXPECT_EQ(module.EmitOverDistance(still, Vector3f(0.0f, 0.0f, 0.0f), 0.5f, 0.1f, 5.0f), 0u);
    EXPECT_NE(still.random.GetState().x, before.x);
    module.rateOverDistance.Reset(kMinMaxCurveScalar, 0.0f);
    EmissionState untouched;
    EXPECT_EQ(module.EmitOverDistance(untouched, Vector3f(2.0f, 0.0f, 0.0f), 0.5f, 0.1f, 5.0f), 0u);
    EXPECT_EQ(untouched.random.GetState().x, before.x);

    // A burst at 2 s with three shots 0.5 s apart: windows [t0, t1) hold the first, (t0, t1]
    // the repeats; one long step over all of them fires once.
    module.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    module.SetBurstCount(1);
    module.bursts[0].time = 2.0f;
    module.bursts[0].cycleCount = 3;
    module.bursts[0].repeatInterval = 0.5f;
    module.bursts[0].countCurve.Reset(kMinMaxCurveScalar, 10.0f);
    struct Window
    {
        float t0;
        float t1;
        uint64_t count;
    };
    // The shots are due at 2.0, 2.5 and 3.0. The window ending at 3.5 gives 0 because that would
    // be a fourth shot, and the last one spans 2.0 and 2.5 yet gives 10, not 20.
    const Window windows[] = {{1.9f, 2.0f, 0}, {2.0f, 2.1f, 10}, {2.4f, 2.5f, 10}, {2.5f, 2.6f, 0},
                              {2.9f, 3.0f, 10}, {3.4f, 3.5f, 0}, {1.1f, 2.6f, 10}};
    for (const Window& window : windows)
        EXPECT_EQ(module.EmitOverTime(state, rateCount, window.t0, window.t1, 5.0f), window.count) << window.t0 << " .. " << window.t1;
    // With a cycle count of 0 the repeats do not stop: 2 + 15 * 0.5 = 9.5 falls at the end of the
    // window. The duration is raised to 20 so that this time lies within the cycle.
    module.bursts[0].cycleCount = 0;
    EXPECT_EQ(module.EmitOverTime(state, rateCount, 9.4f, 9.5f, 20.0f), 10u);

    // The wrapped window of a cycle of 5: a burst at 0 in the first pass, one at 5 in the second.
    module.bursts[0].time = 0.0f;
    module.bursts[0].cycleCount = 1;
    EXPECT_EQ(module.EmitOverTime(state, rateCount, 4.98f, 0.02f, 5.0f), 10u);
    module.bursts[0].time = 5.0f;
    EXPECT_EQ(module.EmitOverTime(state, rateCount, 4.98f, 0.02f, 5.0f), 10u);
    // The wrapped window covers 4.98 to 5 and 0 to 0.02, so a burst at 3 is in neither part.
    // Taking the window as everything between its two ends would wrongly fire it.
    module.bursts[0].time = 3.0f;
    EXPECT_EQ(module.EmitOverTime(state, rateCount, 4.98f, 0.02f, 5.0f), 0u);
}

// BurstCount is called directly with a seeded state, so the draws are the same in each run and no
// rate or window plays a part.
TEST(EmissionModule, BurstCountsByMode)
{
    ParticleSystemEmissionBurst burst(kMemTempAlloc);
    EmissionState state;
    state.random.SetSeed(12);
    burst.countCurve.Reset(kMinMaxCurveScalarRange, 5.0f);
    burst.countCurve.minScalar = 2.0f;
    std::set<int32_t> seen;
    // Comparing the whole set checks two things at once: both ends of the range can come up, and
    // nothing outside it does.
    for (int i = 0; i < 400; ++i)
        seen.insert(EmissionModule::BurstCount(state, burst, 1.0f));
    EXPECT_EQ(seen, (std::set<int32_t>{2, 3, 4, 5}));
    burst.countCurve.Reset(kMinMaxCurveScalarRange, 5.0f);
    // Equal ends leave a single possible value, so the result must be exact.
    burst.countCurve.minScalar = 5.0f;
    EXPECT_EQ(EmissionModule::BurstCount(state, burst, 1.0f), 5);
    // A range up to the largest count never divides by nothing.
    burst.countCurve.Reset(kMinMaxCurveScalarRange, 4e9f);
    burst.countCurve.minScalar = 0.0f;
    const int32_t huge = EmissionModule::BurstCount(state, burst, 1.0f);
    EXPECT_GE(huge, 0);
    // A curve below 0 gives 0; a constant draws nothing.
    burst.countCurve.Reset(kMinMaxCurveScaledCurve, -3.0f);
    burst.countCurve.UpdatePolynomialReady();
    EXPECT_EQ(EmissionModule::BurstCount(state, burst, 0.5f), 0);
    // 6.9 gives 6: the fraction is cut off, not rounded.
    burst.countCurve.Reset(kMinMaxCurveScalar, 6.9f);
    // A xorshift draw puts its new value in this word, so an unchanged word shows that no draw was
    // made.
    const uint32_t word = state.random.GetState().w;
    EXPECT_EQ(EmissionModule::BurstCount(state, burst, 0.5f), 6);
    EXPECT_EQ(state.random.GetState().w, word);

    // Two constants 5 and 0 for the rate emit nothing over time.
    test::ModuleTestSystem fixture;
    EmissionModule& module = fixture.Modules().emission;
    // The range is reversed, with scalar at 0 and minScalar at 5. A plain blend of the two would
    // emit about five particles over these two seconds.
    module.rateOverTime.Reset(kMinMaxCurveScalarRange, 0.0f);
    module.rateOverTime.minScalar = 5.0f;
    uint64_t rateCount = 0;
    uint64_t total = 0;
    for (int i = 0; i < 20; ++i)
        total += module.EmitOverTime(state, rateCount, 0.1f * static_cast<float>(i), 0.1f * static_cast<float>(i + 1), 5.0f);
    EXPECT_EQ(total, 0u);
}

// Two sets of limits meet here: the consistency check, which knows the system's duration, and the
// setters by index, which limit a single value without it.
TEST(EmissionModule, TheConsistencyCheckAndTheAnimatedRows)
{
    test::ModuleTestSystem fixture;
    EmissionModule& module = fixture.Modules().emission;
    module.bursts[0].time = 3.0f;
    module.bursts[1].time = -1.0f;
    // The last slot is used to show that the check reaches every end of the array, with the burst
    // count never set here.
    module.bursts[7].repeatInterval = 0.005f;
    // Times are held between 0 and the duration of 2, so 3 becomes 2 and -1 becomes 0. The
    // interval's floor is 0.01 here, higher than the 0.0001 that Clamp and the animated rows
    // allow.
    module.CheckConsistency(2.0f);
    EXPECT_EQ(module.bursts[0].time, 2.0f);
    EXPECT_EQ(module.bursts[1].time, 0.0f);
    EXPECT_EQ(module.bursts[7].repeatInterval, 0.01f);

    // The count arrives as a float and is cut to a whole number, then held between 0 and the eight
    // slots: 3.7 gives 3, 9 gives 8 and -1 gives 0.
    module.SetAnimatedProperty(45, 3.7f);
    EXPECT_EQ(module.GetBurstCount(), 3);
    module.SetAnimatedProperty(45, 9.0f);
    EXPECT_EQ(module.GetBurstCount(), 8);
    module.SetAnimatedProperty(45, -1.0f);
    EXPECT_EQ(module.GetBurstCount(), 0);
    module.SetAnimatedProperty(1, -4.0f);
    EXPECT_EQ(module.rateOverTime.scalar, 0.0f);
    // The indices and paths tie animation data to the fields, so inserting a row would shift the
    // later ones. The ones tested fit runs of eight slots: times from 21, cycle counts from 29 (32
    // is slot 3) and intervals from 37 (44 is slot 7).
    module.SetAnimatedProperty(20, 6.0f);
    EXPECT_EQ(module.bursts[7].countCurve.minScalar, 6.0f);
    module.SetAnimatedProperty(32, 2.6f);
    EXPECT_EQ(module.bursts[3].cycleCount, 2);
    module.SetAnimatedProperty(44, 0.0f);
    EXPECT_EQ(module.bursts[7].repeatInterval, 0.0001f);
    EXPECT_EQ(module.GetAnimatedProperty(44), 0.0001f);
    // A flag is animated as a float too, and a value as near to 0 as 0.0005 counts as off.
    module.SetAnimatedProperty(0, 0.0005f);
    EXPECT_FALSE(module.enabled);
    EXPECT_EQ(std::string(EmissionModule::kAnimatedProperties[20].path), "EmissionModule.m_Bursts.Array.data[7].countCurve.minScalar");
    EXPECT_EQ(std::string(EmissionModule::kAnimatedProperties[45].path), "EmissionModule.m_BurstCount");
    // 45 is the last row; reading past it gives 0.
    EXPECT_EQ(module.GetAnimatedProperty(46), 0.0f);
}

// NaN animated values take the low ends: the rate 0, a burst's time 0 and interval 0.0001.
TEST(EmissionModule, NaNAnimatedValuesTakeTheLowEnds)
{
    // Each comparison with NaN is false, so a limit written the other way round would let NaN
    // through and into the counts. These rows fix which way the limits must fall.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EmissionModule module(kMemParticles);
    module.SetAnimatedProperty(1, nan);
    EXPECT_EQ(module.rateOverTime.scalar, 0.0f);
    module.SetAnimatedProperty(21, nan);
    EXPECT_EQ(module.bursts[0].time, 0.0f);
    module.SetAnimatedProperty(44, nan);
    EXPECT_EQ(module.bursts[7].repeatInterval, 0.0001f);
    module.bursts[2].time = nan;
    module.bursts[2].repeatInterval = nan;
    // The same limits again without the animation path, since Clamp is called on the burst itself.
    module.bursts[2].Clamp();
    EXPECT_EQ(module.bursts[2].time, 0.0f);
    EXPECT_EQ(module.bursts[2].repeatInterval, 0.0001f);
}

// A module with two bursts: rate 10, distance 2, bursts (0.5, 30, 1, 0.01) and (1.5, (2, 5), 0,
// 0.25).
test::HandWrittenBytes TwoBurstBytes(int32_t storedCount, int32_t arrayLength)
{
    // The stored count and the array length are separate arguments so that the tests can make them
    // disagree.
    test::HandWrittenBytes bytes;
    // The flag takes one byte and is padded before the curve that follows.
    bytes.UInt8(1).Align();
    test::ScalarCurveBytes(bytes, 0, 10.0f, 10.0f);
    test::ScalarCurveBytes(bytes, 0, 2.0f, 2.0f);
    bytes.Int32(storedCount).Int32(arrayLength);
    // Elements alternate between the two bursts, so a third one repeats the first with a time of
    // 0.5.
    for (int32_t i = 0; i < arrayLength; ++i)
    {
        if (i % 2 == 0)
        {
            bytes.Float(0.5f);
            test::ScalarCurveBytes(bytes, 0, 30.0f, 30.0f);
            bytes.Int32(1).Float(0.01f);
        }
        else
        {
            bytes.Float(1.5f);
            // Mode 3 is the range of two constants, written with the upper value first.
            test::ScalarCurveBytes(bytes, 3, 5.0f, 2.0f);
            bytes.Int32(0).Float(0.25f);
        }
    }
    return bytes;
}

// All values lie within the limits, which matters because writing applies them: a value out of
// range would come back changed and the bytes would differ.
TEST(EmissionModule, TheStoredFormWithTwoBurstsIsTheBytesByHand)
{
    test::ModuleTestSystem fixture;
    EmissionModule& module = fixture.Modules().emission;
    const test::HandWrittenBytes bytes = TwoBurstBytes(2, 2);
    ASSERT_TRUE(test::ReadValueBytes(bytes.ToArray(), module));
    EXPECT_EQ(module.GetBurstCount(), 2);
    EXPECT_EQ(module.rateOverDistance.scalar, 2.0f);
    EXPECT_EQ(module.bursts[1].time, 1.5f);
    EXPECT_EQ(module.bursts[1].countCurve.GetState(), kMinMaxCurveScalarRange);
    EXPECT_EQ(module.bursts[1].countCurve.minScalar, 2.0f);
    EXPECT_EQ(module.bursts[1].cycleCount, 0);
    const dynamic_array<uint8_t> written = test::WriteValueBytes(module);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), bytes.Get());

    // A default module writes the bytes the system's stored form expects of it.
    test::ModuleTestSystem other;
    // Taken from a second fixture, since the first module now holds the values just read.
    test::HandWrittenBytes defaults;
    test::DefaultModuleBytes(defaults, "EmissionModule", true);
    const dynamic_array<uint8_t> defaultWritten = test::WriteValueBytes(other.Modules().emission);
    EXPECT_EQ(std::vector<uint8_t>(defaultWritten.begin(), defaultWritten.end()), defaults.Get());
}

TEST(EmissionModule, ReadsKeepTheSlotsAndTheLimits)
{
    test::ModuleTestSystem fixture;
    EmissionModule& module = fixture.Modules().emission;
    // A marker in a slot that no read below may touch.
    module.bursts[2].time = 4.25f;
    // A stored count of 9 is 8; an array longer than the count drops its extra elements, and a
    // shorter one leaves the other slots as they were.
    ASSERT_TRUE(test::ReadValueBytes(TwoBurstBytes(1, 3).ToArray(), module));
    EXPECT_EQ(module.GetBurstCount(), 1);
    // The array has three elements but the count is 1, so the second one's 1.5 is dropped, and the
    // third one's 0.5 does not replace the marker.
    EXPECT_EQ(module.bursts[1].time, 0.0f);
    EXPECT_EQ(module.bursts[2].time, 4.25f);
    ASSERT_TRUE(test::ReadValueBytes(TwoBurstBytes(9, 2).ToArray(), module));
    EXPECT_EQ(module.GetBurstCount(), 8);
    // The two stored elements fill slots 0 and 1. The count of 8 then covers slots that the data
    // never gave, and these keep what they held before.
    EXPECT_EQ(module.bursts[1].time, 1.5f);
    EXPECT_EQ(module.bursts[2].time, 4.25f);
    ASSERT_TRUE(test::ReadValueBytes(TwoBurstBytes(-1, 0).ToArray(), module));
    EXPECT_EQ(module.GetBurstCount(), 0);

    // Negative rates and burst limits through the writer and the tolerant read.
    module.SetBurstCount(1);
    module.bursts[0].time = -2.0f;
    module.bursts[0].cycleCount = -3;
    module.bursts[0].repeatInterval = 0.0f;
    module.rateOverTime.scalar = -5.0f;
    const dynamic_array<uint8_t> bytes = test::WriteValueBytes(module);
    // Writing corrects the module itself and not just the bytes, so its fields are checked after
    // the call.
    EXPECT_EQ(module.rateOverTime.scalar, 0.0f);
    EXPECT_EQ(module.bursts[0].time, 0.0f);
    EXPECT_EQ(module.bursts[0].cycleCount, 0);
    EXPECT_EQ(module.bursts[0].repeatInterval, 0.0001f);
    TypeTree tree;
    test::DescribeValue(module, tree);
    test::ModuleTestSystem other;
    // This read goes by the described type tree, the path that old data takes as well.
    ASSERT_TRUE(test::ReadValueWithTree(tree, bytes, other.Modules().emission));
    EXPECT_EQ(other.Modules().emission.GetBurstCount(), 1);
    EXPECT_EQ(other.Modules().emission.bursts[0].repeatInterval, 0.0001f);
}

// The module as older versions stored it.
struct OldEmissionModule
{
    // Carries the current module's type name, so its data is read as that module's.
    static constexpr const char* kTypeName = "EmissionModule";
    OldEmissionModule(int storedVersion, int32_t storedType) : version(storedVersion), type(storedType), rate(kMemTempAlloc) {}
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version is set per object, so one struct can stand for versions 1 to 3. The field
        // names and their order are the old layout and must not follow changes in the module.
        transfer.SetVersion(version);
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(type, "m_Type");
        transfer.Transfer(rate, "rate");
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(counts[i], ("cnt" + std::to_string(i)).c_str());
        // Version 1 had no upper counts, so leaving them out here is what makes the upgrade give
        // constants.
        if (version >= 2)
            for (int i = 0; i < 4; ++i)
                transfer.Transfer(maxima[i], ("cntmax" + std::to_string(i)).c_str());
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(times[i], ("time" + std::to_string(i)).c_str());
        transfer.Transfer(burstCount, "m_BurstCount");
    }
    int version;
    bool enabled = true;
    int32_t type;
    MinMaxCurve rate;
    // Read with the maxima below as pairs: slot 0 has 5 and 10, which become a range, and slot 1
    // has 7 and 7, which become a constant.
    int32_t counts[4] = {5, 7, 0, 0};
    int32_t maxima[4] = {10, 7, 0, 0};
    float times[4] = {1.5f, 0.25f, 0.0f, 0.0f};
    int32_t burstCount = 2;
};

// Writes the old layout with its own type tree and reads it into the current module. The type
// chooses between time (0) and distance (1) in version 2, while version 3 data leaves the old rate
// of 3 unused and the module at its default of 10.
TEST(EmissionModule, OldDataIsUpgraded)
{
    struct Row
    {
        int version;
        int32_t type;
        float overTime;
        float overDistance;
        int32_t bursts;
        MinMaxCurveState slot0;
        float slot0Max;
    };
    const Row rows[] = {
        // Version 2: the rate by type, bursts by the count pairs.
        {2, 1, 0.0f, 3.0f, 0, kMinMaxCurveScalarRange, 10.0f},
        {2, 0, 3.0f, 0.0f, 2, kMinMaxCurveScalarRange, 10.0f},
        // Version 3: the rates as they are, the count pairs.
        {3, 0, 10.0f, 0.0f, 2, kMinMaxCurveScalarRange, 10.0f},
        // Version 1: the counts again, as constants.
        {1, 0, 3.0f, 0.0f, 2, kMinMaxCurveScalar, 5.0f},
    };
    for (const Row& row : rows)
    {
        // Version and type as one number in the failure text: 21 is version 2 with type 1.
        SCOPED_TRACE(row.version * 10 + row.type);
        OldEmissionModule old(row.version, row.type);
        old.rate.Reset(kMinMaxCurveScalar, 3.0f);
        TypeTree tree;
        test::DescribeValue(old, tree);
        const dynamic_array<uint8_t> bytes = test::WriteValueBytes(old);
        test::ModuleTestSystem fixture;
        EmissionModule& module = fixture.Modules().emission;
        ASSERT_TRUE(test::ReadValueWithTree(tree, bytes, module));
        EXPECT_EQ(module.rateOverTime.scalar, row.overTime);
        EXPECT_EQ(module.rateOverDistance.scalar, row.overDistance);
        // With the rate over distance the count becomes 0, although the slots are still filled;
        // the checks below hold for that row as well.
        EXPECT_EQ(module.GetBurstCount(), row.bursts);
        EXPECT_EQ(module.bursts[0].countCurve.GetState(), row.slot0);
        EXPECT_EQ(module.bursts[0].countCurve.scalar, row.slot0Max);
        EXPECT_EQ(module.bursts[0].time, 1.5f);
        EXPECT_EQ(module.bursts[1].countCurve.GetState(), kMinMaxCurveScalar);
        EXPECT_EQ(module.bursts[1].countCurve.scalar, 7.0f);
    }
}

// A burst element of version 1 with its two counts.
struct OldBurst
{
    static constexpr const char* kTypeName = "ParticleSystemEmissionBurst";
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Fixed at 1 so that the reader takes the count pair and not a curve.
        transfer.SetVersion(1);
        transfer.Transfer(time, "time");
        transfer.Transfer(minCount, "minCount");
        transfer.Transfer(maxCount, "maxCount");
    }
    float time = 0.75f;
    uint32_t minCount = 4;
    uint32_t maxCount = 4;
};

// Equal counts of 4 and 4 become one constant, while 4 and 9 become a range with 9 in scalar and 4
// in minScalar.
TEST(EmissionModule, AVersionOneBurstTakesItsCountPair)
{
    for (uint32_t maxCount : {4u, 9u})
    {
        OldBurst old;
        old.maxCount = maxCount;
        TypeTree tree;
        test::DescribeValue(old, tree);
        const dynamic_array<uint8_t> bytes = test::WriteValueBytes(old);
        ParticleSystemEmissionBurst burst(kMemTempAlloc);
        ASSERT_TRUE(test::ReadValueWithTree(tree, bytes, burst));
        EXPECT_EQ(burst.time, 0.75f);
        EXPECT_EQ(burst.countCurve.GetState(), maxCount == 4 ? kMinMaxCurveScalar : kMinMaxCurveScalarRange);
        EXPECT_EQ(burst.countCurve.scalar, static_cast<float>(maxCount));
        // Holds in both cases, as the constant form sets the lower scalar too.
        EXPECT_EQ(burst.countCurve.minScalar, 4.0f);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
