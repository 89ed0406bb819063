// The avoiding agents' velocity planner: its early answers, the biased first centre, the sampling
// pattern against its closed form, wall entry and list capacity, the crowd's rules of which
// neighbours enter, and crowds of avoiding agents that cross without collapsing and arrive.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Modules/AI/Crowd/CrowdSimulation.h"
#include "Modules/AI/Crowd/Tests/Peer/DetourCorridorPeer.h"
#include "Modules/AI/Crowd/VelocityPlanner.h"
#include "Modules/AI/NavMesh/Tests/Peer/DetourPeer.h"
#include "Modules/AI/NavMesh/Tests/Support/NavMeshTestMesh.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using test::GridTileShape;

constexpr AvoidancePreset kPreset{0.7f, 0.2f, 0.1f, 2.0f, 7, 3, 3};
const Quaternionf kIdentity(0, 0, 0, 1);

TEST(VelocityPlannerRows, EarlyAnswers)
{
    VelocityPlanner planner;
    planner.Reset();
    planner.Prepare(Vector3f(5, 0, 5), kIdentity, 0.5f, 2.0f);
    Vector3f out;
    // Nothing entered: the desired velocity, even above the speed.
    EXPECT_EQ(planner.SampleVelocity(out, Vector3f(1, 0, 0), Vector3f(9, 0, 1), kPreset, 0.5f, 2.0f, 3.5f, 2.0f), 0);
    EXPECT_EQ(out, Vector3f(9, 0, 1));
    planner.AddCircle(Vector3f(7, 0, 5), Vector3f(-1, 0, 0), 0.5f, 0.5f);
    EXPECT_EQ(planner.SampleVelocity(out, Vector3f(1, 0, 0), Vector3f(3, 0, 0), kPreset, 0.5f, 2.0f, 3.5f, 0.000009f), 0);
    EXPECT_EQ(out, Vector3f(3, 0, 0)) << "no time to look ahead";
    EXPECT_EQ(planner.SampleVelocity(out, Vector3f(1, 0, 0), Vector3f(3, 0, 0), kPreset, 0.5f, 2.0f, 0.0f, 2.0f), 0);
    EXPECT_EQ(out, Vector3f::zero) << "desired speed 0 with a neighbour";
    // Depth 0: the biased centre (b dl + 0.04 (dl.z, -dl.x)), nothing evaluated; desired (0, s).
    AvoidancePreset flat = kPreset;
    flat.refinementDepth = 0;
    EXPECT_EQ(planner.SampleVelocity(out, Vector3f::zero, Vector3f(0, 0, 2), flat, 0.5f, 2.0f, 3.5f, 2.0f), 0);
    EXPECT_NEAR(out.x, 0.04f * 2.0f, 1e-6f);
    EXPECT_NEAR(out.z, 0.7f * 2.0f, 1e-6f);
    EXPECT_EQ(out.y, 0.0f);
    // Depth 3 of the full pattern: pass 1 evaluates all 22 (dl in place of the centre), later
    // passes those within the speed.
    const int count = planner.SampleVelocity(out, Vector3f::zero, Vector3f(0, 0, 2), kPreset, 0.5f, 2.0f, 3.5f, 2.0f);
    EXPECT_GE(count, 22 + 2);
    EXPECT_LE(count, 3 * 22);
    EXPECT_LE(Magnitude(out), 3.5f + 0.001f);
}

// Every (divisions, rings) pair against the closed form; divisions clamp to 1..7, rings to 1..3.
TEST(VelocityPlannerRows, PatternOfEveryDivisionAndRing)
{
    const double pi = 3.14159265358979323846;
    for (int divisions = 0; divisions <= 9; ++divisions)
        for (int rings = 0; rings <= 5; ++rings)
        {
            Vector2f pattern[VelocityPlanner::kMaxPattern];
            const float start = 0.3f;
            const int count = VelocityPlanner::BuildPattern(pattern, divisions, rings, start);
            const int d = divisions < 1 ? 1 : (divisions > 7 ? 7 : divisions), r = rings < 1 ? 1 : (rings > 3 ? 3 : rings);
            ASSERT_EQ(count, 1 + d * r) << divisions << " " << rings;
            EXPECT_EQ(pattern[0].x, 0.0f);
            EXPECT_EQ(pattern[0].y, 0.0f);
            for (int j = 0; j < r; ++j)
                for (int k = 0; k < d; ++k)
                {
                    const double radius = double(r - j) / r;
                    const double angle = start + (j % 2 ? 0.5 * 2 * pi / d : 0.0) + k * 2 * pi / d;
                    const Vector2f& p = pattern[1 + j * d + k];
                    EXPECT_NEAR(p.x, std::cos(angle) * radius, 2e-6) << d << " " << r << " " << j << " " << k;
                    EXPECT_NEAR(p.y, std::sin(angle) * radius, 2e-6);
                }
        }
}

TEST(VelocityPlannerRows, WallsAndCapacity)
{
    VelocityPlanner planner;
    planner.Reset();
    planner.Prepare(Vector3f(2, 0, 3), kIdentity, 0.5f, 2.0f);
    // 0.04 behind (the agent on its back side): entered, moved to 0.025 in front.
    planner.AddWallSegment(Vector3f(1, 0, 2.96f), Vector3f(3, 0, 2.96f));
    ASSERT_EQ(planner.GetSegmentCount(), 1);
    EXPECT_NEAR(planner.GetSegment(0).p.y, 0.025f, 2e-6f);
    EXPECT_NEAR(planner.GetSegment(0).q.y, 0.025f, 2e-6f);
    EXPECT_EQ(planner.GetSegment(0).timeScale, 0.5f);
    // 0.1 behind: not touching, back side: left out; 0.1 in front: entered as it is.
    planner.AddWallSegment(Vector3f(1, 0, 2.9f), Vector3f(3, 0, 2.9f));
    EXPECT_EQ(planner.GetSegmentCount(), 1);
    planner.AddWallSegment(Vector3f(1, 0, 3.1f), Vector3f(3, 0, 3.1f));
    ASSERT_EQ(planner.GetSegmentCount(), 2);
    EXPECT_NEAR(planner.GetSegment(1).p.y, 0.1f, 1e-6f);

    for (int i = 0; i < 105; ++i)
        planner.AddCircle(Vector3f(2.0f + 0.01f * float(i), 0, 5), Vector3f::zero, 0.25f, 0.5f);
    ASSERT_EQ(planner.GetCircleCount(), 104) << "the 105th dropped";
    EXPECT_NEAR(planner.GetCircle(103).position.x, 1.03f, 1e-5f);
    EXPECT_NEAR(planner.GetCircle(0).radius, 0.75f, 1e-6f) << "the other's radius and the agent's own";
}

// Tiles of 6 units in 3-unit quads on y = 0.
struct AvoidanceFloor
{
    explicit AvoidanceFloor(int side = 3)
    {
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                GridTileShape shape;
                shape.tileX = x;
                shape.tileY = y;
                EXPECT_NE(mesh.AddGrid(shape), 0u);
            }
        EXPECT_TRUE(crowd.Init(32));
        EXPECT_TRUE(crowd.InitQueries(&mesh.mesh, nullptr, 4096));
    }
    CrowdAgent& Add(const Vector3f& at, const Vector3f& to, CrowdAgentUpdateFlags flags)
    {
        CrowdAgentParams params;
        params.updateFlags = flags;
        handles.push_back(crowd.AddAgent(at, 0xFFFFFFFFu, -1, params));
        EXPECT_NE(handles.back(), 0u);
        if (to != at)
        {
            EXPECT_TRUE(crowd.RequestMoveTarget(handles.back(), to));
        }
        return *crowd.GetAgent(handles.back());
    }
    test::TestMesh mesh;
    CrowdSimulation crowd;
    std::vector<CrowdHandle> handles;
};

// A walks +x towards B standing 1.5 ahead: B changes A's plan when it stands on A's level, and
// not when it is above A's head or below its own feet; without avoidance A takes its desired
// velocity exactly.
TEST(VelocityPlannerCrowd, WhichNeighboursEnter)
{
    struct Row
    {
        float otherHeight;
        CrowdAgentUpdateFlags flags;
        bool planned;
    };
    for (const Row& row : {Row{0.0f, kAvoidance, true}, Row{2.1f, kAvoidance, false}, Row{-2.1f, kAvoidance, false},
                           Row{0.0f, CrowdAgentUpdateFlags(0), false}})
    {
        AvoidanceFloor floor;
        CrowdAgent& a = floor.Add(Vector3f(8, 0, 9), Vector3f(15, 0, 9), row.flags);
        CrowdAgent& b = floor.Add(Vector3f(9.5f, 0, 9), Vector3f(9.5f, 0, 9), kAvoidance);
        b.position.y = row.otherHeight;
        floor.crowd.Update(1.0f / 60.0f);
        ASSERT_EQ(a.state, kAgentWalking);
        if (row.flags == kAvoidance)
        {
            EXPECT_EQ(a.neighbourCount, 1) << row.otherHeight;
        }
        if (row.planned)
        {
            EXPECT_NE(a.newVelocity, a.desiredVelocity);
        }
        else
        {
            EXPECT_EQ(a.newVelocity, a.desiredVelocity) << row.otherHeight;
        }
    }
}

// A walks towards B, each on a surface of its own, turned about the vertical by the same angle
// and lying side by side. B's surface turned by -q in place of q is the same orientation: A plans
// exactly as it does against B on q (B a disc); a surface turned a little further is another
// orientation, and B enters as an upright capsule of its surface (whose share of the avoidance
// is all of it, not the half of a disc seen by both), changing A's plan.
TEST(VelocityPlannerCrowd, OppositeQuaternionsAreOneOrientation)
{
    auto plan = [](float otherTurn, bool negate) {
        const float turn = 0.5f;
        const Quaternionf q(0, std::sin(0.5f * turn), 0, std::cos(0.5f * turn));
        Quaternionf other(0, std::sin(0.5f * otherTurn), 0, std::cos(0.5f * otherTurn));
        if (negate)
            other = Quaternionf(-other.x, -other.y, -other.z, -other.w);
        test::TestMesh mesh;
        const int first = mesh.mesh.AddSurface(1, test::GridSettings(), Vector3f::zero, q);
        // The second surface's tile lies next to the first along the turned x axis.
        const Vector3f along = q * Vector3f(6, 0, 0);
        const int second = mesh.mesh.AddSurface(1, test::GridSettings(), along, other);
        EXPECT_NE(mesh.AddGrid(GridTileShape(), first), 0u);
        EXPECT_NE(mesh.AddGrid(GridTileShape(), second), 0u);
        CrowdSimulation crowd;
        EXPECT_TRUE(crowd.Init(4));
        EXPECT_TRUE(crowd.InitQueries(&mesh.mesh, nullptr, 4096));
        CrowdAgentParams params;
        params.updateFlags = kAvoidance;
        const CrowdHandle a = crowd.AddAgent(q * Vector3f(5.2f, 0, 3.0f), 0xFFFFFFFFu, -1, params);
        const CrowdHandle b = crowd.AddAgent(along + q * Vector3f(0.6f, 0, 3.2f), 0xFFFFFFFFu, -1, params);
        EXPECT_TRUE(a != 0 && b != 0);
        EXPECT_TRUE(crowd.RequestMoveTarget(a, along + q * Vector3f(4.0f, 0, 3.0f)));
        EXPECT_TRUE(crowd.RequestMoveTarget(b, q * Vector3f(1.0f, 0, 3.2f)));
        // Until they meet, A's path records every plan it made.
        std::vector<Vector3f> path;
        for (int step = 0; step < 40; ++step)
        {
            crowd.Update(1.0f / 60.0f);
            path.push_back(crowd.GetAgent(a)->position);
        }
        const CrowdAgent& agent = *crowd.GetAgent(a);
        EXPECT_EQ(agent.neighbourCount, 1);
        EXPECT_EQ(crowd.GetAgent(b)->neighbourCount, 1) << "B sees A: A takes half as a disc, all of it as a capsule";
        EXPECT_NE(agent.newVelocity, agent.desiredVelocity) << "B changes A's plan";
        return path;
    };
    const std::vector<Vector3f> same = plan(0.5f, false);
    EXPECT_EQ(plan(0.5f, true), same) << "-q is q";
    // A turn 0.00002 further moves B's surface by far less than a millimetre; as a capsule B
    // leaves all of the avoidance to A, and A's path bends away by more than that.
    const std::vector<Vector3f> turned = plan(0.5f + 0.00002f, false);
    float apart = 0.0f;
    for (size_t i = 0; i < same.size() && i < turned.size(); ++i)
        apart = std::fmax(apart, Magnitude(turned[i] - same[i]));
    EXPECT_GT(apart, 1e-3f) << "another orientation: a capsule";
}

float HorizontalDistance(const Vector3f& a, const Vector3f& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Two agents head-on and a four-way crossing of 20: nobody comes closer than 1.8 r to another
// and everybody arrives.
TEST(VelocityPlannerCrowd, CrowdsCrossWithoutCollapsingAndArrive)
{
    struct Scene
    {
        std::vector<std::pair<Vector3f, Vector3f>> trips;
    };
    Scene headOn{{{Vector3f(3, 0, 9), Vector3f(15, 0, 9)}, {Vector3f(15, 0, 9), Vector3f(3, 0, 9)}}};
    Scene crossing;
    for (int i = 0; i < 5; ++i)
    {
        const float lane = 7.0f + float(i);
        crossing.trips.push_back({Vector3f(1.5f, 0, lane), Vector3f(16.5f, 0, lane)});
        crossing.trips.push_back({Vector3f(16.5f, 0, lane + 0.5f), Vector3f(1.5f, 0, lane + 0.5f)});
        crossing.trips.push_back({Vector3f(lane, 0, 1.5f), Vector3f(lane, 0, 16.5f)});
        crossing.trips.push_back({Vector3f(lane + 0.5f, 0, 16.5f), Vector3f(lane + 0.5f, 0, 1.5f)});
    }
    for (const Scene* scene : {&headOn, &crossing})
    {
        AvoidanceFloor floor;
        std::vector<CrowdAgent*> agents;
        for (const auto& trip : scene->trips)
            agents.push_back(&floor.Add(trip.first, trip.second, CrowdAgentUpdateFlags(kAvoidance | kAutoBraking)));
        float closest = 1e9f;
        int arrivedAt = -1;
        for (int step = 0; step < 1800 && arrivedAt < 0; ++step)
        {
            floor.crowd.Update(1.0f / 60.0f);
            bool all = true;
            for (size_t i = 0; i < agents.size(); ++i)
            {
                for (size_t j = i + 1; j < agents.size(); ++j)
                    closest = std::fmin(closest, HorizontalDistance(agents[i]->position, agents[j]->position));
                all = all && HorizontalDistance(agents[i]->position, scene->trips[i].second) < 0.05f;
            }
            if (all)
                arrivedAt = step;
        }
        EXPECT_GE(closest, 1.8f * 0.5f) << agents.size() << " agents";
        EXPECT_GE(arrivedAt, 0) << agents.size() << " agents: all arrive";
        // DetourCrowd's own avoidance on the same floor, for the record only: its planner differs
        // (side penalty, reciprocal weights).
        std::vector<test::GridTileShape> shapes;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
            {
                GridTileShape shape;
                shape.tileX = x;
                shape.tileY = y;
                shapes.push_back(shape);
            }
        test::DetourGridQuery grid(shapes, 0.5f, true, 4096);
        test::DetourCrowdRun peer(grid, 32, 0.5f);
        std::vector<int> peers;
        for (const auto& trip : scene->trips)
        {
            test::DetourCrowdRun::AgentSetup setup;
            setup.updateFlags = test::DetourCrowdRun::kOptimizeVisibility | test::DetourCrowdRun::kObstacleAvoidance;
            const float from[3] = {trip.first.x, trip.first.y, trip.first.z}, to[3] = {trip.second.x, trip.second.y, trip.second.z};
            peers.push_back(peer.Add(from, setup));
            EXPECT_TRUE(peers.back() >= 0 && peer.RequestMove(peers.back(), to));
        }
        int peerArrivedAt = -1;
        float peerClosest = 1e9f;
        for (int step = 0; step < 1800 && peerArrivedAt < 0; ++step)
        {
            peer.Update(1.0f / 60.0f);
            bool all = true;
            for (size_t i = 0; i < peers.size(); ++i)
            {
                const float* p = peer.Position(peers[i]);
                for (size_t j = i + 1; j < peers.size(); ++j)
                {
                    const float* q = peer.Position(peers[j]);
                    peerClosest = std::fmin(peerClosest, std::hypot(p[0] - q[0], p[2] - q[2]));
                }
                // Detour slows down linearly over its last two radii: within 0.1 counts.
                all = all && std::hypot(p[0] - scene->trips[i].second.x, p[2] - scene->trips[i].second.z) < 0.1f;
            }
            if (all)
                peerArrivedAt = step;
        }
        std::printf("%zu agents: closest %.3f, all arrived after %d steps; DetourCrowd with its avoidance: closest %.3f, all arrived "
                    "after %d steps (0 when not all did)\n",
                    agents.size(), double(closest), arrivedAt + 1, double(peerClosest), peerArrivedAt + 1);
    }
}
} // namespace MORIX_TEST_LOCAL
