/*
 * Builds a muscle clip constant around a clip, frees it, and measures the clip's average velocity
 * and turning speed. Creation leaves zeroed curve pairs and identity start and stop xforms, so
 * InitClipMuscleDeltaValues has to fill them before the average is taken for a clip whose
 * orientation settings read m_StartX. The measure samples the clip evenly and averages the motion
 * between neighbouring samples, each step expressed in the earlier sample's frame.
 */
#include "Modules/Animation/Evaluation/ClipMuscleConstantBuilder.h"

#include <cmath>
#include <cstring>

#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/Serialization/BlobAllocator.h"
#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Modules/Animation/Evaluation/Clip.h"
#include "Modules/Animation/Evaluation/ClipHumanPose.h"
#include "Modules/Animation/Evaluation/RootMotionXforms.h"

namespace morix
{
namespace clip_muscle_constant_builder_detail
{
// The xform root motion sees at one sample: the motion curves when the clip has any, else the
// root's translation with its vertical turn shaped as the root path shapes it.
xform SampleMotionX(const ClipMuscleConstant& constant, const float* values, const float4& offsetRotation)
{
    if (ClipHasMotionCurves(constant))
        return GetMotionXFromValues(constant, values);
    xform x = GetRootXFromValues(constant, values);
    // With the orientation blended into the pose, each sample gets the start's turn, so the steps
    // between samples show no turning.
    const float4 turn = constant.m_LoopBlendOrientation ? constant.m_StartX.q : x.q;
    x.q = QuatNormalize(QuatMul(offsetRotation, QuatProjectYaw(turn)));
    return x;
}
} // namespace clip_muscle_constant_builder_detail

using namespace clip_muscle_constant_builder_detail;

ClipMuscleConstant* CreateClipMuscleConstant(Clip* clip, BlobAllocator& allocator)
{
    ClipMuscleConstant* constant = allocator.Construct<ClipMuscleConstant>(16);
    if (constant == nullptr)
        return nullptr;
    const uint32_t curveCount = clip != nullptr ? GetClipCurveCount(*clip) : 0;
    if (curveCount != 0)
    {
        void* deltas = allocator.Allocate(sizeof(ValueDelta) * size_t(curveCount), 4);
        if (deltas == nullptr)
        {
            allocator.Deallocate(constant);
            return nullptr;
        }
        std::memset(deltas, 0, sizeof(ValueDelta) * size_t(curveCount));
        // The count equals the clip's curve count, which suits the sampling code: it refuses a
        // constant with more pairs than the clip has curves.
        constant->m_ValueArrayDelta.Assign(static_cast<ValueDelta*>(deltas), curveCount);
    }
    HumanPoseReset(constant->m_DeltaPose);
    constant->m_StartX = XformIdentity();
    constant->m_StopX = XformIdentity();
    constant->m_LeftFootStartX = XformIdentity();
    constant->m_RightFootStartX = XformIdentity();
    constant->m_AverageSpeed = float4(0.0f, 0.0f, 0.0f, 0.0f);
    constant->m_Clip = clip;
    constant->m_StartTime = 0.0f;
    constant->m_StopTime = 1.0f;
    constant->m_OrientationOffsetY = 0.0f;
    constant->m_Level = 0.0f;
    constant->m_CycleOffset = 0.0f;
    constant->m_AverageAngularSpeed = 0.0f;
    // Index 0 is a real curve, so a zeroed map would bind each channel to the first curve.
    for (int32_t& index : constant->m_IndexArray)
        index = -1;
    constant->m_Mirror = false;
    constant->m_LoopTime = false;
    constant->m_LoopBlend = false;
    constant->m_LoopBlendOrientation = false;
    constant->m_LoopBlendPositionY = false;
    constant->m_LoopBlendPositionXZ = false;
    constant->m_StartAtOrigin = true;
    constant->m_KeepOriginalOrientation = false;
    constant->m_KeepOriginalPositionY = true;
    constant->m_KeepOriginalPositionXZ = false;
    constant->m_HeightFromFeet = false;
    return constant;
}

void DestroyClipMuscleConstant(ClipMuscleConstant* constant, BlobAllocator& allocator)
{
    if (constant == nullptr)
        return;
    // The arrays go before the record because their pointers are stored in it.
    if (constant->m_ValueArrayReferencePose.data() != nullptr)
        allocator.Deallocate(constant->m_ValueArrayReferencePose.data());
    if (constant->m_ValueArrayDelta.data() != nullptr)
        allocator.Deallocate(constant->m_ValueArrayDelta.data());
    allocator.Deallocate(constant);
}

void ComputeClipAverageSpeed(ClipMuscleConstant& constant, int32_t intervals)
{
    // Cleared first, so each early return and a failed scratch allocation leave averages of 0.
    constant.m_AverageSpeed = float4(0.0f, 0.0f, 0.0f, 0.0f);
    constant.m_AverageAngularSpeed = 0.0f;
    const float step = intervals > 0 ? (constant.m_StopTime - constant.m_StartTime) / float(intervals) : 0.0f;
    // No intervals, or a range of no length, has no speed (rather than 0 / 0).
    if (intervals <= 0 || step == 0.0f || !std::isfinite(step) || constant.m_Clip.IsNull())
        return;
    const Clip& clip = *constant.m_Clip.Get();
    // The channel reads must stay inside the samples.
    if (GetClipCurveCount(clip) < constant.m_ValueArrayDelta.size())
        return;

    HeapBlobAllocator scratch(kMemTempAlloc);
    ClipMemory* memory = CreateClipMemory(clip, scratch);
    ClipOutput* output = CreateClipOutput(clip, scratch);
    if (memory != nullptr && output != nullptr)
    {
        float4 offsetRotation = ClipOrientationOffset(constant.m_OrientationOffsetY);
        if (constant.m_KeepOriginalOrientation)
            offsetRotation = QuatNormalize(QuatMul(offsetRotation, QuatConj(constant.m_StartX.q)));
        float3 velocitySum(0.0f, 0.0f, 0.0f, 0.0f);
        float turnSum = 0.0f;
        xform previous = XformIdentity();
        float time = constant.m_StartTime;
        // Takes one more sample than there are intervals; the first only fills previous. Over 0 to
        // 2 seconds, 4 intervals give a step of 0.5 and samples at 0, 0.5, 1, 1.5 and 2.
        for (int32_t i = 0; i <= intervals; ++i, time += step)
        {
            EvaluateClip(clip, time, *memory, *output);
            const xform x = SampleMotionX(constant, output->m_Values, offsetRotation);
            if (i > 0)
            {
                // Measured in the previous sample's frame, so a walk along a curve still adds up
                // as forward speed instead of cancelling out over a full circle.
                const float4 inverse = QuatConj(previous.q);
                float3 d = QuatMulVec(inverse, float3(_mm_sub_ps(x.t.Load(), previous.t.Load())));
                float4 h = QuatMul(inverse, x.q);
                if (constant.m_Mirror)
                {
                    // Mirroring across x = 0 flips sideways travel, and the next line reverses
                    // turns about y and z.
                    d.x = -d.x;
                    h = float4(h.x, -h.y, -h.z, h.w);
                }
                velocitySum = float3(_mm_add_ps(velocitySum.Load(), _mm_div_ps(d.Load(), _mm_set1_ps(step))));
                const float w = std::fabs(h.w) < 1e-6f ? 1e-6f : h.w;
                // Twice the arctangent of y over w is the turn about the vertical in radians: for
                // a quarter turn both are 0.7071, so 2 * atan(1) = 1.571. The result stays within
                // half a turn either way, so an interval that turns further is counted as the
                // shorter turn back.
                turnSum += 2.0f * std::atan(h.y / w) / step;
            }
            previous = x;
        }
        // The sums hold one entry per step, so they are divided by the steps and not by the
        // samples.
        const float n = float(intervals);
        constant.m_AverageAngularSpeed = turnSum / n;
        constant.m_AverageSpeed = float4(velocitySum.x / n, velocitySum.y / n, velocitySum.z / n, velocitySum.w / n);
        if (constant.m_LoopBlendPositionXZ)
        {
            constant.m_AverageSpeed.x = 0.0f;
            constant.m_AverageSpeed.z = 0.0f;
        }
        if (constant.m_LoopBlendPositionY)
            constant.m_AverageSpeed.y = 0.0f;
    }
    DestroyClipOutput(output, scratch);
    DestroyClipMemory(memory, scratch);
}
} // namespace morix
