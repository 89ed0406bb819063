// What a group was heard to give: the wave of its last frames and their magnitude spectrum.
// The mixer appends each block of a capturing group's head; the calls read on the main thread.
#include "PlatformLayers/SoundEngine/SoundEngineInternal.h"

#include <cmath>
#include <cstring>

#include "Runtime/Foundation/Memory/MemorySystem.h"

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

// Starts keeping the group's frames; mixLock held.
void StartCapture(ChannelGroupImpl* group)
{
    if (group->capture != nullptr)
        return;
    group->capture = static_cast<float*>(
        MORIX_CALLOC(SoundLabel(SoundMemory::kDSPBuffer), static_cast<size_t>(kCaptureFrames) * group->system->outputChannels, sizeof(float), 16));
    group->captureWrite = 0;
}

// The last count frames of one channel, oldest first; mixLock held.
void ReadCapture(const ChannelGroupImpl* group, int32_t channel, uint32_t count, float* out)
{
    const int32_t channels = group->system->outputChannels;
    uint32_t index = (group->captureWrite + kCaptureFrames - count) % kCaptureFrames;
    for (uint32_t i = 0; i < count; ++i)
    {
        out[i] = group->capture[static_cast<size_t>(index) * channels + channel];
        index = (index + 1) % kCaptureFrames;
    }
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

// In-place radix-2 complex transform of count (a power of two) interleaved pairs.
void Transform(double* data, uint32_t count)
{
    for (uint32_t i = 1, j = 0; i < count; ++i)
    {
        uint32_t bit = count >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
        {
            std::swap(data[2 * i], data[2 * j]);
            std::swap(data[2 * i + 1], data[2 * j + 1]);
        }
    }
    for (uint32_t length = 2; length <= count; length <<= 1)
    {
        const double angle = -2.0 * kPi / length;
        const double stepRe = std::cos(angle);
        const double stepIm = std::sin(angle);
        for (uint32_t start = 0; start < count; start += length)
        {
            double wRe = 1.0;
            double wIm = 0.0;
            for (uint32_t k = 0; k < length / 2; ++k)
            {
                double* a = data + 2 * (start + k);
                double* b = data + 2 * (start + k + length / 2);
                const double tRe = b[0] * wRe - b[1] * wIm;
                const double tIm = b[0] * wIm + b[1] * wRe;
                b[0] = a[0] - tRe;
                b[1] = a[1] - tIm;
                a[0] += tRe;
                a[1] += tIm;
                const double next = wRe * stepRe - wIm * stepIm;
                wIm = wRe * stepIm + wIm * stepRe;
                wRe = next;
            }
        }
    }
}

bool PowerOfTwo(int32_t value) { return value > 0 && (value & (value - 1)) == 0; }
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
    const uint32_t size = 2 * static_cast<uint32_t>(numvalues);
    float* frames = static_cast<float*>(MORIX_MALLOC(SoundLabel(SoundMemory::kDSPBuffer), sizeof(float) * size));
    {
        MutexLock lock(self->system->mixLock);
        StartCapture(self);
        ReadCapture(self, channeloffset, size, frames);
    }
    // The real transform of size frames as a complex one of half the size: even frames in the
    // real parts, odd ones in the imaginary parts, then the halves split apart.
    const uint32_t half = size / 2;
    double* packed = static_cast<double*>(MORIX_MALLOC(SoundLabel(SoundMemory::kDSPBuffer), sizeof(double) * size));
    double windowSum = 0.0;
    const double stepCos = std::cos(2.0 * kPi / (size - 1));
    const double stepSin = std::sin(2.0 * kPi / (size - 1));
    double cosine = 1.0;
    double sine = 0.0;
    for (uint32_t n = 0; n < size; ++n)
    {
        const double w = Window(windowtype, n, size, cosine);
        windowSum += w;
        packed[n] = frames[n] * w;
        const double next = cosine * stepCos - sine * stepSin;
        sine = sine * stepCos + cosine * stepSin;
        cosine = next;
    }
    Transform(packed, half);
    const double scale = windowSum > 0.0 ? 2.0 / windowSum : 0.0;
    const double twiddleCos = std::cos(-2.0 * kPi / size);
    const double twiddleSin = std::sin(-2.0 * kPi / size);
    double c = 1.0;
    double s = 0.0;
    for (uint32_t k = 0; k < half; ++k)
    {
        const uint32_t mirror = (half - k) % half;
        const double zRe = packed[2 * k], zIm = packed[2 * k + 1];
        const double mRe = packed[2 * mirror], mIm = -packed[2 * mirror + 1];
        // Even part (Z[k] + conj Z[-k]) / 2, odd part (Z[k] - conj Z[-k]) / 2i.
        const double evenRe = 0.5 * (zRe + mRe), evenIm = 0.5 * (zIm + mIm);
        const double oddRe = 0.5 * (zIm - mIm), oddIm = -0.5 * (zRe - mRe);
        const double re = evenRe + c * oddRe - s * oddIm;
        const double im = evenIm + c * oddIm + s * oddRe;
        spectrumarray[k] = static_cast<float>(std::sqrt(re * re + im * im) * scale);
        // The twiddle e^(-2 pi i k / size), turned one step.
        const double next = c * twiddleCos - s * twiddleSin;
        s = s * twiddleCos + c * twiddleSin;
        c = next;
    }
    MORIX_FREE(SoundLabel(SoundMemory::kDSPBuffer), packed);
    MORIX_FREE(SoundLabel(SoundMemory::kDSPBuffer), frames);
    return FMOD_OK;
}
