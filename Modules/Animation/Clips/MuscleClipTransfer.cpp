// The stored form of a clip's binding constant (its generic bindings and object-reference curve
// mapping), with the tolerant read's upgrade of older bindings, and the check of a stored muscle
// clip against it. The muscle clip's own stored form is Evaluation/ClipTransfer.cpp's, its human
// pose's Human/HumanPoseTransfer.cpp's.
#include "Modules/Animation/Clips/MuscleClipTransfer.h"

#include <cmath>
#include <cstring>

#include "Runtime/Serialization/BlobTransfers.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Clips/ClipCurveTransfers.h"
#include "Modules/Animation/Evaluation/Clip.h"
#include "Modules/Animation/Evaluation/ClipMuscleConstant.h"
#include "Modules/Animation/Human/Human.h"
#include "Modules/Animation/Human/HumanPose.h"
#include "Modules/Animation/Records/BoundClassIDs.h"
#include "Modules/Animation/Values/ValueArray.h"

namespace morix
{
namespace
{
constexpr int kStoredGenericBindingVersion = 2;
// The binding tables keep curve indices in 16 bits.
constexpr uint64_t kMaximumClipCurves = 32767;

// A generic binding as stored: 28 bytes, the in-memory enum flag left out.
struct StoredGenericBinding
{
    static const char* GetTypeString() { return "GenericBinding"; }
    static constexpr size_t kMinimumStoredBytes = 28;

    GenericBinding binding;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kStoredGenericBindingVersion);
        transfer.Transfer(binding.path, "path");
        transfer.Transfer(binding.attribute, "attribute");
        ClipObjectReference::TransferField(transfer, binding.script, "script");
        bool typeIDRead = false;
        if constexpr (kIsTypeTreeReadKind<TransferFunction>)
        {
            if (transfer.IsStoredVersionAtMost(1))
            {
                // Older bindings named the class; its persistent ID is what stays.
                const TypeRecord* type = nullptr;
                clip_transfer::TransferClassID(transfer, type);
                binding.typeID = type != nullptr ? type->classID : clip_transfer::kNoClassID;
                typeIDRead = true;
            }
        }
        if (!typeIDRead)
            transfer.Transfer(binding.typeID, "typeID");
        transfer.Transfer(binding.customType, "customType");
        transfer.Transfer(binding.isPPtrCurve, "isPPtrCurve");
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
            binding.isEnumField = 0;
    }
};

// How many of a clip's curves one binding takes.
uint64_t BindingCurveCount(const GenericBinding& binding)
{
    if (binding.typeID != kTransformClassID)
        return 1;
    switch (binding.attribute)
    {
    case kTransformPropertyRotation:
        return 4;
    case kTransformPropertyPosition:
    case kTransformPropertyScale:
    case kTransformPropertyEulerAngles:
        return 3;
    default:
        return 1;
    }
}

bool IsMappingIndex(float value, size_t mappingCount) { return value >= 0.0f && value < static_cast<float>(mappingCount); }
} // namespace

template<class TransferFunction>
void AnimationClipBindingConstant::Transfer(TransferFunction& transfer)
{
    // The records go through their stored form and back; the list is small beside the curves.
    // A read that finds the list not stored keeps the current bindings.
    dynamic_array<StoredGenericBinding> bindings(kMemTempAlloc);
    bindings.resize(genericBindings.size());
    for (size_t i = 0; i < genericBindings.size(); ++i)
        bindings[i].binding = genericBindings[i];
    transfer.Transfer(bindings, "genericBindings");
    transfer.Align();
    if constexpr (TransferFunction::IsReading() || kIsReferenceRemapKind<TransferFunction>)
    {
        genericBindings.resize(bindings.size());
        for (size_t i = 0; i < bindings.size(); ++i)
            genericBindings[i] = bindings[i].binding;
    }

    dynamic_array<ClipObjectReference> references(kMemTempAlloc);
    references.resize(pptrCurveMapping.size());
    for (size_t i = 0; i < pptrCurveMapping.size(); ++i)
        references[i].instanceID = pptrCurveMapping[i];
    transfer.Transfer(references, "pptrCurveMapping");
    transfer.Align();
    if constexpr (TransferFunction::IsReading() || kIsReferenceRemapKind<TransferFunction>)
    {
        pptrCurveMapping.resize(references.size());
        for (size_t i = 0; i < references.size(); ++i)
            pptrCurveMapping[i] = references[i].instanceID;
    }
}

#define MORIX_INSTANTIATE_MUSCLE_CLIP_KIND(Kind) template void AnimationClipBindingConstant::Transfer(Kind&);
MORIX_INSTANTIATE_MUSCLE_CLIP_KIND(BinaryWriteTransfer)
MORIX_INSTANTIATE_MUSCLE_CLIP_KIND(BinaryReadTransfer)
MORIX_INSTANTIATE_MUSCLE_CLIP_KIND(SwappedBinaryReadTransfer)
MORIX_INSTANTIATE_MUSCLE_CLIP_KIND(TypeTreeBuildTransfer)
MORIX_INSTANTIATE_MUSCLE_CLIP_KIND(TypeTreeReadTransfer)
MORIX_INSTANTIATE_MUSCLE_CLIP_KIND(PPtrRemapTransfer)
#undef MORIX_INSTANTIATE_MUSCLE_CLIP_KIND

const char* FindMuscleClipFault(const ClipMuscleConstant& muscleClip, const AnimationClipBindingConstant& bindings)
{
    // A muscle clip without a clip (the default one) has no curves.
    static const Clip kNoCurves;
    const Clip* clip = muscleClip.m_Clip.Get() != nullptr ? muscleClip.m_Clip.Get() : &kNoCurves;
    const StreamedClip& streamed = clip->m_StreamedClip;
    const DenseClip& dense = clip->m_DenseClip;
    const uint64_t curveCount = uint64_t(streamed.curveCount) + dense.m_CurveCount + clip->m_ConstantClip.data.size();
    if (curveCount > kMaximumClipCurves)
        return "it has more than 32767 curves";

    // Frames: a time, a key count, then five words per key naming a streamed curve.
    const uint32_t* words = streamed.data.data();
    const uint64_t wordCount = streamed.data.size();
    for (uint64_t position = 0; position < wordCount;)
    {
        if (wordCount - position < 2)
            return "a streamed frame is cut short";
        const int32_t keyCount = static_cast<int32_t>(words[position + 1]);
        if (keyCount < 0 || uint64_t(keyCount) * 5 > wordCount - position - 2)
            return "a streamed frame runs past the streamed data";
        for (int32_t key = 0; key < keyCount; ++key)
            if (words[position + 2 + uint64_t(key) * 5] >= streamed.curveCount)
                return "a streamed key names a curve the clip does not stream";
        position += 2 + uint64_t(keyCount) * 5;
    }

    if (dense.m_FrameCount < 0 || uint64_t(dense.m_FrameCount) * dense.m_CurveCount != dense.m_SampleArray.size())
        return "the dense samples do not match its frame and curve counts";

    for (int32_t index : muscleClip.m_IndexArray)
        if (index != -1 && (index < 0 || uint64_t(index) >= curveCount))
            return "a human channel names a curve the clip does not have";

    // The bindings name every curve, in order; an object-reference curve's values select
    // entries of the mapping.
    uint64_t bound = 0;
    for (const GenericBinding& binding : bindings.genericBindings)
        bound += BindingCurveCount(binding);
    if (bound != curveCount)
        return "its bindings do not name its curves";
    const size_t mappingCount = bindings.pptrCurveMapping.size();
    uint64_t first = 0;
    for (const GenericBinding& binding : bindings.genericBindings)
    {
        const uint64_t curve = first;
        first += BindingCurveCount(binding);
        if (binding.isPPtrCurve == 0)
            continue;
        if (curve < streamed.curveCount)
        {
            for (uint64_t position = 0; position < wordCount;)
            {
                const uint32_t keyCount = words[position + 1];
                for (uint32_t key = 0; key < keyCount; ++key)
                {
                    const uint32_t* stored = &words[position + 2 + uint64_t(key) * 5];
                    float value;
                    std::memcpy(&value, &stored[4], sizeof(value));
                    if (stored[0] == curve && !IsMappingIndex(value, mappingCount))
                        return "an object-reference curve selects no entry of its mapping";
                }
                position += 2 + uint64_t(keyCount) * 5;
            }
        }
        else if (curve < uint64_t(streamed.curveCount) + dense.m_CurveCount)
        {
            const uint64_t column = curve - streamed.curveCount;
            for (int32_t frame = 0; frame < dense.m_FrameCount; ++frame)
                if (!IsMappingIndex(dense.m_SampleArray[uint64_t(frame) * dense.m_CurveCount + column], mappingCount))
                    return "an object-reference curve selects no entry of its mapping";
        }
        else if (!IsMappingIndex(clip->m_ConstantClip.data[curve - streamed.curveCount - dense.m_CurveCount], mappingCount))
            return "an object-reference curve selects no entry of its mapping";
    }
    return nullptr;
}
} // namespace morix
