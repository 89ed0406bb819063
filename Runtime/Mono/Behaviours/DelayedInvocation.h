#pragma once
// Invoke: a behaviour's own method called by name later, once or repeatedly. Every pending
// invoke is one entry of the delayed-call manager (mode 3: fixed steps and frames), keyed by
// the behaviour's instance ID and InvokeDelayedCallback, with the method name (a UTF-8 copy the
// runtime allocated, owned and freed by the entry) as its user data. Cancelling and asking
// search the manager's entries by that key; names compare exactly.
//
// An invoke outlives disabling and deactivation; it goes when its single call ran, when it is
// cancelled, when it comes due after its behaviour is gone (dropped without a call), or when
// the manager is torn down. A repeating invoke first due at T runs at T, T + R, T + 2R, ...
//
// Main thread, inside internal calls made by scripts and the manager's passes.

#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
class MonoBehaviour;

// A repeat rate that is neither above 0.00001 nor exactly 0 (NaN included) throws the engine's
// exception "Invoke repeat rate has to be larger than 0.00001F)" and schedules nothing. The
// first call is due time seconds after the smaller of the fixed-step and frame times; a null
// name is the empty name.
void InvokeDelayed(MonoBehaviour* behaviour, MonoString* methodName, float time, float repeatRate);
void CancelInvokeByName(MonoBehaviour* behaviour, MonoString* methodName);
void CancelAllInvokes(MonoBehaviour* behaviour);
bool IsInvokingByName(MonoBehaviour* behaviour, MonoString* methodName);
bool IsInvokingAny(MonoBehaviour* behaviour);

// The three functions the manager is handed. The callback calls the behaviour's parameterless
// method of the name (static or instance, its class or a base) when it has a script instance,
// and answers 1 in every case.
int InvokeDelayedCallback(Object* behaviour, void* methodName);
void FreeInvokeMethodName(void* methodName);
bool InvokeMethodNameEquals(void* entryName, void* wantedName);
} // namespace morix
