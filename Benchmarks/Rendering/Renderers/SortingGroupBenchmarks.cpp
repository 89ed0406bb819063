// One frame's pass of a root sorting group holding 4,000 mesh renderers after one of them changed
// its order (the group re-propagates its ID and numbers every renderer by key), against sorting
// the same 4,000 keys with std::sort (what any numbering of them cannot do without).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/SortingGroup.h"
#include "Runtime/Rendering/Renderers/SortingGroupManager.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int32_t kMembers = 4000;

// Spreads the orders over -32 to 31 without a random generator: members 0, 1 and 2 get -32, 15 and
// -2. As 7919 is odd, any 64 consecutive members get 64 different orders, so with 4,000 members
// each order is shared by 62 or 63 of them and the numbering has many ties.
int16_t OrderOf(int32_t i) { return int16_t((i * 7919) % 64 - 32); }

struct GroupScene
{
    GameObject* root = nullptr;
    std::vector<MeshRenderer*> renderers;
    // Set only when this row created the manager; one that already existed is left in place at the
    // end.
    bool ownsManager = false;
};

GroupScene& Scene()
{
    return bench::RowValue(
        [] {
            GroupScene scene;
            if (GetSortingGroupManagerPtr() == nullptr)
            {
                CreateSortingGroupManager();
                scene.ownsManager = true;
            }
            scene.root = CreateGameObject("Group", "Transform", "SortingGroup", nullptr);
            for (int32_t i = 0; i < kMembers; ++i)
            {
                GameObject* child = CreateGameObject("Member", "Transform", "MeshRenderer", nullptr);
                child->QueryTransform()->SetParent(scene.root->QueryTransform(), kSetParentKeepLocalPose);
                MeshRenderer* renderer = child->QueryComponent<MeshRenderer>();
                renderer->SetSortingOrder(OrderOf(i));
                scene.renderers.push_back(renderer);
            }
            // Settles the newly built group, so that the first timed pass finds a single changed
            // order instead of 4,000 new members.
            GetSortingGroupManagerPtr()->Update();
            return scene;
        },
        [](GroupScene& scene) {
            // Destroying the root's hierarchy takes the members with it, so the renderers need no
            // loop of their own. The manager goes last, after the group that used it.
            DestroyGameObjectHierarchy(*scene.root);
            if (scene.ownsManager)
                DestroySortingGroupManager();
        });
}

void SortingGroupPassMorix(benchmark::State& state)
{
    GroupScene& scene = Scene();
    int16_t order = 0;
    for (auto _ : state)
    {
        // Alternates 1, 0, 1 and so on, so each pass writes a value other than the one before it
        // and the update has a change to handle.
        order = int16_t(order == 0 ? 1 : 0);
        scene.renderers[kMembers / 2]->SetSortingOrder(order);
        GetSortingGroupManagerPtr()->Update();
        benchmark::DoNotOptimize(scene.renderers[0]->GetSortingGroupOrder(0));
    }
    state.SetItemsProcessed(state.iterations() * kMembers);
}

void SortingGroupPassPeer(benchmark::State& state)
{
    std::vector<uint32_t> keys(kMembers);
    for (auto _ : state)
    {
        // The keys are refilled in each pass, because sorting the previous result would time an
        // already ordered array. Adding 0x8000 maps signed orders to unsigned values that compare
        // the same way: -32 becomes 0x7FE0, 0 becomes 0x8000 and 31 becomes 0x801F. The upper half
        // is equal in all keys, so the order alone decides.
        for (int32_t i = 0; i < kMembers; ++i)
            keys[size_t(i)] = (uint32_t(0x8000) << 16) | uint32_t(OrderOf(i) + 0x8000);
        std::sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
    }
    state.SetItemsProcessed(state.iterations() * kMembers);
}

BENCHMARK(SortingGroupPassMorix)->Name("BM_SortingGroupPass4k/Morix")->UseRealTime();
BENCHMARK(SortingGroupPassPeer)->Name("BM_SortingGroupPass4k/Peer")->UseRealTime();
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
