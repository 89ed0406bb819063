/*
 * Steps a rigid-body simulation and keeps the lists of bodies and joints behind it. A step
 * refreshes the contacts, solves islands of connected bodies, solves the rest of the step again
 * around the impacts of bullets, and last updates the sensor contacts. Creating, destroying and
 * shifting the origin are refused while the step holds the lock, because its walks rely on lists
 * that stay put. Bodies and joints share one block allocator and are tied together by intrusive
 * links, so each has to be unlinked before it is freed. Queries and ray casts wrap the caller's
 * callback and hand it to the broad phase.
 */
#include "Modules/Physics2D/Solver/Dynamics/World.h"

#include <new>

#include "Modules/Physics2D/Solver/Collision/Distance.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/CapsuleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/ChainShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/CircleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/EdgeShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"
#include "Modules/Physics2D/Solver/Collision/TimeOfImpact.h"
#include "Modules/Physics2D/Solver/Common/Timer.h"
#include "Modules/Physics2D/Solver/Dynamics/Contacts/Contact.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"
#include "Modules/Physics2D/Solver/Dynamics/Island.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/GearJoint.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/Joint.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/PulleyJoint.h"

namespace morix
{
// No step has run yet, so m_inv_dt0 is 0 and the first dtRatio comes out as 0. m_stepComplete
// starts true, otherwise the first Step would skip Solve.
b2World::b2World(const b2Vec2& gravity)
    : m_flags(e_clearForces)
    , m_bodyList(nullptr)
    , m_jointList(nullptr)
    , m_bodyCount(0)
    , m_jointCount(0)
    , m_gearJointCount(0)
    , m_gravity(gravity)
    , m_allowSleep(true)
    , m_destructionListener(nullptr)
    , m_debugDraw(nullptr)
    , m_inv_dt0(0.0f)
    , m_warmStarting(true)
    , m_continuousPhysics(true)
    , m_subStepping(false)
    , m_stepComplete(true)
    , m_profile{}
{
    // The contact manager borrows the world's allocator by pointer, so its contacts must not
    // outlive the world.
    m_contactManager.m_allocator = &m_blockAllocator;
}

b2World::~b2World()
{
    // The block allocator releases the bodies and contacts at once; the fixtures are destroyed
    // so that their shapes release what they hold outside it (chain vertices).
    for (b2Body* body = m_bodyList; body != nullptr;)
    {
        b2Body* nextBody = body->m_next;
        for (b2Fixture* fixture = body->m_fixtureList; fixture != nullptr;)
        {
            b2Fixture* nextFixture = fixture->m_next;
            // The proxies are dropped by count alone and stay in the broad phase, which belongs to
            // the contact manager and ends with the world. DestroyBody, whose world lives on,
            // calls DestroyProxies instead.
            fixture->m_proxyCount = 0;
            fixture->Destroy(&m_blockAllocator);
            fixture = nextFixture;
        }
        body = nextBody;
    }
}

// Builds the body in memory from the block allocator and pushes it at the head of the list, so
// walks meet the newest body first. Returns null while the world is locked or when the allocation
// fails, so callers must test the result. The world keeps ownership: a body is given back through
// DestroyBody, not with delete.
b2Body* b2World::CreateBody(const b2BodyDef* def)
{
    if (IsLocked())
        return nullptr;
    void* memory = m_blockAllocator.Allocate(sizeof(b2Body));
    if (memory == nullptr)
        return nullptr;
    b2Body* body = new (memory) b2Body(def, this);

    body->m_prev = nullptr;
    body->m_next = m_bodyList;
    if (m_bodyList != nullptr)
        m_bodyList->m_prev = body;
    m_bodyList = body;
    // Solve sizes its island and its search stack from this count, so it has to match the list
    // exactly.
    ++m_bodyCount;
    return body;
}

// Takes down what hangs on the body before the body itself: joints, then contacts, then fixtures.
// Unlinking each of these still reads the body, so its memory goes last. A null body or a locked
// world makes the call do nothing.
void b2World::DestroyBody(b2Body* body)
{
    if (body == nullptr || IsLocked())
        return;

    // Always the head: destroying a joint may take gears of this body with it, so a saved next
    // edge could already be gone.
    while (body->m_jointList != nullptr)
    {
        b2Joint* joint = body->m_jointList->joint;
        // The listener is told while the joint is still whole, so it can read it one last time and
        // drop its own pointer.
        if (m_destructionListener != nullptr)
            m_destructionListener->SayGoodbye(joint);
        DestroyJoint(joint);
    }

    for (b2ContactEdge* edge = body->m_contactList; edge != nullptr;)
    {
        // The edge goes away with its contact, so the next link is read first.
        b2ContactEdge* next = edge->next;
        m_contactManager.Destroy(edge->contact);
        edge = next;
    }
    body->m_contactList = nullptr;

    for (b2Fixture* fixture = body->m_fixtureList; fixture != nullptr;)
    {
        b2Fixture* next = fixture->m_next;
        if (m_destructionListener != nullptr)
            m_destructionListener->SayGoodbye(fixture);
        // The broad phase holds pointers to the fixture's proxies as user data, so the proxies
        // leave it before the fixture gives up its memory.
        fixture->DestroyProxies(&m_contactManager.m_broadPhase);
        fixture->Destroy(&m_blockAllocator);
        fixture->~b2Fixture();
        m_blockAllocator.Free(fixture, sizeof(b2Fixture));
        // Head and count move on with each fixture, so a listener called in the next round finds
        // only live fixtures on the body.
        body->m_fixtureList = next;
        --body->m_fixtureCount;
        fixture = next;
    }
    body->m_fixtureList = nullptr;
    body->m_fixtureCount = 0;

    // A missing neighbour is skipped. If the body was the head, the next one takes over, or null
    // when it was the last.
    if (body->m_prev != nullptr)
        body->m_prev->m_next = body->m_next;
    if (body->m_next != nullptr)
        body->m_next->m_prev = body->m_prev;
    if (body == m_bodyList)
        m_bodyList = body->m_next;
    --m_bodyCount;
    // The body was built with placement new, so its destructor is called by hand and the memory
    // goes back with the size it was allocated with.
    body->~b2Body();
    m_blockAllocator.Free(body, sizeof(b2Body));
}

namespace
{
// Asks for a new filter decision instead of destroying the contacts here. A contact has an edge in
// the lists of both its bodies, so walking B's list is enough to find those shared with A.
void FlagContactsBetween(b2Body* bodyA, b2Body* bodyB)
{
    for (b2ContactEdge* edge = bodyB->m_contactList; edge != nullptr; edge = edge->next)
    {
        if (edge->other == bodyA)
            edge->contact->FlagForFiltering();
    }
}
} // namespace

// Gets the joint from the factory and links it into three lists: the world's and the edge list of
// each body. Returns null for a null def, a locked world or a failed Create. The linking itself
// does not wake the two bodies.
b2Joint* b2World::CreateJoint(const b2JointDef* def)
{
    if (def == nullptr || IsLocked())
        return nullptr;
    b2Joint* joint = b2Joint::Create(def, &m_blockAllocator);
    if (joint == nullptr)
        return nullptr;

    joint->m_prev = nullptr;
    joint->m_next = m_jointList;
    if (m_jointList != nullptr)
        m_jointList->m_prev = joint;
    m_jointList = joint;
    ++m_jointCount;
    // Lets DestroyJoint skip its search for gears when the world has none.
    if (joint->m_type == e_gearJoint)
        ++m_gearJointCount;

    // The joint's own bodies: a gear replaces the def's with those of the joints it couples.
    b2Body* bodyA = joint->m_bodyA;
    b2Body* bodyB = joint->m_bodyB;
    // Each edge names the body at the far end, so A's edge holds B and B's edge holds A. The new
    // edge takes the old head as its next before the body's head pointer moves, or the rest of the
    // list would be lost.
    joint->m_edgeA = b2JointEdge{bodyB, joint, nullptr, bodyA->m_jointList};
    if (bodyA->m_jointList != nullptr)
        bodyA->m_jointList->prev = &joint->m_edgeA;
    bodyA->m_jointList = &joint->m_edgeA;
    joint->m_edgeB = b2JointEdge{bodyA, joint, nullptr, bodyB->m_jointList};
    if (bodyB->m_jointList != nullptr)
        bodyB->m_jointList->prev = &joint->m_edgeB;
    bodyB->m_jointList = &joint->m_edgeB;

    // Contacts that already exist between the two were filtered before the joint came, so they
    // have to be filtered again.
    if (!def->collideConnected)
        FlagContactsBetween(bodyA, bodyB);
    return joint;
}

// Unlinks the joint from the world and from both bodies, wakes the bodies and frees the joint. The
// listener hears of the gears that go with it but not of the joint itself; DestroyBody announces
// its joints before it calls this.
void b2World::DestroyJoint(b2Joint* joint)
{
    if (joint == nullptr || IsLocked())
        return;
    // A gear reads the joints it couples: it goes first, never outliving them.
    if ((joint->m_type == e_revoluteJoint || joint->m_type == e_prismaticJoint) && m_gearJointCount > 0)
    {
        for (b2Joint* other = m_jointList; other != nullptr;)
        {
            // A gear is neither revolute nor prismatic, so destroying it starts no search of its
            // own and unlinks just that gear. The saved next stays valid and the recursion is one
            // level deep.
            b2Joint* next = other->m_next;
            if (other->m_type == e_gearJoint)
            {
                const b2GearJoint* gear = static_cast<const b2GearJoint*>(other);
                if (gear->m_joint1 == joint || gear->m_joint2 == joint)
                {
                    if (m_destructionListener != nullptr)
                        m_destructionListener->SayGoodbye(other);
                    DestroyJoint(other);
                }
            }
            other = next;
        }
    }
    // Copied now, because the joint's memory is already given back when this is tested at the end.
    const bool collideConnected = joint->m_collideConnected;

    if (joint->m_prev != nullptr)
        joint->m_prev->m_next = joint->m_next;
    if (joint->m_next != nullptr)
        joint->m_next->m_prev = joint->m_prev;
    if (joint == m_jointList)
        m_jointList = joint->m_next;

    // The body pointers are also needed after the joint is freed. Both bodies are woken because
    // one may have rested on this joint alone, and Solve starts no island from a sleeping body.
    b2Body* bodyA = joint->m_bodyA;
    b2Body* bodyB = joint->m_bodyB;
    bodyA->SetAwake(true);
    bodyB->SetAwake(true);

    // A's edge leaves A's list, then B's edge leaves B's list in the same way. The edges are
    // members of the joint, so one left linked would dangle once the joint is freed.
    if (joint->m_edgeA.prev != nullptr)
        joint->m_edgeA.prev->next = joint->m_edgeA.next;
    if (joint->m_edgeA.next != nullptr)
        joint->m_edgeA.next->prev = joint->m_edgeA.prev;
    if (&joint->m_edgeA == bodyA->m_jointList)
        bodyA->m_jointList = joint->m_edgeA.next;
    joint->m_edgeA.prev = nullptr;
    joint->m_edgeA.next = nullptr;

    if (joint->m_edgeB.prev != nullptr)
        joint->m_edgeB.prev->next = joint->m_edgeB.next;
    if (joint->m_edgeB.next != nullptr)
        joint->m_edgeB.next->prev = joint->m_edgeB.prev;
    if (&joint->m_edgeB == bodyB->m_jointList)
        bodyB->m_jointList = joint->m_edgeB.next;
    joint->m_edgeB.prev = nullptr;
    joint->m_edgeB.next = nullptr;

    // A record of no kind the factory makes (linked by hand) is not freed.
    if (joint->m_type == e_gearJoint)
        --m_gearJointCount;
    b2Joint::Destroy(joint, &m_blockAllocator);
    --m_jointCount;

    // The joint no longer keeps the two bodies from colliding, so their contacts need a new filter
    // decision.
    if (!collideConnected)
        FlagContactsBetween(bodyA, bodyB);
}

// Turning sleep off wakes the bodies at once, since Solve would not start from a sleeping one.
// Turning it on only stores the flag, which the next island solve is given.
void b2World::SetAllowSleeping(bool flag)
{
    if (flag == m_allowSleep)
        return;
    m_allowSleep = flag;
    if (!m_allowSleep)
    {
        for (b2Body* body = m_bodyList; body != nullptr; body = body->m_next)
            body->SetAwake(true);
    }
}

// Solve starts no island from a sleeping body, so new gravity might not reach it; dynamic sleepers
// with a non-zero gravity scale are therefore woken. Zero gravity wakes none, as it pulls on
// nothing. The old value is not compared, so setting the same non-zero gravity each frame wakes
// them each time.
void b2World::SetGravity(const b2Vec2& gravity)
{
    m_gravity = gravity;
    if (gravity.x == 0.0f && gravity.y == 0.0f)
        return;
    for (b2Body* body = m_bodyList; body != nullptr; body = body->m_next)
    {
        if (body->m_type == b2_dynamicBody && !body->IsAwake() && body->m_gravityScale != 0.0f)
            body->SetAwake(true);
    }
}

// Step calls this at its end while e_clearForces is set. Without that flag, forces stay on the
// bodies until this is called, so one applied force can act over several short steps.
void b2World::ClearForces()
{
    for (b2Body* body = m_bodyList; body != nullptr; body = body->m_next)
    {
        body->m_force.SetZero();
        body->m_torque = 0.0f;
    }
}

// Gathers islands by a depth-first search over touching contacts and joints, and solves each one
// on its own. Afterwards e_islandFlag still marks the non-static bodies that took part, and the
// last loop uses it to move the fixtures of just those bodies.
void b2World::Solve(const b2TimeStep& step)
{
    // Each island adds its own times to these three, so they start at zero.
    m_profile.solveInit = 0.0f;
    m_profile.solveVelocity = 0.0f;
    m_profile.solvePosition = 0.0f;

    // Sized for the whole world, because a single island may hold all of it. It is cleared for
    // each seed instead of being allocated again.
    b2Island island(m_bodyCount, m_contactManager.m_contactCount, m_jointCount, &m_stackAllocator, m_contactManager.m_contactListener);

    for (b2Body* b = m_bodyList; b != nullptr; b = b->m_next)
        b->m_flags &= ~(b2Body::e_islandFlag | b2Body::e_startAsleepFlag);
    for (b2Contact* c = m_contactManager.m_contactList; c != nullptr; c = c->m_next)
        c->m_flags &= ~b2Contact::e_islandFlag;
    for (b2Joint* j = m_jointList; j != nullptr; j = j->m_next)
        j->m_islandFlag = false;

    // A body is flagged when it is pushed, so it is pushed at most once per island and m_bodyCount
    // entries are enough.
    const int32_t stackSize = m_bodyCount;
    b2Body** stack = static_cast<b2Body**>(m_stackAllocator.Allocate(stackSize * int32_t(sizeof(b2Body*))));
    for (b2Body* seed = m_bodyList; seed != nullptr; seed = seed->m_next)
    {
        // Already solved in the island of an earlier seed; a second solve would move it twice in
        // one step.
        if ((seed->m_flags & b2Body::e_islandFlag) != 0)
            continue;
        // A sleeping body is no seed, but the search can still reach it from an awake neighbour. A
        // group in which all bodies sleep is left out.
        if (!seed->IsAwake() || !seed->IsActive())
            continue;
        if (seed->m_type == b2_staticBody)
            continue;

        island.Clear();
        int32_t stackCount = 0;
        stack[stackCount++] = seed;
        seed->m_flags |= b2Body::e_islandFlag;

        while (stackCount > 0)
        {
            b2Body* b = stack[--stackCount];
            island.Add(b);

            // A static body ends asleep and propagates nothing: islands meet at it, not through it.
            if (b->m_type == b2_staticBody)
            {
                b->SetAwake(false);
                continue;
            }
            // The search came here from an awake body, so a sleeper wakes and is solved with the
            // rest.
            b->SetAwake(true);

            // Only static bodies stopped above, so a kinematic body spreads the island further,
            // just as a dynamic one does.
            for (b2ContactEdge* ce = b->m_contactList; ce != nullptr; ce = ce->next)
            {
                b2Contact* contact = ce->contact;
                if ((contact->m_flags & b2Contact::e_islandFlag) != 0)
                    continue;
                if (!contact->IsEnabled() || !contact->IsTouching())
                    continue;
                if (contact->m_fixtureA->m_isSensor || contact->m_fixtureB->m_isSensor)
                    continue;
                // Kinematic against static or kinematic: nothing to solve.
                if (contact->m_fixtureA->m_body->m_type != b2_dynamicBody && contact->m_fixtureB->m_body->m_type != b2_dynamicBody)
                    continue;

                // Added before the other body is tested, so that a contact between two bodies
                // already in the island is solved too.
                island.Add(contact);
                contact->m_flags |= b2Contact::e_islandFlag;

                b2Body* other = ce->other;
                if ((other->m_flags & b2Body::e_islandFlag) != 0)
                    continue;
                stack[stackCount++] = other;
                other->m_flags |= b2Body::e_islandFlag;
            }

            for (b2JointEdge* je = b->m_jointList; je != nullptr; je = je->next)
            {
                // A joint hangs in the lists of both its bodies; the flag lets it into the island
                // once.
                if (je->joint->m_islandFlag)
                    continue;
                b2Body* other = je->other;
                if (!other->IsActive())
                    continue;
                island.Add(je->joint);
                je->joint->m_islandFlag = true;
                if ((other->m_flags & b2Body::e_islandFlag) != 0)
                    continue;
                stack[stackCount++] = other;
                other->m_flags |= b2Body::e_islandFlag;
            }
        }

        b2Profile profile{};
        island.Solve(&profile, step, m_gravity, m_allowSleep);
        m_profile.solveInit += profile.solveInit;
        m_profile.solveVelocity += profile.solveVelocity;
        m_profile.solvePosition += profile.solvePosition;

        // Static bodies give their flag back so that later islands can include them. Two separate
        // stacks on one ground make two islands, and the ground is in both.
        for (int32_t i = 0; i < island.m_bodyCount; ++i)
        {
            b2Body* b = island.m_bodies[i];
            if (b->m_type == b2_staticBody)
                b->m_flags &= ~b2Body::e_islandFlag;
        }
    }
    // The stack allocator releases in reverse order of allocation, so this buffer goes before the
    // island, which was made earlier and lasts until the function ends.
    m_stackAllocator.Free(stack);

    b2Timer timer;
    // A body without the flag was in no island and has not been moved by this solve, so its
    // fixtures can stay where they are in the broad phase.
    for (b2Body* b = m_bodyList; b != nullptr; b = b->m_next)
    {
        if ((b->m_flags & b2Body::e_islandFlag) == 0 || b->m_type == b2_staticBody)
            continue;
        b->SynchronizeFixtures();
    }
    // Has to follow the loop above, so that new pairs are looked for at the poses just reached.
    m_contactManager.FindNewContacts();
    m_profile.broadphase = timer.GetMilliseconds();
}

namespace
{
// The contact's time of impact over the rest of the step, as the fraction of the step (computed
// once and kept until its bodies move); 1 for a contact that takes no part (disabled, a sensor's,
// of no bullet, between resting bodies), which is never the first.
float ContactTimeOfImpact(b2Contact* c)
{
    float alpha = 1.0f;
    if ((c->m_flags & b2Contact::e_toiFlag) != 0)
    {
        alpha = c->m_toi;
    }
    else
    {
        b2Fixture* fA = c->m_fixtureA;
        b2Fixture* fB = c->m_fixtureB;
        if (fA->m_isSensor || fB->m_isSensor)
            return 1.0f;

        b2Body* bA = fA->m_body;
        b2Body* bB = fB->m_body;
        const bool activeA = bA->IsAwake() && bA->m_type != b2_staticBody;
        const bool activeB = bB->IsAwake() && bB->m_type != b2_staticBody;
        if (!activeA && !activeB)
            return 1.0f;
        // Continuous collision is for bullets only; a fast ordinary body may tunnel.
        if (!bA->IsBullet() && !bB->IsBullet())
            return 1.0f;

        // Both sweeps at the same start time.
        float alpha0 = bA->m_sweep.alpha0;
        // The starts differ when one body has already been through an impact in this step. With
        // starts of 0 and 0.5, the first sweep is advanced to 0.5.
        if (bA->m_sweep.alpha0 < bB->m_sweep.alpha0)
        {
            alpha0 = bB->m_sweep.alpha0;
            bA->m_sweep.Advance(alpha0);
        }
        else if (bB->m_sweep.alpha0 < bA->m_sweep.alpha0)
        {
            alpha0 = bA->m_sweep.alpha0;
            bB->m_sweep.Advance(alpha0);
        }

        b2TOIInput input;
        input.proxyA.Set(fA->GetShape(), c->m_indexA);
        input.proxyB.Set(fB->GetShape(), c->m_indexB);
        input.proxyA.m_radius = c->m_radiusA;
        input.proxyB.m_radius = c->m_radiusB;
        input.sweepA = bA->m_sweep;
        input.sweepB = bB->m_sweep;
        input.tMax = 1.0f;

        b2TOIOutput output;
        b2TimeOfImpact(&output, &input);

        // The result is a fraction of what is left after alpha0, so it is mapped back to the whole
        // step: alpha0 of 0.5 and beta of 0.4 give 0.5 + 0.5 * 0.4 = 0.7. A state other than
        // touching counts as 1, no impact.
        const float beta = output.t;
        alpha = output.state == b2TOIOutput::e_touching ? b2Min(alpha0 + (1.0f - alpha0) * beta, 1.0f) : 1.0f;
        c->m_toi = alpha;
        c->m_flags |= b2Contact::e_toiFlag;
    }

    return alpha;
}

// The contacts of one of the pair's bodies that join the time-of-impact island, with the bodies
// they touch moved to the pair's time (a dynamic body's only against bullets, static ones, or
// kinematic ones).
void AddTOINeighbours(b2Island& island, b2ContactListener* listener, b2Body* body, float minAlpha)
{
    for (b2ContactEdge* ce = body->m_contactList; ce != nullptr; ce = ce->next)
    {
        // The island's arrays have a fixed size. Once either is full, the remaining contacts stay
        // out of this sub-step.
        if (island.m_bodyCount == island.m_bodyCapacity || island.m_contactCount == island.m_contactCapacity)
            break;

        b2Contact* contact = ce->contact;
        if ((contact->m_flags & b2Contact::e_islandFlag) != 0)
            continue;

        b2Body* other = ce->other;
        if (other->m_type == b2_dynamicBody && !body->IsBullet() && !other->IsBullet())
            continue;
        if (contact->m_fixtureA->m_isSensor || contact->m_fixtureB->m_isSensor)
            continue;

        // Kept to undo the move below if the contact turns out not to touch. A body already in the
        // island stands at minAlpha and is not advanced again.
        const b2Sweep backup = other->m_sweep;
        if ((other->m_flags & b2Body::e_islandFlag) == 0)
            other->Advance(minAlpha);

        // Comes after the move, so that touching is judged at the pair's time, and before the
        // test, because the listener may disable the contact during the update.
        contact->Update(listener);

        if (!contact->IsEnabled() || !contact->IsTouching())
        {
            // The move changed the transform as well as the sweep, so the transform is rebuilt
            // from the restored sweep.
            other->m_sweep = backup;
            other->SynchronizeTransform();
            continue;
        }

        contact->m_flags |= b2Contact::e_islandFlag;
        island.Add(contact);

        // Its contact is added above in either case, but the body itself must not enter the island
        // twice.
        if ((other->m_flags & b2Body::e_islandFlag) != 0)
            continue;
        other->m_flags |= b2Body::e_islandFlag;
        if (other->m_type != b2_staticBody)
            other->SetAwake(true);
        island.Add(other);
    }
}

// After the island's solve: its bodies leave it, move their fixtures, and their contacts are due
// a time of impact again.
void ReleaseTOIIsland(b2Island& island)
{
    for (int32_t i = 0; i < island.m_bodyCount; ++i)
    {
        b2Body* body = island.m_bodies[i];
        body->m_flags &= ~b2Body::e_islandFlag;
        if (body->m_type != b2_dynamicBody)
            continue;
        body->SynchronizeFixtures();
        // The stored times were computed from motion the sub-step has just replaced, so the next
        // search has to compute them again.
        for (b2ContactEdge* ce = body->m_contactList; ce != nullptr; ce = ce->next)
            ce->contact->m_flags &= ~(b2Contact::e_toiFlag | b2Contact::e_islandFlag);
    }
}
} // namespace

// Deals with impacts one at a time, earliest first. Each round moves the pair with the smallest
// time of impact to that time, solves a small island for the rest of the step, and searches again,
// because the solve changes what happens later. It ends when no impact is left before the end of
// the step, or after one sub-step when m_subStepping is set.
void b2World::SolveTOI(const b2TimeStep& step)
{
    // Joints get no room, as none are added here. The island starts with two bodies and one
    // contact, and each further contact brings at most one body, so twice the contact limit is
    // enough.
    b2Island island(2 * b2_maxTOIContacts, b2_maxTOIContacts, 0, &m_stackAllocator, m_contactManager.m_contactListener);

    // A fresh step starts with full sweeps and no stored times, and clears the flags Solve left
    // behind. After a call that stopped at one sub-step this is skipped, so the search goes on
    // from where it was.
    if (m_stepComplete)
    {
        for (b2Body* b = m_bodyList; b != nullptr; b = b->m_next)
        {
            b->m_flags &= ~b2Body::e_islandFlag;
            b->m_sweep.alpha0 = 0.0f;
        }
        for (b2Contact* c = m_contactManager.m_contactList; c != nullptr; c = c->m_next)
        {
            c->m_flags &= ~(b2Contact::e_toiFlag | b2Contact::e_islandFlag);
            c->m_toiCount = 0;
            c->m_toi = 1.0f;
        }
    }

    for (;;)
    {
        b2Contact* minContact = nullptr;
        float minAlpha = 1.0f;

        for (b2Contact* c = m_contactManager.m_contactList; c != nullptr; c = c->m_next)
        {
            if (!c->IsEnabled())
                continue;
            // Limits the rounds spent on one contact, so that a pair which keeps meeting cannot
            // hold the loop for ever.
            if (c->m_toiCount > b2_maxSubSteps)
                continue;

            const float alpha = ContactTimeOfImpact(c);
            if (alpha < minAlpha)
            {
                minContact = c;
                minAlpha = alpha;
            }
        }

        // An impact this close to the end of the step counts as none. This also keeps 1 - minAlpha
        // away from zero, which matters because the sub-step's dt is divided into 1 below.
        if (minContact == nullptr || 1.0f - 10.0f * b2_epsilon < minAlpha)
        {
            m_stepComplete = true;
            break;
        }

        b2Fixture* fA = minContact->m_fixtureA;
        b2Fixture* fB = minContact->m_fixtureB;
        b2Body* bA = fA->m_body;
        b2Body* bB = fB->m_body;

        // Saved so that both bodies can get their full motion back if the impact does not hold.
        const b2Sweep backup1 = bA->m_sweep;
        const b2Sweep backup2 = bB->m_sweep;
        bA->Advance(minAlpha);
        bB->Advance(minAlpha);

        minContact->Update(m_contactManager.m_contactListener);
        // The stored time is used up now that the bodies have moved to it, and the count feeds the
        // limit tested in the search.
        minContact->m_flags &= ~b2Contact::e_toiFlag;
        ++minContact->m_toiCount;

        if (!minContact->IsEnabled() || !minContact->IsTouching())
        {
            // A listener disabled it, or it missed after all.
            minContact->SetEnabled(false);
            // An impact that did not hold must not cost the bodies the rest of their motion. The
            // contact was disabled just before, so the next search passes over it instead of
            // choosing it again.
            bA->m_sweep = backup1;
            bB->m_sweep = backup2;
            bA->SynchronizeTransform();
            bB->SynchronizeTransform();
            continue;
        }

        bA->SetAwake(true);
        bB->SetAwake(true);

        island.Clear();
        // The pair goes in before its neighbours. The island indexes of the two are handed to
        // SolveTOI below, which sets them apart from the other bodies.
        island.Add(bA);
        island.Add(bB);
        island.Add(minContact);
        bA->m_flags |= b2Body::e_islandFlag;
        bB->m_flags |= b2Body::e_islandFlag;
        minContact->m_flags |= b2Contact::e_islandFlag;

        // Neighbours are gathered from the pair only, not from the neighbours in turn, which keeps
        // the island small.
        b2Body* bodies[2] = {bA, bB};
        for (b2Body* body : bodies)
        {
            if (body->m_type != b2_dynamicBody)
                continue;
            AddTOINeighbours(island, m_contactManager.m_contactListener, body, minAlpha);
        }

        b2TimeStep subStep;
        // What is left of the step after the impact: a minAlpha of 0.75 and a dt of 0.02 leave
        // 0.005, with an inv_dt of 200.
        subStep.dt = (1.0f - minAlpha) * step.dt;
        subStep.inv_dt = 1.0f / subStep.dt;
        // The stored impulses belong to the full step and not to this shorter one, so warm
        // starting is off and the ratio is neutral.
        subStep.dtRatio = 1.0f;
        subStep.positionIterations = 20;
        subStep.velocityIterations = step.velocityIterations;
        subStep.warmStarting = false;
        island.SolveTOI(subStep, bA->m_islandIndex, bB->m_islandIndex);

        ReleaseTOIIsland(island);

        // The sub-step moved fixtures again, so pairs that have just formed can take part in the
        // next round.
        m_contactManager.FindNewContacts();

        // Leaves after one impact. While m_stepComplete is false, the next Step skips Solve and
        // this function skips its reset, so the same step is carried on.
        if (m_subStepping)
        {
            m_stepComplete = false;
            break;
        }
    }
}

// Advances the world by dt in a fixed order: contacts, islands, impacts, forces, sensors, and then
// the work put off while the world was locked. A dt of 0 still updates the contacts and sensors
// but moves nothing.
void b2World::Step(float dt, int32_t velocityIterations, int32_t positionIterations)
{
    b2Timer stepTimer;

    // Fixtures added since the last step have no contacts yet. Finding them before Collide lets
    // them take part in this step.
    if ((m_flags & e_newFixture) != 0)
    {
        m_contactManager.FindNewContacts();
        m_flags &= ~e_newFixture;
    }

    // From here until the flag is cleared, listeners called by the step cannot create or destroy
    // bodies and joints, since those calls test the lock. The walks below can therefore trust
    // their next pointers.
    m_flags |= e_locked;
    m_contactManager.m_deferDestroys = true;

    b2TimeStep step;
    step.dt = dt;
    step.velocityIterations = velocityIterations;
    step.positionIterations = positionIterations;
    // A dt of 0 gives 0 here instead of a division by zero. The ratio below is this dt over the
    // last one: after a step of 0.01, a dt of 0.02 gives 2.
    step.inv_dt = dt > 0.0f ? 1.0f / dt : 0.0f;
    step.dtRatio = m_inv_dt0 * dt;
    step.warmStarting = m_warmStarting;

    {
        b2Timer timer;
        m_contactManager.Collide();
        m_profile.collide = timer.GetMilliseconds();
    }

    // Skipped while an earlier step is still being worked through by sub-steps; solving again
    // would move the bodies a second time.
    if (m_stepComplete && step.dt > 0.0f)
    {
        b2Timer timer;
        Solve(step);
        m_profile.solve = timer.GetMilliseconds();
    }

    if (m_continuousPhysics && step.dt > 0.0f)
    {
        b2Timer timer;
        SolveTOI(step);
        m_profile.solveTOI = timer.GetMilliseconds();
    }

    // A step of zero length leaves the old value, so the next real step is still compared with the
    // last one that moved anything.
    if (step.dt > 0.0f)
        m_inv_dt0 = step.inv_dt;

    if ((m_flags & e_clearForces) != 0)
        ClearForces();

    // Sensors see the poses this step reached, so an overlap begins in the step it happens.
    for (b2Contact* c = m_contactManager.m_contactList; c != nullptr; c = c->m_next)
    {
        if (!c->IsEnabled())
            continue;
        if (!c->m_fixtureA->m_isSensor && !c->m_fixtureB->m_isSensor)
            continue;
        const b2Body* bA = c->m_fixtureA->m_body;
        const b2Body* bB = c->m_fixtureB->m_body;
        const bool simulatedA = bA->IsAwake() && bA->m_type != b2_staticBody;
        const bool simulatedB = bB->IsAwake() && bB->m_type != b2_staticBody;
        // With both sides asleep or static, the overlap cannot have changed in this step.
        if (!simulatedA && !simulatedB)
            continue;
        c->Update(m_contactManager.m_contactListener);
    }

    // The deferred destruction runs only now, when no walk over the contact list is in progress
    // and the lock is off.
    m_contactManager.m_deferDestroys = false;
    m_flags &= ~e_locked;
    m_contactManager.DestroyDeferred();

    // Constraint rebuilds a fixed-rotation change deferred while the world was locked.
    for (b2Body* b = m_bodyList; b != nullptr; b = b->m_next)
        b->ApplyPendingConstraints();

    m_profile.step = stepTimer.GetMilliseconds();
}

namespace
{
// Turns a proxy id from the broad phase into its fixture and passes on the callback's answer.
// There is no test against the shape itself, so a fixture is reported when just its box overlaps,
// and one with several proxies may be reported more than once.
struct QueryWrapper
{
    bool QueryCallback(int32_t proxyId)
    {
        b2FixtureProxy* proxy = static_cast<b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
        return callback->ReportFixture(proxy->fixture);
    }
    const b2BroadPhase* broadPhase;
    b2QueryCallback* callback;
};

// As above, but hands over the proxy, which also tells the callback which child of the shape was
// found.
struct QueryProxyWrapper
{
    bool QueryCallback(int32_t proxyId)
    {
        b2FixtureProxy* proxy = static_cast<b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
        return callback->ReportProxy(proxy);
    }
    const b2BroadPhase* broadPhase;
    b2QueryProxyCallback* callback;
};

struct RayCastWrapper
{
    // Here the shape itself is tested, so a ray that crosses only the box is not reported.
    // Whatever the callback returns goes back to the broad phase as the new limit on the ray.
    float RayCastCallback(const b2RayCastInput& input, int32_t proxyId)
    {
        b2FixtureProxy* proxy = static_cast<b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
        b2Fixture* fixture = proxy->fixture;
        b2RayCastOutput output;
        // A miss returns the current limit, which leaves the ray as long as it was.
        if (!fixture->m_shape->RayCast(&output, input, fixture->m_body->GetTransform(), proxy->childIndex))
            return input.maxFraction;
        const float fraction = output.fraction;
        // The hit point lies at that fraction between the ends: a fraction of 0.25 from (0, 0) to
        // (8, 0) gives (2, 0).
        const b2Vec2 point = (1.0f - fraction) * input.p1 + fraction * input.p2;
        return callback->ReportFixture(fixture, point, output.normal, fraction);
    }
    const b2BroadPhase* broadPhase;
    b2RayCastCallback* callback;
};
} // namespace

// The wrapper lives on the stack, which is enough because the query is finished when the call
// returns. A null callback makes it do nothing.
void b2World::QueryAABB(b2QueryCallback* callback, const b2AABB& aabb) const
{
    if (callback == nullptr)
        return;
    QueryWrapper wrapper{&m_contactManager.m_broadPhase, callback};
    m_contactManager.m_broadPhase.Query(&wrapper, aabb);
}

void b2World::QueryAABBProxies(b2QueryProxyCallback* callback, const b2AABB& aabb) const
{
    if (callback == nullptr)
        return;
    QueryProxyWrapper wrapper{&m_contactManager.m_broadPhase, callback};
    m_contactManager.m_broadPhase.Query(&wrapper, aabb);
}

void b2World::RayCast(b2RayCastCallback* callback, const b2Vec2& point1, const b2Vec2& point2) const
{
    if (callback == nullptr)
        return;
    RayCastWrapper wrapper{&m_contactManager.m_broadPhase, callback};
    b2RayCastInput input;
    // Covers the whole segment from point1 to point2 and nothing beyond it.
    input.maxFraction = 1.0f;
    input.p1 = point1;
    input.p2 = point2;
    m_contactManager.m_broadPhase.RayCast(&wrapper, input);
}

// Makes newOrigin the new zero point: with (100, 0), a body at (103, 2) ends up at (3, 2). Bodies,
// joints and the broad phase must all shift together, or the stored boxes would no longer match
// the bodies. Does nothing while the world is locked.
void b2World::ShiftOrigin(const b2Vec2& newOrigin)
{
    if (IsLocked())
        return;
    for (b2Body* b = m_bodyList; b != nullptr; b = b->m_next)
    {
        // The transform and both ends of the sweep move by the same amount, so the body gains no
        // motion from the shift.
        b->m_xf.p -= newOrigin;
        b->m_sweep.c0 -= newOrigin;
        b->m_sweep.c -= newOrigin;
    }
    for (b2Joint* j = m_jointList; j != nullptr; j = j->m_next)
        j->ShiftOrigin(newOrigin);
    m_contactManager.m_broadPhase.ShiftOrigin(newOrigin);
}

// Expects m_debugDraw to be set, which DrawDebugData checks before it starts. Shape points are in
// the body's frame and go through xf first.
void b2World::DrawShape(b2Fixture* fixture, const b2Transform& xf, const b2Color& color)
{
    switch (fixture->GetType())
    {
        case b2Shape::e_circle:
        {
            const b2CircleShape* circle = static_cast<const b2CircleShape*>(fixture->GetShape());
            // The axis is a direction, so it is only rotated and not moved; it makes the circle's
            // spin visible.
            m_debugDraw->DrawSolidCircle(b2Mul(xf, circle->m_p), circle->m_radius, b2Mul(xf.q, b2Vec2(1.0f, 0.0f)), color);
            break;
        }
        case b2Shape::e_edge:
        {
            const b2EdgeShape* edge = static_cast<const b2EdgeShape*>(fixture->GetShape());
            m_debugDraw->DrawSegment(b2Mul(xf, edge->m_vertex1), b2Mul(xf, edge->m_vertex2), color);
            break;
        }
        case b2Shape::e_chain:
        {
            const b2ChainShape* chain = static_cast<const b2ChainShape*>(fixture->GetShape());
            // The loop below needs a first vertex and at least one segment.
            if (chain->m_count < 2 || chain->m_vertices == nullptr)
                break;
            b2Vec2 v1 = b2Mul(xf, chain->m_vertices[0]);
            for (int32_t i = 1; i < chain->m_count; ++i)
            {
                const b2Vec2 v2 = b2Mul(xf, chain->m_vertices[i]);
                m_debugDraw->DrawSegment(v1, v2, color);
                // Marks the start of each segment, so three vertices give two segments and two
                // marks, with none on the last vertex.
                m_debugDraw->DrawCircle(v1, 0.05f, color);
                v1 = v2;
            }
            break;
        }
        case b2Shape::e_polygon:
        {
            const b2PolygonShape* polygon = static_cast<const b2PolygonShape*>(fixture->GetShape());
            // Clamped so that the copy stays within the fixed array whatever the stored count
            // says.
            const int32_t count = b2Clamp(polygon->m_count, 0, b2_maxPolygonVertices);
            b2Vec2 vertices[b2_maxPolygonVertices];
            for (int32_t i = 0; i < count; ++i)
                vertices[i] = b2Mul(xf, polygon->m_vertices[i]);
            m_debugDraw->DrawSolidPolygon(vertices, count, color);
            break;
        }
        case b2Shape::e_capsule:
        {
            const b2CapsuleShape* capsule = static_cast<const b2CapsuleShape*>(fixture->GetShape());
            m_debugDraw->DrawSolidCapsule(b2Mul(xf, capsule->m_vertex1), b2Mul(xf, capsule->m_vertex2), capsule->m_radius, color);
            break;
        }
        default: break;
    }
}

// By default draws the path from A's origin over both anchors to B's origin. A gap between the
// anchors then shows as a segment of its own.
void b2World::DrawJoint(b2Joint* joint)
{
    const b2Vec2 x1 = joint->m_bodyA->GetTransform().p;
    const b2Vec2 x2 = joint->m_bodyB->GetTransform().p;
    const b2Vec2 p1 = joint->GetAnchorA();
    const b2Vec2 p2 = joint->GetAnchorB();
    const b2Color color(0.5f, 0.8f, 0.8f);
    switch (joint->m_type)
    {
        case e_distanceJoint: m_debugDraw->DrawSegment(p1, p2, color); break;
        case e_pulleyJoint:
        {
            // Draws each rope from its ground anchor to the body's anchor, and the line between
            // the two ground anchors.
            const b2PulleyJoint* pulley = static_cast<const b2PulleyJoint*>(joint);
            const b2Vec2 s1 = pulley->GetGroundAnchorA();
            const b2Vec2 s2 = pulley->GetGroundAnchorB();
            m_debugDraw->DrawSegment(s1, p1, color);
            m_debugDraw->DrawSegment(s2, p2, color);
            m_debugDraw->DrawSegment(s1, s2, color);
            break;
        }
        case e_mouseJoint: break;
        default:
            m_debugDraw->DrawSegment(x1, p1, color);
            m_debugDraw->DrawSegment(p1, p2, color);
            m_debugDraw->DrawSegment(x2, p2, color);
            break;
    }
}

// Draws the layers chosen by the drawer's flags, each in its own pass over the world, so later
// layers come on top of the shapes. Without a drawer it does nothing.
void b2World::DrawDebugData()
{
    if (m_debugDraw == nullptr)
        return;
    const uint32_t flags = m_debugDraw->GetFlags();

    if ((flags & e_shapeBit) != 0)
    {
        for (b2Body* b = m_bodyList; b != nullptr; b = b->m_next)
        {
            const b2Transform& xf = b->GetTransform();
            for (b2Fixture* f = b->m_fixtureList; f != nullptr; f = f->m_next)
            {
                b2Color color(0.9f, 0.7f, 0.7f);
                // The first match wins, so an inactive body gets the inactive colour whatever its
                // type, and the sleeping colour is left for dynamic bodies.
                if (!b->IsActive())
                    color = b2Color(0.5f, 0.5f, 0.3f);
                else if (b->m_type == b2_staticBody)
                    color = b2Color(0.5f, 0.9f, 0.5f);
                else if (b->m_type == b2_kinematicBody)
                    color = b2Color(0.5f, 0.5f, 0.9f);
                else if (!b->IsAwake())
                    color = b2Color(0.6f, 0.6f, 0.6f);
                DrawShape(f, xf, color);
            }
        }
    }

    if ((flags & e_jointBit) != 0)
    {
        for (b2Joint* j = m_jointList; j != nullptr; j = j->m_next)
            DrawJoint(j);
    }

    if ((flags & e_aabbBit) != 0)
    {
        const b2Color color(0.9f, 0.3f, 0.9f);
        const b2BroadPhase& bp = m_contactManager.m_broadPhase;
        for (b2Body* b = m_bodyList; b != nullptr; b = b->m_next)
        {
            // An inactive body is passed over, so no proxy of it is looked up in the broad phase.
            if (!b->IsActive())
                continue;
            for (b2Fixture* f = b->m_fixtureList; f != nullptr; f = f->m_next)
            {
                for (int32_t i = 0; i < f->m_proxyCount; ++i)
                {
                    const b2AABB aabb = bp.GetFatAABB(f->m_proxies[i].proxyId);
                    b2Vec2 vs[4];
                    // The corners run around the box from its lower bound, so that the polygon
                    // does not cross itself.
                    vs[0].Set(aabb.lowerBound.x, aabb.lowerBound.y);
                    vs[1].Set(aabb.upperBound.x, aabb.lowerBound.y);
                    vs[2].Set(aabb.upperBound.x, aabb.upperBound.y);
                    vs[3].Set(aabb.lowerBound.x, aabb.upperBound.y);
                    m_debugDraw->DrawPolygon(vs, 4, color);
                }
            }
        }
    }

    if ((flags & e_centerOfMassBit) != 0)
    {
        for (b2Body* b = m_bodyList; b != nullptr; b = b->m_next)
        {
            // A copy, so that moving its origin to the centre of mass leaves the body's own
            // transform alone.
            b2Transform xf = b->GetTransform();
            xf.p = b->GetWorldCenter();
            m_debugDraw->DrawTransform(xf);
        }
    }
}

// Prints the world as code that builds it again: gravity, arrays, bodies, then joints. Not a pure
// read, since it numbers the bodies and joints as it goes.
void b2World::Dump()
{
    if (IsLocked())
        return;
    // The trailing f is plain text after the %.15le conversion and makes the printed number a
    // float literal: -10 comes out as -1.000000000000000e+01f.
    b2Log("b2Vec2 g(%.15lef, %.15lef);\n", double(m_gravity.x), double(m_gravity.y));
    b2Log("m_world->SetGravity(g);\n");
    b2Log("b2Body** bodies = (b2Body**)b2Alloc(%d * sizeof(b2Body*));\n", m_bodyCount);
    b2Log("b2Joint** joints = (b2Joint**)b2Alloc(%d * sizeof(b2Joint*));\n", m_jointCount);

    int32_t i = 0;
    for (b2Body* b = m_bodyList; b != nullptr; b = b->m_next)
    {
        // Borrows the island index as the body's number in the printed array. The numbers follow
        // the list, newest body first.
        b->m_islandIndex = i++;
        b->Dump();
    }

    i = 0;
    // All joints are numbered before the first is printed, so a gear's text can name the two it
    // couples.
    for (b2Joint* j = m_jointList; j != nullptr; j = j->m_next)
        j->m_index = i++;

    // Gear joints refer to two others, which must already exist in the printed code.
    for (int32_t pass = 0; pass < 2; ++pass)
    {
        for (b2Joint* j = m_jointList; j != nullptr; j = j->m_next)
        {
            // Pass 0 leaves out the gears and pass 1 leaves out all the others, so each joint is
            // printed exactly once.
            if ((j->m_type == e_gearJoint) != (pass == 1))
                continue;
            // The braces give each joint's printed code a scope of its own, so local names can
            // repeat.
            b2Log("{\n");
            j->Dump();
            b2Log("}\n");
        }
    }

    b2Log("b2Free(joints);\n");
    b2Log("b2Free(bodies);\n");
    b2Log("joints = NULL;\n");
    b2Log("bodies = NULL;\n");
}
} // namespace morix
