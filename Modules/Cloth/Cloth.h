#pragma once
// Cloth (class 183): the mesh of the SkinnedMeshRenderer on the same game object as a particle
// cloth of the physics engine. The renderer keeps skinning the mesh; each frame the skinned
// positions and normals become motion and separation constraints (a particle stays within
// maxDistance of its skinned place and outside a sphere behind it), the cloth scene steps on a
// worker (ClothModule.h) and the particles go back into the renderer's vertex buffer.
//
// Particles are the mesh's vertices welded by position, in the root's frame (the renderer's
// root bone, or its own transform) with the root's world scale applied. A particle is fixed
// when its maxDistance is 0 or less at set-up; later coefficients change the radii only.
//
// Stored form (no version): the Behaviour fields, then m_StretchingStiffness,
// m_BendingStiffness, m_UseTethers, m_UseGravity (aligned), m_Damping, m_ExternalAcceleration,
// m_RandomAcceleration, m_WorldVelocityScale, m_WorldAccelerationScale, m_Friction,
// m_CollisionMassScale, m_UseContinuousCollision (aligned), m_SolverFrequency (meta
// 0x800000), m_SleepThreshold, m_Coefficients (meta 1, aligned twice), m_CapsuleColliders,
// m_SphereColliders, m_SelfCollisionDistance and m_SelfCollisionStiffness (meta 0x800000),
// m_SelfAndInterCollisionIndices, m_VirtualParticleWeights, m_VirtualParticleIndices; every
// vector aligned.
//
// Threads: main thread, except SetSkinnedConstraints and ReadBackParticles, which run on the
// thread that skins the renderer (the cloth job between frame slots 77 and 94). Every
// main-thread entry that touches the engine cloth or the arrays the job reads first waits for
// a running cloth job.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/TransferPair.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/SceneContent/GameObjects/BehaviourUpdateList.h"

namespace physx
{
class PxCloth;
class PxScene;
} // namespace physx

namespace morix
{
class CapsuleCollider;
class Mesh;
class SkinnedMeshRenderer;
class SphereCollider;
class Transform;

// The constraint radii of one particle.
struct ClothConstrainCoefficients
{
    float maxDistance = 3.4028235e38f;
    float collisionSphereDistance = 3.4028235e38f;
    static const char* GetTypeString() { return "ClothConstrainCoefficients"; }
    static constexpr size_t kMinimumStoredBytes = 8;
    static constexpr bool kTriviallyRelocatable = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(maxDistance, "maxDistance");
        transfer.Transfer(collisionSphereDistance, "collisionSphereDistance");
    }
};

using ClothSphereColliderPair = TransferPair<PPtr<SphereCollider>, PPtr<SphereCollider>>;

class Cloth final : public Behaviour
{
public:
    static constexpr int32_t kClassID = 183;
    static constexpr float kUnconstrained = 3.4028235e38f;

    explicit Cloth(MemoryLabel label);
    ~Cloth() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void SetEnabled(bool value) override;
    void Deactivate(DeactivateOperation reason) override;
    void WillDestroyComponent() override;
    void LateUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Settings: each stores the clamped value and, with an engine cloth, applies it.
    float GetBendingStiffness() const { return m_BendingStiffness; }
    void SetBendingStiffness(float value);
    float GetStretchingStiffness() const { return m_StretchingStiffness; }
    void SetStretchingStiffness(float value);
    bool GetUseTethers() const { return m_UseTethers != 0; }
    void SetUseTethers(bool value);
    bool GetUseGravity() const { return m_UseGravity != 0; }
    void SetUseGravity(bool value);
    float GetDamping() const { return m_Damping; }
    void SetDamping(float value);
    const Vector3f& GetExternalAcceleration() const { return m_ExternalAcceleration; }
    void SetExternalAcceleration(const Vector3f& value);
    const Vector3f& GetRandomAcceleration() const { return m_RandomAcceleration; }
    void SetRandomAcceleration(const Vector3f& value);
    float GetWorldVelocityScale() const { return m_WorldVelocityScale; }
    void SetWorldVelocityScale(float value);
    float GetWorldAccelerationScale() const { return m_WorldAccelerationScale; }
    void SetWorldAccelerationScale(float value);
    float GetFriction() const { return m_Friction; }
    void SetFriction(float value);
    float GetCollisionMassScale() const { return m_CollisionMassScale; }
    void SetCollisionMassScale(float value);
    bool GetUseContinuousCollision() const { return m_UseContinuousCollision != 0; }
    void SetUseContinuousCollision(bool value);
    float GetSolverFrequency() const { return m_SolverFrequency; }
    void SetSolverFrequency(float value);
    float GetStiffnessFrequency() const { return m_StiffnessFrequency; }
    void SetStiffnessFrequency(float value);
    float GetSleepThreshold() const { return m_SleepThreshold; }
    void SetSleepThreshold(float value);
    float GetSelfCollisionDistance() const { return m_SelfCollisionDistance; }
    void SetSelfCollisionDistance(float value);
    float GetSelfCollisionStiffness() const { return m_SelfCollisionStiffness; }
    void SetSelfCollisionStiffness(float value);
    bool GetUseVirtualParticles() const { return m_UseVirtualParticles; }
    void SetUseVirtualParticles(bool value);

    // The stored arrays; after changing one, call the matching apply step.
    const dynamic_array<ClothConstrainCoefficients>& GetCoefficients() const { return m_Coefficients; }
    // False (nothing changed) when the count differs from the stored one.
    bool SetCoefficients(const ClothConstrainCoefficients* coefficients, size_t count);
    const dynamic_array<PPtr<CapsuleCollider>>& GetCapsuleColliders() const { return m_CapsuleColliders; }
    void SetCapsuleColliders(const InstanceID* ids, size_t count);
    const dynamic_array<ClothSphereColliderPair>& GetSphereColliders() const { return m_SphereColliders; }
    void SetSphereColliders(const InstanceID* pairs, size_t pairCount);
    const dynamic_array<uint32_t>& GetSelfAndInterCollisionIndices() const { return m_SelfAndInterCollisionIndices; }
    // Copies over the first entries, growing the array (new entries 0), never shrinking it.
    void OverwriteSelfAndInterCollisionIndices(const uint32_t* indices, size_t count);
    const dynamic_array<uint32_t>& GetVirtualParticleIndices() const { return m_VirtualParticleIndices; }
    void OverwriteVirtualParticleIndices(const uint32_t* indices, size_t count);
    const dynamic_array<Vector3f>& GetVirtualParticleWeights() const { return m_VirtualParticleWeights; }
    void OverwriteVirtualParticleWeights(const Vector3f* weights, size_t count);
    void ApplySelfAndInterCollisionIndices();

    const dynamic_array<Vector3f>& GetParticlePositions() const { return m_ParticlePositions; }
    const dynamic_array<Vector3f>& GetParticleNormals() const { return m_ParticleNormals; }
    const Vector3f& GetBoundsCenter() const { return m_BoundsCenter; }
    const Vector3f& GetBoundsExtents() const { return m_BoundsExtents; }
    uint32_t GetParticleCount() const { return m_ParticleCount; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    const dynamic_array<int32_t>& GetVertexToParticle() const { return m_VertexToParticle; }
    const dynamic_array<uint32_t>& GetTriangles() const { return m_Triangles; }
    physx::PxCloth* GetEngineCloth() const { return m_Cloth; }
    bool HasFixedParticles() const { return m_HasFixedParticles; }
    float GetFadeCurrent() const { return m_FadeCurrent; }
    bool GetTeleport() const { return m_Teleport; }
    uint32_t GetDisableCount() const { return m_DisableCount; }
    const dynamic_array<InstanceID>& GetUniqueSpheres() const { return m_UniqueSpheres; }

    void ApplySettings();
    void SetupCloth();
    void ReleaseCloth();
    void SetupColliders();
    void UpdateCollisionSpheres();
    // True when the cloth was rebuilt for the renderer's mesh.
    bool CheckSkinnedMesh(SkinnedMeshRenderer& renderer);
    void ApplyVirtualParticles();
    void SetEnabledFading(bool enabled, float interpolationTime);
    void ClearTransformMotion();
    void SetPaused(bool pause);

    // The skinned vertex stream of the renderer (positions and normals at stride bytes).
    void SetSkinnedConstraints(const void* positions, const void* normals, int32_t stride);
    void ReadBackParticles();
    void ComputeNormals();

    static void InitializeClass();

private:
    SkinnedMeshRenderer* GetRenderer() const;
    Transform* GetRoot(SkinnedMeshRenderer* renderer) const;
    // Whether the renderer's mesh differs from the one the particles were built from.
    bool MeshChanged(SkinnedMeshRenderer& renderer) const;
    void UnlinkRenderer();
    void ReleaseEngineCloth();
    physx::PxScene* AddToClothScene();

    float m_BendingStiffness;
    float m_StretchingStiffness;
    uint8_t m_UseTethers;
    uint8_t m_UseGravity;
    float m_Damping;
    Vector3f m_ExternalAcceleration;
    Vector3f m_RandomAcceleration;
    float m_WorldVelocityScale;
    float m_WorldAccelerationScale;
    float m_Friction;
    float m_CollisionMassScale;
    uint8_t m_UseContinuousCollision;
    bool m_UseVirtualParticles = false;
    Vector3f m_BoundsCenter;
    Vector3f m_BoundsExtents;
    float m_SolverFrequency;
    float m_StiffnessFrequency;
    float m_SleepThreshold;
    dynamic_array<ClothConstrainCoefficients> m_Coefficients{kMemDynamicArray};
    dynamic_array<PPtr<CapsuleCollider>> m_CapsuleColliders{kMemDynamicArray};
    dynamic_array<ClothSphereColliderPair> m_SphereColliders{kMemDynamicArray};
    dynamic_array<InstanceID> m_UniqueSpheres{kMemDynamicArray};
    struct CollisionSphere
    {
        Vector3f centre;
        float radius;
    };
    dynamic_array<CollisionSphere> m_CollisionSpheres{kMemDynamicArray};
    float m_SelfCollisionDistance;
    float m_SelfCollisionStiffness;
    dynamic_array<uint32_t> m_SelfAndInterCollisionIndices{kMemVertexData};
    dynamic_array<Vector3f> m_VirtualParticleWeights{kMemVertexData};
    dynamic_array<uint32_t> m_VirtualParticleIndices{kMemVertexData};
    physx::PxCloth* m_Cloth = nullptr;
    physx::PxScene* m_Scene = nullptr;
    // The renderer that last prepared its skinning for this cloth (main thread, before it hands
    // the vertices over): the skinning thread reads it instead of the game object's components.
    SkinnedMeshRenderer* m_SkinningRenderer = nullptr;
    InstanceID m_BuiltFromMesh = 0;
    uint32_t m_ParticleCount = 0;
    uint32_t m_VertexCount = 0;
    dynamic_array<int32_t> m_VertexToParticle{kMemVertexData};
    dynamic_array<uint32_t> m_Triangles{kMemVertexData};
    dynamic_array<Vector3f> m_ParticlePositions{kMemVertexData};
    dynamic_array<Vector3f> m_ParticleNormals{kMemVertexData};
    uint8_t* m_OutputPositions = nullptr;
    uint8_t* m_OutputNormals = nullptr;
    uint64_t m_OutputStride = 0;
    float m_FadeCurrent = 0.0f;
    float m_FadeTarget = 1.0f;
    float m_FadeTime = 0.1f;
    uint32_t m_DisableCount = 0;
    bool m_PutToSleep = false;
    bool m_Dirty = false;
    bool m_Teleport = true;
    bool m_HasFixedParticles = false;
    Vector3f m_PreviousRootPosition;
    BehaviourListNode m_LateUpdateNode;
};

// Main thread, before type indices are assigned.
void RegisterClass_Cloth();
} // namespace morix
