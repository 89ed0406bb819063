// The reads of a stored avatar constant over hostile bytes, then its check. The first byte picks
// the read: bit 0 the tolerant read (under the current layout's tree) instead of the binary
// one, bit 1 that tree marked as an older version (version 1 with bit 2, else 2), so that the
// upgrades run; bit 3 the human-only evaluation output. The rest is the constant's stream. A
// constant the check accepts is walked as the evaluation walks it, following every index it
// holds without a check of its own, gets its evaluation records and a run-time constant over
// its records, and is copied into one blob image, which the check must accept again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/BlobWrite.h"
#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Runtime/Serialization/SerializationLayer.h"
#include "Runtime/Serialization/Tests/Fixtures/BlobFamily.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/AvatarRecords.h"
#include "Modules/Animation/Tests/Fixtures/ControllerBlobs.h"

namespace
{
using namespace morix;

TypeTree* g_Trees[3] = {};

float Sum(const xform& x) { return x.t.x + x.q.w + x.s.z; }

float WalkSkeleton(const Skeleton& skeleton, const SkeletonPose* pose)
{
    float sum = 0.0f;
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
    {
        const int32_t parent = skeleton.m_Node[i].m_ParentId;
        const int32_t axes = skeleton.m_Node[i].m_AxesId;
        sum += static_cast<float>(skeleton.m_ID[i]);
        if (axes >= 0)
            sum += skeleton.m_AxesArray[axes].m_Length;
        if (pose != nullptr)
            sum += Sum(pose->m_X[i]) + (parent >= 0 ? Sum(pose->m_X[parent]) : 0.0f);
    }
    return sum;
}

float Walk(const AvatarConstant& constant)
{
    float sum = 0.0f;
    const Skeleton* avatar = constant.m_AvatarSkeleton.Get();
    const SkeletonPose* avatarPose = constant.m_AvatarSkeletonPose.Get();
    if (avatar != nullptr)
    {
        sum += WalkSkeleton(*avatar, avatarPose);
        if (constant.m_DefaultPose.Get() != nullptr)
            sum += WalkSkeleton(*avatar, constant.m_DefaultPose.Get());
    }
    for (uint32_t i = 0; i < constant.m_SkeletonNameIDCount; ++i)
        sum += static_cast<float>(constant.m_SkeletonNameIDArray[i]);
    if (AvatarConstantIsHumanoid(constant))
    {
        const Human& human = *constant.m_Human;
        const Skeleton& skeleton = *human.m_Skeleton;
        sum += WalkSkeleton(skeleton, human.m_SkeletonPose.Get()) + human.m_Scale;
        for (int32_t bone : human.m_HumanBoneIndex)
            if (bone >= 0)
                sum += Sum(human.m_SkeletonPose->m_X[bone]);
        for (const Hand* hand : {human.m_LeftHand.Get(), human.m_RightHand.Get()})
            for (int32_t b = 0; hand != nullptr && b < kHandBoneCount; ++b)
                if (hand->m_HandBoneIndex[b] >= 0)
                    sum += static_cast<float>(skeleton.m_ID[hand->m_HandBoneIndex[b]]);
        for (uint32_t i = 0; i < skeleton.m_Count; ++i)
        {
            const int32_t node = constant.m_HumanSkeletonIndexArray[i];
            if (node >= 0 && avatarPose != nullptr)
                sum += Sum(avatarPose->m_X[node]);
        }
        for (uint32_t k = 0; avatar != nullptr && k < avatar->m_Count; ++k)
        {
            const int32_t node = constant.m_HumanSkeletonReverseIndexArray[k];
            if (node >= 0)
                sum += static_cast<float>(skeleton.m_ID[node]);
        }
    }
    if (constant.m_RootMotionBoneIndex >= 0 && avatarPose != nullptr)
        sum += Sum(avatarPose->m_X[constant.m_RootMotionBoneIndex]);
    if (const Skeleton* root = constant.m_RootMotionSkeleton.Get())
    {
        // A root-motion pose of no xforms is the stored form of none; the check takes it so.
        const SkeletonPose* rootPose = constant.m_RootMotionSkeletonPose.Get();
        sum += WalkSkeleton(*root, rootPose != nullptr && rootPose->m_Count != 0 ? rootPose : nullptr);
        const uint32_t mapped =
            root->m_Count < constant.m_RootMotionSkeletonIndexCount ? root->m_Count : constant.m_RootMotionSkeletonIndexCount;
        for (uint32_t i = 0; constant.m_RootMotionBoneIndex >= 0 && i < mapped; ++i)
        {
            const int32_t node = constant.m_RootMotionSkeletonIndexArray[i];
            if (node >= 0 && avatarPose != nullptr)
                sum += Sum(avatarPose->m_X[node]);
        }
    }
    return sum;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeSerializationLayer);
    RegisterTypeConversions();
    RegisterAvatarConstantRenames();
    static TypeTree trees[3];
    for (int k = 0; k < 3; ++k)
    {
        AvatarConstant description;
        test::BuildBlobTypeTree(description, trees[k]);
        g_Trees[k] = &trees[k];
    }
    trees[1].MutableNode(trees[1].Root()).version = 2;
    trees[2].MutableNode(trees[2].Root()).version = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t selector = data[0];
    const dynamic_array<uint8_t> bytes(data + 1, data + size, kMemTempAlloc);
    LinearBlobAllocator reading(kMemTempAlloc);
    AvatarConstant read;
    test::BlobReadResult result;
    if ((selector & 1) != 0)
    {
        const TypeTree& tree = *g_Trees[(selector & 2) == 0 ? 0 : (selector & 4) == 0 ? 1 : 2];
        result = test::ReadBlobWithTypeTree(tree, bytes, read, reading, kTransferOptionNone);
    }
    else
        result = test::ReadBinary(bytes, read, reading);
    if (result.outOfBounds || !AvatarConstantValidate(&read, "fuzz"))
        return 0;
    volatile float sum = Walk(read);

    HeapBlobAllocator heap(kMemTempAlloc);
    AvatarHumanWorkspace* workspace = AvatarHumanWorkspaceCreate(read, heap);
    AvatarEvalOutput* output = AvatarEvalOutputCreate(read, (selector & 8) != 0, heap);
    AvatarConstant* built = AvatarConstantCreate(read.m_AvatarSkeleton.Get(), read.m_AvatarSkeletonPose.Get(), read.m_DefaultPose.Get(),
                                                 AvatarConstantIsHumanoid(read) ? read.m_Human.Get() : nullptr,
                                                 read.m_RootMotionSkeleton.Get(), read.m_RootMotionBoneIndex, read.m_RootMotionBoneX, heap);
    // A run-time constant maps by id, so its maps are sound wherever its records are.
    if (built != nullptr && AvatarConstantIsHumanoid(*built) && built->m_HumanSkeletonIndexCount != 0 &&
        built->m_HumanSkeletonReverseIndexCount == built->m_AvatarSkeleton->m_Count)
        sum = sum + Walk(*built);
    AvatarConstantDestroy(built, heap);
    AvatarEvalOutputDestroy(output, heap);
    AvatarHumanWorkspaceDestroy(workspace, heap);

    AvatarConstant* image = BuildBlob(read, heap);
    if (image != nullptr)
    {
        if (!AvatarConstantValidate(image, "image"))
            std::abort();
        sum = sum + Walk(*image);
        heap.Deallocate(image);
    }
    (void)sum;
    return 0;
}
