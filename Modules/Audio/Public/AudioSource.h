#pragma once
// AudioSource (class 82, module "Audio"): the component that plays AudioClips. Its data (every
// field with its default and its limits, the stored form with the conversion of older
// versions, the property setters and the four distance curves) is in AudioSource.cpp; its two
// channel groups and the filter chain of its game object in AudioSourceGroups.cpp; playback
// (play, schedule, pause, resume, stop, one-shots, positions, pitch) in AudioSourcePlayback.cpp.
//
// Every channel of the source (the main channel, one-shots) plays into "ASrcDryGroup", which
// hangs under "ASrcWetGroup" (or, with bypassEffects, beside it) under the output mixer group's
// channel group or one of the audio manager's four groups. The wet group holds the units of the
// game object's filters in component order; the spatializer sits on the dry group unless it
// runs after the effects.
//
// A play is asked for in one frame and started by the audio manager's next update: the channel
// stays paused until then, and a time other than 0 becomes a start on the DSP clock.
//
// Stored form (version 4), after Behaviour's fields: "OutputAudioMixerGroup", "m_audioClip",
// "m_PlayOnAwake" (align), "m_Volume", "m_Pitch", "Loop", "Mute", "Spatialize",
// "SpatializePostEffects" (align), "Priority", "DopplerLevel", "MinDistance", "MaxDistance",
// "Pan2D", "rolloffMode", "BypassEffects", "BypassListenerEffects", "BypassReverbZones"
// (align), "rolloffCustomCurve", "panLevelCustomCurve", "spreadCustomCurve",
// "reverbZoneMixCustomCurve". Version 1 held a clip, play-on-awake, volume, pitch, a minimum
// and maximum volume, a rolloff factor and loop; version 2 curves ran over distance itself.
//
// Threads: main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AnimationCurve.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Strings/PropertyName.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Modules/Audio/Public/AudioBehaviour.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioRegistry.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"

namespace FMOD
{
class ChannelGroup;
class DSP;
} // namespace FMOD

namespace morix
{
class VideoAudioProvider;
class AudioClip;
class AudioMixer;
class AudioMixerGroup;
struct SpatializerData;

enum AudioSourceCurveType : int32_t
{
    kAudioSourceCurveCustomRolloff = 0,
    kAudioSourceCurveSpatialBlend = 1,
    kAudioSourceCurveReverbZoneMix = 2,
    kAudioSourceCurveSpread = 3,
};

enum AudioRolloffMode : int32_t
{
    kAudioRolloffLogarithmic = 0,
    kAudioRolloffLinear = 1,
    kAudioRolloffCustom = 2,
};

// The play-time argument of AudioSource::Play: 0 now, -d a delay of d seconds, +t the script
// DSP time t. NaN counts as 0, so nothing undefined reaches the DSP-clock conversion.
double AudioPlayTimeNow();
double AudioPlayTimeDelayed(double delaySeconds);
double AudioPlayTimeScheduled(double dspTime);
double AudioPlayTimeDelayedSamples(uint64_t samples);

// The values computed for the channels each frame (the per-frame update fills the 3D part).
struct AudioSourceParameterCache
{
    Vector3f position;
    Vector3f velocity;
    float distance;
    Vector3f relativeVelocity;
    Vector3f relativePosition;
    float spatialBlendLevel;
    float spread;
    float stereoPan;
    float minDistance;
    float maxDistance;
    float reverbZoneMix;
    int32_t reverbRoomLevel;
    float dopplerPitch;
    float dopplerLevel;
    float sourceMatrix[16];
    float listenerMatrix[16];
    int32_t speakerChannelCount;
    float distanceAttenuation;
    int32_t effectChainVersion;
    float volume;
    bool mute;
    int32_t priority;

    void Clear();
};

// What an ambisonic decoder instance of the source reads; +infinity in a parameter means not set.
struct AmbisonicDecoderData
{
    explicit AmbisonicDecoderData(MemoryLabel label);

    float listenerMatrix[16];
    float sourceMatrix[16];
    float spatialBlend = 0.0f;
    float reverbZoneMix = 0.0f;
    float spread = 0.0f;
    float stereoPan = 0.0f;
    void* distanceAttenuationCallback = nullptr;
    int32_t speakerChannelCount = 0;
    dynamic_array<float> parameters;
};

class AudioSource : public AudioBehaviour, public AudioSourceMember
{
public:
    static constexpr int kVersion = 4;

    explicit AudioSource(MemoryLabel label);
    ~AudioSource() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static void InitializeClass();

    // ---- data (AudioSource.cpp) ----
    void Reset() override;
    void CheckConsistency() override;

    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume);
    float GetPitch() const { return m_Pitch; }
    int32_t GetPriority() const { return m_Priority; }
    void SetPriority(int32_t priority);
    float GetDopplerLevel() const { return m_DopplerLevel; }
    void SetDopplerLevel(float level);
    float GetMinDistance() const { return m_MinDistance; }
    void SetMinDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetMaxDistance(float distance);
    float GetPanStereo() const { return m_Pan2D; }
    void SetPanStereo(float pan);
    // The first key of the curve (360 times it for the spread).
    float GetSpatialBlend() const;
    void SetSpatialBlend(float blend);
    float GetReverbZoneMix() const;
    void SetReverbZoneMix(float mix);
    float GetSpread() const;
    void SetSpread(float spread);
    AudioRolloffMode GetRolloffMode() const { return m_RolloffMode; }
    void SetRolloffMode(AudioRolloffMode mode) { m_RolloffMode = mode; }
    bool GetMute() const { return m_Mute; }
    void SetMute(bool mute) { m_Mute = mute; }
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    void SetPlayOnAwake(bool playOnAwake) { m_PlayOnAwake = playOnAwake; }
    bool GetLoop() const { return m_Loop; }
    // The main channel loops as the flag says; one-shots never loop.
    void SetLoop(bool loop);
    bool GetIgnoreListenerPause() const { return m_IgnoreListenerPause; }
    void SetIgnoreListenerPause(bool ignore);
    AudioVelocityUpdateMode GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
    void SetVelocityUpdateMode(AudioVelocityUpdateMode mode) { m_VelocityUpdateMode = mode; }
    bool GetSpatialize() const { return m_Spatialize; }
    bool GetSpatializePostEffects() const { return m_SpatializePostEffects; }
    bool GetBypassEffects() const { return m_BypassEffects; }
    bool GetBypassListenerEffects() const { return m_BypassListenerEffects; }
    bool GetBypassReverbZones() const { return m_BypassReverbZones; }
    bool GetIgnoreListenerVolume() const { return m_IgnoreListenerVolume; }
    bool WasLoadedFromOlderVersion() const { return m_LoadedFromOlderVersion; }

    // A copy of the curve with clamped ends and rotation order 4 (the caller owns it, label
    // "Audio"); null for a type outside 0 to 3.
    AnimationCurve* GetCustomCurve(AudioSourceCurveType type) const;
    // An equal curve changes nothing; otherwise the curve is taken and its key times divided by
    // the last key's time (a last time at or below 0, or NaN, keeps them). The custom rolloff
    // curve also counts as a change of the effect chain.
    void SetCustomCurve(AudioSourceCurveType type, const AnimationCurve& curve);
    const AnimationCurve& GetCurve(AudioSourceCurveType type) const;

    // Extension properties a spatializer extension keeps per source.
    int32_t GetExtensionPropertyCount() const { return static_cast<int32_t>(m_ExtensionProperties.size()); }
    int32_t GetExtensionPropertyCount(PropertyName extension) const;
    PropertyName GetExtensionName(int32_t index) const;
    PropertyName GetExtensionPropertyName(int32_t index) const;
    float GetExtensionPropertyValue(int32_t index) const;
    bool ReadExtensionProperty(PropertyName extension, PropertyName property, float& value) const;
    void WriteExtensionProperty(PropertyName extension, PropertyName property, float value);
    void ClearExtensionProperties(PropertyName extension);

    const AudioSourceParameterCache& GetParameterCache() const { return m_Cache; }

    // ---- channel groups and the effect chain (AudioSourceGroups.cpp) ----
    // Makes the two groups (and the spatializer when asked for) and wires them.
    void SetupGroups();
    // Both groups under the output target, then the effect chain.
    void ApplyOutputRouting() override;
    // The mixer of the output group, or null.
    AudioMixer* GetOutputMixer() const override;
    // The filters' units on the wet group in component order, the spatializer in its place.
    void ApplyEffectChain();
    // Activity of the spatializer and the built-in filters' units (script filters untouched).
    void SetEffectsActive(bool active);
    // The units of the game object's filters in component order; whether there is one.
    bool GetFilterDSPs(dynamic_array<FMOD::DSP*>& dsps, bool create);
    // Takes the filters' units out when nothing plays.
    void ReleaseFiltersIfIdle(bool ignoreProviders);
    void ReleaseGroupsAndDSPs();

    // ---- video audio providers (VideoAudioProvider.cpp) ----
    // A provider whose channel plays in the dry group; null with audio off, no layout, or when
    // its unit or channel cannot be made.
    VideoAudioProvider* CreateVideoAudioProvider(int32_t channelCount, int32_t sampleRate);
    // Stopped, unlinked and freed.
    void RemoveVideoAudioProvider(VideoAudioProvider* provider);
    // The video side's name for the removal.
    void DestroyVideoAudioProvider(VideoAudioProvider* provider) { RemoveVideoAudioProvider(provider); }
    // The source going away first: each provider stopped, unlinked and flagged detached (the
    // video side frees it).
    void DetachVideoAudioProviders();
    size_t GetVideoAudioProviderCount() const { return m_VideoProviders.Count(); }
    // The parent the groups hang under: the output group's channel group or the manager's.
    FMOD::ChannelGroup* GetOutputTarget() const;

    void SetBypassEffects(bool bypass);
    void SetBypassListenerEffects(bool bypass);
    void SetBypassReverbZones(bool bypass);
    void SetIgnoreListenerVolume(bool ignore);
    void SetOutputAudioMixerGroup(InstanceID group);
    InstanceID GetOutputAudioMixerGroup() const { return m_OutputGroup.GetInstanceID(); }
    void SetSpatialize(bool spatialize);
    void SetSpatializePostEffects(bool post);
    bool SetSpatializerFloat(int32_t index, float value);
    bool GetSpatializerFloat(int32_t index, float& value) const;
    // What the dry group last mixed; zeros without one.
    void GetOutputData(float* samples, int32_t count, int32_t channel) const;
    void GetSpectrumData(float* samples, int32_t count, int32_t channel, FMOD_DSP_FFT_WINDOW window) const;

    FMOD::ChannelGroup* GetDryGroup() const { return m_DryGroup; }
    FMOD::ChannelGroup* GetWetGroup() const { return m_WetGroup; }
    FMOD::DSP* GetSpatializerDSP() const { return m_SpatializerDSP; }
    FMOD::DSP* GetPlayingDSP() const { return m_PlayingDSP; }

    // ---- playback (AudioSourcePlayback.cpp) ----
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void CleanupBeforeDestroy() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // The deferred play-on-awake and the release of ended one-shots.
    void Update() override;
    void FixedUpdate() override;
    void AudioUpdate() override { Update(); }
    void AudioFixedUpdate() override { FixedUpdate(); }

    void Play(double time = 0.0);
    void PlayOneShot(AudioClip& clip, float volumeScale);
    void Stop(bool stopOneShots);
    void Pause();
    void UnPause();
    void ApplyPauseState() override;
    FMOD_RESULT SetStartDelay(uint64_t dspClock) override;
    bool IsPlaying() const;
    bool IsPaused() const { return m_UserPaused; }
    // Whether every channel of the source went virtual at its last update (false without one).
    bool IsVirtual() const { return m_IsVirtual; }
    void SetClip(AudioClip* clip);
    AudioClip* GetClip() const;
    void SetScheduledStartTime(double time);
    void SetScheduledEndTime(double time);
    uint32_t GetTimeSamples() const;
    void SetTimeSamples(uint32_t position);
    float GetTime() const;
    void SetTime(float seconds);
    // Infinite and NaN values are refused; negative only for PCM or decompress-on-load clips.
    void SetPitch(float pitch);
    bool SetAmbisonicDecoderFloat(int32_t index, float value);
    bool GetAmbisonicDecoderFloat(int32_t index, float& value) const;
    // Clamps, the pitch and loop pushed, the spatializer set up when asked for, the cache.
    void ApplySettings();
    // ---- the per-frame update (AudioSourceUpdate.cpp) ----
    // Position and motion against the active listener, the curves by distance, reverb room
    // level, Doppler pitch, matrices, distance attenuation and volume.
    void ComputeParameterCache();
    // The cache to one channel, in the fixed order; whether the channel is virtual (a failed
    // query counts as virtual).
    bool ApplyParametersToChannel(SoundChannelInstance& channel, bool isOneShot);
    // The cache, pushed to the appended channels and the source's own (ended one-shots freed),
    // the effects switched off while every channel is virtual, the spatializer's and decoder's
    // matrices, and the distance low-pass of the game object.
    void UpdateParameters();
    // A channel of a playable that plays through this source, for the next update.
    void AppendLiveChannel(const SoundChannel& channel);
    // The distance attenuation by the rolloff mode, in [0, 1].
    float GetRolloffAttenuation(float distance);

    const SoundChannel& GetMainChannel() const { return m_Channel; }
    size_t GetOneShotCount() const;
    // The one-shot channels, newest first.
    void GetOneShotChannels(dynamic_array<SoundChannelInstance*>& channels) const;
    uint64_t GetPauseClock() const { return m_PauseClock; }
    bool HasScheduledEnd() const { return m_HasScheduledEnd; }
    bool IsPendingPlayOnAwake() const { return m_PendingPlayOnAwake; }

private:
    struct OneShot
    {
        OneShot() : node(this) {}
        AudioRegistryNode node;
        AudioSource* source = nullptr;
        SoundChannel channel;
    };
    struct ExtensionProperty
    {
        PropertyName extension;
        PropertyName property;
        float value;
    };

    AnimationCurve& CurveOf(AudioSourceCurveType type);
    void ConvertVersion1Rolloff(float minVolume, float maxVolume, float rolloffFactor);
    void ScaleCurvesToMaxDistance();
    bool IsGlobalOrListenerPaused() const;
    // The pause clock kept (and scheduled delays shifted when a pause ended); whether the
    // channels are to be paused.
    bool UpdatePauseClock();
    static void ApplyPausedTo(SoundChannelInstance* channel, bool paused);
    // The pitch rules, with their warnings when asked.
    bool AcceptsPitch(float pitch, bool warn) const;
    void PushPitchTo(SoundChannelInstance* channel) const;
    void ShiftScheduledDelays(uint64_t shift);
    void FreeOneShots(bool stopChannels);
    void DetachPlayingDSP();
    void SetupAmbisonicDecoder(SoundChannelInstance& channel);
    void EnsureAmbisonicData();
    bool PlayGenerator();
    void ResolveVelocityUpdateMode();
    void InvokeOnPlay();
    AudioMixerGroup* ResolveOutputGroup() const;

    AnimationCurve m_PanLevelCustomCurve;
    AnimationCurve m_ReverbZoneMixCustomCurve;
    AnimationCurve m_SpreadCustomCurve;
    AnimationCurve m_RolloffCustomCurve;
    int32_t m_Priority = 128;
    float m_DopplerLevel = 1.0f;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 500.0f;
    float m_Pan2D = 0.0f;
    float m_Pitch = 1.0f;
    float m_Volume = 1.0f;
    AudioRolloffMode m_RolloffMode = kAudioRolloffLogarithmic;
    bool m_Loop = false;
    bool m_Mute = false;
    bool m_Spatialize = false;
    bool m_SpatializePostEffects = false;
    bool m_BypassEffects = false;
    bool m_BypassListenerEffects = false;
    bool m_BypassReverbZones = false;
    bool m_IgnoreListenerPause = false;
    AudioSourceParameterCache m_Cache;
    AudioRegistryList m_OneShots;
    AudioRegistryList m_VideoProviders;
    // The channels of one update; empty between updates.
    dynamic_array<SoundChannel> m_LiveChannels;
    PPtr<AudioClip> m_AudioClip;
    PPtr<AudioMixerGroup> m_OutputGroup;
    SoundChannel m_Channel;
    FMOD::ChannelGroup* m_DryGroup = nullptr;
    FMOD::ChannelGroup* m_WetGroup = nullptr;
    dynamic_array<ExtensionProperty> m_ExtensionProperties;
    bool m_IgnoreListenerVolume = false;
    bool m_PlayOnAwake = true;
    bool m_PendingPlayOnAwake = false;
    bool m_HasScheduledEnd = false;
    AudioVelocityUpdateMode m_VelocityUpdateMode = kAudioVelocityUpdateAuto;
    uint64_t m_PauseClock = 0;
    uint32_t m_StoredPositionPCM = 0;
    bool m_UserPaused = true;
    bool m_EffectsVirtualised = false;
    bool m_IsVirtual = false;
    FMOD::DSP* m_PlayingDSP = nullptr;
    FMOD::DSP* m_SpatializerDSP = nullptr;
    SpatializerData* m_SpatializerData = nullptr;
    AmbisonicDecoderData* m_AmbisonicData = nullptr;
    bool m_LoadedFromOlderVersion = false;
};

// Logs a failed sound-engine call of the source ("%s(%d) : Error executing %s (%s)" with the
// source's file) and answers the result.
FMOD_RESULT LogAudioSourceCallError(FMOD_RESULT result, int line, const char* call);
#define MORIX_AUDIO_SOURCE_CHECK(call) ::morix::LogAudioSourceCallError((call), __LINE__, #call)

// Class 82. Main thread, before type indices are assigned.
void RegisterClass_AudioSource();
} // namespace morix
