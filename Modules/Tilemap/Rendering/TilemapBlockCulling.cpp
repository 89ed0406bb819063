#include "Modules/Tilemap/Rendering/TilemapBlockCulling.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Modules/Tilemap/Tilemap.h"

namespace morix
{
namespace
{
// Parts of at most this many blocks are tested block by block.
constexpr int64_t kMostBlocksPerLeafPart = 64;
// Every split leaves one part behind: the depth of the halving of 2^33 by 2^33 blocks.
constexpr int kMostPendingParts = 160;

int64_t Count(int64_t first, int64_t last) { return last - first + 1; }

// The larger of two values, NaN when either is (a NaN rejects nothing).
double MaxOrNaN(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::numeric_limits<double>::quiet_NaN();
    return a > b ? a : b;
}
} // namespace

TilemapBlockCuller::TilemapBlockCuller(const Tilemap& tilemap, const Matrix4x4f& world, const Plane planes[kPlaneCount], int32_t chunkSizeX,
                                       int32_t chunkSizeY)
    : m_Tilemap(tilemap)
{
    m_SizeX = float(chunkSizeX);
    m_SizeY = float(chunkSizeY);
    m_HalfDepth = float(tilemap.GetSize().z) * 0.5f;
    if (std::fabs(m_HalfDepth) < 0.1f)
        m_HalfDepth = 0.1f;
    const Vector3f localHalf = tilemap.GetCellSpanLocalSize(Vector3f(m_SizeX * 0.5f, m_SizeY * 0.5f, m_HalfDepth));
    double worldHalf[3];
    for (int row = 0; row < 3; ++row)
        worldHalf[row] = std::fabs(double(world(row, 0))) * localHalf.x + std::fabs(double(world(row, 1))) * localHalf.y +
                         std::fabs(double(world(row, 2))) * localHalf.z;
    // A plane's reach of a block whose centre is world * local: alpha . local + beta.
    for (int i = 0; i < kPlaneCount; ++i)
    {
        const double normal[3] = {planes[i].normal.x, planes[i].normal.y, planes[i].normal.z};
        double beta = planes[i].distance;
        for (int row = 0; row < 3; ++row)
            beta += normal[row] * world(row, 3) + std::fabs(normal[row]) * worldHalf[row];
        for (int axis = 0; axis < 3; ++axis)
            m_Alpha[i][axis] = normal[0] * world(0, axis) + normal[1] * world(1, axis) + normal[2] * world(2, axis);
        m_Beta[i] = beta;
    }
    // World lengths of a block's sides, which choose the side a part is halved across.
    const Vector3f origin = tilemap.CellToLocalInterpolated(Vector3f(0.0f, 0.0f, 0.0f));
    const Vector3f sideX = world.MultiplyVector3(tilemap.CellToLocalInterpolated(Vector3f(m_SizeX, 0.0f, 0.0f)) - origin);
    const Vector3f sideY = world.MultiplyVector3(tilemap.CellToLocalInterpolated(Vector3f(0.0f, m_SizeY, 0.0f)) - origin);
    m_SideX = std::fabs(double(sideX.x)) + std::fabs(double(sideX.y)) + std::fabs(double(sideX.z));
    m_SideY = std::fabs(double(sideY.x)) + std::fabs(double(sideY.y)) + std::fabs(double(sideY.z));
}

Vector3f TilemapBlockCuller::BlockCentreLocal(int64_t cx, int64_t cy) const
{
    const Vector3f cell(float(cx) * m_SizeX + m_SizeX * 0.5f, float(cy) * m_SizeY + m_SizeY * 0.5f, m_HalfDepth);
    return m_Tilemap.CellToLocalInterpolated(cell);
}

double TilemapBlockCuller::Reach(int plane, const double terms[3]) const { return ((terms[0] + terms[1]) + terms[2]) + m_Beta[plane]; }

bool TilemapBlockCuller::IsBlockVisible(int64_t cx, int64_t cy) const
{
    const Vector3f local = BlockCentreLocal(cx, cy);
    for (int i = 0; i < kPlaneCount; ++i)
    {
        const double terms[3] = {m_Alpha[i][0] * local.x, m_Alpha[i][1] * local.y, m_Alpha[i][2] * local.z};
        // A NaN rejects nothing.
        if (Reach(i, terms) < 0.0)
            return false;
    }
    return true;
}

bool TilemapBlockCuller::MayHoldVisibleBlock(const TilemapBlockRect& rect) const
{
    // Every step from a block's coordinates to a plane's term is monotone in each coordinate
    // (float rounding is), so each term is largest at a corner of the rectangle, and the sum of
    // the largest terms, added as the block test adds them, bounds every block's reach.
    const Vector3f corners[4] = {BlockCentreLocal(rect.firstX, rect.firstY), BlockCentreLocal(rect.lastX, rect.firstY),
                                 BlockCentreLocal(rect.firstX, rect.lastY), BlockCentreLocal(rect.lastX, rect.lastY)};
    for (int i = 0; i < kPlaneCount; ++i)
    {
        double terms[3];
        for (int axis = 0; axis < 3; ++axis)
        {
            terms[axis] = m_Alpha[i][axis] * corners[0][axis];
            for (int corner = 1; corner < 4; ++corner)
                terms[axis] = MaxOrNaN(terms[axis], m_Alpha[i][axis] * corners[corner][axis]);
        }
        if (Reach(i, terms) < 0.0)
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
            // The part's bound first: it costs four block centres.
            ++tests;
            if (columns * rows > 4 && !MayHoldVisibleBlock(part))
                continue;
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
        const double worldX = double(columns) * m_SideX;
        const double worldY = double(rows) * m_SideY;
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
