#pragma once
// What a render outside the frame's camera pass (a script's render request, a cube render, a
// drawing of the realtime GI) puts back as it was: the device's viewport, scissor, active target,
// sRGB write and matrices, the camera manager's current camera and stack, and the global depth
// textures of the global property store. Save before the render, Restore after it.
//
// Threads: main thread only.

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"

namespace morix
{
class GfxDevice;
class RenderTexture;
class ShaderPassContext;

struct RenderStateBackup
{
    RectInt viewport;
    RectInt scissorRect;
    bool scissorEnabled = false;
    RenderTexture* activeTexture = nullptr;
    bool srgbWrite = false;
    InstanceID currentCamera = 0;
    void* currentStack = nullptr;
    Matrix4x4f view;
    Matrix4x4f world;
    Matrix4x4f projection;
    // The two global depth textures, copied out of the shader state.
    ShaderPropertyStore depthTextures{kMemTempAlloc};

    void Save(GfxDevice& device, ShaderPassContext& shaderState);
    // The current camera's render set-up is applied again when there is one.
    void Restore(GfxDevice& device, ShaderPassContext& shaderState);
};

// The global shader pass context cameras render with, made on first use.
ShaderPassContext& CameraGlobalShaderState();
} // namespace morix
