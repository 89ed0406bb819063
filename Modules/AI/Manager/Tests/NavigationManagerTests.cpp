// The navigation manager: its mesh objects' lifetime as components register and go, the
// failures of making them, the three registries, the order of one navigation update and one
// obstacle update through doubles of the component calls, its frame positions in the player's
// frame and the managed pre-update hook (Managed/Tests/AITestScripts).
#include "Modules/AI/Manager/NavigationManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/LevelGameManager.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/AI/AIModule.h"
#include "Modules/AI/HeightQuery/HeightMeshQuery.h"
#include "Modules/AI/Manager/AIManagedCache.h"
#include "Modules/AI/Manager/Tests/Double/ComponentCallsDouble.h"
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"
#include "Modules/AI/Settings/NavMeshSettings.h"
#include "Player/Tests/Fixtures/FrameTestWorld.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Strings = std::vector<std::string>;

bool MeshObjectsAgree(const NavigationManager& manager)
{
    const bool mesh = manager.m_NavMesh != nullptr;
    return (manager.m_Query != nullptr) == mesh && (manager.m_HeightQuery != nullptr) == mesh;
}

TEST(NavigationModule, TheSettingsClassRegistersUnderTheModuleAndMakesTheManager)
{
    const TypeRecord* type = FindTypeByName("NavMeshSettings");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type, NavMeshSettings::GetStaticTypeRecord());
    EXPECT_EQ(type->classID, 196);
    EXPECT_STREQ(type->module, "AI");
    EXPECT_TRUE(type->IsDerivedFrom(LevelGameManager::GetStaticTypeRecord()));
    // The class initialisation pass of the engine's start made the one manager.
    EXPECT_NE(GetNavigationManager(), nullptr);
}

TEST(NavigationModule, ItAddsOneEntryToEachOfTheThreeListsAndAFullListRefusesIt)
{
    ModuleCallbackLists lists;
    RegisterAIModuleCallbacks(lists);
    EXPECT_EQ(lists.moduleInitialize.GetCount(), 1u);
    EXPECT_EQ(lists.moduleRegisterBindings.GetCount(), 1u);
    EXPECT_EQ(lists.moduleCleanup.GetCount(), 1u);
    EXPECT_EQ(lists.modulesRegistered.GetCount(), 0u);

    ModuleCallbackLists full;
    void (*filler)() = [] {};
    for (uint32_t i = 0; i < CallbackListBase::kSlotCount; ++i)
        ASSERT_TRUE(full.moduleRegisterBindings.Register(filler));
    test::LogCapture log;
    RegisterAIModuleCallbacks(full);
    EXPECT_EQ(full.moduleRegisterBindings.GetCount(), CallbackListBase::kSlotCount);
    EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback."));
    EXPECT_EQ(full.moduleInitialize.GetCount(), 1u) << "the other lists still take theirs";
    EXPECT_EQ(full.moduleCleanup.GetCount(), 1u);
}

// The mesh objects appear and go as the lifetime rules say; registered agents and obstacles
// alone never hold them.
TEST(NavigationManager, MeshObjectsFollowWhatUsesThem)
{
    test::ComponentCallsDouble doubles;
    NavigationManager manager;
    doubles.manager = &manager;
    EXPECT_FALSE(manager.HasNavMesh());

    // Agents only: no mesh.
    manager.RegisterAgent(doubles.AgentPointer(0), doubles.agents[0].managerIndex);
    manager.RegisterAgent(doubles.AgentPointer(1), doubles.agents[1].managerIndex);
    EXPECT_FALSE(manager.HasNavMesh());
    // An obstacle makes it.
    manager.RegisterObstacle(doubles.ObstaclePointer(0), doubles.obstacles[0].managerIndex);
    EXPECT_TRUE(manager.HasNavMesh());
    EXPECT_TRUE(MeshObjectsAgree(manager));
    EXPECT_EQ(manager.m_Query->GetMesh(), manager.m_NavMesh);
    ASSERT_NE(manager.m_Query->GetMainPool(), nullptr) << "the shared query has its search nodes";
    // The obstacle alone does not hold it: the last link going takes the mesh away even so.
    manager.RegisterOffMeshLink(doubles.LinkPointer(0), doubles.links[0].managerIndex);
    manager.m_PathfindingIterationsPerFrame = 5;
    manager.m_AvoidancePredictionTime = 1.0f;
    doubles.TakeLog();
    manager.UnregisterOffMeshLink(doubles.links[0].managerIndex);
    EXPECT_FALSE(manager.HasNavMesh());
    EXPECT_TRUE(MeshObjectsAgree(manager));
    EXPECT_EQ(doubles.TakeLog(), (Strings{"destroy agent 0", "destroy agent 1"}));
    ASSERT_EQ(manager.GetObstacles().size(), 1u) << "obstacles stay registered";
    EXPECT_EQ(manager.GetObstacles()[0].carveHandle, -1);
    EXPECT_EQ(manager.GetObstacles()[0].crowdHandle, 0u);
    EXPECT_EQ(manager.m_PathfindingIterationsPerFrame, 100);
    EXPECT_EQ(manager.m_AvoidancePredictionTime, 2.0f);

    // A link component makes it again; an off-mesh connection keeps it past the component.
    manager.RegisterOffMeshLink(doubles.LinkPointer(1), doubles.links[1].managerIndex);
    ASSERT_TRUE(manager.HasNavMesh());
    ASSERT_NE(doubles.AddMeshLink(7), 0u);
    manager.UnregisterOffMeshLink(doubles.links[1].managerIndex);
    EXPECT_TRUE(manager.HasNavMesh()) << "a script link still needs the mesh";
    manager.UnregisterObstacle(doubles.obstacles[0].managerIndex);
    EXPECT_TRUE(manager.HasNavMesh());

    // Telling every agent and then every link that the mesh changed.
    manager.RegisterOffMeshLink(doubles.LinkPointer(2), doubles.links[2].managerIndex);
    doubles.TakeLog();
    manager.NotifyNavMeshChanged();
    EXPECT_EQ(doubles.TakeLog(), (Strings{"create agent 0", "create agent 1", "link 2 mesh changed"}));
    manager.CleanupNavMesh();
    EXPECT_EQ(doubles.TakeLog(), (Strings{"destroy agent 0", "destroy agent 1", "clear link 2"}));
    EXPECT_TRUE(MeshObjectsAgree(manager));
}

TEST(NavigationManager, EachFailingStepLogsItsReasonAndLeavesNoMesh)
{
    const std::pair<NavMeshCreationStep, const char*> rows[] = {
        {kNavMeshCreateMesh, "Creating NavMesh failed: 'Out of memory'"},
        {kNavMeshCreateQuery, "Creating NavMesh failed: 'Query allocation'"},
        {kNavMeshCreateHeightQuery, "Creating NavMesh failed: 'Height query allocation'"},
        {kNavMeshCreateCrowd, "Creating NavMesh failed: 'Crowd initialization'"},
    };
    test::ComponentCallsDouble doubles;
    for (const auto& [step, message] : rows)
    {
        NavigationManager manager;
        test::LogCapture log;
        SetNavMeshCreationFailureForTests(step);
        // Registration happens all the same.
        manager.RegisterObstacle(doubles.ObstaclePointer(0), doubles.obstacles[0].managerIndex);
        SetNavMeshCreationFailureForTests(kNavMeshCreateNone);
        EXPECT_EQ(log.Messages(), Strings{message});
        EXPECT_EQ(manager.m_NavMesh, nullptr);
        EXPECT_EQ(manager.m_Query, nullptr);
        EXPECT_EQ(manager.m_HeightQuery, nullptr);
        EXPECT_EQ(manager.GetObstacles().size(), 1u);
        manager.UnregisterObstacle(doubles.obstacles[0].managerIndex);
    }
}

// Removal moves the last entry into the freed place and corrects its cell.
TEST(NavigationManager, RegistriesRemoveBySwappingWithTheLast)
{
    test::ComponentCallsDouble doubles;
    NavigationManager manager;
    for (int i = 0; i < 5; ++i)
        manager.RegisterAgent(doubles.AgentPointer(i), doubles.agents[i].managerIndex);
    auto order = [&] {
        std::vector<int> numbers;
        for (size_t place = 0; place < manager.GetAgents().size(); ++place)
        {
            const auto* record = reinterpret_cast<const test::AgentRecord*>(manager.GetAgents()[place].agent);
            EXPECT_EQ(record->managerIndex, int32_t(place)) << "agent " << record->number;
            numbers.push_back(record->number);
        }
        return numbers;
    };
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 2, 3, 4}));
    manager.UnregisterAgent(doubles.agents[0].managerIndex); // the first
    EXPECT_EQ(doubles.agents[0].managerIndex, -1);
    EXPECT_EQ(order(), (std::vector<int>{4, 1, 2, 3}));
    manager.UnregisterAgent(doubles.agents[1].managerIndex); // a middle one
    EXPECT_EQ(order(), (std::vector<int>{4, 3, 2}));
    manager.UnregisterAgent(doubles.agents[2].managerIndex); // the last
    EXPECT_EQ(order(), (std::vector<int>{4, 3}));

    // A second registration of a registered component is refused; cells of -1 or past the list
    // change nothing.
    manager.RegisterAgent(doubles.AgentPointer(3), doubles.agents[3].managerIndex);
    int32_t none = -1, past = 9;
    manager.UnregisterAgent(none);
    manager.UnregisterAgent(past);
    EXPECT_EQ(past, 9);
    EXPECT_EQ(order(), (std::vector<int>{4, 3}));
}

TEST(NavigationManager, AnAgentAndAnObstacleOnOneGameObjectWarnOnceNamingIt)
{
    test::ComponentCallsDouble doubles;
    NavigationManager manager;
    test::LogCapture log;
    manager.RegisterAgent(doubles.AgentPointer(0), doubles.agents[0].managerIndex);
    doubles.obstacles[0].agentGameObject = 4242;
    manager.RegisterObstacle(doubles.ObstaclePointer(0), doubles.obstacles[0].managerIndex);
    const char* warning = "NavMeshAgent and NavMeshObstacle components are active at the same time. This can lead to errorneous behavior.";
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(log.Records()[0].message, warning);
    EXPECT_EQ(log.Records()[0].instanceID, 4242);
    EXPECT_EQ(log.Records()[0].mode, int32_t(kLogModeWarning));
    EXPECT_EQ(manager.GetObstacles().size(), 1u) << "the warning does not prevent registration";
    doubles.agents[1].obstacleGameObject = 77;
    manager.RegisterAgent(doubles.AgentPointer(1), doubles.agents[1].managerIndex);
    EXPECT_TRUE(log.ContainsFor(warning, 77));
    EXPECT_EQ(manager.GetAgents().size(), 2u);
}

// Whole frames of the player with the manager's frame positions and a time manager on the test's
// clock; the managed pre-update hook is the AI test scripts' counter.
class NavigationFrameTest : public test::FrameTestWorld
{
protected:
    void SetUp() override
    {
        FrameTestWorld::SetUp();
        // The world's fresh frame table holds nothing: make the manager again into it.
        DestroyNavigationManager();
        CreateNavigationManager();
        Script("Subscribe");
    }
    void TearDown() override
    {
        Script("Unsubscribe");
        DestroyNavigationManager();
        FrameTestWorld::TearDown();
        // Back into the player's own table, as the engine's start left it.
        DestroyNavigationManager();
        CreateNavigationManager();
    }
    std::string Script(const char* method)
    {
        return test::ResultText(test::CallScriptMethod(test::kAITestScriptsSlot, "", "NavMeshScripts", method, {}));
    }
    PlayerLoopCallback At(PlayerLoopPosition position) { return GetFrameSlotsInterface()->GetFrameCallback(position); }

    // The scripting manager in its slot, where the managed cache finds the module's assembly.
    test::ScopedScriptingManager scripting;
};

TEST_F(NavigationFrameTest, PositionsFiftySevenAndSixtyThreeHoldTheStepsWhileTheManagerLives)
{
    EXPECT_EQ(kPlayerLoopNavMeshFrameUpdate, 57);
    EXPECT_EQ(kPlayerLoopNavMeshCarvingFrameUpdate, 63);
    EXPECT_EQ(At(kPlayerLoopNavMeshFrameUpdate), &NavigationUpdate);
    EXPECT_EQ(At(kPlayerLoopNavMeshCarvingFrameUpdate), &NavigationObstacleUpdate);
    DestroyNavigationManager();
    EXPECT_EQ(GetNavigationManager(), nullptr);
    EXPECT_EQ(At(kPlayerLoopNavMeshFrameUpdate), nullptr);
    EXPECT_EQ(At(kPlayerLoopNavMeshCarvingFrameUpdate), nullptr);
    // A step that runs after the manager is gone does nothing.
    NavigationUpdate();
    NavigationObstacleUpdate();
    // Another module's callback in a position is left alone.
    void (*other)() = [] {};
    GetFrameSlotsInterface()->SetFrameCallback(kPlayerLoopNavMeshCarvingFrameUpdate, other);
    CreateNavigationManager();
    GetFrameSlotsInterface()->SetFrameCallback(kPlayerLoopNavMeshCarvingFrameUpdate, other);
    DestroyNavigationManager();
    EXPECT_EQ(At(kPlayerLoopNavMeshCarvingFrameUpdate), other);
    GetFrameSlotsInterface()->SetFrameCallback(kPlayerLoopNavMeshCarvingFrameUpdate, nullptr);
    CreateNavigationManager();
}

TEST_F(NavigationFrameTest, OneFrameRunsTheStepsInOrderAndALinkRebuiltUnderAnAgentHandsItTheNewReference)
{
    test::ComponentCallsDouble doubles;
    NavigationManager& manager = *GetNavigationManager();
    doubles.manager = &manager;
    manager.RegisterAgent(doubles.AgentPointer(0), doubles.agents[0].managerIndex);
    manager.RegisterAgent(doubles.AgentPointer(1), doubles.agents[1].managerIndex);
    manager.RegisterOffMeshLink(doubles.LinkPointer(0), doubles.links[0].managerIndex);
    manager.RegisterObstacle(doubles.ObstaclePointer(0), doubles.obstacles[0].managerIndex);
    ASSERT_TRUE(manager.HasNavMesh());
    // Agent 1 crosses the component's link, whose ends move this frame.
    doubles.links[0].instanceID = 5150;
    doubles.links[0].linkRef = doubles.AddMeshLink(5150);
    doubles.links[0].rebuildOnUpdate = true;
    const PolygonRef before = doubles.links[0].linkRef;
    ASSERT_NE(before, 0u);
    doubles.agents[1].currentLink = before;
    doubles.TakeLog();

    RunFrameAt(0.0);
    RunFrameAt(0.25);
    const float deltaTime = time->GetDeltaTime();
    ASSERT_GT(deltaTime, 0.0f);
    const PolygonRef after = doubles.links[0].linkRef;
    ASSERT_NE(after, before);
    const Strings log = doubles.TakeLog();
    // The second frame: the pre-update, links noted, links updated, the crossing agent handed
    // the new link, the agents' transforms around the crowd step, the builds; then the obstacles.
    const Strings secondFrame = {"current link of agent 0", "current link of agent 1",
                                 "update link 0",           "agent 1 follows link " + std::to_string(after),
                                 "hand over transforms",    std::string(FormatString("write back transforms %g", deltaTime).c_str()),
                                 "build operations",        "carve state of obstacle 0"};
    ASSERT_GE(log.size(), secondFrame.size());
    EXPECT_EQ(Strings(log.end() - secondFrame.size(), log.end()), secondFrame);
    EXPECT_EQ(doubles.agents[1].currentLink, after);
    EXPECT_EQ(Script("Calls"), "2") << "the managed pre-update ran once a frame";

    manager.UnregisterObstacle(doubles.obstacles[0].managerIndex);
    manager.UnregisterOffMeshLink(doubles.links[0].managerIndex);
    manager.UnregisterAgent(doubles.agents[1].managerIndex);
    manager.UnregisterAgent(doubles.agents[0].managerIndex);
}

TEST_F(NavigationFrameTest, TimeScaleZeroSkipsTheCrowdStepButNotLinksAndBuilds)
{
    test::ComponentCallsDouble doubles;
    NavigationManager& manager = *GetNavigationManager();
    manager.RegisterAgent(doubles.AgentPointer(0), doubles.agents[0].managerIndex);
    manager.RegisterOffMeshLink(doubles.LinkPointer(0), doubles.links[0].managerIndex);
    time->SetTimeScale(0.0f);
    RunFrameAt(0.0);
    doubles.TakeLog();
    RunFrameAt(0.5);
    EXPECT_EQ(doubles.TakeLog(), (Strings{"current link of agent 0", "update link 0", "build operations"}));
    // Without a mesh only the builds run (and the managed hook).
    manager.UnregisterOffMeshLink(doubles.links[0].managerIndex);
    ASSERT_FALSE(manager.HasNavMesh());
    time->SetTimeScale(1.0f);
    doubles.TakeLog();
    RunFrameAt(1.0);
    EXPECT_EQ(doubles.TakeLog(), Strings{"build operations"});
    manager.UnregisterAgent(doubles.agents[0].managerIndex);
}

TEST_F(NavigationFrameTest, AThrowingPreUpdateIsLoggedAndTheUpdateGoesOn)
{
    test::ComponentCallsDouble doubles;
    ASSERT_NE(GetAIManagedCache(), nullptr);
    EXPECT_NE(GetAIManagedCache()->navMeshPreUpdate, nullptr);
    Script("ThrowOnNext");
    test::LogCapture log;
    NavigationUpdate();
    EXPECT_TRUE(log.Contains("pre-update fails"));
    EXPECT_EQ(doubles.TakeLog(), Strings{"build operations"});
    EXPECT_EQ(Script("Calls"), "1");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
