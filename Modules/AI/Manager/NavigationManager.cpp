/*
 * Owns the run-time navigation state and steps it through two frame callbacks. NavigationUpdate
 * applies finished carving to the mesh, updates links and moves the crowd;
 * NavigationObstacleUpdate reads the obstacles and plans the carving that the next navigation
 * update applies. Components enter and leave the lists through Append and RemoveEntry, which keep
 * each caller's index cell equal to its place. Work on the components themselves goes out through
 * the function table behind Calls(), whose entries are tested before use. Registering an obstacle
 * or a link creates the mesh on demand, and unregistering one may drop it again.
 */
#include "Modules/AI/Manager/NavigationManager.h"

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Modules/AI/Crowd/CrowdSimulation.h"
#include "Modules/AI/Data/NavMeshData.h"
#include "Modules/AI/HeightQuery/HeightMeshQuery.h"
#include "Modules/AI/Manager/AIManagedCache.h"
#include "Modules/AI/Manager/NavMeshCarving.h"
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"

namespace morix
{
namespace
{
UpCallSlot<const NavigationComponentCalls*> s_ComponentCalls;
// Null before CreateNavigationManager and from DestroyNavigationManager on; the free functions and
// the data callbacks test it before each use.
NavigationManager* s_Manager = nullptr;
#if MORIX_TEST_FAULTS
NavMeshCreationStep s_FailingStep = kNavMeshCreateNone;
#endif

// Without MORIX_TEST_FAULTS this is constantly false, so the creation chain depends on the real
// results alone.
bool StepFails(int step)
{
#if MORIX_TEST_FAULTS
    return s_FailingStep == step;
#else
    (void)step;
    return false;
#endif
}

// Falls back to an empty table when none is installed, so callers test only the entry they need
// and never the table itself.
const NavigationComponentCalls& Calls()
{
    static const NavigationComponentCalls kNone{};
    const NavigationComponentCalls* calls = s_ComponentCalls.Get();
    return calls != nullptr ? *calls : kNone;
}

// Both functions are required because destruction reads a slot before clearing it; an interface
// with only one of them counts as absent.
const ModuleFrameSlots* FrameSlots()
{
    const ModuleFrameSlots* frame = GetFrameSlotsInterface();
    return frame != nullptr && frame->SetFrameCallback != nullptr && frame->GetFrameCallback != nullptr ? frame : nullptr;
}

// A data asset that goes takes its instances and scene entries with it; one whose tile array
// changes first lets the carving jobs that read its blobs finish.
const NavMeshDataCalls kDataCalls{[](const NavMeshData& data) {
                                      // Data may be destroyed before the manager exists or after
                                      // it has gone; there are then no instances to remove.
                                      if (s_Manager != nullptr)
                                          s_Manager->RemoveDataInstancesOf(&data);
                                  },
                                  [] {
                                      if (s_Manager != nullptr && s_Manager->m_Carving != nullptr)
                                          s_Manager->m_Carving->ApplyCarving();
                                  }};

// Registered already, or a cell that names no entry of the list.
bool HoldsPlace(int32_t index, size_t count) { return index >= 0 && size_t(index) < count; }
} // namespace

// The slot holds a pointer, so the table must stay alive for as long as it is installed.
void SetNavigationComponentCalls(const NavigationComponentCalls* calls) { s_ComponentCalls.Set(calls); }
const NavigationComponentCalls* GetNavigationComponentCalls() { return s_ComponentCalls.Get(); }

#if MORIX_TEST_FAULTS
void SetNavMeshCreationFailureForTests(NavMeshCreationStep step) { s_FailingStep = step; }
#endif

NavigationManager::NavigationManager() = default;

NavigationManager::~NavigationManager()
{
    // Goes first because it still uses both the carving scheduler and the crowd, which are freed
    // below.
    CleanupNavMesh();
    if (m_Crowd != nullptr)
        MORIX_DELETE(m_Crowd, kMemAI);
    m_Crowd = nullptr;
    // Its destruction waits for the jobs, which read the manager.
    if (m_Carving != nullptr)
        MORIX_DELETE(m_Carving, kMemAI);
    m_Carving = nullptr;
}

void NavigationManager::CreateNavMesh()
{
    // Makes a repeated call replace the mesh objects instead of leaking them. It also resets the
    // two crowd settings, so InitializeCrowd hands on the defaults.
    CleanupNavMesh();
    const char* failure = nullptr;
    // The first condition that holds ends the chain, so a step runs only when those before it
    // succeeded. A forced failure is tested ahead of the allocation, and that step then makes
    // nothing. If SetupChecked fails, m_Query is already set and the clean-up below frees it.
    if (StepFails(kNavMeshCreateMesh) || (m_NavMesh = MORIX_NEW(NavMesh, kMemAI, kMemAI)) == nullptr)
        failure = "Out of memory";
    else if (StepFails(kNavMeshCreateQuery) || (m_Query = MORIX_NEW(NavMeshPathQuery, kMemAI, kMemAI)) == nullptr ||
             NavMeshStatusFailed(m_Query->SetupChecked(m_NavMesh, kQueryNodeCount)))
        failure = "Query allocation";
    else if (StepFails(kNavMeshCreateHeightQuery) || (m_HeightQuery = MORIX_NEW(HeightMeshQuery, kMemAI)) == nullptr)
        failure = "Height query allocation";
    else if (StepFails(kNavMeshCreateCrowd) || !InitializeCrowd())
        failure = "Crowd initialization";
    else if (m_Carving == nullptr)
        m_Carving = MORIX_NEW(NavMeshCarving, kMemAI, this);
    if (failure != nullptr)
    {
        MORIX_LOG_ERROR("Creating NavMesh failed: '%s'", failure);
        // Frees whatever the earlier steps made, which keeps the three mesh pointers all present
        // or all null.
        CleanupNavMesh();
    }
}

bool NavigationManager::InitializeCrowd()
{
    // A crowd from an earlier mesh is reused: it needs only the settings and new queries set at
    // the end.
    if (m_Crowd == nullptr)
    {
        m_Crowd = MORIX_NEW(CrowdSimulation, kMemAI);
        if (m_Crowd == nullptr)
            return false;
        if (!m_Crowd->Init(4))
        {
            // A crowd whose Init failed must not stay, because the next call would take the
            // non-null pointer for a finished crowd and skip Init.
            MORIX_DELETE(m_Crowd, kMemAI);
            m_Crowd = nullptr;
            return false;
        }
        // Presets 1 to 4: preset 0 with fewer samples, rings or refinement steps.
        static constexpr uint8_t kPresetIntegers[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
        for (int i = 0; i < 4; ++i)
        {
            // Each round starts from a fresh copy of preset 0, so fields not set here keep its
            // values. For i = 2, preset 3 gets 7 divisions, 2 rings and depth 3.
            AvoidancePreset preset = m_Crowd->GetAvoidancePreset(0);
            preset.sampleDivisions = kPresetIntegers[i][0];
            preset.sampleRings = kPresetIntegers[i][1];
            preset.refinementDepth = kPresetIntegers[i][2];
            m_Crowd->SetAvoidancePreset(i + 1, preset);
        }
    }
    m_Crowd->avoidancePredictionTime = m_AvoidancePredictionTime;
    m_Crowd->pathfindingIterationsPerFrame = m_PathfindingIterationsPerFrame;
    // On false the crowd itself is kept; CreateNavMesh then cleans up, which releases its queries,
    // and a later call tries again with the same crowd.
    return m_Crowd->InitQueries(m_NavMesh, m_HeightQuery, kQueryNodeCount);
}

void NavigationManager::CleanupNavMesh()
{
    // Jobs may still read the instances that go here (their tiles go with the mesh).
    if (!m_DataInstances.empty())
        ApplyCarving();
    // Components are told while the mesh and the crowd's queries still exist. The loops hold
    // iterators into the lists, so these callbacks must not register or unregister anything. The
    // lists themselves stay filled: registration outlives the mesh.
    const NavigationComponentCalls& calls = Calls();
    if (calls.DestroyCrowdAgent != nullptr)
        for (const AgentEntry& entry : m_Agents)
            calls.DestroyCrowdAgent(entry.agent);
    if (calls.ClearLink != nullptr)
        for (const LinkEntry& entry : m_OffMeshLinks)
            calls.ClearLink(entry.link);
    // The crowd stays, but its queries name the mesh that goes now: it answers as meshless until
    // the next InitializeCrowd.
    if (m_Crowd != nullptr)
        m_Crowd->ReleaseQueries();
    // A failed step leaves the later objects unmade; each is freed whether or not it was.
    if (m_Query != nullptr)
        MORIX_DELETE(m_Query, kMemAI);
    if (m_NavMesh != nullptr)
        MORIX_DELETE(m_NavMesh, kMemAI);
    if (m_HeightQuery != nullptr)
        MORIX_DELETE(m_HeightQuery, kMemAI);
    // The nulls make HasNavMesh answer false and let this method run again without freeing twice,
    // as it does when DestroyNavigationManager is followed by the destructor.
    m_Query = nullptr;
    m_NavMesh = nullptr;
    m_HeightQuery = nullptr;
    m_DataInstances.clear();
    // Changed settings last only as long as the mesh; after a clean-up both are back at their
    // defaults.
    m_PathfindingIterationsPerFrame = kDefaultPathfindingIterationsPerFrame;
    m_AvoidancePredictionTime = kDefaultAvoidancePredictionTime;
}

void NavigationManager::CleanupNavMeshIfUnused()
{
    // Agents and obstacles are left out on purpose of the test: dropping the last data or link
    // drops the mesh even while they are registered.
    if (!m_DataInstances.empty() || !m_OffMeshLinks.empty())
        return;
    // Connections can exist in the mesh without a registered link component, so an empty component
    // list is not enough to let it go.
    if (m_NavMesh != nullptr && m_NavMesh->HasOffMeshConnections())
        return;
    CleanupNavMesh();
}

void NavigationManager::Update()
{
    CallNavMeshPreUpdate();
    const NavigationComponentCalls& calls = Calls();
    if (m_NavMesh != nullptr)
    {
        // The tiles cut from the previous frame's obstacles enter the mesh before anyone walks it.
        ApplyCarving();
        // The agents crossing a component's link, noted before the links update: an update may
        // rebuild the link under a new reference, which the agent then follows.
        struct Crossing
        {
            size_t agent;
            uint32_t userID;
        };
        // Holds places rather than entry pointers, since a link update may change the agent list
        // and move its entries.
        dynamic_array<Crossing> crossings(kMemTempAlloc);
        if (calls.GetCurrentOffMeshLink != nullptr)
            for (size_t i = 0; i < m_Agents.size(); ++i)
            {
                uint32_t userID = 0;
                const PolygonRef link = calls.GetCurrentOffMeshLink(m_Agents[i].agent);
                // A user ID of 0 means no component stands behind the link, so there is no new
                // reference to look up later.
                if (link != 0 && NavMeshStatusSucceeded(m_NavMesh->GetOffMeshLinkUserId(link, userID)) && userID != 0)
                    crossings.push_back({i, userID});
            }
        // The size is read again on every round, which tolerates links that register or unregister
        // during an update.
        if (calls.UpdateLink != nullptr)
            for (size_t i = 0; i < m_OffMeshLinks.size(); ++i)
                calls.UpdateLink(m_OffMeshLinks[i].link);
        if (calls.LinkRefOfInstance != nullptr && calls.SetCurrentOffMeshLink != nullptr)
            for (const Crossing& crossing : crossings)
            {
                // A link update may also unregister agents: the noted place may be gone.
                const PolygonRef link = calls.LinkRefOfInstance(int32_t(crossing.userID));
                if (link != 0 && crossing.agent < m_Agents.size())
                    calls.SetCurrentOffMeshLink(m_Agents[crossing.agent].agent, link);
            }
        const TimeManager* time = TimeManagerInstance();
        const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
        // With no time manager or a zero time step the crowd stands still, and no transforms are
        // exchanged in either direction.
        if (deltaTime != 0.0f && !m_Agents.empty())
        {
            // The order matters: the crowd takes in the transforms, simulates from them, and only
            // then are its results written back.
            if (calls.HandOverAgentTransforms != nullptr)
                calls.HandOverAgentTransforms();
            if (m_Crowd != nullptr)
                m_Crowd->Update(deltaTime);
            if (calls.WriteBackAgentTransforms != nullptr)
                calls.WriteBackAgentTransforms(deltaTime);
        }
    }
    // Stands outside the mesh test, so build operations advance even when there is no mesh.
    if (calls.UpdateBuildOperations != nullptr)
        calls.UpdateBuildOperations();
}

void NavigationManager::UpdateObstacles()
{
    const NavigationComponentCalls& calls = Calls();
    if (calls.UpdateCarveState == nullptr)
        return;
    // Index loop: a carve-state update may register or remove components.
    for (size_t i = 0; i < m_Obstacles.size(); ++i)
    {
        calls.UpdateCarveState(m_Obstacles[i].obstacle);
        // The update above may have shortened the list, so the place is checked again before it is
        // read.
        if (calls.ReadObstacle == nullptr || i >= m_Obstacles.size())
            continue;
        NavMeshObstacleReadout readout;
        calls.ReadObstacle(m_Obstacles[i].obstacle, readout);
        // A standing carving obstacle holds a carving record; any other gives its record back.
        if (m_Carving != nullptr)
        {
            // A reference into the list, valid only while nothing is added or removed; it is taken
            // after the carve-state update for that reason.
            int32_t& carveHandle = m_Obstacles[i].carveHandle;
            // A carving obstacle with moving 0 gets a carving record here and no crowd obstacle
            // below; with moving 1 it gives up the record and is avoided by the crowd instead.
            if (readout.carve && readout.moving == 0)
            {
                if (carveHandle == -1)
                    carveHandle = m_Carving->AddObstacle(m_Obstacles[i].obstacle);
            }
            else if (carveHandle != -1)
                m_Carving->RemoveObstacle(carveHandle);
        }
        if (m_Crowd == nullptr)
            continue;
        uint64_t& handle = m_Obstacles[i].crowdHandle;
        // A carving obstacle that stands still is cut into the mesh instead of avoided.
        if (readout.carve && readout.moving != 1)
        {
            if (handle != 0)
                m_Crowd->RemoveObstacle(handle);
            // Zero marks that no crowd obstacle is held, so one is added afresh if this obstacle
            // starts to move.
            handle = 0;
            continue;
        }
        if (handle == 0)
            handle = m_Crowd->AddObstacle();
        const Vector3f* axes = readout.worldAxes;
        // Motion and shape are sent on every pass, so a kept crowd obstacle follows changes of
        // position, velocity and size. Any shape other than a box is treated as a capsule.
        m_Crowd->SetObstacleMotion(handle, readout.worldCentre, readout.velocity);
        if (readout.shape == kObstacleShapeBox)
            m_Crowd->SetObstacleBox(handle, readout.worldExtents, axes[0], axes[1], axes[2]);
        else
            m_Crowd->SetObstacleCapsule(handle, readout.worldExtents, axes[0], axes[1], axes[2]);
    }
}

template<class Entry, class Component>
bool NavigationManager::Append(dynamic_array<Entry>& list, Component* component, int32_t& index)
{
    // A list that cannot grow stores nothing: the component stays unregistered rather than
    // holding a place a later registration takes.
    const size_t place = list.size();
    // The entry keeps the address of the caller's cell, which must stay valid until removal
    // because RemoveEntry writes through it when another entry leaves.
    list.emplace_back(component, &index);
    if (list.size() == place)
        return false;
    // Written only after the entry is known to be stored, so a failed registration leaves the cell
    // at -1 and can be tried again.
    index = int32_t(place);
    return true;
}

template<class Entry>
void NavigationManager::RemoveEntry(dynamic_array<Entry>& list, int32_t& index)
{
    // The index must name an entry, which callers check with HoldsPlace; on an empty list the
    // subtraction below would wrap around.
    const size_t place = size_t(index);
    const size_t last = list.size() - 1;
    if (place != last)
    {
        // Constant-time removal that does not keep the order. Removing place 0 of A, B, C copies C
        // to place 0 and sets C's cell from 2 to 0, leaving C, B.
        list[place] = list[last];
        *list[place].index = index;
    }
    list.pop_back();
    // Comes last because index is the component's own cell and its old value is still needed for
    // the moved entry.
    index = -1;
}

void NavigationManager::RegisterAgent(NavMeshAgent* agent, int32_t& index)
{
    if (index != -1)
        return;
    // An agent does not create the mesh, unlike an obstacle or a link.
    if (!Append(m_Agents, agent, index))
        return;
    const NavigationComponentCalls& calls = Calls();
    // Only a warning: the agent stays registered beside the obstacle. RegisterObstacle makes the
    // mirrored check, so the pair is reported whichever component comes second.
    if (calls.GameObjectWithRegisteredObstacle != nullptr)
        if (const int32_t gameObject = calls.GameObjectWithRegisteredObstacle(agent); gameObject != 0)
            PostLogMessage("NavMeshAgent and NavMeshObstacle components are active at the same time. This can lead to errorneous behavior.",
                           0, "", 0, kLogModeWarning, gameObject);
}

void NavigationManager::UnregisterAgent(int32_t& index)
{
    if (HoldsPlace(index, m_Agents.size()))
        RemoveEntry(m_Agents, index);
}

void NavigationManager::RegisterObstacle(NavMeshObstacle* obstacle, int32_t& index)
{
    if (index != -1)
        return;
    // If creation fails the obstacle is still registered, and the next obstacle or link to
    // register tries again.
    if (m_NavMesh == nullptr)
        CreateNavMesh();
    if (!Append(m_Obstacles, obstacle, index))
        return;
    const NavigationComponentCalls& calls = Calls();
    if (calls.GameObjectWithRegisteredAgent != nullptr)
        if (const int32_t gameObject = calls.GameObjectWithRegisteredAgent(obstacle); gameObject != 0)
            PostLogMessage("NavMeshAgent and NavMeshObstacle components are active at the same time. This can lead to errorneous behavior.",
                           0, "", 0, kLogModeWarning, gameObject);
}

void NavigationManager::UnregisterObstacle(int32_t& index)
{
    if (!HoldsPlace(index, m_Obstacles.size()))
        return;
    // Both handles live in the entry, so the carving record and the crowd obstacle must be given
    // back before RemoveEntry overwrites it.
    if (m_Carving != nullptr && m_Obstacles[size_t(index)].carveHandle != -1)
        m_Carving->RemoveObstacle(m_Obstacles[size_t(index)].carveHandle);
    if (m_Crowd != nullptr && m_Obstacles[size_t(index)].crowdHandle != 0)
        m_Crowd->RemoveObstacle(m_Obstacles[size_t(index)].crowdHandle);
    RemoveEntry(m_Obstacles, index);
    CleanupNavMeshIfUnused();
}

void NavigationManager::RegisterOffMeshLink(OffMeshLink* link, int32_t& index)
{
    if (index != -1)
        return;
    if (m_NavMesh == nullptr)
        CreateNavMesh();
    if (!Append(m_OffMeshLinks, link, index))
        return;
}

void NavigationManager::UnregisterOffMeshLink(int32_t& index)
{
    if (!HoldsPlace(index, m_OffMeshLinks.size()))
        return;
    RemoveEntry(m_OffMeshLinks, index);
    // Follows the removal, since the link would otherwise still count as a user of the mesh.
    CleanupNavMeshIfUnused();
}

void NavigationManager::NotifyNavMeshChanged()
{
    const NavigationComponentCalls& calls = Calls();
    if (calls.CreateCrowdAgent != nullptr)
        for (size_t i = 0; i < m_Agents.size(); ++i)
            calls.CreateCrowdAgent(m_Agents[i].agent);
    if (calls.OnNavMeshChanged != nullptr)
        for (size_t i = 0; i < m_OffMeshLinks.size(); ++i)
            calls.OnNavMeshChanged(m_OffMeshLinks[i].link);
}

void NavigationManager::SetAreaCost(int area, float cost)
{
    // The cost is not stored here; without a crowd the call has no effect.
    if (m_Crowd != nullptr)
        m_Crowd->SetAreaCostForAllAgents(area, cost);
}

void CreateNavigationManager()
{
    if (s_Manager != nullptr)
        return;
    s_Manager = MORIX_NEW(NavigationManager, kMemAI);
    // From here on, data assets that are destroyed or change their tiles reach this manager.
    SetNavMeshDataCalls(&kDataCalls);
    if (const ModuleFrameSlots* frame = FrameSlots())
    {
        frame->SetFrameCallback(kPlayerLoopNavMeshFrameUpdate, &NavigationUpdate);
        frame->SetFrameCallback(kPlayerLoopNavMeshCarvingFrameUpdate, &NavigationObstacleUpdate);
    }
}

void DestroyNavigationManager()
{
    if (const ModuleFrameSlots* frame = FrameSlots())
    {
        // A slot is cleared only while it still holds this module's function, so a callback
        // installed by someone else survives.
        if (frame->GetFrameCallback(kPlayerLoopNavMeshFrameUpdate) == &NavigationUpdate)
            frame->SetFrameCallback(kPlayerLoopNavMeshFrameUpdate, nullptr);
        if (frame->GetFrameCallback(kPlayerLoopNavMeshCarvingFrameUpdate) == &NavigationObstacleUpdate)
            frame->SetFrameCallback(kPlayerLoopNavMeshCarvingFrameUpdate, nullptr);
    }
    if (GetNavMeshDataCalls() == &kDataCalls)
        SetNavMeshDataCalls(nullptr);
    if (s_Manager == nullptr)
        return;
    // The components are told while the manager still answers; registered ones stay
    // registered, and their later removal finds no manager and does nothing.
    s_Manager->CleanupNavMesh();
    NavigationManager* manager = s_Manager;
    // Cleared before the deletion, so lookups during the destructor find no manager. The
    // destructor runs CleanupNavMesh again, so callbacks for components still registered are
    // called a second time.
    s_Manager = nullptr;
    MORIX_DELETE(manager, kMemAI);
}

NavigationManager* GetNavigationManager() { return s_Manager; }

void NavigationUpdate()
{
    if (s_Manager != nullptr)
        s_Manager->Update();
}

void NavigationObstacleUpdate()
{
    if (s_Manager == nullptr)
        return;
    // Only the obstacle pass depends on the list; the carving calls below run even when it is
    // empty.
    if (!s_Manager->GetObstacles().empty())
        s_Manager->UpdateObstacles();
    // The jobs planned here run on the workers until the next navigation update applies them.
    if (s_Manager->m_Carving != nullptr)
    {
        s_Manager->m_Carving->UpdateCarving();
        s_Manager->m_Carving->ScheduleCarving();
    }
}
} // namespace morix
