#pragma once
// A world for the agent's tests: the player's navigation manager with grid tiles added as
// navigation data (placed as given), game objects carrying a NavMeshAgent made through the
// engine's creation path, and the frame step driven as the manager drives it (the component
// record's hand-over, the crowd update, the write-back) with a time step of the test's. Every
// object and data instance the test made goes in TearDown. Main thread only.

#include <gtest/gtest.h>

#include <vector>

#include "Foundation/Math/Quaternion.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Crowd/CrowdSimulation.h"
#include "Modules/AI/Manager/NavigationManager.h"
#include "Modules/AI/Manager/Tests/Support/NavMeshDataFixture.h"

namespace morix::test
{
// A manager of the test's own in a manager slot while it lives (the player's test program loads
// no project or time managers); the slot's previous occupant comes back.
template<class Manager>
class ManagerInSlot
{
public:
    explicit ManagerInSlot(int slot) : m_Slot(slot)
    {
        m_Previous = GetGameManagerByIndexUnchecked(slot);
        m_Manager = static_cast<Manager*>(
            ProduceObject(&Manager::s_TypeRecord, &Manager::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        m_Manager->Reset();
        m_Manager->AwakeFromLoad(kAwakeModeDefault);
        SetGameManagerByIndex(slot, m_Manager);
    }
    ~ManagerInSlot()
    {
        SetGameManagerByIndex(m_Slot, m_Previous);
        Object::Delete(m_Manager);
    }
    ManagerInSlot(const ManagerInSlot&) = delete;
    ManagerInSlot& operator=(const ManagerInSlot&) = delete;
    Manager* operator->() const { return m_Manager; }
    Manager* Get() const { return m_Manager; }

private:
    int m_Slot;
    Object* m_Previous = nullptr;
    Manager* m_Manager = nullptr;
};

class AgentWorld : public testing::Test
{
protected:
    void SetUp() override
    {
        manager = GetNavigationManager();
        ASSERT_NE(manager, nullptr) << "the navigation settings' class makes the manager";
        ASSERT_EQ(manager->GetDataInstanceCount(), 0) << "another test left navigation data behind";
        ASSERT_TRUE(manager->GetAgents().empty()) << "another test left agents behind";
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Made)
            DestroyObjectImmediate(gameObject);
        m_Made.clear();
        for (int32_t surface : m_Surfaces)
            manager->RemoveNavMeshData(surface);
        m_Surfaces.clear();
        EXPECT_TRUE(manager->GetAgents().empty()) << "destroyed agents leave the manager";
    }

    // Grid tiles (row 0, one per x; 6 units a tile, at height 0 before placement) as one data
    // instance placed by the pose.
    int32_t AddData(std::vector<int> tileXs, const Vector3f& position = Vector3f(0, 0, 0),
                    const Quaternionf& rotation = Quaternionf::identity(), int agentTypeID = 0)
    {
        NavMeshData* data = assets.Make();
        NavMeshBuildSettings settings = GridSettings();
        settings.agentTypeID = agentTypeID;
        data->SetNavMeshBuildSettings(settings);
        for (int x : tileXs)
        {
            data->GetNavMeshTiles().emplace_back();
            SetTileBytes(data->GetNavMeshTiles().back(), GridBlob(x, 0, agentTypeID));
        }
        const int32_t surface = manager->AddNavMeshDataTransformed(data, position, rotation);
        EXPECT_NE(surface, 0);
        if (surface != 0)
            m_Surfaces.push_back(surface);
        return surface;
    }

    // Tiles of the given shapes (12 cells of 0.5 each) as one data instance at the origin.
    int32_t AddShapes(const std::vector<GridTileShape>& shapes)
    {
        NavMeshData* data = assets.Make();
        for (const GridTileShape& shape : shapes)
        {
            data->GetNavMeshTiles().emplace_back();
            SetTileBytes(data->GetNavMeshTiles().back(), WriteTileBlob(MakeGridTile(shape)));
        }
        const int32_t surface = manager->AddNavMeshData(data);
        EXPECT_NE(surface, 0);
        if (surface != 0)
            m_Surfaces.push_back(surface);
        return surface;
    }

    // An active game object with a Transform at the world position, under the parent when one
    // is given (its subtree then goes with the parent), that then receives an enabled agent: the
    // agent is placed where the transform stands.
    NavMeshAgent& MakeAgent(const Vector3f& position, Transform* parent = nullptr)
    {
        GameObject* gameObject = CreateGameObject("Agent", "Transform", nullptr);
        Transform& transform = *gameObject->QueryTransform();
        if (parent != nullptr)
            transform.SetParent(parent, kSetParentKeepLocalPose);
        else
            m_Made.push_back(gameObject);
        transform.SetPosition(position);
        return *static_cast<NavMeshAgent*>(AddComponent(*gameObject, NavMeshAgent::GetStaticTypeRecord()));
    }
    // The same disabled: its settings are made before it is placed.
    NavMeshAgent& MakeDisabledAgent(const Vector3f& position, Transform* parent = nullptr)
    {
        GameObject* gameObject = CreateGameObject("Agent", "Transform", nullptr);
        Transform& transform = *gameObject->QueryTransform();
        if (parent != nullptr)
            transform.SetParent(parent, kSetParentKeepLocalPose);
        else
            m_Made.push_back(gameObject);
        transform.SetPosition(position);
        NavMeshAgent* agent = AddAgentComponent(*gameObject);
        agent->SetEnabled(false);
        return *agent;
    }
    // A plain game object (a parent).
    Transform& MakeObject(const Vector3f& position)
    {
        GameObject* gameObject = CreateGameObject("Object", "Transform", nullptr);
        m_Made.push_back(gameObject);
        Transform& transform = *gameObject->QueryTransform();
        transform.SetPosition(position);
        return transform;
    }
    // Destroys one the test made before the world goes (a root takes its children along).
    void Destroy(GameObject* gameObject)
    {
        std::erase(m_Made, gameObject);
        DestroyObjectImmediate(gameObject);
    }
    void RemoveData(int32_t surface)
    {
        std::erase(m_Surfaces, surface);
        manager->RemoveNavMeshData(surface);
    }

    static Transform& T(NavMeshAgent& agent) { return *agent.GetGameObject().QueryTransform(); }
    CrowdSimulation& Crowd() { return *manager->m_Crowd; }
    const CrowdAgent* CrowdOf(NavMeshAgent& agent) { return manager->m_Crowd->GetAgent(agent.GetAgentHandle()); }

    // One navigation frame step as the manager runs it, through the installed component record.
    void Step(float deltaTime)
    {
        const NavigationComponentCalls* calls = GetNavigationComponentCalls();
        ASSERT_NE(calls, nullptr);
        ASSERT_NE(calls->HandOverAgentTransforms, nullptr);
        ASSERT_NE(calls->WriteBackAgentTransforms, nullptr);
        calls->HandOverAgentTransforms();
        manager->m_Crowd->Update(deltaTime);
        calls->WriteBackAgentTransforms(deltaTime);
    }

    // Added while the game object is inactive, then disabled, so it never enters the manager.
    static NavMeshAgent* AddAgentComponent(GameObject& gameObject)
    {
        gameObject.SetActive(false);
        auto* agent = static_cast<NavMeshAgent*>(AddComponent(gameObject, NavMeshAgent::GetStaticTypeRecord()));
        if (agent != nullptr)
            agent->SetEnabled(false);
        gameObject.SetActive(true);
        return agent;
    }

    NavigationManager* manager = nullptr;
    DataAssets assets;

private:
    std::vector<GameObject*> m_Made;
    std::vector<int32_t> m_Surfaces;
};
} // namespace morix::test
