// Agents crossing an off-mesh link over a gap between two floors: the trigger, the two-stage
// carry at twice the speed against its closed form, the step off with its velocity, waiting at an
// occupied link, and freezing while stopped.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Modules/AI/Crowd/CrowdPipeline.h"
#include "Modules/AI/Crowd/CrowdSimulation.h"
#include "Modules/AI/NavMesh/Tests/Support/NavMeshTestMesh.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;

constexpr float kStep = 1.0f / 60.0f;
const Vector3f kLinkStart(5.0f, 0.0f, 3.0f);
const Vector3f kLinkEnd(13.0f, 0.0f, 3.0f);

// Two 6-unit floors (x 0..6 and 12..18) with nothing between them, joined by one point link.
struct GapFloors
{
    GapFloors()
    {
        test::GridTileShape left, right;
        right.tileX = 2;
        EXPECT_NE(mesh.AddGrid(left), 0u);
        EXPECT_NE(mesh.AddGrid(right), 0u);
        OffMeshLinkParams link{};
        link.start = kLinkStart;
        link.end = kLinkEnd;
        link.up = Vector3f(0, 1, 0);
        link.costOverride = -1.0f;
        link.bidirectional = 1;
        link.flags = 1;
        link.area = 0;
        linkRef = mesh.mesh.AddOffMeshLink(link, 0.5f, 0.4f);
        EXPECT_NE(linkRef, 0u);
        EXPECT_TRUE(crowd.Init(4));
        EXPECT_TRUE(crowd.InitQueries(&mesh.mesh, nullptr, 4096));
    }
    CrowdHandle Add(const Vector3f& position, float radius, CrowdAgentUpdateFlags flags = kAutoTraverseOffMeshLink)
    {
        CrowdAgentParams params;
        params.radius = radius;
        params.maxSpeed = 3.5f;
        params.updateFlags = flags;
        const CrowdHandle handle = crowd.AddAgent(position, 0xFFFFFFFFu, -1, params);
        EXPECT_NE(handle, 0u);
        return handle;
    }
    CrowdAgent& Agent(CrowdHandle handle) { return *crowd.GetAgent(handle); }
    // Updates until the agent is on the link; false when it never gets there.
    bool RunUntilOnLink(CrowdHandle handle, int limit = 600)
    {
        for (int i = 0; i < limit; ++i)
        {
            crowd.Update(kStep);
            if (Agent(handle).state == kAgentOnOffMeshLink)
                return true;
        }
        return false;
    }

    test::TestMesh mesh;
    PolygonRef linkRef = 0;
    CrowdSimulation crowd;
};

// The carried position after distance t, from the two stages written out on their own.
Vector3f Carried(const Vector3f& from, double t, double radius)
{
    const double length = double(kLinkEnd.x - kLinkStart.x);
    const double entry = std::min(0.15 * length, 2.25 * radius);
    auto mix = [](const Vector3f& a, const Vector3f& b, double u) {
        return Vector3f(float(a.x + (b.x - a.x) * u), float(a.y + (b.y - a.y) * u), float(a.z + (b.z - a.z) * u));
    };
    if (t < entry)
        return mix(from, kLinkStart, t / entry);
    return mix(kLinkStart, kLinkEnd, (t - entry) / (length - entry));
}

// Radius 0.5 makes the entry 2.25 r (1.125 < 0.15 x 8); radius 1 makes it 0.15 L (1.2 < 2.25).
TEST(OffMeshLinkTraversal, CarriesInTwoStagesAtTwiceTheSpeedAndStepsOff)
{
    for (const float radius : {0.5f, 1.0f})
    {
        SCOPED_TRACE(radius);
        GapFloors floors;
        const CrowdHandle handle = floors.Add(Vector3f(1.5f, 0, 3), radius);
        ASSERT_TRUE(floors.crowd.RequestMoveTarget(handle, Vector3f(16.0f, 0, 3)));
        ASSERT_TRUE(floors.RunUntilOnLink(handle));
        CrowdAgent& agent = floors.Agent(handle);
        const OffMeshTraversal& traversal = *floors.crowd.GetAgentTraversal(handle);
        EXPECT_EQ(traversal.link, floors.linkRef);
        EXPECT_TRUE(floors.crowd.IsLinkOccupied(floors.linkRef));
        EXPECT_EQ(traversal.linkStart, kLinkStart);
        EXPECT_EQ(traversal.linkEnd, kLinkEnd);
        EXPECT_FLOAT_EQ(traversal.linkLength, 8.0f);
        EXPECT_EQ(agent.cornerCount, 0);
        const Vector3f from = traversal.startPosition;
        // Triggered within 2.25 radii of the link start (the agent walks slower than that per step).
        EXPECT_LT(Magnitude(from - kLinkStart), 2.25f * radius);

        const double speed = 2.0 * 3.5 * double(kStep);
        int step = 1; // the triggering update already carried the agent once
        while (agent.state == kAgentOnOffMeshLink && step < 200)
        {
            const Vector3f expected = Carried(from, step * speed, radius);
            EXPECT_NEAR(agent.position.x, expected.x, 1e-4f) << step;
            EXPECT_NEAR(agent.position.z, expected.z, 1e-4f) << step;
            EXPECT_NEAR(traversal.traversedDistance, step * speed, 1e-4) << step;
            floors.crowd.Update(kStep);
            ++step;
        }
        // Off when the carried distance first reaches 8: ceil(8 / speed) steps.
        EXPECT_EQ(step, int(std::ceil(8.0 / speed)));
        EXPECT_EQ(agent.state, kAgentWalking);
        EXPECT_FALSE(floors.crowd.IsLinkOccupied(floors.linkRef));
        EXPECT_EQ(traversal.link, 0u);
        const Vector3f landed = Carried(from, step * speed, radius);
        EXPECT_GT(landed.x, kLinkEnd.x);
        EXPECT_NEAR(agent.position.x, landed.x, 1e-4f);
        EXPECT_NEAR(agent.position.z, 3.0f, 1e-4f);
        // From the link end towards the landing point, at the full speed.
        EXPECT_NEAR(agent.velocity.x, 3.5f, 1e-4f);
        EXPECT_NEAR(agent.velocity.z, 0.0f, 1e-4f);
        EXPECT_EQ(agent.newVelocity, agent.velocity);
        for (int i = 0; i < 300 && agent.position.x < 15.9f; ++i)
            floors.crowd.Update(kStep);
        EXPECT_NEAR(agent.position.x, 16.0f, 0.1f) << "walks on to its destination on the far floor";
    }
}

// Two agents at the link start in one update: the first in list order takes it, the second
// waits at the start until the first has stepped off, then takes it from where it waited.
TEST(OffMeshLinkTraversal, SecondAgentWaitsAtAnOccupiedLink)
{
    GapFloors floors;
    const CrowdHandle first = floors.Add(Vector3f(4.4f, 0, 2.6f), 0.5f);
    const CrowdHandle second = floors.Add(Vector3f(4.4f, 0, 3.4f), 0.5f);
    ASSERT_TRUE(floors.crowd.RequestMoveTarget(first, Vector3f(16.0f, 0, 3)));
    ASSERT_TRUE(floors.crowd.RequestMoveTarget(second, Vector3f(16.0f, 0, 3)));
    ASSERT_TRUE(floors.RunUntilOnLink(first, 30));
    EXPECT_EQ(floors.Agent(second).state, kAgentAtOffMeshLink) << "reached the start in the same update";
    int waited = 0;
    while (floors.Agent(first).state == kAgentOnOffMeshLink && waited < 200)
    {
        EXPECT_EQ(floors.Agent(second).state, kAgentAtOffMeshLink) << waited;
        EXPECT_EQ(floors.crowd.GetAgentTraversal(second)->link, 0u) << waited;
        floors.crowd.Update(kStep);
        ++waited;
    }
    EXPECT_EQ(floors.Agent(first).state, kAgentWalking);
    // The update in which the first stepped off ran its triggering pass before the traversal.
    EXPECT_EQ(floors.Agent(second).state, kAgentAtOffMeshLink);
    const Vector3f waitedAt = floors.Agent(second).position;
    floors.crowd.Update(kStep);
    EXPECT_EQ(floors.Agent(second).state, kAgentOnOffMeshLink);
    EXPECT_EQ(floors.crowd.GetAgentTraversal(second)->link, floors.linkRef);
    EXPECT_LT(Magnitude(floors.crowd.GetAgentTraversal(second)->startPosition - waitedAt), 0.1f);
    ASSERT_TRUE(floors.RunUntilOnLink(second, 1));
    for (int i = 0; i < 400 && floors.Agent(second).state != kAgentWalking; ++i)
        floors.crowd.Update(kStep);
    EXPECT_GT(floors.Agent(second).position.x, kLinkEnd.x) << "both end on the far floor";
    EXPECT_GT(floors.Agent(first).position.x, kLinkEnd.x);
}

// Stopped, the agent keeps its point and distance on the link; resumed, it goes on from there.
// Without automatic traversal it stays until completed from outside.
TEST(OffMeshLinkTraversal, StoppedOrManualAgentsStayOnTheLink)
{
    for (const CrowdAgentUpdateFlags flags : {kAutoTraverseOffMeshLink, CrowdAgentUpdateFlags(0)})
    {
        SCOPED_TRACE(int(flags));
        GapFloors floors;
        const CrowdHandle handle = floors.Add(Vector3f(4.0f, 0, 3), 0.5f, flags);
        ASSERT_TRUE(floors.crowd.RequestMoveTarget(handle, Vector3f(16.0f, 0, 3)));
        ASSERT_TRUE(floors.RunUntilOnLink(handle, 60));
        CrowdAgent& agent = floors.Agent(handle);
        const OffMeshTraversal& traversal = *floors.crowd.GetAgentTraversal(handle);
        const double speed = 2.0 * 3.5 * double(kStep);
        const double before = flags != 0 ? speed : 0.0;
        EXPECT_NEAR(traversal.traversedDistance, before, 1e-6);
        if (flags != 0)
            floors.crowd.SetAgentStopped(handle, true);
        const Vector3f point = agent.position;
        for (int i = 0; i < 20; ++i)
            floors.crowd.Update(kStep);
        EXPECT_EQ(agent.state, kAgentOnOffMeshLink);
        EXPECT_EQ(agent.position, point);
        EXPECT_NEAR(traversal.traversedDistance, before, 1e-6);
        if (flags == 0)
        {
            floors.crowd.CompleteOffMeshLink(handle);
            EXPECT_EQ(agent.state, kAgentWalking);
            EXPECT_EQ(agent.position, kLinkEnd);
            continue;
        }
        floors.crowd.SetAgentStopped(handle, false);
        floors.crowd.Update(kStep);
        EXPECT_NEAR(traversal.traversedDistance, 2.0 * speed, 1e-5);
        const Vector3f expected = Carried(traversal.startPosition, 2.0 * speed, 0.5);
        EXPECT_NEAR(agent.position.x, expected.x, 1e-4f);
    }
}
// The crowd's arrays seen from one agent, for running a link pass on its own.
struct OneAgentSet
{
    OneAgentSet(CrowdSimulation& crowd, CrowdHandle handle)
    {
        crowd.CollectActiveAgents();
        slot = crowd.GetActiveAgents()[0];
        set = CrowdAgentSet{crowd.GetAgent(handle) - slot, crowd.GetAgentTraversal(handle) - slot, &slot, 1};
    }
    int32_t slot = 0;
    CrowdAgentSet set{};
};

// A corner naming a link the corridor does not go over: the cut fails, the agent stays at the
// link with its path invalid, and the next update asks for the path again (automatic re-plan).
TEST(OffMeshLinkTraversal, AFailedCutInvalidatesThePathAndThePathIsAskedForAgain)
{
    GapFloors floors;
    OffMeshLinkParams other{};
    other.start = Vector3f(5.0f, 0, 1.0f);
    other.end = Vector3f(13.0f, 0, 1.0f);
    other.up = Vector3f(0, 1, 0);
    other.costOverride = 100.0f; // never on a path
    other.flags = 1;
    const PolygonRef unused = floors.mesh.mesh.AddOffMeshLink(other, 0.5f, 0.4f);
    ASSERT_NE(unused, 0u);
    const CrowdHandle handle = floors.Add(Vector3f(4.5f, 0, 1.2f), 0.5f, CrowdAgentUpdateFlags(kAutoTraverseOffMeshLink | kAutoRepath));
    ASSERT_TRUE(floors.crowd.RequestMoveTarget(handle, Vector3f(16.0f, 0, 3)));
    floors.crowd.ProcessPathRequests();
    CrowdAgent& agent = floors.Agent(handle);
    ASSERT_TRUE(agent.corridor.IsValid());
    agent.cornerCount = 1;
    agent.cornerPositions[0] = other.start;
    agent.cornerFlags[0] = kAgentCornerOffMeshLink;
    agent.cornerPolygons[0] = unused;
    OneAgentSet one(floors.crowd, handle);
    TriggerOffMeshLinks(one.set, floors.crowd, kStep);
    EXPECT_EQ(agent.state, kAgentAtOffMeshLink);
    EXPECT_FALSE(agent.corridor.IsValid());
    EXPECT_EQ(floors.crowd.GetAgentTraversal(handle)->link, 0u);
    EXPECT_FALSE(floors.crowd.IsLinkOccupied(unused));
    EXPECT_EQ(agent.cornerCount, 1) << "nothing else changes";
    floors.crowd.Update(kStep);
    EXPECT_TRUE(agent.corridor.IsValid() || agent.requestState != kRequestNone) << "re-planned";
    EXPECT_TRUE(floors.RunUntilOnLink(handle)) << "and takes the link of its new path";
    EXPECT_EQ(floors.crowd.GetAgentTraversal(handle)->link, floors.linkRef);
}

// A link of length 0 leaves the entry stage empty: off in the first traversal step, at the end.
TEST(OffMeshLinkTraversal, AZeroLengthLinkIsLeftInTheFirstStep)
{
    GapFloors floors;
    const CrowdHandle handle = floors.Add(Vector3f(2.0f, 0, 3.0f), 0.5f);
    CrowdAgent& agent = floors.Agent(handle);
    OffMeshTraversal& traversal = *floors.crowd.GetAgentTraversal(handle);
    const Vector3f end(3.0f, 0, 3.0f);
    floors.crowd.SetAgentTraversalLink(handle, floors.linkRef);
    floors.crowd.OccupyLink(floors.linkRef);
    traversal.startPosition = agent.position;
    traversal.linkStart = end;
    traversal.linkEnd = end;
    traversal.traversedDistance = 0.0f;
    traversal.linkLength = 0.0f;
    agent.state = kAgentOnOffMeshLink;
    agent.velocity = Vector3f(1, 0, 0);
    OneAgentSet one(floors.crowd, handle);
    TraverseOffMeshLinks(floors.crowd.MakeUpdateContext(), one.set, floors.crowd, kStep);
    EXPECT_EQ(agent.state, kAgentWalking);
    EXPECT_FALSE(floors.crowd.IsLinkOccupied(floors.linkRef));
    EXPECT_NEAR(agent.position.x, end.x, 1e-5f);
    EXPECT_NEAR(agent.position.z, end.z, 1e-5f);
    EXPECT_EQ(agent.velocity, Vector3f::zero) << "a zero direction stays zero";
    EXPECT_EQ(agent.newVelocity, Vector3f::zero);
}
} // namespace MORIX_TEST_LOCAL
