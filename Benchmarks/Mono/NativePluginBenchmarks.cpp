// Render events handed to native plug-ins.
//
// - PluginsRenderEvent16: one render event dispatched to 16 plug-ins whose render-event entries
//   do nothing, each call bracketed by the back-end device (a null device, whose bracket forgets
//   its cached state), against a loop calling the same 16 entries directly. The target is 1.5x
//   at most. The walk reads the registry's table of render entries; most of what is left is the
//   bracket itself, two virtual calls into the device per plug-in besides the entry's own.
// The 16 plug-ins are registered once for the process: plug-ins are never unregistered, as a
// player's stay loaded for its run (their entries do nothing, so a later row that issues a
// plug-in event is unchanged but for the calls). The row's devices and the plug-in event record
// it installs when none was there are put back when it ends.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <utility>

#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Plugins/PluginEvents.h"
#include "Runtime/Mono/Runtime/NativePluginRegistry.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kPlugins = 16;
using RenderEntry = void (*)(int32_t);

template<int N>
void EmptyRenderEvent(int32_t eventId)
{
    benchmark::DoNotOptimize(eventId);
}

template<size_t... N>
constexpr std::array<RenderEntry, sizeof...(N)> MakeEntries(std::index_sequence<N...>)
{
    return {&EmptyRenderEvent<int(N)>...};
}
constexpr std::array<RenderEntry, kPlugins> kEntries = MakeEntries(std::make_index_sequence<kPlugins>());

// Each plug-in's library handle is the address of a byte of its own.
std::array<char, kPlugins> s_Libraries{};

bool RegisterPlugins()
{
    static const bool registered = [] {
        for (int i = 0; i < kPlugins; ++i)
        {
            void* entries[kNativePluginEntryCount] = {};
            entries[kPluginRenderEvent] = reinterpret_cast<void*>(kEntries[size_t(i)]);
            RegisterNativePlugin(&s_Libraries[size_t(i)], entries);
        }
        return true;
    }();
    return registered;
}

struct RenderEventRow
{
    RenderEventRow()
    {
        savedMain = GetMainGfxDevice();
        savedBackend = BackendGfxDevice();
        SetMainGfxDevice(&device);
        SetBackendGfxDevice(&device);
        installed = GetNativePluginEvents() == nullptr;
        if (installed)
            InstallNativePluginEvents();
    }
    ~RenderEventRow()
    {
        if (installed)
            RemoveNativePluginEvents();
        SetMainGfxDevice(savedMain);
        SetBackendGfxDevice(savedBackend);
    }
    RenderEventRow(const RenderEventRow&) = delete;
    RenderEventRow& operator=(const RenderEventRow&) = delete;

    NullGfxDevice device;
    GfxDevice* savedMain = nullptr;
    GfxDevice* savedBackend = nullptr;
    bool installed = false;
};

void PluginsRenderEventMorix(benchmark::State& state)
{
    RegisterPlugins();
    bench::RowFixture<RenderEventRow>();
    int32_t eventId = 0;
    for (auto _ : state)
        PluginsRenderEvent(++eventId);
    state.SetItemsProcessed(state.iterations() * kPlugins);
}

void PluginsRenderEventPeer(benchmark::State& state)
{
    // The table as a dispatcher would keep it, read through a pointer the compiler cannot see.
    std::array<RenderEntry, kPlugins> entries = kEntries;
    RenderEntry* table = entries.data();
    benchmark::DoNotOptimize(table);
    int32_t eventId = 0;
    for (auto _ : state)
    {
        ++eventId;
        for (int i = 0; i < kPlugins; ++i)
            table[i](eventId);
    }
    state.SetItemsProcessed(state.iterations() * kPlugins);
}

BENCHMARK(PluginsRenderEventMorix)->Name("PluginsRenderEvent16/Morix");
BENCHMARK(PluginsRenderEventPeer)->Name("PluginsRenderEvent16/Peer");
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
