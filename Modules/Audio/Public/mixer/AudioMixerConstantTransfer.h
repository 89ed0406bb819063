#pragma once
// How a mixer's constant moves through the transfer kinds (the mixer asset's "m_MixerConstant").
// The owner stores its blob allocator in the transfer's user data first: reads allocate every
// array through it (groups, GUIDs and number arrays at 4, effects and snapshots at 8, names at 1).
//
// Stream order of the root: groups, groupGUIDs, effects, effectGUIDs, numSideChainBuffers,
// snapshots, snapshotGUIDs, groupNameBuffer, snapshotNameBuffer, pluginEffectNameBuffer,
// exposedParameterNames, exposedParameterIndices. A group is parentConstantIndex, volumeIndex,
// pitchIndex, mute, solo, bypassEffects, then aligned; an effect is type, groupConstantIndex,
// sendTargetEffectIndex, wetMixLevelIndex, prevEffectIndex, bypass, aligned, parameterIndices; a
// snapshot is nameHash, values, transitionTypes, transitionIndices (its default transition type
// is not stored and reads as 0). Every array is a 32-bit count and its elements; the name
// buffers are aligned after.
//
// The stored bytes come from outside: counts are bounded by the bytes left, an array that shares
// a count must carry the same count (a disagreeing one stops the read), and
// ReadAudioMixerConstant checks the counts and name buffers of what it read: a constant cut
// short or damaged is logged with the mixer's name and replaced by the empty root. Indices,
// parents and value counts are the runtime's creation's to check.
//
// Threads: the thread reading or writing the mixer.

#include <cstdint>

#include "Foundation/Logging/Log.h"
#include "Runtime/Serialization/BlobTransfers.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"

namespace morix
{
namespace audio_mixer_transfer
{
// An array that shares the count of the array before it: in the stream a count of its own,
// which a read requires to equal the shared one.
template<class TransferFunction, class T>
void TransferSharedCountArray(TransferFunction& transfer, OffsetPtr<T>& elements, uint32_t& sharedCount, const char* name)
{
    if constexpr (kIsBinaryReadKind<TransferFunction> || kIsTypeTreeReadKind<TransferFunction>)
    {
        // Read with a count of its own; the one before it stands.
        uint32_t count = sharedCount;
        BlobArrayField<T> field{elements, count};
        transfer.Transfer(field, name);
        if (count != sharedCount)
        {
            if (BlobAllocator* allocator = GetTransferBlobAllocator(transfer))
                allocator->Deallocate(elements.Get());
            elements.Set(nullptr);
            transfer.GetCacheReader().StopReading();
        }
    }
    else
    {
        uint32_t count = sharedCount;
        BlobArrayField<T> field{elements, count};
        transfer.Transfer(field, name);
    }
}

// The number of zero-ended names in the buffer; false when a non-empty buffer does not end
// with a zero.
inline bool CountStoredNames(const BlobArray<char>& buffer, uint32_t& names)
{
    names = 0;
    for (uint32_t i = 0; i < buffer.size(); ++i)
        names += buffer[i] == '\0' ? 1u : 0u;
    return buffer.empty() || buffer[buffer.size() - 1] == '\0';
}

// What is wrong with a constant just read (its structure only), or null.
inline const char* StoredConstantFault(const AudioMixerConstant& constant)
{
    if (constant.groupGUIDs.size() != constant.groups.size() || constant.effectGUIDs.size() != constant.effects.size() ||
        constant.snapshotGUIDs.size() != constant.snapshots.size())
        return "its GUID counts differ from its group, effect or snapshot counts";
    uint32_t names = 0;
    if (!CountStoredNames(constant.groupNameBuffer, names) || names < constant.groups.size())
        return "its group names are cut short";
    if (!CountStoredNames(constant.snapshotNameBuffer, names) || names < constant.snapshots.size())
        return "its snapshot names are cut short";
    if (!CountStoredNames(constant.pluginEffectNameBuffer, names))
        return "its plug-in effect names are cut short";
    return nullptr;
}
} // namespace audio_mixer_transfer

template<class TransferFunction>
void GroupConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(parentConstantIndex, "parentConstantIndex");
    transfer.Transfer(volumeIndex, "volumeIndex");
    transfer.Transfer(pitchIndex, "pitchIndex");
    transfer.Transfer(mute, "mute");
    transfer.Transfer(solo, "solo");
    transfer.Transfer(bypassEffects, "bypassEffects");
    transfer.Align();
}

template<class TransferFunction>
void EffectConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(type, "type");
    transfer.Transfer(groupConstantIndex, "groupConstantIndex");
    transfer.Transfer(sendTargetEffectIndex, "sendTargetEffectIndex");
    transfer.Transfer(wetMixLevelIndex, "wetMixLevelIndex");
    transfer.Transfer(prevEffectIndex, "prevEffectIndex");
    transfer.Transfer(bypass, "bypass");
    transfer.Align();
    transfer.Transfer(parameterIndices, "parameterIndices");
}

template<class TransferFunction>
void SnapshotConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(nameHash, "nameHash");
    transfer.Transfer(values, "values");
    TransferBlobArray(transfer, transitionTypes, transitionCount, "transitionTypes", "transitionCount");
    audio_mixer_transfer::TransferSharedCountArray(transfer, transitionIndices, transitionCount, "transitionIndices");
}

template<class TransferFunction>
void AudioMixerConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(groups, "groups");
    transfer.Transfer(groupGUIDs, "groupGUIDs");
    transfer.Transfer(effects, "effects");
    transfer.Transfer(effectGUIDs, "effectGUIDs");
    transfer.Transfer(numSideChainBuffers, "numSideChainBuffers");
    transfer.Transfer(snapshots, "snapshots");
    transfer.Transfer(snapshotGUIDs, "snapshotGUIDs");
    transfer.Transfer(groupNameBuffer, "groupNameBuffer");
    transfer.Align();
    transfer.Transfer(snapshotNameBuffer, "snapshotNameBuffer");
    transfer.Align();
    transfer.Transfer(pluginEffectNameBuffer, "pluginEffectNameBuffer");
    transfer.Align();
    TransferBlobArray(transfer, exposedParameterNames, numExposedParameters, "exposedParameterNames", "numExposedParameters");
    audio_mixer_transfer::TransferSharedCountArray(transfer, exposedParameterIndices, numExposedParameters, "exposedParameterIndices");
}

// Reads the stored constant under "m_MixerConstant" into a new root allocated through the
// allocator (the transfer's user data must be that allocator); a constant cut short or damaged
// is freed, logged with the mixer's name, and replaced by the empty root. Null only when the
// allocator gives no storage for the root.
template<class TransferFunction>
AudioMixerConstant* ReadAudioMixerConstant(TransferFunction& transfer, HeapBlobAllocator& allocator, const char* mixerName)
{
    AudioMixerConstant* constant = allocator.Construct<AudioMixerConstant>(8);
    if (constant == nullptr)
        return nullptr;
    transfer.Transfer(*constant, "m_MixerConstant");
    const char* fault =
        transfer.GetCacheReader().IsOutOfBounds() ? "it is cut short or its counts disagree" : audio_mixer_transfer::StoredConstantFault(*constant);
    if (fault == nullptr)
        return constant;
    MORIX_LOG_ERROR("AudioMixer %s: the stored mixer data cannot be used (%s); the mixer has no groups", mixerName, fault);
    DestroyAudioMixerConstant(constant, allocator);
    return allocator.Construct<AudioMixerConstant>(8);
}
} // namespace morix
