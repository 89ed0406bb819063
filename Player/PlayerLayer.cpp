/*
 * Brings up the layers the player stands on in a fixed order and takes them down in the reverse
 * one. InitializeRuntime hands the kept command line to InitializePlayerLayer; CleanupRuntime
 * first drops the graphics device and the job system, then calls CleanupPlayerLayer, and deals
 * with memory and log output last. Two guards decide whether a call does any work: a flag for the
 * runtime pair and a LayerUsers object for the layer pair. Modules below the player reach the
 * frame table through a record of function pointers, which is installed before those layers start
 * and withdrawn after they have stopped.
 */
#include "Player/PlayerLayer.h"

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/CommandLine.h"
#include "Foundation/Startup/LayerUsers.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/Mono/MonoLayer.h"
#include "Runtime/Platform/Linux/PlatformLayer.h"
#include "Modules/ScreenCapture/ScreenCaptureLayer.h"
#include "Player/FrameRender.h"
#include "Player/PlayerLoop.h"
#include "Player/PlayerModules.h"
#include "Player/SplashScreenResources.h"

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
// Acquire and Release decide which calls do the work, so each InitializePlayerLayer needs its own
// CleanupPlayerLayer. The flag below does not count: two InitializeRuntime calls are undone by one
// CleanupRuntime.
constinit LayerUsers s_Users;
constinit bool s_RuntimeInitialized = false;

// The back ends' clean-ups in the reverse of the list's order.
void CleanupGfxBackends()
{
    // The preprocessor can expand the list only forwards, so the clean-ups are collected as
    // pointers first and then called from the end.
    void (*const cleanups[])() = {
#define MORIX_GFX_BACKEND(Name, Library, Folder, Initialize, Cleanup, Kinds) &Cleanup,
#include "Runtime/GfxDevice/GfxBackends.inc"
#undef MORIX_GFX_BACKEND
    };
    // The index is unsigned, so the loop counts from the size down to 1 and uses i - 1; a test for
    // i >= 0 would never end it. With three back ends it calls entries 2, 1 and 0.
    for (size_t i = sizeof(cleanups) / sizeof(cleanups[0]); i > 0; --i)
        cleanups[i - 1]();
}

// Both accessors below rely on this test to stay inside the array: 0 and 112 pass, -1 and 113 do
// not.
bool IsFramePosition(PlayerLoopPosition position) { return position >= 0 && position < kPlayerLoopPositionCount; }
void SetFrameCallback(PlayerLoopPosition position, PlayerLoopCallback callback)
{
    // A position out of range is ignored without a message. A null callback empties the position,
    // because the frame pass skips null fields.
    if (IsFramePosition(position))
        GetPlayerLoopTable().positions[position] = callback;
}
PlayerLoopCallback GetFrameCallback(PlayerLoopPosition position)
{
    return IsFramePosition(position) ? GetPlayerLoopTable().positions[position] : nullptr;
}
void SetTextRenderingFrameHook(PlayerLoopCallback hook) { GetPlayerLoopTable().TextRenderingFrameHook = hook; }
PlayerLoopCallback GetTextRenderingFrameHook() { return GetPlayerLoopTable().TextRenderingFrameHook; }
void SetGUIRepaintHook(PlayerLoopDisplayCallback hook) { GetPlayerLoopTable().GUIRepaintHook = hook; }
PlayerLoopDisplayCallback GetGUIRepaintHook() { return GetPlayerLoopTable().GUIRepaintHook; }
// Setter and getter both find their field here, so the two cannot disagree about which field
// belongs to a hook. The pointer leads into the global table itself, not to a copy.
PlayerLoopCallback* CanvasHookField(PlayerLoopCanvasHook hook)
{
    PlayerLoopTable& table = GetPlayerLoopTable();
    switch (hook)
    {
        case kCanvasHookPlacement: return &table.CanvasPlacementHook;
        case kCanvasHookWillRender: return &table.CanvasWillRenderHook;
        case kCanvasHookRenderPass1: return &table.CanvasRenderPass1Hook;
        case kCanvasHookRenderPass2: return &table.CanvasRenderPass2Hook;
    }
    // Reached for a value that is none of the four hooks; SetCanvasHook then does nothing and
    // GetCanvasHook returns null.
    return nullptr;
}
void SetCanvasHook(PlayerLoopCanvasHook hook, PlayerLoopCallback callback)
{
    if (PlayerLoopCallback* field = CanvasHookField(hook))
        *field = callback;
}
PlayerLoopCallback GetCanvasHook(PlayerLoopCanvasHook hook)
{
    PlayerLoopCallback* field = CanvasHookField(hook);
    return field != nullptr ? *field : nullptr;
}
void SetCanvasDisplayHook(PlayerLoopDisplayCallback hook) { GetPlayerLoopTable().CanvasRenderDisplayHook = hook; }
PlayerLoopDisplayCallback GetCanvasDisplayHook() { return GetPlayerLoopTable().CanvasRenderDisplayHook; }
// Every module's door into the frame table, with the frame flags, the extra renders of a
// screenshot, the text rendering's hook, the GUI's repaint hook and the canvas hooks.
const ModuleFrameSlots s_ModuleFrameSlots = {&SetFrameCallback,
                                             &GetFrameCallback,
                                             &WasPlayingAtFrameStart,
                                             &IsFrameRenderingEnabled,
                                             &RenderDisplayAgain,
                                             &SetTextRenderingFrameHook,
                                             &GetTextRenderingFrameHook,
                                             &SetGUIRepaintHook,
                                             &GetGUIRepaintHook,
                                             &SetCanvasHook,
                                             &GetCanvasHook,
                                             &SetCanvasDisplayHook,
                                             &GetCanvasDisplayHook,
                                             &InvokeCanvasUpdateHooks};
} // namespace

void InitializePlayerLayer(int argc, const char* const* argv)
{
    if (!s_Users.Acquire())
        return;
    InstallPlayerModules();
    // Before the layers below start: their class initialisations take frame positions too.
    SetFrameSlotsInterface(&s_ModuleFrameSlots);
    InitializePlatformLayer(argc, argv);
    InitializeMonoLayer(argc, argv);
// Expands to one Initialize call per back end, in the list's order, with the same arguments for
// each.
#define MORIX_GFX_BACKEND(Name, Library, Folder, Initialize, Cleanup, Kinds) Initialize(argc, argv);
#include "Runtime/GfxDevice/GfxBackends.inc"
#undef MORIX_GFX_BACKEND
    InitializeScreenCaptureLayer(argc, argv);
}

void CleanupPlayerLayer()
{
    if (!s_Users.Release())
        return;
    // Goes first, while the graphics back ends and the layers below them are still up.
    ReleaseSplashScreenResources();
    CleanupScreenCaptureLayer();
    CleanupGfxBackends();
    CleanupMonoLayer();
    CleanupPlatformLayer();
    // The record is withdrawn only if it is still this one; a different record installed in the
    // meantime stays in place.
    if (GetFrameSlotsInterface() == &s_ModuleFrameSlots)
        SetFrameSlotsInterface(nullptr);
    RemovePlayerModules();
}

void InitializeRuntime()
{
    if (s_RuntimeInitialized)
        return;
    // Set before the layers start, so a call made from inside their start-up returns at once
    // instead of starting them a second time.
    s_RuntimeInitialized = true;
    InitializePlayerLayer(GetArgc(), GetArgv());
}

void CleanupRuntime()
{
    if (!s_RuntimeInitialized)
        return;
    // Cleared before the work, so a nested call does nothing, and a later InitializeRuntime can
    // bring the layers up again.
    s_RuntimeInitialized = false;
    // The engine's teardown has taken the graphics device and the job system down whenever
    // the engine came up; whatever else made them (the tests) has them go here, before the
    // layers under them.
    ResetPredefinedVertexLayouts();
    DestroyMainGfxDevice();
    ShutdownJobSystem();
    ClearCurrentDirectory();
    CleanupPlayerLayer();
    // Waits until the layers are down, so the memory they release on the way is already back when
    // the allocators do their maintenance.
    GetMemorySystem().FrameUpdate(true);
    // Last, so that the steps above can still write to the log.
    ShutdownLogOutput();
}

bool IsRuntimeInitialized() { return s_RuntimeInitialized; }
} // namespace morix
