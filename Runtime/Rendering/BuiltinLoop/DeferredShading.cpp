#include "Runtime/Rendering/BuiltinLoop/DeferredShading.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Foundation/Jobs/JobSystem.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinLoopState.h"
#include "Runtime/Rendering/BuiltinLoop/DeferredItemSort.h"
#include "Runtime/Rendering/Culling/ShadowCasterCulling.h"
#include "Runtime/Rendering/Lighting/LightProbeSampling.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"

namespace morix
{
namespace
{
constexpr uint16_t kFirstNoStaticLightmapIndex = 0xFFFE;
constexpr int32_t kDeferredShadowmaskMaxTargetsForFifth = 4;

float ProjectedExtents(const Matrix4x4f& worldToCamera, const Vector3f& extents)
{
    return std::fabs(worldToCamera.Get(2, 0)) * extents.x + std::fabs(worldToCamera.Get(2, 1)) * extents.y +
           std::fabs(worldToCamera.Get(2, 2)) * extents.z;
}

struct DeferredJobRecord
{
    DeferredShadingData* data = nullptr;
    DeferredClassifyInputs inputs;
};

void SortDeferredItemsJob(void* userData)
{
    DeferredJobRecord& record = *static_cast<DeferredJobRecord*>(userData);
    if (record.inputs.queue != nullptr)
        SortDeferredShadingItems(record.data->items, *record.inputs.queue, record.data->distanceSort);
    ReleaseDeferredShadingData(record.data, nullptr);
    MORIX_DELETE(&record, kMemTempJobAlloc);
}

void ClassifyDeferredItemsJob(void* userData)
{
    DeferredJobRecord& record = *static_cast<DeferredJobRecord*>(userData);
    ClassifyDeferredItems(*record.data, record.inputs);
    ReleaseDeferredShadingData(record.data, nullptr);
    MORIX_DELETE(&record, kMemTempJobAlloc);
}

DeferredJobRecord* MakeJobRecord(DeferredShadingData& data, const DeferredClassifyInputs& inputs)
{
    data.AddRef();
    auto* record = MORIX_NEW(DeferredJobRecord, kMemTempJobAlloc);
    record->data = &data;
    record->inputs = inputs;
    return record;
}
} // namespace

DeferredShadingData::DeferredShadingData() { label = kMemTempJobAlloc; }

DeferredShadingData::~DeferredShadingData() { ReleaseBuiltinLoopStateReference(state); }

PassJobContext::PassJobContext(const ShaderPassContext& context, BuiltinLoopState* loopState) : state(loopState)
{
    label = kMemTempJobAlloc;
    passContext.CopyFrom(context);
    passContext.stateWord = 0;
    if (state != nullptr)
        state->AddRef();
}

PassJobContext::~PassJobContext() { Finish(); }

void PassJobContext::Finish()
{
    BuiltinLoopState* held = state;
    state = nullptr;
    ReleaseBuiltinLoopStateReference(held);
}

DeferredShadingData* CreateDeferredShadingData(BuiltinLoopState* state, const dynamic_array<LoopDrawItem>& opaque,
                                               dynamic_array<LoopDrawItem>* leftovers, uint8_t flags)
{
    auto* data = MORIX_NEW(DeferredShadingData, kMemTempJobAlloc);
    data->state = state;
    if (state != nullptr)
        state->AddRef();
    data->items.reserve(opaque.size());
    data->items.assign(opaque.data(), opaque.data() + opaque.size());
    data->itemOrder.resize_uninitialized(opaque.size());
    for (size_t i = 0; i < opaque.size(); ++i)
        data->itemOrder[i] = static_cast<int32_t>(i);
    data->leftovers = leftovers;
    data->flags = flags;
    return data;
}

void ReleaseDeferredShadingData(DeferredShadingData* data, GfxDevice* device)
{
    if (data == nullptr)
        return;
    if (device != nullptr)
    {
        device->ReleaseSharedObject(data);
        return;
    }
    if (data->referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        MORIX_DELETE(data, kMemTempJobAlloc);
}

PassJobContext* CreatePassJobContext(const ShaderPassContext& context, BuiltinLoopState* state)
{
    return MORIX_NEW(PassJobContext, kMemTempJobAlloc, context, state);
}

void ReleasePassJobContext(PassJobContext* context, GfxDevice* device)
{
    (void)device; // The device runs the after-run hook itself; the record goes with its last reference.
    if (context != nullptr)
        context->Release();
}

bool DeferredDynamicBatchingAllowed(bool buildEnablesDynamicBatching, int32_t threadingMode)
{
    return buildEnablesDynamicBatching && threadingMode != kGfxThreadingModeLegacyJobs && threadingMode != kGfxThreadingModeNativeJobs;
}

bool DeferredDistanceSort(int32_t opaqueSortMode, bool deviceNoDistanceSort)
{
    return opaqueSortMode == 1 || (opaqueSortMode == 0 && !deviceNoDistanceSort);
}

int32_t DeferredShadowmaskModeFor(bool lightsUseShadowmask, int32_t maxRenderTargets)
{
    if (!lightsUseShadowmask)
        return kDeferredShadowmaskNone;
    return maxRenderTargets <= kDeferredShadowmaskMaxTargetsForFifth ? kDeferredShadowmaskForward : kDeferredShadowmaskTarget;
}

bool DeferredItemLess::operator()(const LoopDrawItem& a, const LoopDrawItem& b) const
{
    // The legacy path orders its opaque items by the same rules (with one more tie-break that
    // only immediate-draw nodes set).
    const LegacyDeferredSortState state{distanceSort, queue};
    return CompareLegacyDeferredItems(state, a, b);
}

void SortDeferredShadingItems(dynamic_array<LoopDrawItem>& items, const RenderNodeQueue& queue, bool distanceSort)
{
    SortDeferredItems(items.data(), items.data() + items.size(), DeferredItemLess{&queue, distanceSort});
}

int32_t DeferredSubShaderIndex(const LoopDrawItem& item)
{
    if (item.subShaderIndex >= 0)
        return item.subShaderIndex;
    const ShaderRuntime* runtime = item.shader != nullptr ? item.shader->GetRuntime() : nullptr;
    return runtime != nullptr ? runtime->GetRenderPathSlot(kShaderRenderPathDeferred) : -1;
}

void ClassifyDeferredItems(DeferredShadingData& data, const DeferredClassifyInputs& inputs)
{
    const size_t count = data.items.size();
    if (data.leftovers != nullptr)
        data.leftovers->reserve(data.leftovers->size() + count);
    data.forwardReceivers = false;
    data.fallbackFlags.resize_initialized(count, 0);
    std::fill(data.fallbackFlags.begin(), data.fallbackFlags.end(), uint8_t(0));
    uint32_t usedLayers = 0;
    const float s = inputs.shadowDistance;
    for (size_t position = 0; position < data.itemOrder.size(); ++position)
    {
        const int32_t index = data.itemOrder[position];
        if (index < 0 || static_cast<size_t>(index) >= count || inputs.queue == nullptr)
            continue;
        const LoopDrawItem& item = data.items[static_cast<size_t>(index)];
        const RenderNode& node = inputs.queue->GetNode(static_cast<int32_t>(item.nodeIndex));
        const int32_t subShader = DeferredSubShaderIndex(item);
        const AABB& bounds = node.renderData.worldAABB;
        const bool beyond = item.cameraDepth > s && item.cameraDepth > s + ProjectedExtents(inputs.worldToCamera, bounds.GetExtent());
        const bool receiver = !beyond && node.renderData.GetReceiveShadows();
        if (receiver)
        {
            data.receiverBounds.Grow(bounds);
            if (subShader < 0)
                data.forwardReceivers = true;
        }
        if (subShader < 0)
        {
            if (data.leftovers != nullptr)
                data.leftovers->push_back(item);
            continue;
        }
        const uint16_t staticLightmap = node.renderData.lightmapIndex[0];
        const int32_t mode = GetNodeLightingMode(data.probes, node);
        const bool lightmapped = staticLightmap < kFirstNoStaticLightmapIndex;
        const bool forward = (staticLightmap != kLightmapIndexNone && inputs.shadowmaskMode == kDeferredShadowmaskForward) ||
                             ((mode > kNodeLightingAmbient || lightmapped) && inputs.mainLightBakeKindMixed);
        if (forward)
        {
            if (receiver)
            {
                data.receiverBounds.Grow(bounds);
                data.forwardReceivers = true;
            }
            if (data.leftovers != nullptr)
                data.leftovers->push_back(item);
            data.fallbackFlags[static_cast<size_t>(index)] |= kDeferredItemForwardFallback;
            continue;
        }
        if (node.layer >= 0 && node.layer < 32)
            usedLayers |= 1u << node.layer;
    }
    data.layers = BuildLightLayerStencilMap(static_cast<int32_t>(usedLayers & static_cast<uint32_t>(inputs.lightExcludedLayers)));
}

void ScheduleDeferredSortAndClassify(DeferredShadingData& data, const DeferredClassifyInputs& inputs)
{
    data.lightExcludedLayers = inputs.lightExcludedLayers;
    if (GetJobQueue() == nullptr)
    {
        SortDeferredItemsJob(MakeJobRecord(data, inputs));
        ClassifyDeferredItemsJob(MakeJobRecord(data, inputs));
        return;
    }
    data.sortJob.Submit(&SortDeferredItemsJob, MakeJobRecord(data, inputs), kJobFlagStartAtOnce);
    data.classifyJob.SubmitAfter(&ClassifyDeferredItemsJob, MakeJobRecord(data, inputs), data.sortJob, kJobFlagStartAtOnce);
    // The classification depends on the sort: its handle is all the driver waits on.
    data.sortJob.Clear();
}

void WaitForDeferredClassification(DeferredShadingData& data)
{
    SyncJobGroup(data.classifyJob);
    SyncJobGroup(data.sortJob);
}

int32_t GBufferStencilValue(uint16_t staticLightmapIndex, int32_t lightingMode, int32_t layer, const LightLayerStencilMap& map,
                            int32_t baseValue)
{
    int32_t value = kDeferredStencilDrawn;
    if (lightingMode <= kNodeLightingAmbient && staticLightmapIndex >= kFirstNoStaticLightmapIndex)
        value |= kDeferredStencilMixedLit;
    const int32_t bit = map.LayerBit(layer);
    if (bit > 0)
        value |= bit;
    return value | baseValue;
}

void SplitGBufferRanges(int32_t itemCount, int32_t jobCount, int32_t minItemsPerJob, dynamic_array<DeferredItemRange>& ranges)
{
    ranges.clear();
    if (itemCount <= 0)
    {
        ranges.push_back(DeferredItemRange{});
        return;
    }
    const int32_t jobs = std::max(jobCount, 1);
    const int32_t length = std::max(itemCount / jobs + 1, std::max(minItemsPerJob, 1));
    for (int32_t first = 0; first < itemCount; first += length)
        ranges.push_back(DeferredItemRange{static_cast<uint32_t>(first), static_cast<uint32_t>(std::min(first + length, itemCount))});
}

Vector4f DeferredShadowFadeVector(float cameraFar, float shadowDistance, float fadeDistance)
{
    // Strength 1: x is 0. A distance of 0 or less gives the vector of no fade, never the
    // infinities of 1 / (0.2 d).
    Vector4f fade;
    CalculateLightShadowFade(cameraFar, fade, 1.0f, shadowDistance, fadeDistance);
    return fade;
}
} // namespace morix
