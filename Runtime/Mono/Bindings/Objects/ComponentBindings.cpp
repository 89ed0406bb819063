// The internal calls of "MorixEngine.Component": its game object and transform, and the
// lookups and message sends it makes on its game object's behalf. A null or dead `this`
// throws NullReferenceException without a message; so does a component without a game object
// in every call that works through the game object, but for get_gameObject (null) and
// get_transform (the engine's exception). Main thread.

#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Services/ComponentQuery.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Services/ScriptFacingServices.h"

namespace morix
{
namespace
{
Component& ThisComponent(MonoObject* self) { return NativeThisOrThrow<Component>(self); }

GameObject& GameObjectOrThrow(MonoObject* self)
{
    GameObject* gameObject = ThisComponent(self).GetGameObjectPtr();
    if (gameObject == nullptr)
        ThrowNullReferenceNoMessage();
    return *gameObject;
}

MonoObject* Component_get_gameObject(MonoObject* self) { return GetOrCreateManagedObject(ThisComponent(self).GetGameObjectPtr()); }

MonoObject* Component_get_transform(MonoObject* self)
{
    GameObject* gameObject = ThisComponent(self).GetGameObjectPtr();
    if (gameObject == nullptr)
    {
        ThrowEngineException("The component is not attached to any game object!");
        return nullptr;
    }
    return GetOrCreateManagedObject(gameObject->QueryTransform());
}

MonoObject* Component_GetComponent(MonoObject* self, MonoString* typeName)
{
    return GetComponentByNameFromScript(GameObjectOrThrow(self), typeName);
}

// A dead component and a detached one alike have no game object here.
void Component_GetComponentFastPath(MonoObject* self, MonoReflectionType* type, void* addressPastSlot)
{
    Component* component = NativeOfManaged<Component>(self);
    StoreComponentFastPath(component != nullptr ? component->GetGameObjectPtr() : nullptr, type, addressPastSlot);
}

void Component_GetComponentsForListInternal(MonoObject* self, MonoReflectionType* type, MonoObject* resultList)
{
    ComponentQuery query;
    query.gameObject = &GameObjectOrThrow(self);
    query.type = type;
    query.resultList = resultList;
    query.recursive = false;
    query.firstOnly = false;
    query.includeInactive = true;
    query.direction = kComponentQueryChildren;
    query.elementTypeIsSearchType = false;
    query.Run();
}

template<bool (*Send)(GameObject&, MonoString*, MonoObject*, int32_t)>
void Component_Send(MonoObject* self, MonoString* methodName, MonoObject* value, int32_t options)
{
    Send(GameObjectOrThrow(self), methodName, value, options);
}

// clang-format off
#define MORIX_COMPONENT_CALLS(CALL) \
    CALL("Component", get_gameObject, Component_get_gameObject) \
    CALL("Component", get_transform, Component_get_transform) \
    CALL("Component", GetComponent, Component_GetComponent) \
    CALL("Component", GetComponentFastPath, Component_GetComponentFastPath) \
    CALL("Component", GetComponentsForListInternal, Component_GetComponentsForListInternal) \
    CALL("Component", SendMessage, Component_Send<&SendMessageFromScript>) \
    CALL("Component", SendMessageUpwards, Component_Send<&SendMessageUpwardsFromScript>) \
    CALL("Component", BroadcastMessage, Component_Send<&BroadcastMessageFromScript>)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kComponent, MORIX_COMPONENT_CALLS)
} // namespace

void RegisterComponentBindings() { RegisterInternalCallTable(kComponentNames, kComponentFunctions); }
} // namespace morix
