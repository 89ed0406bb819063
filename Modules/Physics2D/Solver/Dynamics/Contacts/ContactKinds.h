/*
 * Declares one contact class per supported shape pair, along with the counters that show which
 * collision routine ran. Every class has the same form: a static Create and Destroy that work on a
 * block allocator, and an Evaluate override that fills a manifold from the two transforms. The
 * static pair is what gets registered, and Evaluate is reached virtually through b2Contact. The
 * classes add no fields, so all their state is in the base.
 */
#pragma once
// The twelve contact kinds, one per registered pair of shape types (type A, type B), each with
// its collision routine. Segments (edges, capsules, chain children) meet rounded shapes as
// two-point polygons carrying their own radius.

#include <cstdint>

#include "Modules/Physics2D/Solver/Dynamics/Contacts/Contact.h"

namespace morix
{
// The collision routines a kind's Evaluate runs.
enum class b2CollideRoutine : int32_t
{
    // Values run from 0 without gaps, because they index the counts array directly. Giving an
    // enumerator an explicit value could break that.
    Circles,
    PolygonAndCircle,
    Polygons,
    // Also covers capsules, edges and chain children that were turned into two-point polygons, not
    // just polygons with a large radius.
    RoundedPolygons,
    EdgeAndCircle,
    EdgeAndPolygon,
    // The number of routines, not a routine itself: 6 with the list above. It has to stay last so
    // that a routine added before it enlarges the array on its own.
    Count
};

// How often each routine ran on the calling thread since its last reset, by the contacts'
// evaluations: what the tests read to see which routine a kind chose. Each thread counts its own
// (queries evaluate temporary contacts on worker threads too).
struct b2CollideRoutineCounts
{
    // One slot per routine, at the enumerator's value; EdgeAndCircle is slot 4. The slots are
    // plain integers, so the struct must not be read from one thread while another is counting
    // into it.
    uint64_t counts[static_cast<int32_t>(b2CollideRoutine::Count)];
};
// Returns the calling thread's live tally, not a snapshot. Later evaluations on that thread change
// what the reference shows, so copy the struct to compare before and after.
b2CollideRoutineCounts& b2GetCollideRoutineCounts();
// Clears the calling thread's tally only. Counts gathered on worker threads remain until those
// threads reset their own.
void b2ResetCollideRoutineCounts();

// Circle against circle, the simplest kind: both shapes are used as stored, with no conversion and
// no choice of routine.
class b2CircleContact : public b2Contact
{
public:
    static b2Contact* Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB, b2BlockAllocator* allocator);
    static void Destroy(b2Contact* contact, b2BlockAllocator* allocator);

    b2CircleContact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB);
    void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override;
};

class b2EdgeAndCircleContact : public b2Contact
{
public:
    static b2Contact* Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB, b2BlockAllocator* allocator);
    static void Destroy(b2Contact* contact, b2BlockAllocator* allocator);

    b2EdgeAndCircleContact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB);
    void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override;
};

class b2PolygonAndCircleContact : public b2Contact
{
public:
    static b2Contact* Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB, b2BlockAllocator* allocator);
    static void Destroy(b2Contact* contact, b2BlockAllocator* allocator);

    b2PolygonAndCircleContact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB);
    void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override;
};

// The child index of fixture A matters in the three chain kinds and in no others, since it selects
// the segment that this contact stands for.
class b2ChainAndCircleContact : public b2Contact
{
public:
    static b2Contact* Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB, b2BlockAllocator* allocator);
    static void Destroy(b2Contact* contact, b2BlockAllocator* allocator);

    b2ChainAndCircleContact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB);
    void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override;
};

// Has no routine of its own and shows up in the counters as PolygonAndCircle.
class b2CapsuleAndCircleContact : public b2Contact
{
public:
    static b2Contact* Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB, b2BlockAllocator* allocator);
    static void Destroy(b2Contact* contact, b2BlockAllocator* allocator);

    b2CapsuleAndCircleContact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB);
    void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override;
};

class b2EdgeAndPolygonContact : public b2Contact
{
public:
    static b2Contact* Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB, b2BlockAllocator* allocator);
    static void Destroy(b2Contact* contact, b2BlockAllocator* allocator);

    b2EdgeAndPolygonContact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB);
    void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override;
};

// Treats the edge as a rounded two-point polygon and always runs the rounded routine.
class b2EdgeAndCapsuleContact : public b2Contact
{
public:
    static b2Contact* Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB, b2BlockAllocator* allocator);
    static void Destroy(b2Contact* contact, b2BlockAllocator* allocator);

    b2EdgeAndCapsuleContact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB);
    void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override;
};

// Runs the sharp or the rounded polygon routine depending on the two radii, decided afresh at each
// evaluation.
class b2PolygonContact : public b2Contact
{
public:
    static b2Contact* Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB, b2BlockAllocator* allocator);
    static void Destroy(b2Contact* contact, b2BlockAllocator* allocator);

    b2PolygonContact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB);
    void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override;
};

// Can show up under two counters: EdgeAndPolygon while both radii are within the default skin,
// RoundedPolygons once either exceeds it.
class b2ChainAndPolygonContact : public b2Contact
{
public:
    static b2Contact* Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB, b2BlockAllocator* allocator);
    static void Destroy(b2Contact* contact, b2BlockAllocator* allocator);

    b2ChainAndPolygonContact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB);
    void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override;
};

class b2PolygonAndCapsuleContact : public b2Contact
{
public:
    static b2Contact* Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB, b2BlockAllocator* allocator);
    static void Destroy(b2Contact* contact, b2BlockAllocator* allocator);

    b2PolygonAndCapsuleContact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB);
    void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override;
};

class b2ChainAndCapsuleContact : public b2Contact
{
public:
    static b2Contact* Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB, b2BlockAllocator* allocator);
    static void Destroy(b2Contact* contact, b2BlockAllocator* allocator);

    b2ChainAndCapsuleContact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB);
    void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override;
};

class b2CapsuleContact : public b2Contact
{
public:
    // As in every kind, returns null if the allocator has no memory. Otherwise the contact belongs
    // to the caller until it is passed to this same class's Destroy, with the same allocator.
    static b2Contact* Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB, b2BlockAllocator* allocator);
    static void Destroy(b2Contact* contact, b2BlockAllocator* allocator);

    b2CapsuleContact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB);
    void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override;
};
} // namespace morix
