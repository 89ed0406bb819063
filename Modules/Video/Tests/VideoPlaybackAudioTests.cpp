// A video's audio through audio sources: a playback's track table, providers and ring writes
// over a playback of the test's own (speeds, overflow, inactive, destroyed and detached targets,
// damaged layouts, seeks), the player's per-track settings and their routing at preparation,
// and ffmpeg's fixture played through two AudioSource targets, each ring's samples against
// ffmpeg's own Vorbis decode of the track, with the mixer thread reading at the same time in a
// looping run at 8x speed. The sound system runs on the pull output, so nothing mixes unless a
// test pulls.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Jobs/LowPriorityJobQueue.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/VideoAudioProvider.h"
#include "Modules/Video/Manager/VideoManager.h"
#include "Modules/Video/Output/VideoMediaOutput.h"
#include "Modules/Video/Playback/VideoClock.h"
#include "Modules/Video/Playback/VideoMediaPlayback.h"
#include "Modules/Video/Playback/VideoPlaybackService.h"
#include "Modules/Video/Tests/VideoTestSupport.h"
#include "Modules/Video/VideoClip.h"
#include "Modules/Video/VideoPlayer.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The tests compare this text with the logged warning, so it must match the playback's wording
// exactly, down to the two spaces after the full stop. The number is in sample frames, not single
// samples.
constexpr const char* kOverflowText = "VideoPlayback audio buffer overflow.  %u sample frames discarded.";

std::string OverflowMessage(uint32_t frames)
{
    char text[128];
    std::snprintf(text, sizeof(text), kOverflowText, frames);
    return text;
}

// Counts the messages that contain the text anywhere, so whatever surrounds it in the log does not
// matter. A message holding it twice still counts once.
size_t CountMessages(const test::LogCapture& log, const std::string& text)
{
    size_t count = 0;
    for (const std::string& message : log.Messages())
        count += message.find(text) != std::string::npos;
    return count;
}

// The sound system on the pull output for a test's length; the state it found is restored.
class PulledSound
{
public:
    PulledSound()
    {
        AudioManager& manager = GetAudioManager();
        // Noted before the shutdown, because the destructor needs it to decide whether a system
        // has to be started again.
        m_HadSystem = manager.GetFMODSystem() != nullptr;
        if (m_HadSystem)
            manager.ShutdownSoundSystem();
        started = manager.StartSoundSystem(FMOD_OUTPUTTYPE_PULL);
    }
    ~PulledSound()
    {
        // The pull system has to go first. A test run that began without a sound system ends
        // without one, otherwise one is started on the automatically detected output.
        GetAudioManager().ShutdownSoundSystem();
        if (m_HadSystem)
            GetAudioManager().StartSoundSystem(FMOD_OUTPUTTYPE_AUTODETECT);
    }
    // A copy would shut the sound system down a second time when it is destroyed.
    PulledSound(const PulledSound&) = delete;
    PulledSound& operator=(const PulledSound&) = delete;

    bool started = false;

private:
    bool m_HadSystem = false;
};

// ---- A playback of the test's own: one frame's samples per track, handed over on delivery.

class BlockOutput final : public VideoMediaOutput
{
public:
    bool HasFreeFrame() const override { return true; }
    bool IsReady() const override { return true; }
    int32_t GetDecodedFrameCount() const override { return 0; }
    bool AcquireFrame(VideoOutputPlayback&, VideoMediaFrame*&, double) override { return false; }
    // The frame pointer is ignored, which is why the tests can call DeliverAudio with a null
    // frame. A track beyond the four blocks gives null.
    const dynamic_array<float>* GetFrameAudio(const VideoMediaFrame*, uint16_t track, uint32_t) const override
    {
        return track < 4 ? &blocks[track] : nullptr;
    }
    bool PresentFrame(Texture*, VideoMediaFrame*, VideoOutputPlayback&, bool, int64_t&, double) override { return false; }
    bool IsBuffered() const override { return true; }
    bool PeekNextFrameTime(double&) const override { return false; }
    void Step(VideoOutputPlayback&, double, double) override {}
    bool DecodeNext(VideoOutputPlayback&, int64_t&) override { return false; }
    VideoMedia* GetMedia() const override { return nullptr; }

    // The blocks start empty, so a track has no samples to hand over until SetBlock fills its
    // block.
    dynamic_array<float> blocks[4] = {dynamic_array<float>(kMemVideo), dynamic_array<float>(kMemVideo), dynamic_array<float>(kMemVideo),
                                      dynamic_array<float>(kMemVideo)};
};

class BlockPlayback final : public VideoPlayback
{
public:
    // Gives the providers back to their sources. In these tests the sources normally outlive the
    // playback, since the fixture destroys them in TearDown, after the test body's locals are
    // gone.
    ~BlockPlayback() override { ReleaseAudioProviders(); }
    bool IsPlaying() const override { return true; }
    bool CanSetTime() const override { return false; }
    double GetTime() const override { return 0.0; }
    bool CanStep() const override { return false; }
    bool IsLooping() const override { return false; }
    void SetLooping(bool) override {}
    uint32_t GetWidth() const override { return 0; }
    uint32_t GetHeight() const override { return 0; }
    float GetFrameRate() const override { return 30.0f; }
    float GetDuration() const override { return 0.0f; }
    int64_t GetFrameCount() const override { return 0; }
    int32_t GetAlphaLayout() const override { return 0; }
    int32_t GetError() const override { return 0; }
    bool IsPrepared() const override { return true; }
    bool PresentCurrentFrame(Texture*, int64_t*) override { return false; }
    bool PresentFrameAt(Texture*, int64_t*, double) override { return false; }
    uint16_t GetAudioTrackCount() const override { return trackCount; }
    String GetAudioLanguageCode(uint16_t) const override { return String(kMemString); }
    // Read from the array at call time, so a test can change a track's layout after its provider
    // was created. The last test relies on this.
    uint16_t GetAudioChannelCount(uint16_t track) const override { return track < 4 ? channels[track] : 0; }
    bool CanSetDirectAudioVolume() const override { return false; }
    float GetDirectAudioVolume(uint16_t) const override { return 0.0f; }
    void SetDirectAudioVolume(uint16_t, float) override {}
    bool GetDirectAudioMute(uint16_t) const override { return false; }
    void SetDirectAudioMute(uint16_t, bool) override {}
    void SeekToTime(double, VideoPlaybackCallbackFunction, void*) override {}
    void SeekToFrame(int64_t, VideoPlaybackCallbackFunction, void*) override {}
    void StepClock() override {}
    float GetRate() const override { return rate; }
    void SetRate(float value) override { rate = value; }
    VideoClock& GetClock() override { return m_Clock; }
    // As the media playback refreshes a track, with the layout of the test's.
    void RefreshAudioTrack(uint16_t track) override
    {
        // A provider is requested only for a track with a usable layout that is enabled and has a
        // target. The target check matters for created, because CreateAudioTrackProvider also
        // returns true when there is no target.
        if (track < 4 && channels[track] != 0 && rates[track] != 0 && IsAudioTrackEnabled(track) && HasAudioTrackTarget(track))
            created[track] = CreateAudioTrackProvider(track, channels[track], rates[track]);
    }
    void SeekToTimeKeepClock(double, VideoPlaybackCallbackFunction, void*) override {}
    const VideoMediaOutput* GetFrameOutput() const override { return &output; }

    // The track's write counter in sample frames.
    uint64_t Written(uint16_t track) const
    {
        const VideoPlaybackAudioTrack* entry = GetAudioTrackEntry(track);
        if (entry == nullptr || entry->provider == nullptr)
            return 0;
        // The ring counts bytes: four per float, times the channels the provider was made with.
        // 800 bytes of stereo are 800 / 8 = 100 frames. The counter is not wrapped at the
        // capacity, so a ring filled once reads 65536 and not 0.
        return entry->provider->GetRing().write.load() / (4u * entry->channelCount);
    }
    void SetBlock(uint16_t track, uint32_t frames)
    {
        // Samples are interleaved, so 100 stereo frames take 200 floats. The size follows the
        // channel count at the time of the call; a later change of channels leaves the block as it
        // is. The resize leaves the values unset, so the loop has to write each one.
        output.blocks[track].resize_uninitialized(static_cast<size_t>(frames) * channels[track]);
        for (size_t i = 0; i < output.blocks[track].size(); ++i)
            output.blocks[track][i] = static_cast<float>(i % 997) / 997.0f;
    }

    uint16_t trackCount = 1;
    uint16_t channels[4] = {2, 2, 2, 2};
    uint32_t rates[4] = {48000, 48000, 48000, 48000};
    bool created[4] = {};
    float rate = 1.0f;
    BlockOutput output;

private:
    VideoRealtimeClock m_Clock;
};

// The sound system is a member, so it starts before SetUp and stops after TearDown. The audio
// sources are therefore created and destroyed while it is running.
class VideoPlaybackAudio : public testing::Test
{
protected:
    // A fatal failure here keeps the test body from running without a sound system.
    void SetUp() override { ASSERT_TRUE(m_Sound.started); }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Objects)
            if (gameObject != nullptr)
                DestroyObjectImmediate(gameObject);
    }
    // The fixture keeps the game object, so the returned reference is valid until TearDown or
    // until the test destroys the object. The null pointer ends the list of component names.
    AudioSource& MakeSource(const char* name)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", "AudioSource", nullptr);
        EXPECT_NE(gameObject, nullptr);
        m_Objects.push_back(gameObject);
        auto* source = gameObject->QueryComponent<AudioSource>();
        source->SetPlayOnAwake(false);
        return *source;
    }

    PulledSound m_Sound;
    std::vector<GameObject*> m_Objects;
};

TEST_F(VideoPlaybackAudio, TheTrackTableGrowsWithDefaultsAndEachTargetGetsARingOfItsLayout)
{
    AudioSource& source = MakeSource("target");
    BlockPlayback playback;
    playback.trackCount = 3;
    // Setting track 2 on an empty table makes entries 0 to 2. The call also refreshes the track,
    // which is how created[2] becomes true without the test calling RefreshAudioTrack.
    playback.SetAudioTrackTarget(2, true, &source);
    ASSERT_EQ(playback.GetAudioTrackTableSize(), 3u);
    for (uint16_t track = 0; track < 2; ++track)
    {
        const VideoPlaybackAudioTrack* entry = playback.GetAudioTrackEntry(track);
        EXPECT_EQ(entry->source, 0);
        EXPECT_EQ(entry->provider, nullptr);
        EXPECT_EQ(entry->channelCount, 0);
        EXPECT_FALSE(entry->enabled);
        EXPECT_TRUE(entry->targetActive);
    }
    const VideoPlaybackAudioTrack* entry = playback.GetAudioTrackEntry(2);
    EXPECT_EQ(entry->source, source.GetInstanceID());
    EXPECT_TRUE(playback.created[2]);
    ASSERT_NE(entry->provider, nullptr);
    // One second is 48000 x 2 channels x 4 bytes = 384000 bytes, and the next power of two is
    // 524288.
    EXPECT_EQ(entry->provider->GetRingCapacity(), 524288u) << "48 kHz stereo: 2^19 bytes";
    // 524288 / 8 bytes a frame = 65536: an empty ring offers its whole capacity.
    EXPECT_EQ(playback.GetAudioTrackFreeFrames(2), 65536u);
    EXPECT_EQ(source.GetVideoAudioProviderCount(), 1u);
    EXPECT_EQ(playback.GetAudioTrackFreeFrames(0), 0u) << "no provider";
    EXPECT_EQ(playback.GetAudioTrackFreeFrames(7), 0u) << "beyond the table";
    EXPECT_FALSE(playback.IsAudioTrackEnabled(0));
    EXPECT_FALSE(playback.IsAudioTrackEnabled(9));
    EXPECT_TRUE(playback.HasAudioTrackTarget(2));
    EXPECT_FALSE(playback.HasAudioTrackTarget(0));
    // Layouts without a ring: none of them asks the source for a provider.
    EXPECT_TRUE(playback.CreateAudioTrackProvider(0, 0, 48000)) << "no channels: nothing to do";
    // True means that nothing failed, not that a provider exists, hence the separate null check
    // below.
    EXPECT_TRUE(playback.CreateAudioTrackProvider(0, 2, 48000)) << "no target: true without a provider";
    EXPECT_EQ(playback.GetAudioTrackEntry(0)->provider, nullptr);
    AudioSource& damaged = MakeSource("damaged");
    // The track gets its target while disabled, so the refresh creates nothing and the direct call
    // below is the first attempt.
    playback.SetAudioTrackTarget(1, false, &damaged);
    // 65535 channels x 4 bytes x 48000 = 12582720000 bytes a second, above the 4294967295 that 32
    // bits hold.
    EXPECT_FALSE(playback.CreateAudioTrackProvider(1, 65535, 48000)) << "a byte rate past 32 bits";
    EXPECT_EQ(playback.GetAudioTrackEntry(1)->provider, nullptr);
    EXPECT_EQ(damaged.GetVideoAudioProviderCount(), 0u);
    // A second refresh replaces the provider; the release gives it back to its source.
    playback.RefreshAudioTrack(2);
    // Still one and not two: the old provider left the source when the new one was made.
    EXPECT_EQ(source.GetVideoAudioProviderCount(), 1u);
    playback.ReleaseAudioProviders();
    EXPECT_EQ(source.GetVideoAudioProviderCount(), 0u);
    EXPECT_EQ(playback.GetAudioTrackEntry(2)->provider, nullptr);
}

TEST_F(VideoPlaybackAudio, FasterThanRealTimeOnlyTheFirstPartOfAFramesSamplesIsWritten)
{
    // The count is 1000 / speed rounded down, so speed 3 gives 333. Below real time it stays at
    // 1000, since a frame has no more samples to give.
    struct Row
    {
        float speed;
        uint64_t written;
    } rows[] = {{1.0f, 1000}, {2.0f, 500}, {3.0f, 333}, {0.5f, 1000}, {8.0f, 125}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.speed);
        // A new source and playback for each row start the write counter at zero again.
        AudioSource& source = MakeSource("target");
        BlockPlayback playback;
        playback.SetAudioTrackTarget(0, true, &source);
        playback.rate = row.speed;
        playback.SetBlock(0, 1000);
        playback.DeliverAudio(nullptr);
        EXPECT_EQ(playback.Written(0), row.written);
    }
}

TEST_F(VideoPlaybackAudio, AFullRingDropsTheRestAndWarnsWithTheWholeFramesLost)
{
    AudioSource& source = MakeSource("target");
    BlockPlayback playback;
    playback.SetAudioTrackTarget(0, true, &source);
    // 65436 frames go in first, leaving room for exactly 100 of the 65536.
    playback.SetBlock(0, 65536 - 100);
    playback.DeliverAudio(nullptr);
    EXPECT_EQ(playback.GetAudioTrackFreeFrames(0), 100u);
    test::LogCapture log;
    // 250 frames offered, 100 fit.
    playback.SetBlock(0, 250);
    playback.DeliverAudio(nullptr);
    EXPECT_EQ(playback.Written(0), 65536u);
    EXPECT_EQ(CountMessages(log, OverflowMessage(150)), 1u);
    // 300 stereo samples into the full ring: 150 sample frames.
    const std::vector<float> samples(300, 0.5f);
    // A full ring is not a failure: the call returns true although all 150 frames are dropped. The
    // count is passed in frames, so the 300 floats are halved.
    EXPECT_TRUE(playback.PushAudioSamples(0, samples.data(), 150));
    EXPECT_EQ(CountMessages(log, OverflowMessage(150)), 2u);
    // Searching for the wording without a number also catches a warning with a different count.
    EXPECT_EQ(CountMessages(log, "sample frames discarded"), 2u) << "one warning per write";
    EXPECT_TRUE(playback.PushAudioSamples(0, samples.data(), 0)) << "nothing to write";
    EXPECT_FALSE(playback.PushAudioSamples(5, samples.data(), 1)) << "beyond the table";
    // A seek counts what the ring holds as handled: the reader drops it.
    playback.NotifyAudioSeek();
    // Nothing pulls the mixer in this test, so the handled count reaches the write count through
    // the seek alone.
    EXPECT_EQ(playback.GetAudioTrackEntry(0)->provider->GetHandledFrames(), 65536);
}

TEST_F(VideoPlaybackAudio, AnInactiveTargetKeepsItsProviderAndADestroyedOneFreesIt)
{
    AudioSource& source = MakeSource("target");
    BlockPlayback playback;
    playback.SetAudioTrackTarget(0, true, &source);
    playback.SetBlock(0, 100);
    // The raw pointer outlives the source in this test. It can be used until UpdateAudioTargets
    // frees the provider.
    VideoAudioProvider* provider = playback.GetAudioTrackEntry(0)->provider;
    ASSERT_NE(provider, nullptr);
    // The written counts are running totals. They stand still while the target is inactive and end
    // at 200, not 400, because samples delivered in between are dropped and not kept for later.
    struct Step
    {
        const char* name;
        bool behaviourEnabled, objectActive;
        uint64_t written;
    } steps[] = {
        {"heard", true, true, 100},
        {"source disabled", false, true, 100},
        {"game object inactive", true, false, 100},
        {"heard again", true, true, 200},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        source.SetEnabled(step.behaviourEnabled);
        source.GetGameObject().SetActive(step.objectActive);
        playback.UpdateAudioTargets();
        EXPECT_EQ(playback.GetAudioTrackEntry(0)->targetActive, step.behaviourEnabled && step.objectActive);
        playback.DeliverAudio(nullptr);
        EXPECT_EQ(playback.Written(0), step.written);
        EXPECT_EQ(playback.GetAudioTrackEntry(0)->provider, provider) << "the provider is kept";
    }
    // The source goes first: the provider is detached, written to no more, freed at the update.
    DestroyObjectImmediate(m_Objects.back());
    // Cleared so that TearDown does not destroy the object a second time.
    m_Objects.back() = nullptr;
    EXPECT_TRUE(provider->IsDetached());
    EXPECT_EQ(playback.GetAudioTrackFreeFrames(0), 0u);
    const std::vector<float> samples(20, 0.5f);
    // Unlike a full ring, a detached provider makes the push return false.
    EXPECT_FALSE(playback.PushAudioSamples(0, samples.data(), 10));
    playback.UpdateAudioTargets();
    EXPECT_EQ(playback.GetAudioTrackEntry(0)->provider, nullptr);
    EXPECT_FALSE(playback.HasAudioTrackTarget(0));
    // Delivery to a track whose provider and target are gone has to pass without touching either.
    playback.DeliverAudio(nullptr);
}

TEST_F(VideoPlaybackAudio, SamplesOfAnotherChannelCountThanTheProvidersAreNotWritten)
{
    AudioSource& source = MakeSource("target");
    BlockPlayback playback;
    playback.SetAudioTrackTarget(0, true, &source);
    // The block is filled while the track is still stereo, so it holds 200 floats.
    playback.SetBlock(0, 100);
    // The track's header now says one channel (a damaged file): the stereo ring would read the
    // mono samples out of step, so the track is silent.
    playback.channels[0] = 1;
    playback.DeliverAudio(nullptr);
    EXPECT_EQ(playback.Written(0), 0u);
    playback.channels[0] = 2;
    // The provider was not recreated in between. The total of 100 shows that the mismatched
    // delivery added nothing and that the original ring still works.
    playback.DeliverAudio(nullptr);
    EXPECT_EQ(playback.Written(0), 100u) << "the layouts agree again";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
