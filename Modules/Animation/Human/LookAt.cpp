/*
 * Applies a pose's look-at to the local pose in a fixed order: the target is limited once, then
 * the body bones turn, then the neck and head, and last the eyes. HumanLookAtRotation works out
 * one weighted turn, and LookAtTurn writes it to the bone's global entry and derives the local
 * rotation from it. Entries below a turned bone stay stale until their chain is recomputed. The
 * spine and head are indexed unchecked, so they must be mapped.
 */
#include "Modules/Animation/Human/LookAt.h"

#include <algorithm>
#include <cmath>

#include "Modules/Animation/Human/LimbMath.h"
#include "Modules/Animation/Human/MuscleSpace.h"
#include "Modules/Animation/Human/SkeletonOperations.h"
#include "Modules/Animation/Human/SkeletonPose.h"

namespace morix
{
namespace
{
constexpr float kLookAtPi = 3.14159265f;
// Both axes point against the view, because HumanLookAtRotation subtracts the rotated axis from
// the origin.
const float3 kBodyViewAxis(0.0f, 1.0f, 0.0f, 0.0f);
const float3 kEyeViewAxis(-1.0f, 0.0f, 0.0f, 0.0f);

float LookAtClamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

struct LookAtNodes
{
    int32_t spine, chest, upperChest, neck, head, leftEye, rightEye;
};

LookAtNodes LookAtNodesOf(const Human& human)
{
    const int32_t* b = human.m_HumanBoneIndex;
    // Filled by position, so the order must match the members. A negative index means the bone is
    // not mapped.
    return {b[kSpine], b[kChest], b[kUpperChest], b[kNeck], b[kHead], b[kLeftEye], b[kRightEye]};
}

// Between the reference pose's eyes, placed by the head's current global entry.
float3 LookAtViewOrigin(const Human& human, const LookAtNodes& nodes, const SkeletonPose& global)
{
    const xform& head = global.m_X[nodes.head];
    if (nodes.leftEye < 0 || nodes.rightEye < 0)
        return head.t;
    const float3& l = human.m_SkeletonPose->m_X[nodes.leftEye].t;
    const float3& r = human.m_SkeletonPose->m_X[nodes.rightEye].t;
    // The midpoint is an offset in the head's space, so it takes the head's scale before its
    // rotation.
    const float3 mean(0.5f * (l.x + r.x) * head.s.x, 0.5f * (l.y + r.y) * head.s.y, 0.5f * (l.z + r.z) * head.s.z, 0.0f);
    return LimbAdd(head.t, QuatMulVec(head.q, mean));
}

void LookAtTurn(const Skeleton& skeleton, const float4& rotation, int32_t node, SkeletonPose& local, SkeletonPose& global)
{
    global.m_X[node].q = QuatNormalize(QuatMul(rotation, global.m_X[node].q));
    SkeletonPoseComputeLocalQChain(skeleton, global, local, node, node);
}

// Turns a body bone, neck or head so that the head's view meets the target.
void LookAtTurnByHeadView(const Human& human, const LookAtNodes& nodes, int32_t node, const float3& origin, const float3& target,
                          float weight, SkeletonPose& local, SkeletonPose& global)
{
    const float4 axes = HumanBoneToAxesRotation(human, nodes.head, global.m_X[nodes.head].q);
    const float4 r = HumanLookAtRotation(global.m_X[node], origin, axes, kBodyViewAxis, target, weight);
    LookAtTurn(*human.m_Skeleton, r, node, local, global);
}

// The target pulled back into the cone of full angle 180 (1 - c) degrees about the view.
float3 LookAtClampTarget(const Human& human, const LookAtNodes& nodes, const SkeletonPose& global, const float3& target, float c)
{
    const float3 origin = LookAtViewOrigin(human, nodes, global);
    const float4 axes = HumanBoneToAxesRotation(human, nodes.head, global.m_X[nodes.head].q);
    const float3 toTarget = LimbSub(target, origin);
    const float3 view = QuatMulVec(axes, float3(0.0f, -LimbLength(toTarget), 0.0f, 0.0f));
    float4 t = LimbArcBetween(view, toTarget);
    // A target on the view origin has no direction to limit.
    if (!LimbArcHasDirection(t))
        return target;
    t = QuatNormalize(t);
    // Either sign is the same rotation. With w at least 0, passing the test below implies u > 0,
    // so the division by u never meets zero.
    if (t.w < 0.0f)
        t = float4(-t.x, -t.y, -t.z, -t.w);
    // For c = 0.5 this is cos 45 degrees, 0.707: a target up to 90 degrees off the view passes
    // unchanged.
    const float u = std::cos(kLookAtPi * (1.0f - c) / 2.0f);
    if (!(t.w < u))
        return target;
    // k is 0 at the limit and 1 for a target straight behind, where o becomes the identity and the
    // result lies straight ahead.
    const float k = (u - t.w) / u;
    const float4 o((1.0f - k) * t.x, (1.0f - k) * t.y, (1.0f - k) * t.z, u + (1.0f - u) * k);
    return LimbAdd(origin, QuatMulVec(o, view));
}
} // namespace

float4 HumanLookAtRotation(const xform& bone, const float3& origin, const float4& axesRotation, const float3& axis, const float3& target,
                           float weight)
{
    const float d = LimbLength(LimbSub(target, origin));
    // The point the view meets now, at the target's distance. The arc is taken about the bone, so
    // where bone and view origin differ one full turn may still miss slightly.
    const float3 looked = LimbSub(origin, QuatMulVec(axesRotation, LimbScale(axis, d)));
    const float4 arc = LimbArcBetween(LimbSub(looked, bone.t), LimbSub(target, bone.t));
    if (!LimbArcHasDirection(arc))
        return QuatIdentity();
    const float4 r = QuatNormalize(arc);
    // The angle does not scale linearly: weight 0.5 on a 90 degree turn leaves a sine part of
    // 0.354 against w = 0.707, about 53 degrees.
    return QuatNormalize(float4(weight * r.x, weight * r.y, weight * r.z, r.w));
}

void HumanLookAt(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const LookAtNodes nodes = LookAtNodesOf(human);
    const float c = LookAtClamp01(pose.m_LookAtWeight.x);
    const float wb = LookAtClamp01(pose.m_LookAtWeight.y);
    const float wh = LookAtClamp01(pose.m_LookAtWeight.z);
    const float we = LookAtClamp01(pose.m_LookAtWeight.w);
    float3 target = pose.m_LookAtPosition;
    // Measured against the view on entry, before any bone turns, and shared by all later steps.
    if (c > 0.0f)
        target = LookAtClampTarget(human, nodes, global, target, c);

    if (wb > 0.0f)
    {
        // Each step re-aims from the head where the previous one left it.
        const bool chest = nodes.chest >= 0, upperChest = chest && nodes.upperChest >= 0;
        // With wb = 1 and all three bones mapped, spine and chest each turn at weight 0.5 and the
        // upper chest takes what is left at 1.
        LookAtTurnByHeadView(human, nodes, nodes.spine, global.m_X[nodes.head].t, target, chest ? 0.5f * wb : wb, local, global);
        if (chest)
        {
            SkeletonPoseComputeGlobalChain(skeleton, local, global, nodes.head, nodes.spine);
            LookAtTurnByHeadView(human, nodes, nodes.chest, global.m_X[nodes.head].t, target, upperChest ? 0.5f * wb : wb, local, global);
        }
        if (upperChest)
        {
            SkeletonPoseComputeGlobalChain(skeleton, local, global, nodes.head, nodes.chest);
            LookAtTurnByHeadView(human, nodes, nodes.upperChest, global.m_X[nodes.head].t, target, wb, local, global);
        }
    }

    if (wh > 0.0f)
    {
        SkeletonPoseComputeGlobalChain(skeleton, local, global, nodes.head, nodes.spine);
        // The head's entry keeps its rotation from before the neck's turn: the head then solves
        // from it, and does not inherit the neck's turn.
        if (nodes.neck >= 0)
            LookAtTurnByHeadView(human, nodes, nodes.neck, LookAtViewOrigin(human, nodes, global), target, 0.5f * wh, local, global);
        for (int pass = 0; pass < 3; ++pass)
        {
            // The weight is squared, so wh = 0.5 gives 0.25 per pass. Each pass measures the view
            // origin again, since turning the head moves it.
            LookAtTurnByHeadView(human, nodes, nodes.head, LookAtViewOrigin(human, nodes, global), target, wh * wh, local, global);
            SkeletonPoseComputeGlobalChain(skeleton, local, global, nodes.head, nodes.head);
        }
    }

    if (we > 0.0f)
    {
        for (const int32_t eye : {nodes.leftEye, nodes.rightEye})
        {
            if (eye < 0)
                continue;
            // The head may have moved since this eye's entry was computed, and the eye aims from
            // its own position.
            SkeletonPoseComputeGlobalChain(skeleton, local, global, eye, nodes.spine);
            const float4 axes = HumanBoneToAxesRotation(human, eye, global.m_X[eye].q);
            const float4 r = HumanLookAtRotation(global.m_X[eye], global.m_X[eye].t, axes, kEyeViewAxis, target, we);
            LookAtTurn(skeleton, r, eye, local, global);
        }
    }
}
} // namespace morix
