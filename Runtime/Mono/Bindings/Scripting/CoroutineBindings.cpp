// The first core registrar: the managed Coroutine's finalizer call, then the calls of the
// scriptable objects and of the system facts, which share the registrar. Main thread.

#include "Runtime/Mono/Bindings/BindingRegistration.h"

#include "Runtime/Mono/Behaviours/Coroutine.h"
#include "Runtime/Mono/Bindings/Scripting/ScriptObjectBindings.h"
#include "Runtime/Mono/Bindings/Application/SystemInfoBindings.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"

namespace morix
{
namespace
{
void ReleaseCoroutineBinding(intptr_t record) { Coroutine::ReleaseFromManaged(reinterpret_cast<Coroutine*>(record)); }
} // namespace

void RegisterCoroutineBindings()
{
    RegisterInternalCall("MorixEngine.Coroutine::ReleaseCoroutine", reinterpret_cast<const void*>(&ReleaseCoroutineBinding));
    RegisterScriptableObjectInternalCalls();
    RegisterSystemInfoInternalCalls();
}
} // namespace morix
