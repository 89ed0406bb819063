#pragma once
// AudioMixerGroup (class 273, module "Audio"): one group of a mixer as an object that sources and
// other mixers point at. It carries the GUID by which the mixer's compiled data and runtime know
// the group, and the group tree as references (m_Children in order). Stored form, after the name:
// m_AudioMixer, m_GroupID, m_Children, aligned.
//
// AudioMixerSnapshot (class 272, module "Audio"): one snapshot of a mixer; the mixer finds its
// values by the CRC-32 of the object's name. Stored form, after the name: m_AudioMixer,
// m_SnapshotID.
//
// Both draw a fresh random GUID when awoken as made at run time (the clone bit); a loaded one
// keeps its stored GUID. Neither holds run-time state. What needs the whole mixer (the stored
// form's typed m_AudioMixer, the calls into the mixer) is defined in AudioMixer.cpp, so that
// these records stand below the mixer.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Utilities/GUID.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "PlatformLayers/SoundEngine/SoundEngine.h"

namespace morix
{
class AudioMixer;

class AudioMixerGroup final : public NamedObject
{
public:
    explicit AudioMixerGroup(MemoryLabel label);
    ~AudioMixerGroup() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;

    // m_AudioMixer resolved (loaded when needed); null when it does not resolve.
    AudioMixer* GetAudioMixer() const;
    // The reference as stored (it names a mixer that is being destroyed too).
    const PPtr<AudioMixer>& GetAudioMixerReference() const { return m_AudioMixer; }
    void SetAudioMixer(AudioMixer* mixer);
    const GUID& GetGroupID() const { return m_GroupID; }
    void SetGroupID(const GUID& id) { m_GroupID = id; }
    const dynamic_array<PPtr<AudioMixerGroup>>& GetChildren() const { return m_Children; }
    dynamic_array<PPtr<AudioMixerGroup>>& GetChildren() { return m_Children; }

    // The channel group a source routed here plays into: the mixer's channel group for this
    // group (the mixer's runtime made when needed; the mute group while the group is muted);
    // null without a mixer, with audio disabled or when the mixer holds no such group.
    FMOD::ChannelGroup* GetChannelGroup() const;

    // Records this group's output into the buffer through its mixer; false when the mixer does
    // not resolve (nothing recorded) or refuses the sink.
    bool AddRecordingSink(float* buffer, int32_t capacity, bool muteOutput);

    // Appends this group once for every GUID of the list equal to m_GroupID, then does the same
    // for each child in order (loading children, skipping those that do not resolve). The walk
    // visits at most maxGroups groups, so a child list that loops ends.
    void CollectMatching(const dynamic_array<GUID>& ids, dynamic_array<PPtr<AudioMixerGroup>>& result,
                         size_t maxGroups = 1u << 20) const;

private:
    void CollectMatchingBounded(const dynamic_array<GUID>& ids, dynamic_array<PPtr<AudioMixerGroup>>& result, size_t& budget) const;

    dynamic_array<PPtr<AudioMixerGroup>> m_Children;
    PPtr<AudioMixer> m_AudioMixer;
    GUID m_GroupID;
};

class AudioMixerSnapshot final : public NamedObject
{
public:
    explicit AudioMixerSnapshot(MemoryLabel label);
    ~AudioMixerSnapshot() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;

    AudioMixer* GetAudioMixer() const;
    const PPtr<AudioMixer>& GetAudioMixerReference() const { return m_AudioMixer; }
    void SetAudioMixer(AudioMixer* mixer);
    const GUID& GetSnapshotID() const { return m_SnapshotID; }
    void SetSnapshotID(const GUID& id) { m_SnapshotID = id; }
    // Asks the snapshot's mixer to move to this snapshot over the time; nothing without a mixer.
    void TransitionTo(float time);

private:
    PPtr<AudioMixer> m_AudioMixer;
    GUID m_SnapshotID;
};

// Main thread, before type indices are assigned.
void RegisterClass_AudioMixerGroup();
void RegisterClass_AudioMixerSnapshot();
} // namespace morix
