// The video manager's frame update.
//
// - VideoManagerUpdate: VideoManager::Update over 64 idle VideoPlayer components (wall-clock
//   reading, internal clock, playback service, one virtual update per player), against a loop
//   calling an empty function per player through a pointer the compiler cannot see through.
// - VideoPlayerIdleUpdate: the Update of 16 idle VideoPlayer components (no playback: the
//   preparation test and the event flush of an empty queue), against the same empty step per
//   player through an opaque pointer.
// The rows make their players for themselves and destroy them when they end.

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Modules/Video/Manager/VideoManager.h"
#include "Modules/Video/VideoPlayer.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kPlayers = 64;

struct IdlePlayers
{
    std::vector<InstanceID> objects;
    std::vector<VideoPlayer*> players;
    // A manager of the row's own, so the row does not depend on the module's one.
    VideoManager manager;

    IdlePlayers()
    {
        for (int i = 0; i < kPlayers; ++i)
        {
            GameObject* node = CreateGameObject("video", "Transform", "VideoPlayer", static_cast<const char*>(nullptr));
            objects.push_back(node->GetInstanceID());
            players.push_back(node->QueryComponent<VideoPlayer>());
            manager.AddVideoPlayer(players.back());
        }
    }
    ~IdlePlayers()
    {
        for (VideoPlayer* player : players)
            manager.RemoveVideoPlayer(player);
        for (size_t i = objects.size(); i-- > 0;)
            if (Object* object = FindInInstanceIDMap(objects[i], true))
                DestroyObjectImmediate(object);
    }
    IdlePlayers(const IdlePlayers&) = delete;
    IdlePlayers& operator=(const IdlePlayers&) = delete;
};

void VideoManagerUpdateMorix(benchmark::State& state)
{
    IdlePlayers& scene = bench::RowFixture<IdlePlayers>();
    if (scene.manager.GetPlayers().size() != size_t(kPlayers))
    {
        state.SkipWithError("the VideoPlayer components were not made");
        return;
    }
    for (auto _ : state)
    {
        scene.manager.Update();
        benchmark::ClobberMemory();
    }
}

[[gnu::noinline]] void EmptyPlayerStep(VideoPlayer* player) { benchmark::DoNotOptimize(player); }

void VideoManagerUpdatePeer(benchmark::State& state)
{
    IdlePlayers& scene = bench::RowFixture<IdlePlayers>();
    void (*volatile step)(VideoPlayer*) = &EmptyPlayerStep;
    for (auto _ : state)
    {
        for (VideoPlayer* player : scene.players)
            step(player);
        benchmark::ClobberMemory();
    }
}

constexpr size_t kIdleUpdatePlayers = 16;

void VideoPlayerIdleUpdateMorix(benchmark::State& state)
{
    IdlePlayers& scene = bench::RowFixture<IdlePlayers>();
    if (scene.players.size() < kIdleUpdatePlayers)
    {
        state.SkipWithError("the VideoPlayer components were not made");
        return;
    }
    for (auto _ : state)
    {
        for (size_t i = 0; i < kIdleUpdatePlayers; ++i)
            scene.players[i]->Update();
        benchmark::ClobberMemory();
    }
}

void VideoPlayerIdleUpdatePeer(benchmark::State& state)
{
    IdlePlayers& scene = bench::RowFixture<IdlePlayers>();
    void (*volatile step)(VideoPlayer*) = &EmptyPlayerStep;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kIdleUpdatePlayers && i < scene.players.size(); ++i)
            step(scene.players[i]);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(VideoManagerUpdateMorix)->Name("VideoManagerUpdate/Morix")->Unit(benchmark::kNanosecond);
BENCHMARK(VideoManagerUpdatePeer)->Name("VideoManagerUpdate/Peer")->Unit(benchmark::kNanosecond);
BENCHMARK(VideoPlayerIdleUpdateMorix)->Name("VideoPlayerIdleUpdate/Morix")->Unit(benchmark::kNanosecond);
BENCHMARK(VideoPlayerIdleUpdatePeer)->Name("VideoPlayerIdleUpdate/Peer")->Unit(benchmark::kNanosecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
