#pragma once
// The registry of the script field handler tables, indexed by transfer-kind byte, and the
// row list every table of this subsystem starts with (ScriptFieldRows.inc, then the GUI
// style row while the immediate-mode GUI module is present). Each load of the scripting
// domain's assemblies destroys every table and creates them again (kinds 1, 2, 3, 6, 7 and
// 5, in that order), so that no table holds a class of a domain that is gone; a kind
// registered by another module (the JSON kinds) is freed by the same destroy. Tables copy
// their handlers into command lists while lists are built and are otherwise read-only.
//
// Main thread, while the assemblies load; reads from any attached thread afterwards.

#include <cstdint>

#include "Runtime/Mono/Serialization/ScriptFieldCommands.h"

namespace morix
{
enum ScriptFieldRow : int32_t
{
#define MORIX_SCRIPT_FIELD_ROW(row, source, klass, flags, handlersOf, bytes) kScriptFieldRow##row,
#include "Runtime/Mono/Serialization/ScriptFieldRows.inc"
#undef MORIX_SCRIPT_FIELD_ROW
    kScriptFieldRowGUIStyle,
    kScriptFieldRowCount,
};
static_assert(kScriptFieldRowGUIStyle == 31, "31 common rows precede the GUI style row");

// A kind's handlers of one row.
struct ScriptFieldRowHandlers
{
    ScriptFieldHandler value = nullptr;
    ScriptFieldHandler arrayElement = nullptr;
    ScriptFieldHandler fixedBuffer = nullptr;
};

// Everything a kind puts into its table.
struct ScriptFieldKindHandlers
{
    ScriptFieldRowHandlers rows[kScriptFieldRowCount];
    ScriptFieldHandler callback = nullptr;
    ScriptFieldHandler arrayField = nullptr;
    ScriptFieldRowHandlers nestedClass;
    ScriptFieldRowHandlers objectReference;
};

// Empties the rows, adds the common rows with the kind's handlers (a row takes the handlers of
// the row named in its entry), the GUI style row when the GUI module reports its class, then
// the four fixed slots.
void FillScriptFieldHandlerTable(ScriptFieldHandlerTable& table, const ScriptFieldKindHandlers& handlers);

// Null for a kind without a table.
ScriptFieldHandlerTable* GetScriptFieldHandlerTable(uint8_t kind);
// Grows the registry as needed; a table already in the slot is replaced, not freed.
void SetScriptFieldHandlerTable(uint8_t kind, ScriptFieldHandlerTable* table);
// A table of the layout the registry frees (under "Serialization", alignment 16).
ScriptFieldHandlerTable* NewScriptFieldHandlerTable();
// Frees one such table (null does nothing); the caller empties its slot first.
void DeleteScriptFieldHandlerTable(ScriptFieldHandlerTable* table);
// Frees every registered table and empties the registry.
void DestroyScriptFieldHandlerTables();
// Nothing while the core library's class table is not filled.
void CreateScriptFieldHandlerTables();

// The kinds' fill routines and makers.
void FillBinaryReadHandlerTable(ScriptFieldHandlerTable& table);
void FillSwappedBinaryReadHandlerTable(ScriptFieldHandlerTable& table);
void FillBinaryWriteHandlerTable(ScriptFieldHandlerTable& table);
void FillTypeTreeBuildHandlerTable(ScriptFieldHandlerTable& table);
void FillPPtrRemapHandlerTable(ScriptFieldHandlerTable& table);
void FillTypeTreeReadHandlerTable(ScriptFieldHandlerTable& table);
void CreateSwappedBinaryReadHandlerTable();
void CreateTypeTreeBuildHandlerTable();
void CreatePPtrRemapHandlerTable();
void CreateTypeTreeReadHandlerTable();
} // namespace morix
