#pragma once
// The player's process entry: it owns the order in which the engine comes up, runs the main
// loop until a quit is confirmed and takes the engine down again. Each start-up step is
// numbered; a failure ends the run with a fixed line and a fixed exit code:
//
//   11    the cleaned log cannot be opened              127, at once
//   15    "No path found"                                1
//   19    warning "no boot config - using default values"  (goes on)
//   22    "There is no data folder"                      1
//   23    "Failed to load mono"                          1
//   25    "Failed to initialize player"                  1
//   25+   error "Player is already running"              0
//   30.2  "Failed to initialize ScreenManager"           255
//   30.3  error "No supported renderers found, exiting"
//         or "Forced renderer %d is not supported, exiting"   1, at once
//   31    "Failed to initialize player"                  1
//
// Every return takes the engine down when it came up and the quit sequence did not (a quit
// asked for before the first frame, a failure after step 25), then runs CleanupRuntime last;
// the exits marked "at once" end the process where they stand. The command line is never
// written to the log. When the log is a file, the lines that end a start also go to the
// standard error, naming the log. After the main loop the process ends with the status the
// game's scripts set (System.Environment.ExitCode, 0 unless they set one).
//
// The single-instance lock lives in the per-product preferences folder, which exists only
// once the engine has loaded the project settings: the decision is taken from the option and
// the boot configuration (steps 8 and 19), the lock itself right after step 25. Likewise the
// "screen-fullscreen" value is kept until then and written into the per-product preferences
// at step 26.
//
// Main thread: the entry runs from the first instruction to the exit.

#include <cstdint>

#include "Foundation/Strings/String.h"
#include "Runtime/Platform/Linux/WindowEventPump.h"
#include "Player/PlayerOptions.h"

namespace morix
{
class AsyncOperation;

// The engine's own start-up and the features beside it, as the entry walks through them: engine
// initialisation without and with graphics, the first scene, the screen-selector window, the
// splash screen, and the pause and quit sequence. The player passes the engine's own
// (engine::GetPlayerEngineSteps, PlayerEngine.h); a test of the walk passes stand-ins. Without a
// member the engine cannot initialise (InitializeEngineNoGraphics missing: the player ends with
// "Failed to initialize player"), the splash counts as disabled, a quit as confirmed, a pause
// only sets the pause state, and the other steps are skipped.
struct PlayerEngineSteps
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

// The process entry: the argument count and vector (never modified), the engine's steps; the
// exit code.
int PlayerEntry(int argc, char** argv, const PlayerEngineSteps& engine);

// The start-up state of this process, written only by the entry.
PlayerStartupState& GetPlayerStartupState();

// One splash frame of the main loop: the splash drawn, the first scene let in once the splash
// stops showing (at the latest when it ends), the splash marked inactive when it has finished.
void RunSplashFrame(PlayerStartupState& state, const PlayerEngineSteps& engine);

// Sleeps 0.01 seconds; the loading queue's wait for all operations calls it between passes.
void PlayerSleepBriefly();

// Step 29: the start resolution from the preferences, with the project's screen defaults,
// overridden by the options, written back to the four preferences.
struct ScreenDefaults
{
    int32_t width = 1024;
    int32_t height = 768;
    bool fullscreen = true;
    bool nativeResolution = true;
};
struct StartResolution
{
    int32_t width = 0;
    int32_t height = 0;
    bool fullscreen = false;
    int32_t monitor = -1;
};
ScreenDefaults GetProjectScreenDefaults();
StartResolution SettleStartResolution(const PlayerStartupState& state, const ScreenDefaults& defaults);

// Told each start-up step as the entry reaches it (tests record the walk).
struct PlayerStartupObserver
{
    // 1 to 38, in the order they run (step 20 after step 25).
    void (*stepReached)(int step) = nullptr;
};
void SetPlayerStartupObserver(const PlayerStartupObserver* observer);
} // namespace morix
