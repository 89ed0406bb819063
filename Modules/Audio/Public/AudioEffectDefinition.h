#pragma once
// Native audio effects: the record a definition is known by (the binary layout native plug-in
// libraries export, which the engine's own effects share), the state every definition callback
// receives, the host that turns a definition into a sound-engine unit, and the registry of the
// definitions that can be found by name.
//
// The host wraps a definition in a custom unit whose callbacks adapt the engine's to the
// definition's. Before each block its process step refreshes the state's sample rate, mix
// clock and flags; after a side-chain target has processed a block it clears the target's
// side-chain buffer, so that the sends of the next block add into a cleared buffer, unless the
// clock moved on by more than one block since the target's previous block, in which case the
// stale buffer is cleared before processing instead.
//
// Threads: definitions are registered, found and instantiated on the main thread; the
// callbacks run on the mixer thread and allocate and lock nothing.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

#include "PlatformLayers/SoundEngine/SoundEngine.h"

namespace morix
{
struct AudioEffectState;

using AudioEffectCallback = int32_t (*)(AudioEffectState* state);
using AudioEffectProcessCallback = int32_t (*)(AudioEffectState* state, float* input, float* output, uint32_t frames, int32_t inputChannels,
                                               int32_t outputChannels);
using AudioEffectSetPositionCallback = int32_t (*)(AudioEffectState* state, uint32_t position);
using AudioEffectSetFloatParameterCallback = int32_t (*)(AudioEffectState* state, int32_t index, float value);
using AudioEffectGetFloatParameterCallback = int32_t (*)(AudioEffectState* state, int32_t index, float* value, char* valueText);
// A spatializer's or decoder's own distance attenuation: 0 when it answered into result.
using AudioEffectDistanceAttenuationCallback = int32_t (*)(AudioEffectState* state, float distance, float attenuation, float* result);
using AudioEffectGetFloatBufferCallback = int32_t (*)(AudioEffectState* state, const char* name, float* buffer, int32_t count);

enum AudioEffectDefinitionFlags : uint32_t
{
    kAudioEffectSideChainTarget = 1,
    kAudioEffectSpatializer = 2,
    kAudioEffectAmbisonicDecoder = 4,
};

// Flags of the state, as effects see them.
enum AudioEffectStateFlags : uint32_t
{
    kAudioEffectStateMuted = 4,
    kAudioEffectStateSideChainTarget = 8,
};

struct AudioEffectParameterDefinition
{
    char name[16];
    char unit[16];
    const char* description;
    float min;
    float max;
    float defaultValue;
    float displayScale;
    float displayExponent;
    uint32_t reserved;
};
static_assert(sizeof(AudioEffectParameterDefinition) == 64, "plug-in libraries lay out parameter records so");

inline constexpr uint32_t kAudioEffectDefinitionSize = 136;
inline constexpr uint32_t kAudioEffectParameterDefinitionSize = 64;

struct AudioEffectDefinition
{
    uint32_t structSize;
    uint32_t parameterStructSize;
    uint32_t apiVersion;
    uint32_t effectVersion;
    uint32_t channels;
    uint32_t parameterCount;
    uint64_t flags; // AudioEffectDefinitionFlags
    char name[32];
    AudioEffectCallback create;
    AudioEffectCallback release;
    AudioEffectCallback reset;
    AudioEffectProcessCallback process;
    AudioEffectSetPositionCallback setPosition;
    AudioEffectParameterDefinition* parameters;
    AudioEffectSetFloatParameterCallback setFloatParameter;
    AudioEffectGetFloatParameterCallback getFloatParameter;
    AudioEffectGetFloatBufferCallback getFloatBuffer;

    // A unit of the definition on system with the effect data, side-chain buffer (of
    // sideChainSamples floats) and the opaque pointer its state keeps for the effect; null when
    // the engine refuses it or the definition's create fails.
    static FMOD::DSP* CreateDSP(const AudioEffectDefinition& definition, FMOD::System* system, void* effectData, float* sideChainBuffer,
                                void* userData, uint32_t sideChainSamples = 0);
};
static_assert(sizeof(AudioEffectDefinition) == kAudioEffectDefinitionSize, "plug-in libraries lay out definitions so");
static_assert(offsetof(AudioEffectDefinition, create) == 64 && offsetof(AudioEffectDefinition, getFloatBuffer) == 128,
              "the callbacks sit at fixed offsets");

struct AudioEffectDefinitionHolder;

// What a spatializer's instance reads of its source (152 bytes, its state's spatializer data):
// the listener and source matrices (identity at first), then the source's spatial values, which
// the AudioSource fills.
struct SpatializerData
{
    float listenerMatrix[16];
    float sourceMatrix[16];
    float spatialBlend;
    float reverbZoneMix;
    float spread;
    float stereoPan;
    // Set by the plug-in when it computes the distance attenuation itself; null otherwise.
    AudioEffectDistanceAttenuationCallback distanceAttenuationCallback;
};
static_assert(sizeof(SpatializerData) == 152, "spatializers read their data at fixed offsets");

struct AudioEffectState
{
    uint32_t structSize; // 80, as reported to effects
    uint32_t sampleRate;
    uint64_t currentClock;
    uint64_t previousClock;
    float* sideChainBuffer;
    void* effectData;
    uint32_t flags; // AudioEffectStateFlags
    uint32_t reserved0;
    void* hostState;
    void* spatializerData;
    uint32_t dspBufferSize;
    uint32_t hostApiVersion; // 0x10400
    void* userData;          // the creator's opaque pointer
    // Host-private from here: the side-chain buffer's length, so the host clears no further.
    uint32_t sideChainSamples;
    uint32_t reserved1;
    uint8_t reserved2[24];
    AudioEffectDefinitionHolder* holder;
    FMOD::DSP* dsp;
};
static_assert(sizeof(AudioEffectState) == 128 && offsetof(AudioEffectState, holder) == 112 && offsetof(AudioEffectState, userData) == 72,
              "effects read the state at fixed offsets");

inline constexpr uint32_t kAudioEffectHostApiVersion = 0x10400;

// The registry of definitions the engine can instantiate by name (native plug-ins add theirs).
// The registry keeps the pointers, not copies: a definition stays registered while it lives.
void RegisterAudioEffectDefinition(const AudioEffectDefinition* definition);
void UnregisterAudioEffectDefinition(const AudioEffectDefinition* definition);
// The first registered definition of that name; null for none.
const AudioEffectDefinition* FindAudioEffectDefinition(const char* name);
size_t GetAudioEffectDefinitionCount();

// The registry's array (room for 1024 made on first use); the audio manager hands it out.
dynamic_array<const AudioEffectDefinition*>& GetAudioEffectRegistry();
// The registry's definitions whose flags share a bit with the mask, in registry order.
void CollectAudioEffectsByFlags(uint64_t mask, dynamic_array<const AudioEffectDefinition*>& list);

// The definitions the loaded native plug-ins offer ("MorixGetAudioEffectDefinitions"), in load
// order, joined to the registry: a name already registered keeps its first definition. A
// library answering more than 4096 definitions or no array is logged and skipped, as is a null
// definition or one whose structure size is below 136 (each library's faults are logged at the
// first refresh that sees it only). The registry's count. RefreshAudioEffectRegistry
// (AudioManager.h) asks it unless audio is disabled.
size_t JoinPluginAudioEffectDefinitions();
} // namespace morix
