/*
 * Judges each contact of a platform collider once, when it begins, and writes the verdict into the
 * solver contact as a lasting disable flag or as changed friction and restitution. Since nothing
 * is judged later, a changed setting reaches touching bodies only through ReapplyEffector, which
 * the setters call to destroy the tracked contacts so that new ones begin. The disable flag
 * doubles as shared memory: grouping reads it from a body's other contacts to see whether the body
 * is already passing through.
 */
#include "Modules/Physics2D/Effectors/PlatformEffector2D.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics2D/Bodies/Collider2D.h"
#include "Modules/Physics2D/Solver/Collision/Collision.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Contacts/Contact.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"
#include "Modules/Physics2D/World/Physics2DWorld.h"

namespace morix
{
namespace
{
constexpr float kPlatformEpsilon = 1.1920929e-7f;

// Disabled now and at every pre-solve until the contact ends.
void DisableUntilEnd(b2Contact& contact)
{
    // Box2D enables a contact again on each update, so SetEnabled alone would last a single step.
    // The flag carries the decision further and is what IsKeptDisabled looks for.
    contact.SetEnabled(false);
    contact.m_flags |= b2Contact::e_keepDisabledFlag;
}

bool IsKeptDisabled(const b2Contact& contact) { return (contact.m_flags & b2Contact::e_keepDisabledFlag) != 0; }

float ClampArc(float degrees, float high)
{
    // Not a number, infinity and negative arcs all become 0, which for the surface arc means that
    // no contact is solid while one-way is on.
    if (!std::isfinite(degrees) || degrees < 0.0f)
        return 0.0f;
    return degrees > high ? high : degrees;
}

bool FeedsPlatform(const b2Fixture* fixture, const PlatformEffector2D* platform)
{
    const Collider2D* collider = static_cast<const Collider2D*>(fixture->GetUserData());
    return collider != nullptr && collider->GetUsedByEffector() && collider->GetEffector() == platform;
}
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(PlatformEffector2D);

PlatformEffector2D::PlatformEffector2D(MemoryLabel label) : Effector2D(label) {}
PlatformEffector2D::~PlatformEffector2D() = default;

void PlatformEffector2D::InitializeClass() { RegisterBuiltinFieldRenames("PlatformEffector2D"); }

void PlatformEffector2D::Reset()
{
    Effector2D::Reset();
    m_RotationalOffset = 0.0f;
    m_UseOneWay = true;
    m_UseOneWayGrouping = false;
    m_SurfaceArc = 180.0f;
    m_UseSideFriction = false;
    m_UseSideBounce = false;
    m_SideArc = 1.0f;
}

void PlatformEffector2D::CheckConsistency()
{
    Effector2D::CheckConsistency();
    m_RotationalOffset = std::isfinite(m_RotationalOffset) ? ClampEffector2DValue(m_RotationalOffset, -kEffector2DAngleLimit, kEffector2DAngleLimit)
                                                           : 0.0f;
    m_SurfaceArc = ClampArc(m_SurfaceArc, 360.0f);
    m_SideArc = ClampArc(m_SideArc, 180.0f);
}

void PlatformEffector2D::SetRotationalOffset(float degrees)
{
    m_RotationalOffset = ClampEffector2DValue(degrees, -kEffector2DAngleLimit, kEffector2DAngleLimit);
    ReapplyEffector();
}

void PlatformEffector2D::SetUseOneWay(bool use)
{
    m_UseOneWay = use;
    ReapplyEffector();
}

void PlatformEffector2D::SetUseOneWayGrouping(bool use)
{
    m_UseOneWayGrouping = use;
    ReapplyEffector();
}

void PlatformEffector2D::SetSurfaceArc(float degrees)
{
    m_SurfaceArc = ClampArc(degrees, 360.0f);
    ReapplyEffector();
}

void PlatformEffector2D::SetUseSideFriction(bool use)
{
    m_UseSideFriction = use;
    ReapplyEffector();
}

void PlatformEffector2D::SetUseSideBounce(bool use)
{
    m_UseSideBounce = use;
    ReapplyEffector();
}

void PlatformEffector2D::SetSideArc(float degrees)
{
    m_SideArc = ClampArc(degrees, 180.0f);
    ReapplyEffector();
}

void PlatformEffector2D::OnContactBegin(const EffectorContact2D& record)
{
    b2Contact& contact = *record.contact;
    // With one-way off and both side properties kept, no outcome below could change the contact.
    if (!m_UseOneWay && m_UseSideFriction && m_UseSideBounce)
        return;
    if (contact.GetFixtureA()->IsSensor() || contact.GetFixtureB()->IsSensor())
        return;

    // A body already passing through keeps passing with all its shapes.
    if (m_UseOneWayGrouping && record.otherBody != nullptr)
        for (b2ContactEdge* edge = record.otherBody->GetContactList(); edge != nullptr; edge = edge->next)
        {
            b2Contact& other = *edge->contact;
            if (IsKeptDisabled(other) && (FeedsPlatform(other.GetFixtureA(), this) || FeedsPlatform(other.GetFixtureB(), this)))
            {
                DisableUntilEnd(contact);
                break;
            }
        }
    if (IsKeptDisabled(contact))
        return;
    // An empty surface arc accepts no direction, so the contact is disabled before any normal or
    // transform is needed.
    if (m_UseOneWay && m_SurfaceArc < kPlatformEpsilon)
    {
        DisableUntilEnd(contact);
        return;
    }

    const float offset = m_RotationalOffset * kEffector2DDegreesToRadians;
    // The offset turns up counterclockwise: 90 degrees gives (-1, 0). The transform then carries
    // it into world space.
    Vector3f up(-std::sin(offset), std::cos(offset), 0.0f);
    if (const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr)
        up = transform->TransformVector(up);
    const float length = std::sqrt(up.x * up.x + up.y * up.y);
    // Up can vanish in the 2D plane, for instance when the object is turned so that it points
    // along z. Without a direction there is nothing to compare and the contact stays as it is.
    if (length < kPlatformEpsilon)
        return;
    const b2Vec2 direction(up.x / length, up.y / length);

    b2WorldManifold manifold;
    contact.GetWorldManifold(&manifold);
    // The solver's normal runs from fixture A to B, so it is flipped when the platform is B. It
    // then always points from the platform to the other body, as does up for a body standing on
    // top.
    const b2Vec2 normal = record.selfIsFixtureA ? manifold.normal : -manifold.normal;

    if (m_UseOneWay)
    {
        // Half the arc lies on each side of up, so the cosine of the half arc is the lowest
        // accepted alignment. An arc of 180 gives a limit of about 0: a body on top (alignment 1)
        // stays solid, one below (-1) is disabled.
        const float limit = std::cos(0.5f * m_SurfaceArc * kEffector2DDegreesToRadians);
        const float alignment = b2Dot(direction, normal);
        // The tolerance keeps a contact lying exactly on the arc's edge solid despite rounding,
        // such as a level side hit with an arc of 180.
        if (std::fabs(alignment - limit) > 1e-6f && alignment < limit)
        {
            DisableUntilEnd(contact);
            return;
        }
    }
    if (m_UseSideFriction && m_UseSideBounce)
        return;
    // This cross product is the sine of the angle between normal and up: near 1 or -1 for a
    // sideways normal, near 0 along up. With a side arc of 1 the limit is cos(0.5 degrees), about
    // 0.99996, so only almost exactly sideways normals count.
    const float side = normal.x * direction.y - normal.y * direction.x;
    const float sideLimit = std::cos(0.5f * m_SideArc * kEffector2DDegreesToRadians);
    const b2Fixture& a = *contact.GetFixtureA();
    const b2Fixture& b = *contact.GetFixtureB();
    if (side < -sideLimit || side > sideLimit)
    {
        if (!m_UseSideFriction)
            contact.SetFriction(0.0f);
        if (!m_UseSideBounce)
            contact.SetRestitution(0.0f);
    }
    else
    {
        // Box2D can keep a contact while its shapes part and touch again, so the mixed values are
        // written back in case an earlier begin had zeroed them.
        contact.SetFriction(b2MixFriction(a.GetFriction(), b.GetFriction()));
        contact.SetRestitution(b2MixRestitution(a.GetRestitution(), b.GetRestitution()));
    }
}

void PlatformEffector2D::ReapplyEffector()
{
    // Waking comes first because it walks the records, which the destruction below removes.
    WakeContactBodies();
    Physics2DWorld* world = GetPhysics2DWorld();
    b2World* solverWorld = world != nullptr ? world->GetSolverWorld() : nullptr;
    if (solverWorld != nullptr && !m_Contacts.empty())
    {
        // Each destroyed contact reports its end, which takes its records out of the list.
        dynamic_array<b2Contact*> contacts(kMemTempAlloc);
        // The pointers are copied out because m_Contacts shrinks while the contacts are destroyed.
        for (const EffectorContact2D& record : m_Contacts)
            contacts.push_back(record.contact);
        // One contact has two records when both of its colliders feed this effector. Sorting
        // brings equal pointers together for std::unique, so that no contact is destroyed twice.
        std::sort(contacts.begin(), contacts.end());
        b2Contact** end = std::unique(contacts.begin(), contacts.end());
        for (b2Contact** contact = contacts.begin(); contact != end; ++contact)
            solverWorld->m_contactManager.Destroy(*contact);
    }
    if (GetEnabled())
    {
        Effector2D::ReapplyEffector();
        return;
    }
    // A disabled platform's colliders are still solid: their proxies are touched so that the
    // pairs just destroyed are found again.
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    CollectEffectorColliders(colliders);
    for (Collider2D* collider : colliders)
        collider->RefreshFixtures();
}

template<class TransferFunction>
void PlatformEffector2D::Transfer(TransferFunction& transfer)
{
    Effector2D::Transfer(transfer);
    // The settings hold no object references, so a reference remapping pass needs only the base's
    // part.
    if constexpr (!kIsReferenceRemapKind<TransferFunction>)
    {
        transfer.Transfer(m_RotationalOffset, "m_RotationalOffset");
        transfer.Transfer(m_UseOneWay, "m_UseOneWay");
        transfer.Transfer(m_UseOneWayGrouping, "m_UseOneWayGrouping");
        transfer.Align();
        transfer.Transfer(m_SurfaceArc, "m_SurfaceArc");
        transfer.Transfer(m_UseSideFriction, "m_UseSideFriction");
        transfer.Transfer(m_UseSideBounce, "m_UseSideBounce");
        transfer.Align();
        transfer.Transfer(m_SideArc, "m_SideArc");
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(PlatformEffector2D);

void RegisterClass_PlatformEffector2D()
{
    // The initializer passed here is what registers the renames that let data with the older field
    // names load.
    RegisterClass<PlatformEffector2D>({.className = "PlatformEffector2D",
                                       .module = "Physics2D",
                                       .classID = 251,
                                       .base = &Effector2D::s_TypeRecord,
                                       .flags = kClassSealed,
                                       .initializeClass = &PlatformEffector2D::InitializeClass});
}
} // namespace morix
