#pragma once
// The audio module's internal calls, one X-macro list per managed class, each row
// CALL(class, method, function, signature). The main table is the lists of the settings,
// listener, extension manager, filters, reverb zone and microphone, then those of the source
// and the clip; the mixer's three classes and the playables' five are registered after it,
// each by a registrar of its own. The functions live in the class's source beside this one.
// The playables' handles arrive by address and are checked before anything else.
//
// Managed booleans arrive as bytes (any nonzero is true); values named by address arrive as
// pointers.

#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Runtime/Director/PlayableHandles.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/ScriptBindings/AudioBindingSupport.h"

namespace morix
{
struct AudioConfiguration;
} // namespace morix

// clang-format off
#define MORIX_AUDIO_SETTINGS_CALLS(CALL) \
    CALL("AudioSettings", get_driverCapabilities, AudioSettings_get_driverCapabilities, int32_t()) \
    CALL("AudioSettings", get_speakerMode, AudioSettings_get_speakerMode, int32_t()) \
    CALL("AudioSettings", set_speakerMode, AudioSettings_set_speakerMode, void(int32_t)) \
    CALL("AudioSettings", get_profilerCaptureFlags, AudioSettings_get_profilerCaptureFlags, int32_t()) \
    CALL("AudioSettings", get_morixAudioDisabled, AudioSettings_get_morixAudioDisabled, bool()) \
    CALL("AudioSettings", get_dspTime, AudioSettings_get_dspTime, double()) \
    CALL("AudioSettings", INTERNAL_CALL_GetConfiguration, AudioSettings_INTERNAL_CALL_GetConfiguration, void(AudioConfiguration*)) \
    CALL("AudioSettings", INTERNAL_CALL_Reset, AudioSettings_INTERNAL_CALL_Reset, bool(const AudioConfiguration*)) \
    CALL("AudioSettings", GetSpatializerPluginName, AudioSettings_GetSpatializerPluginName, MonoString*()) \
    CALL("AudioSettings", GetAmbisonicDecoderPluginName, AudioSettings_GetAmbisonicDecoderPluginName, MonoString*()) \
    CALL("AudioSettings", get_outputSampleRate, AudioSettings_get_outputSampleRate, int32_t()) \
    CALL("AudioSettings", set_outputSampleRate, AudioSettings_set_outputSampleRate, void(int32_t)) \
    CALL("AudioSettings", GetDSPBufferSize, AudioSettings_GetDSPBufferSize, void(int32_t*, int32_t*)) \
    CALL("AudioSettings", SetDSPBufferSize, AudioSettings_SetDSPBufferSize, void(int32_t, int32_t))

#define MORIX_AUDIO_LISTENER_CALLS(CALL) \
    CALL("AudioListener", get_volume, AudioListener_get_volume, float()) \
    CALL("AudioListener", set_volume, AudioListener_set_volume, void(float)) \
    CALL("AudioListener", get_pause, AudioListener_get_pause, bool()) \
    CALL("AudioListener", set_pause, AudioListener_set_pause, void(uint8_t)) \
    CALL("AudioListener", get_velocityUpdateMode, AudioListener_get_velocityUpdateMode, int32_t(MonoObject*)) \
    CALL("AudioListener", set_velocityUpdateMode, AudioListener_set_velocityUpdateMode, void(MonoObject*, AudioVelocityUpdateMode)) \
    CALL("AudioListener", GetOutputDataHelper, AudioListener_GetOutputDataHelper, void(MonoArray*, int32_t)) \
    CALL("AudioListener", GetSpectrumDataHelper, AudioListener_GetSpectrumDataHelper, void(MonoArray*, int32_t, int32_t)) \
    CALL("AudioListener", GetNumExtensionProperties, AudioListener_GetNumExtensionProperties, int32_t(MonoObject*)) \
    CALL("AudioListener", INTERNAL_CALL_GetNumExtensionPropertiesForThisExtension, AudioListener_INTERNAL_CALL_GetNumExtensionPropertiesForThisExtension, int32_t(MonoObject*, const int32_t*)) \
    CALL("AudioListener", INTERNAL_CALL_ReadExtensionName, AudioListener_INTERNAL_CALL_ReadExtensionName, int32_t(MonoObject*, int32_t, int32_t*)) \
    CALL("AudioListener", INTERNAL_CALL_ReadExtensionPropertyName, AudioListener_INTERNAL_CALL_ReadExtensionPropertyName, int32_t(MonoObject*, int32_t, int32_t*)) \
    CALL("AudioListener", ReadExtensionPropertyValue, AudioListener_ReadExtensionPropertyValue, float(MonoObject*, int32_t)) \
    CALL("AudioListener", INTERNAL_CALL_ReadExtensionProperty, AudioListener_INTERNAL_CALL_ReadExtensionProperty, bool(MonoObject*, const int32_t*, const int32_t*, float*)) \
    CALL("AudioListener", INTERNAL_CALL_ClearExtensionProperties, AudioListener_INTERNAL_CALL_ClearExtensionProperties, void(MonoObject*, const int32_t*))

#define MORIX_AUDIO_EXTENSION_MANAGER_CALLS(CALL) \
    CALL("AudioExtensionManager", GetAudioListener, AudioExtensionManager_GetAudioListener, MonoObject*())

// A float property of a component: its getter and setter.
#define MORIX_AUDIO_FLOAT_PROPERTY(CALL, klass, property) \
    CALL(#klass, get_##property, klass##_get_##property, float(MonoObject*)) \
    CALL(#klass, set_##property, klass##_set_##property, void(MonoObject*, float))
#define MORIX_AUDIO_INT_PROPERTY(CALL, klass, property) \
    CALL(#klass, get_##property, klass##_get_##property, int32_t(MonoObject*)) \
    CALL(#klass, set_##property, klass##_set_##property, void(MonoObject*, int32_t))

#define MORIX_AUDIO_HIGH_PASS_FILTER_CALLS(CALL) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioHighPassFilter, cutoffFrequency) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioHighPassFilter, highpassResonanceQ)

#define MORIX_AUDIO_DISTORTION_FILTER_CALLS(CALL) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioDistortionFilter, distortionLevel)

#define MORIX_AUDIO_ECHO_FILTER_CALLS(CALL) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioEchoFilter, delay) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioEchoFilter, decayRatio) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioEchoFilter, dryMix) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioEchoFilter, wetMix)

#define MORIX_AUDIO_CHORUS_FILTER_CALLS(CALL) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioChorusFilter, dryMix) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioChorusFilter, wetMix1) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioChorusFilter, wetMix2) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioChorusFilter, wetMix3) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioChorusFilter, delay) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioChorusFilter, rate) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioChorusFilter, depth) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioChorusFilter, feedback)

#define MORIX_AUDIO_LOW_PASS_FILTER_CALLS(CALL) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioLowPassFilter, cutoffFrequency) \
    CALL("AudioLowPassFilter", get_customCutoffCurve, AudioLowPassFilter_get_customCutoffCurve, MonoObject*(MonoObject*)) \
    CALL("AudioLowPassFilter", set_customCutoffCurve, AudioLowPassFilter_set_customCutoffCurve, void(MonoObject*, MonoObject*)) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioLowPassFilter, lowpassResonanceQ)

#define MORIX_AUDIO_REVERB_FILTER_CALLS(CALL) \
    MORIX_AUDIO_INT_PROPERTY(CALL, AudioReverbFilter, reverbPreset) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioReverbFilter, dryLevel) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioReverbFilter, room) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioReverbFilter, roomHF) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioReverbFilter, decayTime) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioReverbFilter, decayHFRatio) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioReverbFilter, reflectionsLevel) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioReverbFilter, reflectionsDelay) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioReverbFilter, reverbLevel) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioReverbFilter, reverbDelay) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioReverbFilter, diffusion) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioReverbFilter, density) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioReverbFilter, hfReference) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioReverbFilter, roomLF) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioReverbFilter, lfReference)

#define MORIX_AUDIO_REVERB_ZONE_CALLS(CALL) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioReverbZone, minDistance) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioReverbZone, maxDistance) \
    MORIX_AUDIO_INT_PROPERTY(CALL, AudioReverbZone, reverbPreset) \
    MORIX_AUDIO_INT_PROPERTY(CALL, AudioReverbZone, room) \
    MORIX_AUDIO_INT_PROPERTY(CALL, AudioReverbZone, roomHF) \
    MORIX_AUDIO_INT_PROPERTY(CALL, AudioReverbZone, roomLF) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioReverbZone, decayTime) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioReverbZone, decayHFRatio) \
    MORIX_AUDIO_INT_PROPERTY(CALL, AudioReverbZone, reflections) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioReverbZone, reflectionsDelay) \
    MORIX_AUDIO_INT_PROPERTY(CALL, AudioReverbZone, reverb) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioReverbZone, reverbDelay) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioReverbZone, HFReference) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioReverbZone, LFReference) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioReverbZone, diffusion) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioReverbZone, density)

#define MORIX_AUDIO_MICROPHONE_CALLS(CALL) \
    CALL("Microphone", Start, Microphone_Start, MonoObject*(MonoString*, uint8_t, int32_t, int32_t)) \
    CALL("Microphone", End, Microphone_End, void(MonoString*)) \
    CALL("Microphone", IsRecording, Microphone_IsRecording, bool(MonoString*)) \
    CALL("Microphone", GetPosition, Microphone_GetPosition, int32_t(MonoString*)) \
    CALL("Microphone", GetDeviceCaps, Microphone_GetDeviceCaps, void(MonoString*, int32_t*, int32_t*)) \
    CALL("Microphone", get_devices, Microphone_get_devices, MonoArray*())

// A property of a source or a clip whose setter takes a managed boolean.
#define MORIX_AUDIO_BOOL_PROPERTY(CALL, klass, property) \
    CALL(#klass, get_##property, klass##_get_##property, bool(MonoObject*)) \
    CALL(#klass, set_##property, klass##_set_##property, void(MonoObject*, uint8_t))

#define MORIX_AUDIO_SOURCE_CALLS(CALL) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioSource, volume) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioSource, pitch) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioSource, time) \
    MORIX_AUDIO_INT_PROPERTY(CALL, AudioSource, timeSamples) \
    CALL("AudioSource", get_clip, AudioSource_get_clip, MonoObject*(MonoObject*)) \
    CALL("AudioSource", set_clip, AudioSource_set_clip, void(MonoObject*, MonoObject*)) \
    CALL("AudioSource", get_outputAudioMixerGroup, AudioSource_get_outputAudioMixerGroup, MonoObject*(MonoObject*)) \
    CALL("AudioSource", set_outputAudioMixerGroup, AudioSource_set_outputAudioMixerGroup, void(MonoObject*, MonoObject*)) \
    CALL("AudioSource", Play, AudioSource_Play, void(MonoObject*, uint64_t)) \
    CALL("AudioSource", PlayDelayed, AudioSource_PlayDelayed, void(MonoObject*, float)) \
    CALL("AudioSource", PlayScheduled, AudioSource_PlayScheduled, void(MonoObject*, double)) \
    CALL("AudioSource", SetScheduledStartTime, AudioSource_SetScheduledStartTime, void(MonoObject*, double)) \
    CALL("AudioSource", SetScheduledEndTime, AudioSource_SetScheduledEndTime, void(MonoObject*, double)) \
    CALL("AudioSource", Stop, AudioSource_Stop, void(MonoObject*)) \
    CALL("AudioSource", INTERNAL_CALL_Pause, AudioSource_INTERNAL_CALL_Pause, void(MonoObject*)) \
    CALL("AudioSource", INTERNAL_CALL_UnPause, AudioSource_INTERNAL_CALL_UnPause, void(MonoObject*)) \
    CALL("AudioSource", get_isPlaying, AudioSource_get_isPlaying, bool(MonoObject*)) \
    CALL("AudioSource", get_isVirtual, AudioSource_get_isVirtual, bool(MonoObject*)) \
    CALL("AudioSource", PlayOneShotHelper, AudioSource_PlayOneShotHelper, void(MonoObject*, MonoObject*, float)) \
    MORIX_AUDIO_BOOL_PROPERTY(CALL, AudioSource, loop) \
    MORIX_AUDIO_BOOL_PROPERTY(CALL, AudioSource, ignoreListenerVolume) \
    MORIX_AUDIO_BOOL_PROPERTY(CALL, AudioSource, playOnAwake) \
    MORIX_AUDIO_BOOL_PROPERTY(CALL, AudioSource, ignoreListenerPause) \
    MORIX_AUDIO_INT_PROPERTY(CALL, AudioSource, velocityUpdateMode) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioSource, panStereo) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioSource, spatialBlend) \
    MORIX_AUDIO_BOOL_PROPERTY(CALL, AudioSource, spatializeInternal) \
    MORIX_AUDIO_BOOL_PROPERTY(CALL, AudioSource, spatializePostEffects) \
    CALL("AudioSource", SetCustomCurve, AudioSource_SetCustomCurve, void(MonoObject*, int32_t, MonoObject*)) \
    CALL("AudioSource", GetCustomCurve, AudioSource_GetCustomCurve, MonoObject*(MonoObject*, int32_t)) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioSource, reverbZoneMix) \
    MORIX_AUDIO_BOOL_PROPERTY(CALL, AudioSource, bypassEffects) \
    MORIX_AUDIO_BOOL_PROPERTY(CALL, AudioSource, bypassListenerEffects) \
    MORIX_AUDIO_BOOL_PROPERTY(CALL, AudioSource, bypassReverbZones) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioSource, dopplerLevel) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioSource, spread) \
    MORIX_AUDIO_INT_PROPERTY(CALL, AudioSource, priority) \
    MORIX_AUDIO_BOOL_PROPERTY(CALL, AudioSource, mute) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioSource, minDistance) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioSource, maxDistance) \
    MORIX_AUDIO_INT_PROPERTY(CALL, AudioSource, rolloffMode) \
    CALL("AudioSource", GetOutputDataHelper, AudioSource_GetOutputDataHelper, void(MonoObject*, MonoArray*, int32_t)) \
    CALL("AudioSource", GetSpectrumDataHelper, AudioSource_GetSpectrumDataHelper, void(MonoObject*, MonoArray*, int32_t, int32_t)) \
    CALL("AudioSource", GetNumExtensionProperties, AudioSource_GetNumExtensionProperties, int32_t(MonoObject*)) \
    CALL("AudioSource", INTERNAL_CALL_GetNumExtensionPropertiesForThisExtension, AudioSource_INTERNAL_CALL_GetNumExtensionPropertiesForThisExtension, int32_t(MonoObject*, const int32_t*)) \
    CALL("AudioSource", INTERNAL_CALL_ReadExtensionName, AudioSource_INTERNAL_CALL_ReadExtensionName, int32_t(MonoObject*, int32_t, int32_t*)) \
    CALL("AudioSource", INTERNAL_CALL_ReadExtensionPropertyName, AudioSource_INTERNAL_CALL_ReadExtensionPropertyName, int32_t(MonoObject*, int32_t, int32_t*)) \
    CALL("AudioSource", ReadExtensionPropertyValue, AudioSource_ReadExtensionPropertyValue, float(MonoObject*, int32_t)) \
    CALL("AudioSource", INTERNAL_CALL_ReadExtensionProperty, AudioSource_INTERNAL_CALL_ReadExtensionProperty, bool(MonoObject*, const int32_t*, const int32_t*, float*)) \
    CALL("AudioSource", INTERNAL_CALL_ClearExtensionProperties, AudioSource_INTERNAL_CALL_ClearExtensionProperties, void(MonoObject*, const int32_t*)) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioSource, minVolume) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioSource, maxVolume) \
    MORIX_AUDIO_FLOAT_PROPERTY(CALL, AudioSource, rolloffFactor) \
    CALL("AudioSource", SetSpatializerFloat, AudioSource_SetSpatializerFloat, bool(MonoObject*, int32_t, float)) \
    CALL("AudioSource", GetSpatializerFloat, AudioSource_GetSpatializerFloat, bool(MonoObject*, int32_t, float*)) \
    CALL("AudioSource", SetAmbisonicDecoderFloat, AudioSource_SetAmbisonicDecoderFloat, bool(MonoObject*, int32_t, float)) \
    CALL("AudioSource", GetAmbisonicDecoderFloat, AudioSource_GetAmbisonicDecoderFloat, bool(MonoObject*, int32_t, float*))

#define MORIX_AUDIO_CLIP_CALLS(CALL) \
    CALL("AudioClip", get_length, AudioClip_get_length, float(MonoObject*)) \
    CALL("AudioClip", get_samples, AudioClip_get_samples, int32_t(MonoObject*)) \
    CALL("AudioClip", get_channels, AudioClip_get_channels, int32_t(MonoObject*)) \
    CALL("AudioClip", get_frequency, AudioClip_get_frequency, int32_t(MonoObject*)) \
    CALL("AudioClip", get_isReadyToPlay, AudioClip_get_isReadyToPlay, bool(MonoObject*)) \
    CALL("AudioClip", get_loadType, AudioClip_get_loadType, int32_t(MonoObject*)) \
    CALL("AudioClip", LoadAudioData, AudioClip_LoadAudioData, bool(MonoObject*)) \
    CALL("AudioClip", UnloadAudioData, AudioClip_UnloadAudioData, bool(MonoObject*)) \
    CALL("AudioClip", get_preloadAudioData, AudioClip_get_preloadAudioData, bool(MonoObject*)) \
    CALL("AudioClip", get_ambisonic, AudioClip_get_ambisonic, bool(MonoObject*)) \
    CALL("AudioClip", get_loadState, AudioClip_get_loadState, int32_t(MonoObject*)) \
    CALL("AudioClip", get_loadInBackground, AudioClip_get_loadInBackground, bool(MonoObject*)) \
    CALL("AudioClip", GetData, AudioClip_GetData, bool(MonoObject*, MonoArray*, int32_t)) \
    CALL("AudioClip", SetData, AudioClip_SetData, bool(MonoObject*, MonoArray*, int32_t)) \
    CALL("AudioClip", Construct_Internal, AudioClip_Construct_Internal, MonoObject*()) \
    CALL("AudioClip", Init_Internal, AudioClip_Init_Internal, void(MonoObject*, MonoString*, int32_t, int32_t, int32_t, uint8_t))

// The playables' five classes, each registered by its own registrar.
#define MORIX_AUDIO_PLAYABLE_OUTPUT_CALLS(CALL) \
    CALL("Audio.AudioPlayableOutput", InternalGetTarget, AudioPlayableOutput_InternalGetTarget, MonoObject*(const PlayableOutputHandle*)) \
    CALL("Audio.AudioPlayableOutput", InternalSetTarget, AudioPlayableOutput_InternalSetTarget, void(const PlayableOutputHandle*, MonoObject*))

#define MORIX_AUDIO_CLIP_PLAYABLE_CALLS(CALL) \
    CALL("Audio.AudioClipPlayable", GetClipInternal, AudioClipPlayable_GetClipInternal, MonoObject*(const PlayableHandle*)) \
    CALL("Audio.AudioClipPlayable", SetClipInternal, AudioClipPlayable_SetClipInternal, void(const PlayableHandle*, MonoObject*)) \
    CALL("Audio.AudioClipPlayable", GetLoopedInternal, AudioClipPlayable_GetLoopedInternal, bool(const PlayableHandle*)) \
    CALL("Audio.AudioClipPlayable", SetLoopedInternal, AudioClipPlayable_SetLoopedInternal, void(const PlayableHandle*, uint8_t)) \
    CALL("Audio.AudioClipPlayable", GetIsChannelPlayingInternal, AudioClipPlayable_GetIsChannelPlayingInternal, bool(const PlayableHandle*)) \
    CALL("Audio.AudioClipPlayable", GetStartDelayInternal, AudioClipPlayable_GetStartDelayInternal, double(const PlayableHandle*)) \
    CALL("Audio.AudioClipPlayable", SetStartDelayInternal, AudioClipPlayable_SetStartDelayInternal, void(const PlayableHandle*, double)) \
    CALL("Audio.AudioClipPlayable", GetPauseDelayInternal, AudioClipPlayable_GetPauseDelayInternal, double(const PlayableHandle*)) \
    CALL("Audio.AudioClipPlayable", SetPauseDelayInternal, AudioClipPlayable_SetPauseDelayInternal, void(const PlayableHandle*, double)) \
    CALL("Audio.AudioClipPlayable", InternalCreateAudioClipPlayable, AudioClipPlayable_InternalCreateAudioClipPlayable, bool(const PlayableGraphHandle*, MonoObject*, uint8_t, PlayableHandle*)) \
    CALL("Audio.AudioClipPlayable", ValidateType, AudioClipPlayable_ValidateType, bool(const PlayableHandle*))

#define MORIX_AUDIO_MIXER_PLAYABLE_CALLS(CALL) \
    CALL("Audio.AudioMixerPlayable", CreateAudioMixerPlayableInternal, AudioMixerPlayable_CreateAudioMixerPlayableInternal, bool(const PlayableGraphHandle*, int32_t, uint8_t, PlayableHandle*))

#define MORIX_AUDIO_PLAYABLE_GRAPH_EXTENSIONS_CALLS(CALL) \
    CALL("Playables.AudioPlayableGraphExtensions", InternalCreateAudioOutput, AudioPlayableGraphExtensions_InternalCreateAudioOutput, bool(const PlayableGraphHandle*, MonoString*, PlayableOutputHandle*))

#define MORIX_AUDIO_RENDERER_CALLS(CALL) \
    CALL("AudioRenderer", Internal_AudioRenderer_Start, AudioRenderer_Internal_AudioRenderer_Start, bool()) \
    CALL("AudioRenderer", Internal_AudioRenderer_Stop, AudioRenderer_Internal_AudioRenderer_Stop, bool()) \
    CALL("AudioRenderer", Internal_AudioRenderer_GetSampleCountForCaptureFrame, AudioRenderer_Internal_AudioRenderer_GetSampleCountForCaptureFrame, uint32_t()) \
    CALL("AudioRenderer", Internal_AudioRenderer_AddMixerGroupSink, AudioRenderer_Internal_AudioRenderer_AddMixerGroupSink, bool(MonoObject*, float*, int32_t, uint8_t)) \
    CALL("AudioRenderer", Internal_AudioRenderer_Render, AudioRenderer_Internal_AudioRenderer_Render, bool(float*, int32_t))

// The settings, listener, filters, reverb zone and microphone.
#define MORIX_AUDIO_COMPONENT_CALLS(CALL) \
    MORIX_AUDIO_SETTINGS_CALLS(CALL) \
    MORIX_AUDIO_LISTENER_CALLS(CALL) \
    MORIX_AUDIO_EXTENSION_MANAGER_CALLS(CALL) \
    MORIX_AUDIO_LOW_PASS_FILTER_CALLS(CALL) \
    MORIX_AUDIO_HIGH_PASS_FILTER_CALLS(CALL) \
    MORIX_AUDIO_ECHO_FILTER_CALLS(CALL) \
    MORIX_AUDIO_DISTORTION_FILTER_CALLS(CALL) \
    MORIX_AUDIO_CHORUS_FILTER_CALLS(CALL) \
    MORIX_AUDIO_REVERB_FILTER_CALLS(CALL) \
    MORIX_AUDIO_REVERB_ZONE_CALLS(CALL) \
    MORIX_AUDIO_MICROPHONE_CALLS(CALL)

// The main table: the components' calls, then the source's and the clip's.
#define MORIX_AUDIO_MAIN_CALLS(CALL) \
    MORIX_AUDIO_COMPONENT_CALLS(CALL) \
    MORIX_AUDIO_SOURCE_CALLS(CALL) \
    MORIX_AUDIO_CLIP_CALLS(CALL)

#define MORIX_AUDIO_MIXER_CALLS(CALL) \
    CALL("Audio.AudioMixer", get_outputAudioMixerGroup, AudioMixer_get_outputAudioMixerGroup, MonoObject*(MonoObject*)) \
    CALL("Audio.AudioMixer", set_outputAudioMixerGroup, AudioMixer_set_outputAudioMixerGroup, void(MonoObject*, MonoObject*)) \
    CALL("Audio.AudioMixer", get_updateMode, AudioMixer_get_updateMode, int32_t(MonoObject*)) \
    CALL("Audio.AudioMixer", set_updateMode, AudioMixer_set_updateMode, void(MonoObject*, AudioMixerUpdateMode)) \
    CALL("Audio.AudioMixer", GetFloat, AudioMixer_GetFloat, bool(MonoObject*, MonoString*, float*)) \
    CALL("Audio.AudioMixer", SetFloat, AudioMixer_SetFloat, bool(MonoObject*, MonoString*, float)) \
    CALL("Audio.AudioMixer", ClearFloat, AudioMixer_ClearFloat, bool(MonoObject*, MonoString*)) \
    CALL("Audio.AudioMixer", FindSnapshot, AudioMixer_FindSnapshot, MonoObject*(MonoObject*, MonoString*)) \
    CALL("Audio.AudioMixer", FindMatchingGroups, AudioMixer_FindMatchingGroups, MonoArray*(MonoObject*, MonoString*)) \
    CALL("Audio.AudioMixer", TransitionToSnapshots, AudioMixer_TransitionToSnapshots, void(MonoObject*, MonoArray*, MonoArray*, float))

#define MORIX_AUDIO_MIXER_SNAPSHOT_CALLS(CALL) \
    CALL("Audio.AudioMixerSnapshot", get_audioMixer, AudioMixerSnapshot_get_audioMixer, MonoObject*(MonoObject*)) \
    CALL("Audio.AudioMixerSnapshot", TransitionTo, AudioMixerSnapshot_TransitionTo, void(MonoObject*, float))

#define MORIX_AUDIO_MIXER_GROUP_CALLS(CALL) \
    CALL("Audio.AudioMixerGroup", get_audioMixer, AudioMixerGroup_get_audioMixer, MonoObject*(MonoObject*))

// The movie texture's nine, in their registration order.
#define MORIX_AUDIO_MOVIE_TEXTURE_CALLS(CALL) \
    CALL("MovieTexture", INTERNAL_CALL_Play, MovieTexture_INTERNAL_CALL_Play, void(MonoObject*)) \
    CALL("MovieTexture", INTERNAL_CALL_Stop, MovieTexture_INTERNAL_CALL_Stop, void(MonoObject*)) \
    CALL("MovieTexture", INTERNAL_CALL_Pause, MovieTexture_INTERNAL_CALL_Pause, void(MonoObject*)) \
    CALL("MovieTexture", get_audioClip, MovieTexture_get_audioClip, MonoObject*(MonoObject*)) \
    CALL("MovieTexture", get_loop, MovieTexture_get_loop, bool(MonoObject*)) \
    CALL("MovieTexture", set_loop, MovieTexture_set_loop, void(MonoObject*, uint8_t)) \
    CALL("MovieTexture", get_isPlaying, MovieTexture_get_isPlaying, bool(MonoObject*)) \
    CALL("MovieTexture", get_isReadyToPlay, MovieTexture_get_isReadyToPlay, bool(MonoObject*)) \
    CALL("MovieTexture", get_duration, MovieTexture_get_duration, float(MonoObject*))

// The webcam texture's twenty, in their registration order.
#define MORIX_AUDIO_WEBCAM_TEXTURE_CALLS(CALL) \
    CALL("WebCamTexture", Internal_CreateWebCamTexture, WebCamTexture_Internal_CreateWebCamTexture, void(MonoObject*, MonoString*, int32_t, int32_t, int32_t)) \
    CALL("WebCamTexture", INTERNAL_CALL_Play, WebCamTexture_INTERNAL_CALL_Play, void(MonoObject*)) \
    CALL("WebCamTexture", INTERNAL_CALL_Pause, WebCamTexture_INTERNAL_CALL_Pause, void(MonoObject*)) \
    CALL("WebCamTexture", INTERNAL_CALL_Stop, WebCamTexture_INTERNAL_CALL_Stop, void(MonoObject*)) \
    CALL("WebCamTexture", get_isPlaying, WebCamTexture_get_isPlaying, bool(MonoObject*)) \
    CALL("WebCamTexture", get_deviceName, WebCamTexture_get_deviceName, MonoString*(MonoObject*)) \
    CALL("WebCamTexture", set_deviceName, WebCamTexture_set_deviceName, void(MonoObject*, MonoString*)) \
    CALL("WebCamTexture", get_requestedFPS, WebCamTexture_get_requestedFPS, float(MonoObject*)) \
    CALL("WebCamTexture", set_requestedFPS, WebCamTexture_set_requestedFPS, void(MonoObject*, float)) \
    CALL("WebCamTexture", get_requestedWidth, WebCamTexture_get_requestedWidth, int32_t(MonoObject*)) \
    CALL("WebCamTexture", set_requestedWidth, WebCamTexture_set_requestedWidth, void(MonoObject*, int32_t)) \
    CALL("WebCamTexture", get_requestedHeight, WebCamTexture_get_requestedHeight, int32_t(MonoObject*)) \
    CALL("WebCamTexture", set_requestedHeight, WebCamTexture_set_requestedHeight, void(MonoObject*, int32_t)) \
    CALL("WebCamTexture", get_devices, WebCamTexture_get_devices, MonoArray*()) \
    CALL("WebCamTexture", INTERNAL_CALL_GetPixel, WebCamTexture_INTERNAL_CALL_GetPixel, void(MonoObject*, int32_t, int32_t, ColorRGBA*)) \
    CALL("WebCamTexture", GetPixels, WebCamTexture_GetPixels, MonoArray*(MonoObject*, int32_t, int32_t, int32_t, int32_t)) \
    CALL("WebCamTexture", GetPixels32, WebCamTexture_GetPixels32, MonoArray*(MonoObject*, MonoArray*)) \
    CALL("WebCamTexture", get_videoRotationAngle, WebCamTexture_get_videoRotationAngle, int32_t(MonoObject*)) \
    CALL("WebCamTexture", get_videoVerticallyMirrored, WebCamTexture_get_videoVerticallyMirrored, bool(MonoObject*)) \
    CALL("WebCamTexture", get_didUpdateThisFrame, WebCamTexture_get_didUpdateThisFrame, bool(MonoObject*))
// clang-format on

namespace morix::audio_bindings
{
MORIX_AUDIO_MAIN_CALLS(MORIX_AUDIO_DECLARE_CALL)
MORIX_AUDIO_MIXER_CALLS(MORIX_AUDIO_DECLARE_CALL)
MORIX_AUDIO_MIXER_SNAPSHOT_CALLS(MORIX_AUDIO_DECLARE_CALL)
MORIX_AUDIO_MIXER_GROUP_CALLS(MORIX_AUDIO_DECLARE_CALL)
MORIX_AUDIO_MOVIE_TEXTURE_CALLS(MORIX_AUDIO_DECLARE_CALL)
MORIX_AUDIO_WEBCAM_TEXTURE_CALLS(MORIX_AUDIO_DECLARE_CALL)
MORIX_AUDIO_PLAYABLE_OUTPUT_CALLS(MORIX_AUDIO_DECLARE_CALL)
MORIX_AUDIO_CLIP_PLAYABLE_CALLS(MORIX_AUDIO_DECLARE_CALL)
MORIX_AUDIO_MIXER_PLAYABLE_CALLS(MORIX_AUDIO_DECLARE_CALL)
MORIX_AUDIO_PLAYABLE_GRAPH_EXTENSIONS_CALLS(MORIX_AUDIO_DECLARE_CALL)
MORIX_AUDIO_RENDERER_CALLS(MORIX_AUDIO_DECLARE_CALL)
} // namespace morix::audio_bindings

namespace morix
{
// The registrars, in the order the module runs them: the main table, the mixer's three, the
// movie and webcam textures', then the playables' five.
void RegisterAudioMainBindings();
void RegisterAudioMixerBindings();
void RegisterAudioMixerSnapshotBindings();
void RegisterAudioMixerGroupBindings();
void RegisterMovieTextureBindings();
void RegisterWebCamTextureBindings();
void RegisterAudioPlayableOutputBindings();
void RegisterAudioClipPlayableBindings();
void RegisterAudioMixerPlayableBindings();
void RegisterAudioPlayableGraphExtensionsBindings();
void RegisterAudioRendererBindings();
// The main table (names then a null entry, and the parallel functions) for tests.
const char* const* GetAudioMainBindingNames();
const void* const* GetAudioMainBindingFunctions();
} // namespace morix
