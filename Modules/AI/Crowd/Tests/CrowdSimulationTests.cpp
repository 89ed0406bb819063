// The crowd's slots and handles, its agents' placement, filters and parameters, and its
// obstacles, on a small floor of grid tiles.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Modules/AI/Crowd/CrowdSimulation.h"
#include "Modules/AI/NavMesh/Tests/Support/NavMeshTestMesh.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace
{
using test::GridTileShape;

// Two by two tiles of 6 units (four 3-unit quads each) on y = 0.
struct CrowdFloor
{
    // The tiles go in before the crowd is given the mesh. It starts with four agent slots, so a
    // fifth agent forces it to grow.
    CrowdFloor()
    {
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
            {
                GridTileShape shape;
                shape.tileX = x;
                shape.tileY = y;
                EXPECT_NE(mesh.AddGrid(shape), 0u);
            }
        EXPECT_TRUE(crowd.Init(4));
        EXPECT_TRUE(crowd.InitQueries(&mesh.mesh, nullptr, 4096));
    }
    // Uses params as they stand at the call, so a test changes the radius first and then adds. A
    // result of 0 means that the agent was refused.
    CrowdHandle Add(const Vector3f& position, uint32_t mask = 0xFFFFFFFFu, int32_t type = -1)
    {
        return crowd.AddAgent(position, mask, type, params);
    }

    test::TestMesh mesh;
    CrowdSimulation crowd;
    CrowdAgentParams params;
};

// Kind fills the low 4 bits, the index the next 32, and the salt starts at bit 36. The parts used
// here, 2, 0xABCDEF12 and 0x1234, therefore read side by side as 0x1234ABCDEF122.
TEST(CrowdHandles, BitsHoldKindIndexAndSalt)
{
    const CrowdHandle handle = MakeCrowdHandle(kCrowdObstacle, 0xABCDEF12u, 0x1234u);
    EXPECT_EQ(handle, (uint64_t(0x1234) << 36) | (uint64_t(0xABCDEF12u) << 4) | 2u);
    EXPECT_EQ(CrowdHandleKindOf(handle), kCrowdObstacle);
    EXPECT_EQ(CrowdHandleIndex(handle), 0xABCDEF12u);
    EXPECT_EQ(CrowdHandleSalt(handle), 0x1234u);
    EXPECT_EQ(NextCrowdSalt(1), 2u);
    EXPECT_EQ(NextCrowdSalt(0xFFFF), 1u) << "0 is never a salt";
}

// Capacity 4 full; a fifth agent doubles to 8 at index 4; removal kills the handle and the slot
// comes back with salt 2; growth keeps every live handle on its agent.
TEST(CrowdHandles, SlotsGrowAndReturnWithANewSalt)
{
    CrowdFloor floor;
    std::vector<CrowdHandle> handles;
    for (int i = 0; i < 4; ++i)
    {
        handles.push_back(floor.Add(Vector3f(1.0f + i, 0, 1.0f)));
        ASSERT_NE(handles.back(), 0u);
        EXPECT_EQ(CrowdHandleIndex(handles.back()), uint32_t(i));
    }
    EXPECT_EQ(floor.crowd.GetAgentCapacity(), 4);
    // An empty free list shows as a head equal to the capacity, so 4 is the end marker here and
    // becomes a real slot once the array grows.
    EXPECT_EQ(floor.crowd.GetFreeAgentHead(), 4) << "no slot free";
    const CrowdAgent* before = floor.crowd.GetAgent(handles[1]);
    ASSERT_NE(before, nullptr);
    const Vector3f position1 = before->position;

    // Finds no free slot, so the array doubles first; the agent then takes slot 4 and the head
    // moves on to 5.
    const CrowdHandle fifth = floor.Add(Vector3f(5, 0, 5));
    EXPECT_EQ(floor.crowd.GetAgentCapacity(), 8);
    EXPECT_EQ(CrowdHandleIndex(fifth), 4u);
    EXPECT_EQ(CrowdHandleSalt(fifth), 1u);
    EXPECT_EQ(CrowdHandleKindOf(fifth), kCrowdAgent);
    EXPECT_EQ(floor.crowd.GetFreeAgentHead(), 5) << "the new slots continue the free list";
    for (int i = 0; i < 4; ++i)
    {
        const CrowdAgent* agent = floor.crowd.GetAgent(handles[size_t(i)]);
        ASSERT_NE(agent, nullptr);
        EXPECT_FLOAT_EQ(agent->position.x, 1.0f + i);
        EXPECT_EQ(floor.crowd.GetAgentHandle(*agent), handles[size_t(i)]);
    }
    EXPECT_EQ(floor.crowd.GetAgent(handles[1])->position.x, position1.x);

    // The freed slot goes to the front of the free list, ahead of 5, and its salt rises from 1 to
    // 2 at once, which is what turns the old handle dead before the slot is used again.
    floor.crowd.RemoveAgent(handles[2]);
    EXPECT_EQ(floor.crowd.GetAgent(handles[2]), nullptr);
    floor.crowd.RemoveAgent(handles[2]); // a second removal of a dead handle does nothing
    EXPECT_EQ(floor.crowd.GetFreeAgentHead(), 2);
    const CrowdHandle again = floor.Add(Vector3f(2, 0, 2));
    EXPECT_EQ(CrowdHandleIndex(again), 2u) << "the freed slot is reused first";
    EXPECT_EQ(CrowdHandleSalt(again), 2u);
    EXPECT_EQ(floor.crowd.GetAgent(handles[2]), nullptr);
    EXPECT_NE(floor.crowd.GetAgent(again), nullptr);
}

TEST(CrowdHandles, SaltWrapsToOneAndForeignHandlesAreIgnored)
{
    CrowdFloor floor;
    const CrowdHandle first = floor.Add(Vector3f(1, 0, 1));
    ASSERT_NE(first, 0u);
    // Puts the slot one removal away from the wrap. The first handle stops matching with this
    // write, so the handle must be built again with the new salt.
    floor.crowd.AgentAt(0).salt = 0xFFFF;
    const CrowdHandle wrapped = MakeCrowdHandle(kCrowdAgent, 0, 0xFFFF);
    ASSERT_NE(floor.crowd.GetAgent(wrapped), nullptr);
    floor.crowd.RemoveAgent(wrapped);
    EXPECT_EQ(floor.crowd.AgentAt(0).salt, 1u);
    EXPECT_EQ(CrowdHandleSalt(floor.Add(Vector3f(1, 0, 1))), 1u);

    // The slot's salt has come round to 1, so this handle has the same bits as the very first one.
    const CrowdHandle live = MakeCrowdHandle(kCrowdAgent, 0, 1);
    struct Row
    {
        const char* what;
        CrowdHandle handle;
    };
    // Apart from zero, each row alters one part of the live handle and leaves the rest. Bit 60
    // lies above the 52 bits that kind, index and a 16-bit salt fill, so a lookup that masked it
    // away would wrongly accept that row.
    const Row rows[] = {
        {"obstacle kind", MakeCrowdHandle(kCrowdObstacle, 0, 1)},
        {"no kind", MakeCrowdHandle(kCrowdNone, 0, 1)},
        {"index at the capacity", MakeCrowdHandle(kCrowdAgent, uint32_t(floor.crowd.GetAgentCapacity()), 1)},
        {"index far past it", MakeCrowdHandle(kCrowdAgent, 0xFFFFFFFFu, 1)},
        {"wrong salt", MakeCrowdHandle(kCrowdAgent, 0, 2)},
        {"high bits set", live | (uint64_t(1) << 60)},
        {"zero", 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(floor.crowd.GetAgent(row.handle), nullptr);
        // Each call would leave a trace on the live agent if it got through: a velocity of 9, a
        // changed flag, or a null lookup after removal. The checks below the loop look for these.
        floor.crowd.SetAgentVelocity(row.handle, Vector3f(9, 9, 9));
        floor.crowd.SetAgentStopped(row.handle, true);
        floor.crowd.RemoveAgent(row.handle);
        EXPECT_EQ(floor.crowd.GetAgentFilter(row.handle), nullptr);
    }
    const CrowdAgent* agent = floor.crowd.GetAgent(live);
    ASSERT_NE(agent, nullptr) << "none of them reached the live agent";
    EXPECT_EQ(agent->velocity.x, 0.0f);
    EXPECT_EQ(agent->agentFlags, kAgentActive);
}

TEST(CrowdAgents, AddingPlacesAndResetsTheAgent)
{
    CrowdFloor floor;
    // The search box scales with the radius: it reaches 15 * 0.5 = 7.5 in height, which the
    // heights 7.4 and 7.6 straddle. The floor ends at x = 12, so 22.5 is 10.5 away.
    floor.params.radius = 0.5f;
    const CrowdHandle handle = floor.Add(Vector3f(4.0f, 1.5f, 2.0f), 0xFFFFFFFFu, -1);
    const CrowdAgent* agent = floor.crowd.GetAgent(handle);
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(agent->position, Vector3f(4.0f, 0.0f, 2.0f)) << "the nearest point on the floor";
    EXPECT_EQ(agent->requestedTarget, agent->position);
    EXPECT_EQ(agent->remainingDistance, -1.0f);
    EXPECT_EQ(agent->state, kAgentIdle);
    EXPECT_EQ(agent->agentFlags, kAgentActive);
    EXPECT_EQ(agent->requestState, kRequestNone);
    EXPECT_EQ(agent->corridor.GetPathCount(), 1);
    EXPECT_NE(agent->corridor.GetFirstPolygon(), 0u);
    EXPECT_TRUE(agent->corridor.IsValid());
    EXPECT_FALSE(agent->corridor.IsStale());
    EXPECT_EQ(agent->boundary.polygon, 0u);
    const QueryFilter* filter = floor.crowd.GetAgentFilter(handle);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->agentTypeID, -1);
    EXPECT_EQ(filter->areaCost[31], 1.0f);

    // The box is 15 r high: 7.4 above the floor is found, 7.6 is not and takes no slot.
    EXPECT_NE(floor.Add(Vector3f(1, 7.4f, 1)), 0u);
    const int32_t head = floor.crowd.GetFreeAgentHead();
    EXPECT_EQ(floor.Add(Vector3f(1, 7.6f, 1)), 0u);
    EXPECT_EQ(floor.Add(Vector3f(22.5f, 0, 1)), 0u) << "10.5 beyond the floor's edge, the box reaches 10";
    EXPECT_EQ(floor.crowd.GetFreeAgentHead(), head);
    EXPECT_EQ(floor.Add(Vector3f(1, 0, 1), 0u), 0u) << "no polygon passes an empty mask";

    CrowdSimulation meshless;
    ASSERT_TRUE(meshless.Init(4));
    EXPECT_EQ(meshless.AddAgent(Vector3f(1, 0, 1), 0xFFFFFFFFu, -1, floor.params), 0u);
}

TEST(CrowdAgents, ANonFinitePositionIsRefused)
{
    CrowdFloor floor;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // One bad component at a time, in x, y and z. The log capture is made anew for each position,
    // so every refusal has to report itself.
    for (const Vector3f& position : {Vector3f(nan, 0, 1), Vector3f(1, nan, 1), Vector3f(1, 0, inf)})
    {
        test::LogCapture log;
        EXPECT_EQ(floor.Add(position), 0u);
        EXPECT_TRUE(log.Contains("not finite"));
    }
    EXPECT_EQ(floor.crowd.GetFreeAgentHead(), 0);
}

// An agent that walks a three-polygon corridor with a corner: what a filter change makes stale.
struct WalkingAgent : CrowdFloor
{
    // The base class has built the floor and crowd by now. The tests on this fixture add no
    // further agent, so the pointer kept here is never carried across growth of the slots.
    WalkingAgent()
    {
        handle = Add(Vector3f(1, 0, 1));
        agent = crowd.GetAgent(handle);
    }
    // Quads 0, 1 and 3 of the first tile form a chain from (1, 0, 1) to (4, 0, 4), each sharing an
    // edge with the next; adding to the first reference steps to the tile's other quads.
    void GiveLongPath()
    {
        const PolygonRef first = agent->corridor.GetFirstPolygon();
        const PolygonRef path[3] = {first, first + 1, first + 3};
        agent->corridor.SetPath(Vector3f(4, 0, 4), *crowd.GetQuery(), path, 3, false);
        // Cleared so that a stale mark seen later comes from the call under test.
        agent->corridor.SetStale(false);
    }
    CrowdHandle handle = 0;
    CrowdAgent* agent = nullptr;
};

// A corridor turns stale when the filter value really changes and there is a route it could
// affect: more than one polygon, at least one corner, or a partial path. An unchanged value leaves
// even a long path alone. NaN equals nothing, so setting it counts as a change.
TEST(CrowdAgents, FilterAndCostChangesFollowTheStalenessRule)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        const char* what;
        bool longPath;
        int cornerCount;
        bool partial;
        uint32_t mask;
        int area;
        float cost;
        bool stale;
    };
    const Row rows[] = {
        {"same mask, one polygon", false, 0, false, 0xFFFFFFFFu, -1, 0, false},
        {"same mask, long path", true, 0, false, 0xFFFFFFFFu, -1, 0, false},
        {"new mask, one polygon, no corners", false, 0, false, 0xFFFFFFF0u, -1, 0, false},
        {"new mask, long path", true, 0, false, 0xFFFFFFF0u, -1, 0, true},
        {"new mask, corners", false, 2, false, 0xFFFFFFF0u, -1, 0, true},
        {"new mask, partial", false, 0, true, 0xFFFFFFF0u, -1, 0, true},
        {"same cost, long path", true, 0, false, 0xFFFFFFFFu, 3, 1.0f, false},
        {"new cost, long path", true, 0, false, 0xFFFFFFFFu, 3, 2.5f, true},
        {"new cost, one polygon", false, 0, false, 0xFFFFFFFFu, 3, 2.5f, false},
        {"NaN cost, long path", true, 0, false, 0xFFFFFFFFu, 3, nan, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // A fresh floor for each row, since a mask or cost stored by one row would decide what
        // counts as a change in the next.
        WalkingAgent walker;
        ASSERT_NE(walker.agent, nullptr);
        if (row.longPath)
            walker.GiveLongPath();
        walker.agent->cornerCount = row.cornerCount;
        walker.agent->corridor.SetPartial(row.partial);
        ASSERT_FALSE(walker.agent->corridor.IsStale());
        if (row.area >= 0)
            walker.crowd.SetAgentAreaCost(walker.handle, row.area, row.cost);
        else
            walker.crowd.UpdateAgentFilter(walker.handle, row.mask, -1);
        EXPECT_EQ(walker.agent->corridor.IsStale(), row.stale);
        EXPECT_EQ(walker.crowd.GetAgentFilter(walker.handle)->includeMask, row.mask);
    }
    // A NaN stored is still a change the next time.
    WalkingAgent walker;
    walker.GiveLongPath();
    walker.crowd.SetAgentAreaCost(walker.handle, 3, nan);
    // Without clearing it, the mark from the first call would hide whether the second one set it.
    walker.agent->corridor.SetStale(false);
    walker.crowd.SetAgentAreaCost(walker.handle, 3, nan);
    EXPECT_TRUE(walker.agent->corridor.IsStale());
}

TEST(CrowdAgents, ANewAgentTypePlacesTheAgentAgain)
{
    WalkingAgent walker;
    walker.GiveLongPath();
    walker.agent->state = kAgentWalking;
    walker.agent->remainingDistance = 3.0f;
    // Moved away from the corridor, which still starts at (1, 0, 1), so the test can tell which of
    // the two positions the new placement uses.
    walker.agent->position = Vector3f(4, 0, 1);
    // Type 0 is the floor's: re-placed at the agent's position on one polygon, without a valid path.
    walker.crowd.UpdateAgentFilter(walker.handle, 0xFFFFFFFFu, 0);
    EXPECT_EQ(walker.agent->corridor.GetPathCount(), 1);
    EXPECT_EQ(walker.agent->corridor.GetPosition(), Vector3f(4, 0, 1));
    EXPECT_FALSE(walker.agent->corridor.IsValid());
    EXPECT_EQ(walker.agent->state, kAgentIdle);
    EXPECT_EQ(walker.agent->remainingDistance, -1.0f);
    EXPECT_EQ(walker.crowd.GetAgentFilter(walker.handle)->agentTypeID, 0);
    // Type 7 has no surface here: polygon 0, and the corridor keeps its position.
    walker.crowd.UpdateAgentFilter(walker.handle, 0xFFFFFFFFu, 7);
    EXPECT_EQ(walker.agent->corridor.GetFirstPolygon(), 0u);
    EXPECT_EQ(walker.agent->corridor.GetPosition(), Vector3f(4, 0, 1));
    EXPECT_FALSE(walker.agent->corridor.IsValid());
}

TEST(CrowdAgents, AreaCostListsAndIndicesOutsideTheTable)
{
    WalkingAgent walker;
    walker.GiveLongPath();
    float costs[40];
    // Every entry differs from the default cost of 1 and from its neighbours, so a shifted or
    // partial copy shows. The table has 32 entries; the last 8 of the 40 must be ignored.
    for (int i = 0; i < 40; ++i)
        costs[i] = 2.0f + float(i);
    walker.crowd.SetAgentAreaCosts(walker.handle, costs, 0);
    EXPECT_EQ(walker.crowd.GetAgentFilter(walker.handle)->areaCost[0], 1.0f) << "count 0 copies none";
    walker.crowd.SetAgentAreaCosts(walker.handle, costs, 40);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(walker.crowd.GetAgentFilter(walker.handle)->areaCost[i], 2.0f + float(i));
    EXPECT_FALSE(walker.agent->corridor.IsStale()) << "the list makes nothing stale";

    // A copy to hold against the live filter afterwards; the byte compare covers the mask and type
    // as well as the costs.
    const QueryFilter before = *walker.crowd.GetAgentFilter(walker.handle);
    for (int area : {-1, 32, 40})
    {
        test::LogCapture log;
        walker.crowd.SetAgentAreaCost(walker.handle, area, 9.0f);
        walker.crowd.SetAreaCostForAllAgents(area, 9.0f);
        EXPECT_TRUE(log.Contains("outside 0 to 31"));
    }
    EXPECT_EQ(std::memcmp(&before, walker.crowd.GetAgentFilter(walker.handle), sizeof(QueryFilter)), 0);
    EXPECT_FALSE(walker.agent->corridor.IsStale());

    // Writes the default filter as well as the agents' own, and unlike the list call it marks a
    // long path stale when the cost changes, here from 7 to 4.
    walker.crowd.SetAreaCostForAllAgents(5, 4.0f);
    EXPECT_EQ(walker.crowd.GetDefaultFilter()->areaCost[5], 4.0f);
    EXPECT_EQ(walker.crowd.GetAgentFilter(walker.handle)->areaCost[5], 4.0f);
    EXPECT_TRUE(walker.agent->corridor.IsStale());
}

TEST(CrowdAgents, PresetsOutsideTheTable)
{
    CrowdSimulation crowd;
    ASSERT_TRUE(crowd.Init(4));
    // The preset that Init puts in every slot; despite the name its fields are not zero.
    const AvoidancePreset zero{0.7f, 0.2f, 0.1f, 2.0f, 7, 3, 3};
    for (int i = 0; i < kAvoidancePresetCount; ++i)
        EXPECT_EQ(crowd.GetAvoidancePreset(i), zero);
    const AvoidancePreset last{0.5f, 0.5f, 0.5f, 1.0f, 1, 1, 1};
    crowd.SetAvoidancePreset(4, last);
    {
        test::LogCapture log;
        crowd.SetAvoidancePreset(7, AvoidancePreset{9, 9, 9, 9, 9, 9, 9});
        crowd.SetAvoidancePreset(-1, AvoidancePreset{9, 9, 9, 9, 9, 9, 9});
        EXPECT_TRUE(log.Contains("outside 0 to 4"));
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(crowd.GetAvoidancePreset(i), zero);
    EXPECT_EQ(crowd.GetAvoidancePreset(4), last);
    CrowdAgent agent;
    // Stored directly in the record, so the limit has to be applied where the type is read: 9
    // falls back to the last preset.
    agent.params.obstacleAvoidanceType = 9;
    EXPECT_EQ(crowd.GetAgentAvoidancePreset(agent), last) << "a stored type above 4 reads preset 4";
    agent.params.obstacleAvoidanceType = 2;
    EXPECT_EQ(crowd.GetAgentAvoidancePreset(agent), zero);
    EXPECT_FALSE(crowd.Init(0));
}

TEST(CrowdObstacles, SlotsShapesAndWorldExtents)
{
    CrowdSimulation crowd;
    ASSERT_TRUE(crowd.Init(4));
    const CrowdHandle handle = crowd.AddObstacle();
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(CrowdHandleKindOf(handle), kCrowdObstacle);
    EXPECT_EQ(crowd.GetObstacle(handle)->shape, uint32_t(kCrowdObstacleCapsule));
    EXPECT_EQ(crowd.GetObstacle(MakeCrowdHandle(kCrowdAgent, 0, 1)), nullptr) << "an agent handle names no obstacle";

    struct Row
    {
        bool box;
        Vector3f size, axisX, axisY, axisZ, extents;
    };
    const float h = std::sqrt(0.5f);
    // The second capsule lies on its side: its y axis points along world x, so the half height 1.0
    // appears there. For the turned box, x is h * 1 + 0 * 2 + h * 3 = 4h, about 2.83.
    const Row rows[] = {
        {false, {0.5f, 1.0f, 0.5f}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.5f, 1.0f, 0.5f}},
        {false, {0.5f, 1.0f, 0.5f}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {1.0f, 0.5f, 0.5f}},
        // |R| times the half sizes, row by row: a box turned 45 degrees about y.
        {true, {1.0f, 2.0f, 3.0f}, {h, 0, -h}, {0, 1, 0}, {h, 0, h}, {4.0f * h, 2.0f, 4.0f * h}},
    };
    for (const Row& row : rows)
    {
        if (row.box)
            crowd.SetObstacleBox(handle, row.size, row.axisX, row.axisY, row.axisZ);
        else
            crowd.SetObstacleCapsule(handle, row.size, row.axisX, row.axisY, row.axisZ);
        const CrowdObstacle* obstacle = crowd.GetObstacle(handle);
        EXPECT_EQ(obstacle->shape, uint32_t(row.box ? kCrowdObstacleBox : kCrowdObstacleCapsule));
        EXPECT_NEAR(obstacle->worldExtents.x, row.extents.x, 1e-5f);
        EXPECT_NEAR(obstacle->worldExtents.y, row.extents.y, 1e-5f);
        EXPECT_NEAR(obstacle->worldExtents.z, row.extents.z, 1e-5f);
        EXPECT_EQ(obstacle->size, row.size);
    }
    crowd.SetObstacleMotion(handle, Vector3f(1, 2, 3), Vector3f(0, 0, 1));
    EXPECT_EQ(crowd.GetObstacle(handle)->position, Vector3f(1, 2, 3));

    std::vector<CrowdHandle> more;
    // One obstacle exists already, so the fourth of these is the fifth in all and doubles the
    // capacity. They take slots 1 to 4, which makes more[1] slot 2.
    for (int i = 0; i < 4; ++i)
        more.push_back(crowd.AddObstacle());
    EXPECT_EQ(crowd.GetObstacleCapacity(), 8);
    EXPECT_EQ(crowd.GetObstacle(handle)->position, Vector3f(1, 2, 3)) << "growth kept the record";
    crowd.RemoveObstacle(more[1]);
    EXPECT_EQ(crowd.GetObstacle(more[1]), nullptr);
    crowd.CollectActiveObstacles();
    EXPECT_EQ(crowd.GetActiveObstacleCount(), 4);
    EXPECT_EQ(std::vector<int32_t>(crowd.GetActiveObstacles(), crowd.GetActiveObstacles() + 4), (std::vector<int32_t>{0, 1, 3, 4}));
    const CrowdHandle reused = crowd.AddObstacle();
    EXPECT_EQ(CrowdHandleIndex(reused), 2u);
    EXPECT_EQ(CrowdHandleSalt(reused), 2u);
    const CrowdObstacle* fresh = crowd.GetObstacle(reused);
    EXPECT_EQ(fresh->worldExtents, Vector3f::zero) << "a taken slot starts zeroed";
    EXPECT_EQ(crowd.GetObstacleHandle(*fresh), reused);
    EXPECT_NE(crowd.GetNeighbourGrid(), nullptr);
    // The pool follows both capacities: 8 * (8 obstacle slots + 4 agent slots) = 96, so growing
    // the obstacles had to enlarge it too.
    EXPECT_EQ(crowd.GetNeighbourGrid()->GetPoolSize(), 8 * (8 + 4));
    EXPECT_EQ(crowd.GetNeighbourGrid()->GetBucketCount(), 64);
}
} // namespace
} // namespace morix
