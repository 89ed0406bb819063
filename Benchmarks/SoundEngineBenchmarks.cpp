// The sound engine: one block of 64 resampled voices through the whole mix (channels, the
// master group's units, the output copy) against a plain loop of the same interpolations and
// multiply-adds; and a 10 s WAV and Ogg file opened as samples against libsndfile called
// directly on the same bytes.

#include <benchmark/benchmark.h>

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "PlatformLayers/SoundEngine/SoundEngine.h"
#include "Benchmarks/BenchmarkFolder.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// Sets the engine's 64-voice mix and its file decoding beside a direct mixing loop and direct
// libsndfile calls. Test tones are generated and written to the benchmark folder on first use, and
// function statics keep the paths for later runs. The mix pair shares tone, pitches, pans and
// volume, and each iteration produces one stereo block, continuing from the last. The decode pair
// opens the same files, with the format chosen at compile time by a template argument.
constexpr int kRate = 48000;
// In frames: 1024 at 48 kHz last about 21.3 ms.
constexpr uint32_t kBlock = 1024;
constexpr int kVoices = 64;
constexpr int kSoundRate = 44100;
constexpr int kSoundFrames = kSoundRate * 10;

// Samples are interleaved by channel, and each channel gets a slightly different main sine. The
// two amplitudes add up to 15000 at most, so the conversion to 16 bits cannot overflow.
std::vector<int16_t> MakeTone(int channels)
{
    std::vector<int16_t> samples(static_cast<size_t>(kSoundFrames) * channels);
    for (int i = 0; i < kSoundFrames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[static_cast<size_t>(i) * channels + c] =
                static_cast<int16_t>(12000.0 * std::sin(i * (0.031 + 0.007 * c)) + 3000.0 * std::sin(i * 0.0071));
    return samples;
}

// A 10 s file written by libsndfile: 16-bit WAV or Ogg Vorbis.
std::string WriteSound(const char* name, int format, int channels)
{
    const std::string path = morix::bench::GetBenchmarkFolder().Add(name);
    SF_INFO info = {};
    info.samplerate = kSoundRate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // The empty path is the only sign of failure; it surfaces as a failed open in the benchmark
    // that uses it.
    if (file == nullptr)
        return std::string();
    const std::vector<int16_t> samples = MakeTone(channels);
    sf_writef_short(file, samples.data(), kSoundFrames);
    sf_close(file);
    return path;
}

const std::string& MonoWav()
{
    static const std::string path = WriteSound("sound_mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1);
    return path;
}

// Rises by 1/64 per voice from 0.5, reaching 1.0 at voice 32 and about 1.48 at voice 63, so the
// voices step through the sound at different rates.
float PitchOf(int voice) { return 0.5f + static_cast<float>(voice) / kVoices; }

void BM_MixVoicesMorix(benchmark::State& state)
{
    FMOD::System* system = nullptr;
    FMOD::System_Create(&system);
    // The output type and the three settings after it must precede init.
    system->setOutput(FMOD_OUTPUTTYPE_PULL);
    system->setSoftwareFormat(kRate, FMOD_SOUND_FORMAT_PCMFLOAT, 2, 2);
    system->setDSPBufferSize(kBlock, 4);
    system->setSoftwareChannels(kVoices);
    system->init(kVoices, FMOD_INIT_NORMAL, nullptr);
    FMOD::Sound* sound = nullptr;
    if (system->createSound(MonoWav().c_str(), FMOD_LOOP_NORMAL, nullptr, &sound) != FMOD_OK)
    {
        state.SkipWithError("the sound could not be opened");
        system->release();
        return;
    }
    for (int voice = 0; voice < kVoices; ++voice)
    {
        FMOD::Channel* channel = nullptr;
        // Started paused, and released only after frequency, pan and volume are set, so no frame
        // is mixed with default values.
        system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel);
        channel->setFrequency(kSoundRate * PitchOf(voice));
        channel->setPan(static_cast<float>(voice) / kVoices * 2.0f - 1.0f);
        channel->setVolume(0.25f);
        channel->setPaused(false);
    }
    std::vector<float> block(kBlock * 2);
    for (auto _ : state)
    {
        // Pulls one block on the calling thread's demand. Looping keeps all voices sounding for
        // any number of iterations.
        system->pullOutput(block.data(), 1);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    system->release();
}

// The same reads, interpolations and pans as the mix, written as one loop per voice straight
// into the output block.
void BM_MixVoicesPeer(benchmark::State& state)
{
    const std::vector<int16_t> samples = MakeTone(1);
    std::vector<double> positions(kVoices, 0.0);
    std::vector<float> block(kBlock * 2);
    const double length = static_cast<double>(kSoundFrames);
    for (auto _ : state)
    {
        std::fill(block.begin(), block.end(), 0.0f);
        for (int voice = 0; voice < kVoices; ++voice)
        {
            // At pitch 0.5 a voice moves 22050 / 48000 = 0.459375 source frames per output frame.
            const double step = kSoundRate * PitchOf(voice) / static_cast<double>(kRate);
            const float pan = static_cast<float>(voice) / kVoices * 2.0f - 1.0f;
            // Square-root gains keep the summed power the same for every pan; voice 0, fully left,
            // gets 0.25 and 0.
            const float left = 0.25f * std::sqrt((1.0f - pan) * 0.5f);
            const float right = 0.25f * std::sqrt((1.0f + pan) * 0.5f);
            double position = positions[static_cast<size_t>(voice)];
            for (uint32_t i = 0; i < kBlock; ++i)
            {
                // Wrapping before the read keeps the index inside the tone.
                if (position >= length)
                    position = std::fmod(position, length);
                const uint64_t index = static_cast<uint64_t>(position);
                const float fraction = static_cast<float>(position - static_cast<double>(index));
                const float a = samples[index] * (1.0f / 32768.0f);
                // Past the last sample the interpolation continues with the first, matching the
                // looped sound.
                const float b = (index + 1 < samples.size() ? samples[index + 1] : samples[0]) * (1.0f / 32768.0f);
                const float value = a + (b - a) * fraction;
                block[2 * i] += value * left;
                block[2 * i + 1] += value * right;
                position += step;
            }
            positions[static_cast<size_t>(voice)] = position;
        }
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
}

// Asking for either file writes both, because both statics are initialised on the first call. Zero
// means WAV, anything else Ogg.
const std::string& FileOf(int which)
{
    static const std::string wav = WriteSound("sound_stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2);
    static const std::string ogg = WriteSound("sound_stereo.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2);
    return which == 0 ? wav : ogg;
}

// Each iteration opens and releases the sound, so file access, decoding and freeing are all timed;
// the system itself is created outside the loop.
template<int kWhich>
void BM_DecodeMorix(benchmark::State& state)
{
    const std::string& path = FileOf(kWhich);
    FMOD::System* system = nullptr;
    FMOD::System_Create(&system);
    system->setOutput(FMOD_OUTPUTTYPE_PULL);
    system->init(8, FMOD_INIT_NORMAL, nullptr);
    for (auto _ : state)
    {
        FMOD::Sound* sound = nullptr;
        if (system->createSound(path.c_str(), FMOD_DEFAULT, nullptr, &sound) != FMOD_OK)
        {
            state.SkipWithError("the sound could not be opened");
            // The loop must be left after an error is reported, and the system is still released
            // afterwards.
            break;
        }
        benchmark::DoNotOptimize(sound);
        sound->release();
    }
    system->release();
}

// libsndfile opening the file and reading every frame into one block of 16-bit samples, the form
// the sound keeps (for the Vorbis stream libsndfile converts its floats itself).
template<int kWhich>
void BM_DecodePeer(benchmark::State& state)
{
    const std::string& path = FileOf(kWhich);
    for (auto _ : state)
    {
        // Zeroed because libsndfile requires a zero format when reading files that describe
        // themselves.
        SF_INFO info = {};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        if (file == nullptr)
        {
            state.SkipWithError("the file could not be opened");
            break;
        }
        // Sized in samples, 882000 for the stereo files, while the read below counts frames.
        std::vector<int16_t> decoded(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
        benchmark::DoNotOptimize(sf_readf_short(file, decoded.data(), info.frames));
        sf_close(file);
    }
}
} // namespace

BENCHMARK(BM_MixVoicesMorix)->Name("SoundMix64Voices/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixVoicesPeer)->Name("SoundMix64Voices/Peer")->Unit(benchmark::kMicrosecond);
// 0 instantiates the WAV case and 1 the Ogg case, as FileOf maps them.
BENCHMARK(BM_DecodeMorix<0>)->Name("SoundDecodeWav10s/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePeer<0>)->Name("SoundDecodeWav10s/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMorix<1>)->Name("SoundDecodeOgg10s/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePeer<1>)->Name("SoundDecodeOgg10s/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
