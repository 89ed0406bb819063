/*
 * Draws a camera's opaque objects through the deferred path. The items are copied into a
 * reference-counted data block; one job sorts the copy and a second job, dependent on the first,
 * decides which items stay deferred and which become leftovers for forward drawing. The main
 * thread then draws the G-buffer, waits for the classification, and adds reflections and lights
 * into the light buffer before the final pass puts the result into the camera's target. Receiver
 * bounds, stencil layers and leftovers belong to the jobs until that wait. Keywords and the state
 * flag of the global pass context are shared state, set back before the driver returns from a
 * started frame. A false result tells the caller to draw everything forward.
 */
#include "Runtime/Rendering/BuiltinLoop/DeferredShading.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Logging/LogMessageOnce.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/BuiltinShaderParamNames.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureDesc.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinLoopState.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinRenderCamera.h"
#include "Runtime/Rendering/BuiltinLoop/DeferredDepthTextures.h"
#include "Runtime/Rendering/BuiltinLoop/DeferredItemSort.h"
#include "Runtime/Rendering/BuiltinLoop/DeferredLights.h"
#include "Runtime/Rendering/BuiltinLoop/DeferredReflections.h"
#include "Runtime/Rendering/BuiltinLoop/GBufferPass.h"
#include "Runtime/Rendering/BuiltinLoop/LegacyDeferredRendering.h"
#include "Runtime/Rendering/BuiltinLoop/PassStateOperations.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/ShadowCasterCulling.h"
#include "Runtime/Rendering/Lighting/LightProbeSampling.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/Lighting/VisibleLight.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"

namespace morix
{
namespace
{
// Indices 0 to 0xFFFD name a real static lightmap; the two highest 16-bit values, 0xFFFE and
// 0xFFFF, both count as having none.
constexpr uint16_t kFirstNoStaticLightmapIndex = 0xFFFE;
constexpr int32_t kDeferredShadowmaskMaxTargetsForFifth = 4;

// Half the depth a world-space box covers along the view axis, from the third row of the matrix.
// The absolute values make each axis add to the reach whichever way the camera faces: a row of (0,
// 0.6, -0.8) and extents (1, 2, 3) give 0 + 1.2 + 2.4 = 3.6.
float ProjectedExtents(const Matrix4x4f& worldToCamera, const Vector3f& extents)
{
    return std::fabs(worldToCamera.Get(2, 0)) * extents.x + std::fabs(worldToCamera.Get(2, 1)) * extents.y +
           std::fabs(worldToCamera.Get(2, 2)) * extents.z;
}

// What one job owns while it runs: a counted reference on the data and its own copy of the inputs,
// so the caller's inputs may leave scope. The queue inside the inputs is still a borrowed pointer
// and must outlive the job.
struct DeferredJobRecord
{
    DeferredShadingData* data = nullptr;
    DeferredClassifyInputs inputs;
};

void SortDeferredItemsJob(void* userData)
{
    DeferredJobRecord& record = *static_cast<DeferredJobRecord*>(userData);
    // Without a queue the items keep the order in which they were handed in.
    if (record.inputs.queue != nullptr)
        SortDeferredShadingItems(record.data->items, *record.inputs.queue, record.data->distanceSort);
    // The null device makes this drop the count directly on the worker thread. It has to come
    // before the record is deleted, since the data pointer is read from the record.
    ReleaseDeferredShadingData(record.data, nullptr);
    MORIX_DELETE(&record, kMemTempJobAlloc);
}

// Must run after the sort: it walks the item array that the sort reorders, and the fallback flags
// it writes are indexed by the sorted positions.
void ClassifyDeferredItemsJob(void* userData)
{
    DeferredJobRecord& record = *static_cast<DeferredJobRecord*>(userData);
    ClassifyDeferredItems(*record.data, record.inputs);
    ReleaseDeferredShadingData(record.data, nullptr);
    MORIX_DELETE(&record, kMemTempJobAlloc);
}

// The reference is taken here, on the scheduling thread, rather than inside the job. The data
// therefore stays alive even if the caller lets go of its own reference before the job starts.
DeferredJobRecord* MakeJobRecord(DeferredShadingData& data, const DeferredClassifyInputs& inputs)
{
    data.AddRef();
    auto* record = MORIX_NEW(DeferredJobRecord, kMemTempJobAlloc);
    record->data = &data;
    record->inputs = inputs;
    return record;
}
} // namespace

// The label names the same allocator that CreateDeferredShadingData allocates with and
// ReleaseDeferredShadingData deletes with; the three have to agree.
DeferredShadingData::DeferredShadingData() { label = kMemTempJobAlloc; }

// Gives back the two references the data gathers: the shared lightmap data from
// TakeLightmapDecodeValues, which may not have been taken, and the loop state from
// CreateDeferredShadingData.
DeferredShadingData::~DeferredShadingData()
{
    if (lightmapData != nullptr)
        lightmapData->Release();
    ReleaseBuiltinLoopStateReference(state);
}

// Works on a copy of the pass context, so later changes to the global one don't reach the passes
// that use this record. The state word starts at zero whatever the source held.
PassJobContext::PassJobContext(const ShaderPassContext& context, BuiltinLoopState* loopState) : state(loopState)
{
    label = kMemTempJobAlloc;
    passContext.CopyFrom(context);
    passContext.stateWord = 0;
    if (state != nullptr)
        state->AddRef();
}

PassJobContext::~PassJobContext() { Finish(); }

// Clears the member before releasing, so a second call, such as the destructor's after an explicit
// Finish, doesn't drop the same reference twice.
void PassJobContext::Finish()
{
    BuiltinLoopState* held = state;
    state = nullptr;
    ReleaseBuiltinLoopStateReference(held);
}

// The items are copied, so sorting leaves the caller's opaque list as it was. The leftovers list
// is borrowed instead: the classification job appends to it, so it must stay alive and untouched
// until that job is done. The caller owns the returned reference.
DeferredShadingData* CreateDeferredShadingData(BuiltinLoopState* state, const dynamic_array<LoopDrawItem>& opaque,
                                               dynamic_array<LoopDrawItem>* leftovers, DeferredShadingFlags flags)
{
    auto* data = MORIX_NEW(DeferredShadingData, kMemTempJobAlloc);
    data->state = state;
    if (state != nullptr)
        state->AddRef();
    data->items.reserve(opaque.size());
    data->items.assign(opaque.data(), opaque.data() + opaque.size());
    // The entries are uninitialized after this, so the loop has to write every one. It writes the
    // identity order 0, 1, 2 and so on, because the sort moves the items themselves and not these
    // indices.
    data->itemOrder.resize_uninitialized(opaque.size());
    for (size_t i = 0; i < opaque.size(); ++i)
        data->itemOrder[i] = static_cast<int32_t>(i);
    data->leftovers = leftovers;
    data->flags = flags;
    return data;
}

// Two ways to let go of a reference. With a device the release is handed to it; without one, as in
// the jobs, the count drops at once on the calling thread.
void ReleaseDeferredShadingData(DeferredShadingData* data, GfxDevice* device)
{
    if (data == nullptr)
        return;
    if (device != nullptr)
    {
        device->ReleaseSharedObject(data);
        return;
    }
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes the writes of other threads visible to the one that deletes.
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

// Both job-based threading modes turn dynamic batching off, even when the build enables it.
bool DeferredDynamicBatchingAllowed(bool buildEnablesDynamicBatching, GfxThreadingMode threadingMode)
{
    return buildEnablesDynamicBatching && threadingMode != kGfxThreadingModeLegacyJobs && threadingMode != kGfxThreadingModeNativeJobs;
}

// Mode 1 forces the distance sort and mode 0 leaves the choice to the device; with any other value
// there is no distance sort.
bool DeferredDistanceSort(int32_t opaqueSortMode, bool deviceHasHiddenSurfaceRemoval)
{
    return opaqueSortMode == 1 || (opaqueSortMode == 0 && !deviceHasHiddenSurfaceRemoval);
}

// The shadowmask needs a fifth G-buffer target. A device with 4 targets gets the forward mode, in
// which lightmapped items leave the deferred path; one with 8 gets the extra target.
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

// An index already chosen for the item wins; otherwise the shader's deferred slot is looked up. A
// negative result means the item can't be drawn into the G-buffer, which is also the answer for a
// missing shader or runtime.
int32_t DeferredSubShaderIndex(const LoopDrawItem& item)
{
    if (item.subShaderIndex >= 0)
        return item.subShaderIndex;
    const ShaderRuntime* runtime = item.shader != nullptr ? item.shader->GetRuntime() : nullptr;
    return runtime != nullptr ? runtime->GetRenderPathSlot(kShaderRenderPathDeferred) : -1;
}

// Sends each item one of three ways: no deferred subshader puts it into the leftovers; unsuitable
// lighting puts it into the leftovers and marks it in the fallback flags; otherwise it stays
// deferred and its layer is noted for the stencil map. Along the way it grows the bounds of the
// shadow receivers.
void ClassifyDeferredItems(DeferredShadingData& data, const DeferredClassifyInputs& inputs)
{
    const size_t count = data.items.size();
    // Room for the worst case, in which every item goes forward, so the appends below needn't grow
    // the list.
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
        // Indices outside the list are skipped, and with no queue nothing is classified at all: no
        // leftovers, no bounds and no layers.
        if (index < 0 || static_cast<size_t>(index) >= count || inputs.queue == nullptr)
            continue;
        const LoopDrawItem& item = data.items[static_cast<size_t>(index)];
        const RenderNode& node = inputs.queue->GetNode(static_cast<int32_t>(item.nodeIndex));
        const int32_t subShader = DeferredSubShaderIndex(item);
        const AABB& bounds = node.renderData.worldAABB;
        // The cheap depth test comes first, and the box's reach is worked out just for items past
        // the shadow distance. With a distance of 50 and a reach of 5, an item at depth 53 still
        // counts as inside, while one at 56 is beyond.
        const bool beyond = item.cameraDepth > s && item.cameraDepth > s + ProjectedExtents(inputs.worldToCamera, bounds.GetExtent());
        const bool receiver = !beyond && node.renderData.GetReceiveShadows();
        if (receiver)
        {
            data.receiverBounds.Grow(bounds);
            if (subShader < 0)
                data.forwardReceivers = true;
        }
        // These items get no fallback flag; their negative subshader index already tells them
        // apart. The flag is for items that could be drawn deferred but are turned away by their
        // lighting.
        if (subShader < 0)
        {
            if (data.leftovers != nullptr)
                data.leftovers->push_back(item);
            continue;
        }
        const uint16_t staticLightmap = node.renderData.lightmapIndex[0];
        const int32_t mode = GetNodeLightingMode(data.probes, node);
        const bool lightmapped = staticLightmap < kFirstNoStaticLightmapIndex;
        // Two reasons to leave the deferred path. Either the item has a static lightmap index
        // while the device has no target for the shadowmask, or the main light is mixed and the
        // item takes baked light, from a lightmap or through a lighting mode above ambient.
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
        // The range check keeps the shift defined: shifting a 32-bit value by 32 or more, or by a
        // negative count, is undefined behaviour.
        if (node.layer >= 0 && node.layer < 32)
            usedLayers |= 1u << node.layer;
    }
    // Layers get stencil bits just when a deferred item uses them and some light excludes them.
    // With layers 0 and 8 in use (0x101) and 0x300 excluded, 0x100 remains, so layer 8 alone is
    // mapped.
    data.layers = BuildLightLayerStencilMap(static_cast<int32_t>(usedLayers & static_cast<uint32_t>(inputs.lightExcludedLayers)));
}

void ScheduleDeferredSortAndClassify(DeferredShadingData& data, const DeferredClassifyInputs& inputs)
{
    data.lightExcludedLayers = inputs.lightExcludedLayers;
    // Without a job queue both steps run here, in the same order, and the results are ready on
    // return.
    if (GetJobQueue() == nullptr)
    {
        SortDeferredItemsJob(MakeJobRecord(data, inputs));
        ClassifyDeferredItemsJob(MakeJobRecord(data, inputs));
        return;
    }
    // Each job gets a record of its own, because each deletes its record at the end.
    data.sortJob.SubmitOrRunHere(&SortDeferredItemsJob, MakeJobRecord(data, inputs), kJobFlagStartAtOnce);
    data.classifyJob.SubmitAfterOrRunHere(&ClassifyDeferredItemsJob, MakeJobRecord(data, inputs), data.sortJob, kJobFlagStartAtOnce);
    // The classification depends on the sort: its handle is all the driver waits on.
    data.sortJob.Clear();
}

// Call this before reading anything the jobs write: the sorted items, fallback flags, receiver
// bounds, layer map and leftovers.
void WaitForDeferredClassification(DeferredShadingData& data)
{
    SyncJobGroup(data.classifyJob);
    SyncJobGroup(data.sortJob);
}

// The temporary targets follow the camera target's dynamic scaling, but not on a device without
// support for it. A missing camera target counts as unscaled.
TempRenderTextureRequestFlags DeferredTargetRequestFlags(const RenderTexture* cameraTarget, bool deviceHasDynamicResolution)
{
    const bool scales = cameraTarget != nullptr && cameraTarget->GetDesc().HasFlag(kRTFlagDynamicScale);
    return scales && deviceHasDynamicResolution ? kTempRequestDynamicScale : kTempRequestNone;
}

// Builds the stencil byte of one item. The mixed-light bit goes to items with neither baked light
// nor a static lightmap, the same items that a mixed main light leaves in the deferred path during
// classification. The layer bit is added when the map has one for the layer, and the base value is
// merged in last.
int32_t GBufferStencilValue(uint16_t staticLightmapIndex, NodeLightingMode lightingMode, int32_t layer, const LightLayerStencilMap& map,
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

// Cuts the items into consecutive half-open ranges. The added 1 rounds the length up, so there are
// never more ranges than jobs: 100 items over 4 jobs with a minimum of 10 give a length of 26 and
// the ranges 0-26, 26-52, 52-78 and 78-100. An exact division can use fewer jobs: 8 items over 4
// jobs give a length of 3 and three ranges.
void SplitGBufferRanges(int32_t itemCount, int32_t jobCount, int32_t minItemsPerJob, dynamic_array<DeferredItemRange>& ranges)
{
    ranges.clear();
    // An empty list still yields one default range, so a caller has at least one entry to work
    // with.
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

// ---- The driver.

namespace morix
{
namespace
{
// The final pass is pass 1, so a usable material needs at least passes 0 and 1.
constexpr int32_t kDeferredShadingMinimumPasses = 2;
constexpr int32_t kDeferredFinalPass = 1;
// 128 is bit 7, the stencil bit that marks deferred pixels.
constexpr float kStencilNonBackground = 128.0f;
// The depth modes are separate bits and are tested separately, so a camera may ask for both.
constexpr int32_t kDepthTextureModeDepth = 1;
constexpr int32_t kDepthTextureModeDepthNormals = 2;
// The order has to match the G-buffer target indices: LightDeferredScene binds target i under name
// i.
constexpr const char* const kGBufferTextureNames[kGBufferMaxTargets] = {
    "_CameraGBufferTexture0", "_CameraGBufferTexture1", "_CameraGBufferTexture2", "_CameraGBufferTexture3", "_CameraGBufferTexture4"};

// Held by instance ID: the hidden material may be destroyed with the objects around it.
constinit InstanceID s_DeferredShadingMaterial = 0;
constinit InstanceID s_DeferredReflectionsMaterial = 0;
constexpr int32_t kDeferredReflectionsMinimumPasses = 1;

// A name that isn't a known built-in vector is ignored without a message. The value is written
// straight into the device's parameter storage, so the state has to be marked dirty afterwards.
void SetBuiltinVector(GfxDevice& device, const char* name, const Vector4f& value)
{
    int32_t index = -1;
    if (!FindBuiltinVectorParam(name, &index) || index < 0)
        return;
    device.GetBuiltinParamValues().GetWritableVector(static_cast<BuiltinShaderVector>(index)) = value;
    device.SetBuiltinStateDirty(true);
}

void RunCameraEvent(const BuiltinLoopCamera& camera, BuiltinCameraEvent event)
{
    if (camera.camera != nullptr && camera.steps.runCommandBuffers != nullptr)
        camera.steps.runCommandBuffers(*camera.camera, event);
}

// With no build settings present, batching counts as enabled.
bool BuildEnablesDynamicBatching()
{
    const BuildSettings* settings = GetBuildSettingsIfPresent();
    return settings == nullptr || settings->enableDynamicBatching;
}

void RestoreKeywords(ShaderPassContext& global, const ShaderKeywordSet& saved) { global.keywords = saved; }
} // namespace

// Looks the cached material up by ID and gets null if it has been destroyed, in which case the
// settings can make a new one. The ID is then stored again, or set to 0 when no material came out.
// Returning early for a disabled setting leaves the cached material in place until
// ReleaseDeferredShadingMaterials.
Material* GetDeferredShadingMaterial()
{
    const BuiltinShaderSettings& setting = GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderDeferredShading);
    if (setting.m_Mode == kBuiltinShaderModeDisabled)
        return nullptr;
    Material* material = s_DeferredShadingMaterial != 0 ? PPtr<Material>::FromInstanceID(s_DeferredShadingMaterial).Get() : nullptr;
    setting.CreateMaterialIfNeeded(material, kDeferredShadingMinimumPasses);
    s_DeferredShadingMaterial = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

// Reflections are optional: a disabled setting or a missing shader gives null, and the driver then
// leaves the reflections pass out without an error.
Material* GetDeferredReflectionsMaterial()
{
    const BuiltinShaderSettings& setting = GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections);
    if (setting.m_Mode == kBuiltinShaderModeDisabled || setting.GetShader() == nullptr)
        return nullptr;
    Material* material = s_DeferredReflectionsMaterial != 0 ? PPtr<Material>::FromInstanceID(s_DeferredReflectionsMaterial).Get() : nullptr;
    setting.CreateMaterialIfNeeded(material, kDeferredReflectionsMinimumPasses);
    s_DeferredReflectionsMaterial = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

// Looking up by ID means a material already destroyed elsewhere isn't deleted again; its slot is
// just set to 0.
void ReleaseDeferredShadingMaterials()
{
    for (InstanceID* slot : {&s_DeferredShadingMaterial, &s_DeferredReflectionsMaterial})
    {
        if (Material* material = *slot != 0 ? PPtr<Material>::FromInstanceID(*slot).Get() : nullptr)
            Object::Delete(material);
        *slot = 0;
    }
}

void RenderDeferredFinalPass(const BuiltinLoopState& state, Material& material, RenderTexture* cameraTarget, RenderTexture* lightBuffer,
                             RenderSurfaceHandle depth)
{
    GfxDevice* device = CurrentGfxDevice();
    const BuiltinLoopCamera* camera = state.loopCamera;
    ShaderPassContext* global = GetGlobalShaderPassContext();
    if (device == nullptr || camera == nullptr || global == nullptr)
        return;
    device->SetInvertCulling(false);
    if (cameraTarget != nullptr)
    {
        // An explicit depth surface takes precedence over the target's own. The stencil test of
        // the final pass needs the surface that the G-buffer items marked.
        RenderSurfaceHandle color = cameraTarget->GetColorSurfaceHandle();
        RenderTexture* textures[1] = {cameraTarget};
        RenderTexture::SetActiveMultiple(1, &color, depth != nullptr ? depth : cameraTarget->GetDepthSurfaceHandle(), 0, -1, 0,
                                         kActivateNone, textures);
    }
    // Wireframe would reduce the full-screen draw to its edges, so it is off for this pass and the
    // saved setting returns at the end.
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(false);
    global->properties.SetFloat(ShaderPropertyNameToID("_StencilNonBackground"), kShaderPropertyFlagsNone, kStencilNonBackground);
    if (camera->camera != nullptr && camera->steps.clearColor != nullptr)
        camera->steps.clearColor(*camera->camera);
    // Without a light buffer a white texture stands in, so the pass doesn't sample whatever was
    // bound under this name before.
    const Texture* light = lightBuffer != nullptr ? static_cast<const Texture*>(lightBuffer) : GetBuiltinTexture(kBuiltinTextureWhite);
    global->properties.SetTextureByNameId(ShaderPropertyNameToID("_LightBuffer"), light);
    RunCameraEvent(*camera, kCameraEventBeforeFinalPass);
    if (camera->camera != nullptr && camera->steps.blitWithMaterial != nullptr)
        camera->steps.blitWithMaterial(*camera->camera, material, cameraTarget, kDeferredFinalPass);
    RunCameraEvent(*camera, kCameraEventAfterFinalPass);
    device->SetWireframe(wireframe);
}

namespace
{
// The steps of RenderDeferredShading.

// The classification's pass context over the opaque items, then the sort and the classification
// scheduled after it.
PassJobContext* StartDeferredClassification(BuiltinLoopState& state, DeferredShadingData& data, const dynamic_array<LoopDrawItem>& opaque,
                                            const VisibleLightList* lights, ShaderPassContext& global)
{
    const CullResults* results = state.cullResults;
    // Created before the jobs are scheduled and returned to the caller, who must release it with
    // ReleasePassJobContext. Besides the copied pass context it carries the lighting modes that
    // the G-buffer pass has to share with the classification.
    PassJobContext* classification = CreatePassJobContext(global, &state);
    classification->firstItem = 0;
    classification->endItem = static_cast<uint32_t>(opaque.size());
    if (lights != nullptr)
    {
        // When there is a main light it is entry 0 of the list; the check for an empty list guards
        // that access.
        classification->mainLightBakeKindMixed =
            lights->hasMainLight && !lights->entries.empty() && lights->entries[0].bakeModeForRendering == 1;
        classification->shadowmaskMode =
            DeferredShadowmaskModeFor(lights->mainMixed || lights->localMixed, GraphicsCapabilitiesInstance().maxMRTs);
    }
    DeferredClassifyInputs classify;
    classify.queue = state.mainQueue;
    classify.worldToCamera = state.worldToCamera;
    // Without shadow cull data the distance is 0, so a box lying wholly in front of the camera
    // counts as beyond and isn't a shadow receiver.
    classify.shadowDistance = results != nullptr && results->shadowCullData != nullptr ? results->shadowCullData->shadowDistance : 0.0f;
    classify.shadowmaskMode = classification->shadowmaskMode;
    classify.mainLightBakeKindMixed = classification->mainLightBakeKindMixed;
    classify.lightExcludedLayers = lights != nullptr ? GetLightExcludedLayers(*lights) : 0;
    ScheduleDeferredSortAndClassify(data, classify);
    return classification;
}

// Shadow fade data and the ambient; answers the fade vector.
Vector4f SetDeferredFadeAndAmbient(GfxDevice& device, const CullResults* results, float farPlane)
{
    // The zeros remain when there is no shadow cull data; a shadow distance of 0 then yields the
    // vector of no fade.
    Vector4f fadeCentre(0.0f, 0.0f, 0.0f, 0.0f);
    float shadowDistance = 0.0f;
    float fadeDistance = 0.0f;
    if (results != nullptr && results->shadowCullData != nullptr)
        GetShadowCullSphere(*results->shadowCullData, fadeCentre, shadowDistance, fadeDistance);
    const Vector4f fade = DeferredShadowFadeVector(farPlane, shadowDistance, fadeDistance);
    SetBuiltinVector(device, "morix_ShadowFadeCenterAndType", fadeCentre);
    // Without render settings the ambient vector keeps the value it had.
    if (const RenderSettings* settings = GetRenderSettings())
    {
        const ColorRGBA ambient = LegacyDeferredAmbient(settings->GetAmbientSkyColor(), GetActiveColorSpace() == kColorSpaceLinear);
        SetBuiltinVector(device, "morix_Ambient", Vector4f(ambient.r, ambient.g, ambient.b, ambient.a));
    }
    // While the G-buffer is drawn, the last two components are held at 1. LightDeferredScene puts
    // the whole fade vector in place before the lights are drawn.
    SetBuiltinVector(device, "morix_LightmapFade", Vector4f(fade.x, fade.y, 1.0f, 1.0f));
    return fade;
}

// The lightmap decode vectors and the shared lightmap data, taken before the G-buffer is drawn.
void TakeLightmapDecodeValues(DeferredShadingData& data)
{
    LightmapSettings* lightmaps = GetLightmapSettings();
    if (lightmaps == nullptr)
        return;
    // The reference taken here is given back by the data's destructor. Call this once per data
    // block, as a second call would overwrite the pointer without a release.
    data.lightmapData = lightmaps->AcquireSharedData();
    data.lightmapDecode = lightmaps->GetLightmapDecodeValues();
    data.realtimeLightmapDecode = lightmaps->GetRealtimeLightmapDecodeValues();
}

// The leftovers' depth when a directional main light's shadows or the depth texture need it.
void RenderLeftoverDepthWhenNeeded(BuiltinLoopState& state, dynamic_array<LoopDrawItem>& leftovers, const VisibleLightList* lights,
                                   RenderTexture& albedo, RenderTexture& target, RenderSurfaceHandle depth, ShaderPassContext& global)
{
    const BuiltinLoopCameraTarget& values = state.loopCamera->target;
    // Tests entry 0 alone, the main light: it has to exist, be directional and have a shadow type
    // other than 0. Shadows of other lights don't cause this extra depth draw.
    const bool directionalShadows =
        lights != nullptr && lights->hasMainLight && !lights->entries.empty() && lights->entries[0].lightData != nullptr &&
        lights->entries[0].lightData->type == LightType::Directional && lights->entries[0].lightData->shadows.m_Type != 0;
    const bool depthMode = (values.depthTextureMode & kDepthTextureModeDepth) != 0;
    if (!GraphicsCapabilitiesInstance().hasNativeDepthTexture || !(directionalShadows || depthMode))
        return;
    RenderLeftoversIntoDepthTexture(state, leftovers, albedo.GetColorSurfaceHandle(), depth, depthMode, global);
    // The draw above was given the albedo surface as its colour, so for HDR cameras the camera's
    // own target is made active again.
    if (values.hdr)
    {
        RenderSurfaceHandle color = target.GetColorSurfaceHandle();
        RenderTexture* textures[1] = {&target};
        RenderTexture::SetActiveMultiple(1, &color, depth, 0, -1, 0, kActivateNone, textures);
    }
}

// The resolved depth texture becomes the output's and, with native depth textures, the camera's
// depth texture properties.
void ResolveAndBindDeferredDepth(GfxDevice& device, const BuiltinLoopCamera& camera, RenderTexture& target, ShaderPassContext& global,
                                 DeferredShadingOutputs& out)
{
    DeferredDepthOutput resolved;
    // On failure the outputs keep the albedo texture that the driver stored there as the depth
    // texture, and separateDepth stays unset.
    if (!ResolveDeferredDepth(device, camera, kDepthBufferFormat24, resolved))
        return;
    out.depthTexture = resolved.texture;
    out.separateDepth = true;
    if (!GraphicsCapabilitiesInstance().hasNativeDepthTexture)
        return;
    // Both names get the same texture, with size and texel size taken from the camera's target:
    // 1920 by 1080 gives about 0.00052 and 0.00093.
    for (const char* name : {"_CameraDepthTexture", "_LastCameraDepthTexture"})
    {
        const TexturePropertyIds ids(ShaderPropertyNameToID(name));
        global.properties.SetTextureRaw2D(ids, static_cast<int32_t>(resolved.textureID), target.GetWidth(), target.GetHeight(),
                                          1.0f / static_cast<float>(target.GetWidth()), 1.0f / static_cast<float>(target.GetHeight()));
    }
}

// The G-buffer textures as globals, the reflections composited into the light buffer, and the
// lights drawn into it.
void LightDeferredScene(BuiltinLoopState& state, DeferredShadingData& data, const GBufferTargets& targets, DeferredLightList& lightList,
                        Material& material, Material* reflectionsMaterial, const Vector4f& fade, ShaderPassContext& global)
{
    for (int32_t i = 0; i < targets.count; ++i)
        global.properties.SetTextureByNameId(ShaderPropertyNameToID(kGBufferTextureNames[i]), targets.textures[i]);
    // Reflections go into the light buffer before the lights are added. A null texture means
    // nothing was drawn, and the composite is skipped.
    if (reflectionsMaterial != nullptr)
        if (RenderTexture* reflections = RenderDeferredReflections(data, state, *reflectionsMaterial, global))
            CompositeDeferredReflections(state, *reflectionsMaterial, *reflections, *targets.textures[kGBufferLightBuffer], global);
    SetBuiltinVector(*CurrentGfxDevice(), "morix_LightmapFade", fade);
    // Without cull results there are no lights to draw; the reflections are already in the buffer
    // by then.
    if (state.cullResults == nullptr)
        return;
    DeferredLightsInputs lighting;
    lighting.lightBuffer = targets.textures[kGBufferLightBuffer];
    lighting.normals = targets.textures[kGBufferNormals];
    lighting.fade = fade;
    lighting.hdr = state.loopCamera->target.hdr;
    RenderDeferredLights(data, lightList, state, material, lighting, global);
}

// The final pass (HDR cameras keep the light buffer as their target and run only its events),
// the combined depth and normals, the stencil clear and the camera's matrices and culling back.
void FinishDeferredShading(BuiltinLoopState& state, Material& material, RenderTexture& target, const GBufferTargets& targets,
                           ShaderPassContext& global, DeferredShadingOutputs& out)
{
    GfxDevice& device = *CurrentGfxDevice();
    const BuiltinLoopCamera& camera = *state.loopCamera;
    const BuiltinLoopCameraTarget& values = camera.target;
    if (values.hdr)
    {
        // Both events still run without the pass between them, so command buffers attached to them
        // work for HDR cameras too.
        RunCameraEvent(camera, kCameraEventBeforeFinalPass);
        RunCameraEvent(camera, kCameraEventAfterFinalPass);
    }
    else
        RenderDeferredFinalPass(state, material, &target, targets.textures[kGBufferLightBuffer], values.explicitDepth);
    if ((values.depthTextureMode & kDepthTextureModeDepthNormals) != 0)
        out.depthNormalsTexture = CombineDepthNormals(device, camera, global);
    // The steps before may have left other targets active, and the stencil clear below has to
    // reach the camera's target.
    RenderTexture::SetActive(&target);
    if (values.clearStencilAfterLightingPass)
        device.Clear(kGfxClearStencil, ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    // The reflection and light passes may have changed the view matrix and culling, so later
    // drawing gets the camera's state back.
    device.SetViewMatrix(state.worldToCamera);
    device.SetInvertCulling(false);
    SetWorldTransformSign(device, false);
}

// A camera with an explicit depth surface gets it back beside its target.
void RestoreExplicitDepth(const BuiltinLoopCameraTarget& values, RenderTexture& target)
{
    // Runs after FinishDeferredShading, which makes the target active without naming the explicit
    // surface.
    if (values.explicitDepth == nullptr)
        return;
    RenderSurfaceHandle color = target.GetColorSurfaceHandle();
    RenderTexture* textures[1] = {&target};
    RenderTexture::SetActiveMultiple(1, &color, values.explicitDepth, 0, -1, 0, kActivateNone, textures);
}
} // namespace

// Returns true once the opaque items are drawn, with the leftovers still to be drawn forward by
// the caller. On false the outputs hold their defaults and the caller must draw the whole opaque
// list forward. The checks that can fail early come before any job is scheduled, so those exits
// have nothing to undo.
bool RenderDeferredShading(BuiltinLoopState& state, const dynamic_array<LoopDrawItem>& opaque, dynamic_array<LoopDrawItem>& leftovers,
                           DeferredShadingOutputs& out)
{
    out = DeferredShadingOutputs{};
    GfxDevice* device = CurrentGfxDevice();
    ShaderPassContext* global = GetGlobalShaderPassContext();
    const BuiltinLoopCamera* camera = state.loopCamera;
    if (device == nullptr || global == nullptr || camera == nullptr || state.mainQueue == nullptr)
        return false;
    // 2. Without the material nothing could be drawn: the loop draws everything forward.
    Material* material = GetDeferredShadingMaterial();
    if (material == nullptr)
    {
        LogMessageOnce(String("Deferred shading needs a deferred shading shader with at least two passes in the graphics settings; the "
                              "opaque objects are drawn forward."),
                       kLogModeError, 0);
        return false;
    }
    // 9. The camera's target, needed before anything is scheduled.
    RenderTexture* target = camera->target.currentTarget;
    if (target == nullptr || (!target->IsCreated() && !target->Create()))
        return false;
    // 1.
    const ShaderKeywordSet savedKeywords = global->keywords;
    const BuiltinLoopCameraTarget& values = camera->target;
    const CullResults* results = state.cullResults;

    // 3.
    uint8_t flags = 0;
    if (DeferredDynamicBatchingAllowed(BuildEnablesDynamicBatching(), GetGfxThreadingMode()))
        flags |= kDeferredShadingDynamicBatching;
    // This reference belongs to the function and is given up on both exits below; each job holds
    // another one of its own.
    DeferredShadingData* data = CreateDeferredShadingData(&state, opaque, &leftovers, static_cast<DeferredShadingFlags>(flags));
    // 4. A device that removes hidden surfaces itself gains nothing from a front-to-back order.
    data->distanceSort = DeferredDistanceSort(values.opaqueSortMode, GraphicsCapabilitiesInstance().hasHiddenSurfaceRemovalGPU);
    // 5.
    data->probes.Init();
    // 6-7.
    const VisibleLightList* lights = state.cullData != nullptr ? &state.cullData->visibleLights : nullptr;
    // From here the jobs may be running. The sort flag and the probes, which they read, therefore
    // have to be set before this call.
    PassJobContext* classification = StartDeferredClassification(state, *data, opaque, lights, *global);
    // 8. Shadow fade data and the ambient.
    const Vector4f fade = SetDeferredFadeAndAmbient(*device, results, values.farPlane);
    // 9. The reflections pass runs with a reflections material.
    Material* reflectionsMaterial = GetDeferredReflectionsMaterial();
    // The jobs may still be running, but neither of them reads these flags, so they can change
    // here.
    if (reflectionsMaterial != nullptr)
        data->flags |= kDeferredShadingReflections;
    // 10. The second flag stays clear while the passes draw.
    global->stateFlag = 0;
    // 11. The G-buffer, after the lightmap decode vectors and the batching flag are taken.
    TakeLightmapDecodeValues(*data);
    GBufferInputs gbuffer;
    gbuffer.camera = camera;
    gbuffer.cameraTarget = target;
    gbuffer.hdr = values.hdr;
    gbuffer.clearFlags = values.clearFlags;
    gbuffer.explicitDepth = values.explicitDepth;
    gbuffer.classification = classification;
    GBufferTargets targets;
    // Drawing starts before the wait, with the classification context passed along in the inputs.
    // The result is examined after the wait, because the jobs must end in either case.
    const bool drawn = RenderGBuffer(*data, gbuffer, targets);
    // 12.
    WaitForDeferredClassification(*data);
    // The wait above must come before this exit: until then the classification may still be
    // appending to the leftovers that are cleared here.
    if (!drawn)
    {
        // A target the pool could not make: the whole list goes forward instead.
        leftovers.clear();
        global->stateFlag = 1;
        ReleasePassJobContext(classification, device);
        ReleaseDeferredShadingData(data, device);
        RestoreKeywords(*global, savedKeywords);
        return false;
    }
    // The bounds are final after the wait. Padding has to come before the lights are collected, as
    // their shadow maps are prepared against these bounds.
    data->receiverBounds.PadForLights();
    // A first value for the depth output, replaced if the depth resolve succeeds.
    out.depthTexture = targets.textures[kGBufferAlbedo];
    // 13. The lights, each with its cached shadows or a shadow-map job prepared against the grown
    // receiver bounds: the jobs' caster setup runs while the depth, the G-buffer globals and the
    // reflections are made.
    DeferredLightList lightList;
    // Without cull results the list stays empty, and releasing it at the end still applies.
    if (state.cullResults != nullptr)
        CollectDeferredLights(lightList, *state.cullResults, state.shadowMapCache, data->receiverBounds, &camera->cullingParameters);

    // 14.
    const RenderSurfaceHandle depth = values.explicitDepth != nullptr ? values.explicitDepth : target->GetDepthSurfaceHandle();
    RenderLeftoverDepthWhenNeeded(state, leftovers, lights, *targets.textures[kGBufferAlbedo], *target, depth, *global);
    // 15.
    ResolveAndBindDeferredDepth(*device, *camera, *target, *global, out);
    // 16-18.
    LightDeferredScene(state, *data, targets, lightList, *material, reflectionsMaterial, fade, *global);
    global->stateFlag = 1;
    // 19-22.
    FinishDeferredShading(state, *material, *target, targets, *global, out);
    // Released after the last use of the lights and their shadows, and before the data and the
    // loop state reference it holds are given up.
    lightList.Release();
    RestoreExplicitDepth(values, *target);
    ReleasePassJobContext(classification, device);
    ReleaseDeferredShadingData(data, device);
    // Puts back the keywords saved at the start, so switches made by the passes don't leak into
    // what the loop draws next.
    RestoreKeywords(*global, savedKeywords);
    return true;
}
} // namespace morix
