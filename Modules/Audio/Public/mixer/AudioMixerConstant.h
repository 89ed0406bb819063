#pragma once
// The compiled form of a mixer: its groups, effects, snapshots and exposed parameters as one
// relocatable blob whose arrays are allocated one by one through the mixer asset's allocator.
// Indices are 0-based; "parameter" is an index into the flat parameter array every snapshot
// holds one value for; kAudioMixerNoIndex stands for none. Group 0 is the master group.
//
// A constant comes from a file: the runtime checks every index, name buffer and count
// (ValidateAudioMixerConstant) before it builds anything from it.
//
// Stored form (AudioMixerConstantTransfer.h): the root's fields in declaration order, each array
// a count and its elements; a GUID array, the exposed indices and a snapshot's transition indices
// carry their count again, which must equal the count they share.
//
// Threads: built on one thread, then only read.

#include <cstddef>
#include <cstdint>

#include "Foundation/Utilities/GUID.h"
#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Runtime/Serialization/OffsetPtr.h"

namespace morix
{
inline constexpr uint32_t kAudioMixerNoIndex = 0xFFFFFFFFu;

// Effect types besides FMOD's own (1 to 999) and plug-ins (1000 and above, by name).
enum AudioMixerEffectType : int32_t
{
    kMixerEffectDuckVolume = -5,
    kMixerEffectReceive = -4,
    kMixerEffectSend = -3,
    kMixerEffectEmbeddedFader = -2,
    kMixerEffectMixerUnit = -1,
    kMixerEffectFirstPlugin = 1000,
};

struct GroupConstant
{
    int32_t parentConstantIndex = -1;
    uint32_t volumeIndex = kAudioMixerNoIndex;
    uint32_t pitchIndex = kAudioMixerNoIndex;
    bool mute = false;
    bool solo = false;
    bool bypassEffects = false;

    static constexpr size_t kMinimumStoredBytes = 16;
    static const char* GetTypeString() { return "GroupConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct EffectConstant
{
    int32_t type = kMixerEffectMixerUnit;
    uint32_t groupConstantIndex = kAudioMixerNoIndex;
    uint32_t sendTargetEffectIndex = kAudioMixerNoIndex;
    uint32_t wetMixLevelIndex = kAudioMixerNoIndex;
    uint32_t prevEffectIndex = kAudioMixerNoIndex;
    bool bypass = false;
    BlobArray<uint32_t> parameterIndices;

    static constexpr size_t kMinimumStoredBytes = 28;
    static const char* GetTypeString() { return "EffectConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// How a parameter moves from its from value to its target over a transition.
enum AudioMixerTransitionKind : int32_t
{
    kTransitionLinear = 0,
    kTransitionSmoothStep = 1,
    kTransitionSquared = 2,
    kTransitionSquareRoot = 3,
    kTransitionStepAtStart = 4,
    kTransitionStepAtEnd = 5,
};

struct SnapshotConstant
{
    uint32_t nameHash = 0;
    BlobArray<float> values;
    int32_t transitionType = kTransitionLinear; // the default kind; loading leaves it at 0
    uint32_t transitionCount = 0;
    OffsetPtr<uint32_t> transitionTypes; // AudioMixerTransitionKind values
    OffsetPtr<uint32_t> transitionIndices;

    static constexpr size_t kMinimumStoredBytes = 16;
    static const char* GetTypeString() { return "SnapshotConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct AudioMixerConstant
{
    BlobArray<GroupConstant> groups;
    BlobArray<GUID> groupGUIDs;
    BlobArray<EffectConstant> effects;
    BlobArray<GUID> effectGUIDs;
    uint32_t numSideChainBuffers = 0;
    BlobArray<SnapshotConstant> snapshots;
    BlobArray<GUID> snapshotGUIDs;
    BlobArray<char> groupNameBuffer;
    BlobArray<char> snapshotNameBuffer;
    BlobArray<char> pluginEffectNameBuffer;
    uint32_t numExposedParameters = 0;
    OffsetPtr<uint32_t> exposedParameterNames;
    OffsetPtr<uint32_t> exposedParameterIndices;

    static const char* GetTypeString() { return "AudioMixerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// True when every index, count and name of the constant can be used to build a graph: logs
// one error naming the first fault and answers false otherwise.
bool ValidateAudioMixerConstant(const AudioMixerConstant& constant);

// The index-th NUL-terminated name of a buffer; null when the buffer holds fewer names.
const char* AudioMixerNameAt(const BlobArray<char>& buffer, uint32_t index);

// Frees every array of the blob, then the blob (null is ignored).
// The allocator is the mixer asset's (every array and the record were allocated from it).
void DestroyAudioMixerConstant(AudioMixerConstant* constant, HeapBlobAllocator& allocator);
} // namespace morix
