#pragma once
// The mixer runtime: one AudioMixerMemory per mixer, built from its compiled constant into the
// sound engine's graph (a channel group per mixer group under a muted "MuteGroup" until the
// output is connected, a unit per effect, a "VUFader" per group, the side-chain buffers between
// sends and their targets) and the flat parameter arrays that snapshots, weighted blends and
// exposed overrides move. Once a frame the update pushes only what changed to the engine and
// watches whether the mixer may be suspended: a silent mixer with the suspend envelope turns
// its master group's head off, and anything playing below it turns it on again.
//
// A failed engine call is written as the informational line "FMOD error in %s line %d:
// code=%s (%d)\n" and the work goes on (the suspend path, the mute's user-data read, the
// enumeration of IsChannelGroupPlaying, setPitch and setMix report nothing).
//
// Threads: every operation runs on the main thread. The built-in units run on the mixer thread
// and read the fader states, the effect records and the side-chain buffers built here.

#include <cstddef>
#include <cstdint>

#include "Foundation/Utilities/GUID.h"
#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"
#include "Modules/Audio/Public/mixer/AudioMixerEffects.h"
#include "Modules/Audio/Public/mixer/AudioMixerMath.h"
#include "PlatformLayers/SoundEngine/SoundEngine.h"

namespace morix
{
// Where the runtime's reports say they come from.
inline constexpr char kAudioMixerRuntimeReportFile[] = "Modules/Audio/Public/mixer/audiomixerruntime";

struct AudioMixerMemory
{
    FMOD::ChannelGroup** groupChannelGroups = nullptr;
    FMOD::DSP** vuFaderUnits = nullptr;
    AudioMixerFaderState* embeddedFaderStates = nullptr;
    AudioMixerFaderState* vuFaderStates = nullptr;
    AudioMixerEffectMemory* effects = nullptr;
    uint64_t parameterCount = 0;
    float* fromValues = nullptr;
    float* currentValues = nullptr;
    float* previousValues = nullptr;
    uint8_t* changedFlags = nullptr;
    float* exposedValues = nullptr;
    float transitionProgress = 1.0f;
    float transitionTime = 0.0f;
    float* blendTargets = nullptr;
    bool blending = false;
    // The last update moved nothing and its transition had ended: until a transition, a blend or
    // an override changes an input of the move, the next updates would compute the same values
    // again and send nothing, so they only watch the suspend state.
    bool atRest = false;
    int32_t currentSnapshot = 0;
    uint8_t* groupMutedFlags = nullptr;
    FMOD::ChannelGroup* muteGroup = nullptr;
    float* sideChainBuffers = nullptr;
    const AudioMixerConstant* constant = nullptr;
    // Kept beside the arrays: the counts they were made for and the output format.
    uint32_t groupCount = 0;
    uint32_t effectCount = 0;
    uint32_t sideChainSamples = 0; // floats per side-chain buffer
    uint32_t sideChainBufferCount = 0;
    int32_t sampleRate = 0;
};

// The record of a checked constant, or null (nothing built, one error logged) when the
// constant cannot be used. The start snapshot index is clamped to the snapshots.
AudioMixerMemory* CreateAudioMixerMemory(const AudioMixerConstant& constant, FMOD::System* system, HeapBlobAllocator& allocator,
                                         int32_t startSnapshot, bool suspendEnabled);
void DestroyAudioMixerMemory(AudioMixerMemory* memory, const AudioMixerConstant& constant, FMOD::System* system,
                             HeapBlobAllocator& allocator);
void UpdateAudioMixerBypass(const AudioMixerConstant& constant, AudioMixerMemory& memory);
void SetAudioMixerGroupMuted(const AudioMixerConstant& constant, AudioMixerMemory& memory, uint32_t group, bool muted);
void SetAudioMixerSuspended(AudioMixerMemory& memory, bool suspend);
bool IsAudioMixerSuspended(const AudioMixerMemory& memory);
void ConnectAudioMixerOutput(const AudioMixerConstant& constant, AudioMixerMemory& memory, FMOD::ChannelGroup* target);
bool IsChannelGroupPlaying(FMOD::ChannelGroup* group);

// Snapshots, blends, overrides and the frame's update.
void UpdateAudioMixer(const AudioMixerConstant& constant, AudioMixerMemory& memory, FMOD::System* system, float timeStep,
                      float suspendThreshold);
void AudioMixerTransitionToSnapshot(AudioMixerMemory& memory, int32_t snapshot, float time);
void AudioMixerTransitionToSnapshots(const AudioMixerConstant& constant, AudioMixerMemory& memory, const int32_t* snapshots,
                                     const float* weights, uint32_t count, float time);
int32_t FindAudioMixerSnapshot(const AudioMixerConstant& constant, const char* name);
int32_t FindAudioMixerExposedParameter(const AudioMixerConstant& constant, const char* name);
void SetAudioMixerExposedParameter(AudioMixerMemory& memory, uint32_t exposed, float value);
void ClearAudioMixerExposedParameter(AudioMixerMemory& memory, uint32_t exposed);
float GetAudioMixerExposedParameter(const AudioMixerMemory& memory, uint32_t exposed);
void ClearAllAudioMixerExposedParameters(const AudioMixerConstant& constant, AudioMixerMemory& memory);
bool GetAudioMixerExposedParameterValues(const AudioMixerConstant& constant, const AudioMixerMemory& memory, float* values, uint32_t count);
bool SetAudioMixerExposedParameterValues(const AudioMixerConstant& constant, AudioMixerMemory& memory, const float* values, uint32_t count);
float GetAudioMixerParameterValue(const AudioMixerMemory& memory, uint32_t parameter);
bool IsAudioMixerSnapshotIndexValid(const AudioMixerConstant& constant, int32_t snapshot);
// The value of one transition kind at progress t from a to b.
float AudioMixerTransitionValue(AudioMixerTransitionKind kind, float from, float target, float t);

// Levels of the group with the GUID: 9 RMS levels (channels 0 to 7, then overall) and their 9
// holds, in dB (-80 below the floor, and everywhere while the mixer is suspended). Answers the
// output speaker count, or 0 (levels untouched) for a GUID of no group of this mixer.
int32_t GetAudioMixerGroupVULevels(const AudioMixerConstant& constant, const AudioMixerMemory& memory, const GUID& group, bool postFader,
                                   float* levels);

// The names the mixer asset calls them by.
namespace AudioMixerRuntime
{
inline constexpr auto& Create = CreateAudioMixerMemory;
inline constexpr auto& Destroy = DestroyAudioMixerMemory;
inline constexpr auto& FreeConstant = DestroyAudioMixerConstant;
inline constexpr auto& ApplyBypassStates = UpdateAudioMixerBypass;
inline constexpr auto& SetGroupSilenced = SetAudioMixerGroupMuted;
inline constexpr auto& ConnectOutput = ConnectAudioMixerOutput;
inline constexpr auto& Update = UpdateAudioMixer;
inline constexpr auto& TransitionToSnapshot = AudioMixerTransitionToSnapshot;
inline constexpr auto& TransitionToSnapshots = AudioMixerTransitionToSnapshots;
inline constexpr auto& FindSnapshotIndex = FindAudioMixerSnapshot;
inline constexpr auto& FindExposedParameterIndex = FindAudioMixerExposedParameter;
inline constexpr auto& SetOverride = SetAudioMixerExposedParameter;
inline constexpr auto& ClearOverride = ClearAudioMixerExposedParameter;
inline constexpr auto& ClearOverrides = ClearAllAudioMixerExposedParameters;
inline constexpr auto& GetValue = GetAudioMixerParameterValue;
inline void Resume(AudioMixerMemory& memory) { SetAudioMixerSuspended(memory, false); }
} // namespace AudioMixerRuntime
} // namespace morix
