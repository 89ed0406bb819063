// The clip's stored form: the clip switches, the seven curve lists (rotation curves plain or
// compressed), the frame rate, wrap mode and bounds, the muscle clip with its bindings, and the
// events; older stored versions are converted by the tolerant read.
#include "Modules/Animation/Clips/AnimationClip.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/BlobTransfers.h"
#include "Runtime/Serialization/CacheReaderBase.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Animation/Clips/ClipCurveTransfers.h"
#include "Modules/Animation/Clips/MuscleClipTransfer.h"
#include "Modules/Animation/Evaluation/ClipMuscleConstant.h"
#include "Modules/Animation/Evaluation/ClipMuscleConstantBuilder.h"
#include "Modules/Animation/Records/BoundClassIDs.h"

namespace morix
{
namespace
{
constexpr int kStoredClipVersion = 6;
constexpr TransferMetaFlags kClipListFlags = kMetaFlagHiddenPart;
constexpr TransferMetaFlags kClipSwitchFlags = kMetaFlagDimension;
// The writer leaves the compressed rotation list out of the tree and the stream altogether.
constexpr TransferOptionFlags kTransferOptionNoCompressedRotations = static_cast<TransferOptionFlags>(0x2000000);

// Root motion curves of older generic clips were named after the motion, not the root.
constexpr const char* kOldRootCurveNames[][2] = {
    {"MotionT.x", "RootT.x"}, {"MotionT.y", "RootT.y"}, {"MotionT.z", "RootT.z"}, {"MotionQ.x", "RootQ.x"},
    {"MotionQ.y", "RootQ.y"}, {"MotionQ.z", "RootQ.z"}, {"MotionQ.w", "RootQ.w"},
};

// The stored size is only a hint from the data: the reservation made for it is bounded by the
// object's own stored bytes (a muscle clip takes more room in memory than in the stream, by a
// factor well below this one).
constexpr uint64_t kMuscleClipReservationPerStoredByte = 16;

template<class TransferFunction>
uint64_t StoredClipBytes(TransferFunction& transfer)
{
    if constexpr (kIsTypeTreeReadKind<TransferFunction>)
        return transfer.GetSize();
    else
    {
        const BlockCacheReader& reader = transfer.GetCacheReader();
        return reader.GetRangeEnd() - reader.GetRangeStart();
    }
}

String StoredFileName(BlockCacheReader& reader)
{
    const CacheReaderBase* cache = reader.GetCache();
    return cache != nullptr ? cache->GetPathName() : String("<memory>");
}

void RenameOldRootCurves(AnimationClip::FloatCurves& curves)
{
    for (FloatCurve& curve : curves)
    {
        if (curve.classType == nullptr || curve.classType->classID != kAnimatorClassID)
            continue;
        for (const auto& names : kOldRootCurveNames)
        {
            if (std::strcmp(curve.attribute.c_str(), names[0]) == 0)
            {
                curve.attribute = names[1];
                break;
            }
        }
    }
}
} // namespace

template<class TransferFunction>
void AnimationClip::TransferRotationCurves(TransferFunction& transfer)
{
    const bool omitCompressed = transfer.HasFlag(kTransferOptionNoCompressedRotations);
    if constexpr (TransferFunction::IsReading())
    {
        // A list the clip does not keep is read into scratch and dropped.
        QuaternionCurves scratchRotations(kMemTempAlloc);
        dynamic_array<CompressedAnimationCurve> compressed(kMemTempAlloc);
        transfer.Transfer(m_Compressed ? scratchRotations : m_RotationCurves, "m_RotationCurves", kClipListFlags);
        transfer.Align();
        if (omitCompressed)
            return;
        transfer.Transfer(compressed, "m_CompressedRotationCurves", kClipListFlags);
        bool stored = true;
        if constexpr (kIsTypeTreeReadKind<TransferFunction>)
            stored = transfer.DidReadLastField();
        transfer.Align();
        if (m_Compressed && stored)
            DecompressRotationCurves(compressed);
    }
    else
    {
        QuaternionCurves noRotations(kMemTempAlloc);
        dynamic_array<CompressedAnimationCurve> compressed(kMemTempAlloc);
        transfer.Transfer(m_Compressed ? noRotations : m_RotationCurves, "m_RotationCurves", kClipListFlags);
        transfer.Align();
        if (omitCompressed)
            return;
        if constexpr (kIsBinaryWriteKind<TransferFunction>)
        {
            if (m_Compressed)
                CompressRotationCurves(compressed);
        }
        transfer.Transfer(compressed, "m_CompressedRotationCurves", kClipListFlags);
        transfer.Align();
    }
}

template<class TransferFunction>
void AnimationClip::TransferMuscleClip(TransferFunction& transfer)
{
    if constexpr (kIsTypeTreeBuildKind<TransferFunction>)
    {
        transfer.Transfer(m_MuscleClipSize, "m_MuscleClipSize");
        // The description is the same whatever the clip holds.
        ClipMuscleConstant description{};
        transfer.Transfer(description, "m_MuscleClip");
        transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
    }
    else if constexpr (kIsReferenceRemapKind<TransferFunction>)
        transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
    else if constexpr (kIsBinaryReadKind<TransferFunction> || kIsTypeTreeReadKind<TransferFunction> ||
                       kIsBinaryWriteKind<TransferFunction>)
    {
        transfer.Transfer(m_MuscleClipSize, "m_MuscleClipSize");
        if (m_MuscleClip == nullptr)
        {
            // One block for the whole muscle clip when the size is right.
            uint64_t reservation = m_MuscleClipSize;
            if constexpr (TransferFunction::IsReading())
                reservation = std::min(reservation, StoredClipBytes(transfer) * kMuscleClipReservationPerStoredByte);
            m_BlockAllocator.Reserve(static_cast<size_t>(reservation));
            m_MuscleClip = CreateClipMuscleConstant(nullptr, m_BlockAllocator);
        }
        if (m_MuscleClip == nullptr)
        {
            if constexpr (TransferFunction::IsReading())
                ReportBlobReadWithoutStorage(transfer.GetCacheReader(), sizeof(ClipMuscleConstant), alignof(ClipMuscleConstant), true);
            return;
        }
        transfer.Transfer(*m_MuscleClip, "m_MuscleClip");
        transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
        if constexpr (TransferFunction::IsReading())
        {
            // Nobody samples a stored muscle clip before it is proved sound.
            BlockCacheReader& reader = transfer.GetCacheReader();
            const char* fault = reader.IsOutOfBounds() ? "the stored data is cut short"
                                                       : FindMuscleClipFault(*m_MuscleClip, m_ClipBindingConstant);
            if (fault != nullptr)
            {
                MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "AnimationClip '%s' in '%s': the stored muscle clip is not used: %s", GetName(),
                                       StoredFileName(reader).c_str(), fault);
                ReleaseMuscleClip();
            }
        }
    }
    // The JSON kinds leave the muscle clip out.
}

template<class TransferFunction>
void AnimationClip::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kStoredClipVersion);
    Motion::Transfer(transfer);
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
    {
        // Only the lists that can hold references; the rotation lists hold none.
        transfer.Transfer(m_EulerCurves, "m_EulerCurves", kClipListFlags);
        transfer.Transfer(m_PositionCurves, "m_PositionCurves", kClipListFlags);
        transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", kClipListFlags);
        transfer.Transfer(m_FloatCurves, "m_FloatCurves", kClipListFlags);
        transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kClipListFlags);
        TransferMuscleClip(transfer);
        transfer.Transfer(m_Events, "m_Events", kClipListFlags);
        return;
    }
    else
    {
        transfer.Transfer(m_Legacy, "m_Legacy");
        transfer.Transfer(m_Compressed, "m_Compressed", kClipSwitchFlags);
        transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", kClipSwitchFlags);
        transfer.Align();
        TransferRotationCurves(transfer);
        transfer.Transfer(m_EulerCurves, "m_EulerCurves", kClipListFlags);
        transfer.Align();
        transfer.Transfer(m_PositionCurves, "m_PositionCurves", kClipListFlags);
        transfer.Align();
        transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", kClipListFlags);
        transfer.Align();
        transfer.Transfer(m_FloatCurves, "m_FloatCurves", kClipListFlags);
        transfer.Align();
        transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kClipListFlags);
        transfer.Align();
        transfer.Transfer(m_SampleRate, "m_SampleRate");
        int32_t wrapMode = m_WrapMode;
        transfer.Transfer(wrapMode, "m_WrapMode");
        m_WrapMode = static_cast<ClipWrapMode>(wrapMode);
        transfer.Transfer(m_Bounds, "m_Bounds");
        if constexpr (kIsTypeTreeReadKind<TransferFunction>)
        {
            if (transfer.IsStoredVersionAtMost(4) && !IsHumanMotion())
                RenameOldRootCurves(m_FloatCurves);
            if (transfer.IsStoredVersionAtMost(5))
            {
                int32_t animationType = 1;
                transfer.Transfer(animationType, "m_AnimationType");
                m_Legacy = animationType == 1;
            }
        }
        void* const userData = transfer.GetUserData();
        transfer.SetUserData(&m_BlockAllocator);
        TransferMuscleClip(transfer);
        transfer.SetUserData(userData);
        transfer.Transfer(m_Events, "m_Events", kClipListFlags);
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
            InvalidateRange();
    }
}
MORIX_IMPLEMENT_OBJECT_TRANSFER(AnimationClip);
} // namespace morix
