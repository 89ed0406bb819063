#include "Runtime/Player/PlayerLayer.h"

#include "Runtime/Foundation/Jobs/JobSystem.h"
#include "Runtime/Foundation/Logging/LogOutput.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Startup/CommandLine.h"
#include "Runtime/Foundation/Startup/LayerUsers.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Mono/MonoLayer.h"
#include "Runtime/Platform/Linux/PlatformLayer.h"
#include "Runtime/Player/FrameRender.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerModules.h"
#include "Runtime/Player/SplashScreenResources.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"
#include "Modules/ScreenCapture/ScreenCaptureHost.h"
#include "Modules/ScreenCapture/ScreenCaptureLayer.h"

namespace morix
{
// The start-up pairs of the graphics back ends (each declared by its layer's header too).
#define MORIX_GFX_BACKEND(Name, Library, Folder, Initialize, Cleanup, Kinds)                                                               \
    void Initialize(int argc, const char* const* argv);                                                                                    \
    void Cleanup();
#include "Runtime/GfxDevice/GfxBackends.inc"
#undef MORIX_GFX_BACKEND

namespace
{
constinit LayerUsers s_Users;
constinit bool s_RuntimeInitialized = false;

// The back ends' clean-ups in the reverse of the list's order.
void CleanupGfxBackends()
{
    void (*const cleanups[])() = {
#define MORIX_GFX_BACKEND(Name, Library, Folder, Initialize, Cleanup, Kinds) &Cleanup,
#include "Runtime/GfxDevice/GfxBackends.inc"
#undef MORIX_GFX_BACKEND
    };
    for (size_t i = sizeof(cleanups) / sizeof(cleanups[0]); i > 0; --i)
        cleanups[i - 1]();
}

void SetScreenCaptureFrameHook(void (*hook)()) { GetPlayerLoopTable().positions[kPlayerLoopScreenCaptureUpdate] = hook; }
// The screen capture module's place in the frame and its extra renders.
const ScreenCaptureHost s_ScreenCaptureHost = {&SetScreenCaptureFrameHook, &IsFrameRenderingEnabled, &RenderDisplayAgain};

void SetSkinnedMeshUpdate(void (*callback)()) { GetPlayerLoopTable().positions[kPlayerLoopSkinnedMeshUpdate] = callback; }
// The skinned meshes' per-frame skinning goes into its module position of the frame.
const SkinnedMeshFrameHooks s_SkinnedMeshFrameHooks = {&SetSkinnedMeshUpdate, &IsFrameRenderingEnabled};
} // namespace

void InitializePlayerLayer(int argc, const char* const* argv)
{
    if (!s_Users.Acquire())
        return;
    InstallPlayerModules();
    InitializePlatformLayer(argc, argv);
    InitializeMonoLayer(argc, argv);
#define MORIX_GFX_BACKEND(Name, Library, Folder, Initialize, Cleanup, Kinds) Initialize(argc, argv);
#include "Runtime/GfxDevice/GfxBackends.inc"
#undef MORIX_GFX_BACKEND
    InitializeScreenCaptureLayer(argc, argv);
    SetScreenCaptureHost(&s_ScreenCaptureHost);
    SetSkinnedMeshFrameHooks(&s_SkinnedMeshFrameHooks);
}

void CleanupPlayerLayer()
{
    if (!s_Users.Release())
        return;
    ReleaseSplashScreenResources();
    if (GetSkinnedMeshFrameHooks() == &s_SkinnedMeshFrameHooks)
        SetSkinnedMeshFrameHooks(nullptr);
    if (GetScreenCaptureHost() == &s_ScreenCaptureHost)
        SetScreenCaptureHost(nullptr);
    CleanupScreenCaptureLayer();
    CleanupGfxBackends();
    CleanupMonoLayer();
    CleanupPlatformLayer();
    RemovePlayerModules();
}

void InitializeRuntime()
{
    if (s_RuntimeInitialized)
        return;
    s_RuntimeInitialized = true;
    InitializePlayerLayer(GetArgc(), GetArgv());
}

void CleanupRuntime()
{
    if (!s_RuntimeInitialized)
        return;
    s_RuntimeInitialized = false;
    // The engine's teardown has taken the graphics device and the job system down whenever
    // the engine came up; whatever else made them (the tests) has them go here, before the
    // layers under them.
    ResetPredefinedVertexLayouts();
    DestroyMainGfxDevice();
    ShutdownJobSystem();
    ClearCurrentDirectory();
    CleanupPlayerLayer();
    GetMemorySystem().FrameUpdate(true);
    ShutdownLogOutput();
}

bool IsRuntimeInitialized() { return s_RuntimeInitialized; }
} // namespace morix
