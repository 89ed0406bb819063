/*
 * Tests particles, packed four to a group, against the 2D solver world. For collisions, one box
 * around all the particles collects candidate proxies, which are sorted by x, narrowed per group
 * with four-lane box tests and then swept exactly; the earliest impact becomes a hit and, in play
 * mode, possibly a force record for the caller to apply. The trigger test skips the broad phase
 * and checks each segment against a given list of colliders. Neither path changes the bodies. The
 * overloads taking an argument record check its pointers and forward to the full versions.
 */
#include "Modules/Physics2D/Queries/ParticleCollision2D.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "Foundation/Math/Simd/Float4.h"
#include "Foundation/Math/SortedRuns.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/Physics2D/Bodies/Collider2D.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Settings/Physics2DSettings.h"
#include "Modules/Physics2D/Solver/Collision/Collision.h"
#include "Modules/Physics2D/Solver/Collision/Distance.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/CircleShape.h"
#include "Modules/Physics2D/Solver/Collision/TimeOfImpact.h"
#include "Modules/Physics2D/Solver/Common/BlockAllocator.h"
#include "Modules/Physics2D/Solver/Common/Settings.h"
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
constexpr float kSeparationSlop = 1.1920929e-6f;
// Particles with a radius at or below this are not tested.
constexpr float kMinimumRadius = 1e-4f;
// A path no longer than this gives a hit with a zero direction, which avoids dividing by a length
// near zero.
constexpr float kMinimumTravel = 1e-5f;

// A broad-phase proxy the particles may hit, with the lanes of the group now tested whose
// swept boxes overlap its fat box.
struct alignas(16) ParticleCandidate2D
{
    b2AABB fatBox;
    b2Fixture* fixture;
    int32_t childIndex;
    // Rewritten for each group, but only for candidates in the run of one of its members. Outside
    // those runs it may still hold an earlier group's lanes, so it must be read only inside a
    // member's own run.
    Int4 mask;
};

// Gathers the proxies under the particles' union box, in the broad phase's order, until the
// shape limit is reached.
class ParticleQueryCollector2D : public b2QueryProxyCallback
{
public:
    ParticleQueryCollector2D(const b2World& world, const ParticleWorldCollisionParams& params, dynamic_array<ParticleCandidate2D>& candidates)
        : m_World(world)
        , m_Params(params)
        , m_Candidates(candidates)
    {
        // Read once per query; without a settings object, triggers are not hit.
        const Physics2DSettings* settings = GetPhysics2DSettings();
        m_HitTriggers = settings != nullptr && settings->GetQueriesHitTriggers();
    }

    // Returning true continues the query, so a rejected proxy does not use up any of the shape
    // limit. Returning false ends it.
    bool ReportProxy(b2FixtureProxy* proxy) override
    {
        const b2Fixture* fixture = proxy->fixture;
        if (!m_Params.collidesWithDynamic && fixture->GetBody()->GetType() == b2_dynamicBody)
            return true;
        if (fixture->IsSensor() && !m_HitTriggers)
            return true;
        const Collider2D* collider = static_cast<const Collider2D*>(fixture->GetUserData());
        if (collider == nullptr || collider->GetGameObjectPtr() == nullptr)
            return true;
        // The layer selects one bit of the mask: layer 8 tests bit value 256.
        if ((static_cast<uint32_t>(m_Params.collidesWith) & (1u << (collider->GetGameObject().GetLayer() & 31u))) == 0)
            return true;
        ParticleCandidate2D& candidate = m_Candidates.emplace_back();
        // The broad phase's enlarged box, so an overlap with it is only a possible hit; the sweep
        // decides later.
        candidate.fatBox = m_World.GetContactManager().m_broadPhase.GetFatAABB(proxy->proxyId);
        candidate.fixture = proxy->fixture;
        candidate.childIndex = proxy->childIndex;
        candidate.mask = Int4{0, 0, 0, 0};
        // The proxy that reaches the limit is kept: with a limit of 3, the third is stored and
        // then the query stops.
        return m_Candidates.size() < static_cast<size_t>(m_Params.maxCollisionShapes);
    }

private:
    const b2World& m_World;
    ParticleWorldCollisionParams m_Params;
    dynamic_array<ParticleCandidate2D>& m_Candidates;
    bool m_HitTriggers = false;
};

// The smallest and largest x and y of every lane's start and end (empty lanes included), grown
// by the largest radius and a little more.
b2AABB ComputeParticleBounds(const ParticleSegmentGroup* groups, size_t groupCount)
{
    // The extremes start inverted, so the first group's values replace them.
    Float4 lowX = Splat4(3.4028235e38f), lowY = lowX, highX = Splat4(-3.4028235e38f), highY = highX, radius = Splat4(0.0f);
    for (size_t g = 0; g < groupCount; ++g)
    {
        const ParticleSegmentGroup& group = groups[g];
        const Float4 sx = Load4(group.startX), sy = Load4(group.startY), ex = Load4(group.endX), ey = Load4(group.endY);
        lowX = Min4(lowX, Min4(sx, ex));
        lowY = Min4(lowY, Min4(sy, ey));
        highX = Max4(highX, Max4(sx, ex));
        highY = Max4(highY, Max4(sy, ey));
        radius = Max4(radius, Load4(group.radius));
    }
    // The largest radius serves the whole batch. Centres running from x 0 to 4 with a largest
    // radius of 0.5 give a box from -0.5 to 4.5, plus the small margin.
    const float grow = std::max(std::max(radius[0], radius[1]), std::max(radius[2], radius[3])) + 1e-5f;
    b2AABB box;
    box.lowerBound.Set(std::min(std::min(lowX[0], lowX[1]), std::min(lowX[2], lowX[3])) - grow,
                       std::min(std::min(lowY[0], lowY[1]), std::min(lowY[2], lowY[3])) - grow);
    box.upperBound.Set(std::max(std::max(highX[0], highX[1]), std::max(highX[2], highX[3])) + grow,
                       std::max(std::max(highY[0], highY[1]), std::max(highY[2], highY[3])) + grow);
    return box;
}

// Puts the candidates in order of their fat boxes' lowest x, so that a member visits only the
// run of candidates whose x range can meet its own.
class ParticleCandidateRuns2D
{
public:
    explicit ParticleCandidateRuns2D(dynamic_array<ParticleCandidate2D>& candidates)
    {
        // Sorts the caller's array in place, so that m_LowX[i] and candidates[i] describe the same
        // box. The array must not be reordered or resized while the runs are in use.
        std::sort(candidates.begin(), candidates.end(), [](const ParticleCandidate2D& a, const ParticleCandidate2D& b) {
            return a.fatBox.lowerBound.x < b.fatBox.lowerBound.x;
        });
        m_LowX.reserve(candidates.size());
        float widest = 0.0f;
        for (const ParticleCandidate2D& candidate : candidates)
        {
            m_LowX.push_back(candidate.fatBox.lowerBound.x);
            // The widest box bounds how far left of a range a meeting candidate can start: with a
            // width of 3 and a range starting at 10, a box starting at 7.5 may still reach it, one
            // starting at 6.5 cannot.
            widest = std::max(widest, candidate.fatBox.upperBound.x - candidate.fatBox.lowerBound.x);
        }
        m_Runs.emplace(m_LowX.data(), m_LowX.size(), widest);
    }

    // The first candidate of the run whose x ranges may meet a range starting at low; the run
    // goes on while LowX(i) <= the range's high.
    size_t First(float low) const { return m_Runs->First(low); }
    bool InRun(size_t index, float high) const { return index < m_LowX.size() && m_LowX[index] <= high; }

private:
    dynamic_array<float> m_LowX{kMemTempAlloc};
    // Optional because it can be built only after the widest box is known.
    std::optional<SortedRuns> m_Runs;
};

int32_t InstanceIDOf(const Object* object) { return object != nullptr ? static_cast<int32_t>(object->GetInstanceID()) : 0; }

// Handles each group in two stages. The first finds every member's run of candidates and marks the
// lanes whose boxes overlap; the second sweeps each member through its run, keeps the earliest
// impact and builds a temporary contact there for the normal and the depth. A member yields at
// most one hit. Results are appended to hits and forces.
void CollideParticleGroups(const ParticleStepTime& stepTime, const ParticleSegmentGroup* groups, size_t groupCount, int32_t particleCount,
                           const ParticleWorldCollisionParams& params, dynamic_array<ParticleCandidate2D>& candidates,
                           dynamic_array<ParticleCollisionHit>& hits, dynamic_array<ForceAtPoint2D>& forces)
{
    const ParticleCandidateRuns2D runs(candidates);
    // One step length per lane, so members of a group may have different steps; a step of 0.02
    // gives the factor 50.
    const Float4 inverseStep = Splat4(1.0f) / Load4(stepTime.lanes);
    const bool playing = IsPlayModeActive();
    b2BlockAllocator allocator;
    // The particle as a circle at its own origin, carried into temporary contacts by a fixture
    // without a body.
    b2CircleShape circle;
    circle.m_p.SetZero();
    b2Fixture particleFixture;
    // The fixture points at the local circle, so changing the circle's radius for each member also
    // changes what the temporary contacts see.
    particleFixture.m_shape = &circle;

    b2TOIInput input;
    // The particle never turns and its centre of mass is its origin, so these parts of the sweep
    // are set once; the start and end positions follow for each member.
    input.sweepA.localCenter.SetZero();
    input.sweepA.a0 = input.sweepA.a = 0.0f;
    input.sweepA.alpha0 = 0.0f;

    for (size_t g = 0; g < groupCount; ++g)
    {
        const ParticleSegmentGroup& group = groups[g];
        const Float4 sx = Load4(group.startX), sy = Load4(group.startY), ex = Load4(group.endX), ey = Load4(group.endY);
        const Float4 radii = Load4(group.radius);
        const float largest = std::max(std::max(radii[0], radii[1]), std::max(radii[2], radii[3]));
        // All four boxes grow by the group's largest radius. For smaller members this can only add
        // candidates, never lose one.
        const Float4 r = Splat4(largest);
        const Float4 lowX = Min4(sx, ex) - r, lowY = Min4(sy, ey) - r, highX = Max4(sx, ex) + r, highY = Max4(sy, ey) + r;

        // Each member's run of candidates whose x range can meet its swept box; a candidate a
        // member meets lies in its run, so the masks of the run's candidates hold all it meets.
        Int4 groupMask = Int4{0, 0, 0, 0};
        size_t runFirst[4], runEnd[4];
        for (int k = 0; k < 4; ++k)
        {
            const float high = highX[k];
            runFirst[k] = runs.First(lowX[k]);
            // The run is half open: runEnd is the first candidate starting beyond the member's
            // high x, or the end of the list.
            for (runEnd[k] = runFirst[k]; runs.InRun(runEnd[k], high); ++runEnd[k])
            {
                const size_t c = runEnd[k];
                ParticleCandidate2D& candidate = candidates[c];
                const b2AABB& box = candidate.fatBox;
                // Tests all four members against the box at once. A candidate shared by several
                // runs is computed again with the same result.
                candidate.mask = (highX >= Splat4(box.lowerBound.x)) & (lowX <= Splat4(box.upperBound.x)) &
                                 (highY >= Splat4(box.lowerBound.y)) & (lowY <= Splat4(box.upperBound.y));
                groupMask |= candidate.mask;
            }
        }
        // No member's box meets a candidate, so the costlier sweeps are skipped for the whole
        // group.
        if (!AnyLane4(groupMask))
            continue;

        for (int k = 0; k < 4; ++k)
        {
            // The unsigned comparison rejects negative indices together with those past the count:
            // -1 becomes 4,294,967,295. The negated radius test also rejects NaN.
            if (static_cast<uint32_t>(group.index[k]) >= static_cast<uint32_t>(particleCount) || groupMask[k] == 0 ||
                !(group.radius[k] > kMinimumRadius))
                continue;
            const float radius = group.radius[k];
            const b2Vec2 start(group.startX[k], group.startY[k]);
            const b2Vec2 end(group.endX[k], group.endY[k]);
            circle.m_radius = radius;
            input.proxyA.SetPoint(b2Vec2(0.0f, 0.0f), radius);
            input.sweepA.c0 = start;
            input.sweepA.c = end;
            input.tMax = 1.0f;
            float bestTime = 1.0f;
            const ParticleCandidate2D* best = nullptr;
            for (size_t c = runFirst[k]; c < runEnd[k]; ++c)
            {
                const ParticleCandidate2D& candidate = candidates[c];
                // The run was chosen by x alone, and it can include boxes this member misses; its
                // lane tells them apart.
                if (candidate.mask[k] == 0)
                    continue;
                const b2Body* body = candidate.fixture->GetBody();
                input.proxyB.Set(candidate.fixture->GetShape(), candidate.childIndex);
                input.sweepB.localCenter = body->GetLocalCenter();
                // Start and end are equal, so the body counts as standing still at its present
                // pose while the particle moves.
                input.sweepB.c0 = input.sweepB.c = body->GetWorldCenter();
                input.sweepB.a0 = input.sweepB.a = body->GetAngle();
                input.sweepB.alpha0 = 0.0f;
                b2TOIOutput output;
                b2TimeOfImpact(&output, &input);
                // A particle that already overlaps the shape at its start counts as a hit too.
                // Equal times are accepted, so on a tie the later candidate in x order wins.
                if ((output.state == b2TOIOutput::e_overlapped || output.state == b2TOIOutput::e_touching) && !(output.t > bestTime))
                {
                    best = &candidate;
                    // Lowering tMax along with the best time limits the remaining sweeps to
                    // impacts no later than this one.
                    bestTime = input.tMax = output.t;
                }
            }
            if (best == nullptr)
                continue;

            // The particle's centre at impact: from (0, 4) to (0, 0) with a time of 0.75 it is (0,
            // 1).
            const b2Vec2 position = start + bestTime * (end - start);
            const b2Transform particleXf(position, b2Rot(0.0f));
            // Borrows the solver's own narrow phase for this pair of shapes. The contact is not
            // added to the world, so it must be destroyed here.
            b2Contact* contact = b2Contact::Create(&particleFixture, 0, best->fixture, best->childIndex, &allocator);
            if (contact == nullptr)
                continue;
            // Create may swap the two fixtures to suit the shape pair, so transforms, radii and
            // the normal's sign below must follow the order it chose.
            const bool particleIsA = contact->GetFixtureA() == &particleFixture;
            const b2Transform& bodyXf = best->fixture->GetBody()->GetTransform();
            const b2Transform& xfA = particleIsA ? particleXf : bodyXf;
            const b2Transform& xfB = particleIsA ? bodyXf : particleXf;
            contact->Evaluate(contact->GetManifold(), xfA, xfB);
            const b2Manifold& manifold = *contact->GetManifold();
            // The sweep can report an impact for which the narrow phase finds no contact point;
            // such a member gives no hit.
            if (manifold.pointCount > 0)
            {
                // The shape's own radius, which the world manifold needs to place the surface
                // points and measure the separation.
                const float skin = best->fixture->GetShape()->m_radius;
                b2WorldManifold world;
                world.Initialize(&manifold, xfA, particleIsA ? radius : skin, xfB, particleIsA ? skin : radius);
                // From the surface toward the particle.
                const b2Vec2 normal = particleIsA ? -world.normal : world.normal;
                const float separation = world.separations[0];
                b2Vec2 pushed = position;
                // Moves the reported centre out along the normal by a share of the depth, capped
                // by b2_maxLinearCorrection. The shift stays zero until the overlap is deeper than
                // b2_linearSlop.
                if (separation < kSeparationSlop)
                    pushed += std::min(b2_maxLinearCorrection, std::max(0.0f, -b2_baumgarte * (separation + b2_linearSlop))) * normal;

                Collider2D* collider = static_cast<Collider2D*>(best->fixture->GetUserData());
                Rigidbody2D* rigidbody = collider->GetAttachedRigidbody(false);
                const b2Vec2 travel = end - start;
                const float travelLength = travel.Length();
                ParticleCollisionHit& hit = hits.emplace_back();
                hit.particleIndex = group.index[k];
                // The solver has no z, so the start's z is used for both the start and the hit
                // position.
                hit.start = Vector3f(group.startX[k], group.startY[k], group.startZ[k]);
                hit.direction = travelLength > kMinimumTravel ? Vector3f(travel.x / travelLength, travel.y / travelLength, 0.0f)
                                                              : Vector3f(0.0f, 0.0f, 0.0f);
                hit.normal = Vector3f(normal.x, normal.y, 0.0f);
                hit.position = Vector3f(pushed.x, pushed.y, group.startZ[k]);
                hit.colliderInstanceID = InstanceIDOf(collider);
                // A collider without an attached body reports its own ID as the body's.
                hit.bodyInstanceID = rigidbody != nullptr ? InstanceIDOf(rigidbody) : hit.colliderInstanceID;

                // Only a dynamic body in play mode gets a force, since the others would not
                // respond to it.
                if (playing && rigidbody != nullptr && rigidbody->GetBodyType() == kRigidbodyType2DDynamic && params.colliderForce > 0.0f)
                {
                    // Path over step length: a travel of (0, -2) in 0.02 gives (0, -100), hence
                    // speed 100 and unit direction (0, -1).
                    const b2Vec2 velocity = inverseStep[k] * travel;
                    const float speed = velocity.Length();
                    const b2Vec2 unit = speed > 0.0f ? (1.0f / speed) * velocity : b2Vec2(0.0f, 0.0f);
                    // The switches multiply. With the unit direction (0, -1) and the normal (0, 1)
                    // the angle factor is 1, a grazing path gives 0; speed 100 multiplies by 100,
                    // and a radius of 0.5 by its circle's area, about 0.785.
                    float force = params.colliderForce;
                    if (params.multiplyColliderForceByCollisionAngle)
                        force *= std::max(0.0f, -b2Dot(unit, normal));
                    if (params.multiplyColliderForceByParticleSpeed)
                        force *= speed;
                    if (params.multiplyColliderForceByParticleSize)
                        force *= 3.1415927f * radius * radius;
                    ForceAtPoint2D& record = forces.emplace_back();
                    // The force acts along the particle's travel, not along the surface normal.
                    record.force = Vector3f(unit.x * force, unit.y * force, 0.0f);
                    // The particle's edge facing the surface at impact, taken from the centre
                    // before the push: centre (0, 1), radius 0.5 and normal (0, 1) give (0, 0.5).
                    const b2Vec2 point = position - radius * normal;
                    record.point = Vector3f(point.x, point.y, 0.0f);
                    record.rigidbody = rigidbody;
                }
            }
            // Destroying a contact that still has points makes the solver wake both fixtures'
            // bodies, and the particle's fixture has none. Clearing the count first avoids that
            // and leaves the hit body's sleep state alone.
            contact->GetManifold()->pointCount = 0;
            b2Contact::Destroy(contact, &allocator);
        }
    }
}
} // namespace

// Existing entries in hits and forces are kept, and an early return adds nothing.
void ParticleCollision2D::CollideParticles(const ParticleStepTime& stepTime, const ParticleSegmentGroup* groups, size_t groupCount,
                                           int32_t particleCount, const ParticleWorldCollisionParams& params,
                                           dynamic_array<ParticleCollisionHit>& hits, dynamic_array<ForceAtPoint2D>& forces)
{
    const Physics2DWorld* world = GetPhysics2DWorld();
    if (world == nullptr || world->IsWorldEmpty() || world->GetSolverWorld() == nullptr || groups == nullptr || groupCount == 0)
        return;
    // Must come before the limit is converted to an unsigned size, where a negative value would
    // turn into a huge one.
    if (params.maxCollisionShapes <= 0)
        return;
    dynamic_array<ParticleCandidate2D> candidates(kMemTempAlloc);
    candidates.reserve(static_cast<size_t>(params.maxCollisionShapes));
    ParticleQueryCollector2D collector(*world->GetSolverWorld(), params, candidates);
    world->GetSolverWorld()->QueryAABBProxies(&collector, ComputeParticleBounds(groups, groupCount));
    if (!candidates.empty())
        CollideParticleGroups(stepTime, groups, groupCount, particleCount, params, candidates, hits, forces);
}

// Sets a member's inside flag to 1 when its path starts in or crosses one of the colliders. The
// flag is never cleared here, so its starting value is the caller's concern. The radius plays no
// part: the particle is tested as a point moving along its segment.
void ParticleCollision2D::TestParticleTriggers(ParticleTriggerGroup* groups, size_t groupCount, Collider2D* const* colliders,
                                               size_t colliderCount)
{
    const Physics2DWorld* world = GetPhysics2DWorld();
    if (world == nullptr || world->IsWorldEmpty() || groups == nullptr || groupCount == 0 || colliders == nullptr)
        return;
    for (size_t g = 0; g < groupCount; ++g)
    {
        ParticleTriggerGroup& group = groups[g];
        for (int k = 0; k < 4; ++k)
        {
            b2RayCastInput ray;
            ray.p1.Set(group.segments.startX[k], group.segments.startY[k]);
            ray.p2.Set(group.segments.endX[k], group.segments.endY[k]);
            ray.maxFraction = 1.0f;
            for (size_t c = 0; c < colliderCount; ++c)
            {
                // Null entries are allowed and skipped; the record overload below relies on this.
                if (colliders[c] == nullptr)
                    continue;
                for (const b2Fixture* fixture : colliders[c]->GetFixtures())
                {
                    const b2Transform& xf = fixture->GetBody()->GetTransform();
                    b2RayCastOutput output;
                    // Both tests are needed: a ray that starts inside a solid shape reports no
                    // hit, so the point test covers that case and the ray covers entering from
                    // outside.
                    if (fixture->GetShape()->TestPoint(xf, ray.p1) || fixture->GetShape()->RayCast(&output, ray, xf, 0))
                    {
                        group.inside[k] = 1;
                        // One match settles this collider, so its remaining fixtures are not
                        // tested.
                        break;
                    }
                }
            }
        }
    }
}

// Checks just the pointers dereferenced here; a null groups pointer is caught by the full version.
void ParticleCollision2D::CollideParticles(const ParticleWorldCollisionArguments& arguments)
{
    if (arguments.stepTime == nullptr || arguments.params == nullptr || arguments.hits == nullptr || arguments.forces == nullptr)
        return;
    CollideParticles(*arguments.stepTime, arguments.groups, arguments.groupCount, arguments.particleCount, *arguments.params,
                     *arguments.hits, *arguments.forces);
}

void ParticleCollision2D::TestParticleTriggers(const ParticleTriggerArguments& arguments)
{
    if (arguments.colliders == nullptr)
        return;
    // The caller's list may hold other components; only 2D colliders take part.
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    colliders.reserve(arguments.colliderCount);
    for (size_t i = 0; i < arguments.colliderCount; ++i)
    {
        Component* component = arguments.colliders[i];
        // A component of another class becomes a null entry rather than being dropped, so the copy
        // keeps the caller's length and order.
        colliders.push_back(component != nullptr && component->IsDerivedFrom(Collider2D::GetStaticTypeRecord())
                                ? static_cast<Collider2D*>(component)
                                : nullptr);
    }
    TestParticleTriggers(arguments.groups, arguments.groupCount, colliders.data(), colliders.size());
}
} // namespace morix
