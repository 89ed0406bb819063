/*
 * Forwards questions about scripts and managed classes to a table of function pointers held in one
 * slot. A forwarder fetches the table at the time of the call, checks both the table and the entry
 * it needs, and gives a fixed answer when either is null, so callers need no check of their own.
 * The queries that must tell script components from native ones compare against the script
 * component type, which is looked up by name and then cached.
 */
#include "Runtime/SceneContent/GameObjects/ScriptComponentQueries.h"

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/Component.h"

namespace morix
{
namespace
{
// Constant initialization makes the slot usable before dynamic initializers run, in whatever order
// they come.
constinit UpCallSlot<const ScriptComponentQueryHooks*> s_ScriptComponentQueryHooks;
} // namespace

void SetScriptComponentQueryHooks(const ScriptComponentQueryHooks* hooks) { s_ScriptComponentQueryHooks.Set(hooks); }
const ScriptComponentQueryHooks* GetScriptComponentQueryHooks() { return s_ScriptComponentQueryHooks.Get(); }

const TypeRecord* GetScriptComponentType()
{
    // Classes are registered once at start-up, so the first registered answer holds for good.
    static const TypeRecord* s_ScriptComponentType = nullptr;
    if (s_ScriptComponentType != nullptr)
        return s_ScriptComponentType;
    // Without a registry the answer is null and nothing is cached, so a later call tries again.
    if (GetTypeRegistryPtr() == nullptr)
        return nullptr;
    const TypeRecord* type = FindTypeByName("MonoBehaviour", false);
    // A type that is known by name but has no index yet counts as unregistered. It is not cached
    // either, so an early call does not fix a null answer for later ones.
    if (type == nullptr || type->typeIndex == kTypeIndexUnassigned)
        return nullptr;
    s_ScriptComponentType = type;
    return type;
}

Object* FindScriptForClass(ScriptingClassPtr scriptClass)
{
    const ScriptComponentQueryHooks* hooks = GetScriptComponentQueryHooks();
    if (scriptClass == nullptr || hooks == nullptr || hooks->findScriptForClass == nullptr)
        return nullptr;
    return hooks->findScriptForClass(scriptClass);
}

Object* FindScriptByClassName(const char* className)
{
    const ScriptComponentQueryHooks* hooks = GetScriptComponentQueryHooks();
    if (className == nullptr || hooks == nullptr || hooks->findScriptByClassName == nullptr)
        return nullptr;
    return hooks->findScriptByClassName(className);
}

ScriptingClassPtr GetClassForTypeIndex(uint32_t typeIndex)
{
    const ScriptComponentQueryHooks* hooks = GetScriptComponentQueryHooks();
    if (hooks == nullptr || hooks->getClassForTypeIndex == nullptr)
        return nullptr;
    return hooks->getClassForTypeIndex(typeIndex);
}

int32_t GetScriptState(const Object& script)
{
    // Without a runtime no script has a class cache: "not compiled".
    const ScriptComponentQueryHooks* hooks = GetScriptComponentQueryHooks();
    if (hooks == nullptr || hooks->getScriptState == nullptr)
        return -1;
    return hooks->getScriptState(script);
}

const char* GetScriptClassName(const Object& script)
{
    const ScriptComponentQueryHooks* hooks = GetScriptComponentQueryHooks();
    // A missing table, a missing entry and a null from the hook all end as an empty string, so the
    // result is never null.
    const char* name = (hooks != nullptr && hooks->getScriptClassName != nullptr) ? hooks->getScriptClassName(script) : nullptr;
    return name != nullptr ? name : "";
}

bool IsEditorScript(const Object& script)
{
    const ScriptComponentQueryHooks* hooks = GetScriptComponentQueryHooks();
    // The tests run from left to right: the entry is read only after the table is known to exist.
    return hooks != nullptr && hooks->isEditorScript != nullptr && hooks->isEditorScript(script);
}

ScriptingClassPtr GetScriptClassOfScript(const Object& script)
{
    const ScriptComponentQueryHooks* hooks = GetScriptComponentQueryHooks();
    if (hooks == nullptr || hooks->getScriptClass == nullptr)
        return nullptr;
    return hooks->getScriptClass(script);
}

const char* GetManagedClassName(ScriptingClassPtr managedClass)
{
    const ScriptComponentQueryHooks* hooks = GetScriptComponentQueryHooks();
    // The class is tested first, so the hook is never called with a null handle.
    const char* name =
        (managedClass != nullptr && hooks != nullptr && hooks->getClassName != nullptr) ? hooks->getClassName(managedClass) : nullptr;
    return name != nullptr ? name : "";
}

const char* GetManagedClassNamespace(ScriptingClassPtr managedClass)
{
    const ScriptComponentQueryHooks* hooks = GetScriptComponentQueryHooks();
    const char* name = (managedClass != nullptr && hooks != nullptr && hooks->getClassNamespace != nullptr)
                           ? hooks->getClassNamespace(managedClass)
                           : nullptr;
    return name != nullptr ? name : "";
}

bool IsManagedSubclassOf(ScriptingClassPtr managedClass, ScriptingClassPtr baseClass)
{
    // This must precede the equality test, since two null handles would compare equal and answer
    // true.
    if (managedClass == nullptr || baseClass == nullptr)
        return false;
    // Equal handles answer true without the table, so a class counts as its own subclass even when
    // no hooks are installed.
    if (managedClass == baseClass)
        return true;
    const ScriptComponentQueryHooks* hooks = GetScriptComponentQueryHooks();
    return hooks != nullptr && hooks->isSubclassOf != nullptr && hooks->isSubclassOf(managedClass, baseClass);
}

void GetScriptRequiredComponents(ScriptingClassPtr scriptClass, dynamic_array<ScriptingClassPtr>& output)
{
    // Clearing comes before the checks, so an early return leaves an empty list and not the
    // entries of a previous call.
    output.clear();
    const ScriptComponentQueryHooks* hooks = GetScriptComponentQueryHooks();
    if (scriptClass == nullptr || hooks == nullptr || hooks->getRequiredComponents == nullptr)
        return;
    hooks->getRequiredComponents(scriptClass, output);
}

ScriptingClassPtr GetParentTypeDisallowingMultiple(ScriptingClassPtr scriptClass)
{
    const ScriptComponentQueryHooks* hooks = GetScriptComponentQueryHooks();
    if (scriptClass == nullptr || hooks == nullptr || hooks->getParentTypeDisallowingMultiple == nullptr)
        return nullptr;
    return hooks->getParentTypeDisallowingMultiple(scriptClass);
}

ScriptingClassPtr GetBehaviourScriptClass(const Component& component)
{
    const TypeRecord* scriptComponentType = GetScriptComponentType();
    // Native components stop here and never reach the hook. While the script component type is
    // unregistered, every component does.
    if (scriptComponentType == nullptr || !component.IsDerivedFrom(scriptComponentType))
        return nullptr;
    const ScriptComponentQueryHooks* hooks = GetScriptComponentQueryHooks();
    if (hooks == nullptr || hooks->getBehaviourScriptClass == nullptr)
        return nullptr;
    return hooks->getBehaviourScriptClass(component);
}

bool SetBehaviourScriptAndCheckAlive(Component& behaviour, Object* script, ScriptingClassPtr scriptClass)
{
    const ScriptComponentQueryHooks* hooks = GetScriptComponentQueryHooks();
    // True means the behaviour is still alive. Without the hook nothing has been run on it here,
    // so this fallback is true where the other yes-or-no queries fall back to false.
    if (hooks == nullptr || hooks->setBehaviourScriptAndCheckAlive == nullptr)
        return true;
    return hooks->setBehaviourScriptAndCheckAlive(behaviour, script, scriptClass);
}

void CopyBehaviourScript(Object& copy, const Object& source)
{
    const TypeRecord* scriptComponentType = GetScriptComponentType();
    // Both objects must pass, because the static casts below check nothing at run time and rely on
    // this test.
    if (scriptComponentType == nullptr || !copy.IsDerivedFrom(scriptComponentType) || !source.IsDerivedFrom(scriptComponentType))
        return;
    const ScriptComponentQueryHooks* hooks = GetScriptComponentQueryHooks();
    if (hooks != nullptr && hooks->copyBehaviourScript != nullptr)
        hooks->copyBehaviourScript(static_cast<Component&>(copy), static_cast<const Component&>(source));
}

bool HasScriptDestroyStarted(const Component& scriptComponent)
{
    // No type test is made here, unlike in the two script queries above that compare types: the
    // caller must pass a script component.
    const ScriptComponentQueryHooks* hooks = GetScriptComponentQueryHooks();
    return hooks != nullptr && hooks->hasScriptDestroyStarted != nullptr && hooks->hasScriptDestroyStarted(scriptComponent);
}
} // namespace morix
