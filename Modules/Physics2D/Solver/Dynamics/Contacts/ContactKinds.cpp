/*
 * Creates, frees and evaluates the contacts between shape types, and registers them by ordered
 * pair. InitializeRegisters hands the Create and Destroy functions of each kind to AddType with
 * the types expected on fixtures A and B. Evaluate then casts the two shapes on the strength of
 * that order, with no type check of its own. Capsules, and in some pairs edges and chain children,
 * are first rebuilt as two-point polygons on the stack. Each collision call is counted in a
 * per-thread tally before the routine writes the manifold.
 */
#include "Modules/Physics2D/Solver/Dynamics/Contacts/ContactKinds.h"

#include <new>

#include "Modules/Physics2D/Solver/Collision/Shapes/CapsuleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/ChainShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/CircleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/EdgeShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"
#include "Modules/Physics2D/Solver/Common/BlockAllocator.h"

namespace morix
{
namespace
{
// One tally per thread, zeroed by the braces when the thread first uses it. Since no other thread
// increments it, the counting needs neither a lock nor an atomic.
thread_local b2CollideRoutineCounts s_routineCounts{};

// The enumerator's value is the array index, so Polygons, the third enumerator, bumps counts[2].
// The argument must be a real routine: b2CollideRoutine::Count equals the array length and would
// index one past the end.
void Count(b2CollideRoutine routine) { ++s_routineCounts.counts[static_cast<int32_t>(routine)]; }

// A segment as a polygon of its two points, rounded by the source shape's radius.
b2PolygonShape SegmentPolygon(const b2Vec2& v1, const b2Vec2& v2, float radius)
{
    // The polygon is returned by value and owns its two points, so it stays valid apart from the
    // source shape.
    b2PolygonShape polygon;
    polygon.SetAsEdge(v1, v2);
    // Assigned after SetAsEdge, so the source shape's radius is what the polygon ends up with,
    // whatever radius the setup left there.
    polygon.m_radius = radius;
    return polygon;
}

// The shape must really be a capsule, because the static_cast does not check. Callers meet this by
// passing the fixture on the side that was registered as e_capsule.
b2PolygonShape CapsulePolygon(const b2Shape* shape)
{
    const b2CapsuleShape* capsule = static_cast<const b2CapsuleShape*>(shape);
    return SegmentPolygon(capsule->m_vertex1, capsule->m_vertex2, capsule->m_radius);
}

// Only the edge's two end points and radius are carried over. The neighbouring vertices an edge
// can hold, m_vertex0 and m_vertex3, are not part of the polygon.
b2PolygonShape EdgePolygon(const b2Shape* shape)
{
    const b2EdgeShape* edge = static_cast<const b2EdgeShape*>(shape);
    return SegmentPolygon(edge->m_vertex1, edge->m_vertex2, edge->m_radius);
}

// Child i of a chain is the segment from vertex i to vertex i + 1, so index 2 joins m_vertices[2]
// and m_vertices[3]. The index must therefore be at least 0 and leave one more vertex after it; a
// chain of 4 vertices accepts 0 to 2. Nothing here checks the range.
b2PolygonShape ChainChildPolygon(const b2Shape* shape, int32_t index)
{
    const b2ChainShape* chain = static_cast<const b2ChainShape*>(shape);
    return SegmentPolygon(chain->m_vertices[index], chain->m_vertices[index + 1], chain->m_radius);
}

// Shapes within the default skin meet through the sharp routines; a larger skin needs the
// rounded one. Read at every evaluation, so a settings change takes effect at the next update.
bool Sharp(const b2Shape* a, const b2Shape* b) { return a->m_radius <= b2_polygonRadius && b->m_radius <= b2_polygonRadius; }

// The sharp routine for two polygons, reached only when Sharp accepted both of them. The wrapper
// pairs the count with the call, so an Evaluate that goes through it cannot run the routine
// uncounted.
void CollidePolygons(b2Manifold* manifold, const b2PolygonShape* a, const b2Transform& xfA, const b2PolygonShape* b, const b2Transform& xfB)
{
    Count(b2CollideRoutine::Polygons);
    b2CollidePolygons(manifold, a, xfA, b, xfB);
}

void CollideRounded(b2Manifold* manifold, const b2PolygonShape* a, const b2Transform& xfA, const b2PolygonShape* b, const b2Transform& xfB)
{
    Count(b2CollideRoutine::RoundedPolygons);
    b2CollideRoundedPolygons(manifold, a, xfA, b, xfB);
}

// Serves both the edge and the chain contacts with circles, so the EdgeAndCircle count is their
// sum and does not tell the two kinds apart.
void CollideEdgeAndCircle(b2Manifold* manifold, const b2EdgeShape* a, const b2Transform& xfA, const b2CircleShape* b,
                          const b2Transform& xfB)
{
    Count(b2CollideRoutine::EdgeAndCircle);
    b2CollideEdgeAndCircle(manifold, a, xfA, b, xfB);
}

// Shared by the edge and the chain contacts. A chain child arrives as a temporary b2EdgeShape,
// which has to outlive only this call.
void CollideEdgeAndPolygon(b2Manifold* manifold, const b2EdgeShape* a, const b2Transform& xfA, const b2PolygonShape* b,
                           const b2Transform& xfB)
{
    Count(b2CollideRoutine::EdgeAndPolygon);
    b2CollideEdgeAndPolygon(manifold, a, xfA, b, xfB);
}

// A capsule against a circle also ends up here, as a two-point polygon, and is counted as
// PolygonAndCircle.
void CollidePolygonAndCircle(b2Manifold* manifold, const b2PolygonShape* a, const b2Transform& xfA, const b2CircleShape* b,
                             const b2Transform& xfB)
{
    Count(b2CollideRoutine::PolygonAndCircle);
    b2CollidePolygonAndCircle(manifold, a, xfA, b, xfB);
}
} // namespace

b2CollideRoutineCounts& b2GetCollideRoutineCounts() { return s_routineCounts; }
// Assigns a fresh zeroed struct over the existing one instead of replacing the object, so a
// reference obtained earlier on this thread stays valid and reads zero afterwards.
void b2ResetCollideRoutineCounts() { s_routineCounts = b2CollideRoutineCounts{}; }

// Takes a block of exactly this class's size and constructs the contact in it. The other eleven
// kinds follow the same pattern, each with its own sizeof.
b2Contact* b2CircleContact::Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB, b2BlockAllocator* allocator)
{
    void* memory = allocator->Allocate(sizeof(b2CircleContact));
    // Out of memory is reported as a null contact, and no constructor runs. Callers of Create have
    // to allow for that result.
    if (memory == nullptr)
        return nullptr;
    // Placement new, since the allocator owns the memory. Such a contact must go back through the
    // matching Destroy and never through delete.
    return new (memory) b2CircleContact(fixtureA, indexA, fixtureB, indexB);
}

// Must be given a contact made by this class's own Create. The cast and the size passed to Free
// both assume the concrete type, so the Destroy of another kind could return the block with the
// wrong size.
void b2CircleContact::Destroy(b2Contact* contact, b2BlockAllocator* allocator)
{
    // The destructor is run by hand because Free only takes back memory. It has to come first,
    // while the object still exists.
    static_cast<b2CircleContact*>(contact)->~b2CircleContact();
    allocator->Free(contact, sizeof(b2CircleContact));
}

b2CircleContact::b2CircleContact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB)
    : b2Contact(fixtureA, indexA, fixtureB, indexB)
{
}

// Circles have a single child, so neither child index is consulted. Both casts hold because the
// kind is registered as e_circle with e_circle.
void b2CircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    // The one kind that counts directly instead of through a wrapper, as no other kind uses the
    // circle routine. A new call to b2CollideCircles would need its own Count.
    Count(b2CollideRoutine::Circles);
    b2CollideCircles(manifold, static_cast<const b2CircleShape*>(m_fixtureA->GetShape()), xfA,
                     static_cast<const b2CircleShape*>(m_fixtureB->GetShape()), xfB);
}

b2Contact* b2EdgeAndCircleContact::Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB,
                                          b2BlockAllocator* allocator)
{
    void* memory = allocator->Allocate(sizeof(b2EdgeAndCircleContact));
    if (memory == nullptr)
        return nullptr;
    return new (memory) b2EdgeAndCircleContact(fixtureA, indexA, fixtureB, indexB);
}

void b2EdgeAndCircleContact::Destroy(b2Contact* contact, b2BlockAllocator* allocator)
{
    static_cast<b2EdgeAndCircleContact*>(contact)->~b2EdgeAndCircleContact();
    allocator->Free(contact, sizeof(b2EdgeAndCircleContact));
}

b2EdgeAndCircleContact::b2EdgeAndCircleContact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB)
    : b2Contact(fixtureA, indexA, fixtureB, indexB)
{
}

// The edge has to be on fixture A and the circle on fixture B, the order given to AddType. The
// edge shape is passed as stored, without the detour through a polygon.
void b2EdgeAndCircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    CollideEdgeAndCircle(manifold, static_cast<const b2EdgeShape*>(m_fixtureA->GetShape()), xfA,
                         static_cast<const b2CircleShape*>(m_fixtureB->GetShape()), xfB);
}

b2Contact* b2PolygonAndCircleContact::Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB,
                                             b2BlockAllocator* allocator)
{
    void* memory = allocator->Allocate(sizeof(b2PolygonAndCircleContact));
    if (memory == nullptr)
        return nullptr;
    return new (memory) b2PolygonAndCircleContact(fixtureA, indexA, fixtureB, indexB);
}

void b2PolygonAndCircleContact::Destroy(b2Contact* contact, b2BlockAllocator* allocator)
{
    static_cast<b2PolygonAndCircleContact*>(contact)->~b2PolygonAndCircleContact();
    allocator->Free(contact, sizeof(b2PolygonAndCircleContact));
}

b2PolygonAndCircleContact::b2PolygonAndCircleContact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB)
    : b2Contact(fixtureA, indexA, fixtureB, indexB)
{
}

// The polygon is fixture A and the circle fixture B. There is no Sharp test: polygon and circle go
// to a single routine at any radius.
void b2PolygonAndCircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    CollidePolygonAndCircle(manifold, static_cast<const b2PolygonShape*>(m_fixtureA->GetShape()), xfA,
                            static_cast<const b2CircleShape*>(m_fixtureB->GetShape()), xfB);
}

b2Contact* b2ChainAndCircleContact::Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB,
                                           b2BlockAllocator* allocator)
{
    void* memory = allocator->Allocate(sizeof(b2ChainAndCircleContact));
    if (memory == nullptr)
        return nullptr;
    return new (memory) b2ChainAndCircleContact(fixtureA, indexA, fixtureB, indexB);
}

void b2ChainAndCircleContact::Destroy(b2Contact* contact, b2BlockAllocator* allocator)
{
    static_cast<b2ChainAndCircleContact*>(contact)->~b2ChainAndCircleContact();
    allocator->Free(contact, sizeof(b2ChainAndCircleContact));
}

b2ChainAndCircleContact::b2ChainAndCircleContact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB)
    : b2Contact(fixtureA, indexA, fixtureB, indexB)
{
}

// Evaluates one child of the chain, the one named by m_indexA. A chain touching a circle at two of
// its segments needs one contact for each, differing in that index.
void b2ChainAndCircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    // A scratch edge on the stack, filled again at every evaluation. Nothing is cached in the
    // contact, so a change to the chain's vertices is seen the next time Evaluate runs.
    b2EdgeShape edge;
    static_cast<const b2ChainShape*>(m_fixtureA->GetShape())->GetChildEdge(&edge, m_indexA);
    CollideEdgeAndCircle(manifold, &edge, xfA, static_cast<const b2CircleShape*>(m_fixtureB->GetShape()), xfB);
}

b2Contact* b2CapsuleAndCircleContact::Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB,
                                             b2BlockAllocator* allocator)
{
    void* memory = allocator->Allocate(sizeof(b2CapsuleAndCircleContact));
    if (memory == nullptr)
        return nullptr;
    return new (memory) b2CapsuleAndCircleContact(fixtureA, indexA, fixtureB, indexB);
}

void b2CapsuleAndCircleContact::Destroy(b2Contact* contact, b2BlockAllocator* allocator)
{
    static_cast<b2CapsuleAndCircleContact*>(contact)->~b2CapsuleAndCircleContact();
    allocator->Free(contact, sizeof(b2CapsuleAndCircleContact));
}

b2CapsuleAndCircleContact::b2CapsuleAndCircleContact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB)
    : b2Contact(fixtureA, indexA, fixtureB, indexB)
{
}

// There is no dedicated capsule routine. The capsule's two points and radius become a polygon,
// which the polygon and circle routine then handles in the capsule's own transform.
void b2CapsuleAndCircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    // A named local is needed because its address is passed on the next line; the polygon lives
    // until Evaluate returns.
    const b2PolygonShape capsule = CapsulePolygon(m_fixtureA->GetShape());
    CollidePolygonAndCircle(manifold, &capsule, xfA, static_cast<const b2CircleShape*>(m_fixtureB->GetShape()), xfB);
}

b2Contact* b2EdgeAndPolygonContact::Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB,
                                           b2BlockAllocator* allocator)
{
    void* memory = allocator->Allocate(sizeof(b2EdgeAndPolygonContact));
    if (memory == nullptr)
        return nullptr;
    return new (memory) b2EdgeAndPolygonContact(fixtureA, indexA, fixtureB, indexB);
}

void b2EdgeAndPolygonContact::Destroy(b2Contact* contact, b2BlockAllocator* allocator)
{
    static_cast<b2EdgeAndPolygonContact*>(contact)->~b2EdgeAndPolygonContact();
    allocator->Free(contact, sizeof(b2EdgeAndPolygonContact));
}

b2EdgeAndPolygonContact::b2EdgeAndPolygonContact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB)
    : b2Contact(fixtureA, indexA, fixtureB, indexB)
{
}

void b2EdgeAndPolygonContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    CollideEdgeAndPolygon(manifold, static_cast<const b2EdgeShape*>(m_fixtureA->GetShape()), xfA,
                          static_cast<const b2PolygonShape*>(m_fixtureB->GetShape()), xfB);
}

b2Contact* b2EdgeAndCapsuleContact::Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB,
                                           b2BlockAllocator* allocator)
{
    void* memory = allocator->Allocate(sizeof(b2EdgeAndCapsuleContact));
    if (memory == nullptr)
        return nullptr;
    return new (memory) b2EdgeAndCapsuleContact(fixtureA, indexA, fixtureB, indexB);
}

void b2EdgeAndCapsuleContact::Destroy(b2Contact* contact, b2BlockAllocator* allocator)
{
    static_cast<b2EdgeAndCapsuleContact*>(contact)->~b2EdgeAndCapsuleContact();
    allocator->Free(contact, sizeof(b2EdgeAndCapsuleContact));
}

b2EdgeAndCapsuleContact::b2EdgeAndCapsuleContact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB)
    : b2Contact(fixtureA, indexA, fixtureB, indexB)
{
}

// Both sides are segments, so both become two-point polygons, each keeping its own radius and its
// own transform. The rounded routine is used without asking Sharp, even if both radii are within
// the default skin.
void b2EdgeAndCapsuleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    const b2PolygonShape edge = EdgePolygon(m_fixtureA->GetShape());
    const b2PolygonShape capsule = CapsulePolygon(m_fixtureB->GetShape());
    CollideRounded(manifold, &edge, xfA, &capsule, xfB);
}

b2Contact* b2PolygonContact::Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB, b2BlockAllocator* allocator)
{
    void* memory = allocator->Allocate(sizeof(b2PolygonContact));
    if (memory == nullptr)
        return nullptr;
    return new (memory) b2PolygonContact(fixtureA, indexA, fixtureB, indexB);
}

void b2PolygonContact::Destroy(b2Contact* contact, b2BlockAllocator* allocator)
{
    static_cast<b2PolygonContact*>(contact)->~b2PolygonContact();
    allocator->Free(contact, sizeof(b2PolygonContact));
}

b2PolygonContact::b2PolygonContact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB)
    : b2Contact(fixtureA, indexA, fixtureB, indexB)
{
}

// The only kind that picks between two general polygon routines. The choice is made again at each
// call and is not stored, so one contact can change routine between updates.
void b2PolygonContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    const b2PolygonShape* polygonA = static_cast<const b2PolygonShape*>(m_fixtureA->GetShape());
    const b2PolygonShape* polygonB = static_cast<const b2PolygonShape*>(m_fixtureB->GetShape());
    // Both radii must be at most b2_polygonRadius, and equality still counts as sharp. With that
    // limit as r, radii r and r take the sharp routine, while r and 2r take the rounded one: a
    // single larger skin is enough.
    if (Sharp(polygonA, polygonB))
        CollidePolygons(manifold, polygonA, xfA, polygonB, xfB);
    else
        CollideRounded(manifold, polygonA, xfA, polygonB, xfB);
}

b2Contact* b2ChainAndPolygonContact::Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB,
                                            b2BlockAllocator* allocator)
{
    void* memory = allocator->Allocate(sizeof(b2ChainAndPolygonContact));
    if (memory == nullptr)
        return nullptr;
    return new (memory) b2ChainAndPolygonContact(fixtureA, indexA, fixtureB, indexB);
}

void b2ChainAndPolygonContact::Destroy(b2Contact* contact, b2BlockAllocator* allocator)
{
    static_cast<b2ChainAndPolygonContact*>(contact)->~b2ChainAndPolygonContact();
    allocator->Free(contact, sizeof(b2ChainAndPolygonContact));
}

b2ChainAndPolygonContact::b2ChainAndPolygonContact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB)
    : b2Contact(fixtureA, indexA, fixtureB, indexB)
{
}

// Chooses the form of the chain child along with the routine: an edge shape for the sharp path, a
// two-point polygon for the rounded one. Both are built from the same m_indexA, so they describe
// the same segment.
void b2ChainAndPolygonContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    const b2PolygonShape* polygonB = static_cast<const b2PolygonShape*>(m_fixtureB->GetShape());
    // The chain's own radius is compared here; its children have none of their own, and
    // ChainChildPolygon copies that same value.
    if (Sharp(m_fixtureA->GetShape(), polygonB))
    {
        b2EdgeShape edge;
        static_cast<const b2ChainShape*>(m_fixtureA->GetShape())->GetChildEdge(&edge, m_indexA);
        CollideEdgeAndPolygon(manifold, &edge, xfA, polygonB, xfB);
        // Leaves before the rounded path, so exactly one routine fills the manifold and exactly
        // one count goes up.
        return;
    }
    // Unlike the edge built above, this polygon has just the two end points and the chain's
    // radius, with nothing about the neighbouring segments.
    const b2PolygonShape child = ChainChildPolygon(m_fixtureA->GetShape(), m_indexA);
    CollideRounded(manifold, &child, xfA, polygonB, xfB);
}

b2Contact* b2PolygonAndCapsuleContact::Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB,
                                              b2BlockAllocator* allocator)
{
    void* memory = allocator->Allocate(sizeof(b2PolygonAndCapsuleContact));
    if (memory == nullptr)
        return nullptr;
    return new (memory) b2PolygonAndCapsuleContact(fixtureA, indexA, fixtureB, indexB);
}

void b2PolygonAndCapsuleContact::Destroy(b2Contact* contact, b2BlockAllocator* allocator)
{
    static_cast<b2PolygonAndCapsuleContact*>(contact)->~b2PolygonAndCapsuleContact();
    allocator->Free(contact, sizeof(b2PolygonAndCapsuleContact));
}

b2PolygonAndCapsuleContact::b2PolygonAndCapsuleContact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB)
    : b2Contact(fixtureA, indexA, fixtureB, indexB)
{
}

// The polygon is used as stored and only the capsule is converted. The order is polygon on A and
// capsule on B, so the casts would be wrong if the registration were turned round.
void b2PolygonAndCapsuleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    const b2PolygonShape capsule = CapsulePolygon(m_fixtureB->GetShape());
    CollideRounded(manifold, static_cast<const b2PolygonShape*>(m_fixtureA->GetShape()), xfA, &capsule, xfB);
}

b2Contact* b2ChainAndCapsuleContact::Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB,
                                            b2BlockAllocator* allocator)
{
    void* memory = allocator->Allocate(sizeof(b2ChainAndCapsuleContact));
    if (memory == nullptr)
        return nullptr;
    return new (memory) b2ChainAndCapsuleContact(fixtureA, indexA, fixtureB, indexB);
}

void b2ChainAndCapsuleContact::Destroy(b2Contact* contact, b2BlockAllocator* allocator)
{
    static_cast<b2ChainAndCapsuleContact*>(contact)->~b2ChainAndCapsuleContact();
    allocator->Free(contact, sizeof(b2ChainAndCapsuleContact));
}

b2ChainAndCapsuleContact::b2ChainAndCapsuleContact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB)
    : b2Contact(fixtureA, indexA, fixtureB, indexB)
{
}

void b2ChainAndCapsuleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    const b2PolygonShape child = ChainChildPolygon(m_fixtureA->GetShape(), m_indexA);
    const b2PolygonShape capsule = CapsulePolygon(m_fixtureB->GetShape());
    CollideRounded(manifold, &child, xfA, &capsule, xfB);
}

b2Contact* b2CapsuleContact::Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB, b2BlockAllocator* allocator)
{
    void* memory = allocator->Allocate(sizeof(b2CapsuleContact));
    if (memory == nullptr)
        return nullptr;
    return new (memory) b2CapsuleContact(fixtureA, indexA, fixtureB, indexB);
}

void b2CapsuleContact::Destroy(b2Contact* contact, b2BlockAllocator* allocator)
{
    static_cast<b2CapsuleContact*>(contact)->~b2CapsuleContact();
    allocator->Free(contact, sizeof(b2CapsuleContact));
}

b2CapsuleContact::b2CapsuleContact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB)
    : b2Contact(fixtureA, indexA, fixtureB, indexB)
{
}

// The two capsules are handled alike, each converted separately with its own radius. A thin
// capsule against a thick one therefore keeps both thicknesses.
void b2CapsuleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    const b2PolygonShape capsuleA = CapsulePolygon(m_fixtureA->GetShape());
    const b2PolygonShape capsuleB = CapsulePolygon(m_fixtureB->GetShape());
    CollideRounded(manifold, &capsuleA, xfA, &capsuleB, xfB);
}

// Fills the contact table for all kinds at once. A new kind needs a line here besides its class,
// or its Create is not passed to AddType.
void b2Contact::InitializeRegisters()
{
    // The two type arguments stand for fixture A and fixture B in that order, and must match the
    // casts in the kind's Evaluate. A mismatch would compile and then read one shape type as
    // another.
    AddType(b2CircleContact::Create, b2CircleContact::Destroy, b2Shape::e_circle, b2Shape::e_circle);
    AddType(b2EdgeAndCircleContact::Create, b2EdgeAndCircleContact::Destroy, b2Shape::e_edge, b2Shape::e_circle);
    AddType(b2PolygonAndCircleContact::Create, b2PolygonAndCircleContact::Destroy, b2Shape::e_polygon, b2Shape::e_circle);
    AddType(b2ChainAndCircleContact::Create, b2ChainAndCircleContact::Destroy, b2Shape::e_chain, b2Shape::e_circle);
    // In the mixed pairs above and here the circle is always second, which is why those Evaluate
    // functions read it from m_fixtureB.
    AddType(b2CapsuleAndCircleContact::Create, b2CapsuleAndCircleContact::Destroy, b2Shape::e_capsule, b2Shape::e_circle);
    AddType(b2EdgeAndPolygonContact::Create, b2EdgeAndPolygonContact::Destroy, b2Shape::e_edge, b2Shape::e_polygon);
    AddType(b2EdgeAndCapsuleContact::Create, b2EdgeAndCapsuleContact::Destroy, b2Shape::e_edge, b2Shape::e_capsule);
    AddType(b2PolygonContact::Create, b2PolygonContact::Destroy, b2Shape::e_polygon, b2Shape::e_polygon);
    AddType(b2ChainAndPolygonContact::Create, b2ChainAndPolygonContact::Destroy, b2Shape::e_chain, b2Shape::e_polygon);
    AddType(b2PolygonAndCapsuleContact::Create, b2PolygonAndCapsuleContact::Destroy, b2Shape::e_polygon, b2Shape::e_capsule);
    AddType(b2ChainAndCapsuleContact::Create, b2ChainAndCapsuleContact::Destroy, b2Shape::e_chain, b2Shape::e_capsule);
    // Five shape types give 15 unordered pairs, and 12 are registered. The three left out are edge
    // with edge, edge with chain and chain with chain, so no kind here handles two such segments.
    // No pair is listed again in reverse order.
    AddType(b2CapsuleContact::Create, b2CapsuleContact::Destroy, b2Shape::e_capsule, b2Shape::e_capsule);
}
} // namespace morix
