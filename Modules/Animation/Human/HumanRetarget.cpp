/*
 * Turns muscle and translation values into a local skeleton pose and places the body by its centre
 * of mass. The main function works on a copy of the input pose, starts from the human's reference
 * pose, applies rotations and then translations, and measures the result globally to re-express
 * the hips in the body frame. The root transform goes into node 0 last. The scratch pose is
 * overwritten along the way and holds no finished global pose afterwards.
 */
#include "Modules/Animation/Human/HumanRetarget.h"

#include "Modules/Animation/Human/HumanMeasures.h"
#include "Modules/Animation/Human/HumanTraits.h"
#include "Modules/Animation/Human/MuscleSpace.h"
#include "Modules/Animation/Human/SkeletonPose.h"

namespace morix
{
namespace
{
float3 ScaledXYZ(const float3& v, float s) { return float3(v.x * s, v.y * s, v.z * s, v.w); }

// A goal or root transform with its translation in units of the human scale, placed.
xform PlaceScaled(const xform& placement, const xform& x, float scale)
{
    // Only the translation is multiplied by the scale; rotation and scale pass through to the
    // product unchanged.
    xform scaled = x;
    scaled.t = ScaledXYZ(x.t, scale);
    return XformMul(placement, scaled);
}

void ApplyValues(const Human& human, HumanPose& work, SkeletonPose& local, SkeletonPose& globalScratch)
{
    // Folding edits work, so it runs on the copy and before either setter reads it. Translations
    // follow rotations because HumanSetTDoF takes its axes from the parent bone's current
    // rotation.
    HumanPoseFoldMissingBones(human, work);
    HumanSetRotations(human, work, local);
    if (human.m_HasTDoF)
        HumanSetTDoF(human, work, local, globalScratch);
}

// Bone and parent bone of a translation degree of freedom as nodes, or false.
bool TDoFNodes(const Human& human, int32_t tdof, int32_t& node, int32_t& parentNode)
{
    const int32_t bone = HumanBoneFromTDoF(tdof);
    const int32_t parent = HumanBoneParent(bone);
    if (bone < 0 || parent < 0)
        return false;
    // A bone without a node has index -1, so a translation is usable only when both it and its
    // parent bone are mapped.
    node = human.m_HumanBoneIndex[bone];
    parentNode = human.m_HumanBoneIndex[parent];
    return node >= 0 && parentNode >= 0;
}
} // namespace

void HumanPoseToSkeletonPose(const Human& human, const HumanPose& pose, const HumanPose* second, const xform& placement, HumanPose& work,
                             SkeletonPose& local, SkeletonPose& globalScratch)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    HumanPoseCopy(work, pose, false);
    work.m_RootX = PlaceScaled(placement, pose.m_RootX, human.m_Scale);
    // With a second pose the goals come from it, while the root placed above still comes from the
    // first.
    const HumanPose& goals = second != nullptr ? *second : pose;
    for (int32_t k = 0; k < kHumanGoalCount; ++k)
    {
        xform x = PlaceScaled(placement, goals.m_GoalArray[k].m_X, human.m_Scale);
        // Foot goals sit on the sole; the IK moves the ankle.
        if (k < 2)
        {
            // The goal is pulled back along its own x axis by the foot height times the goal's
            // scale. With height 0.1, unit scale and no rotation, x drops by 0.1.
            const float h = HumanGetFootBottomHeight(human, k == 0);
            const float3 back = QuatMulVec(x.q, float3(-h * x.s.x, 0.0f, 0.0f, 0.0f));
            x.t = float3(x.t.x + back.x, x.t.y + back.y, x.t.z + back.z, x.t.w);
        }
        work.m_GoalArray[k].m_X = x;
    }

    // Each call restarts from the reference pose, because HumanSetTDoF adds to the translation it
    // finds in local.
    SkeletonPoseCopy(*human.m_SkeletonPose, local);
    ApplyValues(human, work, local, globalScratch);

    // The hips in the frame of the body's centre of mass and orientation.
    SkeletonPoseComputeGlobal(skeleton, local, globalScratch);
    const float4 orientation = HumanComputeOrientation(human, globalScratch);
    const float4 center = HumanComputeMassCenter(human, globalScratch);
    const int32_t hips = human.m_HumanBoneIndex[kHips];
    const xform& g = globalScratch.m_X[hips];
    const float4 inverse = QuatConj(orientation);
    xform& h = local.m_X[hips];
    // Removes the body's orientation and centre from the global hips. With no rotation, a centre
    // at height 1.0 and hips at 0.9, the hips end up at -0.1 under the root.
    h.q = QuatMul(inverse, g.q);
    h.t = QuatMulVec(inverse, float3(g.t.x - center.x, g.t.y - center.y, g.t.z - center.z, 0.0f));
    h.s = g.s;

    if (second != nullptr)
    {
        // The root written below is read from work after this copy, so the copy has to leave the
        // placed root alone.
        HumanPoseCopy(work, *second, true);
        ApplyValues(human, work, local, globalScratch);
    }
    local.m_X[0] = work.m_RootX;
}

void HumanSetTDoF(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& globalScratch)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    for (int32_t i = 0; i < kHumanTranslationDoFCount; ++i)
    {
        int32_t node, parentNode;
        if (!TDoFNodes(human, i, node, parentNode))
            continue;
        const float3& value = pose.m_TDoFArray[i];
        const float s = human.m_Scale;
        if (skeleton.m_Node[node].m_ParentId == parentNode)
        {
            // The bone hangs directly from its parent bone: the offset in the parent's axes
            // frame, taken back into the parent's local space, is what the chain below
            // computes, without composing and inverting the two transforms.
            const xform& parent = local.m_X[parentNode];
            // The value is scaled by the human and by the parent, turned into the axes frame, then
            // turned back and divided by the parent's scale. If the two rotations cancel, so does
            // the parent's scale: value 0.1, human scale 0.9 and parent scale 2 give 0.18, then
            // 0.09.
            const float3 offset = QuatMulVec(HumanBoneToAxesRotation(human, parentNode, parent.q),
                                             float3(s * value.x * parent.s.x, s * value.y * parent.s.y, s * value.z * parent.s.z, 0.0f));
            const float3 back = QuatMulVec(QuatConj(parent.q), offset);
            const float4 inverse = RcpSafe(float4(parent.s.x, parent.s.y, parent.s.z, 1.0f));
            float3& t = local.m_X[node].t;
            t = float3(t.x + back.x * inverse.x, t.y + back.y * inverse.y, t.z + back.z * inverse.z, t.w);
            continue;
        }
        // Relative to the parent bone's skeleton parent: only the chain below it matters.
        const int32_t above = skeleton.m_Node[parentNode].m_ParentId;
        // An identity above the parent bone makes the chain start there, so no stale scratch
        // transform enters it. A parent bone at the top of the skeleton has nothing to reset.
        if (above >= 0)
            globalScratch.m_X[above] = XformIdentity();
        SkeletonPoseComputeGlobalChain(skeleton, local, globalScratch, node, parentNode);
        const xform& parent = globalScratch.m_X[parentNode];
        const float3 offset = QuatMulVec(HumanBoneToAxesRotation(human, parentNode, parent.q),
                                         float3(s * value.x * parent.s.x, s * value.y * parent.s.y, s * value.z * parent.s.z, 0.0f));
        float3& t = globalScratch.m_X[node].t;
        t = float3(t.x + offset.x, t.y + offset.y, t.z + offset.z, t.w);
        // Only the moved node is converted back; the nodes between it and the parent bone keep
        // their local transforms.
        SkeletonPoseComputeLocalChain(skeleton, globalScratch, local, node, node);
    }
}

// The reverse reading of HumanSetTDoF: a global offset is turned into the parent's axes frame and
// divided by its scale. The caller's array must hold kHumanTranslationDoFCount entries.
void HumanComputeTDoFReference(const Human& human, SkeletonPose& globalScratch, float3* reference)
{
    SkeletonPoseComputeGlobal(*human.m_Skeleton, *human.m_SkeletonPose, globalScratch);
    for (int32_t i = 0; i < kHumanTranslationDoFCount; ++i)
    {
        // Written before the mapping test, so skipped entries are zero and not left uninitialised.
        reference[i] = float3(0.0f, 0.0f, 0.0f, 0.0f);
        int32_t node, parentNode;
        if (!TDoFNodes(human, i, node, parentNode))
            continue;
        const xform& parent = globalScratch.m_X[parentNode];
        const float3& t = globalScratch.m_X[node].t;
        const float3 d = QuatMulVec(QuatConj(HumanBoneToAxesRotation(human, parentNode, parent.q)),
                                    float3(t.x - parent.t.x, t.y - parent.t.y, t.z - parent.t.z, 0.0f));
        const float4 inverse = RcpSafe(float4(parent.s.x, parent.s.y, parent.s.z, 1.0f));
        reference[i] = float3(d.x * inverse.x, d.y * inverse.y, d.z * inverse.z, 0.0f);
    }
}
} // namespace morix
