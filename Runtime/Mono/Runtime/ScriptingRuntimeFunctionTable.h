#pragma once
// The managed runtime's functions, reached only through this table (ScriptingRuntimeFunctions.inc
// lists them in table order). The table is filled once, on the main thread, when the runtime
// library is opened (LoadScriptingRuntimeLibrary); after a successful load every slot is
// set and callers call through the slots without testing them:
//     g_ScriptingRuntime.mono_string_new_wrapper(text)
// Before the load, or after a failed one, every slot is null and nothing may call through it.
// Threads other than the main thread call through the slots only once attached to the
// runtime (ScriptingThreads.h).

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
struct ScriptingRuntimeFunctionTable
{
#define MORIX_SCRIPTING_RUNTIME_FUNCTION(result, name, parameters) result(*name) parameters = nullptr;
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctions.inc"
#undef MORIX_SCRIPTING_RUNTIME_FUNCTION
};

extern ScriptingRuntimeFunctionTable g_ScriptingRuntime;

constexpr int kScriptingRuntimeFunctionCount = 0
#define MORIX_SCRIPTING_RUNTIME_FUNCTION(result, name, parameters) +1
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctions.inc"
#undef MORIX_SCRIPTING_RUNTIME_FUNCTION
    ;

// The name of slot index (0-based, in table order), null outside the table.
const char* GetScriptingRuntimeFunctionName(int index);
} // namespace morix
