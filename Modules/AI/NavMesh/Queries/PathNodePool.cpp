/*
 * Hands out search nodes from the front of a fixed array and chains them per hash bucket through
 * 16-bit indices. Setup must succeed before the other calls touch the arrays. Acquire goes through
 * Lookup first, so a ref has one node between two Resets, and nodes are not given back singly. The
 * heap's part here is just its memory; it holds pointers into the pool's array, so that array must
 * outlive them.
 */
#include "Modules/AI/NavMesh/Queries/PathNodePool.h"

#include <cstring>

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
uint32_t HashPolygonRef(PolygonRef ref)
{
    uint64_t a = ref;
    a = a * 0x3FFFFull - 1;
    a ^= a >> 31;
    a *= 21;
    a ^= a >> 11;
    a *= 65;
    a ^= a >> 22;
    return uint32_t(a);
}

bool PathNodePool::Setup(int maxNodes, int hashSize, MemoryLabel label)
{
    // Indices must stay below 0xFFFF, the null index. A power-of-two hashSize lets hash &
    // (hashSize - 1) pick a bucket: with 8 buckets, hash 13 lands in 5.
    if (maxNodes < 0 || maxNodes >= 0xFFFF || hashSize <= 0 || (hashSize & (hashSize - 1)) != 0)
        return false;
    m_Label = label;
    m_MaxNodes = maxNodes;
    m_HashSize = hashSize;
    m_Used = 0;
    const size_t nodes = size_t(maxNodes > 0 ? maxNodes : 1);
    m_Nodes = static_cast<PathNode*>(MORIX_MALLOC_MAY_FAIL(label, nodes * sizeof(PathNode), 8));
    m_First = m_Nodes != nullptr ? static_cast<uint16_t*>(MORIX_MALLOC_MAY_FAIL(label, size_t(hashSize) * 2, 2)) : nullptr;
    m_Next = m_First != nullptr ? static_cast<uint16_t*>(MORIX_MALLOC_MAY_FAIL(label, nodes * 2, 2)) : nullptr;
    // Each allocation is tried after the one before succeeded, so this one test covers all three.
    if (m_Next == nullptr)
    {
        Teardown();
        return false;
    }
    std::memset(static_cast<void*>(m_Nodes), 0, nodes * sizeof(PathNode));
    // Bytes of 0xFF make each 16-bit entry 0xFFFF, which is kPathNodeNullIndex.
    std::memset(m_First, 0xFF, size_t(hashSize) * 2);
    std::memset(m_Next, 0xFF, nodes * 2);
    return true;
}

void PathNodePool::Teardown()
{
    MORIX_FREE(m_Label, m_Next);
    MORIX_FREE(m_Label, m_First);
    MORIX_FREE(m_Label, m_Nodes);
    m_Next = m_First = nullptr;
    m_Nodes = nullptr;
    m_MaxNodes = m_HashSize = m_Used = 0;
}

void PathNodePool::Reset()
{
    // m_Next may keep old values: Acquire rewrites an entry before its index can be reached from a
    // bucket.
    std::memset(m_First, 0xFF, size_t(m_HashSize) * 2);
    m_Used = 0;
}

PathNode* PathNodePool::Lookup(PolygonRef ref, uint16_t* index) const
{
    const uint32_t bucket = HashPolygonRef(ref) & uint32_t(m_HashSize - 1);
    for (uint16_t i = m_First[bucket]; i != kPathNodeNullIndex; i = m_Next[i])
    {
        if (m_Nodes[i].ref == ref)
        {
            if (index != nullptr)
                *index = i;
            return &m_Nodes[i];
        }
    }
    if (index != nullptr)
        *index = kPathNodeNullIndex;
    return nullptr;
}

// Null when the ref is new and the array is full. A new node has parentWord 0, which marks it
// fresh, but its pos is left for the caller to set.
PathNode* PathNodePool::Acquire(PolygonRef ref)
{
    if (PathNode* node = Lookup(ref))
        return node;
    if (m_Used >= m_MaxNodes)
        return nullptr;
    const uint16_t index = uint16_t(m_Used++);
    PathNode& node = m_Nodes[index];
    node.cost = 0.0f;
    node.total = 0.0f;
    node.parentWord = 0;
    node.ref = ref;
    const uint32_t bucket = HashPolygonRef(ref) & uint32_t(m_HashSize - 1);
    m_Next[index] = m_First[bucket];
    m_First[bucket] = index;
    return &node;
}

bool PathNodeHeap::Setup(int maxNodes, MemoryLabel label)
{
    if (maxNodes < 0)
        return false;
    m_Label = label;
    m_Heap = static_cast<PathNode**>(MORIX_MALLOC_MAY_FAIL(label, size_t(maxNodes + 1) * sizeof(PathNode*), 16));
    m_Capacity = m_Heap != nullptr ? maxNodes + 1 : 0;
    m_Count = 0;
    return m_Heap != nullptr;
}

void PathNodeHeap::Teardown()
{
    MORIX_FREE(m_Label, m_Heap);
    m_Heap = nullptr;
    m_Capacity = 0;
    m_Count = 0;
}
} // namespace morix
