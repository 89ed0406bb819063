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
#include "Benchmarks/Support/BenchmarkFolder.h"
#include "Benchmarks/Audio/BenchmarkToneWav.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kShots = 1000;

struct SourceScene
{
    AudioSource* source = nullptr;
    AudioClip* clip = nullptr;
    std::vector<AudioFilter*> filters;
};

SourceScene* GetSourceScene(benchmark::State& state)
{
    static SourceScene* scene = []() -> SourceScene* {
        const std::string wav = bench::WriteToneWav("audio_source_tone.wav");
        // Room for every one-shot at once.
        if (wav.empty() || !GetAudioManager().StartSoundSystem(FMOD_OUTPUTTYPE_PULL, 2 * kShots))
            return nullptr;
        auto* made = new SourceScene();
        made->clip = static_cast<AudioClip*>(
            ProduceObject(AudioClip::GetStaticTypeRecord(), AudioClip::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        made->clip->m_Channels = 1;
        made->clip->m_Frequency = 48000;
        made->clip->m_Length = 1.0f;
        made->clip->m_Resource.m_Source = String(wav.c_str());
        made->clip->m_Resource.m_Offset = 0;
        made->clip->m_Resource.m_Size = 44 + 48000 * 2;
        made->clip->LoadSoundNow();
        for (int i = 0; i < 1000 && made->clip->GetSoundLoadState() != SoundHandleShared::kLoaded; ++i)
            GetAudioManager().GetSoundManager()->Update();
        GameObject* gameObject = CreateGameObject("Source", "Transform", nullptr);
        gameObject->SetActive(false);
        made->source = static_cast<AudioSource*>(AddComponent(*gameObject, AudioSource::GetStaticTypeRecord()));
        for (const TypeRecord* type : {AudioLowPassFilter::GetStaticTypeRecord(), AudioHighPassFilter::GetStaticTypeRecord(),
                                       AudioEchoFilter::GetStaticTypeRecord(), AudioDistortionFilter::GetStaticTypeRecord()})
            made->filters.push_back(static_cast<AudioFilter*>(AddComponent(*gameObject, type)));
        if (made->source == nullptr)
            return nullptr;
        made->source->SetPlayOnAwake(false);
        gameObject->SetActive(true);
        made->source->SetupGroups();
        return made;
    }();
    if (scene == nullptr || scene->clip->GetSoundLoadState() != SoundHandleShared::kLoaded || scene->source->GetWetGroup() == nullptr)
    {
        state.SkipWithError("the sound system, the clip or the source could not be made");
        return nullptr;
    }
    return scene;
}

void BM_AudioSourceOneShotsMorix(benchmark::State& state)
{
    SourceScene* scene = GetSourceScene(state);
    if (scene == nullptr)
        return;
    for (auto _ : state)
    {
        for (int i = 0; i < kShots; ++i)
            scene->source->PlayOneShot(*scene->clip, 1.0f);
        scene->source->Stop(true);
    }
    state.SetItemsProcessed(state.iterations() * kShots);
}

void BM_AudioSourceOneShotsPeer(benchmark::State& state)
{
    SourceScene* scene = GetSourceScene(state);
    if (scene == nullptr)
        return;
    std::vector<SoundChannel> channels(kShots);
    for (auto _ : state)
    {
        for (int i = 0; i < kShots; ++i)
            channels[i] = scene->clip->m_Sound.CreateChannel(true);
        for (SoundChannel& channel : channels)
        {
            if (channel.IsValid())
                channel->Stop();
            channel = SoundChannel();
        }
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
    for (AudioFilter* filter : scene->filters)
        units.push_back(filter->GetOrCreateDSP());
    FMOD::ChannelGroup* wet = scene->source->GetWetGroup();
    for (auto _ : state)
        for (FMOD::DSP* unit : units)
        {
            benchmark::DoNotOptimize(unit->remove());
            benchmark::DoNotOptimize(wet->addDSP(unit, nullptr));
        }
}

} // namespace
BENCHMARK(BM_AudioSourceOneShotsMorix)->Name("AudioSourceOneShots1000/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AudioSourceOneShotsPeer)->Name("AudioSourceOneShots1000/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AudioSourceEffectChainMorix)->Name("AudioSourceEffectChain4/Morix");
BENCHMARK(BM_AudioSourceEffectChainPeer)->Name("AudioSourceEffectChain4/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
