/*
 * Plays a video's sound through FMOD with a custom DSP unit. AudioSource creates the provider,
 * whose unit starts on its own channel, then links it into its list and routes the channel to the
 * dry group. Write fills the ring; FMOD calls ReadCallback, which finds the provider in the unit's
 * user data and lets Fill drain the ring. A skip only raises the atomic m_FramesToSkip, and a
 * later Fill carries it out. m_FadedOut carries the fade state from one Fill to the next. Once a
 * channel exists, Stop must run before the provider is deleted.
 */
#include "Modules/Audio/Public/VideoAudioProvider.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"

namespace morix
{
namespace
{
void ReportProviderFailure(FMOD_RESULT result, int line, const char* call)
{
    if (result != FMOD_OK)
        MORIX_LOG_ERROR("%s(%d) : Error executing %s (%s)", "Modules/Audio/Public/VideoAudioProvider", line, call,
                        FMOD_ErrorString(result));
}
} // namespace

const float* VideoAudioProvider::FadeTable()
{
    // Built once, on the first call, and shared by all providers. The curve rises from 0 at entry
    // 0 through 0.5 at entry 32 to about 0.9994 at entry 63.
    static const struct Table
    {
        float entries[kFadeFrames];
        Table()
        {
            for (uint32_t i = 0; i < kFadeFrames; ++i)
                entries[i] = 0.5f - 0.5f * std::cos(static_cast<float>(i) * 0.049087387f);
        }
    } table;
    return table.entries;
}

VideoAudioProvider::VideoAudioProvider(int32_t channelCount, int32_t sampleRate) : m_ChannelCount(channelCount), m_SampleRate(sampleRate)
{
    const uint32_t capacity = RingCapacityFor(channelCount, sampleRate);
    // With a capacity of 0 nothing is allocated, and CreateChannel refuses a ring without data.
    if (capacity > 0)
        m_Ring.Allocate(capacity, kMemAudio);
}

VideoAudioProvider::~VideoAudioProvider()
{
    // The unit is not released here. Its user data points at this object, so Stop must already
    // have run if CreateChannel succeeded.
    m_Channel = SoundChannel();
    m_Ring.Free();
}

bool VideoAudioProvider::CreateChannel()
{
    FMOD::System* system = GetAudioManager().GetFMODSystem();
    if (system == nullptr || m_Ring.data == nullptr)
        return false;
    FMOD_DSP_DESCRIPTION description;
    // Zeroing clears the callbacks not set below and keeps the name terminated, since strncpy
    // copies at most size - 1 characters.
    std::memset(&description, 0, sizeof(description));
    std::strncpy(description.name, "Video Audio", sizeof(description.name) - 1);
    description.channels = m_ChannelCount;
    description.read = &VideoAudioProvider::ReadCallback;
    description.userdata = this;
    FMOD::DSP* dsp = nullptr;
    FMOD_RESULT result = system->createDSP(&description, &dsp);
    ReportProviderFailure(result, __LINE__, "system->createDSP(&desc, &dsp)");
    if (result != FMOD_OK || dsp == nullptr)
        return false;
    FMOD::Channel* channel = nullptr;
    // Started paused so that the mode, the frequency and the channel instance are in place before
    // the mixer asks for audio.
    result = system->playDSP(FMOD_CHANNEL_FREE, dsp, true, &channel);
    ReportProviderFailure(result, __LINE__, "system->playDSP(FMOD_CHANNEL_FREE, dsp, true, &channel)");
    if (result != FMOD_OK || channel == nullptr)
    {
        // m_Dsp is not set yet, so a later Stop could not release this unit.
        dsp->release();
        return false;
    }
    ReportProviderFailure(channel->setMode(FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL), __LINE__,
                          "channel->setMode(FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL)");
    ReportProviderFailure(channel->setFrequency(static_cast<float>(m_SampleRate)), __LINE__, "channel->setFrequency(m_SampleRate)");
    m_Dsp = dsp;
    SoundChannelInstance* instance = MORIX_NEW(SoundChannelInstance, kMemAudio, SoundHandle(), true);
    m_Channel = SoundChannel(instance->GetRecord());
    instance->SetFMODChannel(channel);
    instance->m_Paused = false;
    instance->UpdatePauseState();
    return true;
}

void VideoAudioProvider::Stop()
{
    // The channel is stopped before the unit it plays is released. Clearing m_Dsp afterwards keeps
    // a second Stop from releasing the unit again.
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
        instance->Stop();
    m_Channel = SoundChannel();
    if (m_Dsp != nullptr)
    {
        ReportProviderFailure(m_Dsp->release(), __LINE__, "m_Dsp->release()");
        m_Dsp = nullptr;
    }
}

uint32_t VideoAudioProvider::Write(const float* frames, uint32_t frameCount)
{
    if (m_ChannelCount <= 0)
        return 0;
    const uint32_t channels = static_cast<uint32_t>(m_ChannelCount);
    // The product is taken in 64 bits and capped at the largest 32-bit count that is still whole
    // frames: for 6 channels, 4294967292.
    const uint64_t samples = std::min<uint64_t>(static_cast<uint64_t>(frameCount) * channels, 0xFFFFFFFFu / channels * channels);
    return m_Ring.Write(frames, static_cast<uint32_t>(samples), channels) / channels;
}

int64_t VideoAudioProvider::SkipBufferedAudio()
{
    if (m_ChannelCount <= 0)
        return 0;
    // A sample is a 4-byte float, so 4096 buffered bytes of stereo are 512 frames. The ring itself
    // is left alone because only the mixer thread may consume from it.
    const int64_t frames = BufferedBytes() / (4u * static_cast<uint32_t>(m_ChannelCount));
    m_FramesToSkip.fetch_add(frames);
    return frames;
}

void VideoAudioProvider::DropFrames(int64_t frames)
{
    if (frames <= 0)
        return;
    const uint32_t wanted = static_cast<uint32_t>(std::min<int64_t>(frames, 0xFFFFFFFF));
    const uint32_t dropped = m_Ring.Drop(wanted, static_cast<uint32_t>(m_ChannelCount));
    // Only what the ring really dropped is subtracted; any remainder stays owed to a later Fill.
    m_FramesToSkip.fetch_sub(dropped);
}

// Gain of frame j of a fade of k frames: the table stepped by 64 / k, interpolated linearly.
static float FadeGain(uint32_t j, uint32_t k)
{
    const float* table = VideoAudioProvider::FadeTable();
    // For k = 64 this is entry j itself; for k = 32 it is entry 2j, so a short fade still spans
    // the whole curve.
    const float position = static_cast<float>(j) * static_cast<float>(VideoAudioProvider::kFadeFrames) / static_cast<float>(k);
    uint32_t index = static_cast<uint32_t>(position);
    // The interpolation below reads index + 1, so the last entry has to be answered directly.
    if (index >= VideoAudioProvider::kFadeFrames - 1)
        return table[VideoAudioProvider::kFadeFrames - 1];
    const float t = position - static_cast<float>(index);
    return table[index] + (table[index + 1] - table[index]) * t;
}

void VideoAudioProvider::FadeIn(float* span, uint32_t frames)
{
    const uint32_t k = std::min(frames, kFadeFrames);
    const uint32_t channels = static_cast<uint32_t>(m_ChannelCount);
    for (uint32_t j = 0; j < k; ++j)
    {
        const float gain = FadeGain(j, k);
        for (uint32_t c = 0; c < channels; ++c)
            span[j * channels + c] *= gain;
    }
    m_FadedOut = false;
}

void VideoAudioProvider::FadeOut(float* span, uint32_t frames)
{
    const uint32_t k = std::min(frames, kFadeFrames);
    const uint32_t channels = static_cast<uint32_t>(m_ChannelCount);
    // Only the last k frames are scaled. With 100 stereo frames, k is 64 and the fade starts 36
    // frames, or 72 floats, into the span.
    float* last = span + static_cast<size_t>(frames - k) * channels;
    for (uint32_t j = 0; j < k; ++j)
    {
        // The table read backwards: entry 63 − j of the stepped fade.
        const float gain = FadeGain(k - 1 - j, k);
        for (uint32_t c = 0; c < channels; ++c)
            last[j * channels + c] *= gain;
    }
    m_FadedOut = true;
}

void VideoAudioProvider::Fill(float* out, uint32_t samples)
{
    const uint32_t channels = static_cast<uint32_t>(m_ChannelCount);
    // An empty ring leaves a pending skip and m_FadedOut as they are for the next call.
    if (m_Ring.data == nullptr || channels == 0 || BufferedBytes() == 0)
    {
        std::fill(out, out + samples, 0.0f);
        return;
    }
    const uint32_t fade = kFadeFrames * channels;
    uint32_t done = 0;
    const int64_t skip = m_FramesToSkip.load();
    if (skip > 0)
    {
        // The first skipped frames are not dropped but played as a fade-out, so the sound does not
        // break off. With 512 stereo frames to skip and room for 2048 samples, 64 frames are faded
        // and 448 dropped.
        const uint32_t wanted = static_cast<uint32_t>(std::min<int64_t>(skip * channels, std::min(fade, samples)));
        const uint32_t read = m_Ring.Read(out, wanted, channels);
        if (read > 0)
            FadeOut(out, read / channels);
        done += read;
        // Subtracted rather than stored, because the main thread may have added to the counter
        // since it was loaded.
        m_FramesToSkip.fetch_sub(read / channels);
        DropFrames(skip - read / channels);
    }
    else if (m_FadedOut)
    {
        // After a fade-out, up to 64 frames of silence come first, and the new audio then fades in
        // behind them.
        const uint32_t zeros = std::min(fade, samples);
        std::fill(out, out + zeros, 0.0f);
        done += zeros;
    }
    const uint32_t start = done;
    const uint32_t read = m_Ring.Read(out + start, samples - start, channels);
    if (m_FadedOut && read > 0)
        FadeIn(out + start, read / channels);
    done += read;
    // At least one more frame must be left in the ring. Otherwise the next call could find it
    // empty and go silent from full level, so the fade-out is done now, while there are still
    // samples to shape. A short span may get both fades, and their gains multiply.
    if (done == samples && BufferedBytes() >= 4u * channels)
        return;
    // Running dry: the end of what was read fades out, the rest is silence.
    if (read > 0)
        FadeOut(out + start, read / channels);
    std::fill(out + done, out + samples, 0.0f);
}

VideoAudioProvider* AudioSource::CreateVideoAudioProvider(int32_t channelCount, int32_t sampleRate)
{
    if (GetAudioManager().IsAudioDisabled() || channelCount <= 0 || sampleRate <= 0)
        return nullptr;
    // The groups are set up first because the new channel is put into m_DryGroup below.
    SetupGroups();
    VideoAudioProvider* provider = MORIX_NEW(VideoAudioProvider, kMemVideo, channelCount, sampleRate);
    if (!provider->CreateChannel())
    {
        MORIX_DELETE(provider, kMemVideo);
        return nullptr;
    }
    m_VideoProviders.PushFront(provider->m_SourceNode);
    if (SoundChannelInstance* channel = provider->GetChannel().GetInstance())
        MORIX_AUDIO_SOURCE_CHECK(channel->setChannelGroup(m_DryGroup));
    if (m_WetGroup != nullptr)
        ApplyEffectChain();
    ApplySettings();
    GetAudioManager().AddActiveSource(*this);
    return provider;
}

void AudioSource::RemoveVideoAudioProvider(VideoAudioProvider* provider)
{
    if (provider == nullptr)
        return;
    // Stop comes before the delete so that the unit no longer refers to the provider's memory.
    provider->Stop();
    provider->m_SourceNode.Unlink();
    MORIX_DELETE(provider, kMemVideo);
    ReleaseFiltersIfIdle(false);
}

void AudioSource::DetachVideoAudioProviders()
{
    // The providers are stopped and unlinked but not deleted; the detached flag tells their holder
    // that the source has let go of them.
    m_VideoProviders.ForEach<VideoAudioProvider>([](VideoAudioProvider* provider) {
        provider->Stop();
        provider->m_SourceNode.Unlink();
        provider->SetDetached();
    });
    ReleaseFiltersIfIdle(false);
}

FMOD_RESULT VideoAudioProvider::ReadCallback(FMOD_DSP_STATE* state, float* inBuffer, float* outBuffer, uint32_t length, int32_t inChannels,
                                             int32_t outChannels)
{
    (void)inBuffer;
    (void)outChannels;
    void* data = nullptr;
    const FMOD_RESULT result =
        state != nullptr ? reinterpret_cast<FMOD::DSP*>(state->instance)->getUserData(&data) : FMOD_ERR_INVALID_PARAM;
    ReportProviderFailure(result, __LINE__, "dsp->getUserData((void**)&data)");
    if (result != FMOD_OK || data == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // FMOD's length counts frames while Fill counts floats: 1024 frames of 2 channels ask for
    // 2048.
    static_cast<VideoAudioProvider*>(data)->Fill(outBuffer, length * static_cast<uint32_t>(inChannels > 0 ? inChannels : 0));
    return FMOD_OK;
}
} // namespace morix
