#include "Modules/Animation/Evaluation/Clip.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace morix
{
namespace
{
// Words per frame header and per key.
constexpr uint64_t kFrameHeaderWords = 2;
constexpr uint64_t kKeyWords = 5;
// A read position is a byte offset in an int32: longer streams end there.
constexpr uint64_t kLargestStreamWords = INT32_MAX / 4;

uint32_t SegmentStride(int32_t curveCount) { return (static_cast<uint32_t>(curveCount) + 3u) & ~3u; }

// The five runs of the segment cache: start times, then c0, c1, c2, c3.
struct SegmentRuns
{
    float* start;
    float* c0;
    float* c1;
    float* c2;
    float* c3;
};

SegmentRuns GetSegmentRuns(const ClipMemory& memory)
{
    const uint32_t stride = SegmentStride(memory.m_StreamedCurveCount);
    float* cache = memory.m_SegmentCache;
    return SegmentRuns{cache, cache + stride, cache + 2 * stride, cache + 3 * stride, cache + 4 * stride};
}

int32_t CachedStreamedCurves(const Clip& clip, const ClipMemory& memory)
{
    if (memory.m_SegmentCache == nullptr || memory.m_StreamedCurveCount <= 0)
        return 0;
    return static_cast<int32_t>(std::min<uint32_t>(clip.m_StreamedClip.curveCount, static_cast<uint32_t>(memory.m_StreamedCurveCount)));
}

// Brings every cached segment to the time: frames up to it are applied once, in order; an
// earlier time reads the stream again from its start.
void SeekStreamedClip(const Clip& clip, float time, ClipMemory& memory)
{
    // A time that compares with nothing (NaN) moves nothing and is not remembered: the next
    // real time still knows where the stream stands.
    if (time != time || time == memory.m_CachedTime)
        return;
    if (time < memory.m_CachedTime || memory.m_ReadPosition < 0)
    {
        memory.m_CachedTime = -std::numeric_limits<float>::infinity();
        memory.m_ReadPosition = 0;
    }
    const uint32_t* words = clip.m_StreamedClip.data.data();
    const uint64_t wordCount = std::min<uint64_t>(words != nullptr ? clip.m_StreamedClip.data.size() : 0, kLargestStreamWords);
    const uint32_t curves = static_cast<uint32_t>(CachedStreamedCurves(clip, memory));
    const SegmentRuns runs = GetSegmentRuns(memory);
    uint64_t at = static_cast<uint64_t>(memory.m_ReadPosition) / 4;
    while (at + kFrameHeaderWords <= wordCount)
    {
        float frameTime;
        int32_t keyCount;
        std::memcpy(&frameTime, words + at, 4);
        std::memcpy(&keyCount, words + at + 1, 4);
        if (!(frameTime <= time))
            break;
        // A frame that does not fit what the stream holds ends it.
        if (keyCount < 0 || at + kFrameHeaderWords + kKeyWords * static_cast<uint64_t>(keyCount) > wordCount)
            break;
        const uint32_t* key = words + at + kFrameHeaderWords;
        for (int32_t k = 0; k < keyCount; ++k, key += kKeyWords)
        {
            int32_t curve;
            std::memcpy(&curve, key, 4);
            if (curve < 0 || static_cast<uint32_t>(curve) >= curves)
                continue;
            runs.start[curve] = frameTime;
            std::memcpy(&runs.c0[curve], key + 1, 4);
            std::memcpy(&runs.c1[curve], key + 2, 4);
            std::memcpy(&runs.c2[curve], key + 3, 4);
            std::memcpy(&runs.c3[curve], key + 4, 4);
        }
        at += kFrameHeaderWords + kKeyWords * static_cast<uint64_t>(keyCount);
    }
    memory.m_ReadPosition = static_cast<int32_t>(at * 4);
    memory.m_CachedTime = time;
}

inline float EvaluateSegment(const SegmentRuns& runs, uint32_t curve, float time)
{
    const float d = time - runs.start[curve];
    return ((runs.c0[curve] * d + runs.c1[curve]) * d + runs.c2[curve]) * d + runs.c3[curve];
}

// Four curves a step over the padded runs; the lanes are the same arithmetic as a single curve.
void EvaluateStreamedCurves(const Clip& clip, float time, const ClipMemory& memory, float* output)
{
    const uint32_t curves = static_cast<uint32_t>(CachedStreamedCurves(clip, memory));
    const SegmentRuns runs = GetSegmentRuns(memory);
    const __m128 t = _mm_set1_ps(time);
    uint32_t i = 0;
    for (; i + 4 <= curves; i += 4)
    {
        const __m128 d = _mm_sub_ps(t, _mm_load_ps(runs.start + i));
        __m128 v = _mm_add_ps(_mm_mul_ps(_mm_load_ps(runs.c0 + i), d), _mm_load_ps(runs.c1 + i));
        v = _mm_add_ps(_mm_mul_ps(v, d), _mm_load_ps(runs.c2 + i));
        v = _mm_add_ps(_mm_mul_ps(v, d), _mm_load_ps(runs.c3 + i));
        _mm_storeu_ps(output + i, v);
    }
    for (; i < curves; ++i)
        output[i] = EvaluateSegment(runs, i, time);
    // Curves a memory of another clip has no room for.
    for (uint32_t k = curves; k < clip.m_StreamedClip.curveCount; ++k)
        output[k] = 0.0f;
}

int32_t ClampFrame(float frame, int32_t last)
{
    if (!(frame > 0.0f))
        return 0;
    if (frame >= static_cast<float>(last))
        return last;
    return static_cast<int32_t>(frame);
}

struct DenseFrames
{
    const float* first;
    const float* second;
    float fraction;
};

// The two frames to interpolate and the fraction; first is null when the part holds no frame.
DenseFrames LocateDenseFrames(const DenseClip& dense, float time)
{
    const uint32_t curves = dense.m_CurveCount;
    const uint64_t storedFrames = curves == 0 ? 0 : dense.m_SampleArray.size() / curves;
    const int64_t frames = std::min<int64_t>(std::max(dense.m_FrameCount, 0), static_cast<int64_t>(storedFrames));
    if (frames == 0 || dense.m_SampleArray.data() == nullptr)
        return DenseFrames{nullptr, nullptr, 0.0f};
    const float x = (time - dense.m_BeginTime) * dense.m_SampleRate;
    const float whole = std::trunc(x);
    const int32_t last = static_cast<int32_t>(frames - 1);
    const int32_t i0 = ClampFrame(whole, last);
    const int32_t i1 = ClampFrame(whole + 1.0f, last);
    const float* samples = dense.m_SampleArray.data();
    return DenseFrames{samples + static_cast<size_t>(i0) * curves, samples + static_cast<size_t>(i1) * curves, x - whole};
}

void SampleDenseClip(const DenseClip& dense, float time, float* output)
{
    const uint32_t curves = dense.m_CurveCount;
    const DenseFrames frames = LocateDenseFrames(dense, time);
    if (frames.first == nullptr)
    {
        std::memset(output, 0, sizeof(float) * curves);
        return;
    }
    for (uint32_t c = 0; c < curves; ++c)
        output[c] = frames.first[c] + (frames.second[c] - frames.first[c]) * frames.fraction;
}

uint32_t UsableConstantCurves(const Clip& clip, const ClipMemory& memory)
{
    if (memory.m_ConstantCurveCount <= 0 || clip.m_ConstantClip.data.data() == nullptr)
        return 0;
    return std::min(static_cast<uint32_t>(memory.m_ConstantCurveCount), clip.m_ConstantClip.data.size());
}

ClipMemory* MakeClipMemory(int32_t streamedCurves, int32_t constantCurves, BlobAllocator& allocator)
{
    ClipMemory* memory = allocator.Construct<ClipMemory>(8);
    if (memory == nullptr)
        return nullptr;
    memory->m_ConstantCurveCount = std::max(constantCurves, 0);
    if (streamedCurves > 0)
    {
        const size_t bytes = sizeof(float) * 5 * SegmentStride(streamedCurves);
        float* cache = static_cast<float*>(allocator.Allocate(bytes, 16));
        if (cache == nullptr)
        {
            allocator.Deallocate(memory);
            return nullptr;
        }
        std::memset(cache, 0, bytes);
        memory->m_SegmentCache = cache;
        memory->m_StreamedCurveCount = streamedCurves;
    }
    return memory;
}

int32_t ToCount(uint64_t count) { return static_cast<int32_t>(std::min<uint64_t>(count, INT32_MAX)); }
} // namespace

uint32_t GetClipCurveCount(const Clip& clip)
{
    return clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount + clip.m_ConstantClip.data.size();
}

Clip* CreateClip(BlobAllocator& allocator) { return allocator.Construct<Clip>(8); }

void DestroyClip(Clip* clip, BlobAllocator& allocator)
{
    if (clip == nullptr)
        return;
    for (void* array : {static_cast<void*>(clip->m_StreamedClip.data.data()), static_cast<void*>(clip->m_DenseClip.m_SampleArray.data()),
                        static_cast<void*>(clip->m_ConstantClip.data.data())})
    {
        if (array != nullptr)
            allocator.Deallocate(array);
    }
    allocator.Deallocate(clip);
}

ClipMemory* CreateClipMemory(const Clip& clip, BlobAllocator& allocator)
{
    return MakeClipMemory(ToCount(clip.m_StreamedClip.curveCount), ToCount(clip.m_ConstantClip.data.size()), allocator);
}

ClipMemory* CreateClipMemory(const Clip& clip, int32_t totalCurveCount, BlobAllocator& allocator)
{
    const int64_t constants = int64_t(totalCurveCount) - clip.m_StreamedClip.curveCount - clip.m_DenseClip.m_CurveCount;
    return MakeClipMemory(ToCount(clip.m_StreamedClip.curveCount), constants < 0 ? 0 : ToCount(uint64_t(constants)), allocator);
}

ClipMemory* CloneClipMemory(const ClipMemory& memory, BlobAllocator& allocator)
{
    return MakeClipMemory(memory.m_SegmentCache != nullptr ? memory.m_StreamedCurveCount : 0, memory.m_ConstantCurveCount, allocator);
}

void DestroyClipMemory(ClipMemory* memory, BlobAllocator& allocator)
{
    if (memory == nullptr)
        return;
    if (memory->m_SegmentCache != nullptr)
        allocator.Deallocate(memory->m_SegmentCache);
    allocator.Deallocate(memory);
}

ClipOutput* CreateClipOutput(const Clip& clip, BlobAllocator& allocator) { return CreateClipOutput(GetClipCurveCount(clip), allocator); }

ClipOutput* CreateClipOutput(uint32_t curveCount, BlobAllocator& allocator)
{
    ClipOutput* output = allocator.Construct<ClipOutput>(8);
    if (output == nullptr || curveCount == 0)
        return output;
    float* values = static_cast<float*>(allocator.Allocate(sizeof(float) * size_t(curveCount), 4));
    if (values == nullptr)
    {
        allocator.Deallocate(output);
        return nullptr;
    }
    std::memset(values, 0, sizeof(float) * size_t(curveCount));
    output->m_Values = values;
    return output;
}

void DestroyClipOutput(ClipOutput* output, BlobAllocator& allocator)
{
    if (output == nullptr)
        return;
    if (output->m_Values != nullptr)
        allocator.Deallocate(output->m_Values);
    allocator.Deallocate(output);
}

void EvaluateClip(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output)
{
    float* values = output.m_Values;
    if (values == nullptr)
        return;
    const uint32_t streamed = clip.m_StreamedClip.curveCount;
    if (streamed > 0)
    {
        SeekStreamedClip(clip, time, memory);
        EvaluateStreamedCurves(clip, time, memory, values);
    }
    if (clip.m_DenseClip.m_CurveCount > 0)
        SampleDenseClip(clip.m_DenseClip, time, values + streamed);
    const uint32_t constants = UsableConstantCurves(clip, memory);
    if (constants > 0)
        std::memcpy(values + streamed + clip.m_DenseClip.m_CurveCount, clip.m_ConstantClip.data.data(), sizeof(float) * constants);
}

float EvaluateClipCurve(const Clip& clip, float time, ClipMemory& memory, int32_t curveIndex)
{
    if (curveIndex < 0)
        return 0.0f;
    const uint32_t index = static_cast<uint32_t>(curveIndex);
    const uint32_t streamed = clip.m_StreamedClip.curveCount;
    if (index < streamed)
    {
        if (index >= static_cast<uint32_t>(CachedStreamedCurves(clip, memory)))
            return 0.0f;
        SeekStreamedClip(clip, time, memory);
        return EvaluateSegment(GetSegmentRuns(memory), index, time);
    }
    const uint32_t dense = index - streamed;
    if (dense < clip.m_DenseClip.m_CurveCount)
    {
        const DenseFrames frames = LocateDenseFrames(clip.m_DenseClip, time);
        return frames.first == nullptr ? 0.0f : frames.first[dense] + (frames.second[dense] - frames.first[dense]) * frames.fraction;
    }
    const uint32_t constant = dense - clip.m_DenseClip.m_CurveCount;
    return constant < clip.m_ConstantClip.data.size() && clip.m_ConstantClip.data.data() != nullptr ? clip.m_ConstantClip.data[constant]
                                                                                                    : 0.0f;
}
} // namespace morix
