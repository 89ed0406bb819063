#include "Player/PlayerEngine.h"

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Startup/CommandLine.h"
#include "Foundation/Startup/DebuggerWait.h"
#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Foundation/Threads/MainThread.h"
#include "Foundation/Utilities/BuildInformation.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameManagers/GlobalGameManagers.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Runtime/Assets/EngineTeardown.h"
#include "Runtime/Assets/EngineTeardownServices.h"
#include "Runtime/Settings/PlayerPrefs.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/Base/ScalableBufferManager.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Frames/FrameTimingManager.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GraphicsAssets/Shaders/BuiltinShaders.h"
#include "Runtime/GraphicsAssets/Shaders/GrabPasses.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureSurfaceMap.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Mono/Runtime/NativePluginRegistry.h"
#include "Runtime/Mono/Scripts/ManagedAttributeManager.h"
#include "Runtime/Platform/Linux/Displays.h"
#include "Runtime/Platform/Linux/ScreenManager.h"
#include "Runtime/Platform/Linux/ScreenSelector.h"
#include "Runtime/Platform/Linux/WindowInputState.h"
#include "Runtime/Rendering/BuiltinLoop/SkyboxDrawing.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Player/PlayerCoreFrameCallbacks.h"
#include "Player/PlayerEntry.h"
#include "Player/PlayerPause.h"
#include "Player/SplashScreen.h"

namespace morix::engine
{
namespace
{
constexpr const char kPlayerDataArchiveName[] = "data.morix3d";
constexpr const char kWidthKey[] = "Screenmanager Resolution Width";
constexpr const char kHeightKey[] = "Screenmanager Resolution Height";
constexpr const char kFullscreenKey[] = "Screenmanager Is Fullscreen mode";

constinit bool s_EngineGraphicsInitialized = false;
// From InitializeEngine to the engine's teardown.
constinit bool s_EngineUp = false;

void PrintLine(const char* text) { LogPrintf("%s\n", text); }

void InstallPlayerDataArchive(const String& dataFolder)
{
    const String archive = JoinPaths(dataFolder, String(kPlayerDataArchiveName));
    if (VirtualFileSystem* fileSystem = GetVirtualFileSystem(); fileSystem != nullptr && FileExists(archive))
        fileSystem->MountPlayerData(dataFolder, archive);
}

// The splash as the entry's main loop drives it: still showing while the logos run.
bool IsSplashShowing() { return !IsSplashFadingOrFinished(); }
// Paced at the game's rate, no faster than the display refreshes: unpaced, a splash without
// logos presents hundreds of frames through its half-second fade.
void UpdateSplash(bool showing)
{
    PaceSplashFrame();
    DrawSplashScreen(showing);
}
// The resolution and input dialog, when the project asks for it.
void ShowScreenSelectorOfProject() { ShowScreenSelectorWindow(); }

const PlayerEngineSteps s_Steps = [] {
    PlayerEngineSteps steps;
    steps.initializeEngineNoGraphics = &PlayerInitEngineNoGraphics;
    steps.initializeEngineGraphics = &PlayerInitEngineGraphics;
    steps.setupInitialScreenResolution = &SetupInitialScreenResolution;
    steps.loadFirstScene = &PlayerLoadFirstScene;
    steps.sendInitialPauseAndFocus = &SendInitialPauseAndFocus;
    steps.setPlayerPause = &SetPlayerPause;
    steps.playerQuit = &PlayerQuit;
    steps.showScreenSelector = &ShowScreenSelectorOfProject;
    steps.shutdownEngineOnExit = &ShutdownEngineOnExit;
    steps.isSplashEnabled = &ShouldShowSplashScreen;
    steps.beginSplash = &BeginSplashScreen;
    steps.updateSplash = &UpdateSplash;
    steps.isSplashShowing = &IsSplashShowing;
    steps.beginSplashFadeOut = &BeginSplashFadeOut;
    steps.isSplashFinished = &UpdateSplashAndIsFinished;
    return steps;
}();

// The plug-ins' view of the graphics device.
void BorrowDevice()
{
    if (GfxDevice* device = CurrentGfxDevice() != nullptr ? CurrentGfxDevice() : GetMainGfxDevice())
        device->AcquireThreadOwnership();
}
void GiveDeviceBack()
{
    if (GfxDevice* device = CurrentGfxDevice() != nullptr ? CurrentGfxDevice() : GetMainGfxDevice())
        device->ReleaseThreadOwnership();
}
void* NativeDevice()
{
    GfxDevice* device = GetMainGfxDevice();
    return device != nullptr ? device->GetNativeDevicePointer() : nullptr;
}
GfxDeviceRenderer DeviceRenderer()
{
    const GfxDevice* device = GetMainGfxDevice();
    return device != nullptr ? device->GetRenderer() : GfxDeviceRenderer::Null;
}
void ForgetCachedState()
{
    if (GfxDevice* device = GetMainGfxDevice())
        device->InvalidateState();
}
// The objects of the device that makes them: behind a threaded client, its back end.
void PrintDeviceObjectsAtQuit()
{
    const GfxDevice* device = BackendGfxDevice() != nullptr ? BackendGfxDevice() : GetMainGfxDevice();
    if (device == nullptr)
        return;
    LogPrintf("Device objects at quit: %s\n", device->GetObjectCounts().Snapshot().Format().c_str());
}

const PluginGraphicsDevice s_PluginDevice = {
    &HasMainGfxDevice, &IsBackendGfxDeviceOwnerThread, &BorrowDevice, &GiveDeviceBack, &NativeDevice, &DeviceRenderer, &ForgetCachedState};

// What the scene unloads and the engine's teardown ask of the device; the rest of their record
// belongs to rendering features this build does not have.
const EngineTeardownServices s_TeardownServices = [] {
    EngineTeardownServices services;
    services.hasMainDevice = &HasMainGfxDevice;
    services.finishPendingDeviceJobs = [] {
        if (GfxDevice* device = GetMainGfxDevice())
            device->WaitForDeviceJobs();
    };
    services.forgetCachedRenderState = &ForgetCachedState;
    services.prepareDeviceForShutdown = [] {
        if (GfxDevice* device = GetMainGfxDevice())
            device->FinishRendering();
    };
    services.destroyMainDevice = [] {
        ResetPredefinedVertexLayouts();
        if (HasCommandLineOption(command_line::kPrintDeviceObjects))
            PrintDeviceObjectsAtQuit();
        DestroyMainGfxDevice();
    };
    services.isGraphicsInitialized = &IsEngineGraphicsInitialized;
    services.markGraphicsUninitialized = [] { s_EngineGraphicsInitialized = false; };
    services.releaseErrorShader = &CleanupBuiltinShaders;
    services.releaseSkyboxBuffers = &ReleaseSkyboxBuffers;
    services.loadGraphicsSettingsShaders = [] {
        if (GraphicsSettings* settings = GetLoadedGraphicsSettings())
            settings->LoadShaders();
    };
    services.clearRenderableScene = [] {
        if (RenderableScene* scene = GetRenderableScenePtr())
            scene->ClearIntermediateNodes();
    };
    services.releaseGlobalShaderProperties = &DestroyGlobalShaderPassContext;
    services.collectUnusedTemporaryRenderTextures = [](int frames) {
        if (TempRenderTexturePool* pool = TempRenderTexturePool::Instance())
            pool->CollectUnused(frames);
    };
    // The engine's teardown holds the registry lock around this step.
    services.releaseAllTemporaryRenderTextures = [] {
        // Grab passes forget the textures the pool is about to destroy.
        ResetGrabPassTextures();
        if (TempRenderTexturePool* pool = TempRenderTexturePool::Instance())
            pool->DestroyAllLocked();
    };
    services.releaseTextureGlobals = [] {
        CleanupBuiltinTextures();
        TempRenderTexturePool::Destroy();
        RenderTextureSurfaceMap::Destroy();
    };
    return services;
}();
} // namespace

bool PlayerInitEngineNoGraphics(const String& dataFolder)
{
    WaitForNativeDebuggerIfRequested();
    SetCurrentDirectory(dataFolder);
    if (GetObjectStorePtr() == nullptr)
        CreateObjectStore();
    RegisterBuiltinResourcePaths(dataFolder);
    if (!InitializeEngine())
    {
        PrintLine("PlayerInitEngineNoGraphics: InitializeEngine failed");
        return false;
    }
    // After the archive, which may hold the managers.
    InstallPlayerDataArchive(dataFolder);
    if (!LoadGlobalManagersWithoutGraphics(dataFolder))
        return false;
    GetEngineCallbacks().engineInitializedNoGraphics.Invoke();
    return true;
}

bool InitializeEngine()
{
    // 1. The main thread; 2. the platform's start hook is empty on Linux.
    SetMainThreadId(Thread::CurrentId());
    s_EngineUp = true;
    // 3 to 6. The classes and their tree, the message handler table and the manager context
    // came up with the runtime's layers (InitializeRuntime), which every program shares; the
    // scripting runtime's attribute manager and the read manager are made here when missing.
    CreateManagedAttributeManager();
    InitializeAsyncReadManager();
    // 7. The texture id map comes up with the graphics device (CreateMainGfxDevice).
    // 8. Every module registers (its frame positions, its interfaces), then initialises.
    ModuleCallbackLists& modules = GetModuleCallbackLists();
    RunModuleInitializers(modules);
    modules.moduleInitialize.Invoke();
    // 9, 10. The screen manager and the displays (none for the null device).
    if (ScreenManagerInstance() == nullptr)
        CreateScreenManager();
    if (GetForcedGfxRenderer() != GfxDeviceRenderer::Null)
        EnumerateDisplays();
    // 11. The math start hook is empty. 12. The input system.
    InitializeInputBackends();
    // 13. The classes' initialise callbacks ran with the layers (3 to 6).
    // 14. The core's frame positions, after every module's.
    RegisterPlayerCoreFrameCallbacks();
    // Frame timings: this player has no timing source, so the null manager.
    CreateFrameTimingManager();
    return true;
}

bool PlayerInitEngineGraphics(bool batchMode)
{
    if (!InitializeEngineGraphics(batchMode))
    {
        PrintLine("PlayerInitEngineGraphics: InitializeEngineGraphics failed");
        return false;
    }
    const String unsupported = CheckGraphicsCapsForStartup();
    if (!unsupported.empty())
    {
        LogPrintf("PlayerInitEngineGraphics: GPU not supported; %s\n", unsupported.c_str());
        return false;
    }
    if (!LoadGlobalManagersWithGraphics(GetDataFolder()))
        return false;
    GetEngineCallbacks().engineInitializedGraphics.Invoke();
    return true;
}

bool InitializeEngineGraphics(bool batchMode)
{
    // The window layer learnt batch mode from the screen manager's start; the device choice
    // takes it here (batch mode draws through the forwarding client).
    if (s_EngineGraphicsInitialized)
        return true;
    LogPrintf("Initialize engine version: %s\n", GetEngineVersionString());
    if (CreateMainGfxDevice(batchMode) == nullptr)
        return false;
    CreatePredefinedVertexLayouts();
    CreateScalableBufferManager();
    RenderTextureSurfaceMap::Create();
    TempRenderTexturePool::CreateInstance();
    // Of the render-side services the job system and the global shader state are part of this
    // build; the shader globals come after the job queue.
    if (!JobQueueExists())
        InitializeJobSystem();
    CreateGlobalShaderPassContext();
    InitGlobalMaximumShaderLOD();
    // The built-in resources are named once the managers exist; the error shader is at hand
    // before the first shader that fails falls back to it.
    InitializeBuiltinResources();
    PreloadErrorShader();
    // The default and lookup textures that unset texture properties fall back to.
    InitializeBuiltinTextures();
    // The preloaded shader variants warm up before the first scene; the platform's defines.
    InitializeGraphicsSettingsForGraphics();
    // Shaders whose variants failed before the first camera renders are repaired now.
    ProcessDeferredShaderFailures();
    s_EngineGraphicsInitialized = true;
    GetEngineCallbacks().engineGraphicsInitialized.Invoke();
    return true;
}

bool IsEngineGraphicsInitialized() { return s_EngineGraphicsInitialized; }

bool SetupInitialScreenResolution()
{
    // The managers awoke before the preferences file was read: the stored level is taken now.
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->AwakeFromLoad(kAwakeModeDefault);
    const PlayerSettings* settings = GetPlayerSettingsIfPresent();
    const String widthKey(kWidthKey);
    const String heightKey(kHeightKey);
    int width = PlayerPrefs::GetInt(widthKey, settings != nullptr ? settings->defaultScreenWidth : 1024);
    int height = PlayerPrefs::GetInt(heightKey, settings != nullptr ? settings->defaultScreenHeight : 768);
    const bool fullscreen = PlayerPrefs::GetInt(String(kFullscreenKey), settings != nullptr && settings->defaultIsFullScreen ? 1 : 0) != 0;
    ScreenManager* screen = ScreenManagerInstance();
    if (screen == nullptr)
        return false;
    if (fullscreen && (!PlayerPrefs::HasKey(widthKey) || !PlayerPrefs::HasKey(heightKey)) && settings != nullptr &&
        settings->defaultIsNativeResolution)
    {
        const Resolution desktop = screen->GetDefaultResolution();
        width = desktop.width;
        height = desktop.height;
    }
    const bool answer = screen->SetResolutionImmediate(width, height, fullscreen, 0);
    screen->SetShowCursor(true);
    return answer;
}

AsyncOperation* PlayerLoadFirstScene(bool asynchronous)
{
    GetEngineCallbacks().beforeFirstSceneLoad.Invoke();
    if (const VRDeviceModuleInterface* xr = GetVRDeviceInterface();
        xr != nullptr && xr->LoadsFirstScene != nullptr && xr->LoadsFirstScene() && xr->LoadFirstScene != nullptr)
    {
        xr->LoadFirstScene();
        return nullptr;
    }
    return LoadFirstScene(asynchronous);
}

AsyncOperation* LoadFirstScene(bool asynchronous)
{
    SceneManager* scenes = GetSceneManagerPtr();
    if (scenes == nullptr)
        return nullptr;
    scenes->ClearPendingLists();
    if (TimeManager* time = TimeManagerInstance())
        time->ResetTime(IsPlayModeActive());
    return scenes->LoadFirstScene(asynchronous);
}

void RegisterBuiltinResourcePaths(const String& dataFolder)
{
    ObjectStore& store = GetObjectStore();
    store.SetPathRemap(String("library/morix default resources"), JoinPaths(dataFolder, String("Resources/morix default resources")));
    store.SetPathRemap(String("resources/morix_builtin_extra"), JoinPaths(dataFolder, String("Resources/morix_builtin_extra")));
}

void ShutdownEngine()
{
    s_EngineUp = false;
    ShutdownPlayerEngine();
    DestroyFrameTimingManager();
}

void ShutdownEngineOnExit()
{
    if (s_EngineUp)
        ShutdownEngine();
}

const PlayerEngineSteps& GetPlayerEngineSteps() { return s_Steps; }

void InstallPlayerEngine()
{
    InstallPlayerFocusHooks();
    SetPluginGraphicsDevice(&s_PluginDevice);
    SetEngineTeardownServices(&s_TeardownServices);
}

void RemovePlayerEngine()
{
    RemovePlayerFocusHooks();
    if (GetPluginGraphicsDevice() == &s_PluginDevice)
        SetPluginGraphicsDevice(nullptr);
    if (GetEngineTeardownServices() == &s_TeardownServices)
        SetEngineTeardownServices(nullptr);
}
} // namespace morix::engine
