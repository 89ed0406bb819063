/*
 * Answers the physics module's collider queries by testing an object's type record and then
 * casting to the concrete collider class. Callers reach these functions through the slots that
 * InstallColliderInterfaceSlots fills, so they need no collider headers of their own. Shape
 * queries give a world position, a rotation and a size whose meaning depends on the reported kind.
 * Calls with a component of the wrong class are answered with a neutral result or ignored.
 */
#include "Modules/Physics/Colliders/ColliderModuleInterface.h"

#include <cmath>

#include "Foundation/Math/Rotations.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics/Colliders/BoxCollider.h"
#include "Modules/Physics/Colliders/CapsuleCollider.h"
#include "Modules/Physics/Colliders/MeshCollider.h"
#include "Modules/Physics/Colliders/PrimitiveColliderSizes.h"
#include "Modules/Physics/Colliders/SphereCollider.h"

namespace morix
{
namespace
{
const Vector3f kUnitScale(1.0f, 1.0f, 1.0f);
} // namespace

// Returns false before touching out when the object is no collider or has no transform. For a
// collider class without a branch below, the collider, mesh and rotation fields are already
// written when it returns false, so callers must go by the return value.
bool GetColliderShape(Object* object, PhysicsColliderShape& out)
{
    if (object == nullptr || !object->IsDerivedFrom(Collider::GetStaticTypeRecord()))
        return false;
    Collider& collider = *static_cast<Collider*>(object);
    const Transform* transform = collider.GetGameObjectPtr() != nullptr ? collider.GetGameObject().QueryTransform() : nullptr;
    if (transform == nullptr)
        return false;
    out.collider = &collider;
    out.mesh = nullptr;
    out.rotation = transform->GetRotation();
    if (object->IsDerivedFrom(BoxCollider::GetStaticTypeRecord()))
    {
        BoxCollider& box = static_cast<BoxCollider&>(collider);
        const Vector3f halfExtents = box.GetWorldHalfExtents(kUnitScale);
        out.kind = kPhysicsColliderShapeBox;
        out.position = box.GetWorldCenter();
        // The size is the full extent: half extents of (0.5, 1, 0.5) give (1, 2, 1).
        out.size = Vector3f(halfExtents.x * 2.0f, halfExtents.y * 2.0f, halfExtents.z * 2.0f);
        return true;
    }
    if (object->IsDerivedFrom(SphereCollider::GetStaticTypeRecord()))
    {
        SphereCollider& sphere = static_cast<SphereCollider&>(collider);
        const Vector3f scale = transform->GetWorldScaleLossy();
        // A sphere cannot be stretched, so the largest absolute axis scale counts for all
        // directions. Radius 0.5 under scale (1, -3, 2) gives a diameter of 2 * 0.5 * 3 = 3.
        const float largest = std::fmax(std::fabs(scale.x), std::fmax(std::fabs(scale.y), std::fabs(scale.z)));
        const float diameter = 2.0f * std::fabs(sphere.GetRadius()) * largest;
        out.kind = kPhysicsColliderShapeSphere;
        out.position = sphere.GetWorldCenter();
        out.size = Vector3f(diameter, diameter, diameter);
        return true;
    }
    if (object->IsDerivedFrom(CapsuleCollider::GetStaticTypeRecord()))
    {
        CapsuleCollider& capsule = static_cast<CapsuleCollider&>(collider);
        float radius = 0.0f, length = 0.0f;
        capsule.GetWorldRadiusAndHeight(kUnitScale, radius, length);
        out.kind = kPhysicsColliderShapeCapsule;
        out.position = capsule.GetWorldCenter();
        // The length excludes the two round ends, so one diameter is added along Y: radius 0.5 and
        // length 1 give (1, 2, 1).
        out.size = Vector3f(2.0f * radius, 2.0f * radius + length, 2.0f * radius);
        const int32_t direction = capsule.GetDirection();
        // The size above always has its long side on Y. Directions 0 and 2 therefore turn Y onto X
        // or Z, multiplied on the right so that the turn happens in local space before the
        // transform's rotation. Other values keep Y.
        if (direction == 0)
            out.rotation = out.rotation * MatrixToQuaternion(FromToRotation(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)));
        else if (direction == 2)
            out.rotation = out.rotation * MatrixToQuaternion(FromToRotation(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)));
        return true;
    }
    if (object->IsDerivedFrom(MeshCollider::GetStaticTypeRecord()))
    {
        MeshCollider& meshCollider = static_cast<MeshCollider&>(collider);
        out.kind = kPhysicsColliderShapeMesh;
        out.position = transform->GetPosition();
        // For a mesh this is the transform's scale and not a dimension; the extent has to come
        // from the mesh itself, which can be null.
        out.size = transform->GetWorldScaleLossy();
        out.mesh = meshCollider.GetSharedMeshObject();
        return true;
    }
    return false;
}

int32_t GetMeshColliderMesh(Component& meshCollider)
{
    if (!meshCollider.IsDerivedFrom(MeshCollider::GetStaticTypeRecord()))
        return 0;
    return static_cast<MeshCollider&>(meshCollider).GetSharedMesh();
}

void GetCollidersInChildren(GameObject& gameObject, bool includeInactive, bool includeDisabled, dynamic_array<Component*>& out)
{
    // Entries the caller already had in the list lie before this index and are never filtered.
    const size_t first = out.size();
    gameObject.GetComponentsInChildren(includeInactive, Collider::GetStaticTypeRecord(), out);
    if (includeDisabled)
        return;
    // The index stays put after a removal, because the entry moved in from the back has not been
    // tested yet. With A, B, C and A disabled, the list becomes C, B and C is tested next. The
    // order of the results is therefore not kept.
    for (size_t i = first; i < out.size();)
    {
        if (!static_cast<Collider*>(out[i])->GetEnabled())
        {
            out[i] = out.back();
            out.pop_back();
        }
        else
            ++i;
    }
}

void SetCapsuleColliderHeight(Component& capsuleCollider, float height)
{
    if (capsuleCollider.IsDerivedFrom(CapsuleCollider::GetStaticTypeRecord()))
        static_cast<CapsuleCollider&>(capsuleCollider).SetHeight(height);
}

void InstallColliderInterfaceSlots(PhysicsModuleInterface& physics)
{
    physics.GetColliderShape = &GetColliderShape;
    physics.GetCollidersInChildren = &GetCollidersInChildren;
    physics.SetCapsuleColliderHeight = &SetCapsuleColliderHeight;
    physics.GetMeshColliderMesh = &GetMeshColliderMesh;
}
} // namespace morix
