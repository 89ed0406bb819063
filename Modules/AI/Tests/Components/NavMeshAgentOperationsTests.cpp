// The operations scripts call on an agent: every one of them off the mesh against a transcription
// of the operations' table (the guard's error text or none, the neutral answer, nothing moved),
// and on grid tiles the destinations, paths and their copies, path samples against the closed
// form along a straight path, moves stopped at the border, warps, next positions under a scaled
// parent, area costs, stops and the off-mesh link read-outs and activation.
#include "Modules/AI/Components/NavMeshAgent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Modules/AI/NavMesh/Mesh/NavMesh.h"
#include "Modules/AI/NavMesh/Mesh/NavMeshPath.h"
#include "Modules/AI/NavMesh/Tests/Peer/DetourPeer.h"
#include "Modules/AI/Settings/NavMeshProjectSettings.h"
#include "Modules/AI/Tests/Components/Support/AgentWorld.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::AgentWorld;

const float kInf = std::numeric_limits<float>::infinity();

// Gives the whole error text with the quoted operation name. The test compares it for equality, so
// a change in wording or punctuation fails it.
std::string Guard(const char* name)
{
    return std::string("\"") + name + "\" can only be called on an active agent that has been placed on a NavMesh.";
}

// The settings manager is a member, so it is set up after the AgentWorld base and taken down
// before it, once for each test.
class NavMeshAgentOperations : public AgentWorld
{
protected:
    // The project's agent types answer the queries' search boxes.
    test::ManagerInSlot<NavMeshProjectSettings> project{kManagerSlotNavMeshProjectSettings};
};

// One operation off the mesh: what it is called, the guard name it logs (empty: none) and the
// check of its answer.
struct OffRow
{
    const char* what;
    // The name inside the error can differ from the script name: remainingDistance logs
    // "GetRemainingDistance" and StopInternal logs "Stop". An empty string means the call must log
    // nothing at all.
    const char* guard;
    // Returns true when the answer is the expected one; pivot is the transform's position before
    // the rows ran. Operations without a result use the comma form and return true, so they are
    // judged only by the log and by nothing having moved.
    std::function<bool(NavMeshAgent&, const Vector3f& pivot)> callAndCheck;
};

TEST_F(NavMeshAgentOperations, OffTheMeshEveryOperationGivesItsGuardErrorAndNeutralAnswer)
{
    // There is mesh data in the world, so the agent is off the mesh because it is disabled and not
    // because there is nothing to stand on.
    AddData({0});
    NavMeshAgent& agent = MakeDisabledAgent(Vector3f(3, 0.5f, 3));
    ASSERT_FALSE(agent.IsOnNavMesh());
    const Vector3f nan(NAN, NAN, NAN);
    // Compares exactly, without a tolerance. Infinity equals infinity here, which the destination
    // row needs, while a NaN would make the check fail.
    auto same = [](const Vector3f& a, const Vector3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    auto zeroHit = [](const NavMeshQueryHit&) { return true; };
    (void)zeroHit;
    // The rows run in order on one agent, so a row must not leave it on the mesh or moved; the
    // checks after each call would catch that.
    const std::vector<OffRow> rows = {
        {"SetDestination", "SetDestination", [](NavMeshAgent& a, const Vector3f&) { return !a.SetDestination(Vector3f(1, 0, 1)); }},
        {"destination", "", [same](NavMeshAgent& a, const Vector3f&) { return same(a.GetDestination(), Vector3f(kInf, kInf, kInf)); }},
        {"remainingDistance", "GetRemainingDistance", [](NavMeshAgent& a, const Vector3f&) { return a.GetRemainingDistance() == kInf; }},
        {"CalculatePathInternal", "CalculatePolygonPath",
         [](NavMeshAgent& a, const Vector3f&) {
             // The polygon put in beforehand shows that a refused calculation leaves the caller's
             // path as it was, where an empty path would hide a clear.
             NavMeshPath path;
             path.GetPolygons().push_back(7);
             return a.CalculatePolygonPath(Vector3f(1, 0, 1), path) == 0 && path.GetPolygons().size() == 1;
         }},
        {"SetPath", "SetPath",
         [](NavMeshAgent& a, const Vector3f&) {
             NavMeshPath path;
             path.GetPolygons().push_back(7);
             // The path is marked complete so that the refusal comes from the agent's state and
             // not from the path's own status.
             path.status = kNavMeshPathComplete;
             return !a.SetPath(path);
         }},
        {"CopyPathTo", "",
         [](NavMeshAgent& a, const Vector3f&) {
             NavMeshPath path;
             path.GetPolygons().push_back(7);
             path.status = kNavMeshPathComplete;
             // Unlike the refused calculation, CopyPathTo does change the path off the mesh: it
             // empties the polygons and marks it invalid. Only the stamp, set to 42 here, must
             // survive.
             path.stamp = 42;
             a.CopyPathTo(path);
             return path.GetPolygons().empty() && path.status == kNavMeshPathInvalid && path.stamp == 42;
         }},
        {"ResetPath", "ResetPath", [](NavMeshAgent& a, const Vector3f&) { return a.ResetPath(), true; }},
        {"FindClosestEdge", "DistanceToEdge",
         [](NavMeshAgent& a, const Vector3f&) {
             NavMeshQueryHit hit{};
             return !a.DistanceToEdge(hit);
         }},
        {"Raycast", "Raycast",
         [](NavMeshAgent& a, const Vector3f&) {
             NavMeshQueryHit hit{};
             return !a.Raycast(Vector3f(5, 0, 5), hit);
         }},
        {"SamplePathPosition", "SamplePathPosition",
         [](NavMeshAgent& a, const Vector3f&) {
             NavMeshQueryHit hit{};
             return !a.SamplePathPosition(-1, 5.0f, hit);
         }},
        {"Move", "Move", [](NavMeshAgent& a, const Vector3f&) { return a.Move(Vector3f(1, 0, 0)), true; }},
        {"StopInternal", "Stop", [](NavMeshAgent& a, const Vector3f&) { return a.Stop(), true; }},
        {"Resume", "Resume", [](NavMeshAgent& a, const Vector3f&) { return a.Resume(), true; }},
        {"isStopped", "IsStopped", [](NavMeshAgent& a, const Vector3f&) { return !a.IsStopped(); }},
        {"CompleteOffMeshLink", "CompleteOffMeshLink", [](NavMeshAgent& a, const Vector3f&) { return a.CompleteOffMeshLink(), true; }},
        {"SetAreaCost", "SetAreaCost", [](NavMeshAgent& a, const Vector3f&) { return a.SetAreaCost(3, 2.0f), true; }},
        {"GetAreaCost", "GetAreaCost", [](NavMeshAgent& a, const Vector3f&) { return a.GetAreaCost(3) == 0.0f; }},
        {"SynchronizeSimulationIfMoved", "SynchronizeSimulationIfMoved",
         [](NavMeshAgent& a, const Vector3f&) { return a.SynchronizeSimulationIfMoved(), true; }},
        {"velocity", "", [same](NavMeshAgent& a, const Vector3f&) { return same(a.GetVelocity(), Vector3f::zero); }},
        {"velocity (set)", "", [](NavMeshAgent& a, const Vector3f&) { return a.SetVelocity(Vector3f(1, 0, 0)), true; }},
        {"desiredVelocity", "", [same](NavMeshAgent& a, const Vector3f&) { return same(a.GetDesiredVelocity(), Vector3f::zero); }},
        {"steeringTarget", "", [same](NavMeshAgent& a, const Vector3f& pivot) { return same(a.GetSteeringTarget(), pivot); }},
        {"nextPosition", "", [same](NavMeshAgent& a, const Vector3f& pivot) { return same(a.GetNextPosition(), pivot); }},
        {"nextPosition (set)", "", [](NavMeshAgent& a, const Vector3f&) { return a.SetNextPosition(Vector3f(1, 0, 1)), true; }},
        {"pathEndPosition", "", [same](NavMeshAgent& a, const Vector3f& pivot) { return same(a.GetPathEndPosition(), pivot); }},
        {"isOnOffMeshLink", "", [](NavMeshAgent& a, const Vector3f&) { return !a.IsOnOffMeshLink(); }},
        {"hasPath", "", [](NavMeshAgent& a, const Vector3f&) { return !a.HasPath(); }},
        {"pathPending", "", [](NavMeshAgent& a, const Vector3f&) { return !a.IsPathPending(); }},
        {"isPathStale", "", [](NavMeshAgent& a, const Vector3f&) { return !a.IsPathStale(); }},
        {"pathStatus", "", [](NavMeshAgent& a, const Vector3f&) { return a.GetPathStatus() == 2; }},
        {"GetCurrentOffMeshLinkDataInternal", "",
         [](NavMeshAgent& a, const Vector3f&) {
             // The junk value shows that the call resets the record as well as returning false, so
             // a caller that ignores the result does not read old link data.
             OffMeshLinkData data;
             data.valid = 5;
             return !a.GetCurrentOffMeshLinkData(data) && data.valid == 0 && data.owner == 0;
         }},
        {"GetNextOffMeshLinkDataInternal", "",
         [](NavMeshAgent& a, const Vector3f&) {
             OffMeshLinkData data;
             data.linkType = 5;
             return !a.GetNextOffMeshLinkData(data) && data.linkType == 0 && data.valid == 0;
         }},
        {"ActivateCurrentOffMeshLink", "",
         [](NavMeshAgent& a, const Vector3f&) {
             // With no link under the agent there is nothing to switch off, so no link or owner
             // may be remembered for a later reactivation.
             a.ActivateCurrentOffMeshLink(false);
             return a.GetDeactivatedLink() == 0 && a.GetDeactivatedLinkOwner() == 0;
         }},
        {"GetOwnerInternal", "", [](NavMeshAgent& a, const Vector3f&) { return a.GetOwner() == nullptr; }},
    };
    // A new operation in the table without a row fails here. Warp is the one left out, because it
    // moves the transform and would break the checks shared by the rows; it is tested after the
    // loop.
    ASSERT_EQ(rows.size() + 1, size_t(kAgentOperationCount)) << "every operation of the table but Warp has a row";
    const Vector3f pivot = T(agent).GetPosition();
    (void)nan;
    for (const OffRow& row : rows)
    {
        // A fresh capture for each row ties the records to a single call.
        test::LogCapture log;
        EXPECT_TRUE(row.callAndCheck(agent, pivot)) << row.what;
        const std::vector<test::CapturedRecord> records = log.Records();
        if (row.guard[0] == '\0')
            EXPECT_TRUE(records.empty()) << row.what << " logs nothing";
        else
        {
            // Stops the test before records[0] is read from an empty list, and also rejects an
            // error that is logged twice.
            ASSERT_EQ(records.size(), 1u) << row.what;
            EXPECT_EQ(records[0].message, Guard(row.guard)) << row.what;
            EXPECT_EQ(records[0].instanceID, 0) << row.what;
            // The mode is a set of flags, so only the error bits are compared and others may be
            // set beside them.
            EXPECT_EQ(records[0].mode & kLogModeError, kLogModeError) << row.what;
        }
        EXPECT_TRUE(same(T(agent).GetPosition(), pivot)) << row.what << " moves nothing";
        EXPECT_FALSE(agent.IsOnNavMesh()) << row.what;
    }
    // Warp on a disabled agent only moves it.
    test::LogCapture log;
    // Warp returns false and logs nothing, yet the transform does move. The return value tells
    // whether the agent was placed on the mesh, not whether the object moved.
    EXPECT_FALSE(agent.Warp(Vector3f(4, 0, 4)));
    EXPECT_TRUE(log.Records().empty());
    EXPECT_TRUE(same(T(agent).GetPosition(), Vector3f(4, 0, 4)));
    EXPECT_FALSE(agent.IsOnNavMesh());
}

TEST_F(NavMeshAgentOperations, DestinationsAndPathsOnAStraightRun)
{
    AddData({0, 1});
    NavMeshAgent& agent = MakeAgent(Vector3f(1, 0, 3));
    ASSERT_TRUE(agent.IsOnNavMesh());
    ASSERT_TRUE(agent.SetDestination(Vector3f(11, 0, 3)));
    // The request is only queued here. The path exists after the next Step, so the reads below
    // depend on that call.
    EXPECT_TRUE(agent.IsPathPending());
    Step(0.02f);
    ASSERT_TRUE(agent.HasPath());
    EXPECT_EQ(agent.GetPathStatus(), 0);
    const Vector3f destination = agent.GetDestination();
    EXPECT_NEAR(destination.x, 11.0f, 1e-4f);
    EXPECT_NEAR(destination.z, 3.0f, 1e-4f);
    // A straight run: the one corner is the end, the distance left the straight line's.
    const Vector3f steering = agent.GetSteeringTarget();
    EXPECT_NEAR(steering.x, 11.0f, 1e-4f);
    const CrowdAgent& crowdAgent = *CrowdOf(agent);
    // The agent may have moved during the step, so the distance is measured from its present
    // corridor position and not from x = 1.
    EXPECT_NEAR(agent.GetRemainingDistance(), 11.0f - crowdAgent.corridor.GetPosition().x, 1e-4f);

    // The copy: the corridor's polygons, position and target, the stamp left alone.
    NavMeshPath copy;
    copy.stamp = 9;
    agent.CopyPathTo(copy);
    ASSERT_EQ(int(copy.GetPolygons().size()), crowdAgent.corridor.GetPathCount());
    for (int i = 0; i < crowdAgent.corridor.GetPathCount(); ++i)
        EXPECT_EQ(copy.GetPolygons()[size_t(i)], crowdAgent.corridor.GetPath()[i]);
    EXPECT_EQ(copy.status, kNavMeshPathComplete);
    EXPECT_EQ(copy.stamp, 9u);
    EXPECT_EQ(copy.endPosition, crowdAgent.corridor.GetTarget());

    // A path calculated from the corridor position; a NaN target leaves the path.
    NavMeshPath calculated;
    EXPECT_GT(agent.CalculatePolygonPath(Vector3f(11, 0, 5), calculated), 0);
    EXPECT_EQ(calculated.status, kNavMeshPathComplete);
    EXPECT_EQ(calculated.GetPolygons().front(), crowdAgent.corridor.GetFirstPolygon());
    const size_t kept = calculated.GetPolygons().size();
    // The target is refused before the path is cleared: the result is 0, but the polygons of the
    // earlier calculation are still there and are used by SetPath below.
    EXPECT_EQ(agent.CalculatePolygonPath(Vector3f(NAN, 0, 5), calculated), 0);
    EXPECT_EQ(calculated.GetPolygons().size(), kept);

    // An explicit path is taken; one marked invalid resets the agent's path.
    EXPECT_TRUE(agent.SetPath(calculated));
    EXPECT_EQ(CrowdOf(agent)->corridor.GetLastPolygon(), calculated.GetPolygons().back());
    // Handing over an invalid path is not ignored. It returns false and also drops the path the
    // agent was following.
    calculated.status = kNavMeshPathInvalid;
    EXPECT_FALSE(agent.SetPath(calculated));
    EXPECT_FALSE(agent.HasPath());

    // Stop and resume.
    agent.Stop();
    EXPECT_TRUE(agent.IsStopped());
    agent.Resume();
    EXPECT_FALSE(agent.IsStopped());
}

// Two tiles of 4 x 4 quads keeping one route only (up the first column of tile 0, along its last
// row, down its last column, then along the first row of tile 1), so that both searches must
// find the same corridor: the agent's corridor and corners beside Detour's findPath and
// findStraightPath on the same tiles.
TEST_F(NavMeshAgentOperations, APathAlongOneRouteEqualsDetoursOnTheSameTiles)
{
    std::vector<test::GridTileShape> shapes(2);
    for (int t = 0; t < 2; ++t)
    {
        shapes[size_t(t)].tileX = t;
        shapes[size_t(t)].divisions = 4;
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            // Bit i * 4 + j stands for the quad in column i and row j, and a set bit leaves it
            // out. In tile 0 columns 1 and 2 lose rows 0 to 2, for example i = 1, j = 2 at bit 6.
            // That makes 6 holes and a route of 10 quads; tile 1 keeps only the 4 quads of row 0.
            if (!(i == 0 || j == 3 || i == 3))
                shapes[0].holes |= uint64_t(1) << (i * 4 + j);
            if (j != 0)
                shapes[1].holes |= uint64_t(1) << (i * 4 + j);
        }
    AddShapes(shapes);
    test::DetourGridQuery detour(shapes, 0.5f, true);
    ASSERT_TRUE(detour.IsValid());
    NavMeshAgent& agent = MakeAgent(Vector3f(0.75f, 0, 0.75f));
    ASSERT_TRUE(agent.IsOnNavMesh());
    ASSERT_TRUE(agent.SetDestination(Vector3f(10, 0, 0.75f)));
    // Stopping keeps the agent at its start while the steps still find the path and corners. A
    // moving agent would drop corners and polygons it had passed.
    agent.Stop();
    Step(0.02f);
    Step(0.02f);
    NavMeshPath path;
    agent.CopyPathTo(path);
    ASSERT_EQ(path.status, kNavMeshPathComplete);
    ASSERT_GE(path.GetPolygons().size(), 3u);
    const CrowdAgent& crowdAgent = *CrowdOf(agent);
    const PolygonRef first = path.GetPolygons().front(), last = path.GetPolygons().back();
    const NavMesh& mesh = *manager->m_NavMesh;
    // Detour starts from the agent's own end polygons and end points, so a difference in snapping
    // points to the mesh cannot show up as a difference in the path. The address of x stands for
    // three floats in a row.
    const test::DetourGridQuery::PathAnswer theirs =
        detour.FindPath(mesh.TileOfRef(first)->header->tileX, 0, int(GetRefPolygonIndex(first)), mesh.TileOfRef(last)->header->tileX, 0,
                        int(GetRefPolygonIndex(last)), &path.startPosition.x, &path.endPosition.x);
    ASSERT_TRUE(theirs.found);
    // Detour's corridor holds three numbers per polygon, with the tile's x first and the polygon
    // index third. Polygons are compared by these because the two meshes have their own reference
    // values.
    ASSERT_EQ(path.GetPolygons().size() * 3, theirs.corridor.size());
    for (size_t k = 0; k < path.GetPolygons().size(); ++k)
    {
        EXPECT_EQ(mesh.TileOfRef(path.GetPolygons()[k])->header->tileX, theirs.corridor[k * 3]) << k;
        EXPECT_EQ(int(GetRefPolygonIndex(path.GetPolygons()[k])), theirs.corridor[k * 3 + 2]) << k;
    }
    // Detour's corners start with the start point itself; the agent keeps the ones ahead.
    ASSERT_GT(crowdAgent.cornerCount, 1) << "the route bends";
    ASSERT_GE(theirs.corners.size() / 3, size_t(crowdAgent.cornerCount) + 1);
    for (int k = 0; k < crowdAgent.cornerCount; ++k)
    {
        // Agent corner k is Detour corner k + 1, since corner 0 there is the start point. The
        // first corner ahead is thus at floats 3 to 5, which is also where the steering target is
        // read.
        EXPECT_NEAR(crowdAgent.cornerPositions[k].x, theirs.corners[size_t(k + 1) * 3], 1e-4f) << k;
        EXPECT_NEAR(crowdAgent.cornerPositions[k].z, theirs.corners[size_t(k + 1) * 3 + 2], 1e-4f) << k;
    }
    const Vector3f steering = agent.GetSteeringTarget();
    EXPECT_NEAR(steering.x, theirs.corners[3], 1e-4f);
    EXPECT_NEAR(steering.z, theirs.corners[5], 1e-4f);
    // The same corridor again from the agent's own calculation.
    NavMeshPath calculated;
    EXPECT_EQ(agent.CalculatePolygonPath(Vector3f(10, 0, 0.75f), calculated), int32_t(theirs.corridor.size() / 3));
}

TEST_F(NavMeshAgentOperations, SamplePathPositionAlongAStraightPathFollowsTheClosedForm)
{
    AddData({0, 1});
    NavMeshAgent& agent = MakeAgent(Vector3f(1, 0, 3));
    ASSERT_TRUE(agent.SetDestination(Vector3f(11, 0, 3)));
    agent.Stop(); // the corners are found, the agent stays
    Step(0.02f);
    ASSERT_GT(CrowdOf(agent)->cornerCount, 0);
    const Vector3f from = CrowdOf(agent)->corridor.GetPosition();
    // With the agent stopped near x = 1 the path is about 10 m long. The budgets of 4 and 20 below
    // therefore end inside the path and beyond it.
    const float length = 11.0f - from.x;

    NavMeshQueryHit hit{};
    // False means that no area outside the mask stopped the walk, not that the call failed: the
    // hit is filled in all the same. With no budget it holds the agent's position and distance 0.
    EXPECT_FALSE(agent.SamplePathPosition(-1, 0.0f, hit));
    EXPECT_EQ(hit.distance, 0.0f);
    EXPECT_EQ(hit.position, CrowdOf(agent)->position);
    EXPECT_EQ(hit.mask, 1u) << "area 0 of the polygon it stands on";
    EXPECT_FALSE(agent.SamplePathPosition(-1, NAN, hit)) << "a NaN budget walks nothing";
    EXPECT_EQ(hit.distance, 0.0f);

    // ~1 allows all areas except 0, the one the agent stands on. The result is true because the
    // mask stopped the walk, and the position is the corridor's.
    EXPECT_TRUE(agent.SamplePathPosition(~1, 5.0f, hit)) << "a mask without its own area stops at once";
    EXPECT_EQ(hit.distance, 0.0f);
    EXPECT_EQ(hit.position, from);

    EXPECT_FALSE(agent.SamplePathPosition(-1, 4.0f, hit));
    EXPECT_NEAR(hit.distance, 4.0f, 1e-5f);
    EXPECT_NEAR(hit.position.x, from.x + 4.0f, 1e-4f);
    EXPECT_NEAR(hit.position.z, 3.0f, 1e-4f);

    // A budget longer than the path ends at the destination. The distance is then the length
    // walked, about 10, and not the 20 that was asked for.
    EXPECT_FALSE(agent.SamplePathPosition(-1, 20.0f, hit));
    EXPECT_NEAR(hit.distance, length, 1e-4f);
    EXPECT_NEAR(hit.position.x, 11.0f, 1e-4f);
}

TEST_F(NavMeshAgentOperations, MovesStopAtTheBorderAndWarpsMakeANewAgent)
{
    AddData({0, 1});
    NavMeshAgent& agent = MakeAgent(Vector3f(10, 0, 3));
    ASSERT_TRUE(agent.IsOnNavMesh());
    // The full offset would lead to x = 15. The move is cut off at the border and the transform
    // follows the shortened result.
    agent.Move(Vector3f(5, 0, 0));
    EXPECT_NEAR(CrowdOf(agent)->position.x, 12.0f, 1e-4f) << "the mesh ends at x 12";
    EXPECT_NEAR(T(agent).GetPosition().x, 12.0f, 1e-4f);
    // With position updates off, Move still shifts the simulated agent from 12 to 10, but the
    // transform is left behind. The two positions can differ until updates are switched on again.
    agent.SetUpdatePosition(false);
    agent.Move(Vector3f(-2, 0, 0));
    EXPECT_NEAR(CrowdOf(agent)->position.x, 10.0f, 1e-4f);
    EXPECT_NEAR(T(agent).GetPosition().x, 12.0f, 1e-4f) << "the transform stays";
    agent.SetUpdatePosition(true);
    {
        test::LogCapture log;
        agent.Move(Vector3f(NAN, 0, 0));
        EXPECT_EQ(log.Records().size(), 1u);
        EXPECT_NEAR(CrowdOf(agent)->position.x, 10.0f, 1e-4f) << "a NaN offset moves nothing";
    }

    // Gives the agent a path and time to pick up speed, so the checks after Warp have something to
    // lose.
    ASSERT_TRUE(agent.SetDestination(Vector3f(2, 0, 3)));
    Step(0.1f);
    Step(0.1f);
    ASSERT_TRUE(agent.HasPath());
    // Warp replaces the crowd agent, so a handle or pointer taken before it must not be used
    // afterwards. That is why CrowdOf is asked again below.
    const CrowdHandle before = agent.GetAgentHandle();
    EXPECT_TRUE(agent.Warp(Vector3f(4, 0, 4)));
    EXPECT_NE(agent.GetAgentHandle(), before);
    EXPECT_FALSE(agent.HasPath()) << "the destination is gone";
    EXPECT_EQ(agent.GetVelocity(), Vector3f::zero);
    EXPECT_NEAR(CrowdOf(agent)->position.x, 4.0f, 1e-4f);

    test::LogCapture log;
    // A point 50 m above the mesh is too far away to create an agent, so Warp fails after the
    // transform has already moved there.
    EXPECT_FALSE(agent.Warp(Vector3f(4, 50, 4)));
    EXPECT_TRUE(log.ContainsFor("Failed to create agent because it is not close enough to the NavMesh", agent.GetInstanceID()));
    EXPECT_EQ(T(agent).GetPosition(), Vector3f(4, 50, 4)) << "moved all the same";
    // An infinite position is refused before anything moves, so the transform stays where the
    // failed warp left it.
    EXPECT_FALSE(agent.Warp(Vector3f(INFINITY, 0, 0)));
    EXPECT_EQ(T(agent).GetPosition(), Vector3f(4, 50, 4));
}

TEST_F(NavMeshAgentOperations, NextPositionUnderAParentScaledInY)
{
    AddData({0, 1});
    Transform& parent = MakeObject(Vector3f(0, 0, 0));
    parent.SetLocalScale(Vector3f(1, 2, 1));
    NavMeshAgent& agent = MakeAgent(Vector3f(3, 0, 3), &parent);
    ASSERT_TRUE(agent.IsOnNavMesh());
    // The offset is in local units and is scaled by the parent: 1 * 2 lifts the pivot 2 m above
    // the foot, and the transform takes this height at once.
    agent.SetBaseOffset(1.0f);
    const Vector3f foot = CrowdOf(agent)->position;
    Vector3f next = agent.GetNextPosition();
    EXPECT_NEAR(next.x, foot.x, 1e-5f);
    EXPECT_NEAR(next.y, foot.y + 2.0f, 1e-5f) << "base offset 1 at world scale 2";
    EXPECT_NEAR(T(agent).GetPosition().y, foot.y + 2.0f, 1e-5f);

    // The position given is that of the pivot, so the offset is taken off again: y = 2 puts the
    // foot at 2 - 1 * 2 = 0, on the mesh. Reading the next position back gives 2.
    agent.SetNextPosition(Vector3f(5, 2, 4));
    EXPECT_NEAR(CrowdOf(agent)->position.x, 5.0f, 1e-4f);
    EXPECT_NEAR(CrowdOf(agent)->position.y, 0.0f, 1e-4f);
    EXPECT_NEAR(CrowdOf(agent)->position.z, 4.0f, 1e-4f);
    EXPECT_NEAR(T(agent).GetPosition().x, 5.0f, 1e-4f);
    EXPECT_NEAR(T(agent).GetPosition().y, 2.0f, 1e-4f);
    next = agent.GetNextPosition();
    EXPECT_NEAR(next.y, 2.0f, 1e-4f);
}

TEST_F(NavMeshAgentOperations, AreaCostsOutOfBoundsAreRefused)
{
    AddData({0});
    NavMeshAgent& agent = MakeAgent(Vector3f(3, 0, 3));
    ASSERT_TRUE(agent.IsOnNavMesh());
    // The two values lie just outside the valid range of 0 to 31, one on each side. Setting either
    // is logged once, and reading it gives 0 rather than a cost.
    for (int32_t area : {32, -1})
    {
        test::LogCapture log;
        agent.SetAreaCost(area, 9.0f);
        ASSERT_EQ(log.Records().size(), 1u) << area;
        EXPECT_EQ(log.Records()[0].message, "Area index out of bounds");
        EXPECT_EQ(agent.GetAreaCost(area), 0.0f);
    }
    agent.SetAreaCost(31, 4.5f);
    EXPECT_EQ(agent.GetAreaCost(31), 4.5f);
    // The cost is held in this agent's own filter in the crowd, which is what is read here
    // directly. The neighbouring area 30 keeps the default of 1.
    EXPECT_EQ(Crowd().GetAgentFilter(agent.GetAgentHandle())->areaCost[31], 4.5f);
    EXPECT_EQ(agent.GetAreaCost(30), 1.0f);
}

// Two islands joined by a link: the next link's record on the way, the current one while
// crossing, its deactivation and reactivation, and the owners of polygon and link.
TEST_F(NavMeshAgentOperations, LinksAlongThePathAndWhileCrossing)
{
    const int32_t surface = AddData({0});
    AddData({2});
    Transform& owner = MakeObject(Vector3f(0, 0, 0));
    const int32_t ownerID = owner.GetGameObject().GetInstanceID();
    ASSERT_TRUE(manager->SetDataOwner(surface, ownerID));
    // The islands end at x = 6 and begin again at x = 12, so the link's ends at 5.5 and 12.5 each
    // lie half a metre inside one. A path to x = 15 has no other way across.
    const PolygonRef link = manager->AddOffMeshLink(Vector3f(5.5f, 0, 3), Vector3f(12.5f, 0, 3), ownerID, false, 0, 0);
    ASSERT_NE(link, 0u);
    NavMeshAgent& agent = MakeAgent(Vector3f(2, 0, 3));
    ASSERT_TRUE(agent.IsOnNavMesh());
    EXPECT_EQ(agent.GetOwner(), &owner.GetGameObject()) << "the data's owner under it";
    ASSERT_TRUE(agent.SetDestination(Vector3f(15, 0, 3)));
    Step(0.02f);
    ASSERT_TRUE(agent.HasPath());

    OffMeshLinkData next;
    ASSERT_TRUE(agent.GetNextOffMeshLinkData(next));
    EXPECT_EQ(next.valid, 1);
    EXPECT_EQ(next.activated, 1);
    EXPECT_EQ(next.owner, ownerID);
    EXPECT_NEAR(next.startPosition.x, 5.5f, 1e-4f);
    EXPECT_NEAR(next.endPosition.x, 12.5f, 1e-4f);
    OffMeshLinkData current;
    // While the agent is still walking, the link is only the next one. There is no current link
    // until the crossing starts.
    EXPECT_FALSE(agent.GetCurrentOffMeshLinkData(current));

    // The loop is bounded at 400 steps of 0.05 s, 20 simulated seconds, so an agent that does not
    // reach the link fails the assertion below and does not hang the test.
    for (int frame = 0; frame < 400 && !agent.IsOnOffMeshLink(); ++frame)
        Step(0.05f);
    ASSERT_TRUE(agent.IsOnOffMeshLink());
    ASSERT_TRUE(agent.GetCurrentOffMeshLinkData(current));
    EXPECT_EQ(current.owner, ownerID);
    EXPECT_NEAR(current.endPosition.x, 12.5f, 1e-3f);
    EXPECT_EQ(agent.GetOwner(), &owner.GetGameObject()) << "the link's owner while on it";

    // Switching the link off clears its flags in the mesh, and the agent remembers the link and
    // its owner. The later call with true uses up that memory: the flags return and the stored
    // link goes back to 0.
    agent.ActivateCurrentOffMeshLink(false);
    EXPECT_EQ(agent.GetDeactivatedLink(), link);
    EXPECT_EQ(agent.GetDeactivatedLinkOwner(), ownerID);
    EXPECT_EQ(manager->m_NavMesh->GetRefFlags(link), 0u) << "switched off through the manager";
    agent.ActivateCurrentOffMeshLink(true);
    EXPECT_NE(manager->m_NavMesh->GetRefFlags(link), 0u);
    EXPECT_EQ(agent.GetDeactivatedLink(), 0u);
    // Ends the crossing at once by setting the agent down at the link's far end, wherever it was
    // on the way.
    agent.CompleteOffMeshLink();
    EXPECT_FALSE(agent.IsOnOffMeshLink());
    EXPECT_NEAR(CrowdOf(agent)->position.x, 12.5f, 1e-3f);
    manager->RemoveOffMeshLink(link);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
