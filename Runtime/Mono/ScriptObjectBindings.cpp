// The internal calls of "MorixEngine.ScriptableObject", "MorixEngine.GameObject" (creation and
// adding components) and "MorixEngine.MonoBehaviour" (Invoke and its kin), over the script
// object operations, the script-facing services and the delayed invocations. A managed `this`
// without a live native object throws NullReferenceException without a message; a script's
// string is converted before anything that could throw is done with it. Main thread.
#include "Runtime/Mono/ScriptObjectBindings.h"

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/BindingArguments.h"
#include "Runtime/Mono/BindingRegistration.h"
#include "Runtime/Mono/DelayedInvocation.h"
#include "Runtime/Mono/ManagedStrings.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptFacingServices.h"
#include "Runtime/Mono/ScriptObjectOperations.h"

namespace morix
{
namespace
{
// ---- ScriptableObject

MonoObject* ScriptableObject_CreateInstance(MonoString* className)
{
    // The local String owns the characters that c_str points to, so it must stay alive across the
    // call below.
    const String name = ConvertManagedStringArgument(className);
    return CreateScriptableObjectByName(name.c_str());
}

// The type object goes on unchecked: a null type reaches CreateScriptableObjectFromType as it is.
MonoObject* ScriptableObject_CreateInstanceFromType(MonoReflectionType* type) { return CreateScriptableObjectFromType(type); }
// Here the managed object exists first and is handed in, whereas the two calls above return one.
// It therefore does not go through NativeThisOrThrow, which needs a native object to be there
// already.
void ScriptableObject_Internal_CreateScriptableObject(MonoObject* self) { CreateNativeScriptableObjectFor(self); }

// Each row gives the managed class, the managed method's name and the native function that answers
// it. The method name has to match the managed declaration, since internal calls are bound by
// name.
#define MORIX_SCRIPTABLE_OBJECT_CALLS(CALL)                                                                                                \
    CALL("ScriptableObject", CreateInstance, ScriptableObject_CreateInstance)                                                              \
    CALL("ScriptableObject", CreateInstanceFromType, ScriptableObject_CreateInstanceFromType)                                              \
    CALL("ScriptableObject", Internal_CreateScriptableObject, ScriptableObject_Internal_CreateScriptableObject)
// Expands the list into kScriptableObjectNames and kScriptableObjectFunctions, the two arrays
// registered at the end of the file. Both come from the same rows, so a name and its function
// cannot drift apart.
MORIX_DEFINE_BINDING_TABLES(kScriptableObject, MORIX_SCRIPTABLE_OBJECT_CALLS)

// ---- GameObject

// The managed object being constructed becomes the new game object's wrapper; a null name is
// no name ("New Game Object"), an empty one stays empty.
void GameObject_Internal_CreateGameObject(MonoObject* self, MonoString* name)
{
    GameObject* gameObject = nullptr;
    // Null takes its own branch so that CreateGameObjectFromScript receives a null pointer instead
    // of a converted text.
    if (name == nullptr)
        gameObject = CreateGameObjectFromScript(nullptr);
    else
    {
        const String text = ConvertManagedStringArgument(name);
        gameObject = CreateGameObjectFromScript(text.c_str());
    }
    // The binding comes last because it needs both halves. If no game object was made, the managed
    // object is left unbound and the call returns without throwing from here.
    if (gameObject != nullptr && self != nullptr)
        BindManagedWrapper(self, gameObject);
}

MonoObject* GameObject_AddComponentInternal(MonoObject* self, MonoString* className)
{
    // Resolved before the name is converted, so a dead `this` throws while no local String exists
    // yet.
    GameObject& gameObject = NativeThisOrThrow<GameObject>(self);
    const String name = ConvertManagedStringArgument(className);
    return AddComponentFromScriptByName(gameObject, name.c_str());
}

MonoObject* GameObject_Internal_AddComponentWithType(MonoObject* self, MonoReflectionType* type)
{
    // The argument is evaluated before the call, so a dead `this` throws before
    // AddComponentFromScriptByType is entered. The type is passed on unchecked.
    return AddComponentFromScriptByType(NativeThisOrThrow<GameObject>(self), type);
}

#define MORIX_GAME_OBJECT_CALLS(CALL)                                                                                                      \
    CALL("GameObject", Internal_CreateGameObject, GameObject_Internal_CreateGameObject)                                                    \
    CALL("GameObject", AddComponentInternal, GameObject_AddComponentInternal)                                                              \
    CALL("GameObject", Internal_AddComponentWithType, GameObject_Internal_AddComponentWithType)
MORIX_DEFINE_BINDING_TABLES(kGameObject, MORIX_GAME_OBJECT_CALLS)

// ---- MonoBehaviour

void MonoBehaviour_Invoke(MonoObject* self, MonoString* methodName, float time)
{
    // Shares InvokeDelayed with InvokeRepeating and differs only in the fixed repeat rate of 0.
    // InvokeRepeating with a repeatRate of 0 therefore makes exactly the same call as Invoke. The
    // method name stays a managed string here; no conversion happens at this level.
    InvokeDelayed(&NativeThisOrThrow<MonoBehaviour>(self), methodName, time, 0.0f);
}

void MonoBehaviour_InvokeRepeating(MonoObject* self, MonoString* methodName, float time, float repeatRate)
{
    InvokeDelayed(&NativeThisOrThrow<MonoBehaviour>(self), methodName, time, repeatRate);
}

void MonoBehaviour_CancelInvoke(MonoObject* self, MonoString* methodName)
{
    CancelInvokeByName(&NativeThisOrThrow<MonoBehaviour>(self), methodName);
}
// The forms without a method name have entries of their own instead of passing a null name to the
// by-name calls.
void MonoBehaviour_Internal_CancelInvokeAll(MonoObject* self) { CancelAllInvokes(&NativeThisOrThrow<MonoBehaviour>(self)); }
bool MonoBehaviour_IsInvoking(MonoObject* self, MonoString* methodName)
{
    return IsInvokingByName(&NativeThisOrThrow<MonoBehaviour>(self), methodName);
}
// Asks about any pending invocation of this behaviour, whatever its method, where IsInvoking asks
// about one name.
bool MonoBehaviour_Internal_IsInvokingAll(MonoObject* self) { return IsInvokingAny(&NativeThisOrThrow<MonoBehaviour>(self)); }

#define MORIX_MONO_BEHAVIOUR_CALLS(CALL)                                                                                                   \
    CALL("MonoBehaviour", Invoke, MonoBehaviour_Invoke)                                                                                    \
    CALL("MonoBehaviour", InvokeRepeating, MonoBehaviour_InvokeRepeating)                                                                  \
    CALL("MonoBehaviour", CancelInvoke, MonoBehaviour_CancelInvoke)                                                                        \
    CALL("MonoBehaviour", Internal_CancelInvokeAll, MonoBehaviour_Internal_CancelInvokeAll)                                                \
    CALL("MonoBehaviour", IsInvoking, MonoBehaviour_IsInvoking)                                                                            \
    CALL("MonoBehaviour", Internal_IsInvokingAll, MonoBehaviour_Internal_IsInvokingAll)
MORIX_DEFINE_BINDING_TABLES(kMonoBehaviour, MORIX_MONO_BEHAVIOUR_CALLS)
} // namespace

// The tables are local to this file, so this function and the two below are the way for other code
// to get them registered. Registration has to come before managed code makes the first of these
// calls, or the runtime finds no function behind the name.
void RegisterScriptableObjectInternalCalls() { RegisterInternalCallTable(kScriptableObjectNames, kScriptableObjectFunctions); }
void RegisterGameObjectBindings() { RegisterInternalCallTable(kGameObjectNames, kGameObjectFunctions); }
void RegisterMonoBehaviourBindings() { RegisterInternalCallTable(kMonoBehaviourNames, kMonoBehaviourFunctions); }
} // namespace morix
