// The whole crowd update moving agents: the step with the velocity from before its change and the
// acceleration limit against closed forms, braking, separation weights, the collision push's
// relaxation, link agents left alone, path repairs, and identical runs for every worker count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "Foundation/Jobs/JobSystem.h"
#include "Modules/AI/Crowd/CrowdPipeline.h"
#include "Modules/AI/Crowd/CrowdSimulation.h"
#include "Modules/AI/NavMesh/Tests/Support/NavMeshTestMesh.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using test::GridTileShape;

constexpr float kStep = 1.0f / 60.0f;

// Tiles of 6 units (cell size 0.5, 12 cells) on y = 0; the first shape is given, the others plain.
struct MotionFloor
{
    explicit MotionFloor(int tiles = 3, GridTileShape first = GridTileShape())
    {
        for (int y = 0; y < tiles; ++y)
            for (int x = 0; x < tiles; ++x)
            {
                GridTileShape shape = x == 0 && y == 0 ? first : GridTileShape();
                shape.tileX = x;
                shape.tileY = y;
                EXPECT_NE(mesh.AddGrid(shape), 0u);
            }
        EXPECT_TRUE(crowd.Init(8));
        EXPECT_TRUE(crowd.InitQueries(&mesh.mesh, nullptr, 4096));
    }
    CrowdAgent& Add(const Vector3f& position, CrowdAgentUpdateFlags flags, uint8_t priority = 50, float radius = 0.5f)
    {
        CrowdAgentParams params;
        params.radius = radius;
        params.maxSpeed = 3.5f;
        params.maxAcceleration = 8.0f;
        params.priority = priority;
        params.updateFlags = flags;
        handles.push_back(crowd.AddAgent(position, 0xFFFFFFFFu, -1, params));
        EXPECT_NE(handles.back(), 0u);
        return *crowd.GetAgent(handles.back());
    }
    test::TestMesh mesh;
    CrowdSimulation crowd;
    std::vector<CrowdHandle> handles;
};

// Along a straight open stretch: v_n = min(n a dt, vmax) and x_n = x_0 + dt (v_0 + ... + v_(n-1)),
// the position moving with the velocity from before each step's change.
TEST(CrowdMotion, StraightWalkIntegratesTheOldVelocityWithinTheAcceleration)
{
    MotionFloor floor;
    CrowdAgent& agent = floor.Add(Vector3f(1, 0, 9), CrowdAgentUpdateFlags(0));
    ASSERT_TRUE(floor.crowd.RequestMoveTarget(floor.handles[0], Vector3f(17, 0, 9)));
    double x = agent.position.x;
    const double start = x;
    for (int n = 1; n <= 400 && x < 16.0; ++n)
    {
        const double before = std::fmin(double(n - 1) * 8.0 * kStep, 3.5);
        x += before * kStep;
        floor.crowd.Update(kStep);
        const double velocity = std::fmin(double(n) * 8.0 * kStep, 3.5);
        ASSERT_EQ(agent.state, kAgentWalking);
        ASSERT_NEAR(agent.position.x, x, 1e-4) << "step " << n;
        ASSERT_NEAR(agent.position.z, 9.0, 1e-5);
        ASSERT_NEAR(agent.velocity.x, velocity, 1e-4) << "step " << n;
        ASSERT_NEAR(agent.measuredVelocity.x, before, 2e-3) << "the step's motion over dt";
    }
    EXPECT_GT(x - start, 14.0);
}

// With braking the agent slows as s - s^2 dt / (2 d) within two radii of the end and snaps to
// it once the next step would pass it.
TEST(CrowdMotion, BrakingProfileAndArrivalSnap)
{
    MotionFloor floor;
    CrowdAgent& agent = floor.Add(Vector3f(1, 0, 9), kAutoBraking);
    const Vector3f goal(6, 0, 9);
    ASSERT_TRUE(floor.crowd.RequestMoveTarget(floor.handles[0], goal));
    int braked = 0;
    bool snapped = false;
    for (int n = 0; n < 400 && !snapped; ++n)
    {
        const double s = Magnitude(agent.velocity);
        const double d = std::fmin(1.0, Magnitude(goal - agent.position));
        const bool walking = agent.state == kAgentWalking && agent.corridor.GetPathCount() > 0;
        floor.crowd.Update(kStep);
        if (!walking)
            continue;
        const double step = s * kStep;
        if (step + 0.0001 > d && 1.0 > d)
        {
            snapped = true;
            EXPECT_EQ(agent.position, goal) << "snapped onto the target";
            EXPECT_EQ(agent.velocity, Vector3f::zero);
            EXPECT_EQ(agent.desiredSpeed, 0.0f);
        }
        else if (1.0 > d && 1.0 * s > 3.5 * d)
        {
            ++braked;
            EXPECT_NEAR(agent.desiredSpeed, s - s * s * kStep / (2.0 * d), 1e-4) << "step " << n;
            EXPECT_NE(agent.agentFlags & kAgentArriving, 0);
        }
        else
            EXPECT_NEAR(agent.desiredSpeed, 3.5f, 1e-6f);
    }
    EXPECT_TRUE(snapped);
    EXPECT_GT(braked, 5);
}

// A walks along +x with B standing 0.8 to its side (R = 2.5 r = 1.25): the push sideways is
// 2 k 0.7 (1 - (0.8 / 1.25)^2), and the sum is shortened by the squared ratio of the speeds.
TEST(CrowdMotion, SeparationWeightsFollowPriority)
{
    struct Row
    {
        uint8_t other;
        double k;
    };
    for (const Row& row : {Row{50, 0.5}, Row{60, 1.0}, Row{40, 0.0}})
    {
        MotionFloor floor;
        CrowdAgent& a = floor.Add(Vector3f(3, 0, 9), kAvoidance, 50);
        floor.Add(Vector3f(3, 0, 9.8f), kAvoidance, row.other);
        ASSERT_TRUE(floor.crowd.RequestMoveTarget(floor.handles[0], Vector3f(15, 0, 9)));
        floor.crowd.Update(kStep);
        const double push = 2.0 * row.k * 0.7 * (1.0 - (0.8 / 1.25) * (0.8 / 1.25));
        const double lengthSq = 3.5 * 3.5 + push * push;
        const double scale = lengthSq > 3.5 * 3.5 ? 3.5 * 3.5 / lengthSq : 1.0;
        EXPECT_NEAR(a.desiredVelocity.x, 3.5 * scale, 1e-4) << int(row.other);
        EXPECT_NEAR(a.desiredVelocity.z, -push * scale, 1e-4) << int(row.other);
    }
}

// Overlap o: equal agents each move 0.35 o per pass, a less important one 0.7 o alone; either
// way the overlap falls to 0.3 o per pass, 0.3^4 after the four passes.
TEST(CrowdMotion, CollisionPushRelaxesOverlaps)
{
    struct Row
    {
        uint8_t second;
        double firstShare; // of the closed overlap
    };
    for (const Row& row : {Row{50, 0.5}, Row{60, 1.0}})
    {
        MotionFloor floor;
        CrowdAgent& a = floor.Add(Vector3f(8, 0, 9), kAvoidance, 50);
        CrowdAgent& b = floor.Add(Vector3f(8.6f, 0, 9), kAvoidance, row.second);
        const double overlap = 1.0 - 0.6;
        const double closed = overlap * (1.0 - std::pow(0.3, 4));
        floor.crowd.Update(kStep);
        EXPECT_NEAR(a.position.x, 8.0 - closed * row.firstShare, 1e-5) << int(row.second);
        EXPECT_NEAR(b.position.x, 8.6 + closed * (1.0 - row.firstShare), 1e-5) << int(row.second);
        EXPECT_NEAR(a.position.z, 9.0f, 1e-6f);
        EXPECT_NEAR(a.measuredVelocity.x, -closed * row.firstShare / kStep, 2e-3) << "the push is measured";
    }
    {
        // Without avoidance nobody is listed, so nobody is pushed.
        MotionFloor floor;
        CrowdAgent& a = floor.Add(Vector3f(8, 0, 9), CrowdAgentUpdateFlags(0));
        CrowdAgent& b = floor.Add(Vector3f(8.6f, 0, 9), CrowdAgentUpdateFlags(0));
        floor.crowd.Update(kStep);
        EXPECT_EQ(a.position.x, 8.0f);
        EXPECT_EQ(b.position.x, 8.6f);
    }
    {
        // Two walkers at one point heading +x: the first pass splits them by 0.01 |dv| sideways,
        // the higher slot to +z; then the overlap 1 - 0.07 relaxes by 0.3 per pass.
        MotionFloor floor;
        CrowdAgent& a = floor.Add(Vector3f(4, 0, 9), kAvoidance);
        CrowdAgent& b = floor.Add(Vector3f(4, 0, 9), kAvoidance);
        ASSERT_TRUE(floor.crowd.RequestMoveTarget(floor.handles[0], Vector3f(16, 0, 9)));
        ASSERT_TRUE(floor.crowd.RequestMoveTarget(floor.handles[1], Vector3f(16, 0, 9)));
        floor.crowd.Update(kStep);
        EXPECT_NEAR(b.position.z - a.position.z, 1.0 - 0.93 * std::pow(0.3, 3), 1e-4);
        EXPECT_NEAR(a.position.z + b.position.z, 18.0f, 1e-4f);
    }
}

// An agent crossing a link is neither listed from nor steered, integrated, pushed or moved
// along the surface: it keeps its point, gets zero desired motion and infinite remaining
// distance, and a measured velocity.
TEST(CrowdMotion, LinkAgentsAreLeftToTheirLink)
{
    MotionFloor floor;
    CrowdAgent& other = floor.Add(Vector3f(8, 0, 9), kAvoidance);
    CrowdAgent& linked = floor.Add(Vector3f(8.5f, 0, 9), kAvoidance);
    linked.state = kAgentOnOffMeshLink;
    linked.velocity = Vector3f(1, 0, 0);
    linked.desiredVelocity = Vector3f(1, 0, 0);
    const Vector3f point = linked.position;
    floor.crowd.Update(kStep);
    EXPECT_EQ(linked.position, point);
    EXPECT_EQ(linked.neighbourCount, 0);
    EXPECT_EQ(linked.desiredVelocity, Vector3f::zero);
    EXPECT_EQ(linked.desiredSpeed, 0.0f);
    EXPECT_EQ(linked.remainingDistance, std::numeric_limits<float>::infinity());
    EXPECT_EQ(linked.measuredVelocity, Vector3f::zero);
    EXPECT_EQ(other.neighbourCount, 1) << "the link agent is still in the grid";
    EXPECT_LT(other.position.x, 8.0f) << "and pushes the other away";
}

// A path over second-flag quads, then the filter drops that flag: the agent standing on one is
// moved to the nearest usable polygon and walks on; a blocked stretch ahead is repaired by a
// local search around it that keeps the rest of the path.
TEST(CrowdMotion, PathValidityRelocatesAndRepairs)
{
    GridTileShape shape;
    shape.divisions = 6; // 1-unit quads; quad (i, j) is bit 6 i + j
    shape.secondFlag = (uint64_t(1) << 12) | (uint64_t(1) << 18);
    {
        MotionFloor floor(1, shape);
        CrowdAgent& agent = floor.Add(Vector3f(0.5f, 0, 0.5f), CrowdAgentUpdateFlags(0));
        ASSERT_TRUE(floor.crowd.RequestMoveTarget(floor.handles[0], Vector3f(5.5f, 0, 0.5f)));
        floor.crowd.Update(kStep);
        ASSERT_EQ(agent.corridor.GetPathCount(), 6) << "straight along the first row";
        const PolygonRef last = agent.corridor.GetLastPolygon();
        floor.crowd.UpdateAgentFilter(floor.handles[0], 1u, -1);
        floor.crowd.Update(kStep);
        const NavMesh& mesh = floor.mesh.mesh;
        ASSERT_GT(agent.corridor.GetPathCount(), 6) << "around the two blocked quads";
        for (int i = 0; i < agent.corridor.GetPathCount(); ++i)
            EXPECT_EQ(mesh.GetRefFlags(agent.corridor.GetPath()[i]) & 2u, 0u);
        EXPECT_EQ(agent.corridor.GetLastPolygon(), last) << "the rest kept";
        EXPECT_EQ(agent.state, kAgentWalking);
    }
    {
        MotionFloor floor(1, shape);
        CrowdAgent& agent = floor.Add(Vector3f(2.5f, 0, 0.5f), CrowdAgentUpdateFlags(0));
        ASSERT_TRUE(floor.crowd.RequestMoveTarget(floor.handles[0], Vector3f(5.5f, 0, 0.5f)));
        floor.crowd.Update(kStep);
        floor.crowd.UpdateAgentFilter(floor.handles[0], 1u, -1);
        floor.crowd.Update(kStep);
        EXPECT_EQ(agent.state, kAgentWalking);
        EXPECT_EQ(floor.mesh.mesh.GetRefFlags(agent.corridor.GetFirstPolygon()), 1u);
        EXPECT_LE(std::fabs(agent.position.z - 0.5f) + std::fabs(agent.position.x - 2.5f), 1.0f) << "on the nearest usable quad";
    }
    {
        // A tiny agent's search box (20 r = 0.1) reaches no usable quad: phase 1 leaves it idle
        // with an invalid corridor, its point kept and a re-plan asked for; the update then
        // re-requests its destination at once.
        MotionFloor floor(1, shape);
        CrowdAgent& agent = floor.Add(Vector3f(2.5f, 0, 0.5f), CrowdAgentUpdateFlags(0), 50, 0.005f);
        ASSERT_TRUE(floor.crowd.RequestMoveTarget(floor.handles[0], Vector3f(5.5f, 0, 0.5f)));
        floor.crowd.Update(kStep);
        floor.crowd.UpdateAgentFilter(floor.handles[0], 1u, -1);
        const Vector3f point = agent.position;
        floor.crowd.CollectActiveAgents();
        CrowdJobData data{};
        data.context = floor.crowd.MakeUpdateContext();
        data.ranges[0] = CrowdJobRange{&floor.crowd.AgentAt(0), nullptr, floor.crowd.GetActiveAgents(), 1};
        data.queries[0] = floor.crowd.GetWorkerQuery(0);
        PathValidityJob(&data, 0);
        EXPECT_EQ(agent.state, kAgentIdle);
        EXPECT_FALSE(agent.corridor.IsValid());
        EXPECT_EQ(agent.position, point);
        EXPECT_EQ(agent.cornerCount, 0);
        EXPECT_EQ(agent.remainingDistance, -1.0f);
        EXPECT_EQ(agent.desiredVelocity, Vector3f::zero);
        EXPECT_NE(agent.agentFlags & kAgentRepathRequested, 0);
        floor.crowd.Update(kStep);
        EXPECT_EQ(agent.agentFlags & kAgentRepathRequested, 0) << "re-requested in the update";
    }
}

uint64_t HashRun(int workers, int agents, int steps)
{
    const bool made = workers > 0 && !JobQueueExists();
    if (made)
        CreateJobQueue("Job", "Worker Thread", workers);
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&](const void* bytes, size_t size) {
        const unsigned char* p = static_cast<const unsigned char*>(bytes);
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ p[i]) * 1099511628211ull;
    };
    {
        MotionFloor floor(3);
        std::mt19937 random(4620);
        std::uniform_real_distribution<float> place(0.5f, 17.5f);
        for (int i = 0; i < agents; ++i)
        {
            floor.Add(Vector3f(place(random), 0, place(random)), CrowdAgentUpdateFlags(kAvoidance | (i % 2 ? kAutoBraking : 0)),
                      uint8_t(45 + i % 3), 0.3f);
            floor.crowd.RequestMoveTarget(floor.handles.back(), Vector3f(place(random), 0, place(random)));
        }
        for (int step = 0; step < steps; ++step)
        {
            floor.crowd.Update(kStep);
            for (CrowdHandle handle : floor.handles)
            {
                const CrowdAgent& agent = *floor.crowd.GetAgent(handle);
                mix(&agent.position, sizeof(Vector3f));
                mix(&agent.velocity, sizeof(Vector3f));
                mix(&agent.desiredVelocity, sizeof(Vector3f));
                mix(&agent.neighbourCount, sizeof(int32_t));
                mix(&agent.state, 1);
            }
        }
    }
    if (made)
        DestroyJobQueue();
    return hash;
}

TEST(CrowdMotion, RunsAreIdenticalForEveryWorkerCount)
{
    if (JobQueueExists())
        GTEST_SKIP() << "the program runs its own job queue";
    const uint64_t none = HashRun(0, 200, 600);
    EXPECT_EQ(HashRun(1, 200, 600), none);
    EXPECT_EQ(HashRun(8, 200, 600), none);
}
} // namespace MORIX_TEST_LOCAL
