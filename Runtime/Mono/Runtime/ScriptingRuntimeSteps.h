#pragma once
// What the runtime's boot, its assembly loads and its shutdown ask of the parts of the scripting
// layer above them: the bindings, the records through which the layers below reach the runtime,
// the script components and the script field serialization. The boot's caller hands its steps
// to the boot (InitializeScriptingRuntime; the layer's StartScriptingRuntime, MonoModule.h), and
// the runtime keeps them until its shutdown, so the record outlives the runtime. A missing record
// or member skips its step; a script component then only lets go of its script object.
//
// Threads: called on the main thread.

#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
struct ScriptingRuntimeSteps
{
    // The boot, right after the root domain is created: the records of the layers below.
    void (*installRuntimeServices)() = nullptr;
    // The boot, before any managed code runs: every internal call of the bindings.
    void (*registerBindings)() = nullptr;
    // The runtime's shutdown, after the runtime's own clean-up.
    void (*removeRuntimeServices)() = nullptr;
    // The start of an assembly load, for each script component: it lets go of its instance,
    // its method table and its cache.
    void (*releaseScriptComponent)(Object& behaviour) = nullptr;
    // After an assembly load: the script field handler tables, made again for the new classes.
    void (*rebuildScriptFieldHandlerTables)() = nullptr;
};
} // namespace morix
