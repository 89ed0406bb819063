#pragma once
// Build requests from scripts' sources: the source record scripts pass, the inputs the tile jobs
// read without touching engine objects, and change detection. Every tile of the grid is
// fingerprinted by a 128-bit hash of everything that can change its result and compared with
// the hashes the data's tiles store, so only changed tiles are built and only vanished ones
// removed.
//
// Threads: PrepareBuildInputs on the main thread (it resolves objects); PrepareTileBuild on the
// caller's thread (main, or the builder's own); the hash and tile jobs on the job workers.

#include <cstddef>
#include <cstdint>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Modules/AI/Builder/TileBuildPipeline.h"

namespace morix
{
class NavMeshData;
struct NavMeshTileData;

// One piece of geometry to build from, in world space; scripts pass the record as it is.
struct NavMeshBuildSource
{
    Matrix4x4f transform;          // column-major
    Vector3f size;                 // full size of a primitive; zero for meshes and terrains
    int32_t shape = 0;             // NavMeshBuildShape
    int32_t area = 0;              // 0-31
    InstanceID sourceObjectID = 0; // the mesh (shape 0) or terrain data (shape 1); 0 for primitives
    InstanceID componentID = 0;    // the renderer, collider or terrain it came from; 0 for none
};
static_assert(sizeof(NavMeshBuildSource) == 92, "scripts pass build sources as 92-byte records");
static_assert(offsetof(NavMeshBuildSource, size) == 64 && offsetof(NavMeshBuildSource, shape) == 76 &&
                  offsetof(NavMeshBuildSource, area) == 80 && offsetof(NavMeshBuildSource, sourceObjectID) == 84 &&
                  offsetof(NavMeshBuildSource, componentID) == 88,
              "the build source's fields keep their order");

// The largest area index a source may carry.
constexpr int32_t kNavMeshMaxSourceArea = 31;

NavMeshBuildState* CreateBuildState();
// Waits for the state's tile jobs, releases its inputs and frees it; null does nothing.
void DestroyBuildState(NavMeshBuildState* state);

// Turns the sources into inputs (appended to the state's), recording the data's placement:
// meshes by ID with a counted reference to their geometry, terrains as the meshes the Terrain
// module makes for the part inside `buildBounds` (the data's local space), primitives with
// their size. Missing or unreadable meshes, areas above 31 and non-finite records are logged
// and skipped. Main thread.
void PrepareBuildInputs(NavMeshBuildState& state, const NavMeshBuildSource* sources, size_t count, const Vector3f& dataPosition,
                        const Quaternionf& dataRotation, const AABB& buildBounds);

// Moves the inputs into the data's local space, culls them to `buildBounds`, lays the tile grid,
// hashes every tile and keeps only the tiles to build (tileCoordinates, tileRecords with their
// hashes) and the data tiles to remove (removedTiles); starts the tile jobs without waiting
// (state.tileJob). The data's tiles are read, not changed.
void PrepareTileBuild(const NavMeshData& data, NavMeshBuildState& state, const NavMeshBuildSettings& settings, const AABB& buildBounds);
// The same over a tile array and the placement the data has now.
void PrepareTileBuild(const dynamic_array<NavMeshTileData>& dataTiles, const Vector3f& dataPosition, const Quaternionf& dataRotation,
                      NavMeshBuildState& state, const NavMeshBuildSettings& settings, const AABB& buildBounds);

// The hash of tile `tileIndex` into its record: zero when cancelled, when the tile has no cells
// or when no input overlaps it.
void ComputeTileHash(NavMeshBuildState& state, uint32_t tileIndex);
void ComputeTileHashJob(void* userData, uint32_t tileIndex);

// Releases every input's geometry reference and frees the inputs; a second call finds nothing.
void ReleaseBuildInputs(NavMeshBuildState& state);
void ReleaseBuildInputsJob(void* userData);

// The box of a primitive of full size `size` under `transform`, centred on its translation.
MinMaxAABB ComputePrimitiveBounds(const Matrix4x4f& transform, const Vector3f& size);
} // namespace morix
