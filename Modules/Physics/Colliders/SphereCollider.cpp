/*
 * Keeps a PhysX sphere shape in step with a local radius and centre and with the transform's
 * scale. The radius is part of the geometry, so changes to it or to the scale go through
 * RefreshGeometry. The centre is part of the pose, so it goes through TransformChanged instead.
 * Both paths need an existing shape; until Create makes one, the setters just store the fields,
 * which Create then reads.
 */
#include "Modules/Physics/Colliders/SphereCollider.h"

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
MORIX_IMPLEMENT_TYPE_RECORD(SphereCollider);

SphereCollider::SphereCollider(MemoryLabel label) : Collider(label) {}

SphereCollider::~SphereCollider() = default;

template<class TransferFunction>
void SphereCollider::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    Collider::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Center, "m_Center", kMetaFlagVectorField);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(SphereCollider);

void SphereCollider::Reset()
{
    Collider::Reset();
    m_Radius = 0.5f;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

void SphereCollider::ResetDefaults()
{
    Collider::ResetDefaults();
    AABB bounds;
    if (GetRendererLocalBounds(GetGameObjectPtr(), bounds))
    {
        // The largest half extent touches the farthest faces only: extents (1, 2, 0.5) give radius
        // 2, so a box's corners can stay outside.
        m_Radius = std::fmax(bounds.m_Extent.x, std::fmax(bounds.m_Extent.y, bounds.m_Extent.z));
        m_Center = bounds.m_Center;
        if (GetShape() != nullptr)
            RefreshGeometry();
    }
    else
    {
        m_Radius = 0.5f;
        m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    }
    if (GetShape() != nullptr)
        TransformChanged(true);
}

float SphereCollider::GetWorldRadius(const Vector3f& scaleMultiplier) const
{
    const Vector3f scale = GetColliderWorldScale();
    // The multiplier is applied per axis before the largest is chosen: scale (1, 2, 1) with
    // multiplier (3, 1, 1) gives (3, 2, 1), so radius 0.5 becomes 1.5.
    return ComputeSphereRadius(Vector3f(scale.x * scaleMultiplier.x, scale.y * scaleMultiplier.y, scale.z * scaleMultiplier.z), m_Radius);
}

Vector3f SphereCollider::GetWorldCenter() const
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr;
    return transform != nullptr ? transform->TransformPoint(m_Center) : m_Center;
}

void SphereCollider::RefreshGeometry()
{
    physx::PxShape* shape = GetShape();
    physx::PxSphereGeometry geometry;
    // The call fails when the shape holds another kind of geometry, which is then left alone.
    if (shape == nullptr || !shape->getSphereGeometry(geometry))
        return;
    geometry.radius = GetWorldRadius(Vector3f(1.0f, 1.0f, 1.0f));
    shape->setGeometry(geometry);
    UpdateRigidbodyMass();
}

void SphereCollider::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    // Without a shape there is nothing to update yet; with one, the freshly loaded fields must
    // reach it before the base class continues.
    if (GetShape() != nullptr)
    {
        RefreshGeometry();
        TransformChanged(true);
    }
    Collider::AwakeFromLoad(awakeMode);
}

void SphereCollider::Create(const Rigidbody* ignoredRigidbody)
{
    if (GetShape() != nullptr)
        Cleanup();
    FinalizeCreate(physx::PxSphereGeometry(GetWorldRadius(Vector3f(1.0f, 1.0f, 1.0f))), ignoredRigidbody);
}

void SphereCollider::ScaleChanged() { RefreshGeometry(); }

void SphereCollider::TransformChanged(bool forceMassUpdate) { PrimitiveTransformChanged(forceMassUpdate); }

Matrix4x4f SphereCollider::GetWorldMatrixNoScale(const Transform& transform) const
{
    Matrix4x4f matrix;
    // Scale moves the centre through TransformPoint but stays out of the matrix, because the
    // radius already includes it.
    matrix.SetTR(transform.TransformPoint(m_Center), transform.GetRotation());
    return matrix;
}

void SphereCollider::UpdateStaticActorPose() { Collider::UpdateStaticActorPose(); }

void SphereCollider::SetRadius(float radius)
{
    if (radius == m_Radius)
        return;
    m_Radius = radius;
    RefreshGeometry();
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    if (center == m_Center)
        return;
    m_Center = center;
    // Moving the centre shifts the mass even though the transform stood still, so the mass update
    // is forced.
    if (GetShape() != nullptr)
        TransformChanged(true);
}

void RegisterClass_SphereCollider()
{
    RegisterClass<SphereCollider>({.className = "SphereCollider", .module = "Physics", .classID = 135, .base = &Collider::s_TypeRecord});
}
MORIX_REGISTER_MODULE_CLASS(Physics, SphereCollider);
} // namespace morix
