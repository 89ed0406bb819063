#pragma once
// The records through which the layers below reach the managed runtime while it runs: the
// object model's script handles, wrapper clean-up, exceptions and script execution order
// (Runtime/Objects/Scripting/ManagedObjectHandle.h), the failed-check exception of the
// job system's safety handles, the script-side strings of UTF16String, the names of
// managed frames in crash reports, the component rules' script entries and the object
// store's binding of the script components it produces, and what the quit path and the
// unused-asset collection ask of script components (Runtime/Assets/ScriptComponentServices.h).
// The root-domain boot installs them once the domain exists;
// the runtime's shutdown removes them, after which the layers below answer as with no
// runtime (a released handle only resets its record).
//
// The layer's start of the runtime hands the boot its steps (Runtime/ScriptingRuntimeSteps.h:
// the two functions above, the binding registration, the script components' release and the
// script field handler tables), which the runtime keeps until its shutdown.
//
// The record that lives as long as the scripting layer, which its start-up installs and its
// clean-up removes after the runtime's shutdown: the input module's managed calls
// (Bindings/Input/NativeInputSystemBindings.h).
//
// Main thread only.

#include <cstdint>

namespace morix
{
void InstallScriptingRuntimeServices();
void RemoveScriptingRuntimeServices();

// The player's start of the runtime, once the data folder is known and "boot.config" is read:
// the version from the boot configuration, the library of that version, the data folder's
// "Managed" folder as the one assembly folder and as the managed folder, the runtime
// folder's "etc" as the configuration folder, the process's arguments and this layer's steps
// (the player preloads the data folder's native plug-ins right after, PreloadPlugins). False
// after printing "Failed to load mono": the player then ends with status 1.
bool StartScriptingRuntime(int argc, char** argv);

// The exit code the game's scripts asked for through System.Environment.ExitCode, which the
// player ends with once it has quit as usual; 0 while no runtime runs or when the call fails.
// Main thread, before the runtime's shutdown.
int32_t GetScriptsExitCode();

void InstallScriptingLayerHooks();
void RemoveScriptingLayerHooks();
} // namespace morix
