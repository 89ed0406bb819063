#pragma once
// Box2D 2.4.1 called as an independent peer of the solver's tests and benchmarks. Only plain
// records cross this header: Box2D's global names and macros (b2_linearSlop, b2Vec2 …) stay in
// Box2DPeer.cpp and never meet the solver's own, which live in namespace morix.

#include <cstdint>

namespace morix::peer
{
struct Vec
{
    float x, y;
};

// A rigid pose given by its sine and cosine, so both sides rotate with the same numbers.
struct Pose
{
    Vec p;
    float s, c;
};

enum class ShapeKind : int32_t
{
    Circle,
    Polygon,
    // Two-sided segment (no ghost vertices).
    Edge
};

// Circle: points[0] is the centre. Polygon: count vertices with their normals and centroid, taken
// as they stand (not re-wrapped). Edge: points[0] and points[1].
struct Shape
{
    ShapeKind kind;
    float radius;
    int32_t count;
    Vec points[8];
    Vec normals[8];
    Vec centroid;
};

struct Polygon
{
    int32_t count;
    Vec vertices[8];
    Vec normals[8];
    Vec centroid;
};

struct Mass
{
    float mass;
    Vec center;
    float inertia;
};

struct Ray
{
    Vec p1, p2;
    float maxFraction;
};

struct RayHit
{
    Vec normal;
    float fraction;
};

// Box2D's polygon from a point set: its hull, normals and centroid.
Polygon SetPolygon(const Vec* points, int32_t count);
Mass ComputeMass(const Shape& shape, float density);
bool RayCast(const Shape& shape, const Pose& pose, const Ray& ray, RayHit* hit);

// A manifold as Box2D wrote it: type 0 circles, 1 face A, 2 face B.
struct ManifoldPoint
{
    Vec localPoint;
    uint32_t key;
};

struct Manifold
{
    int32_t type;
    int32_t pointCount;
    Vec localNormal;
    Vec localPoint;
    ManifoldPoint points[2];
};

struct WorldManifold
{
    Vec normal;
    Vec points[2];
    float separations[2];
};

// The routine Box2D keeps for the two kinds: circle-circle, polygon-circle, polygon-polygon,
// edge-circle, edge-polygon (A is the polygon or the edge).
Manifold Collide(const Shape& a, const Pose& poseA, const Shape& b, const Pose& poseB);
WorldManifold InitializeWorldManifold(const Manifold& manifold, const Pose& poseA, float radiusA, const Pose& poseB, float radiusB);

struct SimplexCache
{
    float metric;
    uint16_t count;
    uint8_t indexA[3];
    uint8_t indexB[3];
};

struct DistanceResult
{
    Vec pointA, pointB;
    float distance;
    int32_t iterations;
};

DistanceResult Distance(const Shape& a, const Pose& poseA, const Shape& b, const Pose& poseB, bool useRadii, SimplexCache* cache);

struct Sweep
{
    Vec localCenter;
    Vec c0, c;
    float a0, a;
    float alpha0;
};

// state: 0 unknown, 1 failed, 2 overlapped, 3 touching, 4 separated.
struct TimeOfImpactResult
{
    int32_t state;
    float t;
};

TimeOfImpactResult TimeOfImpact(const Shape& a, const Sweep& sweepA, const Shape& b, const Sweep& sweepB, float tMax);

struct Box
{
    Vec lower, upper;
};

// Box2D's broad phase; user data are the proxy ids.
class BroadPhase
{
public:
    BroadPhase();
    ~BroadPhase();
    BroadPhase(const BroadPhase&) = delete;
    BroadPhase& operator=(const BroadPhase&) = delete;

    int32_t CreateProxy(const Box& box);
    void DestroyProxy(int32_t proxyId);
    void MoveProxy(int32_t proxyId, const Box& box, const Vec& displacement);
    // MoveProxy of each, in order (one call for a frame's moves).
    void MoveProxies(const int32_t* proxyIds, const Box* boxes, const Vec* displacements, int32_t count);
    // The number of pairs reported.
    int32_t UpdatePairs();

private:
    void* m_broadPhase;
};

// A Box2D shape built once from a record, for timing loops.
class PreparedShape
{
public:
    explicit PreparedShape(const Shape& shape);
    ~PreparedShape();
    PreparedShape(const PreparedShape&) = delete;
    PreparedShape& operator=(const PreparedShape&) = delete;

    const void* Get() const { return m_shape; }

private:
    void* m_storage;
    void* m_shape;
};

// A dynamic body carrying the shapes at their densities: Box2D's b2Body::GetMassData (centre
// body-local, inertia about the body origin).
struct Fixture
{
    Shape shape;
    float density;
};
Mass BodyMass(const Fixture* fixtures, int32_t count);

// A body of a contact scene: dynamic bodies move at their velocity (gravity 0, no damping, no
// continuous collision), and every contact is disabled in PreSolve so that they pass through
// what they meet.
struct SceneBody
{
    Shape shape;
    Vec position;
    Vec velocity;
    bool dynamic;
};

// A touching change seen by the listener in the given step (0 first), bodyA < bodyB.
struct ContactEvent
{
    int32_t step;
    bool begin;
    int32_t bodyA;
    int32_t bodyB;
};

// Steps Box2D's world stepCount times at dt (8 velocity, 3 position iterations); the events,
// at most capacity of them, and their number.
int32_t ContactEvents(const SceneBody* bodies, int32_t bodyCount, float dt, int32_t stepCount, ContactEvent* events, int32_t capacity);

// count awake dynamic boxes of half-size 0.5 resting on one static slab, 2 units apart: one
// touching contact each, found by a first step of 0.
class RestingScene
{
public:
    explicit RestingScene(int32_t count);
    ~RestingScene();
    RestingScene(const RestingScene&) = delete;
    RestingScene& operator=(const RestingScene&) = delete;

    int32_t ContactCount() const;
    int32_t TouchingCount() const;
    // b2ContactManager::Collide of the world.
    void Collide();

private:
    void* m_world;
};

// count dynamic unit boxes (density 1, gravity (0, -10)) in a row, 2 apart, beside a static
// ground body: each round hinges every box to the ground at its centre, steps once and destroys
// the joints whose reaction force exceeds the limit, as a joint component's breaking walk does.
class HingeBreakScene
{
public:
    explicit HingeBreakScene(int32_t count);
    ~HingeBreakScene();
    HingeBreakScene(const HingeBreakScene&) = delete;
    HingeBreakScene& operator=(const HingeBreakScene&) = delete;

    // Every box back at its start, at rest.
    void Reset();
    // b2World::CreateJoint of each hinge, b2World::Step(dt, 8, 3), then b2World::DestroyJoint of
    // each joint whose GetReactionForce(1 / dt) is longer than breakForce; the number broken.
    int32_t Round(float dt, float breakForce);

private:
    void* m_world;
    void* m_bodies;
};

// A world of static shapes (one body each, the shapes in world space) for ray casts.
class RayWorld
{
public:
    RayWorld(const Shape* shapes, int32_t count);
    ~RayWorld();
    RayWorld(const RayWorld&) = delete;
    RayWorld& operator=(const RayWorld&) = delete;

    // b2World::RayCast of each ray with a callback that gathers every hit (it answers 1, so the
    // ray is never shortened); the total number of hits.
    int32_t RayCastAll(const Ray* rays, int32_t rayCount) const;

private:
    void* m_world;
    void* m_hits;
};

// A body of a stepped world: type 0 static, 1 kinematic, 2 dynamic.
struct WorldBody
{
    Shape shape;
    int32_t type;
    Vec position;
    float angle;
    Vec velocity;
    float angularVelocity;
    float density;
    float friction;
    float restitution;
    bool bullet;
    bool allowSleep;
};

struct BodyState
{
    Vec position;
    float angle;
    Vec velocity;
    float angularVelocity;
    bool awake;
};

// A distance joint between two added bodies, built from world anchors. Box2D keeps the length
// between minLength and maxLength; a frequency above 0 becomes its stiffness and damping by
// b2LinearStiffness of the two bodies.
struct DistanceJointRecord
{
    int32_t bodyA, bodyB;
    Vec anchorA, anchorB;
    float length, minLength, maxLength;
    float frequencyHz, dampingRatio;
    bool collideConnected;
};

// A revolute joint between two added bodies at one world anchor.
struct RevoluteJointRecord
{
    int32_t bodyA, bodyB;
    Vec anchor;
    bool enableLimit;
    float lowerAngle, upperAngle;
    bool enableMotor;
    float motorSpeed, maxMotorTorque;
};

// A prismatic joint between two added bodies at one world anchor along a world axis (the motor
// off unless asked for).
struct PrismaticJointRecord
{
    int32_t bodyA, bodyB;
    Vec anchor, axis;
    bool enableLimit;
    float lowerTranslation, upperTranslation;
    bool enableMotor;
    float motorSpeed, maxMotorForce;
};

// A wheel joint between two added bodies at one world anchor along a world axis; the spring's
// frequency and ratio become stiffness and damping by b2LinearStiffness of the two bodies.
struct WheelJointRecord
{
    int32_t bodyA, bodyB;
    Vec anchor, axis;
    bool enableMotor;
    float motorSpeed, maxMotorTorque;
    float frequencyHz, dampingRatio;
};

// A weld joint at one world anchor; a frequency above 0 becomes the angular spring's stiffness
// and damping by b2AngularStiffness of the two bodies.
struct WeldJointRecord
{
    int32_t bodyA, bodyB;
    Vec anchor;
    float frequencyHz, dampingRatio;
};

// A friction joint at one world anchor.
struct FrictionJointRecord
{
    int32_t bodyA, bodyB;
    Vec anchor;
    float maxForce, maxTorque;
};

// A motor joint driving B to the offsets in A's frame.
struct MotorJointRecord
{
    int32_t bodyA, bodyB;
    Vec linearOffset;
    float angularOffset;
    float maxForce, maxTorque, correctionFactor;
};

// A mouse joint grabbing B at the world point grab and pulled to target; the frequency and
// ratio become stiffness and damping by b2LinearStiffness of the two bodies.
struct MouseJointRecord
{
    int32_t bodyA, bodyB;
    Vec grab, target;
    float maxForce, frequencyHz, dampingRatio;
};

// A pulley from world ground anchors and body anchors.
struct PulleyJointRecord
{
    int32_t bodyA, bodyB;
    Vec groundA, groundB, anchorA, anchorB;
    float ratio;
};

// A gear over two joints numbered as the Add calls returned them.
struct GearJointRecord
{
    int32_t joint1, joint2;
    float ratio;
};

// Box2D's world with its own step; bodies are numbered in the order they were added, joints
// likewise by the number each Add returns.
class World
{
public:
    explicit World(Vec gravity);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    int32_t AddBody(const WorldBody& body);
    int32_t AddDistanceJoint(const DistanceJointRecord& joint);
    int32_t AddRevoluteJoint(const RevoluteJointRecord& joint);
    int32_t AddPrismaticJoint(const PrismaticJointRecord& joint);
    int32_t AddWheelJoint(const WheelJointRecord& joint);
    int32_t AddWeldJoint(const WeldJointRecord& joint);
    int32_t AddFrictionJoint(const FrictionJointRecord& joint);
    int32_t AddMotorJoint(const MotorJointRecord& joint);
    int32_t AddMouseJoint(const MouseJointRecord& joint);
    int32_t AddPulleyJoint(const PulleyJointRecord& joint);
    int32_t AddGearJoint(const GearJointRecord& joint);
    // b2MouseJoint::SetTarget of an added mouse joint.
    void SetMouseTarget(int32_t joint, Vec target);
    // A revolute joint's angle or a prismatic joint's translation; 0 for other kinds.
    float JointCoordinate(int32_t joint) const;
    void Step(float dt, int32_t velocityIterations, int32_t positionIterations);
    BodyState State(int32_t index) const;
    int32_t TouchingCount() const;
    // The closest hit of each ray through the world's fixtures; the number of rays that hit.
    int32_t RayCastClosest(const Ray* rays, int32_t rayCount) const;

private:
    int32_t Keep(void* joint);

    void* m_world;
    void* m_bodies;
    void* m_joints;
};

// Timing loops run inside the peer so that no record is converted per call: each returns a
// checksum of its answers, which the caller keeps alive.
float SetPolygons(const Vec* points, const int32_t* counts, int32_t setCount);
int32_t RayCasts(const PreparedShape& shape, const Pose& pose, const Ray* rays, int32_t rayCount);
// b2CollidePolygons of the two polygons at each pair of poses: the points found.
int32_t CollidePolygons(const PreparedShape& a, const PreparedShape& b, const Pose* posesA, const Pose* posesB, int32_t poseCount);
// b2Distance of the two shapes at each pair of poses, each pair with its own cache.
float Distances(const PreparedShape& a, const PreparedShape& b, const Pose* posesA, const Pose* posesB, SimplexCache* caches,
                int32_t poseCount);
} // namespace morix::peer
