// The one source that includes Box2D: plain records in, Box2D's answers out.
#include "Modules/Physics2D/Solver/Tests/Peer/Box2DPeer.h"

#include <box2d/b2_broad_phase.h>
#include <box2d/b2_distance.h>
#include <box2d/b2_time_of_impact.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <new>
#include <vector>

namespace morix::peer
{
namespace
{
// Turns plain records into Box2D objects, runs one Box2D operation or a batch of them, and copies
// the answers back into plain records. Single queries build their shapes in local storage and end
// them before returning, while batch calls take a PreparedShape and read the caller's arrays in
// place, which is why these sizes must agree. The scene classes own a b2World behind an untyped
// pointer and cast it back on each use. World hands out indices into its body and joint lists, so
// bodies must be added before the joints that name them, and a gear's two joints before the gear.
static_assert(sizeof(Vec) == sizeof(b2Vec2), "points cross the peer as Box2D's own");
// Only sizes are compared, so the members must also keep Box2D's order and types for the casts in
// RayCasts to read the right values.
static_assert(sizeof(Ray) == sizeof(b2RayCastInput), "rays cross the peer as Box2D's own");
static_assert(sizeof(Pose) == sizeof(b2Transform), "poses cross the peer as Box2D's own");
// Box2D writes through this cast as well as reading, so a changed layout would also spoil the
// caller's cache.
static_assert(sizeof(SimplexCache) == sizeof(b2SimplexCache), "caches cross the peer as Box2D's own");
static_assert(sizeof(Box) == sizeof(b2AABB), "boxes cross the peer as Box2D's own");

b2Vec2 V(const Vec& v) { return b2Vec2(v.x, v.y); }
Vec P(const b2Vec2& v) { return Vec{v.x, v.y}; }

// Sine and cosine are copied as given, not worked out again from an angle, so Box2D computes with
// exactly the caller's rotation.
b2Transform T(const Pose& pose)
{
    b2Transform xf;
    xf.p = V(pose.p);
    xf.q.s = pose.s;
    xf.q.c = pose.c;
    return xf;
}

// Placement of the shape a record describes, in storage large enough for any of them.
union AnyShape
{
    // The members have constructors of their own, so the union needs these empty bodies to be
    // usable. It starts with no live member: Build creates one in place, and whoever called Build
    // must end it.
    AnyShape() {}
    ~AnyShape() {}
    b2CircleShape circle;
    b2PolygonShape polygon;
    b2EdgeShape edge;
};

// Constructs the shape in the caller's storage and returns it as the base type. The storage must
// be large and aligned enough for any of the three shapes and outlive the result. A kind outside
// the three gives null, which the callers here do not expect.
b2Shape* Build(const Shape& shape, void* storage)
{
    switch (shape.kind)
    {
        case ShapeKind::Circle:
        {
            b2CircleShape* circle = new (storage) b2CircleShape();
            circle->m_p = V(shape.points[0]);
            circle->m_radius = shape.radius;
            return circle;
        }
        case ShapeKind::Polygon:
        {
            b2PolygonShape* polygon = new (storage) b2PolygonShape();
            // The fields are filled directly, not through Set, which would rebuild the hull and
            // could reorder the vertices. The record must therefore bring matching normals and
            // centroid, and no more vertices than Box2D's array holds.
            polygon->m_count = shape.count;
            for (int32_t i = 0; i < shape.count; ++i)
            {
                polygon->m_vertices[i] = V(shape.points[i]);
                polygon->m_normals[i] = V(shape.normals[i]);
            }
            polygon->m_centroid = V(shape.centroid);
            polygon->m_radius = shape.radius;
            return polygon;
        }
        case ShapeKind::Edge:
        {
            b2EdgeShape* edge = new (storage) b2EdgeShape();
            edge->SetTwoSided(V(shape.points[0]), V(shape.points[1]));
            // Replaces the default polygon radius that the edge's constructor put in.
            edge->m_radius = shape.radius;
            return edge;
        }
    }
    return nullptr;
}
Manifold FromBox2D(const b2Manifold& manifold)
{
    // Zeroing first gives the point slots beyond pointCount a fixed value, so two results can be
    // compared whole.
    Manifold result{};
    result.type = int32_t(manifold.type);
    result.pointCount = manifold.pointCount;
    result.localNormal = P(manifold.localNormal);
    result.localPoint = P(manifold.localPoint);
    for (int32_t i = 0; i < manifold.pointCount; ++i)
        result.points[i] = ManifoldPoint{P(manifold.points[i].localPoint), manifold.points[i].id.key};
    return result;
}

// Picks the Box2D routine from the two shape types. Box2D has these routines in one order only,
// such as polygon before circle, so a caller must pass the shapes that way round.
void CollideBuilt(b2Manifold* manifold, const b2Shape* a, const b2Transform& xfA, const b2Shape* b, const b2Transform& xfB)
{
    // A pair that matches no branch, such as circle and polygon or two edges, leaves the manifold
    // untouched, and this makes it read as no contact.
    manifold->pointCount = 0;
    const b2Shape::Type typeA = a->GetType();
    const b2Shape::Type typeB = b->GetType();
    if (typeA == b2Shape::e_circle && typeB == b2Shape::e_circle)
        b2CollideCircles(manifold, static_cast<const b2CircleShape*>(a), xfA, static_cast<const b2CircleShape*>(b), xfB);
    else if (typeA == b2Shape::e_polygon && typeB == b2Shape::e_circle)
        b2CollidePolygonAndCircle(manifold, static_cast<const b2PolygonShape*>(a), xfA, static_cast<const b2CircleShape*>(b), xfB);
    else if (typeA == b2Shape::e_polygon && typeB == b2Shape::e_polygon)
        b2CollidePolygons(manifold, static_cast<const b2PolygonShape*>(a), xfA, static_cast<const b2PolygonShape*>(b), xfB);
    else if (typeA == b2Shape::e_edge && typeB == b2Shape::e_circle)
        b2CollideEdgeAndCircle(manifold, static_cast<const b2EdgeShape*>(a), xfA, static_cast<const b2CircleShape*>(b), xfB);
    else if (typeA == b2Shape::e_edge && typeB == b2Shape::e_polygon)
        b2CollideEdgeAndPolygon(manifold, static_cast<const b2EdgeShape*>(a), xfA, static_cast<const b2PolygonShape*>(b), xfB);
}

b2Sweep S(const Sweep& sweep)
{
    b2Sweep result;
    result.localCenter = V(sweep.localCenter);
    result.c0 = V(sweep.c0);
    result.c = V(sweep.c);
    result.a0 = sweep.a0;
    result.a = sweep.a;
    result.alpha0 = sweep.alpha0;
    return result;
}

// Stands in for a contact manager: b2BroadPhase::UpdatePairs is a template that needs just an
// AddPair method. The two pointers are the proxies' user data, which CreateProxy sets to null, so
// there is nothing to do but count.
struct PairCounter
{
    void AddPair(void*, void*) { ++pairs; }
    int32_t pairs = 0;
};
} // namespace

Manifold Collide(const Shape& a, const Pose& poseA, const Shape& b, const Pose& poseB)
{
    AnyShape storageA, storageB;
    b2Shape* builtA = Build(a, &storageA);
    b2Shape* builtB = Build(b, &storageB);
    b2Manifold manifold;
    CollideBuilt(&manifold, builtA, T(poseA), builtB, T(poseB));
    // The union's destructor is empty, so the shapes are ended by hand; b2Shape's destructor is
    // virtual and reaches the right type.
    builtA->~b2Shape();
    builtB->~b2Shape();
    return FromBox2D(manifold);
}

// Works out world points and separations from a local manifold. The radii are passed separately
// because a manifold does not hold them. For two circles of radius 0.5 with centres 0.9 apart, the
// separation is 0.9 - 0.5 - 0.5 = -0.1, and the point lies midway between the two surfaces.
WorldManifold InitializeWorldManifold(const Manifold& manifold, const Pose& poseA, float radiusA, const Pose& poseB, float radiusB)
{
    b2Manifold m;
    // The number must be one of Box2D's manifold types, as FromBox2D stores it.
    m.type = b2Manifold::Type(manifold.type);
    m.pointCount = manifold.pointCount;
    m.localNormal = V(manifold.localNormal);
    m.localPoint = V(manifold.localPoint);
    for (int32_t i = 0; i < manifold.pointCount; ++i)
    {
        m.points[i].localPoint = V(manifold.points[i].localPoint);
        m.points[i].id.key = manifold.points[i].key;
        // The record has no impulses, and Initialize does not use them; zero just leaves no field
        // unset.
        m.points[i].normalImpulse = 0.0f;
        m.points[i].tangentImpulse = 0.0f;
    }
    b2WorldManifold world;
    world.Initialize(&m, T(poseA), radiusA, T(poseB), radiusB);
    WorldManifold result{};
    result.normal = P(world.normal);
    for (int32_t i = 0; i < manifold.pointCount; ++i)
    {
        result.points[i] = P(world.points[i]);
        result.separations[i] = world.separations[i];
    }
    return result;
}

// The cache goes in and out: Box2D starts from the simplex it holds and stores the final one back.
// It must not be null, and its count must be zero for a first call. With useRadii the shapes'
// radii are taken off the distance.
DistanceResult Distance(const Shape& a, const Pose& poseA, const Shape& b, const Pose& poseB, bool useRadii, SimplexCache* cache)
{
    AnyShape storageA, storageB;
    b2Shape* builtA = Build(a, &storageA);
    b2Shape* builtB = Build(b, &storageB);
    b2DistanceInput input;
    // The proxy keeps a pointer to the shape's vertices, so the shape must stay alive until
    // b2Distance returns. Child 0 is the one child these shapes have.
    input.proxyA.Set(builtA, 0);
    input.proxyB.Set(builtB, 0);
    input.transformA = T(poseA);
    input.transformB = T(poseB);
    input.useRadii = useRadii;
    b2DistanceOutput output;
    b2Distance(&output, reinterpret_cast<b2SimplexCache*>(cache), &input);
    builtA->~b2Shape();
    builtB->~b2Shape();
    return DistanceResult{P(output.pointA), P(output.pointB), output.distance, output.iterations};
}

// The returned time is a fraction of the sweep, not seconds, and tMax limits it in the same unit.
// It has to be read together with the state, since Box2D fills in a time for outcomes other than a
// hit too.
TimeOfImpactResult TimeOfImpact(const Shape& a, const Sweep& sweepA, const Shape& b, const Sweep& sweepB, float tMax)
{
    AnyShape storageA, storageB;
    b2Shape* builtA = Build(a, &storageA);
    b2Shape* builtB = Build(b, &storageB);
    b2TOIInput input;
    input.proxyA.Set(builtA, 0);
    input.proxyB.Set(builtB, 0);
    input.sweepA = S(sweepA);
    input.sweepB = S(sweepB);
    input.tMax = tMax;
    b2TOIOutput output;
    b2TimeOfImpact(&output, &input);
    builtA->~b2Shape();
    builtB->~b2Shape();
    return TimeOfImpactResult{int32_t(output.state), output.t};
}

BroadPhase::BroadPhase() : m_broadPhase(new b2BroadPhase) {}

// The cast is needed for the delete to run Box2D's destructor, which frees the tree and the
// buffers.
BroadPhase::~BroadPhase() { delete static_cast<b2BroadPhase*>(m_broadPhase); }

// Box2D stores the box enlarged by a margin and queues the proxy for the next UpdatePairs. Pairs
// can therefore be reported for boxes that are close but do not overlap.
int32_t BroadPhase::CreateProxy(const Box& box)
{
    b2BroadPhase* broadPhase = static_cast<b2BroadPhase*>(m_broadPhase);
    b2AABB aabb;
    aabb.lowerBound = V(box.lower);
    aabb.upperBound = V(box.upper);
    return broadPhase->CreateProxy(aabb, nullptr);
}

void BroadPhase::DestroyProxy(int32_t proxyId) { static_cast<b2BroadPhase*>(m_broadPhase)->DestroyProxy(proxyId); }

// A move that stays inside the enlarged box normally changes nothing in the tree and queues
// nothing, so the next UpdatePairs may report no pair for it. The displacement stretches a newly
// stored box in the direction of travel.
void BroadPhase::MoveProxy(int32_t proxyId, const Box& box, const Vec& displacement)
{
    b2AABB aabb;
    aabb.lowerBound = V(box.lower);
    aabb.upperBound = V(box.upper);
    static_cast<b2BroadPhase*>(m_broadPhase)->MoveProxy(proxyId, aabb, V(displacement));
}

// The three arrays run in parallel and need count entries each. They are read in place, without
// the per-call conversion MoveProxy does.
void BroadPhase::MoveProxies(const int32_t* proxyIds, const Box* boxes, const Vec* displacements, int32_t count)
{
    b2BroadPhase* broadPhase = static_cast<b2BroadPhase*>(m_broadPhase);
    const b2AABB* aabbs = reinterpret_cast<const b2AABB*>(boxes);
    const b2Vec2* moves = reinterpret_cast<const b2Vec2*>(displacements);
    for (int32_t i = 0; i < count; ++i)
        broadPhase->MoveProxy(proxyIds[i], aabbs[i], moves[i]);
}

// Counts the pairs of proxies that were created or queued by a move since the last call, then the
// queue is emptied. A second call with no change between gives 0, even where boxes still overlap,
// so this is not a total of current overlaps.
int32_t BroadPhase::UpdatePairs()
{
    PairCounter counter;
    static_cast<b2BroadPhase*>(m_broadPhase)->UpdatePairs(&counter);
    return counter.pairs;
}

Polygon SetPolygon(const Vec* points, int32_t count)
{
    b2PolygonShape polygon;
    // Set builds a convex hull, so the count and order can differ from the input. The four corners
    // of a square with its middle point go in as 5 and come out as 4, hence the loop below runs to
    // m_count rather than count.
    polygon.Set(reinterpret_cast<const b2Vec2*>(points), count);
    Polygon result{};
    result.count = polygon.m_count;
    for (int32_t i = 0; i < polygon.m_count; ++i)
    {
        result.vertices[i] = P(polygon.m_vertices[i]);
        result.normals[i] = P(polygon.m_normals[i]);
    }
    result.centroid = P(polygon.m_centroid);
    return result;
}

Mass ComputeMass(const Shape& shape, float density)
{
    AnyShape storage;
    b2Shape* built = Build(shape, &storage);
    b2MassData data{};
    // The inertia is about the shape's local origin, not its centre of mass. A circle of radius 1
    // centred at (2, 0) with mass m gives m * (0.5 + 4) = 4.5m.
    built->ComputeMass(&data, density);
    built->~b2Shape();
    return Mass{data.mass, P(data.center), data.I};
}

// Writes the hit only when the ray meets the shape; on a miss the caller's record keeps its old
// content. The fraction is measured along p1 to p2, so 0.5 means halfway, and maxFraction sets how
// far the cast reaches.
bool RayCast(const Shape& shape, const Pose& pose, const Ray& ray, RayHit* hit)
{
    AnyShape storage;
    b2Shape* built = Build(shape, &storage);
    b2RayCastInput input;
    input.p1 = V(ray.p1);
    input.p2 = V(ray.p2);
    input.maxFraction = ray.maxFraction;
    b2RayCastOutput output{};
    const bool result = built->RayCast(&output, input, T(pose), 0);
    built->~b2Shape();
    if (result)
        *hit = RayHit{P(output.normal), output.fraction};
    return result;
}

// Keeps one built shape on the heap so that batch calls need not build it again. Both pointers are
// stored, because the destructor ends the shape through one and frees the memory through the
// other.
PreparedShape::PreparedShape(const Shape& shape)
{
    AnyShape* storage = new AnyShape;
    m_storage = storage;
    m_shape = Build(shape, storage);
}

PreparedShape::~PreparedShape()
{
    // Must come before the delete, which frees the union without ending the shape inside it.
    static_cast<b2Shape*>(m_shape)->~b2Shape();
    delete static_cast<AnyShape*>(m_storage);
}

float SetPolygons(const Vec* points, const int32_t* counts, int32_t setCount)
{
    float checksum = 0.0f;
    for (int32_t i = 0; i < setCount; ++i)
    {
        b2PolygonShape polygon;
        // Each set takes a fixed 8 points however many it uses, so set 2 starts at point 16 even
        // when counts[1] is 3.
        polygon.Set(reinterpret_cast<const b2Vec2*>(points + 8 * i), counts[i]);
        // Each hull feeds the returned sum, so the work has a visible result and cannot be dropped
        // as unused.
        checksum += polygon.m_centroid.x + float(polygon.m_count);
    }
    return checksum;
}

int32_t RayCasts(const PreparedShape& shape, const Pose& pose, const Ray* rays, int32_t rayCount)
{
    const b2Shape* built = static_cast<const b2Shape*>(shape.Get());
    const b2Transform xf = T(pose);
    int32_t hits = 0;
    for (int32_t i = 0; i < rayCount; ++i)
    {
        b2RayCastOutput output;
        // The ray is read in place as Box2D's own input, with its maxFraction. The output is
        // discarded, and only whether there was a hit is counted.
        hits += built->RayCast(&output, reinterpret_cast<const b2RayCastInput&>(rays[i]), xf, 0) ? 1 : 0;
    }
    return hits;
}
int32_t CollidePolygons(const PreparedShape& a, const PreparedShape& b, const Pose* posesA, const Pose* posesB, int32_t poseCount)
{
    // Nothing checks these casts: both shapes must have been prepared from polygon records.
    const b2PolygonShape* polygonA = static_cast<const b2PolygonShape*>(a.Get());
    const b2PolygonShape* polygonB = static_cast<const b2PolygonShape*>(b.Get());
    const b2Transform* xfA = reinterpret_cast<const b2Transform*>(posesA);
    const b2Transform* xfB = reinterpret_cast<const b2Transform*>(posesB);
    int32_t points = 0;
    for (int32_t i = 0; i < poseCount; ++i)
    {
        b2Manifold manifold;
        // b2CollidePolygons sets the point count to zero itself, so the manifold needs no clearing
        // for each pose.
        b2CollidePolygons(&manifold, polygonA, xfA[i], polygonB, xfB[i]);
        points += manifold.pointCount;
    }
    return points;
}

float Distances(const PreparedShape& a, const PreparedShape& b, const Pose* posesA, const Pose* posesB, SimplexCache* caches,
                int32_t poseCount)
{
    b2DistanceInput input;
    // The proxies depend on the shapes and not on the poses, so they are set once for the batch.
    input.proxyA.Set(static_cast<const b2Shape*>(a.Get()), 0);
    input.proxyB.Set(static_cast<const b2Shape*>(b.Get()), 0);
    input.useRadii = true;
    const b2Transform* xfA = reinterpret_cast<const b2Transform*>(posesA);
    const b2Transform* xfB = reinterpret_cast<const b2Transform*>(posesB);
    float checksum = 0.0f;
    for (int32_t i = 0; i < poseCount; ++i)
    {
        input.transformA = xfA[i];
        input.transformB = xfB[i];
        b2DistanceOutput output;
        // Pose pair i has a cache of its own, which starts the search from where that pair last
        // ended when the same array is passed again. Clearing the array between calls gives a cold
        // start.
        b2Distance(&output, reinterpret_cast<b2SimplexCache*>(caches + i), &input);
        checksum += output.distance;
    }
    return checksum;
}

Mass BodyMass(const Fixture* fixtures, int32_t count)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2BodyDef def;
    // Box2D gives static and kinematic bodies no mass, so the body must be dynamic for the
    // fixtures to count.
    def.type = b2_dynamicBody;
    b2Body* body = world.CreateBody(&def);
    for (int32_t i = 0; i < count; ++i)
    {
        AnyShape storage;
        b2Shape* shape = Build(fixtures[i].shape, &storage);
        b2FixtureDef fixtureDef;
        fixtureDef.shape = shape;
        fixtureDef.density = fixtures[i].density;
        // The fixture clones the shape, so the local one can be ended straight after. With a
        // density above zero this also updates the body's mass.
        body->CreateFixture(&fixtureDef);
        shape->~b2Shape();
    }
    b2MassData data;
    body->GetMassData(&data);
    // The centre is in the body's frame, and the inertia is about the body's origin, the same
    // convention as ComputeMass.
    return Mass{data.mass, P(data.center), data.I};
}

namespace
{
// Records begin and end events stamped with the current step. ContactEvents must set the buffer
// and its capacity first, and the step number before each world step.
class EventListener : public b2ContactListener
{
public:
    void BeginContact(b2Contact* contact) override { Record(contact, true); }
    void EndContact(b2Contact* contact) override { Record(contact, false); }
    // A disabled contact gets no collision response, so bodies pass through each other at
    // unchanged velocity while touching is still tracked. Box2D enables the contact again at each
    // update, so it has to be switched off here every time.
    void PreSolve(b2Contact* contact, const b2Manifold*) override { contact->SetEnabled(false); }

    void Record(b2Contact* contact, bool begin)
    {
        // User data holds the body's index plus one, which ContactEvents sets; taking one off
        // gives the index back.
        const int32_t a = int32_t(contact->GetFixtureA()->GetUserData().pointer) - 1;
        const int32_t b = int32_t(contact->GetFixtureB()->GetUserData().pointer) - 1;
        // Box2D may swap the two fixtures to suit its collision routines, so the lower index is
        // put first to make events comparable.
        if (count < capacity)
            events[count] = ContactEvent{step, begin, std::min(a, b), std::max(a, b)};
        // Counts past the capacity too. With room for 4 and 6 events, 4 are stored and 6 is
        // returned, which tells the caller that the buffer was too small.
        ++count;
    }

    ContactEvent* events = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
    int32_t step = 0;
};
} // namespace

int32_t ContactEvents(const SceneBody* bodies, int32_t bodyCount, float dt, int32_t stepCount, ContactEvent* events, int32_t capacity)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    // Continuous physics would add time-of-impact substeps that can raise events of their own.
    // Without it, events come from the one contact update at the start of each step, on the
    // positions the previous step left.
    world.SetContinuousPhysics(false);
    EventListener listener;
    listener.events = events;
    listener.capacity = capacity;
    world.SetContactListener(&listener);
    for (int32_t i = 0; i < bodyCount; ++i)
    {
        b2BodyDef def;
        def.type = bodies[i].dynamic ? b2_dynamicBody : b2_staticBody;
        def.position = V(bodies[i].position);
        def.linearVelocity = V(bodies[i].velocity);
        b2Body* body = world.CreateBody(&def);
        AnyShape storage;
        b2Shape* shape = Build(bodies[i].shape, &storage);
        b2FixtureDef fixtureDef;
        fixtureDef.shape = shape;
        fixtureDef.density = 1.0f;
        fixtureDef.userData.pointer = uintptr_t(i + 1);
        body->CreateFixture(&fixtureDef);
        shape->~b2Shape();
    }
    for (int32_t step = 0; step < stepCount; ++step)
    {
        listener.step = step;
        world.Step(dt, 8, 3);
    }
    return listener.count;
}

// Sets boxes of side 1 in a row on a slab whose top is at height 0, already touching it, so that
// Collide can be run repeatedly on settled contacts.
RestingScene::RestingScene(int32_t count)
{
    b2World* world = new b2World(b2Vec2(0.0f, -10.0f));
    m_world = world;
    b2BodyDef groundDef;
    b2Body* ground = world->CreateBody(&groundDef);
    b2PolygonShape slab;
    // The slab reaches past both ends of the row. For a count of 3 it is centred at x = 2 and
    // spans -1 to 5, while the boxes cover -0.5 to 4.5.
    slab.SetAsBox(float(count), 0.5f, b2Vec2(float(count) - 1.0f, -0.5f), 0.0f);
    ground->CreateFixture(&slab, 0.0f);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    for (int32_t i = 0; i < count; ++i)
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        // Half a side is 0.5, so the underside lies at -0.005, a slight overlap that makes the box
        // touch from the start.
        def.position.Set(2.0f * float(i), 0.495f);
        // Box2D skips contacts whose bodies are asleep, which would leave Collide with nothing to
        // do.
        def.allowSleep = false;
        world->CreateBody(&def)->CreateFixture(&box, 1.0f);
    }
    // A step of zero time creates and updates the contacts but does not solve, so the boxes stay
    // exactly where they were placed.
    world->Step(0.0f, 8, 3);
}

RestingScene::~RestingScene() { delete static_cast<b2World*>(m_world); }

HingeBreakScene::HingeBreakScene(int32_t count)
{
    b2World* world = new b2World(b2Vec2(0.0f, -10.0f));
    m_world = world;
    auto* bodies = new std::vector<b2Body*>();
    m_bodies = bodies;
    b2BodyDef groundDef;
    // Entry 0 is the static ground without a fixture, which the hinges attach to. Boxes start at
    // entry 1, and the loops in Reset and Round rely on that.
    bodies->push_back(world->CreateBody(&groundDef));
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    for (int32_t i = 0; i < count; ++i)
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(2.0f * float(i), 0.0f);
        b2Body* body = world->CreateBody(&def);
        body->CreateFixture(&box, 1.0f);
        bodies->push_back(body);
    }
}

HingeBreakScene::~HingeBreakScene()
{
    // The vector holds borrowed pointers; the bodies themselves are freed with the world.
    delete static_cast<std::vector<b2Body*>*>(m_bodies);
    delete static_cast<b2World*>(m_world);
}

void HingeBreakScene::Reset()
{
    auto& bodies = *static_cast<std::vector<b2Body*>*>(m_bodies);
    for (size_t i = 1; i < bodies.size(); ++i)
    {
        // Box i sits at entry i + 1, hence i - 1 gives back its starting place: entry 3 returns to
        // x = 4.
        bodies[i]->SetTransform(b2Vec2(2.0f * float(i - 1), 0.0f), 0.0f);
        bodies[i]->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
        bodies[i]->SetAngularVelocity(0.0f);
        // Setting a zero velocity does not wake a sleeping body, and neither does moving it.
        // Waking it also restarts its sleep timer.
        bodies[i]->SetAwake(true);
    }
}

// Hinges each box to the ground at its present position, takes one step and destroys the hinges
// that carried too much force. Hinges at or below the limit stay in the world. dt must be above
// zero, as the force is found by dividing by it.
int32_t HingeBreakScene::Round(float dt, float breakForce)
{
    b2World* world = static_cast<b2World*>(m_world);
    auto& bodies = *static_cast<std::vector<b2Body*>*>(m_bodies);
    std::vector<b2Joint*> joints;
    joints.reserve(bodies.size());
    for (size_t i = 1; i < bodies.size(); ++i)
    {
        b2RevoluteJointDef def;
        def.Initialize(bodies[0], bodies[i], bodies[i]->GetPosition());
        joints.push_back(world->CreateJoint(&def));
    }
    world->Step(dt, 8, 3);
    int32_t broken = 0;
    for (b2Joint* joint : joints)
    {
        // The joint stores an impulse, and multiplying by 1 / dt makes it a force. A box of mass 1
        // at rest under gravity 10 needs an impulse of 1/6 in a step of 1/60, so the force is 10:
        // a limit of 5 breaks the hinge and 20 does not.
        if (joint->GetReactionForce(1.0f / dt).Length() > breakForce)
        {
            // The loop walks the local list, so removing a joint from the world does not disturb
            // it.
            world->DestroyJoint(joint);
            ++broken;
        }
    }
    return broken;
}

namespace
{
struct GatherAll : b2RayCastCallback
{
    explicit GatherAll(std::vector<b2Vec2>& gathered) : hits(gathered) {}
    float ReportFixture(b2Fixture*, const b2Vec2& point, const b2Vec2&, float) override
    {
        hits.push_back(point);
        // Returning 1 leaves the ray at full length, so every fixture along it is reported, in no
        // particular order. A smaller value would cut off those further away.
        return 1.0f;
    }
    std::vector<b2Vec2>& hits;
};
} // namespace

// Puts each shape on a static body of its own at the origin, so the shapes' local coordinates are
// also world coordinates.
RayWorld::RayWorld(const Shape* shapes, int32_t count) : m_world(new b2World(b2Vec2(0.0f, 0.0f))), m_hits(new std::vector<b2Vec2>())
{
    b2World* world = static_cast<b2World*>(m_world);
    for (int32_t i = 0; i < count; ++i)
    {
        b2BodyDef def;
        b2Body* body = world->CreateBody(&def);
        // These raw bytes do the job of AnyShape, so they must stay at least as large and as
        // strictly aligned as the biggest shape Build makes.
        alignas(16) unsigned char storage[256];
        b2Shape* shape = Build(shapes[i], storage);
        body->CreateFixture(shape, 0.0f);
        shape->~b2Shape();
    }
}

RayWorld::~RayWorld()
{
    delete static_cast<b2World*>(m_world);
    delete static_cast<std::vector<b2Vec2>*>(m_hits);
}

// Returns the fixtures hit, summed over the rays. Though const, it uses the shared m_hits as
// scratch space, so two calls must not run on one object at the same time.
int32_t RayWorld::RayCastAll(const Ray* rays, int32_t rayCount) const
{
    std::vector<b2Vec2>& hits = *static_cast<std::vector<b2Vec2>*>(m_hits);
    const b2World* world = static_cast<const b2World*>(m_world);
    int32_t total = 0;
    for (int32_t i = 0; i < rayCount; ++i)
    {
        // Clearing keeps the vector's memory, so later rays can gather hits without allocating
        // again.
        hits.clear();
        GatherAll callback(hits);
        // The world cast takes two end points and runs the whole segment, so the ray's maxFraction
        // has no effect here.
        world->RayCast(&callback, V(rays[i].p1), V(rays[i].p2));
        total += static_cast<int32_t>(hits.size());
    }
    return total;
}

World::World(Vec gravity)
    : m_world(new b2World(V(gravity)))
    , m_bodies(new std::vector<b2Body*>())
    , m_joints(new std::vector<b2Joint*>())
{
}

World::~World()
{
    // The world frees its bodies and joints; the two vectors hold plain pointers to them, which
    // are not followed here.
    delete static_cast<b2World*>(m_world);
    delete static_cast<std::vector<b2Body*>*>(m_bodies);
    delete static_cast<std::vector<b2Joint*>*>(m_joints);
}

int32_t World::AddBody(const WorldBody& record)
{
    b2World* world = static_cast<b2World*>(m_world);
    auto* bodies = static_cast<std::vector<b2Body*>*>(m_bodies);
    b2BodyDef def;
    // 2 is dynamic and 1 kinematic; any other number becomes static.
    def.type = record.type == 2 ? b2_dynamicBody : record.type == 1 ? b2_kinematicBody : b2_staticBody;
    def.position = V(record.position);
    def.angle = record.angle;
    def.linearVelocity = V(record.velocity);
    def.angularVelocity = record.angularVelocity;
    def.bullet = record.bullet;
    def.allowSleep = record.allowSleep;
    b2Body* body = world->CreateBody(&def);
    AnyShape storage;
    b2Shape* shape = Build(record.shape, &storage);
    b2FixtureDef fixtureDef;
    fixtureDef.shape = shape;
    fixtureDef.density = record.density;
    fixtureDef.friction = record.friction;
    fixtureDef.restitution = record.restitution;
    body->CreateFixture(&fixtureDef);
    shape->~b2Shape();
    bodies->push_back(body);
    // The index is the body's place in the list. Bodies are not removed, so it stays valid for the
    // world's lifetime.
    return int32_t(bodies->size()) - 1;
}

int32_t World::AddDistanceJoint(const DistanceJointRecord& record)
{
    b2World* world = static_cast<b2World*>(m_world);
    auto* bodies = static_cast<std::vector<b2Body*>*>(m_bodies);
    b2Body* a = (*bodies)[size_t(record.bodyA)];
    b2Body* b = (*bodies)[size_t(record.bodyB)];
    b2DistanceJointDef def;
    // Initialize sets the length and both limits from the distance between the anchors, so the
    // record's values have to be assigned after it.
    def.Initialize(a, b, V(record.anchorA), V(record.anchorB));
    def.length = record.length;
    def.minLength = record.minLength;
    def.maxLength = record.maxLength;
    def.collideConnected = record.collideConnected;
    // Stiffness and damping stay at zero without a frequency, which leaves the spring off.
    // Otherwise they depend on the bodies' masses: two of mass 1 act as 0.5, and at 1 Hz the
    // stiffness is 0.5 * (2 * pi)^2, about 19.7.
    if (record.frequencyHz > 0.0f)
        b2LinearStiffness(def.stiffness, def.damping, record.frequencyHz, record.dampingRatio, a, b);
    return Keep(world->CreateJoint(&def));
}

int32_t World::AddRevoluteJoint(const RevoluteJointRecord& record)
{
    auto* bodies = static_cast<std::vector<b2Body*>*>(m_bodies);
    b2RevoluteJointDef def;
    // Initialize takes the bodies' present angles as the zero of the joint angle, so the limits
    // are relative to the pose at this moment.
    def.Initialize((*bodies)[size_t(record.bodyA)], (*bodies)[size_t(record.bodyB)], V(record.anchor));
    def.enableLimit = record.enableLimit;
    def.lowerAngle = record.lowerAngle;
    def.upperAngle = record.upperAngle;
    def.enableMotor = record.enableMotor;
    def.motorSpeed = record.motorSpeed;
    def.maxMotorTorque = record.maxMotorTorque;
    return Keep(static_cast<b2World*>(m_world)->CreateJoint(&def));
}

int32_t World::AddPrismaticJoint(const PrismaticJointRecord& record)
{
    auto* bodies = static_cast<std::vector<b2Body*>*>(m_bodies);
    b2PrismaticJointDef def;
    // The anchor and axis are in world coordinates, and the present pose becomes translation 0,
    // from which the limits count.
    def.Initialize((*bodies)[size_t(record.bodyA)], (*bodies)[size_t(record.bodyB)], V(record.anchor), V(record.axis));
    def.enableLimit = record.enableLimit;
    def.lowerTranslation = record.lowerTranslation;
    def.upperTranslation = record.upperTranslation;
    def.enableMotor = record.enableMotor;
    def.motorSpeed = record.motorSpeed;
    def.maxMotorForce = record.maxMotorForce;
    return Keep(static_cast<b2World*>(m_world)->CreateJoint(&def));
}

int32_t World::AddWheelJoint(const WheelJointRecord& record)
{
    auto* bodies = static_cast<std::vector<b2Body*>*>(m_bodies);
    b2Body* a = (*bodies)[size_t(record.bodyA)];
    b2Body* b = (*bodies)[size_t(record.bodyB)];
    b2WheelJointDef def;
    def.Initialize(a, b, V(record.anchor), V(record.axis));
    def.enableMotor = record.enableMotor;
    def.motorSpeed = record.motorSpeed;
    def.maxMotorTorque = record.maxMotorTorque;
    // With no frequency there is no spring, and the wheel can slide freely along the axis.
    if (record.frequencyHz > 0.0f)
        b2LinearStiffness(def.stiffness, def.damping, record.frequencyHz, record.dampingRatio, a, b);
    return Keep(static_cast<b2World*>(m_world)->CreateJoint(&def));
}

// Joints of every kind share one list, so an index counts across kinds: a mouse joint added after
// two hinges gets 2.
int32_t World::Keep(void* joint)
{
    auto* joints = static_cast<std::vector<b2Joint*>*>(m_joints);
    joints->push_back(static_cast<b2Joint*>(joint));
    return int32_t(joints->size()) - 1;
}

int32_t World::AddWeldJoint(const WeldJointRecord& record)
{
    auto* bodies = static_cast<std::vector<b2Body*>*>(m_bodies);
    b2Body* a = (*bodies)[size_t(record.bodyA)];
    b2Body* b = (*bodies)[size_t(record.bodyB)];
    b2WeldJointDef def;
    def.Initialize(a, b, V(record.anchor));
    // This spring resists turning, so its stiffness comes from the bodies' rotational inertia
    // rather than their mass. Without a frequency the weld is rigid.
    if (record.frequencyHz > 0.0f)
        b2AngularStiffness(def.stiffness, def.damping, record.frequencyHz, record.dampingRatio, a, b);
    return Keep(static_cast<b2World*>(m_world)->CreateJoint(&def));
}

int32_t World::AddFrictionJoint(const FrictionJointRecord& record)
{
    auto* bodies = static_cast<std::vector<b2Body*>*>(m_bodies);
    b2FrictionJointDef def;
    def.Initialize((*bodies)[size_t(record.bodyA)], (*bodies)[size_t(record.bodyB)], V(record.anchor));
    def.maxForce = record.maxForce;
    def.maxTorque = record.maxTorque;
    return Keep(static_cast<b2World*>(m_world)->CreateJoint(&def));
}

int32_t World::AddMotorJoint(const MotorJointRecord& record)
{
    auto* bodies = static_cast<std::vector<b2Body*>*>(m_bodies);
    b2MotorJointDef def;
    // Initialize fills the offsets from the present poses, so the record's offsets must be set
    // after it to take effect.
    def.Initialize((*bodies)[size_t(record.bodyA)], (*bodies)[size_t(record.bodyB)]);
    def.linearOffset = V(record.linearOffset);
    def.angularOffset = record.angularOffset;
    def.maxForce = record.maxForce;
    def.maxTorque = record.maxTorque;
    def.correctionFactor = record.correctionFactor;
    return Keep(static_cast<b2World*>(m_world)->CreateJoint(&def));
}

int32_t World::AddMouseJoint(const MouseJointRecord& record)
{
    auto* bodies = static_cast<std::vector<b2Body*>*>(m_bodies);
    b2Body* a = (*bodies)[size_t(record.bodyA)];
    b2Body* b = (*bodies)[size_t(record.bodyB)];
    b2MouseJointDef def;
    def.bodyA = a;
    def.bodyB = b;
    // Box2D takes the grabbed point from the first target.
    def.target = V(record.grab);
    def.maxForce = record.maxForce;
    b2LinearStiffness(def.stiffness, def.damping, record.frequencyHz, record.dampingRatio, a, b);
    b2MouseJoint* joint = static_cast<b2MouseJoint*>(static_cast<b2World*>(m_world)->CreateJoint(&def));
    // Must follow the creation, which fixes the grabbed point on body B. From here the joint pulls
    // that point towards the target.
    joint->SetTarget(V(record.target));
    return Keep(joint);
}

// The index must come from AddMouseJoint, because the cast does not check the joint's kind.
void World::SetMouseTarget(int32_t joint, Vec target)
{
    auto* joints = static_cast<std::vector<b2Joint*>*>(m_joints);
    static_cast<b2MouseJoint*>((*joints)[size_t(joint)])->SetTarget(V(target));
}

int32_t World::AddPulleyJoint(const PulleyJointRecord& record)
{
    auto* bodies = static_cast<std::vector<b2Body*>*>(m_bodies);
    b2PulleyJointDef def;
    def.Initialize((*bodies)[size_t(record.bodyA)], (*bodies)[size_t(record.bodyB)], V(record.groundA), V(record.groundB),
                   V(record.anchorA), V(record.anchorB), record.ratio);
    // Box2D's pulley definition starts with this set to true, unlike the other joints, so it has
    // to be turned off explicitly.
    def.collideConnected = false;
    return Keep(static_cast<b2World*>(m_world)->CreateJoint(&def));
}

int32_t World::AddGearJoint(const GearJointRecord& record)
{
    auto* joints = static_cast<std::vector<b2Joint*>*>(m_joints);
    b2GearJointDef def;
    // Both joints must already be in the list and be revolute or prismatic, the two kinds a gear
    // can couple.
    def.joint1 = (*joints)[size_t(record.joint1)];
    def.joint2 = (*joints)[size_t(record.joint2)];
    // A gear drives the second body of each joint, so those bodies are taken from the joints and
    // not from the record.
    def.bodyA = def.joint1->GetBodyB();
    def.bodyB = def.joint2->GetBodyB();
    def.ratio = record.ratio;
    return Keep(static_cast<b2World*>(m_world)->CreateJoint(&def));
}

// Gives radians for a revolute joint and a length for a prismatic one. Other kinds give 0, which
// looks the same as a joint at its starting pose.
float World::JointCoordinate(int32_t index) const
{
    b2Joint* joint = (*static_cast<std::vector<b2Joint*>*>(m_joints))[size_t(index)];
    if (joint->GetType() == e_revoluteJoint)
        return static_cast<b2RevoluteJoint*>(joint)->GetJointAngle();
    if (joint->GetType() == e_prismaticJoint)
        return static_cast<b2PrismaticJoint*>(joint)->GetJointTranslation();
    return 0.0f;
}

void World::Step(float dt, int32_t velocityIterations, int32_t positionIterations)
{
    static_cast<b2World*>(m_world)->Step(dt, velocityIterations, positionIterations);
}

BodyState World::State(int32_t index) const
{
    const b2Body* body = (*static_cast<std::vector<b2Body*>*>(m_bodies))[size_t(index)];
    // The position is the body's origin, while the linear velocity is that of its centre of mass;
    // the two points differ when the shape is off centre.
    return BodyState{P(body->GetPosition()), body->GetAngle(), P(body->GetLinearVelocity()), body->GetAngularVelocity(), body->IsAwake()};
}

int32_t World::TouchingCount() const
{
    int32_t touching = 0;
    // The list also holds pairs whose enlarged boxes overlap without the shapes meeting, so each
    // contact is asked.
    for (b2Contact* c = static_cast<b2World*>(m_world)->GetContactList(); c != nullptr; c = c->GetNext())
        touching += c->IsTouching() ? 1 : 0;
    return touching;
}

namespace
{
class ClosestHit : public b2RayCastCallback
{
public:
    float ReportFixture(b2Fixture*, const b2Vec2&, const b2Vec2&, float fraction) override
    {
        hit = true;
        // Returning the fraction shortens the ray to this hit, so further fixtures are cut off and
        // later reports can only be nearer.
        return fraction;
    }
    bool hit = false;
};
} // namespace

int32_t World::RayCastClosest(const Ray* rays, int32_t rayCount) const
{
    const b2World* world = static_cast<b2World*>(m_world);
    int32_t hits = 0;
    for (int32_t i = 0; i < rayCount; ++i)
    {
        // A fresh callback for each ray starts with the flag cleared; the result counts rays that
        // hit something, not fixtures.
        ClosestHit callback;
        world->RayCast(&callback, V(rays[i].p1), V(rays[i].p2));
        hits += callback.hit ? 1 : 0;
    }
    return hits;
}

int32_t RestingScene::ContactCount() const { return static_cast<b2World*>(m_world)->GetContactCount(); }

int32_t RestingScene::TouchingCount() const
{
    int32_t touching = 0;
    for (const b2Contact* c = static_cast<b2World*>(m_world)->GetContactList(); c != nullptr; c = c->GetNext())
        touching += c->IsTouching() ? 1 : 0;
    return touching;
}

// Runs the contact update alone: it neither moves bodies nor looks for new pairs, so it works on
// the contacts the constructor's step created. The cast is needed because the world gives out its
// contact manager as const.
void RestingScene::Collide() { const_cast<b2ContactManager&>(static_cast<b2World*>(m_world)->GetContactManager()).Collide(); }
} // namespace morix::peer
