/*
 * Turns a script's request to call one of its methods later into an entry of the delayed-call
 * manager, and the manager's callback back into a call by name. Scheduling, cancelling and asking
 * build the same key, the behaviour's instance ID and the address of InvokeDelayedCallback, so
 * they meet on the same entries. When scheduling, the copied method name passes to the entry;
 * cancelling and asking keep their copy and free it once the search has returned.
 */
#include "Runtime/Mono/Behaviours/DelayedInvocation.h"

#include <cstring>

#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/SceneContent/GameManagers/DelayedCallManager.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"

namespace morix
{
namespace
{
constexpr DelayedCallMode kInvokeMode = kDelayedCallRunFixedStep | kDelayedCallRunFrame;
constexpr float kSmallestRepeatRate = 0.00001f;

InstanceID InstanceIDOf(const MonoBehaviour* behaviour) { return behaviour != nullptr ? behaviour->GetInstanceID() : 0; }

// A UTF-8 copy from the runtime's allocator, freed with its free function; a null string is the
// empty name, so that every stored name can be compared.
char* CopyMethodName(MonoString* methodName)
{
    MonoString* name = methodName != nullptr ? methodName : g_ScriptingRuntime.mono_string_new_wrapper("");
    return g_ScriptingRuntime.mono_string_to_utf8(name);
}
} // namespace

void InvokeDelayed(MonoBehaviour* behaviour, MonoString* methodName, float time, float repeatRate)
{
    // The test negates what is allowed: NaN fails both comparisons and so ends here, where a plain
    // "repeatRate <= kSmallestRepeatRate" would let it through.
    if (!(repeatRate > kSmallestRepeatRate || repeatRate == 0.0f))
    {
        ThrowEngineException("Invoke repeat rate has to be larger than 0.00001F)");
        return;
    }
    // The manager is looked up before the name is copied, so the early return leaves no copy to
    // free.
    DelayedCallManager* manager = GetDelayedCallManager();
    if (manager == nullptr)
        return;
    manager->CallDelayed(&InvokeDelayedCallback, InstanceIDOf(behaviour), CopyMethodName(methodName), &FreeInvokeMethodName, kInvokeMode,
                         time, repeatRate);
}

void CancelInvokeByName(MonoBehaviour* behaviour, MonoString* methodName)
{
    DelayedCallManager* manager = GetDelayedCallManager();
    if (manager == nullptr)
        return;
    char* name = CopyMethodName(methodName);
    manager->CancelCallDelayed(InstanceIDOf(behaviour), &InvokeDelayedCallback, &InvokeMethodNameEquals, name);
    FreeInvokeMethodName(name);
}

void CancelAllInvokes(MonoBehaviour* behaviour)
{
    // Without a comparison function the ID and the callback alone select the entries, whatever
    // their method names.
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->CancelCallDelayed(InstanceIDOf(behaviour), &InvokeDelayedCallback, nullptr, nullptr);
}

bool IsInvokingByName(MonoBehaviour* behaviour, MonoString* methodName)
{
    const DelayedCallManager* manager = GetDelayedCallManager();
    if (manager == nullptr)
        return false;
    char* name = CopyMethodName(methodName);
    const bool invoking = manager->HasDelayedCall(InstanceIDOf(behaviour), &InvokeDelayedCallback, &InvokeMethodNameEquals, name);
    FreeInvokeMethodName(name);
    return invoking;
}

bool IsInvokingAny(MonoBehaviour* behaviour)
{
    const DelayedCallManager* manager = GetDelayedCallManager();
    return manager != nullptr && manager->HasDelayedCall(InstanceIDOf(behaviour), &InvokeDelayedCallback, nullptr, nullptr);
}

int InvokeDelayedCallback(Object* object, void* methodName)
{
    // The type is checked before the downcast; an object that is null or no MonoBehaviour becomes
    // null here, and the call is dropped.
    MonoBehaviour* behaviour =
        object != nullptr && object->IsDerivedFrom(MonoBehaviour::GetStaticTypeRecord()) ? static_cast<MonoBehaviour*>(object) : nullptr;
    if (behaviour != nullptr && behaviour->GetInstance() != nullptr)
        behaviour->CallMethodByName(static_cast<const char*>(methodName));
    return 1;
}

void FreeInvokeMethodName(void* methodName)
{
    if (methodName != nullptr)
        g_ScriptingRuntime.mono_morix_g_free(methodName);
}

bool InvokeMethodNameEquals(void* entryName, void* wantedName)
{
    return std::strcmp(static_cast<const char*>(entryName), static_cast<const char*>(wantedName)) == 0;
}
} // namespace morix
