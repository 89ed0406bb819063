/*
 * Creates, fills, copies and frees the records that an avatar evaluation works on. Whether the
 * constant counts as humanoid decides which poses the workspace and the output receive, so the
 * constant has to exist before them. Storage comes from the BlobAllocator passed in, and a record
 * must go back to the allocator that made it. When a piece can't be allocated, the record is still
 * returned with that piece null, so code using the pieces tests them first. Rotation overrides
 * collect in the workspace until one call writes them into its local pose and empties the list.
 */
#include "Modules/Animation/Human/AvatarRecords.h"

#include <cstring>

#include "Modules/Animation/Human/HumanPose.h"
#include "Modules/Animation/Human/HumanTrait.h"
#include "Modules/Animation/Human/MotionOutput.h"
#include "Modules/Animation/Human/SkeletonOperations.h"
#include "Modules/Animation/Human/SkeletonPose.h"
#include "Modules/Animation/Values/ValueArray.h"
#include "Modules/Animation/Values/ValueArrayOperations.h"

namespace morix
{
namespace avatar_records_detail
{
int32_t* AllocateZeroedIndices(uint32_t count, BlobAllocator& allocator)
{
    // An empty skeleton and a failed allocation give the same null, so a caller that tests the
    // pointer leaves both its map and its count unset in either case.
    if (count == 0)
        return nullptr;
    void* storage = allocator.Allocate(sizeof(int32_t) * size_t(count), alignof(int32_t));
    if (storage != nullptr)
        std::memset(storage, 0, sizeof(int32_t) * size_t(count));
    return static_cast<int32_t*>(storage);
}

// Each node of from to the first node of to with its id, or -1.
void MapByID(const Skeleton& from, const Skeleton& to, int32_t* map)
{
    // The map needs room for from.m_Count entries. Two nodes of from sharing an id land on the
    // same node of to.
    for (uint32_t i = 0; i < from.m_Count; ++i)
        map[i] = SkeletonFindNode(to, from.m_ID[i]);
}

HumanPose* HumanPoseAtRest(BlobAllocator& allocator)
{
    HumanPose* pose = allocator.Construct<HumanPose>(16);
    if (pose != nullptr)
        HumanPoseReset(*pose);
    return pose;
}

MotionOutput* MotionOutputAtRest(BlobAllocator& allocator)
{
    MotionOutput* motion = allocator.Construct<MotionOutput>(16);
    if (motion != nullptr)
        MotionOutputReset(*motion);
    return motion;
}
} // namespace avatar_records_detail

using namespace avatar_records_detail;

// The skeletons, poses and human handed in are only referenced; the index maps are the extra
// storage made here. A human record leads to the two human maps, and the root motion map is made
// only when there is no human at all. If a map can't be allocated the constant is still returned
// without it.
AvatarConstant* AvatarConstantCreate(Skeleton* skeleton, SkeletonPose* skeletonPose, SkeletonPose* defaultPose, Human* human,
                                     Skeleton* rootMotionSkeleton, int32_t rootMotionNode, const xform& rootMotionX,
                                     BlobAllocator& allocator)
{
    AvatarConstant* constant = allocator.Construct<AvatarConstant>(16);
    if (constant == nullptr)
        return nullptr;
    constant->m_RootMotionBoneIndex = rootMotionNode;
    constant->m_AvatarSkeleton.Set(skeleton);
    constant->m_AvatarSkeletonPose.Set(skeletonPose);
    constant->m_DefaultPose.Set(defaultPose);
    constant->m_Human.Set(human);
    constant->m_RootMotionSkeleton.Set(rootMotionSkeleton);
    constant->m_RootMotionBoneX = rootMotionX;
    if (human != nullptr)
    {
        // Without an avatar skeleton there is nothing to map onto: no maps rather than a read
        // through null.
        const Skeleton* humanSkeleton = human->m_Skeleton.Get();
        if (skeleton == nullptr || humanSkeleton == nullptr)
            return constant;
        // Indexed by human node, giving the avatar node or -1. The count is stored together with
        // the array, so a nonzero count always comes with a map to read.
        if (int32_t* forward = AllocateZeroedIndices(humanSkeleton->m_Count, allocator))
        {
            MapByID(*humanSkeleton, *skeleton, forward);
            constant->m_HumanSkeletonIndexArray.Set(forward);
            constant->m_HumanSkeletonIndexCount = humanSkeleton->m_Count;
        }
        if (int32_t* reverse = AllocateZeroedIndices(skeleton->m_Count, allocator))
        {
            // The storage arrives zeroed, but 0 is a valid human node, so each avatar node has to
            // be marked as unmapped first.
            for (uint32_t k = 0; k < skeleton->m_Count; ++k)
                reverse[k] = -1;
            const int32_t* forward = constant->m_HumanSkeletonIndexArray.Get();
            // Inverts the forward map: with four avatar nodes, forward {3, -1, 1} gives reverse
            // {-1, 2, -1, 0}. If two human nodes share an avatar node, the later one stays. The
            // loop relies on the count being 0 when no forward map was stored.
            for (uint32_t i = 0; i < constant->m_HumanSkeletonIndexCount; ++i)
                if (forward[i] != -1)
                    reverse[forward[i]] = static_cast<int32_t>(i);
            constant->m_HumanSkeletonReverseIndexArray.Set(reverse);
            constant->m_HumanSkeletonReverseIndexCount = skeleton->m_Count;
        }
    }
    else if (rootMotionNode != -1 && rootMotionSkeleton != nullptr && skeleton != nullptr)
    {
        // Indexed by root motion skeleton node, giving the avatar node with the same id or -1.
        if (int32_t* map = AllocateZeroedIndices(rootMotionSkeleton->m_Count, allocator))
        {
            MapByID(*rootMotionSkeleton, *skeleton, map);
            constant->m_RootMotionSkeletonIndexArray.Set(map);
            constant->m_RootMotionSkeletonIndexCount = rootMotionSkeleton->m_Count;
        }
    }
    return constant;
}

// Frees the index maps and then the record, since the map pointers are read from the record
// itself. The skeletons, poses and human it refers to are not freed and remain the caller's to
// release.
void AvatarConstantDestroy(AvatarConstant* constant, BlobAllocator& allocator)
{
    if (constant == nullptr)
        return;
    for (OffsetPtr<int32_t>* indices :
         {&constant->m_HumanSkeletonIndexArray, &constant->m_HumanSkeletonReverseIndexArray, &constant->m_RootMotionSkeletonIndexArray})
        if (!indices->IsNull())
            allocator.Deallocate(indices->Get());
    allocator.Deallocate(constant);
}

AvatarFrameInput* AvatarFrameInputCreate(BlobAllocator& allocator) { return allocator.Construct<AvatarFrameInput>(4); }

void AvatarFrameInputDestroy(AvatarFrameInput* input, BlobAllocator& allocator)
{
    if (input != nullptr)
        allocator.Deallocate(input);
}

AvatarEvalMemory* AvatarEvalMemoryCreate(BlobAllocator& allocator) { return allocator.Construct<AvatarEvalMemory>(16); }

void AvatarEvalMemoryDestroy(AvatarEvalMemory* memory, BlobAllocator& allocator)
{
    if (memory != nullptr)
        allocator.Deallocate(memory);
}

AvatarHumanWorkspace* AvatarHumanWorkspaceCreate(const AvatarConstant& constant, BlobAllocator& allocator)
{
    AvatarHumanWorkspace* workspace = allocator.Construct<AvatarHumanWorkspace>(16);
    if (workspace == nullptr)
        return nullptr;
    // The humanoid test also has to guarantee a human with a skeleton, because both are
    // dereferenced below without another check.
    if (AvatarConstantIsHumanoid(constant) && !constant.m_AvatarSkeleton.IsNull())
    {
        const Skeleton& skeleton = *constant.m_Human->m_Skeleton;
        // All three poses are sized by the human skeleton, not the avatar's, so their node indices
        // are human nodes.
        workspace->m_LocalPose = SkeletonPoseAlloc(skeleton, allocator);
        workspace->m_GlobalPose = SkeletonPoseAlloc(skeleton, allocator);
        workspace->m_WorkPose = SkeletonPoseAlloc(skeleton, allocator);
    }
    return workspace;
}

void AvatarHumanWorkspaceDestroy(AvatarHumanWorkspace* workspace, BlobAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    SkeletonPoseFree(workspace->m_WorkPose, allocator);
    SkeletonPoseFree(workspace->m_GlobalPose, allocator);
    SkeletonPoseFree(workspace->m_LocalPose, allocator);
    allocator.Deallocate(workspace);
}

// The override list has a fixed size, so a change in the number of human bones stops the build
// here instead of making overrides fail at run time.
static_assert(kAvatarRotationOverrideCapacity == uint32_t(HumanTrait::kBoneCount), "one override per human bone");

// Queues a local rotation for a node of the human skeleton and leaves the pose alone until the
// overrides are applied. Returns false if there is no local pose, the node is out of range or the
// list is full.
bool AvatarSetRotationOverride(AvatarHumanWorkspace& workspace, int32_t node, const float4& q)
{
    if (workspace.m_LocalPose == nullptr || node < 0 || uint32_t(node) >= workspace.m_LocalPose->m_Count)
        return false;
    // A repeated node replaces its entry: setting node 5 twice keeps one entry with the second
    // rotation, and this works even when the list is full.
    for (uint32_t i = 0; i < workspace.m_RotationOverrideCount; ++i)
        if (workspace.m_RotationOverrides[i].node == node)
        {
            workspace.m_RotationOverrides[i].q = q;
            return true;
        }
    // One entry per node and at most one node per human bone: a full list only guards a
    // corrupt bone map.
    if (workspace.m_RotationOverrideCount == kAvatarRotationOverrideCapacity)
        return false;
    workspace.m_RotationOverrides[workspace.m_RotationOverrideCount++] = {node, q};
    return true;
}

// Replaces only the rotation of each listed node; its translation and scale stay. The list is
// emptied even when there is no local pose, so an override acts for one application and must be
// set again for the next.
void AvatarApplyRotationOverrides(AvatarHumanWorkspace& workspace)
{
    SkeletonPose* local = workspace.m_LocalPose;
    for (uint32_t i = 0; local != nullptr && i < workspace.m_RotationOverrideCount; ++i)
    {
        const AvatarHumanWorkspace::RotationOverride& entry = workspace.m_RotationOverrides[i];
        // The cast covers negative nodes too: -1 becomes 4294967295, which fails the comparison.
        if (uint32_t(entry.node) < local->m_Count)
            local->m_X[entry.node].q = entry.q;
    }
    workspace.m_RotationOverrideCount = 0;
}

// Makes the poses only; the values, their mask and the motion are added by
// AvatarEvalOutputBindValues. With humanOnly, a humanoid gets the avatar pose and both human poses
// but no matrix pose, and any other avatar gets an output without poses.
AvatarEvalOutput* AvatarEvalOutputCreate(const AvatarConstant& constant, bool humanOnly, BlobAllocator& allocator)
{
    AvatarEvalOutput* output = allocator.Construct<AvatarEvalOutput>(8);
    if (output == nullptr)
        return nullptr;
    // "A human" is a humanoid one: a stored non-humanoid still carries an empty human record.
    const bool humanoid = AvatarConstantIsHumanoid(constant);
    if (humanOnly && !humanoid)
        return output;
    const Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
    if (skeleton != nullptr && skeleton->m_Count != 0)
    {
        output->m_AvatarPose = SkeletonPoseAlloc(*skeleton, allocator);
        if (!humanOnly)
            output->m_AvatarMatrixPose = SkeletonMatrixPoseAlloc(*skeleton, allocator);
    }
    if (humanoid)
    {
        output->m_HumanPose = HumanPoseAtRest(allocator);
        output->m_HumanPose2 = HumanPoseAtRest(allocator);
    }
    return output;
}

// The pointers are overwritten without freeing what they held, so an output already bound has to
// be unbound before it is bound again.
void AvatarEvalOutputBindValues(AvatarEvalOutput& output, bool withMotion, const ValueArrayConstant& values, BlobAllocator& allocator)
{
    if (withMotion)
        output.m_Motion = MotionOutputAtRest(allocator);
    output.m_Values = ValueArrayAlloc(values, allocator);
    output.m_ValueMask = ValueArrayMaskAlloc(values, allocator);
}

void AvatarEvalOutputUnbindValues(AvatarEvalOutput* output, BlobAllocator& allocator)
{
    if (output == nullptr)
        return;
    if (output->m_Motion != nullptr)
        allocator.Deallocate(output->m_Motion);
    ValueArrayFree(output->m_Values, allocator);
    ValueArrayMaskFree(output->m_ValueMask, allocator);
    // Nulling the pointers lets the output be bound again, and keeps a later destroy from freeing
    // the same pieces twice.
    output->m_Motion = nullptr;
    output->m_Values = nullptr;
    output->m_ValueMask = nullptr;
}

// Works on a bound or an unbound output, as it also frees the motion, values and mask if they are
// still attached.
void AvatarEvalOutputDestroy(AvatarEvalOutput* output, BlobAllocator& allocator)
{
    if (output == nullptr)
        return;
    ValueArrayFree(output->m_Values, allocator);
    ValueArrayMaskFree(output->m_ValueMask, allocator);
    SkeletonPoseFree(output->m_AvatarPose, allocator);
    SkeletonMatrixPoseFree(output->m_AvatarMatrixPose, allocator);
    for (void* piece :
         {static_cast<void*>(output->m_Motion), static_cast<void*>(output->m_HumanPose2), static_cast<void*>(output->m_HumanPose)})
        if (piece != nullptr)
            allocator.Deallocate(piece);
    allocator.Deallocate(output);
}

PlayableEvalOutput* PlayableEvalOutputCreate(const ValueArrayConstant& values, bool rootFlag, bool humanoidFlag, bool noSecondPose,
                                             BlobAllocator& allocator)
{
    PlayableEvalOutput* output = allocator.Construct<PlayableEvalOutput>(8);
    if (output == nullptr)
        return nullptr;
    output->m_Values = ValueArrayAlloc(values, allocator);
    output->m_ValueMask = ValueArrayMaskAlloc(values, allocator);
    if (rootFlag || humanoidFlag)
        output->m_Motion = MotionOutputAtRest(allocator);
    if (humanoidFlag)
    {
        output->m_HumanPose = HumanPoseAtRest(allocator);
        if (!noSecondPose)
            output->m_HumanPose2 = HumanPoseAtRest(allocator);
    }
    return output;
}

void PlayableEvalOutputDestroy(PlayableEvalOutput* output, BlobAllocator& allocator)
{
    if (output == nullptr)
        return;
    ValueArrayFree(output->m_Values, allocator);
    ValueArrayMaskFree(output->m_ValueMask, allocator);
    for (void* piece :
         {static_cast<void*>(output->m_Motion), static_cast<void*>(output->m_HumanPose), static_cast<void*>(output->m_HumanPose2)})
        if (piece != nullptr)
            allocator.Deallocate(piece);
    allocator.Deallocate(output);
}

// A piece is copied only when both sides have it; otherwise the destination keeps what it held.
// Both outputs should be made from the same value layout.
void PlayableEvalOutputCopyValues(const PlayableEvalOutput& source, PlayableEvalOutput& destination)
{
    if (source.m_Values != nullptr && destination.m_Values != nullptr)
        ValueArrayCopy(*source.m_Values, *destination.m_Values);
    if (source.m_ValueMask != nullptr && destination.m_ValueMask != nullptr)
        ValueArrayMaskCopy(*source.m_ValueMask, *destination.m_ValueMask);
}

void PlayableEvalOutputCopyMotion(const PlayableEvalOutput& source, PlayableEvalOutput& destination, bool rootFlag, bool humanoidFlag,
                                  const HumanPoseMask& mask)
{
    // MotionOutputCopy takes the destination first, unlike the value copies above, which take the
    // source first.
    if (source.m_Motion != nullptr && destination.m_Motion != nullptr)
        MotionOutputCopy(*destination.m_Motion, *source.m_Motion, rootFlag, humanoidFlag, mask);
}

void PlayableEvalOutputCopyHuman(const PlayableEvalOutput& source, PlayableEvalOutput& destination, const HumanPoseMask& mask)
{
    if (source.m_HumanPose != nullptr && destination.m_HumanPose != nullptr)
        HumanPoseCopyMasked(*destination.m_HumanPose, *source.m_HumanPose, mask);
    // Tested apart from the first pose because an output may have been created without a second
    // one.
    if (source.m_HumanPose2 != nullptr && destination.m_HumanPose2 != nullptr)
        HumanPoseCopyMasked(*destination.m_HumanPose2, *source.m_HumanPose2, mask);
}

// Without humanoidFlag the destination's human poses keep their old contents. The m_MotionValid
// and m_HumanValid flags are not carried over, so the caller has to set them.
void PlayableEvalOutputCopy(const PlayableEvalOutput& source, PlayableEvalOutput& destination, bool rootFlag, bool humanoidFlag,
                            const HumanPoseMask& mask)
{
    PlayableEvalOutputCopyValues(source, destination);
    PlayableEvalOutputCopyMotion(source, destination, rootFlag, humanoidFlag, mask);
    if (humanoidFlag)
        PlayableEvalOutputCopyHuman(source, destination, mask);
}

void PlayableEvalOutputResetMotion(PlayableEvalOutput& output)
{
    if (output.m_Motion != nullptr)
        MotionOutputReset(*output.m_Motion);
    // Cleared even when there is no motion record, so the flag never outlives a reset.
    output.m_MotionValid = false;
}

// Clears the poses in place and marks them as not valid; their storage is kept for the next
// evaluation. Creation uses HumanPoseReset instead of HumanPoseClear, so don't swap the two
// without comparing them.
void PlayableEvalOutputResetHuman(PlayableEvalOutput& output)
{
    if (output.m_HumanPose != nullptr)
        HumanPoseClear(*output.m_HumanPose);
    if (output.m_HumanPose2 != nullptr)
        HumanPoseClear(*output.m_HumanPose2);
    output.m_HumanValid = false;
}
} // namespace morix
