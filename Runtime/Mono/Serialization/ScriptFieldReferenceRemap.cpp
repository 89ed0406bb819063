// The reference remapping of script fields (kind 7, always over the references-only list
// {7, 1}): every engine object reference held in the fields, 0 included, goes through the
// remap functor under the meta flags of its enclosing fields; the field is rewritten with the
// managed object of the answer when the remap applies its results, and of the ID it held
// otherwise. Arrays of references are rewritten element by element either way; an array or
// list object is stored back into its field only when the remap applies. GUI styles are copied,
// remapped and assigned back. Nested class fields and class elements that are null receive
// default instances, also when the results are not applied.

#include "Runtime/Mono/Serialization/ScriptFieldHandlerTables.h"

#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Serialization/ManagedFieldAccess.h"
#include "Runtime/Mono/Serialization/ScriptFieldEngineBacked.h"

namespace morix
{
namespace
{
// The transfers share their helpers' names: each keeps its own in a namespace of its own, so
// that they may compile in one unity batch.
namespace reference_remap
{
using Transfer = PPtrRemapTransfer;

// The command's meta flags on the transfer's stack while it lives (none pushed for 0).
class ScopedRemapMetaFlags
{
public:
    ScopedRemapMetaFlags(Transfer& transfer, TransferMetaFlags flags) : m_Transfer(transfer), m_Pushed(flags != kMetaFlagNone)
    {
        if (m_Pushed)
            m_Transfer.PushMetaFlags(flags);
    }
    ~ScopedRemapMetaFlags()
    {
        if (m_Pushed)
            m_Transfer.PopMetaFlags();
    }
    ScopedRemapMetaFlags(const ScopedRemapMetaFlags&) = delete;
    ScopedRemapMetaFlags& operator=(const ScopedRemapMetaFlags&) = delete;

private:
    Transfer& m_Transfer;
    bool m_Pushed;
};

void MoveNothing(const ScriptFieldCommand&, ScriptFieldContext&) {}

void RemapReference(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    if (context.owner.base == nullptr)
        return;
    Transfer& transfer = context.GetTransfer<Transfer>();
    InstanceID instanceID = GetInstanceIDOfManagedObject(LoadManagedReference(ScriptFieldAddress(context.owner, command.fieldOffset)));
    {
        ScopedRemapMetaFlags flags(transfer, command.metaFlags);
        // The answer replaces the ID only when the results apply.
        transfer.VisitReference(instanceID, nullptr);
    }
    SetFieldObjectReference(context.owner, command.fieldOffset,
                            ManagedObjectForReference(instanceID, command.valueClass, transfer.GetFlags()));
}

void RemapReferenceArray(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    ScriptArrayPair& pair = *context.array;
    const int32_t count = pair.array != nullptr && pair.count > 0 ? pair.count : 0;
    dynamic_array<InstanceID> staged(kMemTempAlloc);
    staged.resize_uninitialized(static_cast<size_t>(count));
    if (staged.size() != static_cast<size_t>(count))
        return;
    for (int32_t i = 0; i < count; ++i)
        staged[static_cast<size_t>(i)] = GetInstanceIDOfManagedObject(ManagedArrayObjectElement(pair.array, i));
    {
        ScopedRemapMetaFlags flags(transfer, command.metaFlags);
        for (InstanceID& instanceID : staged)
            transfer.VisitReference(instanceID, nullptr);
    }
    StoreManagedArray(staged, pair, command.valueClass, transfer.GetFlags());
}

void RemapArrayField(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    ScriptArrayAccess access;
    access.Init(context.owner, command);
    ScriptArrayPair pair = access.GetArray();
    // No array yet: the walk runs over an empty one, which the field receives only when the
    // results apply.
    if (!access.HasStorage() || pair.count == -1)
    {
        pair.array = NewManagedArray(access.GetElementClass(), 0, 0);
        pair.count = 0;
    }
    RunScriptArrayElements(command, context, pair);
    if (context.GetTransfer<Transfer>().IsApplyingResults() && access.HasStorage() && pair.array != nullptr)
        access.SetArray(pair);
}

void RemapNestedValue(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    const ScriptFieldLocation nested =
        NestedValueLocation(context.owner, command.fieldClass, command.fieldOffset, command.isValueType != 0);
    const ScriptFieldCommand* members = SkipNestedScriptFieldCommands(command, context);
    ScopedRemapMetaFlags flags(context.GetTransfer<Transfer>(), command.metaFlags);
    RunScriptFieldCommands(members, static_cast<int32_t>(context.cursor->next - members), nested, context.transfer);
}

void RemapNestedArray(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    const ScriptFieldCommand* members = SkipNestedScriptFieldCommands(command, context);
    const int32_t memberCount = static_cast<int32_t>(context.cursor->next - members);
    const ScriptArrayPair& pair = *context.array;
    const int32_t count = pair.array != nullptr && pair.count > 0 ? pair.count : 0;
    ScopedRemapMetaFlags flags(context.GetTransfer<Transfer>(), command.metaFlags);
    const ScriptArrayElementIterator elements(pair, command.valueClass);
    for (int32_t i = 0; i < count; ++i)
        RunScriptFieldCommands(members, memberCount, elements.Locate(i), context.transfer);
}

// The style's background of every state, then its font.
void RemapStyle(Transfer& transfer, GUIStyle& style) { style.Transfer(transfer); }

void RemapStyleField(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    GUIStyle style = EngineBackedFieldValue<GUIStyle>(context.owner, command);
    {
        ScopedRemapMetaFlags flags(transfer, command.metaFlags);
        RemapStyle(transfer, style);
    }
    // The field is taken again: a null one receives a style made now.
    StoreEngineBackedValue(context.owner, command, style);
}

void RemapStyleArray(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    ScriptArrayPair& pair = *context.array;
    const int32_t count = pair.array != nullptr && pair.count > 0 ? pair.count : 0;
    dynamic_array<GUIStyle> staged(kMemTempAlloc);
    staged.resize(static_cast<size_t>(count));
    if (staged.size() != static_cast<size_t>(count))
        return;
    for (int32_t i = 0; i < count; ++i)
        staged[static_cast<size_t>(i)] = EngineBackedElementValue<GUIStyle>(pair.array, i);
    {
        ScopedRemapMetaFlags flags(transfer, command.metaFlags);
        for (GUIStyle& style : staged)
            RemapStyle(transfer, style);
    }
    StoreManagedArray(staged, pair, command.valueClass);
}

void RunRemapCallback(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    if ((command.before && !transfer.HasFlag(kTransferOptionNoScriptCallbacks)) || (command.after && transfer.IsApplyingResults()))
        InvokeScriptFieldCallback(command, context);
}

constexpr ScriptFieldKindHandlers MakeHandlers()
{
    // Rows that hold no references never get a command here; fixed buffers keep theirs and
    // hold none.
    ScriptFieldKindHandlers handlers;
    for (ScriptFieldRowHandlers& row : handlers.rows)
        row = {&MoveNothing, &MoveNothing, nullptr};
#define MORIX_SCRIPT_PRIMITIVE_ROW(row, bytes, typeName) handlers.rows[kScriptFieldRow##row].fixedBuffer = &MoveNothing;
#define MORIX_SCRIPT_MATH_ROW(row, layout, bytes)
#define MORIX_SCRIPT_BACKED_ROW(row, layout)
#include "Runtime/Mono/Serialization/ScriptFieldRowKinds.inc"
#undef MORIX_SCRIPT_PRIMITIVE_ROW
#undef MORIX_SCRIPT_MATH_ROW
#undef MORIX_SCRIPT_BACKED_ROW
    handlers.rows[kScriptFieldRowGUIStyle] = {&RemapStyleField, &RemapStyleArray, nullptr};
    handlers.callback = &RunRemapCallback;
    handlers.arrayField = &RemapArrayField;
    handlers.nestedClass = {&RemapNestedValue, &RemapNestedArray, nullptr};
    handlers.objectReference = {&RemapReference, &RemapReferenceArray, nullptr};
    return handlers;
}

constexpr ScriptFieldKindHandlers kHandlers = MakeHandlers();
} // namespace reference_remap
} // namespace

void FillPPtrRemapHandlerTable(ScriptFieldHandlerTable& table) { FillScriptFieldHandlerTable(table, reference_remap::kHandlers); }
} // namespace morix
