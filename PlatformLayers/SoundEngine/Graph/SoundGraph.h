#pragma once
// The state behind the graph's handles (units, their connections, channel groups) and what the
// floors above do with it: the graph's changes, the built-in effects and the groups' captures
// and spectra. The channels sit above the graph: a group lists its channels by their handles,
// a unit in a channel's chain knows only that chain, and what the graph's releases do to the
// channels goes through the record the system installs (SoundGraphChannelHooks).
//
// Threads: main thread; every change takes the system's mix lock (the functions below say
// where their caller holds it), so the mixer sees the graph as it was or as it is.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "PlatformLayers/SoundEngine/Graph/SoundGraphHandles.h"
#include "PlatformLayers/SoundEngine/State/SoundState.h"

namespace morix::sound
{
struct DSPImpl;
struct EffectState;

struct DSPConnectionImpl : FMOD::DSPConnection
{
    DSPImpl* input = nullptr;
    DSPImpl* output = nullptr;
    float mix = 1.0f;
};

enum class DSPKind : uint8_t
{
    kCustom,
    kBuiltin,
    // The sum of a group's channels and child groups, at the bottom of its chain.
    kGroupMix,
    // The top of a group's chain, which its parent reads.
    kGroupHead,
    // What the output reads: the master group's head and, beside it, the SFX reverb.
    kSoundcard,
    // The sum of every channel's reverb send of this block (filled by the mix, like a group's).
    kReverbSend,
    // The shared SFX reverb the 3D reverbs drive.
    kSystemReverb,
};

constexpr int32_t kBuiltinParameterCount = 16;

struct DSPImpl : FMOD::DSP
{
    SystemImpl* system = nullptr;
    DSPKind kind = DSPKind::kCustom;
    FMOD_DSP_TYPE type = FMOD_DSP_TYPE_UNKNOWN;
    FMOD_DSP_DESCRIPTION description = {};
    FMOD_DSP_STATE state = {};
    std::atomic<void*> userData{nullptr};
    bool bypass = false;
    bool active = true;
    bool visiting = false;
    ChannelGroupImpl* group = nullptr; // the group a mix or head unit belongs to
    // The units of the channel whose chain holds the unit (null: none).
    dynamic_array<DSPImpl*>* chain = nullptr;
    dynamic_array<DSPConnectionImpl*> inputs{SoundLabel(SoundMemory::kNormal)};
    dynamic_array<DSPConnectionImpl*> outputs{SoundLabel(SoundMemory::kNormal)};
    float* buffer = nullptr; // one block of output channels
    uint64_t processedBlock = ~uint64_t(0);
    float parameters[kBuiltinParameterCount] = {};
    EffectState* effect = nullptr; // the processing state of a built-in effect
};

struct ChannelGroupImpl : FMOD::ChannelGroup
{
    SystemImpl* system = nullptr;
    char name[64] = {};
    ChannelGroupImpl* parent = nullptr;
    dynamic_array<ChannelGroupImpl*> children{SoundLabel(SoundMemory::kNormal)};
    // The channels that mix into the group, by their handles (kept by the channels' floor).
    dynamic_array<FMOD::Channel*> channels{SoundLabel(SoundMemory::kNormal)};
    DSPImpl* head = nullptr;
    DSPImpl* mix = nullptr;
    // Changed under mixLock like the rest; atomic so that setVolume can see without the lock
    // that the value is in place already.
    std::atomic<float> volume{1.0f};
    float audibility = 1.0f;
    float pitch = 1.0f;
    bool mute = false;
    void* userData = nullptr;
    // The head's last kCaptureFrames frames, kept once getWaveData or getSpectrum asked.
    float* capture = nullptr;
    uint32_t captureWrite = 0;
};
inline constexpr uint32_t kCaptureFrames = 16384;

inline DSPImpl* Impl(FMOD::DSP* dsp) { return static_cast<DSPImpl*>(dsp); }
inline ChannelGroupImpl* Impl(FMOD::ChannelGroup* group) { return static_cast<ChannelGroupImpl*>(group); }
inline DSPConnectionImpl* Impl(FMOD::DSPConnection* connection) { return static_cast<DSPConnectionImpl*>(connection); }

// What the channels do when the graph drops what they hold. Both run with mixLock held.
struct SoundGraphChannelHooks
{
    // The channels that play the unit as their sound lose it.
    void (*UnitReleased)(DSPImpl* unit);
    // The group's channels move to heir (null: to no group).
    void (*GroupReleased)(ChannelGroupImpl* group, ChannelGroupImpl* heir);
};
void SetSoundGraphChannelHooks(const SoundGraphChannelHooks* hooks);
const SoundGraphChannelHooks* GetSoundGraphChannelHooks();

// Graph changes (mixLock held).
DSPImpl* CreateUnit(SystemImpl* system, DSPKind kind);
DSPConnectionImpl* Connect(DSPImpl* input, DSPImpl* output);
void Disconnect(DSPConnectionImpl* connection);
// Takes the unit out of the units around it and out of its channel's chain.
void RemoveUnit(DSPImpl* unit);
void DestroyUnit(DSPImpl* unit);
// A group with its mix and head units, under no parent yet (mixLock held, or before the output runs).
ChannelGroupImpl* CreateGroup(SystemImpl* system, const char* name);
void DetachGroup(ChannelGroupImpl* group);
void AttachGroup(ChannelGroupImpl* parent, ChannelGroupImpl* group);
// What hung under the group moves to the master group (to none when it is the master).
void DestroyGroup(ChannelGroupImpl* group);

// Built-in effects (SoundEffects.cpp). CreateEffect sets a unit of a built-in type up with its
// defaults; types without an effect keep a null state and pass sound through.
void CreateEffect(DSPImpl* unit);
void DestroyEffect(DSPImpl* unit);
// Clamps and stores a parameter; FMOD_ERR_INVALID_PARAM past the type's parameters. mixLock held.
FMOD_RESULT SetEffectParameter(DSPImpl* unit, int32_t index, float value);
FMOD_RESULT GetEffectParameter(const DSPImpl* unit, int32_t index, float* value, char* valuestr, int32_t valuestrlen);
const char* EffectName(FMOD_DSP_TYPE type);
// Processes one block of interleaved frames; false (output untouched) for a pass-through unit.
bool ProcessEffect(DSPImpl* unit, const float* in, float* out, uint32_t frames, int32_t channels);

// Captures (SoundAnalysis.cpp). Appends the block each capturing group's head gave (silence
// when it was not mixed); mixLock held.
void CaptureGroups(SystemImpl* system);
void ReleaseCapture(ChannelGroupImpl* group);
void ReleaseSpectrumPlans(SystemImpl* system);
} // namespace morix::sound
