#pragma once
// Physics2DWorld: the one 2D physics world of the process. It owns the solver world and its
// static ground body (joints without a connected body and body-less colliders attach there),
// the rigidbodies sorted into 64 buckets by hierarchy depth (the deepest share the last), the
// interpolation list, and the transform-change systems through which it learns which
// transforms moved.
//
// Lifetime: the object exists from the module's initialise list to its clean-up list
// (CreatePhysics2DModuleWorld, DestroyPhysics2DModuleWorld; it is then what the module
// interface answers through); the solver world inside it from InitializePhysics2DWorld
// (Physics2DSettings' class initialisation, with zero gravity until the settings load) to
// CleanupPhysics2DWorld, recreated by ResetWorldIfEmpty after a scene load left it empty.
//
// One step (StepSimulation): changed transforms go into the bodies, interpolation poses are
// saved, the solver steps with the settings' iterations, poses are written back parents first
// and the world's own writes are cleared from the change systems so they are not read back;
// then the effectors act, overloaded joints break and the contact messages go out.
// A world holding nothing but its empty ground body does not step.
//
// Threads: main thread, except the read-only ray query of the module interface, which flare
// occlusion jobs run on workers while automatic transform synchronisation is off.

#include <cstdint>

#include "Foundation/Containers/IntHashMap.h"
#include "Foundation/Containers/IntrusiveList.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Contacts/ContactMap.h"
#include "Modules/Physics2D/World/Physics2DWorldComponentHooks.h"

namespace morix
{
class b2Body;
class b2World;
class Collider2D;
class Effector2D;
class Joint2D;
class Physics2DContactFilter;
class Physics2DContactListener;
struct Physics2DModuleInterface;
struct TransformHierarchyHandle;

class Physics2DWorld
{
public:
    static constexpr int kDepthBucketCount = 64;
    // The transform-change systems, in registration order.
    enum TransformSystem : int32_t
    {
        kSystemBodyPosition = 0,
        kSystemBodyRotation = 1,
        kSystemBodyScale = 2,
        kSystemBodyAnimated = 3,
        kSystemCollider = 4,
        kTransformSystemCount = 5,
    };
    enum HierarchySystem : int32_t
    {
        kHierarchySystemRigidbody = 0,
        kHierarchySystemCollider = 1,
        kHierarchySystemCount = 2,
    };

    explicit Physics2DWorld(MemoryLabel label);
    ~Physics2DWorld();
    Physics2DWorld(const Physics2DWorld&) = delete;
    Physics2DWorld& operator=(const Physics2DWorld&) = delete;

    // The solver world, its ground body and the change systems (a system that cannot be
    // registered keeps -1 and is left out).
    void CreateWorld(const Vector2f& gravity);
    // Undoes CreateWorld; the parts that are absent are skipped.
    void DestroyWorld();
    // True without a solver world, or when it holds only the ground body without fixtures
    // and joints.
    bool IsWorldEmpty() const;
    // The scene-unload hook: an empty world is recreated with the settings' gravity.
    static void ResetWorldIfEmpty();

    b2World* GetSolverWorld() const { return m_World; }
    b2Body* GetGroundBody() const { return m_GroundBody; }
    // Stored in the solver world, which wakes the sleeping dynamic bodies of non-zero gravity
    // scale unless the vector is exactly (0, 0).
    void SetGravity(const Vector2f& gravity);

    // The script's step: refused with a warning (false) under automatic simulation, for a
    // negative step and from inside a step; true without stepping for an empty world.
    bool Simulate(float step);
    // One step; always true.
    bool StepSimulation(float step);
    // The fixed step's simulation when the settings ask for it.
    void AutoSimulate();
    // Once per frame after the fixed steps: interpolated and extrapolated rigidbodies.
    void InterpolatePoses();
    // Brings changed transforms into the bodies.
    void SyncTransforms();
    void SyncTransformsIfAuto();

    // Rigidbodies join a bucket when they get a body and leave it when they lose it.
    void AddRigidbody(Rigidbody2D& rigidbody);
    void RemoveRigidbody(Rigidbody2D& rigidbody);
    void AddRigidbodyTransformInterest(Rigidbody2D& rigidbody);
    void RemoveRigidbodyTransformInterest(Rigidbody2D& rigidbody);
    // A collider enters or leaves the update lists: its game object's transform is followed
    // while any of its colliders is in them.
    void AddColliderGameObject(Collider2D& collider);
    void RemoveColliderGameObject(Collider2D& collider);

    // The breakable joints, oldest first: a joint joins as the newest entry (taken out first
    // when already in) while either of its limits is finite.
    void AddJoint(Joint2DListNode& joint);
    void RemoveJoint(Joint2DListNode& joint);
    const IntrusiveList<Joint2DListNode>& GetBreakableJoints() const { return m_BreakableJoints; }
    // After a step of the given length: each breakable joint over a limit breaks.
    void BreakJoints(float step);

    // The effectors that are enabled and active, least recently added first (re-adding moves an
    // effector to the end); each holding records is updated once per step after the write-back.
    void AddEffector(Effector2DListNode& effector);
    void RemoveEffector(Effector2DListNode& effector);
    const IntrusiveList<Effector2DListNode>& GetEffectors() const { return m_Effectors; }
    void UpdateEffectors(float step);

    // The pairs of touching colliders that the contact listener keeps; the contact pass turns
    // their changes into the collision and trigger messages.
    const ContactMap& GetContactMap() const { return m_ContactMap; }
    ContactMap& GetContactMap() { return m_ContactMap; }
    // A pair told to ignore each other never collides; both colliders' fixtures are filtered
    // again. Nothing for a null collider or a collider with itself.
    void IgnoreCollision(Collider2D* a, Collider2D* b, bool ignore);
    bool GetIgnoreCollision(const Collider2D* a, const Collider2D* b) const;
    bool IsIgnoredPair(InstanceID a, InstanceID b) const;
    void RemoveIgnoredPairs(const Collider2D& collider);
    // The collider's pairs freeze in Stay while its fixtures are re-created, so that the
    // rebuild sends neither Exit nor Enter.
    void BeginContactsRebuild(const Collider2D& collider);
    // The collider's pairs go without messages.
    void RemoveContacts(const Collider2D& collider);
    // The contact pass over the collider's pairs (null: all), sending the messages when asked.
    void FlushContacts(const Collider2D* collider, bool send);
    // Sends each event's messages to both colliders and their rigidbodies (each resolved by
    // instance ID before its message), immediate destruction refused meanwhile.
    static void DispatchContactEvents(dynamic_array<ContactEvent2D>& events);

    // The touching tests of the contact map (ContactQueries.h).
    bool IsTouching(const Collider2D* a, const Collider2D* b) const;
    bool IsTouchingLayers(const Collider2D* collider, uint32_t layerMask) const;

    bool IsInStep() const { return m_InStep != 0; }
    double GetLastStepTime() const { return m_LastStepTime; }
    float GetLastStepLength() const { return m_LastStepLength; }
    int32_t GetTransformSystem(TransformSystem system) const { return m_TransformSystems[system]; }
    int32_t GetHierarchySystem(HierarchySystem system) const { return m_HierarchySystems[system]; }
    // The rigidbodies of a bucket in the order they joined it, and of the interpolation list.
    const IntrusiveList<Rigidbody2DListNode>& GetDepthBucket(int depth) const { return m_DepthBuckets[depth]; }
    const IntrusiveList<Rigidbody2DListNode>& GetInterpolationList() const { return m_InterpolationList; }

private:
    bool RefuseStep(float step);
    // The mask of the registered systems among the given ones.
    uint64_t SystemMask(const TransformSystem* systems, int count) const;
    void SyncBodyTransforms();
    // Colliders whose shape matrix or body scale moved by more than 1e-5 rebuild.
    void SyncColliderTransforms();
    void WriteBackPoses(bool rebuildInterpolationList);
    void ClearTransformChanges();
    void SetTransformInterest(Transform& transform, const TransformSystem* systems, int count, bool on);
    static void OnRigidbodyHierarchyChanged(const TransformHierarchyHandle* handles, uint32_t count);
    static void OnColliderHierarchyChanged(const TransformHierarchyHandle* handles, uint32_t count);

    MemoryLabel m_Label;
    b2World* m_World = nullptr;
    ContactMap m_ContactMap;
    IntHashMap<uint64_t, uint8_t> m_IgnoredPairs;
    Physics2DContactListener* m_ContactListener = nullptr;
    Physics2DContactFilter* m_ContactFilter = nullptr;
    b2Body* m_GroundBody = nullptr;
    IntrusiveList<Rigidbody2DListNode> m_DepthBuckets[kDepthBucketCount];
    IntrusiveList<Rigidbody2DListNode> m_InterpolationList;
    IntrusiveList<Joint2DListNode> m_BreakableJoints;
    IntrusiveList<Effector2DListNode> m_Effectors;
    double m_LastStepTime = 0.0;
    float m_LastStepLength = 0.0f;
    uint8_t m_ListsDirty = 1;
    uint8_t m_InStep = 0;
    int32_t m_TransformSystems[kTransformSystemCount];
    int32_t m_HierarchySystems[kHierarchySystemCount];
};

// The module's world object; null outside its lifetime.
Physics2DWorld* GetPhysics2DWorld();

// The module callbacks: the world object (published as the module interface installed below)
// and its destruction (which takes that interface back while it is the published one).
void CreatePhysics2DModuleWorld();
void DestroyPhysics2DModuleWorld();
// The interface record that forwards to the world, which sits above it (Physics2DInterface.h,
// installed from the module's class list); null publishes nothing.
void SetPhysics2DWorldPublishedInterface(const Physics2DModuleInterface* physics);
// The solver world and the two frame positions (46 and 52); undone by the clean-up.
void InitializePhysics2DWorld();
void CleanupPhysics2DWorld();
// The settings reach the world through the record this installs (Physics2DSettingsHooks.h):
// the class start and clean-up above, the scene-unload reset, the gravity and the layer refilter.
void InstallPhysics2DWorldSettingsHooks();
// The colliders, rigidbodies and contacts below reach the world through the record this installs
// (Physics2DWorldHooks.h): its solver world, ground body, contact map and lists.
void InstallPhysics2DWorldHooks();

// The frame callbacks: the fixed step (position 46) and the interpolation after the fixed
// steps (position 52).
void Physics2DFixedUpdate();
void Physics2DPostFixedUpdate();
} // namespace morix
