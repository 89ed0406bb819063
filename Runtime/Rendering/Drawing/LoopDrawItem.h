#pragma once
// LoopDrawItem: one material slot of one visible render node, as the built-in loop's passes
// see it. The loop turns every node of the main queue into items once per camera render and
// splits them at render queue 2500 into an opaque and a transparent list; passes copy what
// they reorder and never change the lists. Items name their node by index so the lists can be
// copied and sorted cheaply.
//
// Threads: built on the main thread; read by the pass jobs while nothing changes them.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/Rendering/Settings/TransparencySortMode.h"

namespace morix
{
class RenderNodeQueue;
class Shader;
class SharedMaterialData;
struct RenderNode;

// Effective queues up to this one are opaque; the ones above transparent.
constexpr int32_t kLastOpaqueRenderQueue = 2500;
constexpr int32_t kFirstTransparentRenderQueue = 2501;

struct LoopDrawItem
{
    // The replacement shader when there is one, else the material's.
    Shader* shader = nullptr;
    // (material instance ID & 0xFFF) << 20, plus the low 20 bits of the node's property-block
    // hash unless the material draws instanced: equal keys mean the same material and the
    // same per-renderer values.
    uint32_t materialKey = 0;
    uint32_t nodeIndex = 0;
    int16_t renderQueue = 0;
    // The node's first sub-mesh plus the material index (clamped for static batches).
    uint16_t subMeshIndex = 0;
    // The replacement sub-shader, -1 without replacement; the forward path writes its choice.
    int16_t subShaderIndex = -1;
    uint16_t materialIndex = 0;
    // Smaller is farther from the camera in every sort mode.
    float sortKey = 0.0f;
    // The negated camera-space z of the bounds centre: positive in front of the camera.
    float cameraDepth = 0.0f;
    // Sub-mesh index in the low 16 bits, the low 16 bits of the node's mesh key above.
    uint32_t batchSubKey = 0;
    // Compared unsigned: by sorting layer, then by order.
    uint32_t sortingOrder = 0;
    // The node's sorting-group word; top 20 bits all ones: none.
    uint32_t sortingGroup = 0;
};

// One entry of the cull data's sorting-group table: the group's bounds and sorting key, which
// stand in for those of every node that belongs to the group.
struct LoopSortingGroupEntry
{
    AABB bounds;
    uint32_t sortingOrder = 0;
};

// What sort keys are computed from: the camera's world-to-camera matrix and position and the
// resolved transparency sort mode and axis.
struct LoopSortParameters
{
    Matrix4x4f worldToCamera;
    Vector3f cameraPosition;
    Vector3f sortAxis;
    int32_t sortMode = kTransparencySortPerspective;

    // Mode 1: minus the squared distance (with a bias b: e = distance + b, minus e·|e|); mode 2:
    // camera-space z minus b; mode 3: minus (axis·p + b). depthOut is the camera-space z of p.
    // Any other mode writes neither output.
    void ComputeSortKeys(const Vector3f& position, float bias, float& sortKeyOut, float& depthOut) const;
};

// The sort mode a camera draws with: its own (or the project's default) with 0 resolved to 2
// for orthographic cameras and 1 otherwise.
TransparencySortMode ResolveTransparencySortMode(TransparencySortMode mode, bool orthographic);

// The replacement sub-shader a material slot draws with: 0 without a tag; else the first
// sub-shader of the replacement whose tag has the value the material overrides it with, or
// else its shader's active sub-shader has; -1 when that value is empty or nothing matches.
int32_t FindReplacementSubShader(const Shader* shader, const Shader* replacementShader, ShaderTagID replacementTag,
                                 const SharedMaterialData& material);

// The replacement shader and tag of the cull, when there is one.
struct LoopReplacement
{
    const Shader* shader = nullptr;
    ShaderTagID tag = 0;
};

// The draw jobs a pass may cut its items into, as the device runs them: its job workers in the
// graphics-jobs threading modes, else 1.
int32_t GetDeviceDrawJobCount();

// Fills one item per drawable material slot of every node (shadows-only renderers give none),
// in node and slot order, into opaque or transparent by effective queue. groups is the cull
// data's sorting-group table (may be null with groupCount 0).
void BuildLoopDrawLists(const RenderNodeQueue& queue, const LoopSortParameters& sort, const LoopReplacement& replacement,
                        const LoopSortingGroupEntry* groups, int32_t groupCount, dynamic_array<LoopDrawItem>& opaque,
                        dynamic_array<LoopDrawItem>& transparent);
} // namespace morix
