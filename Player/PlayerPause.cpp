/*
 * Carries out changes of pause and focus and takes the player through its quit. SetPlayerPause
 * passes a new state to the modules, time, screen and input before it stores it, and tells
 * callbacks and scripts afterwards. The focus flag is kept here, while the pause state lives
 * behind GetPlayerPauseState and SetPlayerPauseState. PlayerQuit lets HandleQuitRequest ask the
 * scripts first and tears the engine down only if they agree. The window layer reaches pause and
 * focus through the hook record installed here.
 */
#include "Player/PlayerPause.h"

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Platform/CrashSignalHandler.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/GameObjectQueries.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/Assets/PreloadQueue.h"
#include "Runtime/Settings/PlayerPrefs.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/LegacyNetworking/PingQueue.h"
#include "Runtime/Platform/Linux/ScreenManager.h"
#include "Runtime/Platform/Linux/WindowInputState.h"
#include "Runtime/UserInput/InputManager.h"
#include "Modules/Director/DirectorModule.h"
#include "Player/PlayerCoreFrameCallbacks.h"
#include "Player/PlayerEngine.h"
#include "Player/PlayerLoop.h"
#include "Player/PlayerMessages.h"

namespace morix::engine
{
namespace
{
// Written only by SetPlayerFocus; it stays false until a focus change arrives after the build
// settings exist.
constinit bool s_Focused = false;

void SendToAllActiveGameObjects(const MessageId& message, bool value)
{
    SendMessageToAllActiveGameObjects(message, MessageData{&pseudo_types::kBool, value ? 1 : 0, 0});
}

// The audio and video interfaces may be absent or leave a function unset, so both are checked
// before each call.
void PauseModules(bool paused)
{
    if (const AudioModuleInterface* audio = GetAudioInterface(); audio != nullptr && audio->SetAudioPause != nullptr)
        audio->SetAudioPause(paused);
    if (const VideoModuleInterface* video = GetVideoInterface(); video != nullptr && video->SetPaused != nullptr)
        video->SetPaused(paused);
    SetDirectorPaused(paused);
}

PlayerPauseState CurrentPause() { return GetPlayerPauseState(); }

// Every field filled: the scripting binding of Application.isFocused reads the focus through it.
const PlayerFocusHooks s_FocusHooks = {&CurrentPause, &SetPlayerPause, &SetPlayerFocus, &GetEffectiveRunInBackground, &IsPlayerFocused};
} // namespace

void SetPlayerPause(PlayerPauseState state, bool sendCallbacks)
{
    const VRDeviceModuleInterface* xr = GetVRDeviceInterface();
    const PlayerPauseState current = GetPlayerPauseState();
    // The XR device may refuse the change. It is asked before the tests below, so it also hears of
    // requests that change nothing.
    if (xr != nullptr && xr->AcceptPauseChange != nullptr && !xr->AcceptPauseChange(current, state))
        return;
    if (state == current || (current == kPlayerPaused && state == kPlayerPauseRequested) || GetBuildSettingsIfPresent() == nullptr)
        return;

    // The modules already pause when a pause is requested, while time is told of a pause only in
    // the full state, because the requested state still runs its current frame.
    PauseModules(state != kPlayerRunning);
    if (TimeManager* time = TimeManagerInstance())
        time->NotifyPauseChanged(state == kPlayerPaused);
    if (ScreenManager* screen = ScreenManagerInstance())
    {
        if (state == kPlayerPaused)
        {
            screen->SetIsMouseInsideWindow(false);
            screen->SetAllowCursorLock(false);
        }
    }
    if (state == kPlayerRunning)
        ResetInputState();
    // Stored before the callbacks run, so code that reads the state from them sees the new one.
    SetPlayerPauseState(state);
    // A request stops here: callbacks, scripts and the XR device hear of the pause once the state
    // becomes kPlayerPaused.
    if (state == kPlayerPauseRequested)
        return;
    if (sendCallbacks)
    {
        GetEngineCallbacks().playerPauseChanged.Invoke(state == kPlayerPaused);
        SendToAllActiveGameObjects(kOnApplicationPauseMessage, state == kPlayerPaused);
    }
    // The device is told even when sendCallbacks is false.
    if (xr != nullptr && xr->SetPlayerPaused != nullptr)
        xr->SetPlayerPaused(state == kPlayerPaused);
}

void SetPlayerFocus(bool focused)
{
    if (GetBuildSettingsIfPresent() == nullptr)
        return;
    // Set before the message, so a script that asks for the focus in its handler gets the value it
    // was sent. An unchanged value is not filtered out and sends the message again.
    s_Focused = focused;
    if (!focused)
        ResetInputState();
    SendToAllActiveGameObjects(kOnApplicationFocusMessage, focused);
}

bool IsPlayerFocused() { return s_Focused; }

void SendInitialPauseAndFocus()
{
    // Sent directly, because SetPlayerPause would return early for a state that is already in
    // force.
    SendToAllActiveGameObjects(kOnApplicationPauseMessage, GetPlayerPauseState() == kPlayerPaused);
    const ScreenManager* screen = ScreenManagerInstance();
    // Without a screen manager the player counts as focused.
    SetPlayerFocus(screen == nullptr || screen->HasFocus());
}

bool GetRunInBackground()
{
    const PlayerSettings* settings = GetPlayerSettingsIfPresent();
    return settings != nullptr && settings->runInBackground;
}

bool GetEffectiveRunInBackground()
{
    const PlayerSettings* settings = GetPlayerSettingsIfPresent();
    // Without player settings the answer is false before the XR device is asked.
    if (settings == nullptr)
        return false;
    const VRDeviceModuleInterface* xr = GetVRDeviceInterface();
    if (xr != nullptr && xr->WantsRunInBackground != nullptr && xr->WantsRunInBackground())
        return true;
    return settings->runInBackground;
}

void SetRunInBackground(bool run)
{
    PlayerSettings* settings = GetPlayerSettingsIfPresent();
    // Setting the present value again does nothing, so it does not resume a paused player.
    if (settings == nullptr || settings->runInBackground == run)
        return;
    settings->runInBackground = run;
    if (run)
        engine::SetPlayerPause(kPlayerRunning, true);
}

float GetEffectiveTargetFrameRate() { return ComputeFramePacing().rate; }

bool HandleQuitRequest(bool force)
{
    // Without player settings the quit is granted at once, with no message and none of the steps
    // below.
    if (GetPlayerSettingsIfPresent() == nullptr)
        return true;
    InputManager* input = InputManagerInstanceUnchecked();
    // Raised before the scripts are told, since a script cancels by clearing it in its handler.
    if (input != nullptr)
        input->SetShouldQuit(true);
    SendMessageToAllActiveGameObjects(kOnApplicationQuitMessage, MessageData{});
    // Fetched again because scripts ran in between. An unforced quit counts as cancelled if the
    // manager is gone or its flag was cleared.
    input = InputManagerInstanceUnchecked();
    if (!force && (input == nullptr || !input->IsQuitRequested()))
        return false;

    // From here on the quit can no longer be cancelled.
    if (const AudioModuleInterface* audio = GetAudioInterface())
    {
        // The movies stop (their sound with them) before the sound system goes.
        if (audio->RecreateVideoTextures != nullptr)
            audio->RecreateVideoTextures();
        if (audio->OnPlayerQuit != nullptr)
            audio->OnPlayerQuit();
    }
    // Legacy networking's quit step: the network manager's, the master server interface's, the
    // ping thread joined.
    LegacyNetworkOnApplicationQuit();
    if (ScreenManager* screen = ScreenManagerInstance())
    {
        screen->SetShowCursor(true);
        screen->SetIsMouseInsideWindow(false);
        screen->SetLockCursor(kCursorLockNone);
        screen->SetAllowCursorLock(false);
    }
    // The loading thread stops before the pending scene loads are aborted.
    if (PreloadQueue* queue = GetPreloadQueuePtr())
        queue->StopThread();
    if (SceneManager* scenes = GetSceneManagerPtr())
        scenes->AbortPendingSceneLoads();
    return true;
}

bool PlayerQuit()
{
    // Written directly instead of through SetPlayerPause, so quitting sends no pause message and
    // does not pause the modules.
    SetPlayerPauseState(kPlayerPaused);
    if (!HandleQuitRequest(false))
    {
        SetPlayerPauseState(kPlayerRunning);
        return false;
    }
    // The order matters: quit callbacks run while the engine is still up, and the preferences are
    // written before it shuts down. The crash handlers stay until the teardown above them is done,
    // and the job workers are stopped last.
    GetEngineCallbacks().playerQuit.Invoke();
    DestroyPreloadQueue();
    PlayerPrefs::Sync();
    ShutdownEngine();
    ShutdownInput();
    DestroyObjectStore();
    CleanupAsyncReadManager();
    RemoveCrashHandlers();
    StopJobWorkers();
    return true;
}

void InstallPlayerFocusHooks() { SetPlayerFocusHooks(&s_FocusHooks); }

void RemovePlayerFocusHooks()
{
    // Hooks that someone else has installed are left alone.
    if (GetPlayerFocusHooks() == &s_FocusHooks)
        SetPlayerFocusHooks(nullptr);
}
} // namespace morix::engine
