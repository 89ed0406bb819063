// The tables of the kinds whose field handlers are not built yet: the byte-swapped binary
// read (2), the tolerant read (5) and the reference remap (7). Their rows, flags and
// holds-references bytes are those of every kind, so their command lists build as they
// will; their field handlers move nothing (nested ones step past their members). Their
// serialization callbacks run as each kind's rule says.

#include "Runtime/Mono/Serialization/ScriptFieldHandlerTables.h"

#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

namespace morix
{
namespace
{
void MoveNothing(const ScriptFieldCommand&, ScriptFieldContext&) {}

void StepPastMembers(const ScriptFieldCommand& command, ScriptFieldContext& context) { SkipNestedScriptFieldCommands(command, context); }

template<class Transfer>
void RunReadKindCallback(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    if (command.after && !context.GetTransfer<Transfer>().HasFlag(kTransferOptionNoScriptCallbacks))
        InvokeScriptFieldCallback(command, context);
}

void RunRemapCallback(const ScriptFieldCommand& command, ScriptFieldContext& context)
{
    PPtrRemapTransfer& transfer = context.GetTransfer<PPtrRemapTransfer>();
    if ((command.before && !transfer.HasFlag(kTransferOptionNoScriptCallbacks)) || (command.after && transfer.IsApplyingResults()))
        InvokeScriptFieldCallback(command, context);
}

constexpr ScriptFieldKindHandlers MakeHandlers(ScriptFieldHandler callback)
{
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
    handlers.callback = callback;
    // An array of nested classes is followed by its element's members: the array handler
    // steps past them (a plain array has none).
    handlers.arrayField = &StepPastMembers;
    handlers.nestedClass = {&StepPastMembers, &MoveNothing, nullptr};
    handlers.objectReference = {&MoveNothing, &MoveNothing, nullptr};
    return handlers;
}

constexpr ScriptFieldKindHandlers kTypeTreeReadHandlers = MakeHandlers(&RunReadKindCallback<TypeTreeReadTransfer>);
constexpr ScriptFieldKindHandlers kRemapHandlers = MakeHandlers(&RunRemapCallback);
} // namespace

void FillTypeTreeReadHandlerTable(ScriptFieldHandlerTable& table) { FillScriptFieldHandlerTable(table, kTypeTreeReadHandlers); }
void FillPPtrRemapHandlerTable(ScriptFieldHandlerTable& table) { FillScriptFieldHandlerTable(table, kRemapHandlers); }
} // namespace morix
