// A playback's audio output: per audio track, the target AudioSource gives a provider whose ring
// the presented frames' samples are written into; the sound system's mixer thread reads it.
// Delivery never blocks: it writes what fits and drops the rest with a warning.
//
// Sound behaviours beyond the plain rules: a provider whose channel count is not the track's is
// treated as none (its frames would not match the samples), and a layout whose byte rate does
// not fit 32 bits gets no provider; both leave the track silent.
#include <algorithm>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/Audio/Public/AudioSampleRing.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/VideoAudioProvider.h"
#include "Modules/Video/Output/VideoMediaOutput.h"
#include "Modules/Video/Playback/VideoPlayback.h"

namespace morix
{
namespace
{
AudioSource* FindAudioSource(InstanceID id)
{
    if (id == 0)
        return nullptr;
    Object* object = DereferenceInstanceID(id);
    return object != nullptr && object->IsDerivedFrom(AudioSource::GetStaticTypeRecord()) ? static_cast<AudioSource*>(object) : nullptr;
}

bool IsHeard(const AudioSource* source)
{
    GameObject* gameObject = source != nullptr ? source->GetGameObjectPtr() : nullptr;
    return source != nullptr && source->GetEnabled() && gameObject != nullptr && gameObject->IsActiveInHierarchy();
}
} // namespace

void VideoPlayback::SetAudioTrackTarget(uint16_t track, bool enabled, AudioSource* source)
{
    {
        MutexLock lock(m_AudioTracksLock);
        if (m_AudioTracks.size() <= track)
            m_AudioTracks.resize_initialized(static_cast<size_t>(track) + 1, VideoPlaybackAudioTrack());
        VideoPlaybackAudioTrack& entry = m_AudioTracks[track];
        entry.source = source != nullptr ? source->GetInstanceID() : 0;
        entry.enabled = enabled;
    }
    RefreshAudioTrack(track);
}

bool VideoPlayback::HasAudioTrackTarget(uint16_t track) const
{
    return track < m_AudioTracks.size() && m_AudioTracks[track].source != 0 && FindAudioSource(m_AudioTracks[track].source) != nullptr;
}

bool VideoPlayback::IsAudioTrackEnabled(uint16_t track) const
{
    MutexLock lock(m_AudioTracksLock);
    return track < m_AudioTracks.size() && m_AudioTracks[track].enabled;
}

void VideoPlayback::ReleaseAudioProvider(VideoPlaybackAudioTrack& entry)
{
    if (entry.provider == nullptr)
        return;
    AudioSource* source = FindAudioSource(entry.source);
    if (source != nullptr && !entry.provider->IsDetached())
        source->DestroyVideoAudioProvider(entry.provider);
    else
        MORIX_DELETE(entry.provider, kMemVideo);
    entry.provider = nullptr;
}

bool VideoPlayback::CreateAudioTrackProvider(uint16_t track, uint16_t channels, uint32_t rate)
{
    if (channels == 0 || rate == 0)
        return true;
    if (track >= m_AudioTracks.size())
        return false;
    VideoPlaybackAudioTrack& entry = m_AudioTracks[track];
    entry.channelCount = channels;
    AudioSource* source = FindAudioSource(entry.source);
    if (source == nullptr)
        return true;
    // A second refresh of the track replaces the provider instead of leaking it.
    ReleaseAudioProvider(entry);
    // A damaged header's layout (65535 channels, say) has no ring size: nothing is asked for.
    if (rate > 0x7FFFFFFFu || AudioSampleRing::CapacityFor(channels, static_cast<int32_t>(rate)) == 0)
        return false;
    entry.provider = source->CreateVideoAudioProvider(channels, static_cast<int32_t>(rate));
    return entry.provider != nullptr;
}

uint32_t VideoPlayback::GetAudioTrackFreeFrames(uint16_t track) const
{
    if (track >= m_AudioTracks.size())
        return 0;
    const VideoPlaybackAudioTrack& entry = m_AudioTracks[track];
    if (entry.provider == nullptr || entry.provider->IsDetached() || entry.channelCount == 0)
        return 0;
    return entry.provider->GetRing().FreeFrames(entry.channelCount);
}

void VideoPlayback::UpdateAudioTargets()
{
    for (VideoPlaybackAudioTrack& entry : m_AudioTracks)
    {
        if (entry.provider == nullptr)
            continue;
        entry.targetActive = IsHeard(FindAudioSource(entry.source));
        if (entry.provider->IsDetached())
        {
            MORIX_DELETE(entry.provider, kMemVideo);
            entry.provider = nullptr;
        }
    }
    SyncToTimeSource();
}

void VideoPlayback::DeliverAudio(const VideoMediaFrame* frame)
{
    const VideoMediaOutput* output = GetFrameOutput();
    if (output == nullptr)
        return;
    const uint16_t tracks = GetAudioTrackCount();
    for (uint16_t track = 0; track < tracks; ++track)
    {
        if (!IsAudioTrackEnabled(track))
            continue;
        const uint32_t room = GetAudioTrackFreeFrames(track);
        const dynamic_array<float>* samples = output->GetFrameAudio(frame, track, room);
        if (samples == nullptr || samples->empty())
            continue;
        const uint16_t channels = GetAudioChannelCount(track);
        if (channels == 0)
            continue;
        const uint32_t offered = static_cast<uint32_t>(samples->size() / channels);
        uint32_t frames = offered;
        // Faster than real time only part of the sound keeps up with the picture: the first
        // frames / speed are written and the rest is dropped.
        const float speed = GetRate();
        if (speed > 1.0f)
            frames = static_cast<uint32_t>(static_cast<double>(frames) / static_cast<double>(speed));
        if (track >= m_AudioTracks.size())
            continue;
        VideoPlaybackAudioTrack& entry = m_AudioTracks[track];
        entry.framesDelivered += offered;
        entry.framesDropped += offered - frames;
        // The samples are interleaved by the track's own count: a provider of another count
        // would read them out of step.
        if (entry.channelCount != channels || !PushAudioSamples(track, samples->data(), frames))
            entry.framesDropped += frames;
    }
}

bool VideoPlayback::PushAudioSamples(uint16_t track, const float* samples, uint32_t frames)
{
    if (track >= m_AudioTracks.size())
        return false;
    VideoPlaybackAudioTrack& entry = m_AudioTracks[track];
    if (!entry.targetActive || entry.provider == nullptr || entry.provider->IsDetached())
        return false;
    const uint32_t channels = entry.channelCount;
    if (channels == 0 || entry.provider->GetChannelCount() != static_cast<int32_t>(channels))
        return false;
    const uint64_t wanted = static_cast<uint64_t>(frames) * channels;
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(wanted, 0xFFFFFFFFu / channels * channels));
    if (n == 0)
        return true;
    const uint32_t written = entry.provider->GetRing().Write(samples, n, channels);
    entry.framesWritten += written / channels;
    entry.framesDropped += static_cast<uint64_t>(frames) - written / channels;
    if (written < n)
        MORIX_LOG_WARNING("VideoPlayback audio buffer overflow.  %u sample frames discarded.", (n - written) / channels);
    return true;
}

void VideoPlayback::NotifyAudioSeek()
{
    for (VideoPlaybackAudioTrack& entry : m_AudioTracks)
        if (entry.provider != nullptr && entry.channelCount != 0)
            entry.provider->CountBufferedAsHandled();
}

void VideoPlayback::ReleaseAudioProviders()
{
    for (VideoPlaybackAudioTrack& entry : m_AudioTracks)
        ReleaseAudioProvider(entry);
}
} // namespace morix
