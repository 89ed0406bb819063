#pragma once
// Collider2D (class 53, abstract): the base of every 2D collider. A collider owns the solver
// fixtures that stand for its shape and puts them on the body of its own Rigidbody2D, else of
// the nearest ancestor's on an active game object, else on the world's ground body (vertices
// then in world space). The base holds the common stored settings, the fixture list and the
// rules of creation, destruction and refresh; a concrete shape answers whether it can be
// composited, which solver shapes it makes for a shape matrix, and which integer paths it
// hands to a composite.
//
// Fixtures are made and destroyed without a mass reset each; the body's mass data is reset
// once per batch. Density applies only on a dynamic body with automatic mass (elsewhere the
// fixtures get 1); friction and bounciness come from the collider's material, else its
// body's, else the settings' default, else 0.4 and 0.
//
// Stored form (no version), after Behaviour's: m_Density, m_Material, m_IsTrigger,
// m_UsedByEffector, m_UsedByComposite, align, m_Offset.
//
// Main thread; never inside a solver step.

#include <cmath>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Modules/Physics2D/Bodies/IntPaths.h"

namespace morix
{
class b2Body;
class b2Fixture;
class b2Shape;
class CompositeCollider2D;
class Effector2D;
class Rigidbody2D;
struct QueryFilter2D;
struct RaycastHit2D;

// Why fixtures go.
enum ColliderDestroyMode2D : int32_t
{
    kColliderDestroyRebuild = 0,
    kColliderDestroyDeactivation = 1,
    kColliderDestroyDisabling = 2,
    kColliderDestroyReattachment = 3,
};

enum ColliderErrorState2D : int32_t
{
    kColliderErrorNone = 0,
    kColliderErrorNoShapes = 1,
    kColliderErrorRemovedShapes = 2,
};

// How a shape feeds a composite collider.
enum CompositeCapability2D : int32_t
{
    kCompositeCapabilityNone = 0,
    kCompositeCapabilityShapes = 1,
    kCompositeCapabilityPaths = 2,
};

class Collider2D : public Behaviour
{
public:
    static constexpr float kMaximumDensity = 1000000.0f;
    static constexpr float kDefaultFriction = 0.4f;
    static constexpr float kDefaultBounciness = 0.0f;

    explicit Collider2D(MemoryLabel label);
    ~Collider2D() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void Deactivate(DeactivateOperation reason) override;
    void SetEnabled(bool value) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // Registers the "OnLayersChanged" handler: the fixtures are refreshed.
    static void InitializeClass();

    // The base's own operations, in this order.
    virtual void DestroyFixtures(ColliderDestroyMode2D mode, bool sendExitCallbacks);
    virtual void RecreateFixtures(const Rigidbody2D* exclude);
    virtual void SetOffset(const Vector2f& offset);
    // What every shape answers.
    virtual CompositeCapability2D GetCompositeCapability() const = 0;
    // Appends solver shapes made in the world's block allocator, in the body's space; false
    // (normally with the error state set) when none could be made.
    virtual bool PrepareShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& shapeMatrix) = 0;
    // Integer paths in the body's space for a composite; only the polygon shape makes them.
    virtual bool PreparePaths(IntPaths& paths, const Matrix4x4f& shapeMatrix);

    // Builds the fixtures; whether the collider is in place.
    bool CreateFixtures(const Rigidbody2D* exclude);
    // Appends one fixture per shape (the shapes stay the caller's) on the body the collider
    // attaches to, with the collider's density, friction, bounciness and trigger setting; the
    // mass data is reset when asked. The number of fixtures made.
    int AttachShapes(const dynamic_array<b2Shape*>& shapes, bool resetMass);
    // Destroys the fixtures first..last (inclusive, clamped to the list) and closes the gap; the
    // mass data is reset when asked.
    void RemoveShapeRange(int first, int last, bool resetMass);
    // The body and the matrix from collider space to that body's space.
    void FindBodyAndShapeMatrix(b2Body*& body, Matrix4x4f& shapeMatrix, const Rigidbody2D* exclude) const;

    // The owner of the first fixture's body; without fixtures, with searchHierarchy, the first
    // Rigidbody2D of the game object, else of the nearest ancestor.
    Rigidbody2D* GetAttachedRigidbody(bool searchHierarchy) const;
    b2Body* GetAttachedBody() const;
    void ResolveFrictionAndBounciness(float& friction, float& bounciness) const;
    // The first fixture's values, else the resolved ones.
    float GetFriction() const;
    float GetBounciness() const;

    float GetDensity() const { return m_Density; }
    // Only on a dynamic body with automatic mass; elsewhere a warning.
    void SetDensity(float density);
    bool GetIsTrigger() const { return m_IsTrigger; }
    void SetIsTrigger(bool trigger);
    bool GetUsedByEffector() const { return m_UsedByEffector; }
    void SetUsedByEffector(bool used);
    // The first effector of the game object (taken at awakening, replaced by an added one,
    // cleared by any removed one); it decides this collider's contacts while m_UsedByEffector is on.
    Effector2D* GetEffector() const { return m_Effector; }
    // The effector left behind drops its records of this collider.
    void SetEffector(Effector2D* effector);
    // "OnDidAddComponent" / "OnDidRemoveComponent".
    void OnComponentAdded(Component& component);
    void OnComponentRemoved(Component& component);
    bool GetUsedByComposite() const { return m_UsedByComposite; }
    // Refused with an error by a shape that cannot be composited.
    void SetUsedByComposite(bool used);
    const Vector2f& GetOffset() const { return m_Offset; }
    InstanceID GetSharedMaterial() const { return m_Material; }
    void SetSharedMaterial(InstanceID material);
    // The material re-read into the fixtures (the body's material changed).
    void UpdateMaterialProperties();
    // Refilters the fixtures, wakes their body and re-mixes the friction and restitution of
    // the body's contacts.
    void RefreshFixtures();
    // Wakes both bodies of every contact of the collider's body.
    void WakeTouchingBodies();
    // The collider's transform was re-parented: the fixtures move when the body it attaches
    // to changed.
    void OnHierarchyChanged();
    // A rigidbody takes the colliders of its hierarchy.
    void OnRigidbodyAttached(Rigidbody2D* rigidbody);
    // Every fixture's density for that body, without a mass reset.
    void UpdateFixtureDensities(const Rigidbody2D* rigidbody);

    // False for no collider or this one; else whether the world's contact map has the pair
    // touching.
    bool IsTouching(const Collider2D* other) const;
    bool IsTouchingLayers(uint32_t layerMask) const;
    // The filtered forms: false for a null other collider or this one.
    bool IsTouchingFiltered(const Collider2D* other, const QueryFilter2D& filter) const;
    bool IsTouchingAny(const QueryFilter2D& filter) const;
    // A ray from the world point of the offset (this collider ignored, start inside forced) and
    // the cast of every shape of this collider; the number of hits written, at most capacity.
    int Raycast(const Vector2f& direction, const QueryFilter2D& filter, RaycastHit2D* hits, int capacity, float distance) const;
    int Cast(const Vector2f& direction, const QueryFilter2D& filter, bool ignoreSiblingColliders, RaycastHit2D* hits, int capacity,
             float distance) const;

    // World box of the fixtures (centre z at the transform), else the transform's position.
    AABB GetBounds() const;
    bool OverlapPoint(const Vector2f& point) const;

    int GetShapeCount() const { return static_cast<int>(m_Fixtures.size()); }
    const dynamic_array<b2Fixture*>& GetFixtures() const { return m_Fixtures; }
    ColliderErrorState2D GetErrorState() const { return m_ErrorState; }
    const Matrix4x4f& GetShapeMatrix() const { return m_ShapeMatrix; }
    const Vector3f& GetBodyScale() const { return m_BodyScale; }
    // The composite this collider reports to, or null. Held by instance ID, so that a composite
    // destroyed first is never reached through a stale pointer.
    CompositeCollider2D* GetComposite() const;
    // The first CompositeCollider2D on the game object of the rigidbody (by default the
    // attached one, searching the hierarchy), for a shape that can be composited; else null.
    CompositeCollider2D* FindComposite(const Rigidbody2D* rigidbody = nullptr) const;
    // Whether the collider feeds its composite and the composite holds its entry.
    bool IsListedByComposite() const;
    // "OnCompositeColliderAdded" / "OnCompositeColliderRemoved".
    void OnCompositeColliderAdded(CompositeCollider2D& composite);
    void OnCompositeColliderRemoved(CompositeCollider2D& composite);

    // The world went away with the fixtures inside it.
    void ForgetFixtures();
    // Returns a shape's block to the world's allocator.
    static void DestroyShape(b2Shape* shape);

protected:
    void SetErrorState(ColliderErrorState2D state) { m_ErrorState = state; }
    // The offset stored without a rebuild (resets and old stored forms).
    void StoreOffset(const Vector2f& offset) { m_Offset = offset; }
    // Shapes of stored version 1 and older kept the offset as "m_Center"; a non-finite one
    // reads as (0, 0).
    template<class TransferFunction>
    void UpgradeOldCenter(TransferFunction& transfer)
    {
        if (!transfer.IsStoredVersionAtMost(1))
            return;
        Vector2f centre = m_Offset;
        transfer.Transfer(centre, "m_Center", kMetaFlagVectorField);
        if (transfer.DidReadLastField())
            m_Offset = std::isfinite(centre.x) && std::isfinite(centre.y) ? centre : Vector2f(0.0f, 0.0f);
    }

private:
    // The density rule for the body's owner.
    float FixtureDensityFor(const Rigidbody2D* rigidbody) const;
    // The shape matrix and the body scale of a build that succeeded.
    void StoreBuildState(const Matrix4x4f& shapeMatrix, const Rigidbody2D* rigidbody);

    float m_Density = 1.0f;
    InstanceID m_Material = 0;
    bool m_IsTrigger = false;
    bool m_UsedByEffector = false;
    bool m_UsedByComposite = false;
    Vector2f m_Offset;

    dynamic_array<b2Fixture*> m_Fixtures;
    ColliderErrorState2D m_ErrorState = kColliderErrorNone;
    Matrix4x4f m_ShapeMatrix;
    Vector3f m_BodyScale;
    // Set by RecreateFixtures around its destruction: the body whose mass reset waits for the
    // creation (one reset when the fixtures come back on the same body).
    bool m_DeferMassReset = false;
    b2Body* m_DeferredMassBody = nullptr;
    InstanceID m_Composite = 0;
    Effector2D* m_Effector = nullptr;
};

// Class 53, module "Physics2D", abstract. Main thread, before type indices are assigned.
void RegisterClass_Collider2D();
} // namespace morix
