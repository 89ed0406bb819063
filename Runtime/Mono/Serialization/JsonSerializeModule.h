#pragma once
// The JSON serialization module: the JSON kinds of script field serialization and the
// scripting API's JsonUtility. Its registration function enters three callbacks in the module
// lists (ModuleCallbackLists.h): the JsonUtility bindings to the list run after the bindings
// are registered, JsonSerializeOnEngineInit to engine initialisation and
// JsonSerializeOnEngineCleanup to engine clean-up.
//
// Engine initialisation puts BuildJsonConverterTables on the engine callback list run after
// every load of the scripting domain's assemblies (assemblyReloadBeforeObjectCheck), where the
// script field serializer has just rebuilt its own tables, and BuildJsonScriptCommands among
// the builders of a script class's cached command lists. Clean-up removes both and releases
// the two tables. Main thread.

#include <cstdint>

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
struct ModuleCallbackLists;
struct ScriptSerializationCache;

void RegisterJsonSerializeModule();
// The same into the given lists.
void RegisterJsonSerializeModuleCallbacks(ModuleCallbackLists& lists);
void JsonSerializeOnEngineInit();
void JsonSerializeOnEngineCleanup();

// The read table (kind 9) and the write table (kind 8) for the domain now loaded, registered
// with the script field serializer; nothing while the core library's classes are unknown. A
// table still registered for a kind is filled again rather than replaced. The command lists
// the conversions kept are released.
void BuildJsonConverterTables();
// Frees the two tables, empties their slots and releases the conversions' command lists.
void ReleaseJsonConverterTables();
// A new class cache's lists of kinds 9 and 8.
void BuildJsonScriptCommands(MonoClass* klass, ScriptSerializationCache& cache, uint8_t& depthReported);

// "MorixEngine.JsonUtility::ToJson", "::FromJson" and "::FromJsonOverwrite".
void RegisterJsonUtilityBindings();
} // namespace morix
