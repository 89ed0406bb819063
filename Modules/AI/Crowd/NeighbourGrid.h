#pragma once
// NeighbourGrid: the spatial hash of the crowd's members for the neighbour searches, a fixed pool
// of items chained into hashed cell buckets over the horizontal (x, z) plane. Each update clears
// it and registers every member once per cell its swept rectangle covers; registration never
// allocates and silently stops when the pool is full.
//
// Cells are kept inside the int16 range the items store: far or fast members share the border
// cells (and are still found there), and a rectangle that is not finite is neither registered
// nor queried. A query visits its cells in a square spiral from the centre, so when it reaches
// its maximum the handles kept are those nearest the centre; the spiral jumps over the stretches
// outside the rectangle, so an elongated query costs its own cells, not its square's.
//
// Threads: main thread while it is reset or filled; read by any number of threads in between.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Modules/AI/Crowd/CrowdHandle.h"

namespace morix
{
struct NeighbourRect
{
    float minX;
    float minZ;
    float maxX;
    float maxZ;
};

class NeighbourGrid
{
public:
    static constexpr int32_t kClearedMin = 65535;
    static constexpr int32_t kClearedMax = -65535;

    NeighbourGrid() = default;
    NeighbourGrid(const NeighbourGrid&) = delete;
    NeighbourGrid& operator=(const NeighbourGrid&) = delete;

    bool Init(int poolSize);
    void Reset(float cellSizeX, float cellSizeZ);
    void Clear();
    void AddItem(CrowdHandle handle, const NeighbourRect& rect);
    int QueryItems(const NeighbourRect& rect, CrowdHandle* out, int maxCount) const;

    int GetPoolSize() const { return int(m_Pool.size()); }
    int GetBucketCount() const { return int(m_Buckets.size()); }
    int GetItemCount() const { return m_ItemCount; }
    void GetCellSize(float& x, float& z) const;
    // minX, minZ, maxX, maxZ of the cells registered since the last clear.
    void GetBounds(int32_t bounds[4]) const;
    int GetItemCountAt(int32_t cellX, int32_t cellZ) const;

private:
    struct Item
    {
        CrowdHandle handle;
        int32_t next;
        int16_t cellX;
        int16_t cellZ;
    };
    struct CellRange
    {
        int32_t x0, z0, x1, z1;
    };
    static bool RangeOf(const NeighbourRect& rect, const float inverse[2], CellRange& range);
    int32_t ChainOf(int32_t cellX, int32_t cellZ) const;
    int WriteCell(int32_t cellX, int32_t cellZ, CrowdHandle* out, int written, int maxCount, bool unique) const;

    int32_t m_ItemCount = 0;
    dynamic_array<Item> m_Pool{kMemAI};
    dynamic_array<int32_t> m_Buckets{kMemAI};
    float m_InverseCellSize[2] = {1.0f, 1.0f};
    int32_t m_Bounds[4] = {kClearedMin, kClearedMin, kClearedMax, kClearedMax};
};

} // namespace morix
