#pragma once
// A mixer asset as its stored objects make it: the AudioMixer with the constant a builder
// describes, one AudioMixerGroup per group (its GUID, name, mixer and children as the builder's
// parents say) and one AudioMixerSnapshot per snapshot, the first the start snapshot. The objects
// are deleted with it, groups and snapshots after the mixer.

#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/mixer/Tests/MixerConstantBuilder.h"

namespace morix::test
{
template<class T>
T* ProduceAudioObject()
{
    return static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
}

class MixerAsset
{
public:
    // Awake (listed with the audio manager) unless told otherwise.
    MixerAsset(const char* name, const MixerConstantBuilder& builder, bool awake = true)
    {
        mixer = ProduceAudioObject<AudioMixer>();
        mixer->Reset();
        mixer->SetName(name);
        for (uint32_t g = 0; g < builder.GroupCount(); ++g)
        {
            AudioMixerGroup* group = ProduceAudioObject<AudioMixerGroup>();
            group->SetName(builder.GroupName(g).c_str());
            group->SetGroupID(MixerConstantBuilder::GroupGUID(g));
            group->SetAudioMixer(mixer);
            groups.push_back(group);
        }
        for (uint32_t g = 0; g < builder.GroupCount(); ++g)
        {
            const int32_t parent = const_cast<MixerConstantBuilder&>(builder).GroupAt(g).parentConstantIndex;
            if (parent >= 0 && static_cast<uint32_t>(parent) < groups.size())
                groups[static_cast<uint32_t>(parent)]->GetChildren().push_back(groups[g]);
        }
        if (!groups.empty())
            mixer->SetMasterGroup(groups[0]);
        for (uint32_t s = 0; s < builder.SnapshotCount(); ++s)
        {
            AudioMixerSnapshot* snapshot = ProduceAudioObject<AudioMixerSnapshot>();
            snapshot->SetName(builder.SnapshotName(s).c_str());
            snapshot->SetAudioMixer(mixer);
            snapshots.push_back(snapshot);
            mixer->GetSnapshots().push_back(snapshot);
        }
        if (!snapshots.empty())
            mixer->SetStartSnapshot(snapshots[0]);
        mixer->SetConstant(builder.Build(mixer->GetBlobAllocator()));
        if (awake)
            mixer->AwakeFromLoad(kAwakeModeDefault);
    }
    ~MixerAsset()
    {
        Object::Delete(mixer);
        for (Object* group : groups)
            Object::Delete(group);
        for (Object* snapshot : snapshots)
            Object::Delete(snapshot);
    }
    MixerAsset(const MixerAsset&) = delete;
    MixerAsset& operator=(const MixerAsset&) = delete;

    AudioMixerGroup* Group(uint32_t g) const { return groups[g]; }

    AudioMixer* mixer = nullptr;
    std::vector<AudioMixerGroup*> groups;
    std::vector<AudioMixerSnapshot*> snapshots;
};
} // namespace morix::test
