/*
 * Drives dynamic bodies along the contact tangent toward a target speed, and switches friction and
 * bounce of the tracked contacts on or off. UpdateEffector walks the inherited m_Contacts and
 * applies one impulse per usable record, worked out from the velocity the body has at that moment.
 * OnContactBegin applies the flags to a new contact, while the two flag setters use RemixContacts
 * to bring contacts already tracked into line.
 */
#include "Modules/Physics2D/Effectors/SurfaceEffector2D.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Physics2D/Solver/Collision/Collision.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Contacts/Contact.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(SurfaceEffector2D);

SurfaceEffector2D::SurfaceEffector2D(MemoryLabel label) : Effector2D(label) {}
SurfaceEffector2D::~SurfaceEffector2D() = default;

void SurfaceEffector2D::Reset()
{
    Effector2D::Reset();
    m_Speed = 1.0f;
    m_SpeedVariation = 0.0f;
    m_ForceScale = 0.1f;
    m_UseContactForce = false;
    m_UseFriction = true;
    m_UseBounce = true;
}

void SurfaceEffector2D::CheckConsistency()
{
    Effector2D::CheckConsistency();
    m_Speed = ClampEffector2DValue(m_Speed, -kEffector2DValueLimit, kEffector2DValueLimit);
    m_SpeedVariation = ClampEffector2DValue(m_SpeedVariation, -kEffector2DValueLimit, kEffector2DValueLimit);
    m_ForceScale = ClampEffector2DValue(m_ForceScale, 0.0f, 1.0f);
}

void SurfaceEffector2D::SetSpeed(float speed) { m_Speed = ClampEffector2DValue(speed, -kEffector2DValueLimit, kEffector2DValueLimit); }
void SurfaceEffector2D::SetSpeedVariation(float variation) { m_SpeedVariation = ClampEffector2DValue(variation, -kEffector2DValueLimit, kEffector2DValueLimit); }
void SurfaceEffector2D::SetForceScale(float scale) { m_ForceScale = ClampEffector2DValue(scale, 0.0f, 1.0f); }

void SurfaceEffector2D::SetUseFriction(bool use)
{
    m_UseFriction = use;
    RemixContacts();
}

void SurfaceEffector2D::SetUseBounce(bool use)
{
    m_UseBounce = use;
    RemixContacts();
}

// Both values are worked out again from the two fixtures, because a contact set to 0 no longer
// holds its mixed value.
void SurfaceEffector2D::RemixContacts()
{
    for (const EffectorContact2D& record : m_Contacts)
    {
        b2Contact& contact = *record.contact;
        const b2Fixture& a = *contact.GetFixtureA();
        const b2Fixture& b = *contact.GetFixtureB();
        contact.SetFriction(m_UseFriction ? b2MixFriction(a.GetFriction(), b.GetFriction()) : 0.0f);
        contact.SetRestitution(m_UseBounce ? b2MixRestitution(a.GetRestitution(), b.GetRestitution()) : 0.0f);
    }
}

// Only zeroes are written here; with a flag on, the contact keeps the value it came with.
void SurfaceEffector2D::OnContactBegin(const EffectorContact2D& record)
{
    if (!m_UseFriction)
        record.contact->SetFriction(0.0f);
    if (!m_UseBounce)
        record.contact->SetRestitution(0.0f);
}

void SurfaceEffector2D::UpdateEffector(float)
{
    for (const EffectorContact2D& record : m_Contacts)
    {
        // Drawn before the checks below, so a record that is passed over takes a draw too.
        const float r = DrawVariation();
        b2Contact& contact = *record.contact;
        // A sensor contact has no manifold to drive along.
        if (contact.GetManifold()->pointCount == 0)
            continue;
        b2WorldManifold manifold;
        contact.GetWorldManifold(&manifold);
        // The solver's normal points from fixture A to fixture B; the flip makes it point from the
        // effector to the other body on either side.
        const b2Vec2 normal = record.selfIsFixtureA ? manifold.normal : -manifold.normal;
        b2Body* body = record.otherBody;
        if (body == nullptr || body->GetType() != b2_dynamicBody)
            continue;
        // An impulse at the centre of mass leaves the spin alone; at the contact point it can turn
        // the body as well.
        const b2Vec2 point = m_UseContactForce ? manifold.points[0] : body->GetWorldCenter();
        // The normal turned a quarter clockwise: a floor normal of (0, 1) gives (1, 0), so a
        // positive speed drives to the right.
        const b2Vec2 tangent(normal.y, -normal.x);
        const float along = b2Dot(body->GetLinearVelocity(), tangent);
        // With speed 2, no variation, 0.5 already along the tangent, scale 0.1 and mass 3, the
        // impulse is 1.5 * 0.1 * 3 = 0.45, which at the centre of mass adds 0.15 to the speed. A
        // body with two records is pushed twice, the second time from the speed the first push
        // left.
        const float impulse = (m_Speed + m_SpeedVariation * r - along) * m_ForceScale * body->GetMass();
        body->ApplyLinearImpulse(impulse * tangent, point);
    }
}

template<class TransferFunction>
void SurfaceEffector2D::Transfer(TransferFunction& transfer)
{
    Effector2D::Transfer(transfer);
    // The fields hold no object references, so a reference remap skips them.
    if constexpr (!kIsReferenceRemapKind<TransferFunction>)
    {
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_SpeedVariation, "m_SpeedVariation");
        transfer.Transfer(m_ForceScale, "m_ForceScale");
        transfer.Transfer(m_UseContactForce, "m_UseContactForce");
        transfer.Transfer(m_UseFriction, "m_UseFriction");
        transfer.Transfer(m_UseBounce, "m_UseBounce");
        transfer.Align();
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(SurfaceEffector2D);

void RegisterClass_SurfaceEffector2D()
{
    RegisterClass<SurfaceEffector2D>(
        {.className = "SurfaceEffector2D", .module = "Physics2D", .classID = 252, .base = &Effector2D::s_TypeRecord, .flags = kClassSealed});
}
} // namespace morix
