// The sound engine: one block of 64 resampled voices through the whole mix (channels, the
// master group's units, the output copy) against a plain loop of the same interpolations and
// multiply-adds; a 10 s WAV and Ogg file opened as samples against libsndfile called directly
// on the same bytes; the low-pass unit over 1 M frames against a plain biquad loop; a group's
// 4096-bin spectrum against kiss_fftr of the same windowed frames; one block of 32 3D voices
// (44.1 kHz sounds, a low-pass each, an echo on the master) for its share of the block's 21.3 ms;
// and the same 32 voices mixed for 10 s against sox mixing the same files, resampling to 48 kHz
// and low-passing, in processor time.

#include <benchmark/benchmark.h>

#include <kiss_fftr.h>
#include <sndfile.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "PlatformLayers/SoundEngine/Graph/SoundGraph.h"
#include "PlatformLayers/SoundEngine/SoundEngine.h"
#include "Benchmarks/Support/BenchmarkFolder.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// Measures the sound engine's mixing, decoding, filtering and spectrum work beside hand-written
// loops, libsndfile, kiss_fftr and sox. Input files are synthesised on first use and their paths
// kept in function statics, so writing them happens in a benchmark's setup and not in its timed
// loop. The engine benchmarks configure a system with pull output, start paused voices, release
// them once their settings are in place, and then pull blocks themselves, so no audio device paces
// the run. Most runs use wall time per iteration, while the 10 s mixes report processor time they
// measure themselves.
constexpr int kRate = 48000;
constexpr uint32_t kBlock = 1024;
constexpr int kVoices = 64;
constexpr int kSoundRate = 44100;
// 441000 frames a channel.
constexpr int kSoundFrames = kSoundRate * 10;

// Fills interleaved frames with two summed sines. The peak is at most 12000 + 3000 = 15000, which
// fits 16 bits without clipping. The faster sine advances 0.031 radians a frame in channel 0 and
// 0.038 in channel 1, so stereo channels differ.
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
    // Failure is reported only as an empty path; the benchmarks notice it when they try to open
    // the sound.
    if (file == nullptr)
        return std::string();
    // The sample vector holds frames times channels values, while the write below counts whole
    // frames.
    const std::vector<int16_t> samples = MakeTone(channels);
    sf_writef_short(file, samples.data(), kSoundFrames);
    sf_close(file);
    return path;
}

// The static is initialised on the first call, so the file is written once per process and later
// callers share the path.
const std::string& MonoWav()
{
    static const std::string path = WriteSound("sound_mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1);
    return path;
}

// Spreads the voices over different resampling ratios: voice 0 gets 0.5, voice 32 gets 1.0 and
// voice 63 about 1.48.
float PitchOf(int voice) { return 0.5f + static_cast<float>(voice) / kVoices; }

// Times one pulled block of 64 looping voices. Output type, format, buffer size and voice count
// have to be set before init, which fixes them for the system's life.
void BM_MixVoicesMorix(benchmark::State& state)
{
    FMOD::System* system = nullptr;
    FMOD::System_Create(&system);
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
        // The voice starts paused so that pitch, pan and volume are in place before it produces
        // its first frame.
        system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel);
        // The frequency is in source frames per second: voice 0 plays at 22050, voice 32 at 44100.
        channel->setFrequency(kSoundRate * PitchOf(voice));
        // Pan runs from -1 for voice 0 through 0 for voice 32 to about 0.97 for voice 63.
        channel->setPan(static_cast<float>(voice) / kVoices * 2.0f - 1.0f);
        channel->setVolume(0.25f);
        channel->setPaused(false);
    }
    // Two floats a frame for the stereo output.
    std::vector<float> block(kBlock * 2);
    for (auto _ : state)
    {
        // Each iteration continues where the last block ended. The sound loops, so the voices do
        // not run out however many iterations the library chooses.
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
    // Read positions live outside the timed loop, so every voice carries on from block to block.
    // They are doubles because their fraction drives the interpolation.
    std::vector<double> positions(kVoices, 0.0);
    std::vector<float> block(kBlock * 2);
    const double length = static_cast<double>(kSoundFrames);
    for (auto _ : state)
    {
        std::fill(block.begin(), block.end(), 0.0f);
        for (int voice = 0; voice < kVoices; ++voice)
        {
            // Source frames advanced per output frame: voice 32 gives 44100 * 1.0 / 48000 =
            // 0.91875.
            const double step = kSoundRate * PitchOf(voice) / static_cast<double>(kRate);
            const float pan = static_cast<float>(voice) / kVoices * 2.0f - 1.0f;
            // Constant-power pan: the squares of left and right sum to 0.25 squared for every pan.
            // At the centre both are 0.25 * sqrt(0.5), about 0.177.
            const float left = 0.25f * std::sqrt((1.0f - pan) * 0.5f);
            const float right = 0.25f * std::sqrt((1.0f + pan) * 0.5f);
            double position = positions[static_cast<size_t>(voice)];
            for (uint32_t i = 0; i < kBlock; ++i)
            {
                // The wrap comes before the read, which keeps the index below the sample count.
                if (position >= length)
                    position = std::fmod(position, length);
                const uint64_t index = static_cast<uint64_t>(position);
                const float fraction = static_cast<float>(position - static_cast<double>(index));
                const float a = samples[index] * (1.0f / 32768.0f);
                // The frame after the last one is the first, so the interpolation runs smoothly
                // over the loop point instead of reading past the end.
                const float b = (index + 1 < samples.size() ? samples[index + 1] : samples[0]) * (1.0f / 32768.0f);
                const float value = a + (b - a) * fraction;
                block[2 * i] += value * left;
                block[2 * i + 1] += value * right;
                position += step;
            }
            // Saves the position for this voice's next block.
            positions[static_cast<size_t>(voice)] = position;
        }
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
}

// Index 0 selects the WAV and any other value the Ogg. Both statics are initialised on the first
// call, so both files are written whichever one is asked for.
const std::string& FileOf(int which)
{
    static const std::string wav = WriteSound("sound_stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2);
    static const std::string ogg = WriteSound("sound_stereo.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2);
    return which == 0 ? wav : ogg;
}

// Times createSound and release together, so opening the file is part of the result. The system is
// made once, outside the loop.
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
            // After an error is reported the loop has to be left explicitly; the break still
            // reaches the system's release below.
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
        // libsndfile expects the format field to be zero when it opens a self-describing file for
        // reading, and fills the structure in itself.
        SF_INFO info = {};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        if (file == nullptr)
        {
            state.SkipWithError("the file could not be opened");
            break;
        }
        // Allocation is timed too, since it sits inside the loop. A stereo file needs 441000 * 2 =
        // 882000 samples, but the read takes a count of frames.
        std::vector<int16_t> decoded(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
        benchmark::DoNotOptimize(sf_readf_short(file, decoded.data(), info.frames));
        sf_close(file);
    }
}
// Shared setup for a stereo float system at 48 kHz with 1024-frame blocks. It allows twice as many
// channels as are mixed in software, and its settings come before init. The caller owns the system
// and must release it.
FMOD::System* MakePullSystem(int voices)
{
    FMOD::System* system = nullptr;
    FMOD::System_Create(&system);
    system->setOutput(FMOD_OUTPUTTYPE_PULL);
    system->setSoftwareFormat(kRate, FMOD_SOUND_FORMAT_PCMFLOAT, 2, 2);
    system->setDSPBufferSize(kBlock, 4);
    system->setSoftwareChannels(voices);
    system->init(voices * 2, FMOD_INIT_NORMAL, nullptr);
    return system;
}

// 1048576 frames, exactly 1024 blocks of 1024. The block loop has no partial last block to handle,
// which would change if this stopped being a multiple of kBlock.
constexpr uint32_t kFilterFrames = 1u << 20;

// Sums a slow and a fast sine with a peak of at most 0.8. The phase advances per interleaved
// sample, so left and right are neighbouring points of one wave rather than equal copies.
std::vector<float> FilterInput()
{
    std::vector<float> input(kFilterFrames * 2);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float>(std::sin(static_cast<double>(i) * 0.0137) * 0.5 + std::sin(static_cast<double>(i) * 0.71) * 0.3);
    return input;
}

// The low-pass unit's own processing, block after block, over 1 M stereo frames.
void BM_LowpassMorix(benchmark::State& state)
{
    FMOD::System* system = MakePullSystem(2);
    FMOD::DSP* unit = nullptr;
    system->createDSPByType(FMOD_DSP_TYPE_LOWPASS, &unit);
    unit->setParameter(FMOD_DSP_LOWPASS_CUTOFF, 1000.0f);
    unit->setParameter(FMOD_DSP_LOWPASS_RESONANCE, 2.0f);
    const std::vector<float> input = FilterInput();
    std::vector<float> output(input.size());
    // The unit is not attached to a channel or group. Its implementation is taken out and
    // processed directly, which keeps voices, mixing and output copying out of the time.
    morix::sound::DSPImpl* impl = morix::sound::Impl(unit);
    for (auto _ : state)
    {
        // Offsets are doubled because the buffers are interleaved stereo while the loop counts
        // frames.
        for (uint32_t frame = 0; frame < kFilterFrames; frame += kBlock)
            morix::sound::ProcessEffect(impl, input.data() + frame * 2, output.data() + frame * 2, kBlock, 2);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFilterFrames);
    system->release();
}

// A plain transposed direct form II biquad of the same coefficients, one channel after the other.
void BM_LowpassPeer(benchmark::State& state)
{
    // Cutoff 1000 Hz and resonance 2 repeat the parameters given to the engine's unit and must
    // change with them. Here w is about 0.1309 and alpha, sin(w) / 4, about 0.0326.
    const double w = 2.0 * M_PI * 1000.0 / kRate;
    const double alpha = std::sin(w) / (2.0 * 2.0);
    const double c = std::cos(w);
    const double a0 = 1.0 + alpha;
    // Dividing by a0 in advance saves a division per sample. The coefficients give a gain of 1 at
    // zero frequency: both b0 + b1 + b2 and 1 + a1 + a2 equal 2 * (1 - c) / a0.
    const double b0 = (1.0 - c) * 0.5 / a0, b1 = (1.0 - c) / a0, b2 = b0, a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
    const std::vector<float> input = FilterInput();
    std::vector<float> output(input.size());
    // One pair of delay values per channel, kept across iterations, so a new pass starts from the
    // state the previous one left.
    double z1[2] = {}, z2[2] = {};
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (uint32_t i = 0; i < kFilterFrames; ++i)
            {
                const double x = input[i * 2 + ch];
                const double y = b0 * x + z1[ch];
                // z1 has to be updated first because it needs z2 from the previous sample.
                z1[ch] = b1 * x - a1 * y + z2[ch];
                z2[ch] = b2 * x - a2 * y;
                output[i * 2 + ch] = static_cast<float>(y);
            }
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFilterFrames);
}

// Read callback of a generator unit: it ignores its input and fills every output channel with
// noise. The static seed carries the sequence on from call to call, so successive blocks differ
// but a process produces the same sequence each time.
FMOD_RESULT Noise(FMOD_DSP_STATE*, float*, float* out, uint32_t length, int32_t, int32_t outchannels)
{
    static uint32_t seed = 1;
    for (uint32_t i = 0; i < length * static_cast<uint32_t>(outchannels); ++i)
    {
        // Unsigned overflow wraps modulo 2^32, which the generator relies on. Dropping the low
        // eight bits leaves 24, which a float holds exactly, and the result lies in [-0.5, 0.5).
        // From seed 1 the first value is about -0.2635.
        seed = seed * 1664525u + 1013904223u;
        out[i] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
    return FMOD_OK;
}

// Times the 4096-bin spectrum of the master group while a noise unit plays through it. No output
// is pulled inside the loop, so generating and mixing the noise stay out of the time.
void BM_Spectrum4096(benchmark::State& state)
{
    FMOD::System* system = MakePullSystem(2);
    FMOD_DSP_DESCRIPTION description = {};
    description.read = &Noise;
    FMOD::DSP* source = nullptr;
    FMOD::Channel* channel = nullptr;
    system->createDSP(&description, &source);
    system->playDSP(FMOD_CHANNEL_FREE, source, false, &channel);
    FMOD::ChannelGroup* master = nullptr;
    system->getMasterChannelGroup(&master);
    std::vector<float> spectrum(4096);
    // The spectrum is asked for once before any output is pulled; the result of this call is not
    // used.
    master->getSpectrum(spectrum.data(), 4096, 0, FMOD_DSP_FFT_WINDOW_HANNING);
    std::vector<float> blocks(8 * kBlock * 2);
    // Eight blocks of 1024 make 8192 frames, the two real samples per bin that 4096 bins need.
    system->pullOutput(blocks.data(), 8);
    for (auto _ : state)
    {
        master->getSpectrum(spectrum.data(), 4096, 0, FMOD_DSP_FFT_WINDOW_HANNING);
        benchmark::DoNotOptimize(spectrum.data());
    }
    system->release();
}

// kiss_fftr on the same 8192 frames of noise, Hann-windowed from a table made once, and the
// same magnitudes: the transform the engine's spectrum runs, with none of its capture reads.
void BM_Spectrum4096Peer(benchmark::State& state)
{
    constexpr int kSize = 8192;
    std::vector<float> noise(kSize);
    std::vector<float> window(kSize);
    // Same recurrence, start and scaling as the Noise callback.
    uint32_t seed = 1;
    for (int n = 0; n < kSize; ++n)
    {
        seed = seed * 1664525u + 1013904223u;
        noise[static_cast<size_t>(n)] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        // Dividing by kSize - 1 makes the window symmetric: it is 0 at both the first and the last
        // frame.
        window[static_cast<size_t>(n)] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * n / (kSize - 1)));
    }
    // The zero selects the forward transform. The plan is allocated by the library and reused by
    // every iteration, then freed after the loop.
    kiss_fftr_cfg plan = kiss_fftr_alloc(kSize, 0, nullptr, nullptr);
    std::vector<float> frames(kSize);
    // A real transform of 8192 points yields 4097 bins. The last one, at half the sample rate, is
    // computed but left out of the 4096 magnitudes.
    std::vector<kiss_fft_cpx> bins(kSize / 2 + 1);
    std::vector<float> spectrum(kSize / 2);
    for (auto _ : state)
    {
        for (int n = 0; n < kSize; ++n)
            frames[static_cast<size_t>(n)] = noise[static_cast<size_t>(n)] * window[static_cast<size_t>(n)];
        kiss_fftr(plan, frames.data(), bins.data());
        // The Hann window averages about 0.5, so a sine of amplitude 1 centred on a bin has
        // magnitude near 8192 / 2 * 0.5 = 2048. The scale, 1 / 2048, brings that to about 1.
        const float scale = 2.0f / (kSize * 0.5f);
        for (int k = 0; k < kSize / 2; ++k)
            spectrum[static_cast<size_t>(k)] = std::sqrt(bins[k].r * bins[k].r + bins[k].i * bins[k].i) * scale;
        benchmark::DoNotOptimize(spectrum.data());
    }
    kiss_fftr_free(plan);
}

// Processor time of the calling thread alone: sleeping and work on other threads do not count.
// Only the difference of two readings means anything.
double ThreadSeconds()
{
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Gain falls from 1 at distance 0 to 1/6 at distance 5, the radius at which the 3D benchmarks
// place their voices.
float Rolloff(FMOD_CHANNEL*, float distance) { return 1.0f / (1.0f + distance); }

// 32 voices of a 44.1 kHz sound resampled to 48 kHz, placed in 3D, each through its own low-pass,
// and an echo on the master group: one block.
void BM_Mix32Voices3DFiltered(benchmark::State& state)
{
    constexpr int kReal = 32;
    FMOD::System* system = MakePullSystem(kReal);
    system->set3DRolloffCallback(&Rolloff);
    FMOD::Sound* sound = nullptr;
    if (system->createSound(MonoWav().c_str(), FMOD_LOOP_NORMAL | FMOD_3D, nullptr, &sound) != FMOD_OK)
    {
        state.SkipWithError("the sound could not be opened");
        system->release();
        return;
    }
    for (int voice = 0; voice < kReal; ++voice)
    {
        FMOD::Channel* channel = nullptr;
        system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel);
        // Places the voices on a horizontal circle of radius 5, 0.2 radians apart. Voice 31 sits
        // at 6.2 radians, just short of a full turn.
        const FMOD_VECTOR position = {std::cos(voice * 0.2f) * 5.0f, 0.0f, std::sin(voice * 0.2f) * 5.0f};
        channel->set3DAttributes(&position, nullptr);
        FMOD::DSP* lowpass = nullptr;
        system->createDSPByType(FMOD_DSP_TYPE_LOWPASS, &lowpass);
        // Cutoffs run from 2000 Hz for voice 0 to 5100 Hz for voice 31, so the filters do not
        // share one set of coefficients.
        lowpass->setParameter(FMOD_DSP_LOWPASS_CUTOFF, 2000.0f + 100.0f * voice);
        channel->addDSP(lowpass, nullptr);
        channel->setPaused(false);
    }
    FMOD::DSP* echo = nullptr;
    system->createDSPByType(FMOD_DSP_TYPE_ECHO, &echo);
    FMOD::ChannelGroup* master = nullptr;
    system->getMasterChannelGroup(&master);
    master->addDSP(echo, nullptr);
    // FMOD applies 3D positions in update, so it must run before the first block is pulled.
    system->update();
    std::vector<float> block(kBlock * 2);
    // Read after all setup, so the counter covers the pulled blocks and not the creation of
    // voices.
    const double started = ThreadSeconds();
    for (auto _ : state)
    {
        system->pullOutput(block.data(), 1);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    // The thread's processor time of a block in thousandths of the time the block plays (1024
    // frames at 48 kHz): 10 is 1 %.
    const double spent = ThreadSeconds() - started;
    // A block plays for 1024 / 48000 s, about 21.33 ms; spending 0.2133 ms on it gives 10.
    state.counters["permille_of_block"] = spent / (static_cast<double>(state.iterations()) * kBlock / kRate) * 1000.0;
    system->release();
}

constexpr int kMixVoices = 32;
// 10 s of output at 48 kHz in 1024-frame blocks.
constexpr uint32_t kMixBlocks = (10 * kRate + kBlock - 1) / kBlock;

// 32 files of 10 s at 44.1 kHz, one a voice, each a tone of its own.
const std::vector<std::string>& VoiceFiles()
{
    // If a single file cannot be created the whole list is empty, and that result is kept for the
    // rest of the process. Callers therefore compare the count with kMixVoices.
    static const std::vector<std::string> files = [] {
        std::vector<std::string> paths;
        for (int voice = 0; voice < kMixVoices; ++voice)
        {
            const std::string path = morix::bench::GetBenchmarkFolder().Add("sound_voice_" + std::to_string(voice) + ".wav");
            SF_INFO info = {};
            info.samplerate = kSoundRate;
            info.channels = 1;
            info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
            SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
            if (file == nullptr)
                return std::vector<std::string>();
            std::vector<int16_t> samples(kSoundFrames);
            // The main sine advances 0.02 radians a frame for voice 0 and 0.113 for voice 31. The
            // peak of 11000 stays within 16 bits.
            for (int i = 0; i < kSoundFrames; ++i)
                samples[static_cast<size_t>(i)] =
                    static_cast<int16_t>(9000.0 * std::sin(i * (0.02 + 0.003 * voice)) + 2000.0 * std::sin(i * 0.0071));
            sf_writef_short(file, samples.data(), kSoundFrames);
            sf_close(file);
            paths.push_back(path);
        }
        return paths;
    }();
    return files;
}

// Adds user and system time. The argument selects whose usage is read: the calling thread for the
// engine, finished child processes for sox.
double ProcessSeconds(int who)
{
    rusage usage = {};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The 32 files as 3D voices resampled to 48 kHz, a low-pass each and an echo on the master,
// mixed offline for 10 s; the time is the thread's processor time.
void BM_Mix10sMorix(benchmark::State& state)
{
    const std::vector<std::string>& files = VoiceFiles();
    FMOD::System* system = MakePullSystem(kMixVoices);
    system->set3DRolloffCallback(&Rolloff);
    std::vector<FMOD::Sound*> sounds;
    // Sounds are opened before the timed loop, so decoding is not part of the mix time. One that
    // fails is left out, and the count check below turns that into a skipped run.
    for (const std::string& path : files)
    {
        FMOD::Sound* sound = nullptr;
        if (system->createSound(path.c_str(), FMOD_3D, nullptr, &sound) == FMOD_OK)
            sounds.push_back(sound);
    }
    if (sounds.size() != static_cast<size_t>(kMixVoices))
    {
        state.SkipWithError("the sounds could not be opened");
        system->release();
        return;
    }
    FMOD::DSP* echo = nullptr;
    system->createDSPByType(FMOD_DSP_TYPE_ECHO, &echo);
    FMOD::ChannelGroup* master = nullptr;
    system->getMasterChannelGroup(&master);
    master->addDSP(echo, nullptr);
    // The block count rounds up: 469 blocks are 480256 frames, slightly more than 10 s. The whole
    // output is allocated once and overwritten by each iteration.
    std::vector<float> blocks(static_cast<size_t>(kMixBlocks) * kBlock * 2);
    std::vector<FMOD::DSP*> lowpasses;
    std::vector<FMOD::Channel*> channels;
    for (auto _ : state)
    {
        const double start = ProcessSeconds(RUSAGE_THREAD);
        // The sounds do not loop, so each iteration starts fresh channels and filters. Their
        // creation falls inside the measured time.
        for (int voice = 0; voice < kMixVoices; ++voice)
        {
            FMOD::Channel* channel = nullptr;
            system->playSound(FMOD_CHANNEL_FREE, sounds[static_cast<size_t>(voice)], true, &channel);
            const FMOD_VECTOR position = {std::cos(voice * 0.2f) * 5.0f, 0.0f, std::sin(voice * 0.2f) * 5.0f};
            channel->set3DAttributes(&position, nullptr);
            FMOD::DSP* lowpass = nullptr;
            system->createDSPByType(FMOD_DSP_TYPE_LOWPASS, &lowpass);
            lowpass->setParameter(FMOD_DSP_LOWPASS_CUTOFF, 2000.0f);
            channel->addDSP(lowpass, nullptr);
            channel->setPaused(false);
            lowpasses.push_back(lowpass);
            channels.push_back(channel);
        }
        system->update();
        system->pullOutput(blocks.data(), kMixBlocks);
        benchmark::DoNotOptimize(blocks.data());
        benchmark::ClobberMemory();
        // The clock is read before the cleanup below, so stopping and releasing are not counted.
        state.SetIterationTime(ProcessSeconds(RUSAGE_THREAD) - start);
        state.PauseTiming();
        // Channels are stopped and the system updated before the filters are released, so no
        // playing voice still runs through a unit that goes away. The echo stays on the master
        // group across iterations.
        for (FMOD::Channel* channel : channels)
            channel->stop();
        channels.clear();
        system->update();
        for (FMOD::DSP* lowpass : lowpasses)
            lowpass->release();
        lowpasses.clear();
        state.ResumeTiming();
    }
    system->release();
}

// sox mixing the same 32 files, resampling the mix to 48 kHz and low-passing it, to the null
// output; the time is sox's processor time (user and system).
void BM_Mix10sSox(benchmark::State& state)
{
    const std::vector<std::string>& files = VoiceFiles();
    // The shell looks sox up on the path first, so a machine without it skips the run instead of
    // timing a failing command.
    if (files.size() != static_cast<size_t>(kMixVoices) || std::system("command -v sox > /dev/null 2>&1") != 0)
    {
        state.SkipWithError("sox or the files are missing");
        return;
    }
    // -m mixes the inputs, -D turns dithering off and -V1 limits messages to failures. Effects
    // named after the output act on the finished mix, so rate, low-pass and echo run once here
    // rather than once per voice.
    std::string command = "sox -V1 -D -m";
    for (const std::string& path : files)
        command += " " + path;
    command += " -n rate 48k lowpass 2000 echo 1 1 100 0.5";
    for (auto _ : state)
    {
        // Child usage includes only children that have ended and been waited for. std::system
        // waits, so the difference covers this one run, including the shell that starts it.
        const double start = ProcessSeconds(RUSAGE_CHILDREN);
        if (std::system(command.c_str()) != 0)
        {
            state.SkipWithError("sox failed");
            break;
        }
        state.SetIterationTime(ProcessSeconds(RUSAGE_CHILDREN) - start);
    }
}
} // namespace

BENCHMARK(BM_LowpassMorix)->Name("SoundLowpass1M/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LowpassPeer)->Name("SoundLowpass1M/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Spectrum4096)->Name("SoundSpectrum4096/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Spectrum4096Peer)->Name("SoundSpectrum4096/Peer")->Unit(benchmark::kMicrosecond);
// Manual time makes the library report the values passed to SetIterationTime; both 10 s mixes need
// it, or wall time would be shown.
BENCHMARK(BM_Mix10sMorix)->Name("SoundMix32Voices10s/Morix")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mix10sSox)->Name("SoundMix32Voices10s/PeerSox")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mix32Voices3DFiltered)->Name("SoundMix32Voices3DLowpassEcho/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixVoicesMorix)->Name("SoundMix64Voices/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixVoicesPeer)->Name("SoundMix64Voices/Peer")->Unit(benchmark::kMicrosecond);
// Template argument 0 selects the WAV file and 1 the Ogg file.
BENCHMARK(BM_DecodeMorix<0>)->Name("SoundDecodeWav10s/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePeer<0>)->Name("SoundDecodeWav10s/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMorix<1>)->Name("SoundDecodeOgg10s/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePeer<1>)->Name("SoundDecodeOgg10s/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
