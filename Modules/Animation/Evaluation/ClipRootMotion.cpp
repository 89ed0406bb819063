/*
 * Computes a clip's root motion between the previous and the current time and writes it to a
 * MotionOutput. EvaluateMotion gathers four frames (start, stop, previous, current), either from
 * motion curves or from the root's yaw with the clip's offsets, and expresses the root relative to
 * them. It then blends the loop mismatch, places the feet, measures the delta, mirrors and writes
 * the output; the order matters because later steps change data that earlier ones read. Both
 * public functions feed this one path, from sampled values or from root xforms the caller
 * supplies. Loop and feet steps read m_StartX, m_StopX and m_DeltaPose, which must be filled
 * beforehand.
 */
#include "Modules/Animation/Evaluation/ClipRootMotion.h"

#include <cmath>

#include "Modules/Animation/Evaluation/ClipHumanPose.h"
#include "Modules/Animation/Evaluation/RootMotionXforms.h"

namespace morix
{
namespace clip_root_motion_detail
{
constexpr int32_t kLeftFootGoal = 0;
constexpr int32_t kRightFootGoal = 1;

float3 Plus3(const float3& a, const float3& b) { return float3(_mm_add_ps(a.Load(), b.Load())); }
float3 Minus3(const float3& a, const float3& b) { return float3(_mm_sub_ps(a.Load(), b.Load())); }
float3 Scaled3(const float3& a, float k) { return float3(_mm_mul_ps(a.Load(), _mm_set1_ps(k))); }
float3 Times3(const float3& a, const float3& b) { return float3(_mm_mul_ps(a.Load(), b.Load())); }
float3 RotateBy(const float4& q, const float3& v) { return QuatMulVec(q, v); }
float4 Inverted(const float4& q) { return QuatConj(q); }

// b placed under a with rotations composed and scales left as b's.
xform PlaceUnder(const xform& a, const xform& b)
{
    xform r;
    r.t = Plus3(a.t, RotateBy(a.q, b.t));
    r.q = QuatMul(a.q, b.q);
    r.s = b.s;
    return r;
}

// x expressed in the space of the motion xform m (rotation and translation only).
xform RootInMotionSpace(const xform& m, const xform& root)
{
    const float4 inverse = Inverted(m.q);
    xform r;
    r.q = QuatMul(inverse, root.q);
    r.t = RotateBy(inverse, Minus3(root.t, m.t));
    r.s = float3(1.0f, 1.0f, 1.0f, 1.0f);
    return r;
}

// The inverse of a goal with unit scale.
xform InverseUnitScale(const xform& g)
{
    xform r;
    r.q = Inverted(g.q);
    r.t = RotateBy(r.q, Scaled3(g.t, -1.0f));
    r.s = float3(1.0f, 1.0f, 1.0f, 1.0f);
    return r;
}

void LowerToFeet(xform& x, const float3& leftFoot, const float3& rightFoot)
{
    // Can only lower: a root at 1.0 with feet at 0.1 and 0.05 ends at 0.05, while feet above the
    // root leave it unchanged.
    x.t.y = std::fmin(x.t.y, std::fmin(leftFoot.y, rightFoot.y));
}

// The part of the loop mismatch at the normalised time u, applied in the frame of x.
void BlendLoop(xform& x, const float3& translation, const float4& rotation, float u)
{
    // Translation comes first, because it is turned by the rotation x has before the next line
    // changes it. u = 0 leaves x in place, u = 1 applies the whole mismatch.
    x.t = Plus3(x.t, RotateBy(x.q, Scaled3(translation, u)));
    x.q = QuatMul(x.q, QuatScaleAngle(rotation, u));
}

void BlendFoot(xform& foot, const xform& deltaGoal, float u)
{
    foot.t = Plus3(foot.t, RotateBy(foot.q, Times3(Scaled3(deltaGoal.t, u), foot.s)));
    foot.q = QuatMul(foot.q, QuatScaleAngle(deltaGoal.q, u));
}

float3 MirrorT(const float3& t) { return float3(-t.x, t.y, t.z, 0.0f); }
// Reflection in the plane x = 0 keeps the turn about x and reverses those about y and z.
float4 MirrorQ(const float4& q) { return float4(q.x, -q.y, -q.z, q.w); }
void MirrorX(xform& x)
{
    x.t = MirrorT(x.t);
    x.q = MirrorQ(x.q);
}
// The other side's foot, mirrored.
xform MirroredFoot(const xform& other)
{
    xform r;
    r.t = MirrorT(other.t);
    // The extra factor is a half turn about the local y axis, applied on top of the reflected
    // rotation.
    r.q = QuatNormalize(QuatMul(MirrorQ(other.q), float4(0.0f, 1.0f, 0.0f, 0.0f)));
    r.s = other.s;
    return r;
}
void SwapFeet(xform& left, xform& right)
{
    // Kept in a copy because left is still needed to compute the new right.
    const xform newLeft = MirroredFoot(right);
    right = MirroredFoot(left);
    left = newLeft;
}

// Keeps the quotients finite when a rotation is close to a half turn and w is nearly 0.
float SafeDivisor(float w) { return std::fabs(w) < 1e-6f ? 1e-6f : w; }

void WriteFoot(const xform& previous, const xform& current, const xform& delta, float deltaTime, xform& footDelta, float& speedT,
               float& speedQ)
{
    // Both goals are relative to their own motion frame, and delta carries the current one into
    // the previous frame. A foot that stays planted while the root moves thus gives an identity
    // and speeds of 0.
    footDelta = XformInvMul(previous, XformMul(delta, current));
    const float3& t = footDelta.t;
    speedT = std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z) / deltaTime;
    const float4& q = footDelta.q;
    const float d = SafeDivisor(q.w);
    const float ax = 2.0f * std::atan(q.x / d), ay = 2.0f * std::atan(q.y / d), az = 2.0f * std::atan(q.z / d);
    // The three axis angles are in radians and combined as a vector length. deltaTime must not be
    // 0; the caller checks this.
    speedQ = std::sqrt(ax * ax + ay * ay + az * az) / deltaTime;
}
} // namespace clip_root_motion_detail

using namespace clip_root_motion_detail;

namespace clip_root_motion_detail
{
// Where the motion comes from: the clip's curves, or the root xforms a caller derived.
struct MotionSources
{
    // Either roots is set and the value pointers stay null and unread, or roots is null and the
    // values are used.
    const float* previousValues = nullptr;
    const float* currentValues = nullptr;
    const ClipRootXforms* roots = nullptr;
};

// The steps of EvaluateMotion, each called once and internal to this file, so that the compiler
// folds them back into it (as functions of the detail namespace they cost a clip playable's pass
// 16 %).
namespace
{
// The four frames the motion is measured between: the clip's start and stop, the previous and
// the current one.
struct MotionFrames
{
    xform start;
    xform stop;
    xform current;
    xform previous;
};

// The feet's goals at the current and the previous time.
struct FootGoals
{
    xform currentLeft = XformIdentity();
    xform currentRight = XformIdentity();
    xform previousLeft = XformIdentity();
    xform previousRight = XformIdentity();
};

// The root path's frames: the root's yaw alone, lowered to the feet when the clip asks, with the
// clip's position and orientation offsets and loop blends.
void RootPathFrames(const ClipMuscleConstant& clip, const ClipRootXforms* roots, bool humanoid, const xform& prevRoot, const xform& curRoot,
                    const FootGoals& feet, MotionFrames& frames, MotionOutput& output)
{
    xform& start = frames.start;
    xform& stop = frames.stop;
    xform& curX = frames.current;
    xform& prevX = frames.previous;
    const float3 unit(1.0f, 1.0f, 1.0f, 1.0f);
    start = roots != nullptr ? roots->start : GetRootXFromDelta(clip, ClipDeltaValue::kStart);
    start.q = QuatProjectYaw(start.q);
    start.s = unit;
    stop = roots != nullptr ? roots->stop : GetRootXFromDelta(clip, ClipDeltaValue::kStop);
    stop.q = QuatProjectYaw(stop.q);
    stop.s = unit;
    curX = curRoot;
    // The motion frame carries only the yaw; the tilt removed here comes back through the
    // root-local xform, which is taken from the full curRoot.
    curX.q = QuatProjectYaw(curRoot.q);
    prevX = prevRoot;
    prevX.q = QuatProjectYaw(prevRoot.q);

    if (humanoid && clip.m_HeightFromFeet)
    {
        const xform& deltaLeft = clip.m_DeltaPose.m_GoalArray[kLeftFootGoal].m_X;
        const xform& deltaRight = clip.m_DeltaPose.m_GoalArray[kRightFootGoal].m_X;
        LowerToFeet(start, XformMul(clip.m_StartX, clip.m_LeftFootStartX).t, XformMul(clip.m_StartX, clip.m_RightFootStartX).t);
        // m_DeltaPose is the start relative to the stop, so the stop's goal is the start's goal
        // times the inverse delta. It has to be rebuilt because the constant stores the feet at
        // the start only.
        LowerToFeet(stop, XformMul(clip.m_StopX, PlaceUnder(clip.m_LeftFootStartX, InverseUnitScale(deltaLeft))).t,
                    XformMul(clip.m_StopX, PlaceUnder(clip.m_RightFootStartX, InverseUnitScale(deltaRight))).t);
        LowerToFeet(prevX, XformMul(prevRoot, feet.previousLeft).t, XformMul(prevRoot, feet.previousRight).t);
        LowerToFeet(curX, XformMul(curRoot, feet.currentLeft).t, XformMul(curRoot, feet.currentRight).t);
    }

    float4 offsetT(0.0f, clip.m_Level, 0.0f, 0.0f);
    float4 offsetQ = ClipOrientationOffset(clip.m_OrientationOffsetY);
    // Read after the lowering to the feet, so the offset refers to the lowered height: with a
    // level of 0 and a start at 0.9 it is -0.9.
    if (clip.m_KeepOriginalPositionY)
        offsetT.y = clip.m_Level - start.t.y;
    if (clip.m_KeepOriginalPositionXZ)
    {
        offsetT.x = -start.t.x;
        offsetT.z = -start.t.z;
    }
    // start.q holds only yaw by now, so this takes the start's heading out and leaves the
    // configured offset.
    if (clip.m_KeepOriginalOrientation)
        offsetQ = QuatNormalize(QuatMul(offsetQ, Inverted(start.q)));

    // start is offset first because the other three frames take the finished start as their
    // reference.
    ApplyRootOffset(start, offsetT, offsetQ, start, false, false, clip.m_LoopBlendPositionXZ);
    for (xform* x : {&stop, &curX, &prevX})
        ApplyRootOffset(*x, offsetT, offsetQ, start, clip.m_LoopBlendOrientation, clip.m_LoopBlendPositionY, clip.m_LoopBlendPositionXZ);
    output.m_RootXZWeight = clip.m_LoopBlendPositionXZ ? 0.0f : 1.0f;
}

// A looping clip's blend of its end into its start: the root's (and the previous root's and the
// feet's on a humanoid) share of the mismatch between the two at the clip's times.
void BlendLoopMismatch(const ClipMuscleConstant& clip, const MotionFrames& frames, bool humanoid, float tC, float tP, xform& rootLocal,
                       xform& prevRootLocal, FootGoals& feet)
{
    const xform& start = frames.start;
    const xform& stop = frames.stop;
    // These are the root's rotations relative to the motion frame at either end. The mismatch
    // leads from the stop's to the start's: at the end of the cycle the local root equals stopRel,
    // and stopRel times its inverse times startRel leaves startRel, so the loop closes.
    const float4 startRel = QuatMul(Inverted(start.q), clip.m_StartX.q);
    const float4 stopRel = QuatMul(Inverted(stop.q), clip.m_StopX.q);
    const float4 mismatchQ = QuatMul(Inverted(stopRel), startRel);
    const float3 mismatchT = RotateBy(Inverted(stopRel), Minus3(RotateBy(Inverted(start.q), Minus3(clip.m_StartX.t, start.t)),
                                                                RotateBy(Inverted(stop.q), Minus3(clip.m_StopX.t, stop.t))));
    BlendLoop(rootLocal, mismatchT, mismatchQ, tC);
    if (humanoid)
    {
        const xform& deltaLeft = clip.m_DeltaPose.m_GoalArray[kLeftFootGoal].m_X;
        const xform& deltaRight = clip.m_DeltaPose.m_GoalArray[kRightFootGoal].m_X;
        // The feet are blended while still relative to the root, the space m_DeltaPose was made
        // in.
        BlendFoot(feet.currentLeft, deltaLeft, tC);
        BlendFoot(feet.currentRight, deltaRight, tC);
        BlendFoot(feet.previousLeft, deltaLeft, tP);
        BlendFoot(feet.previousRight, deltaRight, tP);
        BlendLoop(prevRootLocal, mismatchT, mismatchQ, tP);
    }
}

// The motion from the previous frame to the current one (over the cycles a looping clip wrapped),
// on the root path without the blended axes, turned about the vertical axis alone.
xform MotionDelta(const ClipMuscleConstant& clip, const ClipMuscleInput& input, const MotionFrames& frames, float cycC, float cycP,
                  bool rootPath)
{
    const xform& prevX = frames.previous;
    const xform& curX = frames.current;
    xform delta = XformIdentity();
    if (clip.m_LoopTime)
    {
        // The cycles wrapped since the previous time are added before measuring. With 1 metre per
        // cycle, a step from 0.9 to 0.1 in the next cycle becomes 0.9 to 1.1, a delta of 0.2 and
        // not -0.8.
        const int32_t cycles = SaturatingCycleCount(cycC - cycP);
        delta = XformInvMul(prevX, AccumulateCycles(curX, frames.start, frames.stop, cycles, input.m_Speed));
    }
    else if (input.m_Time != input.m_PreviousTime)
    {
        const float4 inverse = Inverted(prevX.q);
        delta.q = QuatMul(inverse, curX.q);
        delta.t = RotateBy(inverse, Minus3(curX.t, prevX.t));
    }

    // Travel on a blended axis is shown by the pose, so it must not move the root as well.
    if (rootPath)
    {
        if (clip.m_LoopBlendPositionY)
            delta.t.y = 0.0f;
        if (clip.m_LoopBlendPositionXZ)
        {
            delta.t.x = 0.0f;
            delta.t.z = 0.0f;
        }
    }
    // Only the shortest turn about the vertical axis is kept on the root path.
    const float d = SafeDivisor(delta.q.w);
    // Dividing by w maps q and -q to the same value, which picks the shorter turn: (0, -0.6, 0,
    // -0.8) becomes (0, 0.75, 0, 1) and normalises to (0, 0.6, 0, 0.8).
    float4 h(delta.q.x / d, delta.q.y / d, delta.q.z / d, delta.q.w / d);
    if (rootPath)
    {
        if (clip.m_LoopBlendOrientation)
            h = QuatIdentity();
        else
            h.x = h.z = 0.0f;
    }
    delta.q = QuatNormalize(float4(h.x, h.y, h.z, 1.0f));
    return delta;
}

// The output's times, velocities, root, feet and motion frames (relative to the start when the
// input asks).
void WriteMotionOutput(const ClipMuscleConstant& clip, const ClipMuscleInput& input, const MotionFrames& frames, const xform& rootLocal,
                       const xform& delta, const FootGoals& feet, bool humanoid, MotionOutput& output)
{
    const xform& start = frames.start;
    const xform& stop = frames.stop;
    const xform& curX = frames.current;
    const float speedMagnitude = std::fabs(input.m_Speed);
    // Input times count in clip lengths, so the difference is scaled to seconds and divided by the
    // speed: 0.5 to 0.6 in a 2 second clip at speed 2 gives 0.1 seconds. It is stored before the
    // velocity calls, which are handed no time besides the output record.
    output.m_DeltaTime =
        input.m_Speed == 0.0f ? 0.0f : (input.m_Time - input.m_PreviousTime) * (clip.m_StopTime - clip.m_StartTime) / speedMagnitude;
    MotionOutputSetVelocity(output, delta);
    MotionOutputSetAngularVelocity(output, delta.q);
    output.m_RootLocalX.t = rootLocal.t;
    output.m_RootLocalX.q = rootLocal.q;
    output.m_RootLocalX.s = float3(1.0f, 1.0f, 1.0f, 1.0f);
    output.m_LeftFootGoalX = feet.currentLeft;
    output.m_RightFootGoalX = feet.currentRight;
    if (input.m_RelativeToStart)
    {
        output.m_MotionX = XformInvMul(start, curX);
        output.m_MotionStartX = XformIdentity();
        output.m_MotionStopX = XformInvMul(start, stop);
    }
    else
    {
        output.m_MotionX = curX;
        output.m_MotionStartX = start;
        output.m_MotionStopX = stop;
    }
    // WriteFoot divides by the delta time, so at speed 0 or with equal times the foot deltas and
    // speeds keep their reset values.
    if (humanoid && output.m_DeltaTime != 0.0f)
    {
        WriteFoot(feet.previousLeft, feet.currentLeft, delta, output.m_DeltaTime, output.m_LeftFootDeltaX, output.m_LeftFootSpeedT,
                  output.m_LeftFootSpeedQ);
        WriteFoot(feet.previousRight, feet.currentRight, delta, output.m_DeltaTime, output.m_RightFootDeltaX, output.m_RightFootSpeedT,
                  output.m_RightFootSpeedQ);
    }
}

} // namespace

void EvaluateMotion(const ClipMuscleConstant& clip, const ClipMuscleInput& input, const MotionSources& sources, MotionOutput& output,
                    bool humanoid)
{
    const float* previousValues = sources.previousValues;
    const float* currentValues = sources.currentValues;
    const ClipRootXforms* roots = sources.roots;
    const bool hasMotion = roots == nullptr && ClipHasMotionCurves(clip);
    const bool useRoot = roots != nullptr || humanoid || ClipHasRootCurves(clip);
    // Feet are read from curve values, which a caller with roots does not pass.
    humanoid = humanoid && roots == nullptr;
    // Reset before the early return, so a clip with neither motion nor root curves yields the
    // plain reset record.
    MotionOutputReset(output);
    if (!hasMotion && !useRoot)
        return;
    const bool rootPath = !hasMotion;
    const bool mirror = humanoid && (input.m_Mirrored != clip.m_Mirror);

    const float cycleOffset = clip.m_CycleOffset + input.m_ExtraCycleOffset;
    // The sign of the current time decides for both calls, so the two cycle counts stay comparable
    // when a step crosses 0.
    const bool shift = input.m_Time < 0.0f;
    float tC = 0.0f, cycC = 0.0f, tP = 0.0f, cycP = 0.0f;
    ComputeClipTime(clip.m_LoopTime, tC, cycC, shift, input.m_Time, clip.m_StartTime, clip.m_StopTime, cycleOffset, input.m_Speed);
    ComputeClipTime(clip.m_LoopTime, tP, cycP, shift, input.m_PreviousTime, clip.m_StartTime, clip.m_StopTime, cycleOffset, input.m_Speed);

    const xform prevRoot = roots != nullptr ? roots->previous : GetRootXFromValues(clip, previousValues);
    const xform curRoot = roots != nullptr ? roots->current : GetRootXFromValues(clip, currentValues);
    FootGoals feet;
    if (humanoid)
    {
        feet.currentLeft = GetGoalXFromValues(clip, currentValues, kLeftFootGoal);
        feet.currentRight = GetGoalXFromValues(clip, currentValues, kRightFootGoal);
        feet.previousLeft = GetGoalXFromValues(clip, previousValues, kLeftFootGoal);
        feet.previousRight = GetGoalXFromValues(clip, previousValues, kRightFootGoal);
    }

    MotionFrames frames;
    // Motion curves are taken as they are; the position and orientation offsets, the feet height
    // and the per-axis blends apply to the root path only.
    if (hasMotion)
    {
        frames.start = GetMotionXFromDelta(clip, ClipDeltaValue::kStart);
        frames.stop = GetMotionXFromDelta(clip, ClipDeltaValue::kStop);
        frames.current = GetMotionXFromValues(clip, currentValues);
        frames.previous = GetMotionXFromValues(clip, previousValues);
    }
    else
        RootPathFrames(clip, roots, humanoid, prevRoot, curRoot, feet, frames, output);

    // Taken before whole cycles are added to frames.current, because curRoot holds the position
    // within one cycle.
    xform rootLocal = RootInMotionSpace(frames.current, curRoot);
    xform prevRootLocal = RootInMotionSpace(frames.previous, prevRoot);
    if (clip.m_LoopTime && clip.m_LoopBlend)
        BlendLoopMismatch(clip, frames, humanoid, tC, tP, rootLocal, prevRootLocal, feet);
    if (humanoid)
    {
        feet.currentLeft = PlaceUnder(rootLocal, feet.currentLeft);
        feet.currentRight = PlaceUnder(rootLocal, feet.currentRight);
        feet.previousLeft = PlaceUnder(prevRootLocal, feet.previousLeft);
        feet.previousRight = PlaceUnder(prevRootLocal, feet.previousRight);
    }

    xform delta = MotionDelta(clip, input, frames, cycC, cycP, rootPath);
    // Must follow MotionDelta, which adds the wrapped cycles itself and would otherwise count them
    // twice.
    if (clip.m_LoopTime && input.m_AccumulateCycles)
        frames.current = AccumulateCycles(frames.current, frames.start, frames.stop, SaturatingCycleCount(cycC), 0.0f);
    // Mirroring waits until the steps that use the clip's unmirrored data are done.
    // frames.previous is left out because delta already holds what it was needed for.
    if (mirror)
    {
        MirrorX(frames.current);
        MirrorX(frames.start);
        MirrorX(frames.stop);
        MirrorX(rootLocal);
        MirrorX(delta);
        SwapFeet(feet.currentLeft, feet.currentRight);
        SwapFeet(feet.previousLeft, feet.previousRight);
    }
    WriteMotionOutput(clip, input, frames, rootLocal, delta, feet, humanoid, output);
}
} // namespace clip_root_motion_detail

void EvaluateClipMotion(const ClipMuscleConstant& clip, const ClipMuscleInput& input, const float* previousValues,
                        const float* currentValues, MotionOutput& output, bool humanoid)
{
    MotionSources sources;
    sources.previousValues = previousValues;
    sources.currentValues = currentValues;
    EvaluateMotion(clip, input, sources, output, humanoid);
}

void EvaluateClipMotionFromRoot(const ClipMuscleConstant& clip, const ClipMuscleInput& input, const ClipRootXforms& roots,
                                MotionOutput& output)
{
    MotionSources sources;
    sources.roots = &roots;
    EvaluateMotion(clip, input, sources, output, false);
}
} // namespace morix
