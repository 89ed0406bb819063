// Dense clip tables: row counts and row times against a NumPy float32 model of the row rule
// (Fixtures/MuscleClipReference.py), the columns a curve fills and the ones it leaves, tables
// without columns, and ranges that give no table.
#include "Modules/Animation/Clips/DenseClipSampling.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// One input for CreateDenseClip. The range may be reversed, empty or not finite, since it serves
// both the tables that are made and those that are refused.
struct RangeCase
{
    float start;
    float stop;
    float rate;
};

// The float's bit pattern, so that row times are compared bit for bit with the model's and even
// the sign of a zero counts, which == would miss. memcpy avoids reading the float through a
// pointer of another type.
uint32_t BitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Keeps the sample blocks that CreateDenseClip takes from m_Allocator and gives them back after
// the test, so a test can declare its DenseClip as a plain local.
class DenseClipSamplingTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (void* block : m_Blocks)
            m_Allocator.Deallocate(block);
    }
    bool Create(DenseClip& dense, uint32_t columns, float start, float stop, float rate)
    {
        const bool made = CreateDenseClip(dense, columns, m_Allocator, start, stop, rate);
        // Decided by the pointer and not by the result, so a block left by a failed call would be
        // freed as well. Pass a new DenseClip each time: a block recorded twice would be freed
        // twice.
        if (dense.m_SampleArray.data() != nullptr)
            m_Blocks.push_back(dense.m_SampleArray.data());
        return made;
    }

    HeapBlobAllocator m_Allocator{kMemTempAlloc};
    std::vector<void*> m_Blocks;
};

TEST_F(DenseClipSamplingTest, RowCountsAndRowTimesFollowTheFloatModel)
{
    std::vector<RangeCase> cases = {
        {0.0f, 1.0f, 30.0f},  {0.0f, 1.01f, 30.0f}, {0.5f, 0.5f, 30.0f},  {1.0f, 0.0f, 30.0f},  {0.0f, 0.1f, 10.0f},  {0.0f, 2.0f, 60.0f},
        {-1.0f, 3.0f, 24.0f}, {0.0f, 0.01f, 30.0f}, {0.0f, 1e-9f, 30.0f}, {0.0f, -0.5f, 30.0f}, {0.0f, 1.0f, -30.0f}, {2.5f, 7.25f, 25.0f},
    };
    // The seed is fixed, but uniform_real_distribution may give other numbers with another
    // standard library. That does not matter, as the expected rows come from the model at run
    // time. Lengths start at -1, so a stop may lie before its start.
    std::mt19937 random(118);
    std::uniform_real_distribution<float> start(-5.0f, 5.0f), length(-1.0f, 20.0f);
    const float rates[] = {24.0f, 25.0f, 30.0f, 60.0f, 29.97f, 120.0f};
    for (int i = 0; i < 40; ++i)
        cases.push_back(RangeCase{start(random), 0.0f, rates[i % 6]});
    for (size_t i = cases.size() - 40; i < cases.size(); ++i)
        cases[i].stop = cases[i].start + length(random);
    std::string input;
    for (const RangeCase& c : cases)
    {
        char line[96];
        // Nine significant digits give the same float32 back, so the model computes with exactly
        // these inputs.
        std::snprintf(line, sizeof(line), "%.9g %.9g %.9g\n", double(c.start), double(c.stop), double(c.rate));
        input += line;
    }
    // The model runs once for the whole list and answers one line a case in the same order: the
    // row count, then the row times as hexadecimal float bits.
    std::istringstream model(test::RunReference(MORIX_MUSCLE_CLIP_REFERENCE_SCRIPT, "rows", input));
    for (const RangeCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.stop << " at " << c.rate);
        std::string line;
        ASSERT_TRUE(std::getline(model, line));
        std::istringstream fields(line);
        int64_t rows = 0;
        ASSERT_TRUE(fields >> rows);
        EXPECT_EQ(DenseClipRowCount(c.start, c.stop, c.rate), rows);
        DenseClip dense;
        // Reversed and empty ranges count as valid here and have to give a table as well.
        ASSERT_TRUE(Create(dense, 2, c.start, c.stop, c.rate));
        ASSERT_EQ(dense.m_FrameCount, rows);
        EXPECT_EQ(dense.m_CurveCount, 2u);
        EXPECT_EQ(dense.m_SampleRate, c.rate);
        EXPECT_EQ(dense.m_BeginTime, c.start);
        ASSERT_EQ(dense.m_SampleArray.size(), uint32_t(rows) * 2);
        for (float sample : dense.m_SampleArray)
            EXPECT_EQ(sample, 0.0f);
        std::string hex;
        for (int64_t f = 0; fields >> hex; ++f)
            EXPECT_EQ(BitsOf(DenseClipRowTime(dense, f)), std::stoul(hex, nullptr, 16)) << "row " << f;
    }
}

// Columns 0-2 a position, 4 a float, 5-8 a quaternion of a 9-column table over a range the
// keys do not cover: every row holds the curves clamped at its time, column 3 keeps its marker.
TEST_F(DenseClipSamplingTest, CurvesFillTheirColumnsAndLeaveTheOthers)
{
    DenseClip dense;
    ASSERT_TRUE(Create(dense, 9, -0.2f, 1.0f, 30.0f));
    // 1.2 times 30 is 36, and the table has 38 rows, two more than the length times the rate, just
    // as 0 to 1 gives 32 in the next test.
    ASSERT_EQ(dense.m_FrameCount, 38);
    for (float& sample : dense.m_SampleArray)
        sample = -7.0f;
    AnimationCurveVector3 position;
    KeyframeTpl<Vector3f> p0(0.0f, Vector3f(1, 2, 3)), p1(0.5f, Vector3f(-1, 0, 4)), p2(0.8f, Vector3f(0, 5, 1));
    p1.inSlope = p1.outSlope = Vector3f(2, -1, 0.5f);
    for (const auto& key : {p0, p1, p2})
        position.AddKey(key);
    AnimationCurve single;
    single.AddKey(Keyframe(0.3f, 9.5f));
    AnimationCurveQuaternion rotation;
    rotation.AddKey(KeyframeTpl<Quaternionf>(0.1f, Quaternionf(0, 0, 0, 1)));
    rotation.AddKey(KeyframeTpl<Quaternionf>(0.9f, Quaternionf(0, 0.6f, 0, 0.8f)));

    SampleVector3Curve(dense, 0, position);
    SampleFloatCurve(dense, 4, single);
    SampleQuaternionCurve(dense, 5, rotation);
    for (int32_t f = 0; f < dense.m_FrameCount; ++f)
    {
        const float time = DenseClipRowTime(dense, f);
        // Samples lie row by row, so column c of row f is at f * 9 + c.
        const float* row = dense.m_SampleArray.data() + f * 9;
        const Vector3f p = position.EvaluateClamp(time);
        const Quaternionf q = rotation.EvaluateClamp(time);
        const float expected[9] = {p.x, p.y, p.z, -7.0f, 9.5f, q.x, q.y, q.z, q.w};
        for (int c = 0; c < 9; ++c)
            EXPECT_EQ(row[c], expected[c]) << "row " << f << " column " << c;
    }
    // The first row lies before the keys, the last after them.
    EXPECT_EQ(dense.m_SampleArray[0], 1.0f);
    EXPECT_EQ(dense.m_SampleArray[37 * 9 + 1], 5.0f);
    EXPECT_EQ(dense.m_SampleArray[37 * 9 + 6], 0.6f);

    // A curve starting at the last column writes only what fits.
    SampleQuaternionCurve(dense, 8, rotation);
    // Column 8 of row 10 now holds the rotation's x in place of the w written before. Its y, z and
    // w have no columns left; stored without that limit they would land in the first columns of
    // the next row.
    EXPECT_EQ(dense.m_SampleArray[9 * 10 + 8], rotation.EvaluateClamp(DenseClipRowTime(dense, 10)).x);
}

TEST_F(DenseClipSamplingTest, ZeroColumnsGiveRowsWithoutSamples)
{
    DenseClip dense;
    ASSERT_TRUE(Create(dense, 0, 0.0f, 1.0f, 30.0f));
    EXPECT_EQ(dense.m_FrameCount, 32);
    EXPECT_EQ(dense.m_CurveCount, 0u);
    EXPECT_EQ(dense.m_SampleArray.size(), 0u);
    EXPECT_EQ(dense.m_SampleArray.data(), nullptr);
    AnimationCurve curve;
    curve.AddKey(Keyframe(0.0f, 1.0f));
    // There is no column 0 and no sample memory, so the call has to return without writing.
    SampleFloatCurve(dense, 0, curve);
}

// A range times the rate that is not a number or infinite, and a table past 32-bit counts, are
// reported and give an empty table.
TEST_F(DenseClipSamplingTest, RangesWithoutARowCountOrTooLargeGiveAnEmptyTable)
{
    const float inf = std::numeric_limits<float>::infinity();
    // The first and third ranges have infinite lengths, the second has a NaN rate, and 3e38 times
    // 30 overflows float to infinity. 1e9 times 30 is finite, but 3e10 rows do not fit in 32 bits,
    // even before the 200 columns.
    const RangeCase cases[] = {
        {inf, -inf, 30.0f},  {0.0f, 1.0f, std::numeric_limits<float>::quiet_NaN()}, {0.0f, inf, 30.0f}, {0.0f, 3e38f, 30.0f},
        {0.0f, 1e9f, 30.0f},
    };
    for (const RangeCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.stop << " at " << c.rate);
        // Made anew for each case and before Create, so the one record counted below is that
        // case's own.
        test::LogCapture log;
        DenseClip dense;
        EXPECT_FALSE(Create(dense, 200, c.start, c.stop, c.rate));
        EXPECT_EQ(dense.m_FrameCount, 0);
        EXPECT_EQ(dense.m_CurveCount, 0u);
        EXPECT_EQ(dense.m_SampleArray.data(), nullptr);
        ASSERT_EQ(log.Records().size(), 1u);
        EXPECT_EQ(log.Records()[0].type, kLogTypeError);
        AnimationCurve curve;
        curve.AddKey(Keyframe(0.0f, 1.0f));
        SampleFloatCurve(dense, 0, curve);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
