/*
 * Turns rectangles into ranges of integer cells, hashes each cell to a bucket and links one pool
 * item per covered cell into that bucket's chain. Init has to succeed before anything can be
 * stored, and Reset must precede the filling, because stored cells only make sense under the cell
 * size they were computed with. AddItem and QueryItems both go through RangeOf, so they round and
 * clamp alike. AddItem also widens the cell bounds to which QueryItems trims its search. Different
 * cells can share a chain, so readers compare an item's own cell before accepting it.
 */
#include "Modules/AI/Crowd/NeighbourGrid.h"

#include <cmath>

namespace morix
{
namespace
{
constexpr float kCellMin = -32768.0f;
constexpr float kCellMax = 32767.0f;

// The cell of a coordinate, held inside the range an item's int16 fields store.
int32_t CellOf(float value, float inverseCellSize)
{
    // Floor rather than a plain cast, which would round towards zero and merge the cells on both
    // sides of it: -0.5 belongs to cell -1, not 0.
    const float cell = std::floor(value * inverseCellSize);
    // The negated test also sends a value that is not a number to the lowest cell, since casting
    // it to an integer would be undefined.
    if (!(cell >= kCellMin))
        return int32_t(kCellMin);
    if (cell > kCellMax)
        return int32_t(kCellMax);
    return int32_t(cell);
}
} // namespace

// Allocates everything the grid will use. The bucket count must be a power of two because ChainOf
// masks with it: a pool of 100 rounds up to 128 and gives 64 buckets, and small pools get at least
// 4. Returns false for a negative size or when the storage could not be resized.
bool NeighbourGrid::Init(int poolSize)
{
    if (poolSize < 0)
        return false;
    int p = 1;
    while (p < poolSize && p < (1 << 30))
        p <<= 1;
    const int buckets = p / 2 > 4 ? p / 2 : 4;
    m_Pool.resize_uninitialized(size_t(poolSize), true);
    m_Buckets.resize_uninitialized(size_t(buckets), true);
    if (m_Pool.size() != size_t(poolSize) || m_Buckets.size() != size_t(buckets))
        return false;
    Clear();
    m_InverseCellSize[0] = m_InverseCellSize[1] = 1.0f;
    return true;
}

void NeighbourGrid::Clear()
{
    // Items are reached only through the chain heads, so resetting those and the count is enough;
    // the pool itself is left as it is.
    for (int32_t& chain : m_Buckets)
        chain = -1;
    m_ItemCount = 0;
    // The minimum lies above and the maximum below any storable cell, so the first item replaces
    // both, and a query on an empty grid finds an empty range.
    m_Bounds[0] = m_Bounds[1] = kClearedMin;
    m_Bounds[2] = m_Bounds[3] = kClearedMax;
}

void NeighbourGrid::Reset(float cellSizeX, float cellSizeZ)
{
    Clear();
    // A cell size that is not a positive finite number would give no cells at all.
    m_InverseCellSize[0] = std::isfinite(cellSizeX) && cellSizeX > 0.0f ? 1.0f / cellSizeX : 1.0f;
    m_InverseCellSize[1] = std::isfinite(cellSizeZ) && cellSizeZ > 0.0f ? 1.0f / cellSizeZ : 1.0f;
}

void NeighbourGrid::GetCellSize(float& x, float& z) const
{
    x = 1.0f / m_InverseCellSize[0];
    z = 1.0f / m_InverseCellSize[1];
}

void NeighbourGrid::GetBounds(int32_t bounds[4]) const
{
    for (int i = 0; i < 4; ++i)
        bounds[i] = m_Bounds[i];
}

bool NeighbourGrid::RangeOf(const NeighbourRect& rect, const float inverse[2], CellRange& range)
{
    if (!std::isfinite(rect.minX) || !std::isfinite(rect.minZ) || !std::isfinite(rect.maxX) || !std::isfinite(rect.maxZ))
        return false;
    range.x0 = CellOf(rect.minX, inverse[0]);
    range.z0 = CellOf(rect.minZ, inverse[1]);
    range.x1 = CellOf(rect.maxX, inverse[0]);
    range.z1 = CellOf(rect.maxZ, inverse[1]);
    return true;
}

// Multiplying as unsigned makes negative cells and overflow wrap in a defined way.
int32_t NeighbourGrid::ChainOf(int32_t cellX, int32_t cellZ) const
{
    const uint32_t hash = (uint32_t(cellX) * 73856093u) ^ (uint32_t(cellZ) * 19349663u);
    return int32_t(hash & uint32_t(m_Buckets.size() - 1));
}

void NeighbourGrid::AddItem(CrowdHandle handle, const NeighbourRect& rect)
{
    CellRange range;
    if (m_Buckets.empty() || !RangeOf(rect, m_InverseCellSize, range))
        return;
    // The bounds grow before the pool is checked, so with a full pool they may include cells
    // holding no item. That costs a query some extra visits but hides nothing.
    m_Bounds[0] = range.x0 < m_Bounds[0] ? range.x0 : m_Bounds[0];
    m_Bounds[1] = range.z0 < m_Bounds[1] ? range.z0 : m_Bounds[1];
    m_Bounds[2] = range.x1 > m_Bounds[2] ? range.x1 : m_Bounds[2];
    m_Bounds[3] = range.z1 > m_Bounds[3] ? range.z1 : m_Bounds[3];
    const int32_t poolSize = int32_t(m_Pool.size());
    for (int32_t z = range.z0; z <= range.z1; ++z)
        for (int32_t x = range.x0; x <= range.x1; ++x)
        {
            // A member can end up registered in only some of its cells when the pool fills midway.
            if (m_ItemCount >= poolSize)
                return;
            const int32_t chain = ChainOf(x, z);
            Item& item = m_Pool[size_t(m_ItemCount)];
            item.handle = handle;
            item.next = m_Buckets[size_t(chain)];
            item.cellX = int16_t(x);
            item.cellZ = int16_t(z);
            // The new item becomes the chain's head, so a cell returns its latest items first.
            m_Buckets[size_t(chain)] = m_ItemCount++;
        }
}

// Appends the cell's handles after the written ones already in out and returns the new total. With
// unique set, handles found earlier are skipped, since a member covering several cells has an item
// in each.
int NeighbourGrid::WriteCell(int32_t cellX, int32_t cellZ, CrowdHandle* out, int written, int maxCount, bool unique) const
{
    for (int32_t i = m_Buckets[size_t(ChainOf(cellX, cellZ))]; i != -1 && written < maxCount; i = m_Pool[size_t(i)].next)
    {
        const Item& item = m_Pool[size_t(i)];
        if (item.cellX != cellX || item.cellZ != cellZ)
            continue;
        bool seen = false;
        for (int k = 0; unique && k < written && !seen; ++k)
            seen = out[k] == item.handle;
        if (!seen)
            out[written++] = item.handle;
    }
    return written;
}

int NeighbourGrid::QueryItems(const NeighbourRect& rect, CrowdHandle* out, int maxCount) const
{
    CellRange range;
    if (maxCount <= 0 || m_Buckets.empty() || !RangeOf(rect, m_InverseCellSize, range))
        return 0;
    const int32_t x0 = range.x0 > m_Bounds[0] ? range.x0 : m_Bounds[0];
    const int32_t z0 = range.z0 > m_Bounds[1] ? range.z0 : m_Bounds[1];
    const int32_t x1 = range.x1 < m_Bounds[2] ? range.x1 : m_Bounds[2];
    const int32_t z1 = range.z1 < m_Bounds[3] ? range.z1 : m_Bounds[3];
    if (x0 > x1 || z0 > z1)
        return 0;
    // One cell holds a member at most once per registration, so the search for duplicates is not
    // needed.
    if (x0 == x1 && z0 == z1)
        return WriteCell(x0, z0, out, 0, maxCount, false);

    // The square spiral from the centre: the cell (0, 0), then legs of 1, 1, 2, 2, 3, 3, ...
    // steps turning +x, +z, -x, -z, for n x n visits in all. Each leg is a straight run of cells,
    // so only its stretch inside the rectangle is walked.
    const int32_t cx = (x0 + x1) / 2;
    const int32_t cz = (z0 + z1) / 2;
    // The side is made odd so that the spiral reaches equally far on both sides of the centre.
    // Cells 0 to 3 have centre 1 and a side of 5, covering -1 to 3.
    const int64_t width = (int64_t(x1) - x0 + 1) | 1;
    const int64_t depth = (int64_t(z1) - z0 + 1) | 1;
    const int64_t n = width > depth ? width : depth;
    const int64_t total = n * n;
    const int64_t cellsInRange = (int64_t(x1) - x0 + 1) * (int64_t(z1) - z0 + 1);
    static constexpr int32_t kLegX[4] = {1, 0, -1, 0};
    static constexpr int32_t kLegZ[4] = {0, 1, 0, -1};

    int written = 0;
    int64_t cellsSeen = 0;
    if (cx >= x0 && cx <= x1 && cz >= z0 && cz <= z1)
    {
        written = WriteCell(cx, cz, out, written, maxCount, true);
        ++cellsSeen;
    }
    int64_t visits = 1;
    int64_t px = cx, pz = cz; // the last visited cell
    // Stops once every cell of the rectangle has been visited, even if the square is not finished.
    for (int64_t leg = 0; visits < total && written < maxCount && cellsSeen < cellsInRange; ++leg)
    {
        // Legs grow by one every second turn, and the last is cut to fit: a side of 3 has 1 + 1 +
        // 1 + 2 + 2 = 7 visits after four legs, leaving 2 for the fifth.
        const int64_t length = leg / 2 + 1 < total - visits ? leg / 2 + 1 : total - visits;
        const int32_t sx = kLegX[leg % 4], sz = kLegZ[leg % 4];
        // The steps k (1..length) of this leg that land inside the rectangle.
        int64_t kMin = 1, kMax = length;
        auto limit = [&](int64_t from, int32_t step, int64_t lo, int64_t hi) {
            // A leg running along the other axis keeps this coordinate, so it lies either wholly
            // within the limits or wholly outside, where kMax = 0 empties it.
            if (step == 0)
            {
                if (from < lo || from > hi)
                    kMax = 0;
                return;
            }
            // The first and last step inside the limits. From 5 going down with limits 0 to 3,
            // steps 2 to 5 land on cells 3 to 0.
            const int64_t a = step > 0 ? lo - from : from - hi;
            const int64_t b = step > 0 ? hi - from : from - lo;
            kMin = a > kMin ? a : kMin;
            kMax = b < kMax ? b : kMax;
        };
        limit(px, sx, x0, x1);
        limit(pz, sz, z0, z1);
        for (int64_t k = kMin; k <= kMax && written < maxCount; ++k)
        {
            written = WriteCell(int32_t(px + sx * k), int32_t(pz + sz * k), out, written, maxCount, true);
            ++cellsSeen;
        }
        // The position advances by the whole leg, including steps skipped outside the rectangle,
        // or the following legs would start from the wrong cell.
        px += sx * length;
        pz += sz * length;
        visits += length;
    }
    return written;
}

// Counts items, not distinct handles, and passes over those of other cells in the same chain.
int NeighbourGrid::GetItemCountAt(int32_t cellX, int32_t cellZ) const
{
    if (m_Buckets.empty())
        return 0;
    int count = 0;
    for (int32_t i = m_Buckets[size_t(ChainOf(cellX, cellZ))]; i != -1; i = m_Pool[size_t(i)].next)
        count += m_Pool[size_t(i)].cellX == cellX && m_Pool[size_t(i)].cellZ == cellZ;
    return count;
}
} // namespace morix
