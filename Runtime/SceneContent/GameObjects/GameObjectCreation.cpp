/*
 * Builds game objects in code, either from a name and a list of component class names or as one of
 * six primitive shapes. Both variadic creators share one path: produce and awaken an empty object,
 * optionally activate it, then add the named components. The primitive functions run that path
 * with names from a constant table, then assign the mesh, adjust the collider and set the
 * material. A null result means that production failed or the primitive kind was out of range.
 */
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"

#include <cstdarg>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreationServices.h"

namespace morix
{
namespace
{
struct PrimitiveDescription
{
    const char* name;
    const char* components[3];
    const char* mesh;
};

// The kind is used directly as the index, so the row order must match the PrimitiveKind values.
// With fewer rows than kPrimitiveKindCount the array would still compile, leaving null names at
// the end.
constexpr PrimitiveDescription kPrimitives[kPrimitiveKindCount] = {
    {"Sphere", {"MeshFilter", "SphereCollider", "MeshRenderer"}, "New-Sphere.fbx"},
    {"Capsule", {"MeshFilter", "CapsuleCollider", "MeshRenderer"}, "New-Capsule.fbx"},
    {"Cylinder", {"MeshFilter", "CapsuleCollider", "MeshRenderer"}, "New-Cylinder.fbx"},
    {"Cube", {"MeshFilter", "BoxCollider", "MeshRenderer"}, "Cube.fbx"},
    {"Plane", {"MeshFilter", "MeshCollider", "MeshRenderer"}, "New-Plane.fbx"},
    {"Quad", {"MeshFilter", "MeshCollider", "MeshRenderer"}, "Quad.fbx"},
};

constexpr float kPrimitiveCapsuleHeight = 2.0f;

// The component list is still empty here, so SetHideFlags reaches the game object alone. SetName
// invokes the changed hook, which therefore runs before AwakeFromLoad.
GameObject* ProduceNamedGameObject(const char* name, bool setHideFlags, HideFlags hideFlags)
{
    Object* object = ProduceObjectOfClass<GameObject>(kMemBaseObject, CreationMode::kRegister);
    if (object == nullptr)
        return nullptr;
    GameObject* gameObject = static_cast<GameObject*>(Object::AssignNewInstanceID(object));
    if (setHideFlags)
        gameObject->SetHideFlags(hideFlags);
    gameObject->Reset();
    gameObject->SetName(name);
    gameObject->AwakeFromLoad(kAwakeModeClone);
    return gameObject;
}

GameObject* CreateGameObjectV(const char* name, bool activate, bool setHideFlags, HideFlags hideFlags, const char* firstComponentName,
                              va_list furtherComponentNames)
{
    GameObject* gameObject = ProduceNamedGameObject(name, setHideFlags, hideFlags);
    if (gameObject == nullptr)
        return nullptr;
    // Activation comes before the components are added, so their attach steps find the object's
    // state already settled: AwakeFromLoad gets 8 when it is active in the hierarchy, otherwise 0.
    if (activate)
        gameObject->Activate();
    AddComponentsByNameV(*gameObject, firstComponentName, furtherComponentNames);
    return gameObject;
}

// Matches derived classes too: "Collider" finds a cube's BoxCollider and a quad's MeshCollider. An
// unregistered class name gives null, just like an absent component.
Component* FindComponentOfClassNamed(const GameObject& gameObject, const char* className)
{
    const TypeRecord* type = FindTypeByName(className);
    return type != nullptr ? gameObject.FindComponentOfType(type) : nullptr;
}
} // namespace

GameObject* CreateGameObject(const char* name, const char* firstComponentName, ...)
{
    va_list names;
    va_start(names, firstComponentName);
    GameObject* gameObject = CreateGameObjectV(name, true, false, kHideFlagNone, firstComponentName, names);
    va_end(names);
    return gameObject;
}

// SetHideFlags is called here even for kHideFlagNone, whereas CreateGameObject skips that call.
GameObject* CreateGameObjectWithHideFlags(const char* name, bool activate, HideFlags hideFlags, const char* firstComponentName, ...)
{
    va_list names;
    va_start(names, firstComponentName);
    GameObject* gameObject = CreateGameObjectV(name, activate, true, hideFlags, firstComponentName, names);
    va_end(names);
    return gameObject;
}

GameObject* CreatePrimitive(PrimitiveKind kind)
{
    if (kind < 0 || kind >= kPrimitiveKindCount)
        return nullptr;
    return CreatePrimitiveNamed(kPrimitives[kind].name, kind);
}

GameObject* CreatePrimitiveNamed(const char* name, PrimitiveKind kind)
{
    // Checked again because callers can come here directly, and the kind indexes the table next.
    if (kind < 0 || kind >= kPrimitiveKindCount)
        return nullptr;
    const PrimitiveDescription& primitive = kPrimitives[kind];
    // The cast makes the terminator a real pointer; a bare 0 would pass through the variadic
    // arguments as an int.
    GameObject* gameObject = CreateGameObject(name, primitive.components[0], primitive.components[1], primitive.components[2],
                                              static_cast<const char*>(nullptr));
    if (gameObject == nullptr)
        return nullptr;

    // Must precede the collider step below, which fits to this mesh. An unavailable mesh is stored
    // as instance ID 0.
    if (Component* meshFilter = FindComponentOfClassNamed(*gameObject, "MeshFilter"))
    {
        const TypeRecord* meshType = FindTypeByName("Mesh");
        Object* mesh = meshType != nullptr ? GetBuiltinResource(meshType, primitive.mesh) : nullptr;
        SetMeshFilterSharedMesh(*meshFilter, mesh != nullptr ? mesh->GetInstanceID() : 0);
    }

    // A sphere takes the default branch and keeps its collider as created.
    switch (kind)
    {
        case kPrimitiveCube:
        case kPrimitivePlane:
        case kPrimitiveQuad:
            // The collider was made before the mesh arrived: fit it to the mesh.
            if (Component* collider = FindComponentOfClassNamed(*gameObject, "Collider"))
                collider->ResetAndAwake();
            break;
        case kPrimitiveCapsule:
        case kPrimitiveCylinder:
            if (Component* capsule = FindComponentOfClassNamed(*gameObject, "CapsuleCollider"))
            {
                // Without the physics interface or its height function, the capsule keeps its
                // existing height.
                const PhysicsModuleInterface* physics = GetPhysicsInterface();
                if (physics != nullptr && physics->SetCapsuleColliderHeight != nullptr)
                    physics->SetCapsuleColliderHeight(*capsule, kPrimitiveCapsuleHeight);
            }
            break;
        default: break;
    }

    if (Component* renderer = FindComponentOfClassNamed(*gameObject, "Renderer"))
    {
        Object* material = GetDefaultMaterial();
        SetRendererMaterialID(*renderer, material != nullptr ? material->GetInstanceID() : 0, 0);
    }
    return gameObject;
}
} // namespace morix
