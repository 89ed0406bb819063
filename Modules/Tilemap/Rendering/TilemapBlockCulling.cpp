#include "Modules/Tilemap/Rendering/TilemapBlockCulling.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Modules/Tilemap/Tilemap.h"

namespace morix
{
namespace
{
// Parts of at most this many blocks are tested block by block.
constexpr int64_t kMostBlocksPerLeafPart = 64;
// The float computation of a block's test errs by a few units in the last place of the
// magnitudes it goes through (2^-24 each); a part's test allows a thousand times that.
constexpr double kRelativeMargin = 1e-4;
// Every split leaves one part behind: the depth of the halving of 2^33 by 2^33 blocks.
constexpr int kMostPendingParts = 160;

double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

double AbsDot(const double a[3], const double b[3]) { return std::fabs(a[0]) * b[0] + std::fabs(a[1]) * b[1] + std::fabs(a[2]) * b[2]; }

int64_t Count(int64_t first, int64_t last) { return last - first + 1; }
} // namespace

TilemapBlockCuller::TilemapBlockCuller(const Tilemap& tilemap, const Matrix4x4f& world, const Plane planes[kPlaneCount], int32_t chunkSizeX,
                                       int32_t chunkSizeY)
    : m_Tilemap(tilemap)
    , m_World(world)
{
    PlanesToSoA(planes, kPlaneCount, m_PlanesSoA);
    for (int i = 0; i < kPlaneCount; ++i)
    {
        m_Planes[i][0] = planes[i].normal.x;
        m_Planes[i][1] = planes[i].normal.y;
        m_Planes[i][2] = planes[i].normal.z;
        m_Planes[i][3] = planes[i].distance;
    }
    m_SizeX = float(chunkSizeX);
    m_SizeY = float(chunkSizeY);
    m_HalfDepth = float(tilemap.GetSize().z) * 0.5f;
    if (std::fabs(m_HalfDepth) < 0.1f)
        m_HalfDepth = 0.1f;
    const Vector3f localHalf = tilemap.GetCellSpanLocalSize(Vector3f(m_SizeX * 0.5f, m_SizeY * 0.5f, m_HalfDepth));
    for (int row = 0; row < 3; ++row)
        m_WorldHalf[row] =
            std::fabs(world(row, 0)) * localHalf.x + std::fabs(world(row, 1)) * localHalf.y + std::fabs(world(row, 2)) * localHalf.z;

    // The cell-to-local map as an origin and three columns; a block centre's cell is
    // (cx * sx + sx / 2, cy * sy + sy / 2, h).
    const Vector3f localOrigin = tilemap.CellToLocalInterpolated(Vector3f(0.0f, 0.0f, 0.0f));
    const Vector3f columnX = tilemap.CellToLocalInterpolated(Vector3f(1.0f, 0.0f, 0.0f)) - localOrigin;
    const Vector3f columnY = tilemap.CellToLocalInterpolated(Vector3f(0.0f, 1.0f, 0.0f)) - localOrigin;
    const Vector3f columnZ = tilemap.CellToLocalInterpolated(Vector3f(0.0f, 0.0f, 1.0f)) - localOrigin;
    const double sx = m_SizeX, sy = m_SizeY, h = m_HalfDepth;
    for (int row = 0; row < 3; ++row)
    {
        double base = world(row, 3), stepX = 0.0, stepY = 0.0;
        double magnitudeBase = std::fabs(double(world(row, 3))), magnitudeX = 0.0, magnitudeY = 0.0;
        for (int axis = 0; axis < 3; ++axis)
        {
            const double w = world(row, axis);
            const double local = double(localOrigin[axis]) + columnX[axis] * sx * 0.5 + columnY[axis] * sy * 0.5 + columnZ[axis] * h;
            base += w * local;
            stepX += w * columnX[axis] * sx;
            stepY += w * columnY[axis] * sy;
            magnitudeBase += std::fabs(w) * (std::fabs(double(localOrigin[axis])) + std::fabs(columnX[axis] * sx * 0.5) +
                                             std::fabs(columnY[axis] * sy * 0.5) + std::fabs(columnZ[axis] * h));
            magnitudeX += std::fabs(w * columnX[axis] * sx);
            magnitudeY += std::fabs(w * columnY[axis] * sy);
        }
        m_Base[row] = base;
        m_StepX[row] = stepX;
        m_StepY[row] = stepY;
        m_MagnitudeBase[row] = magnitudeBase;
        m_MagnitudeX[row] = magnitudeX;
        m_MagnitudeY[row] = magnitudeY;
    }
}

bool TilemapBlockCuller::IsBlockVisible(int64_t cx, int64_t cy) const
{
    const Vector3f cell(float(cx) * m_SizeX + m_SizeX * 0.5f, float(cy) * m_SizeY + m_SizeY * 0.5f, m_HalfDepth);
    const Vector3f centre = m_World.MultiplyPoint3(m_Tilemap.CellToLocalInterpolated(cell));
    return IntersectAABBPlanesSoA(AABB(centre, m_WorldHalf), m_PlanesSoA, kPlaneCount);
}

bool TilemapBlockCuller::MayHoldVisibleBlock(const TilemapBlockRect& rect) const
{
    const double midX = (double(rect.firstX) + double(rect.lastX)) * 0.5;
    const double midY = (double(rect.firstY) + double(rect.lastY)) * 0.5;
    const double halfSpanX = (double(rect.lastX) - double(rect.firstX)) * 0.5;
    const double halfSpanY = (double(rect.lastY) - double(rect.firstY)) * 0.5;
    const double farX = std::max(std::fabs(double(rect.firstX)), std::fabs(double(rect.lastX)));
    const double farY = std::max(std::fabs(double(rect.firstY)), std::fabs(double(rect.lastY)));
    double centre[3], extent[3], magnitude[3];
    for (int row = 0; row < 3; ++row)
    {
        centre[row] = m_Base[row] + midX * m_StepX[row] + midY * m_StepY[row];
        extent[row] = double(m_WorldHalf[row]) + halfSpanX * std::fabs(m_StepX[row]) + halfSpanY * std::fabs(m_StepY[row]);
        magnitude[row] = m_MagnitudeBase[row] + farX * m_MagnitudeX[row] + farY * m_MagnitudeY[row] + double(m_WorldHalf[row]);
    }
    for (const double* plane : m_Planes)
    {
        const double reach = Dot(plane, centre) + AbsDot(plane, extent) + plane[3];
        const double margin = kRelativeMargin * (AbsDot(plane, magnitude) + std::fabs(plane[3])) + 1e-30;
        // A NaN anywhere rejects nothing, as the blocks' own test.
        if (reach + margin < 0.0)
            return false;
    }
    return true;
}

bool TilemapBlockCuller::FindExtreme(const TilemapBlockRect& range, Direction direction, int64_t seenBlock[2], uint32_t& tests) const
{
    const uint32_t budget = tests + kMostSearchTests;
    const bool alongX = direction == kLowestColumn || direction == kHighestColumn;
    const bool lowest = direction == kLowestColumn || direction == kLowestRow;
    bool found = false;
    int64_t best = 0;
    const auto improves = [&](const TilemapBlockRect& part) {
        if (!found)
            return true;
        const int64_t first = alongX ? part.firstX : part.firstY;
        const int64_t last = alongX ? part.lastX : part.lastY;
        return lowest ? first < best : last > best;
    };
    TilemapBlockRect pending[kMostPendingParts];
    int count = 0;
    pending[count++] = range;
    while (count > 0 && tests < budget)
    {
        const TilemapBlockRect part = pending[--count];
        if (!improves(part))
            continue;
        const int64_t columns = Count(part.firstX, part.lastX), rows = Count(part.firstY, part.lastY);
        if (columns <= kMostBlocksPerLeafPart && rows <= kMostBlocksPerLeafPart && columns * rows <= kMostBlocksPerLeafPart)
        {
            // Lines across the direction, from the most promising one; the first seen block
            // settles the part.
            const int64_t lines = alongX ? columns : rows, across = alongX ? rows : columns;
            for (int64_t line = 0; line < lines; ++line)
            {
                const int64_t at = lowest ? (alongX ? part.firstX : part.firstY) + line : (alongX ? part.lastX : part.lastY) - line;
                if (found && (lowest ? at >= best : at <= best))
                    break;
                bool seen = false;
                for (int64_t step = 0; step < across && !seen; ++step)
                {
                    ++tests;
                    const int64_t x = alongX ? at : part.firstX + step, y = alongX ? part.firstY + step : at;
                    seen = IsBlockVisible(x, y);
                    if (seen)
                    {
                        seenBlock[0] = x;
                        seenBlock[1] = y;
                    }
                }
                if (seen)
                {
                    best = at;
                    found = true;
                    break;
                }
            }
            continue;
        }
        ++tests;
        if (!MayHoldVisibleBlock(part))
            continue;
        // Halve the part across its longer side in the world (its longer count when the world
        // sizes give no answer); a side of one block is never halved.
        const double worldX = double(columns) * (std::fabs(m_StepX[0]) + std::fabs(m_StepX[1]) + std::fabs(m_StepX[2]));
        const double worldY = double(rows) * (std::fabs(m_StepY[0]) + std::fabs(m_StepY[1]) + std::fabs(m_StepY[2]));
        bool splitX = columns >= rows;
        if (columns == 1)
            splitX = false;
        else if (rows == 1)
            splitX = true;
        else if (worldX > worldY)
            splitX = true;
        else if (worldY > worldX)
            splitX = false;
        TilemapBlockRect low = part, high = part;
        if (splitX)
        {
            low.lastX = part.firstX + (columns / 2) - 1;
            high.firstX = low.lastX + 1;
        }
        else
        {
            low.lastY = part.firstY + (rows / 2) - 1;
            high.firstY = low.lastY + 1;
        }
        if (count + 2 > kMostPendingParts)
            continue;
        // The part nearer the extreme is taken first.
        const bool lowFirst = lowest || (splitX != alongX);
        pending[count++] = lowFirst ? high : low;
        pending[count++] = lowFirst ? low : high;
    }
    return found;
}

TilemapBlockExtremes TilemapBlockCuller::FindVisibleBlockExtremes(const TilemapBlockRect& range) const
{
    TilemapBlockExtremes result;
    uint32_t tests = 0;
    if (range.lastX < range.firstX || range.lastY < range.firstY)
    {
        m_LastSearchTests = 0;
        return result;
    }
    // One seen block has all four extremes: without a lowest column there is nothing to find.
    int64_t first[2] = {0, 0}, seen[2] = {0, 0};
    result.any = FindExtreme(range, kLowestColumn, first, tests);
    if (!result.any)
    {
        m_LastSearchTests = tests;
        return result;
    }
    // A search that ran out of tests keeps the first seen block.
    result.minX = first[0];
    result.maxX = FindExtreme(range, kHighestColumn, seen, tests) ? seen[0] : first[0];
    result.minY = FindExtreme(range, kLowestRow, seen, tests) ? seen[1] : first[1];
    result.maxY = FindExtreme(range, kHighestRow, seen, tests) ? seen[1] : first[1];
    m_LastSearchTests = tests;
    return result;
}
} // namespace morix
