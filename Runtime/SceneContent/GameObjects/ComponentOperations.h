#pragma once
// Adding components to game objects and the rule that refuses removing one.
//
// AddComponent adds the requested class together with every class it requires that the game
// object lacks (native requirements from ComponentRequirements.h, a script's declared
// requirements through ScriptComponentQueries.h), requirements first, each class at most once
// per request. Every check runs before anything is created, so a refused request leaves the
// game object as it was. Refusals come back as text through the optional error argument
// (replacing its content); a caller without a caller of its own above it logs that text as an
// error with the game object's instance ID. AddComponentsByName logs by itself.
//
// AddComponentUnchecked is the bare form the loaders' repairs use: no requirement or
// duplicate checks and no "OnDidAddComponent".
//
// Threads: main thread only.

#include <cstdarg>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/SceneContent/GameObjects/ScriptComponentQueries.h"

namespace morix
{
class String;

// One component a request will create. Script components have the type MonoBehaviour and
// their managed class; native ones no script class.
struct ComponentToAdd
{
    const TypeRecord* type = nullptr;
    ScriptingClassPtr scriptClass = nullptr;
};

// Adds the type (with a script class for a script component) and what it requires. The
// component made for the requested type, or null when refused or when its creation failed.
Component* AddComponent(GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr scriptClass = nullptr, String* error = nullptr);
// By native class name (an optional "MorixEngine." prefix is dropped), else by script class name.
Component* AddComponentByName(GameObject& gameObject, const char* className, String* error = nullptr);
// Adds each name of the list that ends with a null name; every failure is logged as an error.
void AddComponentsByName(GameObject& gameObject, const char* firstClassName, ...);
// The same with the names after the first taken from the list (the caller's own arguments).
void AddComponentsByNameV(GameObject& gameObject, const char* firstClassName, va_list furtherClassNames);

// Collects what adding the type needs into toAdd (creation order), with visiting guarding
// against repeats and cycles. False at the first refusal, with the reason in error.
bool CollectComponentsToAdd(GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr scriptClass,
                            dynamic_array<ComponentToAdd>& toAdd, dynamic_array<ComponentToAdd>& visiting, String* error);
// Creates, attaches, messages ("OnDidAddComponent") and awakens (mode 4) one component with no
// requirement checks; a transform takes the place of the current one. Null on failure.
Component* CreateAndAttachComponent(GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr scriptClass, Object* script,
                                    String* error);

// The duplicate rule (a second instance only of multiple-allowed classes) and the conflicts
// with existing components. False for a null type.
bool CanAddComponent(const GameObject& gameObject, const TypeRecord* type);
// Whether the script may be attached; the reason in error when not (some reasons only with one).
bool ValidateScriptForAdding(Object* script, String* error);
// True when no existing script component forbids adding one of the script class; otherwise
// the class that forbids several instances and the existing component's class.
bool FindScriptDisallowingMultiple(const GameObject& gameObject, ScriptingClassPtr scriptClass, ScriptingClassPtr& disallowing,
                                   ScriptingClassPtr& existing);
// Whether the component's managed class (its script class, or the one kept for its native
// class) is the class or derives from it.
bool ComponentIsOfScriptClass(const Component& component, ScriptingClassPtr managedClass);
// The "add required component first" refusal naming the concrete classes derived from the
// required type. Always false.
bool FormatRequiredComponentError(const GameObject& gameObject, const TypeRecord* requiredType, String* error);

// False (with the reason in error) when the component is the game object's Transform, or when
// another component requires it and no other component of its kind would remain; also false,
// silently, for a component that is not in its game object's list.
bool CanRemoveComponent(const Component& component, String* error = nullptr);

// Produces a component of the type (label "BaseObject"), resets it, appends it to the game
// object (attach steps included), resets it again, resets its defaults and awakens it with
// mode 4. Null when the type is null or not a component class, or the object cannot be made.
Component* AddComponentUnchecked(GameObject& gameObject, const TypeRecord* type);
} // namespace morix
