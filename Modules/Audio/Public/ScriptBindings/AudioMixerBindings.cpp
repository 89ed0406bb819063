// The internal calls of MorixEngine.Audio.AudioMixer: its output group and update mode, exposed
// parameters by name, snapshots by name, groups by sub-path, and weighted transitions, whose
// snapshots are checked one by one (null or missing, then of another mixer) before the weight
// count.
#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/ScriptBindings/AudioBindingTables.h"

namespace morix::audio_bindings
{
namespace
{
// Reaches native mixers from script and hands results back as managed wrappers. Calls that take a
// name resolve self, convert the managed string to a local String and pass its characters on.
// Objects given as arguments to the output group setter and the transition travel as instance IDs,
// which this helper turns into native pointers through a temporary PPtr. The helper can return
// null, so each caller either passes that on or checks it, as the transition does before it reads
// a snapshot.
template<class T>
T* ObjectOfInstanceID(InstanceID instanceID)
{
    PPtr<T> reference;
    reference.SetInstanceID(instanceID);
    return reference.Get();
}
} // namespace

MonoObject* AudioMixer_get_outputAudioMixerGroup(MonoObject* self)
{
    return WrapperOf(This<AudioMixer>(self).GetOutputAudioMixerGroup());
}

void AudioMixer_set_outputAudioMixerGroup(MonoObject* self, MonoObject* group)
{
    // The ID is read first, but the group itself is resolved only after the mixer has been
    // reached.
    const InstanceID groupID = GetInstanceIDOfManagedObject(group);
    AudioMixer& mixer = This<AudioMixer>(self);
    mixer.SetOutputAudioMixerGroup(ObjectOfInstanceID<AudioMixerGroup>(groupID));
}

int32_t AudioMixer_get_updateMode(MonoObject* self) { return This<AudioMixer>(self).GetUpdateMode(); }
void AudioMixer_set_updateMode(MonoObject* self, AudioMixerUpdateMode mode) { This<AudioMixer>(self).SetUpdateMode(mode); }

bool AudioMixer_GetFloat(MonoObject* self, MonoString* name, float* value)
{
    // Self is resolved before the name is converted, so a failure over self comes ahead of one
    // over the name. The other calls that take a name keep this order.
    AudioMixer& mixer = This<AudioMixer>(self);
    const String text = ConvertManagedStringArgument(name);
    return mixer.GetFloat(text.c_str(), value);
}

bool AudioMixer_SetFloat(MonoObject* self, MonoString* name, float value)
{
    AudioMixer& mixer = This<AudioMixer>(self);
    const String text = ConvertManagedStringArgument(name);
    return mixer.SetFloat(text.c_str(), value);
}

bool AudioMixer_ClearFloat(MonoObject* self, MonoString* name)
{
    AudioMixer& mixer = This<AudioMixer>(self);
    const String text = ConvertManagedStringArgument(name);
    return mixer.ClearFloat(text.c_str());
}

MonoObject* AudioMixer_FindSnapshot(MonoObject* self, MonoString* name)
{
    AudioMixer& mixer = This<AudioMixer>(self);
    const String text = ConvertManagedStringArgument(name);
    return WrapperOf(mixer.FindSnapshot(text.c_str()));
}

MonoArray* AudioMixer_FindMatchingGroups(MonoObject* self, MonoString* subPath)
{
    AudioMixer& mixer = This<AudioMixer>(self);
    const String text = ConvertManagedStringArgument(subPath);
    // Matches are collected natively first, because the managed array needs its final length when
    // it is created. No match gives an array of length 0, not null.
    dynamic_array<PPtr<AudioMixerGroup>> groups(kMemDynamicArray);
    mixer.FindMatchingGroups(text.c_str(), groups);
    MonoClass* groupClass = FindManagedClassForNativeType(AudioMixerGroup::GetStaticTypeRecord());
    // The elements are object references, hence the pointer size as element size.
    MonoArray* result = NewManagedArray(groupClass, sizeof(void*), groups.size());
    for (size_t i = 0; i < groups.size(); ++i)
        SetManagedArrayObjectElement(result, static_cast<int32_t>(i), WrapperOf(groups[i].GetInstanceID()));
    return result;
}

void AudioMixer_TransitionToSnapshots(MonoObject* self, MonoArray* snapshots, MonoArray* weights, float timeToReach)
{
    // A null snapshot array counts as an empty one, so the loops are skipped and the weight count
    // is compared with 0.
    const int32_t count = snapshots != nullptr ? ManagedArrayLength(snapshots) : 0;
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    ids.reserve(static_cast<size_t>(count));
    // All IDs are read out of the managed array before any snapshot is resolved, which keeps the
    // lookups in a separate pass.
    for (int32_t i = 0; i < count; ++i)
        ids.push_back(GetInstanceIDOfManagedObject(ManagedArrayObjectElement(snapshots, i)));
    // Fetched in a form that may be null, so that a null mixer does not end the call yet. It is
    // reported at the first bad snapshot, whose message needs the mixer's name, or else by the
    // last line's This.
    AudioMixer* mixer = NativeOfManaged<AudioMixer>(self);
    const InstanceID mixerID = mixer != nullptr ? mixer->GetInstanceID() : 0;
    dynamic_array<AudioMixerSnapshot*> resolved(kMemTempAlloc);
    resolved.reserve(ids.size());
    for (InstanceID id : ids)
    {
        // ID 0 means no object and skips the lookup; an ID that no longer resolves ends in the
        // same null and the same exception.
        AudioMixerSnapshot* snapshot = id != 0 ? ObjectOfInstanceID<AudioMixerSnapshot>(id) : nullptr;
        if (snapshot == nullptr)
        {
            if (mixer == nullptr)
                ThrowNullReferenceNoMessage();
            ThrowArgumentException("null Snapshot passed to AudioMixer.TransitionToSnapshots of AudioMixer '%s'", mixer->GetName());
        }
        // Compares instance IDs, so the snapshot's mixer does not have to be resolved for the
        // test.
        if (snapshot->GetAudioMixerReference().GetInstanceID() != mixerID)
        {
            if (mixer == nullptr)
                ThrowNullReferenceNoMessage();
            ThrowArgumentException("Snapshot '%s' passed to AudioMixer.TransitionToSnapshots is not a snapshot from AudioMixer '%s'",
                                   snapshot->GetName(), mixer->GetName());
        }
        resolved.push_back(snapshot);
    }
    // Weights are looked at only after every snapshot has passed. With 3 snapshots and 2 weights,
    // a null snapshot is what gets reported; the count mismatch throws only if all 3 are good.
    const FloatArray weightValues = FloatsOf(weights);
    if (weightValues.count != count)
        ThrowArgumentException("Number of items in name and weight lists don't match!");
    This<AudioMixer>(self).TransitionToSnapshots(resolved.data(), weightValues.data, resolved.size(), timeToReach);
}
} // namespace morix::audio_bindings
