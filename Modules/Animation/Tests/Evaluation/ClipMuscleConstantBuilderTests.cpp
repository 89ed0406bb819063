/*
 * Tests the life of a clip muscle constant: its creation from a clip, its defaults, its release,
 * and the average speeds computed from its root curves. Recording allocators count blocks and can
 * refuse a request, which shows who owns what and that a failed creation leaves nothing behind. A
 * new constant has no channel bound, so the speed tests first bind the seven root channels through
 * a small fixture that also destroys the constant.
 */
#include "Modules/Animation/Evaluation/ClipMuscleConstantBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

#include "Modules/Animation/Evaluation/ClipRootMotion.h"
#include "Modules/Animation/Evaluation/HumanCurveChannels.h"
#include "Modules/Animation/Tests/Fixtures/MuscleClipConstants.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::DenseTestClip;
using test::RecordingBlobAllocator;

TEST(ClipMuscleConstantBuilder, CreatesNeutralDefaultsAndFreesWhatItOwns)
{
    // The samples are all 1, so the zero delta pairs checked below show that creation does not
    // sample the clip.
    const std::vector<float> samples(5 * 3, 1.0f);
    DenseTestClip clip(5, 3, 10.0f, samples);
    RecordingBlobAllocator allocator;
    ClipMuscleConstant* constant = CreateClipMuscleConstant(clip.Get(), allocator);
    ASSERT_NE(constant, nullptr);
    // Two blocks are expected: the constant itself, aligned to 16, and the array of start and stop
    // pairs, aligned to 4. The empty reference pose takes no block.
    ASSERT_EQ(allocator.Requests().size(), 2u);
    EXPECT_EQ(allocator.Requests()[0].alignment, 16u);
    EXPECT_EQ(allocator.Requests()[1].alignment, 4u);
    EXPECT_EQ(constant->m_Clip.Get(), clip.Get());
    ASSERT_EQ(constant->m_ValueArrayDelta.size(), 5u);
    for (const ValueDelta& d : constant->m_ValueArrayDelta)
    {
        EXPECT_EQ(d.m_Start, 0.0f);
        EXPECT_EQ(d.m_Stop, 0.0f);
    }
    EXPECT_EQ(constant->m_ValueArrayReferencePose.size(), 0u);
    for (int32_t index : constant->m_IndexArray)
        EXPECT_EQ(index, -1);
    EXPECT_EQ(constant->m_StartTime, 0.0f);
    // The stop time is a fixed default: three frames at 10 fps span only 0.2 seconds.
    EXPECT_EQ(constant->m_StopTime, 1.0f);
    for (const xform* x : {&constant->m_StartX, &constant->m_StopX, &constant->m_LeftFootStartX, &constant->m_RightFootStartX,
                           &constant->m_DeltaPose.m_RootX, &constant->m_DeltaPose.m_GoalArray[2].m_X})
    {
        EXPECT_EQ(x->q.w, 1.0f);
        EXPECT_EQ(x->t.x, 0.0f);
        EXPECT_EQ(x->s.z, 1.0f);
    }
    // The order here must match the expected array below, as the two are compared by position. The
    // two defaults that are true are m_StartAtOrigin and m_KeepOriginalPositionY.
    const bool flags[] = {constant->m_Mirror,
                          constant->m_LoopTime,
                          constant->m_LoopBlend,
                          constant->m_LoopBlendOrientation,
                          constant->m_LoopBlendPositionY,
                          constant->m_LoopBlendPositionXZ,
                          constant->m_StartAtOrigin,
                          constant->m_KeepOriginalOrientation,
                          constant->m_KeepOriginalPositionY,
                          constant->m_KeepOriginalPositionXZ,
                          constant->m_HeightFromFeet};
    const bool expected[] = {false, false, false, false, false, false, true, false, true, false, false};
    for (size_t k = 0; k < std::size(flags); ++k)
        EXPECT_EQ(flags[k], expected[k]) << "flag " << k;

    // A reference pose set later is freed with it; the clip is not.
    auto* reference = static_cast<float*>(allocator.Allocate(sizeof(float) * 5, 4));
    constant->m_ValueArrayReferencePose.Assign(reference, 5);
    DestroyClipMuscleConstant(constant, allocator);
    EXPECT_EQ(allocator.Live(), 0);
    // Destroying null must do nothing, so callers can pass on the result of a refused creation.
    DestroyClipMuscleConstant(nullptr, allocator);

    // No curves, no pairs; a null clip too.
    const std::vector<float> none;
    DenseTestClip empty(0, 0, 10.0f, none);
    RecordingBlobAllocator other;
    // The cast gives both list elements the type Clip*, without which the loop's list type could
    // not be deduced.
    for (Clip* source : {empty.Get(), static_cast<Clip*>(nullptr)})
    {
        ClipMuscleConstant* bare = CreateClipMuscleConstant(source, other);
        ASSERT_NE(bare, nullptr);
        EXPECT_EQ(bare->m_ValueArrayDelta.data(), nullptr);
        DestroyClipMuscleConstant(bare, other);
    }
    EXPECT_EQ(other.Live(), 0);
}

// Creation makes two requests. Refusing request 0 fails before anything is held; refusing request
// 1 means the block already obtained must be given back before null is returned.
TEST(ClipMuscleConstantBuilder, RefusedStorageGivesNullAndKeepsNothing)
{
    const std::vector<float> samples(2, 0.0f);
    DenseTestClip clip(2, 1, 10.0f, samples);
    for (int refused : {0, 1})
    {
        RecordingBlobAllocator allocator;
        allocator.RefuseRequest(refused);
        EXPECT_EQ(CreateClipMuscleConstant(clip.Get(), allocator), nullptr) << refused;
        EXPECT_EQ(allocator.Live(), 0) << refused;
    }
}

TEST(ClipMuscleConstantBuilder, ANewConstantLeavesRootMotionReset)
{
    const std::vector<float> samples(3, 0.5f);
    DenseTestClip clip(3, 1, 10.0f, samples);
    RecordingBlobAllocator allocator;
    ClipMuscleConstant* constant = CreateClipMuscleConstant(clip.Get(), allocator);
    ASSERT_NE(constant, nullptr);
    // The values are non-zero on purpose: with no channel bound, none of them may reach the motion
    // output.
    const float values[3] = {1.0f, 2.0f, 3.0f};
    ClipMuscleInput input;
    input.m_Time = 0.6f;
    input.m_PreviousTime = 0.1f;
    // Only the second record is reset by the test; the evaluation itself has to bring the first to
    // the same state.
    MotionOutput output, reset;
    MotionOutputReset(reset);
    EvaluateClipMotion(*constant, input, values, values, output, false);
    EXPECT_EQ(test::MotionRecordFloats(output), test::MotionRecordFloats(reset));
    DestroyClipMuscleConstant(constant, allocator);
}

// One second of root motion in eleven frames at 10 fps: translation (0, 0, 2 t) and a turn of
// 90 degrees t about the vertical axis, on curves T.x, T.y, T.z, Q.x, Q.y, Q.z, Q.w.
struct MovingRoot
{
    std::vector<float> samples;
    std::unique_ptr<DenseTestClip> clip;
    RecordingBlobAllocator allocator;
    // Owned by this struct and released in the destructor with the allocator it was created from.
    ClipMuscleConstant* constant = nullptr;

    MovingRoot(float metres, float turn)
    {
        // Eleven frames make ten steps, so t runs from 0 to 1 inclusive.
        for (int f = 0; f <= 10; ++f)
        {
            const float t = float(f) / 10.0f;
            // A quaternion holds the sine and cosine of half the angle. For a quarter turn at t =
            // 1, half is about 0.785 and both are about 0.707.
            const float half = 0.5f * turn * t;
            samples.insert(samples.end(), {0.0f, 0.0f, metres * t, 0.0f, std::sin(half), 0.0f, std::cos(half)});
        }
        clip = std::make_unique<DenseTestClip>(7, 11, 10.0f, samples);
        // A new constant has all channels at -1, so the root has to be bound by hand. Its default
        // times, 0 to 1, already span the clip's one second.
        constant = CreateClipMuscleConstant(clip->Get(), allocator);
        for (int32_t k = 0; k < 7; ++k)
            constant->m_IndexArray[kHumanCurveRootFirst + k] = k;
    }
    // The destructor body runs before the members are destroyed, so the allocator and the clip
    // still exist here.
    ~MovingRoot() { DestroyClipMuscleConstant(constant, allocator); }
};

TEST(ClipMuscleConstantBuilder, AverageSpeedsOfAMovingAndTurningRoot)
{
    const float quarter = 1.5707964f;
    // Each row gives the motion, the flags and the expected averages. Two metres in one second
    // give a speed of 2 along z, and a quarter turn gives an angular speed of about 1.571. Baking
    // XZ or orientation into the pose takes that part out of the average, and mirroring flips the
    // sign of the turn.
    const struct
    {
        float metres;
        float turn;
        // The number of sampling steps. Zero and negative counts must give zero speeds even though
        // the root moves.
        int32_t intervals;
        bool bakeXZ, bakeOrientation, mirror;
        float speedZ, angular;
    } rows[] = {
        {2.0f, 0.0f, 10, false, false, false, 2.0f, 0.0f},       {2.0f, 0.0f, 10, true, false, false, 0.0f, 0.0f},
        {0.0f, quarter, 10, false, false, false, 0.0f, quarter}, {0.0f, quarter, 10, false, false, true, 0.0f, -quarter},
        {0.0f, quarter, 10, false, true, false, 0.0f, 0.0f},     {2.0f, quarter, 0, false, false, false, 0.0f, 0.0f},
        {2.0f, quarter, -3, false, false, false, 0.0f, 0.0f},
    };
    for (const auto& row : rows)
    {
        MovingRoot root(row.metres, row.turn);
        // The flags are set before the computation because the averages depend on them.
        root.constant->m_LoopBlendPositionXZ = row.bakeXZ;
        root.constant->m_LoopBlendOrientation = row.bakeOrientation;
        root.constant->m_Mirror = row.mirror;
        // Filled with 9 so that a component the computation leaves unwritten fails the checks,
        // including those that expect 0.
        root.constant->m_AverageSpeed = float4(9.0f, 9.0f, 9.0f, 9.0f);
        ComputeClipAverageSpeed(*root.constant, row.intervals);
        const float4& speed = root.constant->m_AverageSpeed;
        EXPECT_NEAR(speed.x, 0.0f, 1e-5f) << row.intervals;
        EXPECT_NEAR(speed.y, 0.0f, 1e-5f) << row.intervals;
        EXPECT_NEAR(speed.w, 0.0f, 1e-5f) << row.intervals;
        EXPECT_NEAR(speed.z, row.speedZ, 1e-4f) << row.metres << " " << row.bakeXZ;
        EXPECT_NEAR(root.constant->m_AverageAngularSpeed, row.angular, 1e-4f)
            << row.turn << " " << row.mirror << " " << row.bakeOrientation;
        // Guards the rows without intervals, where a division by the count would give infinity or
        // NaN.
        EXPECT_TRUE(std::isfinite(root.constant->m_AverageAngularSpeed));
    }
    // A clip of no length has no speed.
    MovingRoot still(2.0f, quarter);
    // The start time is 0 by default, so this makes the length zero. The root curves still move,
    // but the speeds must be 0 and not a quotient by zero.
    still.constant->m_StopTime = 0.0f;
    ComputeClipAverageSpeed(*still.constant, 10);
    EXPECT_EQ(still.constant->m_AverageSpeed.z, 0.0f);
    EXPECT_EQ(still.constant->m_AverageAngularSpeed, 0.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
