/*
 * Builds small evaluation records in memory for tests and flattens results into the float order
 * the Python references use. Each fixture class owns a recording allocator beside the record it
 * made from it; the destructor body gives the blocks back while that member is still alive. The
 * free functions hold no state: they write or list components in a fixed order, which has to stay
 * in step with the scripts named beside them.
 */
#pragma once
// Muscle clip constants for the root-motion and clip pose tests: a constant of n curves with
// every channel unbound and zeroed start and stop values, in storage of its own, and the
// reference's byte form of xforms and motion records.

#include <cstring>
#include <random>
#include <vector>

#include "Modules/Animation/Evaluation/Clip.h"
#include "Modules/Animation/Evaluation/ClipMuscleConstant.h"
#include "Modules/Animation/Human/MotionOutput.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"

namespace morix::test
{
class MuscleClipConstant
{
public:
    explicit MuscleClipConstant(uint32_t curveCount)
    {
        m_Constant = m_Allocator.Construct<ClipMuscleConstant>(16);
        // The zero fill wipes the whole record, so it has to come before the fields whose neutral
        // value is not zero: an all-zero quaternion is no rotation, and index 0 would bind every
        // channel to the first curve.
        std::memset(static_cast<void*>(m_Constant), 0, sizeof(ClipMuscleConstant));
        HumanPoseReset(m_Constant->m_DeltaPose);
        for (xform* x : {&m_Constant->m_StartX, &m_Constant->m_StopX, &m_Constant->m_LeftFootStartX, &m_Constant->m_RightFootStartX})
            *x = XformIdentity();
        m_Constant->m_StopTime = 1.0f;
        for (int32_t& index : m_Constant->m_IndexArray)
            index = -1;
        // With no curves nothing is requested and the array stays as the zero fill left it.
        if (curveCount != 0)
        {
            auto* deltas = static_cast<ValueDelta*>(m_Allocator.Allocate(sizeof(ValueDelta) * curveCount, 4));
            std::memset(deltas, 0, sizeof(ValueDelta) * curveCount);
            m_Constant->m_ValueArrayDelta.Assign(deltas, curveCount);
        }
    }
    ~MuscleClipConstant()
    {
        // The curve block goes first because its address is read out of the record freed next.
        m_Allocator.Deallocate(m_Constant->m_ValueArrayDelta.data());
        m_Allocator.Deallocate(m_Constant);
    }
    MuscleClipConstant(const MuscleClipConstant&) = delete;
    MuscleClipConstant& operator=(const MuscleClipConstant&) = delete;

    ClipMuscleConstant& operator*() const { return *m_Constant; }
    ClipMuscleConstant* operator->() const { return m_Constant; }
    uint32_t CurveCount() const { return m_Constant->m_ValueArrayDelta.size(); }
    // Binds channel to curve and sets that curve's start and stop values.
    void Bind(int32_t channel, int32_t curve, float start, float stop)
    {
        // Needs 0 <= curve < CurveCount(); a -1 would turn into a huge index in the cast below.
        // Channels bound to the same curve share its values, so the last call sets them for all.
        m_Constant->m_IndexArray[channel] = curve;
        m_Constant->m_ValueArrayDelta[size_t(curve)] = ValueDelta{start, stop};
    }

private:
    RecordingBlobAllocator m_Allocator;
    ClipMuscleConstant* m_Constant = nullptr;
};

// Appends 48 bytes: t, q and s with their fourth components exactly as held in memory.
inline ReferenceBytes& WriteXform(ReferenceBytes& bytes, const xform& x) { return bytes.Raw(&x.t, 16).Raw(&x.q, 16).Raw(&x.s, 16); }

inline xform RandomXform(std::mt19937& random, float range)
{
    // The distribution requires -range <= range, so range must not be negative. Scale stays at
    // one, which makes the result a rotation and a translation only.
    std::uniform_real_distribution<float> u(-range, range);
    xform x;
    x.t = float3(u(random), u(random), u(random), 0.0f);
    x.q = RandomUnitQuat(random);
    x.s = float3(1.0f, 1.0f, 1.0f, 1.0f);
    return x;
}

// The reference's 123-float form of a motion record (MotionOutputReference.py).
inline std::vector<float> MotionRecordFloats(const MotionOutput& r)
{
    // The length adds up as 1 + 2 * 4 + 9 * 12 + 6 = 123; a field added or moved here shifts every
    // later float against the reference.
    std::vector<float> f{r.m_DeltaTime};
    for (const float4* v : {&r.m_Velocity, &r.m_AngularVelocity})
        f.insert(f.end(), {v->x, v->y, v->z, v->w});
    for (const xform* t : {&r.m_RootLocalX, &r.m_MotionX, &r.m_MotionStartX, &r.m_MotionStopX, &r.m_LeftFootGoalX, &r.m_RightFootGoalX,
                           &r.m_LeftFootDeltaX, &r.m_RightFootDeltaX, &r.m_ExtraX})
        f.insert(f.end(), {t->t.x, t->t.y, t->t.z, t->t.w, t->q.x, t->q.y, t->q.z, t->q.w, t->s.x, t->s.y, t->s.z, t->s.w});
    f.insert(f.end(),
             {r.m_LeftFootSpeedT, r.m_LeftFootSpeedQ, r.m_RightFootSpeedT, r.m_RightFootSpeedQ, r.m_GravityWeight, r.m_RootXZWeight});
    return f;
}
} // namespace morix::test

namespace morix::test
{
// A clip of dense curves only, sampled at a rate from time 0: frame-major samples.
class DenseTestClip
{
public:
    DenseTestClip(uint32_t curveCount, int32_t frameCount, float sampleRate, const std::vector<float>& samples)
    {
        m_Clip = CreateClip(m_Allocator);
        DenseClip& dense = m_Clip->m_DenseClip;
        dense.m_CurveCount = curveCount;
        dense.m_FrameCount = frameCount;
        dense.m_SampleRate = sampleRate;
        dense.m_BeginTime = 0.0f;
        // The samples are copied, so the caller's vector may go away. In frame-major order, curve
        // 1 of frame 2 with 3 curves is sample 2 * 3 + 1 = 7, and a full set has curveCount *
        // frameCount entries.
        if (!samples.empty())
        {
            auto* storage = static_cast<float*>(m_Allocator.Allocate(sizeof(float) * samples.size(), 4));
            std::memcpy(storage, samples.data(), sizeof(float) * samples.size());
            dense.m_SampleArray.Assign(storage, uint32_t(samples.size()));
        }
    }
    ~DenseTestClip() { DestroyClip(m_Clip, m_Allocator); }
    DenseTestClip(const DenseTestClip&) = delete;
    DenseTestClip& operator=(const DenseTestClip&) = delete;

    Clip* Get() const { return m_Clip; }

private:
    RecordingBlobAllocator m_Allocator;
    Clip* m_Clip = nullptr;
};

// The reference's 239-float form of a pose (HumanPoseReference.py).
inline std::vector<float> PoseFloats(const HumanPose& pose)
{
    std::vector<float> f;
    auto add = [&f](const xform& x) {
        // The fourth components of t and s are written as fixed 0 and 1, unlike in
        // MotionRecordFloats, so whatever the pose holds there cannot upset a comparison.
        f.insert(f.end(), {x.t.x, x.t.y, x.t.z, 0.0f, x.q.x, x.q.y, x.q.z, x.q.w, x.s.x, x.s.y, x.s.z, 1.0f});
    };
    add(pose.m_RootX);
    for (const HumanGoal& goal : pose.m_GoalArray)
        add(goal.m_X);
    f.insert(f.end(), pose.m_LeftHandPose.m_DoFArray, pose.m_LeftHandPose.m_DoFArray + kHandDoFCount);
    f.insert(f.end(), pose.m_RightHandPose.m_DoFArray, pose.m_RightHandPose.m_DoFArray + kHandDoFCount);
    f.insert(f.end(), pose.m_DoFArray, pose.m_DoFArray + kHumanBodyDoFCount);
    for (const float3& t : pose.m_TDoFArray)
        f.insert(f.end(), {t.x, t.y, t.z, 0.0f});
    return f;
}
} // namespace morix::test
