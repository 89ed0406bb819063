/*
 * Fills the gaps in avatar data as it is read and checks the result before use. Reads go through
 * ConstructDefaultHuman and then UpgradeAvatarConstant, which adds the root-motion skeleton and
 * the reverse index map that older versions lack, with storage from the transfer's allocator.
 * AvatarConstantValidate comes afterwards, so the upgrade steps work on unchecked data and have to
 * guard each index and array themselves. AvatarConstantIsHumanoid is the shared test that both the
 * upgrade and the validator ask before they follow the human's pointers.
 */
#include "Modules/Animation/Human/AvatarConstant.h"

#include <new>

#include "Foundation/Logging/Log.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Modules/Animation/Human/HumanSetup.h"
#include "Modules/Animation/Human/SkeletonOperations.h"
#include "Modules/Animation/Human/SkeletonPose.h"

namespace morix
{
namespace avatar_constant_detail
{
bool ConstructDefaultHuman(OffsetPtr<Human>& pointer, BlobAllocator* allocator)
{
    Human* human = allocator != nullptr ? allocator->Construct<Human>(16) : nullptr;
    if (human == nullptr)
        return false;
    HumanConstruct(*human);
    pointer.Set(human);
    return true;
}

// Describing the type needs no real avatar, so a local human stands in and the constant's pointer
// is not touched.
void TransferDefaultHuman(TypeTreeBuildTransfer& transfer)
{
    Human defaults;
    HumanConstruct(defaults);
    transfer.Transfer(defaults, "data");
}

// Used when a null human is written and no storage can be had for a default one: the stream still
// gets a complete human, while the pointer stays null.
void TransferDefaultHuman(BinaryWriteTransfer& transfer)
{
    Human defaults;
    HumanConstruct(defaults);
    transfer.Transfer(defaults, "data");
}

namespace
{
// Guards the copy of a skeleton that has not been validated yet. A count of 0 passes with null
// arrays; a count above 0 needs its storage.
bool ArraysPresent(const Skeleton& skeleton)
{
    return (skeleton.m_Count == 0 || (!skeleton.m_Node.IsNull() && !skeleton.m_ID.IsNull())) &&
           (skeleton.m_AxesCount == 0 || !skeleton.m_AxesArray.IsNull());
}

int32_t* AllocateIndexArray(uint32_t count, BlobAllocator& allocator)
{
    if (count == 0)
        return nullptr;
    // The product is taken in size_t: on a 64-bit build 0x40000000 entries ask for 4 GiB instead
    // of wrapping to 0.
    return static_cast<int32_t*>(allocator.Allocate(sizeof(int32_t) * size_t(count), alignof(int32_t)));
}

// Older data computed the root-motion node's global transform on the avatar skeleton itself.
void AddRootMotionSkeleton(AvatarConstant& constant, BlobAllocator& allocator)
{
    const Skeleton* avatar = constant.m_AvatarSkeleton.Get();
    if (avatar == nullptr || !ArraysPresent(*avatar))
        return;
    Skeleton* skeleton = SkeletonCreate(avatar->m_Count, avatar->m_AxesCount, allocator);
    if (skeleton == nullptr)
        return;
    SkeletonCopy(*avatar, *skeleton);
    constant.m_RootMotionSkeleton.Set(skeleton);
    SkeletonPose* pose = SkeletonPoseAlloc(*skeleton, allocator);
    if (pose != nullptr && constant.m_AvatarSkeletonPose.Get() != nullptr)
        SkeletonPoseCopy(*constant.m_AvatarSkeletonPose, *pose);
    constant.m_RootMotionSkeletonPose.Set(pose);
    // The new skeleton is a copy of the avatar's, so node 3 of one is node 3 of the other and the
    // map is the identity.
    int32_t* index = AllocateIndexArray(avatar->m_Count, allocator);
    for (uint32_t i = 0; index != nullptr && i < avatar->m_Count; ++i)
        index[i] = static_cast<int32_t>(i);
    constant.m_RootMotionSkeletonIndexArray.Set(index);
    // Count and storage have to agree. If the allocation failed, the count of 0 is too short for
    // the root-motion skeleton, and the validator refuses the constant.
    constant.m_RootMotionSkeletonIndexCount = index != nullptr ? avatar->m_Count : 0;
}

// Older humanoid data kept only the human-to-avatar map.
void AddReverseIndex(AvatarConstant& constant, BlobAllocator& allocator)
{
    const uint32_t avatarCount = constant.m_AvatarSkeleton.Get() != nullptr ? constant.m_AvatarSkeleton->m_Count : 0;
    int32_t* reverse = AllocateIndexArray(avatarCount, allocator);
    constant.m_HumanSkeletonReverseIndexArray.Set(reverse);
    // Null with a count of 0 for an avatar without nodes as well as for a failed allocation.
    constant.m_HumanSkeletonReverseIndexCount = reverse != nullptr ? avatarCount : 0;
    if (reverse == nullptr)
        return;
    // Avatar nodes that no human node maps onto have to read as -1, so the whole array is filled
    // before the inversion.
    for (uint32_t k = 0; k < avatarCount; ++k)
        reverse[k] = -1;
    // Inverts the map: with four avatar nodes, the forward entries 3, -1, 0 give the reverse
    // entries 2, -1, -1, 0. If two human nodes name the same avatar node, the later one stays.
    const int32_t* forward = constant.m_HumanSkeletonIndexArray.Get();
    const uint32_t humanCount = constant.m_Human->m_Skeleton->m_Count;
    // The stored map may be shorter or longer than the human skeleton, so the smaller count bounds
    // the loop: 20 entries for 25 nodes means 20 are read.
    const uint32_t mapped =
        forward == nullptr ? 0 : (humanCount < constant.m_HumanSkeletonIndexCount ? humanCount : constant.m_HumanSkeletonIndexCount);
    // Entries outside the avatar skeleton are the validator's to refuse, not ours to follow.
    for (uint32_t i = 0; i < mapped; ++i)
        if (forward[i] >= 0 && static_cast<uint32_t>(forward[i]) < avatarCount)
            reverse[forward[i]] = static_cast<int32_t>(i);
}
} // namespace

// Data of version 1 sets both flags, as it is also at most version 2, and so can get both
// additions. Without an allocator the data stays as it was read.
void UpgradeAvatarConstant(AvatarConstant& constant, bool fromVersion1, bool fromVersion2, BlobAllocator* allocator)
{
    if (allocator == nullptr)
        return;
    if (fromVersion1 && constant.m_RootMotionBoneIndex != -1)
        AddRootMotionSkeleton(constant, *allocator);
    // The humanoid test also protects AddReverseIndex, which follows m_Human and its skeleton
    // without testing them again.
    if (fromVersion2 && AvatarConstantIsHumanoid(constant))
        AddReverseIndex(constant, *allocator);
}
} // namespace avatar_constant_detail

bool AvatarConstantIsHumanoid(const AvatarConstant& constant)
{
    // A set pointer proves nothing by itself, since reading a stream puts a default human behind a
    // null one; the node count decides.
    const Human* human = constant.m_Human.Get();
    return human != nullptr && human->m_Skeleton.Get() != nullptr && human->m_Skeleton->m_Count > 0;
}

// Once cleared, the flag never returns to 1 here: the time steps 0, 0, 0.02, 0 leave it at 1, 1,
// 0, 0.
void AvatarEvalMemoryUpdateFirstEval(AvatarEvalMemory& memory, float timeStep)
{
    // Stored only when it changes (every pass asks): an unchanged line stays shared with its readers.
    const auto firstEval = static_cast<decltype(memory.m_FirstEval)>((memory.m_FirstEval != 0 && timeStep == 0.0f) ? 1 : 0);
    if (memory.m_FirstEval != firstEval)
        memory.m_FirstEval = firstEval;
}

namespace
{
// count entries, each -1 or below limit; an array needs its storage when it has entries.
bool ValidateIndexArray(const int32_t* entries, uint32_t count, uint32_t required, uint32_t limit, const char* what, const char* target,
                        const char* owner)
{
    // Comes first because the loop below indexes the array. No entries and no storage is fine as
    // long as none are required.
    if (count != 0 && entries == nullptr)
    {
        MORIX_LOG_ERROR("%s: the %s holds %u entries without their storage", owner, what, count);
        return false;
    }
    if (count < required)
    {
        MORIX_LOG_ERROR("%s: the %s holds %u entries for %u nodes", owner, what, count, required);
        return false;
    }
    // With a limit of 50, the entries -1 and 49 pass, while -2 and 50 are refused; with a limit of
    // 0 only -1 passes. The sign is tested before the cast, which would turn a negative entry into
    // a huge number.
    for (uint32_t i = 0; i < count; ++i)
        if (entries[i] < -1 || (entries[i] >= 0 && static_cast<uint32_t>(entries[i]) >= limit))
        {
            MORIX_LOG_ERROR("%s: entry %u of the %s names node %d of the %s of %u nodes", owner, i, what, entries[i], target, limit);
            return false;
        }
    return true;
}
} // namespace

bool AvatarConstantValidate(const AvatarConstant* constant, const char* owner, AvatarHumanMapCheck humanMapCheck)
{
    if (constant == nullptr)
    {
        MORIX_LOG_ERROR("%s: the avatar constant is missing", owner);
        return false;
    }
    // A constant without an avatar skeleton is the minimal one of an animator without avatar:
    // nothing else may then refer to avatar nodes.
    const Skeleton* avatar = constant->m_AvatarSkeleton.Get();
    if (avatar != nullptr)
    {
        if (!SkeletonValidate(avatar, owner))
            return false;
        for (const SkeletonPose* pose : {constant->m_AvatarSkeletonPose.Get(), constant->m_DefaultPose.Get()})
            if (pose != nullptr && !SkeletonPoseValidate(pose, *avatar, owner))
                return false;
    }
    // Being 0 without an avatar skeleton, this makes the checks below refuse any map entry or
    // root-motion node other than -1.
    const uint32_t avatarCount = avatar != nullptr ? avatar->m_Count : 0;
    if (constant->m_SkeletonNameIDCount != 0 && constant->m_SkeletonNameIDArray.IsNull())
    {
        MORIX_LOG_ERROR("%s: the %u node name ids are missing", owner, constant->m_SkeletonNameIDCount);
        return false;
    }
    if (AvatarConstantIsHumanoid(*constant))
    {
        // Has to pass before the human's node count serves as a bound for the maps.
        if (!HumanValidate(constant->m_Human.Get(), owner))
            return false;
        const uint32_t humanCount = constant->m_Human->m_Skeleton->m_Count;
        // Only the required length is waived: 20 entries for 25 human nodes fail under kComplete
        // and pass here, but each entry must still name an avatar node or be -1. The reverse map
        // gets no such allowance.
        const bool repairedLater =
            humanMapCheck == AvatarHumanMapCheck::kHumanMapRepairedLater && constant->m_HumanSkeletonIndexCount != humanCount;
        if (!ValidateIndexArray(constant->m_HumanSkeletonIndexArray.Get(), constant->m_HumanSkeletonIndexCount,
                                repairedLater ? 0 : humanCount, avatarCount,
                                "human-to-avatar node map", "avatar skeleton", owner) ||
            !ValidateIndexArray(constant->m_HumanSkeletonReverseIndexArray.Get(), constant->m_HumanSkeletonReverseIndexCount, avatarCount,
                                humanCount, "avatar-to-human node map", "human skeleton", owner))
            return false;
    }
    const int32_t root = constant->m_RootMotionBoneIndex;
    if (root < -1 || (root >= 0 && static_cast<uint32_t>(root) >= avatarCount))
    {
        MORIX_LOG_ERROR("%s: the root-motion node %d is not one of the avatar's %u nodes", owner, root, avatarCount);
        return false;
    }
    const Skeleton* rootSkeleton = constant->m_RootMotionSkeleton.Get();
    // Stays 0 without a root-motion skeleton, and the root-motion map may then be empty. With a
    // skeleton, the map has to cover its nodes only if a root-motion node is set.
    uint32_t rootCount = 0;
    if (rootSkeleton != nullptr)
    {
        if (!SkeletonValidate(rootSkeleton, owner))
            return false;
        // A built constant may have no pose here; its stored form holds that as an empty pose.
        const SkeletonPose* rootPose = constant->m_RootMotionSkeletonPose.Get();
        if (rootPose != nullptr && rootPose->m_Count != 0 && !SkeletonPoseValidate(rootPose, *rootSkeleton, owner))
            return false;
        rootCount = rootSkeleton->m_Count;
    }
    // The map is only read together with its skeleton, but its entries index the avatar pose.
    return ValidateIndexArray(constant->m_RootMotionSkeletonIndexArray.Get(), constant->m_RootMotionSkeletonIndexCount,
                              root != -1 ? rootCount : 0, avatarCount, "root-motion node map", "avatar skeleton", owner);
}

void RegisterAvatarConstantRenames() { RegisterBuiltinFieldRenames("AvatarConstant"); }
} // namespace morix
