#pragma once
// The build settings of one navigation surface (56 bytes, stored as they are). The mesh reads
// agentTypeID, agentRadius, agentClimb, cellSize and tileSize; the builder and the stored data
// read the rest.
//
// The three bytes after the debug flags are a member of their own, zero after construction,
// after every copy and after every transfer: the tile hash covers all 56 bytes, so two equal
// records must be equal byte for byte. The transfer (version 2, no references) is defined with
// NavMeshBuildSettingsTransfer.cpp beside it for every transfer kind.

#include <cstdint>

namespace morix
{
struct NavMeshBuildDebugSettings
{
    static constexpr const char* kTypeName = "NavMeshBuildDebugSettings";

    NavMeshBuildDebugSettings() = default;
    // Copies the flags only: the padding stays zero whatever the source holds.
    NavMeshBuildDebugSettings(const NavMeshBuildDebugSettings& other) : flags(other.flags) {}
    NavMeshBuildDebugSettings& operator=(const NavMeshBuildDebugSettings& other)
    {
        flags = other.flags;
        pad[0] = pad[1] = pad[2] = 0;
        return *this;
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    uint8_t flags = 0;
    uint8_t pad[3] = {0, 0, 0};
};

struct NavMeshBuildSettings
{
    static constexpr const char* kTypeName = "NavMeshBuildSettings";
    static constexpr int kVersion = 2;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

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
