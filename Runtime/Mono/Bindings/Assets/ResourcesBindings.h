#pragma once
// The script side of the resource tables: "MorixEngine.Resources" (registered by
// RegisterResourcesBindings) and the built-in resource lookup it shares.
//
// Main thread, inside internal calls.

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
// The built-in resource of the path whose managed object is of the type (interfaces not
// considered), or null after the table's message. An empty or null path throws
// ArgumentException "Invalid path" (which does not return).
MonoObject* GetBuiltinResourceForScript(MonoReflectionType* type, MonoString* path);
} // namespace morix
