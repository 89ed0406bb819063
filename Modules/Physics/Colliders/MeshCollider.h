#pragma once
// MeshCollider (class 64): collision geometry from a Mesh asset, as a triangle mesh or as the
// convex hull of its vertices. With the default cooking options (14) and a scale the engine can
// apply as a mesh scale (no skew, no negative axis) the shape uses the mesh's shared cooked
// form with the world scale as geometry scale; otherwise the collider cooks a private mesh with
// the scale baked into the vertices (which needs a readable mesh), owns one reference of it and
// releases it when the shape goes or is rebuilt.
//
// A non-convex collider only takes a shape on a static actor or a kinematic body; under a
// moving body (or as a trigger) it queues a message for the next step, keeps no shape and stays
// on the body's non-convex list, so the body rebuilds it when it turns kinematic.
//
// Stored form version 3: the Collider part, "m_Convex", aligned, "m_CookingOptions", aligned,
// "m_SkinWidth", "m_Mesh"; version 2 stored "m_InflateMesh" (true sets option bit 0).
//
// Main thread.

#include <cstdint>

#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Colliders/Collider.h"
#include "Modules/Physics/Records/PendingPhysicsMessage.h"

namespace morix
{
class MeshCollider final : public Collider
{
public:
    static constexpr int kVersion = 3;
    static constexpr float kMinSkinWidth = 1.00000005e-20f;
    static constexpr float kMaxSkinWidth = 3.40282326e38f;

    explicit MeshCollider(MemoryLabel label);
    ~MeshCollider() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    // Takes the MeshFilter's mesh when the collider has none.
    void ResetDefaults() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void CleanupBeforeDestroy() override;
    void CheckConsistency() override;

    void SetIsTrigger(bool trigger) override;
    void Create(const Rigidbody* ignoredRigidbody) override;
    void Cleanup() override;
    void ScaleChanged() override;
    void TransformChanged(bool scaleChanged) override;

    InstanceID GetSharedMesh() const { return m_Mesh.GetInstanceID(); }
    void SetSharedMesh(InstanceID mesh);
    // The mesh, loaded when needed; null when there is none.
    Mesh* GetSharedMeshObject() const { return m_Mesh.Get(); }
    bool GetConvex() const { return m_Convex; }
    void SetConvex(bool convex);
    int32_t GetCookingOptions() const { return m_CookingOptions; }
    void SetCookingOptions(int32_t options);
    float GetSkinWidth() const { return m_SkinWidth; }
    void SetSkinWidth(float width);

    bool UsesSharedMesh() const { return m_UsesSharedMesh; }
    // The mesh the shape's geometry holds; null without a shape.
    void* GetShapeMesh() const;
    const PendingPhysicsMessage& GetPendingMessage() const { return m_PendingMessage; }

    // "OnDidModifyMesh" and "OnDidModifyMeshDelete".
    void OnMeshModified() { m_MeshModified = true; }
    static void InitializeClass();

private:
    // The engine mesh for the current state, its geometry scale and whether it is the shared
    // form; null when there is none (logged only for a mesh that is not readable but would
    // have to be cooked again for the transform's scale).
    void* AcquirePhysicsMesh(physx::PxVec3& scale, bool& shared);
    void Rebuild();
    bool IsGameObjectActive() const;
    void UnlinkAll();

    bool m_Convex = false;
    bool m_UsesSharedMesh = false;
    PPtr<Mesh> m_Mesh;
    InstanceID m_LastMesh = 0;
    MeshUserNode m_MeshUser;
    RigidbodyNonConvexEntry m_RigidbodyLink;
    PendingPhysicsMessage m_PendingMessage;
    bool m_MeshModified = true;
    int32_t m_CookingOptions = 14;
    float m_SkinWidth = 0.01f;
    float m_LastSkinWidth = 0.0f;
    int32_t m_LastCookingOptions = 14;
};

void RegisterClass_MeshCollider();
} // namespace morix
