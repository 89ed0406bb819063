/*
 * Gives mixer groups and snapshots their run-time identity and searches the group tree by it.
 * AwakeFromLoad settles each object's GUID, and CollectMatching later compares the group GUIDs
 * with a list, parent before children.
 */
#include "Modules/Audio/Public/AudioMixerGroup.h"

#include "Runtime/Objects/Types/ClassRegistration.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(AudioMixerGroup);
MORIX_IMPLEMENT_TYPE_RECORD(AudioMixerSnapshot);

AudioMixerGroup::AudioMixerGroup(MemoryLabel label) : NamedObject(label), m_Children(kMemDynamicArray) {}

AudioMixerGroup::~AudioMixerGroup() = default;

void AudioMixerGroup::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    NamedObject::AwakeFromLoad(awakeMode);
    // A copy that kept its source's GUID would match the same ids in CollectMatching.
    if ((awakeMode & kAwakeModeClone) != 0)
        GenerateRandomGUIDBytes(m_GroupID);
}

void AudioMixerGroup::CollectMatching(const dynamic_array<GUID>& ids, dynamic_array<PPtr<AudioMixerGroup>>& result, size_t maxGroups) const
{
    // Passed by reference, so the whole walk draws on one count. With maxGroups 2 and a parent
    // holding B and C, the parent and B use it up and C returns at once.
    size_t budget = maxGroups;
    CollectMatchingBounded(ids, result, budget);
}

void AudioMixerGroup::CollectMatchingBounded(const dynamic_array<GUID>& ids, dynamic_array<PPtr<AudioMixerGroup>>& result, size_t& budget) const
{
    if (budget == 0)
        return;
    --budget;
    // The loop goes on after a match, so an id listed twice appends the group twice. Visited
    // groups are not remembered either: one reached by two paths is appended for each.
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

void AudioMixerSnapshot::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    NamedObject::AwakeFromLoad(awakeMode);
    if ((awakeMode & kAwakeModeClone) != 0)
        GenerateRandomGUIDBytes(m_SnapshotID);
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
