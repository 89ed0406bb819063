// The video player's scripting surface: VideoPlayer.time read and VideoPlayer.playbackSpeed set
// from C#, a million calls per iteration each, against a million calls of an empty internal
// call from C#.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Modules/Video/Bindings/VideoBindings.h"
#include "Modules/Video/VideoPlayer.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int32_t kCalls = 1000000;

// The runtime with the video player's calls registered, once for the process, as the player's
// start registers them.
bool StartVideoScripting()
{
    static const bool registered = [] {
        if (!bench::StartBenchmarkRuntime())
            return false;
        RegisterVideoPlayerBindings();
        return true;
    }();
    return registered;
}

void RunCalls(benchmark::State& state, const char* className, const char* name, std::vector<void*> arguments)
{
    if (!StartVideoScripting())
    {
        state.SkipWithError("the scripting runtime did not start");
        return;
    }
    bench::RunStaticMethodRow(state, className, name, std::move(arguments));
}

// The row's player on a game object of its own, destroyed when the row ends.
struct ScriptedPlayer
{
    ScriptedPlayer()
    {
        if (!StartVideoScripting())
            return;
        gameObject = CreateGameObject("Scripted", "Transform", nullptr);
        Component* added = AddComponent(*gameObject, VideoPlayer::GetStaticTypeRecord());
        managed = added != nullptr ? GetOrCreateManagedObject(added) : nullptr;
    }
    ~ScriptedPlayer() { DestroyObjectImmediate(gameObject); }
    ScriptedPlayer(const ScriptedPlayer&) = delete;
    ScriptedPlayer& operator=(const ScriptedPlayer&) = delete;
    GameObject* gameObject = nullptr;
    MonoObject* managed = nullptr;
};

void RunPlayerCalls(benchmark::State& state, const char* name)
{
    int32_t count = kCalls;
    MonoObject* player = bench::RowFixture<ScriptedPlayer>().managed;
    if (player == nullptr)
    {
        state.SkipWithError("no player");
        return;
    }
    RunCalls(state, "VideoCalls", name, {player, &count});
}

void BM_VideoPlayerTimeMorix(benchmark::State& state) { RunPlayerCalls(state, "Times"); }
void BM_VideoPlayerPlaybackSpeedMorix(benchmark::State& state) { RunPlayerCalls(state, "PlaybackSpeeds"); }

void BM_VideoPlayerCallPeer(benchmark::State& state)
{
    int32_t count = kCalls;
    RunCalls(state, "Calls", "EmptyInternalCalls", {&count});
}
} // namespace

BENCHMARK(BM_VideoPlayerTimeMorix)->Name("BM_VideoPlayerTime/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VideoPlayerCallPeer)->Name("BM_VideoPlayerTime/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VideoPlayerPlaybackSpeedMorix)->Name("BM_VideoPlayerPlaybackSpeed/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VideoPlayerCallPeer)->Name("BM_VideoPlayerPlaybackSpeed/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
