/*
 * Checks how ComputeClipTime turns a time into a position in the cycle, a cycle number and a clip
 * time, first against fixed rows and then bit for bit against a reference script. The random test
 * sends its inputs to the script in one batch and reads three floats back for each, so both loops
 * must walk the inputs in the same order. The last test covers the defaults, the release and a
 * refused allocation of ClipMuscleInput.
 */
#include "Modules/Animation/Evaluation/ClipTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Modules/Animation/Tests/Fixtures/ValueSets.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::RecordingBlobAllocator;
using test::ReferenceBytes;
using test::ReferenceReader;

// One call and its expected results. The expected clip time is start + t * (stop - start): with t
// 0.25, start 0.5 and stop 2.5 it is 1.
struct ClipTimeRow
{
    bool loop;
    bool shift;
    float time;
    float start;
    float stop;
    float offset;
    float speed;
    float expectedTimeInCycle;
    float expectedCycle;
    float expectedClipTime;
};

TEST(ClipTime, MapsNormalisedTimesWithLoopingOffsetAndDirection)
{
    const ClipTimeRow rows[] = {
        // Not looping: clamped, the offset not applied.
        {false, false, 1.7f, 0.0f, 3.0f, 0.4f, 1.0f, 1.0f, 0.0f, 3.0f},
        {false, false, -0.3f, 1.0f, 3.0f, 0.4f, 1.0f, 0.0f, 0.0f, 1.0f},
        // Looping: the fraction and the whole part of time + offset.
        {true, false, 2.25f, 0.0f, 1.0f, 0.5f, 1.0f, 0.75f, 2.0f, 0.75f},
        {true, false, 0.25f, 0.0f, 2.0f, 0.0f, -1.0f, 0.75f, 0.0f, 1.5f},
        // The current time -0.1 and the previous 0.1 of one evaluation, both shifted by the
        // current time's sign.
        {true, true, -0.1f, 0.0f, 1.0f, 0.0f, 1.0f, 0.9f, -0.0f, 0.9f},
        {true, true, 0.1f, 0.0f, 1.0f, 0.0f, 1.0f, 1.1f, 0.0f, 1.1f},
        // Speed -0 reverses, +0 does not.
        {true, false, 0.25f, 0.0f, 1.0f, 0.0f, -0.0f, 0.75f, 0.0f, 0.75f},
        {true, false, 0.25f, 0.0f, 1.0f, 0.0f, 0.0f, 0.25f, 0.0f, 0.25f},
        // A negative offset with a non-negative time: no shift, t below 0.
        {true, false, 0.2f, 0.0f, 1.0f, -0.5f, 1.0f, -0.3f, -0.0f, -0.3f},
        // Seconds inside the clip's range.
        {false, false, 0.25f, 0.5f, 2.5f, 0.0f, 1.0f, 0.25f, 0.0f, 1.0f},
        {true, false, -1.3f, 0.0f, 1.0f, 0.0f, 1.0f, -0.3f, -1.0f, -0.3f},
    };
    for (const ClipTimeRow& row : rows)
    {
        // Both outputs start at a value no row expects, so a call that leaves one unwritten fails.
        float t = -99.0f, cycle = -99.0f;
        const float clipTime = ComputeClipTime(row.loop, t, cycle, row.shift, row.time, row.start, row.stop, row.offset, row.speed);
        EXPECT_NEAR(t, row.expectedTimeInCycle, 1e-6f) << row.time << " " << row.offset;
        // EXPECT_EQ takes -0 and 0 as equal, so the sign of a zero cycle needs the signbit check
        // after the loop.
        EXPECT_EQ(cycle, row.expectedCycle) << row.time << " " << row.offset;
        EXPECT_NEAR(clipTime, row.expectedClipTime, 1e-6f) << row.time << " " << row.offset;
    }
    // The whole part keeps x's sign: -0 for -0.1.
    float t = 0.0f, cycle = 0.0f;
    ComputeClipTime(true, t, cycle, true, -0.1f, 0.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_TRUE(std::signbit(cycle));
}

TEST(ClipTime, AgreesWithTheNumPyModelOverRandomInputs)
{
    std::mt19937 random(51);
    std::uniform_real_distribution<float> time(-3.0f, 3.0f);
    // Start and stop are drawn independently, so stop can lie below start.
    std::uniform_real_distribution<float> seconds(-1.0f, 4.0f);
    std::uniform_real_distribution<float> offset(-1.0f, 1.0f);
    std::uniform_real_distribution<float> speed(-2.0f, 2.0f);
    ReferenceBytes bytes;
    struct Inputs
    {
        bool loop, shift;
        float time, start, stop, offset, speed;
    };
    std::vector<Inputs> inputs;
    for (int i = 0; i < 2000; ++i)
    {
        // A braced list is evaluated left to right, so the draws reach the fields in a fixed
        // order.
        Inputs in{(random() & 1) != 0, (random() & 1) != 0, time(random), seconds(random), seconds(random), offset(random), speed(random)};
        // Signed zeros and exact whole numbers, where truncation and the sign bit decide.
        if (i % 10 == 0)
            in.speed = (i % 20 == 0) ? -0.0f : 0.0f;
        // Truncating a time between -1 and 0 gives -0, so signed zeros reach the time as well as
        // the speed.
        if (i % 7 == 0)
            in.time = std::trunc(in.time);
        inputs.push_back(in);
        // The script reads the fields in this order; a change here needs the same change there.
        bytes.Int(in.loop).Int(in.shift).Float(in.time).Float(in.start).Float(in.stop).Float(in.offset).Float(in.speed);
    }
    ReferenceReader model(test::RunReference(MORIX_CLIP_REFERENCE_SCRIPT, "cliptime", bytes.Bytes()));
    int mismatches = 0;
    for (const Inputs& in : inputs)
    {
        float expected[3];
        model.Read(expected, sizeof(expected));
        float t, cycle;
        const float clipTime = ComputeClipTime(in.loop, t, cycle, in.shift, in.time, in.start, in.stop, in.offset, in.speed);
        // The same float arithmetic in the same order: equal bit for bit.
        const float actual[3] = {t, cycle, clipTime};
        // memcmp tells -0 from 0, which == does not. The right side of && runs for mismatches
        // alone, so all of them are counted but at most five are printed.
        if (std::memcmp(actual, expected, sizeof(actual)) != 0 && ++mismatches <= 5)
            ADD_FAILURE() << "loop " << in.loop << " shift " << in.shift << " time " << in.time << " offset " << in.offset << " speed "
                          << in.speed << ": " << t << " " << cycle << " " << clipTime << " against " << expected[0] << " " << expected[1]
                          << " " << expected[2];
    }
    EXPECT_EQ(mismatches, 0);
    // Output left over would mean that the script and the test disagree on the number of results.
    EXPECT_TRUE(model.AtEnd());
}

TEST(ClipTime, MuscleInputsStartWithTheirDefaults)
{
    RecordingBlobAllocator allocator;
    ClipMuscleInput* input = ClipMuscleInputCreate(allocator);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(allocator.Requests()[0].alignment, 4u);
    EXPECT_EQ(input->m_Time, 0.0f);
    EXPECT_EQ(input->m_PreviousTime, 0.0f);
    EXPECT_EQ(input->m_Speed, 1.0f);
    EXPECT_FALSE(input->m_Mirrored);
    EXPECT_EQ(input->m_ExtraCycleOffset, 0.0f);
    EXPECT_FALSE(input->m_AccumulateCycles);
    EXPECT_TRUE(input->m_RelativeToStart);
    ClipMuscleInputDestroy(input, allocator);
    // Destroying null must be accepted and leave the count of live blocks at zero.
    ClipMuscleInputDestroy(nullptr, allocator);
    EXPECT_EQ(allocator.Live(), 0);

    // When the allocator refuses the request, creation has to return null and not write defaults
    // through it.
    allocator.RefuseRequest(1);
    EXPECT_EQ(ClipMuscleInputCreate(allocator), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
