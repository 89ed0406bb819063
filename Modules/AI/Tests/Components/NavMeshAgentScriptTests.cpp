// Scripts steer agents through the agent's script class: the property setters' clamps, a
// destination and its read-outs, stops and area costs, warps and moves, the off-mesh answers,
// and the link ahead with the data's owner; the table registers 75 calls, those waiting for the
// mesh's path and hit records registering nothing.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/AI/Bindings/AIBindings.h"
#include "Modules/AI/Settings/NavMeshProjectSettings.h"
#include "Modules/AI/Tests/Components/Support/AgentWorld.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::AgentWorld;

// Runs managed test methods against a live agent and checks both sides of the binding. Script
// hands the agent's wrapper to a method picked by name and returns its answer as one text, a
// thrown exception included, and the tests compare that text with literals or with the crowd agent
// behind the component. The settings and scripting managers are members, so both stand before a
// test's body runs and go, scripting first, before the AgentWorld base is torn down.
class NavMeshAgentScripts : public AgentWorld
{
protected:
    std::string Script(const char* method, NavMeshAgent& agent)
    {
        return test::ResultText(
            test::CallScriptMethod(test::kAITestScriptsSlot, "", "NavMeshAgentScripts", method, {GetOrCreateManagedObject(&agent)}));
    }
    test::ManagerInSlot<NavMeshProjectSettings> project{kManagerSlotNavMeshProjectSettings};
    // The scripting manager in its slot: wrappers find the agent's script class through it.
    test::ScopedScriptingManager scripting;
};

TEST_F(NavMeshAgentScripts, TheAgentsGroupNamesEachOfItsCallsOnceAndAllAreBuilt)
{
    size_t count = 0;
    const AIModuleCall* calls = GetAIModuleCalls(count);
    std::set<std::string> names;
    size_t rows = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (calls[i].registrar != kAIRegistrarNavMeshAgent)
            continue;
        ++rows;
        EXPECT_EQ(std::string(calls[i].name).rfind("MorixEngine.AI.NavMeshAgent::", 0), 0u) << calls[i].name;
        EXPECT_NE(calls[i].function, nullptr) << calls[i].name;
        names.insert(calls[i].name);
    }
    EXPECT_EQ(rows, 75u);
    // The set drops repeats: 75 rows with one name used twice would leave 74 names.
    EXPECT_EQ(names.size(), rows) << "no name twice";
}

TEST_F(NavMeshAgentScripts, SettersClampAndReadBack)
{
    AddData({0, 1});
    NavMeshAgent& agent = MakeAgent(Vector3f(1, 0, 3));
    EXPECT_EQ(Script("Clamps", agent), "0 99 1E-05 5 False True MedQualityObstacleAvoidance True");
    // The crowd's priority runs the other way: a stored 99 arrives as 0 and a stored 0 as 99, so
    // this 0 goes with the 99 in the script's text.
    EXPECT_EQ(CrowdOf(agent)->params.priority, 0);
    EXPECT_EQ(CrowdOf(agent)->params.obstacleAvoidanceType, 2);
}

TEST_F(NavMeshAgentScripts, ADestinationFromAScriptIsWalked)
{
    AddData({0, 1});
    NavMeshAgent& agent = MakeAgent(Vector3f(1, 0, 3));
    EXPECT_EQ(Script("Steer", agent), "True True");
    Step(0.02f);
    // Agent and destination share z = 3, so the distance left is a plain difference in x. It is
    // taken after the step, which may already have moved the agent.
    const float left = 11.0f - CrowdOf(agent)->corridor.GetPosition().x;
    const std::string report = Script("Report", agent);
    EXPECT_EQ(report.substr(0, 14), "11,0,3 11,0,3 ");
    // The two positions checked above fill 14 characters, so the distance starts at index 14, and
    // stof stops at the blank behind it.
    EXPECT_NEAR(std::stof(report.substr(14)), left, 1e-4f) << report;
    EXPECT_NE(report.find(" True PathComplete False"), std::string::npos) << report;
    EXPECT_EQ(Script("StopAndCosts", agent), "True False 4.5 4.5");
}

TEST_F(NavMeshAgentScripts, WarpsMovesAndTheOffMeshAnswers)
{
    AddData({0, 1});
    NavMeshAgent& agent = MakeAgent(Vector3f(1, 0, 3));
    EXPECT_EQ(Script("WarpAndMove", agent), "True 12,0,3 0,0,0") << "moved to the border of the mesh";
    EXPECT_NEAR(T(agent).GetPosition().x, 12.0f, 1e-4f);
    agent.SetEnabled(false);
    test::LogCapture log;
    EXPECT_EQ(Script("Off", agent), "False Infinity,Infinity,Infinity PathInvalid Infinity False");
    EXPECT_TRUE(log.Contains("\"SetDestination\" can only be called on an active agent that has been placed on a NavMesh."));
    EXPECT_TRUE(log.Contains("\"GetRemainingDistance\" can only be called on an active agent that has been placed on a NavMesh."));
}

TEST_F(NavMeshAgentScripts, TheLinkAheadAndTheDataOwner)
{
    // The two surfaces leave out tile 1, so only the link from x = 5.5 to x = 12.5 joins them, and
    // the walk from x = 2 to x = 15 has to cross it.
    const int32_t surface = AddData({0});
    AddData({2});
    Transform& owner = MakeObject(Vector3f(0, 0, 0));
    owner.GetGameObject().SetName("Owner");
    const int32_t ownerID = owner.GetGameObject().GetInstanceID();
    ASSERT_TRUE(manager->SetDataOwner(surface, ownerID));
    const PolygonRef link = manager->AddOffMeshLink(Vector3f(5.5f, 0, 3), Vector3f(12.5f, 0, 3), ownerID, false, 0, 0);
    ASSERT_NE(link, 0u);
    NavMeshAgent& agent = MakeAgent(Vector3f(2, 0, 3));
    ASSERT_TRUE(agent.SetDestination(Vector3f(15, 0, 3)));
    Step(0.02f);
    EXPECT_EQ(Script("NextLink", agent), "True True " + std::to_string(ownerID) + " 5.5 12.5 False Owner");
    manager->RemoveOffMeshLink(link);
}
TEST_F(NavMeshAgentScripts, PathsAndQueriesFromAScript)
{
    AddData({0, 1});
    NavMeshAgent& agent = MakeAgent(Vector3f(1, 0, 3));
    ASSERT_TRUE(agent.SetDestination(Vector3f(11, 0, 3)));
    agent.Stop();
    Step(0.02f);
    const Vector3f from = CrowdOf(agent)->corridor.GetPosition();
    // The path copied, set back, a calculated one, a sample 4 along, the raycast to a point
    // beyond the mesh and the nearest edge, from the corridor position.
    const std::string answer = Script("PathsAndQueries", agent);
    EXPECT_EQ(answer.substr(0, 12), "PathComplete") << answer;
    std::istringstream words(answer);
    std::string status, copied, set, calculated, sampleHit, sampleX, rayHit, rayX, edgeHit, edgeDistance;
    words >> status >> copied >> set >> calculated >> sampleHit >> sampleX >> rayHit >> rayX >> edgeHit >> edgeDistance;
    EXPECT_EQ(copied, "True") << answer;
    EXPECT_EQ(set, "True") << answer;
    EXPECT_EQ(calculated, "True") << answer;
    // False with a position is the good outcome here: the sample ran its full 4 units along the
    // path without being cut short. For the raycast below True means the opposite, that the mesh's
    // border at x = 12 stopped it before its target.
    EXPECT_EQ(sampleHit, "False") << answer;
    EXPECT_NEAR(std::stof(sampleX), from.x + 4.0f, 1e-4f) << answer;
    EXPECT_EQ(rayHit, "True") << answer;
    EXPECT_NEAR(std::stof(rayX), 12.0f, 1e-4f) << answer;
    EXPECT_EQ(edgeHit, "True") << answer;
    // The agent is still close to its start at x = 1, so the distance to the border x = 0 equals
    // its own x.
    EXPECT_NEAR(std::stof(edgeDistance), from.x, 1e-3f) << "the border x = 0 is the nearest: " << answer;
    EXPECT_EQ(Script("NullPath", agent), "NullReferenceException (null)");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
