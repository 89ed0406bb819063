#include "Runtime/Rendering/BuiltinLoop/BuiltinRenderCamera.h"

#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/ShadowCasterCulling.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Shadows/ShadowMapRendering.h"

namespace morix
{
namespace
{
const BuiltinLoopHooks s_NoHooks;
constinit const BuiltinLoopHooks* s_Hooks = nullptr;

constexpr int32_t kCameraTypeNoInstancing = 4;

bool IsGraphicsJobsThreading()
{
    const GfxThreadingMode mode = GetGfxThreadingMode();
    return mode == kGfxThreadingModeLegacyJobs || mode == kGfxThreadingModeNativeJobs;
}

void RunEvent(Camera* camera, int32_t event)
{
    if (camera != nullptr && GetBuiltinLoopHooks().executeCommandBuffers != nullptr)
        GetBuiltinLoopHooks().executeCommandBuffers(*camera, event);
}

// Opaque forward passes gather shadowed lights when the quality level has shadows with a
// positive distance and the cull prepared shadow culling.
void FillShadowInputs(const BuiltinLoopState& state, bool opaque, ForwardBuildInputs& build)
{
    const CullResults* results = state.cullResults;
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
void RenderForwardShadows(BuiltinLoopState& state, ForwardRenderLoop& forward, ShaderPassContext& context, int32_t extraFlags)
{
    ForwardShadowState& shadows = forward.shadows;
    if (!shadows.gather || state.cullResults == nullptr)
        return;
    PrepareForwardShadowLights(shadows, *state.cullResults, state.shadowMapCache);
    const QualitySetting* quality = GetCurrentQualityLevel();
    shadows.softAllowed = quality != nullptr && SoftShadowsAllowed(quality->shadows, quality->shadowDistance);
    shadows.camera = state.camera;
    shadows.tierCascades = GetGraphicsSettings().GetTierSettings().useCascadedShadowMaps;
    if (shadows.shadowCullData != nullptr)
    {
        // The shadows fade out over the last fifth before the culling sphere's radius (the
        // shadow distance without a sphere), measured from its centre when it is used.
        GetShadowCullSphere(*shadows.shadowCullData, shadows.fadeCenterAndType, shadows.fade.shadowDistance, shadows.fade.fadeDistance);
        shadows.fade.farPlane = shadows.shadowCullData->farClip;
    }
    if (!RenderForwardShadowMaps(shadows, context, state.shadowMapCache))
        return;
    forward.flags |= kForwardLoopShadows;
    if (shadows.softAllowed)
        forward.flags |= kForwardLoopSoftShadows;
    const BuiltinLoopHooks& hooks = GetBuiltinLoopHooks();
    if (state.camera != nullptr && hooks.setupRender != nullptr)
        hooks.setupRender(*state.camera, extraFlags | kCameraSetupActivateTarget);
    ClearShadowKeywords(context);
}

void RunCallbacks(Camera* camera, int32_t stage)
{
    if (camera != nullptr && GetBuiltinLoopHooks().runRenderCallbacks != nullptr)
        GetBuiltinLoopHooks().runRenderCallbacks(*camera, stage);
}
} // namespace

void SetBuiltinLoopHooks(const BuiltinLoopHooks* hooks) { s_Hooks = hooks; }
const BuiltinLoopHooks& GetBuiltinLoopHooks() { return s_Hooks != nullptr ? *s_Hooks : s_NoHooks; }

void RenderForward(BuiltinLoopState& state, const dynamic_array<LoopDrawItem>& items, bool opaque, bool deferredLeftovers, bool clearCamera,
                   int32_t extraFlags, const BuiltinRenderSettings& settings)
{
    const BuiltinLoopHooks& hooks = GetBuiltinLoopHooks();
    Camera* camera = state.camera;
    ShaderPassContext* global = GetGlobalShaderPassContext();
    ShaderPassContext scratch(kMemTempAlloc);
    ForwardBuildInputs build;
    build.opaque = opaque;
    build.vertexLitPath = settings.renderingPath == 0;
    ForwardDrawJobInputs draw;
    draw.context = global != nullptr ? global : &scratch;
    draw.callbacks = settings.callbackNodes;
    draw.callbacks.suppressed = draw.callbacks.suppressed || state.suppressCallbackNodes;
    draw.queueEnd = opaque ? kOpaquePassQueueEnd : kTransparentPassQueueEnd;
    if (const QualitySetting* quality = GetCurrentQualityLevel())
        draw.shadowmaskMixing = quality->shadowmaskMode == 0;
    if (hooks.fillForwardInputs != nullptr)
        hooks.fillForwardInputs(state, build, draw);
    FillShadowInputs(state, opaque, build);
    FillLightBlockFade(state, build);

    ForwardRenderLoop* forward = BuildForwardRenderLoop(state, items, build);
    RenderForwardShadows(state, *forward, *draw.context, extraFlags);

    if (hooks.setLightmapGlobals != nullptr)
        hooks.setLightmapGlobals();
    GfxDevice* device = CurrentGfxDevice();
    if (device != nullptr)
        device->SetViewMatrix(state.worldToCamera);
    if (clearCamera && opaque && camera != nullptr && hooks.clear != nullptr)
        hooks.clear(*camera);
    if (hooks.setRenderSettingsGlobals != nullptr)
        hooks.setRenderSettingsGlobals();
    (void)extraFlags; // 128 (deferred leftovers) keeps the XR viewport untouched: no XR device is driven here.

    RunCallbacks(camera, opaque ? 1 : 0);
    RunEvent(camera, opaque ? kCameraEventBeforeForwardOpaque : kCameraEventBeforeForwardAlpha);

    const BuildSettings* buildSettings = GetBuildSettingsIfPresent();
    const bool dynamicBatching =
        (buildSettings == nullptr || buildSettings->enableDynamicBatching) && !deferredLeftovers && !IsGraphicsJobsThreading();
    if (dynamicBatching)
        forward->flags |= kForwardLoopDynamicBatching;
    if (state.cameraType != kCameraTypeNoInstancing)
        forward->flags |= kForwardLoopInstancing;
    ScheduleForwardDrawJobs(*forward, draw, opaque ? kOpaquePassQueueStart : kTransparentPassQueueStart);
    if (device != nullptr)
        device->SetViewMatrix(state.worldToCamera);

    if (opaque)
        RunEvent(camera, kCameraEventAfterForwardOpaque);
    else
    {
        RunCallbacks(camera, 2);
        RunEvent(camera, kCameraEventAfterForwardAlpha);
    }
    ReleaseForwardRenderLoop(forward);
}

void RenderBuiltinLoopCamera(BuiltinRenderLoop& loop, int32_t renderingPath, const BuiltinRenderSettings& cameraSettings)
{
    BuiltinRenderSettings settings = cameraSettings;
    settings.renderingPath = renderingPath;
    BuiltinLoopState* state = loop.state;
    if (state == nullptr)
        return;
    const BuiltinLoopHooks& hooks = GetBuiltinLoopHooks();
    Camera* camera = state->camera;
    state->shadowMapCache = settings.shadowMapCache;
    GfxDevice* device = CurrentGfxDevice();
    const bool wireframe = device != nullptr && device->GetWireframe();

    BuiltinLoopCameraInputs inputs;
    inputs.worldToCamera = state->worldToCamera;
    if (camera != nullptr && hooks.getCameraInputs != nullptr)
        hooks.getCameraInputs(*camera, inputs);
    PrepareBuiltinLoopCamera(*state, inputs, settings.suppressCallbackNodes, settings.replacement.shader != nullptr);
    BuildBuiltinLoopLists(*state, settings.replacement, settings.sortingGroups, settings.sortingGroupCount);

    if (device != nullptr)
        device->SetSRGBWrite(GetActiveColorSpace() == kColorSpaceLinear);

    RenderForward(*state, state->opaque, true, false, true, 0, settings);

    if (camera != nullptr && hooks.hasSkybox != nullptr && hooks.hasSkybox(*camera))
    {
        RunEvent(camera, kCameraEventBeforeSkybox);
        if (hooks.drawSkybox != nullptr)
            hooks.drawSkybox(*camera);
        RunEvent(camera, kCameraEventAfterSkybox);
    }

    if (camera != nullptr && hooks.setTemporaryStereoMode != nullptr)
        hooks.setTemporaryStereoMode(*camera, false);
    RunEvent(camera, kCameraEventBeforeImageEffectsOpaque);
    if (camera != nullptr && hooks.runOpaqueImageFilters != nullptr)
        hooks.runOpaqueImageFilters(*camera);
    if (camera != nullptr && hooks.setupRender != nullptr)
        hooks.setupRender(*camera, kCameraSetupActivateTarget);
    RunEvent(camera, kCameraEventAfterImageEffectsOpaque);
    if (camera != nullptr && hooks.setTemporaryStereoMode != nullptr)
        hooks.setTemporaryStereoMode(*camera, true);

    if (camera != nullptr && hooks.setTransparentMatrices != nullptr)
        hooks.setTransparentMatrices(*camera);
    RenderForward(*state, state->transparent, false, false, false, 0, settings);

    if (camera != nullptr && hooks.restoreMatrices != nullptr)
        hooks.restoreMatrices(*camera);
    if (device != nullptr)
        device->SetWireframe(wireframe);
}

void RenderCameraThroughBuiltinLoop(Camera& camera, int32_t renderFlags, CullResults& results)
{
    (void)renderFlags;
    const BuiltinLoopHooks& hooks = GetBuiltinLoopHooks();
    BuiltinRenderLoop* loop = hooks.getCameraLoop != nullptr ? hooks.getCameraLoop(camera) : nullptr;
    if (loop == nullptr)
        return;
    // A state left by a render that did not finish is dropped before the new one.
    if (loop->state != nullptr)
        ReleaseBuiltinLoopState(loop->state);
    CreateBuiltinLoopState(&camera, results.PrepareRenderData(), *loop);
    loop->state->cullResults = &results;

    BuiltinRenderSettings settings;
    settings.replacement.shader = results.replacementShader;
    settings.replacement.tag = results.replacementTag;
    settings.shadowMapCache = hooks.getShadowMapCache != nullptr ? hooks.getShadowMapCache(camera) : nullptr;
    const int32_t path = hooks.getRenderingPath != nullptr ? hooks.getRenderingPath(camera) : 1;
    RenderBuiltinLoopCamera(*loop, path, settings);
    ReleaseBuiltinLoopState(loop->state);
}
} // namespace morix
