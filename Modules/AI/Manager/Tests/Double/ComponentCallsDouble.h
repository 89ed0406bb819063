#pragma once
// Components as the manager sees them: opaque pointers into a small pool of records, and one
// NavigationComponentCalls record that writes every call into a log ("create agent 1",
// "update link 0", ...). A link update can rebuild its link in the mesh under a new reference,
// as a component whose ends moved does. Installed while it lives.

#include <string>
#include <vector>

#include "Foundation/Strings/Formatting.h"
#include "Modules/AI/Manager/NavigationComponentCalls.h"
#include "Modules/AI/Manager/NavigationManager.h"
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"

namespace morix::test
{
struct AgentRecord
{
    int number = 0;
    int32_t managerIndex = -1;
    PolygonRef currentLink = 0;
    int32_t obstacleGameObject = 0; // the game object's ID when it also has a registered obstacle
};
struct ObstacleRecord
{
    int number = 0;
    int32_t managerIndex = -1;
    int32_t agentGameObject = 0;
    NavMeshObstacleReadout readout; // what the obstacle pass reads of it
    uint32_t carveVersion = 0;      // what the carving scheduler reads of it
    CarveShape carveShape;
};
struct LinkRecord
{
    int number = 0;
    int32_t managerIndex = -1;
    int32_t instanceID = 0;
    PolygonRef linkRef = 0;
    bool rebuildOnUpdate = false;
};

class ComponentCallsDouble
{
public:
    ComponentCallsDouble()
    {
        s_Current = this;
        m_Calls.CreateCrowdAgent = [](NavMeshAgent* a) { Log(FormatString("create agent %d", Agent(a).number).c_str()); };
        m_Calls.DestroyCrowdAgent = [](NavMeshAgent* a) { Log(FormatString("destroy agent %d", Agent(a).number).c_str()); };
        m_Calls.GetCurrentOffMeshLink = [](NavMeshAgent* a) {
            Log(FormatString("current link of agent %d", Agent(a).number).c_str());
            return Agent(a).currentLink;
        };
        m_Calls.SetCurrentOffMeshLink = [](NavMeshAgent* a, PolygonRef link) {
            Log(FormatString("agent %d follows link %llu", Agent(a).number, static_cast<unsigned long long>(link)).c_str());
            Agent(a).currentLink = link;
        };
        m_Calls.GameObjectWithRegisteredObstacle = [](NavMeshAgent* a) { return Agent(a).obstacleGameObject; };
        m_Calls.GameObjectWithRegisteredAgent = [](NavMeshObstacle* o) { return Obstacle(o).agentGameObject; };
        m_Calls.HandOverAgentTransforms = [] { Log("hand over transforms"); };
        m_Calls.WriteBackAgentTransforms = [](float deltaTime) { Log(FormatString("write back transforms %g", deltaTime).c_str()); };
        m_Calls.OnNavMeshChanged = [](OffMeshLink* l) { Log(FormatString("link %d mesh changed", Link(l).number).c_str()); };
        m_Calls.ClearLink = [](OffMeshLink* l) { Log(FormatString("clear link %d", Link(l).number).c_str()); };
        m_Calls.UpdateLink = [](OffMeshLink* l) {
            Log(FormatString("update link %d", Link(l).number).c_str());
            LinkRecord& link = Link(l);
            NavigationManager* manager = s_Current->manager;
            if (link.rebuildOnUpdate && manager != nullptr && manager->m_NavMesh != nullptr)
                link.linkRef = s_Current->AddMeshLink(link.instanceID, link.linkRef);
        };
        m_Calls.LinkRefOfInstance = [](int32_t instanceID) {
            for (LinkRecord& link : s_Current->links)
                if (link.instanceID == instanceID)
                    return link.linkRef;
            return PolygonRef(0);
        };
        m_Calls.UpdateCarveState = [](NavMeshObstacle* o) { Log(FormatString("carve state of obstacle %d", Obstacle(o).number).c_str()); };
        m_Calls.ReadObstacle = [](NavMeshObstacle* o, NavMeshObstacleReadout& out) { out = Obstacle(o).readout; };
        m_Calls.GetCarveVersion = [](NavMeshObstacle* o) { return Obstacle(o).carveVersion; };
        m_Calls.GetCarveShape = [](NavMeshObstacle* o, CarveShape& out) { out = Obstacle(o).carveShape; };
        m_Calls.UpdateBuildOperations = [] { Log("build operations"); };
        m_Previous = GetNavigationComponentCalls();
        SetNavigationComponentCalls(&m_Calls);
        for (int i = 0; i < 8; ++i)
        {
            agents[i].number = i;
            obstacles[i].number = i;
            links[i].number = i;
        }
    }
    ~ComponentCallsDouble()
    {
        // The module's own record comes back for the tests that follow.
        SetNavigationComponentCalls(m_Previous);
        s_Current = nullptr;
    }
    ComponentCallsDouble(const ComponentCallsDouble&) = delete;
    ComponentCallsDouble& operator=(const ComponentCallsDouble&) = delete;

    NavMeshAgent* AgentPointer(int i) { return reinterpret_cast<NavMeshAgent*>(&agents[i]); }
    NavMeshObstacle* ObstaclePointer(int i) { return reinterpret_cast<NavMeshObstacle*>(&obstacles[i]); }
    OffMeshLink* LinkPointer(int i) { return reinterpret_cast<OffMeshLink*>(&links[i]); }

    // An off-mesh connection of the manager's mesh carrying the link's instance ID as user ID,
    // in place of the one it had.
    PolygonRef AddMeshLink(int32_t instanceID, PolygonRef previous = 0)
    {
        NavMesh& mesh = *manager->m_NavMesh;
        if (previous != 0)
            mesh.RemoveOffMeshLink(previous);
        OffMeshLinkParams params{};
        params.start = Vector3f(0, 0, 0);
        params.end = Vector3f(float(instanceID), 0, 1);
        params.width = 0.0f;
        params.up = Vector3f(0, 1, 0);
        params.bidirectional = 1;
        params.flags = 0xFFFFFFFFu;
        params.userId = uint32_t(instanceID);
        return mesh.AddOffMeshLink(params, 0.5f, 0.4f);
    }

    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> taken;
        taken.swap(log);
        return taken;
    }

    AgentRecord agents[8];
    ObstacleRecord obstacles[8];
    LinkRecord links[8];
    std::vector<std::string> log;
    NavigationManager* manager = nullptr;

private:
    static void Log(const char* line) { s_Current->log.push_back(line); }
    static AgentRecord& Agent(NavMeshAgent* a) { return *reinterpret_cast<AgentRecord*>(a); }
    static ObstacleRecord& Obstacle(NavMeshObstacle* o) { return *reinterpret_cast<ObstacleRecord*>(o); }
    static LinkRecord& Link(OffMeshLink* l) { return *reinterpret_cast<LinkRecord*>(l); }

    NavigationComponentCalls m_Calls;
    const NavigationComponentCalls* m_Previous = nullptr;
    static inline ComponentCallsDouble* s_Current = nullptr;
};
} // namespace morix::test
