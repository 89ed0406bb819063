#pragma once
// RenderNode: the per-camera, per-frame draw record built from one visible RendererCore: a
// verbatim copy of its render data block, the per-node results (layer, LOD fade, probe data,
// resolved materials) and the callbacks the render loops draw, batch and clean it up with.
// Nodes live in a RenderNodeQueue; their variable-size data (material entries, per-type draw
// records) comes from the queue's pages and is never freed node by node.
//
// A node holds one reference to the property block and one to each material entry's shared
// data; its cleanup callback and the queue's Clear release them.
//
// Threads: filled on job threads or the main thread during a build; read by the render loops.

#include <cstdint>

#include "Foundation/Math/AABB.h"
#include "Runtime/Rendering/LightingData/ProbeSamplingContext.h"
#include "Runtime/Rendering/Renderers/BatchEntry.h"
#include "Runtime/Rendering/Renderers/RendererCore.h"

namespace morix
{
class InstancingBatchState;
class RenderNodeQueue;
struct RenderNodeQueueBuildData;
struct ReflectionProbeBlendData;
struct ReflectionProbeDataSet;
struct PageAllocationCursor;
struct RenderNode;
class SharedMaterialData;

// One resolved material slot of a node.
struct RenderNodeMaterial
{
    // Holds one reference.
    SharedMaterialData* sharedData = nullptr;
    // The material's own queue; -1 uses the shader's.
    int32_t customRenderQueue = -1;
};

// What the render loops hand a batch callback with a run of nodes.
struct RenderNodeBatchContext
{
    bool allowDynamicBatching = false;
    // Set when the run is drawn with GPU instancing; null otherwise.
    InstancingBatchState* instancing = nullptr;
};

// Draws one sub-mesh of node nodeIndex for a pass that reads channelMask, on the calling
// thread's device.
using RenderNodeDrawCallback = void (*)(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex);
// Draws a run of nodes of one type that share material pass and properties.
using RenderNodeBatchDrawCallback = void (*)(const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count,
                                             const RenderNodeBatchContext& context, uint32_t channelMask);
using RenderNodeCleanupCallback = void (*)(RenderNodeQueue& queue, int32_t nodeIndex);

enum RenderNodeFlags : int32_t
{
    kRenderNodeFromMeshBuilder = 1,
    // The same bit for nodes of other builders: their batch callback draws runs of them, so the
    // loops may join them into batches.
    kRenderNodeCustomCallbacks = 1,
    kRenderNodeNotStaticBatched = 2,
    // Never joined into a batch with other nodes (drawn alone).
    kRenderNodeDoNotBatch = 8,
};

struct RenderNode
{
    RendererRenderData renderData;
    int32_t builderWord = 0;
    int32_t layer = 0;
    int32_t materialCount = 0;
    // Mesh nodes: the mesh's render index.
    int32_t geometryKey = 0;
    float lodFade = 0.0f;
    uint8_t lodMask = 0;
    int32_t reservedWord = 0;
    // Content version first; 0 without a block.
    int32_t propertyBlockSummary[2] = {};
    int16_t lightProbeProxyVolume = -1;
    uint16_t secondarySortKey = 0;
    int16_t anchorReflectionProbe = -1;
    int16_t anchorProbeImportance = -1;
    AABB probeBounds;
    RenderNodeProbeBlend lightProbeBlend;
    RenderNodeMaterial* materials = nullptr;
    // Per-type draw record (a MeshDrawSource for meshes); null when none.
    void* customData = nullptr;
    RenderNodeDrawCallback drawCallback = nullptr;
    RenderNodeDrawCallback secondDrawCallback = nullptr;
    RenderNodeBatchDrawCallback batchDrawCallback = nullptr;
    RenderNodeCleanupCallback cleanupCallback = nullptr;
    int32_t nodeFlags = 0;
    int32_t spareWord = 0;
    // 0 for renderers without a Renderer (types above 10).
    int32_t rendererInstanceID = 0;
    RendererCore* renderer = nullptr;

    // The first half of filling (clear, block copy, property block reference, identity),
    // without probes and materials.
    static void InitFromRenderer(RendererCore& renderer, RenderNode& node, float lodFade);
    // Clears both probe usages; proxy volume and anchor probe -1.
    static void DisableProbes(RenderNode& node);
    // The same for nodes that draw nothing lit (sprite masks).
    static void ClearProbeData(RenderNode& node) { DisableProbes(node); }
};

// What RendererCore::FillRenderNode receives.
struct RenderNodeFillArgs
{
    RendererCore* renderer = nullptr;
    float lodFade = 0.0f;
    // The node to write: the next free one of the array.
    int32_t nodeIndex = 0;
    // For per-node memory.
    PageAllocationCursor* cursor = nullptr;
    // The build the node belongs to, when there is one: it counts the nodes refused their page.
    RenderNodeQueueBuildData* build = nullptr;
};

// A fill refused page room for its node data: counted by the build, which logs once.
void NoteRefusedNodeData(const RenderNodeFillArgs& args);

// Takes size bytes (16-byte aligned) from the cursor, with a new page of at least 32 KB when
// the current one lacks room; null when no page could be had.
void* AllocateFromNodeCursor(PageAllocationCursor& cursor, uint32_t size);

// The node's blend of at most two reflection probes over the cull's data set, or a copy of
// defaultBlend when the node's reflection probe usage is off.
void GetRenderNodeProbeBlend(const ReflectionProbeDataSet& set, const RenderNode& node, const ReflectionProbeBlendData& defaultBlend,
                             ReflectionProbeBlendData& out);

// The non-virtual parts of filling.
void FillRenderNodeProbes(RendererCore& renderer, const RendererRenderData& data, const ProbeSamplingContext& context, RenderNode& node);
// Always succeeds: empty and unresolvable slots take the default material.
bool FillRenderNodeMaterials(RendererCore& renderer, PageAllocationCursor& cursor, RenderNode& node);
// False (references taken so far released) when a set slot cannot be resolved without
// loading.
bool FillRenderNodeMaterialsStrict(RendererCore& renderer, PageAllocationCursor& cursor, RenderNode& node);
// Drops the references a node holds (property block, material shared data).
void ReleaseRenderNodeReferences(RenderNode& node);

// What node building asks of the lighting above it: the light probe proxy volume index a
// renderer's nodes carry (-1 without the function). Installed by the lighting's start-up;
// called on job threads while the main thread changes nothing.
struct RenderNodeLightingHooks
{
    int16_t (*getProxyVolumeIndex)(const RendererCore& renderer) = nullptr;
};
RenderNodeLightingHooks& GetRenderNodeLightingHooks();
} // namespace morix
