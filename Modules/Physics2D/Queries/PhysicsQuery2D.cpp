/*
 * Answers ray, line, shape cast, overlap and distance queries against the solver world. A query
 * gets the world through a helper that first brings the bodies up to date with their transforms,
 * copies and normalises the filter, then hands a collector object to the broad phase. The broad
 * phase calls the collector back with fixtures or proxies whose boxes match; the collector filters
 * them, runs the exact test and keeps one entry per collider. Casts and lines are ordered by
 * fraction and overlaps by depth, so the variants with a fixed output array can run the growing
 * variant on temporary memory and copy the front of its result. The table at the end gives the
 * collider class access to a selection of these functions through plain pointers.
 */
#include "Modules/Physics2D/Queries/PhysicsQuery2D.h"

#include <algorithm>
#include <cmath>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics2D/Bodies/Collider2D.h"
#include "Modules/Physics2D/Bodies/Collider2DQueryHooks.h"
#include "Modules/Physics2D/Contacts/ContactQueries.h"
#include "Modules/Physics2D/Settings/Physics2DSettings.h"
#include "Modules/Physics2D/Solver/Collision/Distance.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/CapsuleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/ChainShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/CircleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/EdgeShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"
#include "Modules/Physics2D/Solver/Collision/TimeOfImpact.h"
#include "Modules/Physics2D/Solver/Common/BlockAllocator.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Contacts/Contact.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"
#include "Modules/Physics2D/Solver/Dynamics/WorldCallbacks.h"
#include "Modules/Physics2D/World/Physics2DWorld.h"

namespace morix
{
namespace
{
// The largest finite float. A distance compares greater than this just when it is positive
// infinity; a NaN compares false and takes the finite path.
constexpr float kMaxFloat = 3.4028235e38f;
// A segment shorter than this (squared) has no length.
constexpr float kMinSegmentLengthSquared = 1.4210855e-14f;
// Pi / 180: callers give angles in degrees and the solver takes radians, so 90 becomes about
// 1.5708.
constexpr float kDegreesToRadians = 0.017453292f;

b2Vec2 ToSolver(const Vector2f& v) { return b2Vec2(v.x, v.y); }
Vector2f FromSolver(const b2Vec2& v) { return Vector2f(v.x, v.y); }

// The world to query, after the prologue's transform synchronisation; null for an empty world.
b2World* QueryWorld()
{
    // Null means there is nothing to query, and each caller turns it into its own empty result.
    // The emptiness test comes before the synchronisation, so an empty world costs no sync. Body
    // positions and transforms must be read after this call, or they can be the ones from before
    // the sync.
    Physics2DWorld* world = GetPhysics2DWorld();
    if (world == nullptr || world->IsWorldEmpty() || world->GetSolverWorld() == nullptr)
        return nullptr;
    world->SyncTransformsIfAuto();
    return world->GetSolverWorld();
}

// Collectors read this once in their constructor, so one query applies the same answer to each of
// its fixtures. Without settings the answer is false.
bool QueriesHitTriggers()
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return settings != nullptr && settings->GetQueriesHitTriggers();
}

bool QueriesStartInColliders()
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return settings != nullptr && settings->GetQueriesStartInColliders();
}

// The depth of a collider is the z of its transform. One without a game object or transform counts
// as lying at 0.
float DepthOf(const Collider2D* collider)
{
    const Transform* transform = collider->GetGameObjectPtr() != nullptr ? collider->GetGameObject().QueryTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition().z : 0.0f;
}

// Ascending z, so the collider with the lowest z comes first. std::sort is not stable: colliders
// at the same depth may come out in any order.
void SortByDepth(Collider2D** first, Collider2D** last)
{
    std::sort(first, last, [](const Collider2D* a, const Collider2D* b) { return DepthOf(a) < DepthOf(b); });
}

// Nearest first; hits with equal fractions have no guaranteed order among themselves.
void SortByFraction(dynamic_array<RaycastHit2D>& hits)
{
    std::sort(hits.begin(), hits.end(), [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
}

// Linear search. The size of the array is the answer for "not found", which callers compare
// against before they index.
size_t FindCollider(const dynamic_array<RaycastHit2D>& hits, const Collider2D* collider)
{
    for (size_t i = 0; i < hits.size(); ++i)
        if (hits[i].collider == collider)
            return i;
    return hits.size();
}

bool Listed(const dynamic_array<Collider2D*>& colliders, const Collider2D* collider)
{
    return std::find(colliders.begin(), colliders.end(), collider) != colliders.end();
}

// Every crossed fixture is reported (the ray is never shortened); one hit per collider, the
// smallest fraction kept (an equal one keeps the older).
class RaycastCollector2D : public b2RayCastCallback
{
public:
    // The hits array is borrowed and may already hold entries. LinecastInto uses that: colliders
    // found around the start point are in it before the ray runs, and so do not get a second
    // entry.
    RaycastCollector2D(const QueryFilter2D& filter, const Collider2D* ignore, const Vector2f& start, dynamic_array<RaycastHit2D>& hits)
        : m_Filter(filter)
        , m_Ignore(ignore)
        , m_Start(start)
        , m_Hits(hits)
        , m_HitTriggers(QueriesHitTriggers())
    {
    }

    // The return value steers the solver's ray cast: -1 skips this fixture and goes on, 1 goes on
    // with the ray at full length. Returning the fraction would clip the ray and lose the
    // colliders behind this one.
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override
    {
        if (!m_Filter.AcceptsFixture(*fixture, m_Ignore, nullptr, m_HitTriggers) || !m_Filter.AcceptsNormal(FromSolver(normal)))
            return -1.0f;
        RaycastHit2D hit;
        hit.centroid = hit.point = FromSolver(point);
        hit.normal = FromSolver(normal);
        hit.distance = fraction > 0.0f ? Magnitude(hit.point - m_Start) : 0.0f;
        hit.fraction = fraction;
        hit.collider = static_cast<Collider2D*>(fixture->GetUserData());
        // A collider can be reported several times, once per fixture or chain child. If it comes
        // at 0.6 and then at 0.4, the entry is overwritten in place with the 0.4 hit; a later 0.5
        // changes nothing.
        const size_t index = FindCollider(m_Hits, hit.collider);
        if (index == m_Hits.size())
            m_Hits.push_back(hit);
        else if (fraction < m_Hits[index].fraction)
            m_Hits[index] = hit;
        return 1.0f;
    }

private:
    QueryFilter2D m_Filter;
    const Collider2D* m_Ignore;
    Vector2f m_Start;
    dynamic_array<RaycastHit2D>& m_Hits;
    bool m_HitTriggers;
};

// The overlap collectors: the broad phase's box, then the exact test once per collider.
class OverlapCollector2D : public b2QueryCallback
{
public:
    // The colliders array is borrowed and appended to, never cleared here, so a caller can gather
    // several queries into one list without duplicates.
    OverlapCollector2D(const QueryFilter2D& filter, const Collider2D* ignore, dynamic_array<Collider2D*>& colliders,
                       const b2Body* ignoreBody = nullptr)
        : m_Filter(filter)
        , m_Ignore(ignore)
        , m_IgnoreBody(ignoreBody)
        , m_Colliders(colliders)
        , m_HitTriggers(QueriesHitTriggers())
    {
    }

    // The two parts a derived query supplies: the world box that selects candidates, and the exact
    // test that decides about one of them. The box must enclose the whole query shape, since a
    // fixture outside it never reaches the test.
    virtual b2AABB ComputeQueryAABB() const = 0;
    virtual bool TestOverlap(const b2Fixture& fixture) const = 0;

    // Returns true on each path because false would end the solver's query early and drop the
    // remaining candidates.
    bool ReportFixture(b2Fixture* fixture) override
    {
        if (!m_Filter.AcceptsFixture(*fixture, m_Ignore, m_IgnoreBody, m_HitTriggers))
            return true;
        Collider2D* collider = static_cast<Collider2D*>(fixture->GetUserData());
        // The list is searched first, so a collider that has been accepted skips the costlier
        // geometry test for its other fixtures. A fixture that fails the test does not rule the
        // collider out; its next fixture is still tried.
        if (!Listed(m_Colliders, collider) && TestOverlap(*fixture))
            m_Colliders.push_back(collider);
        return true;
    }

    // Returns the length of the list, not the number added: with 2 colliders on entry and 3 new
    // ones the result is 5.
    size_t Run(const b2World& world)
    {
        world.QueryAABB(this, ComputeQueryAABB());
        // The whole list, earlier calls' colliders included (each collider listed once).
        SortByDepth(m_Colliders.begin(), m_Colliders.end());
        return m_Colliders.size();
    }

private:
    QueryFilter2D m_Filter;
    const Collider2D* m_Ignore;
    const b2Body* m_IgnoreBody;
    dynamic_array<Collider2D*>& m_Colliders;
    bool m_HitTriggers;
};

// Finds the colliders that contain a point. The query box has no extent, which still works because
// the broad phase counts boxes that merely touch as overlapping.
class PointOverlapCollector2D : public OverlapCollector2D
{
public:
    PointOverlapCollector2D(const Vector2f& point, const QueryFilter2D& filter, const Collider2D* ignore,
                            dynamic_array<Collider2D*>& colliders)
        : OverlapCollector2D(filter, ignore, colliders)
        , m_Point(ToSolver(point))
    {
    }
    b2AABB ComputeQueryAABB() const override
    {
        b2AABB box;
        box.lowerBound = box.upperBound = m_Point;
        return box;
    }
    bool TestOverlap(const b2Fixture& fixture) const override
    {
        return fixture.GetShape()->TestPoint(fixture.GetBody()->GetTransform(), m_Point);
    }

private:
    b2Vec2 m_Point;
};

// A query shape at the identity transform against a candidate: every child of a chain (one
// overlapping is enough), child 0 otherwise.
class ShapeOverlapCollector2D : public OverlapCollector2D
{
public:
    // The shape is kept by reference and must outlive the collector. As the identity transform is
    // used, position and rotation have to be built into the shape's own geometry, as the overlap
    // functions below do with the centre and angle.
    ShapeOverlapCollector2D(const b2Shape& shape, const QueryFilter2D& filter, dynamic_array<Collider2D*>& colliders)
        : OverlapCollector2D(filter, nullptr, colliders)
        , m_Shape(shape)
    {
        m_Identity.SetIdentity();
    }
    b2AABB ComputeQueryAABB() const override
    {
        b2AABB box;
        m_Shape.ComputeAABB(&box, m_Identity, 0, true);
        return box;
    }
    bool TestOverlap(const b2Fixture& fixture) const override
    {
        const b2Shape* shape = fixture.GetShape();
        // The callback names a fixture but not which child was reached, so a chain has to be
        // walked segment by segment here.
        const int32_t children = shape->GetType() == b2Shape::e_chain ? shape->GetChildCount() : 1;
        for (int32_t child = 0; child < children; ++child)
            if (b2TestOverlap(&m_Shape, 0, shape, child, m_Identity, fixture.GetBody()->GetTransform()))
                return true;
        return false;
    }

private:
    const b2Shape& m_Shape;
    b2Transform m_Identity;
};

// Every child of every fixture of the query collider, under its first fixture's body, against
// every child of a chain candidate, or its child 0.
class ColliderOverlapCollector2D : public OverlapCollector2D
{
public:
    // The query collider is also passed on as the ignored one, so that the filter can keep it out
    // of its own result. A null ignoreBody leaves the colliders on its body in play.
    ColliderOverlapCollector2D(const Collider2D& collider, const b2Body* ignoreBody, const QueryFilter2D& filter,
                               dynamic_array<Collider2D*>& colliders)
        : OverlapCollector2D(filter, &collider, colliders, ignoreBody)
        , m_Collider(collider)
    {
    }
    b2AABB ComputeQueryAABB() const override
    {
        // A collider without fixtures asks with an inverted box, which overlaps nothing.
        b2AABB box;
        box.lowerBound.Set(b2_maxFloat, b2_maxFloat);
        box.upperBound.Set(-b2_maxFloat, -b2_maxFloat);
        // The first child replaces the inverted box and later ones widen it. Children spanning x 0
        // to 1 and 3 to 4 give a box from 0 to 4, so fixtures in the gap are reported too and it
        // is TestOverlap that turns them down.
        bool first = true;
        for (const b2Fixture* fixture : m_Collider.GetFixtures())
            for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child)
            {
                b2AABB childBox;
                fixture->GetShape()->ComputeAABB(&childBox, fixture->GetBody()->GetTransform(), child, true);
                if (first)
                    box = childBox;
                else
                    box.Combine(childBox);
                first = false;
            }
        return box;
    }
    bool TestOverlap(const b2Fixture& fixture) const override
    {
        // Needs at least one fixture. OverlapCollider returns before it builds the collector when
        // there is none.
        const b2Transform& own = m_Collider.GetFixtures()[0]->GetBody()->GetTransform();
        const b2Shape* shape = fixture.GetShape();
        const int32_t children = shape->GetType() == b2Shape::e_chain ? shape->GetChildCount() : 1;
        for (const b2Fixture* mine : m_Collider.GetFixtures())
            for (int32_t ownChild = 0; ownChild < mine->GetShape()->GetChildCount(); ++ownChild)
                for (int32_t child = 0; child < children; ++child)
                    if (b2TestOverlap(mine->GetShape(), ownChild, shape, child, own, fixture.GetBody()->GetTransform()))
                        return true;
        return false;
    }

private:
    const Collider2D& m_Collider;
};

// After a collector's Run the first entry is the collider with the lowest z, which is what the
// single-result overlap queries return; null stands for no match.
Collider2D* FirstOf(dynamic_array<Collider2D*>& colliders) { return colliders.empty() ? nullptr : colliders[0]; }

// The common core of line, ray and ray intersection queries. It runs in two passes over one array:
// a point test for colliders that already contain the start, then the ray itself. A collider found
// by both keeps one entry.
size_t LinecastInto(const Vector2f& start, const Vector2f& end, const QueryFilter2D& filter, const Collider2D* ignore,
                    bool forceStartInside, dynamic_array<RaycastHit2D>& hits)
{
    // Cleared before the world is looked up, so that a missing or empty world leaves no stale hits
    // behind.
    hits.clear();
    b2World* world = QueryWorld();
    if (world == nullptr)
        return 0;
    QueryFilter2D normalised = filter;
    normalised.Normalize();
    const Vector2f segment = end - start;
    // The limit corresponds to a length of about 1.2e-7. Below it the start test can still run,
    // but the ray is skipped, because the solver needs a segment with a length and the normal
    // would divide by almost zero.
    const bool hasLength = SqrMagnitude(segment) > kMinSegmentLengthSquared;
    if (forceStartInside || QueriesStartInColliders())
    {
        dynamic_array<Collider2D*> inside(kMemTempAlloc);
        PointOverlapCollector2D collector(start, normalised, ignore, inside);
        collector.Run(*world);
        // A hit at the start has no surface to take a normal from, so it points straight back
        // along the ray: a segment of (3, 4) gives (-0.6, -0.8).
        const Vector2f normal = hasLength ? -segment / Magnitude(segment) : Vector2f();
        for (Collider2D* collider : inside)
        {
            // The distance and fraction keep the record's default values, as nothing has been
            // travelled yet.
            RaycastHit2D hit;
            hit.centroid = hit.point = start;
            hit.normal = normal;
            hit.collider = collider;
            hits.push_back(hit);
        }
    }
    if (hasLength)
    {
        // Takes the same array the start pass filled, so its search for an existing entry covers
        // those colliders as well.
        RaycastCollector2D collector(normalised, ignore, start, hits);
        world->RayCast(&collector, ToSolver(start), ToSolver(end));
    }
    SortByFraction(hits);
    return hits.size();
}

// The segment of a ray: the direction normalised (zero stays zero), an infinite distance run
// 100,000 units, a non-finite end pulled back to 100,000 units.
void RaySegment(const Vector2f& origin, const Vector2f& direction, float& distance, Vector2f& end, bool& infinite)
{
    // Direction (3, 4) with distance 10 becomes the unit (0.6, 0.8) and an end at origin + (6, 8).
    // The length of the direction has no influence on how far the ray runs.
    const float length = Magnitude(direction);
    const Vector2f unit = length > 0.0f ? direction / length : Vector2f();
    // The flag tells the caller to rescale fractions later, and distance is rewritten for the
    // caller too. It is set for an infinite distance alone: a finite one so large that the end
    // overflows is shortened below, but its fractions stay relative to the shortened segment. A
    // NaN distance takes that same path.
    infinite = distance > kMaxFloat;
    if (infinite)
        distance = PhysicsQuery2D::kInfiniteCastDistance;
    end = origin + unit * distance;
    if (!std::isfinite(Magnitude(end - origin)))
        end = origin + unit * PhysicsQuery2D::kInfiniteCastDistance;
}

// Copies as many hits as fit and returns that number. The source is already in order, so the ones
// cut off are the last ones. Here the fractions are still those of the segment, unlike in
// DeliverCast.
size_t Deliver(const dynamic_array<RaycastHit2D>& found, bool infinite, RaycastHit2D* hits, size_t capacity)
{
    const size_t count = std::min(capacity, found.size());
    for (size_t i = 0; i < count; ++i)
    {
        hits[i] = found[i];
        // For an infinite ray the fraction is turned into units: a hit 25 units away has the
        // fraction 25 / 100,000 = 0.00025, which is delivered as 25.
        if (infinite)
            hits[i].fraction *= PhysicsQuery2D::kInfiniteCastDistance;
    }
    return count;
}
// The capsule of a query: w = max(1e-4, size.x), h = max(1e-4, size.y); vertical: radius w / 2,
// core max(1e-4, h - w) along y; horizontal: radius h / 2, core max(1e-4, w - h) along x.
void SetCapsule(b2CapsuleShape& capsule, const Vector2f& centre, const Vector2f& size, int32_t direction, float radians)
{
    // Negative, zero and NaN sizes all end up as 1e-4, because std::max returns its first argument
    // when the comparison fails.
    const float w = std::max(1e-4f, size.x);
    const float h = std::max(1e-4f, size.y);
    // Any value other than 1 means vertical. Size (1, 3) gives a radius of 0.5 and a core of 2, 3
    // high in total. With (3, 1) the width wins: radius 1.5 and a core of 1e-4, practically a
    // circle of diameter 3.
    if (direction == 1)
        capsule.SetHorizontal(ToSolver(centre), 0.5f * h, std::max(1e-4f, w - h), radians);
    else
        capsule.SetVertical(ToSolver(centre), 0.5f * w, std::max(1e-4f, h - w), radians);
}

// One broad phase proxy, that is one child of a fixture, on its way through the cast. The fraction
// and position are placeholders until the time of impact is known.
struct CastCandidate2D
{
    b2Fixture* fixture;
    int32_t childIndex;
    float fraction;
    // Where the cast shape's origin is at the fraction, not where it touches.
    b2Vec2 position;
};

// The broad phase's proxies under the union of the cast shape's start and end boxes become
// candidates; each gets its time of impact; the nearest per collider becomes a hit with the
// manifold of a temporary contact at that time.
class ShapeCastCollector2D : public b2QueryProxyCallback
{
public:
    ShapeCastCollector2D(const b2Shape& shape, const Vector2f& start, const Vector2f& end, float radians, const QueryFilter2D& filter,
                         const Collider2D* ignore, const b2Body* ignoreBody)
        : m_Shape(shape)
        , m_Start(ToSolver(start))
        , m_End(ToSolver(end))
        , m_Angle(radians)
        , m_Filter(filter)
        , m_Ignore(ignore)
        , m_IgnoreBody(ignoreBody)
        , m_Candidates(kMemDynamicArray)
        , m_HitTriggers(QueriesHitTriggers())
    {
        // Contacts can be created only between fixtures, so the cast shape is wrapped in one. The
        // cast away of const is needed because the fixture's pointer is not const; the shape
        // remains the caller's.
        m_Fixture.m_shape = const_cast<b2Shape*>(&m_Shape);
    }

    // Just gathers; the geometry is tested later in Run. A chain yields one candidate for each
    // child reached, so a collider can appear many times.
    bool ReportProxy(b2FixtureProxy* proxy) override
    {
        if (m_Filter.AcceptsFixture(*proxy->fixture, m_Ignore, m_IgnoreBody, m_HitTriggers))
            m_Candidates.push_back(CastCandidate2D{proxy->fixture, proxy->childIndex, 0.0f, b2Vec2(0.0f, 0.0f)});
        return true;
    }

    // Meant to run once per collector, since the candidates of a run are not cleared before the
    // next; both callers build a new collector for each cast. It works in two passes: the first
    // finds when each candidate is reached, the second turns the nearest into hits.
    void Run(const b2World& world, bool startInside, dynamic_array<RaycastHit2D>& hits)
    {
        hits.clear();
        const b2Transform startXf(m_Start, b2Rot(m_Angle));
        const b2Transform endXf(m_End, b2Rot(m_Angle));
        b2AABB box, endBox;
        m_Shape.ComputeAABB(&box, startXf, 0, true);
        m_Shape.ComputeAABB(&endBox, endXf, 0, true);
        // The shape only translates, so the union of both boxes covers the whole sweep. It covers
        // more than that: a cast from (0, 0) to (10, 10) also collects what lies near (10, 0),
        // which the time of impact then rejects.
        box.Combine(endBox);
        world.QueryAABBProxies(this, box);

        size_t kept = 0;
        for (CastCandidate2D& candidate : m_Candidates)
        {
            const b2Body* body = candidate.fixture->GetBody();
            b2TOIInput input;
            input.proxyA.Set(&m_Shape, 0);
            input.proxyB.Set(candidate.fixture->GetShape(), candidate.childIndex);
            // The cast shape moves from start to end while t runs from 0 to 1. Its local centre is
            // zero, so its sweep positions are directly those of its origin.
            input.sweepA.localCenter.SetZero();
            input.sweepA.c0 = m_Start;
            input.sweepA.c = m_End;
            input.sweepA.a0 = input.sweepA.a = m_Angle;
            input.sweepA.alpha0 = 0.0f;
            // A sweep follows the centre of mass, so the local and world centres are both needed
            // to place the body's shapes correctly. Equal start and end values hold the candidate
            // still; its velocity plays no part.
            input.sweepB.localCenter = body->GetLocalCenter();
            input.sweepB.c0 = input.sweepB.c = body->GetWorldCenter();
            input.sweepB.a0 = input.sweepB.a = body->GetAngle();
            input.sweepB.alpha0 = 0.0f;
            input.tMax = 1.0f;
            b2TOIOutput output;
            b2TimeOfImpact(&output, &input);
            // Stays false for candidates the sweep does not reach and for a computation that
            // fails.
            bool keep = false;
            if (output.state == b2TOIOutput::e_touching)
                keep = startInside || output.t > 1.1920929e-6f ||
                       !b2TestOverlap(&m_Shape, 0, candidate.fixture->GetShape(), candidate.childIndex, startXf, body->GetTransform());
            else if (output.state == b2TOIOutput::e_overlapped)
                keep = startInside;
            if (!keep)
                continue;
            // An overlap at the start counts as fraction 0. From (0, 0) to (10, 0), a touch at t =
            // 0.25 puts the shape at (2.5, 0).
            candidate.fraction = output.state == b2TOIOutput::e_touching ? output.t : 0.0f;
            candidate.position = m_Start + candidate.fraction * (m_End - m_Start);
            // Survivors are packed to the front while iterating. This overwrites no unread
            // candidate, because kept cannot pass the index of the current one.
            m_Candidates[kept++] = candidate;
        }
        m_Candidates.resize_uninitialized(kept);
        // The next loop relies on this order: the first candidate that gives a hit for a collider
        // is then its nearest, and the hits come out sorted by fraction.
        std::sort(m_Candidates.begin(), m_Candidates.end(),
                  [](const CastCandidate2D& a, const CastCandidate2D& b) { return a.fraction < b.fraction; });

        for (const CastCandidate2D& candidate : m_Candidates)
        {
            Collider2D* collider = static_cast<Collider2D*>(candidate.fixture->GetUserData());
            // Looks at recorded hits, not at candidates tried. If the nearest child of a collider
            // gives no manifold or its normal is refused, the next child still gets its chance.
            if (FindCollider(hits, collider) != hits.size())
                continue;
            // Null when the solver has no contact kind for the two shape types, for instance an
            // edge against an edge; such a pair gives no hit.
            b2Contact* contact = b2Contact::Create(&m_Fixture, 0, candidate.fixture, candidate.childIndex, &m_Allocator);
            if (contact == nullptr)
                continue;
            const b2Transform castXf(candidate.position, b2Rot(m_Angle));
            // Creating a contact may swap the fixtures to suit the shape types. The transforms
            // must follow that order, and the manifold's normal runs from fixture A to fixture B,
            // so its sign depends on it as well.
            const bool castIsA = contact->GetFixtureA() == &m_Fixture;
            const b2Transform& xfA = castIsA ? castXf : candidate.fixture->GetBody()->GetTransform();
            const b2Transform& xfB = castIsA ? candidate.fixture->GetBody()->GetTransform() : castXf;
            contact->Evaluate(contact->GetManifold(), xfA, xfB);
            const b2Manifold& manifold = *contact->GetManifold();
            if (manifold.pointCount > 0)
            {
                b2WorldManifold world;
                world.Initialize(&manifold, xfA, contact->GetFixtureA()->GetShape()->m_radius, xfB,
                                 contact->GetFixtureB()->GetShape()->m_radius);
                // From the hit collider toward the cast shape.
                const b2Vec2 normal = castIsA ? -world.normal : world.normal;
                if (m_Filter.AcceptsNormal(FromSolver(normal)))
                {
                    // One point is chosen from up to two. Nearly equal separations mean the shape
                    // meets a face flat, and the middle is used: (0, 0) and (1, 0) give (0.5, 0).
                    // Otherwise the deeper point wins, so separations of -0.002 and -0.010 select
                    // the second.
                    b2Vec2 point = world.points[0];
                    if (manifold.pointCount > 1)
                    {
                        if (std::fabs(world.separations[0] - world.separations[1]) <= 2.5e-5f)
                            point = 0.5f * (world.points[0] + world.points[1]);
                        else if (world.separations[1] < world.separations[0])
                            point = world.points[1];
                    }
                    RaycastHit2D hit;
                    hit.centroid = FromSolver(candidate.position);
                    hit.point = FromSolver(point);
                    hit.normal = FromSolver(normal);
                    // How far the shape has travelled, not how far the contact point is from the
                    // start.
                    hit.distance = Magnitude(FromSolver(candidate.position - m_Start));
                    hit.fraction = candidate.fraction;
                    hit.collider = collider;
                    hits.push_back(hit);
                }
            }
            // Destroying a contact that still has points wakes the bodies of both fixtures. The
            // wrapper fixture has no body to wake, and a query must not wake the candidate's, so
            // the count is cleared first.
            contact->GetManifold()->pointCount = 0;
            b2Contact::Destroy(contact, &m_Allocator);
        }
    }

private:
    // Borrowed, so the shape has to live as long as the collector.
    const b2Shape& m_Shape;
    b2Vec2 m_Start;
    b2Vec2 m_End;
    float m_Angle;
    QueryFilter2D m_Filter;
    const Collider2D* m_Ignore;
    const b2Body* m_IgnoreBody;
    // Carries the cast shape into temporary contacts; it has no body.
    b2Fixture m_Fixture;
    // Temporary contacts come from here and go back here, which leaves the world's own allocator
    // untouched by a query.
    b2BlockAllocator m_Allocator;
    dynamic_array<CastCandidate2D> m_Candidates;
    bool m_HitTriggers;
};

// The body other colliders of the ignored collider's body are skipped with: its first fixture's,
// else the ground body.
const b2Body* SameBodyToIgnore(const Collider2D* ignore, bool ignoreSameBody)
{
    // A null result means that no body is left out.
    if (!ignoreSameBody || ignore == nullptr)
        return nullptr;
    if (!ignore->GetFixtures().empty())
        return ignore->GetFixtures()[0]->GetBody();
    const Physics2DWorld* world = GetPhysics2DWorld();
    return world != nullptr ? world->GetGroundBody() : nullptr;
}

// The path for casts of a shape that is not attached to a body. The distance is taken by value
// because RaySegment overwrites it when it is infinite. A zero direction gives an end equal to the
// origin, hence a cast on the spot.
size_t ShapeCastAll(const b2Shape& shape, const Vector2f& origin, float radians, const Vector2f& direction, const QueryFilter2D& filter,
                    const Collider2D* ignore, bool ignoreSameBody, dynamic_array<RaycastHit2D>& hits, float distance)
{
    hits.clear();
    b2World* world = QueryWorld();
    if (world == nullptr)
        return 0;
    QueryFilter2D normalised = filter;
    normalised.Normalize();
    Vector2f end;
    bool infinite = false;
    RaySegment(origin, direction, distance, end, infinite);
    ShapeCastCollector2D collector(shape, origin, end, radians, normalised, ignore, SameBodyToIgnore(ignore, ignoreSameBody));
    collector.Run(*world, QueriesStartInColliders(), hits);
    // Multiplying by the length of the replaced sweep makes the fraction equal the distance
    // travelled: 0.0003 becomes 30.
    if (infinite)
        for (RaycastHit2D& hit : hits)
            hit.fraction *= PhysicsQuery2D::kInfiniteCastDistance;
    return hits.size();
}

// A plain copy: the casts that fill the source have already scaled the fractions for an infinite
// distance, and scaling again would spoil them.
size_t DeliverCast(const dynamic_array<RaycastHit2D>& found, RaycastHit2D* hits, size_t capacity)
{
    const size_t count = std::min(capacity, found.size());
    std::copy(found.begin(), found.begin() + count, hits);
    return count;
}

// Written as negated comparisons so that a NaN size is refused together with zero and negative
// ones.
bool TooSmall(const Vector2f& size) { return !(size.x > 1e-4f) || !(size.y > 1e-4f); }
} // namespace

// Casts each child of each fixture separately along the same segment and merges the results per
// collider. Hits are appended to the caller's array, which is not cleared, and the result is the
// number added by this call.
size_t PhysicsQuery2D::ColliderCastAll(const Collider2D& collider, const Vector2f& direction, const QueryFilter2D& filter,
                                       bool ignoreSameBody, dynamic_array<RaycastHit2D>& hits, float distance)
{
    if (collider.GetFixtures().empty())
        return 0;
    b2World* world = QueryWorld();
    if (world == nullptr)
        return 0;
    QueryFilter2D normalised = filter;
    normalised.Normalize();
    const b2Body* body = collider.GetFixtures()[0]->GetBody();
    // Fixture shapes are stored relative to the body, so sweeping from the body's position and
    // angle puts each of them where it is in the world. Read after QueryWorld to get the
    // synchronised position.
    const Vector2f origin = FromSolver(body->GetPosition());
    Vector2f end;
    bool infinite = false;
    RaySegment(origin, direction, distance, end, infinite);
    const b2Body* ignoreBody = SameBodyToIgnore(&collider, ignoreSameBody);
    const bool startInside = QueriesStartInColliders();

    dynamic_array<b2Fixture*> fixtures(kMemTempAlloc);
    for (b2Fixture* fixture : collider.GetFixtures())
        fixtures.push_back(fixture);
    dynamic_array<RaycastHit2D> merged(kMemTempAlloc);
    dynamic_array<RaycastHit2D> childHits(kMemTempAlloc);
    for (b2Fixture* fixture : fixtures)
    {
        const b2Shape* shape = fixture->GetShape();
        const int32_t children = shape->GetChildCount();
        for (int32_t child = 0; child < children; ++child)
        {
            // A chain's child is swept as its own edge, never past the chain's ends.
            b2EdgeShape edge;
            const b2Shape* swept = shape;
            // The collector sweeps child 0 of the shape it is given. Handing it the chain itself
            // would therefore sweep the first segment over and over instead of the one wanted.
            if (shape->GetType() == b2Shape::e_chain)
            {
                static_cast<const b2ChainShape*>(shape)->GetChildEdge(&edge, child);
                edge.m_radius = b2_polygonRadius;
                swept = &edge;
            }
            ShapeCastCollector2D collector(*swept, origin, end, body->GetAngle(), normalised, &collider, ignoreBody);
            // Run empties childHits first, so the array can be reused from one child to the next.
            collector.Run(*world, startInside, childHits);
            for (const RaycastHit2D& hit : childHits)
            {
                // If one child reaches a collider after 3 units and another after 2, the hit at 2
                // remains. Comparing distances is enough because all children travel the same
                // segment.
                const size_t index = FindCollider(merged, hit.collider);
                if (index == merged.size())
                    merged.push_back(hit);
                else if (hit.distance < merged[index].distance)
                    merged[index] = hit;
            }
        }
    }
    // Needed again after merging, as each child's hits were sorted only among themselves. The
    // scaling below uses one positive factor and keeps the order.
    SortByFraction(merged);
    for (RaycastHit2D& hit : merged)
    {
        if (infinite)
            hit.fraction *= kInfiniteCastDistance;
        hits.push_back(hit);
    }
    return merged.size();
}

size_t PhysicsQuery2D::ColliderCast(const Collider2D& collider, const Vector2f& direction, const QueryFilter2D& filter, bool ignoreSameBody,
                                    RaycastHit2D* hits, size_t capacity, float distance)
{
    // With no room for output the query is skipped altogether, including the transform
    // synchronisation it would have caused.
    if (capacity == 0 || hits == nullptr)
        return 0;
    dynamic_array<RaycastHit2D> found(kMemTempAlloc);
    ColliderCastAll(collider, direction, filter, ignoreSameBody, found, distance);
    return DeliverCast(found, hits, capacity);
}

size_t PhysicsQuery2D::OverlapCollider(const Collider2D& collider, const b2Body* ignoreBody, const QueryFilter2D& filter,
                                       dynamic_array<Collider2D*>& colliders)
{
    // The early exits return the current length, which matches what the normal path returns: the
    // total in the list, earlier entries included.
    if (collider.GetFixtures().empty())
        return colliders.size();
    b2World* world = QueryWorld();
    if (world == nullptr)
        return colliders.size();
    QueryFilter2D normalised = filter;
    normalised.Normalize();
    ColliderOverlapCollector2D collector(collider, ignoreBody, normalised, colliders);
    return collector.Run(*world);
}

size_t PhysicsQuery2D::CircleCastAll(const Vector2f& origin, float radius, const Vector2f& direction, const QueryFilter2D& filter,
                                     const Collider2D* ignore, bool ignoreSameBody, dynamic_array<RaycastHit2D>& hits, float distance)
{
    hits.clear();
    // Refuses NaN as well as small, zero and negative radii. The array has been cleared by then,
    // so the caller sees no hits.
    if (!(radius > 1e-4f))
        return 0;
    b2CircleShape circle;
    circle.m_radius = radius;
    // The circle is centred on its own origin, so the cast's origin is the circle's centre
    // throughout the sweep.
    circle.m_p.SetZero();
    return ShapeCastAll(circle, origin, 0.0f, direction, filter, ignore, ignoreSameBody, hits, distance);
}

size_t PhysicsQuery2D::CircleCast(const Vector2f& origin, float radius, const Vector2f& direction, const QueryFilter2D& filter,
                                  const Collider2D* ignore, bool ignoreSameBody, RaycastHit2D* hits, size_t capacity, float distance)
{
    if (capacity == 0 || hits == nullptr)
        return 0;
    dynamic_array<RaycastHit2D> found(kMemTempAlloc);
    CircleCastAll(origin, radius, direction, filter, ignore, ignoreSameBody, found, distance);
    return DeliverCast(found, hits, capacity);
}

size_t PhysicsQuery2D::BoxCastAll(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction,
                                  const QueryFilter2D& filter, const Collider2D* ignore, bool ignoreSameBody,
                                  dynamic_array<RaycastHit2D>& hits, float distance)
{
    hits.clear();
    if (TooSmall(size))
        return 0;
    b2PolygonShape box;
    // Takes half extents: a size of (2, 1) gives a box from (-1, -0.5) to (1, 0.5). The angle is
    // not built in here but passed to the cast, which applies it to the whole shape.
    box.SetAsBox(0.5f * size.x, 0.5f * size.y);
    box.m_radius = b2_polygonRadius;
    return ShapeCastAll(box, origin, angle * kDegreesToRadians, direction, filter, ignore, ignoreSameBody, hits, distance);
}

size_t PhysicsQuery2D::BoxCast(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction,
                               const QueryFilter2D& filter, const Collider2D* ignore, bool ignoreSameBody, RaycastHit2D* hits,
                               size_t capacity, float distance)
{
    if (capacity == 0 || hits == nullptr)
        return 0;
    dynamic_array<RaycastHit2D> found(kMemTempAlloc);
    BoxCastAll(origin, size, angle, direction, filter, ignore, ignoreSameBody, found, distance);
    return DeliverCast(found, hits, capacity);
}

size_t PhysicsQuery2D::CapsuleCastAll(const Vector2f& origin, const Vector2f& size, int32_t capsuleDirection, float angle,
                                      const Vector2f& direction, const QueryFilter2D& filter, const Collider2D* ignore, bool ignoreSameBody,
                                      dynamic_array<RaycastHit2D>& hits, float distance)
{
    hits.clear();
    if (TooSmall(size))
        return 0;
    b2CapsuleShape capsule;
    // Built at the origin without rotation, because the cast supplies both. OverlapCapsuleAll does
    // the opposite, since its collector tests at the identity transform.
    SetCapsule(capsule, Vector2f(0.0f, 0.0f), size, capsuleDirection, 0.0f);
    return ShapeCastAll(capsule, origin, angle * kDegreesToRadians, direction, filter, ignore, ignoreSameBody, hits, distance);
}

size_t PhysicsQuery2D::CapsuleCast(const Vector2f& origin, const Vector2f& size, int32_t capsuleDirection, float angle,
                                   const Vector2f& direction, const QueryFilter2D& filter, const Collider2D* ignore, bool ignoreSameBody,
                                   RaycastHit2D* hits, size_t capacity, float distance)
{
    if (capacity == 0 || hits == nullptr)
        return 0;
    dynamic_array<RaycastHit2D> found(kMemTempAlloc);
    CapsuleCastAll(origin, size, capsuleDirection, angle, direction, filter, ignore, ignoreSameBody, found, distance);
    return DeliverCast(found, hits, capacity);
}

size_t PhysicsQuery2D::OverlapCapsuleAll(const Vector2f& centre, const Vector2f& size, int32_t capsuleDirection, float angle,
                                         const QueryFilter2D& filter, dynamic_array<Collider2D*>& colliders)
{
    b2World* world = QueryWorld();
    if (world == nullptr)
        return colliders.size();
    QueryFilter2D normalised = filter;
    normalised.Normalize();
    b2CapsuleShape capsule;
    // Unlike the cast, an overlap does not refuse a tiny size; SetCapsule raises it to 1e-4 and
    // the query goes ahead.
    SetCapsule(capsule, centre, size, capsuleDirection, angle * kDegreesToRadians);
    ShapeOverlapCollector2D collector(capsule, normalised, colliders);
    return collector.Run(*world);
}

Collider2D* PhysicsQuery2D::OverlapCapsule(const Vector2f& centre, const Vector2f& size, int32_t capsuleDirection, float angle,
                                           const QueryFilter2D& filter)
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    OverlapCapsuleAll(centre, size, capsuleDirection, angle, filter, colliders);
    return FirstOf(colliders);
}

// Turns origin, direction and distance into a segment and leaves the search to LinecastInto. For
// an infinite distance the reported fraction becomes the distance in units.
size_t PhysicsQuery2D::RaycastAll(const Vector2f& origin, const Vector2f& direction, const QueryFilter2D& filter, const Collider2D* ignore,
                                  bool forceStartInside, dynamic_array<RaycastHit2D>& hits, float distance)
{
    Vector2f end;
    bool infinite = false;
    RaySegment(origin, direction, distance, end, infinite);
    LinecastInto(origin, end, filter, ignore, forceStartInside, hits);
    if (infinite)
        for (RaycastHit2D& hit : hits)
            hit.fraction *= kInfiniteCastDistance;
    return hits.size();
}

size_t PhysicsQuery2D::Raycast(const Vector2f& origin, const Vector2f& direction, const QueryFilter2D& filter, const Collider2D* ignore,
                               bool forceStartInside, RaycastHit2D* hits, size_t capacity, float distance)
{
    if (capacity == 0 || hits == nullptr)
        return 0;
    Vector2f end;
    bool infinite = false;
    RaySegment(origin, direction, distance, end, infinite);
    dynamic_array<RaycastHit2D> found(kMemTempAlloc);
    LinecastInto(origin, end, filter, ignore, forceStartInside, found);
    // The scaling is left to Deliver, which does it just for the hits that fit into the output.
    return Deliver(found, infinite, hits, capacity);
}

size_t PhysicsQuery2D::LinecastAll(const Vector2f& start, const Vector2f& end, const QueryFilter2D& filter, const Collider2D* ignore,
                                   bool forceStartInside, dynamic_array<RaycastHit2D>& hits)
{
    // Both ends are given, so there is no infinite case and fractions remain relative to the
    // segment: 0.5 is halfway.
    return LinecastInto(start, end, filter, ignore, forceStartInside, hits);
}

size_t PhysicsQuery2D::Linecast(const Vector2f& start, const Vector2f& end, const QueryFilter2D& filter, const Collider2D* ignore,
                                bool forceStartInside, RaycastHit2D* hits, size_t capacity)
{
    if (capacity == 0 || hits == nullptr)
        return 0;
    dynamic_array<RaycastHit2D> found(kMemTempAlloc);
    LinecastInto(start, end, filter, ignore, forceStartInside, found);
    return Deliver(found, false, hits, capacity);
}

// Appends to the list and returns its total length, also when there is no world to query.
size_t PhysicsQuery2D::OverlapPointAll(const Vector2f& point, const QueryFilter2D& filter, const Collider2D* ignore,
                                       dynamic_array<Collider2D*>& colliders)
{
    b2World* world = QueryWorld();
    if (world == nullptr)
        return colliders.size();
    QueryFilter2D normalised = filter;
    normalised.Normalize();
    PointOverlapCollector2D collector(point, normalised, ignore, colliders);
    return collector.Run(*world);
}

Collider2D* PhysicsQuery2D::OverlapPoint(const Vector2f& point, const QueryFilter2D& filter)
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    OverlapPointAll(point, filter, nullptr, colliders);
    return FirstOf(colliders);
}

size_t PhysicsQuery2D::OverlapCircleAll(const Vector2f& centre, float radius, const QueryFilter2D& filter,
                                        dynamic_array<Collider2D*>& colliders)
{
    // Zero, negative and very small radii are answered as a point query, so the circle shape below
    // does not have to work with a degenerate radius.
    if (radius < 1e-5f)
        return OverlapPointAll(centre, filter, nullptr, colliders);
    b2World* world = QueryWorld();
    if (world == nullptr)
        return colliders.size();
    QueryFilter2D normalised = filter;
    normalised.Normalize();
    b2CircleShape circle;
    circle.m_radius = radius;
    // The centre goes into the shape itself because the collector tests at the identity transform.
    circle.m_p = ToSolver(centre);
    ShapeOverlapCollector2D collector(circle, normalised, colliders);
    return collector.Run(*world);
}

Collider2D* PhysicsQuery2D::OverlapCircle(const Vector2f& centre, float radius, const QueryFilter2D& filter)
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    OverlapCircleAll(centre, radius, filter, colliders);
    return FirstOf(colliders);
}

size_t PhysicsQuery2D::OverlapBoxAll(const Vector2f& centre, const Vector2f& size, float angle, const QueryFilter2D& filter,
                                     dynamic_array<Collider2D*>& colliders)
{
    b2World* world = QueryWorld();
    if (world == nullptr)
        return colliders.size();
    QueryFilter2D normalised = filter;
    normalised.Normalize();
    b2PolygonShape box;
    // The lower limit applies to the half extents, so a size of 0 still tests a box 2e-4 across.
    // Centre and angle are built into the corners for the identity transform.
    box.SetAsBox(std::max(1e-4f, 0.5f * size.x), std::max(1e-4f, 0.5f * size.y), ToSolver(centre), angle * kDegreesToRadians);
    box.m_radius = b2_polygonRadius;
    ShapeOverlapCollector2D collector(box, normalised, colliders);
    return collector.Run(*world);
}

Collider2D* PhysicsQuery2D::OverlapBox(const Vector2f& centre, const Vector2f& size, float angle, const QueryFilter2D& filter)
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    OverlapBoxAll(centre, size, angle, filter, colliders);
    return FirstOf(colliders);
}

// Treats each collider as a flat figure at its depth and finds where a 3D ray passes through it.
// The ray's projection onto the plane is cast first to collect candidates; each is then checked at
// the exact point where the ray crosses its depth.
size_t PhysicsQuery2D::GetRayIntersectionAll(const Vector3f& origin, const Vector3f& direction, int32_t layerMask, const Collider2D* ignore,
                                             dynamic_array<RaycastHit2D>& hits, float distance)
{
    hits.clear();
    Physics2DWorld* world = GetPhysics2DWorld();
    if (world == nullptr || world->IsWorldEmpty())
        return 0;
    const float length = Magnitude(direction);
    const Vector3f unit = length > 0.0f ? direction / length : Vector3f(0.0f, 0.0f, 0.0f);
    // Converts a distance along the ray into a fraction. For an infinite ray it stays 1, so the
    // fraction equals the distance. A distance of 0 makes it infinite, but then the depth check
    // below returns before it is used.
    float fractionScale = 1.0f;
    if (distance > kMaxFloat)
        distance = kInfiniteCastDistance;
    else
        fractionScale = 1.0f / distance;
    const float endZ = origin.z + unit.z * distance;
    // A ray that stays at one depth crosses no collider's plane, so there is nothing to hit. This
    // also covers a zero direction.
    if (std::fabs(origin.z - endZ) <= 1e-6f)
        return 0;
    QueryFilter2D filter = QueryFilter2D::MakeDefault();
    filter.layerMask = layerMask;
    // Limits the candidates to the range of depths between the two ends of the ray.
    filter.filterDepth = true;
    filter.depthMin = origin.z;
    filter.depthMax = endZ;
    filter.normalAngleMax = 360.0f;
    filter.Normalize();
    const Vector2f start(origin.x, origin.y);
    const Vector2f planar(unit.x, unit.y);
    dynamic_array<RaycastHit2D> found(kMemTempAlloc);
    // The start test is forced because a ray straight along z projects onto a single point. The
    // line part is then skipped, and the colliders around that point are the only candidates.
    LinecastInto(start, start + planar * distance, filter, ignore, true, found);
    const float sign = endZ > origin.z ? 1.0f : -1.0f;
    // Replaces the fraction order by the order in which the ray meets the depths. Going down from
    // z = 10, a collider at 8 comes before one at 2, since -8 < -2.
    std::sort(found.begin(), found.end(),
              [sign](const RaycastHit2D& a, const RaycastHit2D& b) { return sign * DepthOf(a.collider) < sign * DepthOf(b.collider); });
    for (RaycastHit2D& hit : found)
    {
        // The plane of normal (0, 0, sign) through the collider's depth, met ahead of the origin.
        const float along = sign * unit.z;
        if (!(along > 0.0f))
            continue;
        // From (0, 0, -4) along (0.6, 0, 0.8), a collider at depth 0 gives e = 4 / 0.8 = 5 and the
        // point (3, 0). With a distance of 20 the fraction is 5 / 20 = 0.25. A collider at or
        // behind the origin's depth gives e <= 0 and is dropped.
        const float e = sign * (DepthOf(hit.collider) - origin.z) / along;
        if (!(e > 0.0f))
            continue;
        const Vector2f p = start + planar * e;
        // The planar cast shows only that the projection touches the collider somewhere. The ray
        // hits it just if the point at the collider's own depth lies in one of its fixtures.
        bool inside = false;
        for (const b2Fixture* fixture : hit.collider->GetFixtures())
            inside = inside || fixture->GetShape()->TestPoint(fixture->GetBody()->GetTransform(), ToSolver(p));
        if (!inside)
            continue;
        // Point, distance and fraction are replaced by those of the 3D ray; the centroid and
        // normal stay as the planar cast set them.
        hit.point = p;
        hit.distance = e;
        hit.fraction = e * fractionScale;
        hits.push_back(hit);
    }
    return hits.size();
}

size_t PhysicsQuery2D::GetRayIntersection(const Vector3f& origin, const Vector3f& direction, int32_t layerMask, const Collider2D* ignore,
                                          RaycastHit2D* hits, size_t capacity, float distance)
{
    if (capacity == 0 || hits == nullptr)
        return 0;
    dynamic_array<RaycastHit2D> found(kMemTempAlloc);
    GetRayIntersectionAll(origin, direction, layerMask, ignore, found, distance);
    // The fractions have been scaled already, so no infinite distance is passed on.
    return Deliver(found, false, hits, capacity);
}

// Compares each child of one collider with each child of the other and keeps the best pair.
// Separated pairs are measured by the distance algorithm, touching ones by a contact manifold. In
// both cases the normal runs from pointB toward pointA, and a negative distance is the depth of an
// overlap.
ColliderDistanceResult PhysicsQuery2D::ColliderDistance(const Collider2D* a, const Collider2D* b)
{
    ColliderDistanceResult result;
    // QueryWorld is called here for its synchronisation as well as its null test. It has to
    // precede the reading of the transforms below.
    if (a == nullptr || b == nullptr || a->GetFixtures().empty() || b->GetFixtures().empty() || QueryWorld() == nullptr)
        return result;
    const b2Transform& xfA = a->GetFixtures()[0]->GetBody()->GetTransform();
    const b2Transform& xfB = b->GetFixtures()[0]->GetBody()->GetTransform();
    b2BlockAllocator allocator;
    // Holds a core distance for separated pairs and a separation for touching ones. A core
    // distance is above zero, so once an overlap with negative separation is found, no separated
    // pair can replace it.
    float best = kMaxFloat;
    bool found = false;
    for (b2Fixture* fixtureA : a->GetFixtures())
        for (int32_t childA = 0; childA < fixtureA->GetShape()->GetChildCount(); ++childA)
            for (b2Fixture* fixtureB : b->GetFixtures())
                for (int32_t childB = 0; childB < fixtureB->GetShape()->GetChildCount(); ++childB)
                {
                    b2DistanceInput input;
                    input.proxyA.Set(fixtureA->GetShape(), childA);
                    input.proxyB.Set(fixtureB->GetShape(), childB);
                    input.transformA = xfA;
                    input.transformB = xfB;
                    // Distances are measured between the cores without their radii, which is why
                    // the radii are compared and subtracted by hand below.
                    input.useRadii = false;
                    b2SimplexCache cache;
                    // An empty cache makes the algorithm start afresh instead of from a previous
                    // pair's result.
                    cache.count = 0;
                    b2DistanceOutput output;
                    b2Distance(&output, &cache, &input);
                    const float radiusA = fixtureA->GetShape()->m_radius;
                    const float radiusB = fixtureB->GetShape()->m_radius;
                    const float core = output.distance;
                    if (core > radiusA + radiusB && core > b2_epsilon)
                    {
                        // Separated pairs compete by their core distance.
                        if (core < best)
                        {
                            b2Vec2 normal = output.pointA - output.pointB;
                            normal.Normalize();
                            result.normal = FromSolver(normal);
                            // The core points are moved to the surfaces. Circles with radius 1 at
                            // x = 0 and 0.5 at x = 4 have a core distance of 4 and the normal (-1,
                            // 0), giving points at x = 1 and x = 3.5 and a distance of 2.5.
                            result.pointA = FromSolver(output.pointA - radiusA * normal);
                            result.pointB = FromSolver(output.pointB + radiusB * normal);
                            result.distance = core - radiusA - radiusB;
                            best = core;
                            found = true;
                        }
                        continue;
                    }
                    // Touching or overlapping: the manifold of a temporary contact, from the
                    // collector's own allocator; a pair without a contact kind gives nothing.
                    b2Contact* contact = b2Contact::Create(fixtureA, childA, fixtureB, childB, &allocator);
                    if (contact == nullptr)
                        continue;
                    // The contact may hold the two fixtures in swapped order; the transforms are
                    // matched to it here, and the normal is turned back below so that it runs from
                    // a to b.
                    const b2Transform& contactXfA = contact->GetFixtureA() == fixtureA ? xfA : xfB;
                    const b2Transform& contactXfB = contact->GetFixtureA() == fixtureA ? xfB : xfA;
                    contact->Evaluate(contact->GetManifold(), contactXfA, contactXfB);
                    const int32_t points = contact->GetManifold()->pointCount;
                    if (points > 0)
                    {
                        b2WorldManifold manifold;
                        manifold.Initialize(contact->GetManifold(), contactXfA, contact->GetFixtureA()->GetShape()->m_radius, contactXfB,
                                            contact->GetFixtureB()->GetShape()->m_radius);
                        b2Vec2 normal = manifold.normal;
                        if (contact->GetFixtureA() != fixtureA)
                            normal = -normal;
                        // Two contact points are averaged into one: separations of -0.1 and -0.3
                        // count as -0.2, measured at the middle between the points.
                        const float separation =
                            points == 1 ? manifold.separations[0] : 0.5f * (manifold.separations[0] + manifold.separations[1]);
                        const b2Vec2 point = points == 1 ? manifold.points[0] : 0.5f * (manifold.points[0] + manifold.points[1]);
                        if (separation < best)
                        {
                            result.normal = FromSolver(normal);
                            // Half the separation to either side puts the points on the two
                            // surfaces. At x = 1 with separation -0.2 and normal (1, 0), pointA is
                            // 1.1 and pointB 0.9: each lies inside the other collider.
                            result.pointA = FromSolver(point - (0.5f * separation) * normal);
                            result.pointB = FromSolver(point + (0.5f * separation) * normal);
                            result.distance = separation;
                            best = separation;
                            found = true;
                        }
                    }
                    // Cleared for the same reason as in the shape cast. Here both fixtures belong
                    // to real bodies, and merely measuring a distance would otherwise wake them.
                    contact->GetManifold()->pointCount = 0;
                    b2Contact::Destroy(contact, &allocator);
                }
    // Stays 0 when no pair gave a distance or a manifold; the other fields then mean nothing.
    result.isValid = found ? 1 : 0;
    return result;
}

namespace
{
// This and the next three adapt contact lookups to plain functions by supplying the current world.
// They answer false without a world and do not ask for a transform synchronisation themselves.
bool IsTouchingInWorld(const Collider2D* a, const Collider2D* b)
{
    const Physics2DWorld* world = GetPhysics2DWorld();
    return world != nullptr && world->IsTouching(a, b);
}

bool IsTouchingFilteredInWorld(const Collider2D* a, const Collider2D* b, const QueryFilter2D& filter)
{
    const Physics2DWorld* world = GetPhysics2DWorld();
    return world != nullptr && contact_queries::IsTouchingFiltered(world->GetContactMap(), a, b, filter);
}

bool IsTouchingAnyInWorld(const Collider2D* collider, const QueryFilter2D& filter)
{
    const Physics2DWorld* world = GetPhysics2DWorld();
    return world != nullptr && contact_queries::IsTouchingAny(world->GetContactMap(), collider, filter);
}

bool IsTouchingLayersInWorld(const Collider2D* collider, uint32_t layerMask)
{
    const Physics2DWorld* world = GetPhysics2DWorld();
    return world != nullptr && world->IsTouchingLayers(collider, layerMask);
}

// Filled by position, so the entries must keep the order of the members of Collider2DQueryHooks.
// Two entries with the same signature could be swapped without an error from the compiler.
constexpr Collider2DQueryHooks kColliderQueryHooks = {
    &IsTouchingInWorld,
    &IsTouchingFilteredInWorld,
    &IsTouchingAnyInWorld,
    &IsTouchingLayersInWorld,
    &PhysicsQuery2D::Raycast,
    &PhysicsQuery2D::ColliderCast,
    &PhysicsQuery2D::ColliderCastAll,
    &PhysicsQuery2D::OverlapCollider,
    &PhysicsQuery2D::ColliderDistance,
};
} // namespace

// Hands over a pointer to the table, not a copy made here. The table has static storage, so the
// pointer stays valid for the life of the program.
void InstallPhysicsQuery2DColliderHooks() { SetCollider2DQueryHooks(&kColliderQueryHooks); }
} // namespace morix
