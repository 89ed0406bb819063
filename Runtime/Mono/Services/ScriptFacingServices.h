#pragma once
// What the scripting bindings of "GameObject", "Component" and "ScriptingRuntime" do once their
// managed arguments are native: game objects made from scripts, components added by class name
// or by managed type, messages and components by name, and the list of the game's assemblies. Refusals are logged (a plain entry, a
// warning or an error, with the game object's instance ID) and answered with null: the script
// gets null, no exception.
//
// Main thread, inside internal calls made by scripts.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
// An active game object with a Transform, named "New Game Object" for a null name (an empty
// name stays empty).
GameObject* CreateGameObjectFromScript(const char* name);

// AddComponentByName (a leading "MorixEngine." dropped, a native component class, else a
// script of that class name); the new component's managed object, or null after the reason was
// posted with mode 4 and the game object's instance ID.
MonoObject* AddComponentFromScriptByName(GameObject& gameObject, const char* className);

// By the class of a System.Type: the engine's own MonoBehaviour class is refused; a class
// derived from it is added as a script component (its script asset made first when it has
// none); any other class adds the engine class of the same name, whatever its namespace.
MonoObject* AddComponentFromScriptByType(GameObject& gameObject, MonoReflectionType* type);

// The message sends of GameObject and Component with a script's method name, which lives as
// UTF-8 for the call only; they answer whether a receiver was called.
bool SendMessageFromScript(GameObject& gameObject, MonoString* methodName, MonoObject* value, int32_t options);
bool SendMessageUpwardsFromScript(GameObject& gameObject, MonoString* methodName, MonoObject* value, int32_t options);
bool BroadcastMessageFromScript(GameObject& gameObject, MonoString* methodName, MonoObject* value, int32_t options);

// The managed object of the component a script names: by native class name, else by script
// class name; null when there is none.
MonoObject* GetComponentByNameFromScript(GameObject& gameObject, MonoString* typeName);

// The names of the scripting manager's loaded user assemblies (kind 1, name not empty), in
// its list order; label "DynamicArray". Empty without a manager.
dynamic_array<String> CollectUserAssemblyNames();

// Whether a download cache carries the handle scripts name it by (the caching manager, made on
// first use, is asked for the first cache in its list with that handle). A miss reports nothing.
bool IsCacheHandleValid(int32_t handle);
} // namespace morix
