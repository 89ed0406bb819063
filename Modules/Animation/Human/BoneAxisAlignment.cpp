#include "Modules/Animation/Human/BoneAxisAlignment.h"

#include <cmath>
#include <limits>

#include "Modules/Animation/Human/LimbMath.h"
#include "Modules/Animation/Human/SkeletonOperations.h"

namespace morix
{
namespace
{
constexpr float kAlignmentDegreesPerRadian = 57.29578f;
constexpr float kAlignmentTinyW = 1e-6f;

const SkeletonAxes* AlignmentAxesOf(const Skeleton& skeleton, int32_t node)
{
    const int32_t id = skeleton.m_Node[node].m_AxesId;
    return id < 0 ? nullptr : &skeleton.m_AxesArray[id];
}

float4 AlignmentToAxes(const SkeletonAxes& axes, const float4& q)
{
    return QuatNormalize(QuatMul(QuatMul(QuatConj(axes.m_PreQ), q), axes.m_PostQ));
}
float4 AlignmentFromAxes(const SkeletonAxes& axes, const float4& a)
{
    return QuatNormalize(QuatMul(QuatMul(axes.m_PreQ, a), QuatConj(axes.m_PostQ)));
}

// Roll r about the bone and the swing (y', z') after it, from the half-angle tangents, without
// signs or limits whatever the bone's type.
float4 AlignmentRollSwing(const float4& a)
{
    // Positive whatever the sign of w: a half turn keeps a finite, large tangent.
    const float w = std::fabs(a.w) < kAlignmentTinyW ? kAlignmentTinyW : a.w;
    const float x = a.x / w, y = a.y / w, z = a.z / w;
    const float d = 1.0f + x * x;
    return float4(x, (y - x * z) / d, (z + x * y) / d, 0.0f);
}
float4 AlignmentFromRollSwing(float r, float y, float z) { return QuatNormalize(float4(r, y + r * z, z - r * y, 1.0f)); }

// The angles |2 atan c| in degrees are compared through their half-angle tangents, which grow
// with them: |c| below the tangent of a limit is an angle below the limit, without an arc
// tangent per pass.
float AlignmentTangentOf(float degrees)
{
    if (!(degrees > 0.0f))
        return -1.0f;
    if (degrees >= 180.0f)
        return std::numeric_limits<float>::infinity();
    return std::tan(degrees / (2.0f * kAlignmentDegreesPerRadian));
}

float3 AlignmentBoneAxis(const SkeletonAxes& axes, const float4& q)
{
    return QuatMulVec(QuatNormalize(QuatMul(q, axes.m_PostQ)), float3(1.0f, 0.0f, 0.0f));
}

// Rotations of the chain's nodes relative to the upper node's parent.
void AlignmentChainRelativeToParent(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node, int32_t upper)
{
    const int32_t parent = skeleton.m_Node[upper].m_ParentId;
    if (parent >= 0)
        global.m_X[parent].q = QuatIdentity();
    SkeletonPoseComputeGlobalQChain(skeleton, local, global, node, upper);
}

// The upper node takes delta = G (x) conj(lower's global) on its left, is turned back onto its
// entry direction, and the lower node is given back its global orientation G.
void AlignmentRollUpperOntoLower(const Skeleton& skeleton, SkeletonPose& local, SkeletonPose& global, int32_t upper, int32_t lower,
                                 const float4& Q0, const float4& G)
{
    const float4 delta = QuatMul(G, QuatConj(global.m_X[lower].q));
    float4& q = local.m_X[upper].q;
    q = QuatNormalize(QuatMul(delta, q));
    SkeletonAlignBoneAxis(skeleton, Q0, q, upper);
    SkeletonPoseComputeGlobalQChain(skeleton, local, global, lower, upper);
    global.m_X[lower].q = G;
    SkeletonPoseComputeLocalQChain(skeleton, global, local, lower, lower);
}
} // namespace

void SkeletonAlignBoneAxis(const Skeleton& skeleton, const float4& reference, float4& q, int32_t node)
{
    const SkeletonAxes* axes = AlignmentAxesOf(skeleton, node);
    if (axes == nullptr)
        return;
    const float4 arc = LimbArcBetween(AlignmentBoneAxis(*axes, q), AlignmentBoneAxis(*axes, reference));
    if (!LimbArcHasDirection(arc))
        return;
    q = QuatNormalize(QuatMul(QuatNormalize(arc), q));
}

void SkeletonPoseAlignBoneAxis(const Skeleton& skeleton, const SkeletonPose& reference, SkeletonPose& pose, int32_t node)
{
    SkeletonAlignBoneAxis(skeleton, reference.m_X[node].q, pose.m_X[node].q, node);
}

void HumanTransferMidSwing(const Human& human, SkeletonPose& local, SkeletonPose& globalScratch, int32_t topBone, int32_t midBone,
                           int32_t iterations, float toleranceDegrees)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t top = human.m_HumanBoneIndex[topBone];
    const int32_t mid = human.m_HumanBoneIndex[midBone];
    AlignmentChainRelativeToParent(skeleton, local, globalScratch, mid, top);
    const float4 Q0 = local.m_X[top].q;
    const float4 G = globalScratch.m_X[mid].q;
    const SkeletonAxes* axes = AlignmentAxesOf(skeleton, mid);
    if (iterations <= 0 || axes == nullptr)
        return;
    const float below = AlignmentTangentOf(toleranceDegrees), nearly = AlignmentTangentOf(10.0f * toleranceDegrees);
    float previous = std::numeric_limits<float>::infinity();
    for (int32_t i = 0;;)
    {
        const float4 split = AlignmentRollSwing(AlignmentToAxes(*axes, local.m_X[mid].q));
        const float d = std::fabs(split.y);
        // A swing growing again near the tolerance is rounding, not progress.
        if (d < below || (d < nearly && d > previous))
            return;
        previous = d;
        local.m_X[mid].q = AlignmentFromAxes(*axes, AlignmentFromRollSwing(split.x, 0.0f, split.z));
        SkeletonPoseComputeGlobalQChain(skeleton, local, globalScratch, mid, mid);
        AlignmentRollUpperOntoLower(skeleton, local, globalScratch, top, mid, Q0, G);
        if (++i == iterations)
            return;
    }
}

void HumanTransferEndRoll(const Human& human, SkeletonPose& local, SkeletonPose& globalScratch, int32_t midBone, int32_t endBone,
                          int32_t iterations, float toleranceDegrees)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t mid = human.m_HumanBoneIndex[midBone];
    const int32_t end = human.m_HumanBoneIndex[endBone];
    const SkeletonAxes* midAxes = AlignmentAxesOf(skeleton, mid);
    const SkeletonAxes* endAxes = AlignmentAxesOf(skeleton, end);
    AlignmentChainRelativeToParent(skeleton, local, globalScratch, end, mid);
    const float4 Q0 = local.m_X[mid].q;
    const float4 G = globalScratch.m_X[end].q;
    if (iterations <= 0 || midAxes == nullptr || endAxes == nullptr)
        return;
    const float4 zeroMid = QuatNormalize(QuatMul(midAxes->m_PreQ, QuatConj(midAxes->m_PostQ)));
    const float4 zeroEnd = QuatNormalize(QuatMul(endAxes->m_PreQ, QuatConj(endAxes->m_PostQ)));
    const float below = AlignmentTangentOf(toleranceDegrees);
    float previous = std::numeric_limits<float>::infinity();
    for (int32_t count = 0;;)
    {
        const float4 split = AlignmentRollSwing(AlignmentToAxes(*endAxes, local.m_X[end].q));
        const float d = std::fabs(split.x);
        if (d < below || (count >= 2 && d > previous))
            return;
        // The first pass starts both bones from zero muscles, the later ones only take the
        // remaining roll off the end.
        if (count == 0)
        {
            local.m_X[mid].q = zeroMid;
            local.m_X[end].q = zeroEnd;
            SkeletonPoseComputeGlobalQChain(skeleton, local, globalScratch, end, mid);
        }
        else
        {
            local.m_X[end].q = AlignmentFromAxes(*endAxes, AlignmentFromRollSwing(0.0f, split.y, split.z));
            SkeletonPoseComputeGlobalQChain(skeleton, local, globalScratch, end, end);
        }
        AlignmentRollUpperOntoLower(skeleton, local, globalScratch, mid, end, Q0, G);
        if (++count == iterations)
            return;
        previous = d;
    }
}
} // namespace morix
