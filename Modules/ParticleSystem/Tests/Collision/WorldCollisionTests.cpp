// The collision module's world mode against a recording 3D and 2D query (the packets it hands
// over and the hits it is given back): the round-robin query windows under a budget, the packets
// at each quality, the answers brought into a local system's space with unit normals, the cache
// answering particles outside the window, the rows that make no call; and one pass against the
// real 3D world's box collider.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Rotations.h"
#include "Runtime/Files/Utilities/CollisionPlaneCache.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/ParticleSystem/Collision/CollisionModule.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleTestSupport.h"
#include "Modules/ParticleSystem/Tests/Support/PhysicsTestScopes.h"
#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/SystemPython.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The hit every recorded query answers for a lane: the ground plane y = 0 under the start.
struct RecordedQuery
{
    // A copy of the packets the query was handed, so a test can read them after the pass, whatever
    // becomes of the caller's array.
    std::vector<ParticleSegmentGroup> groups;
    // One past the last live particle index of the window: a lane whose index is at or above it is
    // a spare one and stands for no particle.
    int32_t end = 0;
    ParticleWorldCollisionParams settings;
};

// The recorders are plain function pointers and carry no state of their own, so they share this
// one static list with the tests. It outlives a test: RecordingQueries empties it when built, and
// a test that reads Queries()[0] after several passes clears it before each.
std::vector<RecordedQuery>& Queries()
{
    static std::vector<RecordedQuery> queries;
    return queries;
}

// Appends one hit for each live lane without sweeping anything: a lane gets its hit even if its
// path stops short of the ground. Tests that need a real crossing use SweepGround instead.
void AnswerGround(const ParticleSegmentGroup* groups, size_t count, int32_t end, dynamic_array<ParticleCollisionHit>& hits)
{
    for (size_t g = 0; g < count; ++g)
        for (int lane = 0; lane < 4; ++lane)
        {
            // Spare lanes carry an index at or above end; answering them would hand the module
            // hits for particles that do not exist.
            if (groups[g].index[lane] >= end)
                continue;
            ParticleCollisionHit hit;
            hit.particleIndex = groups[g].index[lane];
            hit.start = Vector3f(groups[g].startX[lane], groups[g].startY[lane], groups[g].startZ[lane]);
            const Vector3f movement = Vector3f(groups[g].endX[lane], groups[g].endY[lane], groups[g].endZ[lane]) - hit.start;
            const float length = Magnitude(movement);
            // A particle that did not move has no direction; the zero vector avoids a division by
            // zero.
            hit.direction = length > 0.0f ? movement / length : Vector3f(0.0f, 0.0f, 0.0f);
            hit.normal = Vector3f(0.0f, 1.0f, 0.0f);
            // The point lies straight under the start and not where the path meets the plane, so a
            // test can work out the expected point from the start alone.
            hit.position = Vector3f(hit.start.x, 0.0f, hit.start.z);
            // Arbitrary fixed ids: no collider or body stands behind this ground.
            hit.colliderInstanceID = 77;
            hit.bodyInstanceID = 78;
            hits.push_back(hit);
        }
}

// The pushes the recording queries queue (one a call, when the settings carry a force) and the
// ones handed back for application.
std::vector<Vector3f>& AppliedForces()
{
    static std::vector<Vector3f> forces;
    return forces;
}

// Records the call, answers the ground and, for a positive collider force, queues one push a call
// however many lanes were hit. A force of 3 queues (0, -3, 0) with no body, which Apply3D later
// reads without touching a body.
void Record3D(const ParticleStepTime&, const ParticleSegmentGroup* groups, size_t count, int32_t end, const ParticleWorldCollisionParams& settings,
              dynamic_array<ParticleCollisionHit>& hits, dynamic_array<ParticleRigidbodyForce>& forces)
{
    Queries().push_back(RecordedQuery{std::vector<ParticleSegmentGroup>(groups, groups + count), end, settings});
    AnswerGround(groups, count, end, hits);
    if (settings.colliderForce > 0.0f)
        forces.push_back(ParticleRigidbodyForce{Vector3f(0.0f, -settings.colliderForce, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), nullptr});
}

// Stands in for the 3D world's force slot: it notes the pushes unchanged, so a test sees both when
// they arrive and how many.
void Apply3D(const dynamic_array<ParticleRigidbodyForce>& forces)
{
    for (const ParticleRigidbodyForce& force : forces)
        AppliedForces().push_back(force.force);
}

// Notes the pushes doubled, so that a test can tell this slot from the 3D one: a queued (0, -3, 0)
// arrives as (0, -6, 0).
void Apply2D(const dynamic_array<ForceAtPoint2D>& forces)
{
    for (const ForceAtPoint2D& force : forces)
        AppliedForces().push_back(force.force * 2.0f);
}

// The 2D slot takes one untyped pointer, so the cast holds only as long as the module passes a
// ParticleWorldCollisionArguments. Hits and forces go back through the pointers in that record,
// not through a return value.
void Record2D(const void* argumentsRecord)
{
    const ParticleWorldCollisionArguments& arguments = *static_cast<const ParticleWorldCollisionArguments*>(argumentsRecord);
    Queries().push_back(
        RecordedQuery{std::vector<ParticleSegmentGroup>(arguments.groups, arguments.groups + arguments.groupCount), arguments.particleCount, *arguments.params});
    // The hits go straight into the caller's list, appended after whatever it already holds.
    AnswerGround(arguments.groups, arguments.groupCount, arguments.particleCount, *arguments.hits);
    if (arguments.params->colliderForce > 0.0f)
        arguments.forces->push_back(ForceAtPoint2D{Vector3f(0.0f, -arguments.params->colliderForce, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), nullptr});
}

// Both worlds' particle queries replaced by the recording ones while it lives.
class RecordingQueries
{
public:
    // Empties both shared lists first, so a second instance in the same test starts from nothing.
    // A false flag leaves that world's query slot as the default interface has it, while the two
    // slots that apply forces are replaced in either case.
    explicit RecordingQueries(bool install3D = true, bool install2D = true)
    {
        Queries().clear();
        AppliedForces().clear();
        PhysicsQueryModuleInterface record3D;
        Physics2DModuleInterface record2D;
        if (install3D)
            record3D.CollideParticles = &Record3D;
        if (install2D)
            record2D.ParticleWorldCollision = &Record2D;
        record3D.ApplyParticleForces = &Apply3D;
        record2D.ApplyForcesAtPoints = &Apply2D;
        // Installed last, once the slots are filled in.
        m_Interfaces.Use3D(record3D);
        m_Interfaces.Use2D(record2D);
    }

private:
    test::ScopedPhysicsInterfaces m_Interfaces;
};

// A world-space system of n particles at (x_i, -0.1, 0) falling at 10 units a second, size 0.2.
struct WorldRow
{
    test::ModuleTestSystem system;

    // Sets each particle where it stands at the end of a step: y = -0.1 at -10 units a second was
    // at y = 0.1 a step of 0.02 s earlier, so the sweep back along the movement crosses the ground
    // y = 0. With the default spacing of 0.01 a small row lies within one cache cell of 0.5.
    WorldRow(size_t n, int32_t quality, ParticleCollisionDimension world = kParticleCollision3D, float spacing = 0.01f)
    {
        system.Settings().moveWithTransform = kParticleSimulationWorld;
        system.Resize(n);
        ParticleStore& store = system.Store();
        // Rows are filled up to the next multiple of four because the update works on four lanes
        // at a time: 9 particles fill 12 rows and 13 fill 16. Otherwise the last group would
        // compute with whatever the spare rows held.
        for (size_t i = 0; i < ((n + 3) & ~size_t(3)); ++i)
        {
            store.Floats(kParticlePositionX)[i] = static_cast<float>(i) * spacing;
            store.Floats(kParticlePositionY)[i] = -0.1f;
            store.Floats(kParticlePositionZ)[i] = 0.0f;
            store.Floats(kParticleVelocityX)[i] = 0.0f;
            store.Floats(kParticleVelocityY)[i] = -10.0f;
            store.Floats(kParticleVelocityZ)[i] = 0.0f;
            store.Floats(kParticleStartSizeX)[i] = 0.2f;
            store.Floats(kParticleAgePercent)[i] = 10.0f;
            // The inverse of a lifetime of 5 seconds; at an age of 10 percent no particle comes
            // near its end within the few short steps of a test.
            store.Floats(kParticleInvStartLifetime)[i] = 0.2f;
        }
        CollisionModule& collision = Collision();
        collision.enabled = true;
        collision.type = kParticleCollisionWorld;
        collision.collisionMode = world;
        collision.quality = quality;
        collision.voxelSize = 0.5f;
    }
    CollisionModule& Collision() { return system.Modules().collision; }
    // One pass with the budget; what the pass left of it.
    int64_t Pass(int64_t budget)
    {
        // Runs the module's calls in the order they depend on: prepare, begin, update, release.
        // The positions are not advanced here; they already are those of the step's end, so
        // repeated passes see only what the collision response changed.
        ParticleSystemUpdateData update(system.System());
        Collision().PrepareUpdate(update);
        Collision().BeginUpdate(update, system.Store());
        // Set after the two preparing calls and right before Update, so the value returned shows
        // what the window spent: a budget of 8 against the last four of 20 particles returns 4.
        update.raycastBudget = budget;
        Collision().Update(update, system.Store(), 0, ParticleStepLengths::Splat(0.02f));
        Collision().ReleaseUpdateCache(update);
        return update.raycastBudget;
    }
    // The sign tells the outcome: a row starts at -10, so a value above zero means the particle
    // bounced and one below zero that it went on falling.
    float VelocityY(size_t i) { return system.Store().Floats(kParticleVelocityY)[i]; }
};

// The particle indices of a query's live lanes.
std::vector<int32_t> Window(const RecordedQuery& query)
{
    // Only live lanes count: ten particles travel in three packets of four lanes, and the two
    // spare lanes are left out.
    std::vector<int32_t> indices;
    for (const ParticleSegmentGroup& group : query.groups)
        for (int lane = 0; lane < 4; ++lane)
            if (group.index[lane] < query.end)
                indices.push_back(group.index[lane]);
    return indices;
}

// The half-open run from..to-1, as the windows are counted; it is empty when from is not below to.
std::vector<int32_t> Range(int32_t from, int32_t to)
{
    std::vector<int32_t> out;
    for (int32_t i = from; i < to; ++i)
        out.push_back(i);
    return out;
}

TEST(WorldCollision, TheWindowsGoRoundTheParticlesByTheBudget)
{
    RecordingQueries physics;
    // One row serves all frames, since the place where the next window starts is kept in its
    // module between the passes.
    WorldRow row(20, kParticleCollisionQualityMedium);
    const std::vector<std::vector<int32_t>> windows = {Range(0, 8), Range(8, 16), Range(16, 20), Range(0, 8)};
    // The third window has only particles 16 to 19 left, so 4 of its 8 queries are unspent. It
    // does not run on into the first particles; the next frame begins again at 0.
    const int64_t left[] = {0, 0, 4, 0};
    for (size_t frame = 0; frame < windows.size(); ++frame)
    {
        SCOPED_TRACE(frame);
        Queries().clear();
        EXPECT_EQ(row.Pass(8), left[frame]);
        ASSERT_EQ(Queries().size(), 1u);
        // The window must match in order as well as in content, since the two vectors are compared
        // element by element.
        EXPECT_EQ(Window(Queries()[0]), windows[frame]);
        // Spare lanes repeat the packet's first column under the window's end.
        const RecordedQuery& query = Queries()[0];
        const ParticleSegmentGroup& last = query.groups.back();
        for (int lane = 1; lane < 4; ++lane)
            if (last.index[lane] >= query.end)
            {
                EXPECT_EQ(last.index[lane], query.end);
                EXPECT_EQ(last.startX[lane], last.startX[0]);
            }
    }
    // A pass without budget makes no call.
    Queries().clear();
    row.Pass(0);
    EXPECT_TRUE(Queries().empty());

    // What a short window leaves is rounded up to a multiple of four: 13 particles, budget 10.
    RecordingQueries again;
    WorldRow thirteen(13, kParticleCollisionQualityMedium);
    const std::vector<std::vector<int32_t>> shortWindows = {Range(0, 10), Range(10, 13), Range(0, 10)};
    // In the second frame three particles remain: 10 - 3 leaves 7, which is rounded up to 8. The
    // first window of ten spends the whole budget although ten is no multiple of four.
    const int64_t shortLeft[] = {0, 8, 0};
    for (size_t frame = 0; frame < shortWindows.size(); ++frame)
    {
        SCOPED_TRACE(testing::Message() << "13 particles, frame " << frame);
        Queries().clear();
        EXPECT_EQ(thirteen.Pass(10), shortLeft[frame]);
        ASSERT_EQ(Queries().size(), 1u);
        EXPECT_EQ(Window(Queries()[0]), shortWindows[frame]);
    }
}

TEST(WorldCollision, PacketsSweepBackAlongTheMovementAndAheadByFourVoxelsWhenCached)
{
    struct PacketCase
    {
        // The quality decides both how far the packet reaches and whether moving colliders are
        // asked for, so each row pairs it with the two expected results.
        int32_t quality;
        // At the high quality the sweep ends at the particle itself, y = -0.1. At the low one it
        // runs on to 0.1 - 2.0 = -1.9, so that the plane it finds can serve from the cache later.
        float endY;
        bool dynamic;
    };
    // Start 0.1 above the particle (10 units a second for 0.02 s); the cached end four voxels
    // (2.0) below the start; dynamic colliders only at the highest quality.
    const PacketCase cases[] = {{kParticleCollisionQualityHigh, -0.1f, true}, {kParticleCollisionQualityLow, 0.1f - 2.0f, false}};
    for (const PacketCase& c : cases)
    {
        SCOPED_TRACE(c.quality);
        // Built anew for each case, which empties the list and makes Queries()[0] this case's own
        // packet.
        RecordingQueries physics;
        WorldRow row(1, c.quality);
        row.Collision().radiusScale = 1.5f;
        row.Collision().maxCollisionShapes = 9;
        row.Collision().colliderForce = -2.0f;
        row.Pass(4);
        ASSERT_EQ(Queries().size(), 1u);
        const ParticleSegmentGroup& group = Queries()[0].groups[0];
        EXPECT_EQ(group.index[0], 0);
        EXPECT_NEAR(group.startY[0], 0.1f, 1e-6f);
        EXPECT_NEAR(group.endY[0], c.endY, 1e-6f);
        // Half the size times the radius scale: 0.2 * 0.5 * 1.5 = 0.15.
        EXPECT_NEAR(group.radius[0], 0.2f * 0.5f * 1.5f, 1e-7f);
        const ParticleWorldCollisionParams& settings = Queries()[0].settings;
        EXPECT_EQ(settings.maxCollisionShapes, 9);
        // The module was given a force of -2; a negative one reaches the query as zero, so it can
        // never pull a body.
        EXPECT_EQ(settings.colliderForce, 0.0f);
        EXPECT_EQ(settings.collidesWithDynamic, c.dynamic);
        // The row leaves the layer mask alone, and the default has every bit set.
        EXPECT_EQ(settings.collidesWith, -1);
    }
}

TEST(WorldCollision, TheCacheAnswersTheParticlesOutsideTheWindow)
{
    for (const ParticleCollisionDimension mode : {kParticleCollision3D, kParticleCollision2D})
    {
        SCOPED_TRACE(mode);
        RecordingQueries physics;
        // Eight particles in one cell; a ninth two cells away.
        WorldRow row(9, kParticleCollisionQualityMedium, mode);
        // At a cell size of 0.5 an x of 1.2 falls in cell 2, while the other eight, at 0 to 0.07,
        // share cell 0.
        row.system.Store().Floats(kParticlePositionX)[8] = 1.2f;
        // The budget covers particles 0 to 3 only, so 4 to 8 can learn of the ground from nothing
        // but the cache.
        row.Pass(4);
        ASSERT_EQ(Queries().size(), 1u);
        EXPECT_EQ(Window(Queries()[0]), Range(0, 4));
        ASSERT_NE(row.Collision().GetWorldCache(), nullptr);
        // The four hits start in the same cell and go the same way, so they share one key and
        // leave one entry instead of four.
        EXPECT_EQ(row.Collision().GetWorldCache()->GetCount(), 1);
        // The window and the rest of its cell cross the cached ground and bounce; the far one
        // has no entry.
        for (size_t i = 0; i < 8; ++i)
            EXPECT_GT(row.VelocityY(i), 0.0f) << i;
        // Particle 8 was neither in the window nor in a cell with an entry: it must go on falling,
        // not borrow the plane of a distant cell.
        EXPECT_LT(row.VelocityY(8), 0.0f);
    }
}

TEST(WorldCollision, HitsComeBackIntoALocalSystemWithUnitNormals)
{
    RecordingQueries physics;
    WorldRow row(1, kParticleCollisionQualityHigh);
    // The row is built as a world-space system; from here on its positions and velocities are read
    // in the local space of the matrices set below.
    row.system.Settings().moveWithTransform = kParticleSimulationLocal;
    // The system turned 30 degrees about z under a parent scaled (2, 1, 0.5).
    const float angle = 0.523598776f;
    Matrix4x4f localToWorld;
    // The uneven scale is what makes the normal hard to bring back: the inverse matrix both turns
    // and stretches, and only the turn may reach a normal.
    localToWorld.SetTRS(Vector3f(1.0f, 2.0f, 0.0f), AxisAngleToQuaternion(Vector3f(0, 0, 1), angle), Vector3f(2.0f, 1.0f, 0.5f));
    Matrix4x4f worldToLocal;
    // The inverse is required to exist, as the expected points below are worked out with it.
    ASSERT_TRUE(localToWorld.InvertAffine(worldToLocal));
    row.system.State().localToWorld = localToWorld;
    row.system.State().worldToLocal = worldToLocal;
    // Look at the hit the response gets: no bounce, no dampening, so the particle stays on the
    // plane and its velocity shows the normal.
    ParticleSystemUpdateData update(row.system.System());
    // FindWorldHits is called directly and not through Pass, so the budget and the parameters that
    // Update would otherwise supply are set here by hand.
    update.raycastBudget = 4;
    dynamic_array<ParticleCollisionHit> hits(kMemTempAlloc);
    CollisionParameters parameters{};
    // Half the size is the radius, here with no further scale; the value is repeated for each of
    // the four lanes.
    for (float& lane : parameters.halfRadiusScale)
        lane = 0.5f;
    parameters.world = true;
    parameters.voxelSize = 0.5f;
    row.Collision().FindWorldHits(hits, update, row.system.Store(), parameters, 0, ParticleStepLengths::Splat(0.02f));
    ASSERT_EQ(hits.size(), 1u);
    // The packet went out in world space.
    const ParticleSegmentGroup& group = Queries()[0].groups[0];
    // The particle was at local (0, 0.1, 0) before the step. Turned by 30 degrees and moved by (1,
    // 2, 0), that is about (0.95, 2.087, 0) in world space.
    const Vector3f worldStart = localToWorld.MultiplyPoint3(Vector3f(0.0f, 0.1f, 0.0f));
    EXPECT_NEAR(group.startX[0], worldStart.x, 1e-5f);
    EXPECT_NEAR(group.startY[0], worldStart.y, 1e-5f);
    // The nearest rotation of S^-1 R^T is R^T: (0, 1, 0) turned back by 30 degrees.
    EXPECT_NEAR(hits[0].normal.x, std::sin(angle), 1e-5f);
    EXPECT_NEAR(hits[0].normal.y, std::cos(angle), 1e-5f);
    EXPECT_NEAR(hits[0].normal.z, 0.0f, 1e-5f);
    EXPECT_NEAR(Magnitude(hits[0].normal), 1.0f, 1e-5f);
    // The recorder answers with the point under the start at y = 0, so the expected local point
    // follows from the world start alone.
    const Vector3f local = worldToLocal.MultiplyPoint3(Vector3f(worldStart.x, 0.0f, worldStart.z));
    EXPECT_NEAR(hits[0].position.x, local.x, 1e-5f);
    EXPECT_NEAR(hits[0].position.y, local.y, 1e-5f);
    // Origin and direction stay in world space.
    EXPECT_NEAR(hits[0].start.y, worldStart.y, 1e-5f);
}

// A parent scaled to nothing along one axis leaves the world-to-local matrix without a rotation
// part: the normals come back as the world gave them, of unit length, while the points still
// go through the matrix.
TEST(WorldCollision, AFlattenedParentLeavesTheNormalsUnturned)
{
    RecordingQueries physics;
    WorldRow row(1, kParticleCollisionQualityHigh);
    row.system.Settings().moveWithTransform = kParticleSimulationLocal;
    Matrix4x4f localToWorld;
    // Only the way out uses this matrix: it carries the particle's start and end into world space
    // for the packet.
    localToWorld.SetTRS(Vector3f(0.5f, 1.0f, 0.0f), AxisAngleToQuaternion(Vector3f(0, 0, 1), 0.4f), Vector3f(1.0f, 1.0f, 1.0f));
    Matrix4x4f worldToLocal;
    // Written by hand and not inverted from the matrix above, because no invertible matrix gives
    // this case: the zero z scale takes away the rotation part. The y scale of 2 would make a
    // normal sent through the matrix (0, 2, 0), so the check below notices it.
    worldToLocal.SetTRS(Vector3f(0.0f, 0.0f, 0.0f), AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.9f), Vector3f(1.0f, 2.0f, 0.0f));
    row.system.State().localToWorld = localToWorld;
    row.system.State().worldToLocal = worldToLocal;
    ParticleSystemUpdateData update(row.system.System());
    update.raycastBudget = 4;
    dynamic_array<ParticleCollisionHit> hits(kMemTempAlloc);
    CollisionParameters parameters{};
    for (float& lane : parameters.halfRadiusScale)
        lane = 0.5f;
    parameters.world = true;
    parameters.voxelSize = 0.5f;
    row.Collision().FindWorldHits(hits, update, row.system.Store(), parameters, 0, ParticleStepLengths::Splat(0.02f));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].normal, Vector3f(0.0f, 1.0f, 0.0f));
    const ParticleSegmentGroup& group = Queries()[0].groups[0];
    // The points still take the whole matrix, so x and z of the start are combined with y = 0 of
    // the ground and then flattened along with it.
    const Vector3f local = worldToLocal.MultiplyPoint3(Vector3f(group.startX[0], 0.0f, group.startZ[0]));
    EXPECT_NEAR(hits[0].position.x, local.x, 1e-5f);
    EXPECT_NEAR(hits[0].position.y, local.y, 1e-5f);
    EXPECT_NEAR(hits[0].position.z, local.z, 1e-5f);
}

TEST(WorldCollision, RowsThatQueryNothing)
{
    struct NothingCase
    {
        const char* name;
        // When false, the 3D query slot stays as the default interface has it; the 2D one is
        // installed in each row of the table.
        bool install3D;
        ParticleCollisionDimension mode;
        // The shape limit given to the module; zero must stop the call before it reaches either
        // world.
        int32_t shapes;
    };
    const NothingCase cases[] = {
        {"no 3D query", false, kParticleCollision3D, 256},
        {"no shapes, 3D", true, kParticleCollision3D, 0},
        {"no shapes, 2D", true, kParticleCollision2D, 0},
    };
    for (const NothingCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingQueries physics(c.install3D, true);
        WorldRow row(4, kParticleCollisionQualityHigh, c.mode);
        row.Collision().maxCollisionShapes = c.shapes;
        // The budget would cover all four particles, so the silence comes from the row's own
        // setting and not from a spent budget.
        row.Pass(4);
        EXPECT_TRUE(Queries().empty());
        // No query and no cache entry means no response: the particle keeps its downward speed.
        EXPECT_LT(row.VelocityY(0), 0.0f);
    }
}

// A cache filled while shapes were allowed answers nothing once maxCollisionShapes is 0: with
// the window (budget 4) or from the cache alone (budget 0), in both worlds. The budget is still
// spent as the window says.
TEST(WorldCollision, NoShapesAllowedMeansNoCachedHitsEither)
{
    for (const ParticleCollisionDimension mode : {kParticleCollision3D, kParticleCollision2D})
        for (const int64_t budget : {int64_t(0), int64_t(4)})
        {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", budget " << budget);
            RecordingQueries physics;
            // Medium quality is used because it keeps a cache; eight particles with a budget of 8
            // are all in the first window and fill it.
            WorldRow row(8, kParticleCollisionQualityMedium, mode);
            row.Pass(8);
            ASSERT_NE(row.Collision().GetWorldCache(), nullptr);
            // Without an entry here the checks below would pass for the wrong reason.
            ASSERT_GT(row.Collision().GetWorldCache()->GetCount(), 0);
            ASSERT_GT(row.VelocityY(0), 0.0f) << "the first pass bounced";
            ParticleStore& store = row.system.Store();
            // Puts height and speed back to the starting values. The step then starts from y = 0.1
            // again and looks up the same cell and direction that the first pass stored.
            const auto fallAgain = [&] {
                for (size_t i = 0; i < 8; ++i)
                {
                    store.Floats(kParticlePositionY)[i] = -0.1f;
                    store.Floats(kParticleVelocityY)[i] = -10.0f;
                }
            };
            // The control: the cache alone bounces them again.
            fallAgain();
            // With a budget of 0 no query is made, so a bounce here can only come from the cache.
            // This shows that the entry is still usable just before the shapes are forbidden.
            row.Pass(0);
            ASSERT_GT(row.VelocityY(0), 0.0f) << "the cache answers";
            fallAgain();
            // Changed only after the cache was filled, so the old entry is still there to tempt
            // the module.
            row.Collision().maxCollisionShapes = 0;
            Queries().clear();
            // Both budgets end at 0: there was nothing to spend, or the window took four of the
            // eight particles and spent all 4 even though no call went out.
            EXPECT_EQ(row.Pass(budget), 0);
            EXPECT_TRUE(Queries().empty());
            for (size_t i = 0; i < 8; ++i)
                EXPECT_LT(row.VelocityY(i), 0.0f) << i;
        }
}

TEST(WorldCollision, QueuedPushesGoToTheirWorldOnceAfterTheJob)
{
    for (const ParticleCollisionDimension mode : {kParticleCollision3D, kParticleCollision2D})
    {
        SCOPED_TRACE(mode);
        RecordingQueries physics;
        WorldRow row(4, kParticleCollisionQualityHigh, mode);
        // A positive force makes the recorders queue one push at each call.
        row.Collision().colliderForce = 3.0f;
        row.Pass(4);
        // The second pass queues another push, since the recorder adds one a call whatever the
        // particles do by then. The queue has to last across the passes for the count of 2 below.
        row.Pass(4);
        EXPECT_TRUE(AppliedForces().empty()) << "nothing is applied from the job";
        row.Collision().ApplyColliderForces();
        // Apply2D doubles what it is given, so the expected value also proves that the pushes went
        // to the world they were queued for: -3 in 3D and -6 in 2D.
        const float scale = mode == kParticleCollision2D ? 2.0f : 1.0f;
        ASSERT_EQ(AppliedForces().size(), 2u);
        EXPECT_EQ(AppliedForces()[0], Vector3f(0.0f, -3.0f * scale, 0.0f));
        // A second call with nothing queued since must add nothing, or each body would be pushed
        // again for the same hits.
        row.Collision().ApplyColliderForces();
        EXPECT_EQ(AppliedForces().size(), 2u) << "the list is emptied once handed over";
    }
}

TEST(WorldCollision, CellsAndDirectionClassesOfTheCache)
{
    // In x and z, 0.1 and 0.4 share the first cell of 0.5. The heights 1.9 and 0.2 lie more than
    // three such steps apart and still give the same key, so the height is not cut into steps of
    // 0.5 here.
    EXPECT_EQ(CollisionPlaneCache::MakeKey(Vector3f(0.1f, 1.9f, 0.1f), Vector3f(1, 0, 0), 0.5f),
              CollisionPlaneCache::MakeKey(Vector3f(0.4f, 0.2f, 0.4f), Vector3f(1, 0, 0), 0.5f));
    // An x of 0.6 is in the next cell after 0.4, and that alone must change the key.
    EXPECT_NE(CollisionPlaneCache::MakeKey(Vector3f(0.6f, 0.2f, 0.4f), Vector3f(1, 0, 0), 0.5f),
              CollisionPlaneCache::MakeKey(Vector3f(0.4f, 0.2f, 0.4f), Vector3f(1, 0, 0), 0.5f));
    // The vector is not of unit length and its y and z are equally large, so this fixes both that
    // the length does not matter and which class a tie falls into.
    EXPECT_EQ(CollisionPlaneCache::DirectionIndex(Vector3f(0.0f, -3.0f, 3.0f)), 3u);
}

// One pass against the real 3D world: a particle falling onto a static box's top face (y = 0.5)
// bounces off it.
TEST(WorldCollision, AParticleBouncesOffARealBoxCollider)
{
    // Declared first so that it outlives the box and the row that use the physics world.
    const test::ScopedPhysicsManager manager;
    ASSERT_TRUE(manager.Made());
    GameObject* box = CreateGameObject("Ground", "Transform", "BoxCollider", nullptr);
    ASSERT_NE(box, nullptr);
    // One unit high about the origin, which puts the top face at y = 0.5 and the sides 5 units
    // out.
    box->QueryTransform()->SetLocalPositionRotationScale(Vector3f(0.0f, 0.0f, 0.0f), Quaternionf(0, 0, 0, 1), Vector3f(10.0f, 1.0f, 10.0f));
    // The collider has to be brought to the new position and scale before the query runs, or the
    // particle would be swept against a stale box. The interface and its slot are checked since
    // either may be absent.
    if (const PhysicsModuleInterface* physics = GetPhysicsInterface(); physics != nullptr && physics->SyncTransforms != nullptr)
        physics->SyncTransforms();
    {
        // The row lives in an inner block, so the particle system is gone before the box it
        // collided with is destroyed.
        WorldRow row(1, kParticleCollisionQualityHigh);
        ParticleStore& store = row.system.Store();
        // One step earlier the particle was at 0.45 + 0.2 = 0.65, above the face at 0.5; now its
        // centre is below it, so the sweep meets the top.
        store.Floats(kParticlePositionY)[0] = 0.45f;
        row.Pass(4);
        EXPECT_GT(row.VelocityY(0), 0.0f);
        // Turning the velocity is not enough: the response must also have brought the particle
        // back above the face.
        EXPECT_GT(store.Floats(kParticlePositionY)[0], 0.5f);
    }
    DestroyObjectImmediate(box);
}
// The same pass against the real 2D world's box collider.
TEST(WorldCollision, AParticleBouncesOffARealBoxCollider2D)
{
    GameObject* box = CreateGameObject("Ground2D", "Transform", "BoxCollider2D", nullptr);
    ASSERT_NE(box, nullptr);
    box->QueryTransform()->SetLocalPositionRotationScale(Vector3f(0.0f, 0.0f, 0.0f), Quaternionf(0, 0, 0, 1), Vector3f(10.0f, 1.0f, 1.0f));
    // The 2D world keeps its own colliders and is synchronised through its own interface.
    if (const Physics2DModuleInterface* physics = GetPhysics2DInterface(); physics != nullptr && physics->SyncTransforms != nullptr)
        physics->SyncTransforms();
    {
        WorldRow row(1, kParticleCollisionQualityHigh, kParticleCollision2D);
        ParticleStore& store = row.system.Store();
        // The same heights as in 3D: from 0.65 down to 0.45 across the face at 0.5.
        store.Floats(kParticlePositionY)[0] = 0.45f;
        row.Pass(4);
        EXPECT_GT(row.VelocityY(0), 0.0f);
        EXPECT_GT(store.Floats(kParticlePositionY)[0], 0.5f);
    }
    DestroyObjectImmediate(box);
}

// The real worlds' answers as the module hands its packets over: the packets and the hits each
// call gave back (world space), recorded around the real particle queries.
struct RealAnswers
{
    std::vector<ParticleSegmentGroup> groups;
    int32_t end = 0;
    std::vector<ParticleCollisionHit> hits;
};
// Holds the last recorded call only, as RecordAnswers overwrites it; the contact check makes a
// single call and then reads it.
RealAnswers& Answers()
{
    static RealAnswers answers;
    return answers;
}
// The wrappers are plain functions and cannot hold the interface they wrap, so RecordedRealQueries
// leaves it here. They may run only once it has been set.
const PhysicsQueryModuleInterface* s_Real3D = nullptr;
const Physics2DModuleInterface* s_Real2D = nullptr;

// The real query appends to a list that may already hold hits. The length from before the call
// marks where its own answers begin, so only those are copied.
void RecordAnswers(const ParticleSegmentGroup* groups, size_t count, int32_t end, const dynamic_array<ParticleCollisionHit>& hits, size_t before)
{
    Answers().groups.assign(groups, groups + count);
    Answers().end = end;
    Answers().hits.assign(hits.begin() + before, hits.end());
}

void Real3D(const ParticleStepTime& step, const ParticleSegmentGroup* groups, size_t count, int32_t end, const ParticleWorldCollisionParams& settings,
            dynamic_array<ParticleCollisionHit>& hits, dynamic_array<ParticleRigidbodyForce>& forces)
{
    // Must be read before the forwarded call, which makes the list longer.
    const size_t before = hits.size();
    s_Real3D->CollideParticles(step, groups, count, end, settings, hits, forces);
    RecordAnswers(groups, count, end, hits, before);
}

void Real2D(const void* argumentsRecord)
{
    const ParticleWorldCollisionArguments& arguments = *static_cast<const ParticleWorldCollisionArguments*>(argumentsRecord);
    const size_t before = arguments.hits->size();
    // The record goes on untouched, so the real query sees what the module wrote and fills the
    // module's own lists.
    s_Real2D->ParticleWorldCollision(argumentsRecord);
    RecordAnswers(arguments.groups, arguments.groupCount, arguments.particleCount, *arguments.hits, before);
}

// The real interfaces with their particle queries recorded while it lives.
class RecordedRealQueries
{
public:
    // Takes the interfaces that were in place before, copies each whole and swaps only its query
    // slot; the other slots go on working as before. A world without an interface is left alone.
    RecordedRealQueries()
    {
        Answers() = RealAnswers();
        s_Real3D = m_Interfaces.Previous3D();
        s_Real2D = m_Interfaces.Previous2D();
        if (s_Real3D != nullptr)
        {
            PhysicsQueryModuleInterface recorded = *s_Real3D;
            recorded.CollideParticles = &Real3D;
            m_Interfaces.Use3D(recorded);
        }
        if (s_Real2D != nullptr)
        {
            Physics2DModuleInterface recorded = *s_Real2D;
            recorded.ParticleWorldCollision = &Real2D;
            m_Interfaces.Use2D(recorded);
        }
    }

private:
    test::ScopedPhysicsInterfaces m_Interfaces;
};

// A particle in world space as it stands at the end of the step; its start is position - velocity
// * 0.02.
struct ContactParticle
{
    Vector3f position;
    Vector3f velocity;
    // The full width: the radius is half of it.
    float size;
};

// Particles of a world or a local system (turned about y under a parent scaled (2, 1, 0.5))
// falling onto the top face (y = 0.5) of a real box, in the 3D world (a BoxCollider) or the 2D
// one (a BoxCollider2D): the world's contact points and normals against the NumPy sweep of each
// world's particle contract (Tests/Fixtures/WorldContactReference.py), and the hits the module
// keeps brought into the simulation space. One particle passes beside the box and one rises.
void ExpectContactsFollowTheModel(bool twoD, bool local)
{
    // The first goes from y = 0.69 to 0.45 with a radius of 0.1, so it is clear of the face at 0.5
    // before the step and has crossed it after. The sixth, at x = 9, is beyond the box's edge at
    // 5; the last climbs from 0.8 to 0.9. That leaves five contacts.
    const ContactParticle particles[] = {
        {Vector3f(0.0f, 0.45f, 0.0f), Vector3f(0.0f, -12.0f, 0.0f), 0.2f},
        {Vector3f(0.8f, 0.42f, -0.6f), Vector3f(6.0f, -14.0f, 2.0f), 0.3f},
        {Vector3f(-1.1f, 0.47f, 0.9f), Vector3f(-5.0f, -11.0f, -4.0f), 0.16f},
        {Vector3f(1.5f, 0.40f, 1.2f), Vector3f(9.0f, -16.0f, 0.0f), 0.24f},
        {Vector3f(2.2f, 0.44f, -1.4f), Vector3f(-3.0f, -13.0f, 7.0f), 0.1f},
        {Vector3f(9.0f, 0.45f, 0.0f), Vector3f(0.0f, -12.0f, 0.0f), 0.2f},
        {Vector3f(0.3f, 0.9f, 0.3f), Vector3f(0.0f, 5.0f, 0.0f), 0.2f},
    };
    constexpr size_t kCount = std::size(particles);
    constexpr float kDt = 0.02f;
    // Has to be in place before FindWorldHits is called, and stays until the function returns.
    const RecordedRealQueries recorded;
    test::ModuleTestSystem system;
    system.Settings().moveWithTransform = local ? kParticleSimulationLocal : kParticleSimulationWorld;
    // The local system's space: its particles are given in it, so that they land in world space
    // where the world system's do.
    Matrix4x4f localToWorld;
    // Turned about y alone, with a y scale of 1 and no shift in height, so that up stays up in
    // both spaces and the local normals can be checked against (0, 1, 0).
    localToWorld.SetTRS(Vector3f(0.25f, 0.0f, -0.2f), AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.7f), Vector3f(2.0f, 1.0f, 0.5f));
    if (!local)
        localToWorld.SetIdentity();
    Matrix4x4f worldToLocal;
    ASSERT_TRUE(localToWorld.InvertAffine(worldToLocal));
    system.State().localToWorld = localToWorld;
    system.State().worldToLocal = worldToLocal;
    system.Resize(kCount);
    ParticleStore& store = system.Store();
    // Seven particles fill eight rows; the spare one repeats the first particle so that the last
    // group of four holds sound numbers.
    for (size_t i = 0; i < ((kCount + 3) & ~size_t(3)); ++i)
    {
        const ContactParticle& p = particles[i < kCount ? i : 0];
        const Vector3f position = worldToLocal.MultiplyPoint3(p.position);
        // A velocity takes the matrix without its translation; sent through as a point it would
        // pick up the system's offset as extra speed.
        const Vector3f velocity = worldToLocal.MultiplyVector3(p.velocity);
        for (int axis = 0; axis < 3; ++axis)
        {
            // Stepping through the array ids works because the x, y and z arrays follow one
            // another in the enumeration.
            store.Floats(static_cast<ParticleArrayId>(kParticlePositionX + axis))[i] = position[axis];
            store.Floats(static_cast<ParticleArrayId>(kParticleVelocityX + axis))[i] = velocity[axis];
        }
        store.Floats(kParticleStartSizeX)[i] = p.size;
    }
    CollisionModule& collision = system.Modules().collision;
    collision.enabled = true;
    collision.type = kParticleCollisionWorld;
    collision.collisionMode = twoD ? kParticleCollision2D : kParticleCollision3D;
    collision.quality = kParticleCollisionQualityHigh;
    ParticleSystemUpdateData update(system.System());
    // More than the seven particles need, so one call carries all of them.
    update.raycastBudget = 64;
    dynamic_array<ParticleCollisionHit> hits(kMemTempAlloc);
    CollisionParameters parameters{};
    for (float& lane : parameters.halfRadiusScale)
        lane = 0.5f;
    parameters.world = true;
    parameters.voxelSize = 0.5f;
    collision.FindWorldHits(hits, update, store, parameters, 0, ParticleStepLengths::Splat(kDt));

    // The model takes the packets as the world was handed them.
    ASSERT_EQ(Answers().end, static_cast<int32_t>(kCount));
    std::ostringstream input;
    // Nine significant digits are enough to give back the same float, so the model starts from
    // exactly the packets the world saw.
    input.precision(9);
    // Has to agree with the box the caller builds: scaled (10, 1, 10) about the origin, its top is
    // at 0.5 and its edges are 5 from 0.
    input << "world " << (twoD ? "2d" : "3d") << "\nface 0.5 0 5 0 5\n";
    for (size_t i = 0; i < kCount; ++i)
    {
        // Four particles a packet, in order: particle 6 is in packet 1, lane 2. The assertion on
        // the index below guards that reading.
        const ParticleSegmentGroup& group = Answers().groups[i / 4];
        const size_t lane = i % 4;
        ASSERT_EQ(group.index[lane], static_cast<int32_t>(i));
        // The packet starts where the particle was a step before, in world space.
        const Vector3f wantedStart = particles[i].position - particles[i].velocity * kDt;
        EXPECT_NEAR(group.startX[lane], wantedStart.x, 1e-5f) << i;
        EXPECT_NEAR(group.startY[lane], wantedStart.y, 1e-5f) << i;
        EXPECT_NEAR(group.startZ[lane], wantedStart.z, 1e-5f) << i;
        input << "particle " << group.startX[lane] << " " << group.startY[lane] << " " << group.startZ[lane] << " " << group.endX[lane] << " "
              << group.endY[lane] << " " << group.endZ[lane] << " " << group.radius[lane] << "\n";
    }
    // One row of numbers for each particle, in the order of the input: point, normal and direction
    // of travel, three numbers each. A row with no numbers means that the particle touches
    // nothing.
    const std::vector<std::vector<double>> model = test::RunModuleModel("WorldContactReference.py", "contacts", input.str());
    ASSERT_EQ(model.size(), kCount);
    size_t modelHits = 0;
    for (size_t i = 0; i < kCount; ++i)
    {
        SCOPED_TRACE(testing::Message() << "particle " << i);
        // The hit as the world gave it, found by particle index because the order of the answers
        // is not relied on.
        const ParticleCollisionHit* world = nullptr;
        for (const ParticleCollisionHit& hit : Answers().hits)
            if (hit.particleIndex == static_cast<int32_t>(i))
                world = &hit;
        // The same hit after the module brought it into the simulation space.
        const ParticleCollisionHit* kept = nullptr;
        for (const ParticleCollisionHit& hit : hits)
            if (hit.particleIndex == static_cast<int32_t>(i))
                kept = &hit;
        if (model[i].empty())
        {
            // Where the model finds no contact, neither the world nor the module may report one.
            EXPECT_EQ(world, nullptr);
            EXPECT_EQ(kept, nullptr);
            continue;
        }
        ++modelHits;
        ASSERT_NE(world, nullptr);
        ASSERT_NE(kept, nullptr);
        const Vector3f point(static_cast<float>(model[i][0]), static_cast<float>(model[i][1]), static_cast<float>(model[i][2]));
        const Vector3f normal(static_cast<float>(model[i][3]), static_cast<float>(model[i][4]), static_cast<float>(model[i][5]));
        const Vector3f unit(static_cast<float>(model[i][6]), static_cast<float>(model[i][7]), static_cast<float>(model[i][8]));
        const Vector3f apart = world->position - point;
        if (twoD)
        {
            // The time of impact meets its target only within a quarter of the slop: along the
            // path the point may stand off that far; across it, and in z, it is exact.
            const Vector3f across = apart - unit * Dot(apart, unit);
            EXPECT_LE(Magnitude(across), 1e-4f) << "across the path";
            // The tolerance of 0.00125 is a height; divided by the steepness of the path it
            // becomes a distance along it. A path with unit.y = -0.8 may be off by about 0.0016.
            EXPECT_LE(std::fabs(Dot(apart, unit)), 0.00125f / std::fabs(unit.y) + 1e-4f) << "along the path";
            // The 2D world knows no depth, so the hit keeps the z at which the particle started.
            EXPECT_EQ(world->position.z, world->start.z);
        }
        else
            EXPECT_LE(Magnitude(apart), 1e-4f) << world->position.x << " " << world->position.y << " " << world->position.z;
        EXPECT_LE(Magnitude(world->normal - normal), 1e-4f);
        EXPECT_LE(Magnitude(world->direction - unit), 1e-4f);
        // The module keeps the world's answer in its own space: the point by the world-to-local
        // matrix, the normal turned and of unit length; origin and direction stay world.
        const Vector3f localPoint = worldToLocal.MultiplyPoint3(world->position);
        EXPECT_LE(Magnitude(kept->position - localPoint), 1e-4f);
        EXPECT_NEAR(Magnitude(kept->normal), 1.0f, 1e-5f);
        EXPECT_LE(Magnitude(kept->normal - Vector3f(0.0f, 1.0f, 0.0f)), 1e-4f) << "turning about y keeps the face's normal";
        EXPECT_EQ(kept->start, world->start);
        EXPECT_EQ(kept->colliderInstanceID, world->colliderInstanceID);
    }
    EXPECT_EQ(modelHits, kCount - 2) << "every particle but the one beside the box and the rising one";
    // The lookups above would miss a second hit for the same particle; the total rules that out.
    EXPECT_EQ(Answers().hits.size(), modelHits);
}

TEST(WorldCollision, ContactPointsOnRealBoxesFollowTheSweepModel)
{
    const test::ScopedPhysicsManager manager;
    ASSERT_TRUE(manager.Made());
    for (const bool twoD : {false, true})
    {
        GameObject* box = twoD ? CreateGameObject("Ground2D", "Transform", "BoxCollider2D", nullptr)
                               : CreateGameObject("Ground", "Transform", "BoxCollider", nullptr);
        ASSERT_NE(box, nullptr);
        // The particles and the model's face line are laid out for this box: top at 0.5, sides at
        // 5.
        box->QueryTransform()->SetLocalPositionRotationScale(Vector3f(0.0f, 0.0f, 0.0f), Quaternionf(0, 0, 0, 1), Vector3f(10.0f, 1.0f, 10.0f));
        if (twoD)
        {
            if (const Physics2DModuleInterface* physics = GetPhysics2DInterface(); physics != nullptr && physics->SyncTransforms != nullptr)
                physics->SyncTransforms();
        }
        else if (const PhysicsModuleInterface* physics = GetPhysicsInterface(); physics != nullptr && physics->SyncTransforms != nullptr)
            physics->SyncTransforms();
        for (const bool local : {false, true})
        {
            SCOPED_TRACE(testing::Message() << (twoD ? "2D" : "3D") << (local ? ", local" : ", world"));
            ExpectContactsFollowTheModel(twoD, local);
        }
        // Destroyed before the next round builds the box for the other world.
        DestroyObjectImmediate(box);
    }
}

// The ground y = 0 of the world as a sweep answers it: a lane whose sphere's centre goes from at
// or above its radius to below it hits where the centre is one radius up.
std::vector<ParticleCollisionHit>& GroundAnswers()
{
    // The answers in the order given, across all calls since the last clear; RunWorldCase writes
    // them into the model's input and clears them each frame.
    static std::vector<ParticleCollisionHit> answers;
    return answers;
}

void SweepGround(const ParticleStepTime&, const ParticleSegmentGroup* groups, size_t count, int32_t end, const ParticleWorldCollisionParams& settings,
                 dynamic_array<ParticleCollisionHit>& hits, dynamic_array<ParticleRigidbodyForce>&)
{
    Queries().push_back(RecordedQuery{std::vector<ParticleSegmentGroup>(groups, groups + count), end, settings});
    for (size_t g = 0; g < count; ++g)
        for (int lane = 0; lane < 4; ++lane)
        {
            const ParticleSegmentGroup& group = groups[g];
            if (group.index[lane] >= end)
                continue;
            const Vector3f from(group.startX[lane], group.startY[lane], group.startZ[lane]);
            const Vector3f to(group.endX[lane], group.endY[lane], group.endZ[lane]);
            const float r = group.radius[lane];
            // Written as a negated test so that a position that is not a number is skipped too. A
            // sphere already below its radius at the start gets no hit, nor does one that stays
            // above or rises.
            if (!(from.y >= r && to.y < r))
                continue;
            // The share of the path before contact: from 0.3 to -0.1 with a radius of 0.15 gives
            // 0.15 / 0.4 = 0.375. The divisor is above zero, since the test above puts the end
            // below the start.
            const float t = (from.y - r) / (from.y - to.y);
            ParticleCollisionHit hit;
            hit.particleIndex = group.index[lane];
            hit.start = from;
            hit.direction = (to - from) / Magnitude(to - from);
            hit.normal = Vector3f(0.0f, 1.0f, 0.0f);
            // This is the sphere's centre at the moment of contact, one radius above the ground,
            // not the point touched on the ground.
            hit.position = Vector3f(from.x + (to.x - from.x) * t, r, from.z + (to.z - from.z) * t);
            hit.colliderInstanceID = 5;
            hit.bodyInstanceID = 6;
            hits.push_back(hit);
            // Kept a second time for the model, which must replay the very same hits.
            GroundAnswers().push_back(hit);
        }
}

// The same ground through the 2D world's slot.
void SweepGround2D(const void* argumentsRecord)
{
    const ParticleWorldCollisionArguments& arguments = *static_cast<const ParticleWorldCollisionArguments*>(argumentsRecord);
    // The 2D record's own force list holds another type, so the shared sweep gets an empty one
    // here, which it leaves unused.
    dynamic_array<ParticleRigidbodyForce> forces(kMemTempAlloc);
    SweepGround(*arguments.stepTime, arguments.groups, arguments.groupCount, arguments.particleCount, *arguments.params, *arguments.hits, forces);
}

// The real worlds' particle queries, each call's packets and answers recorded for the model as
// the ground's are.
int s_RealAnswered = 0;
void RealGround3D(const ParticleStepTime& step, const ParticleSegmentGroup* groups, size_t count, int32_t end,
                  const ParticleWorldCollisionParams& settings, dynamic_array<ParticleCollisionHit>& hits, dynamic_array<ParticleRigidbodyForce>& forces)
{
    // Adds to the lists instead of replacing them, unlike RecordAnswers, so several calls within
    // one frame all reach the model.
    Queries().push_back(RecordedQuery{std::vector<ParticleSegmentGroup>(groups, groups + count), end, settings});
    // Only what the real query appends counts as its answer; hits already in the list are not
    // recorded again.
    const size_t before = hits.size();
    s_Real3D->CollideParticles(step, groups, count, end, settings, hits, forces);
    for (size_t h = before; h < hits.size(); ++h)
        GroundAnswers().push_back(hits[h]);
    s_RealAnswered += static_cast<int>(hits.size() - before);
}

void RealGround2D(const void* argumentsRecord)
{
    const ParticleWorldCollisionArguments& arguments = *static_cast<const ParticleWorldCollisionArguments*>(argumentsRecord);
    Queries().push_back(
        RecordedQuery{std::vector<ParticleSegmentGroup>(arguments.groups, arguments.groups + arguments.groupCount), arguments.particleCount, *arguments.params});
    const size_t before = arguments.hits->size();
    s_Real2D->ParticleWorldCollision(argumentsRecord);
    for (size_t h = before; h < arguments.hits->size(); ++h)
        GroundAnswers().push_back((*arguments.hits)[h]);
    // A running total over all frames of a case, by which the test knows that the real floor was
    // hit at all.
    s_RealAnswered += static_cast<int>(arguments.hits->size() - before);
}

struct WorldModelCase
{
    int32_t quality;
    bool world;
    // Not read at the high quality, where RunWorldCase allows as many queries as there are
    // particles.
    int32_t budget;
    ParticleCollisionDimension mode = kParticleCollision3D;
};

// Puts a space before each value, so the text can follow a keyword directly: "particle" and then
// its numbers.
std::string FloatWords(std::initializer_list<float> values)
{
    std::string text;
    for (float value : values)
        text += " " + test::FloatText(value);
    return text;
}

// Writes the elements in the order they are stored, so the reading side must take them in that
// same order.
std::string MatrixText(const Matrix4x4f& m)
{
    std::string text;
    for (float value : m.m_Data)
        text += " " + test::FloatText(value);
    return text;
}

// One engine run: what the model needs to repeat it, and for each frame what the model's result is
// compared with.
struct WorldModelRun
{
    std::string input;
    // One string a frame, with the lanes of all packets sent in it.
    std::vector<std::string> packets;
    // One list a frame, seven values a particle: position, velocity and age, so 280 for 40
    // particles.
    std::vector<std::vector<float>> states;
    // The cache's entries after each frame (0 without a cache).
    std::vector<int32_t> cacheEntries;
};

// 40 particles over 300 frames against the ground, recording each frame's packets, answers and
// end states, and the model's input with the answers.
WorldModelRun RunWorldCase(const WorldModelCase& c, uint32_t seed)
{
    constexpr int kFrames = 300;
    // A multiple of four, so no spare rows need filling here.
    constexpr size_t kCount = 40;
    WorldModelRun run;
    test::ModuleTestSystem system;
    CollisionModule& collision = system.Modules().collision;
    collision.enabled = true;
    collision.type = kParticleCollisionWorld;
    collision.quality = c.quality;
    collision.collisionMode = c.mode;
    collision.voxelSize = 0.5f;
    collision.radiusScale = 1.5f;
    const test::CurveCase curves[3] = {{3, 0.9f, 0.4f, {}, {}}, {0, 0.0f, 0.0f, {}, {}}, {3, 0.2f, 0.0f, {}, {}}};
    // Curves, targets and the names written for the model go by the same index: bounce, energy
    // loss, dampen. A change of order in one has to be made in all three.
    MinMaxCurve* targets[3] = {&collision.m_Bounce, &collision.m_EnergyLossOnCollision, &collision.m_Dampen};
    for (int k = 0; k < 3; ++k)
        test::ApplyCurveCase(curves[k], *targets[k]);
    // The same seed goes into the model's input, as the random numbers drawn for the curves depend
    // on it.
    collision.SeedRandom(seed);
    system.Settings().moveWithTransform = c.world ? kParticleSimulationWorld : kParticleSimulationLocal;
    // The local system: turned about y and tilted, under a parent scaled (2, 1, 0.5).
    Matrix4x4f localToWorld;
    localToWorld.SetTRS(Vector3f(0.5f, 0.25f, -1.0f), Normalize(Quaternionf(0.05f, 0.3f, 0.0f, 1.0f)), Vector3f(2.0f, 1.0f, 0.5f));
    if (c.world)
        localToWorld.SetIdentity();
    Matrix4x4f worldToLocal;
    localToWorld.InvertAffine(worldToLocal);
    system.State().localToWorld = localToWorld;
    system.State().worldToLocal = worldToLocal;
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> place(-1.5f, 1.5f);
    std::uniform_real_distribution<float> height(0.5f, 3.0f);
    std::uniform_real_distribution<float> speed(-2.0f, 2.0f);
    system.Resize(kCount);
    ParticleStore& store = system.Store();
    std::string particles;
    for (size_t i = 0; i < kCount; ++i)
    {
        // One draw a statement, so every compiler makes the same particles.
        const float x = place(random);
        const float y = height(random);
        const float z = place(random);
        const Vector3f p(x, y, z);
        const float vx = speed(random);
        const float vy = speed(random);
        const float vz = speed(random);
        const Vector3f v(vx, vy, vz);
        for (int axis = 0; axis < 3; ++axis)
        {
            store.Floats(static_cast<ParticleArrayId>(kParticlePositionX + axis))[i] = p[axis];
            store.Floats(static_cast<ParticleArrayId>(kParticleVelocityX + axis))[i] = v[axis];
        }
        store.Floats(kParticleAgePercent)[i] = 1.0f;
        // A lifetime of 10 seconds: each step adds 0.1 * 0.02 * 100 = 0.2 percent, so 300 frames
        // bring the age from 1 to about 61 percent and nothing expires on the way.
        store.Floats(kParticleInvStartLifetime)[i] = 0.1f;
        store.Floats(kParticleStartSizeX)[i] = 0.2f;
        // The last three numbers repeat the age, inverse lifetime and size stored just above; both
        // places must change together.
        particles += "particle" + FloatWords({p.x, p.y, p.z, v.x, v.y, v.z, 1.0f, 0.1f, 0.2f}) + "\n";
    }
    // The closing 0.5 and 1.5 are the voxel size and radius scale set on the module above, written
    // out again and to be kept equal to them.
    run.input = "case " + std::to_string(kCount) + " " + std::to_string(kFrames) + " " + std::to_string(c.quality) + " " + std::to_string(c.budget) +
                " " + std::to_string(c.world ? 1 : 0) + " " + std::to_string(seed) + " 0.5 1.5\n";
    run.input += "l2w" + MatrixText(localToWorld) + "\nw2l" + MatrixText(worldToLocal) + "\n";
    const char* names[3] = {"bounce", "loss", "dampen"};
    for (int k = 0; k < 3; ++k)
        run.input += std::string("curve ") + names[k] + " " + test::CurveCaseText(curves[k]) + "\n";
    run.input += particles;
    const float dt = 0.02f;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        float* px[3] = {store.Floats(kParticlePositionX), store.Floats(kParticlePositionY), store.Floats(kParticlePositionZ)};
        float* vx[3] = {store.Floats(kParticleVelocityX), store.Floats(kParticleVelocityY), store.Floats(kParticleVelocityZ)};
        float* ages = store.Floats(kParticleAgePercent);
        for (size_t i = 0; i < kCount; ++i)
        {
            // Speed first, then position with the new speed, and both before the collision pass:
            // the module finds a step's start by going back along the current velocity, so the
            // order decides the packets. The model's steps must match it.
            vx[1][i] = vx[1][i] + -9.81f * dt;
            for (int axis = 0; axis < 3; ++axis)
                px[axis][i] = px[axis][i] + vx[axis][i] * dt;
            ages[i] = ages[i] + store.Floats(kParticleInvStartLifetime)[i] * (dt * 100.0f);
        }
        Queries().clear();
        GroundAnswers().clear();
        // The high quality queries all 40 particles each frame and the medium one its budget each
        // frame. The remaining one gets its budget on every fifth frame only, 0, 5, 10 and so on;
        // in between just the cache answers.
        const int64_t budget = c.quality == kParticleCollisionQualityHigh ? int64_t(kCount)
                                                                          : (c.quality == kParticleCollisionQualityMedium || frame % 5 == 0 ? c.budget : 0);
        {
            ParticleSystemUpdateData update(system.System());
            collision.PrepareUpdate(update);
            // Rounds the budget up to a multiple of four: 13 would become 16, while 0, 12, 16 and
            // 40 stay as they are.
            update.raycastBudget = (budget + 3) & ~int64_t(3);
            collision.Update(update, store, 0, ParticleStepLengths::Splat(dt));
            collision.ReleaseUpdateCache(update);
        }
        // Counted each frame, because a wrong key can show in the number of entries before any
        // particle moves differently.
        run.cacheEntries.push_back(collision.GetWorldCache() != nullptr ? collision.GetWorldCache()->GetCount() : 0);
        std::string lanes;
        for (const RecordedQuery& query : Queries())
            for (const ParticleSegmentGroup& group : query.groups)
                for (int lane = 0; lane < 4; ++lane)
                    lanes += std::to_string(group.index[lane]) + FloatWords({group.startX[lane], group.startY[lane], group.startZ[lane], group.endX[lane],
                                                                             group.endY[lane], group.endZ[lane], group.radius[lane]}) + " ";
        run.packets.push_back(lanes);
        // The number of hits comes first, so the reader knows how many lines belong to the frame,
        // even when there are none.
        run.input += "hits " + std::to_string(frame) + " " + std::to_string(GroundAnswers().size()) + "\n";
        for (const ParticleCollisionHit& hit : GroundAnswers())
            run.input += "hit " + std::to_string(hit.particleIndex) +
                         FloatWords({hit.start.x, hit.start.y, hit.start.z, hit.direction.x, hit.direction.y, hit.direction.z, hit.normal.x, hit.normal.y,
                                     hit.normal.z, hit.position.x, hit.position.y, hit.position.z}) +
                         " " + std::to_string(hit.colliderInstanceID) + " " + std::to_string(hit.bodyInstanceID) + "\n";
        std::vector<float> state;
        // Read after the update through the pointers fetched at the start of the frame, so these
        // are the values the collision response left.
        for (size_t i = 0; i < kCount; ++i)
            for (float value : {px[0][i], px[1][i], px[2][i], vx[0][i], vx[1][i], vx[2][i], ages[i]})
                state.push_back(value);
        run.states.push_back(state);
    }
    run.input += "end\n";
    return run;
}

// Hands the input over as a file and returns the output line by line. With simulationOrigin the
// model keys its cache by the start in simulation space, the variant that must part from the
// engine for a local system.
std::vector<std::string> RunWorldModel(const std::string& input, bool simulationOrigin)
{
    test::TempFolder folder;
    const std::string inputPath = folder.Join("world-in.txt");
    const std::string outputPath = folder.Join("world-out.txt");
    {
        // The inner block closes the file, so all of it is on disk before the script opens it.
        std::ofstream out(inputPath);
        out << input;
    }
    std::vector<std::string> args = {MORIX_PARTICLE_FIXTURES "/WorldCollisionReference.py", "frames", inputPath, outputPath};
    if (simulationOrigin)
        args.push_back("simulation_origin");
    const test::PythonModelRun model = test::RunPythonModel(args, {.outputFile = outputPath});
    // An empty list never passes for agreement: CompareWorldRun counts it as 1000 mismatches.
    if (!model.ran)
        return {};
    std::vector<std::string> lines;
    std::ifstream in(outputPath);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A word that is not a number becomes 0 but still takes its place, so the columns of a line keep
// their positions.
std::vector<double> Numbers(const std::string& line)
{
    std::istringstream words(line);
    std::vector<double> numbers;
    for (std::string word; words >> word;)
        numbers.push_back(std::strtod(word.c_str(), nullptr));
    return numbers;
}

// The tolerance is absolute up to 1 and relative above it: 1e-5 at an expected 0.5, but 4e-4 at
// 40. Not-a-number on either side never counts as near.
bool NearValue(double got, double expected) { return std::fabs(got - expected) <= 1e-5 * std::max(1.0, std::fabs(expected)); }

// The frames where the engine and the model part: windows, packets or end states.
int CompareWorldRun(const WorldModelRun& run, const std::vector<std::string>& model, bool report)
{
    int mismatches = 0;
    const size_t frames = run.states.size();
    // The model writes three lines a frame: a header, the packets and the end state, so 900 for
    // 300 frames. Any other length returns 1000, more than the frames could ever add up to.
    if (model.size() != frames * 3)
        return 1000;
    for (size_t frame = 0; frame < frames; ++frame)
    {
        const std::vector<double> wantPackets = Numbers(model[frame * 3 + 1]);
        const std::vector<double> gotPackets = Numbers(run.packets[frame]);
        // The sizes are compared first and the loops stop once same is false, which keeps the
        // indexing within both lists.
        bool same = wantPackets.size() == gotPackets.size();
        for (size_t k = 0; same && k < gotPackets.size(); ++k)
            same = NearValue(gotPackets[k], wantPackets[k]);
        // The cache holds the model's keys: as many cells and directions.
        const std::vector<double> header = Numbers(model[frame * 3]);
        // The sixth number of the header is the model's count of cache entries.
        same = same && header.size() == 6 && static_cast<int32_t>(header[5]) == run.cacheEntries[frame];
        const std::vector<double> wantState = Numbers(model[frame * 3 + 2]);
        same = same && wantState.size() == run.states[frame].size();
        for (size_t k = 0; same && k < wantState.size(); ++k)
            same = NearValue(run.states[frame][k], wantState[k]);
        if (!same)
        {
            // Only the first four are reported, as one early difference usually carries on through
            // the later frames; the count still takes in all of them.
            if (report && mismatches < 4)
                ADD_FAILURE() << "frame " << frame << " parts from the model (" << model[frame * 3] << "; the engine's cache "
                              << run.cacheEntries[frame] << ")";
            ++mismatches;
        }
    }
    return mismatches;
}

TEST(WorldCollision, FramesFollowTheNumPyModelAtEveryQualityInWorldAndLocalSpace)
{
    test::ScopedPhysicsInterfaces interfaces;
    PhysicsQueryModuleInterface record;
    // Only the query slot is filled: the runs set no collider force.
    record.CollideParticles = &SweepGround;
    interfaces.Use3D(record);
    Physics2DModuleInterface record2D;
    record2D.ParticleWorldCollision = &SweepGround2D;
    interfaces.Use2D(record2D);
    // Quality, world space or not, budget and world. The high quality rows give a budget of 0
    // because it is not read for them.
    const WorldModelCase cases[] = {{0, true, 0},  {1, true, 12},  {2, true, 16},
                                    {0, false, 0}, {1, false, 12}, {2, false, 16},
                                    {0, false, 0, kParticleCollision2D}, {1, false, 12, kParticleCollision2D}, {2, true, 16, kParticleCollision2D}};
    // Goes up by one a case, so each has its own particles and random draws while a rerun repeats
    // them.
    uint32_t seed = 349;
    for (const WorldModelCase& c : cases)
    {
        SCOPED_TRACE("quality " + std::to_string(c.quality) + (c.world ? " world" : " local") + (c.mode == kParticleCollision2D ? " 2D" : " 3D"));
        const WorldModelRun run = RunWorldCase(c, seed++);
        EXPECT_EQ(CompareWorldRun(run, RunWorldModel(run.input, false), true), 0);
        // Keyed by the simulation-space start, the cache of a local system answers other
        // particles: that model must part from the engine.
        if (!c.world && c.quality > 0)
        {
            // Shows that the comparison can tell the two keys apart. It makes sense only for a
            // local system with a cache: in world space both keys are the same, as the matrix is
            // the identity.
            EXPECT_GT(CompareWorldRun(run, RunWorldModel(run.input, true), false), 0);
        }
    }
}
// The same frames against real floors (a BoxCollider and a BoxCollider2D whose tops are y = 0):
// the recording wraps the worlds' own particle queries, and the model replays their answers.
TEST(WorldCollision, FramesOnRealFloorsFollowTheNumPyModel)
{
    const test::ScopedPhysicsManager manager;
    ASSERT_TRUE(manager.Made());
    GameObject* floor = CreateGameObject("Floor", "Transform", "BoxCollider", nullptr);
    GameObject* floor2D = CreateGameObject("Floor2D", "Transform", "BoxCollider2D", nullptr);
    ASSERT_NE(floor, nullptr);
    ASSERT_NE(floor2D, nullptr);
    // One unit high and centred at -0.5, so the tops are at y = 0, the ground SweepGround stands
    // for; the sides are 20 units out.
    for (GameObject* object : {floor, floor2D})
        object->QueryTransform()->SetLocalPositionRotationScale(Vector3f(0.0f, -0.5f, 0.0f), Quaternionf(0, 0, 0, 1), Vector3f(40.0f, 1.0f, 40.0f));
    if (const PhysicsModuleInterface* physics = GetPhysicsInterface(); physics != nullptr && physics->SyncTransforms != nullptr)
        physics->SyncTransforms();
    if (const Physics2DModuleInterface* physics = GetPhysics2DInterface(); physics != nullptr && physics->SyncTransforms != nullptr)
        physics->SyncTransforms();
    {
        // Built first, because it stores the real interfaces in s_Real3D and s_Real2D, which the
        // wrappers below forward to.
        const RecordedRealQueries real;
        test::ScopedPhysicsInterfaces interfaces;
        // This copy already has the recording query of the object above in its slot. RealGround3D
        // replaces it and calls the real query directly, so a call is not recorded twice.
        PhysicsQueryModuleInterface record = *interfaces.Previous3D();
        record.CollideParticles = &RealGround3D;
        Physics2DModuleInterface record2D = *interfaces.Previous2D();
        record2D.ParticleWorldCollision = &RealGround2D;
        interfaces.Use3D(record);
        interfaces.Use2D(record2D);
        const WorldModelCase cases[] = {{0, true, 0}, {1, false, 12}, {2, true, 16, kParticleCollision2D}, {1, false, 12, kParticleCollision2D}};
        uint32_t seed = 3490;
        for (const WorldModelCase& c : cases)
        {
            SCOPED_TRACE("quality " + std::to_string(c.quality) + (c.world ? " world" : " local") + (c.mode == kParticleCollision2D ? " 2D" : " 3D"));
            // The count runs on across calls, so it starts from zero for each case.
            s_RealAnswered = 0;
            const WorldModelRun run = RunWorldCase(c, seed++);
            // More answers than there are particles, so the floor was met repeatedly and the match
            // with the model does not rest on particles in free fall.
            EXPECT_GT(s_RealAnswered, 40) << "the real floor answered";
            EXPECT_EQ(CompareWorldRun(run, RunWorldModel(run.input, false), true), 0);
            if (!c.world && c.quality > 0)
            {
                EXPECT_GT(CompareWorldRun(run, RunWorldModel(run.input, true), false), 0) << "a cache keyed in the simulation space parts";
            }
        }
    }
    // Removed after the block has ended, when the wrappers are no longer installed.
    DestroyObjectImmediate(floor);
    DestroyObjectImmediate(floor2D);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
