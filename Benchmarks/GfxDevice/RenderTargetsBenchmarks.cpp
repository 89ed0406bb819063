// Render targets, built-in names and GPU fences: SetRenderTargets with its checks on the null
// device beside the null device's SetRenderTargetsImpl called directly; FindBuiltinVectorParam
// over the 140 vector names and as many misses beside std::lower_bound on a sorted vector of
// string views; a poll of 1,000 pending fences beside a walk of a vector of 1,000 records that
// asks the device the same question and keeps the ones not passed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Strings/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Frames/GpuFences.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Two colour targets and a depth target, as a camera with an extra buffer binds them.
struct TargetSurfaces
{
    TargetSurfaces()
    {
        colors[0].colorSurface = 1;
        colors[1].colorSurface = 1;
        depth.colorSurface = 0;
        setup.colorCount = 2;
        setup.colors[0] = &colors[0];
        setup.colors[1] = &colors[1];
        setup.depth = &depth;
    }
    RenderSurfaceBase colors[2];
    RenderSurfaceBase depth;
    RenderTargetsDesc setup;
};

void SetRenderTargetsMorix(benchmark::State& state)
{
    NullGfxDevice device;
    TargetSurfaces targets;
    for (auto _ : state)
    {
        for (int i = 0; i < 256; ++i)
        {
            benchmark::DoNotOptimize(&targets.setup);
            device.SetRenderTargets(targets.setup);
        }
    }
    state.SetItemsProcessed(state.iterations() * 256);
}

void SetRenderTargetsPeer(benchmark::State& state)
{
    NullGfxDevice device;
    TargetSurfaces targets;
    GfxDevice& base = device;
    for (auto _ : state)
    {
        for (int i = 0; i < 256; ++i)
        {
            benchmark::DoNotOptimize(&targets.setup);
            base.SetRenderTargetsImpl(targets.setup);
        }
    }
    state.SetItemsProcessed(state.iterations() * 256);
}

// The 117 vector names, the 16 older light names and the 7 array names; each also misspelt by
// one trailing character, so half the lookups miss just past a real name.
std::vector<std::string> VectorLookupNames()
{
    std::vector<std::string> names;
    for (int i = 0; i < kBuiltinVectorCount; ++i)
        names.emplace_back(GetBuiltinVectorParamName(i));
    const char* const kOlder[] = {"glstate_light0_diffuse",
                                  "glstate_light1_diffuse",
                                  "glstate_light2_diffuse",
                                  "glstate_light3_diffuse",
                                  "glstate_light0_position",
                                  "glstate_light1_position",
                                  "glstate_light2_position",
                                  "glstate_light3_position",
                                  "glstate_light0_attenuation",
                                  "glstate_light1_attenuation",
                                  "glstate_light2_attenuation",
                                  "glstate_light3_attenuation",
                                  "glstate_light0_spotDirection",
                                  "glstate_light1_spotDirection",
                                  "glstate_light2_spotDirection",
                                  "glstate_light3_spotDirection",
                                  "morix_LightColor",
                                  "morix_LightPosition",
                                  "morix_SpotDirection",
                                  "morix_LightAtten",
                                  "_ShadowOffsets",
                                  "morix_ShadowSplitSpheres",
                                  "morix_CameraWorldClipPlanes"};
    names.insert(names.end(), std::begin(kOlder), std::end(kOlder));
    const size_t hits = names.size();
    for (size_t i = 0; i < hits; ++i)
        names.push_back(names[i] + "Q");
    return names;
}

void FindBuiltinVectorParamMorix(benchmark::State& state)
{
    const std::vector<std::string> names = VectorLookupNames();
    std::vector<const char*> texts;
    for (const std::string& name : names)
        texts.push_back(name.c_str());
    int found = 0;
    for (auto _ : state)
    {
        for (const char* text : texts)
        {
            int32_t index = -1;
            found += FindBuiltinVectorParam(text, &index) ? 1 : 0;
            benchmark::DoNotOptimize(index);
        }
    }
    if (found != static_cast<int>(state.iterations()) * static_cast<int>(texts.size() / 2))
        state.SkipWithError("the lookups found another number of names");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}

void FindBuiltinVectorParamPeer(benchmark::State& state)
{
    const std::vector<std::string> names = VectorLookupNames();
    std::vector<const char*> texts;
    for (const std::string& name : names)
        texts.push_back(name.c_str());
    // The same table: the 140 real names with their indices, sorted.
    std::vector<std::pair<std::string_view, int32_t>> table;
    for (size_t i = 0; i < names.size() / 2; ++i)
    {
        int32_t index = 0;
        FindBuiltinVectorParam(names[i].c_str(), &index);
        table.emplace_back(names[i], index);
    }
    std::sort(table.begin(), table.end());
    int found = 0;
    for (auto _ : state)
    {
        for (const char* text : texts)
        {
            // The text's length is part of the lookup: the engine's callers hand C strings too.
            const std::string_view key(text, std::strlen(text));
            const auto position = std::lower_bound(
                table.begin(), table.end(), key,
                [](const std::pair<std::string_view, int32_t>& entry, std::string_view value) { return entry.first < value; });
            int32_t index = -1;
            if (position != table.end() && position->first == key)
            {
                index = position->second;
                ++found;
            }
            benchmark::DoNotOptimize(index);
        }
    }
    if (found != static_cast<int>(state.iterations()) * static_cast<int>(texts.size() / 2))
        state.SkipWithError("the lookups found another number of names");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}

// A back end whose fences never pass, so that every poll keeps all of them pending.
class PendingFenceDevice final : public NullGfxDevice
{
public:
    bool HasGpuFencePassed(uint64_t fence) override { return fence == 0; }
};

constexpr int kPendingFenceCount = 1000;

void PollGpuFencesMorix(benchmark::State& state)
{
    PendingFenceDevice device;
    SetBackendGfxDevice(&device);
    GpuFenceManager* manager = CreateGpuFenceManager();
    std::vector<GpuFenceRecord*> fences;
    for (int i = 0; i < kPendingFenceCount; ++i)
    {
        GpuFenceRecord* fence = AcquireGpuFence(*manager, 1);
        fence->deviceFence = static_cast<uint64_t>(i + 1);
        fences.push_back(fence);
    }
    for (auto _ : state)
        PollGpuFences(*manager);
    state.SetItemsProcessed(state.iterations() * kPendingFenceCount);
    // Passed at last: the polls drop the lists' references, the holders theirs.
    for (GpuFenceRecord* fence : fences)
        fence->deviceFence = 0;
    PollGpuFences(*manager);
    for (GpuFenceRecord* fence : fences)
        ReleaseGpuFenceReference(fence);
    DestroyGpuFenceManager();
    SetBackendGfxDevice(nullptr);
}

struct PeerFence
{
    uint64_t deviceFence = 0;
    int32_t referenceCount = 1;
    int32_t version = 1;
};

void PollGpuFencesPeer(benchmark::State& state)
{
    PendingFenceDevice device;
    SetBackendGfxDevice(&device);
    std::vector<PeerFence> records(kPendingFenceCount);
    std::vector<PeerFence*> current;
    std::vector<PeerFence*> other;
    for (int i = 0; i < kPendingFenceCount; ++i)
    {
        records[i].deviceFence = static_cast<uint64_t>(i + 1);
        current.push_back(&records[i]);
    }
    other.reserve(current.size());
    for (auto _ : state)
    {
        GfxDevice* backend = BackendGfxDevice();
        for (PeerFence* fence : current)
        {
            if (backend != nullptr && !backend->HasGpuFencePassed(fence->deviceFence))
            {
                other.push_back(fence);
                continue;
            }
            ++fence->version;
            --fence->referenceCount;
        }
        current.swap(other);
        other.clear();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPendingFenceCount);
    SetBackendGfxDevice(nullptr);
}
} // namespace

BENCHMARK(SetRenderTargetsMorix)->Name("SetRenderTargets/Morix");
BENCHMARK(SetRenderTargetsPeer)->Name("SetRenderTargets/Peer");
BENCHMARK(FindBuiltinVectorParamMorix)->Name("FindBuiltinVectorParam/Morix");
BENCHMARK(FindBuiltinVectorParamPeer)->Name("FindBuiltinVectorParam/Peer");
BENCHMARK(PollGpuFencesMorix)->Name("PollGpuFences1000/Morix");
BENCHMARK(PollGpuFencesPeer)->Name("PollGpuFences1000/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
