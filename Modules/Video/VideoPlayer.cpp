/*
 * Covers the component's life: its stored fields, loading, consistency repair, reset, joining and
 * leaving the manager, and release of the playback. AddToManager registers the player and then
 * runs AwakeFromLoad in its loaded-from-file mode, which applies the source and then the settings.
 * RemoveFromManager stops the player and takes back its outputs, while MainThreadCleanup or the
 * destructor releases a playback still held. The per-track audio arrays must agree with
 * m_ControlledAudioTrackCount, so code that sets the count here also sizes the arrays. Class
 * registration supplies the callbacks that create and destroy the manager.
 */
#include "Modules/Video/VideoPlayer.h"

#include <algorithm>
#include <new>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Video/Conversion/VideoDecodeMaterial.h"
#include "Modules/Video/Manager/VideoManager.h"
#include "Modules/Video/Playback/VideoPlayback.h"
#include "Modules/Video/Playback/VideoPlaybackService.h"
#include "Modules/Video/VideoClip.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(VideoPlayer);

VideoPlayer::VideoPlayer(MemoryLabel label) : Behaviour(label) {}

// A player destroyed while listed leaves the manager's lists first; a playback still held
// (destroyed without the pre-destroy hook) goes back to the service.
VideoPlayer::~VideoPlayer()
{
    // The class clean-up callback destroys the manager, so the lookup is tested before use.
    if (VideoManager* manager = GetVideoManager())
        manager->RemoveVideoPlayer(this);
    if (m_Playback != nullptr)
    {
        // The member is cleared before the release, so code reached from the release finds no
        // playback on this player.
        VideoPlayback* playback = m_Playback;
        m_Playback = nullptr;
        VideoPlaybackService::ReleasePlayback(playback);
    }
}

template<class TransferFunction>
void VideoPlayer::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_VideoClip, "m_VideoClip");
    transfer.Transfer(m_TargetCameraAlpha, "m_TargetCameraAlpha");
    transfer.Transfer(m_TargetCamera3DLayout, "m_TargetCamera3DLayout");
    transfer.Transfer(m_TargetCamera, "m_TargetCamera");
    transfer.Transfer(m_TargetTexture, "m_TargetTexture");
    transfer.Transfer(m_TimeReference, "m_TimeReference");
    transfer.Transfer(m_TargetMaterialRenderer, "m_TargetMaterialRenderer");
    // The property is stored as its text; the unset name reads and writes as "<noninit>".
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
    {
    }
    else
    {
        // The text goes through a local copy because the member holds a property name, not a
        // string. The remap kind skips it, as text holds no object reference.
        String propertyName(m_TargetMaterialProperty.GetName(), kMemVideo);
        transfer.Transfer(propertyName, "m_TargetMaterialProperty");
        // Only reading kinds set the name back; a write leaves the member untouched.
        if constexpr (kIsBinaryReadKind<TransferFunction> || kIsTypeTreeReadKind<TransferFunction>)
            m_TargetMaterialProperty.SetName(propertyName.c_str());
    }
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_AspectRatio, "m_AspectRatio");
    transfer.Transfer(m_DataSource, "m_DataSource");
    transfer.Transfer(m_PlaybackSpeed, "m_PlaybackSpeed");
    transfer.Transfer(m_AudioOutputMode, "m_AudioOutputMode");
    transfer.Transfer(m_TargetAudioSources, "m_TargetAudioSources");
    transfer.Transfer(m_DirectAudioVolumes, "m_DirectAudioVolumes");
    transfer.Transfer(m_Url, "m_Url");
    transfer.Transfer(m_EnabledAudioTracks, "m_EnabledAudioTracks");
    // Entries of one byte can end anywhere, 3 tracks taking 3 bytes, so the position is aligned
    // before the next field. The same holds for the mutes below.
    transfer.Align();
    transfer.Transfer(m_DirectAudioMutes, "m_DirectAudioMutes");
    transfer.Align();
    transfer.Transfer(m_ControlledAudioTrackCount, "m_ControlledAudioTrackCount");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
    transfer.Transfer(m_SkipOnDrop, "m_SkipOnDrop");
    transfer.Transfer(m_Looping, "m_Looping");
    transfer.Transfer(m_WaitForFirstFrame, "m_WaitForFirstFrame");
    transfer.Transfer(m_FrameReadyEventEnabled, "m_FrameReadyEventEnabled");
    // A stored file may carry arrays shorter than its count: they are brought to the count at
    // once so that no later index reads beyond them.
    if constexpr (kIsBinaryReadKind<TransferFunction> || kIsTypeTreeReadKind<TransferFunction>)
        ResizeAudioTrackArrays(m_ControlledAudioTrackCount);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(VideoPlayer);

// The null test comes first because a player can exist without a game object, a case
// ResetToDefaults handles too.
bool VideoPlayer::IsActiveAndEnabled() const { return m_GameObject != nullptr && m_GameObject->IsActiveInHierarchy() && GetEnabled(); }

// An inactive or disabled player applies neither source nor settings here; AddToManager calls this
// again when the player joins the manager.
void VideoPlayer::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    if (IsActiveAndEnabled())
    {
        // Other awake modes skip the source change and only apply the settings.
        if (awakeMode == kAwakeModeLoadedFromFile)
        {
            VideoDecodeInitComposite();
            // The argument is the stop flag: the source is applied without asking for a stop. It
            // precedes the settings, which are meant for the playback of the current source.
            ApplySourceChange(false);
        }
        ApplySettingsToPlayback();
    }
    // The base step runs for inactive players as well, so it stays outside the condition.
    Behaviour::AwakeFromLoad(awakeMode);
}

void VideoPlayer::CheckConsistency()
{
    // The component's own check first: a player its game object does not list joins it.
    Behaviour::CheckConsistency();
    // A URL keeps its stored count up to the limit, so 200 becomes 64. A clip dictates its own
    // count, and a clip source with no clip set leaves 0.
    uint16_t count = 0;
    if (m_DataSource == kVideoSourceUrl)
        count = std::min(m_ControlledAudioTrackCount, kMaxControlledAudioTracks);
    else if (const VideoClip* clip = m_VideoClip.Get())
        count = clip->GetAudioTrackCount();
    m_ControlledAudioTrackCount = count;
    ResizeAudioTrackArrays(count);

    // Only spaces and tabs count as blank. For two spaces followed by "a.mp4", first stops at 2
    // and last stays at 7. A URL of blanks alone moves first up to last, which leaves an empty
    // string.
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    size_t first = 0;
    size_t last = m_Url.size();
    while (first < last && isBlank(m_Url[first]))
        ++first;
    while (last > first && isBlank(m_Url[last - 1]))
        --last;
    if (first != 0 || last != m_Url.size())
    {
        // The trimmed text is copied out before the assignment because its source pointer lies
        // inside m_Url's own buffer.
        String trimmed(m_Url.c_str() + first, last - first, kMemVideo);
        m_Url = trimmed;
    }
}

// Writes the fields directly instead of through the setters, then picks the render mode and
// targets from the components on the same game object.
void VideoPlayer::ResetToDefaults()
{
    // Stopping comes first, while the source and targets it was playing with are still set.
    Stop();
    m_PlaybackSpeed = 1.0f;
    m_TargetCameraAlpha = 1.0f;
    m_TargetCamera3DLayout = 0;
    m_AspectRatio = 2;
    m_VideoClip = PPtr<VideoClip>();
    m_Url.clear();
    m_DataSource = kVideoSourceClip;
    m_TargetCamera = PPtr<Camera>();
    m_TargetTexture = PPtr<RenderTexture>();
    m_TargetMaterialRenderer = PPtr<Renderer>();
    // This passes a mode for the override alone; m_RenderMode itself is chosen further down.
    ApplyMaterialOverride(kVideoRenderApiOnly);
    m_TargetMaterialProperty.SetName("_MainTex");
    m_Looping = false;
    m_FrameReadyEventEnabled = false;
    m_PlayOnAwake = true;
    m_WaitForFirstFrame = true;
    m_SkipOnDrop = true;

    m_EnabledAudioTracks.clear();
    m_TargetAudioSources.clear();
    m_DirectAudioVolumes.clear();
    m_DirectAudioMutes.clear();
    // Track 0 starts enabled, without an audio source, at full volume and unmuted. The four arrays
    // and the count of 1 must change together.
    m_EnabledAudioTracks.push_back(true);
    m_TargetAudioSources.push_back(PPtr<AudioSource>());
    m_DirectAudioVolumes.push_back(1.0f);
    m_DirectAudioMutes.push_back(false);
    m_ControlledAudioTrackCount = 1;

    m_AudioOutputMode = kVideoAudioOutputAudioSource;
    // Without a game object there are no components to query, so the player ends in API-only mode
    // and track 0 keeps its null source.
    if (m_GameObject == nullptr)
    {
        m_RenderMode = kVideoRenderApiOnly;
        return;
    }
    // A renderer takes precedence over a camera: an object with both gets the material override
    // and an empty m_TargetCamera. With neither, the mode is render texture.
    if (m_GameObject->QueryComponent<Renderer>() != nullptr)
        m_RenderMode = kVideoRenderMaterialOverride;
    else if (Camera* camera = m_GameObject->QueryComponent<Camera>())
    {
        m_RenderMode = kVideoRenderCameraFarPlane;
        m_TargetCamera = PPtr<Camera>(camera);
    }
    else
        m_RenderMode = kVideoRenderRenderTexture;
    // Index 0 is valid because the reset above has just added one entry.
    if (AudioSource* source = m_GameObject->QueryComponent<AudioSource>())
        m_TargetAudioSources[0] = PPtr<AudioSource>(source);
}

void VideoPlayer::AddToManager()
{
    if (VideoManager* manager = GetVideoManager())
        manager->AddVideoPlayer(this);
    // Joining is not a load, but this mode is the one that makes AwakeFromLoad apply the source.
    // Its active-and-enabled test still applies.
    AwakeFromLoad(kAwakeModeLoadedFromFile);
}

// Stops before leaving the manager, then removes the camera hook and the material override, so a
// disabled player does not keep drawing. Its own statements do not release m_Playback.
void VideoPlayer::RemoveFromManager()
{
    Stop();
    if (VideoManager* manager = GetVideoManager())
        manager->RemoveVideoPlayer(this);
    RemoveCameraHook();
    ApplyMaterialOverride(kVideoRenderApiOnly);
}

// Runs from CleanupBeforeDestroy. It leaves m_Playback null, so the destructor that follows does
// not release the same playback again.
void VideoPlayer::MainThreadCleanup()
{
    if (m_Playback != nullptr)
    {
        VideoPlayback* playback = m_Playback;
        m_Playback = nullptr;
        VideoPlaybackService::ReleasePlayback(playback);
    }
    RemoveCameraHook();
    ReleaseOutputTexture();
}

Object* CreateVideoPlayer(MemoryLabel label, CreationMode creationMode)
{
    (void)creationMode;
    // The block is sized for VideoPlayer itself; a derived class needs its own factory.
    void* memory = MORIX_MALLOC_ALIGNED(label, sizeof(VideoPlayer), 16);
    return memory != nullptr ? new (memory) VideoPlayer(label) : nullptr;
}

namespace
{
// The table has static storage, so the pointer given to the manager stays valid. Play, Pause,
// IsPlaying, Update and RenderToTargetTexture are virtual, so a derived player's overrides are
// reached through these entries.
const VideoManagerPlayerHooks kManagerPlayerHooks = {
    .update = [](VideoPlayer& player) { player.Update(); },
    .renderToTargetTexture = [](VideoPlayer& player) { player.RenderToTargetTexture(); },
    .isPlaying = [](const VideoPlayer& player) { return player.IsPlaying(); },
    .isAddedToManager = [](const VideoPlayer& player) { return player.IsAddedToManager(); },
    .play = [](VideoPlayer& player) { player.Play(); },
    .pause = [](VideoPlayer& player) { player.Pause(); },
};

// The manager steps the players through the record, which is there before the manager is.
void InitializeVideoPlayerClass()
{
    SetVideoManagerPlayerHooks(&kManagerPlayerHooks);
    VideoManager::Create();
}

void CleanupVideoPlayerClass()
{
    // The reverse of the set-up order: the hooks stay in place until the manager is gone, so it
    // can still call them while being destroyed.
    VideoManager::Destroy();
    SetVideoManagerPlayerHooks(nullptr);
}
} // namespace

// The class's initialise and clean-up callbacks make and destroy the one manager.
void RegisterClass_VideoPlayer()
{
    RegisterClass<VideoPlayer>({.className = "VideoPlayer",
                                .module = "Video",
                                .classID = 328,
                                .base = &Behaviour::s_TypeRecord,
                                .factory = &CreateVideoPlayer,
                                .initializeClass = &InitializeVideoPlayerClass,
                                .cleanupClass = &CleanupVideoPlayerClass});
}
MORIX_REGISTER_MODULE_CLASS(Video, VideoPlayer);
} // namespace morix
