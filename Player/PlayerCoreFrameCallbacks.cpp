/*
 * Fills the core positions of the frame table from one constant list, and defines the small
 * adapters that many of its entries point to. An adapter typically looks up its manager, returns
 * quietly when there is none, and forwards one call; some also require that the world was playing
 * at frame start or that frame rendering is enabled. ComputeFramePacing feeds both the wait of a
 * normal frame and the wait of a splash frame. A compile-time check ties the list to the table's
 * own position list, and registration then copies the entries over.
 */
#include "Player/PlayerCoreFrameCallbacks.h"

#include <algorithm>

#include "Foundation/Jobs/LowPriorityJobQueue.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/CommandLine.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/SceneContent/GameManagers/DelayedCallManager.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/BehaviourUpdateList.h"
#include "Runtime/Assets/PreloadQueue.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Frames/DeferredReleaseQueues.h"
#include "Runtime/GraphicsAssets/Textures/AsyncUploadManager.h"
#include "Runtime/GraphicsAssets/Textures/CustomRenderTextureManager.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/LegacyNetworking/MasterServerInterface.h"
#include "Runtime/LegacyNetworking/PingQueue.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Platform/Linux/ScreenManager.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/UserInput/InputEventQueue.h"
#include "Runtime/UserInput/InputManager.h"
#include "Player/FrameRender.h"

namespace morix
{
namespace
{
// Serves twice: as the upper limit in ComputeFramePacing, and as the rate LimitedRate uses when no
// rate is set.
constexpr float kMaximumFrameRate = 1000.0f;
// Used when there is no screen manager or it reports a refresh rate of zero or less.
constexpr int kDefaultRefreshRate = 60;
// A splash frame the display cannot show is work taken from the first scene's load.
constexpr float kMaximumSplashFrameRate = 120.0f;

constinit FrameRateLimiter s_Limiter = nullptr;
// Written at position 53, read at position 107 of the same frame.
constinit bool s_TextInputAtPosition53 = false;

// A replacement limiter takes over every wait made here, splash frames included, and the time
// manager is then not asked. With neither present the call returns at once.
void LimitFrameRate(float rate)
{
    if (s_Limiter != nullptr)
    {
        s_Limiter(rate);
        return;
    }
    if (TimeManager* time = TimeManagerInstance())
        time->LimitFrameRate(rate);
}

#ifdef MORIX_MEASURE_WITHOUT_FRAME_CAP
// A build for measuring frames alone: no rate leaves the limiter nothing to wait for.
float LimitedRate(float rate) { return rate < 0.0f ? 0.0f : rate; }
#else
// ComputeFramePacing gives -1 for no rate. That becomes 1000 here, one millisecond a frame, so an
// uncapped game still goes through the limiter; a rate of 30 passes unchanged.
float LimitedRate(float rate) { return rate < 0.0f ? kMaximumFrameRate : rate; }
#endif

// The wait of a frame: the limiter at the target rate, unless the display's interval or the
// XR device paces frames.
void WaitForFrame()
{
    const FramePacing pacing = ComputeFramePacing();
    // With an XR interface the vertical-sync count is not consulted: either the device paces or
    // the limiter does. Without one, a count the graphics device cannot honour falls back to the
    // limiter. For example, a count of 2 at 60 Hz gives a rate of 30; if maxVSyncCount is 1 the
    // limiter waits at 30, and if it is 2 or more the display's interval does the waiting.
    if (const VRDeviceModuleInterface* xr = GetVRDeviceInterface())
    {
        if (xr->OwnsFramePacing == nullptr || !xr->OwnsFramePacing())
            LimitFrameRate(pacing.rate);
    }
    else if (pacing.vSyncCount == 0 || GraphicsCapabilitiesInstance().maxVSyncCount < pacing.vSyncCount)
        LimitFrameRate(LimitedRate(pacing.rate));
}

void PaceFrameAndUpdateTime()
{
    if (const ClusterRendererModuleInterface* cluster = GetClusterRendererInterface())
    {
        // Either answer is enough, and a callback that is not set counts as not ready. When
        // neither is ready the function leaves before the wait, the matrix copy and the time
        // update, so game time does not advance in that pass.
        const bool ready = (cluster->IsMasterFrameReady != nullptr && cluster->IsMasterFrameReady()) ||
                           (cluster->IsNodeFrameReady != nullptr && cluster->IsNodeFrameReady());
        if (!ready)
            return;
    }
    WaitForFrame();

    // Done before this frame's updates move anything, so the stored matrices are still those of
    // the previous frame. The copy is skipped when no camera needs it.
    if (const CameraManager* cameras = GetCameraManagerPtr(); cameras != nullptr && cameras->AnyCameraUsesMotionVectors())
        StorePreviousFrameMatrices();
    // The time update follows the wait; the other way round, the wait would fall after the clock
    // was read and count towards the next frame.
    if (TimeManager* time = TimeManagerInstance())
        time->Update();
}

void UpdateAsyncUploadTimeSlice() { AsyncUploadManager::ScheduleTimeSlicedUpload(); }

// Gives marker positions and the fixed step's begin a callable entry that does no work.
void EmptyFrameCallback() {}

void RunBackgroundJobCompletions()
{
    if (LowPriorityJobQueue* queue = LowPriorityJobQueueInstance())
        queue->ProcessCallbacks();
}

void UpdateMouseInsideWindow()
{
    if (IsBatchMode())
        return;
    if (ScreenManager* screen = ScreenManagerInstance())
        screen->UpdateMouseInsideWindow();
}

void IntegrateLoadedOperations()
{
    if (PreloadQueue* queue = GetPreloadQueuePtr())
        queue->Update();
}

void UpdateInputAxes()
{
    if (!WasPlayingAtFrameStart())
        return;
    InputManager* input = InputManagerInstanceUnchecked();
    // A missing time manager does not stop the axes from updating; they get a delta time of zero.
    const TimeManager* time = TimeManagerInstance();
    if (input != nullptr)
        input->UpdateAxes(time != nullptr ? time->GetDeltaTime() : 0.0f);
}

// The mask picks which delayed calls may run in this pass. The wrappers below differ in the mask
// and in the conditions they check first.
void RunDelayedCalls(DelayedCallMode mask)
{
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->Update(mask);
}

void RunDelayedCallsEarly() { RunDelayedCalls(kDelayedCallRunEarly); }

// Unlike the early and per-frame passes, this one needs the world to have been playing when the
// frame began, matching the fixed behaviour pass it follows in the table.
void RunDelayedCallsFixed()
{
    if (WasPlayingAtFrameStart())
        RunDelayedCalls(kDelayedCallRunFixedStep);
}

void RunDelayedCallsAfterUpdate() { RunDelayedCalls(kDelayedCallRunFrame); }

void UpdateLegacyNetworkManager()
{
    if (WasPlayingAtFrameStart())
        UpdateLegacyNetworkFrame();
}

void UpdateMasterServerInterface()
{
    if (WasPlayingAtFrameStart())
        UpdateMasterServerInterfaceFrame();
}
// Uses the same mask as the pass after Update, so calls of the per-frame mode get two chances in a
// frame: once after the Update behaviours and once after LateUpdate.
void RunDelayedCallsAfterLateUpdate() { RunDelayedCalls(kDelayedCallRunFrame); }

void RunDelayedCallsEndOfFrame()
{
    if (!IsFrameRenderingEnabled())
        return;
    // Delayed calls run before the XR hook, so the hook sees whatever they changed. Neither runs
    // while frame rendering is disabled.
    RunDelayedCalls(kDelayedCallRunEndOfFrame);
    if (PlayerLoopCallback hook = GetPlayerLoopTable().XREndOfFrameHook)
        hook();
}

void RunList(BehaviourUpdateList* list)
{
    if (list != nullptr)
        list->ExecuteUpdate(0);
}

// Only the fixed pass checks the play state here; the Update and LateUpdate passes below run their
// lists without that condition.
void RunFixedUpdateBehaviours()
{
    if (WasPlayingAtFrameStart())
        RunList(GetFixedUpdateList());
}

void RunUpdateBehaviours() { RunList(GetUpdateList()); }
void RunLateUpdateBehaviours() { RunList(GetLateUpdateList()); }

void ExecuteSynchronizationContextTasks()
{
    if (GetEngineMethodIfLoaded(kEngineMethodMorixSynchronizationContextExecuteTasks) != nullptr)
        InvokeMorixSynchronizationContextExecuteTasks::Invoke();
}

// Takes the earlier of two samples that ResetInputAxesOnTextInput compares later in the frame.
// Without an input manager the sample is false, so an old value never carries over.
void SampleTextInputFlag()
{
    const InputManager* input = InputManagerInstanceUnchecked();
    s_TextInputAtPosition53 = input != nullptr && input->GetTextInputFlag();
}

void SendMouseEventsToScripts()
{
    const BuildSettings* build = GetBuildSettingsIfPresent();
    // The build setting lets a project without mouse event handlers avoid a managed call in every
    // frame.
    if (!WasPlayingAtFrameStart() || build == nullptr || !build->usesOnMouseEvents)
        return;
    if (GetEngineMethodIfLoaded(kEngineMethodSendMouseEventsDoSendMouseEvents) != nullptr)
        InvokeSendMouseEventsDoSendMouseEvents::Invoke(1);
}

void RunBeforeRenderHooks()
{
    const PlayerLoopTable& table = GetPlayerLoopTable();
    // The order matters: native input is delivered before the script hook, so managed
    // before-render handlers run with the late events already sent. The braces copy the three
    // pointers before the first call, so a hook that replaces another one takes effect at the next
    // pass.
    for (PlayerLoopCallback hook : {table.XRBeforeRenderHook, table.NativeInputBeforeRenderHook, table.ScriptBeforeRenderHook})
    {
        if (hook != nullptr)
            hook();
    }
}

void RunXRPostPresentHook()
{
    if (!IsFrameRenderingEnabled())
        return;
    if (PlayerLoopCallback hook = GetPlayerLoopTable().XRPostPresentHook)
        hook();
}

void ApplyPendingResolution()
{
    ScreenManager* screen = ScreenManagerInstance();
    if (screen == nullptr || !screen->ApplyPendingResolution())
        return;
    // Reached only when the screen manager answers that it applied a change. The pending present
    // is dropped and immediate presenting requested together, so both flags describe the state
    // after the change.
    SetPresentPending(false);
    SetPresentImmediately(true);
}

void ResetInputFrameState()
{
    if (InputManager* input = InputManagerInstanceUnchecked())
        input->EndFrame();
}

void ClearInputEventQueue() { GetInputEventQueue().Clear(); }

void ResetInputAxesOnTextInput()
{
    // Clears input only on a change from off to on between the two samples. False then true clears
    // it; true then true does not, so text input that stays active does not wipe the axes again in
    // every frame.
    InputManager* input = InputManagerInstanceUnchecked();
    if (input != nullptr && input->GetTextInputFlag() && !s_TextInputAtPosition53)
        input->ClearInput();
}

// The renderable scene's end-of-frame pass: "OnBecameInvisible" for renderers no camera saw.
void UpdateRendererVisibility()
{
    // In the table this position comes before the behaviour updates and RenderFrame, so the pass
    // works on the visibility left by the previous frame's render.
    if (!IsFrameRenderingEnabled())
        return;
    if (RenderableScene* scene = GetRenderableScenePtr())
        scene->EndOfFrameVisibility();
}

// The one-frame renderers every camera culled this frame go.
void ClearFrameRenderNodes()
{
    if (!IsFrameRenderingEnabled())
        return;
    if (RenderableScene* scene = GetRenderableScenePtr())
        scene->ClearIntermediateNodes();
}

// Without a frame render the cameras never drop their one-frame draws themselves.
void EndBatchModeFrame()
{
    if (!IsFrameRenderingEnabled() || !IsBatchMode())
        return;
    if (CameraManager* cameras = GetCameraManagerPtr())
        cameras->EndFrame();
}

void AllocatorFrameMaintenance() { GetMemorySystem().FrameUpdate(false); }

// Free temporary render textures idle for more than 15 frames go; then the text rendering's
// own frame step.
void CollectUnusedTemporaryRenderTextures()
{
    if (TempRenderTexturePool* pool = TempRenderTexturePool::Instance())
        pool->CollectUnused(15);
    // Runs whether or not the pool exists; the two steps share a position but do not depend on
    // each other.
    if (PlayerLoopCallback hook = GetPlayerLoopTable().TextRenderingFrameHook)
        hook();
}

// Before the frame is rendered, so that cameras sample this frame's contents.
void UpdateCustomRenderTextures()
{
    if (!IsFrameRenderingEnabled())
        return;
    CustomRenderTextureManager* manager = CustomRenderTextureManager::Get();
    GfxDevice* device = GetMainGfxDevice();
    // All three conditions are needed because this position is called every frame, including when
    // the device is absent or not in a valid state.
    if (manager != nullptr && device != nullptr && device->IsValidState())
        manager->FrameUpdate(false);
}

// Pairs a table position with its function. A null callback is a legal entry: it still counts in
// the coverage check, and registration writes the null into the table.
struct CoreFrameCallback
{
    PlayerLoopPosition position;
    PlayerLoopCallback callback;
};

// Every core position of the frame table, in table order; null where the feature that does the
// work is not part of this build (see the header).
constexpr CoreFrameCallback kCoreFrameCallbacks[] = {
    {kPlayerLoopPaceFrameAndUpdateTime, &PaceFrameAndUpdateTime},
    {kPlayerLoopUpdateAsyncUploadTimeSlice, &UpdateAsyncUploadTimeSlice},
    {kPlayerLoopCoreMarker7, &EmptyFrameCallback},
    {kPlayerLoopRunBackgroundJobCompletions, &RunBackgroundJobCompletions},
    {kPlayerLoopUpdateMouseInsideWindow, &UpdateMouseInsideWindow},
    {kPlayerLoopCoreMarker14, &EmptyFrameCallback},
    {kPlayerLoopPresentDeferredFrame, &PresentDeferredFrame},
    {kPlayerLoopResetFrameStatsEarly, &ResetFrameStatsEarly},
    {kPlayerLoopIntegrateLoadedOperations, &IntegrateLoadedOperations},
    {kPlayerLoopUpdateRendererVisibility, &UpdateRendererVisibility},
    {kPlayerLoopCollectUnusedTemporaryRenderTextures, &CollectUnusedTemporaryRenderTextures},
    {kPlayerLoopUpdateInputAxes, &UpdateInputAxes},
    {kPlayerLoopRunDelayedCallsEarly, &RunDelayedCallsEarly},
    {kPlayerLoopFixedStepBegin, &EmptyFrameCallback},
    {kPlayerLoopRunFixedUpdateBehaviours, &RunFixedUpdateBehaviours},
    {kPlayerLoopRunDelayedCallsFixed, &RunDelayedCallsFixed},
    {kPlayerLoopExecuteSynchronizationContextTasks, &ExecuteSynchronizationContextTasks},
    {kPlayerLoopSampleTextInputFlag, &SampleTextInputFlag},
    {kPlayerLoopSendMouseEventsToScripts, &SendMouseEventsToScripts},
    {kPlayerLoopRunUpdateBehaviours, &RunUpdateBehaviours},
    {kPlayerLoopRunDelayedCallsAfterUpdate, &RunDelayedCallsAfterUpdate},
    {kPlayerLoopUpdateLegacyNetworkManager, &UpdateLegacyNetworkManager},
    {kPlayerLoopUpdateMasterServerInterface, &UpdateMasterServerInterface},
    {kPlayerLoopRunLateUpdateBehaviours, &RunLateUpdateBehaviours},
    {kPlayerLoopRunBeforeRenderHooks, &RunBeforeRenderHooks},
    {kPlayerLoopRunDelayedCallsAfterLateUpdate, &RunDelayedCallsAfterLateUpdate},
    {kPlayerLoopRunCanvasUpdateHooks, &InvokeCanvasUpdateHooks},
    {kPlayerLoopUpdateProceduralMaterials, nullptr},
    {kPlayerLoopUpdateCustomRenderTextures, &UpdateCustomRenderTextures},
    {kPlayerLoopPrepareSceneForCulling, &PrepareSceneForCulling},
    {kPlayerLoopRunCanvasRenderHooks, &InvokeCanvasRenderHooks},
    {kPlayerLoopRenderFrame, &RenderFrame},
    {kPlayerLoopClearRenderObjectCache, &EndBatchModeFrame},
    {kPlayerLoopRunDelayedCallsEndOfFrame, &RunDelayedCallsEndOfFrame},
    {kPlayerLoopEndFrameAndPresent, &EndFrameAndPresent},
    {kPlayerLoopClearFrameRenderNodes, &ClearFrameRenderNodes},
    {kPlayerLoopRunXRPostPresentHook, &RunXRPostPresentHook},
    {kPlayerLoopApplyPendingResolution, &ApplyPendingResolution},
    {kPlayerLoopResetInputFrameState, &ResetInputFrameState},
    {kPlayerLoopProcessDeferredGraphicsReleases, &ProcessDeferredReleases},
    {kPlayerLoopClearInputEventQueue, &ClearInputEventQueue},
    {kPlayerLoopReleasePendingShaderPropertyData, nullptr},
    {kPlayerLoopResetInputAxesOnTextInput, &ResetInputAxesOnTextInput},
    {kPlayerLoopAllocatorFrameMaintenance, &AllocatorFrameMaintenance},
    {kPlayerLoopResetFrameStatsLate, &ResetFrameStatsLate},
};

// Evaluated by the compiler. It counts the positions marked Core in the shared list, compares that
// with the number of entries above, then checks that the entries' positions rise. A core position
// added to the list without an entry here therefore stops the build.
constexpr bool CoversTheCorePositions()
{
    int core = 0;
// Each position line of the included list expands to one statement that adds 1 for the Core filler
// and 0 for another.
#define MORIX_PLAYER_LOOP_POSITION(index, name, filler, role) core += PlayerLoopFiller::filler == PlayerLoopFiller::Core ? 1 : 0;
// Hook lines in the same list expand to nothing, since hooks are fields and not positions.
#define MORIX_PLAYER_LOOP_HOOK(name, type)
#include "Runtime/Objects/Managers/PlayerLoopPositions.inc"
#undef MORIX_PLAYER_LOOP_POSITION
#undef MORIX_PLAYER_LOOP_HOOK
    constexpr size_t count = sizeof(kCoreFrameCallbacks) / sizeof(kCoreFrameCallbacks[0]);
    if (static_cast<size_t>(core) != count)
        return false;
    for (size_t i = 1; i < count; ++i)
    {
        // Equal positions fail as well as falling ones, so a duplicate entry is caught too.
        if (kCoreFrameCallbacks[i].position <= kCoreFrameCallbacks[i - 1].position)
            return false;
    }
    return true;
}
static_assert(CoversTheCorePositions(), "one entry per core position of the frame table, in order");

// The device's frame step goes into its module position of the frame table.
void SetGfxDeviceFrameWork(void (*callback)()) { GetPlayerLoopTable().positions[kPlayerLoopGfxDeviceFrameWork] = callback; }
// Lets the device layer install its frame step through a function pointer instead of using the
// player's frame table itself. The object has static storage, so the pointer handed over at
// registration stays valid.
constexpr GfxDeviceFrameHooks kGfxDeviceFrameHooks = {&SetGfxDeviceFrameWork};
} // namespace

void RegisterPlayerCoreFrameCallbacks()
{
    PlayerLoopTable& table = GetPlayerLoopTable();
    // Overwrites whatever the core positions held, null entries included; positions that are not
    // in the list keep what the modules wrote.
    for (const CoreFrameCallback& entry : kCoreFrameCallbacks)
        table.positions[entry.position] = entry.callback;
    table.ScriptBeforeRenderHook = &ScriptBeforeRenderHook;
    SetGfxDeviceFrameHooks(&kGfxDeviceFrameHooks);
}

// Searches the constant list and not the live frame table, so a callback replaced in the table
// later does not show up here.
PlayerLoopCallback GetPlayerCoreFrameCallback(int position)
{
    for (const CoreFrameCallback& entry : kCoreFrameCallbacks)
    {
        if (entry.position == position)
            return entry.callback;
    }
    return nullptr;
}

void SetFrameRateLimiter(FrameRateLimiter limiter) { s_Limiter = limiter; }

float ComputeSplashFrameRate()
{
    const ScreenManager* screen = ScreenManagerInstance();
    int refresh = screen != nullptr ? screen->GetCurrentResolution().refreshRate : 0;
    if (refresh <= 0)
        refresh = kDefaultRefreshRate;
    // The default is put in before the cap. A 144 Hz display gives 120, a 75 Hz one 75, and an
    // unknown one 60.
    const float display = std::min(static_cast<float>(refresh), kMaximumSplashFrameRate);
    const float game = ComputeFramePacing().rate;
    // The test for a positive rate is needed because no rate is -1, which would otherwise win the
    // minimum. With a 60 Hz display a game rate of 30 gives 30, and -1 gives 60.
    return game > 0.0f ? std::min(game, display) : display;
}

void PaceSplashFrame()
{
    // A device that paces its own frames (XR) paces the splash's too.
    if (const VRDeviceModuleInterface* xr = GetVRDeviceInterface();
        xr != nullptr && xr->OwnsFramePacing != nullptr && xr->OwnsFramePacing())
        return;
    // Always the limiter, even where the game leaves its frames to the display's interval: a
    // swap that does not wait (an off-screen or virtual display) would let the splash spin.
    LimitFrameRate(ComputeSplashFrameRate());
}

// Starts from the target frame rate and lets the quality level's vertical sync override it. With a
// target of 60, a count of 2 and a 144 Hz display the result is 144 / 2 = 72; with a count of 0 it
// stays 60.
FramePacing ComputeFramePacing()
{
    FramePacing pacing;
    pacing.rate = static_cast<float>(GetTargetFrameRate());
    const VRDeviceModuleInterface* xr = GetVRDeviceInterface();
    // An XR device that owns pacing turns the quality level's vertical sync off here: the count
    // stays 0 and the rate stays the target.
    const bool xrPaces = xr != nullptr && xr->OwnsFramePacing != nullptr && xr->OwnsFramePacing();
    // The current level is asked for only once the settings object is known to exist.
    const QualitySetting* quality = GetQualitySettingsPtr() != nullptr ? GetCurrentQualityLevel() : nullptr;
    // Requiring a count of at least 1 also keeps the division below from dividing by zero.
    if (!xrPaces && quality != nullptr && quality->vSyncCount >= 1)
    {
        pacing.vSyncCount = quality->vSyncCount;
        const ScreenManager* screen = ScreenManagerInstance();
        int refresh = screen != nullptr ? screen->GetCurrentResolution().refreshRate : 0;
        if (refresh <= 0)
            refresh = kDefaultRefreshRate;
        pacing.rate = static_cast<float>(refresh) / static_cast<float>(pacing.vSyncCount);
    }
    // Zero and negative targets become the single value -1, which LimitedRate and
    // ComputeSplashFrameRate recognise as no rate.
    if (pacing.rate <= 0.0f)
        pacing.rate = -1.0f;
    // A target of 5000 becomes 1000, while -1 passes through unchanged.
    pacing.rate = std::min(pacing.rate, kMaximumFrameRate);
    return pacing;
}

void ScriptBeforeRenderHook()
{
    if (GetEngineMethodIfLoaded(kEngineMethodApplicationInvokeOnBeforeRender) != nullptr)
        InvokeApplicationInvokeOnBeforeRender::Invoke();
}
} // namespace morix
