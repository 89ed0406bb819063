#pragma once
// What a camera's node cull reads and writes: six node sources (node and AABB arrays of the
// renderable scene, of the per-frame node lists and of the terrains' trees) and, per source, a list of the visible
// node indices. Index lists are filtered in place and keep the order of their survivors.
//
// Threads: filled on the main thread; each job writes only its own range of a list.

#include <cstdint>

namespace morix
{
struct AABB;
struct RenderableSceneNode;
class OcclusionVisibility;

enum class NodeSourceKind : int32_t
{
    Static = 0,
    Dynamic = 1,
    Intermediate = 2,
    CameraIntermediate = 3,
    SpriteShape = 4,
    // The terrain module's tree nodes for the camera being culled (owned by the tree renderers).
    TerrainTrees = 5,
};
constexpr int kNodeSourceCount = 6;

struct NodeSource
{
    const AABB* bounds = nullptr;
    const RenderableSceneNode* nodes = nullptr;
    int32_t count = 0;
};

struct VisibleIndexList
{
    int32_t* indices = nullptr;
    int32_t size = 0;
    int32_t capacity = 0;
};

struct SceneCullOutput
{
    VisibleIndexList lists[kNodeSourceCount];
    // Occlusion culling was asked for and occlusion data is loaded.
    bool useOcclusion = false;
    OcclusionVisibility* occlusionVisibility = nullptr;
};
} // namespace morix
