#pragma once
// Effector2D (class 248, abstract): the base of the effector components. An effector owns no
// shape: it acts through the colliders of its own game object that are marked used by an
// effector and name it as their effector. For every kind the base keeps the records of the
// contacts touching those colliders (one record per contact and effector side), answers the
// contact filter's collider-mask test in place of the layer matrix, and defines the hooks the
// world calls: at contact begin, at pre-solve and once per step (UpdateEffector).
//
// Records hold raw solver pointers. They stay valid because every touching contact reports its
// end before the solver frees it, and because a collider whose effector changes has its records
// dropped by the effector it leaves (so no effector keeps a record that a later end cannot find).
//
// Stored form, after Behaviour's: m_UseColliderMask, align, m_ColliderMask (BitField).
//
// Main thread: the dispatch operations run inside the solver step.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/IntrusiveList.h"
#include "Foundation/Math/Random.h"
#include "Foundation/Utilities/BitField.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Modules/Physics2D/World/Physics2DWorldComponentHooks.h"

namespace morix
{
class b2Body;
class b2Contact;
class b2Fixture;
class Collider2D;
class Effector2D;

// One tracked contact seen from one effector collider ("self") toward the collider it touches.
struct EffectorContact2D
{
    b2Body* selfBody = nullptr;
    Collider2D* selfCollider = nullptr;
    b2Fixture* selfFixture = nullptr;
    int32_t selfChild = 0;
    b2Body* otherBody = nullptr;
    Collider2D* otherCollider = nullptr;
    b2Fixture* otherFixture = nullptr;
    int32_t otherChild = 0;
    b2Contact* contact = nullptr;
    // The solver's contact normal then points from self to other.
    bool selfIsFixtureA = false;
};

class Effector2D : public Behaviour
{
public:
    explicit Effector2D(MemoryLabel label);
    ~Effector2D() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CleanupBeforeDestroy() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // The kinds' hooks.
    virtual void OnContactBegin(const EffectorContact2D& contact) = 0;
    virtual void OnContactPreSolve(const EffectorContact2D& contact) = 0;
    virtual void UpdateEffector(float step) = 0;
    virtual bool TracksContacts() const = 0;
    virtual bool RejectsMaskedContacts() const { return false; }
    virtual bool GetRequiresCollider() const { return true; }
    virtual bool GetDesignedForTrigger() const = 0;
    virtual bool GetDesignedForNonTrigger() const = 0;
    // After a settings change or an awakening: the colliders are filtered again and the
    // touching bodies woken.
    virtual void ReapplyEffector();

    bool GetUseColliderMask() const { return m_UseColliderMask; }
    void SetUseColliderMask(bool use);
    uint32_t GetColliderMask() const { return m_ColliderMask.m_Bits; }
    void SetColliderMask(uint32_t mask);

    const dynamic_array<EffectorContact2D>& GetContacts() const { return m_Contacts; }
    Effector2DListNode& GetListNode() { return m_ListNode; }
    // Drops every record whose self collider is the given one (the collider now feeds another
    // effector, or none).
    void ForgetCollider(const Collider2D& collider);

    // The world's calls from its contact listener and filter.
    static void DispatchContactBegin(b2Contact* contact);
    static void DispatchContactEnd(b2Contact* contact);
    static void DispatchPreSolve(b2Contact* contact);
    // The collider-mask test of two colliders, at least one of which feeds an effector that uses
    // its mask.
    static bool ShouldCollide(const Collider2D& a, const Collider2D& b);
    // Whether the collider's effector decides its contacts in place of the layer matrix.
    static bool UsesColliderMask(const Collider2D& collider);

protected:
    // The rules the kinds share.
    // Sorts the records by other body, then other fixture, so that each body's records form a run.
    void SortContactsByBody();
    // The index past the run of records that share first's other body.
    size_t FindContactGroupEnd(size_t first) const;
    // The wake rule applied to every record's other body.
    void WakeContactBodies();
    // One variation draw in [0, 1].
    float DrawVariation();
    // Linear and angular drag of a dynamic body over one step.
    static void ApplyBodyDrag(b2Body& body, float drag, float angularDrag, float step);
    // The wake rule: a non-static body wakes; a static one is put at rest.
    static void WakeBody(b2Body& body);
    // The colliders of the game object that feed effectors, enabled and with fixtures.
    void CollectEffectorColliders(dynamic_array<Collider2D*>& colliders) const;

    dynamic_array<EffectorContact2D> m_Contacts;
    XorshiftRandom m_Random;

private:
    bool m_UseColliderMask = true;
    BitField m_ColliderMask = BitField(0xFFFFFFFFu);
    Effector2DListNode m_ListNode;
};

// The kinds' clamp of stored and set values; not a number counts as 0.
float ClampEffector2DValue(float value, float low, float high);
// The kinds' ranges: most values within plus or minus kEffector2DValueLimit, angles within
// plus or minus kEffector2DAngleLimit degrees.
inline constexpr float kEffector2DValueLimit = 1000000.0f;
inline constexpr float kEffector2DAngleLimit = 359.9999f;
// Degrees to radians as the effectors convert.
inline constexpr float kEffector2DDegreesToRadians = 0.017453292f;

// The colliders find their effector and tell it they left through the record this installs
// (Collider2DEffectorHooks.h).
void InstallEffector2DColliderHooks();
// The world above reaches the effectors through the record this installs
// (Physics2DWorldComponentHooks.h): the contact filter's tests, the contact events, the step.
void InstallEffector2DWorldHooks();

// Class 248, module "Physics2D", abstract. Main thread, before type indices are assigned.
void RegisterClass_Effector2D();
} // namespace morix
