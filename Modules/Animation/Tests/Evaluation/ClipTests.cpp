/*
 * Samples clips of streamed, dense and constant curves and compares the values with a reference
 * model or with numbers worked out by hand. EvaluateClip writes the values into a ClipOutput and
 * keeps its place in the stream in a ClipMemory, which carries the read position, the cached time
 * and the current segments from one call to the next. Many checks therefore depend on the order of
 * the sampled times: forward, repeated and jumping back. HandStream builds damaged streams word by
 * word to test the seek's bounds. The records come from a recording allocator, so that the tests
 * can count what is still live and refuse single requests.
 */
#include "Modules/Animation/Evaluation/Clip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "Modules/Animation/Tests/Fixtures/ReferenceClip.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"
#include "Tools/TestSupport/LiveAllocationCount.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::RecordingBlobAllocator;
using test::ReferenceBytes;
using test::ReferenceReader;

using test::ClipShape;
using test::ReferenceClip;

// Largest difference over the curves of one evaluation.
float Difference(const ClipOutput& output, const std::vector<float>& expected)
{
    float worst = 0.0f;
    for (size_t c = 0; c < expected.size(); ++c)
    {
        const float d = std::fabs(output.m_Values[c] - expected[c]);
        // The d != d part picks up a NaN, which would fail the plain comparison. Once worst is NaN
        // it stays so, as no later difference compares greater than it.
        worst = d > worst || d != d ? d : worst;
    }
    return worst;
}

TEST(Clip, SamplingAgreesWithTheNumPyModelForwardRepeatedAndJumpingBack)
{
    // The numbers are the seed, the streamed curves, the dense curves, the dense frames and the
    // constant curves. The rows cover a mix, streamed curves alone, no streamed curves, and a
    // single dense frame.
    const ClipShape shapes[] = {{61, 7, 5, 40, 3}, {62, 13, 0, 0, 0}, {63, 0, 6, 25, 2}, {64, 4, 3, 1, 1}};
    for (const ClipShape& shape : shapes)
    {
        // First the clip alone, to learn its frame times; then the clip with the times.
        std::vector<float> times;
        {
            ReferenceClip probe(shape, {});
            for (float t : probe.FrameTimes())
                if (t < 100.0f)
                    times.push_back(t);
        }
        std::mt19937 random(uint32_t(shape.seed));
        std::uniform_real_distribution<float> any(0.0f, 5.0f);
        // The frame times hit the keys themselves; the random times fall between them.
        for (int k = 0; k < 40; ++k)
            times.push_back(any(random));
        std::sort(times.begin(), times.end());
        // Forward, with repeats; then jumps back and forward again; then past the last key.
        std::vector<float> sequence;
        for (float t : times)
        {
            sequence.push_back(t);
            // After every fifth entry the same time is added once more. The size includes the
            // repeats already added.
            if (sequence.size() % 5 == 0)
                sequence.push_back(t);
        }
        // The unsigned index is tested before it is decremented, so the body runs down to index 0
        // and stops. Taking each third time makes the jumps back skip over frames.
        for (size_t k = times.size(); k-- > 0;)
            if (k % 3 == 0)
                sequence.push_back(times[k]);
        sequence.push_back(times[times.size() / 2]);
        sequence.push_back(times.back());
        sequence.push_back(60.0f);
        ReferenceClip reference(shape, sequence);
        ASSERT_EQ(reference.expected.size(), sequence.size());

        RecordingBlobAllocator allocator;
        // One memory serves the whole sequence, so an error in its saved state carries on into the
        // later samples. The fresh output is used just for the comparison after a jump back.
        ClipMemory* memory = CreateClipMemory(*reference.clip, allocator);
        ClipOutput* output = CreateClipOutput(*reference.clip, allocator);
        ClipOutput* fresh = CreateClipOutput(*reference.clip, allocator);
        float worst = 0.0f;
        // No time is smaller than minus infinity, so the first sample does not count as a jump
        // back.
        float previous = -std::numeric_limits<float>::infinity();
        for (size_t k = 0; k < sequence.size(); ++k)
        {
            const float t = sequence[k];
            EvaluateClip(*reference.clip, t, *memory, *output);
            worst = std::max(worst, Difference(*output, reference.expected[k]));
            if (shape.streamed > 0)
            {
                // The values alone could be right with a wrong place in the stream, so the place
                // is compared with the reference as well. Without streamed curves there is no
                // place to compare.
                EXPECT_EQ(memory->m_ReadPosition, reference.OffsetAfter(t)) << "at " << t;
            }
            // After a jump back the memory gives what a fresh one gives.
            if (t < previous)
            {
                ClipMemory* another = CreateClipMemory(*reference.clip, allocator);
                EvaluateClip(*reference.clip, t, *another, *fresh);
                // Compared bit for bit: the rewound memory must arrive at the same segments and do
                // the same arithmetic as one that starts from nothing.
                EXPECT_EQ(std::memcmp(fresh->m_Values, output->m_Values, 4 * reference.curveCount), 0) << "at " << t;
                DestroyClipMemory(another, allocator);
            }
            // One curve alone gives what the whole evaluation gave.
            const int32_t curve = int32_t(k % reference.curveCount);
            // Runs on the memory that EvaluateClip has just brought to t. The curve index moves on
            // with k, so the sequence goes round the curves instead of testing one of them.
            EXPECT_EQ(EvaluateClipCurve(*reference.clip, t, *memory, curve), output->m_Values[curve]) << "curve " << curve << " at " << t;
            previous = t;
        }
        std::printf("clip %d: largest difference from the model %g\n", shape.seed, double(worst));
        EXPECT_LE(worst, 1e-6f) << "clip " << shape.seed;
        DestroyClipOutput(fresh, allocator);
        DestroyClipOutput(output, allocator);
        DestroyClipMemory(memory, allocator);
        EXPECT_EQ(allocator.Live(), 0);
    }
}

TEST(Clip, DenseCurvesClampExtrapolateOneFrameAndHoldASingleFrame)
{
    struct Row
    {
        ClipShape shape;
        // Times relative to the begin time, in frames: before it, on it, inside, on the last
        // frame, past it.
        std::vector<float> frames;
    };
    // With six frames the last index is 5, so 4.5 lies between the last two frames, 5.0 on the
    // last one and 9.75 past it. The other rows have a single frame and no frame at all.
    const Row rows[] = {
        {{71, 0, 3, 6, 0}, {-0.5f, -1.0f, -7.25f, 0.0f, 2.0f, 4.5f, 5.0f, 9.75f}},
        {{72, 0, 2, 1, 0}, {-0.5f, 0.0f, 3.3f}},
        {{73, 0, 4, 0, 1}, {-2.0f, 1.5f}},
    };
    for (const Row& row : rows)
    {
        // The begin time and rate come with the clip: ask once for them, then at the times.
        float begin, rate;
        {
            ReferenceClip probe(row.shape, {});
            begin = probe.clip->m_DenseClip.m_BeginTime;
            rate = probe.clip->m_DenseClip.m_SampleRate;
        }
        std::vector<float> times;
        // Turns a frame position into seconds. Frame 0 is the begin time, and a negative position
        // gives a time before it.
        for (float f : row.frames)
            times.push_back(begin + f / rate);
        ReferenceClip reference(row.shape, times);
        RecordingBlobAllocator allocator;
        ClipMemory* memory = CreateClipMemory(*reference.clip, allocator);
        ClipOutput* output = CreateClipOutput(*reference.clip, allocator);
        for (size_t k = 0; k < times.size(); ++k)
        {
            // A value the evaluation must overwrite.
            std::fill(output->m_Values, output->m_Values + reference.curveCount, 123.0f);
            EvaluateClip(*reference.clip, times[k], *memory, *output);
            EXPECT_LE(Difference(*output, reference.expected[k]), 1e-6f) << "frame " << row.frames[k] << " of " << row.shape.denseFrames;
            if (row.shape.denseFrames == 1)
            {
                // With one frame there is nothing to interpolate, so dense curve 1 has sample 1 at
                // each of the times. This clip has no streamed curves, and its output begins with
                // the dense ones.
                EXPECT_EQ(output->m_Values[1], reference.clip->m_DenseClip.m_SampleArray[1]);
            }
            if (row.shape.denseFrames == 0)
            {
                // Dense curves without frames must be written as 0; a curve that was skipped would
                // still hold the 123.
                EXPECT_EQ(output->m_Values[0], 0.0f);
            }
        }
        DestroyClipOutput(output, allocator);
        DestroyClipMemory(memory, allocator);
    }
}

// Hand-made streams for the seek's bounds.
struct HandStream
{
    // A frame is two words, the bits of its time and its key count, and each key adds five: the
    // curve and four coefficients. A frame with two keys takes 12 words, or 48 bytes.
    std::vector<uint32_t> words;
    // The key count is written as given and not compared with the Key calls that follow, which
    // lets the rows below announce more keys than they have, or a negative number.
    HandStream& Frame(float time, int32_t keys)
    {
        uint32_t bits;
        std::memcpy(&bits, &time, 4);
        words.push_back(bits);
        words.push_back(uint32_t(keys));
        return *this;
    }
    // The coefficients belong to a cubic in d, the time since the frame: c0 multiplies the cube,
    // c2 is the slope and c3 the constant.
    HandStream& Key(int32_t curve, float c0, float c1, float c2, float c3)
    {
        words.push_back(uint32_t(curve));
        for (float c : {c0, c1, c2, c3})
        {
            uint32_t bits;
            std::memcpy(&bits, &c, 4);
            words.push_back(bits);
        }
        return *this;
    }
};

TEST(Clip, TheSeekStaysInsideTheStreamAndSkipsForeignCurves)
{
    struct Row
    {
        const char* what;
        HandStream stream;
        // Curve 0 and curve 1 at t = 3.
        float expected0;
        float expected1;
    };
    // Segments: curve 0 from time 0 holds 1 + d (c2 1, c3 1), curve 1 from time 0 holds 5.
    const Row rows[] = {
        {"no end frame", HandStream().Frame(0, 2).Key(0, 0, 0, 1, 1).Key(1, 0, 0, 0, 5), 4.0f, 5.0f},
        {"a key naming a curve the clip lacks",
         HandStream().Frame(0, 3).Key(0, 0, 0, 1, 1).Key(7, 9, 9, 9, 9).Key(1, 0, 0, 0, 5).Frame(2, 1).Key(-1, 9, 9, 9, 9), 4.0f, 5.0f},
        {"a frame cut inside its keys", HandStream().Frame(0, 2).Key(0, 0, 0, 1, 1).Key(1, 0, 0, 0, 5).Frame(1, 2).Key(0, 0, 0, 0, 8), 4.0f,
         5.0f},
        {"a frame header cut short",
         [] {
             // A single extra word gives the second frame a time and no key count.
             HandStream s = HandStream().Frame(0, 2).Key(0, 0, 0, 1, 1).Key(1, 0, 0, 0, 5);
             s.words.push_back(0);
             return s;
         }(),
         4.0f, 5.0f},
        {"a negative key count", HandStream().Frame(0, 2).Key(0, 0, 0, 1, 1).Key(1, 0, 0, 0, 5).Frame(1, -3).Key(0, 0, 0, 0, 8), 4.0f,
         5.0f},
        {"a key count past the stream", HandStream().Frame(0, 2).Key(0, 0, 0, 1, 1).Key(1, 0, 0, 0, 5).Frame(1, 0x7FFFFFFF), 4.0f, 5.0f},
        {"a later segment", HandStream().Frame(0, 2).Key(0, 0, 0, 1, 1).Key(1, 0, 0, 0, 5).Frame(2.5f, 1).Key(1, 1, 0, 0, 0), 4.0f, 0.125f},
    };
    // A broken frame is left out as a whole. Two rows have a complete key that would set curve 0
    // to 8 from time 1, and the curve must still follow its first segment to 1 + 3 = 4. In the
    // last row the sound frame at 2.5 does count: d = 0.5, and its cube is 0.125.
    for (const Row& row : rows)
    {
        RecordingBlobAllocator allocator;
        Clip* clip = CreateClip(allocator);
        // The clip has curves 0 and 1, so keys naming 7 or -1 have no slot to write to and must be
        // passed over.
        clip->m_StreamedClip.curveCount = 2;
        // Exactly the words, in a heap block of their own.
        uint32_t* words = static_cast<uint32_t*>(allocator.Allocate(4 * row.stream.words.size(), 4));
        // The block ends with the last word, so a memory checker can see a read beyond the stream.
        // The test does not free it: it belongs to the clip from Assign on, and the live count
        // after DestroyClip shows that it is released.
        std::memcpy(words, row.stream.words.data(), 4 * row.stream.words.size());
        clip->m_StreamedClip.data.Assign(words, uint32_t(row.stream.words.size()));
        ClipMemory* memory = CreateClipMemory(*clip, allocator);
        ClipOutput* output = CreateClipOutput(*clip, allocator);
        // Time 1000 drives the seek to the end of the stream, and the last 3.0 makes it come back.
        // The values checked below are those of that last call.
        for (float t : {0.5f, 3.0f, 1000.0f, 3.0f})
            EvaluateClip(*clip, t, *memory, *output);
        EXPECT_FLOAT_EQ(output->m_Values[0], row.expected0) << row.what;
        EXPECT_FLOAT_EQ(output->m_Values[1], row.expected1) << row.what;
        // The read position counts bytes, hence the factor 4. Standing exactly at the end is
        // allowed.
        EXPECT_LE(size_t(memory->m_ReadPosition), 4 * row.stream.words.size()) << row.what;
        DestroyClipOutput(output, allocator);
        DestroyClipMemory(memory, allocator);
        DestroyClip(clip, allocator);
        EXPECT_EQ(allocator.Live(), 0) << row.what;
    }
}

TEST(Clip, RepeatedTimesMoveNothingAndClonesStartAgain)
{
    const ClipShape shape{81, 6, 2, 10, 2};
    ReferenceClip reference(shape, {2.5f});
    RecordingBlobAllocator allocator;
    ClipMemory* memory = CreateClipMemory(*reference.clip, allocator);
    ClipOutput* output = CreateClipOutput(*reference.clip, allocator);
    EvaluateClip(*reference.clip, 2.5f, *memory, *output);
    // The position after the first call is the mark. A second call at the same time must leave it
    // there.
    const int32_t position = memory->m_ReadPosition;
    EXPECT_GT(position, 0);
    EXPECT_EQ(memory->m_CachedTime, 2.5f);
    EvaluateClip(*reference.clip, 2.5f, *memory, *output);
    EXPECT_EQ(memory->m_ReadPosition, position);
    EXPECT_LE(Difference(*output, reference.expected[0]), 1e-6f);

    // The clone has the sizes and not the place in the stream.
    ClipMemory* clone = CloneClipMemory(*memory, allocator);
    EXPECT_EQ(clone->m_StreamedCurveCount, memory->m_StreamedCurveCount);
    EXPECT_EQ(clone->m_ConstantCurveCount, memory->m_ConstantCurveCount);
    EXPECT_EQ(clone->m_ReadPosition, 0);
    // A cached time of minus infinity is the state of a memory that has not been sampled. With the
    // read position at 0, the clone's first evaluation reads the stream from its beginning.
    EXPECT_EQ(clone->m_CachedTime, -std::numeric_limits<float>::infinity());
    // The clone needs a cache of its own; sharing one would let either memory overwrite the
    // other's segments, and destroying both would free it twice.
    EXPECT_NE(clone->m_SegmentCache, memory->m_SegmentCache);
    for (int32_t c = 0; c < clone->m_StreamedCurveCount; ++c)
        EXPECT_EQ(clone->m_SegmentCache[c], 0.0f);
    ClipOutput* cloned = CreateClipOutput(*reference.clip, allocator);
    EvaluateClip(*reference.clip, 2.5f, *clone, *cloned);
    EXPECT_EQ(std::memcmp(cloned->m_Values, output->m_Values, 4 * reference.curveCount), 0);

    // Sampling allocates nothing, forward or backward.
    const int64_t live = test::LiveAllocationCount();
    const int requests = int(allocator.Requests().size());
    // The step from 3.9 to 0.2 is the jump back; the others go forward.
    for (float t : {0.1f, 1.0f, 3.9f, 0.2f, 4.5f})
        EvaluateClip(*reference.clip, t, *memory, *output);
    EXPECT_EQ(test::LiveAllocationCount(), live);
    EXPECT_EQ(int(allocator.Requests().size()), requests);

    DestroyClipOutput(cloned, allocator);
    DestroyClipOutput(output, allocator);
    DestroyClipMemory(clone, allocator);
    DestroyClipMemory(memory, allocator);
    EXPECT_EQ(allocator.Live(), 0);
}

TEST(Clip, RecordsAreSizedFromTheClipAndFreedWhole)
{
    const ClipShape shape{91, 0, 0, 0, 4};
    ReferenceClip reference(shape, {0.0f});
    RecordingBlobAllocator allocator;
    // Constant curves only: the memory has no cache and evaluation leaves it as it is.
    ClipMemory* memory = CreateClipMemory(*reference.clip, allocator);
    EXPECT_EQ(memory->m_SegmentCache, nullptr);
    EXPECT_EQ(memory->m_ConstantCurveCount, 4);
    ClipOutput* output = CreateClipOutput(*reference.clip, allocator);
    // With constant curves alone there is no stream to follow, so even time 7 leaves the position
    // and the cached time untouched.
    EvaluateClip(*reference.clip, 7.0f, *memory, *output);
    EXPECT_EQ(memory->m_ReadPosition, 0);
    EXPECT_EQ(memory->m_CachedTime, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(std::memcmp(output->m_Values, reference.expected[0].data(), 16), 0);
    // The count of an explicit total leaves the rest for the constant curves.
    ClipMemory* sized = CreateClipMemory(*reference.clip, 2, allocator);
    // The clip has no streamed or dense curves, so the total of 2 is left whole for the constant
    // ones, although the clip holds 4.
    EXPECT_EQ(sized->m_ConstantCurveCount, 2);
    ClipOutput* wide = CreateClipOutput(6u, allocator);
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(wide->m_Values[c], 0.0f);
    EvaluateClip(*reference.clip, 0.0f, *sized, *wide);
    EXPECT_EQ(wide->m_Values[1], reference.expected[0][1]);
    // The number of constants written comes from the memory, 2 here, and not from the clip's 4 or
    // the output's 6. Value 2 therefore keeps the zero it was created with.
    EXPECT_EQ(wide->m_Values[2], 0.0f);
    ClipOutput* none = CreateClipOutput(0u, allocator);
    EXPECT_EQ(none->m_Values, nullptr);
    for (ClipOutput* o : {output, wide, none})
        DestroyClipOutput(o, allocator);
    for (ClipMemory* m : {memory, sized})
        DestroyClipMemory(m, allocator);
    // The destroy functions accept null, so a caller can clean up after a failed create without
    // testing first.
    DestroyClipMemory(nullptr, allocator);
    DestroyClipOutput(nullptr, allocator);
    DestroyClip(nullptr, allocator);
    EXPECT_EQ(allocator.Live(), 0);

    // A refused request gives null and gives back what was made.
    Clip empty;
    // Three streamed curves make the memory need a segment cache besides its own record. Both
    // creates therefore make two requests, and the loop refuses first one and then the other.
    empty.m_StreamedClip.curveCount = 3;
    for (int refused = 0; refused < 2; ++refused)
    {
        RecordingBlobAllocator memoryAllocator, outputAllocator;
        memoryAllocator.RefuseRequest(refused);
        outputAllocator.RefuseRequest(refused);
        EXPECT_EQ(CreateClipMemory(empty, memoryAllocator), nullptr);
        EXPECT_EQ(CreateClipOutput(5u, outputAllocator), nullptr);
        // When the second request is refused, the first block already exists and has to be freed
        // before null is returned. Each create has its own allocator, so the refused index counts
        // that create's requests alone.
        EXPECT_EQ(memoryAllocator.Live() + outputAllocator.Live(), 0);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
