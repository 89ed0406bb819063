#include "Runtime/Mono/MonoLayer.h"

#include "Foundation/Startup/LayerUsers.h"
#include "Foundation/Strings/String.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/Assets/AssetsLayer.h"
#include "Runtime/Settings/SettingsLayer.h"
#include "Runtime/Director/DirectorLayer.h"
#include "Runtime/Mono/MonoModule.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/NativePluginLoader.h"
#include "Runtime/Mono/Runtime/NativePluginRegistry.h"
#include "Runtime/Mono/Scripts/ManagedAttributeManager.h"
#include "Runtime/Platform/Linux/PlatformLayer.h"
#include "Runtime/Rendering/RenderingLayer.h"

namespace morix
{
namespace
{
constinit LayerUsers s_Users;

// A preloaded plug-in stays open for the rest of the run; a failure to open was reported by
// the finder. Every preloaded name then announces the null device to the plug-ins so far: no
// graphics device exists yet.
void PreloadPlugin(const String& name)
{
    void* library = nullptr;
    FindAndLoadPlugin(name.c_str(), &library);
    PluginsSetGraphicsDevice(nullptr, GfxDeviceRenderer::Null, kPluginDeviceInitialize);
}

// The build settings' plug-in preloads go through this layer's plug-in finder.
const NativePluginLoader s_PluginLoader = {&PreloadPlugin};
} // namespace

void InitializeMonoLayer(int argc, const char* const* argv)
{
    if (!s_Users.Acquire())
        return;
    InitializeAssetsLayer(argc, argv);
    InitializeSettingsLayer(argc, argv);
    InitializePlatformLayer(argc, argv);
    InitializeRenderingLayer(argc, argv);
    // After the layers that register classes: the first user of the object model chooses them.
    InitializeDirectorLayer(argc, argv);
    SetNativePluginLoader(&s_PluginLoader);
    InstallNativePluginEvents();
    InstallScriptingLayerHooks();
    CreateManagedAttributeManager();
}

void CleanupMonoLayer()
{
    if (!s_Users.Release())
        return;
    if (GetNativePluginLoader() == &s_PluginLoader)
        SetNativePluginLoader(nullptr);
    RemoveNativePluginEvents();
    // The runtime's shutdown still calls up through the layer's hooks.
    CleanupScriptingRuntime();
    RemoveScriptingLayerHooks();
    DestroyManagedAttributeManager();
    CleanupDirectorLayer();
    CleanupRenderingLayer();
    CleanupPlatformLayer();
    CleanupSettingsLayer();
    CleanupAssetsLayer();
}
} // namespace morix
