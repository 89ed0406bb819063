/*
 * Exercises the profiler's samplers, the registry that numbers and finds them by name, and the
 * recorders that time them. Static samplers link themselves into a process-wide list when
 * constructed, and creating the global registry gives them numbers and enters them in its map.
 * Samplers asked for by name at run time join the same map and trigger the creation callbacks. A
 * recorder is shared by reference count, collects begin and end events, and publishes totals when
 * its frame closes. The fixture creates and destroys the global registry around each test, while
 * static samplers and their state live on.
 */
#include "Runtime/Diagnostics/Profiler/ProfilerSamplerRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Time/Clocks.h"
#include "Runtime/Diagnostics/Profiler/ProfilerMarkers.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Two static declarations of one name, and one of a name no other declaration has.
ProfilerSampler s_FirstOfTwins("Tests.Twin", 3);
// Declared second and therefore nearer the head of the static list, which decides the record that
// a search for the shared name returns.
ProfilerSampler s_SecondOfTwins("Tests.Twin", 3);
ProfilerSampler s_Single("Tests.Single", 3);

// The plain callback form carries no user data, so its count has to be a global; the test that
// uses it sets it to 0 first.
int s_PlainCallbackCalls = 0;
void CountCreation(ProfilerSampler*) { ++s_PlainCallbackCalls; }
void CollectCreation(void* userData, ProfilerSampler* sampler)
{
    // userData is the vector that was passed at registration. It has to stay alive until the
    // callback is removed.
    static_cast<std::vector<ProfilerSampler*>*>(userData)->push_back(sampler);
}

// The registry exists for each test and is gone after it.
class ProfilerSamplerRegistryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateProfilerSamplerRegistry();
        m_Registry = GetProfilerSamplerRegistry();
        // A fatal failure in SetUp makes the framework skip the test body, so the tests can use
        // m_Registry without checking it.
        ASSERT_NE(m_Registry, nullptr);
    }
    void TearDown() override
    {
        DestroyProfilerSamplerRegistry();
        // Tests outside the fixture expect to start with no global registry, so one left behind
        // here would make them fail.
        EXPECT_EQ(GetProfilerSamplerRegistry(), nullptr);
    }

    ProfilerSamplerRegistry* m_Registry = nullptr;
};

TEST(ProfilerSamplerList, HoldsTheProfilerDeclarationsNewestFirst)
{
    std::vector<std::string> names;
    for (const ProfilerSampler* sampler = GetStaticSamplerList(); sampler != nullptr; sampler = sampler->nextStatic)
        names.push_back(sampler->name.c_str());
    // The profiler's five in one source, constructed in this order: newest first in the list.
    const std::vector<std::string> own = {"CollectGPUSamples", "Profiler.CollectAudioStats", "Profiler.CollectGlobalStats", "GC.Alloc",
                                          "FrameTime"};
    // Construction order between source files is not fixed by the language, so other samplers may
    // stand before or after these five. The test finds the first name and then compares the
    // unbroken run from there.
    auto first = std::find(names.begin(), names.end(), own[0]);
    ASSERT_NE(first, names.end());
    // Guards the range first to first + 5 below, which would otherwise run past the end of the
    // vector.
    ASSERT_GE(names.end() - first, 5);
    EXPECT_EQ(std::vector<std::string>(first, first + 5), own);
    EXPECT_EQ(gFrameTimeSampler.group, 20);
    EXPECT_EQ(gGCAllocSampler.group, 19);
    // A declared sampler refers to its name without owning a copy, unlike one created by name at
    // run time, whose name is not borrowed.
    EXPECT_TRUE(gFrameTimeSampler.name.IsBorrowed());
    EXPECT_EQ(gFrameTimeSampler.GetFlags(), 0);
}

TEST(ProfilerSamplerList, NoRegistryExistsUntilOneIsCreatedAndDestroyingItKeepsTheDeclarations)
{
    EXPECT_EQ(GetProfilerSamplerRegistry(), nullptr);
    CreateProfilerSamplerRegistry();
    ProfilerSamplerRegistry* registry = GetProfilerSamplerRegistry();
    ASSERT_NE(registry, nullptr);
    // A second create call is harmless: it leaves the existing registry, and the pointers to it,
    // in place.
    CreateProfilerSamplerRegistry();
    EXPECT_EQ(GetProfilerSamplerRegistry(), registry);
    // The number is stored in the sampler itself, so it can still be read after the registry that
    // assigned it is gone.
    const uint32_t number = s_Single.GetId();
    EXPECT_NE(number, 0u);
    DestroyProfilerSamplerRegistry();
    EXPECT_EQ(GetProfilerSamplerRegistry(), nullptr);
    EXPECT_EQ(s_Single.GetId(), number);
    EXPECT_EQ(s_Single.name, String("Tests.Single"));
}

TEST_F(ProfilerSamplerRegistryTest, StaticDeclarationsOfOneNameShareANumber)
{
    EXPECT_NE(s_FirstOfTwins.GetId(), 0u);
    EXPECT_EQ(s_FirstOfTwins.GetId(), s_SecondOfTwins.GetId());
    EXPECT_NE(s_Single.GetId(), s_FirstOfTwins.GetId());
    // The map keeps the first declaration the list walk met: the newer one.
    EXPECT_EQ(m_Registry->FindSampler(String("Tests.Twin")), &s_SecondOfTwins);
    EXPECT_NE(gFrameTimeSampler.GetId(), 0u);
}

TEST_F(ProfilerSamplerRegistryTest, KnownNameAnswersTheSameRecordAndCallsTheCallbacksOnce)
{
    std::vector<ProfilerSampler*> created;
    s_PlainCallbackCalls = 0;
    m_Registry->AddSamplerCreatedCallback(&CollectCreation, &created);
    m_Registry->AddSamplerCreatedCallback(&CountCreation);

    const uint32_t before = m_Registry->GetLastId();
    ProfilerSampler* first = m_Registry->GetOrCreateSampler(String("Script.Update"), 1, kProfilerSamplerRemovedOnlyWhenForced);
    // The name is already known, so the flags of this second call are ignored: the record keeps
    // those from the first call plus the bit for creation by name.
    ProfilerSampler* again = m_Registry->GetOrCreateSampler(String("Script.Update"), 1, kProfilerSamplerNoFlags);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, again);
    // Exactly one number is used up; the repeated request takes none.
    EXPECT_EQ(first->GetId(), before + 1);
    EXPECT_EQ(first->GetFlags(), kProfilerSamplerRemovedOnlyWhenForced | kProfilerSamplerCreatedByName);
    EXPECT_FALSE(first->name.IsBorrowed());
    EXPECT_EQ(created, std::vector<ProfilerSampler*>{first});
    EXPECT_EQ(s_PlainCallbackCalls, 1);

    // A callback is identified by its function together with its user data. The vector is a local
    // that dies before TearDown destroys the registry, so the registration must not outlast the
    // test body.
    m_Registry->RemoveSamplerCreatedCallback(&CollectCreation, &created);
    m_Registry->GetOrCreateSampler(String("Script.Other"), 1, kProfilerSamplerNoFlags);
    EXPECT_EQ(created.size(), 1u);
    // Shows that removing one callback leaves the other registered: it has now counted
    // "Script.Update" and "Script.Other".
    EXPECT_EQ(s_PlainCallbackCalls, 2);
    m_Registry->RemoveSamplerCreatedCallback(&CountCreation);
}

TEST_F(ProfilerSamplerRegistryTest, SameNameWithAnotherGroupLogsAndAnswersTheFirstRecord)
{
    ProfilerSampler* first = m_Registry->GetOrCreateSampler(String("Physics.Step"), 6, kProfilerSamplerNoFlags);
    test::LogCapture capture;
    // The name alone is the key. The caller gets the record with group 6 although it asked for 7,
    // and the mismatch is only reported as an error in the log.
    ProfilerSampler* other = m_Registry->GetOrCreateSampler(String("Physics.Step"), 7, kProfilerSamplerNoFlags);
    EXPECT_EQ(other, first);
    EXPECT_EQ(first->group, 6);
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Profiler sampler Physics.Step exists but has a different group"});
    ASSERT_EQ(capture.Records().size(), 1u);
    EXPECT_EQ(capture.Records()[0].type, kLogTypeError);

    // A static declaration asked with another group answers the same way.
    capture.Clear();
    EXPECT_EQ(m_Registry->GetOrCreateSampler(String("FrameTime"), 1, kProfilerSamplerNoFlags), &gFrameTimeSampler);
    EXPECT_TRUE(capture.Contains("Profiler sampler FrameTime exists but has a different group"));
}

TEST_F(ProfilerSamplerRegistryTest, CollectSamplersNewerThanAnswersTheHighestNumber)
{
    // Only the static declarations so far.
    dynamic_array<ProfilerSampler*> found(kMemTempAlloc);
    // Passing 0 collects everything, since assigned numbers start at 1. The answer can be handed
    // back as the next lower bound, so that a later call finds only what was added in between.
    const uint32_t staticHighest = m_Registry->CollectSamplersNewerThan(0, found);
    EXPECT_EQ(staticHighest, m_Registry->GetLastId());
    // With a null list, GetSamplerNames only counts.
    EXPECT_EQ(found.size(), m_Registry->GetSamplerNames(nullptr));

    ProfilerSampler* a = m_Registry->GetOrCreateSampler(String("A"), 1, kProfilerSamplerNoFlags);
    ProfilerSampler* b = m_Registry->GetOrCreateSampler(String("B"), 1, kProfilerSamplerNoFlags);
    ProfilerSampler* c = m_Registry->GetOrCreateSampler(String("C"), 1, kProfilerSamplerNoFlags);
    found.clear();
    // Three new names take the next three numbers, and the sampler whose number equals the bound
    // is not collected again.
    EXPECT_EQ(m_Registry->CollectSamplersNewerThan(staticHighest, found), staticHighest + 3);
    // Compared as sets because the order of the collected samplers is not part of the contract
    // tested here.
    std::set<ProfilerSampler*> newer(found.begin(), found.end());
    EXPECT_EQ(newer, (std::set<ProfilerSampler*>{a, b, c}));

    dynamic_array<String> names(kMemTempAlloc);
    // Planted to show that GetSamplerNames replaces the contents of the list instead of appending
    // to it.
    names.push_back(String("left over"));
    const size_t count = m_Registry->GetSamplerNames(&names);
    EXPECT_EQ(count, names.size());
    std::set<std::string> nameSet;
    for (const String& name : names)
        nameSet.insert(name.c_str());
    EXPECT_TRUE(nameSet.count("B"));
    EXPECT_FALSE(nameSet.count("left over"));
}

TEST(ProfilerSamplerRegistryEmpty, CollectOnAnEmptyRegistryAnswersZero)
{
    // Constructed directly instead of through CreateProfilerSamplerRegistry, so the static
    // declarations are not in it and its numbers run from 1 to 3.
    ProfilerSamplerRegistry registry;
    dynamic_array<ProfilerSampler*> found(kMemTempAlloc);
    EXPECT_EQ(registry.CollectSamplersNewerThan(0, found), 0u);
    EXPECT_TRUE(found.empty());
    registry.GetOrCreateSampler(String("x"), 1, kProfilerSamplerNoFlags);
    registry.GetOrCreateSampler(String("y"), 1, kProfilerSamplerNoFlags);
    registry.GetOrCreateSampler(String("z"), 1, kProfilerSamplerNoFlags);
    EXPECT_EQ(registry.CollectSamplersNewerThan(0, found), 3u);
    EXPECT_EQ(found.size(), 3u);
}

TEST_F(ProfilerSamplerRegistryTest, RemovalWithoutForceKeepsSamplersMarkedForForcedRemoval)
{
    ProfilerSampler* kept = m_Registry->GetOrCreateSampler(String("Method"), 1, kProfilerSamplerRemovedOnlyWhenForced);
    // Has no effect on a sampler carrying the forced-only flag; the same call removes the plain
    // sampler further down.
    m_Registry->RemoveSampler(kept, false);
    EXPECT_EQ(m_Registry->FindSampler(String("Method")), kept);
    // The registry gives up the sampler here, so the pointer is not used again, and the check that
    // follows searches by name.
    m_Registry->RemoveSampler(kept, true);
    EXPECT_EQ(m_Registry->FindSampler(String("Method")), nullptr);

    ProfilerSampler* plain = m_Registry->GetOrCreateSampler(String("Plain"), 1, kProfilerSamplerNoFlags);
    m_Registry->RemoveSampler(plain, false);
    EXPECT_EQ(m_Registry->FindSampler(String("Plain")), nullptr);

    // A static declaration is only taken out of the map.
    m_Registry->RemoveSampler(&s_Single, false);
    EXPECT_EQ(m_Registry->FindSampler(String("Tests.Single")), nullptr);
    // The object belongs to the program and not to the registry, so its name must still be intact
    // after removal.
    EXPECT_EQ(s_Single.name, String("Tests.Single"));
}

TEST_F(ProfilerSamplerRegistryTest, SwitchingAllSamplersSetsAndClearsTheOffBit)
{
    ProfilerSampler* sampler = m_Registry->GetOrCreateSampler(String("Switched"), 1, kProfilerSamplerNoFlags);
    m_Registry->SetAllSamplersEnabled(false);
    EXPECT_TRUE(sampler->HasFlags(kProfilerSamplerSwitchedOff));
    // The bit is kept in the sampler, and this one outlives the registry, so the test should not
    // end with the samplers switched off.
    EXPECT_TRUE(gFrameTimeSampler.HasFlags(kProfilerSamplerSwitchedOff));
    m_Registry->SetAllSamplersEnabled(true);
    EXPECT_FALSE(sampler->HasFlags(kProfilerSamplerSwitchedOff));
    // Enabling clears only the off bit and must leave the other flags as they were.
    EXPECT_TRUE(sampler->HasFlags(kProfilerSamplerCreatedByName));
}

TEST(ProfilerRecorder, FrameTotalsFollowTheBeginsAndEndsOfItsSamples)
{
    // Declared samplers join the process's static list for good: it must outlive the test.
    static ProfilerSampler sampler("Tests.Recorded", 1);
    ProfilerRecorder recorder(&sampler);
    recorder.SetEnabled(true);
    recorder.RecordEvent(100, kRecorderEventBegin);
    recorder.RecordEvent(250, kRecorderEventEnd);
    recorder.RecordEvent(300, kRecorderEventBegin);
    // Closing the frame counts the open sample up to the closing time: 250 - 100 plus 400 - 300
    // gives 250 ticks, published as 250000 nanoseconds.
    recorder.CloseFrame(400);
    EXPECT_EQ(recorder.GetElapsedNanoseconds(), 250000u);
    EXPECT_EQ(recorder.GetSampleCount(), 2u);

    // The open sample goes on from 400 and counts in the next frame too.
    recorder.RecordEvent(450, kRecorderEventEnd);
    recorder.CloseFrame(500);
    // Only the part inside this frame counts, 450 - 400 = 50 ticks, so a sample spanning two
    // frames is never timed twice although both frames count it.
    EXPECT_EQ(recorder.GetElapsedNanoseconds(), 50000u);
    EXPECT_EQ(recorder.GetSampleCount(), 1u);

    // An end without a begin, and an unknown kind, change nothing.
    recorder.RecordEvent(510, kRecorderEventEnd);
    recorder.RecordEvent(520, static_cast<RecorderEventKind>(5));
    recorder.CloseFrame(600);
    EXPECT_EQ(recorder.GetElapsedNanoseconds(), 0u);
    EXPECT_EQ(recorder.GetSampleCount(), 0u);

    // Switching off publishes the partial frame at once.
    recorder.RecordEvent(GetRecorderTime(), kRecorderEventBegin);
    recorder.SetEnabled(false);
    EXPECT_FALSE(recorder.IsEnabled());
    EXPECT_EQ(recorder.GetSampleCount(), 1u);
    // Reset also forgets the sample begun above; otherwise closing the next frame would count it
    // again.
    recorder.Reset();
    recorder.CloseFrame(1000);
    EXPECT_EQ(recorder.GetSampleCount(), 0u);
}

TEST_F(ProfilerSamplerRegistryTest, ReleasedRecorderStaysReadableUntilTheSecondFree)
{
    ProfilerSampler* sampler = m_Registry->GetOrCreateSampler(String("Recorded"), 1, kProfilerSamplerNoFlags);
    EXPECT_EQ(m_Registry->AcquireRecorder(nullptr), nullptr);
    ProfilerRecorder* recorder = m_Registry->AcquireRecorder(sampler);
    ASSERT_NE(recorder, nullptr);
    EXPECT_TRUE(sampler->HasFlags(kProfilerSamplerRecording));
    // One sampler has at most one live recorder. A further acquire returns the same one and raises
    // its reference count, and each acquire needs its own release.
    EXPECT_EQ(m_Registry->AcquireRecorder(sampler), recorder);
    EXPECT_EQ(recorder->GetReferenceCount(), 2u);

    recorder->RecordEvent(10, kRecorderEventBegin);
    recorder->RecordEvent(30, kRecorderEventEnd);
    // Takes the closing time as an argument, which keeps the result exact: 30 - 10 = 20 ticks, or
    // 20000 nanoseconds.
    m_Registry->EndRecorderFrameAt(40);
    EXPECT_EQ(recorder->GetElapsedNanoseconds(), 20000u);

    // One reference remains, so the sampler keeps recording; only the last release detaches the
    // recorder from it.
    m_Registry->ReleaseRecorder(recorder);
    EXPECT_TRUE(sampler->HasFlags(kProfilerSamplerRecording));
    m_Registry->ReleaseRecorder(recorder);
    EXPECT_FALSE(sampler->HasFlags(kProfilerSamplerRecording));
    EXPECT_EQ(sampler->recorder, nullptr);

    // Still readable after the first free (run under the address sanitizer, a read of a freed
    // recorder stops the test).
    m_Registry->FreeReleasedRecorders();
    EXPECT_EQ(recorder->GetElapsedNanoseconds(), 20000u);
    // The second pass ends the grace period, and the old pointer must not be read from here on.
    m_Registry->FreeReleasedRecorders();

    // A new acquire makes a fresh recorder.
    ProfilerRecorder* fresh = m_Registry->AcquireRecorder(sampler);
    EXPECT_EQ(fresh->GetSampleCount(), 0u);
    m_Registry->ReleaseRecorder(fresh);
}

TEST_F(ProfilerSamplerRegistryTest, EndRecorderFrameClosesOnlyRecordingRecorders)
{
    ProfilerSampler* sampler = m_Registry->GetOrCreateSampler(String("Paused"), 1, kProfilerSamplerNoFlags);
    ProfilerRecorder* recorder = m_Registry->AcquireRecorder(sampler);
    recorder->RecordEvent(GetRecorderTime(), kRecorderEventBegin);
    recorder->RecordEvent(GetRecorderTime(), kRecorderEventEnd);
    recorder->SetEnabled(false);
    EXPECT_EQ(recorder->GetSampleCount(), 1u);
    const uint64_t published = recorder->GetElapsedNanoseconds();
    // Events are still taken in while recording is off, so this opens a sample at tick 1 that the
    // first frame end leaves open.
    recorder->RecordEvent(1, kRecorderEventBegin);
    m_Registry->EndRecorderFrame();
    // Not recording: the frame end left its totals alone.
    EXPECT_EQ(recorder->GetElapsedNanoseconds(), published);
    recorder->SetEnabled(true);
    // Taken before the frame end, which reads the clock later, so the measured time can only be
    // equal or longer. That is why the check is a lower bound.
    const int64_t beforeEnd = GetRecorderTime();
    m_Registry->EndRecorderFrame();
    // Closed now: the sample begun at tick 1 ran until the frame end.
    EXPECT_GE(recorder->GetElapsedNanoseconds(), TicksToNanoseconds(static_cast<uint64_t>(beforeEnd - 1)));
    EXPECT_EQ(recorder->GetSampleCount(), 1u);
    m_Registry->ReleaseRecorder(recorder);
}

// Several threads at once (the suite also runs under the thread sanitizer).
TEST_F(ProfilerSamplerRegistryTest, ThreadsCreatingOneNameGetOneRecordAndTheLoserNumberIsSkipped)
{
    constexpr int kThreads = 6;
    constexpr int kNames = 40;
    std::atomic<int> callbacks{0};
    // A lambda that captures nothing converts to a plain function pointer, so it reaches the local
    // counter through this static pointer.
    static std::atomic<int>* s_Callbacks = nullptr;
    s_Callbacks = &callbacks;
    auto counting = [](ProfilerSampler*) { s_Callbacks->fetch_add(1); };
    m_Registry->AddSamplerCreatedCallback(+counting);

    const uint32_t before = m_Registry->GetLastId();
    std::atomic<bool> go{false};
    // Sized before the threads start. Each thread appends only to its own inner vector, so the
    // results need no lock.
    std::vector<std::vector<ProfilerSampler*>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            // Holds the threads until they have been created, so that they compete for the same
            // names instead of running one after another.
            while (!go.load())
                std::this_thread::yield();
            for (int n = 0; n < kNames; ++n)
            {
                const String name(("Race." + std::to_string(n)).c_str());
                ProfilerSampler* sampler = m_Registry->GetOrCreateSampler(name, 2, kProfilerSamplerNoFlags);
                seen[t].push_back(sampler);
                // Threads may share this recorder or get a successive one, as the last release
                // detaches it. No thread frees released recorders during the race, so a pointer
                // held by another thread stays readable.
                ProfilerRecorder* recorder = m_Registry->AcquireRecorder(sampler);
                recorder->RecordEvent(n, kRecorderEventBegin);
                recorder->RecordEvent(n + 1, kRecorderEventEnd);
                m_Registry->ReleaseRecorder(recorder);
                EXPECT_EQ(m_Registry->FindSampler(name), sampler);
            }
        });
    }
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    // Called after the joins, and twice because the first pass keeps the recorders readable.
    m_Registry->FreeReleasedRecorders();
    m_Registry->FreeReleasedRecorders();

    // Each thread asked for the names in the same order, so equal vectors mean that every name led
    // to one and the same record in all six threads.
    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(seen[t], seen[0]);
    std::set<uint32_t> numbers;
    for (ProfilerSampler* sampler : seen[0])
        numbers.insert(sampler->GetId());
    EXPECT_EQ(numbers.size(), size_t(kNames));
    // One call for each of the 40 names, not one for each of the 240 requests.
    EXPECT_EQ(callbacks.load(), kNames);
    // Numbers taken by losers are skipped, never reused.
    EXPECT_GE(m_Registry->GetLastId(), before + kNames);
    EXPECT_GT(*numbers.begin(), before);
    // The callback refers to a counter on this stack frame, so it is removed before the test
    // returns. Converting the same lambda again gives the pointer that was registered.
    m_Registry->RemoveSamplerCreatedCallback(+counting);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
