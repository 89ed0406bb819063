/*
 * Keeps the contact records that effectors act on and decides which colliders an effector lets
 * touch. Two tables of function pointers connect it to the collider and world code. A beginning
 * contact is copied into a record for each side whose collider feeds an effector, and the record
 * stays until the contact ends or the collider is forgotten. Derived effectors read those records
 * in UpdateEffector, which the world table reaches only while there are some. Changes to the mask
 * go through ReapplyEffector, which refreshes the fixtures and wakes the bodies in contact.
 */
#include "Modules/Physics2D/Effectors/Effector2D.h"

#include <algorithm>
#include <functional>

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/Physics2D/Bodies/Collider2D.h"
#include "Modules/Physics2D/Bodies/Collider2DEffectorHooks.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Contacts/Contact.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"
#include "Modules/Physics2D/World/Physics2DWorld.h"

namespace morix
{
namespace
{
// The result is null for a fixture without a collider in its user data; callers have to test it.
Collider2D* ColliderOf(const b2Fixture* fixture) { return static_cast<Collider2D*>(fixture->GetUserData()); }

// The record of one side of a contact; side A when forA.
EffectorContact2D RecordOf(b2Contact* contact, bool forA)
{
    b2Fixture* self = forA ? contact->GetFixtureA() : contact->GetFixtureB();
    b2Fixture* other = forA ? contact->GetFixtureB() : contact->GetFixtureA();
    Collider2D* selfCollider = ColliderOf(self);
    Collider2D* otherCollider = ColliderOf(other);
    EffectorContact2D record;
    // The self collider is used unchecked, so this may be called only for a side on which
    // FedEffector found an effector. The other side may lack a collider and then gives its
    // fixture's body.
    record.selfBody = selfCollider->GetAttachedBody();
    record.selfCollider = selfCollider;
    record.selfFixture = self;
    record.selfChild = forA ? contact->GetChildIndexA() : contact->GetChildIndexB();
    record.otherBody = otherCollider != nullptr ? otherCollider->GetAttachedBody() : other->GetBody();
    record.otherCollider = otherCollider;
    record.otherFixture = other;
    record.otherChild = forA ? contact->GetChildIndexB() : contact->GetChildIndexA();
    record.contact = contact;
    record.selfIsFixtureA = forA;
    return record;
}

// The effector a side's collider feeds, or null.
Effector2D* FedEffector(const b2Fixture* fixture)
{
    // Does not ask whether the effector is enabled; the dispatchers do that themselves.
    const Collider2D* collider = ColliderOf(fixture);
    return collider != nullptr && collider->GetUsedByEffector() ? collider->GetEffector() : nullptr;
}

// One side's verdict on the other. A collider not used by an effector allows everything, while one
// marked as used but without an effector allows nothing.
bool MaskAllows(const Collider2D& self, const Collider2D& other)
{
    if (!self.GetUsedByEffector())
        return true;
    const Effector2D* effector = self.GetEffector();
    if (effector == nullptr)
        return false;
    if (!effector->GetUseColliderMask())
        return true;
    // Reached only with the mask in use; such an effector then refuses every collider, whatever
    // its layer.
    if (effector->RejectsMaskedContacts())
        return false;
    // The remainder keeps the shift below 32, the width of the mask. Layer 3 tests bit value 8; a
    // collider without a GameObject counts as layer 0.
    const uint32_t layer = other.GetGameObjectPtr() != nullptr ? other.GetGameObject().GetLayer() % 32u : 0u;
    return (effector->GetColliderMask() & (1u << layer)) != 0;
}

const TypeRecord* EffectorTypeRecord() { return Effector2D::GetStaticTypeRecord(); }
Effector2D* EffectorOf(Object& object) { return static_cast<Effector2D*>(&object); }
void ForgetEffectorCollider(Effector2D& effector, const Collider2D& collider) { effector.ForgetCollider(collider); }
// Installed by address, so it needs static lifetime, as does the world table below.
constexpr Collider2DEffectorHooks kColliderHooks = {&EffectorTypeRecord, &EffectorOf, &ForgetEffectorCollider};
} // namespace

void InstallEffector2DColliderHooks() { SetCollider2DEffectorHooks(&kColliderHooks); }

namespace
{
// An effector of the world's list acts while it holds records.
void UpdateListedEffector(Effector2D& effector, float step)
{
    if (!effector.GetContacts().empty())
        effector.UpdateEffector(step);
}

constexpr Physics2DWorldEffectorHooks kEffectorWorldHooks = {&Effector2D::UsesColliderMask,     &Effector2D::ShouldCollide,
                                                             &Effector2D::DispatchContactBegin, &Effector2D::DispatchContactEnd,
                                                             &Effector2D::DispatchPreSolve,     &UpdateListedEffector};
} // namespace

void InstallEffector2DWorldHooks() { SetPhysics2DWorldEffectorHooks(&kEffectorWorldHooks); }

float ClampEffector2DValue(float value, float low, float high)
{
    // NaN fails both comparisons below and would pass through unclamped, so it becomes 0 first.
    if (value != value)
        value = 0.0f;
    return value < low ? low : (value > high ? high : value);
}

MORIX_IMPLEMENT_TYPE_RECORD(Effector2D);

// The node points back at its effector, so the world's list leads from a node to the object to
// update.
Effector2D::Effector2D(MemoryLabel label) : Behaviour(label), m_Contacts(kMemPhysics2D) { m_ListNode.effector = this; }

Effector2D::~Effector2D() { m_ListNode.RemoveFromList(); }

// The colliders keep no pointer to an effector that goes away.
void Effector2D::CleanupBeforeDestroy()
{
    // Off the world's list first, so that no update reaches an effector being taken apart.
    // Clearing the colliders' pointers then keeps a later DispatchContactEnd from following one to
    // a dead object. Colliders that feed another effector on the same GameObject keep theirs.
    m_ListNode.RemoveFromList();
    if (GameObject* gameObject = GetGameObjectPtr())
        for (int index = 0; index < gameObject->GetComponentCount(); ++index)
        {
            Component* component = gameObject->GetComponentPtrAtIndex(index);
            if (component != nullptr && component->IsDerivedFrom(Collider2D::GetStaticTypeRecord()) &&
                static_cast<Collider2D*>(component)->GetEffector() == this)
                static_cast<Collider2D*>(component)->SetEffector(nullptr);
        }
    m_Contacts.clear();
    Behaviour::CleanupBeforeDestroy();
}

void Effector2D::Reset()
{
    Behaviour::Reset();
    m_UseColliderMask = true;
    m_ColliderMask = BitField(0xFFFFFFFFu);
}

void Effector2D::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Behaviour::AwakeFromLoad(awakeMode);
    const int32_t mode = static_cast<int32_t>(awakeMode);
    // Reapplies for mode 0 and for modes carrying the clone or animated write flag; other modes
    // leave the fixtures as they are.
    if (mode == 0 || (mode & (kAwakeModeClone | kAwakeModeAnimatedWrite)) != 0)
        ReapplyEffector();
}

void Effector2D::AddToManager()
{
    // An effector that keeps no records is not listed for updates; it still receives the begin and
    // pre-solve callbacks.
    if (!TracksContacts())
        return;
    if (Physics2DWorld* world = GetPhysics2DWorld())
        world->AddEffector(m_ListNode);
}

void Effector2D::RemoveFromManager()
{
    if (!TracksContacts())
        return;
    if (Physics2DWorld* world = GetPhysics2DWorld())
        world->RemoveEffector(m_ListNode);
}

void Effector2D::SetUseColliderMask(bool use)
{
    m_UseColliderMask = use;
    ReapplyEffector();
}

void Effector2D::SetColliderMask(uint32_t mask)
{
    m_ColliderMask = BitField(mask);
    ReapplyEffector();
}

// Appends the GameObject's enabled colliders that are marked for effector use and have at least
// one shape; entries already in the list stay.
void Effector2D::CollectEffectorColliders(dynamic_array<Collider2D*>& colliders) const
{
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    for (int index = 0; index < gameObject->GetComponentCount(); ++index)
    {
        Component* component = gameObject->GetComponentPtrAtIndex(index);
        if (component == nullptr || !component->IsDerivedFrom(Collider2D::GetStaticTypeRecord()))
            continue;
        Collider2D* collider = static_cast<Collider2D*>(component);
        if (collider->GetUsedByEffector() && collider->GetEnabled() && collider->GetShapeCount() > 0)
            colliders.push_back(collider);
    }
}

// Does nothing while the effector is disabled or has no usable collider; in the latter case no
// body is woken either.
void Effector2D::ReapplyEffector()
{
    if (!GetEnabled())
        return;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    CollectEffectorColliders(colliders);
    if (colliders.empty())
        return;
    for (Collider2D* collider : colliders)
        collider->RefreshFixtures();
    WakeContactBodies();
}

void Effector2D::ForgetCollider(const Collider2D& collider)
{
    for (size_t index = 0; index < m_Contacts.size();)
    {
        // A collider can have several records, so the whole list is searched. The last record
        // fills the gap and index stays put to test it: forgetting A in A, B, A leaves B. This
        // breaks the sorted order, which SortContactsByBody restores.
        if (m_Contacts[index].selfCollider == &collider)
        {
            m_Contacts[index] = m_Contacts.back();
            m_Contacts.pop_back();
        }
        else
            ++index;
    }
}

// Looks at both sides, so a contact between two effectors' colliders is recorded by each.
void Effector2D::DispatchContactBegin(b2Contact* contact)
{
    for (int side = 0; side < 2; ++side)
    {
        const bool forA = side == 0;
        Effector2D* effector = FedEffector(forA ? contact->GetFixtureA() : contact->GetFixtureB());
        if (effector == nullptr)
            continue;
        const EffectorContact2D record = RecordOf(contact, forA);
        // Recorded even while disabled, so that an effector enabled later already knows what
        // touches it; only the callback depends on being enabled.
        if (effector->TracksContacts())
            effector->m_Contacts.push_back(record);
        if (effector->GetEnabled())
            effector->OnContactBegin(record);
    }
}

void Effector2D::DispatchContactEnd(b2Contact* contact)
{
    for (int side = 0; side < 2; ++side)
    {
        const Collider2D* collider = ColliderOf(side == 0 ? contact->GetFixtureA() : contact->GetFixtureB());
        // Asks the collider directly instead of FedEffector: its use by the effector may have been
        // switched off since the contact began, and a record left behind would keep pointing at an
        // ended contact.
        Effector2D* effector = collider != nullptr ? collider->GetEffector() : nullptr;
        if (effector == nullptr)
            continue;
        dynamic_array<EffectorContact2D>& records = effector->m_Contacts;
        // Removes one record per side. When both sides feed the same effector, the begin stored
        // two records and the second pass removes the other.
        for (size_t index = 0; index < records.size(); ++index)
            if (records[index].contact == contact)
            {
                records[index] = records.back();
                records.pop_back();
                break;
            }
    }
}

void Effector2D::DispatchPreSolve(b2Contact* contact)
{
    for (int side = 0; side < 2; ++side)
    {
        const bool forA = side == 0;
        Effector2D* effector = FedEffector(forA ? contact->GetFixtureA() : contact->GetFixtureB());
        // Builds a fresh record instead of searching the list, so it also works for effectors that
        // keep none.
        if (effector != nullptr && effector->GetEnabled())
            effector->OnContactPreSolve(RecordOf(contact, forA));
    }
}

bool Effector2D::UsesColliderMask(const Collider2D& collider)
{
    const Effector2D* effector = collider.GetUsedByEffector() ? collider.GetEffector() : nullptr;
    return effector != nullptr && effector->GetUseColliderMask();
}

bool Effector2D::ShouldCollide(const Collider2D& a, const Collider2D& b)
{
    if (!a.GetEnabled() || !b.GetEnabled())
        return false;
    // Both sides must agree, which makes the answer the same for either order of a and b.
    return MaskAllows(a, b) && MaskAllows(b, a);
}

void Effector2D::SortContactsByBody()
{
    // Groups by body and, within a body, by fixture. std::less gives unrelated pointers a total
    // order, which the plain operator does not promise. The order follows addresses, so only the
    // grouping may be relied on.
    const auto before = [](const EffectorContact2D& x, const EffectorContact2D& y) {
        if (x.otherBody != y.otherBody)
            return std::less<const b2Body*>()(x.otherBody, y.otherBody);
        return std::less<const b2Fixture*>()(x.otherFixture, y.otherFixture);
    };
    // The records keep last step's order until a contact begins or ends.
    if (!std::is_sorted(m_Contacts.begin(), m_Contacts.end(), before))
        std::sort(m_Contacts.begin(), m_Contacts.end(), before);
}

// Needs sorted records and first below their count. Returns one past the group: for bodies P, P, Q
// it gives 2 from 0 and 3 from 2.
size_t Effector2D::FindContactGroupEnd(size_t first) const
{
    size_t end = first + 1;
    while (end < m_Contacts.size() && m_Contacts[end].otherBody == m_Contacts[first].otherBody)
        ++end;
    return end;
}

// Static bodies are set to sleep, not woken.
void Effector2D::WakeBody(b2Body& body)
{
    if (body.GetType() != b2_staticBody)
        body.SetAwake(true);
    else
        body.SetAwake(false);
}

void Effector2D::WakeContactBodies()
{
    for (const EffectorContact2D& record : m_Contacts)
        if (record.otherBody != nullptr)
            WakeBody(*record.otherBody);
}

// Each call advances the generator, so an update that wants one value for all its bodies must call
// this once and keep the result.
float Effector2D::DrawVariation() { return m_Random.GetFloat(); }

void Effector2D::ApplyBodyDrag(b2Body& body, float drag, float angularDrag, float step)
{
    if (body.GetType() != b2_dynamicBody)
        return;
    if (drag > 0.0f)
    {
        // Dividing by 1 + drag * step slows the body without ever reversing it, however large the
        // drag. Drag 5 with step 0.02 divides by 1.1, so a speed of 11 becomes 10.
        const float divisor = 1.0f + drag * step;
        const b2Vec2& velocity = body.GetLinearVelocity();
        body.SetLinearVelocity(b2Vec2(velocity.x / divisor, velocity.y / divisor));
    }
    if (angularDrag > 0.0f && !body.IsFixedRotation())
        body.SetAngularVelocity(body.GetAngularVelocity() / (1.0f + angularDrag * step));
}

template<class TransferFunction>
void Effector2D::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    if constexpr (!kIsReferenceRemapKind<TransferFunction>)
    {
        // The flag is followed by an alignment step so that the mask starts on an aligned
        // position; leaving it out would shift the stored layout.
        transfer.Transfer(m_UseColliderMask, "m_UseColliderMask");
        transfer.Align();
        transfer.Transfer(m_ColliderMask, "m_ColliderMask");
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(Effector2D);

void RegisterClass_Effector2D()
{
    RegisterClass<Effector2D>(
        {.className = "Effector2D", .module = "Physics2D", .classID = 248, .base = &Behaviour::s_TypeRecord, .flags = kClassAbstract});
}
} // namespace morix
