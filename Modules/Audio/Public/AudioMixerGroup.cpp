#include "Modules/Audio/Public/AudioMixerGroup.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Audio/Public/AudioMixer.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(AudioMixerGroup);
MORIX_IMPLEMENT_TYPE_RECORD(AudioMixerSnapshot);

AudioMixerGroup::AudioMixerGroup(MemoryLabel label) : NamedObject(label), m_Children(kMemDynamicArray) {}

AudioMixerGroup::~AudioMixerGroup() = default;

template<class TransferFunction>
void AudioMixerGroup::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_AudioMixer, "m_AudioMixer");
    transfer.Transfer(m_GroupID, "m_GroupID");
    transfer.Transfer(m_Children, "m_Children");
    transfer.Align();
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(AudioMixerGroup);

void AudioMixerGroup::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    NamedObject::AwakeFromLoad(awakeMode);
    if ((awakeMode & kAwakeModeClone) != 0)
        GenerateRandomGUIDBytes(m_GroupID);
}

AudioMixer* AudioMixerGroup::GetAudioMixer() const { return m_AudioMixer.Get(); }

void AudioMixerGroup::SetAudioMixer(AudioMixer* mixer) { m_AudioMixer = mixer; }

FMOD::ChannelGroup* AudioMixerGroup::GetChannelGroup() const
{
    AudioMixer* mixer = GetAudioMixer();
    return mixer != nullptr ? mixer->GetGroupChannelGroup(m_GroupID) : nullptr;
}

bool AudioMixerGroup::AddRecordingSink(float* buffer, int32_t capacity, bool muteOutput)
{
    AudioMixer* mixer = GetAudioMixer();
    return mixer != nullptr && mixer->AddRecordingSink(this, buffer, capacity, muteOutput);
}

void AudioMixerGroup::CollectMatching(const dynamic_array<GUID>& ids, dynamic_array<PPtr<AudioMixerGroup>>& result, size_t maxGroups) const
{
    size_t budget = maxGroups;
    CollectMatchingBounded(ids, result, budget);
}

void AudioMixerGroup::CollectMatchingBounded(const dynamic_array<GUID>& ids, dynamic_array<PPtr<AudioMixerGroup>>& result, size_t& budget) const
{
    if (budget == 0)
        return;
    --budget;
    for (const GUID& id : ids)
        if (id == m_GroupID)
            result.push_back(PPtr<AudioMixerGroup>(this));
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        // Resolving loads a child that is not loaded yet.
        if (const AudioMixerGroup* child = m_Children[i].Get())
            child->CollectMatchingBounded(ids, result, budget);
    }
}

AudioMixerSnapshot::AudioMixerSnapshot(MemoryLabel label) : NamedObject(label) {}

AudioMixerSnapshot::~AudioMixerSnapshot() = default;

template<class TransferFunction>
void AudioMixerSnapshot::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_AudioMixer, "m_AudioMixer");
    transfer.Transfer(m_SnapshotID, "m_SnapshotID");
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(AudioMixerSnapshot);

void AudioMixerSnapshot::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    NamedObject::AwakeFromLoad(awakeMode);
    if ((awakeMode & kAwakeModeClone) != 0)
        GenerateRandomGUIDBytes(m_SnapshotID);
}

AudioMixer* AudioMixerSnapshot::GetAudioMixer() const { return m_AudioMixer.Get(); }

void AudioMixerSnapshot::SetAudioMixer(AudioMixer* mixer) { m_AudioMixer = mixer; }

void AudioMixerSnapshot::TransitionTo(float time)
{
    if (AudioMixer* mixer = GetAudioMixer())
        mixer->TransitionToSnapshot(this, time);
}

void RegisterClass_AudioMixerGroup()
{
    RegisterClass<AudioMixerGroup>({.className = "AudioMixerGroup", .module = "Audio", .classID = 273, .base = &NamedObject::s_TypeRecord});
}

void RegisterClass_AudioMixerSnapshot()
{
    RegisterClass<AudioMixerSnapshot>(
        {.className = "AudioMixerSnapshot", .module = "Audio", .classID = 272, .base = &NamedObject::s_TypeRecord});
}
} // namespace morix
