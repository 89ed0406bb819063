/*
 * Plugs JSON reading and writing into script field serialization between engine start and
 * shutdown. Registration only hands the init and clean-up functions to the module lists; init
 * subscribes the table build to assembly reloads and the command builder to the making of class
 * caches. The two handler tables therefore first appear when a reload runs with the core library's
 * classes known, and every later reload fills the same tables again.
 */
#include "Runtime/Mono/Serialization/JsonSerializeModule.h"

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Serialization/ScriptFieldHandlerTables.h"
#include "Runtime/Mono/Serialization/ScriptObjectJson.h"
#include "Runtime/Mono/Serialization/ScriptSerializationCache.h"

namespace morix
{
namespace
{
void BuildTable(ScriptTransferKindByte kind, void (*fill)(ScriptFieldHandlerTable&))
{
    // A table already in the slot is refilled in place, so its address survives a reload. A new
    // one enters the slot before it is filled, and a failed allocation leaves the slot empty.
    ScriptFieldHandlerTable* table = GetScriptFieldHandlerTable(kind);
    if (table == nullptr)
    {
        table = NewScriptFieldHandlerTable();
        if (table == nullptr)
            return;
        SetScriptFieldHandlerTable(kind, table);
    }
    fill(*table);
}

void ReleaseTable(ScriptTransferKindByte kind)
{
    ScriptFieldHandlerTable* table = GetScriptFieldHandlerTable(kind);
    if (table == nullptr)
        return;
    // Emptying the slot before the delete keeps it from ever holding a freed table.
    SetScriptFieldHandlerTable(kind, nullptr);
    DeleteScriptFieldHandlerTable(table);
}
} // namespace

void RegisterJsonSerializeModuleCallbacks(ModuleCallbackLists& lists)
{
    RegisterModuleCallbacks(lists, &JsonSerializeOnEngineInit, &RegisterJsonUtilityBindings, &JsonSerializeOnEngineCleanup);
}

void RegisterJsonSerializeModule() { RegisterJsonSerializeModuleCallbacks(GetModuleCallbackLists()); }

void JsonSerializeOnEngineInit()
{
    GetEngineCallbacks().assemblyReloadBeforeObjectCheck.Register(&BuildJsonConverterTables);
    RegisterSerializationCommandBuilder(&BuildJsonScriptCommands);
}

void JsonSerializeOnEngineCleanup()
{
    // Both callbacks go first, so neither can run again and rebuild what the last call releases.
    GetEngineCallbacks().assemblyReloadBeforeObjectCheck.Unregister(&BuildJsonConverterTables);
    UnregisterSerializationCommandBuilder(&BuildJsonScriptCommands);
    ReleaseJsonConverterTables();
}

void BuildJsonConverterTables()
{
    // The rows hold the current domain's classes; without them there is nothing to fill.
    const CorlibClassTable* corlib = GetCorlibClassTable();
    if (corlib == nullptr || corlib->int32Class == nullptr)
        return;
    BuildTable(kScriptTransferJsonRead, &FillJsonReadHandlerTable);
    BuildTable(kScriptTransferJsonWrite, &FillJsonWriteHandlerTable);
    // Lists built with the tables of the load before go with them.
    ReleaseConvertedClassCaches();
}

void ReleaseJsonConverterTables()
{
    ReleaseConvertedClassCaches();
    ReleaseTable(kScriptTransferJsonRead);
    ReleaseTable(kScriptTransferJsonWrite);
}

void BuildJsonScriptCommands(MonoClass* klass, ScriptSerializationCache& cache, uint8_t& depthReported)
{
    AddTransferKind({kScriptTransferJsonRead, 0}, klass, cache, depthReported);
    AddTransferKind({kScriptTransferJsonWrite, 0}, klass, cache, depthReported);
}
} // namespace morix
