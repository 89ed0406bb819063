#pragma once
// The DrawRenderers command of a scriptable render context: the visible renderers of one
// scriptable cull, drawn with the shader passes the pipeline names, filtered by render queue
// range and layer mask, sorted as the settings ask, with per-object data, an override material
// and render-state overrides. Three phases:
//
//     DrawRenderersJob* job = PrepareDrawRenderers(record, &batcher);  // at submit: build job
//     ...                                                              // other preparation
//     ExecuteDrawRenderers(job);       // at the command: draws, drops the context's reference
//     FinishDrawRenderers(record);     // after all commands
//
// The records below share their byte layout with the managed values they are copied from.
//
// Threads: preparation and execution on the main thread; the build job runs on a worker and
// is waited for before the draws; the job record is reference counted and freed by its last
// holder on whichever thread that is.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Base/RenderStateBlock.h"
#include "Runtime/Rendering/Renderers/SortingGroupManager.h"

namespace morix
{
class GfxDevice;
class JobBatcher;
class RenderNodeQueue;
class Shader;
class ShaderPass;
class SharedMaterialData;
struct CullRenderData;
struct CullResults;
struct RenderNode;

constexpr int kDrawRendererPassNameCount = 16;

// sortFlags bits.
enum DrawRendererSortFlags : int32_t
{
    kDrawSortSortingLayer = 1,
    kDrawSortRenderQueue = 2,
    kDrawSortBackToFront = 4,
    kDrawSortCoarseFrontToBack = 8,
    kDrawSortStateChanges = 16,
    kDrawSortIntermediateOrder = 32,
};

// perObjectData bits.
enum DrawRendererPerObjectData : int32_t
{
    kPerObjectLightProbe = 1,
    kPerObjectReflectionProbes = 2,
    kPerObjectLightProbeProxyVolume = 4,
    kPerObjectLightmaps = 8,
    kPerObjectLightIndices = 16,
    kPerObjectMotionVectors = 32,
    kPerObjectLightIndices8 = 64,
};

// flags bits.
enum DrawRendererFlags : int32_t
{
    kDrawRendererDynamicBatching = 1,
    kDrawRendererInstancing = 2,
};

// The managed "DrawRendererSettings" value (292 bytes).
struct DrawRendererSettings
{
    Matrix4x4f worldToCamera = Matrix4x4f::identity;
    Vector3f cameraPosition = Vector3f(0.0f, 0.0f, 0.0f);
    int32_t sortFlags = 0;
    // Non-zero: sort by view-space depth; zero: by negated squared distance.
    int32_t sortOrthographic = 0;
    Matrix4x4f previousViewProjection = Matrix4x4f::identity;
    Matrix4x4f nonJitteredViewProjection = Matrix4x4f::identity;
    // Interned "LIGHTMODE" values; negative entries are unused.
    int32_t shaderPassNames[kDrawRendererPassNameCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t perObjectData = 0;
    int32_t flags = 0;
    int32_t overrideMaterial = 0;
    int32_t overridePassIndex = 0;
};

// The managed filter value (12 bytes): render queue minimum and maximum, both inclusive, and
// layer mask.
struct DrawRenderersFilter
{
    int32_t renderQueueMin = 0;
    int32_t renderQueueMax = 5000;
    uint32_t layerMask = 0xFFFFFFFFu;
};

// Bits of a state block's mask: which of its states replace the pass's.
enum DrawRenderersStateMask : int32_t
{
    kDrawStateBlend = 1,
    kDrawStateRaster = 2,
    kDrawStateDepth = 4,
    kDrawStateStencil = 8,
};

// The states of a block as script memory holds them, values in the device layer's codes
// (compare 8 always, cull 2 back, blend factors and operations as the device numbers them).
struct ScriptRenderTargetBlendState
{
    uint8_t writeMask = kGfxColorWriteAll;
    uint8_t sourceColor = kGfxBlendOne;
    uint8_t destinationColor = kGfxBlendZero;
    uint8_t sourceAlpha = kGfxBlendOne;
    uint8_t destinationAlpha = kGfxBlendZero;
    uint8_t colorOperation = kGfxBlendOpAdd;
    uint8_t alphaOperation = kGfxBlendOpAdd;
    uint8_t padding = 0;
};

struct ScriptBlendState
{
    ScriptRenderTargetBlendState renderTargets[kGfxMaxRenderTargets];
    uint8_t separateRenderTargetBlend = 0;
    uint8_t alphaToMask = 0;
    uint8_t padding[2] = {};
};

struct ScriptRasterState
{
    int32_t cullMode = kGfxCullBack;
    int32_t depthBias = 0;
    float slopeScaledDepthBias = 0.0f;
    uint8_t depthClip = 1;
    uint8_t padding[3] = {};
};

struct ScriptDepthState
{
    uint8_t depthWrite = 1;
    uint8_t depthFunction = kGfxCompareLess;
};

struct ScriptStencilFaceState
{
    uint8_t compare = kGfxCompareAlways;
    uint8_t passOperation = kGfxStencilKeep;
    uint8_t failOperation = kGfxStencilKeep;
    uint8_t depthFailOperation = kGfxStencilKeep;
};

struct ScriptStencilState
{
    uint8_t enabled = 0;
    uint8_t readMask = 255;
    uint8_t writeMask = 255;
    uint8_t padding = 0;
    ScriptStencilFaceState front;
    ScriptStencilFaceState back;
    uint8_t tail[2] = {};
};

// A render-state block as the managed value lays it out (108 bytes).
struct DrawRenderersStateBlock
{
    ScriptBlendState blendState;
    ScriptRasterState rasterState;
    ScriptDepthState depthState;
    ScriptStencilState stencilState;
    int32_t stencilReference = 0;
    int32_t mask = 0;
};

// One entry of a state map (112 bytes): key 0 is the default, any other key applies to shaders
// whose "RenderType" tag has that value.
struct DrawRenderersStateOverride
{
    uint32_t key = 0;
    DrawRenderersStateBlock block;
};

// What the context keeps of one DrawRenderers call.
struct DrawRenderersRecord
{
    explicit DrawRenderersRecord(MemoryLabel overrideLabel = kMemDynamicArray) : stateOverrides(overrideLabel) {}
    DrawRendererSettings settings;
    CullResults* cullResults = nullptr;
    DrawRenderersFilter filter;
    dynamic_array<DrawRenderersStateOverride> stateOverrides;
};

// One drawn (node, material slot, pass).
struct DrawEntry
{
    Shader* shader = nullptr;
    // Bits 0-15 the node's property-block key (0 for instanced materials), 16-23 the low byte
    // of the material's state key, 24-31 the low byte of (keyword hash XOR shader ID).
    uint32_t batchKey = 0;
    uint32_t nodeIndex = 0;
    int16_t renderQueue = 0;
    int16_t subMesh = 0;
    int16_t materialSlot = 0;
    // The node's sorting layer and order, or those of the root sorting group it belongs to,
    // so that a group sorts as one unit.
    uint32_t sortingKey = 0;
    float sortDistance = 0.0f;
    uint32_t subMeshAndMesh = 0;
    SharedMaterialData* material = nullptr;
    ShaderPass* pass = nullptr;
    int32_t passIndex = 0;
};

struct DrawJobRange
{
    int32_t start = 0;
    int32_t count = 0;
};

struct DrawRenderersJob
{
    explicit DrawRenderersJob(MemoryLabel label) : entries(label), stateOverrides(label), ranges(label), sortingGroups(label) {}
    virtual ~DrawRenderersJob();
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    std::atomic<int32_t> refCount{1};
    JobGroupHandle buildFence;
    dynamic_array<DrawEntry> entries;
    DrawRendererSettings settings;
    CullRenderData* renderData = nullptr;
    DrawRenderersFilter filter;
    dynamic_array<DrawRenderersStateOverride> stateOverrides;
    int32_t jobCount = 0;
    dynamic_array<DrawJobRange> ranges;
    SharedMaterialData* overrideMaterial = nullptr;
    int32_t overrideCustomQueue = -1;
    int32_t overridePassIndex = 0;
    // The cull's sorting-group records, copied at prepare time (the cull may be released
    // before the build job runs): a grouped node sorts by its group's key and centre.
    dynamic_array<SortingGroupRecord> sortingGroups;
};

// Null with the error "A valid CullResults must be assigned to DrawRenderers" when the record
// names no live scriptable cull; null silently when the cull has no nodes. The build job goes
// to the batcher (run at once without one or without a job queue).
DrawRenderersJob* PrepareDrawRenderers(const DrawRenderersRecord& record, JobBatcher* batcher);
// Draws the prepared entries through the calling thread's device and drops the reference.
void ExecuteDrawRenderers(DrawRenderersJob* job);
void FinishDrawRenderers(const DrawRenderersRecord& record);

// ---- Parts the tests reach.

// min(workers, clamp(ceil(nodes / 256), 1, min(16, 2 * workers + 2))).
int32_t ComputeDrawRenderersJobCount(int32_t nodeCount, int32_t workerCount);
// The build job's work: entries, sorted, and the ranges.
void BuildDrawRenderersEntries(DrawRenderersJob& job);
// Whether entry a draws before entry b under the sort flags.
bool DrawEntryLess(const DrawEntry& a, const DrawEntry& b, DrawRendererSortFlags sortFlags, const RenderNodeQueue& queue);
// The first of each key: the default override (key 0) and the one for a "RenderType" value.
const DrawRenderersStateOverride* FindStateOverride(const dynamic_array<DrawRenderersStateOverride>& overrides, uint32_t renderType);
// The device's state objects for the parts of the block its mask selects (the others stay
// null), ready to lay over a pass's own.
RenderStateBlock MakeDeviceStateBlock(GfxDevice& device, const DrawRenderersStateBlock& block);
} // namespace morix
