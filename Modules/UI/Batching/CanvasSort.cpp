/*
 * Depths are assigned in hierarchy order, the keys are sorted, and the elements are copied out
 * through the sorted indices. The depth pass depends on input order, because a flat element is
 * tested only against those already entered in the grid. CellRange picks the cells to search,
 * Overlaps filters their entries, and CompareElementsForBatching decides between sharing a depth
 * and going one above. The grid and keys live for one call, so calls share no state.
 */
#include "Modules/UI/Batching/CanvasSort.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "Foundation/Memory/LabelledAllocator.h"

namespace morix
{
namespace
{
// More cells than this for one element make it a barrier.
constexpr double kMaxCellsPerElement = double(1 << 20);

struct CellEntry
{
    int32_t index;
    // Relative to the current section; sectionBase is added only in the sort key.
    int32_t depth;
};

struct Cell
{
    // Parallel arrays: entries[e] and rects[e] describe one element, with its packedA in rects, so
    // both must be pushed together.
    dynamic_array<CellEntry> entries{kMemTempAlloc};
    dynamic_array<Vector4f> rects{kMemTempAlloc};
};

using CellKey = std::pair<int64_t, int64_t>;
using OverlapGrid = std::map<CellKey, Cell, std::less<CellKey>, LabelledAllocator<std::pair<const CellKey, Cell>, kMemTempAlloc>>;

// Strict overlap through the packed forms: every component of P.A below Q.B's.
bool Overlaps(const Vector4f& a, const Vector4f& b)
{
    // With x ranges 0..10 and 10..20, the z test is -10 < -10, which fails, so touching edges do
    // not count.
    return a.x < b.x && a.y < b.y && a.z < b.z && a.w < b.w;
}

// The element's cell range, in 64 bits; false when it is not finite or too large.
bool CellRange(const RenderElement& element, double cell, int64_t& x0, int64_t& x1, int64_t& y0, int64_t& y1)
{
    const double minX = element.packedA.x;
    const double minY = element.packedA.y;
    const double maxX = element.packedB.x;
    const double maxY = element.packedB.y;
    const double fx0 = std::floor(minX / cell);
    // The ceil minus 1 leaves out a cell that is only touched: with cell 120, x from 0 to 240
    // gives cells 0 to 1. A zero-width element on a cell border gets an empty range.
    const double fx1 = std::ceil(maxX / cell) - 1.0;
    const double fy0 = std::floor(minY / cell);
    const double fy1 = std::ceil(maxY / cell) - 1.0;
    // Must come before the span test, whose comparisons are false for NaN and would let it
    // through.
    if (!std::isfinite(fx0) || !std::isfinite(fx1) || !std::isfinite(fy0) || !std::isfinite(fy1))
        return false;
    const double spanX = fx1 >= fx0 ? fx1 - fx0 + 1.0 : 0.0;
    const double spanY = fy1 >= fy0 ? fy1 - fy0 + 1.0 : 0.0;
    // Computed in doubles, so huge spans cannot overflow; the 4e18 bound keeps the casts below
    // within int64_t.
    if (spanX * spanY > kMaxCellsPerElement || std::fabs(fx0) > 4e18 || std::fabs(fx1) > 4e18 || std::fabs(fy0) > 4e18 ||
        std::fabs(fy1) > 4e18)
        return false;
    x0 = static_cast<int64_t>(fx0);
    x1 = static_cast<int64_t>(fx1);
    y0 = static_cast<int64_t>(fy0);
    y1 = static_cast<int64_t>(fy1);
    return true;
}
} // namespace

bool ClipRectsEqual(const Vector4f& a, const Vector4f& b)
{
    // The tolerance is absolute: near 1000, neighbouring floats are about 6e-5 apart, so there
    // only identical values pass. NaN never compares equal.
    return std::fabs(a.x - b.x) <= 1e-6f && std::fabs(a.y - b.y) <= 1e-6f && std::fabs(a.z - b.z) <= 1e-6f && std::fabs(a.w - b.w) <= 1e-6f;
}

int32_t CompareElementsForBatching(const RenderElement& a, const RenderElement& b)
{
    if (!b.flat)
        return 1;
    if (b.nestedCanvas)
        return 2;
    if (a.materialID != b.materialID)
        return 4;
    if (a.rectClipping != b.rectClipping)
        return 8;
    if (a.textureID != b.textureID)
        return 16;
    if (a.alpha8 != b.alpha8)
        return 32;
    // The flags are equal by now, so a's flag speaks for both.
    if (a.rectClipping && !ClipRectsEqual(a.clipRect, b.clipRect))
        return 64;
    return 0;
}

void AssignElementDepths(const RenderElement* elements, size_t count, int32_t cellSize, ElementSortKey* keys)
{
    OverlapGrid grid;
    int32_t sectionBase = 0;
    int32_t highest = 0;
    bool inBarrierRun = false;
    const double cell = double(std::max(cellSize, 1));
    for (size_t i = 0; i < count; ++i)
    {
        const RenderElement& element = elements[i];
        ElementSortKey& key = keys[i];
        key.index = static_cast<int32_t>(i);
        key.materialID = element.materialID;
        key.textureID = static_cast<uint32_t>(element.textureID);
        int64_t x0 = 0;
        int64_t x1 = -1;
        int64_t y0 = 0;
        int64_t y1 = -1;
        // CellRange runs last and only for flat, non-nested elements; its failure also makes a
        // barrier.
        const bool barrier = !element.flat || element.nestedCanvas || !CellRange(element, cell, x0, x1, y0, y1);
        if (barrier)
        {
            // No other element gets this depth, so the zeroed IDs below cannot affect the order.
            highest += 1;
            key.depth = highest;
            key.materialID = 0;
            key.textureID = 0;
            inBarrierRun = true;
            continue;
        }
        if (inBarrierRun)
        {
            // A run of barriers followed by a flat element: a new section above them.
            grid.clear();
            // With highest at 3, two barriers take 4 and 5 and the next flat element starts at 6.
            sectionBase = highest + 1;
            highest = sectionBase;
            inBarrierRun = false;
        }
        int32_t depth = 0;
        for (int64_t x = x0; x <= x1; ++x)
        {
            for (int64_t y = y0; y <= y1; ++y)
            {
                Cell& entry = grid[CellKey(x, y)];
                int32_t top = -1;
                for (size_t e = 0; e < entry.entries.size(); ++e)
                    if (Overlaps(entry.rects[e], element.packedB))
                        top = std::max(top, entry.entries[e].depth);
                // Sharing the top depth requires batching with every overlapped element at it, as
                // one mismatch could be drawn after this element.
                bool joins = top >= 0;
                for (size_t e = 0; e < entry.entries.size() && joins; ++e)
                {
                    const CellEntry& other = entry.entries[e];
                    if (other.depth == top && Overlaps(entry.rects[e], element.packedB) &&
                        CompareElementsForBatching(elements[other.index], element) != 0)
                        joins = false;
                }
                // The strictest cell wins: a joinable top of 2 gives 2, a mismatched one gives 3,
                // so the depth is 3.
                depth = std::max(depth, joins ? top : top + 1);
            }
        }
        // A second pass, because the depth is final only once all cells have been searched.
        for (int64_t x = x0; x <= x1; ++x)
        {
            for (int64_t y = y0; y <= y1; ++y)
            {
                Cell& entry = grid[CellKey(x, y)];
                entry.entries.push_back(CellEntry{static_cast<int32_t>(i), depth});
                entry.rects.push_back(element.packedA);
            }
        }
        key.depth = sectionBase + depth;
        highest = std::max(highest, key.depth);
    }
}

bool ElementSortKeyLess(const ElementSortKey& a, const ElementSortKey& b)
{
    if (a.depth != b.depth)
        return a.depth < b.depth;
    if (a.materialID != b.materialID)
        return a.materialID < b.materialID;
    if (a.textureID != b.textureID)
        return a.textureID < b.textureID;
    // The index makes the order total, so std::sort, which is not stable, still gives one fixed
    // result.
    return a.index < b.index;
}

void SortRenderElements(const RenderElement* elements, size_t count, RenderElement* sorted, int32_t cellSize)
{
    dynamic_array<ElementSortKey> keys(kMemTempAlloc);
    keys.resize(count);
    AssignElementDepths(elements, count, cellSize, keys.data());
    std::sort(keys.begin(), keys.end(), &ElementSortKeyLess);
    // Reads elements while writing sorted, so the two arrays must not overlap.
    for (size_t i = 0; i < count; ++i)
        sorted[i] = elements[static_cast<size_t>(keys[i].index)];
}
} // namespace morix
