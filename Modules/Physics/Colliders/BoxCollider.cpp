/*
 * Keeps a PhysX box shape in step with a local size, a local centre and the Transform's scale.
 * Size and scale end up in the geometry through GetWorldHalfExtents, while the centre ends up in
 * the pose through GetWorldMatrixNoScale, which the base class reads. That is why size and scale
 * changes lead to RefreshGeometry and centre changes to TransformChanged. Two warnings can wait in
 * the pending physics messages for the live shape, and they are unlinked before the shape or the
 * collider goes away.
 */
#include "Modules/Physics/Colliders/BoxCollider.h"

#include <type_traits>

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Renderers/RendererBounds.h"
#include "Modules/Physics/Colliders/ColliderBookkeeping.h"
#include "Modules/Physics/Colliders/PrimitiveColliderSizes.h"

namespace morix
{
namespace
{
constexpr const char* kNegativeSizeText =
    "BoxColliders does not support negative scale or size.\nThe effective box size has been forced positive and is likely to give "
    "unexpected collision geometry.\nIf you absolutely need to use negative scaling you can use the convex MeshCollider.";
constexpr const char* kStaticBatchText =
    "BoxColliders created at Runtime does not work well with Statically Combined meshes.\nStatically Combined meshes cannot be expected "
    "to have the same size as the original Mesh.\nPlease either add the BoxColliders in the Editor or avoid setting the GameObject to "
    "Static.";
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(BoxCollider);

BoxCollider::BoxCollider(MemoryLabel label) : Collider(label) {}

// The messages are members that may still be linked into the pending list, so they leave it before
// their memory is freed.
BoxCollider::~BoxCollider()
{
    m_NegativeSizeMessage.Unlink();
    m_StaticBatchMessage.Unlink();
}

template<class TransferFunction>
void BoxCollider::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    Collider::Transfer(transfer);
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        // Older data holds half sizes, so a stored 0.5 becomes a size of 1.
        if (!transfer.IsCurrentVersion())
        {
            // Doubling depends on the field having been read; otherwise a missing field would turn
            // the default size 1 into 2.
            transfer.Transfer(m_Size, "m_Extents", kMetaFlagVectorField);
            if (transfer.DidReadLastField())
                m_Size = Vector3f(m_Size.x * 2.0f, m_Size.y * 2.0f, m_Size.z * 2.0f);
            transfer.Transfer(m_Center, "m_Center", kMetaFlagVectorField);
            return;
        }
    }
    transfer.Transfer(m_Size, "m_Size", kMetaFlagVectorField);
    transfer.Transfer(m_Center, "m_Center", kMetaFlagVectorField);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(BoxCollider);

void BoxCollider::Reset()
{
    Collider::Reset();
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_Size = Vector3f(1.0f, 1.0f, 1.0f);
}

// Twice the extents gives the full size: extents (0.5, 1, 0.5) become size (1, 2, 1). SetSize
// updates the geometry itself, whereas the centre is only stored, so a live shape takes it from
// the TransformChanged call at the end.
void BoxCollider::ResetDefaults()
{
    Collider::ResetDefaults();
    AABB bounds;
    if (GetRendererLocalBounds(GetGameObjectPtr(), bounds))
    {
        SetSize(Vector3f(bounds.m_Extent.x * 2.0f, bounds.m_Extent.y * 2.0f, bounds.m_Extent.z * 2.0f));
        m_Center = bounds.m_Center;
        m_StaticBatchMessage.Unlink();
        const Renderer* renderer = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Renderer>() : nullptr;
        // The warning is meant for a box fitted to a statically batched mesh, and it is posted
        // only when there is a live shape. Any earlier one has just been unlinked, so it does not
        // outlive its cause.
        if (GetShape() != nullptr && renderer != nullptr && renderer->GetStaticBatchMeshID() != 0)
            m_StaticBatchMessage.Post(GetPendingPhysicsMessages(), kStaticBatchText, this, true);
    }
    else
    {
        m_Size = Vector3f(1.0f, 1.0f, 1.0f);
        m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    }
    if (GetShape() != nullptr)
        TransformChanged(true);
}

Vector3f BoxCollider::GetWorldHalfExtents(const Vector3f& scaleMultiplier)
{
    const Vector3f scale = GetColliderWorldScale();
    bool negative = false;
    const Vector3f halfExtents = ComputeBoxHalfExtents(
        Vector3f(scale.x * scaleMultiplier.x, scale.y * scaleMultiplier.y, scale.z * scaleMultiplier.z), m_Size, negative);
    // Unlinking before the test lets the warning disappear once the size is positive again, and
    // keeps a repeated call from posting on top of a linked message.
    m_NegativeSizeMessage.Unlink();
    if (negative && GetShape() != nullptr)
        m_NegativeSizeMessage.Post(GetPendingPhysicsMessages(), kNegativeSizeText, this, true);
    return halfExtents;
}

// Without a Transform there is no space to convert from, so the local centre is returned as it is.
Vector3f BoxCollider::GetWorldCenter() const
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr;
    return transform != nullptr ? transform->TransformPoint(m_Center) : m_Center;
}

// Does nothing without a shape or when the shape holds no box; a later Create computes the sizes
// afresh. The body's mass distribution depends on its shapes, so it is updated after the geometry
// changes.
void BoxCollider::RefreshGeometry()
{
    physx::PxShape* shape = GetShape();
    physx::PxBoxGeometry geometry;
    if (shape == nullptr || !shape->getBoxGeometry(geometry))
        return;
    const Vector3f halfExtents = GetWorldHalfExtents(Vector3f(1.0f, 1.0f, 1.0f));
    geometry.halfExtents = physx::PxVec3(halfExtents.x, halfExtents.y, halfExtents.z);
    shape->setGeometry(geometry);
    UpdateRigidbodyMass();
}

// Loading can change the fields under a live shape, so geometry and pose are brought up to date
// first. The base call comes last, since it may remove the shape or create a missing one.
void BoxCollider::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    if (GetShape() != nullptr)
    {
        RefreshGeometry();
        TransformChanged(true);
    }
    Collider::AwakeFromLoad(awakeMode);
}

void BoxCollider::CleanupBeforeDestroy()
{
    m_NegativeSizeMessage.Unlink();
    m_StaticBatchMessage.Unlink();
    Collider::CleanupBeforeDestroy();
}

// An existing shape is removed first; FinalizeCreate overwrites the shape pointer, and the old
// shape would stay in the simulation.
void BoxCollider::Create(const Rigidbody* ignoredRigidbody)
{
    if (GetShape() != nullptr)
        Cleanup();
    // No shape yet, so the check only unlinks.
    const Vector3f halfExtents = GetWorldHalfExtents(Vector3f(1.0f, 1.0f, 1.0f));
    FinalizeCreate(physx::PxBoxGeometry(halfExtents.x, halfExtents.y, halfExtents.z), ignoredRigidbody);
}

void BoxCollider::Cleanup()
{
    m_NegativeSizeMessage.Unlink();
    m_StaticBatchMessage.Unlink();
    Collider::Cleanup();
}

void BoxCollider::ScaleChanged() { RefreshGeometry(); }

void BoxCollider::TransformChanged(bool forceMassUpdate) { PrimitiveTransformChanged(forceMassUpdate); }

// TransformPoint applies the scale to the centre, but the pose holds only position and rotation.
// PhysX poses have no scale, and the half extents already contain it.
Matrix4x4f BoxCollider::GetWorldMatrixNoScale(const Transform& transform) const
{
    Matrix4x4f matrix;
    matrix.SetTR(transform.TransformPoint(m_Center), transform.GetRotation());
    return matrix;
}

void BoxCollider::UpdateStaticActorPose() { Collider::UpdateStaticActorPose(); }

void BoxCollider::SetSize(const Vector3f& size)
{
    if (size == m_Size)
        return;
    m_Size = size;
    RefreshGeometry();
}

// The centre does not affect the half extents, so moving the pose is enough. True forces a mass
// update, because the shape shifts relative to its body even when both sit on one object.
void BoxCollider::SetCenter(const Vector3f& center)
{
    if (center == m_Center)
        return;
    m_Center = center;
    if (GetShape() != nullptr)
        TransformChanged(true);
}

void RegisterClass_BoxCollider()
{
    RegisterClass<BoxCollider>({.className = "BoxCollider", .module = "Physics", .classID = 65, .base = &Collider::s_TypeRecord});
}
MORIX_REGISTER_MODULE_CLASS(Physics, BoxCollider);
} // namespace morix
