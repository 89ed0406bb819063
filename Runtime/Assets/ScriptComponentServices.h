#pragma once
// What the quit path and the unused-asset collection ask of script components
// ("MonoBehaviour" and its subclasses), which the scripting layer owns: the pre-unload
// notification (the script's cached disable methods through the managed invoke), the
// script a component refers to, the managed objects a component holds (its own and those of
// its list of managed-object handles), and the execution-order table freed at teardown. The
// execution order itself comes from ScriptingRuntimeHooks::getScriptExecutionOrder. The
// scripting layer installs the record (see Foundation/Callbacks/UpCallSlot.h); a
// missing record or member skips its step.
//
// Threads: main thread.

#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
struct ScriptComponentServices
{
    void (*notifyBeforeUnload)(Object& scriptComponent) = nullptr;
    // The component's script (its "m_Script"), 0 when it has none.
    InstanceID (*getScriptInstanceID)(const Object& scriptComponent) = nullptr;
    // Calls add with each managed object the component holds, its own first.
    void (*forEachManagedObject)(const Object& scriptComponent, void (*add)(void* scriptObject, void* userData), void* userData) = nullptr;
    void (*freeScriptExecutionOrderTable)() = nullptr;
};

void SetScriptComponentServices(const ScriptComponentServices* services);
const ScriptComponentServices* GetScriptComponentServices();
} // namespace morix
