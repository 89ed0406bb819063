// The 3D update: 1000 playing sources of one looping channel each around a listener, each updated
// through AudioSource::UpdateParameters, against a bare loop doing the same per-source math
// (distance, logarithmic rolloff, Doppler, reverb room level) and the same channel pushes on the
// raw engine channels; and 100 reverb zones' frame update against the same 100 raw
// Reverb::set3DAttributes calls.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioReverbZone.h"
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

// Builds a listener, 1000 looping sources that share one clip and 100 reverb zones as a row's
// fixture, then times a pass over either the sources or the zones. GetSpatialScene hands the scene
// on only if Ready finds it complete; otherwise the row is skipped. A Morix row calls the
// component's own update, while its Peer reads the same components and pushes values straight to
// their engine objects. The rows move nothing between iterations, so each pass works on the
// positions set by the constructor.
constexpr int kSources = 1000;
constexpr int kZones = 100;

// The row's scene, made at its first use and destroyed when the row ends, before its sound
// system: 1000 looping sources of one clip playing around a listener, and 100 reverb zones.
struct SpatialScene
{
    // An early return leaves sources and zones empty, and Ready then turns the scene down.
    SpatialScene()
    {
        const std::string wav = bench::WriteToneWav("audio_spatial_tone.wav");
        // 2 * 1000 + 64 = 2064 channels are asked for, more than the 1000 that the sources need at
        // one channel each.
        if (wav.empty() || !bench::UseSoundSystemForRow(FMOD_OUTPUTTYPE_PULL, 2 * kSources + 64))
            return;
        GameObject* ear = CreateGameObject("Ear", "Transform", nullptr);
        objects.push_back(ear);
        listener = static_cast<AudioListener*>(AddComponent(*ear, AudioListener::GetStaticTypeRecord()));
        clip = static_cast<AudioClip*>(
            ProduceObject(AudioClip::GetStaticTypeRecord(), AudioClip::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        clip->m_Channels = 1;
        clip->m_Frequency = 48000;
        clip->m_Length = 1.0f;
        clip->m_Resource.m_Source = String(wav.c_str());
        clip->m_Resource.m_Offset = 0;
        clip->m_Resource.m_Size = 44 + 48000 * 2;
        clip->LoadSoundNow();
        // The sound manager is updated by hand until the clip is loaded, up to 1000 times. A clip
        // that is still not loaded ends the setup before any source is made.
        for (int i = 0; i < 1000 && clip->GetSoundLoadState() != SoundHandleShared::kLoaded; ++i)
            GetAudioManager().GetSoundManager()->Update();
        if (clip->GetSoundLoadState() != SoundHandleShared::kLoaded)
            return;
        for (int i = 0; i < kSources; ++i)
        {
            GameObject* gameObject = CreateGameObject("Source", "Transform", nullptr);
            objects.push_back(gameObject);
            // Inactive while the source is configured, so play on awake is already off at
            // activation and the explicit Play below is what starts it.
            gameObject->SetActive(false);
            auto* source = static_cast<AudioSource*>(AddComponent(*gameObject, AudioSource::GetStaticTypeRecord()));
            source->SetPlayOnAwake(false);
            // Fully 3D, matching the pan level of 1 that the peer pushes.
            source->SetSpatialBlend(1.0f);
            source->SetLoop(true);
            source->SetClip(clip);
            // Spreads the sources over a grid 37 wide: x is the remainder and z the whole quotient
            // of i by 37. Source 100 stands at (26, 1, 2) and the last one, 999, at (0, 1, 27).
            gameObject->QueryTransform()->SetPosition(Vector3f(static_cast<float>(i % 37), 1.0f, static_cast<float>(i / 37)));
            gameObject->SetActive(true);
            source->Play(AudioPlayTimeNow());
            sources.push_back(source);
        }
        // The plays start with the manager's next update.
        GetAudioManager().Update();
        for (int i = 0; i < kZones; ++i)
        {
            GameObject* gameObject = CreateGameObject("Zone", "Transform", nullptr);
            objects.push_back(gameObject);
            gameObject->QueryTransform()->SetPosition(Vector3f(static_cast<float>(i), 0.0f, 0.0f));
            zones.push_back(static_cast<AudioReverbZone*>(AddComponent(*gameObject, AudioReverbZone::GetStaticTypeRecord())));
        }
    }
    ~SpatialScene()
    {
        // The sources are destroyed before the clip they were given.
        for (GameObject* gameObject : objects)
            DestroyObjectImmediate(gameObject);
        DestroyObjectImmediate(clip);
    }
    SpatialScene(const SpatialScene&) = delete;
    SpatialScene& operator=(const SpatialScene&) = delete;

    bool Ready() const
    {
        // The sizes are compared first, so back() is never called on an empty vector. Of the
        // components, only the last zone and the last source are looked into: the zone must have
        // its reverb and the source a channel instance.
        return sources.size() == size_t(kSources) && zones.size() == size_t(kZones) && zones.back() != nullptr &&
               zones.back()->GetReverb() != nullptr && sources.back()->GetMainChannel().GetInstance() != nullptr;
    }

    std::vector<GameObject*> objects;
    std::vector<AudioSource*> sources;
    std::vector<AudioReverbZone*> zones;
    AudioListener* listener = nullptr;
    AudioClip* clip = nullptr;
};

SpatialScene* GetSpatialScene(benchmark::State& state)
{
    SpatialScene& scene = bench::RowFixture<SpatialScene>();
    if (!scene.Ready())
    {
        // A caller that gets null must return without entering its timed loop.
        state.SkipWithError("the sound system or the scene could not be made");
        return nullptr;
    }
    return &scene;
}

void BM_AudioSpatialUpdateMorix(benchmark::State& state)
{
    SpatialScene* scene = GetSpatialScene(state);
    if (scene == nullptr)
        return;
    for (auto _ : state)
        for (AudioSource* source : scene->sources)
            source->UpdateParameters();
    state.SetItemsProcessed(state.iterations() * kSources);
}

// The same work without the component: positions read from the transforms, the math of the
// cache, and the pushes straight to the engine's channels of the dry groups.
void BM_AudioSpatialUpdatePeer(benchmark::State& state)
{
    SpatialScene* scene = GetSpatialScene(state);
    if (scene == nullptr)
        return;
    std::vector<FMOD::Channel*> channels;
    std::vector<Vector3f> previous;
    for (AudioSource* source : scene->sources)
    {
        // Collected before timing, in the order of the sources, so index i means the same source
        // in sources, channels and previous.
        channels.push_back(source->GetMainChannel()->GetFMODChannel());
        // Starting from the present position makes the first velocity zero rather than a jump.
        previous.push_back(source->GetGameObjectPtr()->QueryTransform()->GetPosition());
    }
    const Vector3f listener = scene->listener->GetLastPosition();
    for (auto _ : state)
        for (size_t i = 0; i < channels.size(); ++i)
        {
            AudioSource* source = scene->sources[i];
            const Vector3f position = source->GetGameObjectPtr()->QueryTransform()->GetPosition();
            // The change since the last pass times 50 treats a pass as 1/50 of a second: a move of
            // 0.1 would give a speed of 5. The sources stand still here, so the result is zero,
            // but the math is still done.
            const Vector3f velocity = (position - previous[i]) * 50.0f;
            previous[i] = position;
            const Vector3f relative = position - listener;
            const float distance = Magnitude(relative);
            // Full volume up to the minimum distance, then falling as minimum over distance: with
            // a minimum of 1, a source 4 away gets 0.25. The small floor keeps a source right at
            // the listener from dividing by zero.
            const float gain = std::min(1.0f, source->GetMinDistance() / std::max(0.000001f, distance));
            // Speed along the line from listener to source, positive when the source moves away.
            // At distance zero that line has no direction, so 0 is used.
            const float approach = distance > 0.0f ? Dot(velocity, relative) / distance : 0.0f;
            // Moving away at 34 gives (340 - 34) / 340 = 0.9, a lower pitch. The floor keeps the
            // factor above zero for a source receding at 340 or faster.
            const float doppler = std::max(0.000001f, (340.0f - approach) / 340.0f);
            // Turns a linear level into hundredths of a decibel: 1 gives 0, and 0.5 would give
            // about -602.
            const int32_t room = static_cast<int32_t>(2000.0f * std::log10(1.0f));
            FMOD::Channel* channel = channels[i];
            const FMOD_VECTOR p = {position.x, position.y, position.z}, v = {velocity.x, velocity.y, velocity.z};
            channel->set3DAttributes(&p, &v);
            channel->set3DPanLevel(1.0f);
            channel->set3DSpread(0.0f);
            channel->setPan(0.0f);
            channel->set3DMinMaxDistance(source->GetMinDistance(), source->GetMaxDistance());
            FMOD_REVERB_CHANNELPROPERTIES props = {};
            // The properties are read first so that only Room changes and the channel's other
            // reverb settings are written back as they were.
            channel->getReverbProperties(&props);
            props.Room = room;
            channel->setReverbProperties(&props);
            // The base is the clip's own 48000 Hz, so a source at rest, with a factor of 1, plays
            // at its normal pitch.
            channel->setFrequency(48000.0f * doppler);
            channel->setVolume(source->GetVolume() * gain);
            channel->setMute(false);
            channel->setPriority(128);
            // A query whose answer is not used further; DoNotOptimize keeps the result alive.
            bool isVirtual = false;
            channel->isVirtual(&isVirtual);
            benchmark::DoNotOptimize(isVirtual);
        }
    state.SetItemsProcessed(state.iterations() * kSources);
}

void BM_AudioReverbZonesUpdateMorix(benchmark::State& state)
{
    SpatialScene* scene = GetSpatialScene(state);
    if (scene == nullptr)
        return;
    for (auto _ : state)
        for (AudioReverbZone* zone : scene->zones)
            zone->Update();
    state.SetItemsProcessed(state.iterations() * kZones);
}

void BM_AudioReverbZonesUpdatePeer(benchmark::State& state)
{
    SpatialScene* scene = GetSpatialScene(state);
    if (scene == nullptr)
        return;
    for (auto _ : state)
        for (AudioReverbZone* zone : scene->zones)
        {
            const Vector3f position = zone->GetGameObjectPtr()->QueryTransform()->GetPosition();
            const FMOD_VECTOR p = {position.x, position.y, position.z};
            // The distances are read from the zone on each pass, so their getters are timed along
            // with the position lookup and the engine call.
            benchmark::DoNotOptimize(zone->GetReverb()->set3DAttributes(&p, zone->GetMinDistance(), zone->GetMaxDistance()));
        }
    state.SetItemsProcessed(state.iterations() * kZones);
}
} // namespace
// One iteration is a whole pass over 1000 sources or 100 zones, hence microseconds; the item
// counts give the rate per source or zone.
BENCHMARK(BM_AudioSpatialUpdateMorix)->Name("AudioSourceUpdateParameters1000/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AudioSpatialUpdatePeer)->Name("AudioSourceUpdateParameters1000/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AudioReverbZonesUpdateMorix)->Name("AudioReverbZonesUpdate100/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AudioReverbZonesUpdatePeer)->Name("AudioReverbZonesUpdate100/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
