// The agents and their transforms in step: the write-back's position, turn and surface alignment
// against a float64 NumPy model of the rules on chains with scaled and mirrored parents; the
// write-back's job groups; outside moves reaching the crowd; updatePosition off and on; and the
// results being the same bits whether the jobs run on workers or on the calling thread.
#include "Modules/AI/Components/NavMeshAgent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Rotations.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/Transform/TransformHierarchy.h"
#include "Modules/AI/Tests/Components/Support/AgentWorld.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::AgentWorld;

// The fixtures macro has to expand to a string literal, because it is joined to the file name by
// literal concatenation.
const std::string kModel = MORIX_AI_COMPONENT_FIXTURES "/agent_transform_model.py";

// The axis may have any length except zero, since it is divided by its magnitude here; the row
// with axis (1, 0, 1) relies on that. The angle is halved for the quaternion: 30 degrees about z
// gives z = sin 15 = 0.2588 and w = cos 15 = 0.9659.
Quaternionf AxisAngle(const Vector3f& axis, float radians)
{
    const float s = std::sin(radians * 0.5f);
    const Vector3f unit = axis / Magnitude(axis);
    return Quaternionf(unit.x * s, unit.y * s, unit.z * s, std::cos(radians * 0.5f));
}

// A pose in the parent's space. It describes the parents of a row and also holds the saved state
// of agents between the two runs of the bit comparison.
struct Pose
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
};

// One case of the write-back: the parents (root first), the agent's own local rotation, the
// crowd velocity (world), the settings and what else the case knows in closed form.
struct TransformRow
{
    const char* what;
    // Places the surface turned by 30 degrees about z, so its up vector leaves +y; the agent's
    // starting point is turned along with it.
    bool tiltedData;
    std::vector<Pose> parents;
    Quaternionf agentRotation;
    Vector3f velocity;
    // Measured in the parent's space, so a parent's y scale stretches it: offset 1 under scale 2
    // lifts the agent by 2 in the world.
    float baseOffset;
    // Degrees per second, while the checks below work in radians.
    float angularSpeed;
    float deltaTime;
    // The three switches are independent of each other; the last row runs with the up axis alone.
    bool updatePosition, updateRotation, updateUpAxis;
    // Checks of the case's own in closed form (world pose after the write-back).
    std::function<void(const Transform&, const Vector3f& crowdPosition, const Vector3f& up)> closedForm;
    // Exactly opposite directions, which the model's formula (and the rule) leave open.
    bool closedFormOnly = false;
};

class NavMeshAgentTransforms : public AgentWorld
{
protected:
    // One line of ten numbers for the model: local position, rotation as x y z w, then local
    // scale. Nine significant digits are enough to bring back each 32-bit float exactly, so the
    // model starts from the same values as the code under test.
    std::string ChainLine(const Transform& t)
    {
        const Vector3f p = t.GetLocalPosition();
        const Quaternionf q = t.GetLocalRotation();
        const Vector3f s = t.GetLocalScale();
        std::ostringstream out;
        out.precision(9);
        out << p.x << " " << p.y << " " << p.z << " " << q.x << " " << q.y << " " << q.z << " " << q.w << " " << s.x << " " << s.y << " "
            << s.z << "\n";
        return out.str();
    }
};

// The yaw of a world rotation's forward axis about +y (radians from +z towards +x).
float Yaw(const Transform& t)
{
    // With x as the first argument of atan2 the angle is 0 along +z and pi/2 along +x, which
    // matches a positive turn about +y.
    const Vector3f f = RotateVectorByQuat(t.GetRotation(), Vector3f(0, 0, 1));
    return std::atan2(f.x, f.z);
}

TEST_F(NavMeshAgentTransforms, WriteBackFollowsTheModelOfItsRules)
{
    const Quaternionf id = Quaternionf::identity();
    // 120 degrees are a third of a turn, 2.0944 radians per second, and a frame lasts 0.1 s.
    const float perFrame = 120.0f / 360.0f * 2.0f * 3.1415927f * 0.1f; // 0.2094
    // Flat rows without parents isolate the turning rule. At 0.5 s the limit is 2.0944 * 0.5 =
    // 1.047, far above the heading of 0.1, so that row must stop at 0.1. At speed 0.5 the turn is
    // 0.15 * 0.1 = 0.015 instead of 0.2094. Rows with a null check lean on the model alone.
    const std::vector<TransformRow> rows = {
        {"slow: no turn",
         false,
         {},
         id,
         Vector3f(0.01f, 0, 0.02f),
         0,
         120,
         0.1f,
         true,
         true,
         false,
         [](const Transform& t, const Vector3f&, const Vector3f&) { EXPECT_NEAR(Yaw(t), 0.0f, 1e-6f); }},
        {"straight behind turns towards +x",
         false,
         {},
         id,
         Vector3f(0, 0, -1),
         0,
         120,
         0.1f,
         true,
         true,
         false,
         [perFrame](const Transform& t, const Vector3f&, const Vector3f&) { EXPECT_NEAR(Yaw(t), perFrame, 1e-5f); }},
        {"the limit: 0.2094 a frame at 120 and 0.1 s",
         false,
         {},
         id,
         Vector3f(3, 0, 0),
         0,
         120,
         0.1f,
         true,
         true,
         false,
         [perFrame](const Transform& t, const Vector3f&, const Vector3f&) { EXPECT_NEAR(Yaw(t), perFrame, 1e-5f); }},
        {"ends on the heading, never past it",
         false,
         {},
         id,
         Vector3f(std::sin(0.1f) * 3, 0, std::cos(0.1f) * 3),
         0,
         120,
         0.5f,
         true,
         true,
         false,
         [](const Transform& t, const Vector3f&, const Vector3f&) { EXPECT_NEAR(Yaw(t), 0.1f, 1e-5f); }},
        {"slow agents turn gently: 0.15 rad/s",
         false,
         {},
         id,
         Vector3f(0.5f * std::sin(0.1f), 0, 0.5f * std::cos(0.1f)),
         0,
         120,
         0.1f,
         true,
         true,
         false,
         [](const Transform& t, const Vector3f&, const Vector3f&) { EXPECT_NEAR(Yaw(t), 0.015f, 1e-5f); }},
        {"angular speed 0 never turns",
         false,
         {},
         id,
         Vector3f(3, 0, 0),
         0,
         0,
         0.1f,
         true,
         true,
         false,
         [](const Transform& t, const Vector3f&, const Vector3f&) { EXPECT_NEAR(Yaw(t), 0.0f, 1e-6f); }},
        {"turned agent, velocity to its left",
         false,
         {},
         AxisAngle(Vector3f(0, 1, 0), 1.0f),
         Vector3f(-1, 0, 1),
         0,
         90,
         0.05f,
         true,
         true,
         false,
         nullptr},
        {"tilted surface: up follows, heading kept",
         true,
         {},
         id,
         Vector3f(0, 0, 0),
         0,
         120,
         0.1f,
         true,
         true,
         true,
         [](const Transform& t, const Vector3f&, const Vector3f& up) {
             // A turn of 30 degrees about z takes (0, 1, 0) to (-sin 30, cos 30, 0), which is the
             // surface normal expected here.
             const Vector3f n(-0.5f, std::sqrt(3.0f) / 2.0f, 0.0f);
             EXPECT_NEAR(up.x, n.x, 1e-5f);
             EXPECT_NEAR(up.y, n.y, 1e-5f);
             const Vector3f u = RotateVectorByQuat(t.GetRotation(), Vector3f(0, 1, 0));
             // The tilt is about z, so +z is unchanged by it. Aligning the up axis must therefore
             // leave the forward axis where it was.
             const Vector3f f = RotateVectorByQuat(t.GetRotation(), Vector3f(0, 0, 1));
             EXPECT_NEAR(u.x, n.x, 1e-5f);
             EXPECT_NEAR(u.y, n.y, 1e-5f);
             EXPECT_NEAR(u.z, 0.0f, 1e-5f);
             EXPECT_NEAR(f.z, 1.0f, 1e-5f) << "the old forward lies in the tilted plane already";
         }},
        {"tilted surface, turned agent",
         true,
         {},
         AxisAngle(Vector3f(0, 1, 0), 0.7f),
         Vector3f(1, 0.2f, 1),
         0,
         120,
         0.1f,
         true,
         true,
         true,
         nullptr},
        {"base offset 1 under a parent scaled 2 in y",
         false,
         {{Vector3f(1, 0, 1), id, Vector3f(1, 2, 1)}},
         id,
         Vector3f(0, 0, 0),
         1,
         120,
         0.1f,
         true,
         true,
         false,
         [](const Transform& t, const Vector3f& crowd, const Vector3f&) {
             // The local offset of 1 passes through the parent's y scale of 2, so the agent stands
             // 2 above the crowd position, while x has to come out unaffected by the parent's own
             // shift.
             EXPECT_NEAR(t.GetPosition().y, crowd.y + 2.0f, 1e-5f);
             EXPECT_NEAR(t.GetPosition().x, crowd.x, 1e-5f);
         }},
        {"mirrored parent",
         false,
         {{Vector3f(2, 0, 2), AxisAngle(Vector3f(0, 1, 0), 0.7f), Vector3f(-1, 1, 1)}},
         AxisAngle(Vector3f(0, 1, 0), -0.3f),
         Vector3f(1, 0, 0.5f),
         0.5f,
         120,
         0.1f,
         true,
         true,
         false,
         nullptr},
        {"two mirrored parents, scaled",
         false,
         {{Vector3f(1, 0, 1), AxisAngle(Vector3f(0, 1, 0), 0.4f), Vector3f(1, -1, 2)},
          {Vector3f(0.5f, 0, 0), AxisAngle(Vector3f(1, 0, 0), 0.2f), Vector3f(-1, -1, -1)}},
         AxisAngle(Vector3f(0, 1, 0), 0.3f),
         Vector3f(-0.7f, 0, 0.4f),
         0.25f,
         200,
         0.1f,
         true,
         true,
         false,
         nullptr},
        {"up axis under a mirrored, tilted parent",
         false,
         {{Vector3f(1, 0, 1), AxisAngle(Vector3f(1, 0, 0), 0.6f), Vector3f(-1, 1, 2)}},
         AxisAngle(Vector3f(0, 1, 0), 0.3f),
         Vector3f(-0.7f, 0, 0.4f),
         0.25f,
         200,
         0.1f,
         true,
         true,
         true,
         nullptr},
        // Upside down: up and surface up are opposite, and so are the kept heading and the new
        // forward; the agent ends upright, turned half about the surface's up.
        {"upside down: half-turns about its own axes",
         false,
         {},
         Quaternionf(1, 0, 0, 0),
         Vector3f(0, 0, 0),
         0,
         120,
         0.1f,
         true,
         true,
         true,
         [](const Transform& t, const Vector3f&, const Vector3f&) {
             // The start quaternion (1, 0, 0, 0) is half a turn about x, which points up at -y and
             // forward at -z. With unit length, a y part of magnitude 1 leaves nothing for the
             // other parts; the sign is free because q and -q are the same rotation.
             const Quaternionf q = t.GetRotation();
             EXPECT_NEAR(SqrMagnitude(q), 1.0f, 1e-6f);
             EXPECT_NEAR(std::fabs(q.y), 1.0f, 1e-6f) << "half a turn about +y";
         },
         true},
        {"up axis alone",
         false,
         {{Vector3f(1, 0, 1), AxisAngle(Vector3f(1, 0, 1), 0.5f), Vector3f(1, 1, 1)}},
         id,
         Vector3f(1, 0, 0),
         0,
         120,
         0.1f,
         false,
         false,
         true,
         [](const Transform& t, const Vector3f&, const Vector3f&) {
             // The agent has no rotation of its own but starts leaning by 0.5 radians through its
             // parent, so its local rotation must cancel the parent's tilt.
             const Vector3f u = RotateVectorByQuat(t.GetRotation(), Vector3f(0, 1, 0));
             EXPECT_NEAR(u.y, 1.0f, 1e-5f) << "an upright surface makes the agent upright";
         }},
    };
    for (const TransformRow& row : rows)
    {
        SCOPED_TRACE(row.what);
        const Quaternionf tilt = AxisAngle(Vector3f(0, 0, 1), 30.0f * 3.14159265f / 180.0f);
        // Each row gets its own surface and removes it at the end, so a tilted one cannot overlap
        // the flat one of the next row. A handle of 0 means that nothing was added.
        const int32_t surface = AddData({0, 1}, Vector3f(0, 0, 0), row.tiltedData ? tilt : Quaternionf::identity());
        ASSERT_NE(surface, 0);
        // The placement point: the middle of tile 0, as placed.
        const Vector3f place = row.tiltedData ? RotateVectorByQuat(tilt, Vector3f(3, 0, 3)) : Vector3f(3, 0, 3);
        Transform* parent = nullptr;
        std::vector<Transform*> chain;
        // The root comes from the fixture and every further parent is a bare object attached to
        // the one before. When the loop ends, parent is the innermost transform, or null for a row
        // without parents.
        for (const Pose& pose : row.parents)
        {
            Transform& made =
                parent == nullptr ? MakeObject(pose.position) : *CreateGameObject("Child", "Transform", nullptr)->QueryTransform();
            // Attached first and posed afterwards: the values of the row are local, so they are
            // set once the transform has its parent.
            if (parent != nullptr)
                made.SetParent(parent, kSetParentKeepLocalPose);
            made.SetLocalPositionRotationScale(pose.position, pose.rotation, pose.scale);
            chain.push_back(&made);
            parent = &made;
        }
        // The starting point is given in world space, 0.2 above the surface, and the agent must
        // find the mesh from there. A failure here would make the rest of the row meaningless.
        NavMeshAgent& agent = MakeAgent(place + Vector3f(0, 0.2f, 0), parent);
        ASSERT_TRUE(agent.IsOnNavMesh());
        agent.SetUpdatePosition(row.updatePosition);
        agent.SetUpdateRotation(row.updateRotation);
        agent.SetUpdateUpAxis(row.updateUpAxis);
        agent.SetAngularSpeed(row.angularSpeed);
        Transform& transform = T(agent);
        // Set after creation because the helper takes just a position and a parent. It happens
        // before the chain is written out, so the model sees this rotation as well.
        transform.SetLocalRotation(row.agentRotation);
        agent.SetBaseOffset(row.baseOffset);
        chain.push_back(&transform);
        CrowdAgent* crowdAgent = Crowd().GetAgent(agent.GetAgentHandle());
        ASSERT_NE(crowdAgent, nullptr);
        // Written straight into the crowd agent with no simulation step in between, so the
        // write-back sees exactly the velocity of the row.
        crowdAgent->velocity = row.velocity;
        // Position and up vector are taken before the write-back and handed to both the model and
        // the closed form, so all sides work from one crowd state.
        const Vector3f p = crowdAgent->position;
        const Vector3f n = Crowd().GetAgentUpVector(agent.GetAgentHandle());

        std::ostringstream input;
        input.precision(9);
        input << "chain " << chain.size() << "\n";
        // Root first and the agent last, in the order in which the chain was built. The count on
        // the line above tells the model how many lines follow.
        for (const Transform* t : chain)
            input << ChainLine(*t);
        input << "crowd " << p.x << " " << p.y << " " << p.z << " " << row.velocity.x << " " << row.velocity.y << " " << row.velocity.z
              << " " << n.x << " " << n.y << " " << n.z << "\n";
        input << "agent " << row.baseOffset << " " << row.angularSpeed << " " << row.deltaTime << " " << row.updatePosition << " "
              << row.updateRotation << " " << row.updateUpAxis << "\n";
        // A row that the model cannot decide gets an identity pose in place of its answer. It
        // keeps the parsing and the sign step below working, and the comparison itself is skipped.
        const std::string answer = row.closedFormOnly ? std::string("0 0 0 0 0 0 1") : test::RunPythonFixture(kModel, {}, input.str());
        std::istringstream values(answer);
        double expected[7] = {};
        for (double& value : expected)
            values >> value;
        // The stream fails if the answer holds fewer than seven numbers or something that is not a
        // number, and the raw answer is then printed.
        ASSERT_FALSE(values.fail()) << answer;

        NavMeshAgent* list[1] = {&agent};
        // Called directly with a list of one agent, so neither the crowd's simulation nor the push
        // of outside moves takes part.
        UpdateNavMeshAgentTransforms(list, 1, row.deltaTime);
        const Vector3f position = transform.GetLocalPosition();
        Quaternionf rotation = transform.GetLocalRotation();
        // q and -q describe the same rotation. A negative dot product with the expected one means
        // the other sign came back, so it is flipped before the parts are compared one by one.
        if (rotation.x * expected[3] + rotation.y * expected[4] + rotation.z * expected[5] + rotation.w * expected[6] < 0)
            rotation = -rotation;
        const float got[7] = {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w};
        for (int i = 0; i < 7 && !row.closedFormOnly; ++i)
            EXPECT_NEAR(got[i], expected[i], 1e-5) << "component " << i << "; model " << answer;
        if (row.closedForm)
            row.closedForm(transform, p, n);

        // The front of the chain is the root parent, or the agent's own transform when the row has
        // no parents.
        Destroy(&chain.front()->GetGameObject());
        RemoveData(surface);
    }
}

// The crowd position is not finite: the transform keeps its pose.
TEST_F(NavMeshAgentTransforms, ANonFiniteCrowdPositionLeavesTheTransform)
{
    AddData({0});
    NavMeshAgent& agent = MakeAgent(Vector3f(3, 0, 3));
    ASSERT_TRUE(agent.IsOnNavMesh());
    T(agent).SetPosition(Vector3f(2, 0.25f, 2));
    // Just x is NaN, while y and z hold usable values that differ from the transform's. The checks
    // on all three parts therefore show that the whole position is refused, not one component.
    Crowd().GetAgent(agent.GetAgentHandle())->position = Vector3f(NAN, 0, 1);
    NavMeshAgent* list[1] = {&agent};
    UpdateNavMeshAgentTransforms(list, 1, 0.1f);
    const Vector3f position = T(agent).GetPosition();
    EXPECT_EQ(position.x, 2.0f);
    EXPECT_EQ(position.y, 0.25f);
    EXPECT_EQ(position.z, 2.0f);
    // Gives the crowd a finite position again before the fixture is torn down.
    Crowd().GetAgent(agent.GetAgentHandle())->position = Vector3f(3, 0, 3);
}

// Sizes of the groups of the most recent write-back, in order. The count must stay within the 16
// slots, which is also the largest number of groups these tests expect.
std::vector<int32_t> JobSizes()
{
    int32_t sizes[16] = {};
    const int32_t count = GetLastNavMeshAgentJobSizes(sizes, 16);
    return std::vector<int32_t>(sizes, sizes + count);
}

TEST_F(NavMeshAgentTransforms, JobsGrowWithTheAgentsAndNeverSplitAHierarchy)
{
    AddData({0, 1});
    std::vector<NavMeshAgent*> agents;
    // Ten agents to a row along x, from 0.5 to 9.5, with rows 2 apart in z. None has a parent, so
    // each is a hierarchy of its own and groups may end anywhere.
    for (int i = 0; i < 25; ++i)
        agents.push_back(&MakeAgent(Vector3f(0.5f + float(i % 10), 0, 0.5f + float(i / 10) * 2)));
    Step(0.05f);
    EXPECT_EQ(JobSizes(), (std::vector<int32_t>{8, 8, 9})) << "25 / 10 + 1 groups";
    for (int i = 25; i < 200; ++i)
        agents.push_back(&MakeAgent(Vector3f(0.3f + float(i % 20) * 0.55f, 0, 0.3f + float(i / 20) * 0.55f)));
    Step(0.05f);
    std::vector<int32_t> sizes = JobSizes();
    // 200 / 10 + 1 would be 21 groups, so this expects the cap of 16. The sum below shows that the
    // cap drops no agent.
    EXPECT_EQ(sizes.size(), 16u);
    int32_t sum = 0;
    for (int32_t size : sizes)
        sum += size;
    EXPECT_EQ(sum, 200);
    // The first 200 must be gone before the next part, or they would count towards its groups.
    for (NavMeshAgent* agent : agents)
        Destroy(&agent->GetGameObject());
    agents.clear();

    // Ten under one parent among thirty: one group holds all ten.
    Transform& parent = MakeObject(Vector3f(0, 0, 0));
    // i % 3 == 1 holds for 1, 4, and so on up to 28, which makes ten children of the shared parent
    // spread through the creation order. The other twenty are roots.
    for (int i = 0; i < 30; ++i)
        agents.push_back(&MakeAgent(Vector3f(0.5f + float(i % 10), 0, 1.0f + float(i / 10) * 2), i % 3 == 1 ? &parent : nullptr));
    Step(0.05f);
    sizes = JobSizes();
    // 30 / 10 + 1 groups.
    ASSERT_EQ(sizes.size(), 4u);
    // The write-back's order: by hierarchy address, then element.
    std::vector<TransformHierarchyHandle> order;
    // The order inside the write-back is not reported, so it is rebuilt here from the agents'
    // hierarchy handles.
    for (const NavigationManager::AgentEntry& entry : manager->GetAgents())
        order.push_back(T(*entry.agent).GetHierarchyHandle());
    // std::less gives a total order over unrelated pointers, which the plain < operator does not
    // promise.
    std::sort(order.begin(), order.end(), [](const TransformHierarchyHandle& a, const TransformHierarchyHandle& b) {
        return a.hierarchy != b.hierarchy ? std::less<const TransformHierarchy*>()(a.hierarchy, b.hierarchy) : a.index < b.index;
    });
    const TransformHierarchy* shared = parent.GetHierarchy();
    int32_t first = -1, last = -1;
    for (int32_t i = 0; i < int32_t(order.size()); ++i)
        if (order[size_t(i)].hierarchy == shared)
        {
            first = first < 0 ? i : first;
            last = i;
        }
    // The sort puts equal hierarchies side by side, so the distance from first to last counts the
    // agents of the shared parent. The parent itself is not an agent and is not in the list.
    ASSERT_EQ(last - first + 1, 10);
    int32_t boundary = 0;
    for (int32_t size : sizes)
    {
        // After the addition this is the index at which the next group starts. With the shared
        // agents at 12 to 21, a boundary at 12 or 22 is fine, and one from 13 to 21 would cut them
        // apart.
        boundary += size;
        EXPECT_FALSE(boundary > first && boundary <= last) << "a group ends inside the shared hierarchy at " << boundary;
    }
}

TEST_F(NavMeshAgentTransforms, OutsideMovesReachTheCrowdAndUpdatePositionSwitchesThem)
{
    AddData({0, 1});
    NavMeshAgent& agent = MakeAgent(Vector3f(3, 0, 3));
    ASSERT_TRUE(agent.IsOnNavMesh());
    Step(0.05f);
    // A script moves the transform: the next step moves the crowd agent there.
    T(agent).SetPosition(Vector3f(4, 0, 3.5f));
    Step(0.05f);
    EXPECT_NEAR(CrowdOf(agent)->position.x, 4.0f, 1e-3f);
    EXPECT_NEAR(CrowdOf(agent)->position.z, 3.5f, 1e-3f);

    agent.SetUpdatePosition(false);
    // A copy of the vector, not a reference, so it still holds the old place after the step.
    const Vector3f kept = CrowdOf(agent)->position;
    T(agent).SetPosition(Vector3f(7, 0, 2));
    Step(0.05f);
    EXPECT_EQ(CrowdOf(agent)->position, kept) << "the crowd agent stays";
    EXPECT_EQ(T(agent).GetPosition(), Vector3f(7, 0, 2)) << "and so does the transform";

    agent.SetUpdatePosition(true);
    EXPECT_EQ(T(agent).GetPosition(), Vector3f(7, 0, 2)) << "nothing moves at once";
    // The direction is the reverse of the first move in this test: the transform's place at (7, 0,
    // 2) is given up and the crowd agent's wins, because the move was made while updatePosition
    // was off.
    Step(0.05f);
    EXPECT_NEAR(T(agent).GetPosition().x, kept.x, 1e-4f) << "the next step snaps it to the crowd agent";
    EXPECT_NEAR(T(agent).GetPosition().z, kept.z, 1e-4f);

    // Turning it off with a pending move pushes that move first.
    T(agent).SetPosition(Vector3f(2, 0, 2));
    // No step runs between the move and the checks, so the setter itself has to hand the position
    // to the crowd.
    agent.SetUpdatePosition(false);
    EXPECT_NEAR(CrowdOf(agent)->position.x, 2.0f, 1e-3f);
    EXPECT_NEAR(CrowdOf(agent)->position.z, 2.0f, 1e-3f);
}

TEST_F(NavMeshAgentTransforms, WorkersAndTheCallingThreadGiveTheSameBits)
{
    AddData({0, 1});
    std::vector<NavMeshAgent*> agents;
    std::vector<Transform*> parents;
    // 50 parents with 4 agents each make 200 agents in 50 hierarchies. Each parent is turned by a
    // different angle, so the local results pass through real rotations and rounding differences
    // would show.
    for (int h = 0; h < 50; ++h)
    {
        Transform& parent = MakeObject(Vector3f(0.5f + float(h % 10) * 1.1f, 0, 0.5f + float(h / 10) * 1.1f));
        parent.SetLocalRotation(AxisAngle(Vector3f(0, 1, 0), float(h) * 0.37f));
        parents.push_back(&parent);
        for (int k = 0; k < 4; ++k)
            agents.push_back(&MakeAgent(parent.GetPosition() + Vector3f(0.2f * float(k), 0, 0.1f), &parent));
    }
    for (size_t i = 0; i < agents.size(); ++i)
    {
        ASSERT_TRUE(agents[i]->IsOnNavMesh()) << i;
        // Offsets of 0, 0.1 and 0.2 in turn, with a different velocity for each agent, so that
        // neighbours do not share a result.
        agents[i]->SetBaseOffset(0.1f * float(i % 3));
        Crowd().GetAgent(agents[i]->GetAgentHandle())->velocity = Vector3f(std::sin(float(i)), 0, std::cos(float(i) * 0.7f));
    }
    // The write-back turns an agent from its present rotation, so a second run on top of the first
    // would give other numbers. Both runs start from these saved poses.
    std::vector<Pose> before;
    for (NavMeshAgent* agent : agents)
        before.push_back({T(*agent).GetLocalPosition(), T(*agent).GetLocalRotation(), T(*agent).GetLocalScale()});
    auto run = [&](bool here) {
        for (size_t i = 0; i < agents.size(); ++i)
            T(*agents[i]).SetLocalPositionRotationScale(before[i].position, before[i].rotation, before[i].scale);
        // The switch is put back right after the call, so the frames stepped further down use the
        // workers again. The crowd is not simulated here, which keeps its positions and velocities
        // equal for both runs.
        SetNavMeshAgentJobsRunHere(here);
        GetNavigationComponentCalls()->WriteBackAgentTransforms(0.1f);
        SetNavMeshAgentJobsRunHere(false);
        std::vector<float> out;
        for (NavMeshAgent* agent : agents)
        {
            const Vector3f p = T(*agent).GetLocalPosition();
            const Quaternionf q = T(*agent).GetLocalRotation();
            out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
        }
        return out;
    };
    const std::vector<float> onWorkers = run(false);
    // Several groups are needed for the comparison to mean something; 200 agents reach the cap of
    // 16.
    EXPECT_EQ(JobSizes().size(), 16u);
    const std::vector<float> here = run(true);
    ASSERT_EQ(onWorkers.size(), here.size());
    // Compares bytes, not values: 0 and -0 count as different here, though == would accept them.
    // The sizes were asserted equal first, so the read stays inside both arrays.
    EXPECT_EQ(std::memcmp(onWorkers.data(), here.data(), here.size() * sizeof(float)), 0);

    // Many frames of walking agents on the workers (the sanitizer builds watch the jobs).
    for (size_t i = 0; i < agents.size(); ++i)
        Crowd().RequestMoveTarget(agents[i]->GetAgentHandle(), Vector3f(11.0f - float(i % 11), 0, 5.5f - float(i % 5)));
    // 300 frames of 1/30 s are ten seconds of walking towards targets spread from x 1 to 11 and z
    // 1.5 to 5.5.
    for (int frame = 0; frame < 300; ++frame)
        Step(1.0f / 30.0f);
    for (NavMeshAgent* agent : agents)
    {
        const Vector3f p = T(*agent).GetPosition();
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        // The parents are turned about y alone and left unscaled, so the local base offset is also
        // the world height above the crowd agent.
        EXPECT_NEAR(p.y, CrowdOf(*agent)->position.y + agent->GetBaseOffset(), 1e-4f);
    }
}

// Through the manager's own frame step: time step 0 runs nothing, a real one runs all three.
TEST_F(NavMeshAgentTransforms, TheManagersFrameStepSkipsAZeroTimeStep)
{
    test::ManagerInSlot<TimeManager> slot(kManagerSlotTimeManager);
    TimeManager* time = TimeManagerInstance();
    // Makes sure that the global accessor returns the manager placed by this test, since the
    // navigation manager's frame step takes its time from there.
    ASSERT_EQ(time, slot.Get());
    // Fixes a frame at 1/10 s times the time scale, so the test does not depend on the real clock.
    time->SetCaptureFrameRate(10);
    AddData({0, 1});
    NavMeshAgent& agent = MakeAgent(Vector3f(3, 0, 3));
    ASSERT_TRUE(agent.IsOnNavMesh());
    // Leaves a move pending. Under time step 0 it must neither reach the crowd nor be overwritten
    // by the crowd's old position.
    T(agent).SetPosition(Vector3f(5, 0, 2));
    const Vector3f kept = CrowdOf(agent)->position;
    time->SetTimeScale(0.0f);
    time->Update();
    ASSERT_EQ(time->GetDeltaTime(), 0.0f);
    manager->Update();
    EXPECT_EQ(CrowdOf(agent)->position, kept);
    EXPECT_EQ(T(agent).GetPosition(), Vector3f(5, 0, 2));
    time->SetTimeScale(1.0f);
    time->Update();
    ASSERT_NEAR(time->GetDeltaTime(), 0.1f, 1e-6f);
    // The same pending move, untouched by the skipped frame, is now taken up.
    manager->Update();
    EXPECT_NEAR(CrowdOf(agent)->position.x, 5.0f, 1e-3f) << "the move reached the crowd";
    EXPECT_NEAR(T(agent).GetPosition().x, CrowdOf(agent)->position.x, 1e-5f) << "and the crowd the transform";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
