#pragma once
// The registry of the script field handler tables, one per transfer-kind byte. Each load of
// the scripting domain's assemblies destroys every table and creates them again, so that no
// table holds a class of a domain that is gone; afterwards they are read-only.
//
// This build has no script field transfer kinds yet: CreateScriptFieldHandlerTables makes no
// table, and a kind that registers one (SetScriptFieldHandlerTable) has it freed by the next
// DestroyScriptFieldHandlerTables.
//
// Main thread, while the assemblies load.

#include <cstdint>

namespace morix
{
struct ScriptFieldHandlerTable;
using ScriptFieldHandlerTableFree = void (*)(ScriptFieldHandlerTable* table);

constexpr int32_t kScriptFieldTransferKindCount = 16;

// A kind outside 0 to 15 is refused (logged); a table already under the kind is freed first.
void SetScriptFieldHandlerTable(uint8_t kind, ScriptFieldHandlerTable* table, ScriptFieldHandlerTableFree free);
ScriptFieldHandlerTable* GetScriptFieldHandlerTable(uint8_t kind);
// Frees every registered table and empties the registry.
void DestroyScriptFieldHandlerTables();
void CreateScriptFieldHandlerTables();
} // namespace morix
