// Audio sources: 1000 one-shots of a loaded clip started and stopped through the source, against
// the same 1000 channels made on the clip's sound handle and stopped; and the source placing the
// units of four filters on its wet group, against the eight raw remove and add calls that move
// the same units there.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioDistortionFilter.h"
#include "Modules/Audio/Public/AudioEchoFilter.h"
#include "Modules/Audio/Public/AudioHighPassFilter.h"
#include "Modules/Audio/Public/AudioLowPassFilter.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "PlatformLayers/SoundEngine/SoundEngine.h"
#include "Benchmarks/Audio/BenchmarkSoundSystem.h"
#include "Benchmarks/Audio/BenchmarkToneWav.h"
#include "Benchmarks/Support/BenchmarkFolder.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Times one-shot playback and effect chain placement in Morix and Peer pairs, on a scene with one
// clip and one game object holding an audio source and four filters. GetSourceScene hands a row
// its scene only once the clip is loaded and the source has its wet group; otherwise the row is
// skipped. The one-shot pair first counts an untimed round and then repeats it timed, while the
// effect chain pair goes straight to its timed loop.
constexpr int kShots = 1000;

// The row's source with its four filters and a loaded clip, on a sound system with room for
// every one-shot at once; destroyed when the row ends.
struct SourceScene
{
    SourceScene()
    {
        const std::string wav = bench::WriteToneWav("audio_source_tone.wav");
        // An empty path ends the setup before a sound system is asked for. The request of 2 * 1000
        // leaves twice the room that one round of shots takes.
        if (wav.empty() || !bench::UseSoundSystemForRow(FMOD_OUTPUTTYPE_PULL, 2 * kShots))
            return;
        clip = static_cast<AudioClip*>(
            ProduceObject(AudioClip::GetStaticTypeRecord(), AudioClip::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        clip->m_Channels = 1;
        clip->m_Frequency = 48000;
        clip->m_Length = 1.0f;
        clip->m_Resource.m_Source = String(wav.c_str());
        clip->m_Resource.m_Offset = 0;
        // A 44-byte WAV header and one mono second of 48000 samples at 2 bytes each: 44 + 96000 =
        // 96044 bytes. It has to agree with the channels, frequency and length set above.
        clip->m_Resource.m_Size = 44 + 48000 * 2;
        clip->LoadSoundNow();
        // Loading is driven by hand through the sound manager's updates, at most 1000 of them. A
        // clip still not loaded after that is caught in GetSourceScene.
        for (int i = 0; i < 1000 && clip->GetSoundLoadState() != SoundHandleShared::kLoaded; ++i)
            GetAudioManager().GetSoundManager()->Update();
        gameObject = CreateGameObject("Source", "Transform", nullptr);
        // Kept inactive until play on awake is off, so the activation below does not start the
        // source.
        gameObject->SetActive(false);
        source = static_cast<AudioSource*>(AddComponent(*gameObject, AudioSource::GetStaticTypeRecord()));
        for (const TypeRecord* type : {AudioLowPassFilter::GetStaticTypeRecord(), AudioHighPassFilter::GetStaticTypeRecord(),
                                       AudioEchoFilter::GetStaticTypeRecord(), AudioDistortionFilter::GetStaticTypeRecord()})
            filters.push_back(static_cast<AudioFilter*>(AddComponent(*gameObject, type)));
        if (source == nullptr)
            return;
        source->SetPlayOnAwake(false);
        gameObject->SetActive(true);
        // The wet group must exist after this: GetSourceScene refuses the scene without it, and
        // the effect chain peer adds its units there.
        source->SetupGroups();
    }
    ~SourceScene()
    {
        DestroyObjectImmediate(gameObject);
        DestroyObjectImmediate(clip);
    }
    SourceScene(const SourceScene&) = delete;
    SourceScene& operator=(const SourceScene&) = delete;

    GameObject* gameObject = nullptr;
    AudioSource* source = nullptr;
    AudioClip* clip = nullptr;
    std::vector<AudioFilter*> filters;
};

SourceScene* GetSourceScene(benchmark::State& state)
{
    SourceScene& scene = bench::RowFixture<SourceScene>();
    // The null test on source comes first. It covers a setup that returned early, when clip may be
    // null too and must not be dereferenced.
    if (scene.source == nullptr || scene.clip->GetSoundLoadState() != SoundHandleShared::kLoaded || scene.source->GetWetGroup() == nullptr)
    {
        state.SkipWithError("the sound system, the clip or the source could not be made");
        return nullptr;
    }
    return &scene;
}

// Both sides time one-shots that play: a one-shot refused for want of a channel costs a logged
// error instead, on both sides alike. One round of each, untimed, shows that all of them play.
void BM_AudioSourceOneShotsMorix(benchmark::State& state)
{
    SourceScene* scene = GetSourceScene(state);
    if (scene == nullptr)
        return;
    for (int i = 0; i < kShots; ++i)
        scene->source->PlayOneShot(*scene->clip, 1.0f);
    // Read before the Stop, while the source still holds its shots.
    const size_t playing = scene->source->GetOneShotCount();
    scene->source->Stop(true);
    if (playing != size_t(kShots))
    {
        state.SkipWithError("not every one-shot got a channel");
        return;
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kShots; ++i)
            scene->source->PlayOneShot(*scene->clip, 1.0f);
        // The stop is part of the timed round. Without it the shots would pile up, and a third
        // iteration would want 3000 channels where 2000 were asked for.
        scene->source->Stop(true);
    }
    state.SetItemsProcessed(state.iterations() * kShots);
}

void StopChannels(std::vector<SoundChannel>& channels)
{
    for (SoundChannel& channel : channels)
    {
        // Invalid handles are not stopped, but every entry is reset, so the vector keeps its 1000
        // slots for the next round without holding on to old channels.
        if (channel.IsValid())
            channel->Stop();
        channel = SoundChannel();
    }
}

void BM_AudioSourceOneShotsPeer(benchmark::State& state)
{
    SourceScene* scene = GetSourceScene(state);
    if (scene == nullptr)
        return;
    std::vector<SoundChannel> channels(kShots);
    size_t made = 0;
    for (int i = 0; i < kShots; ++i)
    {
        channels[i] = scene->clip->m_Sound.CreateChannel(true);
        made += channels[i].IsValid() ? 1 : 0;
    }
    StopChannels(channels);
    if (made != size_t(kShots))
    {
        state.SkipWithError("not every channel could be made");
        return;
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kShots; ++i)
            channels[i] = scene->clip->m_Sound.CreateChannel(true);
        StopChannels(channels);
    }
    state.SetItemsProcessed(state.iterations() * kShots);
}

void BM_AudioSourceEffectChainMorix(benchmark::State& state)
{
    SourceScene* scene = GetSourceScene(state);
    if (scene == nullptr)
        return;
    for (auto _ : state)
        scene->source->ApplyEffectChain();
}

void BM_AudioSourceEffectChainPeer(benchmark::State& state)
{
    SourceScene* scene = GetSourceScene(state);
    if (scene == nullptr)
        return;
    std::vector<FMOD::DSP*> units;
    // The units are fetched before timing starts, which keeps GetOrCreateDSP out of the loop.
    for (AudioFilter* filter : scene->filters)
        units.push_back(filter->GetOrCreateDSP());
    FMOD::ChannelGroup* wet = scene->source->GetWetGroup();
    for (auto _ : state)
        for (FMOD::DSP* unit : units)
        {
            // Each unit leaves its place before it is added again, so the loop can repeat without
            // end. Four units at two calls each make the eight calls of one iteration.
            benchmark::DoNotOptimize(unit->remove());
            benchmark::DoNotOptimize(wet->addDSP(unit, nullptr));
        }
}

} // namespace
BENCHMARK(BM_AudioSourceOneShotsMorix)->Name("AudioSourceOneShots1000/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AudioSourceOneShotsPeer)->Name("AudioSourceOneShots1000/Peer")->Unit(benchmark::kMicrosecond);
// With no unit set, the library reports nanoseconds, which suits one pass over four filters better
// than the microseconds used for 1000 shots.
BENCHMARK(BM_AudioSourceEffectChainMorix)->Name("AudioSourceEffectChain4/Morix");
BENCHMARK(BM_AudioSourceEffectChainPeer)->Name("AudioSourceEffectChain4/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
