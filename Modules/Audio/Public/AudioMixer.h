#pragma once
// AudioMixer (class 240, module "Audio"): the asset that mixes what is routed into its groups. It
// owns its compiled constant (AudioMixerConstant, allocated through its own blob allocator under
// its memory label) and the runtime built from it (AudioMixerRuntime), made at the first use that
// needs it (in practice the audio manager's first frame, or a source routed into it). Its master
// output goes into a group of another mixer (m_OutputGroup, never forming a cycle) or into the
// manager's "FX_UseVol" group; mute and solo, snapshots and their transitions, exposed parameters
// and the recording sinks of the output capture are driven through it.
//
// Stored form, after the name: m_OutputGroup, m_MasterGroup, m_Snapshots (aligned),
// m_StartSnapshot, m_SuspendThreshold, m_EnableSuspend (aligned), m_UpdateMode (aligned),
// m_MixerConstant (aligned). A stored constant that is cut short or damaged is logged with the
// mixer's name and replaced by the empty one; the runtime then refuses it and every operation
// that needs it reports "Mixer is not initialized".
//
// With audio disabled every operation answers false, null or 0 without a message, except
// ConnectRecordingSinks. Engine calls are checked and a failure is logged with the file
// "Modules/Audio/Public/AudioMixer".
//
// Threads: main thread only. A sink's capture unit runs inside the output capture's render,
// which pulls the mix on the main thread.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Utilities/GUID.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "Modules/Audio/Public/AudioRegistry.h"
#include "PlatformLayers/SoundEngine/SoundEngine.h"

namespace morix
{
class AudioMixerGroup;
class AudioMixerSnapshot;
struct AudioMixerConstant;
struct AudioMixerMemory;

// Where the mixer asset's engine-call reports say they come from.
inline constexpr char kAudioMixerReportFile[] = "Modules/Audio/Public/AudioMixer";

// How the mixer's frame step is measured.
enum AudioMixerUpdateMode : int32_t
{
    kAudioMixerUpdateScaledTime = 0,
    kAudioMixerUpdateUnscaledTime = 1, // any value but 0 counts as this
};

// One group being recorded: the output capture adds it again before every render.
struct AudioMixerRecordingSink
{
    PPtr<AudioMixerGroup> group;
    float* buffer = nullptr;
    int32_t capacity = 0; // floats
    int32_t written = 0;  // floats
    FMOD::DSP* dsp = nullptr;
    bool muteOutput = false;
};

class AudioMixer : public NamedObject
{
public:
    explicit AudioMixer(MemoryLabel label);
    ~AudioMixer() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void CleanupBeforeDestroy() override;

    // The mixer's own operations, in their fixed order.
    virtual void SnapshotTransitionHook(AudioMixerSnapshot* snapshot, float time);
    // The exposed parameter's override; false (warning with the mixer as context) for a name
    // that is not exposed.
    virtual bool SetFloat(const char* name, float value);
    virtual bool ClearFloat(const char* name);
    virtual bool CanChangeSnapshotState() const;
    virtual void UnnamedHook();
    // Index of m_StartSnapshot in the constant (0 when it does not resolve).
    virtual int32_t GetStartSnapshotIndex();
    virtual void RuntimeCreatedHook();
    // Every override cleared, then to the start snapshot at once.
    virtual void ResetToStartSnapshot();
    virtual void ClearOverrides();
    // The player compiles no constant: none.
    virtual AudioMixerConstant* GenerateRuntimeConstant();

    // The override, else the parameter's current value; false (out unchanged) without one.
    bool GetFloat(const char* name, float* value);
    void TransitionToSnapshot(AudioMixerSnapshot* snapshot, float time);
    void TransitionToSnapshots(AudioMixerSnapshot* const* snapshots, const float* weights, size_t count, float time);
    // The first of m_Snapshots whose name is exactly the text; null when none.
    AudioMixerSnapshot* FindSnapshot(const char* name) const;
    // The index of the snapshot's name in the constant: 0 (logged) for a name it does not hold,
    // 0 without a message for no snapshot.
    int32_t GetSnapshotIndex(AudioMixerSnapshot* snapshot);
    // Cleared, then the groups whose path contains the text, depth first from the master group.
    void FindMatchingGroups(const char* text, dynamic_array<PPtr<AudioMixerGroup>>& groups);

    // A cycle is refused with an error and the field kept; the same group again does nothing.
    void SetOutputAudioMixerGroup(AudioMixerGroup* group);
    AudioMixerGroup* GetOutputAudioMixerGroup() const;
    // True when routing this mixer into the group would feed the mixer back into itself. The walk
    // stops after as many steps as mixers are loaded and counts the excess as circular.
    bool CreatesCircularRouting(AudioMixerGroup* group) const;
    // As stored: any value but 0 runs on unscaled time.
    AudioMixerUpdateMode GetUpdateMode() const { return static_cast<AudioMixerUpdateMode>(m_UpdateMode); }
    void SetUpdateMode(AudioMixerUpdateMode mode) { m_UpdateMode = mode; }

    // The channel group of the group with the GUID (the runtime made when needed); null with
    // audio disabled, without a runtime or for a GUID of no group here.
    FMOD::ChannelGroup* GetGroupChannelGroup(const GUID& group);
    // True when the runtime exists afterwards.
    bool EnsureRuntime();
    // This mixer and every mixer down its output chain: runtime made and processing resumed.
    void WakeOutputChain();
    void ApplyOutputRouting();
    void UpdateRouting();
    void ApplyMuteSolo();
    // The frame's step in seconds.
    void Update(float timeStep);
    // The power under which the runtime may suspend: 10^(threshold / 10), 0 with suspend off.
    float GetSuspendPowerThreshold() const;

    bool AddRecordingSink(AudioMixerGroup* group, float* buffer, int32_t capacity, bool muteOutput);
    void ConnectRecordingSinks();
    // After a render: every sink's buffer forgotten, so that only groups added again stay.
    void ClearRecordingSinkBuffers();
    // Each sink lives apart (its capture unit keeps its address).
    const dynamic_array<AudioMixerRecordingSink*>& GetRecordingSinks() const { return m_RecordingSinks; }

    // The runtime goes (sinks released); the constant stays.
    void UnloadRuntime();
    // The runtime and the constant go, and so does every mixer routed into this one.
    void Unload();

    AudioMixerGroup* GetMasterGroup() const;
    void SetMasterGroup(AudioMixerGroup* group);
    const dynamic_array<PPtr<AudioMixerSnapshot>>& GetSnapshots() const { return m_Snapshots; }
    dynamic_array<PPtr<AudioMixerSnapshot>>& GetSnapshots() { return m_Snapshots; }
    AudioMixerSnapshot* GetStartSnapshot() const;
    void SetStartSnapshot(AudioMixerSnapshot* snapshot);
    float GetSuspendThreshold() const { return m_SuspendThreshold; }
    void SetSuspendThreshold(float decibels) { m_SuspendThreshold = decibels; }
    bool GetEnableSuspend() const { return m_EnableSuspend; }
    void SetEnableSuspend(bool enable) { m_EnableSuspend = enable; }

    const AudioMixerConstant* GetConstant() const { return m_Constant; }
    // Takes a constant allocated through GetBlobAllocator (the previous one, runtime first, goes).
    void SetConstant(AudioMixerConstant* constant);
    AudioMixerMemory* GetRuntime() const { return m_Runtime; }
    HeapBlobAllocator& GetBlobAllocator() { return m_Allocator; }

    AudioRegistryNode m_ManagerNode;

private:
    template<class TransferFunction>
    void TransferConstant(TransferFunction& transfer);
    void ReleaseSinkDSP(AudioMixerRecordingSink& sink);
    void ReleaseRecordingSinks();
    // The runtime, with the error "Mixer is not initialized" when it cannot be had; null also
    // (silently) with audio disabled.
    AudioMixerMemory* RequireRuntime();

    HeapBlobAllocator m_Allocator;
    PPtr<AudioMixerGroup> m_MasterGroup;
    dynamic_array<PPtr<AudioMixerSnapshot>> m_Snapshots;
    PPtr<AudioMixerSnapshot> m_StartSnapshot;
    AudioMixerConstant* m_Constant = nullptr;
    AudioMixerMemory* m_Runtime = nullptr;
    // The runtime refused the constant held: it is not asked again until the constant changes.
    bool m_ConstantRefused = false;
    PPtr<AudioMixerGroup> m_OutputGroup;
    float m_SuspendThreshold = -80.0f;
    bool m_EnableSuspend = true;
    int32_t m_UpdateMode = kAudioMixerUpdateScaledTime;
    dynamic_array<AudioMixerRecordingSink*> m_RecordingSinks;
};

// Main thread, before type indices are assigned.
void RegisterClass_AudioMixer();
} // namespace morix
