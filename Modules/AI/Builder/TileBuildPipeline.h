#pragma once
// The run-time tile build: one voxel build configuration from validated settings and the box of
// the build, the tile grid anchored at the local origin, and BuildTile, the job that turns the
// build inputs touching one tile into that tile's blob (through Recast, in RecastTileBuild.cpp)
// or into the header-only tile when the tile cannot be built.
//
// The build state is filled on the main thread (or the builder's own thread) before the tile jobs
// start; the jobs read it and job i writes tile record i only. Nothing here logs except the grid's
// refusal of a build too large to address.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Hashing/Hash128.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Modules/AI/NavMesh/Common/NavMeshBuildSettings.h"

namespace morix
{
struct MeshSharedData;

// Input shapes, as sources store them.
enum NavMeshBuildShape : uint8_t
{
    kNavMeshBuildShapeMesh = 0,
    kNavMeshBuildShapeTerrain = 1, // replaced by meshes before the tiles are built
    kNavMeshBuildShapeBox = 2,
    kNavMeshBuildShapeSphere = 3,
    kNavMeshBuildShapeCapsule = 4,
    kNavMeshBuildShapeModifierBox = 5,
};

// Area identifiers as the voxel stages hold them: 0 not walkable, 63 + area for a walkable
// voxel of that area (63 is area 0).
constexpr int kNavMeshWalkableAreaBase = 63;
// The area whose inputs are never walkable.
constexpr uint8_t kNavMeshNotWalkableArea = 1;

// The voxel build's values (Recast's configuration, in the engine's own record).
struct NavMeshBuildConfiguration
{
    int width = 0; // cells, border included
    int height = 0;
    int tileSize = 0;
    int borderSize = 0;
    float cellSize = 0.0f;
    float cellHeight = 0.0f;
    float boundsMin[3] = {0.0f, 0.0f, 0.0f};
    float boundsMax[3] = {0.0f, 0.0f, 0.0f};
    float walkableSlopeAngle = 0.0f;
    int walkableHeight = 0;
    int walkableClimb = 0;
    int walkableRadius = 0;
    int maxEdgeLength = 0;
    float maxSimplificationError = 0.0f;
    int minRegionArea = 0;
    int mergeRegionArea = 0;
    int maxVerticesPerPolygon = 0;
    float detailSampleDistance = 0.0f;
    float detailSampleMaxError = 0.0f;
};

// One build source made ready for the tile jobs: read-only while they run.
struct BuildInput
{
    Vector3f boundsMin = Vector3f(0, 0, 0);
    Vector3f boundsMax = Vector3f(0, 0, 0);
    Matrix4x4f transform = Matrix4x4f::Identity();
    uint8_t area = 0;
    uint8_t shape = 0;
    AABB meshBounds;
    MeshSharedData* meshData = nullptr; // mesh inputs: one counted reference
    Vector3f size = Vector3f(0, 0, 0);  // primitive inputs
};

struct NavMeshTileCoordinate
{
    int32_t x;
    int32_t y;
};

// A built tile: its blob and the hash of what it was built from.
struct NavMeshBuildTileRecord
{
    static constexpr bool kTriviallyRelocatable = true;
    explicit NavMeshBuildTileRecord(MemoryLabel label = kMemAI) : meshData(label) {}
    dynamic_array<uint8_t> meshData;
    Hash128 hash;
};

// The pipeline's part of a build request's state.
struct NavMeshBuildState
{
    NavMeshBuildState() : inputs(kMemAI), tileCoordinates(kMemAI), tileRecords(kMemAI), removedTiles(kMemAI) {}
    NavMeshBuildSettings settings;
    NavMeshBuildConfiguration configuration;
    dynamic_array<BuildInput> inputs;
    // The target data's placement when the inputs were prepared.
    Vector3f dataPosition = Vector3f(0, 0, 0);
    Quaternionf dataRotation = Quaternionf::identity();
    dynamic_array<NavMeshTileCoordinate> tileCoordinates;
    dynamic_array<NavMeshBuildTileRecord> tileRecords; // one per coordinate
    JobGroupHandle tileJob;
    dynamic_array<int32_t> removedTiles; // indices into the data's tile array
    std::atomic<bool> cancel{false};
};

// The configuration of a build over the local box [boxMin, boxMax] from validated settings.
void ComputeBuildConfiguration(const NavMeshBuildSettings& settings, const Vector3f& boxMin, const Vector3f& boxMax,
                               NavMeshBuildConfiguration& configuration);

// The configuration of tile (tileX, tileY), border included; false when the tile has no cells
// inside the build's cell range.
bool ComputeTileConfiguration(int tileX, int tileY, const NavMeshBuildConfiguration& build, NavMeshBuildConfiguration& tile);

// The tiles the build covers, row by row (y outer), into `tiles` (replaced). A grid of more
// tiles than the run-time mesh can address, or cells past 32-bit integers, is refused: an error
// logged, false, `tiles` unchanged.
bool ComputeTileGrid(const NavMeshBuildConfiguration& build, dynamic_array<NavMeshTileCoordinate>& tiles);

// The job of tile number `tileIndex` of the state's tile list: writes tile record tileIndex's
// blob (the built tile or the header-only tile); leaves it empty when the build was cancelled
// before the job began.
void BuildTile(NavMeshBuildState& state, uint32_t tileIndex);
// BuildTile in the job system's form, userData the state.
void BuildTileJob(void* userData, uint32_t tileIndex);

// Recast's allocations go through the memory system under "AI", 16-aligned. The first call
// installs the hooks, later calls do nothing; main thread, before the first tile job.
void InstallRecastAllocationHooks();
// The hooks themselves (for a test that counts Recast's blocks through them). They never fail on
// their own account: Recast 1.5.1 writes through some null blocks (its objects, its growing
// vectors), so only true exhaustion, which the memory system reports, gives it one.
void* AllocateForRecast(size_t size);
void FreeForRecast(void* block);

// The triangles of one input in the data's local space, vertices transformed (column-major) and
// appended to `vertices` (three floats each), corners to `triangles`: boxes, spheres and
// capsules as fixed patterns, meshes from their position channel and sub-meshes. A negative
// determinant swaps each triangle's first two corners; triangles with a corner past the vertex
// count and inputs with a non-finite transform add nothing. Any thread (reads the input only).
void AppendInputTriangles(const BuildInput& input, dynamic_array<float>& vertices, dynamic_array<int>& triangles);
} // namespace morix
