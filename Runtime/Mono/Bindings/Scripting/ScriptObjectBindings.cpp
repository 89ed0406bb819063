// The internal calls of "MorixEngine.ScriptableObject", over the script object operations:
// scriptable objects made by class name, by type and by the managed constructor. Main thread.
#include "Runtime/Mono/Bindings/Scripting/ScriptObjectBindings.h"

#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Services/ScriptObjectOperations.h"

namespace morix
{
namespace
{
MonoObject* ScriptableObject_CreateInstance(MonoString* className)
{
    // The converted name is kept in a local because only its c_str pointer is passed on, and it
    // has to outlive the creation call.
    const String name = ConvertManagedStringArgument(className);
    return CreateScriptableObjectByName(name.c_str());
}

MonoObject* ScriptableObject_CreateInstanceFromType(MonoReflectionType* type) { return CreateScriptableObjectFromType(type); }
// Works the other way round from the two calls above: the managed object already exists and is
// passed in as self, and the operation gives it a native object. Nothing is returned, since the
// caller already holds the managed side.
void ScriptableObject_Internal_CreateScriptableObject(MonoObject* self) { CreateNativeScriptableObjectFor(self); }

#define MORIX_SCRIPTABLE_OBJECT_CALLS(CALL)                                                                                                \
    CALL("ScriptableObject", CreateInstance, ScriptableObject_CreateInstance)                                                              \
    CALL("ScriptableObject", CreateInstanceFromType, ScriptableObject_CreateInstanceFromType)                                              \
    CALL("ScriptableObject", Internal_CreateScriptableObject, ScriptableObject_Internal_CreateScriptableObject)
MORIX_DEFINE_BINDING_TABLES(kScriptableObject, MORIX_SCRIPTABLE_OBJECT_CALLS)
} // namespace

// Until this has run, the runtime has none of the three functions from this table, so it must come
// before scripts create scriptable objects.
void RegisterScriptableObjectInternalCalls() { RegisterInternalCallTable(kScriptableObjectNames, kScriptableObjectFunctions); }
} // namespace morix
