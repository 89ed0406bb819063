// The internal calls of "MorixEngine.Object": instance IDs read by scripts in place, the
// main-thread check, destruction, the searches by type, the objects kept across loads, the
// existence of an instance ID, hide flags, names, the text form and copies. A managed `this`
// (or a source or parent the call needs) that is null or dead throws NullReferenceException
// without a message, except for the calls that take any object: Destroy, DestroyImmediate,
// ToString and DontDestroyOnLoad. Main thread, but for EnsureRunningOnMainThread.

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Threads/MainThread.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/BaseObject/ObjectStoreHooks.h"
#include "Runtime/SceneContent/GameObjects/CloneObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectQueries.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Services/ScriptObjectOperations.h"

namespace morix
{
namespace
{
Object& ThisObject(MonoObject* self) { return NativeThisOrThrow<Object>(self); }

// Scripts read the ID straight from the native object through this offset.
int32_t Object_GetOffsetOfInstanceIDInCPlusPlusObject() { return static_cast<int32_t>(Object::kInstanceIDOffset); }

void Object_EnsureRunningOnMainThread()
{
    if (!CurrentThreadIsMainThread())
        ThrowInvalidOperationException("EnsureRunningOnMainThread can only be called from the main thread");
}

// A null or destroyed object is ID 0, which destroys nothing.
void Object_Destroy(MonoObject* object, float delay) { DestroyObjectFromScript(GetInstanceIDOfManagedObject(object), delay); }

// Assets are destroyed whatever the flag says.
void Object_DestroyImmediate(MonoObject* object, bool allowDestroyingAssets)
{
    (void)allowDestroyingAssets;
    DestroyObjectImmediateFromScript(NativeOfManaged<Object>(object));
}

MonoArray* Object_FindObjectsOfType(MonoReflectionType* type) { return FindAllObjectsOfType(type, kFindSceneObjects); }
MonoArray* Object_FindObjectsOfTypeIncludingAssets(MonoReflectionType* type)
{
    return FindAllObjectsOfType(type, kFindObjectsIncludingAssets);
}

void Object_DontDestroyOnLoad(MonoObject* object)
{
    Object* native = NativeOfManaged<Object>(object);
    SceneManager* scenes = GetSceneManagerPtr();
    if (native != nullptr && scenes != nullptr)
        scenes->DontDestroyOnLoad(native);
}

// Loaded, or held by a file the store knows.
bool Object_DoesObjectWithInstanceIDExist(InstanceID instanceID)
{
    if (instanceID == 0)
        return false;
    if (FindInInstanceIDMap(instanceID, true) != nullptr)
        return true;
    return object_store::IsObjectAvailable(instanceID);
}

int32_t Object_get_hideFlags(MonoObject* self) { return static_cast<int32_t>(ThisObject(self).GetHideFlags()); }
void Object_set_hideFlags(MonoObject* self, HideFlags flags) { ThisObject(self).SetHideFlags(flags); }

MonoString* Object_get_name(MonoObject* self) { return NewManagedString(ThisObject(self).GetName()); }
void Object_set_name(MonoObject* self, MonoString* name)
{
    Object& object = ThisObject(self);
    const String text = ConvertManagedStringArgument(name);
    object.SetName(text.c_str());
}

MonoString* Object_ToString(MonoObject* object)
{
    const String text = ObjectToString(NativeOfManaged<Object>(object));
    return NewManagedString(text.c_str());
}

MonoObject* Object_Internal_CloneSingle(MonoObject* source)
{
    return GetOrCreateManagedObject(CloneObject(RequiredNativeOf<Object>(source)));
}

MonoObject* Object_Internal_CloneSingleWithParent(MonoObject* source, MonoObject* parent, bool worldPositionStays)
{
    Transform& parentTransform = RequiredNativeOf<Transform>(parent);
    Object& original = RequiredNativeOf<Object>(source);
    return GetOrCreateManagedObject(CloneObjectWithParent(original, parentTransform, worldPositionStays));
}

MonoObject* Object_INTERNAL_CALL_Internal_InstantiateSingle(MonoObject* source, const Vector3f* position, const Quaternionf* rotation)
{
    return GetOrCreateManagedObject(InstantiateObject(RequiredNativeOf<Object>(source), *position, *rotation));
}

MonoObject* Object_INTERNAL_CALL_Internal_InstantiateSingleWithParent(MonoObject* source, MonoObject* parent, const Vector3f* position,
                                                                      const Quaternionf* rotation)
{
    Transform& parentTransform = RequiredNativeOf<Transform>(parent);
    Object& original = RequiredNativeOf<Object>(source);
    return GetOrCreateManagedObject(InstantiateObjectWithParent(original, parentTransform, *position, *rotation));
}

// clang-format off
#define MORIX_OBJECT_CALLS(CALL) \
    CALL("Object", GetOffsetOfInstanceIDInCPlusPlusObject, Object_GetOffsetOfInstanceIDInCPlusPlusObject) \
    CALL("Object", EnsureRunningOnMainThread, Object_EnsureRunningOnMainThread) \
    CALL("Object", Destroy, Object_Destroy) \
    CALL("Object", DestroyObject, Object_Destroy) \
    CALL("Object", DestroyImmediate, Object_DestroyImmediate) \
    CALL("Object", FindObjectsOfType, Object_FindObjectsOfType) \
    CALL("Object", FindSceneObjectsOfType, Object_FindObjectsOfType) \
    CALL("Object", FindObjectsOfTypeIncludingAssets, Object_FindObjectsOfTypeIncludingAssets) \
    CALL("Object", DontDestroyOnLoad, Object_DontDestroyOnLoad) \
    CALL("Object", DoesObjectWithInstanceIDExist, Object_DoesObjectWithInstanceIDExist) \
    CALL("Object", get_hideFlags, Object_get_hideFlags) \
    CALL("Object", set_hideFlags, Object_set_hideFlags) \
    CALL("Object", get_name, Object_get_name) \
    CALL("Object", set_name, Object_set_name) \
    CALL("Object", ToString, Object_ToString) \
    CALL("Object", Internal_CloneSingle, Object_Internal_CloneSingle) \
    CALL("Object", Internal_CloneSingleWithParent, Object_Internal_CloneSingleWithParent) \
    CALL("Object", INTERNAL_CALL_Internal_InstantiateSingle, Object_INTERNAL_CALL_Internal_InstantiateSingle) \
    CALL("Object", INTERNAL_CALL_Internal_InstantiateSingleWithParent, Object_INTERNAL_CALL_Internal_InstantiateSingleWithParent)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kObject, MORIX_OBJECT_CALLS)
} // namespace

void RegisterObjectBindings() { RegisterInternalCallTable(kObjectNames, kObjectFunctions); }
} // namespace morix
