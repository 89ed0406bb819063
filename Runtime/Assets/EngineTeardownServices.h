#pragma once
// What unloading scene objects and tearing the engine down at quit ask of the graphics side
// (the device, the temporary render-texture pool, shaders, materials, textures, the mesh
// layer's vertex formats, the renderable scene, probe proxies) and of the cursor code.
// Their owners install the record (see Foundation/Callbacks/UpCallSlot.h); a missing
// record or member skips its step, and the device steps run only while hasMainDevice
// answers true.
//
// Threads: main thread.

namespace morix
{
struct EngineTeardownServices
{
    // The graphics device.
    bool (*hasMainDevice)() = nullptr;
    void (*finishPendingDeviceJobs)() = nullptr;
    void (*forgetCachedRenderState)() = nullptr;
    void (*prepareDeviceForShutdown)() = nullptr;
    void (*destroyMainDevice)() = nullptr;
    // Whether the engine's graphics initialisation ran, and its undoing.
    bool (*isGraphicsInitialized)() = nullptr;
    void (*markGraphicsUninitialized)() = nullptr;

    // Temporary render textures: the pool's unused ones after that many frames (0: every
    // unused one), every pooled one, and the ones the shader code keeps.
    void (*collectUnusedTemporaryRenderTextures)(int frames) = nullptr;
    void (*releaseAllTemporaryRenderTextures)() = nullptr;
    void (*forgetShaderTemporaryRenderTextures)() = nullptr;

    // The renderable scene.
    void (*prepareSceneForCulling)() = nullptr;
    void (*clearRenderableScene)() = nullptr;
    // The graphics settings' shader list, each one loaded when missing.
    void (*loadGraphicsSettingsShaders)() = nullptr;

    // Global graphics state released at teardown.
    void (*releaseAllMaterialPropertyData)() = nullptr;
    void (*releaseLightProbeProxyBuffer)() = nullptr;
    void (*releaseTextureGlobals)() = nullptr;
    void (*releaseErrorShader)() = nullptr;
    void (*resetVertexFormatCache)() = nullptr;
    void (*releaseGlobalShaderProperties)() = nullptr;

    // The cursor images of the window layer.
    void (*cleanupCursors)() = nullptr;

    // The sky meshes, while the device exists (before the error shader goes).
    void (*releaseSkyboxBuffers)() = nullptr;
};

void SetEngineTeardownServices(const EngineTeardownServices* services);
const EngineTeardownServices* GetEngineTeardownServices();
} // namespace morix
