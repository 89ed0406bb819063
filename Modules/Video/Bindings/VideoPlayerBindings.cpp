#include <cstdint>

#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Video/Bindings/VideoBindings.h"
#include "Modules/Video/VideoClip.h"
#include "Modules/Video/VideoPlayer.h"

namespace morix
{
namespace
{
VideoPlayer& Player(MonoObject* self) { return NativeThisOrThrow<VideoPlayer>(self); }

MonoObject* Managed(Object* object) { return object != nullptr ? GetOrCreateManagedObject(object) : nullptr; }

// Stored fields take a boolean or an enumeration only when it differs.
template<class T>
void Store(T& field, T value)
{
    if (field != value)
        field = value;
}

int32_t VideoPlayer_get_source(MonoObject* self) { return Player(self).GetSource(); }
void VideoPlayer_set_source(MonoObject* self, int32_t value) { Player(self).SetSource(value); }
MonoString* VideoPlayer_get_url(MonoObject* self)
{
    const String url = Player(self).GetUrl();
    return NewManagedString(url.c_str());
}
void VideoPlayer_set_url(MonoObject* self, MonoString* value)
{
    VideoPlayer& player = Player(self);
    const String url = ConvertManagedStringArgument(value);
    player.SetUrl(url.c_str());
}
MonoObject* VideoPlayer_get_clip(MonoObject* self) { return Managed(Player(self).GetClip()); }
void VideoPlayer_set_clip(MonoObject* self, MonoObject* clip)
{
    VideoPlayer& player = Player(self);
    player.SetClip(NativeOfManaged<VideoClip>(clip));
}
int32_t VideoPlayer_get_renderMode(MonoObject* self) { return Player(self).m_RenderMode; }
void VideoPlayer_set_renderMode(MonoObject* self, int32_t value) { Player(self).SetRenderMode(static_cast<VideoRenderMode>(value)); }
MonoObject* VideoPlayer_get_targetCamera(MonoObject* self) { return Managed(Player(self).m_TargetCamera.Get()); }
void VideoPlayer_set_targetCamera(MonoObject* self, MonoObject* camera)
{
    VideoPlayer& player = Player(self);
    player.SetTargetCamera(NativeOfManaged<Camera>(camera));
}
MonoObject* VideoPlayer_get_targetTexture(MonoObject* self) { return Managed(Player(self).m_TargetTexture.Get()); }
void VideoPlayer_set_targetTexture(MonoObject* self, MonoObject* texture)
{
    VideoPlayer& player = Player(self);
    player.SetTargetTexture(NativeOfManaged<RenderTexture>(texture));
}
MonoObject* VideoPlayer_get_targetMaterialRenderer(MonoObject* self) { return Managed(Player(self).m_TargetMaterialRenderer.Get()); }
void VideoPlayer_set_targetMaterialRenderer(MonoObject* self, MonoObject* renderer)
{
    VideoPlayer& player = Player(self);
    player.SetTargetMaterialRenderer(NativeOfManaged<Renderer>(renderer));
}
MonoString* VideoPlayer_get_targetMaterialProperty(MonoObject* self) { return NewManagedString(Player(self).GetTargetMaterialProperty()); }
void VideoPlayer_set_targetMaterialProperty(MonoObject* self, MonoString* value)
{
    VideoPlayer& player = Player(self);
    const String name = ConvertManagedStringArgument(value);
    player.SetTargetMaterialProperty(name.c_str());
}
int32_t VideoPlayer_get_aspectRatio(MonoObject* self) { return Player(self).m_AspectRatio; }
void VideoPlayer_set_aspectRatio(MonoObject* self, int32_t value) { Store(Player(self).m_AspectRatio, value); }
float VideoPlayer_get_targetCameraAlpha(MonoObject* self) { return Player(self).m_TargetCameraAlpha; }
void VideoPlayer_set_targetCameraAlpha(MonoObject* self, float value) { Store(Player(self).m_TargetCameraAlpha, value); }
int32_t VideoPlayer_get_targetCamera3DLayout(MonoObject* self) { return Player(self).m_TargetCamera3DLayout; }
void VideoPlayer_set_targetCamera3DLayout(MonoObject* self, int32_t value) { Store(Player(self).m_TargetCamera3DLayout, value); }
MonoObject* VideoPlayer_get_texture(MonoObject* self) { return Managed(Player(self).GetTexture()); }
void VideoPlayer_Prepare(MonoObject* self) { Player(self).Prepare(); }
bool VideoPlayer_get_isPrepared(MonoObject* self) { return Player(self).IsPrepared(); }
bool VideoPlayer_get_waitForFirstFrame(MonoObject* self) { return Player(self).m_WaitForFirstFrame; }
void VideoPlayer_set_waitForFirstFrame(MonoObject* self, bool value) { Store(Player(self).m_WaitForFirstFrame, value); }
bool VideoPlayer_get_playOnAwake(MonoObject* self) { return Player(self).m_PlayOnAwake; }
void VideoPlayer_set_playOnAwake(MonoObject* self, bool value) { Store(Player(self).m_PlayOnAwake, value); }
void VideoPlayer_Play(MonoObject* self) { Player(self).Play(); }
void VideoPlayer_Pause(MonoObject* self) { Player(self).Pause(); }
void VideoPlayer_Stop(MonoObject* self) { Player(self).Stop(); }
bool VideoPlayer_get_isPlaying(MonoObject* self) { return Player(self).IsPlaying(); }
bool VideoPlayer_get_canSetTime(MonoObject* self) { return Player(self).CanSetTime(); }
double VideoPlayer_get_time(MonoObject* self) { return Player(self).GetTime(); }
void VideoPlayer_set_time(MonoObject* self, double value) { Player(self).SetTime(value); }
int64_t VideoPlayer_get_frame(MonoObject* self) { return Player(self).GetFrame(); }
void VideoPlayer_set_frame(MonoObject* self, int64_t value) { Player(self).SetFrame(value); }
bool VideoPlayer_get_canStep(MonoObject* self) { return Player(self).CanStep(); }
void VideoPlayer_StepForward(MonoObject* self) { Player(self).StepForward(); }
bool VideoPlayer_get_canSetPlaybackSpeed(MonoObject* self)
{
    Player(self);
    return true;
}
float VideoPlayer_get_playbackSpeed(MonoObject* self) { return Player(self).GetPlaybackSpeed(); }
void VideoPlayer_set_playbackSpeed(MonoObject* self, float value) { Player(self).SetPlaybackSpeed(value); }
bool VideoPlayer_get_isLooping(MonoObject* self) { return Player(self).GetLooping(); }
void VideoPlayer_set_isLooping(MonoObject* self, bool value) { Player(self).SetLooping(value); }
bool VideoPlayer_get_canSetTimeSource(MonoObject* self)
{
    Player(self);
    return false;
}
// One time source only: the player's update clock.
int32_t VideoPlayer_get_timeSource(MonoObject* self)
{
    Player(self);
    return 1;
}
void VideoPlayer_set_timeSource(MonoObject* self, int32_t value)
{
    (void)value;
    Player(self);
}
int32_t VideoPlayer_get_timeReference(MonoObject* self) { return Player(self).GetTimeReference(); }
void VideoPlayer_set_timeReference(MonoObject* self, int32_t value) { Player(self).SetTimeReference(value); }
double VideoPlayer_get_externalReferenceTime(MonoObject* self) { return Player(self).GetExternalReferenceTime(); }
void VideoPlayer_set_externalReferenceTime(MonoObject* self, double value) { Player(self).SetExternalReferenceTime(value); }
bool VideoPlayer_get_canSetSkipOnDrop(MonoObject* self) { return Player(self).CanSetSkipOnDrop(); }
bool VideoPlayer_get_skipOnDrop(MonoObject* self) { return Player(self).m_SkipOnDrop; }
void VideoPlayer_set_skipOnDrop(MonoObject* self, bool value) { Store(Player(self).m_SkipOnDrop, value); }
uint64_t VideoPlayer_get_frameCount(MonoObject* self) { return Player(self).GetFrameCount(); }
float VideoPlayer_get_frameRate(MonoObject* self) { return Player(self).GetFrameRate(); }
uint16_t VideoPlayer_get_audioTrackCount(MonoObject* self) { return Player(self).GetAudioTrackCount(); }
MonoString* VideoPlayer_GetAudioLanguageCode(MonoObject* self, uint16_t track)
{
    const String code = Player(self).GetAudioLanguageCode(track);
    return NewManagedString(code.c_str());
}
uint16_t VideoPlayer_GetAudioChannelCount(MonoObject* self, uint16_t track) { return Player(self).GetAudioChannelCount(track); }
uint16_t VideoPlayer_get_controlledAudioTrackMaxCount() { return VideoPlayer::kMaxControlledAudioTracks; }
uint16_t VideoPlayer_get_controlledAudioTrackCount(MonoObject* self) { return Player(self).GetControlledAudioTrackCount(); }
// The exception is built here and thrown by the caller, once nothing of this frame needs freeing.
void SetControlledAudioTrackCount(MonoObject* self, uint16_t count, MonoException** exception)
{
    VideoPlayer& player = Player(self);
    if (count > VideoPlayer::kMaxControlledAudioTracks)
    {
        *exception =
            CreateArgumentException("Cannot control more than %d tracks.", static_cast<int>(VideoPlayer::kMaxControlledAudioTracks));
        return;
    }
    player.SetControlledAudioTrackCount(count);
}
void VideoPlayer_set_controlledAudioTrackCount(MonoObject* self, uint16_t count)
{
    MonoException* exception = nullptr;
    SetControlledAudioTrackCount(self, count, &exception);
    if (exception != nullptr)
        ThrowManagedException(exception);
}
void VideoPlayer_EnableAudioTrack(MonoObject* self, uint16_t track, bool enabled) { Player(self).EnableAudioTrack(track, enabled); }
bool VideoPlayer_IsAudioTrackEnabled(MonoObject* self, uint16_t track) { return Player(self).IsAudioTrackEnabled(track); }
int32_t VideoPlayer_get_audioOutputMode(MonoObject* self) { return Player(self).m_AudioOutputMode; }
void VideoPlayer_set_audioOutputMode(MonoObject* self, int32_t value) { Store(Player(self).m_AudioOutputMode, value); }
bool VideoPlayer_get_canSetDirectAudioVolume(MonoObject* self) { return Player(self).CanSetDirectAudioVolume(); }
float VideoPlayer_GetDirectAudioVolume(MonoObject* self, uint16_t track) { return Player(self).GetDirectAudioVolume(track); }
void VideoPlayer_SetDirectAudioVolume(MonoObject* self, uint16_t track, float volume) { Player(self).SetDirectAudioVolume(track, volume); }
bool VideoPlayer_GetDirectAudioMute(MonoObject* self, uint16_t track) { return Player(self).GetDirectAudioMute(track); }
void VideoPlayer_SetDirectAudioMute(MonoObject* self, uint16_t track, bool mute) { Player(self).SetDirectAudioMute(track, mute); }
MonoObject* VideoPlayer_GetTargetAudioSource(MonoObject* self, uint16_t track) { return Managed(Player(self).GetTargetAudioSource(track)); }
void VideoPlayer_SetTargetAudioSource(MonoObject* self, uint16_t track, MonoObject* source)
{
    VideoPlayer& player = Player(self);
    player.SetTargetAudioSource(track, NativeOfManaged<AudioSource>(source));
}
bool VideoPlayer_get_sendFrameReadyEvents(MonoObject* self) { return Player(self).m_FrameReadyEventEnabled; }
void VideoPlayer_set_sendFrameReadyEvents(MonoObject* self, bool value) { Store(Player(self).m_FrameReadyEventEnabled, value); }

#define MORIX_VIDEO_PLAYER_CALL(CALL, method) CALL("Video.VideoPlayer", method, VideoPlayer_##method)
#define MORIX_VIDEO_PLAYER_STATIC_CALL(CALL, method) CALL("Video.VideoPlayer", INTERNAL_CALL_##method, VideoPlayer_##method)
#define MORIX_VIDEO_PLAYER_CALLS(CALL)                                                                                                     \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_source)                                                                                              \
    MORIX_VIDEO_PLAYER_CALL(CALL, set_source)                                                                                              \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_url)                                                                                                 \
    MORIX_VIDEO_PLAYER_CALL(CALL, set_url)                                                                                                 \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_clip)                                                                                                \
    MORIX_VIDEO_PLAYER_CALL(CALL, set_clip)                                                                                                \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_renderMode)                                                                                          \
    MORIX_VIDEO_PLAYER_CALL(CALL, set_renderMode)                                                                                          \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_targetCamera)                                                                                        \
    MORIX_VIDEO_PLAYER_CALL(CALL, set_targetCamera)                                                                                        \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_targetTexture)                                                                                       \
    MORIX_VIDEO_PLAYER_CALL(CALL, set_targetTexture)                                                                                       \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_targetMaterialRenderer)                                                                              \
    MORIX_VIDEO_PLAYER_CALL(CALL, set_targetMaterialRenderer)                                                                              \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_targetMaterialProperty)                                                                              \
    MORIX_VIDEO_PLAYER_CALL(CALL, set_targetMaterialProperty)                                                                              \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_aspectRatio)                                                                                         \
    MORIX_VIDEO_PLAYER_CALL(CALL, set_aspectRatio)                                                                                         \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_targetCameraAlpha)                                                                                   \
    MORIX_VIDEO_PLAYER_CALL(CALL, set_targetCameraAlpha)                                                                                   \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_targetCamera3DLayout)                                                                                \
    MORIX_VIDEO_PLAYER_CALL(CALL, set_targetCamera3DLayout)                                                                                \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_texture)                                                                                             \
    MORIX_VIDEO_PLAYER_STATIC_CALL(CALL, Prepare)                                                                                          \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_isPrepared)                                                                                          \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_waitForFirstFrame)                                                                                   \
    MORIX_VIDEO_PLAYER_CALL(CALL, set_waitForFirstFrame)                                                                                   \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_playOnAwake)                                                                                         \
    MORIX_VIDEO_PLAYER_CALL(CALL, set_playOnAwake)                                                                                         \
    MORIX_VIDEO_PLAYER_STATIC_CALL(CALL, Play)                                                                                             \
    MORIX_VIDEO_PLAYER_STATIC_CALL(CALL, Pause)                                                                                            \
    MORIX_VIDEO_PLAYER_STATIC_CALL(CALL, Stop)                                                                                             \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_isPlaying)                                                                                           \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_canSetTime)                                                                                          \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_time)                                                                                                \
    MORIX_VIDEO_PLAYER_CALL(CALL, set_time)                                                                                                \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_frame)                                                                                               \
    MORIX_VIDEO_PLAYER_CALL(CALL, set_frame)                                                                                               \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_canStep)                                                                                             \
    MORIX_VIDEO_PLAYER_CALL(CALL, StepForward)                                                                                             \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_canSetPlaybackSpeed)                                                                                 \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_playbackSpeed)                                                                                       \
    MORIX_VIDEO_PLAYER_CALL(CALL, set_playbackSpeed)                                                                                       \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_isLooping)                                                                                           \
    MORIX_VIDEO_PLAYER_CALL(CALL, set_isLooping)                                                                                           \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_canSetTimeSource)                                                                                    \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_timeSource)                                                                                          \
    MORIX_VIDEO_PLAYER_CALL(CALL, set_timeSource)                                                                                          \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_timeReference)                                                                                       \
    MORIX_VIDEO_PLAYER_CALL(CALL, set_timeReference)                                                                                       \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_externalReferenceTime)                                                                               \
    MORIX_VIDEO_PLAYER_CALL(CALL, set_externalReferenceTime)                                                                               \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_canSetSkipOnDrop)                                                                                    \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_skipOnDrop)                                                                                          \
    MORIX_VIDEO_PLAYER_CALL(CALL, set_skipOnDrop)                                                                                          \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_frameCount)                                                                                          \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_frameRate)                                                                                           \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_audioTrackCount)                                                                                     \
    MORIX_VIDEO_PLAYER_CALL(CALL, GetAudioLanguageCode)                                                                                    \
    MORIX_VIDEO_PLAYER_STATIC_CALL(CALL, GetAudioChannelCount)                                                                             \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_controlledAudioTrackMaxCount)                                                                        \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_controlledAudioTrackCount)                                                                           \
    MORIX_VIDEO_PLAYER_CALL(CALL, set_controlledAudioTrackCount)                                                                           \
    MORIX_VIDEO_PLAYER_STATIC_CALL(CALL, EnableAudioTrack)                                                                                 \
    MORIX_VIDEO_PLAYER_STATIC_CALL(CALL, IsAudioTrackEnabled)                                                                              \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_audioOutputMode)                                                                                     \
    MORIX_VIDEO_PLAYER_CALL(CALL, set_audioOutputMode)                                                                                     \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_canSetDirectAudioVolume)                                                                             \
    MORIX_VIDEO_PLAYER_STATIC_CALL(CALL, GetDirectAudioVolume)                                                                             \
    MORIX_VIDEO_PLAYER_STATIC_CALL(CALL, SetDirectAudioVolume)                                                                             \
    MORIX_VIDEO_PLAYER_STATIC_CALL(CALL, GetDirectAudioMute)                                                                               \
    MORIX_VIDEO_PLAYER_STATIC_CALL(CALL, SetDirectAudioMute)                                                                               \
    MORIX_VIDEO_PLAYER_CALL(CALL, GetTargetAudioSource)                                                                                    \
    MORIX_VIDEO_PLAYER_STATIC_CALL(CALL, SetTargetAudioSource)                                                                             \
    MORIX_VIDEO_PLAYER_CALL(CALL, get_sendFrameReadyEvents)                                                                                \
    MORIX_VIDEO_PLAYER_CALL(CALL, set_sendFrameReadyEvents)
MORIX_DEFINE_BINDING_TABLES(kVideoPlayer, MORIX_VIDEO_PLAYER_CALLS)
static_assert(sizeof(kVideoPlayerNames) / sizeof(kVideoPlayerNames[0]) == 76 + 1, "the player has 76 internal calls");
} // namespace

const char* const* GetVideoPlayerBindingNames() { return kVideoPlayerNames; }
void RegisterVideoPlayerBindings() { RegisterInternalCallTable(kVideoPlayerNames, kVideoPlayerFunctions); }
} // namespace morix
