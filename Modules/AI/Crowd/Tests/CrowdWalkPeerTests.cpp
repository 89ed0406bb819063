// Walking agents (no avoidance, no braking) beside DetourCrowd's dtCrowd on the same meshes: an
// open floor and a one-lane maze. Detour moves each step with the velocity after its change and
// the crowd here with the one before it, so on straight stretches the crowd's position after
// n + 1 updates is Detour's after n (each agent's runs aligned on the update it starts moving,
// as the two path queues differ); through corners the two stay within one step of the turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "Modules/AI/Crowd/CrowdSimulation.h"
#include "Modules/AI/Crowd/Tests/Peer/DetourCorridorPeer.h"
#include "Modules/AI/NavMesh/Tests/Peer/DetourPeer.h"
#include "Modules/AI/NavMesh/Tests/Support/NavMeshTestMesh.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

constexpr float kStep = 1.0f / 60.0f;
constexpr float kRadius = 0.5f;
constexpr float kSpeed = 3.5f;
constexpr int kSteps = 300;
constexpr int kSlack = 30; // updates run past kSteps so that late starters are compared too

float HorizontalDistance(const Vector3f& a, const Vector3f& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// 3 x 3 tiles of 6 units split into 4 x 4 quads of 1.5; open, or a one-quad-wide lane through
// the 12 x 12 quads of the whole floor (every other quad a hole).
std::vector<GridTileShape> FloorShapes(bool maze)
{
    auto open = [](int i, int j) {
        // Rows 1, 5 and 9 joined by columns 10 (rows 1..5) and 1 (rows 5..9): an S.
        return ((j == 1 || j == 5 || j == 9) && i >= 1 && i <= 10) || (i == 10 && j >= 1 && j <= 5) || (i == 1 && j >= 5 && j <= 9);
    };
    std::vector<GridTileShape> shapes;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
        {
            GridTileShape shape;
            shape.tileX = x;
            shape.tileY = y;
            shape.divisions = 4;
            if (maze)
                for (int i = 0; i < 4; ++i)
                    for (int j = 0; j < 4; ++j)
                        if (!open(x * 4 + i, y * 4 + j))
                            shape.holes |= uint64_t(1) << (i * 4 + j);
            shapes.push_back(shape);
        }
    return shapes;
}

struct Trip
{
    Vector3f from;
    Vector3f to;
};

struct WalkResult
{
    double shiftedStraight = 0.0; // largest |ours(n + 1) - Detour(n)| on straight stretches
    double shiftedOverall = 0.0;  // largest |ours(n + 1) - Detour(n)| everywhere
    int largestOffset = 0;
    int straightSteps = 0;
    int comparedSteps = 0;
    int firstPolygonMismatches = 0;
};

// Runs both crowds; this crowd's position at n + shift (after each agent's start offset) is
// compared with Detour's at n: shift 1 is the one-step lag, 0 the negative control.
WalkResult Walk(bool maze, const std::vector<Trip>& trips, int shift = 1)
{
    const std::vector<GridTileShape> shapes = FloorShapes(maze);
    TestMesh test;
    for (const GridTileShape& shape : shapes)
        EXPECT_NE(test.AddGrid(shape), 0u);
    DetourGridQuery grid(shapes, 0.5f, true, 4096);
    EXPECT_TRUE(grid.IsValid());
    CrowdSimulation crowd;
    EXPECT_TRUE(crowd.Init(16));
    EXPECT_TRUE(crowd.InitQueries(&test.mesh, nullptr, 4096));
    DetourCrowdRun peer(grid, 16, kRadius);

    std::vector<CrowdHandle> handles;
    std::vector<int> peers;
    for (const Trip& trip : trips)
    {
        CrowdAgentParams params;
        params.radius = kRadius;
        params.maxSpeed = kSpeed;
        params.maxAcceleration = 8.0f;
        params.stoppingDistance = 0.0f;
        params.updateFlags = 0;
        handles.push_back(crowd.AddAgent(trip.from, 0xFFFFFFFFu, -1, params));
        EXPECT_NE(handles.back(), 0u);
        EXPECT_TRUE(crowd.RequestMoveTarget(handles.back(), trip.to));
        DetourCrowdRun::AgentSetup setup;
        setup.radius = kRadius;
        setup.maxSpeed = kSpeed;
        setup.maxAcceleration = 8.0f;
        setup.collisionRange = 2.5f * kRadius;
        setup.optimizationRange = 1000.0f;
        setup.updateFlags = DetourCrowdRun::kOptimizeVisibility;
        const float from[3] = {trip.from.x, trip.from.y, trip.from.z}, to[3] = {trip.to.x, trip.to.y, trip.to.z};
        peers.push_back(peer.Add(from, setup));
        EXPECT_GE(peers.back(), 0);
        EXPECT_TRUE(peer.RequestMove(peers.back(), to));
    }

    // history[n][a]: the positions after n updates.
    std::vector<std::vector<Vector3f>> ours(1), theirs(1);
    std::vector<std::vector<Vector3f>> ourVelocity(1), theirVelocity(1);
    std::vector<std::vector<std::array<int, 3>>> ourFirst(1), theirFirst(1);
    for (size_t a = 0; a < trips.size(); ++a)
    {
        ours[0].push_back(crowd.GetAgent(handles[a])->position);
        const float* p = peer.Position(peers[a]);
        theirs[0].push_back(Vector3f(p[0], p[1], p[2]));
        theirVelocity[0].push_back(Vector3f::zero);
        ourVelocity[0].push_back(Vector3f::zero);
    }
    WalkResult result;
    for (int n = 1; n <= kSteps + kSlack; ++n)
    {
        crowd.Update(kStep);
        peer.Update(kStep);
        ours.emplace_back();
        ourFirst.emplace_back();
        theirFirst.emplace_back();
        theirs.emplace_back();
        theirVelocity.emplace_back();
        ourVelocity.emplace_back();
        for (size_t a = 0; a < trips.size(); ++a)
        {
            const CrowdAgent& agent = *crowd.GetAgent(handles[a]);
            ours.back().push_back(agent.position);
            ourVelocity.back().push_back(agent.velocity);
            const float *p = peer.Position(peers[a]), *v = peer.Velocity(peers[a]);
            theirs.back().push_back(Vector3f(p[0], p[1], p[2]));
            theirVelocity.back().push_back(Vector3f(v[0], v[1], v[2]));
            int triple[3];
            peer.FirstPolygon(peers[a], triple);
            const PolygonRef first = agent.corridor.GetFirstPolygon();
            const NavMeshTile* tile = first == 0 ? nullptr : test.mesh.TileOfRef(first);
            ourFirst.back().push_back(tile == nullptr
                                          ? std::array<int, 3>{-1, -1, -1}
                                          : std::array<int, 3>{tile->header->tileX, tile->header->tileY, int(GetRefPolygonIndex(first))});
            theirFirst.back().push_back(std::array<int, 3>{triple[0], triple[1], triple[2]});
        }
    }
    for (size_t a = 0; a < trips.size(); ++a)
    {
        // The two queues hand out paths on different updates: each agent's runs are aligned on
        // the update its velocity first changes, plus the one-step lag of the integration.
        auto start = [&](const std::vector<std::vector<Vector3f>>& velocity) {
            int n = 1;
            while (n < kSteps && velocity[size_t(n)][a] == Vector3f::zero)
                ++n;
            return n;
        };
        const int offset = start(ourVelocity) - start(theirVelocity) + shift;
        result.largestOffset = std::max(result.largestOffset, offset);
        bool turned = false;
        for (int n = 1; n <= kSteps && n + offset >= 0 && n + offset <= kSteps + kSlack; ++n)
        {
            const size_t m = size_t(n + offset);
            if (HorizontalDistance(theirs[size_t(n)][a], trips[a].to) <= 2.0f * kRadius ||
                HorizontalDistance(ours[m][a], trips[a].to) <= 2.0f * kRadius)
                break;
            ++result.comparedSteps;
            result.shiftedOverall = std::fmax(result.shiftedOverall, HorizontalDistance(ours[m][a], theirs[size_t(n)][a]));
            // Where the two stand at the same point, they stand on the same polygon.
            if (HorizontalDistance(ours[m][a], theirs[size_t(n)][a]) < 1e-4f && ourFirst[m][a] != theirFirst[size_t(n)][a])
                ++result.firstPolygonMismatches;
            const Vector3f& v0 = theirVelocity[size_t(n - 1)][a];
            const Vector3f& v1 = theirVelocity[size_t(n)][a];
            turned = turned || std::fabs(v0.x * v1.z - v0.z * v1.x) > 1e-6f * Magnitude(v0) * Magnitude(v1) + 1e-9f;
            if (!turned)
            {
                ++result.straightSteps;
                result.shiftedStraight = std::fmax(result.shiftedStraight, HorizontalDistance(ours[m][a], theirs[size_t(n)][a]));
            }
        }
    }
    return result;
}

TEST(CrowdWalkPeer, WalkingAgentsFollowDetourCrowd)
{
    struct Scene
    {
        const char* name;
        bool maze;
        std::vector<Trip> trips;
    };
    std::vector<Trip> lanes;
    for (int i = 0; i < 10; ++i)
        lanes.push_back({Vector3f(1.0f, 0, 0.9f + 1.7f * float(i)), Vector3f(17.0f, 0, 0.9f + 1.7f * float(i))});
    const Scene scenes[] = {
        {"open floor, one agent", false, {{Vector3f(1, 0, 9.75f), Vector3f(17, 0, 9.75f)}}},
        {"open floor, ten lanes", false, lanes},
        {"maze, one agent", true, {{Vector3f(2.25f, 0, 2.25f), Vector3f(15.75f, 0, 14.25f)}}},
    };
    for (const Scene& scene : scenes)
    {
        const WalkResult result = Walk(scene.maze, scene.trips);
        EXPECT_GT(result.straightSteps, 60) << scene.name;
        EXPECT_LE(result.shiftedStraight, 1e-4) << scene.name;
        // At a corner Detour turns one velocity change earlier: the gap is at most the turn's whole
        // change of velocity, 2 maxSpeed at most, over one step.
        EXPECT_LE(result.shiftedOverall, 2.0 * kSpeed * kStep) << scene.name;
        EXPECT_EQ(result.firstPolygonMismatches, 0) << scene.name;
        std::printf("%s: %d steps compared, %d straight, start offsets up to %d; ours(n + 1) - Detour(n): %.2e straight, %.4f overall\n",
                    scene.name, result.comparedSteps, result.straightSteps, result.largestOffset, result.shiftedStraight,
                    result.shiftedOverall);
        // Without the one-step lag the straight stretches no longer match: the position here moves
        // with the velocity from before its change.
        const WalkResult unshifted = Walk(scene.maze, scene.trips, 0);
        EXPECT_GT(unshifted.shiftedStraight, 0.5 * kSpeed * kStep) << scene.name;
    }
}
} // namespace MORIX_TEST_LOCAL
