#pragma once
// NeighbourGrid: the spatial hash of the crowd's members for the neighbour searches, a pool of
// items chained into hashed cell buckets. Sized here; the crowd's update fills it.
//
// Threads: main thread while it is sized or filled; read by the update's jobs.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Modules/AI/Crowd/CrowdHandle.h"

namespace morix
{
class NeighbourGrid
{
public:
    NeighbourGrid() = default;
    NeighbourGrid(const NeighbourGrid&) = delete;
    NeighbourGrid& operator=(const NeighbourGrid&) = delete;

    bool Init(int poolSize);
    int GetPoolSize() const { return int(m_Pool.size()); }
    int GetBucketCount() const { return int(m_Buckets.size()); }

private:
    struct Item
    {
        CrowdHandle handle;
        int32_t cellX;
        int32_t cellZ;
        int32_t next;
    };
    dynamic_array<Item> m_Pool{kMemAI};
    dynamic_array<int32_t> m_Buckets{kMemAI};
    int32_t m_ItemCount = 0;
    float m_Bounds[4] = {0, 0, 0, 0};
    float m_InverseCellSize[2] = {1.0f, 1.0f};
};

} // namespace morix
