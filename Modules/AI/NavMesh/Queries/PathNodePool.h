#pragma once
// The scratch memory of the query object's searches: PathNodePool hands out one PathNode per
// visited polygon or off-mesh link from a fixed array and finds it again by ref through a small
// hash index; PathNodeHeap is the open list, a binary min-heap on the node's total. Both are sized
// once at setup and never allocate afterwards; Reset costs one fill of the bucket heads and keeps
// the nodes, so a finished search can be read back. One thread at a time (the query's).

#include <cstdint>

#include "Foundation/Math/Vector3.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Modules/AI/NavMesh/Common/NavMeshTypes.h"

namespace morix
{
// parentWord: parent index + 1 in bits 0..29; the top byte holds the open (0x40) and closed
// (0x80) bits, a top byte below 0x40 being a fresh node.
constexpr uint32_t kPathNodeParentMask = 0x3FFFFFFFu;
constexpr uint32_t kPathNodeOpen = 0x40000000u;
constexpr uint32_t kPathNodeClosed = 0x80000000u;
constexpr uint16_t kPathNodeNullIndex = 0xFFFF;

struct PathNode
{
    Vector3f pos;
    float cost;
    float total;
    uint32_t parentWord;
    PolygonRef ref;
};

// Wang's 64-bit integer hash of a ref, truncated to 32 bits.
uint32_t HashPolygonRef(PolygonRef ref);

class PathNodePool
{
public:
    // False, with nothing held, when an array cannot be had; maxNodes stays below 65535.
    bool Setup(int maxNodes, int hashSize, MemoryLabel label);
    void Teardown();
    void Reset();
    PathNode* Lookup(PolygonRef ref, uint16_t* index = nullptr) const;
    PathNode* Acquire(PolygonRef ref);

    uint16_t IndexOf(const PathNode* node) const { return uint16_t(node - m_Nodes); }
    PathNode* NodeAt(uint32_t index) const { return &m_Nodes[index]; }
    int GetMaxNodes() const { return m_MaxNodes; }
    int GetHashSize() const { return m_HashSize; }
    int GetUsed() const { return m_Used; }

private:
    int m_MaxNodes = 0;
    int m_HashSize = 0;
    int m_Used = 0;
    PathNode* m_Nodes = nullptr;
    uint16_t* m_First = nullptr;
    uint16_t* m_Next = nullptr;
    MemoryLabel m_Label = kMemAI;
};

// Strict comparisons only: equal totals never move, and on a tie between two children the left
// one rises. The searches use the four operations below inline.
class PathNodeHeap
{
public:
    bool Setup(int maxNodes, MemoryLabel label);
    void Teardown();

    void Clear() { m_Count = 0; }
    bool Empty() const { return m_Count == 0; }
    int GetCount() const { return m_Count; }
    void Push(PathNode* node)
    {
        ++m_Count;
        SiftUp(m_Count - 1, node);
    }
    PathNode* Pop()
    {
        PathNode* top = m_Heap[0];
        --m_Count;
        SiftDown(0, m_Heap[m_Count]);
        return top;
    }
    // After a node's total decreased; nothing happens when it is not in the heap.
    void Modify(PathNode* node)
    {
        for (int i = 0; i < m_Count; ++i)
        {
            if (m_Heap[i] == node)
            {
                SiftUp(i, node);
                return;
            }
        }
    }
    void SiftUp(int slot, PathNode* node)
    {
        while (slot > 0)
        {
            const int parent = (slot - 1) / 2;
            if (!(m_Heap[parent]->total > node->total))
                break;
            m_Heap[slot] = m_Heap[parent];
            slot = parent;
        }
        m_Heap[slot] = node;
    }
    void SiftDown(int slot, PathNode* node)
    {
        int child = slot * 2 + 1;
        while (child < m_Count)
        {
            if (child + 1 < m_Count && m_Heap[child]->total > m_Heap[child + 1]->total)
                ++child;
            m_Heap[slot] = m_Heap[child];
            slot = child;
            child = slot * 2 + 1;
        }
        SiftUp(slot, node);
    }
    PathNode* At(int slot) const { return m_Heap[slot]; }

private:
    PathNode** m_Heap = nullptr;
    int m_Count = 0;
    int m_Capacity = 0;
    MemoryLabel m_Label = kMemAI;
};
} // namespace morix
