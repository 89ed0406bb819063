// The reads of a stored avatar asset over hostile bytes: its name, stored size, constant and path
// table. The first byte picks the read: bit 0 the tolerant read under the class's own tree, else
// the binary one. An avatar left valid gets the loader's consistency repair, answers every bone
// query for every bone id, and is written and read back, which must leave it valid again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/SerializationLayer.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Modules/Animation/Assets/Avatar.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/HumanTrait.h"

namespace
{
using namespace morix;

// Set once by LLVMFuzzerInitialize and dereferenced by the tolerant read without a null check, so
// initialization has to run before the first input.
TypeTree* g_Tree = nullptr;

// Serves both the hostile input and the read-back. The input path ignores the result and asks
// IsValid itself, since the tolerant read needs the same question; the read-back aborts on false.
bool ReadBinary(const dynamic_array<uint8_t>& bytes, Avatar& avatar)
{
    MemoryStreamCacheReader cache(bytes);
    BinaryReadTransfer transfer(kTransferOptionNone, kMemTempAlloc);
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    avatar.VirtualTransfer(transfer);
    transfer.GetCacheReader().EndReading();
    return avatar.IsValid();
}

// Adds up the answers so that each query's result is used. The setters at the end change the
// avatar, so the bytes written afterwards hold the changed values, not those that were read.
float Query(Avatar& avatar)
{
    float sum = avatar.GetHumanScale() + avatar.GetLeftFootBottomHeight() + avatar.GetRightFootBottomHeight();
    sum += avatar.IsHuman() ? 1.0f : 0.0f;
    sum += avatar.HasRootMotion() ? 1.0f : 0.0f;
    // Both ends are deliberate: -1 and kBoneCount itself are asked too, so the queries must cope
    // with an id on either side of the range.
    for (int32_t bone = -1; bone <= HumanTrait::kBoneCount; ++bone)
    {
        sum += static_cast<float>(avatar.HumanBoneToSkeletonIndex(bone)) + avatar.GetAxisLength(bone);
        sum += avatar.GetPreRotation(bone).w + avatar.GetPostRotation(bone).x + avatar.GetLimitSign(bone).y;
        sum += avatar.GetZYRoll(bone, float3(0.5f, -0.25f, 1.5f)).z;
        // Both arguments have unit length, as 0.6 * 0.6 + 0.8 * 0.8 = 1.
        sum += avatar.GetZYPostQ(bone, float4(0.0f, 0.6f, 0.0f, 0.8f), float4(0.6f, 0.0f, 0.0f, 0.8f)).y;
        sum += avatar.HasCollider(bone) ? 1.0f : 0.0f;
    }
    // Steps of seven take a sample: -1, 6, 13 and so on.
    for (int32_t muscle = -1; muscle <= HumanTrait::kMuscleCount; muscle += 7)
        avatar.SetMuscleMinMax(muscle, -30.0f, 45.0f);
    for (int32_t index = -1; index <= static_cast<int32_t>(HumanParameter::kCount); ++index)
        avatar.SetHumanParameter(index, 0.5f);
    return sum;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeSerializationLayer);
    RegisterTypeConversions();
    RegisterAvatarConstantRenames();
    // Static because g_Tree keeps its address after this function returns; the model avatar is
    // needed only while the tree is generated.
    static TypeTree tree;
    Avatar model(kMemTempAlloc);
    GenerateTypeTree(model, tree, kTransferOptionNone);
    g_Tree = &tree;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t selector = data[0];
    const dynamic_array<uint8_t> bytes(data + 1, data + size, kMemTempAlloc);
    Avatar avatar(kMemTempAlloc);
    if ((selector & 1) != 0)
    {
        MemoryStreamCacheReader cache(bytes);
        ReadObjectWithTypeTree(avatar, cache, 0, bytes.size(), g_Tree->Root(), kTransferOptionNone, nullptr);
    }
    else
        ReadBinary(bytes, avatar);
    // An invalid avatar is a normal outcome for hostile bytes, so the run ends quietly here
    // instead of aborting.
    if (!avatar.IsValid())
        return 0;
    // The repair comes before the queries and the write, so both work on the repaired avatar.
    avatar.CheckConsistency();
    volatile float sum = Query(avatar);
    (void)sum;

    dynamic_array<uint8_t> written(kMemTempAlloc);
    {
        // The scope ends the writer's use of the array before it is read back.
        MemoryStreamCacheWriter cache(written);
        BinaryWriteTransfer transfer(kTransferOptionNone);
        transfer.GetCacheWriter().InitWrite(cache);
        avatar.VirtualTransfer(transfer);
        transfer.GetCacheWriter().CompleteWriting();
    }
    Avatar again(kMemTempAlloc);
    // Only validity is compared here, not the bytes.
    if (!ReadBinary(written, again))
        std::abort();
    return 0;
}
