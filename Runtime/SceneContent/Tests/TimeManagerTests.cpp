#include "Runtime/SceneContent/GameManagers/TimeManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/SceneContent/GameManagers/DelayedCallManager.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A clock the test moves by hand; every read may also advance it by a step, and a sleep
// advances it by the time slept.
struct TestClock
{
    double now = 0.0;
    double stepPerRead = 0.0;
    int reads = 0;
    std::vector<double> sleeps;

    static double Read(void* userData)
    {
        TestClock& clock = *static_cast<TestClock*>(userData);
        ++clock.reads;
        const double value = clock.now;
        clock.now += clock.stepPerRead;
        return value;
    }
    static void Sleep(double seconds, void* userData)
    {
        TestClock& clock = *static_cast<TestClock*>(userData);
        clock.sleeps.push_back(seconds);
        clock.now += seconds;
    }
};

class TimeManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        time = static_cast<TimeManager*>(ProduceObject(TimeManager::GetStaticTypeRecord(), TimeManager::GetStaticTypeRecord(), 0,
                                                       kMemBaseObject, CreationMode::kRegister));
        TimeManagerClock source;
        source.now = &TestClock::Read;
        source.sleep = &TestClock::Sleep;
        source.userData = &clock;
        time->SetClock(source);
        time->ResetTime(true);
    }
    void TearDown() override
    {
        if (GetGameManagerByIndexUnchecked(kManagerSlotTimeManager) == time)
            SetGameManagerByIndex(kManagerSlotTimeManager, nullptr);
        Object::Delete(time);
    }

    // One frame at the given wall-clock time; answers the fixed steps it granted, each as the
    // active time seen inside the step.
    std::vector<double> Frame(double wallClock)
    {
        clock.now = wallClock;
        time->Update();
        std::vector<double> steps;
        while (time->StepFixedTime())
        {
            EXPECT_TRUE(time->IsInFixedStep());
            EXPECT_EQ(time->GetDeltaTime(), time->GetFixedDeltaTime());
            steps.push_back(time->GetCurrentTime());
        }
        EXPECT_FALSE(time->IsInFixedStep());
        EXPECT_EQ(time->GetCurrentTime(), time->GetDynamicTime().currentTime);
        return steps;
    }

    TestClock clock;
    TimeManager* time = nullptr;
};

void ExpectSteps(const std::vector<double>& steps, const std::vector<double>& expected)
{
    ASSERT_EQ(steps.size(), expected.size());
    for (size_t i = 0; i < steps.size(); ++i)
        // Fixed steps add the 32-bit fixed delta time.
        EXPECT_NEAR(steps[i], expected[i], 1e-6) << "step " << i;
}

// A layout stored before two of the settings existed.
struct OlderTimeLayout
{
    float fixed = 0.1f;
    float scale = 4.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(fixed, "Fixed Timestep");
        transfer.Transfer(scale, "m_TimeScale");
    }
};

void ExpectSameRecord(const TimeRecord& a, const TimeRecord& b)
{
    EXPECT_EQ(a.currentTime, b.currentTime);
    EXPECT_EQ(a.lastTime, b.lastTime);
    EXPECT_EQ(a.unscaledTime, b.unscaledTime);
    EXPECT_EQ(a.deltaTime, b.deltaTime);
    EXPECT_EQ(a.unscaledDeltaTime, b.unscaledDeltaTime);
    EXPECT_EQ(a.smoothDeltaTime, b.smoothDeltaTime);
    EXPECT_EQ(a.smoothingWeight, b.smoothingWeight);
    EXPECT_EQ(a.inverseDeltaTime, b.inverseDeltaTime);
}

std::vector<uint8_t> AsVector(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

TEST_F(TimeManagerTest, FirstFrameOnlyClearsItsFlagAndTheFirstFixedStepRunsAtZero)
{
    ExpectSteps(Frame(0.5), {0.0});
    EXPECT_EQ(time->GetCurrentTime(), 0.0);
    EXPECT_EQ(time->GetFrameCount(), 1);
    // The frame after the reset still advances by 0.02 (first frame after a pause change).
    ExpectSteps(Frame(0.6), {0.02});
    EXPECT_NEAR(time->GetCurrentTime(), 0.02, 1e-9);
}

// With fixed steps of 0.02, a frame that moves time by 0.05 runs two steps; the 0.01 left
// over carries into the next frame.
TEST_F(TimeManagerTest, FixedStepsFollowGameTimeAndCarryTheRemainder)
{
    Frame(0.0);
    ExpectSteps(Frame(0.0), {0.02}); // game time 0.02; the wall clock now reads game time - 0.02
    ExpectSteps(Frame(0.05), {0.04, 0.06});
    EXPECT_NEAR(time->GetCurrentTime(), 0.07, 1e-9);
    ExpectSteps(Frame(0.06), {0.08});
}

TEST_F(TimeManagerTest, TimeScaleZeroStopsGameTimeButNotRealTime)
{
    time->SetTimeScale(0.0f);
    EXPECT_EQ(Frame(1.0).size(), 1u); // the step granted after the reset
    const float fixedUnscaled = time->GetFixedTime().unscaledDeltaTime;
    for (double wall : {1.1, 1.3, 2.0})
    {
        EXPECT_TRUE(Frame(wall).empty());
        EXPECT_EQ(time->GetCurrentTime(), 0.0);
        EXPECT_EQ(time->GetDeltaTime(), 0.0f);
        EXPECT_EQ(time->GetActiveTime().inverseDeltaTime, 1.0f);
    }
    EXPECT_NEAR(time->GetActiveTime().unscaledTime, 2.0, 1e-9);
    EXPECT_EQ(time->GetFixedTime().unscaledDeltaTime, fixedUnscaled);
}

TEST_F(TimeManagerTest, TimeScaleOneFollowsTheWallClockExactly)
{
    Frame(10.0);
    Frame(10.1); // 0.02 after the reset's pause flag; zero time now 10.08
    for (double wall : {10.2, 10.35, 10.5, 10.75, 11.0})
    {
        Frame(wall);
        EXPECT_NEAR(time->GetCurrentTime(), wall - (10.1 - 0.02), 1e-9) << wall;
    }
}

TEST_F(TimeManagerTest, AFrameNeverAdvancesMoreThanTheMaximumDeltaTimesTheScale)
{
    time->SetTimeScale(2.0f);
    Frame(0.0);
    Frame(0.0);
    const double before = time->GetCurrentTime();
    Frame(5.0);
    EXPECT_NEAR(time->GetCurrentTime() - before, static_cast<double>(time->GetMaximumDeltaTime() * 2.0f), 1e-6);
    // No wall time at all still moves game time by 1e-5 x scale.
    const double stalled = time->GetCurrentTime();
    Frame(5.0);
    EXPECT_NEAR(time->GetCurrentTime() - stalled, 2e-5, 1e-9);
}

TEST_F(TimeManagerTest, CaptureFrameRateAdvancesByExactSteps)
{
    time->SetCaptureFrameRate(25);
    time->SetTimeScale(0.5f);
    for (int frame = 1; frame <= 4; ++frame)
    {
        Frame(100.0 * frame);
        EXPECT_NEAR(time->GetCurrentTime(), 0.02 * frame, 1e-6);
    }
}

TEST_F(TimeManagerTest, SmoothingStartsFromTheFirstDelta)
{
    Frame(0.0);
    Frame(0.0);
    EXPECT_FLOAT_EQ(time->GetActiveTime().smoothDeltaTime, 0.02f);
    // That frame was the first after the reset's pause flag: the weight starts again.
    Frame(0.1);
    EXPECT_NEAR(time->GetActiveTime().smoothDeltaTime, 0.1f, 1e-6f);
    Frame(0.15);
    const float k = 0.2f / 0.36f;
    EXPECT_NEAR(time->GetActiveTime().smoothDeltaTime, 0.05f * k + 0.1f * (1.0f - k), 1e-6f);
}

TEST_F(TimeManagerTest, PauseChangesAndLevelLoadsRestartTheFrameClock)
{
    Frame(0.0);
    Frame(0.0);
    Frame(0.5);
    const double atPause = time->GetCurrentTime();
    time->NotifyPauseChanged(true);
    Frame(60.0);
    EXPECT_NEAR(time->GetCurrentTime() - atPause, 0.02, 1e-9);

    time->DidFinishLoadingLevel();
    EXPECT_NEAR(time->GetTimeSinceLevelLoad(), 0.0, 1e-9);
    Frame(61.0); // first frame after the load: only its flag changes
    Frame(62.0); // then 0.02
    EXPECT_NEAR(time->GetTimeSinceLevelLoad(), 0.02, 1e-9);
}

TEST_F(TimeManagerTest, SettersClampAndRefuse)
{
    test::ExpectedLogRecords expected({"Time.timeScale is out of range. Needs to be between 0 and 100."});
    struct Case
    {
        float fixed;
        float expectedFixed;
    };
    for (const Case& c : {Case{0.0f, 0.0001f}, Case{20.0f, 10.0f}, Case{0.05f, 0.05f}, Case{-3.0f, 0.0001f}})
    {
        time->SetFixedDeltaTime(c.fixed);
        EXPECT_EQ(time->GetFixedDeltaTime(), c.expectedFixed);
        EXPECT_GE(time->GetMaximumDeltaTime(), c.expectedFixed);
        EXPECT_EQ(time->GetFixedTime().inverseDeltaTime, 1.0f / c.expectedFixed);
    }
    time->SetFixedDeltaTime(0.5f);
    time->SetMaximumDeltaTime(0.1f);
    EXPECT_EQ(time->GetMaximumDeltaTime(), 0.5f);
    time->SetMaximumParticleDeltaTime(0.01f);
    EXPECT_EQ(time->GetMaximumParticleDeltaTime(), 0.5f);

    time->SetTimeScale(3.0f);
    for (float bad : {150.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        test::LogCapture capture;
        time->SetTimeScale(bad);
        EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Time.timeScale is out of range. Needs to be between 0 and 100."});
        EXPECT_EQ(time->GetTimeScale(), 3.0f);
    }
    time->SetTimeScale(100.0f);
    EXPECT_EQ(time->GetTimeScale(), 100.0f);
}

TEST_F(TimeManagerTest, ConsistencyAndDefaults)
{
    time->Reset();
    EXPECT_EQ(time->GetFixedDeltaTime(), 0.02f);
    EXPECT_EQ(time->GetMaximumDeltaTime(), 1.0f / 3.0f);
    EXPECT_EQ(time->GetTimeScale(), 1.0f);
    EXPECT_EQ(time->GetMaximumParticleDeltaTime(), 0.03f);

    // A stored fixed step of 30 s is clamped, and the maxima follow it.
    const dynamic_array<uint8_t> stored = test::HandWrittenBytes().Float(30.0f).Float(0.1f).Float(1.0f).Float(0.01f).ToArray();
    test::ReadObjectBytes(stored, *time);
    time->CheckConsistency();
    EXPECT_EQ(time->GetFixedDeltaTime(), 10.0f);
    EXPECT_EQ(time->GetMaximumDeltaTime(), 10.0f);
    EXPECT_EQ(time->GetMaximumParticleDeltaTime(), 10.0f);
}

// The stored fields, four floats in their order, in both byte orders and through the type
// tree; a field missing from the stored tree keeps its value.
TEST_F(TimeManagerTest, StoredSettingsInEveryTransferKind)
{
    const dynamic_array<uint8_t> expected = test::HandWrittenBytes().Float(0.05f).Float(0.5f).Float(2.0f).Float(0.06f).ToArray();
    time->SetFixedDeltaTime(0.05f);
    time->SetMaximumDeltaTime(0.5f);
    time->SetTimeScale(2.0f);
    time->SetMaximumParticleDeltaTime(0.06f);
    EXPECT_EQ(AsVector(test::WriteObjectBytes(*time)), AsVector(expected));

    TypeTree tree;
    test::BuildObjectTypeTree(*time, tree);
    for (bool bigEndian : {false, true})
    {
        TimeManager* read = static_cast<TimeManager*>(ProduceObject(TimeManager::GetStaticTypeRecord(), TimeManager::GetStaticTypeRecord(),
                                                                    0, kMemBaseObject, CreationMode::kRegister));
        const dynamic_array<uint8_t> bytes = test::HandWrittenBytes(bigEndian).Float(0.05f).Float(0.5f).Float(2.0f).Float(0.06f).ToArray();
        EXPECT_NE(test::ReadObjectWithStoredTree(tree, bytes, *read, bigEndian ? kTransferOptionSwapEndianess : kTransferOptionNone),
                  ~uint64_t(0));
        EXPECT_EQ(read->GetFixedDeltaTime(), 0.05f);
        EXPECT_EQ(read->GetMaximumDeltaTime(), 0.5f);
        EXPECT_EQ(read->GetTimeScale(), 2.0f);
        EXPECT_EQ(read->GetMaximumParticleDeltaTime(), 0.06f);
        Object::Delete(read);
    }

    OlderTimeLayout old;
    test::StoredLayoutImage<OlderTimeLayout> image(old, "TimeManager");
    time->Reset();
    ASSERT_NE(test::ReadObjectWithStoredTree(image.tree, image.bytes, *time), ~uint64_t(0));
    EXPECT_EQ(time->GetFixedDeltaTime(), 0.1f);
    EXPECT_EQ(time->GetTimeScale(), 4.0f);
    EXPECT_EQ(time->GetMaximumDeltaTime(), 1.0f / 3.0f);
}

TEST_F(TimeManagerTest, StateSnapshotLayoutAndRoundTrip)
{
    Frame(0.0);
    Frame(0.0);
    Frame(0.07);
    time->SetCaptureFrameRate(30);
    time->SetTimeScale(1.5f);

    dynamic_array<uint8_t> bytes;
    {
        MemoryStreamCacheWriter cache(bytes);
        BlockCacheWriter writer;
        writer.InitWrite(cache);
        time->WriteStateSnapshot(writer);
        writer.CompleteWriting();
    }
    ASSERT_EQ(bytes.size(), TimeManager::kStateSnapshotSize);
    auto at = [&bytes](size_t offset, auto value) {
        std::memcpy(&value, bytes.data() + offset, sizeof(value));
        return value;
    };
    // The offsets of the record, field by field.
    EXPECT_EQ(bytes[0], 0);                                          // first frame
    EXPECT_EQ(bytes[1], 0);                                          // first frame after pause
    EXPECT_EQ(bytes[2], 0);                                          // first fixed step
    EXPECT_EQ(at(3, int32_t()), 3);                                  // frame count
    EXPECT_EQ(at(7, int32_t()), 3);                                  // rendered frame count
    EXPECT_EQ(at(15, int32_t()), 30);                                // capture frame rate
    EXPECT_EQ(at(27, double()), 0.0);                                // real-time start
    EXPECT_EQ(at(43, uint8_t()), 0);                                 // time frozen
    EXPECT_EQ(at(45, float()), 1.5f);                                // time scale
    EXPECT_EQ(at(49, float()), 1.0f / 3.0f);                         // maximum delta
    EXPECT_EQ(at(53, float()), 0.03f);                               // maximum particle delta
    EXPECT_EQ(at(65, double()), time->GetDynamicTime().currentTime); // dynamic current time
    EXPECT_EQ(at(65 + 44 + 24, float()), time->GetFixedDeltaTime()); // fixed record's delta time

    TimeManager* copy = static_cast<TimeManager*>(
        ProduceObject(TimeManager::GetStaticTypeRecord(), TimeManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    {
        MemoryStreamCacheReader cache(bytes);
        BlockCacheReader reader;
        reader.InitRead(cache, 0, bytes.size());
        copy->ReadStateSnapshot(reader);
        EXPECT_EQ(reader.EndReading(), TimeManager::kStateSnapshotSize);
    }
    EXPECT_EQ(copy->GetFrameCount(), 3);
    EXPECT_EQ(copy->GetTimeScale(), 1.5f);
    EXPECT_EQ(copy->GetCaptureFrameRate(), 30);
    ExpectSameRecord(copy->GetDynamicTime(), time->GetDynamicTime());
    ExpectSameRecord(copy->GetFixedTime(), time->GetFixedTime());
    ExpectSameRecord(copy->GetActiveTime(), time->GetActiveTime());
    Object::Delete(copy);
}

// At 60 frames per second: the limiter sleeps for the rest of the frame and keeps the cadence
// of frame starts, whatever the wake-up time.
TEST_F(TimeManagerTest, LimiterKeepsTheCadence)
{
    const double frameTime = 1.0 / 60.0 - 0.0001;
    clock.now = 1.0;
    time->LimitFrameRate(0.0f); // records the start
    EXPECT_EQ(time->GetLastFrameStart(), 1.0);
    clock.stepPerRead = 1e-6;
    for (int frame = 1; frame <= 5; ++frame)
    {
        clock.now += 0.004; // the frame's own work
        time->LimitFrameRate(60.0f);
        EXPECT_NEAR(time->GetLastFrameStart(), 1.0 + frame * frameTime, 1e-9);
        ASSERT_EQ(clock.sleeps.size(), static_cast<size_t>(frame));
        EXPECT_LE(clock.sleeps.back(), frameTime);
    }
    // A frame longer than the frame time starts the next one at once, without a sleep.
    clock.now += 0.05;
    time->LimitFrameRate(60.0f);
    EXPECT_EQ(clock.sleeps.size(), 5u);
}

// A recorded start ahead of the clock never makes the limiter sleep longer than one frame.
TEST_F(TimeManagerTest, LimiterSleepsAtMostOneFrame)
{
    const double frameTime = 1.0 / 60.0 - 0.0001;
    clock.now = 1.0;
    time->LimitFrameRate(0.0f);
    clock.now = 0.9;
    clock.stepPerRead = 1e-6;
    time->LimitFrameRate(60.0f);
    ASSERT_EQ(clock.sleeps.size(), 1u);
    EXPECT_EQ(clock.sleeps[0], frameTime);
    EXPECT_NEAR(time->GetLastFrameStart(), 1.0 + frameTime, 1e-12);
}

TEST_F(TimeManagerTest, LimiterReturnsWhenTheClockStalls)
{
    clock.now = 2.0;
    time->LimitFrameRate(0.0f);
    clock.now = 2.001;
    // The sleep does not move this clock and reads never do: the spin must give up.
    TimeManagerClock stalled;
    stalled.now = &TestClock::Read;
    stalled.sleep = [](double, void*) {};
    stalled.userData = &clock;
    time->SetClock(stalled);
    time->LimitFrameRate(30.0f);
    EXPECT_EQ(time->GetLastFrameStart(), 2.001);
    EXPECT_GE(clock.reads, 1000);
    EXPECT_LT(clock.reads, 3000);
}

TEST_F(TimeManagerTest, DelayedCallsReadTheManagerOfSlotSeven)
{
    // The delayed calls read the manager of slot 7 (other tests of this program stand in for
    // the clock and restore it).
    TimeManager::InitializeClass();
    SetGameManagerByIndex(kManagerSlotTimeManager, time);
    EXPECT_EQ(TimeManagerInstance(), time);
    Frame(0.0);
    Frame(0.0);
    const DelayedCallClock read = GetDelayedCallClock();
    EXPECT_EQ(read.frameCount, 2);
    EXPECT_EQ(read.frameTime, time->GetDynamicTime().currentTime);
    EXPECT_EQ(read.fixedTime, time->GetFixedTime().currentTime);
    EXPECT_EQ(read.currentTime, time->GetCurrentTime());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
