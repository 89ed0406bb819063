/*
 * Turns validated build settings and a local box into voxel build values, lays a grid of tiles
 * over that box and derives the clipped, bordered values of a single tile.
 * ComputeBuildConfiguration comes first; its result feeds both ComputeTileGrid, which lists tile
 * coordinates, and ComputeTileConfiguration, which is asked about one coordinate at a time. Those
 * two share BuildCellRange, so they agree on the whole cells the box covers. Nothing is kept
 * between calls.
 */
#include "Modules/AI/Builder/TileBuildPipeline.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Logging/Log.h"
#include "Foundation/Utilities/TestFaults.h"
#include "Modules/AI/NavMesh/Common/NavMeshTypes.h"

namespace morix
{
namespace
{
// Recast's spans hold 13-bit heights: the vertical extent must stay within 8190 cells of the
// heightfield, or geometry above it would be clipped.
constexpr float kMaxVerticalCells = 8190.0f;
constexpr float kVerticalCellsDivisor = 8191.0f;

// ⌈value⌉ compared in floats, so that no conversion overflows.
bool CeilExceeds(float value, float limit) { return std::ceil(value) > limit; }

// Saturates where a plain cast would be undefined: NaN fails the first comparison and gives 0.
// Floats just below 2^31 are 128 apart, so 2147483520 is the last one that fits; it and everything
// above give INT32_MAX.
int TruncateToInt(float value)
{
    if (!(value > -2147483520.0f))
        return value != value ? 0 : INT32_MIN;
    if (value >= 2147483520.0f)
        return INT32_MAX;
    return int(value);
}

struct CellRange
{
    int64_t x0, z0, x1, z1;
};

// Whole cells touched by the box, x1 and z1 exclusive: the minimum rounds down and the maximum up.
// With cells of 0.5, an x extent of -1.2 to 3.1 scales to -2.4 to 6.2 and gives cells -3 to 7.
CellRange BuildCellRange(const NavMeshBuildConfiguration& build)
{
    const float inverse = 1.0f / build.cellSize;
    return {int64_t(std::floor(double(build.boundsMin[0] * inverse))), int64_t(std::floor(double(build.boundsMin[2] * inverse))),
            int64_t(std::ceil(double(build.boundsMax[0] * inverse))), int64_t(std::ceil(double(build.boundsMax[2] * inverse)))};
}
} // namespace

void ComputeBuildConfiguration(const NavMeshBuildSettings& settings, const Vector3f& boxMin, const Vector3f& boxMax,
                               NavMeshBuildConfiguration& c)
{
    c = NavMeshBuildConfiguration();
    c.cellSize = std::max(settings.cellSize, 0.01f);
    c.boundsMin[0] = boxMin.x;
    c.boundsMin[1] = boxMin.y;
    c.boundsMin[2] = boxMin.z;
    c.boundsMax[0] = boxMax.x;
    c.boundsMax[1] = boxMax.y + (settings.agentHeight + 0.1f);
    c.boundsMax[2] = boxMax.z;
    float ch = c.cellSize / 2.0f;
    const float agentExtent = settings.agentHeight + settings.agentClimb;
    // Keeps agent height plus climb within 255 cells by making cells taller. Cell size 0.01 gives
    // ch 0.005; height 2 and climb 0.4 would need 480 cells, so ch becomes 2.4 / 255, and the
    // agent is then 212 cells high with a climb of 43.
    if (CeilExceeds(agentExtent / ch, 255.0f))
        ch = agentExtent / 255.0f;
    // The heightfield's own extent, raised corner included.
    const float vertical = c.boundsMax[1] - c.boundsMin[1];
    if (CeilExceeds(vertical / ch, kMaxVerticalCells))
        ch = vertical / kVerticalCellsDivisor;
    c.cellHeight = ch;
    c.walkableSlopeAngle = std::min(std::max(settings.agentSlope, 0.1f), 90.0f);
    c.walkableHeight = TruncateToInt(std::floor(settings.agentHeight / ch));
    c.walkableClimb = TruncateToInt(std::ceil(settings.agentClimb / ch));
    // Height rounds down and climb rounds up, so they can meet: at ch 0.25, height 1.1 and climb
    // 0.9 both give 4, and the climb drops to 3.
    if (c.walkableClimb >= c.walkableHeight)
        c.walkableClimb = std::max(c.walkableHeight - 1, 0);
    // The small subtraction keeps a ratio barely above a whole number from costing an extra cell:
    // at cell size 0.25, a ratio of 2.001 still gives 2.
    c.walkableRadius = std::max(0, TruncateToInt(std::ceil(settings.agentRadius / c.cellSize - 0.01f * c.cellSize)));
    if (TestFaultTakesEffect(kTestFaultNavMeshWalkableRadiusZero))
        c.walkableRadius = 0;
    c.maxEdgeLength = 0;
    c.maxSimplificationError = 1.3f;
    c.minRegionArea = TruncateToInt(settings.minRegionArea / (c.cellSize * c.cellSize));
    c.mergeRegionArea = 400;
    c.maxVerticesPerPolygon = kNavMeshMaxPolygonVertices;
    c.detailSampleDistance = 6.0f * c.cellSize;
    c.detailSampleMaxError = ch;
    c.tileSize = settings.tileSize;
    // Must follow the last change to walkableRadius. A radius of 2 gives a border of 5, and a tile
    // size of 256 a width of 266.
    c.borderSize = c.walkableRadius + 3;
    c.width = c.height = c.tileSize + 2 * c.borderSize;
}

bool ComputeTileConfiguration(int tileX, int tileY, const NavMeshBuildConfiguration& build, NavMeshBuildConfiguration& tile)
{
    const CellRange range = BuildCellRange(build);
    const int64_t ts = build.tileSize;
    const int64_t x0 = std::max(range.x0, int64_t(tileX) * ts), x1 = std::min(int64_t(tileX) * ts + ts, range.x1);
    const int64_t z0 = std::max(range.z0, int64_t(tileY) * ts), z1 = std::min(int64_t(tileY) * ts + ts, range.z1);
    // Also reached by tiles the grid does list: with tiles 64 wide, a box ending exactly at 64
    // puts tile 1 in the grid although it has no cell. `tile` is left untouched then.
    if (z1 <= z0 || x1 <= x0)
        return false;
    const int64_t bs = build.borderSize;
    tile = build;
    tile.width = int(x1 - x0 + 2 * bs);
    tile.height = int(z1 - z0 + 2 * bs);
    // The border is added after clipping, so it reaches past the build box at the grid's edge. The
    // vertical bounds stay those of the whole build.
    tile.boundsMin[0] = float(x0 - bs) * build.cellSize;
    tile.boundsMin[2] = float(z0 - bs) * build.cellSize;
    tile.boundsMax[0] = float(x1 + bs) * build.cellSize;
    tile.boundsMax[2] = float(z1 + bs) * build.cellSize;
    return true;
}

bool ComputeTileGrid(const NavMeshBuildConfiguration& build, dynamic_array<NavMeshTileCoordinate>& tiles)
{
    const float width = float(build.tileSize) * build.cellSize;
    const double tx0 = std::floor(double(build.boundsMin[0] / width)), tx1 = std::floor(double(build.boundsMax[0] / width));
    const double ty0 = std::floor(double(build.boundsMin[2] / width)), ty1 = std::floor(double(build.boundsMax[2] / width));
    const CellRange range = BuildCellRange(build);
    const double limit = double(INT32_MAX) - 2.0 * double(build.tileSize + build.borderSize);
    // Both ends are inclusive, and doubles keep the product from overflowing. With tiles 64 wide,
    // an extent of -10 to 70 covers tiles -1 to 1, three in all. A NaN count fails the `>= 1.0`
    // test below.
    const double count = (tx1 - tx0 + 1.0) * (ty1 - ty0 + 1.0);
    const bool cellsFit = std::fabs(double(range.x0)) < limit && std::fabs(double(range.x1)) < limit &&
                          std::fabs(double(range.z0)) < limit && std::fabs(double(range.z1)) < limit;
    if (!(count >= 1.0) || count > double(kPolygonRefTileMask) || !cellsFit || build.tileSize <= 0)
    {
        MORIX_LOG_ERROR("RuntimeNavMeshBuilder: the build bounds cover more tiles than a navigation mesh can hold; nothing is built.");
        return false;
    }
    tiles.clear();
    tiles.reserve(size_t(count));
    for (int64_t y = int64_t(ty0); y <= int64_t(ty1); ++y)
        for (int64_t x = int64_t(tx0); x <= int64_t(tx1); ++x)
            tiles.push_back({int32_t(x), int32_t(y)});
    return true;
}
} // namespace morix
