#pragma once
// The benchmarks' peer of carving: rebuilding a flat square tile from its geometry with Recast
// 1.5.1 driven directly (heightfield, compact heightfield eroded by the agent radius, distance
// field, watershed regions, contours, polygons, detail mesh), as a run-time build does for one
// tile without obstacles. Its types never leave RecastRebuildPeer.cpp.

namespace morix::test
{
// A square of cells x cells cells of cellSize (plus a border of the agent radius in cells), two
// triangles at height 0; the polygon count of the result, -1 when a step fails.
int RebuildFlatTileWithRecast(int cells, float cellSize, float agentRadius, float agentHeight, float agentClimb);
} // namespace morix::test
