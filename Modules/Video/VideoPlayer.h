#pragma once
// VideoPlayer (class 328): the component that plays a video from a VideoClip or a URL through
// one playback of the playback service, presents its frames into an output texture and
// queues its events for scripts. While it sits in the behaviour update list (enabled on an
// active game object) it is registered with the video manager, which updates it every frame,
// pauses and resumes it with the player and runs its render-texture pass late in the frame.
// The control steps are virtual so that the manager's rules can be driven by players that
// record them.
//
// Stored form (every transfer kind, one routine), after Behaviour's fields:
//   "m_VideoClip" PPtr<VideoClip>, "m_TargetCameraAlpha" float, "m_TargetCamera3DLayout" int,
//   "m_TargetCamera" PPtr<Camera>, "m_TargetTexture" PPtr<RenderTexture>, "m_TimeReference"
//   int, "m_TargetMaterialRenderer" PPtr<Renderer>, "m_TargetMaterialProperty" string (the
//   unset name as "<noninit>"), "m_RenderMode", "m_AspectRatio", "m_DataSource" int,
//   "m_PlaybackSpeed" float, "m_AudioOutputMode" int, "m_TargetAudioSources" vector of
//   PPtr<AudioSource>, "m_DirectAudioVolumes" vector of float, "m_Url" string,
//   "m_EnabledAudioTracks" and "m_DirectAudioMutes" vectors of bool (aligned once more after
//   the field), "m_ControlledAudioTrackCount" UInt16 and five bools with no alignment among
//   them.
//
// Events are queued by the control calls and the playback's callbacks and delivered only at
// the end of the player's update (FlushEvents), to the event listener.
//
// Main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Modules/Video/Playback/VideoClock.h"

namespace morix
{
class AudioSource;
class Camera;
class Renderer;
class RenderTexture;
class Texture;
class VideoClip;
class VideoPlayback;

enum VideoSource : int32_t
{
    kVideoSourceClip = 0,
    kVideoSourceUrl = 1,
};

enum VideoRenderMode : int32_t
{
    kVideoRenderCameraFarPlane = 0,
    kVideoRenderCameraNearPlane = 1,
    kVideoRenderRenderTexture = 2,
    kVideoRenderMaterialOverride = 3,
    kVideoRenderApiOnly = 4,
    // What the constructor stores: no mode handles it.
    kVideoRenderUnset = 5,
};

enum VideoTimeReference : int32_t
{
    kFreeTimeReference = 0,
    kInternalTimeReference = 1,
    kExternalTimeReference = 2,
};

enum VideoAudioOutputMode : int32_t
{
    kVideoAudioOutputNone = 0,
    kVideoAudioOutputAudioSource = 1,
    kVideoAudioOutputDirect = 2,
};

// The events scripts receive, in the order of the managed method table.
enum class VideoPlayerEventKind : int32_t
{
    kStarted = 0,
    kPrepareCompleted,
    kLoopPointReached,
    kSeekCompleted,
    kFrameReady,
    kClockResyncOccurred,
    kErrorReceived,
    kFrameDropped,
};

// One queued event with its extra argument (frame index, clock time or message).
struct VideoPlayerEvent
{
    VideoPlayerEventKind kind = VideoPlayerEventKind::kStarted;
    int64_t frame = 0;
    double time = 0.0;
    String message{kMemVideo};
};

class VideoPlayer;
// Receives each delivered event; false when the handler raised (logged by the flush, the
// next event is still delivered).
using VideoPlayerEventListener = bool (*)(VideoPlayer& player, const VideoPlayerEvent& event, void* userData);
// The one listener of all players (the scripting layer's, or a test's); null drops events.
void SetVideoPlayerEventListener(VideoPlayerEventListener listener, void* userData);

class VideoPlayer : public Behaviour
{
public:
    static constexpr uint16_t kMaxControlledAudioTracks = 64;
    // Speeds above this would make the clock's time non-finite (infinity) or useless.
    static constexpr float kMaxPlaybackSpeed = 1000.0f;
    static constexpr float kMinPlaybackSpeed = 0.001f;

    explicit VideoPlayer(MemoryLabel label);
    ~VideoPlayer() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CleanupBeforeDestroy() override { MainThreadCleanup(); }
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void CheckConsistency() override;
    void ResetDefaults() override { ResetToDefaults(); }
    void AddToManager() override;
    void RemoveFromManager() override;

    void MainThreadCleanup();
    void ResetToDefaults();
    bool IsActiveAndEnabled() const;

    // ---- Control
    void Prepare();
    // The frame's playback step (frame position 59, from the manager).
    void Update() override;
    virtual void Play();
    virtual void Pause();
    void Stop();
    void StepForward();
    void SetTime(double seconds);
    void SetFrame(int64_t frame);
    int64_t GetFrame() const;
    void SetPlaybackSpeed(float speed);
    float GetPlaybackSpeed() const { return m_PlaybackSpeed; }
    void SetLooping(bool looping);
    bool GetLooping() const { return m_Looping; }
    void SetTimeReference(int32_t reference);
    int32_t GetTimeReference() const { return m_TimeReference; }
    void SetExternalReferenceTime(double seconds);
    double GetExternalReferenceTime() const { return m_ExternalClock.GetTime(); }
    void SetSource(int32_t source);
    int32_t GetSource() const { return m_DataSource; }
    void SetClip(VideoClip* clip);
    VideoClip* GetClip() const;
    void SetUrl(const char* url);
    String GetUrl() const;

    // Queries forwarded to the playback, neutral without one.
    virtual bool IsPlaying() const;
    bool IsPrepared() const { return m_Prepared; }
    bool CanSetTime() const;
    bool CanStep() const;
    bool CanSetSkipOnDrop() const;
    bool CanSetDirectAudioVolume() const;
    double GetTime() const;
    uint64_t GetFrameCount() const;
    float GetFrameRate() const;
    uint16_t GetAudioTrackCount() const;

    // The render-texture pass (frame position 91, from the manager): a target of another size
    // than the video's, or a cube map, is drawn into from the output texture.
    virtual void RenderToTargetTexture();

    // ---- Output (VideoPlayerOutput.cpp)
    Texture* GetOutputTexture() const;
    // The output texture while a playback exists and the player is prepared, else null.
    Texture* GetTexture() const;
    void CreateOutputTexture();
    void ReleaseOutputTexture();
    // Removes the hook from the camera that has it, then hooks the target camera in render
    // modes 0 and 1 at the stage the mode and the alpha choose.
    void UpdateCameraHook();
    void RemoveCameraHook();
    // The frame on the active target (or the target texture in render mode 2) at the
    // aspect-ratio placement; from the camera's stage callback or the render-texture pass.
    void DrawToTarget(float width, float height);
    void ApplyMaterialOverride(VideoRenderMode renderMode);

    // ---- Audio tracks
    void ResizeAudioTrackArrays(uint16_t count);
    void ApplyAudioRouting();
    void ApplyDirectAudioSettings();
    uint16_t GetControlledAudioTrackCount() const { return m_ControlledAudioTrackCount; }
    void SetControlledAudioTrackCount(uint16_t count);
    void EnableAudioTrack(uint16_t track, bool enabled);
    bool IsAudioTrackEnabled(uint16_t track) const;
    void SetTargetAudioSource(uint16_t track, AudioSource* source);
    AudioSource* GetTargetAudioSource(uint16_t track) const;
    void SetDirectAudioVolume(uint16_t track, float volume);
    float GetDirectAudioVolume(uint16_t track) const;
    void SetDirectAudioMute(uint16_t track, bool mute);
    bool GetDirectAudioMute(uint16_t track) const;
    uint16_t GetAudioChannelCount(uint16_t track) const;
    String GetAudioLanguageCode(uint16_t track) const;

    // ---- Output targets (each change re-applies the output it affects)
    void SetRenderMode(VideoRenderMode mode);
    void SetTargetCamera(Camera* camera);
    void SetTargetTexture(RenderTexture* texture);
    void SetTargetMaterialRenderer(Renderer* renderer);
    void SetTargetMaterialProperty(const char* name);
    // The property name's text, "<noninit>" while unset.
    const char* GetTargetMaterialProperty() const;

    // ---- Events
    void FlushEvents();
    const dynamic_array<VideoPlayerEvent>& GetQueuedEvents() const { return m_Events; }

    VideoPlayback* GetPlayback() const { return m_Playback; }
    int32_t GetHookedCameraStage() const { return m_HookedCameraStage; }
    InstanceID GetHookedCamera() const { return m_HookedCamera; }
    bool HasPresentedFirstFrame() const { return m_FirstFramePresented; }
    InstanceID GetOverriddenRenderer() const { return m_OverriddenRenderer; }
    int32_t GetOverriddenProperty() const { return m_OverriddenProperty; }

    // The stored fields (public as for the other components' data; the setters above keep
    // their rules).
    PPtr<VideoClip> m_VideoClip;
    float m_TargetCameraAlpha = 1.0f;
    int32_t m_TargetCamera3DLayout = 0;
    PPtr<Camera> m_TargetCamera;
    PPtr<RenderTexture> m_TargetTexture;
    int32_t m_TimeReference = kFreeTimeReference;
    PPtr<Renderer> m_TargetMaterialRenderer;
    FastPropertyName m_TargetMaterialProperty;
    int32_t m_RenderMode = kVideoRenderUnset;
    int32_t m_AspectRatio = 2;
    int32_t m_DataSource = kVideoSourceClip;
    float m_PlaybackSpeed = 1.0f;
    int32_t m_AudioOutputMode = kVideoAudioOutputNone;
    dynamic_array<PPtr<AudioSource>> m_TargetAudioSources{kMemVideo};
    dynamic_array<float> m_DirectAudioVolumes{kMemVideo};
    String m_Url{kMemVideo};
    dynamic_array<bool> m_EnabledAudioTracks{kMemVideo};
    dynamic_array<bool> m_DirectAudioMutes{kMemVideo};
    uint16_t m_ControlledAudioTrackCount = 0;
    bool m_PlayOnAwake = true;
    bool m_SkipOnDrop = true;
    bool m_Looping = false;
    bool m_WaitForFirstFrame = true;
    bool m_FrameReadyEventEnabled = false;

private:
    void ApplyPendingSeek();
    void HoldSeekForPreparation(double value, bool isTime, bool notifies);
    void ApplyTimeReference();
    void ApplySourceChange(bool stop);
    void ApplySettingsToPlayback();
    void OnPrepared();
    void ReportCannotPlay();
    void QueueEvent(VideoPlayerEventKind kind);
    void QueueEvent(const VideoPlayerEvent& event);

    static void OnLoopPointReached(void* userData);
    static void OnSeekCompleted(void* userData);
    static void OnClockResync(void* userData, double time);
    static void OnPlaybackError(void* userData);

    VideoPlayback* m_Playback = nullptr;
    InstanceID m_OutputTexture = 0;
    bool m_OutputIsTargetTexture = false;
    double m_PendingSeek = -1.0;
    bool m_PendingSeekIsTime = false;
    // The pending seek taken over by a playback that was not prepared yet (-1: none).
    double m_SeekAtPrepare = -1.0;
    bool m_SeekAtPrepareIsTime = false;
    bool m_SeekAtPrepareNotifies = false;
    bool m_RenderTextureOutput = true;
    bool m_Prepared = false;
    bool m_FirstFramePresented = false;
    // The index last presented while paused or since a seek (-1: none): a paused playback
    // presents its frame again each update, which is no new frame to report.
    int64_t m_LastPresentedFrame = -1;
    bool m_PlayPending = false;
    InstanceID m_HookedCamera = 0;
    int32_t m_HookedCameraStage = 3;
    InstanceID m_OverriddenRenderer = 0;
    int32_t m_OverriddenProperty = -1;
    VideoClockSource m_ExternalClock;
    dynamic_array<VideoPlayerEvent> m_Events{kMemDynamicArray};
};

// The class's factory: a player under the caller's label, 16-byte aligned.
Object* CreateVideoPlayer(MemoryLabel label, CreationMode creationMode);

// The camera stage callback: draws the player onto the camera's target while it is active and
// enabled.
void VideoPlayerCameraCallback(Camera& camera, void* userData);
void RegisterClass_VideoPlayer();
} // namespace morix
