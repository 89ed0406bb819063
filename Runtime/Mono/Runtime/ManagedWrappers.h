#pragma once
// The managed wrappers of native objects. Every engine object that scripts see has at most
// one wrapper: an object of the managed class the per-type class table gives for its native
// class, bound to it in both directions (the native object holds it through a strong GC
// handle with the pointer cached; the wrapper holds the native pointer right after its
// header). Script components are the exception: their managed object is the script instance,
// never made here.
//
// Wrappers are made on demand and bound under the object-registry lock: the first binder
// wins and every caller gets the winner. A released wrapper (the native object destroyed)
// holds a null native pointer, so scripts see a destroyed object.
//
// Any thread attached to the runtime; reading a bound wrapper takes no lock.

#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
struct TypeRecord;

// The bound wrapper, or a new one; null for null, for a script component without an
// instance and for a class without a managed class below the root Object.
MonoObject* GetOrCreateManagedObject(Object* object);
// Binds the new managed object to the native one unless a live wrapper is bound already;
// answers the wrapper bound after the call.
MonoObject* BindManagedWrapper(MonoObject* managed, Object* native);
// What a script's constructor does with the engine object it made for its wrapper: a new
// run-time instance ID, the reset, the binding, then the awake as made by code. Nothing for null.
void FinishObjectMadeByScript(MonoObject* managed, Object* made);
// 0 for null and for an unbound or destroyed wrapper.
InstanceID GetInstanceIDOfManagedObject(MonoObject* managed);
// With kTransferOptionLockedReferenceLookup the instance-ID map is read under the registry
// lock and the object store's thread-safe find follows; otherwise the loading lookup.
MonoObject* ManagedObjectFromInstanceID(InstanceID instanceID, TransferOptionFlags options);
// The per-type class table's slot of the record, else of its bases; the root Object's slot
// is never taken.
MonoClass* FindManagedClassForNativeType(const TypeRecord* type);
} // namespace morix
