#pragma once
// Collider (class 56, abstract): the base of every 3D collider. While enabled on a game object
// active in the hierarchy, a collider owns one PhysX shape: on the dynamic actor of the nearest
// active Rigidbody (its own game object first, then the parents), the shape placed relative to
// that body; otherwise on a static actor of its own whose pose follows the transform. The
// concrete classes give the geometry (Create builds it and calls FinalizeCreate).
//
// Filter data of every shape (simulation and query): word0 = layer | report request << 8,
// words 1 and 3 the collider's address (low, high), simulation word2 = actor kind (1 static,
// 2 dynamic) | collision-detection mode bits (4 or 12) | 16 with collisions switched off. The
// shape's user data is the collider, a body's actor's is the Rigidbody, the static actor's null.
//
// Stored form: the Component fields, "m_Material" only when SupportsMaterial, "m_IsTrigger"
// only when SupportsIsTrigger, "m_Enabled" (meta 0x101), aligned; version 1.
//
// Main thread; the filter shader reads ColliderFromFilterWords and IsIgnoringCollision on the
// step's workers while the ignore lists cannot change.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Modules/Physics/Records/ColliderFilterWords.h"
#include "Modules/Physics/Records/CollisionDetectionMode.h"
#include "PlatformLayers/PhysicsEngine/Actors/PhysicsEngineActors.h"

namespace morix
{
class PhysicMaterial;
class Rigidbody;
struct Ray;
struct RaycastHit;

class Collider : public Component
{
public:
    explicit Collider(MemoryLabel label);
    ~Collider() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CleanupBeforeDestroy() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void SupportedMessagesDidChange(uint32_t mask) override;
    void Deactivate(DeactivateOperation reason) override;
    // An inactive collider's registration ends with its game object too.
    void WillDestroyComponent() override;
    bool HasEnabledState() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    // Registers on the first change; disabling drops the collider's pairs; then the shape is
    // removed and made again when enabled and active.
    void SetEnabled(bool value) override;

    // The operations the concrete classes override, in this order.
    virtual bool SupportsMaterial() const { return true; }
    virtual bool SupportsIsTrigger() const { return true; }
    // Stores the flag; with a shape, rewrites its flags by the trigger rule and updates the mass.
    virtual void SetIsTrigger(bool trigger);
    virtual bool GetIsTrigger() const { return m_IsTrigger; }
    // The Rigidbody whose actor holds the shape; null without a shape or on a static actor.
    virtual Rigidbody* GetAttachedRigidbody() const;
    // World bounds of the shape (after the automatic transform sync); without a shape a box of
    // zero extents at the transform's position.
    virtual AABB GetBounds();
    // Builds the geometry and calls FinalizeCreate.
    virtual void Create(const Rigidbody* ignoredRigidbody) = 0;
    // Removes the shape (and the own static actor).
    virtual void Cleanup();
    // With a shape: Cleanup and Create.
    virtual void Recreate();
    // Without a shape, active and enabled: Create.
    virtual void CreateIfNeeded();
    // With a shape whose body is not the one found now: Recreate.
    virtual void ReattachIfRigidbodyChanged();
    virtual void ScaleChanged() {}
    virtual void TransformChanged(bool forceMassUpdate) { (void)forceMassUpdate; }
    // The transform's world rotation and position (the primitives add their centre and axis).
    virtual Matrix4x4f GetWorldMatrixNoScale(const Transform& transform) const;
    // Sets the own static actor's global pose from the world matrix without scale.
    virtual void UpdateStaticActorPose();

    // The nearest active Rigidbody other than the ignored one: the own game object first,
    // then the parents; null when none.
    Rigidbody* FindAttachedRigidbody(const Rigidbody* ignoredRigidbody) const;
    void CreateIfActiveAndEnabled(const Rigidbody* ignoredRigidbody);
    bool IsActiveAndEnabled() const;

    InstanceID GetMaterial() const { return m_Material.GetInstanceID(); }
    // Stores and applies the material (after an error for classes without materials).
    void SetMaterial(InstanceID material);
    // The PhysX material of the referenced PhysicMaterial, or null.
    physx::PxMaterial* GetPhysicsMaterial() const;

    float GetContactOffset() const { return m_ContactOffset; }
    // With a shape only: a value above 0 is stored and applied, others are refused.
    void SetContactOffset(float offset);

    // One side of the ignore pair; IsIgnoringCollision is a binary search of the sorted list.
    void IgnoreCollision(Collider& other, bool ignore);
    bool IsIgnoringCollision(const Collider& other) const;
    const dynamic_array<Collider*>& GetIgnoredColliders() const { return m_IgnoredColliders; }

    // The point of the bounds nearest to the position and its squared distance.
    void ClosestPointOnBounds(const Vector3f& position, Vector3f& point, float& squaredDistance);
    // The first hit of the ray within the distance; false from inside the shape.
    bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance);

    // Rewrite of the simulation filter data's word2 bits of an existing shape.
    void SetCollisionsDisabled(bool disabled);
    void SetCollisionDetectionMode(CollisionDetectionMode mode);
    // Both filter data with the game object's current layer; nothing without a shape.
    void UpdateLayerFilterData();
    // Asks the body of the shape's actor to recompute its mass properties.
    void UpdateRigidbodyMass();

    physx::PxShape* GetShape() const { return m_Shape; }
    bool IsRegistered() const { return m_Registered; }

    static Collider* ColliderFromFilterWords(uint32_t word1, uint32_t word3);
    // The collider's world matrix without scale relative to the transform; false (after an
    // error naming the hierarchy path) when the matrix is not finite.
    bool GetRelativeToRigidbodyMatrix(const Transform& rigidbodyTransform, Matrix4x4f& out) const;

    static void InitializeClass();
    static void CleanupClass();

protected:
    // The stored enabled flag, for classes that write their own stored form.
    bool& EnabledFlag() { return m_Enabled; }
    // A shape another engine object owns (a character controller's): the collider names it but
    // never releases it; null forgets it.
    void SetForeignShape(physx::PxShape* shape) { m_Shape = shape; }
    // Attaches the geometry to the body's actor or to a new static actor.
    void FinalizeCreate(const physx::PxGeometry& geometry, const Rigidbody* ignoredRigidbody);
    // Local pose from the matrix; wakes a non-kinematic dynamic actor in a scene.
    static void SetShapeLocalPose(physx::PxShape& shape, physx::PxRigidActor& actor, const Matrix4x4f& matrix);
    // The shape pose rule of the primitives: relative to the body, or the static actor's pose.
    void PrimitiveTransformChanged(bool forceMassUpdate);
    // The world pose of a shape: its actor's pose times its local pose.
    static physx::PxTransform GetShapeWorldPose(const physx::PxShape& shape);
    // The scale of the transform's world matrix (its lossy scale).
    Vector3f GetColliderWorldScale() const;

private:
    void CreateShape(const physx::PxGeometry& geometry, physx::PxRigidActor& actor, CollisionDetectionMode collisionDetectionMode,
                     bool collisionsDisabled);
    uint32_t ComputeReportRequest(uint32_t mask) const;
    physx::PxShapeFlags ComputeShapeFlags(physx::PxShapeFlags flags, const physx::PxRigidActor& actor,
                                          physx::PxGeometryType::Enum type) const;
    void SyncTransformsIfAutoSync();
    void Register();
    void Unregister();

    PPtr<PhysicMaterial> m_Material;
    physx::PxShape* m_Shape = nullptr;
    bool m_IsTrigger = false;
    bool m_Enabled = true;
    dynamic_array<Collider*> m_IgnoredColliders;
    // The colliders whose lists hold this one: the lists are one-sided, and a destroyed
    // collider must leave every list it is in.
    dynamic_array<Collider*> m_IgnoredBy;
    float m_ContactOffset = 0.0f;
    bool m_Registered = false;
};

void RegisterClass_Collider();
} // namespace morix
