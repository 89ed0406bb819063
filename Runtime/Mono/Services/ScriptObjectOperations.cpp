/*
 * Carries out object operations for scripts: named messages, destruction, asset unloading and the
 * making of scriptable objects. Receivers and disable callbacks run script code that may destroy
 * objects, so the walks keep instance IDs across such calls and resolve them again before going
 * on. The three sends share SendToActiveGameObject and differ in which game objects they visit and
 * in what order. The scriptable object makers share one path: produce the native object, bind its
 * class, then reset and awaken it.
 */
#include "Runtime/Mono/Services/ScriptObjectOperations.h"

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameManagers/DelayedCallManager.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Behaviours/ScriptMethodCalls.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Runtime/Mono/Scripts/MonoScriptCache.h"

namespace morix
{
namespace
{
Object* Resolve(InstanceID instanceID) { return instanceID != 0 ? DereferenceInstanceID(instanceID) : nullptr; }

// Null as well when the ID belongs to an object that is no game object, so callers need a single
// test for gone or unsuitable.
GameObject* ResolveGameObject(InstanceID instanceID)
{
    Object* object = Resolve(instanceID);
    return object != nullptr && object->IsDerivedFrom(GameObject::GetStaticTypeRecord()) ? static_cast<GameObject*>(object) : nullptr;
}

void WarnIfSendMessageRestricted()
{
    if ((GetObjectCallbackRestrictions() & kObjectCallbackRestrictSendMessage) != 0)
        PostLogMessage("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate.", 0, MORIX_SOURCE_FILE, __LINE__,
                       kLogModeWarning);
}

// Step 3 of a send: the script components in list order, the list read again at each step.
bool SendToComponents(GameObject& gameObject, const char* methodName, MonoObject* value)
{
    // A null name is searched for as an empty one, so the method lookup gets a string in either
    // case.
    if (methodName == nullptr)
        methodName = "";
    // Read before the first call, because a receiver may destroy the game object and its ID could
    // not be read from it then.
    const InstanceID gameObjectID = gameObject.GetInstanceID();
    const uint32_t behaviourIndex = MonoBehaviour::GetStaticTypeRecord()->typeIndex;
    bool received = false;
    // An index is used and the count read each time, since a receiver may add or remove components
    // while the loop runs.
    for (int index = 0; index < gameObject.GetComponentCount(); ++index)
    {
        const ComponentPair& pair = gameObject.GetComponentPairAtIndex(index);
        // The exact type match is what makes the cast below valid.
        if (pair.GetTypeIndex() != static_cast<int32_t>(behaviourIndex) || pair.GetComponentPtr() == nullptr)
            continue;
        MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(pair.GetComponentPtr());
        // A behaviour without a managed instance has nothing to call the method on and is passed
        // over before the lookup.
        if (behaviour.GetInstance() == nullptr)
            continue;
        MonoMethod* method = FindMethodCached(behaviour.GetScriptClass(), methodName);
        if (method == nullptr)
            continue;
        CallMethodOrStartCoroutine(behaviour, method, value);
        // Only the address of gameObject is compared here, so the test holds even when the object
        // is gone. The answer is true because the call just made had a receiver.
        if (ResolveGameObject(gameObjectID) != &gameObject)
            return true;
        received = true;
    }
    return received;
}

// The per-object send of the upward walk and the broadcast.
bool SendToActiveGameObject(GameObject& gameObject, const char* methodName, MonoObject* value)
{
    // The state is read at the moment of this send, so a receiver that deactivates a game object
    // further along the walk keeps the message from it.
    if (!gameObject.IsActiveInHierarchy())
        return false;
    WarnIfSendMessageRestricted();
    return SendToComponents(gameObject, methodName, value);
}

// A missing transform, parent or parent object gives 0, which ResolveGameObject turns into null
// and which so ends the upward walk.
InstanceID ParentGameObjectID(GameObject& gameObject)
{
    const Transform* transform = gameObject.QueryTransform();
    const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
    const GameObject* parentObject = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    return parentObject != nullptr ? parentObject->GetInstanceID() : 0;
}

// Null and objects that are no behaviours are accepted and left alone, so callers can pass any
// component pointer unchecked.
void SetBehaviourDisabled(Object* object)
{
    if (object != nullptr && object->IsDerivedFrom(Behaviour::GetStaticTypeRecord()))
        static_cast<Behaviour*>(object)->SetEnabled(false);
}

// The behaviours of one game object in list order, the list's length read after each call.
void DisableBehavioursOf(GameObject& gameObject)
{
    for (int index = 0; index < gameObject.GetComponentCount(); ++index)
        SetBehaviourDisabled(gameObject.GetComponentPtrAtIndex(index));
}

void DisableBeforeDestroy(Object& object)
{
    if (!object.IsDerivedFrom(GameObject::GetStaticTypeRecord()))
    {
        SetBehaviourDisabled(&object);
        return;
    }
    GameObject& gameObject = static_cast<GameObject&>(object);
    const InstanceID gameObjectID = gameObject.GetInstanceID();
    DisableBehavioursOf(gameObject);
    // The children's IDs first: an OnDisable may re-parent or destroy them.
    dynamic_array<InstanceID> children(kMemTempAlloc);
    // Disabling may have destroyed the game object itself; then no children are collected and the
    // function ends without touching it.
    if (ResolveGameObject(gameObjectID) == &gameObject)
    {
        if (const Transform* transform = gameObject.QueryTransform())
        {
            for (uint32_t i = 0; i < transform->GetChildCount(); ++i)
            {
                const Transform* child = transform->GetChild(i);
                if (child != nullptr && child->GetGameObjectPtr() != nullptr)
                    children.push_back(child->GetGameObjectPtr()->GetInstanceID());
            }
        }
    }
    // Each child is resolved just before its turn: one destroyed meanwhile is skipped, while one
    // moved to another parent is still disabled.
    for (InstanceID childID : children)
        if (GameObject* child = ResolveGameObject(childID))
            DisableBehavioursOf(*child);
}

// The type is looked up by name on each call; when no such class is found the answer is false.
bool IsOfClassNamed(const Object& object, const char* className)
{
    const TypeRecord* type = FindTypeByName(className, false);
    return type != nullptr && object.IsDerivedFrom(type);
}

// The object is registered but neither reset nor awakened yet. The caller must set its script or
// class first and then pass it to FinishScriptableObject.
MonoBehaviour* ProduceScriptableObject()
{
    Object* object = ProduceObject(MonoBehaviour::GetStaticTypeRecord(), MonoBehaviour::GetStaticTypeRecord(), 0, kMemBaseObject,
                                   CreationMode::kRegister);
    return static_cast<MonoBehaviour*>(object);
}

// Reset and awake (mode 4) as every creation from code; the instance may be gone afterwards.
MonoObject* FinishScriptableObject(MonoBehaviour& behaviour)
{
    // The ID is saved up front because waking can destroy the behaviour. Afterwards the map must
    // still give the same pointer before the instance is read from it.
    const InstanceID instanceID = behaviour.GetInstanceID();
    behaviour.ResetAndAwake(true);
    Object* alive = FindInInstanceIDMap(instanceID, false);
    return alive == &behaviour ? behaviour.GetInstance() : nullptr;
}
} // namespace

bool SendScriptMessage(GameObject& gameObject, const char* methodName, MonoObject* value, int32_t)
{
    return SendToActiveGameObject(gameObject, methodName, value);
}

bool SendScriptMessageUpwards(GameObject& gameObject, const char* methodName, MonoObject* value, int32_t)
{
    const InstanceID startID = gameObject.GetInstanceID();
    bool received = SendToActiveGameObject(gameObject, methodName, value);
    // The start object is resolved again, as its own receivers may have destroyed it; the walk
    // then ends with what was received so far.
    GameObject* current = ResolveGameObject(startID);
    while (current != nullptr)
    {
        GameObject* parent = ResolveGameObject(ParentGameObjectID(*current));
        if (parent == nullptr)
            break;
        const InstanceID parentID = parent->GetInstanceID();
        // The send stands left of the || so that it runs even when an earlier game object has
        // already received the message.
        received = SendToActiveGameObject(*parent, methodName, value) || received;
        // The next parent is read only after this one's receivers have run, so a change of parent
        // made by them redirects the walk, and destroying this parent ends it.
        current = ResolveGameObject(parentID);
    }
    return received;
}

bool BroadcastScriptMessage(GameObject& gameObject, const char* methodName, MonoObject* value, int32_t)
{
    // An explicit stack in the order of the recursive walk: each game object's children are
    // pushed in reverse, after its own send, from the IDs copied at that moment.
    bool received = false;
    // For A with children B and C, and D below B: A is sent first and C, B are pushed; B is popped
    // and pushes D; then come D and C. The order is A, B, D, C.
    dynamic_array<InstanceID> pending(kMemTempAlloc);
    dynamic_array<InstanceID> children(kMemTempAlloc);
    pending.push_back(gameObject.GetInstanceID());
    while (!pending.empty())
    {
        const InstanceID instanceID = pending.back();
        pending.pop_back();
        GameObject* current = ResolveGameObject(instanceID);
        if (current == nullptr)
            continue;
        received = SendToActiveGameObject(*current, methodName, value) || received;
        // The children are read after the send, so those a receiver has just added get the message
        // too. An inactive game object's children are still pushed, and each is tested for itself
        // when its turn comes.
        current = ResolveGameObject(instanceID);
        const Transform* transform = current != nullptr ? current->QueryTransform() : nullptr;
        if (transform == nullptr)
            continue;
        children.clear();
        for (uint32_t i = 0; i < transform->GetChildCount(); ++i)
        {
            const Transform* child = transform->GetChild(i);
            // A child without a game object is entered as 0 and left out when the IDs are pushed.
            children.push_back(child != nullptr && child->GetGameObjectPtr() != nullptr ? child->GetGameObjectPtr()->GetInstanceID() : 0);
        }
        for (size_t i = children.size(); i > 0; --i)
            if (children[i - 1] != 0)
                pending.push_back(children[i - 1]);
    }
    return received;
}

void DestroyObjectFromScript(InstanceID instanceID, float delaySeconds)
{
    // Outside play mode the call is refused before the ID is looked at, so the error appears even
    // for an ID without an object.
    if (!IsPlayModeActive())
    {
        MORIX_LOG_ERROR("Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice if you really want to "
                        "destroy something in edit mode. Since this will destroy objects permanently.");
        return;
    }
    Object* object = Resolve(instanceID);
    if (object == nullptr)
        return;
    // With a positive delay nothing is disabled here, and the behaviours go on running until the
    // delayed destruction.
    if (delaySeconds <= 0.0f)
        DisableBeforeDestroy(*object);
    // Disabling may have destroyed the object, so the earlier pointer is not used again.
    object = Resolve(instanceID);
    if (object == nullptr || !IsDestroyAllowed(object))
        return;
    DestroyObjectDelayed(object, delaySeconds);
}

void DestroyObjectImmediateFromScript(Object* object)
{
    if (IsDestroyAllowed(object))
        DestroyObjectImmediate(object, false);
}

void UnloadAssetFromScript(Object* object)
{
    if (object == nullptr)
        return;
    const InstanceID instanceID = object->GetInstanceID();
    if (!object->IsPersistent())
    {
        MORIX_LOG_ERROR_OBJECT(instanceID, "UnloadAsset can only be used on assets;");
        return;
    }
    constexpr const char kNotAnAsset[] =
        "UnloadAsset may only be used on individual assets and can not be used on GameObject's / Components or AssetBundles";
    if (object->IsDerivedFrom(GameObject::GetStaticTypeRecord()) || IsOfClassNamed(*object, "AssetBundle"))
    {
        MORIX_LOG_ERROR_OBJECT(instanceID, "%s", kNotAnAsset);
        return;
    }
    // This test must come before the one for components, since a MonoBehaviour is a component as
    // well. One with a scriptable object's script is an asset and may be unloaded; any other falls
    // through to the refusal below.
    if (object->IsDerivedFrom(MonoBehaviour::GetStaticTypeRecord()) && static_cast<MonoBehaviour*>(object)->IsScriptableObjectScript())
    {
        static_cast<MonoBehaviour*>(object)->DisableScriptableObject();
        // The pointer is looked up afresh by ID rather than carried across the disabling.
        object = FindInInstanceIDMap(instanceID, false);
    }
    else if (object->IsDerivedFrom(Component::GetStaticTypeRecord()))
    {
        MORIX_LOG_ERROR_OBJECT(instanceID, "%s", kNotAnAsset);
        return;
    }
    // The store keeps the file reference: the next dereference of the ID reads the asset again.
    Object::DeleteWithoutStore(object);
}

MonoObject* CreateScriptableObjectByName(const char* className)
{
    // The lookup and the %s of the messages below get an empty string in place of null.
    const char* name = className != nullptr ? className : "";
    const MonoManager* manager = GetMonoManagerInstance();
    MonoScript* script = manager != nullptr ? manager->FindScriptByClassName(name) : nullptr;
    if (script == nullptr)
    {
        MORIX_LOG_ERROR("Instance of %s couldn't be created because there is no script with that name.", name);
        return nullptr;
    }
    // The kind is tested before the class, so a script of the wrong kind gets this message even
    // when its class is unresolved too.
    if (script->GetScriptKind() != kScriptKindScriptableObject)
    {
        MORIX_LOG_ERROR("Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.", name);
        return nullptr;
    }
    if (script->GetScriptClass() == nullptr)
    {
        MORIX_LOG_ERROR("Instance of %s couldn't be created. All script needs to successfully compile first!", name);
        return nullptr;
    }
    MonoBehaviour* behaviour = ProduceScriptableObject();
    if (behaviour == nullptr)
        return nullptr;
    // The script must be set before FinishScriptableObject, which awakens the object and returns
    // the script instance.
    behaviour->SetScript(script->GetInstanceID(), nullptr);
    return FinishScriptableObject(*behaviour);
}

MonoObject* CreateScriptableObjectFromType(MonoReflectionType* type)
{
    MonoClass* klass = type != nullptr ? GetClassFromSystemType(type) : nullptr;
    if (klass == nullptr)
        return nullptr;
    MonoBehaviour* behaviour = ProduceScriptableObject();
    if (behaviour == nullptr)
        return nullptr;
    behaviour->SetScriptByClass(klass, nullptr);
    return FinishScriptableObject(*behaviour);
}

void CreateNativeScriptableObjectFor(MonoObject* instance)
{
    // An instance that already has its native object is left alone, so it never gets a second one.
    if (instance == nullptr || GetManagedObjectNativePointer(instance) != nullptr)
        return;
    MonoClass* klass = GetClassOfManagedObject(instance);
    const char* nameSpace = GetManagedClassNamespace(klass);
    const char* className = GetManagedClassName(klass);
    // The dot is printed only after a non-empty namespace: Game and Stats give Game.Stats, while a
    // class outside any namespace gives just Stats.
    MORIX_LOG_WARNING("%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new %s.", nameSpace,
                      nameSpace[0] != '\0' ? "." : "", className, className);
    MonoBehaviour* behaviour = ProduceScriptableObject();
    if (behaviour == nullptr)
        return;
    // The existing instance is handed over to be bound, where CreateScriptableObjectFromType
    // passes null. The result of the finishing step is dropped, since the caller already holds the
    // instance.
    behaviour->SetScriptByClass(klass, instance);
    FinishScriptableObject(*behaviour);
}
} // namespace morix
