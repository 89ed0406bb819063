#pragma once
// The engine's own start-up and shutdown for the player, in two halves around the window and
// the graphics device: without graphics (the debugger wait, the data folder as current
// directory, the object store, the built-in resource paths, InitializeEngine, the player data
// archive, the global game managers, the settings-loaded callbacks), then with graphics (the
// device, the job system, the managers that need graphics); then the start resolution and the
// first scene. Each half answers false after printing the line that names its failing step:
//
//   "PlayerInitEngineNoGraphics: InitializeEngine failed"
//   "No GlobalGameManagers file was found at %s, quitting player!"
//   "PlayerInitEngineNoGraphics settings: %s"
//   "PlayerInitEngineGraphics: InitializeEngineGraphics failed"
//   "PlayerInitEngineGraphics: %s"
//
// The player executable hands these (with the pause, focus and quit of PlayerPause.h and the
// splash screen) to its entry as the steps it walks through (GetPlayerEngineSteps); the entry's
// tests hand it stand-ins.
//
// Main thread, during start-up.

#include "Foundation/Strings/String.h"

namespace morix
{
class AsyncOperation;
struct PlayerEngineSteps;
} // namespace morix

namespace morix::engine
{
bool PlayerInitEngineNoGraphics(const String& dataFolder);
// Fourteen steps, the core frame callbacks last; it has no failure of its own.
bool InitializeEngine();
bool PlayerInitEngineGraphics(bool batchMode);
// Once; a second call answers true at once.
bool InitializeEngineGraphics(bool batchMode);
bool IsEngineGraphicsInitialized();
// The preferences' start resolution asked of the screen manager; its answer.
bool SetupInitialScreenResolution();
AsyncOperation* PlayerLoadFirstScene(bool asynchronous);
AsyncOperation* LoadFirstScene(bool asynchronous);
// The object store's two remappings of the built-in resource files into the data folder's
// "Resources" folder.
void RegisterBuiltinResourcePaths(const String& dataFolder);
// The engine's teardown (ShutdownPlayerEngine: every object destroyed, managers last, the
// modules' clean-up, the graphics device, the job system), run by the quit sequence.
void ShutdownEngine();
// The same on the way out of the process, when the engine came up and the quit sequence did
// not take it down.
void ShutdownEngineOnExit();

// The steps PlayerEntry walks through (PlayerEntry.h).
const PlayerEngineSteps& GetPlayerEngineSteps();

// The event pump's pause and focus record, the plug-ins' view of the graphics device and the
// teardown's view of it.
void InstallPlayerEngine();
void RemovePlayerEngine();
} // namespace morix::engine
