/*
 * Adds the visible lights of the deferred path to the light buffer, using the light draw of
 * LegacyDeferredPath rather than one of its own. RenderDeferredLights saves the device's matrices
 * and wireframe flag, runs the before-lighting command buffers, binds the light buffer with the
 * camera target's depth, then draws the list's entries and the main light. The blend factors go
 * into the shared material before the first light, so the lights of one call blend alike. Shadow
 * keywords and stencil are reset before the after-lighting command buffers run, and the saved
 * state comes back last.
 */
#include "Runtime/Rendering/BuiltinLoop/DeferredLights.h"

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinLoopState.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinRenderCamera.h"
#include "Runtime/Rendering/BuiltinLoop/DeferredShading.h"
#include "Runtime/Rendering/BuiltinLoop/LegacyDeferredRendering.h"
#include "Runtime/Rendering/BuiltinLoop/LightShapes.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Shadows/ShadowMapRendering.h"

namespace morix
{
namespace
{
constexpr int32_t kDeferredLightPass = 0;

// Does nothing for a loop camera that has no camera object or no command buffer runner.
void RunLightsEvent(const BuiltinLoopCamera& camera, BuiltinCameraEvent event)
{
    if (camera.camera != nullptr && camera.steps.runCommandBuffers != nullptr)
        camera.steps.runCommandBuffers(*camera.camera, event);
}

const DeviceStencilState* DisabledStencil(GfxDevice& device)
{
    GfxStencilState off;
    off.enabled = 0;
    return device.CreateStencilState(off);
}

// The light buffer's colour with the camera target's depth, unless they are bound already.
void BindLightBuffer(GfxDevice& device, const BuiltinLoopCamera& camera, RenderTexture& lightBuffer)
{
    RenderTexture* target = camera.target.currentTarget;
    // An explicit depth surface wins over the current target's own; with neither, the handle stays
    // null. The lights' stencil tests read the marks kept in this surface.
    RenderSurfaceHandle depth = camera.target.explicitDepth != nullptr ? camera.target.explicitDepth
                                : target != nullptr                    ? target->GetDepthSurfaceHandle()
                                                                       : nullptr;
    RenderSurfaceHandle color = lightBuffer.GetColorSurfaceHandle();
    RenderSurfaceHandle active[kMaxColorRenderTargets] = {};
    const RenderSurfaceHandle activeDepth = device.GetActiveRenderTargets(active);
    const GfxThreadingMode mode = GetGfxThreadingMode();
    const bool jobs = mode == kGfxThreadingModeLegacyJobs || mode == kGfxThreadingModeNativeJobs;
    // The shortcut needs exactly one bound colour target, so a multi-target set that starts with
    // this buffer does not count as a match. In the two job modes the comparison is not relied on
    // and the buffer is bound again.
    if (!jobs && device.GetActiveRenderTargetCount() == 1 && active[0] == color && activeDepth == depth)
        return;
    RenderTexture* textures[1] = {&lightBuffer};
    RenderTexture::SetActiveMultiple(1, &color, depth, 0, -1, 0, kActivateNone, textures);
}
} // namespace

// With 0.5 in the buffer and a light output of 0.25, HDR gives 0.25 * 1 + 0.5 * 1 = 0.75, while
// LDR gives 0.25 * 0.5 + 0.5 * 0 = 0.125.
void DeferredLightBlend(bool hdr, float& source, float& destination)
{
    source = hdr ? 1.0f : 2.0f;
    destination = hdr ? 1.0f : 0.0f;
}

void RenderDeferredLights(DeferredShadingData& data, const DeferredLightList& lights, BuiltinLoopState& state, Material& material,
                          const DeferredLightsInputs& inputs, ShaderPassContext& context)
{
    GfxDevice* device = CurrentGfxDevice();
    const BuiltinLoopCamera* camera = state.loopCamera;
    if (device == nullptr || camera == nullptr || inputs.lightBuffer == nullptr)
        return;
    // 1.
    const QualitySetting* quality = GetCurrentQualityLevel();
    const int32_t qualityShadows = quality != nullptr ? quality->shadows : 0;
    const int32_t shadowProjection = quality != nullptr ? quality->shadowProjection : 0;
    LoadLightVolumeMeshes();
    // 2.
    if (inputs.normals != nullptr)
        for (const char* name : {"_CameraNormalsTexture", "_LastCameraNormalsTexture"})
            context.properties.SetTextureByNameId(ShaderPropertyNameToID(name), inputs.normals);
    // 3.
    const bool wireframe = device->GetWireframe();
    // Light shapes have to be filled: in wireframe just their edges would be lit. The former
    // setting returns at the end.
    device->SetWireframe(false);
    device->SetInvertCulling(false);
    const DeviceStencilState* stencilOff = DisabledStencil(*device);
    // 4.
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedProjection = device->GetProjectionMatrix();
    device->SetWorldMatrix(Matrix4x4f::Identity());
    // 5.
    RunLightsEvent(*camera, kCameraEventBeforeLighting);

    // 6. The shared light draw, into this path's light buffer with pass 0.
    float source = 0.0f;
    float destination = 0.0f;
    DeferredLightBlend(inputs.hdr, source, destination);
    material.SetFloat(FastPropertyName("_SrcBlend"), source);
    material.SetFloat(FastPropertyName("_DstBlend"), destination);
    BindLightBuffer(*device, *camera, *inputs.lightBuffer);
    // The path object takes opaque and leftover lists that this pass has no use for. The empty
    // ones are declared before it, so they outlive it.
    dynamic_array<LoopDrawItem> unusedOpaque(kMemTempAlloc);
    dynamic_array<LoopDrawItem> unusedLeftovers(kMemTempAlloc);
    LegacyDeferredPath draw(state, unusedOpaque, unusedLeftovers);
    draw.SaveCameraMatrices();
    RenderTexture* lightBuffer = inputs.lightBuffer;
    for (const DeferredLightEntry& entry : lights.entries)
        draw.RenderLight(entry, qualityShadows, shadowProjection, lightBuffer, inputs.fade, data.layers, data.forwardReceivers, material,
                         context, kDeferredLightPass);
    if (lights.mainLight.light != nullptr)
        draw.RenderLight(lights.mainLight, qualityShadows, shadowProjection, lightBuffer, inputs.fade, data.layers, data.forwardReceivers,
                         material, context, kDeferredLightPass);

    // 7.
    ClearShadowKeywords(context);
    // A light's stencil test must not carry over into the command buffers of the next event.
    device->SetStencilState(stencilOff, 0);
    // 8.
    RunLightsEvent(*camera, kCameraEventAfterLighting);
    // 9.
    device->SetWorldMatrix(savedWorld);
    // Restored after the event, so that matrix changes made by its command buffers are undone
    // along with those of the light draws.
    device->SetViewMatrix(savedView);
    device->SetProjectionMatrix(savedProjection);
    device->SetWireframe(wireframe);
}
} // namespace morix
