// The mixer's path search over 500 groups with the child lists it makes in one pass, against
// the walk that rescans every group for the children of each (quadratic in the groups), and
// lending a script sample array (its length set to the request) against reading its handle's
// cached object.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "Benchmarks/Support/BenchmarkRuntime.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/ScriptSampleArrays.h"
#include "Modules/Audio/Public/mixer/AudioMixerGroupLookup.h"
#include "Modules/Audio/Public/mixer/Tests/MixerConstantBuilder.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using morix::test::BuiltMixerConstant;
using morix::test::MixerConstantBuilder;

// 500 groups: 10 buses under the master, each with 7 subgroups of 7 groups each.
MixerConstantBuilder MixerOf500Groups()
{
    MixerConstantBuilder builder;
    builder.AddGroup("Master");
    while (builder.ParameterCount() / 2 < 500)
    {
        const uint32_t count = builder.ParameterCount() / 2;
        const int32_t parent = count <= 10 ? 0 : count <= 80 ? 1 + static_cast<int32_t>((count - 11) / 7) : 11 + static_cast<int32_t>((count - 81) / 6);
        builder.AddGroup("Group" + std::to_string(count), parent);
    }
    return builder;
}

// The walk that scans every group for the children of each node.
void RescanningWalk(const morix::AudioMixerConstant& constant, const char* text, int32_t node, morix::String& path,
                    morix::dynamic_array<morix::GUID>& groups)
{
    if (node != -1 && std::strstr(path.c_str(), text) != nullptr)
        groups.push_back(constant.groupGUIDs[static_cast<uint32_t>(node)]);
    const size_t length = path.length();
    for (uint32_t g = 0; g < constant.groups.size(); ++g)
    {
        if (constant.groups[g].parentConstantIndex != node)
            continue;
        path.push_back('/');
        path.AppendCString(morix::AudioMixerNameAt(constant.groupNameBuffer, g));
        RescanningWalk(constant, text, static_cast<int32_t>(g), path, groups);
        path.resize(length);
    }
}

void BM_FindGroupsByPathMorix(benchmark::State& state)
{
    BuiltMixerConstant constant(MixerOf500Groups());
    morix::dynamic_array<morix::GUID> groups;
    for (auto _ : state)
    {
        morix::FindAudioMixerGroupsByPath(*constant, "Group4", groups);
        benchmark::DoNotOptimize(groups.data());
    }
    state.counters["found"] = static_cast<double>(groups.size());
}

void BM_FindGroupsByPathPeer(benchmark::State& state)
{
    BuiltMixerConstant constant(MixerOf500Groups());
    morix::dynamic_array<morix::GUID> groups;
    for (auto _ : state)
    {
        groups.clear();
        morix::String path;
        RescanningWalk(*constant, "Group4", -1, path, groups);
        benchmark::DoNotOptimize(groups.data());
    }
    state.counters["found"] = static_cast<double>(groups.size());
}

// The audio manager on the pull output with its sample arrays, on the booted runtime.
morix::ScriptSampleArrays* StartSampleArrays(benchmark::State& state)
{
    if (!morix::bench::StartBenchmarkRuntime() || morix::GetCorlibClassTable() == nullptr)
    {
        state.SkipWithError("no scripting runtime");
        return nullptr;
    }
    if (!morix::GetAudioManager().StartSoundSystem(FMOD_OUTPUTTYPE_PULL))
    {
        state.SkipWithError("no sound system");
        return nullptr;
    }
    morix::ScriptSampleArrays& arrays = morix::GetAudioManager().GetScriptSampleArrays();
    if (arrays.GetFilterArray(1) == nullptr)
    {
        state.SkipWithError("no sample arrays");
        return nullptr;
    }
    return &arrays;
}

void BM_GetFilterArrayMorix(benchmark::State& state)
{
    morix::ScriptSampleArrays* arrays = StartSampleArrays(state);
    if (arrays == nullptr)
        return;
    int32_t count = 1024;
    for (auto _ : state)
    {
        // Two block sizes in turn, so that every call writes the length.
        benchmark::DoNotOptimize(arrays->GetFilterArray(count));
        count ^= 1024 ^ 2048;
    }
    morix::GetAudioManager().ShutdownSoundSystem();
}

void BM_GetFilterArrayPeer(benchmark::State& state)
{
    morix::ScriptSampleArrays* arrays = StartSampleArrays(state);
    if (arrays == nullptr)
        return;
    morix::ManagedObjectHandle handle;
    morix::ManagedObjectHandle::AcquireStrong(handle, arrays->GetFilterArray(1024));
    for (auto _ : state)
        benchmark::DoNotOptimize(morix::ManagedObjectHandle::GetScriptObject(handle));
    morix::ManagedObjectHandle::Release(handle);
    morix::GetAudioManager().ShutdownSoundSystem();
}
} // namespace

BENCHMARK(BM_FindGroupsByPathMorix)->Name("MixerFindGroupsByPath500/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindGroupsByPathPeer)->Name("MixerFindGroupsByPath500/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetFilterArrayMorix)->Name("ScriptSampleArraysGetFilterArray/Morix");
BENCHMARK(BM_GetFilterArrayPeer)->Name("ScriptSampleArraysGetFilterArray/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
