// The sound layer: GetHandle among 1,000 loaded sounds (the manager's front-to-back search of
// its loaded list) against a hash map keyed by resource that keeps the first-match order; and
// SoundManager::Update over 1,000 idle attached channels against a walk of the same list that
// calls nothing (from a fresh process's heap: see BM_UpdateChannelsMorix).

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Benchmarks/Support/BenchmarkFolder.h"
#include "Benchmarks/Support/BenchmarkFreshProcess.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
constexpr int kSounds = 1000;
constexpr int kChannels = 1000;

// A short 16-bit mono WAV, opened once per sound.
std::string TinyWav()
{
    static const std::string path = [] {
        const std::string file = morix::bench::GetBenchmarkFolder().Add("sound_layer_tiny.wav");
        const uint32_t frames = 64;
        std::vector<uint8_t> bytes = {'R', 'I', 'F', 'F'};
        auto put32 = [&](uint32_t v) {
            for (int b = 0; b < 4; ++b)
                bytes.push_back(static_cast<uint8_t>(v >> (8 * b)));
        };
        auto put16 = [&](uint16_t v) {
            bytes.push_back(static_cast<uint8_t>(v));
            bytes.push_back(static_cast<uint8_t>(v >> 8));
        };
        put32(36 + frames * 2);
        bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
        put32(16);
        put16(1);
        put16(1);
        put32(48000);
        put32(96000);
        put16(2);
        put16(16);
        bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
        put32(frames * 2);
        bytes.resize(bytes.size() + frames * 2, 0);
        FILE* out = std::fopen(file.c_str(), "wb");
        if (out != nullptr)
        {
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
        return file;
    }();
    return path;
}

morix::StreamedResource ResourceNumber(int index)
{
    morix::StreamedResource resource;
    resource.m_Source = morix::String(("Assets/Sounds/clip_" + std::to_string(index) + ".resource").c_str());
    resource.m_Offset = static_cast<uint64_t>(index) * 4096;
    resource.m_Size = 4096;
    return resource;
}

// The audio manager on the null output with kSounds loaded sounds, each under its own resource.
struct LoadedSounds
{
    LoadedSounds()
    {
        morix::GetAudioManager().StartSoundSystem(FMOD_OUTPUTTYPE_PULL, kChannels + 16);
        morix::SoundManager& manager = *morix::GetSoundManager();
        for (int i = 0; i < kSounds; ++i)
        {
            morix::SoundHandle::Instance* instance = nullptr;
            morix::CreateSoundInstance(&instance, TinyWav().c_str(), FMOD_DEFAULT, nullptr, 0, 0, nullptr);
            resources.push_back(ResourceNumber(i));
            handles.push_back(manager.IntegrateFMODSound(instance, resources.back(), 0, -1, morix::SoundHandleShared::kLoadingBank));
        }
    }
    ~LoadedSounds()
    {
        handles.clear();
        morix::GetAudioManager().ShutdownSoundSystem();
    }
    std::vector<morix::StreamedResource> resources;
    std::vector<morix::SoundHandle> handles;
};

struct ResourceKeyHash
{
    size_t operator()(const morix::StreamedResource& resource) const
    {
        size_t hash = std::hash<std::string_view>()(std::string_view(resource.m_Source.c_str(), resource.m_Source.size()));
        return hash ^ (std::hash<uint64_t>()(resource.m_Offset) * 31) ^ (std::hash<uint64_t>()(resource.m_Size) * 131);
    }
};

void BM_GetHandleMorix(benchmark::State& state)
{
    LoadedSounds sounds;
    morix::SoundManager& manager = *morix::GetSoundManager();
    state.counters["loaded"] = static_cast<double>(manager.GetLoadedSounds().CountEntries());
    state.counters["keys"] = static_cast<double>(manager.GetLoadedResourceKeyCount());
    int next = 0;
    int64_t shared = 0;
    for (auto _ : state)
    {
        morix::SoundHandle handle = manager.GetHandle(sounds.resources[next], -1, FMOD_DEFAULT, 0, nullptr, false);
        shared += handle.GetRecord() == sounds.handles[next].GetRecord() ? 1 : 0;
        next = (next + 7) % kSounds;
    }
    state.counters["shared"] = static_cast<double>(shared) / static_cast<double>(state.iterations());
}

// The map keeps each resource's instances in the loaded list's order, so its first match is the
// search's first match.
void BM_GetHandlePeer(benchmark::State& state)
{
    LoadedSounds sounds;
    std::unordered_map<morix::StreamedResource, std::vector<morix::SoundHandle::Instance*>, ResourceKeyHash> byResource;
    const auto& loaded = morix::GetSoundManager()->GetLoadedSounds();
    for (const auto* node = loaded.First(); node != loaded.End(); node = node->next)
        byResource[node->owner->m_Resource].push_back(node->owner);
    int next = 0;
    for (auto _ : state)
    {
        morix::SoundHandle handle;
        auto found = byResource.find(sounds.resources[next]);
        if (found != byResource.end())
            for (morix::SoundHandle::Instance* instance : found->second)
                if (instance->m_SubsoundIndex == -1 && instance->m_Mode == FMOD_DEFAULT && (instance->m_Flags & 1u) == 0)
                {
                    handle = morix::SoundHandle(instance);
                    break;
                }
        benchmark::DoNotOptimize(handle.GetRecord());
        next = (next + 7) % kSounds;
    }
}

// kChannels paused channels attached to one loaded sound.
struct IdleChannels
{
    IdleChannels()
    {
        morix::SoundManager& manager = *morix::GetSoundManager();
        sound = manager.GetHandle(ResourceNumber(0), -1, FMOD_DEFAULT, 0, nullptr, false);
        for (int i = 0; i < kChannels; ++i)
            channels.push_back(sound.CreateChannel(true));
    }
    morix::SoundHandle sound;
    std::vector<morix::SoundChannel> channels;
};

// Both sides walk blocks where the heap placed them, the engine's walk more of them than the
// peer's (each channel's state and the loaded sounds too): after rows that left the heap's free
// blocks scattered (100,000 small blocks taken and given back) both took twice as long and their
// ratio fell from 3.4x to between 2.3x and 2.9x. The pair runs from a fresh process's heap.
void BM_UpdateChannelsMorix(benchmark::State& state)
{
    if (morix::bench::SkipUnlessFreshProcess(state))
        return;
    LoadedSounds sounds;
    IdleChannels idle;
    morix::SoundManager& manager = *morix::GetSoundManager();
    state.counters["attached"] = static_cast<double>(manager.GetChannels().CountEntries());
    for (auto _ : state)
        manager.Update();
}

void BM_UpdateChannelsPeer(benchmark::State& state)
{
    if (morix::bench::SkipUnlessFreshProcess(state))
        return;
    LoadedSounds sounds;
    IdleChannels idle;
    auto& channels = morix::GetSoundManager()->GetChannels();
    for (auto _ : state)
        for (auto* node = channels.First(); node != channels.End(); node = node->next)
            benchmark::DoNotOptimize(node->owner);
}
} // namespace

BENCHMARK(BM_GetHandleMorix)->Name("SoundLayerGetHandle1000/Morix");
BENCHMARK(BM_GetHandlePeer)->Name("SoundLayerGetHandle1000/Peer");
BENCHMARK(BM_UpdateChannelsMorix)->Name("SoundLayerUpdate1000Channels/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateChannelsPeer)->Name("SoundLayerUpdate1000Channels/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
