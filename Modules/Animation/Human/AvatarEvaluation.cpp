#include "Modules/Animation/Human/AvatarEvaluation.h"

#include <algorithm>
#include <cmath>

#include "Modules/Animation/Human/HumanIK.h"
#include "Modules/Animation/Human/HumanMeasures.h"
#include "Modules/Animation/Human/HumanPose.h"
#include "Modules/Animation/Human/HumanRetarget.h"
#include "Modules/Animation/Human/HumanTwist.h"
#include "Modules/Animation/Human/MotionOutput.h"
#include "Modules/Animation/Human/SkeletonPose.h"

namespace morix
{
// Helpers named apart: the module compiles in unity batches.
namespace avatar_evaluation_detail
{
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;
constexpr float kHalfAngleLimit = 1.5707954f;
// Below these speeds (units and radians per second) a foot goal keeps the remembered foot;
// above the upper ones the foot may catch up at twice the speed.
constexpr float kStillSpeed = 0.1f;
constexpr float kFastSpeed = 1.0f;
constexpr float kStillAngularSpeed = 0.17453292f;
constexpr float kFastAngularSpeed = 1.7453293f;

float Length3(const float3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float3 Sub3(const float3& a, const float3& b) { return float3(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f); }

// (2 atan(x / w), 2 atan(y / w), 2 atan(z / w)), w kept away from 0.
float3 AngleVector(const float4& q)
{
    const float w = std::fabs(q.w) < 1e-6f ? 1e-6f : q.w;
    return float3(2.0f * std::atan(q.x / w), 2.0f * std::atan(q.y / w), 2.0f * std::atan(q.z / w), 0.0f);
}

// Into [-pi, pi]: |a| + pi reduced by truncation, minus pi, times the angle's sign.
float WrapAngle(float angle)
{
    const float r = std::fabs(angle) + kPi;
    const float reduced = r - kTwoPi * std::trunc(r / kTwoPi) - kPi;
    return angle < 0.0f ? -reduced : reduced;
}

// The rotation of an angle vector through the tangents of its halved components, as the muscle
// space builds its rotations.
float4 QuatFromAngleVector(const float3& b)
{
    const float hx = std::clamp(WrapAngle(b.x) * 0.5f, -kHalfAngleLimit, kHalfAngleLimit);
    const float hy = std::clamp(WrapAngle(b.y) * 0.5f, -kHalfAngleLimit, kHalfAngleLimit);
    const float hz = std::clamp(WrapAngle(b.z) * 0.5f, -kHalfAngleLimit, kHalfAngleLimit);
    __m128 sines, cosines;
    animation_math_detail::SinCosTurns(_mm_mul_ps(_mm_set_ps(0.0f, hz, hy, hx), _mm_set1_ps(0.15915494f)), sines, cosines);
    const float4 t(_mm_div_ps(sines, cosines));
    return QuatNormalize(float4(t.x, t.y, t.z, 1.0f));
}

// The allowed speed: none while slow, double while fast, as it is between.
float AllowedSpeed(float speed, float still, float fast)
{
    if (speed <= still)
        return 0.0f;
    return speed > fast ? 2.0f * speed : speed;
}

void ClearWeights(HumanPose& pose)
{
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_WeightT = 0.0f;
        goal.m_WeightR = 0.0f;
        goal.m_HintWeightT = 0.0f;
    }
    pose.m_LookAtWeight = float4(0.0f, 0.0f, 0.0f, 0.0f);
}

// The pieces every humanoid step needs: the human with its skeleton, the human pose 2 and
// the workspace's poses.
bool HasHumanRecords(const AvatarConstant& constant, const AvatarEvalOutput& output, const AvatarHumanWorkspace& workspace)
{
    return AvatarConstantIsHumanoid(constant) && output.m_HumanPose2 != nullptr && workspace.m_LocalPose != nullptr &&
           workspace.m_GlobalPose != nullptr && workspace.m_WorkPose != nullptr;
}

// Where the foot was at the previous evaluation, in the frame of the current motion delta.
float3 PreviousFootPosition(const xform& delta, const xform& goal, const xform& footDelta)
{
    const xform a = XformMul(delta, goal);
    const float3 back = QuatMulVec(QuatConj(footDelta.q), float3(-footDelta.t.x, -footDelta.t.y, -footDelta.t.z, -footDelta.t.w));
    const float4 s(a.s.x, a.s.y, a.s.z, a.s.w);
    const float4 r = RcpSafe(s);
    const float3 v = QuatMulVec(a.q, float3(back.x * r.x * s.x, back.y * r.y * s.y, back.z * r.z * s.z, back.w * r.w * s.w));
    return float3(_mm_add_ps(a.t.Load(), v.Load()));
}
} // namespace avatar_evaluation_detail

namespace steps = avatar_evaluation_detail;

void AvatarEvaluateBodyX(const AvatarConstant& constant, const AvatarFrameInput& input, AvatarEvalMemory& memory,
                         AvatarHumanWorkspace& workspace, AvatarEvalOutput& output)
{
    if (!AvatarConstantIsHumanoid(constant) || output.m_Motion == nullptr)
        return;
    MotionOutput& motion = *output.m_Motion;
    const float dt = motion.m_DeltaTime;
    xform x = MotionOutputGetDeltaX(motion);

    const float3 previousLeft = steps::PreviousFootPosition(x, motion.m_LeftFootGoalX, motion.m_LeftFootDeltaX);
    const float3 previousRight = steps::PreviousFootPosition(x, motion.m_RightFootGoalX, motion.m_RightFootDeltaX);
    float speedLeft = 0.0f;
    float speedRight = 0.0f;
    if (dt != 0.0f)
    {
        speedLeft = steps::Length3(motion.m_LeftFootDeltaX.t) / dt;
        speedRight = steps::Length3(motion.m_RightFootDeltaX.t) / dt;
    }

    if (memory.m_FirstEval == 0)
    {
        // Shift the body so the pivot of the previous evaluation stays put horizontally.
        const float f = input.m_FeetPivotActive * motion.m_RootXZWeight;
        const float w = memory.m_PivotWeight;
        const float3 q =
            float3(_mm_add_ps(previousLeft.Load(), _mm_mul_ps(_mm_set1_ps(w), _mm_sub_ps(previousRight.Load(), previousLeft.Load()))));
        float3 c = float3(_mm_mul_ps(_mm_mul_ps(_mm_sub_ps(memory.m_Pivot.Load(), q.Load()), _mm_set1_ps(f)), x.s.Load()));
        c.y = 0.0f;
        x.t = float3(_mm_add_ps(x.t.Load(), QuatMulVec(x.q, c).Load()));
        MotionOutputSetVelocity(motion, x);
    }

    // The still foot carries the pivot; both still (or no time) puts it midway. A sum that is
    // not positive (NaN included) counts as still.
    const float sum = speedLeft + speedRight;
    const float g = sum > 0.0f ? std::clamp(speedLeft / sum, 0.0f, 1.0f) : 0.5f;
    memory.m_PivotWeight = (g - 0.5f) * motion.m_RootXZWeight + 0.5f;
    const __m128 l = motion.m_LeftFootGoalX.t.Load();
    memory.m_Pivot = float3(_mm_add_ps(l, _mm_mul_ps(_mm_set1_ps(memory.m_PivotWeight), _mm_sub_ps(motion.m_RightFootGoalX.t.Load(), l))));

    const float scale = constant.m_Human->m_Scale;
    xform scaled = x;
    scaled.t = float3(x.t.x * scale, x.t.y * scale, x.t.z * scale, x.t.w);
    workspace.m_BodyX = XformMul(memory.m_AvatarX, scaled);
}

void AvatarApplyRootMotion(const AvatarConstant& constant, const AvatarFrameInput& input, const AvatarEvalOutput& output, xform& x)
{
    (void)input;
    if (output.m_Motion == nullptr)
        return;
    xform delta = MotionOutputGetDeltaX(*output.m_Motion);
    if (AvatarConstantIsHumanoid(constant))
    {
        const float scale = constant.m_Human->m_Scale;
        delta.t = float3(delta.t.x * scale, delta.t.y * scale, delta.t.z * scale, delta.t.w);
    }
    x = XformMul(x, delta);
}

void AvatarEvaluateRetarget(const AvatarConstant& constant, const AvatarFrameInput& input, AvatarEvalOutput& output,
                            AvatarEvalMemory& memory, AvatarHumanWorkspace& workspace, bool copyPose)
{
    if (!steps::HasHumanRecords(constant, output, workspace) || output.m_HumanPose == nullptr)
        return;
    const Human& human = *constant.m_Human;
    HumanPose& pose2 = *output.m_HumanPose2;
    // Human pose 2 is the work pose of the conversion, so the goals and values it gives are
    // read from a copy.
    HumanPose extra;
    HumanPoseReset(extra);
    const HumanPose* second = nullptr;
    if (copyPose)
        HumanPoseCopy(*output.m_HumanPose, pose2, false);
    else
    {
        HumanPoseCopy(extra, pose2, false);
        second = &extra;
    }
    HumanPoseToSkeletonPose(human, *output.m_HumanPose, second, memory.m_AvatarX, pose2, *workspace.m_LocalPose, *workspace.m_GlobalPose);
    steps::ClearWeights(pose2);
    if (input.m_FeetIK)
    {
        AvatarEvaluateFootGoal(true, constant, input, memory, workspace, output);
        AvatarEvaluateFootGoal(false, constant, input, memory, workspace, output);
    }
}

void AvatarEvaluateFootGoal(bool left, const AvatarConstant& constant, const AvatarFrameInput& input, AvatarEvalMemory& memory,
                            AvatarHumanWorkspace& workspace, AvatarEvalOutput& output)
{
    if (!AvatarConstantIsHumanoid(constant) || output.m_HumanPose2 == nullptr)
        return;
    const Human& human = *constant.m_Human;
    HumanGoal& goal = output.m_HumanPose2->m_GoalArray[left ? 0 : 1];
    const float dt = input.m_DeltaTime;
    goal.m_WeightT = 1.0f;
    goal.m_WeightR = 1.0f;

    if (input.m_StabilizeFeet && memory.m_FirstEval == 0)
    {
        xform foot = left ? memory.m_LeftFootX : memory.m_RightFootX;
        // Without elapsed time no speed is known and the foot may not move at all: the
        // divisions below would turn the goal into NaN.
        if (dt > 0.0f)
        {
            const xform& avatarX = memory.m_AvatarX;
            const xform& bodyX = workspace.m_BodyX;
            const float4 inverse = QuatConj(avatarX.q);
            float speed = steps::Length3(QuatMulVec(inverse, steps::Sub3(bodyX.t, avatarX.t))) / dt;
            float angularSpeed = steps::Length3(steps::AngleVector(QuatMul(inverse, bodyX.q))) / dt;
            const MotionOutput* motion = output.m_Motion;
            if (motion != nullptr)
            {
                speed += left ? motion->m_LeftFootSpeedT : motion->m_RightFootSpeedT;
                angularSpeed += left ? motion->m_LeftFootSpeedQ : motion->m_RightFootSpeedQ;
            }

            const float4 footInverse = QuatConj(foot.q);
            float3 d = QuatMulVec(footInverse, steps::Sub3(goal.m_X.t, foot.t));
            const float v = steps::Length3(d) / dt;
            if (v > 0.0f)
            {
                const float k = std::min(steps::AllowedSpeed(speed, steps::kStillSpeed, steps::kFastSpeed), v) / v;
                d = float3(d.x * k, d.y * k, d.z * k, 0.0f);
            }

            float4 e = QuatMul(footInverse, goal.m_X.q);
            float3 b = steps::AngleVector(e);
            const float angleSpeed = steps::Length3(b) / dt;
            if (angleSpeed > 0.0f)
            {
                const float k =
                    std::min(steps::AllowedSpeed(angularSpeed, steps::kStillAngularSpeed, steps::kFastAngularSpeed), angleSpeed) /
                    angleSpeed;
                b = float3(b.x * k, b.y * k, b.z * k, 0.0f);
                e = steps::QuatFromAngleVector(b);
            }

            xform step;
            step.t = d;
            step.q = e;
            step.s = float3(1.0f, 1.0f, 1.0f, 1.0f);
            foot = XformMul(foot, step);
        }
        goal.m_X = foot;
    }

    // The feet stand apart along each goal's own sideways axis, level with the ground.
    const float side = (left ? -1.0f : 1.0f) * human.m_Scale * human.m_FeetSpacing;
    float3 offset = QuatMulVec(goal.m_X.q, float3(0.0f, 0.0f, side, 0.0f));
    const float3& s = memory.m_AvatarX.s;
    goal.m_X.t.x += offset.x * s.x;
    goal.m_X.t.z += offset.z * s.z;
}

void AvatarEvaluateIK(const AvatarConstant& constant, const AvatarFrameInput& input, AvatarEvalOutput& output, AvatarEvalMemory& memory,
                      AvatarHumanWorkspace& workspace, bool computeHints)
{
    (void)input;
    if (!steps::HasHumanRecords(constant, output, workspace))
        return;
    const Human& human = *constant.m_Human;
    HumanPose& pose = *output.m_HumanPose2;
    bool solve =
        pose.m_LookAtWeight.x > 0.0f || pose.m_LookAtWeight.y > 0.0f || pose.m_LookAtWeight.z > 0.0f || pose.m_LookAtWeight.w > 0.0f;
    for (const HumanGoal& goal : pose.m_GoalArray)
        solve = solve || goal.m_WeightT > 0.0f || goal.m_WeightR > 0.0f || goal.m_HintWeightT > 0.0f;

    SkeletonPose& local = *workspace.m_LocalPose;
    local.m_X[0] = pose.m_RootX;
    if (computeHints || solve)
    {
        SkeletonPoseComputeGlobal(*human.m_Skeleton, local, *workspace.m_GlobalPose);
        if (computeHints)
            for (int32_t i = 0; i < kHumanGoalCount; ++i)
            {
                const float4 hint = HumanComputeHintPosition(human, *workspace.m_GlobalPose, i);
                pose.m_GoalArray[i].m_HintT = float3(hint.Load());
            }
        if (solve)
            HumanSolveIK(human, pose, local, *workspace.m_GlobalPose, *workspace.m_WorkPose);
    }
    memory.m_LeftFootX = pose.m_GoalArray[0].m_X;
    memory.m_RightFootX = pose.m_GoalArray[1].m_X;
    steps::ClearWeights(pose);
}

void AvatarWriteHumanPose(const AvatarConstant& constant, AvatarEvalOutput& output, const xform& rootX, AvatarHumanWorkspace& workspace)
{
    if (!steps::HasHumanRecords(constant, output, workspace) || output.m_AvatarPose == nullptr)
        return;
    const Skeleton* avatarSkeleton = constant.m_AvatarSkeleton.Get();
    const SkeletonPose* avatarDefault = constant.m_AvatarSkeletonPose.Get();
    if (avatarSkeleton == nullptr || avatarDefault == nullptr || avatarSkeleton->m_Count == 0 || constant.m_HumanSkeletonIndexCount == 0)
        return;
    const Human& human = *constant.m_Human;
    const Skeleton& humanSkeleton = *human.m_Skeleton;
    const int32_t* map = constant.m_HumanSkeletonIndexArray.Get();

    SkeletonPose& h = *workspace.m_GlobalPose;
    SkeletonPoseCopy(*workspace.m_LocalPose, h);
    HumanApplyTwists(human, h, *workspace.m_WorkPose);
    SkeletonPose& a = *output.m_AvatarPose;
    SkeletonPoseCopy(*avatarDefault, a);
    a.m_X[0] = rootX;

    // The human root takes the place of its avatar node: the hips keep their global transform
    // while node 0 moves to that node's, in the avatar's frame and then in its parent's.
    const int32_t e = map[0];
    if (e >= 0 && humanSkeleton.m_Count > 1)
    {
        SkeletonPoseComputeGlobalChain(humanSkeleton, h, h, 1, 1);
        SkeletonPoseComputeGlobalChain(*avatarSkeleton, a, a, e, 0);
        h.m_X[0] = a.m_X[e];
        SkeletonPoseComputeLocalChain(*avatarSkeleton, a, a, e, 0);
        SkeletonPoseComputeLocalChain(humanSkeleton, h, h, 1, 1);
        h.m_X[0] = a.m_X[e];
    }
    const uint32_t count = std::min(constant.m_HumanSkeletonIndexCount, humanSkeleton.m_Count);
    for (uint32_t i = 0; i < count; ++i)
        if (map[i] != -1)
            a.m_X[map[i]] = h.m_X[i];
}
} // namespace morix
