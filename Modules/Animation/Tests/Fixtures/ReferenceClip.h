#pragma once
// A clip the clip reference (ClipReference.py) wrote at random, in storage of its own (heap
// blocks of exactly the stored sizes, so that any read past an array stops the sanitizer), with
// the values the reference computed for the times asked for.

#include <cstring>
#include <vector>

#include "Modules/Animation/Evaluation/Clip.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"

namespace morix::test
{
struct ClipShape
{
    int32_t seed;
    int32_t streamed;
    int32_t denseCurves;
    int32_t denseFrames;
    int32_t constants;
};

struct ReferenceClip
{
    RecordingBlobAllocator allocator;
    Clip* clip = nullptr;
    std::vector<uint32_t> words;
    uint32_t curveCount = 0;
    // Per time, every curve.
    std::vector<std::vector<float>> expected;

    ReferenceClip(const ClipShape& shape, const std::vector<float>& times)
    {
        ReferenceBytes bytes;
        bytes.Int(shape.seed)
            .Int(shape.streamed)
            .Int(shape.denseCurves)
            .Int(shape.denseFrames)
            .Int(shape.constants)
            .Int(int32_t(times.size()));
        for (float t : times)
            bytes.Float(t);
        ReferenceReader model(test::RunReference(MORIX_CLIP_REFERENCE_SCRIPT, "clip", bytes.Bytes()));
        int32_t wordCount = 0;
        model.Read(&wordCount, 4);
        words.resize(size_t(wordCount));
        model.Read(words.data(), 4 * words.size());
        clip = CreateClip(allocator);
        clip->m_StreamedClip.curveCount = uint32_t(shape.streamed);
        Store(clip->m_StreamedClip.data, words.data(), uint32_t(words.size()));
        DenseClip& dense = clip->m_DenseClip;
        model.Read(&dense.m_BeginTime, 4);
        model.Read(&dense.m_SampleRate, 4);
        dense.m_FrameCount = shape.denseFrames;
        dense.m_CurveCount = uint32_t(shape.denseCurves);
        std::vector<float> samples(size_t(shape.denseFrames) * shape.denseCurves);
        model.Read(samples.data(), 4 * samples.size());
        Store(dense.m_SampleArray, samples.data(), uint32_t(samples.size()));
        std::vector<float> constants(size_t(shape.constants));
        model.Read(constants.data(), 4 * constants.size());
        Store(clip->m_ConstantClip.data, constants.data(), uint32_t(constants.size()));
        curveCount = uint32_t(shape.streamed + shape.denseCurves + shape.constants);
        for (size_t k = 0; k < times.size(); ++k)
        {
            expected.emplace_back(curveCount);
            model.Read(expected.back().data(), 4 * curveCount);
        }
        EXPECT_TRUE(model.AtEnd());
    }
    ~ReferenceClip()
    {
        DestroyClip(clip, allocator);
        EXPECT_EQ(allocator.Live(), 0);
    }

    template<class T>
    void Store(BlobArray<T>& array, const T* values, uint32_t count)
    {
        if (count == 0)
            return;
        T* storage = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignof(T)));
        std::memcpy(storage, values, sizeof(T) * count);
        array.Assign(storage, count);
    }

    // The frame times of the stream, read from its words by the test itself.
    std::vector<float> FrameTimes() const
    {
        std::vector<float> times;
        for (size_t at = 0; at + 2 <= words.size();)
        {
            float time;
            std::memcpy(&time, &words[at], 4);
            times.push_back(time);
            at += 2 + 5 * size_t(words[at + 1]);
        }
        return times;
    }
    // The byte offset of the first frame later than t.
    int32_t OffsetAfter(float t) const
    {
        size_t at = 0;
        while (at + 2 <= words.size())
        {
            float time;
            std::memcpy(&time, &words[at], 4);
            if (time > t)
                break;
            at += 2 + 5 * size_t(words[at + 1]);
        }
        return int32_t(at * 4);
    }
};

} // namespace morix::test
