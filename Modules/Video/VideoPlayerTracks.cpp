// The player's audio tracks as scripts see them (the controlled count, the enabled flags, the
// target audio sources, the direct volumes and mutes) and its output targets: each setter stores
// its value and re-applies only the output path it affects.
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Video/Playback/VideoPlayback.h"
#include "Modules/Video/VideoClip.h"
#include "Modules/Video/VideoPlayer.h"

namespace morix
{
void VideoPlayer::SetControlledAudioTrackCount(uint16_t count)
{
    // A clip decides its own track count.
    if (m_DataSource != kVideoSourceUrl)
        return;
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
    if (m_TargetAudioSources.size() <= track)
        m_TargetAudioSources.resize_initialized(static_cast<size_t>(track) + 1, PPtr<AudioSource>());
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
    m_DirectAudioVolumes[track] = volume;
    if (m_Playback != nullptr)
        m_Playback->SetDirectAudioVolume(track, volume);
}

float VideoPlayer::GetDirectAudioVolume(uint16_t track) const
{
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
    if (m_Playback != nullptr)
        return m_Playback->GetAudioChannelCount(track);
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

void VideoPlayer::SetRenderMode(VideoRenderMode mode)
{
    if (mode == m_RenderMode)
        return;
    m_RenderMode = mode;
    CreateOutputTexture();
    ApplyMaterialOverride(mode);
    UpdateCameraHook();
}

void VideoPlayer::SetTargetCamera(Camera* camera)
{
    const PPtr<Camera> target(camera);
    if (target == m_TargetCamera)
        return;
    m_TargetCamera = target;
    UpdateCameraHook();
}

void VideoPlayer::SetTargetTexture(RenderTexture* texture)
{
    const PPtr<RenderTexture> target(texture);
    if (target == m_TargetTexture)
        return;
    m_TargetTexture = target;
    ReleaseOutputTexture();
    ApplySourceChange(false);
}

void VideoPlayer::SetTargetMaterialRenderer(Renderer* renderer)
{
    const PPtr<Renderer> target(renderer);
    if (target == m_TargetMaterialRenderer)
        return;
    m_TargetMaterialRenderer = target;
    ApplyMaterialOverride(static_cast<VideoRenderMode>(m_RenderMode));
}

void VideoPlayer::SetTargetMaterialProperty(const char* name)
{
    FastPropertyName interned;
    interned.SetName(name != nullptr ? name : "");
    if (interned.GetId() == m_TargetMaterialProperty.GetId())
        return;
    m_TargetMaterialProperty = interned;
    ApplyMaterialOverride(static_cast<VideoRenderMode>(m_RenderMode));
}

const char* VideoPlayer::GetTargetMaterialProperty() const { return m_TargetMaterialProperty.GetName(); }
} // namespace morix
