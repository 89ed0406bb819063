#pragma once
// The sound of a video's audio track through an AudioSource: a single-producer,
// single-consumer ring of interleaved float frames that the video side fills, drained by the
// "Video Audio" unit on the mixer thread. The unit plays on its own channel in the source's dry
// group, so the source's volume, 3D settings, filters and routing apply. Underruns and skips
// are smoothed with 64-frame fades.
//
// Threads: the producer (Write, or the ring's own write) on the video's thread; Fill on the
// mixer thread, the only reader; creation, SkipBufferedAudio, Stop and destruction on the main
// thread. No lock: the ring's counters and the frames to skip are atomics.

#include <atomic>
#include <cstdint>

#include "Modules/Audio/Public/AudioRegistry.h"
#include "Modules/Audio/Public/AudioSampleRing.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"

namespace morix
{
class VideoAudioProvider
{
public:
    static constexpr uint32_t kFadeFrames = 64;

    // The ring for the layout; Stop before destruction releases the unit.
    VideoAudioProvider(int32_t channelCount, int32_t sampleRate);
    virtual ~VideoAudioProvider();
    VideoAudioProvider(const VideoAudioProvider&) = delete;
    VideoAudioProvider& operator=(const VideoAudioProvider&) = delete;

    // The largest power of two not above 8 × rate × channels − 1, in bytes (0 past 32 bits).
    static uint32_t RingCapacityFor(int32_t channelCount, int32_t sampleRate)
    {
        return AudioSampleRing::CapacityFor(channelCount, sampleRate);
    }
    // The shared fade table: entry i = 0.5 − 0.5 cos(i π/64).
    static const float* FadeTable();

    // The "Video Audio" unit played paused, set up, then run; false (nothing left) on failure.
    bool CreateChannel();
    // Stops and drops the channel, releases the unit.
    void Stop();

    // Producer: appends whole frames within the free space; answers the frames taken.
    uint32_t Write(const float* frames, uint32_t frameCount);
    // Main thread: the frames buffered now are to be dropped; answers their count.
    int64_t SkipBufferedAudio();
    // The video side's name for it at a seek: the buffered frames count as handled.
    void CountBufferedAsHandled() { SkipBufferedAudio(); }
    // Frames still to be dropped by the reader (the handled-frames counter).
    int64_t GetHandledFrames() const { return m_FramesToSkip.load(); }
    // Consumer: fills samples floats of output.
    void Fill(float* out, uint32_t samples);

    uint32_t GetRingCapacity() const { return m_Ring.capacity; }
    AudioSampleRing& GetRing() { return m_Ring; }
    int32_t GetChannelCount() const { return m_ChannelCount; }
    int32_t GetSampleRate() const { return m_SampleRate; }
    bool IsFadedOut() const { return m_FadedOut; }
    bool IsDetached() const { return m_Detached; }
    void SetDetached() { m_Detached = true; }
    FMOD::DSP* GetDSP() const { return m_Dsp; }
    SoundChannel& GetChannel() { return m_Channel; }

    // Membership of the owning source's provider list.
    AudioRegistryNode m_SourceNode{this};

private:
    static FMOD_RESULT ReadCallback(FMOD_DSP_STATE* state, float* inBuffer, float* outBuffer, uint32_t length, int32_t inChannels,
                                    int32_t outChannels);
    uint32_t BufferedBytes() const { return m_Ring.BufferedBytes(); }
    void DropFrames(int64_t frames);
    void FadeIn(float* span, uint32_t frames);
    void FadeOut(float* span, uint32_t frames);

    int32_t m_ChannelCount;
    AudioSampleRing m_Ring;
    bool m_Detached = false;
    FMOD::DSP* m_Dsp = nullptr;
    SoundChannel m_Channel;
    int32_t m_SampleRate;
    std::atomic<int64_t> m_FramesToSkip{0};
    bool m_FadedOut = true;
};
} // namespace morix
