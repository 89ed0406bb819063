/*
 * Starts real threads through Thread objects and checks what those objects report before, during
 * and after a run: running and quit flags, result, handle and priority. A test usually passes a
 * small probe struct as user data; the thread body records what it sees there, and the test reads
 * it after Join or polls with WaitUntil. Plain probe fields are either set before Start or read
 * after Join, and the fields both sides touch during a run are atomic. The later tests cover the
 * static helpers for target priority and sleep intervals, and then the identity of the main
 * thread.
 */
#include "Foundation/Threads/Thread.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>

#include "Foundation/Threads/MainThread.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Waits for a condition that another thread brings about; fails the test instead of
// hanging when it never comes.
template<class Condition>
bool WaitUntil(Condition condition)
{
    // 20000 sleeps of 0.5 ms add up to at least 10 seconds before the wait gives up.
    for (int i = 0; i < 20000; ++i)
    {
        if (condition())
            return true;
        Thread::SleepSeconds(0.0005);
    }
    // One more look after the last sleep, so a condition met during that sleep still counts.
    return condition();
}

// Hands its argument back, so a test can compare GetResult with the very pointer it gave to Start.
void* ReturnUserData(void* userData) { return userData; }

// Shared by a test and LoopUntilQuitOrRelease, so it must outlive the run. The three observation
// flags start at the opposite of what the tests expect: a body that never wrote them fails the
// checks instead of passing by default.
struct LoopState
{
    // Must be set before Start, because the body dereferences it at once.
    Thread* thread = nullptr;
    std::atomic<bool> release{false};
    std::atomic<bool> sawRunning{false};
    std::atomic<bool> quitAtStart{true};
    std::atomic<bool> isMainThread{true};
};

// Runs until its owner asks it to quit or releases it.
void* LoopUntilQuitOrRelease(void* userData)
{
    LoopState* state = static_cast<LoopState*>(userData);
    state->sawRunning.store(state->thread->IsRunning());
    // Read once on entry, before the loop, so it tells whether a flag from an earlier run was
    // still set when this run began.
    state->quitAtStart.store(state->thread->IsQuitRequested());
    state->isMainThread.store(CurrentThreadIsMainThread());
    // Either flag ends the loop. Without one of them the body runs on, and a plain Join would not
    // return.
    while (!state->thread->IsQuitRequested() && !state->release.load())
        Thread::SleepSeconds(0);
    // Returning the state gives each run its own result, which lets tests tell which run a Thread
    // object remembers.
    return state;
}

TEST(Thread, DefaultThreadIsIdleAndJoiningItDoesNothing)
{
    test::LogCapture capture;
    Thread thread;
    EXPECT_EQ(thread.GetPriority(), Thread::kNormalPriority);
    EXPECT_EQ(thread.GetTemporaryAllocatorSize(), 64u * 1024u);
    EXPECT_EQ(thread.GetName(), nullptr);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.IsQuitRequested());
    EXPECT_EQ(thread.GetPlatformThread().handle, pthread_t(0));
    thread.Join();
    // A quit request made through Join has no running thread to reach here, so the flag must still
    // be clear afterwards.
    thread.Join(true);
    EXPECT_FALSE(thread.IsQuitRequested());
    EXPECT_TRUE(capture.Records().empty());
}

TEST(Thread, RunsEntryWithUserDataAndKeepsItsResult)
{
    Thread thread;
    int payload = 0;
    thread.Start(&ReturnUserData, &payload);
    thread.Join();
    EXPECT_EQ(thread.GetResult(), &payload);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.GetPlatformThread().handle, pthread_t(0));
}

TEST(Thread, RunningFlagIsSetForBodyAndClearsWhenEntryReturns)
{
    Thread thread;
    LoopState state;
    state.thread = &thread;
    thread.Start(&LoopUntilQuitOrRelease, &state);
    // Checked without any waiting, so the flag has to be set by the time Start returns, not at
    // some later moment by the new thread. The body cannot have finished yet, as nothing has
    // released it.
    EXPECT_TRUE(thread.IsRunning());
    state.release.store(true);
    // Cleared by the thread itself, before anyone joins it.
    EXPECT_TRUE(WaitUntil([&] { return !thread.IsRunning(); }));
    thread.Join();
    EXPECT_TRUE(state.sawRunning.load());
    EXPECT_FALSE(state.isMainThread.load());
}

// Join(true) sets the quit flag only if the body is still running. The first case joins a spinning
// loop, which ends through that flag. In the second the body has already returned, so the flag
// stays clear. The plain join has to release the loop first, or it would wait forever.
TEST(Thread, JoinSetsQuitFlagOnlyWhenAskedAndStillRunning)
{
    struct Case
    {
        const char* what;
        bool requestQuit;
        bool finishBeforeJoin;
        bool expectQuitFlag;
    };
    const Case cases[] = {
        {"quit request on a running loop", true, false, true},
        {"quit request after the body returned", true, true, false},
        {"plain join", false, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Thread thread;
        LoopState state;
        state.thread = &thread;
        thread.Start(&LoopUntilQuitOrRelease, &state);
        if (c.finishBeforeJoin)
        {
            state.release.store(true);
            ASSERT_TRUE(WaitUntil([&] { return !thread.IsRunning(); }));
        }
        // A running loop that is not released ends only through the quit flag.
        thread.Join(c.requestQuit);
        EXPECT_EQ(thread.IsQuitRequested(), c.expectQuitFlag);
        EXPECT_FALSE(thread.IsRunning());
        // The result is kept whether the body ended through the quit flag or through its release.
        EXPECT_EQ(thread.GetResult(), &state);
    }
}

TEST(Thread, RequestQuitIsSeenByLoopAndRestartClearsIt)
{
    Thread thread;
    LoopState first;
    first.thread = &thread;
    thread.Start(&LoopUntilQuitOrRelease, &first);
    // This may land before or after the body's first look at the flag, so first.quitAtStart is not
    // checked.
    thread.RequestQuit();
    thread.Join();
    // The request outlives the join; it is the next Start that clears it.
    EXPECT_TRUE(thread.IsQuitRequested());

    LoopState second;
    second.thread = &thread;
    thread.Start(&LoopUntilQuitOrRelease, &second);
    second.release.store(true);
    thread.Join();
    // The release alone would end the second loop, so this value is what shows that the old
    // request was gone when the body began.
    EXPECT_FALSE(second.quitAtStart.load());
    EXPECT_EQ(thread.GetResult(), &second);
}

// The second Start must not replace the running thread. It logs a message naming the thread, and
// the result after Join is the first run's state, not the address of other.
TEST(Thread, StartingAgainBeforeJoinIsRefusedAndFirstRunStillJoins)
{
    test::LogCapture capture;
    Thread thread;
    thread.SetName("Twice");
    LoopState state;
    state.thread = &thread;
    thread.Start(&LoopUntilQuitOrRelease, &state);
    int other = 0;
    thread.Start(&ReturnUserData, &other);
    EXPECT_TRUE(capture.Contains("'Twice'"));
    state.release.store(true);
    thread.Join();
    EXPECT_EQ(thread.GetResult(), &state);
}

struct StackProbe
{
    size_t stackSize = 0;
};

// Runs on the thread being measured, since it asks for the attributes of pthread_self(). If the
// query fails, stackSize stays 0 and the size checks in the test fail.
void* MeasureStack(void* userData)
{
    pthread_attr_t attribute;
    if (pthread_getattr_np(pthread_self(), &attribute) == 0)
    {
        size_t size = 0;
        pthread_attr_getstacksize(&attribute, &size);
        static_cast<StackProbe*>(userData)->stackSize = size;
        pthread_attr_destroy(&attribute);
    }
    return nullptr;
}

TEST(Thread, StackSizeZeroUsesSystemDefaultAndOtherSizesAreApplied)
{
    pthread_attr_t defaults;
    ASSERT_EQ(pthread_getattr_default_np(&defaults), 0);
    size_t defaultSize = 0;
    pthread_attr_getstacksize(&defaults, &defaultSize);
    pthread_attr_destroy(&defaults);

    // Sanitizers may add room of their own to a requested stack, never take any away.
    constexpr size_t kRequested = 384 * 1024;
    // The default must exceed twice the request, here 768 KiB, so that a requested stack with some
    // room added can still be told from a default one.
    ASSERT_GT(defaultSize, 2 * kRequested);
    StackProbe defaultProbe;
    StackProbe requestedProbe;
    Thread thread;
    thread.Start(&MeasureStack, &defaultProbe, 0);
    thread.Join();
    thread.Start(&MeasureStack, &requestedProbe, kRequested);
    thread.Join();
    EXPECT_EQ(defaultProbe.stackSize, defaultSize);
    EXPECT_GE(requestedProbe.stackSize, kRequested);
    // Staying below the default shows that the request was applied; a stack that ignored it would
    // pass the lower bound alone.
    EXPECT_LT(requestedProbe.stackSize, defaultSize);
}

TEST(Thread, FailedCreationIsLoggedAndLeavesThreadIdle)
{
    test::LogCapture capture;
    Thread thread;
    thread.SetName("Unstartable");
    int payload = 0;
    // No address space holds a stack this large.
    thread.Start(&ReturnUserData, &payload, size_t(1) << 60);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.GetPlatformThread().handle, pthread_t(0));
    EXPECT_TRUE(capture.Contains("Failed to create thread 'Unstartable'"));
    thread.Join();
    // With no thread created, Join has nothing to wait for and the result is null, not the
    // payload.
    EXPECT_EQ(thread.GetResult(), nullptr);
}

struct SelfJoin
{
    Thread* thread = nullptr;
};

// Calls Join from inside the thread that is to be joined. The call has to come back with an error,
// or the body would never return.
void* JoinItself(void* userData)
{
    static_cast<SelfJoin*>(userData)->thread->Join();
    return userData;
}

TEST(Thread, JoiningItselfIsLoggedAndOwnerCanStillJoin)
{
    test::LogCapture capture;
    Thread thread;
    thread.SetName("Selfish");
    SelfJoin selfJoin;
    selfJoin.thread = &thread;
    thread.Start(&JoinItself, &selfJoin);
    // Once the body has ended, the refused join is over and its messages have been logged.
    ASSERT_TRUE(WaitUntil([&] { return !thread.IsRunning(); }));
    // The handle survives the refused self-join, so this join really waits for the thread.
    EXPECT_NE(thread.GetPlatformThread().handle, pthread_t(0));
    thread.Join();
    EXPECT_EQ(thread.GetPlatformThread().handle, pthread_t(0));
    EXPECT_EQ(thread.GetResult(), &selfJoin);

    EXPECT_TRUE(capture.Contains("***Thread 'Selfish' tried to join itself!***"));
    char joinError[64];
    // EDEADLK is what pthread_join reports when a thread tries to join itself.
    snprintf(joinError, sizeof(joinError), "Error joining threads: %d", EDEADLK);
    EXPECT_TRUE(capture.Contains(joinError));
    for (const test::CapturedRecord& record : capture.Records())
        EXPECT_EQ(record.type, kLogTypeError);
}

struct PriorityProbe
{
    std::atomic<bool> release{false};
};

// Looks at nothing but the release flag. It keeps the thread alive while the test changes
// priorities, so the handle stays valid for pthread_getschedparam.
void* WaitForRelease(void* userData)
{
    PriorityProbe* probe = static_cast<PriorityProbe*>(userData);
    while (!probe->release.load())
        Thread::SleepSeconds(0);
    return nullptr;
}

// Under the ordinary time-sharing policy the range is 0..0, so no class moves the thread.
TEST(Thread, PriorityChangesAreStoredAndLeaveTimeSharingThreadAtZero)
{
    Thread thread;
    // Set before Start: the class is stored in the object even though there is no thread to apply
    // it to.
    thread.ChangePriority(Thread::kLowPriority);
    EXPECT_EQ(thread.GetPriority(), Thread::kLowPriority);
    PriorityProbe probe;
    thread.Start(&WaitForRelease, &probe);
    for (int32_t priorityClass : {1, 4, 5, 2, 3})
    {
        thread.ChangePriority(static_cast<Thread::PriorityClass>(priorityClass));
        EXPECT_EQ(thread.GetPriority(), priorityClass);
        int policy = 0;
        sched_param parameters{};
        ASSERT_EQ(pthread_getschedparam(thread.GetPlatformThread().handle, &policy, &parameters), 0);
        // Under another policy the native priority may differ from 0, so there only the stored
        // class is checked.
        if (policy == SCHED_OTHER)
        {
            EXPECT_EQ(parameters.sched_priority, 0);
        }
    }
    probe.release.store(true);
    thread.Join();
}

// Class 1 lies halfway from the minimum to the base: (40 - 10) / 2 + 10 = 25. The result is not
// clamped, so a base of 5 gives 8, below the range. Class 2 takes the current priority at creation
// and the base later; 4 and 5 give the maximum. Class 3 and values outside the table give the
// minimum.
TEST(PlatformThread, TargetPriorityFollowsClassTable)
{
    struct Case
    {
        int32_t priorityClass;
        int32_t basePriority;
        bool atCreation;
        int expected;
    };
    // Range 10..50, current priority 30.
    const Case cases[] = {
        // clang-format off
        {0, 40, true, 10},  {3, 40, false, 10}, {-1, 40, true, 10}, {9, 40, true, 10},
        {1, 40, true, 25},  {1, 15, false, 12}, {1, 5, true, 8}, // (5 - 10) / 2 rounds toward zero
        // clang-format on
        {2, 40, true, 30},
        {2, 40, false, 40},
        {4, 40, true, 50},
        {5, 40, false, 50},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "class " << c.priorityClass << " base " << c.basePriority);
        EXPECT_EQ(PlatformThread::TargetPriority(c.priorityClass, c.basePriority, 30, 10, 50, c.atCreation), c.expected);
    }
}

// Digits below a microsecond are dropped: 0.0000015 s becomes 1000 ns. Negative times round the
// seconds down so that the nanoseconds stay in 0..999999999: -1.25 is -2 s plus 750000000 ns.
TEST(Thread, SleepIntervalHasMicrosecondResolutionAndFloorsNegativeTimes)
{
    struct Case
    {
        double seconds;
        long wholeSeconds;
        long nanoseconds;
    };
    const Case cases[] = {
        {0.0, 0, 0},         {0.0000015, 0, 1000}, {0.0000009, 0, 0},     {0.25, 0, 250000000},
        {1.5, 1, 500000000}, {3.0000019, 3, 1000}, {-0.5, -1, 500000000}, {-1.25, -2, 750000000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.seconds);
        const timespec interval = Thread::SleepInterval(c.seconds);
        EXPECT_EQ(interval.tv_sec, c.wholeSeconds);
        EXPECT_EQ(interval.tv_nsec, c.nanoseconds);
    }
}

// Besides NaN and infinity this covers finite values whose seconds fit no integer type. Each gives
// one message and a zero interval.
TEST(Thread, SleepIntervalOfImpossibleTimeIsLoggedAndZero)
{
    for (double seconds : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1.0e300, -1.0e300})
    {
        SCOPED_TRACE(seconds);
        test::LogCapture capture;
        const timespec interval = Thread::SleepInterval(seconds);
        EXPECT_EQ(interval.tv_sec, 0);
        EXPECT_EQ(interval.tv_nsec, 0);
        EXPECT_EQ(capture.Records().size(), 1u);
    }
}

TEST(Thread, SleepSecondsReturnsForZeroAndNegativeTimes)
{
    Thread::SleepSeconds(0);
    // As an interval this is -1 s plus 500000000 ns; it must not turn into a long wait. The test
    // passes simply by returning.
    Thread::SleepSeconds(-0.5);
    Thread::SleepSeconds(0.000001);
}

TEST(MainThread, OnlyTheRecordedThreadIsTheMainThread)
{
    // The test program records its main thread before the tests run.
    ASSERT_TRUE(IsMainThreadRecorded());
    EXPECT_TRUE(CurrentThreadIsMainThread());
    EXPECT_TRUE(Thread::EqualIds(GetMainThreadId(), Thread::CurrentId()));

    Thread thread;
    LoopState state;
    state.thread = &thread;
    // Released before Start, so the body records its observations and leaves at the first loop
    // check.
    state.release.store(true);
    thread.Start(&LoopUntilQuitOrRelease, &state);
    thread.Join();
    EXPECT_FALSE(state.isMainThread.load());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
