#pragma once
// The build settings of one navigation surface (56 bytes, stored as they are). The mesh reads
// agentTypeID, agentRadius, agentClimb, cellSize and tileSize; the builder and the stored data
// read the rest.

#include <cstdint>

namespace morix
{
struct NavMeshBuildDebugSettings
{
    uint8_t flags = 0;
    uint8_t pad[3] = {0, 0, 0};
};

struct NavMeshBuildSettings
{
    int32_t agentTypeID = 0;
    float agentRadius = 0.5f;
    float agentHeight = 2.0f;
    float agentSlope = 45.0f;
    float agentClimb = 0.4f;
    float ledgeDropHeight = 0.0f;
    float maxJumpAcrossDistance = 0.0f;
    float minRegionArea = 2.0f;
    int32_t manualCellSize = 0;
    float cellSize = 1.0f / 6.0f;
    int32_t manualTileSize = 0;
    int32_t tileSize = 256;
    int32_t accuratePlacement = 0;
    NavMeshBuildDebugSettings debug;
};
static_assert(sizeof(NavMeshBuildSettings) == 56, "the build settings record is 56 bytes");
} // namespace morix
