/*
 * Answers questions about game objects from three sources: the list of active tagged game objects,
 * the type records and owner links of a given object, and a snapshot of instance IDs. Lookups that
 * accept any object first reduce it to its game object and then go on to the transform or the
 * path. Tag names pass through one shared check whose refusal code the throwing and logging
 * variants turn into their own kind of report. Missing lists, types or owners lead to null or
 * empty results.
 */
#include "Runtime/SceneContent/GameObjects/GameObjectQueries.h"

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameManagers/TagManager.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/ScriptComponentQueries.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformLinkWalk.h"

namespace morix
{
namespace
{
// The built-in tag of the main camera.
constexpr uint16_t kMainCameraTag = 5;

// Null has three causes here: a null object, an object that is neither a game object nor a
// component, and a component without an owner. Callers treat them alike. The casts rely on the
// type test before them.
GameObject* GameObjectOf(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (object->IsDerivedFrom(GameObject::GetStaticTypeRecord()))
        return static_cast<GameObject*>(object);
    if (object->IsDerivedFrom(Component::GetStaticTypeRecord()))
        return static_cast<Component*>(object)->GetGameObjectPtr();
    return nullptr;
}

// -1 for names the tag table does not know (and without a tag table).
int32_t LookUpTag(const char* name)
{
    const TagManager* tagManager = GetTagManager();
    return tagManager != nullptr ? tagManager->StringToTag(String(name)) : -1;
}
} // namespace

GameObject* FindGameObjectWithTag(uint32_t tag)
{
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (lists == nullptr || tag == 0)
        return nullptr;
    for (const GameObjectListNode* node = lists->tagged.First(); node != lists->tagged.End(); node = node->next)
    {
        if (node->gameObject->GetTag() == tag)
            return node->gameObject;
    }
    return nullptr;
}

Component* FindMainCamera()
{
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    // The class is looked up by name at run time, so without a registered "Camera" type the search
    // ends with null.
    const TypeRecord* cameraType = FindTypeByName("Camera");
    if (lists == nullptr || cameraType == nullptr)
        return nullptr;
    // Collected first: asking a camera whether it is enabled must not see the list change.
    dynamic_array<GameObject*> candidates(kMemTempAlloc);
    for (const GameObjectListNode* node = lists->tagged.First(); node != lists->tagged.End(); node = node->next)
    {
        if (node->gameObject->GetTag() == kMainCameraTag)
            candidates.push_back(node->gameObject);
    }
    // Candidates keep the list's order, and one without an enabled camera does not end the search.
    // With three tagged objects, the first lacking a camera, the second with a disabled one and
    // the third with an enabled one, the third's camera is returned.
    for (GameObject* gameObject : candidates)
    {
        Component* camera = gameObject->FindComponentOfType(cameraType);
        if (camera != nullptr && camera->GetEnabled())
            return camera;
    }
    return nullptr;
}

Transform* GetTransformOf(Object* object)
{
    GameObject* gameObject = GameObjectOf(object);
    return gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
}

String ObjectToString(Object* object)
{
    if (object == nullptr)
        return String("null");
    const TypeRecord* type = object->GetTypeRecord();
    const TypeRecord* scriptComponentType = GetScriptComponentType();
    // The exact type is compared, not the base chain; other types are printed with their engine
    // class name.
    if (scriptComponentType != nullptr && type == scriptComponentType)
    {
        String typeText(kMemString);
        ScriptingClassPtr scriptClass = GetBehaviourScriptClass(*static_cast<Component*>(object));
        const char* classNamespace = GetManagedClassNamespace(scriptClass);
        // The dot is added only with a namespace. An object "Gate" with class "Door" in namespace
        // "Game" gives "Gate (Game.Door)", and without a namespace "Gate (Door)".
        if (classNamespace != nullptr && classNamespace[0] != '\0')
        {
            typeText.AppendCString(classNamespace);
            typeText.push_back('.');
        }
        if (const char* className = GetManagedClassName(scriptClass))
            typeText.AppendCString(className);
        return FormatString("%s (%s)", object->GetName(), typeText.c_str());
    }
    return FormatString("%s (MorixEngine.%s)", object->GetName(), type->className);
}

String GetHierarchyPath(Object* object)
{
    String path(kMemString);
    GameObject* gameObject = GameObjectOf(object);
    const Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    if (transform == nullptr)
        return path;
    // Names collected leaf first, then joined from the root down.
    dynamic_array<const char*> names(kMemTempAlloc);
    names.push_back(gameObject->GetName());
    TransformAncestorWalk walk(transform);
    while (const Transform* ancestor = walk.Next())
    {
        const GameObject* owner = ancestor->GetGameObjectPtr();
        // An ancestor without a game object still adds an empty name, so its level stays visible
        // as two slashes in a row, as in "Root//Leaf".
        names.push_back(owner != nullptr ? owner->GetName() : "");
    }
    // The test comes before the decrement, so the unsigned index stops after 0 instead of
    // wrapping. For "Hand", "Arm", "Body" it runs 2, 1, 0 and builds "Body/Arm/Hand", with no
    // slash after index 0.
    for (size_t i = names.size(); i-- > 0;)
    {
        path.AppendCString(names[i]);
        if (i != 0)
            path.push_back('/');
    }
    return path;
}

String GetHierarchyPathDescription(Object* object)
{
    String path = GetHierarchyPath(object);
    if (path.empty())
        return path;
    return FormatString("Scene hierarchy path \"%s\"", path.c_str());
}

const char kTagNameEmptyMessage[] = "Tag: tag name is null or empty.";
const char kTagNameUndefinedFormat[] = "Tag: %s is not defined.";

int32_t TagFromName(const char* name, TagNameRefusal& refusal)
{
    if (name == nullptr || name[0] == '\0')
    {
        refusal = kTagNameEmpty;
        return -1;
    }
    const int32_t tag = LookUpTag(name);
    // A missing tag manager also gives -1, so it is reported as an undefined tag. The refusal is
    // written on both paths, whatever the caller passed in.
    refusal = tag == -1 ? kTagNameUndefined : kTagNameAccepted;
    return tag;
}

int32_t TagFromNameOrThrow(const char* name)
{
    TagNameRefusal refusal = kTagNameAccepted;
    const int32_t tag = TagFromName(name, refusal);
    if (refusal == kTagNameEmpty)
        ThrowArgumentException("%s", kTagNameEmptyMessage);
    else if (refusal == kTagNameUndefined)
        ThrowEngineException(kTagNameUndefinedFormat, name);
    return tag;
}

int32_t TagFromNameOrLog(const char* name, const Object* context)
{
    const InstanceID contextID = context != nullptr ? context->GetInstanceID() : 0;
    TagNameRefusal refusal = kTagNameAccepted;
    const int32_t tag = TagFromName(name, refusal);
    if (refusal == kTagNameEmpty)
        MORIX_LOG_ERROR_OBJECT(contextID, "%s", kTagNameEmptyMessage);
    else if (refusal == kTagNameUndefined)
        MORIX_LOG_ERROR_OBJECT(contextID, kTagNameUndefinedFormat, name);
    return tag;
}

// Works from IDs rather than pointers because a handler may destroy game objects that are still
// waiting. With IDs 10, 12 and 14, if the handler on 10 destroys 12 and creates 16, then 12 is
// skipped, 14 is still considered, and 16 is not in the array.
void SendMessageToAllActiveGameObjects(const MessageId& message, const MessageData& data)
{
    dynamic_array<InstanceID> instanceIDs(kMemTempAlloc);
    Object::FindAllInstanceIDsOfType(GameObject::GetStaticTypeRecord(), instanceIDs, false);
    for (InstanceID instanceID : instanceIDs)
    {
        Object* object = FindInInstanceIDMap(instanceID, false);
        if (object == nullptr)
            continue;
        GameObject* gameObject = static_cast<GameObject*>(object);
        // Activity is read at each object's turn, so a handler that deactivates a later object
        // also keeps the message from it.
        if (gameObject->IsActiveInHierarchy())
            gameObject->SendMessage(message, data);
    }
}
} // namespace morix
