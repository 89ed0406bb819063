// What a group was heard to give: the wave of its last frames and their magnitude spectrum.
// The mixer appends each block of a capturing group's head; the calls read on the main thread.
#include "PlatformLayers/SoundEngine/Graph/SoundGraph.h"

#include <kiss_fftr.h>

#include <cmath>
#include <cstddef>
#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Platform/FirstUseLibrary.h"

using namespace morix;
using namespace morix::sound;

namespace
{
constexpr double kPi = 3.14159265358979323846;

void CaptureGroup(SystemImpl* system, ChannelGroupImpl* group)
{
    if (group->capture == nullptr)
        return;
    const int32_t channels = system->outputChannels;
    // MixBlock counts the block after capturing: a head mixed in it carries the current count.
    const bool heard = group->head->processedBlock == system->block;
    const float* block = group->head->buffer;
    for (uint32_t i = 0; i < system->bufferLength; ++i)
    {
        float* slot = group->capture + static_cast<size_t>(group->captureWrite) * channels;
        if (heard)
            std::memcpy(slot, block + static_cast<size_t>(i) * channels, sizeof(float) * channels);
        else
            std::memset(slot, 0, sizeof(float) * channels);
        group->captureWrite = (group->captureWrite + 1) % kCaptureFrames;
    }
}

// Starts keeping the group's frames; mixLock held. The ring starts on a cache line: a read of
// the last blocks then makes its wide loads from whole lines.
void StartCapture(ChannelGroupImpl* group)
{
    if (group->capture != nullptr)
        return;
    group->capture = static_cast<float*>(
        MORIX_CALLOC(SoundLabel(SoundMemory::kDSPBuffer), static_cast<size_t>(kCaptureFrames) * group->system->outputChannels, sizeof(float), 64));
    group->captureWrite = 0;
}

// One channel of count interleaved frames of kChannels channels, from that channel's first
// sample: with the stride a constant the loop runs on vector loads and shuffles.
template<size_t kChannels>
void CopyCaptureChannel(const float* from, uint32_t count, float* out)
{
    for (uint32_t i = 0; i < count; ++i)
        out[i] = from[static_cast<size_t>(i) * kChannels];
}

// The stereo form on 256-bit vectors, where the processor has them.
__attribute__((target("avx2"))) void CopyStereoCaptureChannelWide(const float* from, uint32_t count, float* out)
{
    for (uint32_t i = 0; i < count; ++i)
        out[i] = from[static_cast<size_t>(i) * 2];
}

void CopyCaptureChannel(const float* from, size_t channels, uint32_t count, float* out)
{
    static const bool wide = __builtin_cpu_supports("avx2");
    switch (channels)
    {
        case 1: std::memcpy(out, from, sizeof(float) * count); return;
        case 2:
            if (wide)
                CopyStereoCaptureChannelWide(from, count, out);
            else
                CopyCaptureChannel<2>(from, count, out);
            return;
        case 4: CopyCaptureChannel<4>(from, count, out); return;
        case 6: CopyCaptureChannel<6>(from, count, out); return;
        case 8: CopyCaptureChannel<8>(from, count, out); return;
        default:
            for (uint32_t i = 0; i < count; ++i)
                out[i] = from[static_cast<size_t>(i) * channels];
    }
}

// The last count frames of one channel, oldest first, in the two runs the ring holds them;
// mixLock held.
void ReadCapture(const ChannelGroupImpl* group, int32_t channel, uint32_t count, float* out)
{
    const size_t channels = static_cast<size_t>(group->system->outputChannels);
    const uint32_t start = (group->captureWrite + kCaptureFrames - count) % kCaptureFrames;
    const uint32_t first = count < kCaptureFrames - start ? count : kCaptureFrames - start;
    CopyCaptureChannel(group->capture + static_cast<size_t>(start) * channels + channel, channels, first, out);
    CopyCaptureChannel(group->capture + channel, channels, count - first, out + first);
}

// The window at n from c1 = cos(2 pi n / (size - 1)); the higher cosines by the multiple-angle
// forms, so that one cosine a frame (kept by a rotation, not a call) does.
double Window(FMOD_DSP_FFT_WINDOW type, uint32_t n, uint32_t size, double c1)
{
    const double c2 = 2.0 * c1 * c1 - 1.0;
    switch (type)
    {
        case FMOD_DSP_FFT_WINDOW_TRIANGLE: return 1.0 - std::fabs(2.0 * n / (size - 1) - 1.0);
        case FMOD_DSP_FFT_WINDOW_HAMMING: return 0.54 - 0.46 * c1;
        case FMOD_DSP_FFT_WINDOW_HANNING: return 0.5 - 0.5 * c1;
        case FMOD_DSP_FFT_WINDOW_BLACKMAN: return 0.42 - 0.5 * c1 + 0.08 * c2;
        case FMOD_DSP_FFT_WINDOW_BLACKMANHARRIS: return 0.35875 - 0.48829 * c1 + 0.14128 * c2 - 0.01168 * (2.0 * c1 * c2 - c1);
        default: return 1.0;
    }
}

bool PowerOfTwo(int32_t value) { return value > 0 && (value & (value - 1)) == 0; }

int32_t PlanIndex(uint32_t size)
{
    int32_t index = 0;
    while ((128u << index) < size)
        ++index;
    return index;
}

// The window of the type over size frames as a table, made again only when another type is
// asked at that size; null when no memory. spectrumLock held.
const float* WindowTable(SystemImpl* system, uint32_t size, FMOD_DSP_FFT_WINDOW type, double* sum)
{
    const int32_t index = PlanIndex(size);
    float*& table = system->spectrumWindows[index];
    if (table != nullptr && system->spectrumWindowTypes[index] == type)
    {
        *sum = system->spectrumWindowSums[index];
        return table;
    }
    if (table == nullptr)
        table = static_cast<float*>(MORIX_MALLOC(SoundLabel(SoundMemory::kDSPBuffer), sizeof(float) * size));
    if (table == nullptr)
        return nullptr;
    const double stepCos = std::cos(2.0 * kPi / (size - 1));
    const double stepSin = std::sin(2.0 * kPi / (size - 1));
    double cosine = 1.0;
    double sine = 0.0;
    double total = 0.0;
    for (uint32_t n = 0; n < size; ++n)
    {
        const double w = Window(type, n, size, cosine);
        total += w;
        table[n] = static_cast<float>(w);
        const double next = cosine * stepCos - sine * stepSin;
        sine = sine * stepCos + cosine * stepSin;
        cosine = next;
    }
    system->spectrumWindowTypes[index] = type;
    system->spectrumWindowSums[index] = total;
    *sum = total;
    return table;
}

// kissfft is opened by the first spectrum a game asks for (most never do).
struct KissFunctions
{
    decltype(&kiss_fftr_alloc) alloc;
    decltype(&kiss_fftr) transform;
};
constinit FirstUseLibrary<KissFunctions> s_Kiss("libkissfft-float.so.131", "The sound spectrum",
                                                {{"kiss_fftr_alloc", offsetof(KissFunctions, alloc)},
                                                 {"kiss_fftr", offsetof(KissFunctions, transform)}});

// The plan of a real transform of size frames (a power of two, 128 to 16384) in the system's
// memory; null when none can be made. spectrumLock held.
kiss_fftr_cfg SpectrumPlan(SystemImpl* system, const KissFunctions& kiss, uint32_t size)
{
    const int32_t index = PlanIndex(size);
    if (system->spectrumPlans[index] == nullptr)
    {
        size_t bytes = 0;
        kiss.alloc(static_cast<int>(size), 0, nullptr, &bytes);
        void* memory = MORIX_MALLOC(SoundLabel(SoundMemory::kDSPBuffer), bytes);
        if (memory != nullptr && kiss.alloc(static_cast<int>(size), 0, memory, &bytes) == nullptr)
        {
            MORIX_FREE(SoundLabel(SoundMemory::kDSPBuffer), memory);
            memory = nullptr;
        }
        system->spectrumPlans[index] = memory;
    }
    return static_cast<kiss_fftr_cfg>(system->spectrumPlans[index]);
}
} // namespace

namespace morix::sound
{
void CaptureGroups(SystemImpl* system)
{
    CaptureGroup(system, system->master);
    for (ChannelGroupImpl* group : system->groups)
        CaptureGroup(system, group);
}

void ReleaseCapture(ChannelGroupImpl* group)
{
    MORIX_FREE(SoundLabel(SoundMemory::kDSPBuffer), group->capture);
    group->capture = nullptr;
}

void ReleaseSpectrumPlans(SystemImpl* system)
{
    for (int32_t index = 0; index < kSpectrumPlanSizes; ++index)
    {
        MORIX_FREE(SoundLabel(SoundMemory::kDSPBuffer), system->spectrumPlans[index]);
        system->spectrumPlans[index] = nullptr;
        MORIX_FREE(SoundLabel(SoundMemory::kDSPBuffer), system->spectrumWindows[index]);
        system->spectrumWindows[index] = nullptr;
    }
    MORIX_FREE(SoundLabel(SoundMemory::kDSPBuffer), system->spectrumFrames);
    system->spectrumFrames = nullptr;
    MORIX_FREE(SoundLabel(SoundMemory::kDSPBuffer), system->spectrumBins);
    system->spectrumBins = nullptr;
}
} // namespace morix::sound

FMOD_RESULT FMOD::ChannelGroup::getWaveData(float* wavearray, int32_t numvalues, int32_t channeloffset)
{
    ChannelGroupImpl* self = Impl(this);
    if (wavearray == nullptr || numvalues < 1 || static_cast<uint32_t>(numvalues) > kCaptureFrames || channeloffset < 0 ||
        channeloffset >= self->system->outputChannels)
        return FMOD_ERR_INVALID_PARAM;
    MutexLock lock(self->system->mixLock);
    StartCapture(self);
    ReadCapture(self, channeloffset, static_cast<uint32_t>(numvalues), wavearray);
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::getSpectrum(float* spectrumarray, int32_t numvalues, int32_t channeloffset, FMOD_DSP_FFT_WINDOW windowtype)
{
    ChannelGroupImpl* self = Impl(this);
    if (spectrumarray == nullptr || !PowerOfTwo(numvalues) || numvalues < 64 || numvalues > 8192 || channeloffset < 0 ||
        channeloffset >= self->system->outputChannels || windowtype < FMOD_DSP_FFT_WINDOW_RECT || windowtype >= FMOD_DSP_FFT_WINDOW_MAX)
        return FMOD_ERR_INVALID_PARAM;
    // Without its transform library (said once) no spectrum is made.
    const KissFunctions* kiss = s_Kiss.Get();
    if (kiss == nullptr)
        return FMOD_ERR_PLUGIN_MISSING;
    const uint32_t size = 2 * static_cast<uint32_t>(numvalues);
    SystemImpl* system = self->system;
    MutexLock spectrum(system->spectrumLock);
    if (system->spectrumFrames == nullptr)
    {
        // Sized once for the largest transform.
        system->spectrumFrames = static_cast<float*>(MORIX_MALLOC(SoundLabel(SoundMemory::kDSPBuffer), sizeof(float) * 16384));
        system->spectrumBins = MORIX_MALLOC(SoundLabel(SoundMemory::kDSPBuffer), sizeof(kiss_fft_cpx) * (8192 + 1));
    }
    const kiss_fftr_cfg plan = SpectrumPlan(system, *kiss, size);
    if (plan == nullptr || system->spectrumFrames == nullptr || system->spectrumBins == nullptr)
        return FMOD_ERR_MEMORY;
    float* frames = system->spectrumFrames;
    {
        MutexLock lock(system->mixLock);
        StartCapture(self);
        ReadCapture(self, channeloffset, size, frames);
    }
    double windowSum = size;
    if (windowtype != FMOD_DSP_FFT_WINDOW_RECT)
    {
        const float* window = WindowTable(system, size, windowtype, &windowSum);
        if (window == nullptr)
            return FMOD_ERR_MEMORY;
        for (uint32_t n = 0; n < size; ++n)
            frames[n] *= window[n];
    }
    kiss_fft_cpx* bins = static_cast<kiss_fft_cpx*>(system->spectrumBins);
    kiss->transform(plan, frames, bins);
    // Magnitudes scaled so that a full-scale sine on a bin reads about 1 under any window.
    const float scale = windowSum > 0.0 ? static_cast<float>(2.0 / windowSum) : 0.0f;
    for (uint32_t k = 0; k < static_cast<uint32_t>(numvalues); ++k)
        spectrumarray[k] = std::sqrt(bins[k].r * bins[k].r + bins[k].i * bins[k].i) * scale;
    return FMOD_OK;
}
