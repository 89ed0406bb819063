#pragma once
// The root of an avatar blob: the avatar's skeleton with its bind and default poses, the
// optional human description with the index maps between the human and the avatar skeleton,
// and the root-motion node with the skeleton its global transform is computed on. Beside it,
// AvatarEvalMemory: the small state of avatar evaluation that survives from one evaluation to
// the next.
//
// An avatar is humanoid exactly when m_Human is set and its skeleton has a node
// (AvatarConstantIsHumanoid); everything that reads human data asks first.
//
// Stored forms: "AvatarConstant" version 3, fields in record order, each array as one "vector"
// (a blob image writes its count as a field of its own before the pointer). A read fills a
// null m_Human with HumanConstruct's defaults before reading into it. A tolerant read of older
// data upgrades it: version 1 or less with a root-motion node gains a root-motion skeleton and
// pose copied from the avatar's and the identity index map; version 2 or less of a humanoid
// gains the reverse index map, the inverse of the forward one. Old data naming
// "m_Skeleton" and "m_SkeletonPose" fills the avatar skeleton and its pose once
// RegisterAvatarConstantRenames has run (the animation module does so at start-up).
// The avatar memory has no version: three xforms, the pivot, its weight and two byte flags.
//
// A constant read from outside goes through AvatarConstantValidate before any use. Plain blob
// data: read-only once built, safe to share between jobs.

#include <cstdint>

#include "Runtime/Serialization/BlobTransfers.h"
#include "Runtime/Serialization/OffsetPtr.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Animation/Human/Human.h"
#include "Modules/Animation/Human/Skeleton.h"
#include "Modules/Animation/Math/AnimationMath.h"

namespace morix
{
struct AvatarConstant;

namespace avatar_constant_detail
{
// The m_Human field of the stream kinds: a read (or a write of a null pointer) gives the
// pointer a human with HumanConstruct's defaults first, not a bare record's.
struct HumanField
{
    OffsetPtr<Human>& pointer;

    static const char* GetTypeString() { return "OffsetPtr"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A null pointer's target with HumanConstruct's defaults from the transfer's allocator; false
// (nothing set) when there is none or it refuses.
bool ConstructDefaultHuman(OffsetPtr<Human>& pointer, BlobAllocator* allocator);
void TransferDefaultHuman(TypeTreeBuildTransfer& transfer);
void TransferDefaultHuman(BinaryWriteTransfer& transfer);
// The upgrades of a tolerant read, from the allocator of the transfer.
void UpgradeAvatarConstant(AvatarConstant& constant, bool fromVersion1, bool fromVersion2, BlobAllocator* allocator);
} // namespace avatar_constant_detail

struct alignas(16) AvatarConstant
{
    static const char* GetTypeString() { return "AvatarConstant"; }
    static constexpr int kVersion = 3;

    OffsetPtr<Skeleton> m_AvatarSkeleton;
    OffsetPtr<SkeletonPose> m_AvatarSkeletonPose;
    OffsetPtr<SkeletonPose> m_DefaultPose;
    // Per avatar node, the CRC-32 of its own name (0 for the root).
    uint32_t m_SkeletonNameIDCount = 0;
    OffsetPtr<uint32_t> m_SkeletonNameIDArray;
    OffsetPtr<Human> m_Human;
    // Per human skeleton node, the avatar node with the same id, or -1.
    uint32_t m_HumanSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonIndexArray;
    // Per avatar node, the human node mapped onto it, or -1.
    uint32_t m_HumanSkeletonReverseIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonReverseIndexArray;
    // The avatar node carrying root motion of a non-humanoid, -1 for none.
    int32_t m_RootMotionBoneIndex = -1;
    xform m_RootMotionBoneX = XformIdentity();
    OffsetPtr<Skeleton> m_RootMotionSkeleton;
    OffsetPtr<SkeletonPose> m_RootMotionSkeletonPose;
    // Per root-motion skeleton node, the avatar node.
    uint32_t m_RootMotionSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_RootMotionSkeletonIndexArray;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kVersion);
        transfer.Transfer(m_AvatarSkeleton, "m_AvatarSkeleton");
        transfer.Transfer(m_AvatarSkeletonPose, "m_AvatarSkeletonPose");
        transfer.Transfer(m_DefaultPose, "m_DefaultPose");
        TransferBlobArray(transfer, m_SkeletonNameIDArray, m_SkeletonNameIDCount, "m_SkeletonNameIDArray", "m_SkeletonNameIDCount");
        if constexpr (kIsBlobImageTransfer<TransferFunction> || kIsReferenceRemapKind<TransferFunction>)
            transfer.Transfer(m_Human, "m_Human");
        else
        {
            avatar_constant_detail::HumanField human{m_Human};
            transfer.Transfer(human, "m_Human");
        }
        TransferBlobArray(transfer, m_HumanSkeletonIndexArray, m_HumanSkeletonIndexCount, "m_HumanSkeletonIndexArray",
                          "m_HumanSkeletonIndexCount");
        TransferBlobArray(transfer, m_HumanSkeletonReverseIndexArray, m_HumanSkeletonReverseIndexCount, "m_HumanSkeletonReverseIndexArray",
                          "m_HumanSkeletonReverseIndexCount");
        transfer.Transfer(m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
        transfer.Transfer(m_RootMotionBoneX, "m_RootMotionBoneX");
        transfer.Transfer(m_RootMotionSkeleton, "m_RootMotionSkeleton");
        transfer.Transfer(m_RootMotionSkeletonPose, "m_RootMotionSkeletonPose");
        TransferBlobArray(transfer, m_RootMotionSkeletonIndexArray, m_RootMotionSkeletonIndexCount, "m_RootMotionSkeletonIndexArray",
                          "m_RootMotionSkeletonIndexCount");
        transfer.Align();
        if constexpr (kIsTypeTreeReadKind<TransferFunction>)
            avatar_constant_detail::UpgradeAvatarConstant(*this, transfer.IsStoredVersionAtMost(1), transfer.IsStoredVersionAtMost(2),
                                                          GetTransferBlobAllocator(transfer));
    }
};

struct alignas(16) AvatarEvalMemory
{
    static const char* GetTypeString() { return "AvatarEvalMemory"; }

    // The body transform accumulated from root motion.
    xform m_AvatarX = XformIdentity();
    // The foot goals of the previous evaluation.
    xform m_LeftFootX = XformIdentity();
    xform m_RightFootX = XformIdentity();
    float3 m_Pivot = float3(0.0f, 0.0f, 0.0f, 0.0f);
    float m_PivotWeight = 0.5f;
    // 1 until an evaluation with a non-zero time step has run.
    uint8_t m_FirstEval = 1;
    // Set by the animator once it wrote the avatar pose of an evaluation.
    uint8_t m_SkeletonPoseOutputReady = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_AvatarX, "m_AvatarX");
        transfer.Transfer(m_LeftFootX, "m_LeftFootX");
        transfer.Transfer(m_RightFootX, "m_RightFootX");
        transfer.Transfer(m_Pivot, "m_Pivot");
        transfer.Transfer(m_PivotWeight, "m_PivotWeight");
        transfer.Transfer(m_FirstEval, "m_FirstEval");
        transfer.Transfer(m_SkeletonPoseOutputReady, "m_SkeletonPoseOutputReady");
        transfer.Align();
    }
};

bool AvatarConstantIsHumanoid(const AvatarConstant& constant);
// The flag stays set only while every time step has been 0.
void AvatarEvalMemoryUpdateFirstEval(AvatarEvalMemory& memory, float timeStep);

// True when the constant can be handed to every evaluation routine: its avatar skeleton and
// poses pass the skeleton and pose validators, a humanoid's human passes HumanValidate, every
// map entry is -1 or a node of the skeleton it names (and each map covers the skeleton it is
// indexed by), the root-motion node is -1 or an avatar node and the root-motion skeleton with
// its pose is sound (a root-motion pose of no xforms counts as none: the builder makes none, and
// a stored null pointer reads back as an empty pose). Otherwise logs one error naming the owner and the first fault.
// kHumanMapRepairedLater accepts a human-to-avatar map of another length than the human
// skeleton (its entries still checked): older data that the avatar asset's consistency repair
// rebuilds before anyone reads it.
enum class AvatarHumanMapCheck
{
    kComplete,
    kHumanMapRepairedLater,
};
bool AvatarConstantValidate(const AvatarConstant* constant, const char* owner,
                            AvatarHumanMapCheck humanMapCheck = AvatarHumanMapCheck::kComplete);

// Registers the old names of the avatar constant's fields with the tolerant reader.
void RegisterAvatarConstantRenames();

template<class TransferFunction>
void avatar_constant_detail::HumanField::Transfer(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, TypeTreeBuildTransfer>)
        TransferDefaultHuman(transfer);
    else
    {
        if (pointer.IsNull() && !ConstructDefaultHuman(pointer, GetTransferBlobAllocator(transfer)))
        {
            if constexpr (std::is_same_v<TransferFunction, BinaryWriteTransfer>)
            {
                TransferDefaultHuman(transfer);
                return;
            }
        }
        // A read without storage reports it there and stops.
        TransferOffsetPtrTarget(transfer, pointer);
    }
}
} // namespace morix
