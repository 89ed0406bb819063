/*
 * Applies a stored rotation and translation to the root motion its inputs leave in the output, and
 * creates the playable with both set.
 */
#include "Modules/Animation/Playables/AnimationOffsetPlayable.h"

namespace morix
{
AnimationOffsetPlayable::AnimationOffsetPlayable() { SetPropagateSetTime(true); }

// Normalised on each read because SetRotation keeps what it is given, so the stored quaternion
// need not have unit length.
float4 AnimationOffsetPlayable::GetRotation() const { return QuatNormalizeSafe(m_Rotation); }

void AnimationOffsetPlayable::ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                                                AnimationEvaluationOutput& output)
{
    AnimationPlayable::ProcessRootMotion(constant, input, output);
    if (output.rootMotion == nullptr)
        return;
    xform& motion = output.rootMotion->m_MotionX;
    const float4 rotation = GetRotation();
    // Rotation comes before translation: a half turn about y with position (1, 0, 0) takes (2, 0,
    // 0) to (-2, 0, 0), then to (-1, 0, 0).
    const float3 moved = QuatMulVec(rotation, motion.t);
    motion.t = float3(moved.x + m_Position.x, moved.y + m_Position.y, moved.z + m_Position.z, motion.t.w);
    // The offset is the left factor, so it turns the result of the motion's own rotation.
    motion.q = QuatMul(rotation, motion.q);
}

bool AnimationOffsetPlayable::Create(const PlayableGraphHandle& graphHandle, const float3& position, const float4& rotation,
                                     PlayableHandle* handle)
{
    PlayableGraph* graph = PlayableGraph::FromHandle(graphHandle);
    if (graph == nullptr)
        return false;
    AnimationOffsetPlayable* offset = AddAnimationPlayable<AnimationOffsetPlayable>(*graph);
    if (offset == nullptr)
        return false;
    if (handle != nullptr)
        *handle = offset->GetHandle();
    offset->SetPosition(position);
    offset->SetRotation(rotation);
    return true;
}
} // namespace morix
