#pragma once
// A small family of blob structures with every shape the blob transfers handle: a nested and
// an arrayed pointer, number, Vector2f, bool and 16-byte-aligned element arrays, a record array,
// and an array whose count follows another 4-byte field. Shared by the blob transfer tests,
// their fuzz targets and the seed writer; Tests/Fixtures/blob_family.py writes and reads the
// same layout independently.

#include <cstdint>
#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector2.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/BlobTransfers.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

namespace morix::test
{
// A record held directly in its array (4-aligned), whose stream and blob image are its memory:
// the binary read and the blob write move it, and its arrays, as blocks.
struct BlobLeaf
{
    static const char* GetTypeString() { return "BlobLeaf"; }
    static constexpr bool kStoredAsWords = true;
    static constexpr bool kBlobImageIsWords = true;
    uint32_t m_Id = 7;
    float m_Weight = 1.5f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Id, "m_Id");
        transfer.Transfer(m_Weight, "m_Weight");
    }
};

// Four floats at 16-byte alignment of which the streams hold three, as the animation vectors.
struct alignas(16) BlobWide
{
    static const char* GetTypeString() { return "BlobWide"; }
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        if constexpr (kIsBlobImageTransfer<TransferFunction>)
            transfer.Transfer(w, "w");
    }
};

struct BlobBranch
{
    static const char* GetTypeString() { return "BlobBranch"; }
    BlobArray<float> m_Values;
    BlobArray<Vector2f> m_Points;
    BlobArray<bool> m_Flags;
    OffsetPtr<BlobLeaf> m_Leaf;
    uint32_t m_Tag = 11;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Points, "m_Points");
        transfer.Transfer(m_Flags, "m_Flags");
        transfer.Transfer(m_Leaf, "m_Leaf");
        transfer.Transfer(m_Tag, "m_Tag");
    }
};

// The count shares the pointer's 8 bytes with the field before it.
struct BlobSelector
{
    static const char* GetTypeString() { return "BlobSelector"; }
    uint32_t m_Destination = 3;
    uint32_t m_LeafCount = 0;
    OffsetPtr<BlobLeaf> m_Leaves;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Destination, "m_Destination");
        TransferBlobArray(transfer, m_Leaves, m_LeafCount, "m_Leaves", "m_LeafCount");
    }
};

struct BlobRoot
{
    static const char* GetTypeString() { return "BlobRoot"; }
    uint32_t m_Version = 2;
    OffsetPtr<BlobBranch> m_Branch;
    BlobArray<OffsetPtr<BlobBranch>> m_Branches;
    OffsetPtr<BlobSelector> m_Selector;
    BlobArray<BlobWide> m_Wides;
    BlobArray<uint32_t> m_Ids;
    bool m_Enabled = false;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Version, "m_Version");
        transfer.Transfer(m_Branch, "m_Branch");
        transfer.Transfer(m_Branches, "m_Branches");
        transfer.Transfer(m_Selector, "m_Selector");
        transfer.Transfer(m_Wides, "m_Wides");
        transfer.Transfer(m_Ids, "m_Ids");
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
    }
};

template<class T>
T* AllocateBlobElements(BlobAllocator& allocator, BlobArray<T>& array, uint32_t count)
{
    T* elements = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignof(T)));
    // Without storage the array stays empty (and no path constructs through null).
    if (elements == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < count; ++i)
        new (elements + i) T();
    array.Assign(elements, count);
    return elements;
}

inline void FillSampleBranch(BlobAllocator& allocator, BlobBranch& branch, uint32_t seed)
{
    float* values = AllocateBlobElements(allocator, branch.m_Values, 3 + seed);
    for (uint32_t i = 0; i < 3 + seed; ++i)
        values[i] = 0.25f * static_cast<float>(i + 1) + static_cast<float>(seed);
    Vector2f* points = AllocateBlobElements(allocator, branch.m_Points, 2);
    points[0] = Vector2f(-1.0f, 2.0f + static_cast<float>(seed));
    points[1] = Vector2f(3.5f, -4.25f);
    bool* flags = AllocateBlobElements(allocator, branch.m_Flags, 3);
    flags[0] = true;
    flags[1] = false;
    flags[2] = seed == 0;
    branch.m_Leaf = allocator.Construct<BlobLeaf>();
    branch.m_Leaf->m_Id = 100 + seed;
    branch.m_Leaf->m_Weight = -0.5f * static_cast<float>(seed + 1);
    branch.m_Tag = 40 + seed;
}

// The sample every test and the Python scripts agree on: root version 5, one branch, two
// arrayed branches (seeds 1 and 2), a selector with destination 9 and two leaves, two wide
// elements, ids {1, 2, 3, 0xFFFFFFFF}, enabled.
inline BlobRoot* BuildSampleRoot(BlobAllocator& allocator)
{
    BlobRoot* root = allocator.Construct<BlobRoot>(8);
    root->m_Version = 5;
    root->m_Branch = allocator.Construct<BlobBranch>(8);
    FillSampleBranch(allocator, *root->m_Branch, 0);
    OffsetPtr<BlobBranch>* branches = AllocateBlobElements(allocator, root->m_Branches, 2);
    for (uint32_t i = 0; i < 2; ++i)
    {
        branches[i] = allocator.Construct<BlobBranch>(8);
        FillSampleBranch(allocator, *branches[i], i + 1);
    }
    root->m_Selector = allocator.Construct<BlobSelector>(8);
    root->m_Selector->m_Destination = 9;
    BlobLeaf* leaves = static_cast<BlobLeaf*>(allocator.Allocate(sizeof(BlobLeaf) * 2, alignof(BlobLeaf)));
    leaves[0] = BlobLeaf{21, 0.125f};
    leaves[1] = BlobLeaf{22, 8.0f};
    root->m_Selector->m_Leaves = leaves;
    root->m_Selector->m_LeafCount = 2;
    BlobWide* wides = AllocateBlobElements(allocator, root->m_Wides, 2);
    wides[0] = BlobWide{1.0f, 2.0f, 3.0f, 4.0f};
    wides[1] = BlobWide{-5.0f, 6.5f, -7.0f, 8.0f};
    uint32_t* ids = AllocateBlobElements(allocator, root->m_Ids, 4);
    ids[0] = 1;
    ids[1] = 2;
    ids[2] = 3;
    ids[3] = 0xFFFFFFFFu;
    root->m_Enabled = true;
    return root;
}

// The binary stream of a blob root, with the allocator in the transfer's user data.
template<class T = BlobRoot>
dynamic_array<uint8_t> WriteBlobBinary(T& root, BlobAllocator& allocator)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer transfer(kTransferOptionNone, &allocator);
    transfer.GetCacheWriter().InitWrite(cache);
    root.Transfer(transfer);
    transfer.GetCacheWriter().CompleteWriting();
    return bytes;
}

struct BlobReadResult
{
    uint64_t consumed;
    bool outOfBounds;
};

// Reads a root from the bytes (big-endian with swap), allocating from the allocator (none when
// null).
inline BlobReadResult ReadBlobBinary(const dynamic_array<uint8_t>& bytes, BlobRoot& root, BlobAllocator* allocator, bool swap)
{
    MemoryStreamCacheReader cache(bytes);
    const size_t size = bytes.size();
    BlobReadResult result{};
    if (swap)
    {
        SwappedBinaryReadTransfer transfer(kTransferOptionSwapEndianess, kMemTempAlloc, allocator);
        transfer.GetCacheReader().InitRead(cache, 0, size);
        root.Transfer(transfer);
        result.consumed = transfer.GetCacheReader().EndReading();
        result.outOfBounds = transfer.GetCacheReader().IsOutOfBounds();
    }
    else
    {
        BinaryReadTransfer transfer(kTransferOptionNone, kMemTempAlloc, allocator);
        transfer.GetCacheReader().InitRead(cache, 0, size);
        root.Transfer(transfer);
        result.consumed = transfer.GetCacheReader().EndReading();
        result.outOfBounds = transfer.GetCacheReader().IsOutOfBounds();
    }
    return result;
}
inline BlobReadResult ReadBlobBinary(const dynamic_array<uint8_t>& bytes, BlobRoot& root, BlobAllocator& allocator, bool swap)
{
    return ReadBlobBinary(bytes, root, &allocator, swap);
}

// The tolerant read of a root stored under the tree.
template<class T = BlobRoot>
BlobReadResult ReadBlobWithTypeTree(const TypeTree& tree, const dynamic_array<uint8_t>& bytes, T& root, BlobAllocator* allocator,
                                    TransferOptionFlags flags)
{
    MemoryStreamCacheReader cache(bytes);
    const size_t size = bytes.size();
    TypeTreeReadTransfer transfer(tree.Root(), 0, size, flags, kMemTempAlloc, allocator);
    transfer.GetCacheReader().InitRead(cache, 0, size);
    transfer.TransferRoot(root, T::GetTypeString());
    BlobReadResult result{};
    const uint64_t end = transfer.GetCacheReader().EndReading();
    result.consumed = end;
    result.outOfBounds = transfer.GetCacheReader().IsOutOfBounds();
    return result;
}
template<class T = BlobRoot>
BlobReadResult ReadBlobWithTypeTree(const TypeTree& tree, const dynamic_array<uint8_t>& bytes, T& root, BlobAllocator& allocator,
                                    TransferOptionFlags flags)
{
    return ReadBlobWithTypeTree(tree, bytes, root, &allocator, flags);
}

template<class T>
void BuildBlobTypeTree(T& value, TypeTree& tree)
{
    TypeTreeBuildTransfer build(tree);
    build.TransferWithTypeString(value, "Base", T::GetTypeString());
}

// Touches every value a read root reaches (a sum, so that nothing is optimised away); the
// sanitizer stops on any element outside its storage.
inline double SumBlobBranch(const BlobBranch& branch)
{
    double sum = branch.m_Tag;
    for (float value : branch.m_Values)
        sum += value;
    for (const Vector2f& point : branch.m_Points)
        sum += point.x + point.y;
    for (bool flag : branch.m_Flags)
        sum += flag ? 1 : 0;
    if (!branch.m_Leaf.IsNull())
        sum += branch.m_Leaf->m_Id + branch.m_Leaf->m_Weight;
    return sum;
}

inline double SumBlobRoot(const BlobRoot& root)
{
    double sum = root.m_Version + (root.m_Enabled ? 1 : 0);
    if (!root.m_Branch.IsNull())
        sum += SumBlobBranch(*root.m_Branch);
    for (const OffsetPtr<BlobBranch>& branch : root.m_Branches)
        if (!branch.IsNull())
            sum += SumBlobBranch(*branch);
    if (!root.m_Selector.IsNull())
    {
        sum += root.m_Selector->m_Destination;
        for (uint32_t i = 0; i < root.m_Selector->m_LeafCount && !root.m_Selector->m_Leaves.IsNull(); ++i)
            sum += root.m_Selector->m_Leaves[i].m_Id + root.m_Selector->m_Leaves[i].m_Weight;
    }
    for (const BlobWide& wide : root.m_Wides)
        sum += wide.x + wide.y + wide.z + wide.w;
    for (uint32_t id : root.m_Ids)
        sum += id;
    return sum;
}
} // namespace morix::test
