#pragma once
// The object operations scripts reach whose rules belong to the scripting runtime: named
// messages sent to the script components of a game object, of its ancestors or of its
// subtree; destruction after a delay or at once; unloading one loaded asset; and scriptable
// objects made by class name, by type, or by the managed constructor.
//
// Messages go only to components whose class is exactly MonoBehaviour, through the
// per-class method cache (instance methods, any parameter count, bases included), with the
// value matched to the method's parameters and enumerators started as coroutines; what
// receivers throw is logged and never reaches the sender. A game object that is not active in
// its hierarchy receives nothing and logs nothing. The send option of the scripting API is
// accepted and ignored: a message without a receiver is silent. The answers tell whether a
// receiver was called.
//
// Refusals are logged, never thrown. Main thread: script code calls them.

#include <cstdint>

#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
// Under the callback restriction "SendMessage restricted" each per-object send logs the warning
// "SendMessage cannot be called during Awake, CheckConsistency, or OnValidate." and goes on.
// The component list is read again at each step; the send stops once the game object is gone.
bool SendScriptMessage(GameObject& gameObject, const char* methodName, MonoObject* value, int32_t sendOption);
// The game object, then each ancestor, nearest first, that is active in its hierarchy (inactive
// ones are passed over and the walk goes on).
bool SendScriptMessageUpwards(GameObject& gameObject, const char* methodName, MonoObject* value, int32_t sendOption);
// Depth first, each game object before its children, the child IDs of each level copied first.
bool BroadcastScriptMessage(GameObject& gameObject, const char* methodName, MonoObject* value, int32_t sendOption);

// Nothing for ID 0 or no object. A delay of zero or less (a NaN delay counts as positive)
// first disables the object when it is a behaviour, or a game object's behaviours and those of
// its direct children; then the destroy-allowed check, then the delayed destruction.
void DestroyObjectFromScript(InstanceID instanceID, float delaySeconds);
// The destroy-allowed check (which passes for null), then the immediate destruction with the
// component-dependency checks kept.
void DestroyObjectImmediateFromScript(Object* object);
// Unloads one asset from memory, keeping its file reference so that the next access through
// the same instance ID loads it again. Scene objects, game objects, components and asset
// bundles are refused with their errors; a scriptable object is disabled first.
void UnloadAssetFromScript(Object* object);

// The first script of the scripting manager's list with the class name (a dotted name is
// namespace and class, split at the last '.'; a bare name matches any namespace): a new
// scriptable object of it, reset and awakened, as its script instance; null after the error
// when there is no such script, it is no scriptable-object script or its class is not
// resolved, with nothing made then.
MonoObject* CreateScriptableObjectByName(const char* className);
// Null for a null type or class; otherwise the native object is made even when the class is
// refused (the binding reports why), and its script instance (or null) is returned.
MonoObject* CreateScriptableObjectFromType(MonoReflectionType* type);
// The managed constructor's call: an instance without a native object (made with "new")
// gets one after the warning that names CreateInstance.
void CreateNativeScriptableObjectFor(MonoObject* instance);
} // namespace morix
