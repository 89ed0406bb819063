// The stored forms of a clip's muscle clip (with its human pose, goals, hands, clip of streamed,
// dense and constant curves and their names) and of its binding constant, with the tolerant
// read's upgrades of older records. Arrays of the muscle clip are blob arrays allocated through
// the transfer's user data, the clip's block allocator; the fixed arrays are "staticvector"s
// written at their capacity.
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
constexpr int kStoredMuscleClipVersion = 3;
constexpr int kStoredHumanPoseVersion = 2;
constexpr int kStoredGenericBindingVersion = 2;
// The binding tables keep curve indices in 16 bits.
constexpr uint64_t kMaximumClipCurves = 32767;

// Older muscle clips had three channels fewer before the finger channels.
constexpr int kFirstMovedChannel = 48;
constexpr int kMovedChannelShift = 3;
constexpr int kMovedChannelCount = kClipMuscleChannelCount - kFirstMovedChannel - kMovedChannelShift;

// Older poses stored fewer translation entries; the ones kept moved to their present slots, in
// this order.
constexpr int kOldTranslationMoves[][2] = {{17, 7}, {13, 6}, {9, 5}, {5, 4}};

// "float3" on the stream for a value kept in a four-float slot.
template<class TransferFunction>
void TransferFloat3Slot(TransferFunction& transfer, float4& value, const char* name)
{
    float3 stored(value.x, value.y, value.z);
    transfer.Transfer(stored, name);
    if constexpr (TransferFunction::IsReading())
    {
        value.x = stored.x;
        value.y = stored.y;
        value.z = stored.z;
    }
}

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
void ValueDelta::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Start, "m_Start");
    transfer.Transfer(m_Stop, "m_Stop");
}

template<class TransferFunction>
void HumanGoal::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_X, "m_X");
    transfer.Transfer(m_WeightT, "m_WeightT");
    transfer.Transfer(m_WeightR, "m_WeightR");
    transfer.Transfer(m_HintT, "m_HintT");
    transfer.Transfer(m_HintWeightT, "m_HintWeightT");
}

template<class TransferFunction>
void HandPose::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_GrabX, "m_GrabX");
    TransferStaticVector(transfer, m_DoFArray, "m_DoFArray");
    transfer.Transfer(m_Override, "m_Override");
    transfer.Transfer(m_CloseOpen, "m_CloseOpen");
    transfer.Transfer(m_InOut, "m_InOut");
    transfer.Transfer(m_Grab, "m_Grab");
}

template<class TransferFunction>
void HumanPose::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kStoredHumanPoseVersion);
    transfer.Transfer(m_RootX, "m_RootX");
    transfer.Transfer(m_LookAtPosition, "m_LookAtPosition");
    transfer.Transfer(m_LookAtWeight, "m_LookAtWeight");
    TransferStaticVector(transfer, m_GoalArray, "m_GoalArray");
    transfer.Transfer(m_LeftHandPose, "m_LeftHandPose");
    transfer.Transfer(m_RightHandPose, "m_RightHandPose");
    TransferStaticVector(transfer, m_DoFArray, "m_DoFArray");
    size_t translationCount = kHumanTranslationDoFCount;
    TransferStaticVector(transfer, m_TDoFArray, "m_TDoFArray", &translationCount);
    if constexpr (kIsTypeTreeReadKind<TransferFunction>)
    {
        if (transfer.IsStoredVersionAtMost(1) && translationCount < kHumanTranslationDoFCount)
        {
            for (size_t i = translationCount; i < kHumanTranslationDoFCount; ++i)
                m_TDoFArray[i] = float3(0.0f, 0.0f, 0.0f);
            for (const auto& move : kOldTranslationMoves)
                m_TDoFArray[move[0]] = m_TDoFArray[move[1]];
        }
    }
}

template<class TransferFunction>
void StreamedClip::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(data, "data");
    transfer.Transfer(curveCount, "curveCount");
}

template<class TransferFunction>
void DenseClip::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_FrameCount, "m_FrameCount");
    transfer.Transfer(m_CurveCount, "m_CurveCount");
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_BeginTime, "m_BeginTime");
    transfer.Transfer(m_SampleArray, "m_SampleArray");
}

template<class TransferFunction>
void ConstantClip::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(data, "data");
}

template<class TransferFunction>
void Clip::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_StreamedClip, "m_StreamedClip");
    transfer.Transfer(m_DenseClip, "m_DenseClip");
    transfer.Transfer(m_ConstantClip, "m_ConstantClip");
    transfer.Transfer(m_Binding, "m_Binding");
}

template<class TransferFunction>
void ClipMuscleConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kStoredMuscleClipVersion);
    transfer.Transfer(m_DeltaPose, "m_DeltaPose");
    transfer.Transfer(m_StartX, "m_StartX");
    transfer.Transfer(m_StopX, "m_StopX");
    transfer.Transfer(m_LeftFootStartX, "m_LeftFootStartX");
    transfer.Transfer(m_RightFootStartX, "m_RightFootStartX");
    TransferFloat3Slot(transfer, m_AverageSpeed, "m_AverageSpeed");
    transfer.Transfer(m_Clip, "m_Clip");
    transfer.Transfer(m_StartTime, "m_StartTime");
    transfer.Transfer(m_StopTime, "m_StopTime");
    transfer.Transfer(m_OrientationOffsetY, "m_OrientationOffsetY");
    transfer.Transfer(m_Level, "m_Level");
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    transfer.Transfer(m_AverageAngularSpeed, "m_AverageAngularSpeed");
    TransferStaticVector(transfer, m_IndexArray, "m_IndexArray");
    transfer.Transfer(m_ValueArrayDelta, "m_ValueArrayDelta");
    transfer.Transfer(m_ValueArrayReferencePose, "m_ValueArrayReferencePose");
    transfer.Transfer(m_Mirror, "m_Mirror");
    transfer.Transfer(m_LoopTime, "m_LoopTime");
    transfer.Transfer(m_LoopBlend, "m_LoopBlend");
    if constexpr (kIsTypeTreeReadKind<TransferFunction>)
    {
        // Older clips looped exactly when they blended the loop.
        if (transfer.IsStoredVersionAtMost(1))
            m_LoopTime = m_LoopBlend;
    }
    transfer.Transfer(m_LoopBlendOrientation, "m_LoopBlendOrientation");
    transfer.Transfer(m_LoopBlendPositionY, "m_LoopBlendPositionY");
    transfer.Transfer(m_LoopBlendPositionXZ, "m_LoopBlendPositionXZ");
    transfer.Transfer(m_StartAtOrigin, "m_StartAtOrigin");
    transfer.Transfer(m_KeepOriginalOrientation, "m_KeepOriginalOrientation");
    transfer.Transfer(m_KeepOriginalPositionY, "m_KeepOriginalPositionY");
    transfer.Transfer(m_KeepOriginalPositionXZ, "m_KeepOriginalPositionXZ");
    transfer.Transfer(m_HeightFromFeet, "m_HeightFromFeet");
    transfer.Align();
    if constexpr (kIsTypeTreeReadKind<TransferFunction>)
    {
        if (transfer.IsStoredVersionAtMost(2))
            std::memmove(&m_IndexArray[kFirstMovedChannel + kMovedChannelShift], &m_IndexArray[kFirstMovedChannel],
                         sizeof(int32_t) * kMovedChannelCount);
    }
}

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

#define MORIX_INSTANTIATE_MUSCLE_CLIP_KIND(Kind)                                                                                           \
    template void ClipMuscleConstant::Transfer(Kind&);                                                                                     \
    template void AnimationClipBindingConstant::Transfer(Kind&);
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
