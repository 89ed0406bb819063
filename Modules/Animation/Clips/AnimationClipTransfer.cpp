// The clip's stored form: the clip switches, the seven curve lists (rotation curves plain or
// compressed), the frame rate, wrap mode and bounds, and the events; older stored versions are
// converted by the tolerant read.
#include "Modules/Animation/Clips/AnimationClip.h"

#include <cstring>

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Animation/Clips/ClipCurveTransfers.h"

namespace morix
{
namespace
{
constexpr int kStoredClipVersion = 6;
constexpr TransferMetaFlags kClipListFlags = kMetaFlagHiddenPart;
constexpr TransferMetaFlags kClipSwitchFlags = kMetaFlagDimension;
// The writer leaves the compressed rotation list out of the tree and the stream altogether.
constexpr TransferOptionFlags kTransferOptionNoCompressedRotations = static_cast<TransferOptionFlags>(0x2000000);
constexpr int32_t kAnimatorClassIDForOldCurves = 95;

// Root motion curves of older generic clips were named after the motion, not the root.
constexpr const char* kOldRootCurveNames[][2] = {
    {"MotionT.x", "RootT.x"}, {"MotionT.y", "RootT.y"}, {"MotionT.z", "RootT.z"}, {"MotionQ.x", "RootQ.x"},
    {"MotionQ.y", "RootQ.y"}, {"MotionQ.z", "RootQ.z"}, {"MotionQ.w", "RootQ.w"},
};

void RenameOldRootCurves(AnimationClip::FloatCurves& curves)
{
    for (FloatCurve& curve : curves)
    {
        if (curve.classType == nullptr || curve.classType->classID != kAnimatorClassIDForOldCurves)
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
        transfer.Transfer(m_Events, "m_Events", kClipListFlags);
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
            InvalidateRange();
    }
}
MORIX_INSTANTIATE_TRANSFER_ROUTINE(AnimationClip);
} // namespace morix
