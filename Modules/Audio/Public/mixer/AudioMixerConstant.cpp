/*
 * Checks a loaded mixer constant before anything is built from it, looks up names in its packed
 * buffers, and frees it. FirstFault runs its checks in an order where the earlier ones make the
 * later reads possible, and ValidateAudioMixerConstant logs what it finds. Names are counted by
 * their terminators, which matches how AudioMixerNameAt finds them. Freeing relies on none of the
 * validated indices, since ReadAudioMixerConstant also destroys constants it has refused.
 */
#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"

#include "Foundation/Logging/Log.h"

namespace morix
{
namespace
{
uint32_t CountNames(const BlobArray<char>& buffer)
{
    // Characters after the last terminator do not count as a name: A, NUL, B holds one.
    uint32_t names = 0;
    for (uint32_t i = 0; i < buffer.size(); ++i)
        if (buffer[i] == '\0')
            ++names;
    return names;
}

// For optional references: kAudioMixerNoIndex passes whatever the count, and with a count of 0
// nothing else does.
bool IndexOrNone(uint32_t index, uint64_t count) { return index == kAudioMixerNoIndex || index < count; }

// The reason the constant cannot be built from, or null.
const char* FirstFault(const AudioMixerConstant& constant)
{
    const uint32_t groupCount = constant.groups.size();
    const uint32_t effectCount = constant.effects.size();
    if (groupCount == 0)
        return "it has no groups";
    if (constant.snapshots.empty())
        return "it has no snapshots";
    if (constant.groupGUIDs.size() != groupCount || constant.effectGUIDs.size() != effectCount ||
        constant.snapshotGUIDs.size() != constant.snapshots.size())
        return "its GUID counts differ from its group, effect or snapshot counts";
    if (CountNames(constant.groupNameBuffer) < groupCount)
        return "its group name buffer holds fewer names than groups";
    // Snapshot 0 sets the parameter count that the other snapshots must match and that the
    // parameter indices below are checked against. It can be read because an empty snapshot list
    // was refused above.
    const uint64_t parameterCount = constant.snapshots[0].values.size();
    for (const SnapshotConstant& snapshot : constant.snapshots)
    {
        if (snapshot.values.size() != parameterCount)
            return "its snapshots hold different numbers of values";
        // The pointers are tested before the loop below reads through them; a snapshot without
        // transitions may leave both null.
        if (snapshot.transitionCount != 0 && (snapshot.transitionTypes.IsNull() || snapshot.transitionIndices.IsNull()))
            return "a snapshot's transitions are missing";
        for (uint32_t i = 0; i < snapshot.transitionCount; ++i)
            if (snapshot.transitionIndices[i] >= parameterCount)
                return "a snapshot's transition names a parameter out of range";
    }
    if (constant.groups[0].parentConstantIndex != -1)
        return "its master group has a parent";
    for (uint32_t g = 0; g < groupCount; ++g)
    {
        const GroupConstant& group = constant.groups[g];
        if (!IndexOrNone(group.volumeIndex, parameterCount) || !IndexOrNone(group.pitchIndex, parameterCount))
            return "a group's volume or pitch parameter is out of range";
        // Group 0 was already required to have -1 as its parent; the other groups must name a real
        // one.
        if (g == 0)
            continue;
        if (group.parentConstantIndex < 0 || static_cast<uint32_t>(group.parentConstantIndex) >= groupCount)
            return "a group's parent is out of range";
    }
    // Every parent is in range now, so every chain can be followed.
    for (uint32_t g = 1; g < groupCount; ++g)
    {
        // Every chain of parents must reach the master group within the group count.
        uint32_t at = g;
        uint32_t steps = 0;
        // A chain without a cycle reaches group 0 in at most groupCount - 1 steps. With 3 groups
        // where 1 and 2 are each other's parent, the loop ends after 4 steps with at still not 0.
        while (at != 0 && steps <= groupCount)
        {
            at = static_cast<uint32_t>(constant.groups[at].parentConstantIndex);
            ++steps;
        }
        if (at != 0)
            return "its group parents form a cycle";
    }
    const uint32_t pluginNames = CountNames(constant.pluginEffectNameBuffer);
    for (const EffectConstant& effect : constant.effects)
    {
        if (effect.groupConstantIndex >= groupCount)
            return "an effect's group is out of range";
        if (!IndexOrNone(effect.sendTargetEffectIndex, effectCount) || !IndexOrNone(effect.prevEffectIndex, effectCount))
            return "an effect's send target or previous effect is out of range";
        if (!IndexOrNone(effect.wetMixLevelIndex, parameterCount))
            return "an effect's wet level parameter is out of range";
        // These have no "none" value, so kAudioMixerNoIndex is refused here as well.
        for (uint32_t parameter : effect.parameterIndices)
            if (parameter >= parameterCount)
                return "an effect parameter is out of range";
        // A plug-in's type is 1000 plus its index in the name buffer: with 2 names, 1000 and 1001
        // pass and 1002 is refused.
        if (effect.type >= kMixerEffectFirstPlugin && static_cast<uint32_t>(effect.type - kMixerEffectFirstPlugin) >= pluginNames)
            return "a plug-in effect's name is missing";
    }
    if (constant.numExposedParameters != 0 && (constant.exposedParameterNames.IsNull() || constant.exposedParameterIndices.IsNull()))
        return "its exposed parameters are missing";
    for (uint32_t i = 0; i < constant.numExposedParameters; ++i)
        if (constant.exposedParameterIndices[i] >= parameterCount)
            return "an exposed parameter is out of range";
    return nullptr;
}

template<class T>
void FreeArray(BlobArray<T>& array, HeapBlobAllocator& allocator)
{
    // Frees the storage only. Arrays held inside the elements must be freed beforehand, as their
    // pointers are lost with it.
    allocator.Deallocate(array.data());
    array.Assign(nullptr, 0);
}
} // namespace

bool ValidateAudioMixerConstant(const AudioMixerConstant& constant)
{
    // The empty root that ReadAudioMixerConstant gives back for damaged data is refused here too,
    // for having no groups.
    const char* fault = FirstFault(constant);
    if (fault == nullptr)
        return true;
    MORIX_LOG_ERROR("AudioMixer: the mixer's data cannot be used: %s", fault);
    return false;
}

const char* AudioMixerNameAt(const BlobArray<char>& buffer, uint32_t index)
{
    uint32_t start = 0;
    // Steps over one terminator per name. In A, NUL, B, C, NUL, index 1 moves start to 2 and
    // answers "BC"; index 2 moves it to 5, the end, and answers null.
    for (uint32_t name = 0; name < index; ++name)
    {
        while (start < buffer.size() && buffer[start] != '\0')
            ++start;
        if (start >= buffer.size())
            return nullptr;
        ++start;
    }
    // A name is answered only if its terminator lies inside the buffer, so callers can treat it as
    // a C string.
    for (uint32_t end = start; end < buffer.size(); ++end)
        if (buffer[end] == '\0')
            return buffer.data() + start;
    return nullptr;
}

void DestroyAudioMixerConstant(AudioMixerConstant* constant, HeapBlobAllocator& allocator)
{
    if (constant == nullptr)
        return;
    // Inner arrays go first, because the effect and snapshot records that point to them are freed
    // further down. The root goes last for the same reason.
    for (EffectConstant& effect : constant->effects)
        FreeArray(effect.parameterIndices, allocator);
    for (SnapshotConstant& snapshot : constant->snapshots)
    {
        FreeArray(snapshot.values, allocator);
        allocator.Deallocate(snapshot.transitionTypes.Get());
        allocator.Deallocate(snapshot.transitionIndices.Get());
    }
    FreeArray(constant->groups, allocator);
    FreeArray(constant->groupGUIDs, allocator);
    FreeArray(constant->effects, allocator);
    FreeArray(constant->effectGUIDs, allocator);
    FreeArray(constant->snapshots, allocator);
    FreeArray(constant->snapshotGUIDs, allocator);
    FreeArray(constant->groupNameBuffer, allocator);
    FreeArray(constant->snapshotNameBuffer, allocator);
    FreeArray(constant->pluginEffectNameBuffer, allocator);
    allocator.Deallocate(constant->exposedParameterNames.Get());
    allocator.Deallocate(constant->exposedParameterIndices.Get());
    allocator.Deallocate(constant);
}
} // namespace morix
