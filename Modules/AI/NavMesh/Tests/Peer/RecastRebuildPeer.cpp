/*
 * Builds navigation polygons with Recast over a flat square of two triangles and answers how many
 * came out. Later steps read what earlier ones wrote, so the first failure ends the chain with the
 * count still -1. The five Recast objects are freed at the end on both outcomes.
 */
#include "Modules/AI/NavMesh/Tests/Peer/RecastRebuildPeer.h"

#include <Recast.h>

#include <cmath>

namespace morix::test
{
int RebuildFlatTileWithRecast(int cells, float cellSize, float agentRadius, float agentHeight, float agentClimb)
{
    const float cellHeight = 0.1f;
    const int radius = int(std::ceil(agentRadius / cellSize));
    // The radius rounds up to whole cells and three more are added: radius 0.5 with cells of 0.2
    // gives 3, so the border is 6 cells and the geometry reaches 1.2 beyond the square on each
    // side.
    const int border = radius + 3;
    const float size = float(cells) * cellSize, pad = float(border) * cellSize;
    const float verts[12] = {-pad, 0, -pad, -pad, 0, size + pad, size + pad, 0, size + pad, size + pad, 0, -pad};
    const int tris[6] = {0, 1, 2, 0, 2, 3};
    unsigned char areas[2] = {RC_WALKABLE_AREA, RC_WALKABLE_AREA};
    const float bmin[3] = {-pad, -1.0f, -pad}, bmax[3] = {size + pad, 1.0f, size + pad};
    const int width = cells + 2 * border;
    const int walkableHeight = int(std::ceil(agentHeight / cellHeight));
    const int walkableClimb = int(std::floor(agentClimb / cellHeight));

    rcContext context(false);
    rcHeightfield* solid = rcAllocHeightfield();
    rcCompactHeightfield* compact = rcAllocCompactHeightfield();
    rcContourSet* contours = rcAllocContourSet();
    rcPolyMesh* mesh = rcAllocPolyMesh();
    rcPolyMeshDetail* detail = rcAllocPolyMeshDetail();
    int polygons = -1;
    if (solid != nullptr && compact != nullptr && contours != nullptr && mesh != nullptr && detail != nullptr &&
        rcCreateHeightfield(&context, *solid, width, width, bmin, bmax, cellSize, cellHeight) &&
        rcRasterizeTriangles(&context, verts, 4, tris, areas, 2, *solid, walkableClimb))
    {
        rcFilterLowHangingWalkableObstacles(&context, walkableClimb, *solid);
        rcFilterLedgeSpans(&context, walkableHeight, walkableClimb, *solid);
        rcFilterWalkableLowHeightSpans(&context, walkableHeight, *solid);
        // Erosion must come before the distance field, so that regions grow only where the agent's
        // centre fits. The border width keeps the rim out of the regions, and so out of the
        // polygon count.
        if (rcBuildCompactHeightfield(&context, walkableHeight, walkableClimb, *solid, *compact) &&
            rcErodeWalkableArea(&context, radius, *compact) && rcBuildDistanceField(&context, *compact) &&
            rcBuildRegions(&context, *compact, border, 8, 20) && rcBuildContours(&context, *compact, 1.3f, 12, *contours) &&
            rcBuildPolyMesh(&context, *contours, 6, *mesh) && rcBuildPolyMeshDetail(&context, *mesh, *compact, cellSize * 6, 1.0f, *detail))
            polygons = mesh->npolys;
    }
    rcFreePolyMeshDetail(detail);
    rcFreePolyMesh(mesh);
    rcFreeContourSet(contours);
    rcFreeCompactHeightfield(compact);
    rcFreeHeightField(solid);
    return polygons;
}
} // namespace morix::test
