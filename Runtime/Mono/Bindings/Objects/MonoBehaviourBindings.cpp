// The internal calls of "MorixEngine.MonoBehaviour": Invoke and its kin, the coroutine starts
// and stops, the GUI layout flag and the script's class name. A null or dead `this` throws
// NullReferenceException without a message; a coroutine call given a null name, enumerator or
// coroutine throws NullReferenceException "(null)" before that. Starting and stopping by
// enumerator or coroutine also need a registered native MonoBehaviour behind `this`, else
// ArgumentException. Main thread.

#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Behaviours/Coroutine.h"
#include "Runtime/Mono/Behaviours/DelayedInvocation.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"

namespace morix
{
namespace
{
MonoBehaviour& ThisMonoBehaviour(MonoObject* self) { return NativeThisOrThrow<MonoBehaviour>(self); }

// The native object behind a MonoBehaviour's managed object is one but for a binding gone
// wrong; the coroutine calls check it all the same, together with a registered instance ID.
MonoBehaviour& MonoBehaviourOrThrow(MonoObject* self, const char* refusal)
{
    Object& native = NativeThisOrThrow<Object>(self);
    if (native.GetInstanceID() == 0 || !native.IsDerivedFrom(MonoBehaviour::GetStaticTypeRecord()))
        ThrowManagedException(CreateArgumentException("%s", refusal));
    return static_cast<MonoBehaviour&>(native);
}

constexpr const char kStartRefusal[] = "Coroutines can only be started from a MonoBehaviour";
constexpr const char kStopRefusal[] = "Coroutines can only be stopped on a MonoBehaviour";

// ---- Invoke

void MonoBehaviour_Invoke(MonoObject* self, MonoString* methodName, float time)
{
    InvokeDelayed(&ThisMonoBehaviour(self), methodName, time, 0.0f);
}

void MonoBehaviour_InvokeRepeating(MonoObject* self, MonoString* methodName, float time, float repeatRate)
{
    InvokeDelayed(&ThisMonoBehaviour(self), methodName, time, repeatRate);
}

void MonoBehaviour_CancelInvoke(MonoObject* self, MonoString* methodName) { CancelInvokeByName(&ThisMonoBehaviour(self), methodName); }
void MonoBehaviour_Internal_CancelInvokeAll(MonoObject* self) { CancelAllInvokes(&ThisMonoBehaviour(self)); }
bool MonoBehaviour_IsInvoking(MonoObject* self, MonoString* methodName) { return IsInvokingByName(&ThisMonoBehaviour(self), methodName); }
bool MonoBehaviour_Internal_IsInvokingAll(MonoObject* self) { return IsInvokingAny(&ThisMonoBehaviour(self)); }

// ---- Coroutines

MonoObject* MonoBehaviour_StartCoroutine(MonoObject* self, MonoString* methodName, MonoObject* value)
{
    ThrowIfNullArgument(methodName);
    MonoBehaviour& behaviour = MonoBehaviourOrThrow(self, kStartRefusal);
    const String name = ConvertManagedStringArgument(methodName);
    return behaviour.StartCoroutineByName(name.c_str(), value);
}

MonoObject* MonoBehaviour_StartCoroutine_Auto_Internal(MonoObject* self, MonoObject* enumerator)
{
    ThrowIfNullArgument(enumerator);
    return MonoBehaviourOrThrow(self, kStartRefusal).StartCoroutineAuto(enumerator);
}

void MonoBehaviour_StopCoroutine(MonoObject* self, MonoString* methodName)
{
    MonoBehaviour& behaviour = ThisMonoBehaviour(self);
    const String name = ConvertManagedStringArgument(methodName);
    behaviour.StopCoroutineByName(name.c_str());
}

void MonoBehaviour_StopCoroutineViaEnumerator_Auto(MonoObject* self, MonoObject* enumerator)
{
    ThrowIfNullArgument(enumerator);
    MonoBehaviourOrThrow(self, kStopRefusal).StopCoroutineByEnumerator(enumerator);
}

// The managed Coroutine keeps its record alive, so the pointer it holds is never stale.
void MonoBehaviour_StopCoroutine_Auto(MonoObject* self, MonoObject* coroutine)
{
    Coroutine* record = coroutine != nullptr ? static_cast<Coroutine*>(GetManagedObjectNativePointer(coroutine)) : nullptr;
    ThrowIfNullArgument(record);
    MonoBehaviourOrThrow(self, kStopRefusal).StopCoroutineByRecord(record);
}

void MonoBehaviour_StopAllCoroutines(MonoObject* self) { ThisMonoBehaviour(self).StopAllCoroutines(); }

// ---- The rest

bool MonoBehaviour_get_useGUILayout(MonoObject* self) { return ThisMonoBehaviour(self).GetUseGUILayout(); }
void MonoBehaviour_set_useGUILayout(MonoObject* self, bool use) { ThisMonoBehaviour(self).SetUseGUILayout(use); }

MonoString* MonoBehaviour_GetScriptClassName(MonoObject* self)
{
    const String name = ThisMonoBehaviour(self).GetScriptClassName();
    return NewManagedString(name.c_str());
}

// clang-format off
#define MORIX_MONO_BEHAVIOUR_CALLS(CALL) \
    CALL("MonoBehaviour", Invoke, MonoBehaviour_Invoke) \
    CALL("MonoBehaviour", InvokeRepeating, MonoBehaviour_InvokeRepeating) \
    CALL("MonoBehaviour", CancelInvoke, MonoBehaviour_CancelInvoke) \
    CALL("MonoBehaviour", Internal_CancelInvokeAll, MonoBehaviour_Internal_CancelInvokeAll) \
    CALL("MonoBehaviour", IsInvoking, MonoBehaviour_IsInvoking) \
    CALL("MonoBehaviour", Internal_IsInvokingAll, MonoBehaviour_Internal_IsInvokingAll) \
    CALL("MonoBehaviour", StartCoroutine, MonoBehaviour_StartCoroutine) \
    CALL("MonoBehaviour", StartCoroutine_Auto_Internal, MonoBehaviour_StartCoroutine_Auto_Internal) \
    CALL("MonoBehaviour", StopCoroutine, MonoBehaviour_StopCoroutine) \
    CALL("MonoBehaviour", StopCoroutineViaEnumerator_Auto, MonoBehaviour_StopCoroutineViaEnumerator_Auto) \
    CALL("MonoBehaviour", StopCoroutine_Auto, MonoBehaviour_StopCoroutine_Auto) \
    CALL("MonoBehaviour", StopAllCoroutines, MonoBehaviour_StopAllCoroutines) \
    CALL("MonoBehaviour", get_useGUILayout, MonoBehaviour_get_useGUILayout) \
    CALL("MonoBehaviour", set_useGUILayout, MonoBehaviour_set_useGUILayout) \
    CALL("MonoBehaviour", GetScriptClassName, MonoBehaviour_GetScriptClassName)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kMonoBehaviour, MORIX_MONO_BEHAVIOUR_CALLS)
} // namespace

void RegisterMonoBehaviourBindings() { RegisterInternalCallTable(kMonoBehaviourNames, kMonoBehaviourFunctions); }
} // namespace morix
