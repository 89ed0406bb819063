// The player's audio tracks: the controlled count, the per-track enabled flags, target audio
// sources, direct volumes and mutes as scripts set them, and their routing, which reaches the
// playback only when the player prepares one (a change while playing waits for the next
// preparation); direct volumes and mutes also reach a playback at once.
#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Video/Playback/VideoPlayback.h"
#include "Modules/Video/VideoClip.h"
#include "Modules/Video/VideoPlayer.h"

namespace morix
{
// Keeps four per-track arrays that are resized together when the controlled count changes and
// otherwise written one entry at a time; entries added by a resize start enabled, without a
// source, at volume 1 and unmuted. The accessors check an index against the length of the array
// they touch, not against the count, because setting a target source can lengthen its array past
// the others. ApplyAudioRouting turns flags and targets into track targets on the playback, while
// ApplyDirectAudioSettings hands over volumes and mutes. Channel counts and language codes come
// from the playback if there is one, otherwise from the clip.
void VideoPlayer::ResizeAudioTrackArrays(uint16_t count)
{
    m_EnabledAudioTracks.resize_initialized(count, true);
    m_TargetAudioSources.resize_initialized(count, PPtr<AudioSource>());
    m_DirectAudioVolumes.resize_initialized(count, 1.0f);
    m_DirectAudioMutes.resize_initialized(count, false);
}

void VideoPlayer::ApplyAudioRouting()
{
    if (m_Playback == nullptr || m_AudioOutputMode == kVideoAudioOutputNone)
        return;
    // The loop runs over the controlled count, not the array lengths: with a count of 2 and a
    // source stored for track 4, tracks 0 and 1 are routed and the stored source stays unused.
    const uint16_t count = m_ControlledAudioTrackCount;
    const bool direct = m_Playback->CanSetDirectAudioVolume();
    bool anyEnabled = false;
    for (uint16_t track = 0; track < count; ++track)
    {
        const bool enabled = IsAudioTrackEnabled(track);
        anyEnabled |= enabled;
        if (m_AudioOutputMode == kVideoAudioOutputAudioSource)
        {
            // The reference is resolved here; if it gives null, the track is switched off even
            // though its flag says enabled.
            AudioSource* source = GetTargetAudioSource(track);
            m_Playback->SetAudioTrackTarget(track, enabled && source != nullptr, source);
        }
        else
            m_Playback->SetAudioTrackTarget(track, enabled && direct, nullptr);
    }
    // Tested after the loop, so one routing logs at most one warning however many tracks are
    // enabled, and none if all are disabled.
    if (m_AudioOutputMode == kVideoAudioOutputDirect && !direct && anyEnabled)
        MORIX_LOG_WARNING(
            "Direct audio output mode not yet supported for this VideoPlayer backend. Use the AudioSource output mode instead.");
}

void VideoPlayer::ApplyDirectAudioSettings()
{
    if (m_Playback == nullptr)
        return;
    for (size_t track = 0; track < m_DirectAudioVolumes.size(); ++track)
    {
        const auto index = static_cast<uint16_t>(track);
        m_Playback->SetDirectAudioVolume(index, m_DirectAudioVolumes[track]);
        // The two arrays have separate lengths, so the index is checked again; a track without a
        // mute entry counts as unmuted.
        m_Playback->SetDirectAudioMute(index, track < m_DirectAudioMutes.size() && m_DirectAudioMutes[track]);
    }
}

void VideoPlayer::SetControlledAudioTrackCount(uint16_t count)
{
    // A clip decides its own track count.
    if (m_DataSource != kVideoSourceUrl)
        return;
    // Limited before the comparison, so asking for more than the maximum while already at it
    // changes nothing.
    const uint16_t limited = count > kMaxControlledAudioTracks ? kMaxControlledAudioTracks : count;
    if (limited == m_ControlledAudioTrackCount)
        return;
    m_ControlledAudioTrackCount = limited;
    ResizeAudioTrackArrays(limited);
}

void VideoPlayer::EnableAudioTrack(uint16_t track, bool enabled)
{
    if (track < m_EnabledAudioTracks.size())
        m_EnabledAudioTracks[track] = enabled;
}

bool VideoPlayer::IsAudioTrackEnabled(uint16_t track) const { return track < m_EnabledAudioTracks.size() && m_EnabledAudioTracks[track]; }

// A source is the target of one track at most: its earlier entry is cleared.
void VideoPlayer::SetTargetAudioSource(uint16_t track, AudioSource* source)
{
    const PPtr<AudioSource> target(source);
    if (track < m_TargetAudioSources.size() && m_TargetAudioSources[track] == target)
        return;
    // Unlike the flag, volume and mute setters, this one makes room: track 4 on an array of 2
    // gives five entries, with 2 and 3 empty. The length is computed as size_t because track 65535
    // needs 65536 entries.
    if (m_TargetAudioSources.size() <= track)
        m_TargetAudioSources.resize_initialized(static_cast<size_t>(track) + 1, PPtr<AudioSource>());
    // Null is left out because it equals every empty entry, and several tracks may have no source.
    // The search must come before the assignment below, or it could clear the entry just written.
    if (source != nullptr)
    {
        for (PPtr<AudioSource>& entry : m_TargetAudioSources)
        {
            if (entry == target)
            {
                entry = PPtr<AudioSource>();
                break;
            }
        }
    }
    m_TargetAudioSources[track] = target;
}

AudioSource* VideoPlayer::GetTargetAudioSource(uint16_t track) const
{
    return track < m_TargetAudioSources.size() ? m_TargetAudioSources[track].Get() : nullptr;
}

void VideoPlayer::SetDirectAudioVolume(uint16_t track, float volume)
{
    if (track >= m_DirectAudioVolumes.size())
        return;
    // Stored whether or not a playback exists, so that the next preparation can pass it on.
    m_DirectAudioVolumes[track] = volume;
    if (m_Playback != nullptr)
        m_Playback->SetDirectAudioVolume(track, volume);
}

float VideoPlayer::GetDirectAudioVolume(uint16_t track) const
{
    // A track without an entry reads as 0, not as the default volume of 1.
    return track < m_DirectAudioVolumes.size() ? m_DirectAudioVolumes[track] : 0.0f;
}

void VideoPlayer::SetDirectAudioMute(uint16_t track, bool mute)
{
    if (track >= m_DirectAudioMutes.size())
        return;
    m_DirectAudioMutes[track] = mute;
    if (m_Playback != nullptr)
        m_Playback->SetDirectAudioMute(track, mute);
}

// The playback's answer only: the stored flag is not read back.
bool VideoPlayer::GetDirectAudioMute(uint16_t track) const { return m_Playback != nullptr && m_Playback->GetDirectAudioMute(track); }

uint16_t VideoPlayer::GetAudioChannelCount(uint16_t track) const
{
    // An existing playback has the last word: its answer is returned even if it is 0, without
    // falling back to the clip.
    if (m_Playback != nullptr)
        return m_Playback->GetAudioChannelCount(track);
    // A clip can stay assigned while the player uses a URL; it must not answer for that other
    // source.
    const VideoClip* clip = m_DataSource == kVideoSourceClip ? m_VideoClip.Get() : nullptr;
    return clip != nullptr ? clip->GetAudioChannelCount(track) : 0;
}

String VideoPlayer::GetAudioLanguageCode(uint16_t track) const
{
    if (m_Playback != nullptr)
        return m_Playback->GetAudioLanguageCode(track);
    const VideoClip* clip = m_DataSource == kVideoSourceClip ? m_VideoClip.Get() : nullptr;
    return clip != nullptr ? clip->GetAudioLanguage(track) : String(kMemVideo);
}

} // namespace morix
