#pragma once
// What the player's entry asks of the engine's own start-up and of the features that sit
// beside it: engine initialisation without and with graphics, the first scene, the
// screen-selector window, the splash screen, and the pause and quit sequence. Their owner
// installs the record (see Runtime/Foundation/Callbacks/UpCallSlot.h). Without it, or without
// a member, the engine cannot initialise: PlayerInitEngineNoGraphics answers false and the
// player ends with "Failed to initialize player"; the other operations are skipped (the
// splash counts as disabled, a quit as confirmed).
//
// Main thread, during start-up and the main loop.

#include "Runtime/Foundation/Strings/String.h"
#include "Runtime/Platform/Linux/WindowEventPump.h"

namespace morix
{
class AsyncOperation;

struct PlayerEngineServices
{
    // Engine initialisation without graphics, from the data folder; false on failure (the
    // member prints the line naming the failing step).
    bool (*initializeEngineNoGraphics)(const String& dataFolder) = nullptr;
    bool (*initializeEngineGraphics)(bool batchMode) = nullptr;
    // The preferences' resolution asked of the screen manager; false when refused.
    bool (*setupInitialScreenResolution)() = nullptr;
    // The first scene: its operation when asynchronous, else loaded before returning (null).
    AsyncOperation* (*loadFirstScene)(bool asynchronous) = nullptr;
    void (*showScreenSelector)() = nullptr;
    void (*sendInitialPauseAndFocus)() = nullptr;
    // The pause sequence: the new state, with its callbacks when notify is set.
    void (*setPlayerPause)(PlayerPauseState state, bool notify) = nullptr;
    // The quit sequence; true when confirmed, false when a handler cancelled.
    bool (*playerQuit)() = nullptr;
    // The engine's teardown on the way out of the process when the quit sequence did not run
    // it (a quit before the first frame, a start-up that failed after the engine came up);
    // it runs before the scripting runtime and the layers under it shut down.
    void (*shutdownEngineOnExit)() = nullptr;

    // The splash screen.
    bool (*isSplashEnabled)() = nullptr;
    void (*beginSplash)() = nullptr;
    // One frame of the splash; showing: whether it is still in its showing phase.
    void (*updateSplash)(bool showing) = nullptr;
    bool (*isSplashShowing)() = nullptr;
    void (*beginSplashFadeOut)() = nullptr;
    bool (*isSplashFinished)() = nullptr;
};

void SetPlayerEngineServices(const PlayerEngineServices* services);
const PlayerEngineServices* GetPlayerEngineServices();

// The forwarders the entry calls, answering as above without the record.
bool PlayerInitEngineNoGraphics(const String& dataFolder);
bool PlayerInitEngineGraphics(bool batchMode);
bool SetupInitialScreenResolution();
AsyncOperation* PlayerLoadFirstScene(bool asynchronous);
void ShowScreenSelector();
void SendInitialPauseAndFocus();
void SetPlayerPause(PlayerPauseState state, bool notify);
bool PlayerQuit();
void ShutdownEngineOnExit();
} // namespace morix
