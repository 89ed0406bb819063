// The managed sample arrays script callbacks borrow, on the real runtime: lent with exactly the
// length asked for (clamped to the capacity), made again and given back with their handles
// counted, and replaced by the main thread only while no callback holds them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/Audio/Public/ScriptSampleArrays.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

// The output the test audio manager opens: blocks of 1024 frames, 2 output and 8 input channels.
constexpr int32_t kFilterCapacity = 1024 * 8;

// The runtime's handles made and freed while the scope lives, by forwarding hooks.
class HandleCount
{
public:
    HandleCount() : m_Real(GetScriptingRuntimeHooks())
    {
        s_Real = m_Real;
        s_Live.clear();
        s_Freed.clear();
        ScriptingRuntimeHooks counting = *m_Real;
        counting.createHandle = [](void* object, ManagedObjectHandle::Kind kind) {
            const int32_t handle = s_Real->createHandle(object, kind);
            s_Live.insert(handle);
            return handle;
        };
        counting.freeHandle = [](int32_t handle) {
            s_Live.erase(handle);
            s_Freed.push_back(handle);
            s_Real->freeHandle(handle);
        };
        m_Counting = counting;
        SetScriptingRuntimeHooks(&m_Counting);
    }
    ~HandleCount() { SetScriptingRuntimeHooks(m_Real); }
    HandleCount(const HandleCount&) = delete;
    HandleCount& operator=(const HandleCount&) = delete;
    const std::set<int32_t>& Live() const { return s_Live; }
    // In the order freed (the runtime may hand a freed number out again).
    const std::vector<int32_t>& Freed() const { return s_Freed; }

private:
    static inline const ScriptingRuntimeHooks* s_Real = nullptr;
    static inline std::set<int32_t> s_Live;
    static inline std::vector<int32_t> s_Freed;
    const ScriptingRuntimeHooks* m_Real;
    ScriptingRuntimeHooks m_Counting;
};

class ScriptSamples : public testing::Test
{
protected:
    ScopedScriptingManager m_Scripting;
    PulledAudio m_Audio;
};

TEST_F(ScriptSamples, ArraysAreLentWithTheLengthAskedForUpToTheirCapacity)
{
    ASSERT_TRUE(m_Audio.started);
    ScriptSampleArrays arrays;
    EXPECT_EQ(arrays.GetClipCapacity(), 4096);
    EXPECT_EQ(arrays.GetFilterCapacity(), kFilterCapacity);
    MutexLock filterLock(arrays.FilterLock());
    MutexLock clipLock(arrays.ClipLock());
    MonoArray* clip = arrays.GetClipArray(1);
    MonoArray* filter = arrays.GetFilterArray(1);
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(filter, nullptr);
    EXPECT_NE(clip, filter);
    // Longer and shorter in turn; a request past the capacity is clamped to it.
    const struct
    {
        int32_t count;
        int32_t clipLength;
        int32_t filterLength;
    } requests[] = {
        {100, 100, 100},   {4096, 4096, 4096}, {512, 512, 512},  {5000, 4096, 5000},
        {8192, 4096, 8192}, {8193, 4096, 8192}, {1 << 30, 4096, 8192}, {0, 0, 0}, {-7, 0, 0}, {2048, 2048, 2048},
    };
    for (const auto& request : requests)
    {
        EXPECT_EQ(arrays.GetClipArray(request.count), clip);
        EXPECT_EQ(ManagedArrayLength(clip), request.clipLength) << request.count;
        EXPECT_EQ(arrays.GetFilterArray(request.count), filter);
        EXPECT_EQ(ManagedArrayLength(filter), request.filterLength) << request.count;
    }
    // The whole capacity is the callback's to write.
    arrays.GetFilterArray(kFilterCapacity);
    auto* samples = static_cast<float*>(ManagedArrayElementAddress(filter, 0, sizeof(float)));
    for (int32_t i = 0; i < kFilterCapacity; ++i)
        samples[i] = static_cast<float>(i);
    EXPECT_EQ(samples[kFilterCapacity - 1], static_cast<float>(kFilterCapacity - 1));
}

TEST_F(ScriptSamples, AllocateHoldsExactlyTwoArraysAndReleaseGivesThemBackWhole)
{
    ASSERT_TRUE(m_Audio.started);
    ManagedObjectHandle keptClip, keptFilter;
    {
        HandleCount handles;
        ScriptSampleArrays arrays;
        EXPECT_EQ(handles.Live().size(), 2u);
        const std::set<int32_t> first = handles.Live();
        arrays.Allocate();
        ASSERT_EQ(handles.Live().size(), 2u);
        // The first pair was given back (before the new pair was made: it was freed first).
        EXPECT_EQ(std::set<int32_t>(handles.Freed().begin(), handles.Freed().end()), first);

        // Release: the lengths lent last go back to the capacities before the handles go.
        MonoArray* clip = arrays.GetClipArray(10);
        MonoArray* filter = arrays.GetFilterArray(20);
        ManagedObjectHandle::AcquireStrong(keptClip, clip);
        ManagedObjectHandle::AcquireStrong(keptFilter, filter);
        ASSERT_EQ(handles.Live().size(), 4u);
        arrays.Release();
        EXPECT_EQ(handles.Live().size(), 2u);
        EXPECT_EQ(ManagedArrayLength(clip), 4096);
        EXPECT_EQ(ManagedArrayLength(filter), kFilterCapacity);
        EXPECT_EQ(arrays.GetClipArray(10), nullptr);
        EXPECT_EQ(arrays.GetFilterArray(10), nullptr);
        arrays.Release();
        EXPECT_EQ(handles.Live().size(), 2u);

        // While audio is disabled neither runs.
        GetAudioManager().SetAudioDisabled(true);
        arrays.Allocate();
        EXPECT_EQ(handles.Live().size(), 2u);
        GetAudioManager().SetAudioDisabled(false);
        arrays.Allocate();
        EXPECT_EQ(handles.Live().size(), 4u);
        GetAudioManager().SetAudioDisabled(true);
        arrays.Release();
        EXPECT_EQ(handles.Live().size(), 4u);
        GetAudioManager().SetAudioDisabled(false);
        arrays.Release();
        EXPECT_EQ(handles.Live().size(), 2u);
        ManagedObjectHandle::Release(keptClip);
        ManagedObjectHandle::Release(keptFilter);
        EXPECT_TRUE(handles.Live().empty());
    }
}

TEST_F(ScriptSamples, TheAudioManagersArraysFollowItsOutput)
{
    ASSERT_TRUE(m_Audio.started);
    HandleCount handles;
    AudioManager& audio = GetAudioManager();
    // Made on first use, then the same object.
    ScriptSampleArrays& arrays = audio.GetScriptSampleArrays();
    EXPECT_EQ(&audio.GetScriptSampleArrays(), &arrays);
    EXPECT_EQ(audio.GetScriptSampleArraysIfCreated(), &arrays);
    if (handles.Live().size() != 2u)
    {
        // Made by an earlier test: its arrays were made again when this test's output started.
        EXPECT_TRUE(handles.Live().empty());
    }
    {
        MutexLock lock(arrays.ClipLock());
        EXPECT_NE(arrays.GetClipArray(4096), nullptr);
    }
    // The output's shutdown gives them back; its next start makes them again.
    audio.ShutdownSoundSystem();
    EXPECT_EQ(arrays.GetClipArray(1), nullptr);
    ASSERT_TRUE(audio.StartSoundSystem(FMOD_OUTPUTTYPE_PULL));
    EXPECT_NE(arrays.GetClipArray(1), nullptr);
    EXPECT_EQ(arrays.GetFilterCapacity(), kFilterCapacity);
    // A domain unloading takes them; the first frame after a new domain makes them again.
    audio.OnScriptingDomainUnloading();
    EXPECT_EQ(arrays.GetFilterArray(1), nullptr);
    const size_t held = handles.Live().size();
    audio.OnScriptingDomainCreated();
    EXPECT_EQ(handles.Live().size(), held);
    audio.Update();
    EXPECT_NE(arrays.GetFilterArray(1), nullptr);
    EXPECT_EQ(handles.Live().size(), held + 2);
    audio.Update();
    EXPECT_EQ(handles.Live().size(), held + 2);
    audio.ShutdownSoundSystem();
    EXPECT_TRUE(handles.Live().empty());
    ASSERT_TRUE(audio.StartSoundSystem(FMOD_OUTPUTTYPE_PULL));
}

TEST_F(ScriptSamples, AllocateTakesTheFilterLockThenTheClipLock)
{
    ASSERT_TRUE(m_Audio.started);
    ScriptSampleArrays arrays;
    void* domain = GetScriptingRuntimeHooks()->getCurrentDomain();
    ASSERT_NE(domain, nullptr);
    // A filter callback holds its lock: Allocate waits for it before it takes the clip lock.
    {
        std::atomic<bool> held{false}, done{false};
        std::thread callback([&] {
            MutexLock lock(arrays.FilterLock());
            held = true;
            while (!done)
                std::this_thread::yield();
        });
        ASSERT_TRUE(WaitUntil([&] { return held.load(); }));
        std::atomic<bool> allocated{false};
        std::thread main([&] {
            // Arrays are made on a thread of the runtime, as the main thread is.
            GetScriptingRuntimeHooks()->attachThread(domain);
            arrays.Allocate();
            allocated = true;
            GetScriptingRuntimeHooks()->detachThread();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(allocated);
        EXPECT_FALSE(arrays.ClipLock().IsLocked());
        done = true;
        callback.join();
        main.join();
        EXPECT_TRUE(allocated);
    }
    // A clip callback holds its lock: Allocate takes the filter lock and waits for the clip's.
    {
        std::atomic<bool> held{false}, done{false};
        std::thread callback([&] {
            MutexLock lock(arrays.ClipLock());
            held = true;
            while (!done)
                std::this_thread::yield();
        });
        ASSERT_TRUE(WaitUntil([&] { return held.load(); }));
        std::atomic<bool> allocated{false};
        std::thread main([&] {
            // Arrays are made on a thread of the runtime, as the main thread is.
            GetScriptingRuntimeHooks()->attachThread(domain);
            arrays.Allocate();
            allocated = true;
            GetScriptingRuntimeHooks()->detachThread();
        });
        EXPECT_TRUE(WaitUntil([&] { return arrays.FilterLock().IsLocked(); }));
        EXPECT_FALSE(allocated);
        done = true;
        callback.join();
        main.join();
        EXPECT_TRUE(allocated);
    }
}

TEST_F(ScriptSamples, CallbacksOnAnotherThreadNeverSeeTheirArrayReplaced)
{
    ASSERT_TRUE(m_Audio.started);
    ScriptSampleArrays arrays;
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0}, faults{0};
    // The mixer thread's callbacks: a filter block, then now and then a clip block inside it
    // (the locks in the order filter, clip), each writing its whole block.
    std::thread mixer([&] {
        for (int32_t round = 0; !stop; ++round)
        {
            MutexLock filterLock(arrays.FilterLock());
            const int32_t count = 1 + (round * 97) % kFilterCapacity;
            MonoArray* filter = arrays.GetFilterArray(count);
            if (filter == nullptr || ManagedArrayLength(filter) != count)
            {
                ++faults;
                continue;
            }
            auto* samples = static_cast<float*>(ManagedArrayElementAddress(filter, 0, sizeof(float)));
            for (int32_t i = 0; i < count; ++i)
                samples[i] = static_cast<float>(round);
            if (round % 3 == 0)
            {
                MutexLock clipLock(arrays.ClipLock());
                MonoArray* clip = arrays.GetClipArray(count);
                const int32_t clipCount = std::min(count, 4096);
                if (clip == nullptr || ManagedArrayLength(clip) != clipCount)
                    ++faults;
                else
                    std::fill_n(static_cast<float*>(ManagedArrayElementAddress(clip, 0, sizeof(float))), clipCount, 1.0f);
            }
            if (samples[count - 1] != static_cast<float>(round) || arrays.GetFilterArray(count) != filter)
                ++faults;
            ++blocks;
        }
    });
    for (int i = 0; i < 50; ++i)
    {
        arrays.Allocate();
        const int seen = blocks;
        EXPECT_TRUE(WaitUntil([&] { return blocks > seen; }));
    }
    stop = true;
    mixer.join();
    EXPECT_EQ(faults, 0);
}
} // namespace MORIX_TEST_LOCAL
