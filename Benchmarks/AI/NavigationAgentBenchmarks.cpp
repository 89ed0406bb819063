// The agents' write-back beside a plain loop: UpdateNavMeshAgentTransforms for 1,000 agents on
// separate root objects (position and turn, no surface alignment; on the calling thread, as one
// worker), beside a loop that does the same position and turn math from the same crowd agents
// straight into the same hierarchy arrays, without the sort, the groups or the queueing.
// SamplePathPosition along an agent's corners (a route that bends at every one of the four
// corners the agent keeps), beside the same raycasts from corner to corner called alone.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformHierarchy.h"
#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Crowd/CrowdSimulation.h"
#include "Modules/AI/Data/NavMeshData.h"
#include "Modules/AI/Manager/NavigationManager.h"
#include "Modules/AI/NavMesh/Tests/Support/TileBlobBuilder.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Times two agent operations against hand-written loops that do the same work more directly:
// writing crowd agents back to their transforms, and sampling along an agent's path. Each
// benchmark builds its own scene through AgentField or RouteAgent, which register navigation data
// with the manager, create agents on it and take it all down in their destructors. Without a
// manager both leave their pointers null, and the benchmarks check for that and skip with an
// error. No timed loop here updates the crowd; setup is where velocities and corners are prepared.
constexpr int kAgentCount = 1000;

// Navigation data of grid tiles (12-cell tiles of 0.5 m cells), one per shape.
NavMeshData* MakeGridTileData(const std::vector<test::GridTileShape>& shapes)
{
    // Created here and left to the caller, who deletes it after removing its surface from the
    // manager.
    auto* data =
        static_cast<NavMeshData*>(ProduceObject(nullptr, NavMeshData::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    NavMeshBuildSettings settings;
    settings.tileSize = 12;
    settings.cellSize = 0.5f;
    data->SetNavMeshBuildSettings(settings);
    for (const test::GridTileShape& shape : shapes)
    {
        const std::vector<uint8_t> blob = test::WriteTileBlob(test::MakeGridTile(shape));
        data->GetNavMeshTiles().emplace_back();
        // The blob is a local, so its bytes are copied into the tile that the data keeps.
        data->GetNavMeshTiles().back().m_MeshData.assign(blob.data(), blob.data() + blob.size());
    }
    return data;
}

struct AgentField
{
    AgentField()
    {
        manager = GetNavigationManager();
        if (manager == nullptr)
            return;
        std::vector<test::GridTileShape> shapes(4);
        for (int x = 0; x < 4; ++x)
            shapes[size_t(x)].tileX = x;
        // Four tiles of 6 m side by side along x make a strip 24 m by 6 m.
        data = MakeGridTileData(shapes);
        // Registered before the agents are created, so there is a surface under them when they are
        // added.
        surface = manager->AddNavMeshData(data);
        for (int i = 0; i < kAgentCount; ++i)
        {
            GameObject* gameObject = CreateGameObject("Agent", "Transform", nullptr);
            // Rows of 50 along x and 20 rows along z stay inside the strip: the last agent stands
            // at x = 0.2 + 49 * 0.47 = 23.23 and z = 0.2 + 19 * 0.28 = 5.52.
            gameObject->QueryTransform()->SetPosition(Vector3f(0.2f + float(i % 50) * 0.47f, 0.0f, 0.2f + float(i / 50) * 0.28f));
            auto* agent = static_cast<NavMeshAgent*>(AddComponent(*gameObject, NavMeshAgent::GetStaticTypeRecord()));
            // Turns off the surface alignment, which the plain loop does not do either.
            agent->SetUpdateUpAxis(false);
            agents.push_back(agent);
            // A velocity of length 1 whose direction varies by agent: its squared length is well
            // above the 0.001 at which the plain loop skips the turn. An agent with no crowd entry
            // is passed over.
            if (CrowdAgent* crowdAgent = manager->m_Crowd->GetAgent(agent->GetAgentHandle()))
                crowdAgent->velocity = Vector3f(std::sin(float(i)), 0.0f, std::cos(float(i)));
        }
    }
    ~AgentField()
    {
        // The agents go first, then the surface they stood on, and last the data that surface was
        // made from.
        for (NavMeshAgent* agent : agents)
            DestroyObjectImmediate(&agent->GetGameObject());
        if (manager != nullptr)
            manager->RemoveNavMeshData(surface);
        if (data != nullptr)
            Object::Delete(data);
    }

    NavigationManager* manager = nullptr;
    NavMeshData* data = nullptr;
    int32_t surface = 0;
    std::vector<NavMeshAgent*> agents;
};

void NavigationAgentWriteBackMorix(benchmark::State& state)
{
    AgentField field;
    if (field.manager == nullptr)
    {
        state.SkipWithError("no navigation manager");
        return;
    }
    // The switch is not tied to this function, so it is put back to false after the loop. The
    // early return above comes before it is set.
    SetNavMeshAgentJobsRunHere(true);
    // One iteration writes back all 1,000 agents with a step of 0.02, the same step the plain loop
    // multiplies by.
    for (auto _ : state)
        UpdateNavMeshAgentTransforms(field.agents.data(), int32_t(field.agents.size()), 0.02f);
    SetNavMeshAgentJobsRunHere(false);
}

// The same position and turn rules for roots, from the same crowd agents into the same arrays.
void NavigationAgentWriteBackPeer(benchmark::State& state)
{
    AgentField field;
    if (field.manager == nullptr)
    {
        state.SkipWithError("no navigation manager");
        return;
    }
    const CrowdSimulation& crowd = *field.manager->m_Crowd;
    // Gathered outside the loop. The handles hold as long as the hierarchies keep their structure,
    // and the loop writes only positions and rotations.
    std::vector<TransformHierarchyHandle> handles;
    for (NavMeshAgent* agent : field.agents)
        handles.push_back(agent->GetGameObject().QueryTransform()->GetHierarchyHandle());
    // A turn of 120 degrees a second in radians: 120 / 360 * 2 * 3.1415927 = 2.094, or about 0.042
    // per step of 0.02.
    const float limit = 120.0f / 360.0f * 2.0f * 3.1415927f;
    for (auto _ : state)
        for (size_t i = 0; i < handles.size(); ++i)
        {
            TransformHierarchy& h = *handles[i].hierarchy;
            const int32_t e = int32_t(handles[i].index);
            const CrowdAgent* agent = crowd.GetAgent(field.agents[i]->GetAgentHandle());
            // The crowd's position goes in as the local one, which fits only because the agents
            // are root objects.
            h.SetLocalPosition(e, agent->position);
            const Quaternionf q = h.GetWorldRotation(e);
            // Undoing the agent's rotation puts the velocity in its own space, where +z is ahead,
            // so the angle found below is the turn still to make.
            const Vector3f v = RotateVectorByQuat(Conjugate(q), agent->velocity);
            const float speedSquared = v.x * v.x + v.z * v.z;
            // At almost no speed the velocity gives no usable heading: the position has been
            // written already and the rotation stays as it is.
            if (speedSquared <= 0.001f)
                continue;
            const float angle = std::atan2(v.x, v.z);
            // The rate grows with speed and remaining angle, is capped by the limit, and the step
            // cannot pass the angle itself. At speed 1 and angle 1 it is min(2 * 1, 2.094) * 0.02
            // = 0.04; at angle 2 the cap applies and gives 0.042.
            float step = std::min(std::min((std::sqrt(speedSquared) + 1.0f) * std::fabs(angle), limit) * 0.02f, std::fabs(angle));
            step = angle < 0.0f ? -step : step;
            // A rotation about y takes the sine and cosine of half the angle. It multiplies on the
            // right because the turn was measured in the agent's own space.
            h.SetLocalRotation(e, q * Quaternionf(0.0f, std::sin(step * 0.5f), 0.0f, std::cos(step * 0.5f)));
        }
}
// Two tiles of 4 x 4 quads keeping one bending route: up the first column, along the last row,
// down the last column of tile 0, then along the first row of tile 1.
struct RouteAgent
{
    RouteAgent()
    {
        manager = GetNavigationManager();
        if (manager == nullptr)
            return;
        std::vector<test::GridTileShape> shapes(2);
        for (int t = 0; t < 2; ++t)
        {
            test::GridTileShape& shape = shapes[size_t(t)];
            shape.tileX = t;
            shape.divisions = 4;
            // Here i counts columns along x, j counts rows along z, and quad (i, j) is bit i * 4 +
            // j. Tile 0 loses the quads with i of 1 or 2 and j of 0 to 2, which are bits 4 to 6
            // and 8 to 10; tile 1 keeps only the four with j = 0.
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    if (t == 0 ? !(i == 0 || j == 3 || i == 3) : j != 0)
                        shape.holes |= uint64_t(1) << (i * 4 + j);
        }
        data = MakeGridTileData(shapes);
        surface = manager->AddNavMeshData(data);
        GameObject* gameObject = CreateGameObject("Agent", "Transform", nullptr);
        // The centre of quad (0, 0) of tile 0: 6 m over 4 quads makes each 1.5 m wide.
        gameObject->QueryTransform()->SetPosition(Vector3f(0.75f, 0.0f, 0.75f));
        agent = static_cast<NavMeshAgent*>(AddComponent(*gameObject, NavMeshAgent::GetStaticTypeRecord()));
        // x = 10 is 4 m into tile 1, in its third quad. The straight line there crosses the
        // missing quads of tile 0, so the route has to go round them.
        agent->SetDestination(Vector3f(10.0f, 0.0f, 0.75f));
        agent->Stop();
        // The crowd runs twice before the benchmarks ask HasPath; an agent with no path by then
        // makes them skip with an error.
        manager->m_Crowd->Update(0.02f);
        manager->m_Crowd->Update(0.02f);
    }
    ~RouteAgent()
    {
        // Like AgentField, this removes the agent, then the surface, then the data.
        if (agent != nullptr)
            DestroyObjectImmediate(&agent->GetGameObject());
        if (manager != nullptr)
            manager->RemoveNavMeshData(surface);
        if (data != nullptr)
            Object::Delete(data);
    }

    NavigationManager* manager = nullptr;
    NavMeshData* data = nullptr;
    int32_t surface = 0;
    NavMeshAgent* agent = nullptr;
};

void NavigationAgentSamplePathMorix(benchmark::State& state)
{
    RouteAgent route;
    if (route.agent == nullptr || !route.agent->HasPath())
    {
        state.SkipWithError("no agent on a path");
        return;
    }
    NavMeshQueryHit hit{};
    for (auto _ : state)
    {
        // A distance of 1000 is far longer than a route within these 12 m by 6 m of tiles, so it
        // does not cut the sampling short.
        route.agent->SamplePathPosition(-1, 1000.0f, hit);
        benchmark::DoNotOptimize(hit);
    }
    // Reported beside the time, as the number of corners is also the number of rays the plain loop
    // casts per iteration.
    state.counters["corners"] = double(route.manager->m_Crowd->GetAgent(route.agent->GetAgentHandle())->cornerCount);
}

void NavigationAgentSamplePathPeer(benchmark::State& state)
{
    RouteAgent route;
    if (route.agent == nullptr || !route.agent->HasPath())
    {
        state.SkipWithError("no agent on a path");
        return;
    }
    // Refers to the crowd's own record, which the loop can rely on because it adds and removes no
    // agents.
    const CrowdAgent& agent = *route.manager->m_Crowd->GetAgent(route.agent->GetAgentHandle());
    const QueryFilter filter = *route.manager->m_Crowd->GetAgentFilter(route.agent->GetAgentHandle());
    NavMeshQueryHit hit{};
    for (auto _ : state)
    {
        // Each ray starts where the one before was aimed, so together they follow the route from
        // the corridor's position through the corners. The one hit is reused, and what is left
        // after the loop is the last ray's result.
        Vector3f start = agent.corridor.GetPosition();
        for (int i = 0; i < agent.cornerCount; ++i)
        {
            route.manager->Raycast(hit, start, agent.cornerPositions[i], filter);
            start = agent.cornerPositions[i];
        }
        benchmark::DoNotOptimize(hit);
    }
}
} // namespace

BENCHMARK(NavigationAgentSamplePathPeer)->Name("NavigationAgentSamplePath/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(NavigationAgentSamplePathMorix)->Name("NavigationAgentSamplePath/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(NavigationAgentWriteBackPeer)->Name("NavigationAgentWriteBack1000/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(NavigationAgentWriteBackMorix)->Name("NavigationAgentWriteBack1000/Morix")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
