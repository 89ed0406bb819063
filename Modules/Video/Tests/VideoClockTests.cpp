// The presentation clocks against a NumPy model of their formulas (Fixtures/clock_model.py)
// over random scripts of operations on a scripted wall clock and source, the rows worked out by
// hand, the drift with its looping wrap against the model over a grid, and the drift
// correction's gain and target rows.
#include "Modules/Video/Playback/VideoClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/Video/Tests/VideoTestSupport.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Drives the clocks through operations and compares their readings with numbers from the Python
// model or with values computed here. In the model tests the inputs go out as text lines, the
// engine's answers are collected in a vector in the same order, and the script's output is parsed
// and compared index by index, so the order of those pushes is part of the format shared with the
// model. Time passes only when a test adds it to the wall clock or to the source, and the two move
// independently.
const std::string kModel = MORIX_VIDEO_FIXTURES "/clock_model.py";

// Reads doubles separated by white space and stops at the first token that is not a number,
// without reporting it. Callers therefore compare the count with what they expect before they
// compare values.
std::vector<double> ParseNumbers(const std::string& text)
{
    std::vector<double> numbers;
    std::istringstream stream(text);
    double value = 0.0;
    while (stream >> value)
        numbers.push_back(value);
    return numbers;
}

// 17 significant digits bring a double back unchanged, so the model computes from the same inputs
// as the engine. The stream's default of 6 digits would lose far more than the 1e-12 tolerance
// allows.
std::string Exact(double value)
{
    std::ostringstream out;
    out.precision(17);
    out << value;
    return out.str();
}

TEST(VideoClockSource, AdvancesOnlyWhileRunning)
{
    VideoClockSource source;
    EXPECT_EQ(source.GetMode(), VideoClockSource::kRunning);
    EXPECT_EQ(source.GetTime(), 0.0);
    source.Advance(0.5);
    source.SetPaused();
    EXPECT_TRUE(source.IsPaused());
    source.Advance(10.0);
    source.SetRunning();
    source.Advance(0.25);
    // 0.5 + 0.25, with the 10.0 dropped because it came while paused. These values are exact in
    // binary, so plain equality holds.
    EXPECT_EQ(source.GetTime(), 0.75);
}

TEST(VideoRealtimeClock, RandomScriptsMatchTheModel)
{
    test::ScopedTestTimeManager time;
    ASSERT_NE(time.Get(), nullptr);
    const char* ops[] = {"start", "pause", "stop", "source", "settime", "rate", "resync", "flag"};
    for (uint32_t seed = 1; seed <= 6; ++seed)
    {
        SCOPED_TRACE(seed);
        // The distributions may yield other values under another standard library. That does no
        // harm, since the model is given the script that was actually run.
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> pick(0, 7);
        std::uniform_real_distribution<double> step(0.0, 0.75);
        VideoRealtimeClock clock;
        VideoClockSource source;
        std::ostringstream script;
        std::vector<double> engine;
        for (int i = 0; i < 120; ++i)
        {
            const std::string op = ops[pick(random)];
            time.now += step(random);
            // The source takes a random step of its own, attached or not, so its time differs from
            // the wall clock's and a mix-up of the two would show.
            source.SetTime(source.GetTime() + step(random));
            double argument = 0.0;
            if (op == "start")
                clock.Start();
            else if (op == "pause")
                clock.Pause();
            else if (op == "stop")
                clock.Stop();
            else if (op == "source")
            {
                argument = random() % 2;
                clock.SetSource(argument != 0 ? &source : nullptr);
            }
            else if (op == "settime")
            {
                // Whole quarters from 0 to 7.25: a step of 0.33 gives 13.2, floored to 13, which
                // becomes 3.25.
                argument = std::floor(step(random) * 40.0) / 4.0;
                clock.SetTime(argument);
            }
            else if (op == "rate")
            {
                // Rates of 0 and below too: set-time then does nothing.
                const double rates[] = {1.0, 2.0, 0.5, 0.0, -1.0, 1.5};
                argument = rates[random() % 6];
                clock.SetRate(argument);
            }
            else if (op == "resync")
            {
                argument = random() % 2;
                if (argument != 0)
                    clock.BeginResync();
                else
                    clock.EndResync();
            }
            else
                clock.FlagTimeSet();
            // One line per operation with four fields. Operations without an argument write 0,
            // which keeps the fields in place for the model.
            script << op << " " << Exact(argument) << " " << Exact(time.SecondsSinceStart()) << " " << Exact(source.GetTime()) << "\n";
            // Two readings per operation, own time first. The comparison below relies on this: an
            // even index is the own time, an odd one the source-based time, and i / 2 is the step.
            engine.push_back(clock.GetTime());
            engine.push_back(clock.GetSourceTime());
        }
        const std::vector<double> model = ParseNumbers(test::RunPythonFixture(kModel, {"clock"}, script.str()));
        // Must end the test on a mismatch, because the loop below indexes the model by the
        // engine's size.
        ASSERT_EQ(model.size(), engine.size());
        for (size_t i = 0; i < engine.size(); ++i)
        {
            ASSERT_NEAR(engine[i], model[i], 1e-12) << (i % 2 == 0 ? "own" : "source-based") << " time after step " << i / 2;
        }
    }
}

TEST(VideoRealtimeClock, RowsWorkedOutByHand)
{
    test::ScopedTestTimeManager time;
    ASSERT_NE(time.Get(), nullptr);
    {
        // Pause at a, resume at b: the same reading around the gap.
        VideoRealtimeClock clock;
        clock.Start();
        time.now += 2.0;
        const double before = clock.GetTime();
        EXPECT_NEAR(before, 2.0, 1e-12);
        clock.Pause();
        time.now += 30.0;
        EXPECT_NEAR(clock.GetTime(), before, 1e-12);
        clock.Start();
        EXPECT_NEAR(clock.GetTime(), before, 1e-12);
        time.now += 0.5;
        EXPECT_NEAR(clock.GetTime(), before + 0.5, 1e-12);
    }
    {
        // SetTime(5) at rate 2 reads 5 (2.5 s of wall-clock offset).
        VideoRealtimeClock clock;
        clock.SetRate(2.0);
        clock.Start();
        clock.SetTime(5.0);
        EXPECT_NEAR(clock.GetTime(), 5.0, 1e-12);
        // One wall-clock second at rate 2 adds 2, so 5 becomes 7.
        time.now += 1.0;
        EXPECT_NEAR(clock.GetTime(), 7.0, 1e-12);
    }
    {
        // Paused from stopped reads 0, and starts from 0.
        VideoRealtimeClock clock;
        time.now += 3.0;
        clock.Pause();
        EXPECT_EQ(clock.GetTime(), 0.0);
        time.now += 1.0;
        clock.Start();
        EXPECT_NEAR(clock.GetTime(), 0.0, 1e-12);
        clock.Stop();
        EXPECT_EQ(clock.GetTime(), 0.0) << "a stopped clock reads 0";
    }
    {
        // Rate 0 ignores set-time, and clears the pending flag all the same.
        VideoRealtimeClock clock;
        clock.Start();
        time.now += 1.0;
        clock.SetRate(0.0);
        clock.FlagTimeSet();
        clock.SetTime(9.0);
        EXPECT_FALSE(clock.IsTimeSetPending());
        // Back at rate 1 the clock shows the second that passed since Start. Had the set-time to 9
        // been taken, it would show here.
        clock.SetRate(1.0);
        EXPECT_NEAR(clock.GetTime(), 1.0, 1e-12);
    }
}

TEST(VideoRealtimeClock, WithoutATimeManagerItReadsZeroAndIgnoresItsOperations)
{
    TimeManager* previous = TimeManagerInstance();
    SetGameManagerByIndex(kManagerSlotTimeManager, nullptr);
    VideoRealtimeClock clock;
    clock.Start();
    clock.SetTime(4.0);
    EXPECT_EQ(clock.GetTime(), 0.0);
    clock.Pause();
    EXPECT_EQ(clock.GetTime(), 0.0);
    // The manager slot is global, so it has to be put back for the tests that follow. The checks
    // above are EXPECTs, which do not return early, so a failed one still reaches this line.
    SetGameManagerByIndex(kManagerSlotTimeManager, previous);
}

TEST(VideoClock, SourceAnchorsSkipThePausedIntervalAndFollowANewSource)
{
    test::ScopedTestTimeManager time;
    VideoRealtimeClock clock;
    VideoClockSource source;
    source.SetTime(10.0);
    clock.SetSource(&source);
    clock.Start();
    source.SetTime(12.0);
    EXPECT_NEAR(clock.GetSourceTime(), 2.0, 1e-12);
    clock.Pause();
    source.SetTime(20.0);
    EXPECT_NEAR(clock.GetSourceTime(), 2.0, 1e-12) << "paused: the pause time holds";
    clock.Start();
    // The source moved from 12 to 20 during the pause, so the start anchor moves by the same 8,
    // from 10 to 18, and 20 - 18 is still 2.
    EXPECT_NEAR(clock.GetSourceTime(), 2.0, 1e-12) << "the paused interval is skipped";
    // A new source while paused takes the pause time from it.
    clock.Pause();
    VideoClockSource other;
    other.SetTime(50.0);
    clock.SetSource(&other);
    // The anchor stays at 18 from the resume above. Only the pause time is replaced, by the new
    // source's 50, which gives 32.
    EXPECT_NEAR(clock.GetSourceTime(), 50.0 - 18.0, 1e-12);
    clock.SetSource(nullptr);
    clock.Start();
    EXPECT_EQ(clock.GetSourceTime(), 0.0) << "playing without a source";
}

TEST(VideoClock, DriftIsNotMeasuredWhileResyncingSeekingOrWithoutASource)
{
    test::ScopedTestTimeManager time;
    VideoRealtimeClock clock;
    VideoClockSource source;
    // A value no measurement here would produce, to show that a refused call leaves the output
    // untouched.
    double drift = 123.0;
    clock.Start();
    EXPECT_FALSE(clock.ComputeDrift(10.0, false, drift));
    clock.SetSource(&source);
    clock.BeginResync();
    EXPECT_FALSE(clock.ComputeDrift(10.0, false, drift));
    clock.EndResync();
    clock.FlagTimeSet();
    EXPECT_FALSE(clock.ComputeDrift(10.0, false, drift));
    EXPECT_EQ(drift, 123.0);
    // Starting again ends the pending set-time, so the drift can be measured from here on.
    clock.Start();
    source.SetTime(3.0);
    time.now += 1.0;
    EXPECT_TRUE(clock.ComputeDrift(10.0, false, drift));
    // Source-based time 3 less own time 1: a positive drift means the source is ahead.
    EXPECT_NEAR(drift, 2.0, 1e-12);
    source.SetTime(30.0);
    EXPECT_TRUE(clock.ComputeDrift(10.0, false, drift));
    // The source-based time of 30 is cut to the length 10 before the own time of 1 is taken off.
    EXPECT_NEAR(drift, 9.0, 1e-12) << "the reference is clamped to the length";
}

// The looping wraps over a grid of (reference, own, length) against the model: the clock is set
// so that its source-based time is ref and its own time own.
TEST(VideoClock, LoopingDriftWrapsAsTheModelSays)
{
    test::ScopedTestTimeManager time;
    std::ostringstream grid;
    std::vector<double> engine;
    const double lengths[] = {1.0, 4.0, 10.0};
    // Both times run below 0 and past the length, the reference beyond two lengths, so wraps in
    // both directions are met.
    for (double length : lengths)
        for (double ref = -1.0; ref <= 2.5 * length; ref += length / 8.0)
            for (double own = -0.5 * length; own <= 1.5 * length; own += length / 6.0)
            {
                VideoRealtimeClock clock;
                VideoClockSource source;
                source.SetTime(100.0);
                clock.SetSource(&source);
                clock.Start();
                // Source-based time: 100 - start = ref.
                clock.SetTime(ref);
                // Own time: now - wall start = own.
                const double wallOffset = clock.GetTime() - own;
                // Moving the wall clock back lowers the own time alone, as the source stays where
                // it is. With ref 2 and own -2 the offset is 4, and the clock goes from 2 to -2.
                time.now -= wallOffset;
                for (int looping = 0; looping < 2; ++looping)
                {
                    double drift = 0.0;
                    ASSERT_TRUE(clock.ComputeDrift(length, looping == 1, drift));
                    // The clock's actual readings are written, not ref and own. The shifts above
                    // can round, and near a wrap point a tiny difference could change the drift by
                    // a whole length.
                    grid << Exact(clock.GetSourceTime()) << " " << Exact(clock.GetTime()) << " " << Exact(length) << " " << looping << "\n";
                    engine.push_back(drift);
                }
                // The wall clock is shared by the whole grid, so the shift is undone before the
                // next clock is made.
                time.now += wallOffset;
            }
    const std::vector<double> model = ParseNumbers(test::RunPythonFixture(kModel, {"drift"}, grid.str()));
    ASSERT_EQ(model.size(), engine.size());
    for (size_t i = 0; i < engine.size(); ++i)
    {
        ASSERT_NEAR(engine[i], model[i], 1e-12) << "row " << i;
    }
}

TEST(VideoResync, GainAndTargetRows)
{
    const double rate = 30.0;
    // Seconds per frame, so that the rows can state their drifts in frames.
    const double frame = 1.0 / rate;
    struct Row
    {
        const char* name;
        double drift;
        double sourceTime;
        double length;
        bool looping;
        // The gain is passed by reference and carried from call to call, so a row gives its value
        // on both sides of the call.
        double gainBefore;
        bool seek;
        // Compared only in rows that expect a seek.
        double target;
        double gainAfter;
    };
    // The offset is the drift's size, at most 20 frames, times the gain, and is added for a
    // negative drift too: -10 frames from 2.0 gives 2 + 0.3333 * 0.5 = 2.1667. A positive
    // correction then multiplies the gain by 1.5. With looping, 9.9 + 0.1667 wraps to 0.0667, and
    // -0.5 + 0.1667 wraps to 9.6667.
    const Row rows[] = {
        {"exactly 5 frames: no seek, gain back to 0.5", 5.0 * frame, 2.0, 10.0, false, 1.125, false, 0.0, 0.5},
        {"-5 frames likewise", -5.0 * frame, 2.0, 10.0, false, 0.75, false, 0.0, 0.5},
        {"30 frames count as 20", 30.0 * frame, 2.0, 10.0, false, 0.5, true, 2.0 + 20.0 * frame * 0.5, 0.75},
        {"the second positive correction uses 0.75", 10.0 * frame, 2.0, 10.0, false, 0.75, true, 2.0 + 10.0 * frame * 0.75, 1.125},
        {"a negative drift resets the gain first", -10.0 * frame, 2.0, 10.0, false, 1.125, true, 2.0 + 10.0 * frame * 0.5, 0.5},
        {"looping past the end wraps", 10.0 * frame, 9.9, 10.0, true, 0.5, true, std::fmod(9.9 + 10.0 * frame * 0.5, 10.0), 0.75},
        {"looping below 0 wraps to the end", -10.0 * frame, -0.5, 10.0, true, 0.5, true, 10.0 + (-0.5 + 10.0 * frame * 0.5), 0.5},
        {"not looping, clamped to the length", 10.0 * frame, 9.9, 10.0, false, 0.5, true, 10.0, 0.75},
        {"not looping, clamped to 0", -10.0 * frame, -1.0, 10.0, false, 0.5, true, 0.0, 0.5},
    };
    for (const Row& row : rows)
    {
        double gain = row.gainBefore;
        // Outside the range of the expected targets, so a call that reports a seek without writing
        // its target fails the comparison.
        double target = -99.0;
        EXPECT_EQ(ComputeVideoResyncTarget(row.drift, row.sourceTime, rate, row.length, row.looping, gain, target), row.seek) << row.name;
        if (row.seek)
        {
            EXPECT_NEAR(target, row.target, 1e-12) << row.name;
        }
        EXPECT_NEAR(gain, row.gainAfter, 1e-12) << row.name;
    }
    // Two positive corrections in a row: 0.5 then 0.75.
    double gain = kVideoResyncBaseGain;
    double first = 0.0, second = 0.0;
    ASSERT_TRUE(ComputeVideoResyncTarget(8.0 * frame, 1.0, rate, 10.0, false, gain, first));
    // The same drift again, with the gain the first call left behind: 8 frames are 0.2667 s, so
    // the offset grows from 0.1333 to 0.2.
    ASSERT_TRUE(ComputeVideoResyncTarget(8.0 * frame, 1.0, rate, 10.0, false, gain, second));
    EXPECT_NEAR(first - 1.0, 8.0 * frame * 0.5, 1e-12);
    EXPECT_NEAR(second - 1.0, 8.0 * frame * 0.75, 1e-12);
    // No rate, or a drift that is not a number: nothing to correct.
    gain = 2.0;
    EXPECT_FALSE(ComputeVideoResyncTarget(1.0, 0.0, 0.0, 10.0, false, gain, first));
    EXPECT_FALSE(ComputeVideoResyncTarget(std::nan(""), 0.0, 30.0, 0.0, true, gain, first));
    // The gain falls from 2.0 to its base value although no seek was asked for.
    EXPECT_EQ(gain, 0.5);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
