/*
 * Starts and stops the graphics assets together with the two layers below them. Both functions go
 * through s_Users: work is done only when Acquire or Release returns true, and other calls return
 * at once, so an Initialize needs its matching Cleanup.
 */
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"

#include "Foundation/Startup/LayerUsers.h"
#include "Runtime/Assets/AssetsLayer.h"
#include "Runtime/GfxDevice/Device/GfxDeviceLayer.h"
#include "Runtime/GraphicsAssets/Compute/ComputeSkinningHooks.h"
#include "Runtime/GraphicsAssets/Shaders/BuiltinShaders.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyBlockBridge.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Textures/AsyncUploadManager.h"
#include "Runtime/GraphicsAssets/Textures/CustomRenderTextureManager.h"

namespace morix
{
namespace
{
constinit LayerUsers s_Users;
} // namespace

void InitializeGraphicsAssetsLayer(int argc, const char* const* argv)
{
    if (!s_Users.Acquire())
        return;
    // The hooks go in last, once both lower layers have started.
    InitializeAssetsLayer(argc, argv);
    InitializeGfxDeviceLayer(argc, argv);
    InstallShaderPropertyBlockHooks();
    InstallAsyncUploadHooks();
    InstallClearShaderHooks();
    InstallComputeSkinningHooks();
    CustomRenderTextureManager::InitializeClass();
}

void CleanupGraphicsAssetsLayer()
{
    if (!s_Users.Release())
        return;
    // Reverse of the start-up: the hooks come out while the device and assets layers are still up.
    CustomRenderTextureManager::CleanupClass();
    RemoveComputeSkinningHooks();
    RemoveClearShaderHooks();
    RemoveAsyncUploadHooks();
    RemoveShaderPropertyBlockHooks();
    CleanupGfxDeviceLayer();
    CleanupAssetsLayer();
}
} // namespace morix
