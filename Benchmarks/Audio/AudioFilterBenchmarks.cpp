// Audio filters: a script filter's stereo 1,024-frame block with an empty "OnAudioFilterRead"
// through the unit's read callback, against a raw invoke of the same method with the same array
// on the same thread (and that invoke with the block's copies in and out beside it); and the SFX reverb unit over 10 s of stereo (pulled through the master
// group, the same pull without the unit beside it) against sox's "reverb" on the same samples,
// the child's CPU time as the peer's manual time.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sndfile.h>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingThreads.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/ScriptSampleArrays.h"
#include "PlatformLayers/SoundEngine/SoundEngine.h"
#include "Benchmarks/Audio/BenchmarkSoundSystem.h"
#include "Benchmarks/Support/BenchmarkObjects.h"
#include "Benchmarks/Support/BenchmarkFolder.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Frames per channel in one block, so a stereo block holds 1024 * 2 = 2,048 interleaved floats.
// The reverb rows use the same number as their mixer's buffer size.
constexpr uint32_t kFrames = 1024;
constexpr int32_t kChannels = 2;

// The row's behaviour with an empty OnAudioFilterRead and its filter unit, on a sound system of
// the row's own; destroyed when the row ends.
struct ScriptFilterScene
{
    // The filter is made last, so a non-null filter means that the behaviour and the game object
    // exist too. An early return leaves all three null.
    ScriptFilterScene()
    {
        MonoClass* klass = bench::FindBenchmarkClass("EmptyAudioFilter");
        if (klass == nullptr || !bench::UseSoundSystemForRow(FMOD_OUTPUTTYPE_PULL, 256))
            return;
        GetAudioManager().GetScriptSampleArrays().Allocate();
        behaviour = bench::MakeScriptBehaviour(klass);
        gameObject = behaviour->GetGameObjectPtr();
        filter = new AudioCustomFilter(behaviour);
    }
    ~ScriptFilterScene()
    {
        // The filter was built on the behaviour, which goes away with its game object, so the
        // filter has to be deleted first.
        delete filter;
        DestroyObjectImmediate(gameObject);
    }
    ScriptFilterScene(const ScriptFilterScene&) = delete;
    ScriptFilterScene& operator=(const ScriptFilterScene&) = delete;

    GameObject* gameObject = nullptr;
    MonoBehaviour* behaviour = nullptr;
    AudioCustomFilter* filter = nullptr;
    std::vector<float> in = std::vector<float>(kFrames * kChannels, 0.25f);
    // Starts at zero, unlike the input, so that a block that was never written shows up in the
    // "copied" counter.
    std::vector<float> out = std::vector<float>(kFrames * kChannels, 0.0f);
};

ScriptFilterScene* GetScriptFilterScene(benchmark::State& state)
{
    ScriptFilterScene& scene = bench::RowFixture<ScriptFilterScene>();
    // The filter is tested first. It stands for the whole scene being built, and the behaviour
    // pointer in the last test is null otherwise.
    if (scene.filter == nullptr || scene.filter->GetDSP() == nullptr || !scene.behaviour->HasAudioFilterRead())
    {
        state.SkipWithError("the scripting runtime, the sound system or the benchmark scripts are missing");
        return nullptr;
    }
    return &scene;
}

void BM_ScriptFilterBlockMorix(benchmark::State& state)
{
    ScriptFilterScene* scene = GetScriptFilterScene(state);
    if (scene == nullptr)
        return;
    // Only the instance is filled in, by hand, since no mixer is running this unit. The callback
    // gets its filter through that handle.
    FMOD_DSP_STATE dspState = {};
    dspState.instance = reinterpret_cast<FMOD_DSP*>(scene->filter->GetDSP());
    for (auto _ : state)
    {
        // The length is in frames, not floats; the two channel counts after it are those of the
        // input and the output.
        AudioCustomFilter::ReadCallback(&dspState, scene->in.data(), scene->out.data(), kFrames, kChannels, kChannels);
        benchmark::DoNotOptimize(scene->out.data());
    }
    // 0.25 when the script ran and its block was copied out.
    state.counters["copied"] = scene->out[0];
}

// The raw invoke with the block's two copies into and out of the managed array.
void BM_ScriptFilterBlockPeerWithCopies(benchmark::State& state)
{
    ScriptFilterScene* scene = GetScriptFilterScene(state);
    if (scene == nullptr)
        return;
    MonoArray* array = GetAudioManager().GetScriptSampleArrays().GetFilterArray(kFrames * kChannels);
    MonoObject* target = GetOrCreateManagedObject(scene->behaviour);
    MonoMethod* method = scene->behaviour->GetMethod(kScriptMethodOnAudioFilterRead);
    // The address is taken once and used in every iteration, so the array must stay where it is
    // for the whole loop.
    float* data = static_cast<float*>(ManagedArrayElementAddress(array, 0, sizeof(float)));
    for (auto _ : state)
    {
        // Copies 2,048 floats, or 8,192 bytes. Doing it in each iteration means the script gets
        // the fresh input block every time, whatever the last call left in the array.
        std::memcpy(data, scene->in.data(), sizeof(float) * scene->in.size());
        ManagedMethodCall call;
        call.InitInstance(target, method);
        call.Arguments().AddArray(array);
        call.Arguments().AddInt(kChannels);
        benchmark::DoNotOptimize(call.InvokeForObject());
        std::memcpy(scene->out.data(), data, sizeof(float) * scene->out.size());
        benchmark::DoNotOptimize(scene->out.data());
    }
}

// The scene's native buffers are not touched here. The gap between this row and the one with
// copies is the price of moving 8,192 bytes in and 8,192 bytes out.
void BM_ScriptFilterBlockPeer(benchmark::State& state)
{
    ScriptFilterScene* scene = GetScriptFilterScene(state);
    if (scene == nullptr)
        return;
    ScriptSampleArrays& arrays = GetAudioManager().GetScriptSampleArrays();
    MonoArray* array = arrays.GetFilterArray(kFrames * kChannels);
    MonoObject* target = GetOrCreateManagedObject(scene->behaviour);
    MonoMethod* method = scene->behaviour->GetMethod(kScriptMethodOnAudioFilterRead);
    for (auto _ : state)
    {
        ManagedMethodCall call;
        call.InitInstance(target, method);
        call.Arguments().AddArray(array);
        call.Arguments().AddInt(kChannels);
        benchmark::DoNotOptimize(call.InvokeForObject());
    }
}

// Ten seconds of stereo noise at 48 kHz, the same samples for both sides.
const std::vector<float>& TenSecondsOfStereo()
{
    // The lambda runs once, on first use, and the samples stay unchanged afterwards. Every later
    // caller gets the same 960,000 floats (48,000 * 10 * 2).
    static const std::vector<float> samples = [] {
        std::vector<float> made(static_cast<size_t>(48000) * 10 * 2);
        uint32_t seed = 12345;
        for (float& sample : made)
        {
            // Unsigned arithmetic wraps modulo 2^32, so the fixed seed gives the same noise in
            // every run.
            seed = seed * 1664525u + 1013904223u;
            // The shift leaves 24 bits, which a float holds exactly. Dividing gives a value from 0
            // up to but not including 1, and the rest maps it to -0.25 up to 0.25: a shifted seed
            // of 0 gives -0.25, 8,388,608 gives 0 and 12,582,912 gives 0.125.
            sample = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 0.5f;
        }
        return made;
    }();
    return samples;
}

// State of the generator unit between callbacks. The samples are borrowed, and position counts
// stereo frames, not floats.
struct Player
{
    const std::vector<float>* samples;
    size_t position = 0;
};

FMOD_RESULT PlayStereo(FMOD_DSP_STATE* state, float*, float* out, uint32_t length, int32_t, int32_t outChannels)
{
    void* userData = nullptr;
    // The pointer is the one put in the description's userdata, so it must point to a Player that
    // is still alive while the unit can run.
    reinterpret_cast<FMOD::DSP*>(state->instance)->getUserData(&userData);
    Player& player = *static_cast<Player*>(userData);
    // The position lives in the Player and moves once per frame, after all its channels are
    // written, so the next block continues where this one ended.
    for (uint32_t i = 0; i < length; ++i, ++player.position)
        for (int32_t c = 0; c < outChannels; ++c)
        {
            // The samples hold 480,000 frames and the position wraps around them, so longer runs
            // loop the noise. Position 480,001 with c = 1 gives 1 * 2 + 1 = index 3. The c % 2
            // repeats left and right over any further output channels.
            const size_t index = (player.position % (player.samples->size() / 2)) * 2 + static_cast<size_t>(c % 2);
            out[static_cast<size_t>(i) * outChannels + c] = (*player.samples)[index];
        }
    return FMOD_OK;
}

void PullTenSeconds(benchmark::State& state, bool withReverb)
{
    FMOD::System* system = nullptr;
    FMOD::System_Create(&system);
    // Output type, buffer size and format must be chosen before init, which starts the mixer with
    // them. In pull mode the mix advances only when the loop below asks for it.
    system->setOutput(FMOD_OUTPUTTYPE_PULL);
    system->setDSPBufferSize(kFrames, 4);
    system->setSoftwareFormat(48000, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8);
    if (system->init(32, FMOD_INIT_NORMAL, nullptr) != FMOD_OK)
    {
        state.SkipWithError("the sound system did not start");
        return;
    }
    // The generator keeps a pointer to this local, so the generator and the system are released
    // before the function returns.
    Player player{&TenSecondsOfStereo()};
    FMOD_DSP_DESCRIPTION description = {};
    description.read = &PlayStereo;
    description.userdata = &player;
    FMOD::DSP* generator = nullptr;
    system->createDSP(&description, &generator);
    FMOD::Channel* channel = nullptr;
    system->playDSP(FMOD_CHANNEL_FREE, generator, false, &channel);
    FMOD::DSP* reverb = nullptr;
    if (withReverb)
    {
        system->createDSPByType(FMOD_DSP_TYPE_SFXREVERB, &reverb);
        // The generic environment's late reverb.
        const float values[] = {0.0f, -1000.0f, -100.0f, 1.49f, 0.83f, -2602.0f, 0.007f, 200.0f, 0.011f, 100.0f, 100.0f, 5000.0f, 0.0f, 250.0f};
        // The bound must match the length of values, and the order of the entries is that of the
        // unit's parameter indices.
        for (int32_t p = 0; p < 14; ++p)
            reverb->setParameter(p, values[p]);
        FMOD::ChannelGroup* master = nullptr;
        system->getMasterChannelGroup(&master);
        // On the master group the unit processes the whole mix, which here is the single generator
        // channel.
        master->addDSP(reverb, nullptr);
    }
    // Whole blocks only: 480,000 / 1024 is cut from 468.75 to 468, so an iteration mixes 479,232
    // frames, or 9.984 s.
    const uint32_t blocks = 48000 * 10 / kFrames;
    std::vector<float> out(static_cast<size_t>(kFrames) * 2);
    for (auto _ : state)
    {
        for (uint32_t b = 0; b < blocks; ++b)
            system->pullOutput(out.data(), 1);
        benchmark::DoNotOptimize(out.data());
    }
    // The value is the audio seconds per iteration. The flags turn it into a rate over the
    // measured time and then invert it, which gives computing time per second of audio: 99.84 ms
    // for 9.984 s shows as 0.01, or one percent of real time.
    state.counters["block_share"] =
        benchmark::Counter(static_cast<double>(blocks) * kFrames / 48000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // The units and the channel belong to the system, so it is released last. The reverb stays
    // null in the row without the unit.
    if (reverb != nullptr)
        reverb->release();
    channel->stop();
    generator->release();
    system->release();
}

void BM_ReverbTenSecondsMorix(benchmark::State& state) { PullTenSeconds(state, true); }
// Same generator, mixer and block count as the row above, so subtracting this time leaves the cost
// of the reverb alone.
void BM_ReverbTenSecondsWithoutUnit(benchmark::State& state) { PullTenSeconds(state, false); }

double ChildrenCPUSeconds()
{
    // RUSAGE_CHILDREN covers only children that have ended and been waited for. std::system waits
    // for its shell, so a reading taken after it includes that run.
    rusage usage = {};
    getrusage(RUSAGE_CHILDREN, &usage);
    // User and system time are added, whole seconds apart from microseconds: 2 s + 1 s and 300,000
    // + 400,000 microseconds give 3.7.
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_ReverbTenSecondsSox(benchmark::State& state)
{
    bench::BenchmarkFolder& folder = bench::GetBenchmarkFolder();
    if (folder.path.empty())
    {
        state.SkipWithError("no folder");
        return;
    }
    const std::string input = folder.Add("reverb_in.wav");
    const std::string output = folder.Add("reverb_out.wav");
    SF_INFO info = {};
    info.samplerate = 48000;
    info.channels = 2;
    // Float samples in the file reach sox without being rounded to integers first.
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(input.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
    {
        state.SkipWithError("the input did not write");
        return;
    }
    const std::vector<float>& samples = TenSecondsOfStereo();
    // The count is in frames, so the 960,000 floats are written as 480,000.
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / 2));
    // Closing completes the header and flushes the data, so it must come before sox opens the
    // file.
    sf_close(file);
    const std::string command = "sox -q " + input + " " + output + " reverb > /dev/null 2>&1";
    for (auto _ : state)
    {
        const double before = ChildrenCPUSeconds();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("sox failed");
        // The total only grows, so the difference is this run's share. It includes the shell,
        // sox's start and its reading and writing of the files, not just the effect.
        state.SetIterationTime(ChildrenCPUSeconds() - before);
    }
}
} // namespace

BENCHMARK(BM_ScriptFilterBlockMorix)->Name("ScriptFilterBlock1024/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptFilterBlockPeer)->Name("ScriptFilterBlock1024/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptFilterBlockPeerWithCopies)->Name("ScriptFilterBlock1024WithCopies/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReverbTenSecondsMorix)->Name("ReverbTenSecondsStereo/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReverbTenSecondsWithoutUnit)->Name("ReverbTenSecondsStereo/MixWithoutUnit")->Unit(benchmark::kMillisecond);
// Manual time makes the row report what SetIterationTime was given. This process's own CPU time
// would show little but waiting for the child.
BENCHMARK(BM_ReverbTenSecondsSox)->Name("ReverbTenSecondsStereo/Sox")->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
