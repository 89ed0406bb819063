#include "Runtime/Mono/Services/ScriptFacingServices.h"

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Runtime/Mono/Services/ScriptObjectOperations.h"

namespace morix
{
namespace
{
template<bool (*Send)(GameObject&, const char*, MonoObject*, int32_t)>
bool SendWithScriptName(GameObject& gameObject, MonoString* methodName, MonoObject* value, int32_t options)
{
    const String name = ConvertManagedStringArgument(methodName);
    return Send(gameObject, name.c_str(), value, options);
}
} // namespace

GameObject* CreateGameObjectFromScript(const char* name)
{
    return CreateGameObject(name != nullptr ? name : "New Game Object", "Transform", static_cast<const char*>(nullptr));
}

MonoObject* AddComponentFromScriptByName(GameObject& gameObject, const char* className)
{
    String error(kMemString);
    Component* component = AddComponentByName(gameObject, className, &error);
    if (component != nullptr)
        return GetOrCreateManagedObject(component);
    PostLogMessage(error.c_str(), 0, MORIX_SOURCE_FILE, __LINE__, kLogModeInfo, gameObject.GetInstanceID());
    return nullptr;
}

MonoObject* AddComponentFromScriptByType(GameObject& gameObject, MonoReflectionType* type)
{
    MonoClass* klass = type != nullptr ? GetClassFromSystemType(type) : nullptr;
    if (klass == nullptr)
    {
        PostLogMessage("AddComponent asking for invalid type", 0, MORIX_SOURCE_FILE, __LINE__, kLogModeWarning, gameObject.GetInstanceID());
        return nullptr;
    }
    MonoClass* behaviourClass = GetEngineClass(kEngineClassMonoBehaviour);
    if (klass == behaviourClass)
    {
        PostLogMessage("AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour and add it instead.",
                       0, MORIX_SOURCE_FILE, __LINE__, kLogModeError, gameObject.GetInstanceID());
        return nullptr;
    }

    // The component's callbacks may destroy the game object: its reason is then posted to no one.
    const InstanceID gameObjectID = gameObject.GetInstanceID();
    String error(kMemString);
    Component* component = nullptr;
    if (behaviourClass != nullptr && IsManagedSubclassOf(klass, behaviourClass))
    {
        MonoManager* manager = GetMonoManagerInstance();
        if (manager != nullptr && manager->FindScriptForClass(klass) == nullptr)
            CreateMonoScriptForClass(klass);
        component = AddComponent(gameObject, MonoBehaviour::GetStaticTypeRecord(), AsScriptingClass(klass), &error);
    }
    else
    {
        const char* className = GetManagedClassName(klass);
        const TypeRecord* nativeType = FindTypeByName(className, false);
        if (nativeType == nullptr)
        {
            MORIX_LOG_WARNING_OBJECT(gameObjectID, "AddComponent asking for \"%s\" which is not a Morix engine type.", className);
            return nullptr;
        }
        component = AddComponent(gameObject, nativeType, nullptr, &error);
    }
    if (component != nullptr)
        return GetOrCreateManagedObject(component);
    if (!error.empty())
    {
        const InstanceID context = FindInInstanceIDMap(gameObjectID, false) != nullptr ? gameObjectID : 0;
        PostLogMessage(error.c_str(), 0, MORIX_SOURCE_FILE, __LINE__, kLogModeInfo, context);
    }
    return nullptr;
}

bool SendMessageFromScript(GameObject& gameObject, MonoString* methodName, MonoObject* value, int32_t options)
{
    return SendWithScriptName<&SendScriptMessage>(gameObject, methodName, value, options);
}

bool SendMessageUpwardsFromScript(GameObject& gameObject, MonoString* methodName, MonoObject* value, int32_t options)
{
    return SendWithScriptName<&SendScriptMessageUpwards>(gameObject, methodName, value, options);
}

bool BroadcastMessageFromScript(GameObject& gameObject, MonoString* methodName, MonoObject* value, int32_t options)
{
    return SendWithScriptName<&BroadcastScriptMessage>(gameObject, methodName, value, options);
}

MonoObject* GetComponentByNameFromScript(GameObject& gameObject, MonoString* typeName)
{
    const String name = ConvertManagedStringArgument(typeName);
    return FindManagedComponentByName(gameObject, name);
}

dynamic_array<String> CollectUserAssemblyNames()
{
    dynamic_array<String> names(kMemDynamicArray);
    const MonoManager* manager = GetMonoManagerInstance();
    if (manager == nullptr)
        return names;
    const size_t count = manager->GetAssemblyNames().size();
    for (size_t i = 0; i < count; ++i)
    {
        const int32_t index = static_cast<int32_t>(i);
        if (manager->GetAssemblyType(index) != kUserAssemblyType)
            continue;
        String name = manager->GetLoadedAssemblyName(index);
        if (!name.empty())
            names.push_back(name);
    }
    return names;
}
} // namespace morix
