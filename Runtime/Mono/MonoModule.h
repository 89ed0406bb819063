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
// The records that live as long as the scripting layer, which its start-up installs and its
// clean-up removes after the runtime's shutdown: the calls of the runtime's boot and of the
// scripting manager up into the layer (Runtime/MonoManagerHooks.h: the two functions above,
// the binding registration, the script components' release and the script field handler
// tables), and the input module's managed calls (Bindings/Input/NativeInputSystemBindings.h).
//
// Main thread only.

namespace morix
{
void InstallScriptingRuntimeServices();
void RemoveScriptingRuntimeServices();

void InstallScriptingLayerHooks();
void RemoveScriptingLayerHooks();
} // namespace morix
