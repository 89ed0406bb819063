/*
 * Answers two questions for blocks of four particles: where a moving particle hits the scene, and
 * whether it touches one of a list of colliders. Both take the same path: one box around the
 * blocks narrows the shapes, ParticleShapeRuns sorts them by lowest x, each block gets a run of
 * candidates per lane, and each remaining lane is swept through PhysX against its run. The
 * collision path takes its shapes from a scene overlap and appends hits and pushes, while the
 * trigger path takes them from the caller's list and writes flags. Pushes are only recorded during
 * the sweeps; ApplyParticleForces hands them to the bodies as a separate, later step. The shape
 * and box arrays are parallel and get reordered together, so indices into them hold only after the
 * runs are built.
 */
#include "Modules/Physics/Queries/ParticleCollision.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Simd/AABBx4.h"
#include "Foundation/Math/Simd/Float4.h"
#include "Foundation/Math/SortedRuns.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Colliders/Collider.h"
#include "Modules/Physics/Queries/PhysicsQueryFilter.h"
#include "PlatformLayers/PhysicsEngine/Actors/PhysicsEngineActors.h"

namespace morix
{
namespace
{
// Gives the query box some thickness on axes where radius and movement are both zero.
constexpr float kParticleBoundsMargin = 1e-5f;
constexpr float kShapeBoundsMargin = 1e-5f;
// PhysX needs a sphere radius above zero, so a particle of radius 0 is swept as a sphere of this
// size.
constexpr float kSmallestSweptRadius = 1e-6f;
constexpr float kStillMovement = 1e-6f;
constexpr float kStillTriggerMovement = 1e-15f;
// 4/3 pi: a particle's volume over its radius cubed.
constexpr float kSphereVolumeFactor = 4.1887903f;

// Normal, distance and the way out of a start in overlap (a negative distance).
const physx::PxHitFlags kParticleSweepFlags(static_cast<physx::PxU16>(physx::PxHitFlag::eNORMAL | physx::PxHitFlag::eDISTANCE |
                                                                      physx::PxHitFlag::eMTD));

physx::PxVec3 ParticleVec(const Vector3f& v) { return physx::PxVec3(v.x, v.y, v.z); }
Vector3f ParticleVector(const physx::PxVec3& v) { return Vector3f(v.x, v.y, v.z); }

// A gathered shape: its geometry at its world pose, its bounds and its collider.
struct ParticleShape
{
    physx::PxGeometryHolder geometry;
    physx::PxTransform pose;
    // Borrowed from the PhysX shape's user data. CollideParticles passes over a shape where it is
    // null; the trigger test does not read it.
    const Collider* collider = nullptr;
};

// Every particle's start and end, widened on every side by the largest radius and a margin.
AABB ParticleBlocksBounds(const ParticleSegmentGroup* blocks, size_t blockCount)
{
    // The range starts inverted, so the first block replaces both ends. With no blocks it would
    // stay inverted, which is why both callers return before this on a block count of zero.
    Float4 lowX = Splat4(std::numeric_limits<float>::max()), lowY = lowX, lowZ = lowX;
    Float4 highX = Splat4(-std::numeric_limits<float>::max()), highY = highX, highZ = highX, radius = Splat4(0.0f);
    // All four lanes count here, even those CollideParticles later skips for their index, so
    // far-off values in a spare lane widen the search for the whole call.
    for (size_t b = 0; b < blockCount; ++b)
    {
        const ParticleSegmentGroup& block = blocks[b];
        const Float4 sx = Load4(block.startX), sy = Load4(block.startY), sz = Load4(block.startZ);
        const Float4 ex = Load4(block.endX), ey = Load4(block.endY), ez = Load4(block.endZ);
        lowX = Min4(lowX, Min4(sx, ex));
        lowY = Min4(lowY, Min4(sy, ey));
        lowZ = Min4(lowZ, Min4(sz, ez));
        highX = Max4(highX, Max4(sx, ex));
        highY = Max4(highY, Max4(sy, ey));
        highZ = Max4(highZ, Max4(sz, ez));
        radius = Max4(radius, Load4(block.radius));
    }
    // One radius, the largest of all lanes, widens the whole box. Particles moving from x 0 to x 2
    // with a largest radius of 0.5 give about -0.5 to 2.5, plus the margin.
    const float grow = HorizontalMax4(radius) + kParticleBoundsMargin;
    const Vector3f low(HorizontalMin4(lowX) - grow, HorizontalMin4(lowY) - grow, HorizontalMin4(lowZ) - grow);
    const Vector3f high(HorizontalMax4(highX) + grow, HorizontalMax4(highY) + grow, HorizontalMax4(highZ) + grow);
    return AABB((low + high) * 0.5f, (high - low) * 0.5f);
}

// The four particles' swept boxes: centred between start and end, half the movement plus the
// radius on each axis.
void ParticleSweptBoxes(const ParticleSegmentGroup& block, Float3x4& centres, Float3x4& extents)
{
    const Float4 half = Splat4(0.5f), radius = Load4(block.radius);
    const Float4 sx = Load4(block.startX), sy = Load4(block.startY), sz = Load4(block.startZ);
    const Float4 ex = Load4(block.endX), ey = Load4(block.endY), ez = Load4(block.endZ);
    const Float4 cx = (sx + ex) * half, cy = (sy + ey) * half, cz = (sz + ez) * half;
    // The absolute value makes the box the same for movement either way. From x 0 to x 4 with
    // radius 1 the centre is 2 and the extent 2 + 1 = 3, covering -1 to 5.
    const Float4 hx = Abs4(ex - sx) * half + radius, hy = Abs4(ey - sy) * half + radius, hz = Abs4(ez - sz) * half + radius;
    // The results are copied into plain arrays because the later tests read them one lane at a
    // time.
    __builtin_memcpy(centres.x, &cx, sizeof(cx));
    __builtin_memcpy(centres.y, &cy, sizeof(cy));
    __builtin_memcpy(centres.z, &cz, sizeof(cz));
    __builtin_memcpy(extents.x, &hx, sizeof(hx));
    __builtin_memcpy(extents.y, &hy, sizeof(hy));
    __builtin_memcpy(extents.z, &hz, sizeof(hz));
}

// Boxes that just touch count as meeting: centres 3 apart with extents 1 and 2 pass, as 3 <= 3.
// The sweep then decides, so a pass here costs time but never makes a hit.
bool ParticleBoxesMeet(const Float3x4& centres, const Float3x4& extents, int lane, const AABB& box)
{
    return std::fabs(centres.x[lane] - box.m_Center.x) <= extents.x[lane] + box.m_Extent.x &&
           std::fabs(centres.y[lane] - box.m_Center.y) <= extents.y[lane] + box.m_Extent.y &&
           std::fabs(centres.z[lane] - box.m_Center.z) <= extents.z[lane] + box.m_Extent.z;
}

// The same rule for two plain boxes, touching included, written as a search for an axis that
// separates them.
bool ParticleBoxesMeet(const AABB& a, const AABB& b)
{
    for (int axis = 0; axis < 3; ++axis)
        if (std::fabs(a.m_Center[axis] - b.m_Center[axis]) > a.m_Extent[axis] + b.m_Extent[axis])
            return false;
    return true;
}

// Puts the gathered shapes in order of their boxes' lowest x, so that a particle visits only
// the run of shapes whose x range can meet its own.
class ParticleShapeRuns
{
public:
    // Reorders the caller's two arrays in place and alike, so shapes[s] and boxes[s] still belong
    // together afterwards. The caller must not change or reorder them while it uses the runs,
    // since the runs are index ranges into this order.
    ParticleShapeRuns(dynamic_array<ParticleShape>& shapes, dynamic_array<AABB>& boxes)
    {
        dynamic_array<uint32_t> order(kMemTempAlloc);
        order.resize_uninitialized(boxes.size());
        for (uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Sorting indices lets one order be applied to both arrays. Shapes with equal lowest x may
        // come out in either order, as std::sort is not stable.
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return LowX(boxes[a]) < LowX(boxes[b]); });
        dynamic_array<ParticleShape> sortedShapes(kMemTempAlloc);
        dynamic_array<AABB> sortedBoxes(kMemTempAlloc);
        sortedShapes.reserve(order.size());
        sortedBoxes.reserve(order.size());
        m_LowX.reserve(order.size());
        float widest = 0.0f;
        for (uint32_t i : order)
        {
            sortedShapes.push_back(shapes[i]);
            sortedBoxes.push_back(boxes[i]);
            m_LowX.push_back(LowX(boxes[i]));
            // The full width of the widest box tells how far back a run must reach. A box from x 0
            // to x 10 sorts ahead of one from 4 to 5, yet a particle whose low x is 9 can still
            // meet it, 9 back from its own low side.
            widest = std::max(widest, 2.0f * boxes[i].m_Extent.x);
        }
        shapes.swap(sortedShapes);
        boxes.swap(sortedBoxes);
        m_Runs.emplace(m_LowX.data(), m_LowX.size(), widest);
    }

    // Each lane's run; false when none of the four boxes meets a box of any of the runs (a box
    // a lane meets lies in that lane's run).
    bool LaneRuns(const Float3x4& centres, const Float3x4& extents, const dynamic_array<AABB>& boxes, size_t first[4], size_t end[4]) const
    {
        bool meets = false;
        for (int k = 0; k < 4; ++k)
        {
            const float high = centres.x[k] + extents.x[k];
            // The run starts early enough for wide boxes that begin before the lane's low side, so
            // it can also hold boxes that end before the lane begins. Callers therefore test each
            // box against the lane again.
            first[k] = end[k] = m_Runs->First(centres.x[k] - extents.x[k]);
            // The low values are sorted, so the first one past the lane's high side ends the run;
            // end is exclusive, and an equal value still belongs to the run.
            while (end[k] < m_LowX.size() && m_LowX[end[k]] <= high)
                ++end[k];
            // Once one run has met a box the test is skipped for the remaining lanes, but their
            // runs are still filled in, because the caller reads all four.
            meets = meets || IntersectAABBx4AABBList(centres, extents, boxes.data() + first[k], end[k] - first[k]);
        }
        return meets;
    }

private:
    static float LowX(const AABB& box) { return box.m_Center.x - box.m_Extent.x; }

    dynamic_array<float> m_LowX{kMemTempAlloc};
    // Optional because it can be built only after the sorted low values and the widest width are
    // known, at the end of the constructor.
    std::optional<SortedRuns> m_Runs;
};

// The shape's world pose and its exact bounds, their extents widened by a margin.
void ParticleShapeAt(const physx::PxShape& shape, const physx::PxRigidActor& actor, ParticleShape& out, AABB& bounds)
{
    // Geometry and pose are kept by value, so the world pose is worked out once per shape and the
    // sweeps need not go back to the actor.
    out.geometry = shape.getGeometry();
    out.pose = actor.getGlobalPose() * shape.getLocalPose();
    // Relies on the shape's user data being either null or its Collider.
    out.collider = static_cast<const Collider*>(shape.userData);
    // An inflation of 1 leaves the bounds at their own size, where PhysX would by default scale
    // them by 1.01. The slack is the fixed margin added below, not a share of the shape's size.
    const physx::PxBounds3 world = physx::PxGeometryQuery::getWorldBounds(out.geometry.any(), out.pose, 1.0f);
    const Vector3f margin(kShapeBoundsMargin, kShapeBoundsMargin, kShapeBoundsMargin);
    bounds = AABB(ParticleVector(world.getCenter()), ParticleVector(world.getExtents()) + margin);
}

// The shapes under the particles, at most capacity: the other shapes in the scene's order, then
// the height fields written from the end backward, so terrain displaces the last other shapes
// rather than being dropped.
void GatherParticleShapes(const physx::PxScene& scene, bool hitTriggers, const AABB& bounds, const ParticleCollisionParameters& parameters,
                          dynamic_array<ParticleShape>& shapes, dynamic_array<AABB>& boxes)
{
    // The caller has already turned away limits below 1, so the cast cannot wrap a negative number
    // into a huge one.
    const size_t capacity = static_cast<size_t>(parameters.maxCollisionShapes);
    dynamic_array<physx::PxOverlapHit> heightFields(kMemTempAlloc);
    dynamic_array<physx::PxOverlapHit> others(kMemTempAlloc);
    CollectingQueryFilter filter(physx::PxQueryHitType::eTOUCH, static_cast<uint32_t>(parameters.collidesWith), hitTriggers, capacity,
                                 heightFields, others);
    // Static shapes are asked for in every case, and dynamic actors, kinematic ones included, only
    // when the parameters allow them. The prefilter flag is what makes PhysX call the filter.
    physx::PxU16 flags = physx::PxQueryFlag::eSTATIC | physx::PxQueryFlag::ePREFILTER;
    if (parameters.collidesWithDynamic)
        flags |= physx::PxQueryFlag::eDYNAMIC;
    // The filter gathers the hits in its two lists as the query runs. This buffer has no room for
    // touches and is not read afterwards.
    physx::PxOverlapBuffer nothing;
    scene.overlap(physx::PxBoxGeometry(ParticleVec(bounds.m_Extent)), physx::PxTransform(ParticleVec(bounds.m_Center)), nothing,
                  physx::PxQueryFilterData(physx::PxFilterData(0, 0, 0, 0), physx::PxQueryFlags(flags)), &filter);

    const size_t count = std::min(others.size() + heightFields.size(), capacity);
    dynamic_array<physx::PxOverlapHit> gathered(kMemTempAlloc);
    gathered.resize_uninitialized(count);
    std::copy(others.begin(), others.begin() + static_cast<ptrdiff_t>(std::min(others.size(), count)), gathered.begin());
    // With a limit of 4, others A B C and height fields H0 H1, count is 4: A B C go into slots 0
    // to 2, then H0 into slot 3 and H1 into slot 2 over C, leaving A B H1 H0. The height fields
    // must be written second for this to work. The order does not matter later, since the shapes
    // are sorted by x.
    for (size_t i = 0; i < heightFields.size(); ++i)
        gathered[count - 1 - i] = heightFields[i];

    shapes.resize(count);
    boxes.resize(count);
    for (size_t i = 0; i < count; ++i)
        ParticleShapeAt(*gathered[i].shape, *gathered[i].actor, shapes[i], boxes[i]);
}

int32_t ParticleInstanceID(const Object* object) { return object != nullptr ? static_cast<int32_t>(object->GetInstanceID()) : 0; }

// The push of a particle on the body it hit.
void AddParticlePush(const ParticleCollisionParameters& parameters, const Vector3f& movement, float stepTime, float radius,
                     const Vector3f& normal, const Vector3f& point, Rigidbody& body, dynamic_array<ParticleRigidbodyForce>& forces)
{
    // The push points along the particle's movement, not along the surface normal. The enabled
    // factors multiply: a collider force of 10 with the speed factor at speed 3 gives 30, and the
    // angle factor at 60 degrees from head-on halves it to 15.
    const Vector3f velocity = movement / stepTime;
    const float speed = Magnitude(velocity);
    const Vector3f unit = speed > 0.0f ? velocity / speed : Vector3f(0.0f, 0.0f, 0.0f);
    float magnitude = parameters.colliderForce;
    // Movement against the normal gives a positive factor, 1 when head-on; movement along or away
    // from the surface gives 0 instead of a pull.
    if (parameters.multiplyColliderForceByCollisionAngle)
        magnitude *= std::max(0.0f, -Dot(unit, normal));
    if (parameters.multiplyColliderForceByParticleSpeed)
        magnitude *= speed;
    if (parameters.multiplyColliderForceByParticleSize)
        magnitude *= kSphereVolumeFactor * radius * radius * radius;
    // An entry is added even when its force comes out as zero. It holds a bare pointer to the
    // body, which must still be alive when ApplyParticleForces reads it.
    ParticleRigidbodyForce& push = forces.emplace_back();
    push.force = unit * magnitude;
    push.point = point;
    push.rigidbody = &body;
}
} // namespace

// Appends to hits and forces without clearing them, at most one hit per particle, in block and
// lane order. A push has no link back to its hit, and a hit may have none.
void ParticleCollision::CollideParticles(const physx::PxScene& scene, bool hitTriggers, const ParticleStepTime& stepTime,
                                         const ParticleSegmentGroup* blocks, size_t blockCount, int32_t particleCount,
                                         const ParticleCollisionParameters& parameters, dynamic_array<ParticleCollisionHit>& hits,
                                         dynamic_array<ParticleRigidbodyForce>& forces)
{
    if (parameters.maxCollisionShapes < 1 || blocks == nullptr || blockCount == 0)
        return;
    dynamic_array<ParticleShape> shapes(kMemTempAlloc);
    dynamic_array<AABB> boxes(kMemTempAlloc);
    GatherParticleShapes(scene, hitTriggers, ParticleBlocksBounds(blocks, blockCount), parameters, shapes, boxes);
    if (shapes.empty())
        return;
    // Must come before any run or index is used, because it reorders shapes and boxes.
    const ParticleShapeRuns runs(shapes, boxes);

    for (size_t b = 0; b < blockCount; ++b)
    {
        const ParticleSegmentGroup& block = blocks[b];
        Float3x4 centres, extents;
        ParticleSweptBoxes(block, centres, extents);
        size_t first[4], end[4];
        if (!runs.LaneRuns(centres, extents, boxes, first, end))
            continue;
        for (int k = 0; k < 4; ++k)
        {
            // The unsigned comparison turns away negative indices together with those past the
            // end: -1 becomes 4294967295.
            if (static_cast<uint32_t>(block.index[k]) >= static_cast<uint32_t>(particleCount))
                continue;
            const Vector3f start(block.startX[k], block.startY[k], block.startZ[k]);
            const Vector3f movement = Vector3f(block.endX[k], block.endY[k], block.endZ[k]) - start;
            const float length = Magnitude(movement);
            // Dividing by a length at or near zero would give a meaningless direction, so such a
            // particle gets a zero one, which also goes into its record.
            const Vector3f direction = length > kStillMovement ? movement / length : Vector3f(0.0f, 0.0f, 0.0f);
            const float radius = block.radius[k];
            const float skin = kSkinFactor * radius;
            // The swept sphere is smaller by the skin and travels further by it, so its far reach
            // is unchanged: for radius 1, 0.849 + length + 0.151 is length + 1. The lane's box,
            // built with the full radius, therefore still covers the sweep.
            const physx::PxSphereGeometry sphere(std::max(radius - skin, kSmallestSweptRadius));
            const physx::PxTransform from(ParticleVec(start));

            float best = std::numeric_limits<float>::infinity();
            const ParticleShape* found = nullptr;
            Vector3f normal, point;
            for (size_t s = first[k]; s < end[k]; ++s)
            {
                const ParticleShape& shape = shapes[s];
                // The run only narrows x and may reach back too far, so all three axes are checked
                // before the costlier sweep.
                if (shape.collider == nullptr || !ParticleBoxesMeet(centres, extents, k, boxes[s]))
                    continue;
                physx::PxSweepHit hit;
                if (!physx::PxGeometryQuery::sweep(ParticleVec(direction), length + skin, sphere, from, shape.geometry.any(), shape.pose,
                                                   hit, kParticleSweepFlags, 0.0f))
                    continue;
                const float t = hit.distance;
                // Only a nearer contact goes on. A start in overlap or contact always passes this
                // test, as t is then at most 0 while best came from a t above 0. A collider set as
                // a trigger is dropped here whatever hitTriggers says, so starting inside one
                // neither moves nor cancels the particle.
                if (!(t - skin < best) || (shape.collider->SupportsIsTrigger() && shape.collider->GetIsTrigger()))
                    continue;
                if (t > 0.0f)
                {
                    found = &shape;
                    // Taking off the skin gives the centre at which the full sphere touches. For
                    // radius 1 heading straight at a wall 5 away, the small sphere stops at 5 -
                    // 0.849 = 4.151, and 4.151 - 0.151 = 4. When t is less than the skin the point
                    // lies slightly behind the start.
                    best = t - skin;
                    normal = ParticleVector(hit.normal);
                    point = start + direction * (t - skin);
                    continue;
                }
                if (t < 0.0f)
                {
                    // Started inside: the way out answers at once.
                    found = &shape;
                    normal = -ParticleVector(hit.normal);
                    // As t is negative, the subtraction moves the centre along the reported normal
                    // by depth plus skin: t = -0.3 with skin 0.151 gives 0.451.
                    point = start - ParticleVector(hit.normal) * (t - skin);
                }
                else
                {
                    // Started exactly in contact: the particle does not collide at all.
                    found = nullptr;
                }
                // Reached for a start inside or in contact; either one settles the particle, and
                // later shapes in the run are not looked at.
                break;
            }
            if (found == nullptr)
                continue;

            const Collider& collider = *found->collider;
            Rigidbody* body = collider.GetAttachedRigidbody();
            ParticleCollisionHit& record = hits.emplace_back();
            record.particleIndex = block.index[k];
            record.start = start;
            record.direction = direction;
            record.normal = normal;
            record.position = point;
            record.colliderInstanceID = ParticleInstanceID(&collider);
            record.bodyInstanceID = body != nullptr ? ParticleInstanceID(body) : record.colliderInstanceID;
            // The hit is recorded in any case; just the push depends on a non-kinematic body and a
            // force above zero. The step time is chosen by lane, and the same four values serve
            // every block.
            if (body != nullptr && !body->GetIsKinematic() && parameters.colliderForce > 0.0f)
                AddParticlePush(parameters, movement, stepTime.lanes[k], radius, normal, point, *body, forces);
        }
    }
}

// The type check guards the downcast. The list is left as it is, so applying it twice pushes
// twice.
void ParticleCollision::ApplyParticleForces(const dynamic_array<ParticleRigidbodyForce>& forces)
{
    for (const ParticleRigidbodyForce& push : forces)
        if (push.rigidbody != nullptr && push.rigidbody->IsDerivedFrom(Rigidbody::GetStaticTypeRecord()))
            static_cast<Rigidbody*>(push.rigidbody)->AddForceAtPosition(push.force, push.point, kForceModeForce);
}

void ParticleCollision::TestParticlesAgainstColliders(ParticleTriggerGroup* blocks, size_t blockCount, Collider* const* colliders,
                                                      size_t colliderCount)
{
    if (blocks == nullptr || blockCount == 0)
        return;
    // Cleared before the other early returns, so that with no colliders, or none in reach, the
    // flags read 0 and not a previous result.
    for (size_t b = 0; b < blockCount; ++b)
        std::fill(std::begin(blocks[b].inside), std::end(blocks[b].inside), 0);
    if (colliders == nullptr || colliderCount == 0)
        return;

    // The listed colliders under the particles.
    dynamic_array<ParticleSegmentGroup> segments(kMemTempAlloc);
    // The bounds function needs segment groups lying next to each other, while here each sits in a
    // trigger group beside its flags, so they are copied out.
    segments.reserve(blockCount);
    for (size_t b = 0; b < blockCount; ++b)
        segments.push_back(blocks[b].segments);
    const AABB bounds = ParticleBlocksBounds(segments.data(), segments.size());
    dynamic_array<ParticleShape> shapes(kMemTempAlloc);
    dynamic_array<AABB> boxes(kMemTempAlloc);
    for (size_t c = 0; c < colliderCount; ++c)
    {
        const Collider* collider = colliders[c];
        if (collider == nullptr || collider->GetGameObjectPtr() == nullptr || !collider->GetGameObject().IsSelfAndParentsActive())
            continue;
        const physx::PxShape* shape = collider->GetShape();
        // A shape without an actor has no world pose to test against.
        if (shape == nullptr || shape->getActor() == nullptr)
            continue;
        ParticleShape placed;
        AABB box;
        ParticleShapeAt(*shape, *shape->getActor(), placed, box);
        // Colliders away from all particles are dropped before sorting. There is no shape limit on
        // this path.
        if (!ParticleBoxesMeet(box, bounds))
            continue;
        shapes.push_back(placed);
        boxes.push_back(box);
    }
    if (shapes.empty())
        return;
    const ParticleShapeRuns runs(shapes, boxes);

    for (size_t b = 0; b < blockCount; ++b)
    {
        const ParticleSegmentGroup& block = blocks[b].segments;
        Float3x4 centres, extents;
        ParticleSweptBoxes(block, centres, extents);
        size_t first[4], end[4];
        if (!runs.LaneRuns(centres, extents, boxes, first, end))
            continue;
        for (int k = 0; k < 4; ++k)
        {
            // Lane indices are not checked here, so a spare lane gets a flag too.
            const Vector3f start(block.startX[k], block.startY[k], block.startZ[k]);
            const Vector3f movement = Vector3f(block.endX[k], block.endY[k], block.endZ[k]) - start;
            const float length = Magnitude(movement);
            // A still particle has no direction of its own; any unit vector will do for a sweep of
            // practically no length, and this one avoids dividing by zero.
            const Vector3f direction = length > kStillTriggerMovement ? movement / length : Vector3f(0.0f, 1.0f, 0.0f);
            // The full radius is swept with no skin, since no resting position is worked out.
            const physx::PxSphereGeometry sphere(std::max(block.radius[k], kSmallestSweptRadius));
            const physx::PxTransform from(ParticleVec(start));
            for (size_t s = first[k]; s < end[k]; ++s)
            {
                if (!ParticleBoxesMeet(centres, extents, k, boxes[s]))
                    continue;
                physx::PxSweepHit hit;
                // No hit flags are asked for, because just the yes or no is used.
                if (physx::PxGeometryQuery::sweep(ParticleVec(direction), length, sphere, from, shapes[s].geometry.any(), shapes[s].pose,
                                                  hit, physx::PxHitFlags(static_cast<physx::PxU16>(0)), 0.0f))
                {
                    blocks[b].inside[k] = 1;
                    // One touch settles the flag, so the rest of the run is skipped.
                    break;
                }
            }
        }
    }
}
} // namespace morix
