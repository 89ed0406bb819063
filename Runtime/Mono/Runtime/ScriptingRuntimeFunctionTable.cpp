/*
 * Expands the same include list as the header into names, so that an index means the same function
 * in both.
 */
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"

namespace morix
{
ScriptingRuntimeFunctionTable g_ScriptingRuntime;

namespace
{
constexpr const char* kFunctionNames[] = {
#define MORIX_SCRIPTING_RUNTIME_FUNCTION(result, name, parameters) #name,
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctions.inc"
#undef MORIX_SCRIPTING_RUNTIME_FUNCTION
};
static_assert(sizeof(kFunctionNames) / sizeof(kFunctionNames[0]) == kScriptingRuntimeFunctionCount);
} // namespace

const char* GetScriptingRuntimeFunctionName(int index)
{
    // The range test makes -1 or the count itself answer null.
    return index >= 0 && index < kScriptingRuntimeFunctionCount ? kFunctionNames[index] : nullptr;
}
} // namespace morix
