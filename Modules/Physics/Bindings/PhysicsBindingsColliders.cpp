// The hand-written entries of MorixEngine.Collider, MeshCollider, RaycastHit, PhysicMaterial and
// CharacterController: object references by instance ID, per-collider material instances,
// closest points, the collider's own ray, texture coordinates of a hit, material creation and
// the controller's moves.
#include "Modules/Physics/Bindings/PhysicsBindingFunctions.h"

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/Physics/Queries/PhysicsQuery.h"

namespace morix
{
MonoObject* Collider_get_attachedRigidbody(MonoObject* self)
{
    // A collider without a rigidbody is a normal case and gives null, whereas a null collider
    // wrapper raises.
    Rigidbody* body = NativeThisOrThrow<Collider>(self).GetAttachedRigidbody();
    return body != nullptr ? GetOrCreateManagedObject(body) : nullptr;
}

// The collider's own copy of its shared material, made once and kept as its material.
MonoObject* Collider_get_material(MonoObject* self)
{
    Collider& collider = NativeThisOrThrow<Collider>(self);
    // Reading this property can change the collider: the material currently set is resolved, an
    // instance is obtained for this collider, and the instance's ID replaces the old one.
    Object* referenced = DereferenceInstanceID(collider.GetMaterial());
    // static_cast checks nothing at run time, so the type test has to come first. An ID that
    // resolves to nothing or to another kind of object counts as no shared material.
    PhysicMaterial* shared = referenced != nullptr && referenced->IsDerivedFrom(PhysicMaterial::GetStaticTypeRecord())
                                 ? static_cast<PhysicMaterial*>(referenced)
                                 : nullptr;
    PhysicMaterial* instance = PhysicMaterial::GetInstantiatedMaterial(shared, &collider);
    if (instance == nullptr)
        return nullptr;
    // Once the instance is the collider's material the IDs match, and later reads skip
    // SetMaterial.
    if (instance->GetInstanceID() != collider.GetMaterial())
        collider.SetMaterial(instance->GetInstanceID());
    return GetOrCreateManagedObject(instance);
}

void Collider_set_material(MonoObject* self, MonoObject* material)
{
    // Stores the given material's ID without copying the material; an instance is requested only
    // when the material getter runs.
    NativeThisOrThrow<Collider>(self).SetMaterial(GetInstanceIDOfManagedObject(material));
}

MonoObject* Collider_get_sharedMaterial(MonoObject* self)
{
    // Unlike the material getter, this makes no instance and leaves the collider unchanged.
    return ManagedObjectOfInstanceID(NativeThisOrThrow<Collider>(self).GetMaterial());
}

void Collider_set_sharedMaterial(MonoObject* self, MonoObject* material)
{
    // Writes the same single material ID as the material setter, so the later of the two
    // assignments wins.
    NativeThisOrThrow<Collider>(self).SetMaterial(GetInstanceIDOfManagedObject(material));
}

void Collider_INTERNAL_CALL_ClosestPointOnBounds(MonoObject* self, const Vector3f* position, Vector3f* result)
{
    Collider& collider = NativeThisOrThrow<Collider>(self);
    // The native call also reports a squared distance, which has no place in the managed signature
    // and is dropped.
    float squaredDistance = 0.0f;
    collider.ClosestPointOnBounds(*position, *result, squaredDistance);
}

// Placed where the collider's transform is.
void Collider_INTERNAL_CALL_ClosestPoint(MonoObject* self, const Vector3f* position, Vector3f* result)
{
    Collider& collider = NativeThisOrThrow<Collider>(self);
    // The pointer is tested before GetGameObject is used, as a collider may have no game object.
    // With no transform or no manager the query point itself is returned, so a caller that
    // measures the distance gets 0.
    const Transform* transform = collider.GetGameObjectPtr() != nullptr ? collider.GetGameObject().QueryTransform() : nullptr;
    PhysicsManager* manager = GetPhysicsManager();
    if (transform == nullptr || manager == nullptr)
    {
        *result = *position;
        return;
    }
    *result = manager->GetPhysicsQuery().ClosestPoint(collider, *position, transform->GetPosition(), transform->GetRotation());
}

uint8_t Collider_INTERNAL_CALL_Internal_Raycast(MonoObject* self, const Ray* ray, RaycastHit* hit, float maxDistance)
{
    Collider& collider = NativeThisOrThrow<Collider>(self);
    // Cleared before the cast so that a field left over from the caller's record is not taken for
    // a hit collider after a miss.
    hit->collider = nullptr;
    if (!collider.Raycast(*ray, *hit, maxDistance))
        return 0;
    // On a hit the field has to be turned into the managed object before returning, because
    // managed code reads it as an object reference and not as a native pointer.
    ManagedizeRaycastHit(*hit);
    return 1;
}

MonoObject* MeshCollider_get_sharedMesh(MonoObject* self)
{
    return ManagedObjectOfInstanceID(NativeThisOrThrow<MeshCollider>(self).GetSharedMesh());
}

void MeshCollider_set_sharedMesh(MonoObject* self, MonoObject* mesh)
{
    // The mesh is passed on as an instance ID, so the collider gets no managed reference through
    // this call.
    NativeThisOrThrow<MeshCollider>(self).SetSharedMesh(GetInstanceIDOfManagedObject(mesh));
}

// The texture coordinate under a hit (PhysicsQuery::CalculateRaycastTexCoord).
void RaycastHit_INTERNAL_CALL_CalculateRaycastTexCoord(Vector2f* result, MonoObject* collider, const Vector2f* barycentric,
                                                       const Vector3f* point, int32_t face, int32_t channel)
{
    *result = PhysicsQuery::CalculateRaycastTexCoord(NativeOfManaged<Collider>(collider), *barycentric, *point, face, channel);
}

void PhysicMaterial_Internal_CreateDynamicsMaterial(MonoObject* self, MonoString* name)
{
    // If no object can be made, the function returns early and the wrapper stays unbound.
    Object* made = ProduceObjectOfClass<PhysicMaterial>(kMemBaseObject, CreationMode::kRegister);
    if (made == nullptr)
        return;
    // The new object gets its ID, default values and awake call before it is named, and it is
    // bound to the managed wrapper last, so the wrapper never refers to a half-prepared material.
    Object::AssignNewInstanceID(made);
    made->Reset();
    made->AwakeFromLoad(kAwakeModeDefault);
    // A null name becomes the empty string. The converted temporary lives until the end of this
    // statement, so its characters remain valid throughout SetName.
    made->SetName(name != nullptr ? ManagedStringToEngineString(name).c_str() : "");
    BindManagedWrapper(self, made);
}

uint8_t CharacterController_INTERNAL_CALL_SimpleMove(MonoObject* self, const Vector3f* speed)
{
    // The bool result crosses as a byte, 1 or 0, like the bools of the generated entries.
    return NativeThisOrThrow<CharacterController>(self).SimpleMove(*speed) ? 1 : 0;
}

int32_t CharacterController_INTERNAL_CALL_Move(MonoObject* self, const Vector3f* motion)
{
    // The result is already an integer and is returned unchanged, not reduced to 0 or 1 as in
    // SimpleMove.
    return NativeThisOrThrow<CharacterController>(self).Move(*motion);
}
} // namespace morix
