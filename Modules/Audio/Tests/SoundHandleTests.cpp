// The records under the sound layer: the user-data tags, the counted records and handles, and
// the release rule the last handle triggers.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Modules/Audio/Public/sound/SampleClip.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Tools/TestSupport/LiveAllocationCount.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

// Follows a sound's record from open to release: handle copies raise its count, dropping the last
// handle or calling Dispose moves the sound to the disposed list, and the manager's Update then
// releases it. Other tests cover which loaded sounds are shared, opens that fail or run on another
// thread, the calls that log when made off the main thread, loop points, and the unloading of
// modified clips on leaving play mode. The handle tests share a fixture that writes one short
// stereo file and opens it without a clip.
TEST(SoundUserDataTest, TagsAreTheCrcOfTheTypeTexts)
{
    // An edit that changes the length of either text fails here as well as at its tag, which
    // points to the text and not to the hash routine.
    EXPECT_EQ(std::strlen(kSoundInstanceUserDataText), 93u);
    EXPECT_EQ(std::strlen(kSoundChannelUserDataText), 92u);
    EXPECT_EQ(SoundInstanceUserDataTag(), 0x3DA3BAB9u);
    EXPECT_EQ(SoundChannelUserDataTag(), 0xCB64458Au);
}

// Reports its own destruction by adding to an int the test owns, so that int has to outlive the
// probe. The destructor adds rather than sets a flag, which makes a second destruction visible.
class CountedProbe : public RefCountedObject
{
public:
    explicit CountedProbe(int* destroyed) : RefCountedObject(kMemAudio), m_Destroyed(destroyed) {}
    ~CountedProbe() override { ++*m_Destroyed; }

private:
    int* m_Destroyed;
};

TEST(RefCountedObjectTest, TheLastReleaseDestroysOnceAcrossThreads)
{
    int destroyed = 0;
    CountedProbe* probe = MORIX_NEW(CountedProbe, kMemAudio, &destroyed);
    EXPECT_EQ(probe->GetRefCount(), 1);
    constexpr int kPerThread = 1000;
    // The count starts at 1 and rises to 4001. Four threads then drop 1000 each, which leaves
    // exactly the first reference.
    for (int i = 0; i < 4 * kPerThread; ++i)
        probe->Retain();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([probe] {
            for (int i = 0; i < kPerThread; ++i)
                probe->Release();
        });
    for (std::thread& thread : threads)
        thread.join();
    // The threads are joined by now, so the plain int can be read without a race.
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(probe->GetRefCount(), 1);
    // Release returns true when it destroys the object, and the probe pointer must not be used
    // after this.
    EXPECT_TRUE(probe->Release());
    EXPECT_EQ(destroyed, 1);
}

class SoundHandleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Audio.started);
        m_Path = m_Folder.Join("tone.wav");
        std::vector<double> samples;
        // 200 values over two channels make 100 frames, the length later tests expect. The values
        // repeat every 20 and run from 0 to 19 / 40 = 0.475.
        for (int i = 0; i < 200; ++i)
            samples.push_back((i % 20) / 40.0);
        WriteWav(m_Path, 2, kAudioTestRate, 16, false, samples);
    }

    SoundHandle Open(uint32_t flags = 0, bool forceNew = false)
    {
        return m_Audio.Manager().GetHandle(ResourceFor(m_Path), -1, FMOD_DEFAULT, flags, nullptr, forceNew);
    }

    PulledAudio m_Audio;
    TempFolder m_Folder;
    std::string m_Path;
};

TEST_F(SoundHandleTest, CopiesCountAndSelfAssignmentChangesNothing)
{
    SoundHandle first = Open();
    ASSERT_TRUE(first.IsValid());
    SoundHandleRecord* record = first.GetRecord();
    EXPECT_EQ(record->GetRefCount(), 2); // the instance's and this handle's
    {
        SoundHandle copy(first);
        EXPECT_EQ(record->GetRefCount(), 3);
        // The reference makes the next assignment a true self-assignment. The one after it goes
        // through a different handle of the same record, so one count is given up and another
        // taken, and the total stays 3.
        SoundHandle& alias = copy;
        copy = alias;
        copy = first; // another handle of the same record
        EXPECT_EQ(record->GetRefCount(), 3);
    }
    // Leaving the block dropped the copy's count. The first handle still holds the record, so
    // nothing may be listed for disposal.
    EXPECT_EQ(record->GetRefCount(), 2);
    EXPECT_TRUE(m_Audio.Manager().GetDisposedSounds().IsEmpty());
}

TEST_F(SoundHandleTest, TheLastHandleOfALoadedSoundDisposesItAndUpdateReleasesIt)
{
    SoundHandle handle = Open();
    ASSERT_EQ(handle->GetLoadState(), SoundHandleShared::kLoaded);
    EXPECT_EQ(m_Audio.Manager().GetLoadedSounds().CountEntries(), 1u);
    // This leaves only the instance's own reference, which is what counts as the last handle
    // going. The sound moves from the loaded list to the disposed one at once, but it is released
    // only by Update.
    handle.Release();
    EXPECT_EQ(m_Audio.Manager().GetDisposedSounds().CountEntries(), 1u);
    EXPECT_TRUE(m_Audio.Manager().GetLoadedSounds().IsEmpty());
    m_Audio.Manager().Update();
    EXPECT_TRUE(m_Audio.Manager().GetDisposedSounds().IsEmpty());
}

TEST_F(SoundHandleTest, AHandleKeptAfterDisposeReadsEmpty)
{
    SoundHandle handle = Open();
    SoundHandle kept = handle;
    // Dispose does not wait for the count: both handles still refer to the record, and both turn
    // invalid immediately. Calls through them must stay harmless and answer with empty values.
    handle.GetInstance()->Dispose();
    EXPECT_FALSE(kept.IsValid());
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(kept->GetLoadState(), SoundHandleShared::kNone);
    EXPECT_EQ(kept->GetLengthPCM(), 0u);
    EXPECT_FALSE(kept.CreateChannel(false).IsValid());
    // Dropping the last handles of a sound already disposed must not leave an entry behind on the
    // disposed list.
    kept.Release();
    handle.Release();
    m_Audio.Manager().Update();
    EXPECT_TRUE(m_Audio.Manager().GetDisposedSounds().IsEmpty());
}

TEST_F(SoundHandleTest, DisposingTwiceListsOnce)
{
    SoundHandle handle = Open();
    // The raw pointer remains usable after the first disposal because the release waits for
    // Update, which this test doesn't call.
    SoundHandle::Instance* instance = handle.GetInstance();
    m_Audio.Manager().DisposeSound(instance);
    m_Audio.Manager().DisposeSound(instance);
    EXPECT_EQ(m_Audio.Manager().GetDisposedSounds().CountEntries(), 1u);
    EXPECT_TRUE(instance->m_Disposed);
}

TEST_F(SoundHandleTest, LoadedSoundsAreSharedUnlessNotShareableOrForcedNew)
{
    // Flag value 1 marks the sound as not shareable.
    SoundHandle lonely = Open(1);
    SoundHandle plain = Open();
    EXPECT_NE(plain.GetRecord(), lonely.GetRecord()); // a not-shareable sound is never handed out again
    SoundHandle shared = Open();
    EXPECT_EQ(shared.GetRecord(), plain.GetRecord());
    SoundHandle forced = Open(0, true);
    EXPECT_NE(forced.GetRecord(), plain.GetRecord());
    // The three entries are lonely, plain and forced; shared added none because it reuses plain's
    // record.
    EXPECT_EQ(m_Audio.Manager().GetLoadedSounds().CountEntries(), 3u);
}

TEST_F(SoundHandleTest, SharingTakesTheFirstLoadedMatchAndForgetsDisposedSounds)
{
    SoundHandle first = Open();
    SoundHandle second = Open(0, true);
    // The open mode is part of the match, so the same file opened for looping gets its own record.
    SoundHandle otherMode = m_Audio.Manager().GetHandle(ResourceFor(m_Path), -1, FMOD_LOOP_NORMAL, 0, nullptr, false);
    EXPECT_NE(otherMode.GetRecord(), first.GetRecord());
    // The temporary handle dies at the end of this statement. That is harmless, since first still
    // holds the record.
    EXPECT_EQ(Open().GetRecord(), first.GetRecord());
    first.GetInstance()->Dispose();
    // A disposed sound stops being a match straight away, before any Update, so the search moves
    // on to the second one.
    EXPECT_EQ(Open().GetRecord(), second.GetRecord());
    second.GetInstance()->Dispose();
    otherMode.GetInstance()->Dispose();
    m_Audio.Manager().Update();
    // The lookup by resource must drop its key once no loaded sound uses it, or keys would pile up
    // as files are opened and closed.
    EXPECT_EQ(m_Audio.Manager().GetLoadedResourceKeyCount(), 0u);
    SoundHandle reopened = Open();
    EXPECT_TRUE(reopened.IsValid());
    EXPECT_EQ(m_Audio.Manager().GetLoadedSounds().CountEntries(), 1u);
}

// An open that fails on another thread (a clip prepared on the loading thread from bytes that
// are no sound) leaves its instance to the main thread, which destroys it at the sound manager's
// next update: the instance's destruction is the main thread's only.
TEST_F(SoundHandleTest, AFailedOpenOnTheLoadingThreadIsReleasedOnTheMainThread)
{
    const std::string garbage = m_Folder.Join("garbage.wav");
    {
        std::ofstream out(garbage, std::ios::binary);
        out << std::string(4096, '\x5a');
    }
    LogCapture log;
    const int64_t before = LiveAllocationCount();
    FMOD_RESULT result = FMOD_OK;
    // A non-null filler value that is never dereferenced here. It lets the check below prove that
    // a failed open sets the pointer to null.
    SoundHandle::Instance* instance = reinterpret_cast<SoundHandle::Instance*>(this);
    // The thread is joined in the same statement, so the result and the pointer can be read
    // afterwards without a lock.
    std::thread([&] { result = CreateSoundInstance(&instance, garbage.c_str(), FMOD_DEFAULT, nullptr, 0, 0, nullptr); }).join();
    EXPECT_NE(result, FMOD_OK);
    EXPECT_EQ(instance, nullptr);
    EXPECT_TRUE(log.Contains("Error: Cannot create FMOD::Sound instance for resource " + garbage + ", ("));
    EXPECT_FALSE(log.Contains("may only be called from main thread")) << "destroyed on the loading thread";
    const int64_t waiting = LiveAllocationCount();
    // The caller got null, so the allocation count is the only sign that the failed instance still
    // exists.
    EXPECT_GT(waiting, before) << "the instance waits for the main thread";
    m_Audio.Manager().Update();
    EXPECT_LT(LiveAllocationCount(), waiting) << "the main thread's update destroyed it";
    EXPECT_FALSE(log.Contains("may only be called from main thread"));
}

TEST_F(SoundHandleTest, CreateSoundInstanceRefusesANullOutAndReportsAFailedOpen)
{
    EXPECT_EQ(CreateSoundInstance(nullptr, m_Path.c_str(), FMOD_DEFAULT, nullptr, 0, 0, nullptr), FMOD_ERR_INVALID_PARAM);
    LogCapture log;
    SoundHandle::Instance* instance = reinterpret_cast<SoundHandle::Instance*>(this);
    const std::string missing = m_Folder.Join("missing.wav");
    EXPECT_NE(CreateSoundInstance(&instance, missing.c_str(), FMOD_DEFAULT, nullptr, 0, 0, nullptr), FMOD_OK);
    EXPECT_EQ(instance, nullptr);
    EXPECT_TRUE(log.Contains("Error: Cannot create FMOD::Sound instance for resource " + missing + ", ("));
}

TEST_F(SoundHandleTest, CreateSoundInstanceOnTheLoadingThreadLogsNoCheck)
{
    LogCapture log;
    SoundHandle::Instance* instance = nullptr;
    SampleClip clip(SampleClip::Standalone{7});
    std::thread loader([&] { CreateSoundInstance(&instance, m_Path.c_str(), FMOD_DEFAULT, &clip, 0, 0, nullptr); });
    loader.join();
    ASSERT_NE(instance, nullptr);
    // The mode is a blocking one, yet the instance stays in the loading state until it is
    // integrated on the main thread.
    EXPECT_EQ(instance->m_LoadState, SoundHandleShared::kLoadingSound);
    EXPECT_EQ(instance->GetOwnerClip(), &clip);
    EXPECT_FALSE(log.Contains("may only be called from main thread"));
    // Integrated on the main thread as the clip's awake step does: a blocking open given state 1
    // is loaded at once.
    SoundHandle handle = m_Audio.Manager().IntegrateFMODSound(instance, ResourceFor(m_Path), 0, 0, SoundHandleShared::kLoadingBank);
    EXPECT_EQ(handle->GetLoadState(), SoundHandleShared::kLoaded);
    EXPECT_EQ(handle->GetLengthPCM(), 100u);
}

TEST_F(SoundHandleTest, AWorkersCallLogsItsSignatureText)
{
    SoundHandle handle = Open();
    LogCapture log;
    // The worker makes two checked calls, the arrow operator and then GetLoadState, and each logs
    // its own signature. The check only logs, so the second call is still reached.
    std::thread worker([&] { (void)handle->GetLoadState(); });
    worker.join();
    EXPECT_TRUE(log.Contains("Function SoundHandleAPI* SoundHandle::operator->() const may only be called from main thread!"));
    EXPECT_TRUE(
        log.Contains("Function SoundHandleShared::LoadState SoundHandleAPI::GetLoadState() const may only be called from main thread!"));
}

TEST_F(SoundHandleTest, CompressionFormatSevenSetsLoopPoints)
{
    SampleClip clip(SampleClip::Standalone{3});
    clip.m_CompressionFormat = 7;
    clip.m_Frequency = 1000;
    clip.m_Length = 0.3337f;
    const std::string longer = m_Folder.Join("longer.wav");
    // The loop end lies at frame 2445, so the file needs more frames than that; the fixture's 100
    // would be too few.
    WriteWav(longer, 1, kAudioTestRate, 16, false, std::vector<double>(3000, 0.25));
    SoundHandle handle = m_Audio.Manager().GetHandle(ResourceFor(longer), -1, FMOD_DEFAULT, 0, &clip, false);
    ASSERT_TRUE(handle.IsValid());
    uint32_t start = 0;
    uint32_t end = 0;
    ASSERT_EQ(handle.GetInstance()->m_Sound->getLoopPoints(&start, FMOD_TIMEUNIT_PCM, &end, FMOD_TIMEUNIT_PCM), FMOD_OK);
    // The start is fixed at 2112 for this format. The end adds the clip's own frequency times its
    // length, 333.7 frames, and takes nothing from the file's rate.
    EXPECT_EQ(start, 2112u);
    EXPECT_EQ(end, 2445u); // 1000 x 0.3337 + 2112 in single precision, truncated
}
TEST_F(SoundHandleTest, AFailedNonBlockingOpenIsDisposedAndReleasedByUpdate)
{
    const std::string path = m_Folder.WriteFile("noise.wav", "this is no sound file at all");
    SoundHandle handle = m_Audio.Manager().GetHandle(ResourceFor(path), -1, FMOD_NONBLOCKING, 0, nullptr, false);
    // A non-blocking open can't report bad data yet, so the handle is valid at first and the
    // failure shows up in a later frame.
    ASSERT_TRUE(handle.IsValid());
    int frames = 0;
    // The wait is capped at 500 rounds of at least 2 ms each, so a sound that never fails ends in
    // a failed check and not in a hang.
    while (frames < 500 && handle.IsValid())
    {
        m_Audio.Frames(1);
        ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The Update that saw it fail disposed it and, in its last step, released it: the handle
    // that still refers to it reads as empty.
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(handle->GetLoadState(), SoundHandleShared::kNone);
    EXPECT_FALSE(handle.CreateChannel(false).IsValid());
    EXPECT_TRUE(m_Audio.Manager().GetLoadingSounds().IsEmpty());
    EXPECT_TRUE(m_Audio.Manager().GetDisposedSounds().IsEmpty());
}

TEST_F(SoundHandleTest, LeavingPlayModePutsModifiedClipsBack)
{
    SampleClip preloading(SampleClip::Standalone{31});
    SampleClip streamed(SampleClip::Standalone{32});
    streamed.m_PreloadAudioData = false;
    streamed.m_Resource = ResourceFor(m_Path);
    streamed.m_Sound = m_Audio.Manager().GetHandle(streamed.m_Resource, -1, FMOD_DEFAULT, 0, &streamed, false);
    SoundManager& manager = m_Audio.Manager();
    manager.RegisterModifiedClip(&preloading);
    manager.RegisterModifiedClip(&streamed);
    manager.RegisterModifiedClip(&preloading); // moves to the back, listed once
    EXPECT_EQ(manager.GetModifiedClips().CountEntries(), 2u);
    // Registering the preloading clip again moved it behind the streamed one, which is now first.
    EXPECT_EQ(manager.GetModifiedClips().First()->owner, &streamed);
    // The manager is reached through the engine callback, not called directly. The sound is
    // released within this call, as no Update follows before the checks.
    GetEngineCallbacks().exitPlayMode.Invoke();
    EXPECT_TRUE(manager.GetModifiedClips().IsEmpty());
    EXPECT_FALSE(streamed.m_Sound.IsValid()); // unloaded: its sound was disposed and released
    EXPECT_TRUE(manager.GetLoadedSounds().IsEmpty());
    EXPECT_TRUE(manager.GetDisposedSounds().IsEmpty());
}
} // namespace MORIX_TEST_LOCAL
