// Audio playables: the steady playback walk over a tree of 100 audio playables (a mixer of 9
// mixers of 10 leaves each), against a plain recursive loop over the same playables making the
// same two virtual calls; and a rewire of that tree (the rewire and connection walks that make
// its 100 groups and the mixers' units), against the 100 raw group creations and addGroup calls
// it makes. The groups are released untimed after each rewire, on both sides.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/Director/AudioMixerPlayable.h"
#include "Modules/Audio/Public/Director/AudioPlayable.h"
#include "PlatformLayers/SoundEngine/SoundEngine.h"
#include "Benchmarks/Audio/BenchmarkSoundSystem.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kBranches = 9;
constexpr int kLeaves = 10;

// A leaf whose steps do nothing but count: the walk's own cost is what is timed.
class CountingPlayable : public AudioPlayable
{
public:
    void UpdatePlayback(FMOD::System*, AudioSource*, bool, uint64_t, uint32_t) override { ++updates; }
    void SetAttenuation(float attenuation) override { sum += attenuation; }
    uint64_t updates = 0;
    float sum = 0.0f;
};

// The same tree of leaves under inner nodes that are plain counting playables too (the walk
// benchmark), or mixer playables (the rewire benchmark).
struct PlayableTree
{
    explicit PlayableTree(bool mixers)
    {
        graph = MORIX_NEW(PlayableGraph, kMemDirector);
        root = MakeInner(mixers);
        root->SetInputCount(kBranches);
        for (int branch = 0; branch < kBranches; ++branch)
        {
            AudioPlayable* inner = MakeInner(mixers);
            inner->SetInputCount(kLeaves);
            Playable::Connect(inner, 0, root, branch);
            root->SetInputWeight(branch, 0.5f);
            for (int leaf = 0; leaf < kLeaves; ++leaf)
            {
                auto* made = MORIX_NEW(CountingPlayable, kMemDirector);
                graph->AddPlayable(*made);
                Playable::Connect(made, 0, inner, leaf);
                inner->SetInputWeight(leaf, 0.25f);
                all.push_back(made);
            }
        }
    }
    ~PlayableTree() { MORIX_DELETE(graph, kMemDirector); }
    PlayableTree(const PlayableTree&) = delete;
    PlayableTree& operator=(const PlayableTree&) = delete;

    AudioPlayable* MakeInner(bool mixer)
    {
        AudioPlayable* made = mixer ? static_cast<AudioPlayable*>(MORIX_NEW(AudioMixerPlayable, kMemDirector))
                                    : static_cast<AudioPlayable*>(MORIX_NEW(CountingPlayable, kMemDirector));
        graph->AddPlayable(*made);
        all.push_back(made);
        return made;
    }
    AudioTraversalData Record(FMOD::System* system) const
    {
        AudioTraversalData data;
        data.fmodSystem = system;
        data.playable = root;
        data.needsOwnGroup = true;
        data.isPlaying = true;
        data.dspClock = 48000;
        data.sampleRate = 48000;
        return data;
    }

    PlayableGraph* graph = nullptr;
    AudioPlayable* root = nullptr;
    std::vector<AudioPlayable*> all;
};

// The plain loop: the same two virtual calls top-down and bottom-up over the inputs.
void PlainWalk(AudioPlayable* playable, float weight)
{
    playable->UpdatePlayback(nullptr, nullptr, true, 48000, 48000);
    for (int32_t port = 0; port < playable->GetInputCount(); ++port)
        PlainWalk(static_cast<AudioPlayable*>(playable->GetInput(port).source), playable->GetInput(port).weight);
    playable->SetAttenuation(weight);
}

void BM_AudioPlayableWalkMorix(benchmark::State& state)
{
    PlayableTree tree(false);
    const AudioTraversalData data = tree.Record(nullptr);
    for (auto _ : state)
        TraverseAudioPlayables(AudioTraversalCallbacks{&UpdatePlaybackStep, &ApplyWeights}, data);
    benchmark::DoNotOptimize(static_cast<CountingPlayable*>(tree.root)->updates);
}

void BM_AudioPlayableWalkPeer(benchmark::State& state)
{
    PlayableTree tree(false);
    for (auto _ : state)
        PlainWalk(tree.root, 1.0f);
    benchmark::DoNotOptimize(static_cast<CountingPlayable*>(tree.root)->updates);
}

// The row's own sound system on the pull output.
FMOD::System* SoundSystem()
{
    bench::UseSoundSystemForRow(FMOD_OUTPUTTYPE_PULL, 256);
    return GetAudioManager().GetFMODSystem();
}

void BM_AudioPlayableRewireMorix(benchmark::State& state)
{
    FMOD::System* system = SoundSystem();
    if (system == nullptr)
    {
        state.SkipWithError("no sound system");
        return;
    }
    PlayableTree tree(true);
    for (auto _ : state)
    {
        dynamic_array<FMOD::ChannelGroup*> discardGroups(kMemAudio);
        AudioTraversalData data = tree.Record(system);
        data.unmuteOwnedGroups = true;
        data.discardGroups = &discardGroups;
        TraverseAudioPlayables(AudioTraversalCallbacks{&AssignChannelGroup, &RefreshChannelGroup}, data);
        TraverseAudioPlayables(AudioTraversalCallbacks{&UpdateDSPConnections, &ApplyWeights}, data);
        state.PauseTiming();
        data.discardGroups = nullptr;
        TraverseAudioPlayables(AudioTraversalCallbacks{&DetachStep, &ReleaseOwnedChannelGroup}, data);
        state.ResumeTiming();
    }
}

void BM_AudioPlayableRewirePeer(benchmark::State& state)
{
    FMOD::System* system = SoundSystem();
    if (system == nullptr)
    {
        state.SkipWithError("no sound system");
        return;
    }
    FMOD::ChannelGroup* target = GetAudioManager().GetChannelGroupNoFXUseVolume();
    std::vector<FMOD::ChannelGroup*> groups;
    groups.reserve(1 + kBranches * (1 + kLeaves));
    for (auto _ : state)
    {
        FMOD::ChannelGroup* root = nullptr;
        system->createChannelGroup("AudioPlayable Group", &root);
        target->addGroup(root);
        groups.push_back(root);
        for (int branch = 0; branch < kBranches; ++branch)
        {
            FMOD::ChannelGroup* inner = nullptr;
            system->createChannelGroup("AudioPlayable Group", &inner);
            root->addGroup(inner);
            groups.push_back(inner);
            for (int leaf = 0; leaf < kLeaves; ++leaf)
            {
                FMOD::ChannelGroup* group = nullptr;
                system->createChannelGroup("AudioPlayable Group", &group);
                inner->addGroup(group);
                groups.push_back(group);
            }
        }
        state.PauseTiming();
        for (auto it = groups.rbegin(); it != groups.rend(); ++it)
            (*it)->release();
        groups.clear();
        state.ResumeTiming();
    }
}
} // namespace

BENCHMARK(BM_AudioPlayableWalkMorix)->Name("AudioPlayableWalk100/Morix");
BENCHMARK(BM_AudioPlayableWalkPeer)->Name("AudioPlayableWalk100/Peer");
BENCHMARK(BM_AudioPlayableRewireMorix)->Name("AudioPlayableRewire100/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AudioPlayableRewirePeer)->Name("AudioPlayableRewire100/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
