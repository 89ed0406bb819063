// The stored form of a human pose with its goals and hands, with the tolerant read's upgrade of
// older poses. The fixed arrays are "staticvector"s written at their capacity.
#include "Modules/Animation/Human/HumanPose.h"

#include "Runtime/Serialization/BlobTransfers.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Animation/Human/Human.h"

namespace morix
{
namespace
{
// Data at version 1 or lower takes the upgrade at the end of HumanPose::Transfer, so raising this
// number leaves that branch working as it stands.
constexpr int kStoredHumanPoseVersion = 2;

// Older poses stored fewer translation entries; the ones kept moved to their present slots, in
// this order.
constexpr int kOldTranslationMoves[][2] = {{17, 7}, {13, 6}, {9, 5}, {5, 4}};
} // namespace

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
    // Starts at the full count, so a transfer that leaves it untouched skips the upgrade below;
    // only a smaller value coming back marks a shorter stored array.
    size_t translationCount = kHumanTranslationDoFCount;
    TransferStaticVector(transfer, m_TDoFArray, "m_TDoFArray", &translationCount);
    // The other transfer kinds discard this block at compile time, so they need no
    // IsStoredVersionAtMost.
    if constexpr (kIsTypeTreeReadKind<TransferFunction>)
    {
        if (transfer.IsStoredVersionAtMost(1) && translationCount < kHumanTranslationDoFCount)
        {
            // Slots past the stored count are cleared before the moves. The other way round, slot
            // 17 would receive slot 7 and then be zeroed. With 8 stored entries, clearing starts
            // at slot 8.
            for (size_t i = translationCount; i < kHumanTranslationDoFCount; ++i)
                m_TDoFArray[i] = float3(0.0f, 0.0f, 0.0f);
            // Table order matters because slot 5 is both source and target: 5 goes to 9 first,
            // then 4 goes to 5. Reversed, slot 9 would end up with the old slot 4.
            for (const auto& move : kOldTranslationMoves)
                m_TDoFArray[move[0]] = m_TDoFArray[move[1]];
        }
    }
}

// The template bodies live in this source file, so a transfer kind used elsewhere with HumanPose
// needs its own line here to link.
#define MORIX_INSTANTIATE_HUMAN_POSE_KIND(Kind) template void HumanPose::Transfer(Kind&);
MORIX_INSTANTIATE_HUMAN_POSE_KIND(BinaryWriteTransfer)
MORIX_INSTANTIATE_HUMAN_POSE_KIND(BinaryReadTransfer)
MORIX_INSTANTIATE_HUMAN_POSE_KIND(SwappedBinaryReadTransfer)
MORIX_INSTANTIATE_HUMAN_POSE_KIND(TypeTreeBuildTransfer)
MORIX_INSTANTIATE_HUMAN_POSE_KIND(TypeTreeReadTransfer)
MORIX_INSTANTIATE_HUMAN_POSE_KIND(PPtrRemapTransfer)
#undef MORIX_INSTANTIATE_HUMAN_POSE_KIND
} // namespace morix
