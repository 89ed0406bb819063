// The reads of a stored avatar mask over hostile bytes: its name, body-part switches and
// transform paths with weights. The first byte picks the read: bit 0 the tolerant read under the
// class's own tree, else the binary one. The mask read answers every query for every index
// (short switch lists included), yields its pose and skeleton masks, and is written and read
// back, which must give the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/SerializationLayer.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Modules/Animation/Assets/AvatarMask.h"
#include "Modules/Animation/Human/Skeleton.h"
#include "Modules/Animation/Human/SkeletonOperations.h"

namespace
{
using namespace morix;

// Points at the static tree in LLVMFuzzerInitialize and stays null until that has run.
TypeTree* g_Tree = nullptr;

// Reports no success or failure: whatever the transfer leaves in the mask, even from a stream that
// ends early, goes on to the queries and the write.
void ReadBinary(const dynamic_array<uint8_t>& bytes, AvatarMask& mask)
{
    MemoryStreamCacheReader cache(bytes);
    BinaryReadTransfer transfer(kTransferOptionNone, kMemTempAlloc);
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    mask.VirtualTransfer(transfer);
    transfer.GetCacheReader().EndReading();
}

// Each call fills a new array, so the results of two writes can be compared side by side.
// CompleteWriting has to come before the array is returned.
dynamic_array<uint8_t> Write(AvatarMask& mask)
{
    dynamic_array<uint8_t> written(kMemTempAlloc);
    MemoryStreamCacheWriter cache(written);
    BinaryWriteTransfer transfer(kTransferOptionNone);
    transfer.GetCacheWriter().InitWrite(cache);
    mask.VirtualTransfer(transfer);
    transfer.GetCacheWriter().CompleteWriting();
    return written;
}

// Besides summing the answers, it aborts when the skeleton mask disagrees with the transform
// count.
uint32_t Query(AvatarMask& mask)
{
    uint32_t sum = mask.HasFeetIK() ? 1u : 0u;
    for (int32_t part = -1; part <= 13; ++part)
        sum += mask.GetHumanoidBodyPartActive(part) ? 1u : 0u;
    const HumanPoseMask pose = mask.GetHumanPoseMask();
    sum += pose.word0 ^ pose.word1 ^ pose.word2;
    // The count itself is included as an index past the end. With three transforms the indices are
    // -1, 0, 1, 2 and 3; with none they are -1 and 0.
    for (int32_t index = -1; index <= mask.GetTransformCount(); ++index)
        sum += static_cast<uint32_t>(mask.GetTransformPath(index).size()) + static_cast<uint32_t>(mask.GetTransformWeight(index) > 0.5f);
    HeapBlobAllocator allocator(kMemTempAlloc);
    SkeletonMask* skeleton = mask.GetSkeletonMask(allocator);
    // Null must mean exactly "no transforms": a null mask with two paths aborts, and so does a
    // mask built from zero paths.
    if ((skeleton == nullptr) != (mask.GetTransformCount() == 0))
        std::abort();
    if (skeleton != nullptr)
    {
        if (skeleton->m_Data.size() != static_cast<uint32_t>(mask.GetTransformCount()))
            std::abort();
        // Entry 0 exists here: a non-null mask implies a nonzero transform count, and the size was
        // just matched to that count.
        sum += skeleton->m_Data[0].m_PathHash;
        // Freed through the same allocator that GetSkeletonMask was given.
        SkeletonMaskFree(skeleton, allocator);
    }
    return sum;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeSerializationLayer);
    RegisterTypeConversions();
    // Static, as g_Tree refers to it for every later input.
    static TypeTree tree;
    AvatarMask model(kMemTempAlloc);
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
    AvatarMask mask(kMemTempAlloc);
    if ((selector & 1) != 0)
    {
        MemoryStreamCacheReader cache(bytes);
        ReadObjectWithTypeTree(mask, cache, 0, bytes.size(), g_Tree->Root(), kTransferOptionNone, nullptr);
    }
    else
        ReadBinary(bytes, mask);
    volatile uint32_t sum = Query(mask);
    (void)sum;
    // The reference is this first write, not the input: hostile bytes may be cut short or carry
    // extra data, so they need not equal what a mask writes.
    const dynamic_array<uint8_t> written = Write(mask);
    AvatarMask again(kMemTempAlloc);
    ReadBinary(written, again);
    const dynamic_array<uint8_t> rewritten = Write(again);
    // The sizes are compared first, so memcmp stays inside both arrays.
    if (rewritten.size() != written.size() || std::memcmp(rewritten.data(), written.data(), written.size()) != 0)
        std::abort();
    return 0;
}
