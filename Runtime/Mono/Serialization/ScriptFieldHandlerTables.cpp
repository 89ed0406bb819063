/*
 * Builds the tables that map managed field classes to transfer handlers, and keeps one table per
 * transfer kind in a registry indexed by the kind's byte. The registry is made by the startup
 * callback or by the first access, whichever comes first, and cleanup frees the tables before the
 * registry itself. A table is allocated, filled from a kind's handler set and the current class
 * tables, and only then put in its slot. The registry owns what its slots hold, but storing into
 * an occupied slot frees nothing, so the old tables have to be destroyed before new ones are
 * created.
 */
#include "Runtime/Mono/Serialization/ScriptFieldHandlerTables.h"

#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Serialization/ManagedFieldAccess.h"

namespace morix
{
namespace
{
using TableRegistry = dynamic_array<ScriptFieldHandlerTable*>;

// Null until the first access and again after cleanup; single slots may also be null, for kinds
// without a table.
TableRegistry* s_Registry = nullptr;

TableRegistry& Registry()
{
    if (s_Registry == nullptr)
        s_Registry = MORIX_NEW(TableRegistry, kMemSerialization, kMemDynamicArray);
    return *s_Registry;
}

void CreateRegistry(void*) { Registry(); }

void DestroyRegistry(void*)
{
    // The slots hold plain pointers, so the tables must go first: deleting the array alone would
    // leak them.
    DestroyScriptFieldHandlerTables();
    MORIX_DELETE(s_Registry, kMemSerialization);
    s_Registry = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_RegistryRegistration(&CreateRegistry, &DestroyRegistry, kRuntimeInitializeOrderDefault);

void FreeTable(ScriptFieldHandlerTable* table)
{
    if (table == nullptr)
        return;
    // The table was built with placement new in raw memory, so its destructor is called by hand
    // before the memory is returned.
    table->~ScriptFieldHandlerTable();
    MORIX_FREE(kMemSerialization, table);
}

struct RowSource
{
    MonoClass* klass;
    ScriptFieldRow handlersOf;
    TransferMetaFlags metaFlags;
    // 0 turns the size check off, as the GUI style row does.
    int32_t storedBytes;
    const char* name;
};

// A value type whose managed size differs from its stored size would be read past its end.
MonoClass* CheckedRowClass(MonoClass* klass, int32_t storedBytes, const char* name)
{
    if (klass == nullptr || storedBytes == 0)
        return klass;
    // For example, a row stored in 12 bytes whose class reports 16 is logged and gets a null
    // class.
    const int32_t managedBytes = GetManagedArrayElementSize(klass);
    if (managedBytes == storedBytes)
        return klass;
    MORIX_LOG_ERROR("The managed %s holds %d bytes where its serialized form has %d; its fields are not serialized", name, managedBytes,
                    storedBytes);
    return nullptr;
}

void AddRow(ScriptFieldHandlerTable& table, const ScriptFieldKindHandlers& handlers, const RowSource& source, uint8_t holdsReferences)
{
    // The handlers come from the row named by handlersOf, which may be another row, so rows can
    // share one set.
    const ScriptFieldRowHandlers& rowHandlers = handlers.rows[source.handlersOf];
    ScriptFieldHandlerEntry entry;
    entry.klass = CheckedRowClass(source.klass, source.storedBytes, source.name);
    entry.valueHandler = rowHandlers.value;
    entry.arrayElementHandler = rowHandlers.arrayElement;
    entry.fixedBufferHandler = rowHandlers.fixedBuffer;
    entry.metaFlags = source.metaFlags;
    entry.holdsReferences = holdsReferences;
    // The row is added even when its class is null, so a missing class does not shorten the table.
    table.Add(entry);
}

// The fixed-buffer handler and the meta flags are not taken over; they keep the entry's defaults.
ScriptFieldHandlerEntry SlotEntry(MonoClass* klass, const ScriptFieldRowHandlers& handlers, uint8_t holdsReferences)
{
    ScriptFieldHandlerEntry entry;
    entry.klass = klass;
    entry.valueHandler = handlers.value;
    entry.arrayElementHandler = handlers.arrayElement;
    entry.holdsReferences = holdsReferences;
    return entry;
}

void CreateAndRegister(ScriptTransferKindByte kind, void (*fill)(ScriptFieldHandlerTable&))
{
    ScriptFieldHandlerTable* table = NewScriptFieldHandlerTable();
    if (table == nullptr)
        return;
    // Filling comes before registering, so a lookup cannot find a half-filled table.
    fill(*table);
    SetScriptFieldHandlerTable(kind, table);
}
} // namespace

void FillScriptFieldHandlerTable(ScriptFieldHandlerTable& table, const ScriptFieldKindHandlers& handlers)
{
    // Without this, filling a table a second time would add its rows twice.
    table.Clear();
    const CorlibClassTable* corlib = GetCorlibClassTable();
    const ManagedClassTable* engine = GetManagedClassTable();
// The source column of a row picks one of these two macros by token pasting; a missing class table
// gives null classes instead of a crash.
#define MORIX_ROW_CLASS_Corlib(klass) (corlib != nullptr ? corlib->klass : nullptr)
#define MORIX_ROW_CLASS_Engine(klass) (engine != nullptr ? engine->GetClass(kEngineClass##klass) : nullptr)
#define MORIX_SCRIPT_FIELD_ROW(row, source, klass, flags, handlersOf, bytes)                                                              \
    AddRow(table, handlers, RowSource{MORIX_ROW_CLASS_##source(klass), kScriptFieldRow##handlersOf, flags, bytes, #row}, 0);
#include "Runtime/Mono/Serialization/ScriptFieldRows.inc"
#undef MORIX_SCRIPT_FIELD_ROW
#undef MORIX_ROW_CLASS_Corlib
#undef MORIX_ROW_CLASS_Engine

    const IMGUIModuleInterface* gui = GetIMGUIInterface();
    if (gui != nullptr && gui->GetGUIStyleClass != nullptr)
        AddRow(table, handlers, RowSource{gui->GetGUIStyleClass(), kScriptFieldRowGUIStyle, kMetaFlagNone, 0, "GUIStyle"}, 1);

    table.callbackHandler = handlers.callback;
    table.arrayFieldHandler = handlers.arrayField;
    table.nestedClassEntry = SlotEntry(nullptr, handlers.nestedClass, 0);
    table.objectReferenceEntry = SlotEntry(engine != nullptr ? engine->GetClass(kEngineClassObject) : nullptr, handlers.objectReference, 1);
}

ScriptFieldHandlerTable* GetScriptFieldHandlerTable(uint8_t kind)
{
    TableRegistry& registry = Registry();
    return kind < registry.size() ? registry[kind] : nullptr;
}

void SetScriptFieldHandlerTable(uint8_t kind, ScriptFieldHandlerTable* table)
{
    TableRegistry& registry = Registry();
    // The sum is done in size_t, so kind 255 gives 256 slots. With an empty registry, kind 3 grows
    // it to 4 slots, of which 0 to 2 stay null.
    if (registry.size() <= kind)
        registry.resize_initialized(static_cast<size_t>(kind) + 1, nullptr);
    registry[kind] = table;
}

ScriptFieldHandlerTable* NewScriptFieldHandlerTable()
{
    void* memory = MORIX_MALLOC_ALIGNED(kMemSerialization, sizeof(ScriptFieldHandlerTable), 16);
    return memory != nullptr ? new (memory) ScriptFieldHandlerTable() : nullptr;
}

void DeleteScriptFieldHandlerTable(ScriptFieldHandlerTable* table) { FreeTable(table); }

void DestroyScriptFieldHandlerTables()
{
    if (s_Registry == nullptr)
        return;
    for (ScriptFieldHandlerTable* table : *s_Registry)
        FreeTable(table);
    // Leaves no pointer to a freed table behind; the registry object itself stays for the next
    // registration.
    s_Registry->ReleaseStorage();
}

void CreateScriptFieldHandlerTables()
{
    // The rows hold the current domain's classes; without them there is nothing to fill.
    const CorlibClassTable* corlib = GetCorlibClassTable();
    // A table whose int32 class is still null counts as not filled yet.
    if (corlib == nullptr || corlib->int32Class == nullptr)
        return;
    ResetManagedListLayout();
    CreateAndRegister(kScriptTransferBinaryRead, &FillBinaryReadHandlerTable);
    CreateSwappedBinaryReadHandlerTable();
    CreateAndRegister(kScriptTransferBinaryWrite, &FillBinaryWriteHandlerTable);
    CreateTypeTreeBuildHandlerTable();
    CreatePPtrRemapHandlerTable();
    CreateTypeTreeReadHandlerTable();
}

void CreateSwappedBinaryReadHandlerTable() { CreateAndRegister(kScriptTransferSwappedBinaryRead, &FillSwappedBinaryReadHandlerTable); }
void CreateTypeTreeBuildHandlerTable() { CreateAndRegister(kScriptTransferTypeTreeBuild, &FillTypeTreeBuildHandlerTable); }
void CreatePPtrRemapHandlerTable() { CreateAndRegister(kScriptTransferReferenceRemap, &FillPPtrRemapHandlerTable); }
void CreateTypeTreeReadHandlerTable() { CreateAndRegister(kScriptTransferTypeTreeRead, &FillTypeTreeReadHandlerTable); }
} // namespace morix
