#include "Modules/Animation/Human/LimbIK.h"

#include <algorithm>
#include <cmath>

#include "Modules/Animation/Human/LimbMath.h"
#include "Modules/Animation/Human/MuscleSpace.h"
#include "Modules/Animation/Human/SkeletonPose.h"

namespace morix
{
namespace
{
// The joint angle's cosine of a triangle with sides la, lb and the span between their ends.
float LimbJointCosine(float la, float lb, float span2) { return std::clamp((la * la + lb * lb - span2) / (la * lb) / 2.0f, -1.0f, 1.0f); }

float3 LimbNormalized(const float3& v)
{
    const float l = LimbLength(v);
    return l > 0.0f ? LimbScale(v, 1.0f / l) : float3(0.0f, 0.0f, 0.0f, 0.0f);
}

void LimbScaleOffset(float3& t, float factor) { t = float3(t.x * factor, t.y * factor, t.z * factor, t.w); }
} // namespace

void LimbStretch(const Skeleton&, int32_t top, int32_t mid, int32_t end, const float3& goal, float stretch, SkeletonPose& local,
                 SkeletonPose& global)
{
    const float3& pTop = global.m_X[top].t;
    const float3& pMid = global.m_X[mid].t;
    const float3& pEnd = global.m_X[end].t;
    const float length = LimbLength(LimbSub(pMid, pTop)) + LimbLength(LimbSub(pEnd, pMid));
    // A limb of no length has nothing to lengthen.
    if (!(length > 0.0f) || !(stretch > 0.0f))
        return;
    const float ratio = LimbLength(LimbSub(goal, pTop)) / length;
    if (!(ratio > 1.0f - stretch))
        return;
    const float e = std::clamp((ratio - (1.0f - stretch)) / (2.0f * stretch), 0.0f, 1.0f);
    const float factor = stretch * e * e + 1.0f;
    LimbScaleOffset(local.m_X[mid].t, factor);
    LimbScaleOffset(local.m_X[end].t, factor);
}

void LimbSolveTwoBone(const Skeleton& skeleton, int32_t top, int32_t mid, int32_t end, const float3& goal, SkeletonPose& local,
                      float weight, SkeletonPose& global)
{
    const float4 entryTop = local.m_X[top].q;
    const float4 entryMid = local.m_X[mid].q;

    // Never start from the end of the bend range: a straight joint has no bending axis.
    const float4 dof = SkeletonGetDoF(skeleton, local, mid);
    const float4 relaxed(dof.x, 0.0f, 0.9f * dof.z, 0.0f);
    SkeletonSetDoF(skeleton, local, &relaxed, mid);
    SkeletonPoseComputeGlobalChain(skeleton, local, global, end, mid);

    const float3& pTop = global.m_X[top].t;
    const float3 A = LimbSub(global.m_X[mid].t, pTop);
    const float3 B = LimbSub(global.m_X[end].t, global.m_X[mid].t);
    const float la = LimbLength(A), lb = LimbLength(B);
    // A bone of no length gives no triangle to solve.
    if (!(la * lb > 0.0f))
    {
        local.m_X[mid].q = entryMid;
        SkeletonPoseComputeGlobalChain(skeleton, local, global, end, mid);
        return;
    }
    const float3 n = LimbNormalized(LimbCross(A, B));
    const float3 span = LimbSub(global.m_X[end].t, pTop);
    const float3 toGoal = LimbSub(goal, pTop);
    const float current = std::acos(LimbJointCosine(la, lb, LimbDot(span, span)));
    const float wanted = std::acos(LimbJointCosine(la, lb, LimbDot(toGoal, toGoal)));
    const float half = 0.5f * (current - wanted);
    const float s = std::sin(half);
    const float4 r(n.x * s, n.y * s, n.z * s, std::cos(half));
    global.m_X[mid].q = QuatNormalize(QuatMul(r, global.m_X[mid].q));
    SkeletonPoseComputeLocalChain(skeleton, global, local, mid, mid);

    local.m_X[mid].q = LimbNlerp(entryMid, local.m_X[mid].q, weight);
    SkeletonPoseComputeGlobalChain(skeleton, local, global, end, mid);

    // A goal on the top or an end folded onto it gives no aim: the top keeps its rotation.
    const float4 aim = LimbArcBetween(LimbSub(global.m_X[end].t, pTop), toGoal);
    if (LimbArcHasDirection(aim))
    {
        global.m_X[top].q = QuatNormalize(QuatMul(QuatNormalize(aim), global.m_X[top].q));
        SkeletonPoseComputeLocalChain(skeleton, global, local, top, top);
    }
    const float rest = 1.0f - weight;
    local.m_X[top].q = LimbNlerp(local.m_X[top].q, entryTop, rest * rest * rest * rest);
}

void LimbApplyHint(const Skeleton& skeleton, int32_t top, int32_t mid, int32_t end, const float3& hint, SkeletonPose& local,
                   float hintWeight, float fade, SkeletonPose& global)
{
    const float3& pTop = global.m_X[top].t;
    const float3& pMid = global.m_X[mid].t;
    const float3& pEnd = global.m_X[end].t;
    const float3 D = LimbSub(pEnd, pTop);
    const float dLength = LimbLength(D);
    if (!(dLength > 0.0f))
        return;
    const float3 axis = LimbScale(D, 1.0f / dLength);
    const float3 toMid = LimbSub(pMid, pTop);
    const float3 U = LimbSub(toMid, LimbScale(axis, LimbDot(toMid, axis)));
    const float u = LimbLength(U);
    if (!(u > 0.0f))
        return;
    const float3 toHint = LimbSub(hint, pTop);
    const float3 C = LimbSub(toHint, LimbScale(axis, LimbDot(toHint, axis)));
    if (!(LimbLength(C) > 0.0f))
        return;
    // A nearly straight limb gives no reliable bending direction.
    const float e = fade * (LimbLength(toMid) + LimbLength(LimbSub(pEnd, pMid)));
    if (!(u > e))
        return;
    const float f = (u > 2.0f * e ? 1.0f : 1.0f - (2.0f * e - u) / e) * hintWeight;
    // Joint and hint exactly apart: no single arc, the limb is left as it is.
    const float4 R = LimbArcBetween(U, C);
    if (!LimbArcHasDirection(R))
        return;
    const float4 scaled(f * R.x, f * R.y, f * R.z, R.w);
    global.m_X[top].q = QuatNormalize(QuatMul(scaled, global.m_X[top].q));
    SkeletonPoseComputeLocalChain(skeleton, global, local, top, top);
}
} // namespace morix
