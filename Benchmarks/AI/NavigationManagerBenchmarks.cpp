// The navigation manager's registries and its frame step beside plain C++: registering 100,000
// agents and removing them in random order beside a std::vector push and swap-pop of the same
// pointers (the manager also corrects the moved component's index cell, as the peer does); the
// navigation update with 1,000 registered agents and no mesh beside the managed pre-update call
// alone (no scripting runtime here, so both take the call's early way out).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "Modules/AI/Manager/AIManagedCache.h"
#include "Modules/AI/Manager/NavigationComponentCalls.h"
#include "Modules/AI/Manager/NavigationManager.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kAgents = 100000;

const std::vector<int>& RemovalOrder()
{
    static const std::vector<int> order = [] {
        std::vector<int> out(kAgents);
        std::iota(out.begin(), out.end(), 0);
        std::shuffle(out.begin(), out.end(), std::mt19937(455));
        return out;
    }();
    return order;
}

// The manager alone for a row: its stand-in agents are index cells, which the components'
// calls (the agent-beside-obstacle look-up, the agents' frame step) must not read; the
// program's record comes back when the row ends.
class WithoutComponentCalls
{
public:
    WithoutComponentCalls() : m_Previous(GetNavigationComponentCalls()) { SetNavigationComponentCalls(&m_None); }
    ~WithoutComponentCalls() { SetNavigationComponentCalls(m_Previous); }
    WithoutComponentCalls(const WithoutComponentCalls&) = delete;
    WithoutComponentCalls& operator=(const WithoutComponentCalls&) = delete;

private:
    const NavigationComponentCalls* m_Previous;
    const NavigationComponentCalls m_None;
};

void BM_NavigationRegistryMorix(benchmark::State& state)
{
    std::vector<int32_t> cells(kAgents, -1);
    const std::vector<int>& order = RemovalOrder();
    NavigationManager manager;
    const WithoutComponentCalls alone;
    for (auto _ : state)
    {
        for (int i = 0; i < kAgents; ++i)
            manager.RegisterAgent(reinterpret_cast<NavMeshAgent*>(&cells[i]), cells[i]);
        for (int i : order)
            manager.UnregisterAgent(cells[i]);
        benchmark::DoNotOptimize(manager.GetAgents().size());
    }
}

void BM_NavigationRegistryPeer(benchmark::State& state)
{
    struct Entry
    {
        void* agent;
        int32_t* index;
    };
    std::vector<int32_t> cells(kAgents, -1);
    const std::vector<int>& order = RemovalOrder();
    std::vector<Entry> list;
    for (auto _ : state)
    {
        for (int i = 0; i < kAgents; ++i)
        {
            cells[i] = int32_t(list.size());
            list.push_back({&cells[i], &cells[i]});
        }
        for (int i : order)
        {
            const int32_t place = cells[i];
            list[place] = list.back();
            *list[place].index = place;
            list.pop_back();
            cells[i] = -1;
        }
        benchmark::DoNotOptimize(list.size());
    }
}

void BM_NavigationUpdateWithoutMeshMorix(benchmark::State& state)
{
    std::vector<int32_t> cells(1000, -1);
    NavigationManager manager;
    const WithoutComponentCalls alone;
    for (int32_t& cell : cells)
        manager.RegisterAgent(reinterpret_cast<NavMeshAgent*>(&cell), cell);
    for (auto _ : state)
        manager.Update();
    for (int32_t& cell : cells)
        manager.UnregisterAgent(cell);
}

void BM_NavigationUpdateWithoutMeshPeer(benchmark::State& state)
{
    for (auto _ : state)
        CallNavMeshPreUpdate();
}
} // namespace

BENCHMARK(BM_NavigationRegistryMorix)->Name("BM_NavigationRegistry/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavigationRegistryPeer)->Name("BM_NavigationRegistry/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavigationUpdateWithoutMeshMorix)->Name("BM_NavigationUpdateWithoutMesh/Morix");
BENCHMARK(BM_NavigationUpdateWithoutMeshPeer)->Name("BM_NavigationUpdateWithoutMesh/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
