#pragma once
// What the scripting runtime's lower routines ask the scripting manager (the MonoManager,
// a global game manager that exists once the global managers are loaded and owns the loaded
// assemblies and the engine managed class table). The manager installs its record when it
// takes its manager slot and removes it when it is destroyed (see
// Runtime/Foundation/Callbacks/UpCallSlot.h); while no record is installed the routines
// behave as before the manager exists: no engine assembly, no class found, no managed
// stack-trace processing.
//
// Installed and removed on the main thread; read from any thread attached to the runtime.

#include <cstdint>

#include "Runtime/Mono/ScriptingRuntimeTypes.h"

namespace morix
{
class String;

// The engine managed class table's method entries these routines call, by table index.
enum EngineManagedMethod : int32_t
{
    kEngineMethodEnumInfoCreateEnumInfoFromNativeEnum = 55,
    kEngineMethodStackTraceUtilityPostprocessStacktrace = 147,
    kEngineMethodStackTraceUtilityExtractStringFromExceptionInternal = 148,
    kEngineMethodStackTraceUtilitySetProjectFolder = 149,
};

struct ScriptingManagerHooks
{
    // The image of an assembly slot (0 is "MorixEngine.dll"); null when not loaded.
    MonoImage* (*getAssemblyImage)(int32_t assemblyIndex) = nullptr;
    // A class by assembly file name, namespace and name; null when absent.
    MonoClass* (*findClassInAssembly)(const String& assembly, const String& nameSpace, const String& name) = nullptr;
    // A class by namespace and name in the engine's and the game's assemblies; null when absent.
    MonoClass* (*findClass)(const String& nameSpace, const String& name) = nullptr;
    // A method entry of the engine managed class table; null when the table lacks it.
    MonoMethod* (*getEngineMethod)(EngineManagedMethod method) = nullptr;
};

void SetScriptingManagerHooks(const ScriptingManagerHooks* hooks);
const ScriptingManagerHooks* GetScriptingManagerHooks();

// The answers with no manager installed are null.
MonoImage* GetEngineAssemblyImage(int32_t assemblyIndex);
MonoClass* FindClassThroughScriptingManager(const String& nameSpace, const String& name);
MonoMethod* GetEngineManagedMethod(EngineManagedMethod method);
} // namespace morix
