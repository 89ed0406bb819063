// The internal calls of "MorixEngine.RuntimeUndo": undo recording, which the player does not
// keep. Every call does nothing; in particular SetTransformParent leaves the parent as it is.
// Main thread.

#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
namespace
{
void RuntimeUndo_SetTransformParent(MonoObject*, MonoObject*, MonoString*) {}
void RuntimeUndo_RecordObject(MonoObject*, MonoString*) {}
void RuntimeUndo_RecordObjects(MonoArray*, MonoString*) {}

// clang-format off
#define MORIX_RUNTIME_UNDO_CALLS(CALL) \
    CALL("RuntimeUndo", SetTransformParent, RuntimeUndo_SetTransformParent) \
    CALL("RuntimeUndo", RecordObject, RuntimeUndo_RecordObject) \
    CALL("RuntimeUndo", RecordObjects, RuntimeUndo_RecordObjects)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kRuntimeUndo, MORIX_RUNTIME_UNDO_CALLS)
} // namespace

void RegisterRuntimeUndoBindings() { RegisterInternalCallTable(kRuntimeUndoNames, kRuntimeUndoFunctions); }
} // namespace morix
