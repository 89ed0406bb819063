/*
 * Adds components to a game object by type or by name, and decides whether one may be removed. A
 * checked request has two phases. CollectComponentsToAdd first walks the requirements depth first
 * and only fills lists, so a refusal there creates nothing; AddComponent then creates the entries
 * in list order, requirements before the classes that need them. The visiting list holds each
 * class accepted so far, the toAdd list the finished creation order. Creation runs callbacks that
 * may destroy the component or its game object, so it checks by instance ID that they still exist
 * before going on.
 */
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"

#include <cstdarg>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Strings/StringUtilities.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/AwakeOrderQueue.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/ComponentRequirements.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"

namespace morix
{
namespace
{
constexpr const char kEngineNamespace[] = "MorixEngine";
constexpr const char kEngineNamePrefix[] = "MorixEngine.";
// sizeof counts the terminating null, so one is taken off: the prefix has 12 characters in an
// array of 13.
constexpr size_t kEngineNamePrefixLength = sizeof(kEngineNamePrefix) - 1;

// Replaces the error's content with the formatted message; nothing is formatted without one.
void SetError(String* error, const char* format, ...) __attribute__((format(printf, 2, 3)));
void SetError(String* error, const char* format, ...)
{
    if (error == nullptr)
        return;
    va_list arguments;
    va_start(arguments, format);
    *error = FormatStringV(format, arguments);
    va_end(arguments);
}

bool DerivesFrom(int32_t typeIndex, const TypeRecord* base)
{
    // Tests a half-open range of type indices with one comparison. With a base index of 10 and a
    // count of 3, indices 10, 11 and 12 pass; 9 gives 9 - 10, which wraps to a huge unsigned
    // number and fails. It relies on a class and its descendants having consecutive indices.
    return static_cast<uint32_t>(typeIndex) - base->typeIndex < base->descendantCount;
}

bool IsRegisteredComponentClass(const TypeRecord* type)
{
    // A type without an assigned index is refused as well, because the range tests and the managed
    // class look-up work on that index.
    return type != nullptr && type->typeIndex != kTypeIndexUnassigned && type->IsDerivedFrom(Component::GetStaticTypeRecord());
}

int CountComponentsOfType(const GameObject& gameObject, const TypeRecord* type)
{
    // Components of derived classes count too, so the result is not limited to the exact type.
    int count = 0;
    for (const ComponentPair& pair : gameObject.GetComponentContainer())
        if (DerivesFrom(pair.typeIndex, type))
            ++count;
    return count;
}

bool HasComponentDerivedFrom(const GameObject& gameObject, const TypeRecord* type)
{
    for (const ComponentPair& pair : gameObject.GetComponentContainer())
        if (DerivesFrom(pair.typeIndex, type))
            return true;
    return false;
}

bool IsScriptComponentType(const TypeRecord* type)
{
    const TypeRecord* scriptComponentType = GetScriptComponentType();
    // Only the script component type itself matches, not classes derived from it. While no such
    // type is known the answer is false, even for a null type.
    return scriptComponentType != nullptr && type == scriptComponentType;
}

// The managed class a to-add entry stands for: its script class, or the class the scripting
// manager keeps for its native type.
ScriptingClassPtr ManagedClassOfEntry(const ComponentToAdd& entry)
{
    if (entry.scriptClass != nullptr)
        return entry.scriptClass;
    // Entries without a script class must have a type, which is dereferenced here.
    return GetClassForTypeIndex(entry.type->typeIndex);
}

ScriptingClassPtr ManagedClassOfComponent(const Component& component)
{
    if (ScriptingClassPtr scriptClass = GetBehaviourScriptClass(component))
        return scriptClass;
    // A script component whose script class is unknown answers null instead of the managed class
    // of its native type, so it is not taken for an ordinary native component.
    const TypeRecord* scriptComponentType = GetScriptComponentType();
    if (scriptComponentType != nullptr && component.IsDerivedFrom(scriptComponentType))
        return nullptr;
    return GetClassForTypeIndex(component.GetTypeRecord()->typeIndex);
}

bool IsEngineNamespace(const char* classNamespace)
{
    // The bare namespace is compared without regard to case, nested ones by a case-sensitive
    // prefix. The dot in the prefix matters: "MorixEngine.UI" passes, "MorixEngineering" does not.
    return CompareIgnoreCase(classNamespace, kEngineNamespace) == 0 ||
           std::strncmp(classNamespace, kEngineNamePrefix, kEngineNamePrefixLength) == 0;
}

// Looks the ID up instead of reading the object, so it can be asked after a callback may have
// deleted the object and left the pointer dangling.
bool IsAlive(InstanceID instanceID) { return FindInInstanceIDMap(instanceID, false) != nullptr; }

// A script's required classes, resolved to what a request would add. False (with the reason)
// when a required class cannot be satisfied.
bool CollectScriptRequirements(GameObject& gameObject, ScriptingClassPtr scriptClass, dynamic_array<ComponentToAdd>& toAdd,
                               dynamic_array<ComponentToAdd>& visiting, String* error)
{
    dynamic_array<ScriptingClassPtr> required(kMemTempAlloc);
    GetScriptRequiredComponents(scriptClass, required);
    for (ScriptingClassPtr requiredClass : required)
    {
        if (requiredClass == nullptr)
            continue;

        bool satisfied = false;
        // The request's own classes are looked at before the components already attached. Classes
        // still waiting for their requirements are in this list too, which ends cycles: if A
        // requires B and B requires A, the walk for B finds A here and goes no deeper.
        for (const ComponentToAdd& entry : visiting)
        {
            if (IsManagedSubclassOf(ManagedClassOfEntry(entry), requiredClass))
            {
                satisfied = true;
                break;
            }
        }
        for (int index = 0; !satisfied && index < gameObject.GetComponentCount(); ++index)
        {
            const Component* component = gameObject.GetComponentPtrAtIndex(index);
            satisfied = component != nullptr && ComponentIsOfScriptClass(*component, requiredClass);
        }
        if (satisfied)
            continue;

        ComponentToAdd resolved;
        // A class in the engine namespace is first sought as a native component type by its bare
        // name. If that gives no component class, the search goes on with scripts.
        if (IsEngineNamespace(GetManagedClassNamespace(requiredClass)))
        {
            const TypeRecord* nativeType = FindTypeByName(GetManagedClassName(requiredClass), false);
            if (IsRegisteredComponentClass(nativeType))
                resolved.type = nativeType;
        }
        if (resolved.type == nullptr)
        {
            Object* script = FindScriptForClass(requiredClass);
            const TypeRecord* scriptComponentType = GetScriptComponentType();
            if (script == nullptr || scriptComponentType == nullptr)
                continue;
            resolved.type = scriptComponentType;
            // The class the script itself reports is preferred; the required class stands in only
            // when the script reports none.
            resolved.scriptClass = GetScriptClassOfScript(*script);
            if (resolved.scriptClass == nullptr)
                resolved.scriptClass = requiredClass;
        }
        // An abstract native type cannot be created, and choosing a derived one is left to the
        // caller: the message lists the candidates and the call answers false.
        if (resolved.scriptClass == nullptr && resolved.type->isAbstract)
            return FormatRequiredComponentError(gameObject, resolved.type, error);
        if (!CollectComponentsToAdd(gameObject, resolved.type, resolved.scriptClass, toAdd, visiting, error))
            return false;
    }
    return true;
}
} // namespace

Component* AddComponent(GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr scriptClass, String* error)
{
    if (type == nullptr)
        return nullptr;
    dynamic_array<ComponentToAdd> toAdd(kMemTempAlloc);
    dynamic_array<ComponentToAdd> visiting(kMemTempAlloc);
    // All rules are checked before anything is created, so a refusal at this point leaves the game
    // object's component list as it was.
    if (!CollectComponentsToAdd(gameObject, type, scriptClass, toAdd, visiting, error) || toAdd.empty())
        return nullptr;

    // The callbacks of a created component may destroy the game object; the remaining entries
    // are then dropped instead of touching it.
    const InstanceID gameObjectID = gameObject.GetInstanceID();
    Component* result = nullptr;
    for (const ComponentToAdd& entry : toAdd)
    {
        // The order of the two tests matters: IsBeingDestroyed reads the game object, which is
        // valid only once the ID look-up has found it.
        if (!IsAlive(gameObjectID) || gameObject.IsBeingDestroyed())
            return nullptr;
        Object* script = FindScriptForClass(entry.scriptClass);
        // SetError replaces its target, so each entry writes to a string of its own and the text
        // is appended. Failures of several entries thus all reach the caller.
        String entryError(kMemString);
        result = CreateAndAttachComponent(gameObject, entry.type, entry.scriptClass, script, &entryError);
        if (error != nullptr && !entryError.empty())
            error->Append(entryError);
    }
    // The requested class is the last entry, because the collecting step adds a class after its
    // requirements. The result is therefore the requested component, or null if that one failed,
    // and not one of the requirements.
    return result;
}

Component* AddComponentByName(GameObject& gameObject, const char* className, String* error)
{
    if (className == nullptr)
    {
        SetError(error, "Can't add component because class '%s' doesn't exist!", "");
        return nullptr;
    }
    // The engine prefix is optional: "MorixEngine.Name" and "Name" lead to the same look-up.
    if (std::strncmp(className, kEngineNamePrefix, kEngineNamePrefixLength) == 0)
        className += kEngineNamePrefixLength;

    // Native classes come before scripts, so a native component class wins over a script with the
    // same name. A native class that is not a component does not end the search; it only selects
    // the message at the end.
    const TypeRecord* nativeType = FindTypeByName(className, false);
    if (IsRegisteredComponentClass(nativeType))
        return AddComponent(gameObject, nativeType, nullptr, error);

    if (Object* script = FindScriptByClassName(className))
    {
        const TypeRecord* scriptComponentType = GetScriptComponentType();
        if (scriptComponentType != nullptr)
            return AddComponent(gameObject, scriptComponentType, GetScriptClassOfScript(*script), error);
    }

    if (nativeType != nullptr)
        SetError(error, "Can't add component because '%s' is not derived from Component.", className);
    else
        SetError(error, "Can't add component because class '%s' doesn't exist!", className);
    return nullptr;
}

void AddComponentsByName(GameObject& gameObject, const char* firstClassName, ...)
{
    va_list names;
    // The names must end with a null const char pointer, which is the only thing that stops the
    // loop reading the arguments.
    va_start(names, firstClassName);
    AddComponentsByNameV(gameObject, firstClassName, names);
    va_end(names);
}

void AddComponentsByNameV(GameObject& gameObject, const char* firstClassName, va_list furtherClassNames)
{
    if (firstClassName == nullptr)
        return;
    String error(kMemString);
    for (const char* name = firstClassName; name != nullptr; name = va_arg(furtherClassNames, const char*))
    {
        // Cleared per name: creation failures append, and each log shows its own failure only.
        error.clear();
        // A name that fails is logged and the loop goes on, so the names after it are still added.
        if (AddComponentByName(gameObject, name, &error) == nullptr)
            MORIX_LOG_ERROR("%s", error.c_str());
    }
}

// Checks one class, then its requirements by recursion, and appends it to toAdd last. If X
// requires Y and Y requires Z, visiting grows as X, Y, Z while toAdd ends as Z, Y, X. On failure
// both lists may be partly filled, so their content is of use only when the answer is true.
bool CollectComponentsToAdd(GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr scriptClass,
                            dynamic_array<ComponentToAdd>& toAdd, dynamic_array<ComponentToAdd>& visiting, String* error)
{
    if (type == nullptr)
        return false;
    const char* typeName = type->className;
    const char* gameObjectName = gameObject.GetName();

    if (gameObject.IsBeingDestroyed())
    {
        SetError(error, "Can't add component to object that is being destroyed.");
        return false;
    }
    // Comes before the class tables are consulted and before any index range test, both of which
    // are meant for registered component types.
    if (!IsRegisteredComponentClass(type))
    {
        SetError(error, "Can't add component because '%s' is not derived from Component.", typeName);
        return false;
    }

    const ComponentClassSet& conflicts = GetConflictingComponentClasses(type);
    for (const ComponentPair& pair : gameObject.GetComponentContainer())
    {
        for (const TypeRecord* conflict : conflicts)
        {
            // The null test is needed because the message reads the type record of the component
            // in the pair.
            if (pair.component != nullptr && DerivesFrom(pair.typeIndex, conflict))
            {
                SetError(error, "Can't add component '%s' to %s because it conflicts with the existing '%s' derived component!", typeName,
                         gameObjectName, pair.component->GetTypeRecord()->className);
                return false;
            }
        }
    }
    // The attached components are not enough: two classes wanted by the same request can conflict
    // with each other before either exists.
    for (const ComponentToAdd& entry : visiting)
    {
        for (const TypeRecord* conflict : conflicts)
        {
            if (entry.type->IsDerivedFrom(conflict))
            {
                SetError(error, "Can't add component '%s' to %s because it conflicts with the '%s' derived component!", typeName,
                         gameObjectName, conflict->className);
                return false;
            }
        }
    }
    // CanAddComponent tests conflicts with attached components again, but those have already been
    // refused above. What it can still refuse here is a duplicate, which is why the message speaks
    // only of that.
    if (!CanAddComponent(gameObject, type))
    {
        SetError(error, "Can't add component '%s' to %s because such a component is already added to the game object!", typeName,
                 gameObjectName);
        return false;
    }
    // Both conditions must hold: a game object that carries the flag but is not persistent can
    // still be changed.
    if (gameObject.IsPersistent() && HasAnyFlag(gameObject.GetHideFlags(), kHideFlagGeneratedPrefab))
    {
        SetError(error,
                 "Can't add component '%s' to %s because the game object is a generated prefab and can only be modified through an "
                 "AssetPostprocessor.",
                 typeName, gameObjectName);
        return false;
    }
    if (type->isAbstract)
    {
        SetError(error,
                 "Cannot add component of type '%s' because it is abstract. Add component of type that is derived from '%s' instead.",
                 typeName, typeName);
        return false;
    }

    // Entered before the requirements are walked, so that a requirement leading back to this class
    // finds it satisfied instead of recursing without end.
    visiting.push_back(ComponentToAdd{type, scriptClass});

    // The set belongs to the tables, which do not change while a request runs.
    const ComponentClassSet& required = GetRequiredComponentClasses(type);
    for (const TypeRecord* requiredType : required)
    {
        // A component or entry of a derived class satisfies the requirement as well. Looking
        // through visiting also keeps a class that two others require from being added twice.
        bool satisfied = HasComponentDerivedFrom(gameObject, requiredType);
        for (size_t index = 0; !satisfied && index < visiting.size(); ++index)
            satisfied = visiting[index].type->IsDerivedFrom(requiredType);
        if (satisfied)
            continue;
        if (requiredType->isAbstract)
            return FormatRequiredComponentError(gameObject, requiredType, error);
        if (!CollectComponentsToAdd(gameObject, requiredType, nullptr, toAdd, visiting, error))
            return false;
    }

    if (IsScriptComponentType(type))
    {
        Object* script = FindScriptForClass(scriptClass);
        // Only a script that was found is validated. A script class without a script object goes
        // on to the duplicate and requirement checks.
        if (script != nullptr && !ValidateScriptForAdding(script, error))
            return false;

        ScriptingClassPtr disallowing = nullptr;
        ScriptingClassPtr existing = nullptr;
        if (!FindScriptDisallowingMultiple(gameObject, scriptClass, disallowing, existing))
        {
            // The class names are fetched only when there is a string to write them to; the
            // refusal itself does not depend on it.
            if (error != nullptr)
            {
                const char* addedName = script != nullptr ? GetScriptClassName(*script) : GetManagedClassName(scriptClass);
                // When the attached component's class is itself the one that forbids duplicates,
                // one name says it all. Otherwise the rule comes from a class it derives from, and
                // the longer text names that class too.
                if (disallowing == existing)
                    SetError(error, "Can't add '%s' to %s because a '%s' is already added to the game object!", addedName, gameObjectName,
                             GetManagedClassName(existing));
                else
                    SetError(error,
                             "Can't add '%s' to %s because a '%s' is already added to the game object!\nA GameObject can only contain one "
                             "'%s' component.",
                             addedName, gameObjectName, GetManagedClassName(existing), GetManagedClassName(disallowing));
            }
            return false;
        }
        if (!CollectScriptRequirements(gameObject, scriptClass, toAdd, visiting, error))
            return false;
    }

    // Appended only after the requirements have added themselves, so that creating in list order
    // has them attached before the class that needs them.
    toAdd.push_back(ComponentToAdd{type, scriptClass});
    return true;
}

Component* CreateAndAttachComponent(GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr scriptClass, Object* script,
                                    String* error)
{
    if (type == nullptr)
        return nullptr;
    const TypeRecord* transformType = Transform::GetStaticTypeRecord();
    // Only the exact Transform class is refused, and only when a component of exactly that class
    // is attached. A class derived from Transform passes and takes the replacement path below.
    if (type == transformType && gameObject.FindComponentOfExactType(transformType) != nullptr)
    {
        SetError(error, "Can't add a %s component because one is already added.", type->className);
        return nullptr;
    }

    Object* object = ProduceObject(Component::GetStaticTypeRecord(), type, 0, kMemBaseObject, CreationMode::kRegister);
    if (object == nullptr)
    {
        SetError(error, "Failure to create component of type '%s' (0x%08X)", type->className, static_cast<uint32_t>(type->classID));
        return nullptr;
    }
    Component* component = static_cast<Component*>(object);
    // Taken while the object surely exists; after the callbacks below the pointer may dangle and
    // only the ID can tell.
    const InstanceID componentID = component->GetInstanceID();
    component->Reset();

    if (!type->IsDerivedFrom(transformType))
    {
        gameObject.AddComponentInternal(component);
        // Attaching can run callbacks that destroy the component, so its ID is looked up before
        // the pointer is used again.
        if (!IsAlive(componentID))
            return nullptr;
        const TypeRecord* scriptComponentType = GetScriptComponentType();
        if (scriptComponentType != nullptr && type->IsDerivedFrom(scriptComponentType))
        {
            // The script's awake may destroy its own behaviour.
            if (!SetBehaviourScriptAndCheckAlive(*component, script, scriptClass) || !IsAlive(componentID))
                return nullptr;
        }
        component->Reset();
        component->ResetDefaults();
    }
    else
    {
        Transform* transform = static_cast<Transform*>(component);
        // A game object that already has a transform of some kind gets it replaced instead of a
        // second one added.
        if (gameObject.QueryTransform() != nullptr)
        {
            gameObject.ReplaceTransform(*transform);
            // The replacement call's result is read from the new transform's owner: if that is not
            // this game object, it was not taken over and must be deleted here.
            if (transform->GetGameObjectPtr() != &gameObject)
            {
                // The replacement was refused (and logged); the new transform belongs to nobody.
                Object::Delete(transform);
                return nullptr;
            }
            transform->ResetAfterReplacement();
        }
        else
        {
            // A first transform is put at the front of the component list, while other components
            // go through AddComponentInternal.
            gameObject.AddComponentAtFront(component);
            if (!IsAlive(componentID))
                return nullptr;
            component->Reset();
            component->ResetDefaults();
        }
    }

    // The component travels as an integer, with Component and not its own class as the parameter
    // type. The message goes out before the awake call below, so handlers meet a component that is
    // attached but has not had that call.
    MessageData data;
    data.parameterType = Component::GetStaticTypeRecord();
    data.value = reinterpret_cast<intptr_t>(component);
    gameObject.SendMessage(kOnDidAddComponentMessage, data);
    // A handler of the message may have destroyed the new component.
    if (!IsAlive(componentID))
        return nullptr;
    component->AwakeFromLoad(kAwakeModeClone);
    // The awake call may destroy the component too, so the pointer is handed out only if the ID
    // still resolves.
    return IsAlive(componentID) ? component : nullptr;
}

bool CanAddComponent(const GameObject& gameObject, const TypeRecord* type)
{
    if (type == nullptr)
        return false;
    // The count includes derived classes, so the rule works in one direction. If D derives from B
    // and B allows no duplicates, an attached D blocks adding B; an attached B does not count when
    // D is added.
    if (CountComponentsOfType(gameObject, type) > 0 && !IsMultipleComponentAllowed(type))
        return false;
    const ComponentClassSet& conflicts = GetConflictingComponentClasses(type);
    for (const ComponentPair& pair : gameObject.GetComponentContainer())
        for (const TypeRecord* conflict : conflicts)
            if (pair.component != nullptr && DerivesFrom(pair.typeIndex, conflict))
                return false;
    return true;
}

bool ValidateScriptForAdding(Object* script, String* error)
{
    if (script == nullptr)
    {
        SetError(error, "Can't add script behaviour because the script couldn't be found.");
        return false;
    }
    const int32_t state = GetScriptState(*script);
    if (state == 0)
        return true;
    const char* scriptName = script->GetName();
    // This mismatch is reported ahead of the editor script test, so its message wins for an editor
    // script as well.
    if (state == -3)
    {
        SetError(error, "Can't add script behaviour %s. The scripts file name does not match the name of the class defined in the script!",
                 scriptName);
        return false;
    }
    // The states that get this far are all refused, so without an error string there is no message
    // to choose.
    if (error == nullptr)
        return false;
    // Asked before the state is told apart: an editor script gets this text even if its state has
    // one of its own below.
    if (IsEditorScript(*script))
    {
        SetError(
            error,
            "Can't add script behaviour %s because it is an editor script. To attach a script it needs to be outside the 'Editor' folder.",
            scriptName);
        return false;
    }
    switch (state)
    {
        case -1:
            SetError(error,
                     "Script %s has not finished compilation yet. Please wait until compilation of the script has finished and try again.",
                     scriptName);
            break;
        case -4: SetError(error, "Can't add script behaviour %s. The script class can't be abstract!", scriptName); break;
        case -5: SetError(error, "Can't add script behaviour %s. The script can't be an interface!", scriptName); break;
        case -6: SetError(error, "Can't add script behaviour %s. Generic MonoBehaviours are not supported!", scriptName); break;
        default: SetError(error, "Can't add script behaviour %s. The script needs to derive from MonoBehaviour!", scriptName); break;
    }
    return false;
}

bool FindScriptDisallowingMultiple(const GameObject& gameObject, ScriptingClassPtr scriptClass, ScriptingClassPtr& disallowing,
                                   ScriptingClassPtr& existing)
{
    // The class found here may be a base of the one being added, and then its whole family shares
    // the limit. If B disallows duplicates and both A and C derive from B, an attached A blocks C,
    // with disallowing set to B and existing to A.
    disallowing = GetParentTypeDisallowingMultiple(scriptClass);
    existing = nullptr;
    if (disallowing == nullptr)
        return true;
    for (int index = 0; index < gameObject.GetComponentCount(); ++index)
    {
        const Component* component = gameObject.GetComponentPtrAtIndex(index);
        // List entries can have no component and are passed over.
        if (component == nullptr)
            continue;
        ScriptingClassPtr componentClass = GetBehaviourScriptClass(*component);
        if (componentClass != nullptr && IsManagedSubclassOf(componentClass, disallowing))
        {
            existing = componentClass;
            return false;
        }
    }
    return true;
}

bool ComponentIsOfScriptClass(const Component& component, ScriptingClassPtr managedClass)
{
    if (managedClass == nullptr)
        return false;
    return IsManagedSubclassOf(ManagedClassOfComponent(component), managedClass);
}

bool FormatRequiredComponentError(const GameObject& gameObject, const TypeRecord* requiredType, String* error)
{
    // The answer is false on every path, so callers can return this call directly as their
    // refusal.
    if (error == nullptr || requiredType == nullptr)
        return false;
    dynamic_array<const TypeRecord*> concrete(kMemTempAlloc);
    FindAllDerivedTypes(requiredType, concrete, true);
    String classList(kMemString);
    // Builds the choice for the message; two candidates read as 'A' or 'B'.
    for (size_t index = 0; index < concrete.size(); ++index)
    {
        if (index > 0)
            classList += " or ";
        classList += "'";
        classList += concrete[index]->className;
        classList += "'";
    }
    SetError(error, "Adding component failed. Add required component of type %s to the game object '%s' first.", classList.c_str(),
             gameObject.GetName());
    return false;
}

bool CanRemoveComponent(const Component& component, String* error)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    // A component that is detached, or missing from its owner's list, is refused without a
    // message; the caller's string keeps its content.
    if (gameObject == nullptr || gameObject->GetComponentIndex(&component) == -1)
        return false;
    const TypeRecord* componentType = component.GetTypeRecord();
    if (componentType == Transform::GetStaticTypeRecord())
    {
        SetError(error,
                 "Can't destroy Transform component of '%s'. If you want to destroy the game object, please call 'Destroy' on the game "
                 "object instead. Destroying the transform component is not allowed.",
                 gameObject->GetName());
        return false;
    }

    // A buffer of its own: the caller's text is touched only when the removal is refused.
    const ScriptingClassPtr componentScriptClass = GetBehaviourScriptClass(component);
    String dependants(kMemString);
    bool foundDependant = false;
    int sameKindCount = 0;
    dynamic_array<ScriptingClassPtr> required(kMemTempAlloc);
    auto appendDependant = [&](const char* name, bool isScript) {
        // Set even when no error string was given, because the decision at the end depends on it;
        // only the text is optional.
        foundDependant = true;
        if (error == nullptr)
            return;
        if (!dependants.empty())
            dependants += ", ";
        dependants += name;
        if (isScript)
            dependants += " (Script)";
    };

    for (int index = 0; index < gameObject->GetComponentCount(); ++index)
    {
        const Component* dependant = gameObject->GetComponentPtrAtIndex(index);
        if (dependant == nullptr)
            continue;
        ScriptingClassPtr dependantScriptClass = GetBehaviourScriptClass(*dependant);
        if (dependantScriptClass == nullptr)
        {
            const TypeRecord* dependantType = dependant->GetTypeRecord();
            if (ComponentClassSetContains(GetRequiredComponentClasses(dependantType), componentType))
                appendDependant(dependantType->className, false);
            // The component being removed is counted in its own turn, so a count of 1 means it is
            // the last of its kind.
            if (dependantType == componentType)
                ++sameKindCount;
            continue;
        }

        GetScriptRequiredComponents(dependantScriptClass, required);
        for (ScriptingClassPtr requiredClass : required)
        {
            if (requiredClass == nullptr || !ComponentIsOfScriptClass(component, requiredClass))
                continue;
            bool metByAnother = false;
            for (int other = 0; !metByAnother && other < gameObject->GetComponentCount(); ++other)
            {
                const Component* candidate = gameObject->GetComponentPtrAtIndex(other);
                // The requirement must be met by a third component: neither the one being removed
                // nor the dependant itself counts.
                metByAnother = candidate != nullptr && candidate != &component && candidate != dependant &&
                               ComponentIsOfScriptClass(*candidate, requiredClass);
            }
            if (!metByAnother)
                appendDependant(GetManagedClassName(dependantScriptClass), true);
        }
        if (componentScriptClass != nullptr && dependantScriptClass == componentScriptClass)
            ++sameKindCount;
    }

    // Dependants block the removal only when no other component of the same kind would remain.
    // With two of a kind the count is 2 and one may go; with a single one the count is 1 and the
    // removal is refused.
    if (foundDependant && sameKindCount < 2)
    {
        if (error != nullptr)
        {
            String kind(kMemString);
            // A script component is named by its script class, since the native class name would
            // be the same for different scripts.
            if (componentScriptClass != nullptr)
            {
                kind = GetManagedClassName(componentScriptClass);
                kind += " (Script)";
            }
            else
            {
                kind = componentType->className;
            }
            SetError(error, "Can't remove %s because %s depends on it", kind.c_str(), dependants.c_str());
        }
        return false;
    }
    return true;
}

// Creates and attaches without the requirement, conflict and duplicate rules and without sending
// the added message. It has no branch for transforms either: whatever the type, the component goes
// through AddComponentInternal. The caller must therefore have settled that the type fits this
// game object.
Component* AddComponentUnchecked(GameObject& gameObject, const TypeRecord* type)
{
    if (type == nullptr)
        return nullptr;
    Object* object = ProduceObject(Component::GetStaticTypeRecord(), type, 0, kMemBaseObject, CreationMode::kRegister);
    if (object == nullptr)
        return nullptr;
    Component* component = static_cast<Component*>(object);
    component->Reset();
    gameObject.AddComponentInternal(component);
    component->Reset();
    component->ResetDefaults();
    component->AwakeFromLoad(kAwakeModeClone);
    return component;
}
} // namespace morix
