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
// written to the log.
//
// The single-instance lock lives in the per-product preferences folder, which exists only
// once the engine has loaded the project settings: the decision is taken from the option and
// the boot configuration (steps 8 and 19), the lock itself right after step 25. Likewise the
// "screen-fullscreen" value is kept until then and written into the per-product preferences
// at step 26.
//
// Main thread: the entry runs from the first instruction to the exit.

#include <cstdint>

#include "Runtime/Foundation/Strings/String.h"
#include "Runtime/Player/PlayerOptions.h"

namespace morix
{
// The process entry: the argument count and vector (never modified); the exit code.
int PlayerEntry(int argc, char** argv);

// The start-up state of this process, written only by the entry.
PlayerStartupState& GetPlayerStartupState();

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
