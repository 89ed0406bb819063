/*
 * Creates, updates and destroys contacts through a table indexed by the two shape types. AddType
 * fills the table, GetRegister initializes it on first use, and Create and Destroy look up the
 * functions of the matching kind there. Update recomputes a contact's manifold or sensor overlap,
 * carries old impulses over to matching points, and then reports changes to the listener. The
 * solver reads the resulting manifold and writes its impulses back into it, which closes the loop
 * between steps.
 */
#include "Modules/Physics2D/Solver/Dynamics/Contacts/Contact.h"

#include "Modules/Physics2D/Solver/Collision/Distance.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/WorldCallbacks.h"

namespace morix
{
namespace
{
// Static storage starts zeroed, so a pair that was never registered has a null createFcn.
b2ContactRegister s_registers[b2Shape::e_typeCount][b2Shape::e_typeCount];

bool KnownType(b2Shape::Type type) { return type >= 0 && type < b2Shape::e_typeCount; }
} // namespace

// Fills both orders of a pair with the same functions: registering types 0 and 2 makes [0][2]
// primary and [2][0] not. It writes to the table directly rather than through GetRegister, so it
// does not re-enter that function's one-time initialization.
void b2Contact::AddType(b2ContactCreateFcn createFcn, b2ContactDestroyFcn destroyFcn, b2Shape::Type typeA, b2Shape::Type typeB)
{
    if (!KnownType(typeA) || !KnownType(typeB))
        return;
    s_registers[typeA][typeB] = b2ContactRegister{createFcn, destroyFcn, true};
    if (typeA != typeB)
        s_registers[typeB][typeA] = b2ContactRegister{createFcn, destroyFcn, false};
}

const b2ContactRegister& b2Contact::GetRegister(b2Shape::Type typeA, b2Shape::Type typeB)
{
    // Returned for out-of-range types. Its null functions send callers down the same path as an
    // unregistered pair.
    static const b2ContactRegister none{};
    // Filled once on first use, whichever thread asks first: the particle collision makes its
    // temporary contacts on job workers.
    static const bool s_initialized = (InitializeRegisters(), true);
    (void)s_initialized;
    if (!KnownType(typeA) || !KnownType(typeB))
        return none;
    return s_registers[typeA][typeB];
}

b2Contact* b2Contact::Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB, b2BlockAllocator* allocator)
{
    const b2ContactRegister& cell = GetRegister(fixtureA->GetType(), fixtureB->GetType());
    if (cell.createFcn == nullptr)
        return nullptr;
    if (cell.primary)
        return cell.createFcn(fixtureA, indexA, fixtureB, indexB, allocator);
    // Child indices must be swapped along with their fixtures. The caller's fixture A may
    // therefore be the contact's fixture B.
    return cell.createFcn(fixtureB, indexB, fixtureA, indexA, allocator);
}

void b2Contact::Destroy(b2Contact* contact, b2BlockAllocator* allocator)
{
    b2Fixture* fixtureA = contact->m_fixtureA;
    b2Fixture* fixtureB = contact->m_fixtureB;
    if (contact->m_manifold.pointCount > 0 && !fixtureA->IsSensor() && !fixtureB->IsSensor())
    {
        // Temporary contacts of the queries have fixtures without bodies.
        if (fixtureA->GetBody() != nullptr)
            fixtureA->GetBody()->SetAwake(true);
        if (fixtureB->GetBody() != nullptr)
            fixtureB->GetBody()->SetAwake(true);
    }
    // The fixtures may be in either order here, since both cells of a pair hold the same destroy
    // function.
    const b2ContactRegister& cell = GetRegister(fixtureA->GetType(), fixtureB->GetType());
    if (cell.destroyFcn != nullptr)
        cell.destroyFcn(contact, allocator);
}

// Friction and restitution are mixed once and then kept, so later changes to a fixture's material
// reach this contact only through the reset methods. Friction values of 0.25 and 1 mix to 0.5,
// while restitution takes the larger value.
b2Contact::b2Contact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB)
    : m_flags(e_enabledFlag)
    , m_prev(nullptr)
    , m_next(nullptr)
    , m_nodeA{}
    , m_nodeB{}
    , m_fixtureA(fixtureA)
    , m_fixtureB(fixtureB)
    , m_indexA(indexA)
    , m_indexB(indexB)
    , m_manifold{}
    , m_radiusA(fixtureA->GetShape()->m_radius)
    , m_radiusB(fixtureB->GetShape()->m_radius)
    , m_toiCount(0)
    , m_toi(0.0f)
    , m_friction(b2MixFriction(fixtureA->m_friction, fixtureB->m_friction))
    , m_restitution(b2MixRestitution(fixtureA->m_restitution, fixtureB->m_restitution))
    , m_tangentSpeed(0.0f)
{
    m_manifold.pointCount = 0;
}

void b2Contact::GetWorldManifold(b2WorldManifold* worldManifold) const
{
    worldManifold->Initialize(&m_manifold, m_fixtureA->GetBody()->GetTransform(), m_radiusA, m_fixtureB->GetBody()->GetTransform(),
                              m_radiusB);
}

void b2Contact::Update(b2ContactListener* listener)
{
    // Copied before Evaluate overwrites the manifold, because both the impulse matching and
    // PreSolve need the previous one.
    const b2OldManifold old{m_manifold, m_radiusA, m_radiusB};

    // Re-enabling on each update means that a listener disabling the contact in PreSolve affects
    // it only until the next update, unless the keep-disabled flag is set.
    if ((m_flags & e_keepDisabledFlag) == 0)
        m_flags |= e_enabledFlag;

    const bool wasTouching = (m_flags & e_touchingFlag) != 0;
    const bool sensor = m_fixtureA->IsSensor() || m_fixtureB->IsSensor();
    b2Body* bodyA = m_fixtureA->GetBody();
    b2Body* bodyB = m_fixtureB->GetBody();
    const b2Transform& xfA = bodyA->GetTransform();
    const b2Transform& xfB = bodyB->GetTransform();

    bool touching = false;
    if (sensor)
    {
        touching = b2TestOverlap(m_fixtureA->GetShape(), m_indexA, m_fixtureB->GetShape(), m_indexB, xfA, xfB);
        // Sensors keep no points, so they give the solver nothing to push on, and destroying one
        // wakes neither body.
        m_manifold.pointCount = 0;
    }
    else
    {
        m_radiusA = m_fixtureA->GetShape()->m_radius;
        m_radiusB = m_fixtureB->GetShape()->m_radius;
        Evaluate(&m_manifold, xfA, xfB);
        touching = m_manifold.pointCount > 0;

        // Impulses follow the feature key from the last update, for warm starting.
        for (int32_t i = 0; i < m_manifold.pointCount; ++i)
        {
            b2ManifoldPoint& point = m_manifold.points[i];
            point.normalImpulse = 0.0f;
            point.tangentImpulse = 0.0f;
            for (int32_t j = 0; j < old.manifold.pointCount; ++j)
            {
                const b2ManifoldPoint& oldPoint = old.manifold.points[j];
                // Points are matched by key, not by position in the array, since the order may
                // change between updates. A point without a match starts from zero.
                if (oldPoint.id.key == point.id.key)
                {
                    point.normalImpulse = oldPoint.normalImpulse;
                    point.tangentImpulse = oldPoint.tangentImpulse;
                    break;
                }
            }
        }

        // A contact that appears or disappears changes the support of both bodies, so sleeping
        // ones must be simulated again.
        if (touching != wasTouching)
        {
            bodyA->SetAwake(true);
            bodyB->SetAwake(true);
        }
    }

    if (touching)
        m_flags |= e_touchingFlag;
    else
        m_flags &= ~e_touchingFlag;

    // The touching flag is already up to date, so callbacks see the new state. Begin and end
    // events also fire for sensors, but PreSolve does not.
    if (listener == nullptr)
        return;
    if (!wasTouching && touching)
        listener->BeginContact(this);
    if (wasTouching && !touching)
        listener->EndContact(this);
    if (!sensor && touching)
        listener->PreSolve(this, &old.manifold);
}
} // namespace morix
