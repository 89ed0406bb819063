#include "Runtime/Mono/Serialization/ScriptFieldHandlerTables.h"

#include "Runtime/Foundation/Logging/Log.h"

namespace morix
{
namespace
{
struct RegisteredTable
{
    ScriptFieldHandlerTable* table = nullptr;
    ScriptFieldHandlerTableFree free = nullptr;
};
RegisteredTable s_Tables[kScriptFieldTransferKindCount];

void FreeTable(RegisteredTable& entry)
{
    if (entry.table != nullptr && entry.free != nullptr)
        entry.free(entry.table);
    entry = RegisteredTable{};
}
} // namespace

void SetScriptFieldHandlerTable(uint8_t kind, ScriptFieldHandlerTable* table, ScriptFieldHandlerTableFree free)
{
    if (kind >= kScriptFieldTransferKindCount)
    {
        MORIX_LOG_ERROR("No script field handler table can be registered for transfer kind %d", kind);
        return;
    }
    FreeTable(s_Tables[kind]);
    s_Tables[kind] = RegisteredTable{table, free};
}

ScriptFieldHandlerTable* GetScriptFieldHandlerTable(uint8_t kind)
{
    return kind < kScriptFieldTransferKindCount ? s_Tables[kind].table : nullptr;
}

void DestroyScriptFieldHandlerTables()
{
    for (RegisteredTable& entry : s_Tables)
        FreeTable(entry);
}

// The kinds' own tables join here as the script field serialization is built.
void CreateScriptFieldHandlerTables() {}
} // namespace morix
