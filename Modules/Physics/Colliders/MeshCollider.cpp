/*
 * Builds and maintains the collision shape of a mesh collider. Create asks AcquirePhysicsMesh for
 * geometry, which is either the mesh asset's shared form or a privately cooked one, and hands it
 * to the base class to make the shape. ScaleChanged swaps the geometry inside a living shape,
 * while most other changes go through Rebuild, which is Cleanup followed by Create.
 * m_UsesSharedMesh records who owns the geometry and so decides whether Cleanup releases it. The
 * m_Last fields and m_MeshModified remember what was built, so that setters and AwakeFromLoad can
 * skip needless cooking.
 */
#include "Modules/Physics/Colliders/MeshCollider.h"

#include <cmath>
#include <type_traits>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformHierarchy.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/GraphicsAssets/Mesh/MeshMessages.h"
#include "Modules/Physics/Colliders/ColliderBookkeeping.h"
#include "Modules/Physics/Cooking/MeshCooking.h"

namespace morix
{
namespace
{
constexpr const char* kConcaveTriggerText = "Triggers on concave MeshColliders are not supported";
constexpr const char* kTriggerNotSupportedText =
    "Non-convex MeshCollider cannot be used as a trigger in Morix 5.\nIf you want to use this mesh as a trigger you have to make the "
    "MeshCollider convex.";
constexpr const char* kNonKinematicText =
    "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Morix 5.\nIf you want to use a non-convex mesh "
    "either make the Rigidbody kinematic or remove the Rigidbody component.";
// A scale matrix whose off-diagonal entries stay within this is treated as a mesh scale.
constexpr float kSkewTolerance = 0.01f;

// The pointer carries no type, so convex must tell the kind the mesh was cooked as. Callers
// holding a shape take it from the shape's geometry, since m_Convex may have changed in the
// meantime.
void ReleasePhysicsMesh(void* mesh, bool convex)
{
    if (convex)
        ReleaseConvexMeshForm(mesh);
    else
        ReleaseTriangleMeshForm(mesh);
}

bool ShapeIsConvex(const physx::PxShape& shape) { return shape.getGeometryType() == physx::PxGeometryType::eCONVEXMESH; }

float ClampSkinWidth(float width)
{
    // NaN passes unchanged, as the comparisons are false.
    if (width < MeshCollider::kMinSkinWidth)
        return MeshCollider::kMinSkinWidth;
    if (width > MeshCollider::kMaxSkinWidth)
        return MeshCollider::kMaxSkinWidth;
    return width;
}

// The cast holds because InitializeClass registers these handlers for the MeshCollider type
// record.
void HandleMeshModified(Object* receiver, int, const MessageData&) { static_cast<MeshCollider*>(receiver)->OnMeshModified(); }
void HandleMeshDeleted(Object* receiver, int, const MessageData&) { static_cast<MeshCollider*>(receiver)->Cleanup(); }
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(MeshCollider);

MeshCollider::MeshCollider(MemoryLabel label) : Collider(label), m_MeshUser(this) { m_RigidbodyLink.collider = this; }

// The list entries are members of this object, so they have to leave their lists before its memory
// goes.
MeshCollider::~MeshCollider()
{
    m_PendingMessage.Unlink();
    UnlinkAll();
}

template<class TransferFunction>
void MeshCollider::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    Collider::Transfer(transfer);
    transfer.Transfer(m_Convex, "m_Convex");
    transfer.Align();
    bool readInflateFlag = false;
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        if (transfer.IsStoredVersion(2))
        {
            bool inflate = false;
            transfer.Transfer(inflate, "m_InflateMesh");
            // Only a stored true changes the options. From the default 14 it gives 14 | 1 = 15,
            // which is no longer the default set, so such a collider cooks a private mesh.
            if (inflate)
                m_CookingOptions |= kMeshCookingInflateConvex;
            readInflateFlag = true;
        }
    }
    // Writing, and reading every form other than version 2, goes through the options field.
    if (!readInflateFlag)
    {
        int32_t options = m_CookingOptions;
        transfer.Transfer(options, "m_CookingOptions", kMetaFlagNotAnimatable);
        m_CookingOptions = options;
    }
    transfer.Align();
    transfer.Transfer(m_SkinWidth, "m_SkinWidth");
    transfer.Transfer(m_Mesh, "m_Mesh");
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(MeshCollider);

void MeshCollider::InitializeClass()
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.RegisterHandler(&MeshCollider::s_TypeRecord, kOnDidModifyMeshMessage, &HandleMeshModified, nullptr);
    // A deleted mesh takes the collider's shape down through Cleanup; a modified one only sets a
    // flag, which AwakeFromLoad and SetSharedMesh look at later.
    table.RegisterHandler(&MeshCollider::s_TypeRecord, kOnDidModifyMeshDeleteMessage, &HandleMeshDeleted, &Mesh::s_TypeRecord);
}

void MeshCollider::Reset()
{
    Collider::Reset();
    m_Convex = false;
    m_CookingOptions = kMeshCookingDefaultOptions;
    m_LastCookingOptions = kMeshCookingDefaultOptions;
    m_SkinWidth = 0.01f;
    m_MeshModified = true;
}

void MeshCollider::ResetDefaults()
{
    Collider::ResetDefaults();
    // A mesh that is already assigned wins over the MeshFilter's.
    if (!m_Mesh.IsNull() || GetGameObjectPtr() == nullptr)
        return;
    const MeshFilter* filter = GetGameObject().QueryComponent<MeshFilter>();
    if (filter == nullptr || filter->GetSharedMeshID() == 0)
        return;
    m_Mesh.SetInstanceID(filter->GetSharedMeshID());
    if (IsGameObjectActive())
        Rebuild();
}

bool MeshCollider::IsGameObjectActive() const { return GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy(); }

// Leaves the three lists a collider can be on: the pending messages, the mesh's users and the
// body's non-convex colliders. Create joins them again as needed, so a rebuild also withdraws a
// message that has not been delivered yet.
void MeshCollider::UnlinkAll()
{
    m_PendingMessage.Unlink();
    if (m_MeshUser.mesh != nullptr)
        m_MeshUser.mesh->RemoveUser(m_MeshUser);
    m_RigidbodyLink.RemoveFromList();
}

void MeshCollider::CleanupBeforeDestroy()
{
    UnlinkAll();
    Collider::CleanupBeforeDestroy();
}

void MeshCollider::CheckConsistency()
{
    Collider::CheckConsistency();
    m_SkinWidth = ClampSkinWidth(m_SkinWidth);
}

// Compares freshly loaded values with the existing shape and rebuilds on a difference. A rebuild
// can end without a shape, which is why GetShape is asked again before each further check. It also
// updates the remembered mesh and skin width, so one change does not cause a second rebuild below.
void MeshCollider::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    if (physx::PxShape* shape = GetShape())
    {
        if (m_Convex != ShapeIsConvex(*shape))
        {
            // A trigger cannot become non-convex, so the mismatch is logged and this check leaves
            // the convex shape in place.
            if (GetIsTrigger() && !m_Convex)
                MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "%s", kConcaveTriggerText);
            else if (IsGameObjectActive())
                Rebuild();
        }
        if (GetShape() != nullptr && (m_Mesh.GetInstanceID() != m_LastMesh || m_MeshModified) && IsActiveAndEnabled())
            Rebuild();
        if (GetShape() != nullptr && m_Convex && (m_CookingOptions & kMeshCookingInflateConvex) != 0 && m_SkinWidth != m_LastSkinWidth &&
            IsGameObjectActive())
            Rebuild();
    }
    m_SkinWidth = ClampSkinWidth(m_SkinWidth);
    Collider::AwakeFromLoad(awakeMode);
}

// Safe to call after m_Convex or m_Mesh has been changed, because Cleanup reads the old mesh and
// its kind from the shape itself.
void MeshCollider::Rebuild()
{
    Cleanup();
    Create(nullptr);
}

void* MeshCollider::GetShapeMesh() const
{
    const physx::PxShape* shape = GetShape();
    if (shape == nullptr)
        return nullptr;
    if (ShapeIsConvex(*shape))
    {
        physx::PxConvexMeshGeometry geometry;
        return shape->getConvexMeshGeometry(geometry) ? geometry.convexMesh : nullptr;
    }
    physx::PxTriangleMeshGeometry geometry;
    return shape->getTriangleMeshGeometry(geometry) ? geometry.triangleMesh : nullptr;
}

// Returns null without a mesh, vertices, primitives or a transform. A private result carries one
// reference that passes to the collider; a shared one stays with the Mesh asset and must not be
// released here.
void* MeshCollider::AcquirePhysicsMesh(physx::PxVec3& scale, bool& shared)
{
    shared = false;
    if (m_Mesh.IsNull())
        return nullptr;
    Mesh* mesh = m_Mesh.Get();
    if (mesh == nullptr || mesh->GetVertexCount() == 0 || mesh->GetPrimitiveCount() == 0)
        return nullptr;
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr;
    if (transform == nullptr)
        return nullptr;
    const int32_t scaleType = transform->GetScaleKind();
    const Matrix3x3f worldScale = transform->GetWorldScale();
    // Remembers the width this cooking uses, so that SetSkinWidth and AwakeFromLoad can tell
    // whether a new width needs another one. Without the inflate option the width causes no
    // rebuild.
    if ((m_CookingOptions & kMeshCookingInflateConvex) != 0)
        m_LastSkinWidth = m_SkinWidth;

    // Matters when ScaleChanged calls with a shape in place, as Create cleans up an existing shape
    // first. The old private mesh is released only once a new one exists, so after a failure the
    // shape and its mesh stay as they were.
    void* previousPrivate = nullptr;
    bool previousConvex = false;
    if (GetShape() != nullptr && !m_UsesSharedMesh)
    {
        previousPrivate = GetShapeMesh();
        previousConvex = ShapeIsConvex(*GetShape());
    }

    void* result = nullptr;
    bool sharedPath = false;
    if (m_CookingOptions == kMeshCookingDefaultOptions)
    {
        bool meshScale = (scaleType & kScaleKindNonUniform) == 0;
        // A non-uniform scale still fits a geometry scale if no diagonal entry is negative and the
        // others are nearly zero. A diagonal of (2, 1, 1) with off-diagonal entries of 0.005
        // passes, while an entry of 0.02 or a diagonal of -1 fails. The negated comparison makes
        // NaN fail too.
        if (!meshScale)
        {
            meshScale = worldScale.Get(0, 0) >= 0.0f && worldScale.Get(1, 1) >= 0.0f && worldScale.Get(2, 2) >= 0.0f;
            for (int row = 0; row < 3 && meshScale; ++row)
                for (int column = 0; column < 3; ++column)
                    if (row != column && !(std::fabs(worldScale.Get(row, column)) <= kSkewTolerance))
                        meshScale = false;
        }
        if (meshScale && !mesh->GetCollisionCache().IsMeshModified())
        {
            // Set before the baked mesh is known: if that is null, the caller gets null and no
            // private cooking is tried.
            sharedPath = true;
            scale = physx::PxVec3(worldScale.Get(0, 0), worldScale.Get(1, 1), worldScale.Get(2, 2));
            result = m_Convex ? mesh->GetBakedConvexCollisionMesh() : mesh->GetBakedTriangleCollisionMesh();
            shared = true;
        }
    }
    if (!sharedPath)
    {
        if (!mesh->GetIsReadable())
        {
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(),
                                   "This MeshCollider requires the mesh to be marked as readable in order to be usable with the given "
                                   "transform.");
            return nullptr;
        }
        result = CreatePhysicsMesh(*mesh, m_Convex, m_CookingOptions, Matrix4x4f(worldScale), scaleType, m_SkinWidth);
        // The vertices already contain the world scale, so the geometry scale must be one. A scale
        // of 2 would otherwise act twice and give 4.
        scale = physx::PxVec3(1.0f);
    }
    // The shape's own reference keeps the old private mesh until its geometry is replaced.
    if (result != nullptr && previousPrivate != nullptr)
        ReleasePhysicsMesh(previousPrivate, previousConvex);
    return result;
}

void MeshCollider::Create(const Rigidbody* ignoredRigidbody)
{
    if (GetShape() != nullptr)
        Cleanup();
    // Recorded before the mesh is acquired, so a mesh that yields no geometry still counts as the
    // last one tried.
    m_LastMesh = m_Mesh.GetInstanceID();
    m_LastCookingOptions = m_CookingOptions;
    physx::PxVec3 scale(1.0f);
    bool shared = false;
    void* physicsMesh = AcquirePhysicsMesh(scale, shared);
    if (physicsMesh == nullptr)
        return;
    m_UsesSharedMesh = shared;
    // The check keeps the same node from being added twice to one mesh's user list.
    if (Mesh* mesh = m_Mesh.Get(); mesh != nullptr && m_MeshUser.mesh != mesh)
        mesh->AddUser(m_MeshUser);

    // This attempt decides anew whether a message is due, so an older one is withdrawn.
    m_PendingMessage.Unlink();
    const physx::PxMeshScale meshScale(scale, physx::PxQuat());
    if (m_Convex)
        FinalizeCreate(physx::PxConvexMeshGeometry(static_cast<physx::PxConvexMesh*>(physicsMesh), meshScale), ignoredRigidbody);
    else
    {
        // The collider joins the body's list whatever the outcome below, since a kinematic change
        // on the body affects it with or without a shape. Without a body or with a kinematic one
        // it gets a triangle mesh shape unless it is a trigger; with a moving body it gets only a
        // message.
        Rigidbody* body = FindAttachedRigidbody(ignoredRigidbody);
        if (body != nullptr)
            body->GetNonConvexColliders().PushBack(m_RigidbodyLink);
        if (body == nullptr || body->GetIsKinematic())
        {
            if (GetIsTrigger())
                m_PendingMessage.Post(GetPendingPhysicsMessages(), kTriggerNotSupportedText, this, false);
            else
                FinalizeCreate(physx::PxTriangleMeshGeometry(static_cast<physx::PxTriangleMesh*>(physicsMesh), meshScale),
                               ignoredRigidbody);
        }
        else
            m_PendingMessage.Post(GetPendingPhysicsMessages(), kNonKinematicText, this, false);
    }
    // A private mesh no shape took would be lost: its one reference goes back now.
    if (!shared && GetShape() == nullptr)
        ReleasePhysicsMesh(physicsMesh, m_Convex);
    m_MeshModified = false;
}

void MeshCollider::Cleanup()
{
    UnlinkAll();
    physx::PxShape* shape = GetShape();
    if (shape == nullptr || m_UsesSharedMesh)
        Collider::Cleanup();
    else
    {
        // The mesh and its kind can only be read while the shape exists, so both are fetched
        // before the base class cleans up. The collider's own reference is released afterwards,
        // when the shape no longer needs the mesh.
        void* privateMesh = GetShapeMesh();
        const bool convex = ShapeIsConvex(*shape);
        Collider::Cleanup();
        if (privateMesh != nullptr)
            ReleasePhysicsMesh(privateMesh, convex);
    }
    m_MeshModified = false;
}

// Replaces the geometry inside the existing shape instead of building a new one, then updates the
// body's mass. Without a shape there is nothing to scale; TransformChanged is what tries to create
// one.
void MeshCollider::ScaleChanged()
{
    physx::PxShape* shape = GetShape();
    if (shape == nullptr)
        return;
    // A convex flag stored while inactive leaves a shape of the other kind: a mesh of the new kind
    // cannot go into its geometry, so the shape is built again.
    if (ShapeIsConvex(*shape) != m_Convex)
    {
        Rebuild();
        return;
    }
    physx::PxVec3 scale(1.0f);
    bool shared = false;
    void* physicsMesh = AcquirePhysicsMesh(scale, shared);
    // m_UsesSharedMesh has not been touched yet, so it still describes the old mesh that the shape
    // keeps.
    if (physicsMesh == nullptr)
    {
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(), "Setting scale failed, ignoring request. Please check all scaling axes are non-zero.");
        return;
    }
    m_UsesSharedMesh = shared;
    if (ShapeIsConvex(*shape))
    {
        physx::PxConvexMeshGeometry geometry;
        // Starting from the current geometry carries its remaining settings over; only the mesh
        // and the scale factors are replaced.
        shape->getConvexMeshGeometry(geometry);
        geometry.convexMesh = static_cast<physx::PxConvexMesh*>(physicsMesh);
        geometry.scale.scale = scale;
        shape->setGeometry(geometry);
    }
    else
    {
        physx::PxTriangleMeshGeometry geometry;
        shape->getTriangleMeshGeometry(geometry);
        geometry.triangleMesh = static_cast<physx::PxTriangleMesh*>(physicsMesh);
        geometry.scale.scale = scale;
        shape->setGeometry(geometry);
    }
    // The shape holds its own reference now: a private mesh's cooking reference is the collider's.
    UpdateRigidbodyMass();
}

// A collider without a shape, for instance after a failed attempt, gets another try whenever its
// transform moves while it is active and enabled.
void MeshCollider::TransformChanged(bool scaleChanged)
{
    if (GetShape() == nullptr)
    {
        if (IsActiveAndEnabled())
            Create(nullptr);
        return;
    }
    PrimitiveTransformChanged(scaleChanged);
}

// Together with SetConvex this keeps a non-convex collider from becoming a trigger through the
// setters. Loaded data can still bring that combination, so Create handles it as well.
void MeshCollider::SetIsTrigger(bool trigger)
{
    if (trigger && !m_Convex)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "%s", kConcaveTriggerText);
        return;
    }
    Collider::SetIsTrigger(trigger);
}

void MeshCollider::SetSharedMesh(InstanceID mesh)
{
    // Compares with the mesh last built from and not with m_Mesh, so setting the same mesh again
    // rebuilds only after it was modified.
    if (mesh == m_LastMesh && !m_MeshModified)
        return;
    m_Mesh.SetInstanceID(mesh);
    if (IsActiveAndEnabled())
        Rebuild();
}

void MeshCollider::SetConvex(bool convex)
{
    // A refused change leaves both the flag and the shape as they were.
    if (!convex && GetIsTrigger())
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "%s", kConcaveTriggerText);
        return;
    }
    m_Convex = convex;
    if (IsGameObjectActive())
        Rebuild();
}

void MeshCollider::SetCookingOptions(int32_t options)
{
    if (options == m_CookingOptions)
        return;
    m_CookingOptions = options;
    Rebuild();
}

void MeshCollider::SetSkinWidth(float width)
{
    // The clamp comes first, so the comparison below sees the width that would really be cooked.
    // Setting 0.01 again after cooking with 0.01 does nothing.
    m_SkinWidth = ClampSkinWidth(width);
    if (m_Convex && (m_CookingOptions & kMeshCookingInflateConvex) != 0 && m_SkinWidth != m_LastSkinWidth && IsGameObjectActive())
        Rebuild();
}

void RegisterClass_MeshCollider()
{
    // Naming Collider as the base is what lets the IsDerivedFrom tests in the bookkeeping and the
    // module interface find mesh colliders.
    RegisterClass<MeshCollider>({.className = "MeshCollider",
                                 .module = "Physics",
                                 .classID = 64,
                                 .base = &Collider::s_TypeRecord,
                                 .initializeClass = &MeshCollider::InitializeClass});
}
MORIX_REGISTER_MODULE_CLASS(Physics, MeshCollider);
} // namespace morix
