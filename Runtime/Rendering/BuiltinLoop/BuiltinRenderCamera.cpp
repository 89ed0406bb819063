/*
 * Renders one camera's picture from a finished cull. RenderCameraThroughBuiltinLoop creates the
 * loop state, gathers settings from the cull results and releases the state afterwards. In
 * between, RenderBuiltinLoopCamera runs the stages in order: opaque objects, sky, motion vectors,
 * halos, opaque image filters, transparent objects. Opaque objects take a deferred path or
 * RenderForward, which also draws deferred leftovers and the transparent list. The stages share
 * the BuiltinLoopState and the device's target and matrices, so these are set again at several
 * points between them. Camera-specific work runs through the optional function pointers in steps.
 */
#include "Runtime/Rendering/BuiltinLoop/BuiltinRenderCamera.h"

#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/BuiltinLoop/DeferredDepthTextures.h"
#include "Runtime/Rendering/BuiltinLoop/DeferredShading.h"
#include "Runtime/Rendering/BuiltinLoop/ForwardLightingInputs.h"
#include "Runtime/Rendering/BuiltinLoop/LegacyDeferredRendering.h"
#include "Runtime/Rendering/BuiltinLoop/MotionVectors.h"
#include "Runtime/Rendering/BuiltinLoop/SkyboxDrawing.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/ShadowCasterCulling.h"
#include "Runtime/Rendering/Halos/HaloManager.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"
#include "Runtime/Rendering/Shadows/ShadowMapRendering.h"

namespace morix
{
namespace
{
// RenderForward compares the state's cameraType with this value and leaves the instancing flag off
// on a match.
constexpr int32_t kCameraTypeNoInstancing = 4;

// True for either of the two jobs modes, in which RenderForward does without dynamic batching.
bool IsGraphicsJobsThreading()
{
    const GfxThreadingMode mode = GetGfxThreadingMode();
    return mode == kGfxThreadingModeLegacyJobs || mode == kGfxThreadingModeNativeJobs;
}

// The camera's own steps, each skipped without a camera or without the step.
void RunEvent(const BuiltinLoopCamera* camera, BuiltinCameraEvent event)
{
    if (camera != nullptr && camera->camera != nullptr && camera->steps.runCommandBuffers != nullptr)
        camera->steps.runCommandBuffers(*camera->camera, event);
}

void RunCallbacks(const BuiltinLoopCamera* camera, int32_t stage)
{
    if (camera != nullptr && camera->camera != nullptr && camera->steps.runRenderCallbacks != nullptr)
        camera->steps.runRenderCallbacks(*camera->camera, stage);
}

void SetupRender(const BuiltinLoopCamera* camera, CameraRenderFlags flags)
{
    if (camera != nullptr && camera->camera != nullptr && camera->steps.setupRender != nullptr)
        camera->steps.setupRender(*camera->camera, flags);
}

void SetTemporaryStereoUsage(int32_t usage)
{
    if (TempRenderTexturePool* pool = TempRenderTexturePool::Instance())
        pool->SetActiveVRUsage(usage);
}

// Puts a camera's view and projection on the device between stages that may have set their own.
// Without a device it does nothing.
void SetMatrices(const Matrix4x4f& worldToCamera, const Matrix4x4f& projection)
{
    GfxDevice* device = CurrentOrMainGfxDevice();
    if (device == nullptr)
        return;
    device->SetViewMatrix(worldToCamera);
    device->SetProjectionMatrix(projection);
}

// Opaque forward passes gather shadowed lights when the quality level has shadows with a
// positive distance and the cull prepared shadow culling.
void FillShadowInputs(const BuiltinLoopState& state, bool opaque, ForwardBuildInputs& build)
{
    const CullResults* results = state.cullResults;
    // An early return leaves the shadow fields of build as constructed. RenderForward also calls
    // this for the transparent list, where opaque is false and no shadows are requested.
    if (!opaque || build.vertexLitPath || results == nullptr || results->shadowCullData == nullptr || !ShadowsEnabledForQuality(true))
        return;
    const QualitySetting* quality = GetCurrentQualityLevel();
    build.gatherShadows = true;
    build.additionalShadows = true;
    build.shadowCullData = results->shadowCullData;
    build.shadowDistance = results->shadowCullData->shadowDistance;
    build.shadowProjection = quality != nullptr ? quality->shadowProjection : 0;
}

// The light blocks' distance fade follows the camera's shadow fade (strength 1).
void FillLightBlockFade(const BuiltinLoopState& state, ForwardBuildInputs& build)
{
    const CullResults* results = state.cullResults;
    // The opaque flag plays no part here, so transparent passes get the same fade as opaque ones.
    if (results == nullptr || results->shadowCullData == nullptr)
        return;
    Vector4f centre;
    float distance = 0.0f;
    float radius = 0.0f;
    GetShadowCullSphere(*results->shadowCullData, centre, distance, radius);
    Vector4f fade;
    CalculateLightShadowFade(results->shadowCullData->farClip, fade, 1.0f, distance, radius);
    build.shadowFadeScale = fade.z;
    build.shadowFadeOffset = fade.w;
}

// Cache hits or prepared maps for the gathered lights, then the maps drawn; the camera's
// target and matrices are set up again after drawing into shadow maps.
void RenderForwardShadows(BuiltinLoopState& state, ForwardRenderLoop& forward, ShaderPassContext& context, CameraRenderFlags extraFlags)
{
    ForwardShadowState& shadows = forward.shadows;
    // Shadows are handled only when the built loop asks for them. Lights are prepared before any
    // map is drawn, since both steps work on the same ForwardShadowState.
    if (!shadows.gather || state.cullResults == nullptr)
        return;
    shadows.camera = state.loopCamera;
    PrepareForwardShadowLights(shadows, *state.cullResults, state.shadowMapCache);
    const QualitySetting* quality = GetCurrentQualityLevel();
    shadows.softAllowed = quality != nullptr && SoftShadowsAllowed(quality->shadows, quality->shadowDistance);
    shadows.tierCascades = GetGraphicsSettings().GetTierSettings().useCascadedShadowMaps;
    if (shadows.shadowCullData != nullptr)
    {
        // The shadows fade out over the last fifth before the culling sphere's radius (the
        // shadow distance without a sphere), measured from its centre when it is used.
        GetShadowCullSphere(*shadows.shadowCullData, shadows.fadeCenterAndType, shadows.fade.shadowDistance, shadows.fade.fadeDistance);
        shadows.fade.farPlane = shadows.shadowCullData->farClip;
    }
    // On false neither shadow flag is set and the camera setup below is not repeated.
    if (!RenderForwardShadowMaps(shadows, context, state.shadowMapCache))
        return;
    forward.flags |= kForwardLoopShadows;
    if (shadows.softAllowed)
        forward.flags |= kForwardLoopSoftShadows;
    // The render target flag is added to the caller's flags so that the camera's target is set
    // again before RenderForward clears or draws into it.
    SetupRender(state.loopCamera, extraFlags | kRenderFlagSetRenderTarget);
    ClearShadowKeywords(context);
}
// The items a deferred path leaves, drawn forward without a clear; the deferred shading path's
// leftovers are drawn without fog.
void RenderDeferredLeftovers(CameraRenderingPath path, BuiltinLoopState& state, const dynamic_array<LoopDrawItem>& leftovers,
                             const BuiltinRenderSettings& settings)
{
    // Stays null for other paths, so their fog is left alone. Fog is switched back on only if it
    // was on before; a scene without fog sees neither call.
    RenderSettings* renderSettings = path == kCameraRenderingPathDeferredShading ? GetRenderSettings() : nullptr;
    const bool fog = renderSettings != nullptr && renderSettings->GetUseFog();
    if (fog)
        renderSettings->SetUseFog(false);
    RenderForward(state, leftovers, true, true, false, kRenderFlagDeferredLeftovers, settings);
    if (fog)
        renderSettings->SetUseFog(true);
}

// The opaque part of the camera's path: the deferred shading path hands what it cannot draw to
// the forward path, and everything when it cannot run at all; the legacy deferred path hands
// over its leftovers.
// The deferred paths say which depth textures the transparent objects patch afterwards.
void RenderOpaqueObjects(BuiltinLoopState& state, const BuiltinRenderSettings& settings, DeferredDepthPatchTargets& patch)
{
    // Picks the path. A deferred shading failure falls out of this branch to the forward call at
    // the end, which then draws the whole opaque list and clears the camera; the lists handed to
    // the deferred path are discarded. Deferred lighting without cull results ends there too.
    if (settings.renderingPath == kCameraRenderingPathDeferredShading)
    {
        dynamic_array<LoopDrawItem> leftovers(kMemTempJobAlloc);
        DeferredShadingOutputs outputs;
        if (RenderDeferredShading(state, state.opaque, leftovers, outputs))
        {
            // Filled only after success, so a fallback to forward leaves patch as the caller
            // constructed it.
            patch = DeferredDepthPatchTargets{outputs.depthTexture, outputs.separateDepth, outputs.depthNormalsTexture};
            if (!leftovers.empty())
                RenderDeferredLeftovers(settings.renderingPath, state, leftovers, settings);
            return;
        }
    }
    else if (settings.renderingPath == kCameraRenderingPathDeferredLighting && state.cullResults != nullptr)
    {
        RenderLegacyDeferredOpaque(state, settings, &patch);
        return;
    }
    RenderForward(state, state.opaque, true, false, true, kRenderFlagNone, settings);
}
} // namespace

// Needs state.cullResults to be set, because it is dereferenced without a test;
// RenderOpaqueObjects checks it before calling. patch may be null when the caller has no use for
// the depth textures.
void RenderLegacyDeferredOpaque(BuiltinLoopState& state, const BuiltinRenderSettings& settings, DeferredDepthPatchTargets* patch)
{
    dynamic_array<LoopDrawItem> leftovers(kMemTempJobAlloc);
    LegacyDeferredOutputs outputs;
    LegacyDeferredPath path(state, state.opaque, leftovers);
    path.Render(*state.cullResults, outputs);
    if (patch != nullptr)
        *patch = DeferredDepthPatchTargets{outputs.depthTexture, outputs.depthSeparate, outputs.depthNormalsTexture};
    // What the path cannot draw goes through the forward path, over the deferred picture.
    if (!leftovers.empty())
        RenderForward(state, leftovers, true, true, false, kRenderFlagDeferredLeftovers, settings);
}

// Draws one item list in four steps: collect inputs, build the forward loop and its shadow maps,
// set the globals and run the camera's before-steps, then draw and run the after-steps. The opaque
// flag chooses the queue range, the events and whether shadows may be gathered; deferredLeftovers
// just turns dynamic batching off.
void RenderForward(BuiltinLoopState& state, const dynamic_array<LoopDrawItem>& items, bool opaque, bool deferredLeftovers, bool clearCamera,
                   CameraRenderFlags extraFlags, const BuiltinRenderSettings& settings)
{
    const BuiltinLoopCamera* camera = state.loopCamera;
    ShaderPassContext* global = GetGlobalShaderPassContext();
    ShaderPassContext scratch(kMemTempAlloc);
    ForwardBuildInputs build;
    build.opaque = opaque;
    build.vertexLitPath = settings.renderingPath == kCameraRenderingPathVertexLit;
    ForwardDrawJobInputs draw;
    // Without a global context the passes still need one to write to, so a local one stands in for
    // the length of this call.
    draw.context = global != nullptr ? global : &scratch;
    draw.callbacks = settings.callbackNodes;
    // Either source can suppress the callback nodes; neither can undo the other's request.
    draw.callbacks.suppressed = draw.callbacks.suppressed || state.suppressCallbackNodes;
    draw.queueEnd = opaque ? kOpaquePassQueueEnd : kTransparentPassQueueEnd;
    if (const QualitySetting* quality = GetCurrentQualityLevel())
        draw.shadowmaskMixing = quality->shadowmaskMode == 0;
    // These three calls complete build and draw, and must precede BuildForwardRenderLoop, which
    // takes build as its input.
    FillForwardLightingInputs(state, build, draw);
    FillShadowInputs(state, opaque, build);
    FillLightBlockFade(state, build);

    ForwardRenderLoop* forward = BuildForwardRenderLoop(state, items, build);
    // Shadow maps come before the clear and the camera's events, because drawing them changes the
    // target and matrices that those rely on.
    RenderForwardShadows(state, *forward, *draw.context, extraFlags);

    SetForwardLightmapGlobals();
    GfxDevice* device = CurrentGfxDevice();
    if (device != nullptr)
        device->SetViewMatrix(state.worldToCamera);
    // Clearing is tied to the opaque pass and to clearCamera. Leftovers and transparent items pass
    // false, since a clear would wipe the picture they are drawn over.
    if (clearCamera && opaque && camera != nullptr && camera->camera != nullptr && camera->steps.clear != nullptr)
        camera->steps.clear(*camera->camera);
    SetForwardRenderSettingsGlobals();
    (void)extraFlags; // kRenderFlagDeferredLeftovers keeps the XR viewport untouched: no XR device is driven here.

    // Callback stages by number: 1 before opaque, 0 before transparent and 2 after transparent.
    // The opaque pass has no callback afterwards, only its event.
    RunCallbacks(camera, opaque ? 1 : 0);
    RunEvent(camera, opaque ? kCameraEventBeforeForwardOpaque : kCameraEventBeforeForwardAlpha);

    const BuildSettings* buildSettings = GetBuildSettingsIfPresent();
    // Missing build settings count as enabled. Leftovers and the jobs threading modes each turn
    // batching off by themselves.
    const bool dynamicBatching =
        (buildSettings == nullptr || buildSettings->enableDynamicBatching) && !deferredLeftovers && !IsGraphicsJobsThreading();
    if (dynamicBatching)
        forward->flags |= kForwardLoopDynamicBatching;
    if (state.cameraType != kCameraTypeNoInstancing)
        forward->flags |= kForwardLoopInstancing;
    // The start queue is passed here and the end queue sits in draw.queueEnd; both are chosen by
    // the same opaque flag and must stay a pair.
    ScheduleForwardDrawJobs(*forward, draw, opaque ? kOpaquePassQueueStart : kTransparentPassQueueStart);
    // Set once more so the after-events below begin with the camera's view, whatever the draws
    // used.
    if (device != nullptr)
        device->SetViewMatrix(state.worldToCamera);

    if (opaque)
        RunEvent(camera, kCameraEventAfterForwardOpaque);
    else
    {
        RunCallbacks(camera, 2);
        RunEvent(camera, kCameraEventAfterForwardAlpha);
    }
    // Released last, after the draws and the camera's after-steps.
    ReleaseForwardRenderLoop(forward);
}

// Expects a state already in the loop's slot and returns without drawing otherwise; creating and
// releasing that state is the caller's job.
void RenderBuiltinLoopCamera(const BuiltinLoopCamera& camera, const BuiltinRenderSettings& cameraSettings)
{
    if (camera.loop == nullptr || camera.loop->state == nullptr)
        return;
    // Copied because the camera's rendering path replaces the one in the settings, which the
    // caller passed as const.
    BuiltinRenderSettings settings = cameraSettings;
    settings.renderingPath = camera.renderingPath;
    BuiltinLoopState* state = camera.loop->state;
    // A borrowed pointer to the caller's camera, cleared at the end of this function so that the
    // state does not keep it beyond the render.
    state->loopCamera = &camera;
    state->shadowMapCache = settings.shadowMapCache;
    GfxDevice* device = CurrentGfxDevice();
    // Remembered here and put back after the last stage, so the caller finds its wireframe mode
    // again.
    const bool wireframe = device != nullptr && device->GetWireframe();

    // Copies the camera values first, because the list building on the next line sorts with them.
    PrepareBuiltinLoopCamera(*state, camera.inputs, settings.suppressCallbackNodes, settings.replacement.shader != nullptr);
    BuildBuiltinLoopLists(*state, settings.replacement, settings.sortingGroups, settings.sortingGroupCount);

    if (device != nullptr)
        device->SetSRGBWrite(GetActiveColorSpace() == kColorSpaceLinear);

    // Filled by a deferred path only; the patch step after the transparent pass runs if its depth
    // member is set.
    DeferredDepthPatchTargets depthPatch;
    RenderOpaqueObjects(*state, settings, depthPatch);

    // The sky goes between opaque and transparent objects, so that transparent surfaces blend over
    // it.
    if (camera.skybox != nullptr)
    {
        RunEvent(&camera, kCameraEventBeforeSkybox);
        RenderSkybox(camera.skybox, camera.view);
        RunEvent(&camera, kCameraEventAfterSkybox);
    }

    RenderCameraMotionVectors(*state);

    // Taken from the cull results and not from settings.replacement; a state driven without cull
    // results counts as having no replacement.
    const Shader* replacement = state->cullResults != nullptr ? state->cullResults->replacementShader : nullptr;
    if (HaloManager* halos = GetHaloManager(); halos != nullptr && halos->HasHalos(replacement))
    {
        ShaderPassContext* context = GetGlobalShaderPassContext();
        ShaderPassContext scratch(kMemTempAlloc);
        halos->RenderHalos(replacement, camera.haloView, context != nullptr ? *context : scratch, camera.inputs.worldToCamera);
    }

    // Applies to temporary textures requested by the opaque filters and the events around them,
    // and is reset to 0 once they are done.
    SetTemporaryStereoUsage(camera.filterStereoUsage);
    RunEvent(&camera, kCameraEventBeforeImageEffectsOpaque);
    if (camera.camera != nullptr && camera.steps.runOpaqueImageFilters != nullptr)
        camera.steps.runOpaqueImageFilters(*camera.camera);
    // Image filters may leave another target active, so the camera's own is set again before the
    // next event and the transparent pass.
    SetupRender(&camera, kRenderFlagSetRenderTarget);
    RunEvent(&camera, kCameraEventAfterImageEffectsOpaque);
    SetTemporaryStereoUsage(0);

    // The transparent pass starts from the camera's own matrices, regardless of what halos,
    // filters or command buffers left behind.
    SetMatrices(camera.inputs.worldToCamera, camera.view.projection);
    RenderForward(*state, state->transparent, false, false, false, kRenderFlagNone, settings);
    // Runs after the transparent pass, since it is the transparent objects that are added to the
    // deferred depth textures.
    if (depthPatch.depth != nullptr)
    {
        ShaderPassContext* context = GetGlobalShaderPassContext();
        ShaderPassContext scratch(kMemTempAlloc);
        PatchDeferredDepthTextures(*state, depthPatch, context != nullptr ? *context : scratch);
    }

    SetMatrices(camera.inputs.worldToCamera, camera.view.projection);
    if (device != nullptr)
        device->SetWireframe(wireframe);
    state->loopCamera = nullptr;
}

// The outer entry for a camera: it owns the loop state from creation to release, and the arrays
// its settings point to.
void RenderCameraThroughBuiltinLoop(const BuiltinLoopCamera& camera, CullResults& results)
{
    BuiltinRenderLoop* loop = camera.loop;
    if (loop == nullptr)
        return;
    // A state left by a render that did not finish is dropped before the new one.
    if (loop->state != nullptr)
        ReleaseBuiltinLoopState(loop->state);
    // The state takes its own reference on the cull data here, so jobs that hold the state also
    // keep the queues valid.
    CreateBuiltinLoopState(camera.camera, results.PrepareRenderData(), *loop);
    // A plain pointer without a reference, unlike the cull data: results belongs to the caller.
    loop->state->cullResults = &results;

    BuiltinRenderSettings settings;
    settings.replacement.shader = results.replacementShader;
    settings.replacement.tag = results.replacementTag;
    settings.shadowMapCache = camera.shadowMapCache;
    // The root sorting groups stand in for their members' bounds and keys.
    dynamic_array<LoopSortingGroupEntry> sortingGroups(kMemTempAlloc);
    // Entry i is filled from record i, so the order of the cull's groups is kept. Sized up front,
    // the array does not move during the loop.
    sortingGroups.resize_initialized(results.sortingGroups.size(), LoopSortingGroupEntry());
    for (size_t i = 0; i < results.sortingGroups.size(); ++i)
    {
        const SortingGroupRecord& record = results.sortingGroups[i];
        sortingGroups[i].bounds = AABB(record.centre, record.extents);
        sortingGroups[i].sortingOrder = record.sortingKey;
    }
    // The settings hold bare pointers into sortingGroups and callbackQueues. Both are locals of
    // this function and so outlive the RenderBuiltinLoopCamera call that reads them.
    settings.sortingGroups = sortingGroups.data();
    settings.sortingGroupCount = static_cast<int32_t>(sortingGroups.size());
    // The projector nodes follow the renderer nodes, in ascending queue: the passes call them
    // back where their queues fall.
    const RenderNodeQueue& queue = results.PrepareRenderData()->mainQueue;
    dynamic_array<int32_t> callbackQueues(kMemTempAlloc);
    // Projectors start where renderers end: with 10 renderer nodes and 2 projectors, nodes 10 and
    // 11 are read, firstNodeIndex is 10 and count is 2. Entry k of callbackQueues belongs to node
    // firstCallback + k, and its value comes from that node's layer field.
    const int32_t firstCallback = queue.GetRendererNodeCount();
    for (int32_t k = 0; k < queue.GetProjectorNodeCount(); ++k)
        callbackQueues.push_back(queue.GetNode(firstCallback + k).layer);
    settings.callbackNodes.firstNodeIndex = firstCallback;
    settings.callbackNodes.queues = callbackQueues.data();
    settings.callbackNodes.count = static_cast<int32_t>(callbackQueues.size());
    RenderBuiltinLoopCamera(camera, settings);
    // Drops the slot's reference and empties the slot, so the next render starts without a
    // leftover state. Jobs with their own reference can still finish with it.
    ReleaseBuiltinLoopState(loop->state);
}
} // namespace morix
