#pragma once
// What adding and removing components needs from the scripting runtime: script assets and
// their classes, managed class relations, the classes a script declares as required and the
// class that forbids several instances per game object. The scripting runtime, a higher
// layer, installs the table at start-up; until then no script component exists and every
// query below answers "none".
//
// Managed classes are opaque handles owned by the runtime. Script assets are engine objects
// (MonoScript) handled through the table only.
//
// Threads: installed on the main thread before components are added; read on the main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
struct ScriptingClass;
using ScriptingClassPtr = const ScriptingClass*;

struct ScriptComponentQueryHooks
{
    // Scripting manager: the script whose class is the class, the script whose class has the
    // name (a dotted name is namespace and class), and the class kept for a native type index.
    Object* (*findScriptForClass)(ScriptingClassPtr scriptClass) = nullptr;
    Object* (*findScriptByClassName)(const char* className) = nullptr;
    ScriptingClassPtr (*getClassForTypeIndex)(uint32_t typeIndex) = nullptr;

    // Script assets: the class state (0 usable, -1 not compiled, -3 file and class names
    // differ, -4 abstract, -5 interface, -6 generic), the class name shown in messages, the
    // editor-script flag, and the script's class (null when unresolved).
    int32_t (*getScriptState)(const Object& script) = nullptr;
    const char* (*getScriptClassName)(const Object& script) = nullptr;
    bool (*isEditorScript)(const Object& script) = nullptr;
    ScriptingClassPtr (*getScriptClass)(const Object& script) = nullptr;

    // Managed classes.
    const char* (*getClassName)(ScriptingClassPtr managedClass) = nullptr;
    const char* (*getClassNamespace)(ScriptingClassPtr managedClass) = nullptr;
    // The class is the base or derives from it, interfaces included.
    bool (*isSubclassOf)(ScriptingClassPtr managedClass, ScriptingClassPtr baseClass) = nullptr;

    // The classes the script class declares as required (null entries are skipped), and the
    // class of its ancestry, itself included, that forbids several instances (or null).
    void (*getRequiredComponents)(ScriptingClassPtr scriptClass, dynamic_array<ScriptingClassPtr>& output) = nullptr;
    ScriptingClassPtr (*getParentTypeDisallowingMultiple)(ScriptingClassPtr scriptClass) = nullptr;

    // Script components: the behaviour's script class (null without a script), and giving a new
    // behaviour its script (or, without one, the class); false when the behaviour no longer
    // exists afterwards.
    ScriptingClassPtr (*getBehaviourScriptClass)(const Component& behaviour) = nullptr;
    bool (*setBehaviourScriptAndCheckAlive)(Component& behaviour, Object* script, ScriptingClassPtr scriptClass) = nullptr;
    // Gives a copy made by cloning the source's script (or, without one, its class) before the
    // source's state is copied into it.
    void (*copyBehaviourScript)(Component& copy, const Component& source) = nullptr;
    // Whether a script component has begun its own destruction callbacks; asked only for
    // objects whose IsScriptComponent is true. Without it no script component counts as started.
    bool (*hasScriptDestroyStarted)(const Component& scriptComponent) = nullptr;
};

// The table must stay valid until it is replaced; null removes it.
void SetScriptComponentQueryHooks(const ScriptComponentQueryHooks* hooks);
const ScriptComponentQueryHooks* GetScriptComponentQueryHooks();

// The script component class ("MonoBehaviour") when it is registered, else null.
const TypeRecord* GetScriptComponentType();

// Forwarders answering null, false or nothing without a table (or without the entry).
Object* FindScriptForClass(ScriptingClassPtr scriptClass);
Object* FindScriptByClassName(const char* className);
ScriptingClassPtr GetClassForTypeIndex(uint32_t typeIndex);
int32_t GetScriptState(const Object& script);
const char* GetScriptClassName(const Object& script);
bool IsEditorScript(const Object& script);
ScriptingClassPtr GetScriptClassOfScript(const Object& script);
const char* GetManagedClassName(ScriptingClassPtr managedClass);
const char* GetManagedClassNamespace(ScriptingClassPtr managedClass);
// False when either class is null.
bool IsManagedSubclassOf(ScriptingClassPtr managedClass, ScriptingClassPtr baseClass);
// Clears the output first.
void GetScriptRequiredComponents(ScriptingClassPtr scriptClass, dynamic_array<ScriptingClassPtr>& output);
ScriptingClassPtr GetParentTypeDisallowingMultiple(ScriptingClassPtr scriptClass);
// Null for a component that is not a script component.
ScriptingClassPtr GetBehaviourScriptClass(const Component& component);
bool SetBehaviourScriptAndCheckAlive(Component& behaviour, Object* script, ScriptingClassPtr scriptClass);
// Nothing for objects that are not script components.
void CopyBehaviourScript(Object& copy, const Object& source);
bool HasScriptDestroyStarted(const Component& scriptComponent);
} // namespace morix
