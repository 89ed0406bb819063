/*
 * Gathers what the built-in render loop reads from a camera into one value and hands it to the
 * loop with the cull results. FillBuiltinLoopCamera copies the camera's state and attaches a table
 * of function pointers, through which the loop calls back into the camera during the render. Those
 * steps keep no state of their own: they work on the camera they are given, the global shader pass
 * context and the current camera stack state. Values copied beforehand do not follow what a step
 * later changes in the camera.
 */
#include "Runtime/Rendering/Camera/CameraBuiltinLoop.h"

#include <cstring>

#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinRenderCamera.h"
#include "Runtime/Rendering/Camera/Blit.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraCulling.h"
#include "Runtime/Rendering/Camera/CameraImageFilters.h"
#include "Runtime/Rendering/Camera/CameraStack.h"
#include "Runtime/Rendering/Culling/CameraView.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Settings/Skybox.h"

namespace morix
{
namespace
{
// Both the camera's own transparency sort and the one from the graphics settings are passed on,
// with followsSettings beside them; nothing is chosen here, so the reader of the inputs has to
// pick.
void FillLoopCameraInputs(Camera& camera, BuiltinLoopCameraInputs& inputs)
{
    inputs.worldToCamera = camera.GetWorldToCameraMatrix();
    inputs.position = camera.GetPosition();
    inputs.targetRect = camera.GetTargetRect();
    inputs.cameraType = camera.GetCameraType();
    inputs.orthographic = camera.GetOrthographic();
    inputs.followsSettings = camera.TransparencySortFollowsSettings();
    inputs.sortMode = static_cast<TransparencySortMode>(camera.GetTransparencySortMode());
    inputs.sortAxis = camera.GetTransparencySortAxis();
    const GraphicsSettings& graphics = GetGraphicsSettings();
    inputs.settingsSortMode = static_cast<TransparencySortMode>(graphics.GetTransparencySortMode());
    inputs.settingsSortAxis = graphics.GetTransparencySortAxis();
}

// The temporary pool's stereo usage while the camera's opaque image filters run.
int32_t FilterStereoUsage(const Camera& camera)
{
    // Answers 0 without stereo, 2 when a device exists and reports a single-pass mode other than
    // 0, and 1 for other stereo rendering, which includes having no device at all.
    if (!camera.IsRenderingStereo())
        return 0;
    const GfxDevice* device = CurrentOrMainGfxDevice();
    return device != nullptr && device->GetSinglePassStereo() != 0 ? 2 : 1;
}

void SetupCameraRender(Camera& camera, CameraRenderFlags flags)
{
    CameraRenderState state;
    camera.FillRenderState(state);
    // The context has to be created before the next line, which dereferences the global pointer
    // without a test.
    CreateGlobalShaderPassContext();
    camera.SetupRender(*GetGlobalShaderPassContext(), state, flags);
}

void ClearCamera(Camera& camera) { camera.Clear(false); }

void RunCameraCommandBuffers(Camera& camera, BuiltinCameraEvent event)
{
    CreateGlobalShaderPassContext();
    // RunRenderEvent invokes the event's callbacks before its command buffers and uses the event's
    // value as the index of the camera's lists; a value outside the camera event range runs no
    // buffer.
    camera.RunRenderEvent(event, *GetGlobalShaderPassContext());
}

// The loop binds the answered texture again right after.
void RunOpaqueImageFilters(Camera& camera) { camera.SetCurrentTargetTexture(RenderOpaqueImageFilters(camera)); }

// The temporary comes from the current camera stack state, not from the camera argument, so
// callers must be ready for null when no stack is current. Width and height go in as -1, where the
// sized variant passes the caller's numbers.
RenderTexture* GetStackBuiltinTemporary(Camera& camera, int32_t slot, int32_t depthFormat, int32_t colorFormat,
                                        TempRenderTextureRequestFlags requestFlags)
{
    (void)camera;
    CameraStackRenderingState* stack = GetCurrentCameraStackState();
    return stack != nullptr ? stack->GetTemporaryBuiltin(slot, -1, -1, depthFormat, colorFormat, requestFlags, 0, 0, 1) : nullptr;
}

RenderTexture* GetStackBuiltinTemporarySized(Camera& camera, int32_t slot, int32_t width, int32_t height, int32_t depthFormat,
                                             int32_t colorFormat)
{
    (void)camera;
    CameraStackRenderingState* stack = GetCurrentCameraStackState();
    return stack != nullptr ? stack->GetTemporaryBuiltin(slot, width, height, depthFormat, colorFormat, kTempRequestNone, 0, 0, 1)
                            : nullptr;
}

void ClearCameraColor(Camera& camera) { camera.Clear(true); }

// Stereo eyes keep their own once an XR device drives them; none does here.
void StoreViewProjection(Camera& camera, const Matrix4x4f& viewProjection) { camera.SetCurrentViewProjection(viewProjection); }

void BlitCameraMaterial(Camera& camera, Material& material, RenderTexture* destination, int32_t pass)
{
    (void)camera;
    CreateGlobalShaderPassContext();
    BlitWithMaterialPass(*GetGlobalShaderPassContext(), nullptr, destination, 0, material, pass, kBlitBindDestination);
}

RenderTexture* GetStackBuiltinTarget(Camera& camera, int32_t slot, int32_t colorFormat, int32_t readWrite,
                                     TempRenderTextureRequestFlags requestFlags)
{
    (void)camera;
    CameraStackRenderingState* stack = GetCurrentCameraStackState();
    // Unlike GetStackBuiltinTemporary, the depth format is fixed at 0 and the caller chooses
    // readWrite, which the two other getters pass as 0.
    return stack != nullptr ? stack->GetTemporaryBuiltin(slot, -1, -1, 0, colorFormat, requestFlags, readWrite, 0, 1) : nullptr;
}

void RunCameraRenderStage(Camera& camera, int32_t stage) { camera.InvokeRenderStageCallbacks(stage); }

constexpr BuiltinLoopCameraSteps kCameraSteps = {
    .setupRender = &SetupCameraRender,
    .clear = &ClearCamera,
    .runRenderCallbacks = &RunCameraRenderStage,
    .runCommandBuffers = &RunCameraCommandBuffers,
    .runOpaqueImageFilters = &RunOpaqueImageFilters,
    .getBuiltinTemporary = &GetStackBuiltinTemporary,
    .getBuiltinTemporarySized = &GetStackBuiltinTemporarySized,
    .clearColor = &ClearCameraColor,
    .blitWithMaterial = &BlitCameraMaterial,
    .storeViewProjection = &StoreViewProjection,
    .getBuiltinTarget = &GetStackBuiltinTarget,
};
} // namespace

void FillBuiltinLoopCamera(Camera& camera, BuiltinLoopCamera& out)
{
    out.camera = &camera;
    FillLoopCameraInputs(camera, out.inputs);
    out.view = camera.GetView();
    out.loop = camera.GetBuiltinRenderLoopObject();
    out.shadowMapCache = camera.GetShadowMapCache();
    out.renderingPath = camera.GetRenderingPath();
    // The sky material is looked up only for a camera that clears to the skybox; for other clear
    // flags the loop gets null.
    out.skybox = camera.GetClearFlags() == kCameraClearSkybox ? GetSkyboxMaterialForCamera(camera) : nullptr;
    out.filterStereoUsage = FilterStereoUsage(camera);
    out.haloView.cullingMask = camera.GetCullingMask();
    out.haloView.stereo = camera.GetStereoEnabled();
    out.haloView.position = camera.GetPosition();
    // Zeroed as raw bytes, padding included, so a field that GetCullingParameters leaves alone
    // reads as zero and not as what out held before.
    std::memset(static_cast<void*>(&out.cullingParameters), 0, sizeof(out.cullingParameters));
    camera.GetCullingParameters(false, out.cullingParameters);
    out.target.currentTarget = camera.GetCurrentTargetTexture();
    out.target.hdr = camera.IsRenderingHDR();
    out.target.clearFlags = camera.GetClearFlags();
    out.target.depthTextureMode = camera.GetDepthTextureMode();
    out.target.opaqueSortMode = camera.GetOpaqueSortMode();
    out.target.clearStencilAfterLightingPass = camera.GetClearStencilAfterLightingPass();
    out.motion.previousViewProjection = camera.GetPreviousViewProjection();
    out.motion.nonJitteredProjection = camera.GetNonJitteredProjectionMatrix();
    out.motion.explicitTargetBuffers = camera.GetTargetBuffersSetExplicitly();
    out.motion.explicitDepth = camera.GetTargetDepthBuffer();
    out.target.farPlane = camera.GetFarClipPlane();
    // Null unless the target buffers were set explicitly, whereas motion.explicitDepth above takes
    // the camera's depth buffer in either case, with the flag next to it.
    out.target.explicitDepth = camera.GetTargetBuffersSetExplicitly() ? camera.GetTargetDepthBuffer() : nullptr;
    out.steps = kCameraSteps;
}

void RenderCameraWithBuiltinLoop(Camera& camera, CameraRenderFlags renderFlags, CullResults& results)
{
    (void)renderFlags;
    // The value holds a raw pointer to the camera and lives in this stack frame, so nothing may
    // keep its address past the call.
    BuiltinLoopCamera value;
    FillBuiltinLoopCamera(camera, value);
    RenderCameraThroughBuiltinLoop(value, results);
}
} // namespace morix
