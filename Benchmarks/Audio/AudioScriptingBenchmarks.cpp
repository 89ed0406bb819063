// The audio module's scripting surface:
// - AudioListener.volume set and read from C# against two empty internal calls per round, a
//   million rounds per iteration;
// - AudioSource.volume set from C# against an empty internal call, a million per iteration;
// - the listener's GetOutputDataHelper of 1024 samples into a managed array against a memcpy of
//   1024 floats;
// - AudioRenderer's render of one second (47 blocks of 1024 at 48 kHz) against the pull output's
//   offline pull of the same blocks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/ScriptBindings/AudioBindingTables.h"
#include "Benchmarks/Audio/BenchmarkSoundSystem.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int32_t kCalls = 1000000;
constexpr uint32_t kSecondBlocks = 47;

// The runtime with the audio calls registered (once for the process, as the player's start
// registers them) and the sound system of the row on the pull output.
bool StartAudioScripting()
{
    static const bool registered = [] {
        if (!bench::StartBenchmarkRuntime())
            return false;
        RegisterAudioMainBindings();
        RegisterAudioRendererBindings();
        return true;
    }();
    return registered && bench::UseSoundSystemForRow(FMOD_OUTPUTTYPE_PULL, 256);
}

void RunCalls(benchmark::State& state, const char* className, const char* name, std::vector<void*> arguments)
{
    if (!StartAudioScripting())
    {
        state.SkipWithError("the scripting runtime did not start");
        return;
    }
    bench::RunStaticMethodRow(state, className, name, std::move(arguments));
}

void BM_ListenerVolumeMorix(benchmark::State& state)
{
    int32_t count = kCalls;
    RunCalls(state, "AudioCalls", "ListenerVolumes", {&count});
}

void BM_ListenerVolumePeer(benchmark::State& state)
{
    int32_t count = 2 * kCalls;
    RunCalls(state, "Calls", "EmptyInternalCalls", {&count});
}

// The row's source on a game object of its own, destroyed when the row ends.
struct ScriptedSource
{
    ScriptedSource()
    {
        if (!StartAudioScripting())
            return;
        gameObject = CreateGameObject("Scripted", "Transform", nullptr);
        Component* added = AddComponent(*gameObject, AudioSource::GetStaticTypeRecord());
        managed = added != nullptr ? GetOrCreateManagedObject(added) : nullptr;
    }
    ~ScriptedSource() { DestroyObjectImmediate(gameObject); }
    ScriptedSource(const ScriptedSource&) = delete;
    ScriptedSource& operator=(const ScriptedSource&) = delete;

    GameObject* gameObject = nullptr;
    MonoObject* managed = nullptr;
};

MonoObject* BenchmarkSource() { return bench::RowFixture<ScriptedSource>().managed; }

void BM_SourceVolumeMorix(benchmark::State& state)
{
    int32_t count = kCalls;
    MonoObject* source = BenchmarkSource();
    if (source == nullptr)
    {
        state.SkipWithError("no source");
        return;
    }
    RunCalls(state, "AudioCalls", "SourceVolumes", {source, &count});
}

void BM_SourceVolumePeer(benchmark::State& state)
{
    int32_t count = kCalls;
    RunCalls(state, "Calls", "EmptyInternalCalls", {&count});
}

void BM_ListenerOutputData1024Morix(benchmark::State& state)
{
    if (!StartAudioScripting())
    {
        state.SkipWithError("the scripting runtime did not start");
        return;
    }
    MonoArray* samples = NewManagedArray(GetCorlibClassTable()->singleClass, sizeof(float), 1024);
    // The master group keeps its frames from the first query on.
    audio_bindings::AudioListener_GetOutputDataHelper(samples, 0);
    std::vector<float> block(2 * 1024);
    GetAudioManager().GetFMODSystem()->pullOutput(block.data(), 1);
    for (auto _ : state)
    {
        audio_bindings::AudioListener_GetOutputDataHelper(samples, 0);
        benchmark::ClobberMemory();
    }
}

// The copy's time hangs on where its two blocks lie against each other within a page (28 ns to
// 42 ns on one machine), which two separate blocks leave to the heap's history: the blocks are
// two whole pages, one after the other, wherever the heap is.
struct CopyPages
{
    alignas(4096) float from[1024];
    float to[1024];
};

void BM_ListenerOutputData1024Peer(benchmark::State& state)
{
    auto pages = std::make_unique<CopyPages>();
    std::fill(std::begin(pages->from), std::end(pages->from), 0.25f);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(pages->from);
        std::memcpy(pages->to, pages->from, sizeof(pages->from));
        benchmark::DoNotOptimize(pages->to);
        benchmark::ClobberMemory();
    }
}

void BM_RendererSecondMorix(benchmark::State& state)
{
    if (!StartAudioScripting() || !GetAudioManager().StartCapture())
    {
        state.SkipWithError("no capture");
        return;
    }
    std::vector<float> buffer(2 * 1024 * kSecondBlocks);
    for (auto _ : state)
    {
        audio_bindings::AudioRenderer_Internal_AudioRenderer_Render(buffer.data(), static_cast<int32_t>(buffer.size()));
        benchmark::ClobberMemory();
    }
    GetAudioManager().StopCapture();
}

void BM_RendererSecondPeer(benchmark::State& state)
{
    if (!StartAudioScripting())
    {
        state.SkipWithError("the scripting runtime did not start");
        return;
    }
    std::vector<float> buffer(2 * 1024 * kSecondBlocks);
    for (auto _ : state)
    {
        GetAudioManager().GetFMODSystem()->pullOutput(buffer.data(), kSecondBlocks);
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_ListenerVolumeMorix)->Name("BM_AudioListenerVolume/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListenerVolumePeer)->Name("BM_AudioListenerVolume/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SourceVolumeMorix)->Name("BM_AudioSourceVolume/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SourceVolumePeer)->Name("BM_AudioSourceVolume/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListenerOutputData1024Morix)->Name("BM_AudioListenerOutputData1024/Morix");
BENCHMARK(BM_ListenerOutputData1024Peer)->Name("BM_AudioListenerOutputData1024/Peer");
BENCHMARK(BM_RendererSecondMorix)->Name("BM_AudioRendererSecond/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RendererSecondPeer)->Name("BM_AudioRendererSecond/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
