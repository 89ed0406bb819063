#include "Runtime/Rendering/Camera/CameraBuiltinLoop.h"

#include <cstddef>
#include <type_traits>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Jobs/JobGroupHandle.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinRenderCamera.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraCulling.h"
#include "Runtime/Rendering/Camera/RenderLoopCallback.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Lighting/LightProbeSampling.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Lighting/ObjectLightmaps.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"
#include "Runtime/Rendering/Settings/Skybox.h"
#include "Runtime/Rendering/Settings/SkyboxDrawing.h"
#include "Runtime/Settings/QualitySettings.h"

namespace morix
{
namespace
{
// The per-node light lists hold the same pairs the light blocks read.
static_assert(sizeof(RendererLightEntry) == sizeof(SortedLight) && offsetof(RendererLightEntry, lightIndex) == offsetof(SortedLight, lightIndex) &&
              offsetof(RendererLightEntry, score) == offsetof(SortedLight, importance) && std::is_standard_layout_v<RendererLightEntry> &&
              std::is_standard_layout_v<SortedLight>);

// The lightmap table and the probe set of the render being drawn (main thread; rebuilt for
// every forward pass).
struct LoopLightmaps
{
    dynamic_array<LightmapTextureEntry> baked{kMemRenderer};
    dynamic_array<LightmapTextureEntry> realtime{kMemRenderer};
    LightmapTable table;
    ProbeSamplingContext probes;
};
constinit LoopLightmaps* s_Lightmaps = nullptr;

void LoopCopyLightmapEntries(const dynamic_array<LightmapTextureIDs>& from, dynamic_array<LightmapTextureEntry>& to)
{
    to.resize_uninitialized(from.size());
    for (size_t i = 0; i < from.size(); ++i)
    {
        to[i].lightmap = static_cast<int32_t>(from[i].colour);
        to[i].directional = static_cast<int32_t>(from[i].directional);
        to[i].shadowMask = static_cast<int32_t>(from[i].shadowMask);
    }
}

// Fills the table from the lightmap settings; false when there are none.
bool UpdateLoopLightmaps(bool& usesShadowMask)
{
    usesShadowMask = false;
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr || s_Lightmaps == nullptr)
        return false;
    SharedLightmapSettingsData* data = settings->AcquireSharedData();
    if (data == nullptr)
        return false;
    LoopCopyLightmapEntries(data->GetBakedTextures(), s_Lightmaps->baked);
    LoopCopyLightmapEntries(data->GetRealtimeTextures(), s_Lightmaps->realtime);
    LightmapTable& table = s_Lightmaps->table;
    table.directionalityMode = data->GetLightmapsMode();
    table.directional = data->GetLightmapsMode() == kLightmapsModeDirectional ? 1 : 0;
    table.staticEntries = s_Lightmaps->baked.data();
    table.staticCount = static_cast<int32_t>(s_Lightmaps->baked.size());
    table.dynamicEntries = s_Lightmaps->realtime.data();
    table.dynamicCount = static_cast<int32_t>(s_Lightmaps->realtime.size());
    usesShadowMask = data->HasShadowMask();
    data->Release();
    return true;
}

ForwardNodeLights LoopNodeLightsFromLists(void* context, uint32_t nodeIndex)
{
    const RendererLightLists& lists = *static_cast<const RendererLightLists*>(context);
    int32_t count = 0;
    const RendererLightEntry* entries = lists.GetNodeLights(static_cast<int32_t>(nodeIndex), count);
    return ForwardNodeLights{reinterpret_cast<const SortedLight*>(entries), entries != nullptr ? count : 0};
}

int32_t LoopNodeLightingMode(void* probes, const RenderNode& node)
{
    return GetNodeLightingMode(*static_cast<const ProbeSamplingContext*>(probes), node);
}

void LoopFillForwardInputs(const BuiltinLoopState& state, ForwardBuildInputs& build, ForwardDrawJobInputs& draw)
{
    if (CullRenderData* data = state.cullData)
    {
        SyncJobGroup(data->lightLists.fence);
        build.visibleLights = &data->visibleLights;
        build.nodeLights = &LoopNodeLightsFromLists;
        build.nodeLightsContext = &data->lightLists;
    }
    if (s_Lightmaps != nullptr)
    {
        s_Lightmaps->probes.Init();
        build.probes = &s_Lightmaps->probes;
        build.nodeLightingMode = &LoopNodeLightingMode;
        build.nodeLightingModeContext = &s_Lightmaps->probes;
    }
    if (const QualitySetting* quality = GetCurrentQualityLevel())
    {
        build.pixelLightCount = quality->pixelLightCount;
        build.shadowmaskMode = quality->shadowmaskMode;
    }
    if (const RenderSettings* settings = GetRenderSettings())
        draw.ambient = settings->GetAmbientProbeForRendering();
    // Nodes lit by the ambient probe (lighting mode 1) take it into their light blocks.
    build.ambient = &draw.ambient;
    bool usesShadowMask = false;
    if (UpdateLoopLightmaps(usesShadowMask))
        draw.lightmaps = &s_Lightmaps->table;
    build.lightmapsUseShadowMask = usesShadowMask;
}

void SetLoopLightmapGlobals()
{
    const LightmapSettings* settings = GetLightmapSettings();
    ShaderPassContext* global = GetGlobalShaderPassContext();
    if (settings == nullptr || global == nullptr)
        return;
    SetLightmapGlobals(settings->GetLightmapDecodeValues(), settings->GetRealtimeLightmapDecodeValues(), *global);
}

void SetLoopRenderSettingsGlobals()
{
    if (RenderSettings* settings = GetRenderSettings())
    {
        settings->SetupAmbientShaderGlobals();
        settings->UpdateFog();
    }
}

void LoopCameraInputs(Camera& camera, BuiltinLoopCameraInputs& inputs)
{
    inputs.worldToCamera = camera.GetWorldToCameraMatrix();
    inputs.position = camera.GetPosition();
    inputs.targetRect = camera.GetTargetRect();
    inputs.cameraType = camera.GetCameraType();
    inputs.orthographic = camera.GetOrthographic();
    inputs.followsSettings = camera.TransparencySortFollowsSettings();
    inputs.sortMode = camera.GetTransparencySortMode();
    inputs.sortAxis = camera.GetTransparencySortAxis();
    const GraphicsSettings& graphics = GetGraphicsSettings();
    inputs.settingsSortMode = graphics.GetTransparencySortMode();
    inputs.settingsSortAxis = graphics.GetTransparencySortAxis();
}

void LoopSetupRender(Camera& camera, int32_t flags)
{
    CameraRenderState state;
    camera.FillRenderState(state);
    CreateGlobalShaderPassContext();
    camera.SetupRender(*GetGlobalShaderPassContext(), state, flags);
}

void LoopClearCamera(Camera& camera) { camera.Clear(false); }

void LoopRunCameraEvent(Camera& camera, int32_t event) { camera.InvokeRenderEventCallbacks(event); }

bool LoopCameraHasSkybox(Camera& camera)
{
    return camera.GetClearFlags() == kCameraClearSkybox && GetSkyboxMaterialForCamera(camera) != nullptr;
}

void LoopDrawCameraSkybox(Camera& camera) { RenderSkybox(GetSkyboxMaterialForCamera(camera), camera); }

void LoopSetTemporaryStereoMode(Camera& camera, bool reset)
{
    TempRenderTexturePool* pool = TempRenderTexturePool::Instance();
    if (pool == nullptr)
        return;
    int32_t mode = 0;
    if (!reset && camera.IsRenderingStereo())
    {
        const GfxDevice* device = CurrentOrMainGfxDevice();
        mode = device != nullptr && device->GetSinglePassStereo() != 0 ? 2 : 1;
    }
    pool->SetActiveVRUsage(mode);
}

void LoopSetCameraMatrices(Camera& camera)
{
    GfxDevice* device = CurrentOrMainGfxDevice();
    if (device == nullptr)
        return;
    device->SetViewMatrix(camera.GetWorldToCameraMatrix());
    device->SetProjectionMatrix(camera.GetProjectionMatrix());
}

BuiltinRenderLoop* LoopCameraObject(Camera& camera) { return camera.GetBuiltinRenderLoopObject(); }
CameraShadowMapCache* LoopCameraShadowMaps(Camera& camera) { return camera.GetShadowMapCache(); }
int32_t LoopCameraRenderingPath(Camera& camera) { return camera.GetRenderingPath(); }

// Render callbacks of the stages and opaque image filters join once those lists exist.
constexpr BuiltinLoopHooks kCameraLoopHooks = {
    .getCameraInputs = &LoopCameraInputs,
    .setupRender = &LoopSetupRender,
    .clear = &LoopClearCamera,
    .runRenderCallbacks = nullptr,
    .executeCommandBuffers = &LoopRunCameraEvent,
    .hasSkybox = &LoopCameraHasSkybox,
    .drawSkybox = &LoopDrawCameraSkybox,
    .runOpaqueImageFilters = nullptr,
    .setTemporaryStereoMode = &LoopSetTemporaryStereoMode,
    .setTransparentMatrices = &LoopSetCameraMatrices,
    .restoreMatrices = &LoopSetCameraMatrices,
    .setLightmapGlobals = &SetLoopLightmapGlobals,
    .setRenderSettingsGlobals = &SetLoopRenderSettingsGlobals,
    .fillForwardInputs = &LoopFillForwardInputs,
    .getCameraLoop = &LoopCameraObject,
    .getShadowMapCache = &LoopCameraShadowMaps,
    .getRenderingPath = &LoopCameraRenderingPath,
};
} // namespace

void InstallCameraBuiltinLoop()
{
    if (s_Lightmaps == nullptr)
        s_Lightmaps = MORIX_NEW(LoopLightmaps, kMemRenderer);
    SetBuiltinLoopHooks(&kCameraLoopHooks);
    SetBuiltinRenderLoop(&RenderCameraThroughBuiltinLoop);
}

void RemoveCameraBuiltinLoop()
{
    if (GetBuiltinRenderLoop() == &RenderCameraThroughBuiltinLoop)
        SetBuiltinRenderLoop(nullptr);
    if (&GetBuiltinLoopHooks() == &kCameraLoopHooks)
        SetBuiltinLoopHooks(nullptr);
    MORIX_DELETE(s_Lightmaps, kMemRenderer);
    s_Lightmaps = nullptr;
}
} // namespace morix
