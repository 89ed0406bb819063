/*
 * Takes a snapshot of device, camera manager and global depth texture state before an extra render
 * and writes it back afterwards. Save and Restore must run as a pair on the same object, with the
 * same device and shader state. Restore first puts the current camera back and applies its set-up,
 * then overwrites targets, viewport and matrices with the saved values, so the snapshot wins over
 * what the set-up changed.
 */
#include "Runtime/Rendering/Camera/RenderStateBackup.h"

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraCulling.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Drawing/ProjectionHelpers.h"

namespace morix
{
namespace
{
const char* const kSavedGlobalTextures[] = {"_CameraDepthTexture", "_CameraDepthNormalsTexture"};
} // namespace

ShaderPassContext& CameraGlobalShaderState()
{
    CreateGlobalShaderPassContext();
    return *GetGlobalShaderPassContext();
}

void RenderStateBackup::Save(GfxDevice& device, ShaderPassContext& shaderState)
{
    // These fields hold raw pointers and take no reference, so the active texture and the camera
    // stack must outlive the backup.
    viewport = device.GetViewport();
    scissorRect = device.GetScissorRect();
    scissorEnabled = device.IsScissorEnabled();
    activeTexture = RenderTexture::GetActive();
    srgbWrite = device.GetSRGBWrite();
    CameraManager& manager = GetCameraManager();
    currentCamera = manager.GetCurrentCameraID();
    currentStack = manager.GetCurrentCameraStack();
    view = device.GetViewMatrix();
    world = device.GetWorldMatrix();
    projection = device.GetProjectionMatrix();
    // A frame that made no depth texture yet has none to keep.
    for (const char* name : kSavedGlobalTextures)
        if (const int32_t id = ShaderPropertyNameToID(name); shaderState.properties.FindEntry(id, kShaderPropertyTexture) >= 0)
            depthTextures.CopyTextureFrom(id, shaderState.properties);
}

void RenderStateBackup::Restore(GfxDevice& device, ShaderPassContext& shaderState)
{
    CameraManager& manager = GetCameraManager();
    manager.RestoreCurrentCameraAndStack(currentCamera, currentStack);
    if (Camera* camera = manager.GetCurrentCamera())
    {
        // The set-up runs before the device values below are written; run after them, it could
        // replace the saved target, viewport or matrices.
        CameraRenderState state;
        camera->FillRenderState(state);
        camera->SetupRender(shaderState, state, kRenderFlagNone);
    }
    RenderTexture::SetActive(activeTexture);
    device.SetSRGBWrite(srgbWrite);
    device.SetViewport(viewport);
    if (scissorEnabled)
        device.SetScissorRect(scissorRect);
    else
        device.DisableScissor();
    // The view matrix resets the world matrix: it goes first.
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    // The planes follow from the matrices, so they are worked out again once all three are back.
    UpdateCameraWorldClipPlanes(device);
    for (const char* name : kSavedGlobalTextures)
        if (const int32_t id = ShaderPropertyNameToID(name); depthTextures.FindEntry(id, kShaderPropertyTexture) >= 0)
            shaderState.properties.CopyTextureFrom(id, depthTextures);
}
} // namespace morix
