// The audio manager: its start and close on the null output against the sound engine's own
// create, init, close and release; the master DSP's block against a memcpy of the same floats;
// its frame over 1,000 listed sources whose update does nothing against a loop that calls the
// same objects; and a 10 s Ogg clip loaded decompressed against the decode of its bytes alone.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Benchmarks/Support/BenchmarkFolder.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "PlatformLayers/SoundEngine/SoundDecoder.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// One manager serves every iteration, so an iteration holds a start and a shutdown but not the
// manager's construction. The setting is written once, ahead of the loop, and has to hold for each
// restart.
void BM_StartAndCloseMorix(benchmark::State& state)
{
    morix::AudioManager manager;
    manager.GetSettings().disableAudio = false;
    for (auto _ : state)
    {
        // The null output: the settings choose it, no device opens.
        if (!manager.StartSoundSystem(FMOD_OUTPUTTYPE_NOSOUND))
            state.SkipWithError("the sound system did not start");
        manager.ShutdownSoundSystem();
    }
}

// Builds a new system on each pass, so creation and release are part of the figure along with init
// and close. The calls' results are not looked at.
void BM_StartAndClosePeer(benchmark::State& state)
{
    for (auto _ : state)
    {
        FMOD::System* system = nullptr;
        FMOD::System_Create(&system);
        system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        // Output, buffer size, format and software channel count are settings the engine takes
        // before init, so they stand ahead of it. Four buffers of 1024 samples at 48000 Hz hold
        // 4096 samples, about 85 ms of mix.
        system->setDSPBufferSize(1024, 4);
        system->setSoftwareFormat(48000, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8);
        system->setSoftwareChannels(255);
        system->init(256, FMOD_INIT_NORMAL, nullptr);
        system->close();
        system->release();
    }
}

constexpr uint32_t kBlockFrames = 1024;
constexpr int32_t kBlockChannels = 2;

// Interleaved stereo input and output, 1024 x 2 = 2048 floats each. Both benchmarks of the pair
// use it, so the callback and the memcpy move the same 8192 bytes.
struct MasterBlock
{
    MasterBlock() : in(kBlockFrames * kBlockChannels, 0.25f), out(kBlockFrames * kBlockChannels, 0.0f) {}
    std::vector<float> in;
    std::vector<float> out;
};

void BM_MasterDSPMorix(benchmark::State& state)
{
    MasterBlock block;
    // Declared ahead of the manager and so destroyed after it: the unit's user data points here
    // while the manager is alive.
    morix::AudioHostState host;
    // The unit as the engine hands it: its user data is the host state. Without a unit the
    // callback still copies, so the copy is measured with the clock's add through a real unit.
    morix::AudioManager manager;
    if (!manager.StartSoundSystem(FMOD_OUTPUTTYPE_NOSOUND))
    {
        state.SkipWithError("the sound system did not start");
        return;
    }
    FMOD::DSP* unit = manager.GetMasterDSP();
    FMOD_DSP_STATE dspState = {};
    dspState.instance = reinterpret_cast<FMOD_DSP*>(unit);
    // The local state takes the place of the manager's own for the timed blocks, so the clock read
    // after the loop comes from this object.
    unit->setUserData(&host);
    for (auto _ : state)
    {
        morix::AudioManagerMasterDSPRead(&dspState, block.in.data(), block.out.data(), kBlockFrames, kBlockChannels, kBlockChannels);
        benchmark::DoNotOptimize(block.out.data());
    }
    // The clock's total at the end of the run, not divided by the iterations.
    state.counters["clock"] = static_cast<double>(host.mixClock.load());
    // The manager's own state goes back into the unit before shutdown, so the engine no longer
    // holds a pointer to a local of this function. The const_cast is needed because setUserData
    // takes a plain void pointer.
    unit->setUserData(const_cast<morix::AudioHostState*>(&manager.GetHostState()));
    manager.ShutdownSoundSystem();
}

void BM_MasterDSPPeer(benchmark::State& state)
{
    MasterBlock block;
    for (auto _ : state)
    {
        std::memcpy(block.out.data(), block.in.data(), sizeof(float) * block.in.size());
        benchmark::DoNotOptimize(block.out.data());
    }
}

constexpr int kSources = 1000;

// The smallest source that can be listed. Handing its own address to DoNotOptimize keeps the
// otherwise empty body from being removed, so what is timed is reaching and calling it.
struct IdleSource : morix::AudioSourceMember
{
    void AudioUpdate() override { benchmark::DoNotOptimize(this); }
};

void BM_UpdateSourcesMorix(benchmark::State& state)
{
    morix::AudioManager manager;
    if (!manager.StartSoundSystem(FMOD_OUTPUTTYPE_NOSOUND))
    {
        state.SkipWithError("the sound system did not start");
        return;
    }
    // Sized in full before any source is listed. A vector that grew later would move its elements
    // and leave earlier references dangling.
    std::vector<IdleSource> sources(kSources);
    for (IdleSource& source : sources)
        manager.AddActiveSource(source);
    for (auto _ : state)
        manager.Update();
    // The sources are declared after the manager and so die first; each one leaves the list while
    // both still exist.
    for (IdleSource& source : sources)
        manager.RemoveActiveSource(source);
    manager.ShutdownSoundSystem();
}

// The same objects' updates called from a plain loop, with the system's own update beside them.
void BM_UpdateSourcesPeer(benchmark::State& state)
{
    morix::AudioManager manager;
    if (!manager.StartSoundSystem(FMOD_OUTPUTTYPE_NOSOUND))
    {
        state.SkipWithError("the sound system did not start");
        return;
    }
    std::vector<IdleSource> sources(kSources);
    // Base-class pointers keep the call in the loop below going through the virtual AudioUpdate.
    // These sources are never added to the manager, so the loop is what calls them here.
    std::vector<morix::AudioFrameMember*> members;
    for (IdleSource& source : sources)
        members.push_back(&source);
    for (auto _ : state)
    {
        for (morix::AudioFrameMember* member : members)
            member->AudioUpdate();
        manager.GetFMODSystem()->update();
    }
    manager.ShutdownSoundSystem();
}

// Ten seconds of a stereo tone, encoded by oggenc once.
std::string TenSecondOgg()
{
    // A function-local static runs the lambda on the first call only; later calls return the same
    // path. A failure is kept as well: the empty string stays for the whole process, and both clip
    // benchmarks skip on it.
    static const std::string path = [] {
        const std::string wav = morix::bench::GetBenchmarkFolder().Add("audio_clip_10s.wav");
        const std::string ogg = morix::bench::GetBenchmarkFolder().Add("audio_clip_10s.ogg");
        const uint32_t frames = 441000;
        std::vector<uint8_t> bytes = {'R', 'I', 'F', 'F'};
        // WAV fields are little-endian, so the low byte goes first whatever the host's byte order:
        // 44100, or 0xAC44, is written as 44 AC 00 00.
        auto put32 = [&](uint32_t v) {
            for (int b = 0; b < 4; ++b)
                bytes.push_back(static_cast<uint8_t>(v >> (8 * b)));
        };
        auto put16 = [&](uint16_t v) {
            bytes.push_back(static_cast<uint8_t>(v));
            bytes.push_back(static_cast<uint8_t>(v >> 8));
        };
        // The RIFF size counts what follows its own field: 36 more header bytes plus the samples.
        // With 441000 frames of 4 bytes that is 36 + 1764000 = 1764036.
        put32(36 + frames * 4);
        bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
        put32(16);
        // The format fields in order: PCM, two channels, 44100 Hz, 176400 bytes per second, 4
        // bytes per frame, 16 bits per sample. They must agree with the samples pushed below.
        put16(1);
        put16(2);
        put32(44100);
        put32(44100 * 4);
        put16(4);
        put16(16);
        bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
        put32(frames * 4);
        for (uint32_t i = 0; i < frames; ++i)
        {
            // A sawtooth from -8000 to 7992, near 816 Hz; the right channel's runs near 1558 Hz,
            // so the channels differ. The arithmetic is unsigned and wraps, and the cast keeps the
            // low 16 bits: at i = 0, 0 - 8000 ends in 57536, which reads as -8000.
            const int16_t left = static_cast<int16_t>(((i * 37) % 2000) * 8 - 8000);
            const int16_t right = static_cast<int16_t>(((i * 53) % 1500) * 10 - 7500);
            put16(static_cast<uint16_t>(left));
            put16(static_cast<uint16_t>(right));
        }
        FILE* out = std::fopen(wav.c_str(), "wb");
        if (out != nullptr)
        {
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
        // The quotes keep a path with spaces as one argument. A nonzero exit status, as when the
        // encoder is not installed, gives the empty path.
        const std::string command = "oggenc -Q -q 4 '" + wav + "' -o '" + ogg + "'";
        if (std::system(command.c_str()) != 0)
            return std::string();
        return ogg;
    }();
    return path;
}

// Zero stands for a file that cannot be opened, an empty one and a failed ftell alike.
uint64_t FileSize(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return 0;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fclose(file);
    return size > 0 ? static_cast<uint64_t>(size) : 0;
}

void BM_LoadOggClipMorix(benchmark::State& state)
{
    const std::string ogg = TenSecondOgg();
    morix::AudioManager& manager = morix::GetAudioManager();
    if (ogg.empty() || !manager.StartSoundSystem(FMOD_OUTPUTTYPE_NOSOUND))
    {
        state.SkipWithError("no clip or no sound system");
        return;
    }
    morix::AudioClip clip(morix::kMemAudio);
    // The clip's description is filled in by hand and has to match the generated file: two
    // channels, 44100 Hz and 441000 / 44100 = 10 seconds.
    clip.m_Channels = 2;
    clip.m_Frequency = 44100;
    clip.m_Length = 10.0f;
    clip.m_LoadType = morix::kAudioClipDecompressOnLoad;
    clip.m_Resource.m_Source = morix::String(ogg.c_str());
    clip.m_Resource.m_Size = FileSize(ogg);
    for (auto _ : state)
    {
        if (!clip.LoadSoundNow() || clip.GetSoundLoadState() != morix::SoundHandleShared::kLoaded)
            state.SkipWithError("the clip did not load");
        // The release and the sound manager's update are inside the timed loop, so the figure is
        // for a whole load and unload, and the next pass starts with the sound released.
        clip.ReleaseSound();
        manager.GetSoundManager()->Update();
    }
    // The clip outlives the shutdown below, so its sound is given up while the system is still
    // running.
    clip.ReleaseSound();
    manager.ShutdownSoundSystem();
}

void BM_LoadOggClipPeer(benchmark::State& state)
{
    const std::string ogg = TenSecondOgg();
    if (ogg.empty())
    {
        state.SkipWithError("no clip");
        return;
    }
    // Taken once, outside the timing. Offset 0 with this size makes the decoder's range the whole
    // file.
    const uint64_t size = FileSize(ogg);
    for (auto _ : state)
    {
        morix::sound::DecodedSample sample;
        if (morix::sound::DecodeWholeFile(ogg.c_str(), 0, size, &sample) != FMOD_OK)
            state.SkipWithError("the bytes did not decode");
        benchmark::DoNotOptimize(sample.data);
        // Freed on every pass: a decoded clip of 441000 stereo frames would otherwise pile up with
        // each iteration. The free is thus part of the time.
        morix::sound::FreeDecodedSample(&sample);
    }
}
} // namespace

// The two names of a pair differ only after the slash, so the results can be matched by the part
// before it.
BENCHMARK(BM_StartAndCloseMorix)->Name("AudioManagerStartClose/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StartAndClosePeer)->Name("AudioManagerStartClose/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MasterDSPMorix)->Name("AudioMasterDSPBlock1024/Morix");
BENCHMARK(BM_MasterDSPPeer)->Name("AudioMasterDSPBlock1024/Peer");
BENCHMARK(BM_UpdateSourcesMorix)->Name("AudioManagerUpdate1000Sources/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateSourcesPeer)->Name("AudioManagerUpdate1000Sources/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadOggClipMorix)->Name("AudioClipLoadOgg10s/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadOggClipPeer)->Name("AudioClipLoadOgg10s/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
