/*
 * Turns the sampled curve values of a muscle clip into a HumanPose, and derives from two samples
 * the start, stop and delta values that looping needs. Live samples and stored start values share
 * one template, which maps a channel to its curve or falls back to a default. A scoped helper owns
 * the scratch records for sampling at two times and refuses when its checks fail.
 * EvaluateClipHumanPose needs m_DeltaPose filled beforehand for a blended loop, and a motion
 * record already computed for the same input, since it takes the root from there.
 */
#include "Modules/Animation/Evaluation/ClipHumanPose.h"

#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Modules/Animation/Evaluation/Clip.h"
#include "Modules/Animation/Evaluation/HumanCurveChannels.h"
#include "Modules/Animation/Evaluation/RootMotionXforms.h"

namespace morix
{
namespace clip_human_pose_detail
{
// Positions of the foot goals in m_GoalArray. They follow the channel order, so goal 0 reads
// channels 14 to 20 and goal 1 channels 21 to 27.
constexpr int32_t kLeftFootGoalIndex = 0;
constexpr int32_t kRightFootGoalIndex = 1;

// The range is half open, so neighbouring groups can share a boundary constant without a channel
// being counted twice. An empty range gives false.
bool AnyChannelBound(const ClipMuscleConstant& constant, int32_t first, int32_t end)
{
    for (int32_t c = first; c < end; ++c)
        if (constant.m_IndexArray[c] != -1)
            return true;
    return false;
}

// True for the last of an xform's seven components, such as channel 13 for the root (7 + 6). Such
// a channel defaults to 1, so an xform without curves reads as the identity rotation (0, 0, 0, 1)
// and not as a zero quaternion.
bool IsRotationW(int32_t channel)
{
    return channel < kHumanCurveMuscleFirst && channel >= kHumanCurveRootFirst &&
           GetCurveXformComponent(channel) == kHumanCurveXformComponentCount - 1;
}

// Channel reads through the constant's map, from one value per curve.
template<class Read>
class ChannelReader
{
public:
    // Keeps a reference to the constant, so the reader must not outlive it.
    ChannelReader(const ClipMuscleConstant& constant, Read read)
        : m_Constant(constant)
        , m_CurveCount(constant.m_ValueArrayDelta.data() != nullptr ? int64_t(constant.m_ValueArrayDelta.size()) : 0)
        , m_Read(read)
    {
    }
    float operator()(int32_t channel) const
    {
        const int32_t curve = m_Constant.m_IndexArray[channel];
        // Checks both ends: -1 marks an unbound channel, and an index at or past the count would
        // read outside the values. With 50 curves, index 49 is read and index 50 gives the
        // default.
        if (curve >= 0 && curve < m_CurveCount)
            return m_Read(curve);
        return IsRotationW(channel) ? 1.0f : 0.0f;
    }
    void Xform(int32_t first, xform& x) const
    {
        const ChannelReader& c = *this;
        x.t = float3(c(first), c(first + 1), c(first + 2), 0.0f);
        // The four components come from separate curves, so a sample between keys need not have
        // unit length.
        x.q = QuatNormalize(float4(c(first + 3), c(first + 4), c(first + 5), c(first + 6)));
    }

private:
    const ClipMuscleConstant& m_Constant;
    int64_t m_CurveCount;
    Read m_Read;
};

template<class Read>
void ReadHumanPose(const ClipMuscleConstant& constant, Read read, HumanPose& pose)
{
    const ChannelReader<Read> channel(constant, read);
    channel.Xform(kHumanCurveRootFirst, pose.m_RootX);
    pose.m_RootX.s = float3(1.0f, 1.0f, 1.0f, 1.0f);
    for (int32_t g = 0; g < kHumanGoalCount; ++g)
        channel.Xform(kHumanCurveGoalFirst + kHumanCurveXformComponentCount * g, pose.m_GoalArray[g].m_X);
    for (int32_t k = 0; k < kHumanBodyDoFCount; ++k)
        pose.m_DoFArray[k] = channel(kHumanCurveMuscleFirst + k);
    for (int32_t k = 0; k < kHandDoFCount; ++k)
    {
        pose.m_LeftHandPose.m_DoFArray[k] = channel(kHumanCurveLeftFingerFirst + k);
        pose.m_RightHandPose.m_DoFArray[k] = channel(kHumanCurveRightFingerFirst + k);
    }
    for (int32_t k = 0; k < kHumanTranslationDoFCount; ++k)
    {
        const int32_t c = kHumanCurveTDoFFirst + 3 * k;
        pose.m_TDoFArray[k] = float3(channel(c), channel(c + 1), channel(c + 2), 0.0f);
    }
}

// The clip sampled at two times through scratch records of the allocator; false (nothing
// sampled) without a clip, when the records cannot be had, or when the constant names more
// curves than the clip has (the channel reads would run past the samples).
class ClipSamples
{
public:
    ClipSamples(const ClipMuscleConstant& constant, BlobAllocator& allocator) : m_Allocator(allocator)
    {
        // On this early return the pointers stay null, which is what makes Sample report false.
        if (constant.m_Clip.IsNull() || GetClipCurveCount(*constant.m_Clip.Get()) < constant.m_ValueArrayDelta.size())
            return;
        m_Clip = constant.m_Clip.Get();
        m_Memory = CreateClipMemory(*m_Clip, m_Allocator);
        m_A = CreateClipOutput(*m_Clip, m_Allocator);
        m_B = CreateClipOutput(*m_Clip, m_Allocator);
        m_CurveCount = GetClipCurveCount(*m_Clip);
    }
    // Also runs after a refused or partly failed construction, so each destroy call can be handed
    // null.
    ~ClipSamples()
    {
        DestroyClipOutput(m_B, m_Allocator);
        DestroyClipOutput(m_A, m_Allocator);
        DestroyClipMemory(m_Memory, m_Allocator);
    }
    ClipSamples(const ClipSamples&) = delete;
    ClipSamples& operator=(const ClipSamples&) = delete;

    bool Sample(float timeA, float timeB)
    {
        if (m_Memory == nullptr || m_A == nullptr || m_B == nullptr)
            return false;
        // Both evaluations go through the same memory but write separate outputs, so the values of
        // time A survive the second call.
        EvaluateClip(*m_Clip, timeA, *m_Memory, *m_A);
        EvaluateClip(*m_Clip, timeB, *m_Memory, *m_B);
        return true;
    }
    const float* A() const { return m_A->m_Values; }
    const float* B() const { return m_B->m_Values; }
    uint32_t CurveCount() const { return m_CurveCount; }

private:
    BlobAllocator& m_Allocator;
    const Clip* m_Clip = nullptr;
    ClipMemory* m_Memory = nullptr;
    ClipOutput* m_A = nullptr;
    ClipOutput* m_B = nullptr;
    uint32_t m_CurveCount = 0;
};

void PoseDifference(const ClipMuscleConstant& constant, const float* a, const float* b, HumanPose& delta, HumanPose& poseA,
                    HumanPose& poseB)
{
    // Reading leaves goal scales, weights and hints alone, so without the resets the difference
    // would take in whatever the caller's poses held there.
    HumanPoseReset(poseA);
    GetHumanPoseFromValues(constant, a, poseA);
    HumanPoseReset(poseB);
    GetHumanPoseFromValues(constant, b, poseB);
    HumanPoseSub(delta, poseA, poseB);
}
} // namespace clip_human_pose_detail

using namespace clip_human_pose_detail;

uint32_t GetClipCurveCount(const ClipMuscleConstant& constant)
{
    return constant.m_Clip.IsNull() ? 0 : GetClipCurveCount(*constant.m_Clip.Get());
}

bool ClipHasMotionCurves(const ClipMuscleConstant& constant)
{
    return AnyChannelBound(constant, kHumanCurveMotionFirst, kHumanCurveRootFirst);
}
bool ClipHasRootCurves(const ClipMuscleConstant& constant) { return AnyChannelBound(constant, kHumanCurveRootFirst, kHumanCurveGoalFirst); }
bool ClipHasHumanCurves(const ClipMuscleConstant& constant)
{
    return AnyChannelBound(constant, kHumanCurveGoalFirst, kHumanCurveChannelCount);
}

void GetHumanPoseFromValues(const ClipMuscleConstant& constant, const float* values, HumanPose& pose)
{
    // Without values each bound curve counts as 0, while an unbound rotation w still reads 1.
    if (values == nullptr)
    {
        ReadHumanPose(
            constant, [](int32_t) { return 0.0f; }, pose);
        return;
    }
    ReadHumanPose(
        constant, [values](int32_t curve) { return values[curve]; }, pose);
}

void GetHumanPoseFromDeltaStart(const ClipMuscleConstant& constant, const ValueDelta* deltas, HumanPose& pose)
{
    if (deltas == nullptr)
    {
        ReadHumanPose(
            constant, [](int32_t) { return 0.0f; }, pose);
        return;
    }
    ReadHumanPose(
        constant, [deltas](int32_t curve) { return deltas[curve].m_Start; }, pose);
}

void EvaluateClipHumanPose(const ClipMuscleConstant& constant, const ClipMuscleInput& input, const float* values,
                           const MotionOutput& motion, HumanPose& pose)
{
    float timeInCycle = 0.0f, cycle = 0.0f;
    ComputeClipTime(constant.m_LoopTime, timeInCycle, cycle, input.m_Time < 0.0f, input.m_Time, constant.m_StartTime, constant.m_StopTime,
                    constant.m_CycleOffset + input.m_ExtraCycleOffset, input.m_Speed);
    GetHumanPoseFromValues(constant, values, pose);
    if (constant.m_LoopTime && constant.m_LoopBlend)
    {
        // By the cycle's end the whole start-minus-stop difference is added: the loop closes on
        // its first pose.
        HumanPose share;
        HumanPoseReset(share);
        HumanPoseWeight(share, constant.m_DeltaPose, timeInCycle);
        HumanPoseAdd(pose, pose, share);
    }
    // Mirroring comes after the loop share because m_DeltaPose holds the clip's own, unmirrored
    // sides. Two mirror flags that are both set cancel out.
    if (input.m_Mirrored != constant.m_Mirror)
        HumanPoseMirror(pose);
    // The root is replaced after the mirroring, since EvaluateMotion has already mirrored the
    // root-local xform of a humanoid. Setting it earlier would mirror it twice.
    pose.m_RootX = motion.m_RootLocalX;
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_X = XformMul(pose.m_RootX, goal.m_X);
}

void InitClipMuscleDeltaValues(ClipMuscleConstant& constant, bool humanoid)
{
    // Declared before samples, so it is destroyed after it and the records can still be freed into
    // it.
    HeapBlobAllocator scratch(kMemTempAlloc);
    ClipSamples samples(constant, scratch);
    if (!samples.Sample(constant.m_StartTime, constant.m_StopTime))
        return;
    ValueDelta* deltas = constant.m_ValueArrayDelta.data();
    // Sample succeeded, so the clip has at least this many curves and the loop stays inside both
    // outputs.
    const uint32_t count = deltas != nullptr ? constant.m_ValueArrayDelta.size() : 0;
    for (uint32_t i = 0; i < count; ++i)
        deltas[i] = ValueDelta{samples.A()[i], samples.B()[i]};
    constant.m_StartX = GetRootXFromValues(constant, samples.A());
    constant.m_StopX = GetRootXFromValues(constant, samples.B());
    if (humanoid)
    {
        HumanPose poseA, poseB;
        PoseDifference(constant, samples.A(), samples.B(), constant.m_DeltaPose, poseA, poseB);
        // Goals are relative to the root here; the root path in ClipRootMotion.cpp places them
        // under m_StartX.
        constant.m_LeftFootStartX = poseA.m_GoalArray[kLeftFootGoalIndex].m_X;
        constant.m_RightFootStartX = poseA.m_GoalArray[kRightFootGoalIndex].m_X;
    }
}

void ComputeClipHumanPoseDelta(const ClipMuscleConstant& constant, HumanPose& deltaPose, xform& rootA, xform& rootB, xform& leftFootA,
                               xform& rightFootA, float timeA, float timeB, BlobAllocator& allocator)
{
    ClipSamples samples(constant, allocator);
    if (!samples.Sample(timeA, timeB))
        return;
    HumanPose poseA, poseB;
    PoseDifference(constant, samples.A(), samples.B(), deltaPose, poseA, poseB);
    rootA = poseA.m_RootX;
    rootB = poseB.m_RootX;
    leftFootA = poseA.m_GoalArray[kLeftFootGoalIndex].m_X;
    rightFootA = poseA.m_GoalArray[kRightFootGoalIndex].m_X;
}
} // namespace morix
