/*
 * Keeps a PhysX capsule in step with a radius, a height, an axis and a centre. Radius and height
 * pass with the world scale through GetWorldRadiusAndHeight into the geometry, while the axis and
 * centre shape the pose in GetWorldMatrixNoScale. Setters therefore call RefreshGeometry for sizes
 * and TransformChanged for axis and centre. Both do nothing without a shape, and Create then works
 * from the stored fields.
 */
#include "Modules/Physics/Colliders/CapsuleCollider.h"

#include <cmath>

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Rendering/Renderers/RendererBounds.h"
#include "Modules/Physics/Colliders/PrimitiveColliderSizes.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(CapsuleCollider);

CapsuleCollider::CapsuleCollider(MemoryLabel label) : Collider(label) {}

CapsuleCollider::~CapsuleCollider() = default;

template<class TransferFunction>
void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Collider::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Direction, "m_Direction", kMetaFlagNotAnimatable);
    transfer.Transfer(m_Center, "m_Center", kMetaFlagVectorField);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(CapsuleCollider);

void CapsuleCollider::Reset()
{
    Collider::Reset();
    m_Radius = 0.5f;
    m_Height = 1.0f;
    m_Direction = 1;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

// With extents (1, 2, 3) the radius becomes 3 and the height 4. The fields are written directly,
// without the setters.
void CapsuleCollider::ResetDefaults()
{
    Collider::ResetDefaults();
    AABB bounds;
    if (GetRendererLocalBounds(GetGameObjectPtr(), bounds))
    {
        m_Radius = std::fmax(bounds.m_Extent.x, bounds.m_Extent.z);
        m_Height = bounds.m_Extent.y * 2.0f;
        m_Center = bounds.m_Center;
    }
    else
    {
        m_Radius = 0.5f;
        m_Height = 1.0f;
        m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    }
    // The fit measures the height along Y, so the axis must be Y too, whatever it was before.
    m_Direction = 1;
    if (GetShape() != nullptr)
        TransformChanged(true);
}

void CapsuleCollider::GetWorldRadiusAndHeight(const Vector3f& scaleMultiplier, float& radius, float& height) const
{
    const Vector3f scale = GetColliderWorldScale();
    ComputeCapsuleRadiusAndHeight(Vector3f(scale.x * scaleMultiplier.x, scale.y * scaleMultiplier.y, scale.z * scaleMultiplier.z), m_Radius,
                                  m_Height, m_Direction, radius, height);
}

Vector3f CapsuleCollider::GetWorldCenter() const
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr;
    return transform != nullptr ? transform->TransformPoint(m_Center) : m_Center;
}

Quaternionf CapsuleCollider::GetDirectionRotation() const { return CapsuleDirectionRotation(m_Direction); }

// Falls back to the identity matrix when there is no Transform to take a pose from.
Matrix4x4f CapsuleCollider::GetWorldMatrix() const
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr;
    if (transform == nullptr)
        return Matrix4x4f::Identity();
    return GetWorldMatrixNoScale(*transform);
}

// Skips a missing shape and one that holds no capsule. The mass update comes after setGeometry so
// that the body is measured with the new sizes.
void CapsuleCollider::RefreshGeometry()
{
    physx::PxShape* shape = GetShape();
    physx::PxCapsuleGeometry geometry;
    if (shape == nullptr || !shape->getCapsuleGeometry(geometry))
        return;
    float radius = 0.0f, height = 0.0f;
    GetWorldRadiusAndHeight(Vector3f(1.0f, 1.0f, 1.0f), radius, height);
    geometry.radius = radius;
    // PhysX measures halfHeight from the middle of the capsule to the centre of an end cap, so a
    // computed height of 3 goes in as 1.5 and the caps add the radius at each end.
    geometry.halfHeight = height * 0.5f;
    shape->setGeometry(geometry);
    UpdateRigidbodyMass();
}

// Freshly loaded fields are pushed into a live shape before the base class decides whether that
// shape stays.
void CapsuleCollider::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    if (GetShape() != nullptr)
    {
        RefreshGeometry();
        TransformChanged(true);
    }
    Collider::AwakeFromLoad(awakeMode);
}

// The old shape goes before the new one is made, since FinalizeCreate replaces the pointer to it.
// Half the height is passed here as in RefreshGeometry, and the two must agree or a resize would
// change the shape's proportions.
void CapsuleCollider::Create(const Rigidbody* ignoredRigidbody)
{
    if (GetShape() != nullptr)
        Cleanup();
    float radius = 0.0f, height = 0.0f;
    GetWorldRadiusAndHeight(Vector3f(1.0f, 1.0f, 1.0f), radius, height);
    FinalizeCreate(physx::PxCapsuleGeometry(radius, height * 0.5f), ignoredRigidbody);
}

void CapsuleCollider::ScaleChanged() { RefreshGeometry(); }

void CapsuleCollider::TransformChanged(bool forceMassUpdate) { PrimitiveTransformChanged(forceMassUpdate); }

// The order of the product matters: the shape is first turned from X onto its axis and then by the
// Transform's rotation. Reversed, the axis would be taken in world space and the capsule would
// point wrongly on a rotated object.
Matrix4x4f CapsuleCollider::GetWorldMatrixNoScale(const Transform& transform) const
{
    Matrix4x4f matrix;
    matrix.SetTR(transform.TransformPoint(m_Center), transform.GetRotation() * GetDirectionRotation());
    return matrix;
}

void CapsuleCollider::UpdateStaticActorPose() { Collider::UpdateStaticActorPose(); }

// An equal value returns early, which saves a geometry and mass update. Otherwise the value is
// stored even without a shape.
void CapsuleCollider::SetRadius(float radius)
{
    if (radius == m_Radius)
        return;
    m_Radius = radius;
    RefreshGeometry();
}

void CapsuleCollider::SetHeight(float height)
{
    if (height == m_Height)
        return;
    m_Height = height;
    RefreshGeometry();
}

// No shape check is needed here, because PrimitiveTransformChanged returns at once when there is
// none.
void CapsuleCollider::SetDirection(int32_t direction)
{
    if (direction == m_Direction)
        return;
    m_Direction = direction;
    TransformChanged(true);
}

// Moves the pose alone, and forces the mass update because the capsule now sits elsewhere on its
// body.
void CapsuleCollider::SetCenter(const Vector3f& center)
{
    if (center == m_Center)
        return;
    m_Center = center;
    if (GetShape() != nullptr)
        TransformChanged(true);
}

void RegisterClass_CapsuleCollider()
{
    RegisterClass<CapsuleCollider>({.className = "CapsuleCollider", .module = "Physics", .classID = 136, .base = &Collider::s_TypeRecord});
}
MORIX_REGISTER_MODULE_CLASS(Physics, CapsuleCollider);
} // namespace morix
