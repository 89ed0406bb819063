#pragma once
// AudioPlayable: the base of the playables that make sound in a PlayableGraph (the clip and the
// mixer playables). Each plays into one channel group: a group of its own ("AudioPlayable
// Group") when it is what an output reads or when its signal is mixed with siblings, else the
// group of its nearest audio parent. The part of a graph that feeds an audio output is mirrored
// by a tree of such groups under the output's target source (its dry group) or, without one,
// under the audio manager's "NoFX_UseVol" group; connection weights become each playable's
// attenuation and its group's audibility factor.
//
// TraverseAudioPlayables walks the inputs of a playable, handing each audio playable it meets a
// record of what the path above it decided; the output's rewire, connection and playback walks
// and the release walk are pairs of steps over it (pre top-down, post bottom-up).
//
// A group's user data is its refresh state: a rewire that starts a playable playing into it
// sets CHANNELGROUP_REFRESH_REQUIRED; the playables on it re-attach in the post steps and its
// owner clears the state.
//
// Threads: main thread only (the director's output processing and graph edits).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Director/Playable.h"
#include "Modules/Audio/Public/AudioManager.h"

namespace FMOD
{
class System;
class ChannelGroup;
} // namespace FMOD

namespace morix
{
class AudioSource;
class AudioPlayable;

// The refresh state kept as a group's user data.
enum ChannelGroupRefreshState : uintptr_t
{
    CHANNELGROUP_REFRESH_CLEARED = 0,
    CHANNELGROUP_REFRESH_REQUIRED = 1,
};

// What the walk hands each visited playable; a child gets a copy with some fields derived.
struct AudioTraversalData
{
    AudioSource* target = nullptr; // the output's target, or null
    FMOD::System* fmodSystem = nullptr;
    Playable* playable = nullptr;
    AudioPlayable* parentAudioPlayable = nullptr;
    // -1: every input of playable; n >= 0: only input n (none when out of range).
    int32_t inputIndex = -1;
    float localWeight = 1.0f; // input weights since parentAudioPlayable
    float chainWeight = 1.0f; // restarts below a playable that mixes
    bool needsOwnGroup = true;
    bool unmuteOwnedGroups = false;
    bool isPlaying = false;
    uint64_t dspClock = 0;
    uint32_t sampleRate = 0;
    dynamic_array<FMOD::ChannelGroup*>* discardGroups = nullptr;
};

using AudioTraversalStep = void (*)(AudioTraversalData& data);

// {pre, post}; either may be null. Steps run only for audio playables.
struct AudioTraversalCallbacks
{
    AudioTraversalStep pre = nullptr;
    AudioTraversalStep post = nullptr;
};

// Walks what feeds the record's playable. No visited set: a playable reached along several
// routes gets its steps once per route. The depth is bounded by the graph's playable count (a
// cycle the graph let through stops there with one logged error).
void TraverseAudioPlayables(const AudioTraversalCallbacks& callbacks, const AudioTraversalData& data);

// The per-node steps of the walks.
void AssignChannelGroup(AudioTraversalData& data);
void RefreshChannelGroup(AudioTraversalData& data);
void UpdateDSPConnections(AudioTraversalData& data);
void ApplyWeights(AudioTraversalData& data);
void UpdatePlaybackStep(AudioTraversalData& data);
void DetachStep(AudioTraversalData& data);
void ReleaseOwnedChannelGroup(AudioTraversalData& data);

// The mix of the connection out of the group's head (0 mutes the group's output, 1 restores it).
void SetChannelGroupOutputMix(FMOD::ChannelGroup* group, float mix);

bool IsAudioPlayable(const Playable* playable);

// Logs a failed sound-engine call of the audio playables ("%s(%d) : Error executing %s (%s)"
// with the file's path) when result is not 0.
void LogAudioPlayableCallError(const char* file, int32_t result, int line, const char* call);

// Listed with the audio manager once it holds sound-engine objects, so that it lets them go
// before the sound system closes (the engine frees them with it); after a restart the outputs
// of its graph rewire and make them again.
class AudioPlayable : public Playable, public AudioFilterUnitHolder
{
public:
    AudioPlayable();
    ~AudioPlayable() override = default;

    bool IsNativeOnly() const override { return true; }
    PlayableManagedClass GetScriptClass() const override { return PlayableManagedClass::Playable; }
    bool IsOfClass(PlayableManagedClass managedClass) const override
    {
        return managedClass == PlayableManagedClass::Playable || Playable::IsOfClass(managedClass);
    }
    // Releases an owned group while an audio manager exists; then the base hook.
    void OnDestroy() override;
    // The base operation, then the release walk over what feeds this playable.
    void DisconnectOutput(int32_t port) override;

    // Put the playable's sound-engine objects into m_ChannelGroup.
    virtual void AttachToChannelGroup(FMOD::System* system);
    // Per-frame start, stop and scheduling.
    virtual void UpdatePlayback(FMOD::System* system, AudioSource* target, bool isPlaying, uint64_t dspClock, uint32_t sampleRate);
    // Re-read cached connections once the wiring has settled.
    virtual void UpdateDSPConnection(FMOD::System* system);
    // Forget cached connections the re-attachment made stale.
    virtual void InvalidateDSPConnection(FMOD::System* system);
    // Take the objects out of the group before groups are released.
    virtual void DetachFromChannelGroup(FMOD::System* system);
    // Apply the playable's weight.
    virtual void SetAttenuation(float attenuation) = 0;

    // The group is released (when owned) and forgotten; derived classes let their own objects
    // go first.
    void ReleaseUnitBeforeClose() override;
    // After a restart: the audio outputs of its graph rebuild their group trees at their next
    // evaluated frame.
    void RestoreUnitAfterStart() override;

    void MuteChannelGroup();
    void RequestChannelGroupRefresh();

    FMOD::ChannelGroup* GetChannelGroup() const { return m_ChannelGroup; }
    bool OwnsChannelGroup() const { return m_OwnsChannelGroup; }
    bool ReceivesMixedInputs() const { return m_ReceivesMixedInputs; }

protected:
    // Lists the playable with the audio manager (see the class comment).
    void ListWithSoundSystem();

    friend void AssignChannelGroup(AudioTraversalData& data);
    friend void RefreshChannelGroup(AudioTraversalData& data);
    friend void ApplyWeights(AudioTraversalData& data);
    friend void ReleaseOwnedChannelGroup(AudioTraversalData& data);

    FMOD::ChannelGroup* m_ChannelGroup = nullptr;
    bool m_OwnsChannelGroup = false;
    bool m_ReceivesMixedInputs = false;
};
} // namespace morix
