// The obstacles' per-frame motion decision beside a plain loop: UpdateCarveState through the
// manager's component call, in the manager's list order (the first call takes the frame's moved
// transforms for all), for 10,000 obstacles that stand still on separate root objects, beside a
// loop that reads the same transforms' world positions.

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/AI/Components/NavMeshObstacle.h"
#include "Modules/AI/Manager/NavigationManager.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kObstacleCount = 10000;

struct ObstacleField
{
    ObstacleField()
    {
        if (GetNavigationManager() == nullptr)
            return;
        for (int i = 0; i < kObstacleCount; ++i)
        {
            GameObject* gameObject = CreateGameObject("Obstacle", "Transform", nullptr);
            gameObject->QueryTransform()->SetPosition(Vector3f(float(i % 100) * 1.5f, 0.0f, float(i / 100) * 1.5f));
            auto* obstacle = static_cast<NavMeshObstacle*>(AddComponent(*gameObject, NavMeshObstacle::GetStaticTypeRecord()));
            obstacles.push_back(obstacle);
            transforms.push_back(gameObject->QueryTransform());
            // The first frame's new carve, so that every obstacle is still from here on.
            obstacle->TakeTransformChange();
            obstacle->UpdateCarveState(0.02f);
        }
    }
    ~ObstacleField()
    {
        for (NavMeshObstacle* obstacle : obstacles)
            DestroyObjectImmediate(&obstacle->GetGameObject());
    }

    std::vector<NavMeshObstacle*> obstacles;
    std::vector<Transform*> transforms;
};

void NavigationObstacleCarveStateMorix(benchmark::State& state)
{
    ObstacleField field;
    if (field.obstacles.empty())
    {
        state.SkipWithError("no navigation manager");
        return;
    }
    const NavigationComponentCalls* calls = GetNavigationComponentCalls();
    const NavigationManager* manager = GetNavigationManager();
    if (calls == nullptr || calls->UpdateCarveState == nullptr)
    {
        state.SkipWithError("no obstacle calls");
        return;
    }
    for (auto _ : state)
        for (const NavigationManager::ObstacleEntry& entry : manager->GetObstacles())
            calls->UpdateCarveState(entry.obstacle);
    benchmark::DoNotOptimize(field.obstacles.front()->GetCarveVersion());
}

// The same transforms read once a frame each.
void NavigationObstacleCarveStatePeer(benchmark::State& state)
{
    ObstacleField field;
    if (field.obstacles.empty())
    {
        state.SkipWithError("no navigation manager");
        return;
    }
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const Transform* transform : field.transforms)
            sum += transform->GetPosition().x;
        benchmark::DoNotOptimize(sum);
    }
}
} // namespace

BENCHMARK(NavigationObstacleCarveStatePeer)->Name("NavigationObstacleCarveState10000/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(NavigationObstacleCarveStateMorix)->Name("NavigationObstacleCarveState10000/Morix")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
